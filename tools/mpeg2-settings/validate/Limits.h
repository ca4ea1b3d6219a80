// MPEG-2 profile-and-level limits, written down here on their own so that the
// validation does not trust the plug-in's copy of them. One row per listed
// (profile, level) pair. The High profile's rows hold its 4:2:0 sample rates, the
// chroma the plug-in gives it.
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
    {mpeg2::kProfileHigh, mpeg2::kLevelHigh, 1920, 1088, 1088, 62668800, 60, 12222464},
    {mpeg2::kProfileHigh, mpeg2::kLevelHigh1440, 1440, 1088, 1088, 47001600, 60, 9781248},
    {mpeg2::kProfileHigh, mpeg2::kLevelMain, 720, 576, 576, 11059200, 30, 2441216},
    {mpeg2::kProfileMain, mpeg2::kLevelHigh, 1920, 1088, 1088, 62668800, 60, 9781248},
    {mpeg2::kProfileMain, mpeg2::kLevelHigh1440, 1440, 1088, 1088, 47001600, 60, 7340032},
    {mpeg2::kProfileMain, mpeg2::kLevelMain, 720, 576, 576, 10368000, 30, 1835008},
    {mpeg2::kProfileMain, mpeg2::kLevelLow, 352, 288, 288, 3041280, 30, 475136},
    {mpeg2::kProfileSimple, mpeg2::kLevelMain, 720, 576, 576, 10368000, 30, 1835008},
    {mpeg2::kProfile422, mpeg2::kLevelHigh, 1920, 1088, 1088, 62668800, 60, 47185920},
    {mpeg2::kProfile422, mpeg2::kLevelMain, 720, 512, 608, 11059200, 30, 9437184},
};

inline std::optional<LevelLimits> LimitsOf(int32_t profile, int32_t level) {
  for (const auto& row : kLevelLimits) {
    if (row.profile == profile && row.level == level) return row;
  }
  return std::nullopt;
}

// Frames per second of an MPEG-2 frame_rate_code, 0 for a code that is none.
inline double FramesPerSecond(int32_t code) {
  for (const mpeg2::CodeRatio& rate : mpeg2::kFrameRates) {
    if (rate.code == code) return static_cast<double>(rate.num) / rate.den;
  }
  return 0;
}

}  // namespace mpeg2settings::validate
