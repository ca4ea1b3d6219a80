// The advanced synchronizers: the VBV range, the rebuilt choice lists, noise
// control, the flag-word rules, the plain transfers and the speed/quality pair.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SyncFixture.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/PropertyIds.h"

namespace {

using namespace mpeg2codec;
using namespace synctest;
using testsupport::MakeEnum;
using testsupport::MakeFloat;
using testsupport::MakeLong;

using AdvancedSync = SyncTest;

// The lower bound is 10, or 224 once the rate passes 15,000,000 at High level; the upper bound
// follows profile and level. For profile 4, level 4 and a constant 20 Mbps the range is 224 to
// 597, so 300 stays, while 100 at 15,000,001 becomes 224. Mode 1 looks at bitRate, mode 0 at
// avgBitRate, and mode 2 at neither.
TEST_F(AdvancedSync, VBVBufferSizeTakesTheProfileAndLevelRangeAndClampsTheRecord) {
  const struct {
    const char* name;
    int32_t profile, level, cbr;
    double bitRate, avgBitRate;
    int32_t size;
    uint32_t lower, upper;
    int32_t expectedSize;
  } cases[] = {
      {"Main Main", 4, 8, 1, 5e6, 0, 112, 10, 112, 112},
      {"CBR 20 Mbps at High level", 4, 4, 1, 20e6, 0, 300, 224, 597, 300},
      {"Low level keeps 10 at any rate", 4, 10, 1, 20e6, 0, 20, 10, 29, 20},
      {"5 is raised to 10", 4, 8, 1, 5e6, 0, 5, 10, 112, 10},
      {"600 is lowered to 597", 4, 4, 1, 5e6, 0, 600, 10, 597, 597},
      {"exactly 15 Mbps keeps 10", 4, 4, 1, 15000000, 0, 100, 10, 597, 100},
      {"15 000 001 bit/s raises to 224", 4, 4, 1, 15000001, 0, 100, 224, 597, 224},
      {"VBR looks at the target rate", 4, 4, 0, 1e6, 16e6, 100, 224, 597, 224},
      {"VBR ignores the CBR rate", 4, 4, 0, 16e6, 1e6, 100, 10, 597, 100},
      {"another mode value never raises", 4, 4, 2, 16e6, 16e6, 100, 10, 597, 100},
      {"profile 8 is Main", 8, 6, 1, 5e6, 0, 500, 10, 448, 448},
      {"4:2:2 High", 7, 4, 1, 50e6, 0, 2000, 224, 2880, 2000},
      {"a pair outside the table keeps the property's range", 5, 4, 1, 5e6, 0, 400, 20, 300, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record().profile = c.profile;
    record().level = c.level;
    record().constantBitRate = c.cbr;
    record().bitRate = c.bitRate;
    record().avgBitRate = c.avgBitRate;
    record().vbvBufferSize = c.size;
    // Starts with the range 20 to 300, which no table entry here shares, so a changed range must
    // come from the synchronizer. In the last case the same range has to survive and also clamps
    // the record, from 400 to 300.
    auto property = Own(MakeLong(kPropVBVBufferSize, 112, 20, 300));
    // Showing the property is not a one-way transfer here: a size outside the range is corrected
    // in the record too, and the property then shows the corrected value.
    EXPECT_EQ(SyncVBVBufferSize(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(RangeMinOf(*property), c.lower);
    EXPECT_EQ(RangeMaxOf(*property), c.upper);
    EXPECT_EQ(Copy(record().vbvBufferSize), c.expectedSize);
    EXPECT_EQ(ValueOf(*property), static_cast<uint32_t>(c.expectedSize));
  }
}

// The bitrate mode decides the single choice on offer: 0 for constant, 1 for variable. In the
// third case the record holds 1 while only 0 is offered, so the list is still rebuilt but the
// selection is refused and the result says so.
TEST_F(AdvancedSync, ForceVBVDelayOffersOneChoiceByBitrateMode) {
  const struct {
    int32_t cbr, value;
    std::vector<uint64_t> choices;
    std::u16string label;
    uint32_t result;
  } cases[] = {
      {1, 0, {0}, u"Computed by the Encoder", 0},
      {0, 1, {1}, u"0xffff", 0},
      {1, 1, {0}, u"Computed by the Encoder", Quorvel::kVResultNotAChoice},
  };
  for (const auto& c : cases) {
    record().constantBitRate = c.cbr;
    record().forceVBVDelay = c.value;
    // Kept to show that the record stays as it was, even when its value is not among the choices.
    const MPEG2VideoSettings before = record();
    auto property = Own(MakeEnum(kPropForceVBVDelay, {0, 1}, 0));
    EXPECT_EQ(SyncForceVBVDelay(property.get(), kToProperty, context()), c.result);
    EXPECT_EQ(ChoiceIdsOf(*property), c.choices);
    EXPECT_EQ(LabelsOf(*property), std::vector<std::u16string>{c.label});
    EXPECT_TRUE(ChangedOffsets(before).empty());
  }
}

// Precision 3 means eleven bits in MPEG-2, and of the profiles tried only 1, the High profile,
// offers it. With profile 4 and a recorded 3, the list ends at 2, the call reports that this is
// not a choice, and the 3 stays in the record.
TEST_F(AdvancedSync, ElevenBitIntraDCPrecisionExistsOnlyInTheHighProfile) {
  const struct {
    int32_t profile, precision;
    std::vector<uint64_t> choices;
    uint32_t result;
  } cases[] = {
      {1, 3, {0, 1, 2, 3}, 0},
      {4, 2, {0, 1, 2}, 0},
      {7, 0, {0, 1, 2}, 0},
      {4, 3, {0, 1, 2}, Quorvel::kVResultNotAChoice},
  };
  for (const auto& c : cases) {
    record().profile = c.profile;
    record().intraDCPrecision = c.precision;
    // Begins with choice 0 alone, so the longer lists expected below can only come from the
    // synchronizer.
    auto property = Own(MakeEnum(kPropIntraDCPrecision, {0}, 0));
    EXPECT_EQ(SyncIntraDCPrecision(property.get(), kToProperty, context()), c.result);
    EXPECT_EQ(ChoiceIdsOf(*property), c.choices) << "profile " << c.profile;
    EXPECT_EQ(Copy(record().intraDCPrecision), c.precision);
  }
}

// One synchronizer serves three properties and picks the record word by identifier. A progressive
// frame leaves choice 1 alone, since field DCT needs interlaced lines; otherwise both 0 and 1 are
// offered.
TEST_F(AdvancedSync, FrameFieldDCTOffersFieldFrameOnlyForInterlacedFrames) {
  const struct {
    uint32_t id;
    RecordField<int32_t> field;
  } instances[] = {
      {kPropFramePredDCT423, MPEG2_I32_FIELD(framePredDCT423)},
      {kPropFramePredDCT424, MPEG2_I32_FIELD(framePredDCT424)},
      {kPropFramePredDCT425, MPEG2_I32_FIELD(framePredDCT425)},
  };
  for (const auto& instance : instances) {
    SCOPED_TRACE(instance.id);
    for (const auto& [progressive, choices] :
         {std::pair{0, std::vector<uint64_t>{0, 1}}, std::pair{1, std::vector<uint64_t>{1}}}) {
      record().progressiveFrame = progressive;
      // Clears all three words before setting this one to 1, so reading a neighbour's word would
      // give 0 and fail the selection check.
      SetAllFramePredDCT(0);
      instance.field.Write(record(), 1);
      auto property = Own(MakeEnum(instance.id, {0}, 0));
      EXPECT_EQ(SyncFramePredDCT(instance.id, property.get(), kToProperty, context()), 0u);
      EXPECT_EQ(ChoiceIdsOf(*property), choices);
      EXPECT_EQ(SelectionOf(*property), 1u);
    }
    // Reading writes the instance's own word and no other.
    SetAllFramePredDCT(0x01010101);
    const MPEG2VideoSettings before = record();
    auto property = Own(MakeEnum(instance.id, {0}, 0));
    EXPECT_EQ(SyncFramePredDCT(instance.id, property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(instance.field.Read(record()), 0);
    EXPECT_EQ(ChangedOffsets(before),
              (std::vector<size_t>{instance.field.offset, instance.field.offset + 1,
                                   instance.field.offset + 2, instance.field.offset + 3}));
  }
  auto property = Own(MakeEnum(kPropFramePredDCT423, {0}, 0));
  // The property and the context are both present, so the result here is due to the identifier,
  // which names none of the three instances.
  EXPECT_EQ(SyncFramePredDCT(426, property.get(), kToProperty, context()), kResultMissingArgument);
}

TEST_F(AdvancedSync, NoiseControlOwnsBit8Alone) {
  // The bit's mask is 0x100. Choice 1 turns 0xfffffeff into 0xffffffff and choice 0 turns it back,
  // with the other 31 bits kept. Choice 2 clears the bit, so a value other than 0 or 1 does not
  // count as on.
  const struct {
    uint32_t before;
    uint32_t choice;
    uint32_t after;
  } cases[] = {
      {0xfffffeffu, 1, 0xffffffffu},
      {0xffffffffu, 0, 0xfffffeffu},
      {0x00000100u, 2, 0x00000000u},
  };
  for (const auto& c : cases) {
    record().controlFlags = c.before;
    auto property = Own(MakeEnum(kPropNoiseControl, {c.choice}, c.choice));
    EXPECT_EQ(SyncNoiseControl(property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(Copy(record().controlFlags), c.after) << "choice " << c.choice;
  }
  // Showing looks at the same bit alone: 0x100 gives 1, and a word with all the other bits set
  // gives 0.
  for (const auto& [word, shown] : {std::pair{0x100u, 1u}, std::pair{0xfffffeffu, 0u}}) {
    record().controlFlags = word;
    auto property = Own(MakeEnum(kPropNoiseControl, {0, 1}, 0));
    EXPECT_EQ(SyncNoiseControl(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(SelectionOf(*property), shown);
  }
}

// Tells the helpers which class to build and cast to, so it must agree with the class that the
// synchronizer expects.
enum class Kind { kEnum, kLong };

// Ties a property to its synchronizer and to the record word it moves, so that one loop can test
// many properties.
struct FieldProperty {
  uint32_t id;
  Synchronizer sync;
  Kind kind;
  RecordField<int32_t> field;
};

// Properties whose flag word follows one setting: (property, setting, on, off).
struct FlagRuleCase {
  FieldProperty property;
  RecordField<int32_t> condition;
  int32_t applyingValue;
  int32_t otherValue;
  // The flag word expected while the setting applies. When it does not, the test expects 8 for all
  // rows, so 9 differs from it in bit 0, and 13 in bits 0 and 2.
  uint32_t onWord;
};

// The values are not all 1 and 0. Color primaries takes 2 as the applying value, so its rule
// accepts more than 1 for writeSDE. The padding percentage takes 2 as the other value, so a
// constantBitRate that is merely non-zero does not switch it on.
const FlagRuleCase kFlagRules[] = {
    {{kPropVideoFormat, SyncVideoFormat, Kind::kEnum, MPEG2_I32_FIELD(videoFormat)},
     MPEG2_I32_FIELD(writeSDE),
     1,
     0,
     9},
    {{kPropDisplayHorizontal, SyncDisplayHorizontal, Kind::kLong,
      MPEG2_I32_FIELD(displayHorizontalSize)},
     MPEG2_I32_FIELD(writeSDE),
     1,
     0,
     9},
    {{kPropDisplayVertical, SyncDisplayVertical, Kind::kLong, MPEG2_I32_FIELD(displayVerticalSize)},
     MPEG2_I32_FIELD(writeSDE),
     1,
     0,
     9},
    {{kPropColorPrimaries, SyncColorPrimaries, Kind::kEnum, MPEG2_I32_FIELD(colorPrimaries)},
     MPEG2_I32_FIELD(writeSDE),
     2,
     0,
     9},
    {{kPropTransferCharacteristics, SyncTransferCharacteristics, Kind::kEnum,
      MPEG2_I32_FIELD(transferCharacteristics)},
     MPEG2_I32_FIELD(writeSDE),
     1,
     0,
     9},
    {{kPropMatrixCoefficients, SyncMatrixCoefficients, Kind::kEnum,
      MPEG2_I32_FIELD(matrixCoefficients)},
     MPEG2_I32_FIELD(writeSDE),
     1,
     0,
     9},
    {{kPropMinFramePercent, SyncMinFramePercent, Kind::kLong, MPEG2_I32_FIELD(minFramePercent)},
     MPEG2_I32_FIELD(constantBitRate),
     1,
     0,
     9},
    {{kPropPadFramePercent, SyncPadFramePercent, Kind::kLong, MPEG2_I32_FIELD(padFramePercent)},
     MPEG2_I32_FIELD(constantBitRate),
     1,
     2,
     9},
    {{kPropOption413, SyncOption413, Kind::kEnum, MPEG2_I32_FIELD(option413)},
     MPEG2_I32_FIELD(constantBitRate),
     1,
     0,
     13},
};

// These rows carry no flag rule and serve the transfer test alone, which adds the properties of
// the table above to them.
const FieldProperty kPlainTransfers[] = {
    {kPropMQuant, SyncMQuant, Kind::kLong, MPEG2_I32_FIELD(mquant)},
    {kPropOption414, SyncOption414, Kind::kLong, MPEG2_I32_FIELD(option414)},
    {kPropWriteSDE, SyncWriteSDE, Kind::kEnum, MPEG2_I32_FIELD(writeSDE)},
    {kPropWriteSeqEndCode, SyncWriteSeqEndCode, Kind::kEnum, MPEG2_I32_FIELD(writeSeqEndCode)},
    {kPropEmbedSVCDUserBlocks, SyncEmbedSVCDUserBlocks, Kind::kEnum,
     MPEG2_I32_FIELD(embedSVCDUserBlocks)},
    {kPropIgnoreFrameInterval, SyncIgnoreFrameInterval, Kind::kLong,
     MPEG2_I32_FIELD(ignoreFrameInterval)},
    {kPropOption452, SyncOption452, Kind::kLong, MPEG2_I32_FIELD(option452)},
    {kPropOption453, SyncOption453, Kind::kLong, MPEG2_I32_FIELD(option453)},
    {kPropClosedGOPEvery, SyncClosedGOPEvery, Kind::kLong, MPEG2_I32_FIELD(closedGOPInterval)},
    {kPropProfile, SyncProfile, Kind::kEnum, MPEG2_I32_FIELD(profile)},
};

// Returns one reference, which the callers pass to Own. An enumeration gets the value as its
// single choice, because a selection needs an entry to point at.
Quorvel::IVProperty* MakeHolding(const FieldProperty& p, uint32_t value) {
  if (p.kind == Kind::kEnum) return MakeEnum(p.id, {value}, value);
  return MakeLong(p.id, value);
}

TEST_F(AdvancedSync, FlagRulePropertiesApplyOnlyWhileTheirSettingIsOn) {
  for (const FlagRuleCase& c : kFlagRules) {
    SCOPED_TRACE(c.property.id);
    for (const bool on : {true, false}) {
      c.condition.Write(record(), on ? c.applyingValue : c.otherValue);
      // The record and the property both hold 6, so an enumeration finds the recorded value among
      // its choices and the call returns 0. What is left to differ between the two rounds is the
      // flag word.
      c.property.field.Write(record(), 6);
      auto property = Own(MakeHolding(c.property, 6));
      // The transfer has to succeed in both rounds: a property that does not apply is still kept
      // up to date, just with other flags.
      EXPECT_EQ(c.property.sync(property.get(), kToProperty, context()), 0u);
      EXPECT_EQ(FlagsOf(property.get()), on ? c.onWord : 8u);
    }
  }
}

TEST_F(AdvancedSync, ATransferFromThePropertyWritesExactlyItsFourBytes) {
  std::vector<FieldProperty> all(std::begin(kPlainTransfers), std::end(kPlainTransfers));
  for (const FlagRuleCase& c : kFlagRules) all.push_back(c.property);
  for (const FieldProperty& p : all) {
    SCOPED_TRACE(p.id);
    // Zeroed so that each byte of 0x01020304, none of which is 0, shows as a change. A short write
    // would miss an offset, one that spills over would add one, and swapped bytes would fail the
    // value check.
    p.field.Write(record(), 0);
    const MPEG2VideoSettings before = record();
    // The enumerations take this value as well, so reading from the property copies the selected
    // identifier without checking it against the record's usual values.
    auto property = Own(MakeHolding(p, 0x01020304));
    EXPECT_EQ(p.sync(property.get(), kFromProperty, context()), 0u);
    const std::vector<size_t> changed = ChangedOffsets(before);
    EXPECT_EQ(changed, (std::vector<size_t>{p.field.offset, p.field.offset + 1, p.field.offset + 2,
                                            p.field.offset + 3}));
    EXPECT_EQ(p.field.Read(record()), 0x01020304);

    // The way back uses a new property holding 0, so the 7 read at the end must have come from the
    // record.
    auto shown = Own(MakeHolding(p, 0));
    p.field.Write(record(), 7);
    // The new enumeration has 0 as its only choice; without an entry for 7 the selection could be
    // refused. The cast is valid because MakeHolding built the object from the same kind.
    if (p.kind == Kind::kEnum)
      static_cast<Quorvel::CVEnumProperty*>(shown.get())->AddEnumString(u"", 7);
    EXPECT_EQ(p.sync(shown.get(), kToProperty, context()), 0u);
    uint32_t value = 0;
    if (p.kind == Kind::kEnum) {
      static_cast<Quorvel::CVEnumProperty*>(shown.get())->GetCurSelId(&value);
    } else {
      static_cast<Quorvel::CVLongProperty*>(shown.get())->GetCurValue(&value);
    }
    EXPECT_EQ(value, 7u);
  }
}

// These two live outside the record, in codec scalars that the context points to, so the test sets
// and reads them through the environment. 12.25 and 30.5 have fractions to show that the level is
// moved without rounding.
TEST_F(AdvancedSync, QualityModeAndLevelMoveTheCodecScalars) {
  env->qualityLevel = 12.25;
  env->qualityMode = 1;
  auto level = Own(MakeFloat(kPropQualityLevel, 0.0));
  EXPECT_EQ(SyncQualityLevel(level.get(), kToProperty, context()), 0u);
  EXPECT_DOUBLE_EQ(ValueOf(*level), 12.25);
  auto mode = Own(MakeEnum(kPropQualityMode, {0, 1}, 0));
  EXPECT_EQ(SyncQualityMode(mode.get(), kToProperty, context()), 0u);
  EXPECT_EQ(SelectionOf(*mode), 1u);

  // A second property with another value reads the other way, and the scalar must change from
  // 12.25 to 30.5.
  auto readLevel = Own(MakeFloat(kPropQualityLevel, 30.5));
  EXPECT_EQ(SyncQualityLevel(readLevel.get(), kFromProperty, context()), 0u);
  EXPECT_DOUBLE_EQ(env->qualityLevel, 30.5);
  // The temporary property lives until the end of the whole statement, so its pointer is valid
  // throughout the call.
  EXPECT_EQ(
      SyncQualityMode(Own(MakeEnum(kPropQualityMode, {0}, 0)).get(), kFromProperty, context()), 0u);
  // The mode was 1 until now, so 0 shows that the call wrote it.
  EXPECT_EQ(env->qualityMode, 0u);
}

}  // namespace
