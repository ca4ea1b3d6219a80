#include "ToolProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tooltest {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RunningProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workingDirectory) {
  // Outside the working directory, so tests can check what the program left there.
  RunningProgram running;
  running.outPath = workingDirectory + ".stdout";
  running.errPath = workingDirectory + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Never a terminal, so the program never stops to ask.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, running.outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, running.errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  // A test started in the background may have SIGINT ignored or signals blocked,
  // which the program would inherit; the tests that interrupt it need the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&interrupts, s);
  posix_spawnattr_setsigdefault(&attributes, &interrupts);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int spawned =
      posix_spawn(&running.pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  return running;
}

ToolRun WaitForProgram(const RunningProgram& running) {
  int status = 0;
  waitpid(running.pid, &status, 0);
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = Slurp(running.outPath);
  run.err = Slurp(running.errPath);
  unlink(running.outPath.c_str());
  unlink(running.errPath.c_str());
  return run;
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory) {
  return WaitForProgram(StartProgram(program, args, workingDirectory));
}

TestFolder::TestFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mpeg2-settings-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  mPath = pattern;
}

TestFolder::~TestFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
  std::filesystem::remove(mPath.string() + ".stdout", ignored);
  std::filesystem::remove(mPath.string() + ".stderr", ignored);
}

}  // namespace tooltest
