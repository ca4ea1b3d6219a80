#include "propagation/Reactions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/Properties.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "settings/Refreshes.h"
#include "sync/Rules.h"
#include "sync/Synchronizer.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using namespace Quorvel;

void Change::Refresh(std::initializer_list<uint32_t> ids) const {
  for (uint32_t id : ids) {
    if (declared != nullptr && !declared->Has(id)) continue;
    RefreshProperty(id, vault, list, &sync);
  }
}

namespace {

using namespace mpeg2;

// ---- Recurring sequences ---------------------------------------------------------

// The frame's ranges follow profile, level, rate and picture structure; a size that
// moved since the edit began changes the pixel aspect labels, which show its ratios.
void RefreshFrameSize(Change& c) {
  const MPEG2VideoSettings& s = c.Record();
  c.Refresh({kPropFrameWidth, kPropFrameHeight});
  if (s.horizontalSize != c.widthBefore || s.verticalSize != c.heightBefore) {
    c.Refresh({kPropPixelAspectRatio});
  }
}

// A sequence that turns progressive or interlaced counts its frame's samples anew, so
// the rates and sizes it allows follow.
void ProgressiveRule(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  const int32_t sequence = s.progressiveSequence;
  ApplyProgressiveRule(s);
  if (s.progressiveSequence != sequence) {
    c.Refresh({kPropFrameRate});
    RefreshFrameSize(c);
  }
}

void FrameDCTRule(Change& c) { ApplyFrameDCTRule(c.Record()); }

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
  s.pulldown = PulldownFor(s.frameRateCode);
  c.Refresh({kPropPulldown});
}

void FrameRateForLevel(Change& c) {
  ApplyFrameRateForLevel(c.Record(), *c.sync.tvStandard);
  c.Refresh({kPropFrameRate, kPropDisplayFormat});
  PulldownForFrameRate(c);
}

// ---- Basic video -----------------------------------------------------------------

// Each dimension's range depends on the other and on the frame rate: a size that would
// take the frame rate beyond the level's sample rate is lowered by its own refresh.
void AfterFrameSize(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  c.Refresh({kPropFrameWidth, kPropFrameHeight});
  c.Refresh({kPropPixelAspectRatio, kPropFrameRate});
  s.displayHorizontalSize = s.horizontalSize;
  s.displayVerticalSize = s.verticalSize;
  c.Refresh({kPropDisplayVertical, kPropDisplayHorizontal});
}

// The height's synchronizer gives a frame taller than standard definition Rec. 709
// colour and a sequence display extension; the panel must show both.
void AfterFrameHeight(Change& c) {
  AfterFrameSize(c);
  c.Refresh(
      {kPropWriteSDE, kPropColorPrimaries, kPropTransferCharacteristics, kPropMatrixCoefficients});
}

