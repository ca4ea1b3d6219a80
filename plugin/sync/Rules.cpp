#include "sync/Rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>

#include "settings/ChoiceTables.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using namespace mpeg2;

namespace {

constexpr StandardFrame kNTSCFrame{720, 480, 352, 240};
constexpr StandardFrame kPALFrame{720, 576, 352, 288};

// Bitrate Encoding: each choice stands for a rate-control mode and, for VBR, a pass
// count.
struct EncodingRow {
  uint32_t choice;
  int32_t constantBitRate;
  std::optional<uint32_t> passCount;  // nullopt: left as it is
};

constexpr EncodingRow kEncodingRows[] = {
    {kBitrateEncodingChoices[0].id, 1, std::nullopt},
    {kBitrateEncodingChoices[1].id, 0, 1u},
    {kBitrateEncodingChoices[2].id, 0, 2u},
};

// ---- Speed/quality ----

// The Quality scale runs in steps of 1/12.5 of an encoder level; mode 1 covers the
// levels 2 to 31, mode 0 the levels above, shifted by 21.
constexpr double kLevelsPerQualityStep = 12.5;
constexpr double kQualityPerLevel = 0.08;
constexpr double kModeOneOffset = -2.0;
constexpr double kModeZeroOffset = 19.0;
// 1 + offset x 0.08: the way there is one rounding (a fused multiply-add), so that
// over the whole Quality range every double has a level that gives it back.
constexpr double kModeOneBase = 0.84;
constexpr double kModeZeroBase = 2.52;
constexpr double kModeOneTop = 29.0;  // in quality steps above 1
// How far from the exact inverse the way back looks for a level that reads back.
constexpr int kQualityNeighbours = 64;

// ---- Profile and level ----

struct LevelChoicesRow {
  int32_t profile;
  std::array<int32_t, 4> levels;
  std::size_t count;
};

constexpr LevelChoicesRow kLevelChoicesByProfile[] = {
    {kProfileHigh, {kLevelHigh, kLevelHigh1440, kLevelMain}, 3},
    {kProfileMain, {kLevelHigh, kLevelHigh1440, kLevelMain, kLevelLow}, 4},
    {kProfileMainAlias, {kLevelHigh, kLevelHigh1440, kLevelMain, kLevelLow}, 4},
    {kProfileSimple, {kLevelMain}, 1},
    {kProfile422, {kLevelHigh, kLevelMain}, 2},
};

// The level a new profile moves the current level to. A profile without a row, or a
// level outside `from`, keeps the level.
struct ProfileLevelRule {
  int32_t profile;
  int32_t from[2];  // 0 marks an unused slot
  bool anyLevel;
  int32_t to;
};
constexpr ProfileLevelRule kProfileLevelRules[] = {
    {kProfileHigh, {kLevelLow, 0}, false, kLevelHigh},
    {kProfileSimple, {0, 0}, true, kLevelMain},
    {kProfile422, {kLevelLow, kLevelHigh1440}, false, kLevelHigh},
};

// ---- VBV ----

// Above this rate the buffer must hold at least kVBVLowerBoundAtHighRate units.
constexpr double kHighRateThreshold = 15000000.0;
constexpr uint32_t kVBVLowerBoundAtHighRate = 224;

bool RunsAtHighRate(const MPEG2VideoSettings& s) {
  if (s.constantBitRate == 1) return s.bitRate > kHighRateThreshold;
  if (s.constantBitRate == 0) return s.avgBitRate > kHighRateThreshold;
  return false;
}

// ---- Frame rate ----

bool IsHighLevel(int32_t level) { return level == kLevelHigh || level == kLevelHigh1440; }

// What decides whether a frame rate fits: the coded frame and the level's limits.
struct CodedFrame {
  uint32_t width;
  uint32_t height;
  bool progressive;
  int32_t profile;
  int32_t level;
};

CodedFrame CodedFrameOf(const MPEG2VideoSettings& s) {
  return {static_cast<uint32_t>(s.horizontalSize), static_cast<uint32_t>(s.verticalSize),
          s.progressiveSequence != 0, s.profile, s.level};
}

// Luminance samples of one coded frame, in macroblocks (progressive) or macroblock
// pairs (interlaced). Unsigned 32-bit on purpose: out-of-range sizes wrap, defined.
uint32_t CodedFrameSamples(const CodedFrame& f) {
  const uint32_t columns = (f.width + 15u) / 16u;
  if (f.progressive) return (f.height + 15u) / 16u * columns * 256u;
  return (f.height + 31u) / 32u * columns * 512u;
}

// Which rates a frame of `samples` luminance samples allows at `luminanceRate`, as the
// host's conversion of its fastest rate answers: that rate's duration is the exact one
// rounded to the nearest tick, so a rate fits while the exact duration is below the
// rate's own plus half a tick. Only a duration within a relative 1e-12 of that bound
// (thousands of times what the conversion's roundings can move it) is left to the
// conversion itself. An empty frame has no rate limit.
class FrameFit {
 public:
  FrameFit(double luminanceRate, uint64_t samples)
      : mLuminanceRate(luminanceRate),
        mSamples(samples),
        mDuration(static_cast<double>(lumomediatypes::kTicksPerSecond) *
                  static_cast<double>(samples) / luminanceRate) {}
  explicit FrameFit(const CodedFrame& f)
      : FrameFit(LuminanceRateFor(f.profile, f.level), CodedFrameSamples(f)) {}

