// Runs the built mpeg2-settings program as a user would, and collects what it says.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `workingDirectory`; stdout and stderr are captured
// separately. A program killed by a signal gives exit code 128 + signal.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDirectory);

// The same in two halves, for a test that acts on the program while it runs.
struct RunningProgram {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};
RunningProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workingDirectory);
ToolRun WaitForProgram(const RunningProgram& running);

// A fresh folder for one test under the temporary folder, removed with everything in
// it, and with the runner's output files that sit beside it, when the test ends.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& Path() const { return mPath; }

 private:
  std::filesystem::path mPath;
};

}  // namespace tooltest
