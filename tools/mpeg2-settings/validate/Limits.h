// MPEG-2 profile-and-level limits, written down here on their own so that the
// validation does not trust the plug-in's copy of them. One row per listed
// (profile, level) pair.
#pragma once

#include <cstdint>
#include <optional>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2settings::validate {

struct LevelLimits {
  int32_t profile;
  int32_t level;
  int32_t maxWidth;
  int32_t maxHeight;     // with NTSC where the TV standard matters
  int32_t maxHeightPAL;  // 4:2:2 at Main level allows 608 lines with PAL
  double lumaSamplesPerSecond;
  double maxFramesPerSecond;
  int64_t vbvBufferBits;
};

inline constexpr LevelLimits kLevelLimits[] = {
    {1, 4, 1920, 1088, 1088, 83558400, 60, 12222464},
    {1, 6, 1440, 1088, 1088, 62668800, 60, 9781248},
    {1, 8, 720, 576, 576, 14745600, 30, 2441216},
    {4, 4, 1920, 1088, 1088, 62668800, 60, 9781248},
    {4, 6, 1440, 1088, 1088, 47001600, 60, 7340032},
    {4, 8, 720, 576, 576, 10368000, 30, 1835008},
    {4, 10, 352, 288, 288, 3041280, 30, 475136},
    {5, 8, 720, 576, 576, 10368000, 30, 1835008},
    {7, 4, 1920, 1088, 1088, 62668800, 60, 47185920},
    {7, 8, 720, 512, 608, 11059200, 30, 9437184},
};

inline std::optional<LevelLimits> LimitsOf(int32_t profile, int32_t level) {
  for (const auto& row : kLevelLimits) {
    if (row.profile == profile && row.level == level) return row;
  }
  return std::nullopt;
}

// Frames per second of an MPEG-2 frame_rate_code, 0 for a code that is none.
inline double FramesPerSecond(int32_t code) {
  constexpr double kRates[] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                               50, 60000.0 / 1001, 60};
  return code >= 1 && code <= 8 ? kRates[code] : 0;
}

}  // namespace mpeg2settings::validate
