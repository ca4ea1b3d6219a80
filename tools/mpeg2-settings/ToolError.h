// How the tool reports a failure: one line for the user and the exit status that
// tells a script which side was at fault.
#pragma once

#include <stdexcept>
#include <string>

namespace mpeg2settings {

constexpr int kExitPluginFailure = 1;  // the plug-in (or a host call) returned a failure code
constexpr int kExitInputError = 2;     // bad usage, bad file, bad key or value

class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message)
      : std::runtime_error(message), mExitCode(exitCode) {}
  int ExitCode() const { return mExitCode; }

 private:
  int mExitCode;
};

inline ToolError InputError(const std::string& message) {
  return ToolError(kExitInputError, message);
}
inline ToolError PluginFailure(const std::string& message) {
  return ToolError(kExitPluginFailure, message);
}

}  // namespace mpeg2settings