void AfterFrameRate(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  PulldownForFrameRate(c);
  if (!IsInterlacedRate(s.frameRateCode)) s.progressiveFrame = 1;
  ProgressiveRule(c);
  c.Refresh({kPropFieldOrder});
  FrameDCTRule(c);
  c.Refresh({kPropDisplayFormat});
  RefreshFrameSize(c);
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
  s.chromaFormat = ChromaFormatFor(s.profile);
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

// The pass's last result on this thread and the TV standard it ran with. The pass gives
// back a record it produced unchanged, so a record equal to that result needs no pass,
// whichever edit or codec it came from. While a pass runs, it is the pass's work copy.
struct ConformedRecord {
  bool valid = false;
  uint32_t tvStandard = 0;
  MPEG2VideoSettings record{};
};

ConformedRecord& LastConformed() {
  thread_local ConformedRecord last;
  return last;
}

bool IsConformed(const ConformedRecord& last, const MPEG2VideoSettings& s, uint32_t tvStandard) {
  return last.valid && last.tvStandard == tvStandard &&
         std::memcmp(&last.record, &s, sizeof s) == 0;
}

// Runs the pass on a copy of `s`, which `s` itself is left as it was; the copy, or null
// when the pass has nothing to change.
const MPEG2VideoSettings* ConformedCopy(const MPEG2VideoSettings& s, uint32_t& tvStandard) {
  ConformedRecord& last = LastConformed();
  if (IsConformed(last, s, tvStandard)) return nullptr;
  std::memcpy(&last.record, &s, sizeof s);
  ConformRecord(last.record, tvStandard, nullptr);
  last.valid = true;
  last.tvStandard = tvStandard;
  return std::memcmp(&last.record, &s, sizeof s) != 0 ? &last.record : nullptr;
}

// Brings the working record inside the limits before a sequence refreshes from it, so
// that each refresh sees a size, rate and level that belong together.
void Conform(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  ConformedRecord& last = LastConformed();
  if (IsConformed(last, s, *c.sync.tvStandard)) return;
  ConformRecord(s, *c.sync.tvStandard, nullptr);
  std::memcpy(&last.record, &s, sizeof s);
  last.valid = true;
  last.tvStandard = *c.sync.tvStandard;
}

void ProfileSequence(Change& c) {
  MPEG2VideoSettings& s = c.Record();
  AdjustToProfile(s);
  Conform(c);
  c.Refresh({kPropLevel});
  RefreshFrameSize(c);
  FrameRateForLevel(c);
  c.Refresh({kPropBitrate});
  ProgressiveRule(c);
  c.Refresh({kPropFieldOrder, kPropMinBitrate, kPropTargetBitrate, kPropMaxBitrate});
  GOPRule(c);
  // 11-bit intra DC precision exists only in the High profile.
  if (s.intraDCPrecision > MaxIntraDCPrecisionFor(s.profile)) {
    s.intraDCPrecision = MaxIntraDCPrecisionFor(s.profile);
  }
  c.Refresh({kPropIntraDCPrecision});
  FrameDCTRule(c);
  c.Refresh({kPropVBVBufferSize});
  PerformanceStep(c);
  c.Refresh({kPropNoiseControl});
}

void LevelSequence(Change& c) {
  Conform(c);
  RefreshFrameSize(c);
  FrameRateForLevel(c);
  c.Refresh({kPropBitrate});
  ProgressiveRule(c);
  c.Refresh({kPropFieldOrder, kPropBitrate, kPropMinBitrate, kPropTargetBitrate, kPropMaxBitrate});
  FrameDCTRule(c);
  c.Refresh({kPropVBVBufferSize});
  // The performance step rewrites the noise control bit.
  PerformanceStep(c);
  c.Refresh({kPropNoiseControl});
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

// What of the consistency pass an edit can need. On a record known to be inside the
// limits, an edit that writes only fields outside them (and runs no rule) leaves it
// there and skips the pass, and one that moves rate control alone needs only the
// pass's rate step: the steps before it read no rate field.
enum class Limits { kInvolved, kRateControl, kFree };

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
  Limits limits = Limits::kInvolved;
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

// A row whose field no limit involves.
constexpr Reaction LimitFree(Reaction row) {
  row.limits = Limits::kFree;
  return row;
}
// A row that moves rate-control fields (rates, VBV, pass count) and nothing else.
constexpr Reaction RateControl(Reaction row) {
  row.limits = Limits::kRateControl;
  return row;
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
    RateControl(Read(kPropBitrateEncoding, Source::kEnum, StoreBitrateEncoding, kStop,
                     AfterBitrateEncoding)),
    RateControl(Synced(kPropBitrate, kAlways, AfterBitrate)),
    RateControl(Synced(kPropMaxBitrate, kStop, AfterMaxBitrate)),
    RateControl(Synced(kPropTargetBitrate, kAlways, AfterTargetBitrate)),
    RateControl(Synced(kPropMinBitrate, kAlways, AfterMinBitrate)),

    // GOP.
    Synced(kPropMFrames, kStop, AfterMFrames),
    Synced(kPropNFrames),
    LimitFree(ReadInto(kPropClosedGOPEvery, Source::kLong, MPEG2_I32_FIELD(closedGOPInterval))),
    LimitFree(Read(kPropAutoGOPPlacement, Source::kBool, StoreAutoGOPPlacement)),

    // Advanced.
    ReadInto(kPropWriteSDE, Source::kEnum, MPEG2_I32_FIELD(writeSDE), kStop, AfterWriteSDE),
    Synced(kPropVideoFormat),
    Synced(kPropColorPrimaries),
    Synced(kPropTransferCharacteristics),
    Synced(kPropMatrixCoefficients),
    LimitFree(Synced(kPropDisplayHorizontal)),
    LimitFree(Synced(kPropDisplayVertical)),
    ReadInto(kPropEmbedSVCDUserBlocks, Source::kEnum, MPEG2_I32_FIELD(embedSVCDUserBlocks)),
    LimitFree(ReadInto(kPropMQuant, Source::kLong, MPEG2_I32_FIELD(mquant))),
    RateControl(Synced(kPropVBVBufferSize)),
    RateControl(Synced(kPropForceVBVDelay)),
    Synced(kPropIntraDCPrecision),
    ReadInto(kPropWriteSeqEndCode, Source::kEnum, MPEG2_I32_FIELD(writeSeqEndCode)),
    LimitFree(Synced(kPropMinFramePercent)),
    LimitFree(Synced(kPropPadFramePercent)),
    LimitFree(
        ReadInto(kPropIgnoreFrameInterval, Source::kLong, MPEG2_I32_FIELD(ignoreFrameInterval))),
    LimitFree(Read(kPropNoiseControl, Source::kEnum, StoreNoiseControl)),

    // Understood without being created.
    LimitFree(Read(kPropQualityMode, Source::kEnum, StoreQualityMode)),
    LimitFree(Read(kPropQualityLevel, Source::kFloat, StoreQualityLevel)),
    LimitFree(Synced(kPropOption413)),
    LimitFree(ReadInto(kPropOption414, Source::kLong, MPEG2_I32_FIELD(option414))),
    LimitFree(ReadInto(kPropOption452, Source::kLong, MPEG2_I32_FIELD(option452))),
    LimitFree(ReadInto(kPropOption453, Source::kLong, MPEG2_I32_FIELD(option453))),
    SyncedRun(kPropFramePredDCT423, kPropFramePredDCT425),
    LimitFree(ReadInto(kPropChoice419, Source::kEnum, MPEG2_I32_FIELD(choice419))),
    LimitFree(ReadInto(kPropChoice420, Source::kEnum, MPEG2_I32_FIELD(choice420))),
    LimitFree(ReadInto(kPropChoice421, Source::kEnum, MPEG2_I32_FIELD(choice421))),
    LimitFree(ReadInto(kPropChoice427, Source::kEnum, MPEG2_I32_FIELD(choice427))),
    LimitFree(ReadInto(kPropChoice428, Source::kEnum, MPEG2_I32_FIELD(choice428))),
    LimitFree(ReadInto(kPropChoice429, Source::kEnum, MPEG2_I32_FIELD(choice429))),
    LimitFree(ReadInto(kPropChoice431, Source::kEnum, MPEG2_I32_FIELD(choice431))),
    LimitFree(ReadInto(kPropChoice432, Source::kEnum, MPEG2_I32_FIELD(choice432))),
    LimitFree(ReadInto(kPropChoice433, Source::kEnum, MPEG2_I32_FIELD(choice433))),
    LimitFree(SyncedRun(kPropDistanceTableA, kPropDistanceTableA + kDistanceTableBlocks - 1)),
    LimitFree(SyncedRun(kPropDistanceTableB, kPropDistanceTableB + kDistanceTableBlocks - 1)),
    LimitFree(SyncedRun(kPropDistanceTableC, kPropDistanceTableC + kDistanceTableBlocks - 1)),
    LimitFree(SyncedRun(kPropDistanceTableD, kPropDistanceTableD + kDistanceTableBlocks - 1)),
    LimitFree(Read(kPropOption460, Source::kLong, StoreOption460)),
    LimitFree(Read(kPropOption461, Source::kBool, StoreOption461)),
};

// ---- After every edit --------------------------------------------------------------

// The properties that show a field the consistency pass may move.
struct Shown {
  RecordField<int32_t> field;
  uint32_t id;
};
constexpr Shown kShownFields[] = {
    {MPEG2_I32_FIELD(profile), kPropProfile},
    {MPEG2_I32_FIELD(level), kPropLevel},
    {MPEG2_I32_FIELD(horizontalSize), kPropFrameWidth},
    {MPEG2_I32_FIELD(verticalSize), kPropFrameHeight},
    {MPEG2_I32_FIELD(horizontalSize), kPropPixelAspectRatio},
    {MPEG2_I32_FIELD(verticalSize), kPropPixelAspectRatio},
    {MPEG2_I32_FIELD(frameRateCode), kPropFrameRate},
    {MPEG2_I32_FIELD(dropFrame), kPropDisplayFormat},
    {MPEG2_I32_FIELD(pulldown), kPropPulldown},
    {MPEG2_I32_FIELD(progressiveFrame), kPropFieldOrder},
    {MPEG2_I32_FIELD(topFieldFirst), kPropFieldOrder},
    {MPEG2_I32_FIELD(aspectRatio), kPropPixelAspectRatio},
    {MPEG2_I32_FIELD(mFrames), kPropMFrames},
    {MPEG2_I32_FIELD(nFrames), kPropNFrames},
    {MPEG2_I32_FIELD(intraDCPrecision), kPropIntraDCPrecision},
    {MPEG2_I32_FIELD(vbvBufferSize), kPropVBVBufferSize},
    {MPEG2_I32_FIELD(forceVBVDelay), kPropForceVBVDelay},
    {MPEG2_I32_FIELD(framePredDCT423), kPropFramePredDCT423},
    {MPEG2_I32_FIELD(framePredDCT424), kPropFramePredDCT424},
    {MPEG2_I32_FIELD(framePredDCT425), kPropFramePredDCT425},
    {MPEG2_I32_FIELD(videoFormat), kPropVideoFormat},
    {MPEG2_I32_FIELD(colorPrimaries), kPropColorPrimaries},
    {MPEG2_I32_FIELD(transferCharacteristics), kPropTransferCharacteristics},
    {MPEG2_I32_FIELD(matrixCoefficients), kPropMatrixCoefficients},
    {MPEG2_I32_FIELD(writeSDE), kPropWriteSDE},
};
struct ShownRate {
  RecordField<double> field;
  uint32_t id;
};
constexpr ShownRate kShownRates[] = {
    {MPEG2_F64_FIELD(bitRate), kPropBitrate},
    {MPEG2_F64_FIELD(maxBitRate), kPropMaxBitrate},
    {MPEG2_F64_FIELD(avgBitRate), kPropTargetBitrate},
    {MPEG2_F64_FIELD(minBitRate), kPropMinBitrate},
};

// Whatever an edit led to, the record ends inside the limits and every property shows
// an allowed value: the pass moves what is not allowed, and each property whose field
// moved is refreshed, with the properties whose choices or ranges depend on it.
void ConformAfterEdit(Change& c, Limits limits) {
  const MPEG2VideoSettings& before = c.Record();
  // The rate step alone gives no record of the whole pass to remember: its copy is local.
  MPEG2VideoSettings rateControlled;
  const MPEG2VideoSettings* conformed = &rateControlled;
  if (limits == Limits::kRateControl) {
    rateControlled = before;
    ConformRateControl(rateControlled, nullptr);
    if (std::memcmp(&rateControlled, &before, sizeof before) == 0) return;
  } else {
    conformed = ConformedCopy(before, *c.sync.tvStandard);
    if (conformed == nullptr) return;
  }
  const MPEG2VideoSettings& s = *conformed;
  std::vector<uint32_t> ids;
  const auto add = [&ids](uint32_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  for (const Shown& shown : kShownFields) {
    if (shown.field.Read(before) != shown.field.Read(s)) add(shown.id);
  }
  for (const ShownRate& shown : kShownRates) {
    const double was = shown.field.Read(before);
    const double is = shown.field.Read(s);
    if (std::memcmp(&was, &is, sizeof was) != 0) add(shown.id);
  }
  std::memcpy(&c.Record(), conformed, sizeof s);
  if (ids.empty()) return;
  // Sizes, rate, level and profile decide each other's choices and ranges.
  for (uint32_t id :
       {kPropLevel, kPropFrameWidth, kPropFrameHeight, kPropFrameRate, kPropFieldOrder,
        kPropMFrames, kPropNFrames, kPropIntraDCPrecision, kPropVBVBufferSize}) {
    add(id);
  }
  for (uint32_t id : ids) c.Refresh({id});
}

// Each identifier's row, by identifier, the first row that serves it winning: one
// load per edit instead of a walk through the table.
constexpr uint32_t LastReactionID() {
  uint32_t last = 0;
  for (const Reaction& r : kReactions) last = std::max(last, r.last);
  return last;
}
using ReactionNumber = uint8_t;  // 0: no row, else the row's index + 1
static_assert(std::size(kReactions) < 256, "row numbers are one byte");

constexpr auto BuildReactionNumbers() {
  std::array<ReactionNumber, LastReactionID() + 1> numbers{};
  for (std::size_t i = 0; i < std::size(kReactions); ++i) {
    for (uint32_t id = kReactions[i].first; id <= kReactions[i].last; ++id) {
      if (numbers[id] == 0) numbers[id] = static_cast<ReactionNumber>(i + 1);
    }
  }
  return numbers;
}

constexpr auto kReactionNumbers = BuildReactionNumbers();

// Each row's entry of settings/Refreshes.h, as a set, by row.
constexpr auto BuildDeclaredRefreshes() {
  std::array<RefreshSet, std::size(kReactions)> sets{};
  for (std::size_t i = 0; i < std::size(kReactions); ++i) {
    sets[i] = RefreshSet(RefreshesOf(kReactions[i].first));
  }
  return sets;
}

constexpr auto kDeclaredRefreshes = BuildDeclaredRefreshes();

// A row with rules serves one identifier, so that its set is that identifier's row.
constexpr bool RulesServeOneIdentifier() {
  for (const Reaction& r : kReactions) {
    if (r.then != nullptr && r.first != r.last) return false;
  }
  return true;
}
static_assert(RulesServeOneIdentifier(), "a run of identifiers shares one row's rules");

const Reaction* FindReaction(uint32_t id) {
  if (id >= kReactionNumbers.size() || kReactionNumbers[id] == 0) return nullptr;
  return &kReactions[kReactionNumbers[id] - 1u];
}

}  // namespace

std::optional<uint32_t> React(uint32_t id, IVProperty* property, Change& change) {
  const Reaction* row = FindReaction(id);
  if (row == nullptr) return std::nullopt;
  change.widthBefore = change.Record().horizontalSize;
  change.heightBefore = change.Record().verticalSize;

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
  if (!stop && row->then != nullptr) {
    change.declared = &kDeclaredRefreshes[static_cast<std::size_t>(row - kReactions)];
    row->then(change);
    change.declared = nullptr;
  }
  if (!change.insideLimits || row->limits == Limits::kInvolved) {
    ConformAfterEdit(change, Limits::kInvolved);
    change.insideLimits = true;
  } else if (row->limits == Limits::kRateControl) {
    ConformAfterEdit(change, Limits::kRateControl);
  }
  return result;
}

}  // namespace mpeg2codec
