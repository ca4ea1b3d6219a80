// The stand-in MPEG-2 encoder library: the eight entry points a host hands to the
// codec plug-in. setDefaults and setPerformance do real work on the settings
// record; the other six do nothing and return 0.
//
// setDefaults(record, 2, tv) rewrites all 877 bytes, the same way every time:
//   - every opaque byte at offset o gets OpaqueBytePattern(o);
//   - a DVD-like Main profile at Main level for tv 0 (NTSC) or 1 (PAL):
//       horizontalSize x verticalSize      720 x 480          | 720 x 576
//       frameRateCode, dropFrame           4, 1               | 3, 0
//       nFrames, mFrames                   15, 3              | 12, 3
//       profile, level, chromaFormat       4, 8, 1
//       aspectRatio                        2
//       constantBitRate                    0
//       bitRate, avgBitRate                6 000 000
//       maxBitRate, minBitRate             8 000 000, 0
//       vbvBufferSize, forceVBVDelay       112, 1
//       progressiveSequence, progressiveFrame, topFieldFirst, pulldown   0, 0, 1, 0
//       videoFormat, colorPrimaries, transferCharacteristics, matrixCoefficients
//                                          2, 6, 6, 6         | 1, 5, 5, 5
//       displayHorizontalSize x displayVerticalSize, writeSDE
//                                          720 x 480, 1       | 720 x 576, 1
//       intraDCPrecision, mquant, writeSeqEndCode, embedSVCDUserBlocks   2, 8, 1, 0
//       minFramePercent, padFramePercent, closedGOPInterval, ignoreFrameInterval
//                                          25, 0, 0, 0
//   - every other named field (controlFlags, the distance table, the option and
//     choice fields, ...) 0.
//   It returns 0; a null record, a video type other than 2 or a TV standard other
//   than 0 or 1 returns a negative code and leaves the record as it was.
//
// setPerformance(record, mode, level, 0) writes `level` as an int32 at
// kPerformanceLevelOffset and `mode` as an int32 at kPerformanceModeOffset (both in
// the opaque run 56..63, which therefore no longer holds the pattern), sets the
// noise-control bit 0x100 of controlFlags when level >= kNoiseReductionLevel and
// clears it otherwise. It changes no other byte. A null record returns a negative
// code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/EncoderFuncs.h"
#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2encoder {

// The table of the eight entry points, all present.
const MPEG2EncoderFuncs& StandInEncoderFuncs();

// The value setDefaults writes into opaque byte `offset`: 1 + (offset * 151 + 91) mod
// 255, never 0. The pattern depends only on the offset and differs between
// neighbouring bytes, so a test can prove opaque bytes were carried in place.
uint8_t OpaqueBytePattern(std::size_t offset);

// True when `offset` lies in one of the 32 runs of opaque bytes (536 bytes in all).
bool IsOpaqueOffset(std::size_t offset);

// Where setPerformance records its level and mode (opaque bytes 56..63).
constexpr std::size_t kPerformanceLevelOffset = 56;
constexpr std::size_t kPerformanceModeOffset = 60;
// setPerformance sets the noise-control bit at and above this level.
constexpr int32_t kNoiseReductionLevel = 20;

}  // namespace mpeg2encoder
