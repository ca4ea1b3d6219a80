// The consistency pass that both an edit and a preset import end with.

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <span>

#include "settings/PropertyTable.h"
#include "sync/Rules.h"
#include "sync/SyncFrame.h"

namespace mpeg2codec {

using namespace mpeg2;

namespace {

bool IsChoice(std::span<const ChoiceText> choices, int32_t value) {
  return value >= 0 && std::any_of(choices.begin(), choices.end(), [value](const ChoiceText& c) {
           return c.id == static_cast<uint32_t>(value);
         });
}

// A field whose property offers the same choices whatever the rest of the record.
struct ChoiceField {
  RecordField<int32_t> field;
  std::span<const ChoiceText> choices;
};

// The choices of a fixed list as bits, so that a value is checked with one test.
class ChoiceSet {
 public:
  constexpr ChoiceSet() = default;
  constexpr explicit ChoiceSet(std::span<const ChoiceText> choices) {
    for (const ChoiceText& c : choices) {
      if (c.id >= 64) throw "a fixed choice ID beyond the set";  // fails the constant build
      mBits |= uint64_t{1} << c.id;
    }
  }
  constexpr bool Has(int32_t value) const {
    return value >= 0 && value < 64 && ((mBits >> value) & 1) != 0;
  }

 private:
  uint64_t mBits = 0;
};

constexpr ChoiceField kChoiceFields[] = {
    {MPEG2_I32_FIELD(aspectRatio), kPixelAspectChoices},
    {MPEG2_I32_FIELD(pulldown), kPulldownChoices},
    {MPEG2_I32_FIELD(dropFrame), kDisplayFormatChoices},
    {MPEG2_I32_FIELD(videoFormat), kVideoFormatChoices},
    {MPEG2_I32_FIELD(colorPrimaries), kColorPrimariesChoices},
    {MPEG2_I32_FIELD(transferCharacteristics), kTransferCharacteristicsChoices},
    {MPEG2_I32_FIELD(matrixCoefficients), kMatrixCoefficientsChoices},
    {MPEG2_I32_FIELD(writeSDE), kWriteSDEChoices},
    {MPEG2_I32_FIELD(writeSeqEndCode), kWriteSeqEndCodeChoices},
    {MPEG2_I32_FIELD(embedSVCDUserBlocks), kEmbedSVCDUserBlocksChoices},
};

// The fallback's value of `field` when `allowed` accepts it, else `otherwise`.
template <typename Allowed>
int32_t FallbackOr(const MPEG2VideoSettings* fallback, RecordField<int32_t> field,
                   Allowed&& allowed, int32_t otherwise) {
  if (fallback != nullptr && allowed(field.Read(*fallback))) return field.Read(*fallback);
  return otherwise;
}

constexpr auto BuildChoiceSets() {
  std::array<ChoiceSet, std::size(kChoiceFields)> sets{};
  for (std::size_t i = 0; i < std::size(kChoiceFields); ++i) {
    sets[i] = ChoiceSet(kChoiceFields[i].choices);
  }
  return sets;
}

constexpr auto kChoiceSets = BuildChoiceSets();

void ConformChoiceFields(MPEG2VideoSettings& s, const MPEG2VideoSettings* fallback) {
  for (std::size_t i = 0; i < std::size(kChoiceFields); ++i) {
    const ChoiceField& row = kChoiceFields[i];
    if (kChoiceSets[i].Has(row.field.Read(s))) continue;
    const auto allowed = [&row](int32_t v) { return IsChoice(row.choices, v); };
    row.field.Write(
        s, FallbackOr(fallback, row.field, allowed, static_cast<int32_t>(row.choices.front().id)));
  }
}

// A number whose property offers the same range whatever the rest of the record; the
// range is the property's declared one.
struct RangeField {
  uint32_t id;
  RecordField<int32_t> field;
};
constexpr RangeField kRangeFields[] = {
    {kPropClosedGOPEvery, MPEG2_I32_FIELD(closedGOPInterval)},
    {kPropMQuant, MPEG2_I32_FIELD(mquant)},
    {kPropDisplayHorizontal, MPEG2_I32_FIELD(displayHorizontalSize)},
    {kPropDisplayVertical, MPEG2_I32_FIELD(displayVerticalSize)},
    {kPropIgnoreFrameInterval, MPEG2_I32_FIELD(ignoreFrameInterval)},
    {kPropMinFramePercent, MPEG2_I32_FIELD(minFramePercent)},
    {kPropPadFramePercent, MPEG2_I32_FIELD(padFramePercent)},
};

struct Range {
  int32_t minimum;
  int32_t maximum;
};

constexpr auto BuildRanges() {
  std::array<Range, std::size(kRangeFields)> ranges{};
  for (std::size_t i = 0; i < std::size(kRangeFields); ++i) {
    const int index = DeclarationIndex(kRangeFields[i].id);
    if (index < 0) throw "a range field without a declaration";  // fails the constant build
    const PropertyDecl& row = kProperties[static_cast<std::size_t>(index)];
    ranges[i] = {static_cast<int32_t>(row.minimum), static_cast<int32_t>(row.maximum)};
  }
  return ranges;
}

constexpr auto kRanges = BuildRanges();

// The host refuses a number outside the range and keeps what the property held, so
// the record must not keep it either: above the range it takes the top, below it the
// fallback when that is inside, else the bottom.
void ConformRangeFields(MPEG2VideoSettings& s, const MPEG2VideoSettings* fallback) {
  for (std::size_t i = 0; i < std::size(kRangeFields); ++i) {
    const RecordField<int32_t> field = kRangeFields[i].field;
    const Range range = kRanges[i];
    const int32_t value = field.Read(s);
    if (value > range.maximum) {
      field.Write(s, range.maximum);
    } else if (value < range.minimum) {
      const auto allowed = [range](int32_t v) { return v >= range.minimum && v <= range.maximum; };
      field.Write(s, FallbackOr(fallback, field, allowed, range.minimum));
    }
  }
}

void ConformProfileAndLevel(MPEG2VideoSettings& s, const MPEG2VideoSettings* fallback) {
  if (!IsChoice(kProfileChoices, s.profile)) {
    const auto allowed = [](int32_t v) { return IsChoice(kProfileChoices, v); };
    s.profile = FallbackOr(fallback, MPEG2_I32_FIELD(profile), allowed, kProfileMain);
  }
  const auto offered = [&s](int32_t level) {
    const std::span<const int32_t> levels = LevelsFor(s.profile);
    return std::find(levels.begin(), levels.end(), level) != levels.end();
  };
  if (!offered(s.level)) AdjustToProfile(s);
  if (!offered(s.level)) {
    s.level = FallbackOr(fallback, MPEG2_I32_FIELD(level), offered,
                         offered(kLevelMain) ? kLevelMain : LevelsFor(s.profile).front());
  }
  s.chromaFormat = ChromaFormatFor(s.profile);

  const int32_t maxPrecision = MaxIntraDCPrecisionFor(s.profile);
  const int32_t precision = s.intraDCPrecision;
  if (precision > maxPrecision && precision <= kIntraDC11Bits) {
    s.intraDCPrecision = maxPrecision;
  } else if (precision < kIntraDC8Bits || precision > maxPrecision) {
    const auto allowed = [maxPrecision](int32_t v) {
      return v >= kIntraDC8Bits && v <= maxPrecision;
    };
    s.intraDCPrecision =
        FallbackOr(fallback, MPEG2_I32_FIELD(intraDCPrecision), allowed, kIntraDC8Bits);
  }
}

void ClampFrameSize(MPEG2VideoSettings& s, uint32_t tvStandard) {
  const auto limit = FrameSizeLimitFor(s.profile, s.level, tvStandard);
  const int32_t maxWidth = limit ? limit->maxWidth : s.horizontalSize;
  const int32_t maxHeight = limit ? limit->maxHeight : s.verticalSize;
  // Copies: the record is packed, and std::clamp binds references.
  const int32_t width = s.horizontalSize;
  const int32_t height = s.verticalSize;
  s.horizontalSize =
      std::clamp<int32_t>(width, kMinFrameDimension, std::max(maxWidth, kMinFrameDimension));
  s.verticalSize =
      std::clamp<int32_t>(height, kMinFrameDimension, std::max(maxHeight, kMinFrameDimension));
}

// Pulldown and frame-based pictures go together; pulldown and rates above 30 fps are
// coded as progressive frames only.
void ConformPictureStructure(MPEG2VideoSettings& s) {
  if (s.progressiveSequence != 0) s.progressiveSequence = 1;
  if (s.progressiveFrame != 0) s.progressiveFrame = 1;
  if (!IsInterlacedRate(s.frameRateCode)) s.progressiveFrame = 1;
  ApplyProgressiveRule(s);
  ApplyFrameDCTRule(s);
  // The interlaced choices are 0 (field/frame) and 1 (frame).
  for (const FramePredDCTField& dct : kFramePredDCTFields) {
    const int32_t value = dct.field.Read(s);
    if (value != 0 && value != 1) dct.field.Write(s, 1);
  }
}

// The frame rate the frame size and level allow: the record's own, else the nearest
// offered one below, else the standard's rate, else the first offered.
void ConformFrameRate(MPEG2VideoSettings& s, uint32_t tvStandard,
                      const MPEG2VideoSettings* fallback) {
  const int32_t before = s.frameRateCode;
  const int32_t standard = StandardFrameRateFor(tvStandard);
  if (FrameRateChoiceOf(s.frameRateCode) == nullptr) {
    const auto known = [](int32_t v) { return FrameRateChoiceOf(v) != nullptr; };
    s.frameRateCode = FallbackOr(fallback, MPEG2_I32_FIELD(frameRateCode), known, standard);
  }
  ApplyFrameRateForLevel(s, tvStandard);
  const FrameRateChoice* current = FrameRateChoiceOf(s.frameRateCode);
  // Only the rate moves below, and what is offered does not depend on it.
  const FrameRateSet offered = OfferedFrameRates(s);
  if (!FrameRateOffered(offered, *current)) {
    const FrameRateChoice* chosen = nullptr;
    for (const FrameRateChoice* c = current; c != std::begin(kFrameRateChoices) && !chosen;) {
      --c;
      if (FrameRateOffered(offered, *c)) chosen = c;
    }
    if (chosen == nullptr && FrameRateOffered(offered, *FrameRateChoiceOf(standard))) {
      chosen = FrameRateChoiceOf(standard);
    }
    for (const FrameRateChoice& c : kFrameRateChoices) {
      if (chosen == nullptr && FrameRateOffered(offered, c)) chosen = &c;
    }
    if (chosen != nullptr) s.frameRateCode = chosen->code;
  }
  if (s.frameRateCode != before) s.pulldown = PulldownFor(s.frameRateCode);
  // Drop-frame time code exists only at 29.97 fps.
  if (s.frameRateCode != kFrameRate2997) s.dropFrame = 0;
}

void ConformGOP(MPEG2VideoSettings& s, const MPEG2VideoSettings* fallback) {
  const int32_t maxM = MaxMFramesFor(s.profile);
  if (s.mFrames > maxM) {
    s.mFrames = maxM;
  } else if (s.mFrames < 1) {
    const auto allowed = [maxM](int32_t v) { return v >= 1 && v <= maxM; };
    s.mFrames = FallbackOr(fallback, MPEG2_I32_FIELD(mFrames), allowed, 1);
  }
  const int32_t m = s.mFrames;
  if (s.nFrames > kMaxNFrames) s.nFrames = kMaxNFrames / m * m;
  if (s.nFrames < 1) s.nFrames = 1;
  FitNFramesToM(s);
}

void ClampRate(MPEG2VideoSettings& s, RecordField<double> field, double maximum,
               const MPEG2VideoSettings* fallback) {
  double value = field.Read(s);
  // A rate that is no number takes the default, or the lowest rate.
  if (std::isnan(value)) {
    const double preset = fallback != nullptr ? field.Read(*fallback) : kLowestBitrate;
    value = std::isnan(preset) ? kLowestBitrate : preset;
  }
  if (value < kLowestBitrate) value = kLowestBitrate;
  if (value > maximum) value = maximum;
  field.Write(s, value);
}

void ConformRates(MPEG2VideoSettings& s, const MPEG2VideoSettings* fallback) {
  if (s.constantBitRate != 0) s.constantBitRate = 1;
  const double maximum = MaxBitrateFor(s.profile, s.level);
  for (const RecordField<double> field :
       {MPEG2_F64_FIELD(bitRate), MPEG2_F64_FIELD(avgBitRate), MPEG2_F64_FIELD(maxBitRate),
        MPEG2_F64_FIELD(minBitRate)}) {
    ClampRate(s, field, maximum, fallback);
  }
  // Minimum <= target <= maximum. An edit moves the other two onto the rate it
  // changed; a record from elsewhere changed none, so the target, what the encoder
  // aims at, holds and the bounds give way. Inside the clamped range either way.
  const double target = s.avgBitRate;
  if (s.minBitRate > target) s.minBitRate = target;
  if (s.maxBitRate < target) s.maxBitRate = target;
  const VBVRange range = VBVRangeAt(s, VBVRange{0, 0});
  const int64_t size = s.vbvBufferSize;
  if (size < static_cast<int64_t>(range.lower)) s.vbvBufferSize = static_cast<int32_t>(range.lower);
  if (static_cast<int64_t>(s.vbvBufferSize) > static_cast<int64_t>(range.upper)) {
    s.vbvBufferSize = static_cast<int32_t>(range.upper);
  }
  // Force VBV Delay offers one choice per rate-control mode.
  s.forceVBVDelay = s.constantBitRate == 1 ? 0 : 1;
}

}  // namespace

void ConformRecord(MPEG2VideoSettings& s, uint32_t& tvStandard,
                   const MPEG2VideoSettings* fallback) {
  if (tvStandard != kTVStandardNTSC && tvStandard != kTVStandardPAL) tvStandard = kTVStandardNTSC;

  ConformChoiceFields(s, fallback);
  ConformRangeFields(s, fallback);
  ConformProfileAndLevel(s, fallback);
  ClampFrameSize(s, tvStandard);
  ConformPictureStructure(s);
  ConformFrameRate(s, tvStandard, fallback);
  ConformPictureStructure(s);
  // A frame that no offered rate carries (never at the level's own maxima) gives way.
  // One that carries its rate is its own largest size at that rate, and stays.
  if (!FrameFitsItsRate(s)) {
    const FrameSizeLimit asIs{s.horizontalSize, s.verticalSize};
    s.verticalSize = MaxHeightAtRate(s, asIs);
    s.horizontalSize = MaxWidthAtRate(s, FrameSizeLimit{asIs.maxWidth, s.verticalSize});
  }
  ConformGOP(s, fallback);
  ConformRates(s, fallback);
}

void ConformRateControl(MPEG2VideoSettings& s, const MPEG2VideoSettings* fallback) {
  ConformRates(s, fallback);
}

}  // namespace mpeg2codec
