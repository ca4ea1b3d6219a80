#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace mpeg2settings {

ProgressLine::ProgressLine(std::string_view what, bool allowed)
    : mWhat(what), mShown(allowed && ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(long long done, long long total, std::string_view label) {
  if (!mShown || total <= 0) return;
  const long long percent = done * 100 / total;
  std::string text =
      std::to_string(done) + "/" + std::to_string(total) + " (" + std::to_string(percent) + "%)";
  if (!label.empty()) text += " " + std::string(label);
  Show(text, std::to_string(percent) + " " + std::string(label));
}

void ProgressLine::Show(std::string_view text, std::string_view step) {
  // Rewrite only when something a person can see has moved.
  if (!mShown || (mWidth > 0 && step == mLastStep)) return;
  mLastStep = std::string(step);
  const std::string line = mWhat + ": " + std::string(text);
  std::string padded = "\r" + line;
  if (line.size() < mWidth) padded += std::string(mWidth - line.size(), ' ');
  mWidth = line.size();
  std::fputs(padded.c_str(), stderr);
  std::fflush(stderr);
}

void ProgressLine::Clear() {
  if (!mShown || mWidth == 0) return;
  std::fputs(("\r" + std::string(mWidth, ' ') + "\r").c_str(), stderr);
  std::fflush(stderr);
  mWidth = 0;
  mLastStep.clear();
}

}  // namespace mpeg2settings