  bool Fits(const FrameRateChoice& rate) const {
    if (mSamples == 0) return true;
    constexpr double kMargin = 1e-12;
    const double bound = static_cast<double>(rate.rate.GetTicksPerFrame()) + 0.5;
    if (mDuration < bound * (1.0 - kMargin)) return true;
    if (mDuration > bound * (1.0 + kMargin)) return false;
    return lumomediatypes::FrameRate(mLuminanceRate / static_cast<double>(mSamples)) >= rate.rate;
  }

 private:
  double mLuminanceRate;
  uint64_t mSamples;
  double mDuration;
};

bool RateFits(const CodedFrame& f, const FrameRateChoice& choice) {
  return FrameFit(f).Fits(choice);
}

// The largest value of one dimension (`dimension` of `frame`), at most `levelMaximum`,
// in steps of `unit`, at which `rate` still fits; kMinFrameDimension when none does.
// Walks down one unit at a time: the reference for the direct count below, and the
// answer where that count does not apply.
int32_t MaxDimensionByStepping(CodedFrame frame, uint32_t CodedFrame::*dimension, int32_t unit,
                               int32_t levelMaximum, const FrameRateChoice& rate) {
  frame.*dimension = static_cast<uint32_t>(levelMaximum);
  if (RateFits(frame, rate)) return levelMaximum;
  // The first step below a maximum that is a whole number of units is one unit down.
  const int32_t first = levelMaximum % unit == 0 ? levelMaximum - unit : levelMaximum / unit * unit;
  for (int32_t v = first; v >= unit; v -= unit) {
    frame.*dimension = static_cast<uint32_t>(v);
    if (RateFits(frame, rate)) return std::max(v, kMinFrameDimension);
  }
  return kMinFrameDimension;
}

// The same answer counted in blocks. `unit` is the block the sample count rounds the
// dimension up to, so the maximum and every step below it differ only in their number
// of blocks k, and a frame of k blocks holds k x (samples of one block row) samples.
// More samples never give a faster rate, so the answer is the largest k that fits:
// estimated from the exact quotient, then settled one block at a time.
int32_t MaxDimensionAtRate(CodedFrame frame, uint32_t CodedFrame::*dimension, int32_t unit,
                           int32_t levelMaximum, const FrameRateChoice* rate) {
  if (rate == nullptr) return levelMaximum;
  frame.*dimension = static_cast<uint32_t>(unit);
  const uint64_t blockSamples = CodedFrameSamples(frame);
  const uint64_t topBlocks = (static_cast<uint64_t>(levelMaximum) + unit - 1) / unit;
  // A sample count past 32 bits wraps and is no longer monotonic; an empty block row
  // or a maximum of one unit or less is left to the walk.
  if (levelMaximum <= unit || blockSamples == 0 || topBlocks * blockSamples > UINT32_MAX) {
    return MaxDimensionByStepping(frame, dimension, unit, levelMaximum, *rate);
  }
  const double luminanceRate = LuminanceRateFor(frame.profile, frame.level);
  const auto fits = [&](uint64_t blocks) {
    return FrameFit(luminanceRate, blocks * blockSamples).Fits(*rate);
  };
  if (fits(topBlocks)) return levelMaximum;
  const double estimate =
      (static_cast<double>(rate->rate.GetTicksPerFrame()) + 0.5) * luminanceRate /
      (static_cast<double>(lumomediatypes::kTicksPerSecond) * static_cast<double>(blockSamples));
  uint64_t blocks = std::min(static_cast<uint64_t>(estimate), topBlocks - 1);
  if (blocks > 0 && !fits(blocks)) {
    do --blocks;
    while (blocks > 0 && !fits(blocks));
  } else {
    while (blocks + 1 < topBlocks && fits(blocks + 1)) ++blocks;
  }
  return blocks > 0 ? static_cast<int32_t>(blocks) * unit : kMinFrameDimension;
}

constexpr uint8_t kOption461Bit = 0x01;
constexpr uint32_t kOption460Mask = 0x7f;  // seven bits, above bit 0

}  // namespace

