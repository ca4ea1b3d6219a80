// The stand-in MPEG-2 encoder library: the eight entry points a host hands to the
// codec plug-in. setDefaults and setPerformance do real work on the settings
// record; the other six do nothing and return 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/EncoderFuncs.h"
#include "settings/MPEG2VideoSettings.h"

namespace mpeg2encoder {

// The table of the eight entry points, all present.
const MPEG2EncoderFuncs& StandInEncoderFuncs();

// The value setDefaults writes into opaque byte `offset` (never 0). The pattern
// depends only on the offset, so a test can prove opaque bytes were carried.
uint8_t OpaqueBytePattern(std::size_t offset);

// True when `offset` lies in one of the 32 runs of opaque bytes.
bool IsOpaqueOffset(std::size_t offset);

// Where setPerformance records its level and mode (opaque bytes 56..63).
constexpr std::size_t kPerformanceLevelOffset = 56;
constexpr std::size_t kPerformanceModeOffset = 60;
// setPerformance sets the noise-control bit at and above this level.
constexpr int32_t kNoiseReductionLevel = 20;

}  // namespace mpeg2encoder
