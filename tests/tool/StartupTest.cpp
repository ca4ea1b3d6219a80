// What the program maps when it starts: the commands that only read and edit
// settings load neither FFmpeg nor the HTTP and TLS libraries, and the commands that
// need the export or the panel say so in one line when its module cannot be loaded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolProcess.h"

namespace {

using tooltest::ToolRun;
namespace fs = std::filesystem;

// The libraries of FFmpeg, as the loader names the files it opens.
const char* const kHeavyLibraries[] = {"libavcodec", "libavformat", "libavfilter",
                                       "libavutil",  "libswscale",  "libswresample"};

// The base names of the files the loader opened, from LD_DEBUG=files on stderr.
std::set<std::string> MappedLibraries(const std::string& loaderLog) {
  std::set<std::string> names;
  std::istringstream in(loaderLog);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("file=");
    if (at == std::string::npos) continue;
    const std::string file = line.substr(at + 5, line.find_first_of(" \t", at) - at - 5);
    names.insert(fs::path(file).filename().string());
  }
  return names;
}

std::vector<std::string> HeavyOnes(const std::set<std::string>& mapped) {
  std::vector<std::string> heavy;
  for (const std::string& name : mapped) {
    for (const char* prefix : kHeavyLibraries) {
      if (name.rfind(prefix, 0) == 0) heavy.push_back(name);
    }
  }
  return heavy;
}

class StartupTest : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& args, const std::string& program) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), "--check-leaks");
    return tooltest::RunProgram(program, all, dir.string());
  }

  ToolRun RunTraced(const std::vector<std::string>& args) {
    setenv("LD_DEBUG", "files", 1);
    const ToolRun run = Run(args, MPEG2_SETTINGS_PROGRAM);
    unsetenv("LD_DEBUG");
    return run;
  }

  tooltest::TestFolder folder;
  const fs::path dir = folder.Path();
};

TEST_F(StartupTest, SettingsCommandsMapNeitherFFmpegNorHTTPNorTLS) {
  ASSERT_EQ(Run({"save", "preset.json"}, MPEG2_SETTINGS_PROGRAM).exitCode, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"show"},
      {"--json", "show"},
      {"set", "TV Standard=PAL"},
      {"describe", "Bitrate"},
      {"save", "-"},
      {"--preset", "preset.json", "show"},
      {"diff", "preset.json"},
      {"targets"},
      {"--verbose", "targets"},
      {"help"},
      {"--version"},
  };
  for (const auto& args : commands) {
    const ToolRun run = RunTraced(args);
    EXPECT_EQ(run.exitCode, 0) << args.back();
    const std::set<std::string> mapped = MappedLibraries(run.err);
    // The platform library, which the program links, shows that the log was read.
    EXPECT_NE(mapped.count("libostrahost.so"), 0u) << args.back() << ": " << run.err;
    EXPECT_EQ(HeavyOnes(mapped), std::vector<std::string>{}) << args.back();
  }
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  // The same log shows the export's libraries when a command needs them.
  const ToolRun exporting = RunTraced({"ffmpeg-args"});
  EXPECT_NE(MappedLibraries(exporting.err).count("libavcodec.so.59"), 0u) << exporting.err;
#endif
}

// The program in a tree of its own (bin/, lib/), with the plug-in and the platform
// library beside it and, in lib/, whatever a case puts there as the export module;
// the panel module is never there.
class ProgramTree {
 public:
  explicit ProgramTree(const fs::path& root) : mRoot(root) {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib");
    std::error_code linked;
    fs::create_hard_link(MPEG2_SETTINGS_PROGRAM, Program(), linked);
    if (linked) fs::copy_file(MPEG2_SETTINGS_PROGRAM, Program());
    for (const fs::path library : {MPEG2_SETTINGS_PLUGIN, MPEG2_SETTINGS_LIBRARY_WITHOUT_FACTORY}) {
      fs::create_symlink(library, root / "lib" / library.filename());
    }
  }

  std::string Program() const { return (mRoot / "bin" / "mpeg2-settings").string(); }

  // lib/libmpeg2export.so becomes a link to `module`, or is removed when empty.
  void SetExportModule(const std::string& module) const {
    fs::remove(ModulePath());
    if (!module.empty()) fs::create_symlink(module, ModulePath());
  }

 private:
  fs::path ModulePath() const { return mRoot / "lib" / "libmpeg2export.so"; }
  fs::path mRoot;
};

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
TEST_F(StartupTest, ExportCommandsSayInOneLineWhyTheModuleCannotLoad) {
  const ProgramTree tree(dir / "tree");
  struct Case {
    const char* what;
    std::string module;  // what lib/libmpeg2export.so is; empty: absent
    std::string reason;  // found in the message after "cannot load the export module: "
  };
  const Case cases[] = {
      {"absent", "", "libmpeg2export.so: cannot open shared object file"},
      {"FFmpeg missing", MPEG2_SETTINGS_EXPORT_NEEDING_LIBRARY,
       "libmpeg2_tool_missing_library.so: cannot open shared object file"},
      {"not the module", MPEG2_SETTINGS_LIBRARY_WITHOUT_FACTORY,
       "libmpeg2export.so: no MPEG2ExportFunctions"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"export", "out.m2v"}, {"verify", "out.m2v"}, {"ffmpeg-args"}, {"join", "out.m2v", "a.m2v"}};
  for (const Case& c : cases) {
    tree.SetExportModule(c.module);
    for (const auto& args : commands) {
      const ToolRun run = Run(args, tree.Program());
      EXPECT_EQ(run.exitCode, 2) << c.what << ": " << args[0];
      const std::string start = args[0] + ": cannot load the export module: ";
      EXPECT_EQ(run.err.rfind(start, 0), 0u) << c.what << ": " << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.what << ": " << run.err;
      EXPECT_EQ(run.out, "") << c.what;
    }
    EXPECT_FALSE(fs::exists(dir / "out.m2v")) << c.what;
    // Under --json the failure is a file's, like a plug-in that cannot be loaded.
    const ToolRun json = Run({"--json", "ffmpeg-args"}, tree.Program());
    EXPECT_EQ(json.err.rfind("{\"error\":\"bad-file\",", 0), 0u) << c.what << ": " << json.err;
    // Everything that does not need the export works without it.
    const ToolRun show = Run({"show"}, tree.Program());
    EXPECT_EQ(show.exitCode, 0) << c.what << ": " << show.err;
  }
}
#endif

#if defined(MPEG2_SETTINGS_WITH_PANEL)
TEST_F(StartupTest, PanelSaysInOneLineThatItsModuleIsMissing) {
  const ProgramTree tree(dir / "tree");
  const ToolRun run = Run({"panel"}, tree.Program());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("panel: cannot load the panel module: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("libmpeg2settings-panel.so: cannot open shared object file"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}
#endif

}  // namespace
