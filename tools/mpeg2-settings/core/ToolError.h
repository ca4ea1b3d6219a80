// How the tool reports a failure: one line for the user, the exit status that tells
// a script which side was at fault, and under --json a stable code naming the kind.
#pragma once

#include <stdexcept>
#include <string>

namespace mpeg2settings {

constexpr int kExitPluginFailure = 1;  // the plug-in (or a host call) returned a failure code
constexpr int kExitInputError = 2;     // bad usage, bad file, bad key or value
// Plus the signal's number: stopped by a signal, as a shell shows a death by it.
constexpr int kExitBySignal = 128;

class ToolError : public std::runtime_error {
 public:
  // `code` is one of the words the man page lists ("bad-value", ...); empty gives the
  // exit status's own: "plugin-failure" or "usage".
  ToolError(int exitCode, const std::string& message, std::string code = {})
      : std::runtime_error(message), mExitCode(exitCode), mCode(std::move(code)) {}
  int ExitCode() const { return mExitCode; }
  bool HasCode() const { return !mCode.empty(); }
  std::string Code() const {
    if (!mCode.empty()) return mCode;
    return mExitCode == kExitPluginFailure ? "plugin-failure" : "usage";
  }

 private:
  int mExitCode;
  std::string mCode;
};

inline ToolError InputError(const std::string& message) {
  return ToolError(kExitInputError, message);
}
inline ToolError PluginFailure(const std::string& message) {
  return ToolError(kExitPluginFailure, message);
}
// A value the property does not take.
inline ToolError BadValue(const std::string& message) {
  return ToolError(kExitInputError, message, "bad-value");
}
// A key that names no property.
inline ToolError UnknownKey(const std::string& message) {
  return ToolError(kExitInputError, message, "unknown-key");
}
// A file that cannot be read or written, or does not hold what it should.
inline ToolError BadFile(const std::string& message) {
  return ToolError(kExitInputError, message, "bad-file");
}
// An edit that changed nothing, under --strict.
inline ToolError NoEffect(const std::string& message) {
  return ToolError(kExitInputError, message, "no-effect");
}

}  // namespace mpeg2settings