const StandardFrame& StandardFrameFor(uint32_t tvStandard) {
  return tvStandard != kTVStandardNTSC ? kPALFrame : kNTSCFrame;
}

void ApplyPerformance(MPEG2SetPerformanceFunc setPerformance, MPEG2VideoSettings* settings,
                      uint32_t qualityMode, double qualityLevel) {
  setPerformance(settings, static_cast<int32_t>(qualityMode), SaturatingLevel(qualityLevel), 0);
}

void ApplyBitrateEncoding(uint32_t choice, MPEG2VideoSettings& s, uint32_t& passCount) {
  const auto* row = std::find_if(std::begin(kEncodingRows), std::end(kEncodingRows),
                                 [choice](const EncodingRow& r) { return r.choice == choice; });
  if (row == std::end(kEncodingRows)) return;
  s.constantBitRate = row->constantBitRate;
  if (row->passCount) passCount = *row->passCount;
}

uint32_t AutoGOPControlFlags(uint32_t switchValue) {
  return switchValue == 0 ? 0u : switchValue | kControlFlagAutoGOP | kControlFlagAutoGOPCompanion;
}

uint32_t NoiseControlChoice(uint32_t controlFlags) {
  return (controlFlags & kControlFlagNoiseReduction) != 0 ? kNoiseReduction : kNoiseSensitivity;
}

uint32_t WithNoiseControl(uint32_t controlFlags, uint32_t choice) {
  const uint32_t others = controlFlags & ~kControlFlagNoiseReduction;
  return others | (choice == kNoiseReduction ? kControlFlagNoiseReduction : 0u);
}

double QualityFor(uint32_t qualityMode, double qualityLevel) {
  return std::fma(qualityLevel, kQualityPerLevel, qualityMode == 1 ? kModeOneBase : kModeZeroBase);
}

