// The MPEG-2 profile-and-level limits the synchronizers apply: frame size and
// luminance sample rate, maximum bitrate, and the VBV buffer range. Header-only, so
// that a host (the tool) can say which limit a range comes from without a copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2codec {

struct FrameSizeLimit {
  int32_t maxWidth;
  int32_t maxHeight;
};

// In units of 16 384 bits.
struct VBVRange {
  uint32_t lower;
  uint32_t upper;
};

// The tables themselves, for the functions below and for a host that explains a range.
namespace limits {

struct FrameSizeRow {
  int32_t profile;
  int32_t level;
  int32_t maxWidth;
  int32_t maxHeightPAL;
  int32_t maxHeightNTSC;
  uint32_t luminanceRate;
};

// The High profile allows its higher luminance rates only to 4:2:2 chroma; the plug-in
// gives that profile 4:2:0, so its rows carry the 4:2:0 rates.
constexpr FrameSizeRow kFrameSizeRows[] = {
    {mpeg2::kProfileHigh, mpeg2::kLevelHigh, 1920, 1088, 1088, 62668800},
    {mpeg2::kProfileHigh, mpeg2::kLevelHigh1440, 1440, 1088, 1088, 47001600},
    {mpeg2::kProfileHigh, mpeg2::kLevelMain, 720, 576, 576, 11059200},
    {mpeg2::kProfileMain, mpeg2::kLevelHigh, 1920, 1088, 1088, 62668800},
    {mpeg2::kProfileMain, mpeg2::kLevelHigh1440, 1440, 1088, 1088, 47001600},
    {mpeg2::kProfileMain, mpeg2::kLevelMain, 720, 576, 576, 10368000},
    {mpeg2::kProfileMain, mpeg2::kLevelLow, 352, 288, 288, 3041280},
    {mpeg2::kProfileSimple, mpeg2::kLevelMain, 720, 576, 576, 10368000},
    {mpeg2::kProfile422, mpeg2::kLevelHigh, 1920, 1088, 1088, 62668800},
    {mpeg2::kProfile422, mpeg2::kLevelMain, 720, 608, 512, 11059200},
};
constexpr uint32_t kLuminanceRateOutsideTable = 62668800;

// The bitrate columns are the four levels in this order.
constexpr int32_t kBitrateLevels[] = {mpeg2::kLevelHigh, mpeg2::kLevelHigh1440, mpeg2::kLevelMain,
                                      mpeg2::kLevelLow};

struct MaxBitrateRow {
  int32_t profile;
  double byLevel[std::size(kBitrateLevels)];
};

constexpr MaxBitrateRow kMaxBitrateRows[] = {
    {mpeg2::kProfileHigh, {100e6, 80e6, 20e6, 50e6}},
    {mpeg2::kProfileMain, {80e6, 60e6, 15e6, 4e6}},
    {mpeg2::kProfileSimple, {50e6, 50e6, 15e6, 50e6}},
    {mpeg2::kProfile422, {300e6, 50e6, 50e6, 50e6}},
};
constexpr double kMaxBitrateOutsideTable = 50e6;

struct VBVRow {
  int32_t profile;
  int32_t level;
  VBVRange range;
};

constexpr VBVRow kVBVRows[] = {
    {mpeg2::kProfileHigh, mpeg2::kLevelHigh, {10, 746}},
    {mpeg2::kProfileHigh, mpeg2::kLevelHigh1440, {10, 597}},
    {mpeg2::kProfileHigh, mpeg2::kLevelMain, {10, 149}},
    {mpeg2::kProfileMain, mpeg2::kLevelHigh, {10, 597}},
    {mpeg2::kProfileMain, mpeg2::kLevelHigh1440, {10, 448}},
    {mpeg2::kProfileMain, mpeg2::kLevelMain, {10, 112}},
    {mpeg2::kProfileMain, mpeg2::kLevelLow, {10, 29}},
    {mpeg2::kProfileSimple, mpeg2::kLevelMain, {10, 112}},
    {mpeg2::kProfile422, mpeg2::kLevelHigh, {10, 2880}},
    {mpeg2::kProfile422, mpeg2::kLevelMain, {10, 576}},
};

// The bitrate and VBV tables give profile 8 the Main row; the frame-size table does not.
constexpr int32_t RateProfile(int32_t profile) {
  return profile == mpeg2::kProfileMainAlias ? mpeg2::kProfileMain : profile;
}

constexpr const FrameSizeRow* FindFrameSizeRow(int32_t profile, int32_t level) {
  const auto* row =
      std::find_if(std::begin(kFrameSizeRows), std::end(kFrameSizeRows),
                   [&](const FrameSizeRow& r) { return r.profile == profile && r.level == level; });
  return row != std::end(kFrameSizeRows) ? row : nullptr;
}

}  // namespace limits

// Null for a pair outside the table (profile 8 among them): the property keeps its
// own maximum. 4:2:2 at Main level depends on the TV standard (0 NTSC, 1 PAL).
constexpr std::optional<FrameSizeLimit> FrameSizeLimitFor(int32_t profile, int32_t level,
                                                          uint32_t tvStandard) {
  const limits::FrameSizeRow* row = limits::FindFrameSizeRow(profile, level);
  if (row == nullptr) return std::nullopt;
  return FrameSizeLimit{
      row->maxWidth, tvStandard == mpeg2::kTVStandardPAL ? row->maxHeightPAL : row->maxHeightNTSC};
}

// Luminance samples per second; 62 668 800 for a pair outside the table.
constexpr uint32_t LuminanceRateFor(int32_t profile, int32_t level) {
  const limits::FrameSizeRow* row = limits::FindFrameSizeRow(profile, level);
  return row != nullptr ? row->luminanceRate : limits::kLuminanceRateOutsideTable;
}

// Bits per second; profile 8 counts as Main, anything else unlisted gives 50 000 000.
constexpr double MaxBitrateFor(int32_t profile, int32_t level) {
  const int32_t rateProfile = limits::RateProfile(profile);
  const auto* row =
      std::find_if(std::begin(limits::kMaxBitrateRows), std::end(limits::kMaxBitrateRows),
                   [&](const limits::MaxBitrateRow& r) { return r.profile == rateProfile; });
  const auto* column =
      std::find(std::begin(limits::kBitrateLevels), std::end(limits::kBitrateLevels), level);
  if (row == std::end(limits::kMaxBitrateRows) || column == std::end(limits::kBitrateLevels)) {
    return limits::kMaxBitrateOutsideTable;
  }
  return row->byLevel[column - std::begin(limits::kBitrateLevels)];
}

// Profile 8 counts as Main; null for a pair outside the table.
constexpr std::optional<VBVRange> VBVRangeFor(int32_t profile, int32_t level) {
  const int32_t rateProfile = limits::RateProfile(profile);
  const auto* row = std::find_if(
      std::begin(limits::kVBVRows), std::end(limits::kVBVRows),
      [&](const limits::VBVRow& r) { return r.profile == rateProfile && r.level == level; });
  if (row == std::end(limits::kVBVRows)) return std::nullopt;
  return row->range;
}

}  // namespace mpeg2codec
