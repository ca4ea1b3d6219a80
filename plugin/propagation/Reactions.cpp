#include "propagation/Reactions.h"

#include <algorithm>
#include <iterator>

#include "host/Properties.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "sync/Rules.h"
#include "sync/Synchronizer.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using namespace Quorvel;

void Change::Refresh(std::initializer_list<uint32_t> ids) const {
  for (uint32_t id : ids) RefreshProperty(id, vault, list, &sync);
}

namespace {

using namespace mpeg2;

// ---- Recurring sequences ---------------------------------------------------------

bool IsPAL(const Change& c) { return *c.sync.tvStandard != kTVStandardNTSC; }

// Pulldown and frame-based pictures go together; an interlaced sequence cannot carry
// a pulldown.
void ProgressiveRule(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  if (s.pulldown != kPulldownNone) s.progressiveSequence = 0;
  if (s.progressiveSequence != 0 || s.pulldown != kPulldownNone) s.progressiveFrame = 1;
}

void FrameDCTRule(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  if (s.progressiveFrame != 1) return;
  s.framePredDCT423 = 1;
  s.framePredDCT425 = 1;
  s.framePredDCT424 = 1;
}

// Puts N back on a multiple of M, preferring the usual GOP lengths. An M of 0 or less
// has no multiples (a preset or a failed read can leave one), so N stays as it is.
void FitNFramesToM(MPEG2VideoSettings& s) {
  const int32_t m = s.mFrames;
  if (m <= 0 || s.nFrames % m == 0) return;
  constexpr int32_t kPreferredN[] = {15, 12};
  const auto* n = std::find_if(std::begin(kPreferredN), std::end(kPreferredN),
                               [m](int32_t candidate) { return candidate % m == 0; });
  s.nFrames = n != std::end(kPreferredN) ? *n : m;
}

// Simple profile has no B-pictures.
void GOPRule(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  s.mFrames = s.profile == kProfileSimple ? 1 : 3;
  c.Refresh({kPropMFrames});
  FitNFramesToM(s);
  c.Refresh({kPropNFrames});
}

void PerformanceStep(Change& c) {
  ApplyPerformance(c.setPerformance, c.sync.settings, *c.sync.qualityMode, *c.sync.qualityLevel);
}

void PulldownForFrameRate(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  s.pulldown = s.frameRateCode == kFrameRate23976 ? kPulldown32 : kPulldownNone;
  c.Refresh({kPropPulldown});
}

// Main and Low level stop at 30 frames per second.
void FrameRateForLevel(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  if ((s.level == kLevelMain || s.level == kLevelLow) && s.frameRateCode > kFrameRate30) {
    s.frameRateCode = IsPAL(c) ? kFrameRate25 : kFrameRate2997;
  }
  c.Refresh({kPropFrameRate, kPropDisplayFormat});
  PulldownForFrameRate(c);
}

// ---- Basic video -----------------------------------------------------------------

void AfterFrameSize(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  c.Refresh({kPropPixelAspectRatio, kPropFrameRate});
  s.displayHorizontalSize = s.horizontalSize;
  s.displayVerticalSize = s.verticalSize;
  c.Refresh({kPropDisplayVertical, kPropDisplayHorizontal});
}

void AfterFrameHeight(Change& c) {
  AfterFrameSize(c);
  c.Refresh({kPropWriteSDE});
}

void AfterFrameRate(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  PulldownForFrameRate(c);
  ProgressiveRule(c);
  if (s.frameRateCode > kFrameRate30) s.progressiveFrame = 1;
  c.Refresh({kPropFieldOrder});
  FrameDCTRule(c);
  c.Refresh({kPropDisplayFormat});
}

void AfterQuality(Change& c) {
  PerformanceStep(c);
  c.Refresh({kPropNoiseControl});
}

void AfterPulldown(Change& c) {
  ProgressiveRule(c);
  c.Refresh({kPropFieldOrder});
  FrameDCTRule(c);
}

// The user's choices that survive a change of TV standard; everything else takes the
// new standard's defaults.
constexpr RecordField<int32_t> kKeptChoices[] = {
    MPEG2_I32_FIELD(profile),
    MPEG2_I32_FIELD(level),
    MPEG2_I32_FIELD(progressiveSequence),
    MPEG2_I32_FIELD(topFieldFirst),
    MPEG2_I32_FIELD(progressiveFrame),
    MPEG2_I32_FIELD(constantBitRate),
    MPEG2_I32_FIELD(closedGOPInterval),
    MPEG2_I32_FIELD(mquant),
    MPEG2_I32_FIELD(vbvBufferSize),
    MPEG2_I32_FIELD(writeSDE),
    MPEG2_I32_FIELD(forceVBVDelay),
    MPEG2_I32_FIELD(intraDCPrecision),
    MPEG2_I32_FIELD(choice419),
    MPEG2_I32_FIELD(choice421),
    MPEG2_I32_FIELD(choice420),
    MPEG2_I32_FIELD(framePredDCT423),
    MPEG2_I32_FIELD(framePredDCT425),
    MPEG2_I32_FIELD(framePredDCT424),
    MPEG2_I32_FIELD(choice427),
    MPEG2_I32_FIELD(choice429),
    MPEG2_I32_FIELD(choice428),
    MPEG2_I32_FIELD(choice431),
    MPEG2_I32_FIELD(choice433),
    MPEG2_I32_FIELD(choice432),
    MPEG2_I32_FIELD(writeSeqEndCode),
    MPEG2_I32_FIELD(embedSVCDUserBlocks),
    MPEG2_I32_FIELD(ignoreFrameInterval),
    MPEG2_I32_FIELD(minFramePercent),
    MPEG2_I32_FIELD(padFramePercent),
    // Both standards carry every aspect ratio at the frame sizes a switch sets.
    MPEG2_I32_FIELD(aspectRatio),
};
constexpr RecordField<double> kKeptRates[] = {
    MPEG2_F64_FIELD(bitRate),
    MPEG2_F64_FIELD(minBitRate),
    MPEG2_F64_FIELD(avgBitRate),
    MPEG2_F64_FIELD(maxBitRate),
};

// A kept bit of controlFlags and what it puts back into the new word.
struct KeptControlBit {
  uint32_t bit;
  uint32_t restored;
};
constexpr KeptControlBit kKeptControlBits[] = {
    {kControlFlagAutoGOP, kControlFlagAutoGOP | kControlFlagAutoGOPCompanion},
    {kControlFlagNoiseReduction, kControlFlagNoiseReduction},
};

template <typename T, std::size_t N>
void CopyFields(const RecordField<T> (&fields)[N], const MPEG2VideoSettings& from,
                MPEG2VideoSettings& to) {
  for (const RecordField<T>& field : fields) field.Write(to, field.Read(from));
}

void Redefault(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  const MPEG2VideoSettings saved = s;

  c.setDefaults(c.sync.settings, kVideoTypeMPEG2, static_cast<int32_t>(*c.sync.tvStandard));
  CopyFields(kKeptChoices, saved, s);
  CopyFields(kKeptRates, saved, s);
  if (s.profile == kProfile422) s.chromaFormat = kChroma422;
  for (const KeptControlBit& kept : kKeptControlBits) {
    if ((saved.controlFlags & kept.bit) != 0) s.controlFlags = s.controlFlags | kept.restored;
  }

  const StandardFrame& frame = StandardFrameFor(*c.sync.tvStandard);
  const bool low = s.level == kLevelLow;
  s.horizontalSize = low ? frame.lowWidth : frame.width;
  s.verticalSize = low ? frame.lowHeight : frame.height;
  c.Refresh({kPropFrameWidth, kPropFrameHeight, kPropPixelAspectRatio});

  FrameRateForLevel(c);
  ProgressiveRule(c);
  c.Refresh({kPropFieldOrder});
  FrameDCTRule(c);
  GOPRule(c);
  c.Refresh({kPropVideoFormat, kPropDisplayHorizontal, kPropDisplayVertical, kPropColorPrimaries,
             kPropTransferCharacteristics, kPropMatrixCoefficients});
  c.Refresh({kPropVBVBufferSize});
  PerformanceStep(c);
  c.Refresh({kPropNoiseControl});
}

// The level a new profile moves the current level to. A profile without a row, or a
// level outside `from`, keeps the level.
struct ProfileLevelRule {
  int32_t profile;
  int32_t from[2];  // 0 marks an unused slot
  bool anyLevel;
  int32_t to;
  bool chroma422;
};
constexpr ProfileLevelRule kProfileLevelRules[] = {
    {kProfileHigh, {kLevelLow, 0}, false, kLevelHigh, false},
    {kProfileSimple, {0, 0}, true, kLevelMain, false},
    {kProfile422, {kLevelLow, kLevelHigh1440}, false, kLevelHigh, true},
};

void AdjustLevelToProfile(MPEG2VideoSettings& s) {
  const int32_t profile = s.profile;
  const auto* rule =
      std::find_if(std::begin(kProfileLevelRules), std::end(kProfileLevelRules),
                   [profile](const ProfileLevelRule& r) { return r.profile == profile; });
  if (rule == std::end(kProfileLevelRules)) return;
  const int32_t level = s.level;
  if (rule->anyLevel ||
      std::find(std::begin(rule->from), std::end(rule->from), level) != std::end(rule->from)) {
    s.level = rule->to;
  }
  if (rule->chroma422) s.chromaFormat = kChroma422;
}

void ProfileSequence(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  AdjustLevelToProfile(s);
  c.Refresh({kPropLevel, kPropFrameWidth, kPropFrameHeight});
  FrameRateForLevel(c);
  c.Refresh({kPropBitrate});
  ProgressiveRule(c);
  c.Refresh({kPropFieldOrder, kPropMinBitrate, kPropTargetBitrate, kPropMaxBitrate});
  GOPRule(c);
  // 11-bit intra DC precision exists only in the High profile.
  if (s.profile != kProfileHigh && s.intraDCPrecision == kIntraDC11Bits) {
    s.intraDCPrecision = kIntraDC10Bits;
  }
  c.Refresh({kPropIntraDCPrecision});
  FrameDCTRule(c);
  c.Refresh({kPropVBVBufferSize});
  PerformanceStep(c);
  c.Refresh({kPropNoiseControl});
}

void LevelSequence(Change& c) {
  c.Refresh({kPropFrameWidth, kPropFrameHeight});
  FrameRateForLevel(c);
  c.Refresh({kPropBitrate});
  ProgressiveRule(c);
  c.Refresh({kPropFieldOrder, kPropBitrate, kPropMinBitrate, kPropTargetBitrate, kPropMaxBitrate});
  FrameDCTRule(c);
  c.Refresh({kPropVBVBufferSize});
  PerformanceStep(c);
}

// ---- Rate control and bitrates ---------------------------------------------------

void AfterBitrateEncoding(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  c.Refresh({kPropBitrate, kPropMinBitrate, kPropTargetBitrate, kPropMaxBitrate});
  s.forceVBVDelay = s.constantBitRate != 1 ? 1 : 0;
  c.Refresh({kPropForceVBVDelay, kPropMinFramePercent, kPropPadFramePercent, kPropVBVBufferSize});
}

void AfterBitrate(Change& c) { c.Refresh({kPropVBVBufferSize}); }

// Keeps minimum <= target <= maximum after one of the three VBR rates changed: each
// other rate on the wrong side of the changed one is moved onto it, in order.
enum class Side { kNotAbove, kNotBelow };
struct RateOrder {
  RecordField<double> other;
  Side side;  // where `other` must stay relative to the changed rate
  uint32_t refresh;
};

void KeepRatesOrdered(Change& c, RecordField<double> changed,
                      std::initializer_list<RateOrder> others) {
  MPEG2VideoSettings& s = c.Record();
  for (const RateOrder& order : others) {
    const double rate = changed.Read(s);
    const double other = order.other.Read(s);
    const bool wrongSide = order.side == Side::kNotAbove ? other > rate : other < rate;
    if (!wrongSide) continue;
    order.other.Write(s, rate);
    c.Refresh({order.refresh});
  }
}

void AfterMaxBitrate(Change& c) {
  KeepRatesOrdered(c, MPEG2_F64_FIELD(maxBitRate),
                   {{MPEG2_F64_FIELD(avgBitRate), Side::kNotAbove, kPropTargetBitrate},
                    {MPEG2_F64_FIELD(minBitRate), Side::kNotAbove, kPropMinBitrate}});
}

void AfterTargetBitrate(Change& c) {
  c.Refresh({kPropVBVBufferSize});
  KeepRatesOrdered(c, MPEG2_F64_FIELD(avgBitRate),
                   {{MPEG2_F64_FIELD(minBitRate), Side::kNotAbove, kPropMinBitrate},
                    {MPEG2_F64_FIELD(maxBitRate), Side::kNotBelow, kPropMaxBitrate}});
}

void AfterMinBitrate(Change& c) {
  KeepRatesOrdered(c, MPEG2_F64_FIELD(minBitRate),
                   {{MPEG2_F64_FIELD(avgBitRate), Side::kNotBelow, kPropTargetBitrate},
                    {MPEG2_F64_FIELD(maxBitRate), Side::kNotBelow, kPropMaxBitrate}});
}

// ---- GOP and advanced ------------------------------------------------------------

void AfterMFrames(Change& c) {
  FitNFramesToM(c.Record());
  c.Refresh({kPropNFrames});
  PerformanceStep(c);
  c.Refresh({kPropNoiseControl});
}

void AfterWriteSDE(Change& c) {
  c.Refresh({kPropVideoFormat, kPropDisplayHorizontal, kPropDisplayVertical, kPropColorPrimaries,
             kPropTransferCharacteristics, kPropMatrixCoefficients});
}

// ---- Reading the new value -------------------------------------------------------

// How the new value reaches the working record.
enum class Source {
  kSynchronizer,  // the property's synchronizer, property -> settings
  kEnum,          // read in place: selected choice ID
  kLong,          // read in place: number
  kBool,          // read in place: switch byte
  kFloat,         // read in place: double
};

// What a read in place produced; the getter's preset 0 stands when it fails.
struct NewValue {
  uint32_t integer = 0;
  double real = 0.0;
};

// The getter's result, or nothing when the property is not of class `Class`.
template <typename Class, typename T>
std::optional<uint32_t> ReadTyped(IVProperty* property, const VGUID& iid,
                                  VResult (Class::*getter)(T*), T* out) {
  void* typed = nullptr;
  property->QueryInterface(iid, &typed);
  if (typed == nullptr) return std::nullopt;
  auto* object = static_cast<Class*>(typed);
  const uint32_t result = (object->*getter)(out);
  object->Release();
  return result;
}

std::optional<uint32_t> ReadInPlace(IVProperty* property, Source source, NewValue* value) {
  switch (source) {
    case Source::kEnum:
      return ReadTyped(property, kIIDEnumProperty, &CVEnumProperty::GetCurSelId, &value->integer);
    case Source::kLong:
      return ReadTyped(property, kIIDLongProperty, &CVLongProperty::GetCurValue, &value->integer);
    case Source::kBool: {
      uint8_t byte = 0;
      const auto result = ReadTyped(property, kIIDBoolProperty, &CVBoolProperty::GetValue, &byte);
      value->integer = byte;
      return result;
    }
    case Source::kFloat:
      return ReadTyped(property, kIIDFloatProperty, &CVFloatProperty::GetCurValue, &value->real);
    case Source::kSynchronizer:
      break;
  }
  return std::nullopt;
}

struct Reaction;
using Store = void (*)(const Reaction& row, Change& c, const NewValue& value);
using FollowUp = void (*)(Change& c);

enum class OnFailure { kContinue, kStop };

// One identifier: how its new value is applied, whether a failure ends the case, and
// what follows.
struct Reaction {
  uint32_t first;
  uint32_t last;  // rows may serve a run of identifiers
  Source source;
  Store store;                 // for a read in place
  RecordField<int32_t> field;  // for StoreInField
  OnFailure onFailure;
  FollowUp then;  // null: nothing more
};

// ---- Where a read value goes -----------------------------------------------------

void StoreInField(const Reaction& row, Change& c, const NewValue& v) {
  row.field.Write(c.Record(), static_cast<int32_t>(v.integer));
}

void StoreTVStandard(const Reaction&, Change& c, const NewValue& v) {
  *c.sync.tvStandard = v.integer;
}

void StoreQualityMode(const Reaction&, Change& c, const NewValue& v) {
  *c.sync.qualityMode = v.integer;
}

void StoreQualityLevel(const Reaction&, Change& c, const NewValue& v) {
  *c.sync.qualityLevel = v.real;
}

void StoreBitrateEncoding(const Reaction&, Change& c, const NewValue& v) {
  ApplyBitrateEncoding(v.integer, c.Record(), *c.sync.passCount);
}

void StoreAutoGOPPlacement(const Reaction&, Change& c, const NewValue& v) {
  c.Record().controlFlags = AutoGOPControlFlags(v.integer);
}

void StoreNoiseControl(const Reaction&, Change& c, const NewValue& v) {
  c.Record().controlFlags = WithNoiseControl(c.Record().controlFlags, v.integer);
}

void StoreOption460(const Reaction&, Change& c, const NewValue& v) {
  c.Record().options460and461 = WithOption460(c.Record().options460and461, v.integer);
}

void StoreOption461(const Reaction&, Change& c, const NewValue& v) {
  c.Record().options460and461 = WithOption461(c.Record().options460and461, v.integer);
}

// ---- The table -------------------------------------------------------------------

constexpr RecordField<int32_t> kNoField{0};

constexpr Reaction Synced(uint32_t id, OnFailure onFailure = OnFailure::kContinue,
                          FollowUp then = nullptr) {
  return {id, id, Source::kSynchronizer, nullptr, kNoField, onFailure, then};
}
constexpr Reaction SyncedRun(uint32_t first, uint32_t last) {
  return {first, last, Source::kSynchronizer, nullptr, kNoField, OnFailure::kContinue, nullptr};
}
constexpr Reaction ReadInto(uint32_t id, Source source, RecordField<int32_t> field,
                            OnFailure onFailure = OnFailure::kContinue, FollowUp then = nullptr) {
  return {id, id, source, StoreInField, field, onFailure, then};
}
constexpr Reaction Read(uint32_t id, Source source, Store store,
                        OnFailure onFailure = OnFailure::kContinue, FollowUp then = nullptr) {
  return {id, id, source, store, kNoField, onFailure, then};
}

constexpr OnFailure kStop = OnFailure::kStop;
constexpr OnFailure kAlways = OnFailure::kContinue;

constexpr Reaction kReactions[] = {
    // Basic video.
    Synced(kPropFrameWidth, kStop, AfterFrameSize),
    Synced(kPropFrameHeight, kStop, AfterFrameHeight),
    Synced(kPropFrameRate, kStop, AfterFrameRate),
    Synced(kPropQuality, kStop, AfterQuality),
    Synced(kPropPixelAspectRatio),
    Read(kPropTVStandard, Source::kEnum, StoreTVStandard, kStop, Redefault),
    Synced(kPropFieldOrder, kAlways, FrameDCTRule),
    ReadInto(kPropDisplayFormat, Source::kEnum, MPEG2_I32_FIELD(dropFrame)),
    ReadInto(kPropProfile, Source::kEnum, MPEG2_I32_FIELD(profile), kStop, ProfileSequence),
    Synced(kPropLevel, kStop, LevelSequence),
    Synced(kPropPulldown, kStop, AfterPulldown),

    // Rate control and bitrates.
    Read(kPropBitrateEncoding, Source::kEnum, StoreBitrateEncoding, kStop, AfterBitrateEncoding),
    Synced(kPropBitrate, kAlways, AfterBitrate),
    Synced(kPropMaxBitrate, kStop, AfterMaxBitrate),
    Synced(kPropTargetBitrate, kAlways, AfterTargetBitrate),
    Synced(kPropMinBitrate, kAlways, AfterMinBitrate),

    // GOP.
    Synced(kPropMFrames, kStop, AfterMFrames),
    Synced(kPropNFrames),
    ReadInto(kPropClosedGOPEvery, Source::kLong, MPEG2_I32_FIELD(closedGOPInterval)),
    Read(kPropAutoGOPPlacement, Source::kBool, StoreAutoGOPPlacement),

    // Advanced.
    ReadInto(kPropWriteSDE, Source::kEnum, MPEG2_I32_FIELD(writeSDE), kStop, AfterWriteSDE),
    Synced(kPropVideoFormat),
    Synced(kPropColorPrimaries),
    Synced(kPropTransferCharacteristics),
    Synced(kPropMatrixCoefficients),
    Synced(kPropDisplayHorizontal),
    Synced(kPropDisplayVertical),
    ReadInto(kPropEmbedSVCDUserBlocks, Source::kEnum, MPEG2_I32_FIELD(embedSVCDUserBlocks)),
    ReadInto(kPropMQuant, Source::kLong, MPEG2_I32_FIELD(mquant)),
    Synced(kPropVBVBufferSize),
    Synced(kPropForceVBVDelay),
    Synced(kPropIntraDCPrecision),
    ReadInto(kPropWriteSeqEndCode, Source::kEnum, MPEG2_I32_FIELD(writeSeqEndCode)),
    Synced(kPropMinFramePercent),
    Synced(kPropPadFramePercent),
    ReadInto(kPropIgnoreFrameInterval, Source::kLong, MPEG2_I32_FIELD(ignoreFrameInterval)),
    Read(kPropNoiseControl, Source::kEnum, StoreNoiseControl),

    // Understood without being created.
    Read(kPropQualityMode, Source::kEnum, StoreQualityMode),
    Read(kPropQualityLevel, Source::kFloat, StoreQualityLevel),
    Synced(kPropOption413),
    ReadInto(kPropOption414, Source::kLong, MPEG2_I32_FIELD(option414)),
    ReadInto(kPropOption452, Source::kLong, MPEG2_I32_FIELD(option452)),
    ReadInto(kPropOption453, Source::kLong, MPEG2_I32_FIELD(option453)),
    SyncedRun(kPropFramePredDCT423, kPropFramePredDCT425),
    ReadInto(kPropChoice419, Source::kEnum, MPEG2_I32_FIELD(choice419)),
    ReadInto(kPropChoice420, Source::kEnum, MPEG2_I32_FIELD(choice420)),
    ReadInto(kPropChoice421, Source::kEnum, MPEG2_I32_FIELD(choice421)),
    ReadInto(kPropChoice427, Source::kEnum, MPEG2_I32_FIELD(choice427)),
    ReadInto(kPropChoice428, Source::kEnum, MPEG2_I32_FIELD(choice428)),
    ReadInto(kPropChoice429, Source::kEnum, MPEG2_I32_FIELD(choice429)),
    ReadInto(kPropChoice431, Source::kEnum, MPEG2_I32_FIELD(choice431)),
    ReadInto(kPropChoice432, Source::kEnum, MPEG2_I32_FIELD(choice432)),
    ReadInto(kPropChoice433, Source::kEnum, MPEG2_I32_FIELD(choice433)),
    SyncedRun(kPropDistanceTableA, kPropDistanceTableA + kDistanceTableBlocks - 1),
    SyncedRun(kPropDistanceTableB, kPropDistanceTableB + kDistanceTableBlocks - 1),
    SyncedRun(kPropDistanceTableC, kPropDistanceTableC + kDistanceTableBlocks - 1),
    SyncedRun(kPropDistanceTableD, kPropDistanceTableD + kDistanceTableBlocks - 1),
    Read(kPropOption460, Source::kLong, StoreOption460),
    Read(kPropOption461, Source::kBool, StoreOption461),
};

}  // namespace

std::optional<uint32_t> React(uint32_t id, IVProperty* property, Change& change) {
  const auto* row = std::find_if(std::begin(kReactions), std::end(kReactions),
                                 [id](const Reaction& r) { return id >= r.first && id <= r.last; });
  if (row == std::end(kReactions)) return std::nullopt;

  uint32_t result = kResultOK;
  if (row->source == Source::kSynchronizer) {
    const Synchronizer sync = FindSynchronizer(id);
    if (sync == nullptr) return std::nullopt;
    result = sync(property, kSyncFromProperty, &change.sync);
  } else {
    NewValue value;
    const std::optional<uint32_t> read = ReadInPlace(property, row->source, &value);
    if (!read) return kResultMissingInterface;
    result = *read;
    row->store(*row, change, value);
  }

  const bool stop = result != kResultOK && row->onFailure == OnFailure::kStop;
  if (!stop && row->then != nullptr) row->then(change);
  return result;
}

}  // namespace mpeg2codec