void LevelForQuality(double quality, uint32_t& qualityMode, double& qualityLevel) {
  if (quality < 1.0) quality = 1.0;
  const double steps = (quality - 1.0) * kLevelsPerQualityStep;
  const uint32_t mode = steps > kModeOneTop ? 0u : 1u;
  const double exact = steps - (mode == 1 ? kModeOneOffset : kModeZeroOffset);
  qualityMode = mode;
  qualityLevel = exact;
  if (!std::isfinite(exact) || QualityFor(mode, exact) == quality) return;
  double up = exact;
  double down = exact;
  for (int i = 0; i < kQualityNeighbours; ++i) {
    up = std::nextafter(up, HUGE_VAL);
    down = std::nextafter(down, -HUGE_VAL);
    if (QualityFor(mode, up) == quality) {
      qualityLevel = up;
      return;
    }
    if (QualityFor(mode, down) == quality) {
      qualityLevel = down;
      return;
    }
  }
}

std::span<const int32_t> LevelsFor(int32_t profile) {
  const auto* row =
      std::find_if(std::begin(kLevelChoicesByProfile), std::end(kLevelChoicesByProfile),
                   [profile](const LevelChoicesRow& r) { return r.profile == profile; });
  if (row == std::end(kLevelChoicesByProfile)) return {};
  return std::span<const int32_t>(row->levels.data(), row->count);
}

int32_t ChromaFormatFor(int32_t profile) {
  return profile == kProfile422 ? kChroma422 : kChroma420;
}

int32_t MaxIntraDCPrecisionFor(int32_t profile) {
  return profile == kProfileHigh ? kIntraDC11Bits : kIntraDC10Bits;
}

void AdjustToProfile(MPEG2VideoSettings& s) {
  const int32_t profile = s.profile;
  const auto* rule =
      std::find_if(std::begin(kProfileLevelRules), std::end(kProfileLevelRules),
                   [profile](const ProfileLevelRule& r) { return r.profile == profile; });
  if (rule != std::end(kProfileLevelRules)) {
    const int32_t level = s.level;
    if (rule->anyLevel ||
        std::find(std::begin(rule->from), std::end(rule->from), level) != std::end(rule->from)) {
      s.level = rule->to;
    }
  }
  s.chromaFormat = ChromaFormatFor(profile);
}

int32_t MaxMFramesFor(int32_t profile) { return profile == kProfileSimple ? 1 : kMaxMFrames; }

void FitNFramesToM(MPEG2VideoSettings& s) {
  const int32_t m = s.mFrames;
  if (m <= 0 || s.nFrames % m == 0) return;
  constexpr int32_t kPreferredN[] = {15, 12};
  const auto* n = std::find_if(std::begin(kPreferredN), std::end(kPreferredN),
                               [m](int32_t candidate) { return candidate % m == 0; });
  s.nFrames = n != std::end(kPreferredN) ? *n : m;
}

void ApplyProgressiveRule(MPEG2VideoSettings& s) {
  if (s.pulldown != kPulldownNone) s.progressiveSequence = 0;
  if (s.progressiveSequence != 0 || s.pulldown != kPulldownNone) s.progressiveFrame = 1;
  // Field Order shows progressive frames as None (Progressive) alone, which without a
  // pulldown is a progressive sequence: a saved session brings back no other.
  if (s.pulldown == kPulldownNone && s.progressiveFrame != 0) s.progressiveSequence = 1;
  // Which field comes first is a choice of interlaced pictures alone; progressive ones
  // keep the standards' upper field, which no property shows otherwise.
  if (s.progressiveFrame != 0) s.topFieldFirst = 1;
}

void ApplyFrameDCTRule(MPEG2VideoSettings& s) {
  if (s.progressiveFrame != 1) return;
  for (const FramePredDCTField& dct : kFramePredDCTFields) dct.field.Write(s, 1);
}

bool IsInterlacedRate(int32_t frameRateCode) { return frameRateCode <= kFrameRate30; }

int32_t PulldownFor(int32_t frameRateCode) {
  return frameRateCode == kFrameRate23976 ? kPulldown32 : kPulldownNone;
}

int32_t StandardFrameRateFor(uint32_t tvStandard) {
  return tvStandard != kTVStandardNTSC ? kFrameRate25 : kFrameRate2997;
}

