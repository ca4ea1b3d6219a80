// A progress line for long runs: rewritten in place on standard error while it is a
// terminal, and nothing at all otherwise (or with --quiet), so that logs and pipes
// never see it. The line is cleared when the run ends.
#pragma once

#include <string>
#include <string_view>

namespace mpeg2settings {

class ProgressLine {
 public:
  // Shows only when `allowed` and standard error is a terminal.
  ProgressLine(std::string_view what, bool allowed);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool Shown() const { return mShown; }
  // "validate: 3/7 edits"
  void Update(long long done, long long total, std::string_view label = {});
  void Clear();

 private:
  std::string mWhat;
  bool mShown = false;
  size_t mWidth = 0;  // of the line last written
  long long mLastPercent = -1;
  std::string mLastLabel;
};

}  // namespace mpeg2settings
