#include "ExportFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "host/IVProperty.h"
#include "mpeg2codec/PropertyIds.h"

extern char** environ;

namespace exporttest {
namespace {

// A line "NAME:   VALUE kB" of /proc/self/status.
long StatusKiB(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

}  // namespace

long PeakGrowthKiB(const std::function<bool()>& step) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // A forked child starts with its parent's peak; "5" sets it to what is resident now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = StatusKiB("VmRSS");
    const long growth = step() ? StatusKiB("VmHWM") - before : -1;
    const ssize_t written = write(pipeFds[1], &growth, sizeof growth);
    _exit(written == sizeof growth ? 0 : 1);
  }
  close(pipeFds[1]);
  long growth = -1;
  if (read(pipeFds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(pipeFds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return growth;
}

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
