// The record rules that more than one path applies: the edit path (the change
// callback's reactions), the import path (setup with a preset) and the synchronizers.
// Each rule is written here once, on the record alone, so that the paths cannot drift.
#pragma once

#include <cstdint>

#include "host/EncoderFuncs.h"
#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2codec {

// ---- Starting values ---------------------------------------------------------------

// What setup writes over the encoder's defaults before anything else.
inline constexpr int32_t kStartingVBVBufferSize = 112;  // units of 16 384 bits
// The lowest bitrate any rate property offers, and the starting minimum, in bits/s.
inline constexpr double kLowestBitrate = 192000.0;

// The frame a TV standard starts with: the full standard-definition frame, or the
// SIF frame at Low level.
struct StandardFrame {
  int32_t width, height, lowWidth, lowHeight;
};
const StandardFrame& StandardFrameFor(uint32_t tvStandard);

// ---- Encoder steps -----------------------------------------------------------------

// The speed/quality step: setPerformance with the mode and the level rounded half up.
void ApplyPerformance(MPEG2SetPerformanceFunc setPerformance, MPEG2VideoSettings* settings,
                      uint32_t qualityMode, double qualityLevel);

// ---- Rate control ------------------------------------------------------------------

// Applies a Bitrate Encoding choice (CBR, VBR 1 pass, VBR 2 pass) to the record and
// the pass count. A choice without a row changes nothing.
void ApplyBitrateEncoding(uint32_t choice, MPEG2VideoSettings& s, uint32_t& passCount);

// ---- controlFlags ------------------------------------------------------------------

// The word that the automatic GOP switch writes: the switch owns the whole word, so
// every other bit is cleared either way.
uint32_t AutoGOPControlFlags(uint32_t switchValue);

// Noise Control's choices and the bit they keep in controlFlags.
inline constexpr uint32_t kNoiseSensitivity = 0;
inline constexpr uint32_t kNoiseReduction = 1;
uint32_t NoiseControlChoice(uint32_t controlFlags);
// `controlFlags` with the noise bit set for Reduction and cleared for any other choice.
uint32_t WithNoiseControl(uint32_t controlFlags, uint32_t choice);

// ---- Options 460 and 461 -----------------------------------------------------------

// One byte: bit 0 is option 461, bits 1 to 7 option 460.
uint8_t WithOption460(uint8_t packed, uint32_t value);
uint8_t WithOption461(uint8_t packed, uint32_t value);

}  // namespace mpeg2codec
