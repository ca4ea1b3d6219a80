#include "ExportFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host/IVProperty.h"
#include "mpeg2codec/PropertyIds.h"

extern char** environ;

namespace exporttest {

// Runs the ffmpeg program (never through a shell), its output into `log`.
int RunFFmpeg(const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> argv = {"ffmpeg",    "-hide_banner", "-nostdin",
                                   "-loglevel", "error",        "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

MPEG2VideoSettings PluginRecord(uint32_t tvStandard) {
  testsupport::HostEnvironment env;
  CMPEGVideoCodec* codec = env.CreateSetUpCodec();
  if (codec == nullptr) return MPEG2VideoSettings{};
  if (tvStandard != mpeg2::kTVStandardNTSC) {
    Quorvel::CVPropertyVault* vault = nullptr;
    codec->GetProperties(&vault);
    auto* standard = testsupport::FindTyped<Quorvel::CVEnumProperty>(
        vault, mpeg2codec::kPropTVStandard, Quorvel::kIIDEnumProperty);
    EXPECT_NE(standard, nullptr);
    if (standard != nullptr) {
      EXPECT_EQ(standard->SetCurSelById(tvStandard), 0u);
      standard->Release();
    }
    vault->Release();
  }
  MPEG2VideoSettings record = testsupport::RecordOf(codec);
  codec->Release();
  return record;
}

}  // namespace exporttest
