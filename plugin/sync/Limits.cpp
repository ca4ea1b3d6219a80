/*
 * Answers what a profile and level allow: frame size, luminance rate, bitrate and VBV range. Each
 * function searches a small constant table and keeps no state, so calls may come in any order.
 * Combinations outside the tables are handled in two ways: the size and VBV look-ups return an
 * empty optional, while the two rate look-ups return a fixed fallback.
 */
#include "settings/Limits.h"

#include <algorithm>
#include <iterator>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2codec {
namespace {

using namespace mpeg2;

// One profile and level pair with its largest frame and luminance samples per second. The rate can
// bind before the size does: 720 x 576 at 25 frames is exactly the 10368000 of Main profile at
// Main level.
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
    {kProfileHigh, kLevelHigh, 1920, 1088, 1088, 62668800},
    {kProfileHigh, kLevelHigh1440, 1440, 1088, 1088, 47001600},
    {kProfileHigh, kLevelMain, 720, 576, 576, 11059200},
    {kProfileMain, kLevelHigh, 1920, 1088, 1088, 62668800},
    {kProfileMain, kLevelHigh1440, 1440, 1088, 1088, 47001600},
    {kProfileMain, kLevelMain, 720, 576, 576, 10368000},
    {kProfileMain, kLevelLow, 352, 288, 288, 3041280},
    {kProfileSimple, kLevelMain, 720, 576, 576, 10368000},
    {kProfile422, kLevelHigh, 1920, 1088, 1088, 62668800},
    {kProfile422, kLevelMain, 720, 608, 512, 11059200},
};
// Equal to the largest rate in the table, so an unlisted pair is held to no tighter rate than a
// listed one.
constexpr uint32_t kLuminanceRateOutsideTable = 62668800;

// The bitrate columns are the four levels in this order.
constexpr int32_t kBitrateLevels[] = {kLevelHigh, kLevelHigh1440, kLevelMain, kLevelLow};

struct MaxBitrateRow {
  int32_t profile;
  double byLevel[std::size(kBitrateLevels)];
};

// Pairs that the frame-size table lacks, such as High profile at Low level, hold 50e6 here, the
// same value as the fallback below.
constexpr MaxBitrateRow kMaxBitrateRows[] = {
    {kProfileHigh, {100e6, 80e6, 20e6, 50e6}},
    {kProfileMain, {80e6, 60e6, 15e6, 4e6}},
    {kProfileSimple, {50e6, 50e6, 15e6, 50e6}},
    {kProfile422, {300e6, 50e6, 50e6, 50e6}},
};
constexpr double kMaxBitrateOutsideTable = 50e6;

struct VBVRow {
  int32_t profile;
  int32_t level;
  VBVRange range;
};

constexpr VBVRow kVBVRows[] = {
    {kProfileHigh, kLevelHigh, {10, 746}},     {kProfileHigh, kLevelHigh1440, {10, 597}},
    {kProfileHigh, kLevelMain, {10, 149}},     {kProfileMain, kLevelHigh, {10, 597}},
    {kProfileMain, kLevelHigh1440, {10, 448}}, {kProfileMain, kLevelMain, {10, 112}},
    {kProfileMain, kLevelLow, {10, 29}},       {kProfileSimple, kLevelMain, {10, 112}},
    {kProfile422, kLevelHigh, {10, 2880}},     {kProfile422, kLevelMain, {10, 576}},
};

// The bitrate and VBV tables give profile 8 the Main row; the frame-size table does not.
constexpr int32_t RateProfile(int32_t profile) {
  return profile == kProfileMainAlias ? kProfileMain : profile;
}

// Returns null for an unlisted pair; the callers turn that into an empty optional or the fallback
// rate.
const FrameSizeRow* FindFrameSizeRow(int32_t profile, int32_t level) {
  const auto* row =
      std::find_if(std::begin(kFrameSizeRows), std::end(kFrameSizeRows),
                   [&](const FrameSizeRow& r) { return r.profile == profile && r.level == level; });
  return row != std::end(kFrameSizeRows) ? row : nullptr;
}

}  // namespace

// The TV standard matters only for the 4:2:2 profile at Main level, 608 lines for PAL and 512
// otherwise; the other rows repeat one height. Any value except PAL takes the NTSC column.
std::optional<FrameSizeLimit> FrameSizeLimitFor(int32_t profile, int32_t level,
                                                uint32_t tvStandard) {
  const FrameSizeRow* row = FindFrameSizeRow(profile, level);
  if (row == nullptr) return std::nullopt;
  return FrameSizeLimit{row->maxWidth,
                        tvStandard == kTVStandardPAL ? row->maxHeightPAL : row->maxHeightNTSC};
}

uint32_t LuminanceRateFor(int32_t profile, int32_t level) {
  const FrameSizeRow* row = FindFrameSizeRow(profile, level);
  return row != nullptr ? row->luminanceRate : kLuminanceRateOutsideTable;
}

double MaxBitrateFor(int32_t profile, int32_t level) {
  const int32_t rateProfile = RateProfile(profile);
  const auto* row = std::find_if(std::begin(kMaxBitrateRows), std::end(kMaxBitrateRows),
                                 [&](const MaxBitrateRow& r) { return r.profile == rateProfile; });
  // The position in kBitrateLevels is the index into byLevel, so both must keep the same order.
  // Main profile at Main level finds column 2 and gets 15e6.
  const auto* column = std::find(std::begin(kBitrateLevels), std::end(kBitrateLevels), level);
  if (row == std::end(kMaxBitrateRows) || column == std::end(kBitrateLevels)) {
    return kMaxBitrateOutsideTable;
  }
  return row->byLevel[column - std::begin(kBitrateLevels)];
}

// The caller must test the result, since a pair without a row has no default range. Profile 8 at
// Main level is looked up as Main and gets 10 to 112.
std::optional<VBVRange> VBVRangeFor(int32_t profile, int32_t level) {
  const int32_t rateProfile = RateProfile(profile);
  const auto* row = std::find_if(std::begin(kVBVRows), std::end(kVBVRows), [&](const VBVRow& r) {
    return r.profile == rateProfile && r.level == level;
  });
  if (row == std::end(kVBVRows)) return std::nullopt;
  return row->range;
}

}  // namespace mpeg2codec