int OfferedFrameRateCount(int32_t level) {
  return IsHighLevel(level) ? static_cast<int>(std::size(kFrameRateChoices))
                            : kFrameRatesAtEveryLevel;
}

void ApplyFrameRateForLevel(MPEG2VideoSettings& s, uint32_t tvStandard) {
  if (OfferedFrameRateCount(s.level) < static_cast<int>(std::size(kFrameRateChoices)) &&
      s.frameRateCode > kFrameRate30) {
    s.frameRateCode = StandardFrameRateFor(tvStandard);
  }
}

FrameRateSet OfferedFrameRates(const MPEG2VideoSettings& s) {
  const FrameFit fit(CodedFrameOf(s));
  const int count = OfferedFrameRateCount(s.level);
  FrameRateSet offered;
  for (int index = 0; index < count; ++index) {
    offered[static_cast<std::size_t>(index)] = fit.Fits(kFrameRateChoices[index]);
  }
  return offered;
}

bool FrameFitsItsRate(const MPEG2VideoSettings& s) {
  const FrameRateChoice* rate = FrameRateChoiceOf(s.frameRateCode);
  return rate == nullptr || RateFits(CodedFrameOf(s), *rate);
}

bool FrameRateOffered(const MPEG2VideoSettings& s, const FrameRateChoice& choice) {
  return FrameRateOffered(OfferedFrameRates(s), choice);
}

int32_t MaxWidthAtRate(const MPEG2VideoSettings& s, const FrameSizeLimit& limit) {
  CodedFrame frame = CodedFrameOf(s);
  frame.height = std::min(frame.height, static_cast<uint32_t>(std::max(limit.maxHeight, 0)));
  return MaxDimensionAtRate(frame, &CodedFrame::width, 16, limit.maxWidth,
                            FrameRateChoiceOf(s.frameRateCode));
}

int32_t MaxHeightAtRate(const MPEG2VideoSettings& s, const FrameSizeLimit& limit) {
  CodedFrame frame = CodedFrameOf(s);
  frame.width = std::min(frame.width, static_cast<uint32_t>(std::max(limit.maxWidth, 0)));
  return MaxDimensionAtRate(frame, &CodedFrame::height, frame.progressive ? 16 : 32,
                            limit.maxHeight, FrameRateChoiceOf(s.frameRateCode));
}

// The codes run on from the first choice's, so that a code finds its choice by index.
constexpr bool FrameRateCodesRunInOrder() {
  for (std::size_t i = 0; i < std::size(kFrameRateChoices); ++i) {
    if (kFrameRateChoices[i].code != kFrameRateChoices[0].code + i) return false;
  }
  return true;
}
static_assert(FrameRateCodesRunInOrder(), "a frame rate code is its choice's index plus one");

const FrameRateChoice* FrameRateChoiceOf(int32_t code) {
  if (code < kFrameRateChoices[0].code || code > std::end(kFrameRateChoices)[-1].code) {
    return nullptr;
  }
  return &kFrameRateChoices[code - kFrameRateChoices[0].code];
}

VBVRange VBVRangeAt(const MPEG2VideoSettings& s, VBVRange kept) {
  VBVRange range = VBVRangeFor(s.profile, s.level).value_or(kept);
  if (RunsAtHighRate(s) && range.upper > kVBVLowerBoundAtHighRate) {
    range.lower = kVBVLowerBoundAtHighRate;
  }
  return range;
}

uint8_t WithOption460(uint8_t packed, uint32_t value) {
  return static_cast<uint8_t>((packed & kOption461Bit) | ((value & kOption460Mask) << 1));
}

uint8_t WithOption461(uint8_t packed, uint32_t value) {
  return static_cast<uint8_t>((packed & ~kOption461Bit) | (value != 0 ? kOption461Bit : 0));
}

}  // namespace mpeg2codec
