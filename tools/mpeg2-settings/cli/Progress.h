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
  // "validate: 3/7 (42%) edits"
  void Update(long long done, long long total, std::string_view label = {});
  // "export: " and `text`, rewritten only when `step` (what a person sees move: the
  // percentage, the pass) differs from the last one shown.
  void Show(std::string_view text, std::string_view step);
  void Clear();

 private:
  std::string mWhat;
  bool mShown = false;
  size_t mWidth = 0;  // of the line last written
  std::string mLastStep;
};

}  // namespace mpeg2settings
