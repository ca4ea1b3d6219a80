// The record rules that more than one path applies: the edit path (the change
// callback's reactions), the import path (setup with a preset) and the synchronizers.
// Each rule is written here once, on the record alone, so that the paths cannot drift.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "host/EncoderFuncs.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "settings/ChoiceTables.h"
#include "settings/Limits.h"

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

// ---- Speed/quality -----------------------------------------------------------------

// The Quality property's value for an encoder level and mode, and back. The way back
// picks, among the levels next to the exact inverse, one that gives the same value
// again, so that a typed or saved quality reads back exactly as it was.
double QualityFor(uint32_t qualityMode, double qualityLevel);
void LevelForQuality(double quality, uint32_t& qualityMode, double& qualityLevel);

// ---- Profile and level -------------------------------------------------------------

// The levels that a profile offers, in the order shown.
std::span<const int32_t> LevelsFor(int32_t profile);
// 4:2:2 chroma belongs to the 4:2:2 profile; every other profile codes 4:2:0.
int32_t ChromaFormatFor(int32_t profile);
// 11-bit intra DC precision exists only in the High profile.
int32_t MaxIntraDCPrecisionFor(int32_t profile);
// Moves the level into what a newly chosen profile offers (High and 4:2:2 leave Low
// for High, Simple has Main alone) and sets the chroma format the profile codes.
void AdjustToProfile(MPEG2VideoSettings& s);

// ---- GOP ---------------------------------------------------------------------------

inline constexpr int32_t kMaxMFrames = 8;
inline constexpr int32_t kMaxNFrames = 128;
// Simple profile has no B-pictures.
int32_t MaxMFramesFor(int32_t profile);
// Puts N back on a multiple of M, preferring the usual GOP lengths. An M of 0 or less
// has no multiples, so N stays as it is.
void FitNFramesToM(MPEG2VideoSettings& s);

// ---- Picture structure -------------------------------------------------------------

// Pulldown and frame-based pictures go together; an interlaced sequence cannot carry
// a pulldown; without one, progressive frames make a progressive sequence; progressive
// frames come upper field first.
void ApplyProgressiveRule(MPEG2VideoSettings& s);
// Progressive frames use frame prediction and frame DCT only.
void ApplyFrameDCTRule(MPEG2VideoSettings& s);
// Rates above 30 fps are coded as progressive frames only.
bool IsInterlacedRate(int32_t frameRateCode);

// ---- Frame rate and frame size -----------------------------------------------------

// The pulldown that a frame rate implies: 3:2 for 23.976, none otherwise.
int32_t PulldownFor(int32_t frameRateCode);
// The rate a TV standard falls back to: 25 for PAL, 29.97 for NTSC.
int32_t StandardFrameRateFor(uint32_t tvStandard);
// How many of kFrameRateChoices a level offers (Main and Low stop at 30 fps).
int OfferedFrameRateCount(int32_t level);
// The choice of a frame rate code; null for a code without one.
const FrameRateChoice* FrameRateChoiceOf(int32_t code);
// A rate above what the level offers becomes the TV standard's own rate.
void ApplyFrameRateForLevel(MPEG2VideoSettings& s, uint32_t tvStandard);
// Whether the Frame Rate property offers `choice` for this record: within the level's
// rates and within the luminance sample rate at the record's frame size.
bool FrameRateOffered(const MPEG2VideoSettings& s, const FrameRateChoice& choice);
// The same answer for every choice at once, by index in kFrameRateChoices: one
// sample-rate conversion for the whole list.
using FrameRateSet = std::bitset<std::size(kFrameRateChoices)>;
FrameRateSet OfferedFrameRates(const MPEG2VideoSettings& s);
inline bool FrameRateOffered(const FrameRateSet& offered, const FrameRateChoice& choice) {
  const auto index = &choice - std::begin(kFrameRateChoices);
  return index >= 0 && index < static_cast<std::ptrdiff_t>(offered.size()) &&
         offered[static_cast<std::size_t>(index)];
}

// Whether the record's frame allows its own frame rate (a code without a rate always).
bool FrameFitsItsRate(const MPEG2VideoSettings& s);

inline constexpr int32_t kMinFrameDimension = 16;
// The largest width (or height) within `limit` that keeps the record's frame rate
// within the luminance sample rate, the other dimension as it is or, above its own
// limit, at that limit.
int32_t MaxWidthAtRate(const MPEG2VideoSettings& s, const FrameSizeLimit& limit);
int32_t MaxHeightAtRate(const MPEG2VideoSettings& s, const FrameSizeLimit& limit);

// ---- VBV buffer --------------------------------------------------------------------

// The VBV range of the record's profile, level and rate; `kept` for a pair outside
// the table.
VBVRange VBVRangeAt(const MPEG2VideoSettings& s, VBVRange kept);

// ---- The consistency pass ----------------------------------------------------------

// Brings every field that a property shows among that property's choices and inside
// its range, and the record inside the profile-and-level table: a defined pair, the
// frame size, the luminance sample rate, the frame rate, bitrates, VBV size, chroma
// format, intra DC precision, M and N. What is already allowed is kept. A value that
// is not allowed takes the nearest allowed one below; where there is none below, the
// value of `fallback` (the record's defaults) when that is allowed, else the first
// choice. A frame rate that the frame size does not allow is narrowed, and the
// fields that follow a frame rate (pulldown, progressive frames) follow it.
void ConformRecord(MPEG2VideoSettings& s, uint32_t& tvStandard, const MPEG2VideoSettings* fallback);
// The pass's last step alone: rate control, bitrates and VBV size. The steps before it
// read none of these fields, so after an edit that moved only these on a record
// inside the limits, this gives what the whole pass gives.
void ConformRateControl(MPEG2VideoSettings& s, const MPEG2VideoSettings* fallback);

}  // namespace mpeg2codec
