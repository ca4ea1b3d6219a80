// The MPEG-2 profile-and-level limits the synchronizers apply: frame size and
// luminance sample rate, maximum bitrate, and the VBV buffer range.
#pragma once

#include <cstdint>
#include <optional>

namespace mpeg2codec {

struct FrameSizeLimit {
  int32_t maxWidth;
  int32_t maxHeight;
};

// Null for a pair outside the table (profile 8 among them): the property keeps its
// own maximum. 4:2:2 at Main level depends on the TV standard (0 NTSC, 1 PAL).
std::optional<FrameSizeLimit> FrameSizeLimitFor(int32_t profile, int32_t level,
                                                uint32_t tvStandard);

// Luminance samples per second; 62 668 800 for a pair outside the table.
uint32_t LuminanceRateFor(int32_t profile, int32_t level);

// Bits per second; profile 8 counts as Main, anything else unlisted gives 50 000 000.
double MaxBitrateFor(int32_t profile, int32_t level);

// In units of 16 384 bits.
struct VBVRange {
  uint32_t lower;
  uint32_t upper;
};

// Profile 8 counts as Main; null for a pair outside the table.
std::optional<VBVRange> VBVRangeFor(int32_t profile, int32_t level);

}  // namespace mpeg2codec
