// What a change of rate control, a bitrate, the GOP structure or an advanced setting
// does to the record and to the properties that depend on it, and how the module
// takes identifiers it understands without creating them.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "PropagationFixture.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "propagation/ChangeCallback.h"

namespace propagationtest {
namespace {

using namespace Quorvel;
using namespace mpeg2codec;
using namespace mpeg2;
using testsupport::MakeBool;
using testsupport::MakeEnum;
using testsupport::MakeEnumLong;
using testsupport::MakeFloat;
using testsupport::MakeLong;

using RateGOPAdvancedReactions = PropagationTest;

class BitrateOrder : public RateGOPAdvancedReactions {
 protected:
  // VBR with minimum 2, target 4 and maximum 6 Mbps.
  void StartVBR() {
    // Goes from the maximum down, so no entry disturbs one already made, whatever the case before
    // left. From 7/7/7, maximum 6 pulls the others to 6, target 4 pulls the minimum to 4, and
    // minimum 2 moves nothing else.
    Choose(kPropBitrateEncoding, 1);
    EnterFloat(kPropMaxBitrate, 6.0);
    EnterFloat(kPropTargetBitrate, 4.0);
    EnterFloat(kPropMinBitrate, 2.0);
  }
};

// The edited rate keeps its value, and the others move just far enough to restore minimum <=
// target <= maximum. From 2/4/6, a target of 8 leaves the minimum at 2 and lifts the maximum to 8,
// while a maximum of 1 brings all three to 1.
TEST_F(BitrateOrder, TheChangedRateWinsAndTheOthersMoveOntoIt) {
  struct Case {
    const char* what;
    uint32_t id;
    double value;
    double minimum, target, maximum;  // Mbps
    std::vector<uint32_t> reported;   // in order
  };
  // A report names what moved besides the edited rate: a maximum of 3 lowers the target but leaves
  // the minimum of 2, so only the target is listed. The two edits of the target also report the
  // VBV buffer size, ahead of the rate that moved.
  const Case cases[] = {
      {"maximum to 3", kPropMaxBitrate, 3.0, 2.0, 3.0, 3.0, {kPropTargetBitrate}},
      {"maximum to 1", kPropMaxBitrate, 1.0, 1.0, 1.0, 1.0, {kPropTargetBitrate, kPropMinBitrate}},
      {"minimum to 7", kPropMinBitrate, 7.0, 7.0, 7.0, 7.0, {kPropTargetBitrate, kPropMaxBitrate}},
      {"minimum to 5", kPropMinBitrate, 5.0, 5.0, 5.0, 6.0, {kPropTargetBitrate}},
      {"target to 1",
       kPropTargetBitrate,
       1.0,
       1.0,
       1.0,
       6.0,
       {kPropVBVBufferSize, kPropMinBitrate}},
      {"target to 8",
       kPropTargetBitrate,
       8.0,
       2.0,
       8.0,
       8.0,
       {kPropVBVBufferSize, kPropMaxBitrate}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartVBR();
    // The preview has to come before the real edit. It is evaluated against 2/4/6; once the edit
    // is made, the other rates have already moved and there would be nothing left to report for
    // them.
    auto preview = PreviewFloat(c.id, c.value);
    EXPECT_EQ(preview->Ids(), c.reported);

    EnterFloat(c.id, c.value);
    const MPEG2VideoSettings s = Record();
    // The record holds bits per second and the properties hold Mbps, so 3.0 in the table is
    // 3000000 in the record.
    EXPECT_DOUBLE_EQ(Copy(s.minBitRate), c.minimum * 1e6);
    EXPECT_DOUBLE_EQ(Copy(s.avgBitRate), c.target * 1e6);
    EXPECT_DOUBLE_EQ(Copy(s.maxBitRate), c.maximum * 1e6);
    EXPECT_DOUBLE_EQ(FloatOf(Find(kPropMinBitrate).get()), c.minimum);
    EXPECT_DOUBLE_EQ(FloatOf(Find(kPropTargetBitrate).get()), c.target);
    EXPECT_DOUBLE_EQ(FloatOf(Find(kPropMaxBitrate).get()), c.maximum);
  }
}

// An edit that moves nothing the consistency pass reads skips it only on a record that
// an edit's own pass has seen: after setup, the first such edit still runs it whole.
TEST_F(RateGOPAdvancedReactions, TheFirstEditAfterSetupRunsTheWholeConsistencyPass) {
  const struct {
    const char* what;
    std::function<void()> edit;
  } cases[] = {
      {"Closed GOP every, which no limit involves", [this] { Enter(kPropClosedGOPEvery, 5); }},
      {"Bitrate, rate control alone", [this] { EnterFloat(kPropBitrate, 5.0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Setup is repeated for each case, so that each edit really is the first one after a setup.
    // Without this the second case would run on a record that the first case's edit had already
    // passed over.
    ASSERT_EQ(codec->SetupProperties(nullptr), 0u);
    // Out of the limits behind the callback's back, as no edit leaves it.
    static_cast<MPEG2CallbackContext*>(Context())->settings->horizontalSize = 4000;
    c.edit();
    // Neither edit concerns the picture width, so only the consistency pass can have brought 4000
    // back to 720.
    EXPECT_EQ(Copy(Record().horizontalSize), 720);
  }
}

// Checks both the exact order of the reports and the values the edit leaves in the record. The
// preview runs first, while the codec is still in CBR, because the reports describe the step from
// there to choice 2.
TEST_F(RateGOPAdvancedReactions, CBRToTwoPassVBRRefreshesTheRateControlPropertiesInOrder) {
  Choose(kPropBitrateEncoding, 0);
  // Fixes the starting point, so that the opposite values expected after the edit are known to
  // come from the edit.
  ASSERT_EQ(Copy(Record().constantBitRate), 1);
  ASSERT_EQ(Copy(Record().forceVBVDelay), 0);

  auto preview = PreviewChoice(kPropBitrateEncoding, 2);
  const std::vector<uint32_t> expected = {
      kPropBitrate,       kPropMinBitrate,      kPropTargetBitrate,   kPropMaxBitrate,
      kPropForceVBVDelay, kPropMinFramePercent, kPropPadFramePercent, kPropVBVBufferSize};
  EXPECT_EQ(preview->Ids(), expected);

  Choose(kPropBitrateEncoding, 2);
  uint32_t passCount = 0;
  // The pass count is not a field read from the returned settings; RecordOf hands it back through
  // its second argument.
  const MPEG2VideoSettings s = testsupport::RecordOf(codec, &passCount);
  EXPECT_EQ(Copy(s.constantBitRate), 0);
  EXPECT_EQ(passCount, 2u);
  EXPECT_EQ(Copy(s.forceVBVDelay), 1);
  EXPECT_EQ(SelectionOf(Find(kPropForceVBVDelay).get()), 1u);
}

// An N that is already a multiple stays, as 12 does for M 3, 4 and 6. Otherwise the new N is not
// simply the nearest multiple: for M 5, 12 goes to 15 although 10 is nearer, and for M 7 it goes
// to 7 although 14 is nearer.
TEST_F(RateGOPAdvancedReactions, ChangingMPutsNBackOnAMultipleOfM) {
  struct Case {
    uint32_t n;
    uint32_t m;
    int32_t expectedN;
  };
  const Case cases[] = {
      {12, 5, 15}, {12, 7, 7}, {12, 3, 12}, {12, 4, 12}, {12, 6, 12}, {16, 3, 15}, {16, 6, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.n << ", M " << c.m);
    // With M at 1 every N is a multiple, so N can be set to the case's value without being moved,
    // whatever M the case before left. The ASSERT below confirms it.
    EnterEnumLong(kPropMFrames, 1);
    EnterEnumLong(kPropNFrames, c.n);
    ASSERT_EQ(Copy(Record().nFrames), static_cast<int32_t>(c.n));
    EnterEnumLong(kPropMFrames, c.m);
    const MPEG2VideoSettings s = Record();
    EXPECT_EQ(Copy(s.mFrames), static_cast<int32_t>(c.m));
    EXPECT_EQ(Copy(s.nFrames), c.expectedN);
    EXPECT_EQ(EnumLongOf(Find(kPropNFrames).get()), static_cast<uint32_t>(c.expectedN));
  }
}

// M = 0 is no choice of M: the edit's own refreshes run, then M takes the lowest
// allowed value, 1, of which every N is a multiple.
TEST_F(RateGOPAdvancedReactions, AnMOfZeroBecomesOneAndLeavesN) {
  const int32_t n = Record().nFrames;
  // Both properties are made by the test with a list that contains 0 and go straight to the
  // callback, so the list of the vault's own M property plays no part.
  Ref<IVProperty> old(MakeEnumLong(kPropMFrames, {0, 3}, 3));
  Ref<IVProperty> zero(MakeEnumLong(kPropMFrames, {0, 3}, 0));
  ostrahost::CollectingSink* sink = ostrahost::CollectingSink::Create();
  const VResult result = OnPropertyChanged(old.get(), zero.get(), sink, Context(), kVChangeScratch);
  Preview preview(sink, result);
  EXPECT_EQ(preview.result, 0u);
  const std::vector<uint32_t> ids = preview.Ids();
  // Guards the two index accesses below. Only the first two reports are compared, since the rule
  // is that the edit's own refreshes come before M is put right.
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ((std::vector<uint32_t>{ids[0], ids[1]}),
            (std::vector<uint32_t>{kPropNFrames, kPropNoiseControl}));
  // Find has already recorded a failure when it returns null; the test here only keeps the null
  // from being dereferenced.
  if (const auto* reported = preview.Find(kPropMFrames)) {
    EXPECT_EQ(EnumLongOf(reported->modified), 1u);
  }
  if (const auto* reported = preview.Find(kPropNFrames)) {
    EXPECT_EQ(EnumLongOf(reported->modified), static_cast<uint32_t>(n));
  }
}

TEST_F(RateGOPAdvancedReactions,
       AutomaticGOPPlacementReplacesTheControlWordAndNoiseControlSetsItsBit) {
  struct Step {
    const char* what;
    std::function<void()> edit;
    uint32_t controlFlags;
  };
  // The steps build on each other, so their order matters. Noise control choice 1 adds 0x100 to
  // 0x10021, giving 0x10121, and choice 0 takes it away again. Switching automatic placement off
  // replaces the whole word with 0.
  const Step steps[] = {
      {"automatic GOP on", [this] { Toggle(kPropAutoGOPPlacement, 1); }, 0x10021},
      {"noise reduction", [this] { Choose(kPropNoiseControl, 1); }, 0x10121},
      {"noise sensitivity", [this] { Choose(kPropNoiseControl, 0); }, 0x10021},
      {"automatic GOP off", [this] { Toggle(kPropAutoGOPPlacement, 0); }, 0},
  };
  for (const Step& step : steps) {
    step.edit();
    EXPECT_EQ(Copy(Record().controlFlags), step.controlFlags) << step.what;
  }
}

TEST_F(RateGOPAdvancedReactions, WriteSDEDecidesWhetherTheDisplayExtensionPropertiesApply) {
  const uint32_t dependants[] = {
      kPropVideoFormat,    kPropDisplayHorizontal,       kPropDisplayVertical,
      kPropColorPrimaries, kPropTransferCharacteristics, kPropMatrixCoefficients};
  // Off comes before on, so the second round shows that the dependants' flag is set again after it
  // has been cleared.
  for (const uint32_t writeSDE : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "write SDE " << writeSDE);
    Choose(kPropWriteSDE, writeSDE);
    EXPECT_EQ(Copy(Record().writeSDE), static_cast<int32_t>(writeSDE));
    for (uint32_t id : dependants) {
      // Bit 0 of the flags is 0 or 1, just like the write SDE choice, so the two can be compared
      // directly.
      EXPECT_EQ(FlagsOf(Find(id).get()) & 1, writeSDE) << "property " << id;
    }
  }
}

// Reads the record's field named by `offset`.
int32_t FieldAt(const MPEG2VideoSettings& s, std::size_t offset) {
  // Building the field from a byte offset lets the tables below name a record field as plain data.
  return RecordField<int32_t>{offset}.Read(s);
}

TEST_F(RateGOPAdvancedReactions, IdentifiersTheModuleDoesNotCreateReachTheRecord) {
  struct Case {
    const char* what;
    IVProperty* old;
    IVProperty* changed;
    std::size_t field;
    int32_t value;
  };
  // Each row owns the two properties made for it, and all are created before the first row runs.
  // Every expected value is nonzero and differs from the old property's 0. The last row addresses
  // an element of a table inside the record, hence the computed offset.
  const Case cases[] = {
      {"414", MakeLong(kPropOption414, 0), MakeLong(kPropOption414, 77),
       offsetof(MPEG2VideoSettings, option414), 77},
      {"452", MakeLong(kPropOption452, 0), MakeLong(kPropOption452, 5),
       offsetof(MPEG2VideoSettings, option452), 5},
      {"453", MakeLong(kPropOption453, 0), MakeLong(kPropOption453, 6),
       offsetof(MPEG2VideoSettings, option453), 6},
      {"419", MakeEnum(kPropChoice419, {0, 1, 2}, 0), MakeEnum(kPropChoice419, {0, 1, 2}, 2),
       offsetof(MPEG2VideoSettings, choice419), 2},
      {"420", MakeEnum(kPropChoice420, {0, 1}, 0), MakeEnum(kPropChoice420, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, choice420), 1},
      {"421", MakeEnum(kPropChoice421, {0, 1}, 0), MakeEnum(kPropChoice421, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, choice421), 1},
      {"427", MakeEnum(kPropChoice427, {0, 3}, 0), MakeEnum(kPropChoice427, {0, 3}, 3),
       offsetof(MPEG2VideoSettings, choice427), 3},
      {"428", MakeEnum(kPropChoice428, {0, 1}, 0), MakeEnum(kPropChoice428, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, choice428), 1},
      {"429", MakeEnum(kPropChoice429, {0, 1}, 0), MakeEnum(kPropChoice429, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, choice429), 1},
      {"431", MakeEnum(kPropChoice431, {0, 1}, 0), MakeEnum(kPropChoice431, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, choice431), 1},
      {"432", MakeEnum(kPropChoice432, {0, 1}, 0), MakeEnum(kPropChoice432, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, choice432), 1},
      {"433", MakeEnum(kPropChoice433, {0, 1}, 0), MakeEnum(kPropChoice433, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, choice433), 1},
      {"423", MakeEnum(kPropFramePredDCT423, {0, 1}, 0), MakeEnum(kPropFramePredDCT423, {0, 1}, 1),
       offsetof(MPEG2VideoSettings, framePredDCT423), 1},
      {"413", MakeEnum(kPropOption413, {0, 9}, 0), MakeEnum(kPropOption413, {0, 9}, 9),
       offsetof(MPEG2VideoSettings, option413), 9},
      {"5557", MakeLong(kPropDistanceTableA, 0), MakeLong(kPropDistanceTableA, 4),
       DistanceTableOffset(0, 0), 4},
  };
  for (const Case& c : cases) {
    // These checks are EXPECT and not ASSERT so that a failing row still reaches its Release calls
    // and the remaining rows are run and released too.
    EXPECT_EQ(Notify(c.old, c.changed), 0u) << c.what;
    EXPECT_EQ(FieldAt(Record(), c.field), c.value) << c.what;
    c.old->Release();
    c.changed->Release();
  }
}

TEST_F(RateGOPAdvancedReactions, Options460And461ShareOneByte) {
  struct Case {
    const char* what;
    IVProperty* old;
    IVProperty* changed;
    uint8_t byte;
  };
  // Option 461 is bit 0 and option 460 fills the seven bits above it; setting one must keep the
  // other. 0x55 shifted up by one is 0xaa, and with bit 0 set 0xab. Of 0x1c2 the low seven bits
  // are 0x42, which give 0x84 and then 0x85. Clearing 461 leaves 0x84.
  const Case steps[] = {
      {"461 on", MakeBool(kPropOption461, 0), MakeBool(kPropOption461, 1), 0x01},
      {"460 = 0x55", MakeLong(kPropOption460, 0), MakeLong(kPropOption460, 0x55), 0xab},
      {"460 keeps its low seven bits", MakeLong(kPropOption460, 0), MakeLong(kPropOption460, 0x1c2),
       0x85},
      {"461 off", MakeBool(kPropOption461, 1), MakeBool(kPropOption461, 0), 0x84},
  };
  for (const Case& c : steps) {
    EXPECT_EQ(Notify(c.old, c.changed), 0u) << c.what;
    EXPECT_EQ(Copy(Record().options460and461), c.byte) << c.what;
    c.old->Release();
    c.changed->Release();
  }
}

// Both values are read back from the codec object, not from the settings record that the other
// identifiers are checked against.
TEST_F(RateGOPAdvancedReactions, QualityModeAndLevelAreTheCodecsOwn) {
  Ref<IVProperty> oldMode(MakeEnum(kPropQualityMode, {0, 1}, 0));
  Ref<IVProperty> newMode(MakeEnum(kPropQualityMode, {0, 1}, 1));
  Ref<IVProperty> oldLevel(MakeFloat(kPropQualityLevel, 16.0));
  Ref<IVProperty> newLevel(MakeFloat(kPropQualityLevel, 24.5));
  EXPECT_EQ(Notify(oldMode.get(), newMode.get()), 0u);
  EXPECT_EQ(Notify(oldLevel.get(), newLevel.get()), 0u);
  EXPECT_EQ(Object()->QualityMode(), 1u);
  EXPECT_DOUBLE_EQ(Object()->QualityLevel(), 24.5);
}

TEST_F(RateGOPAdvancedReactions, AReadInPlaceOfTheWrongClassChangesNothing) {
  struct Case {
    const char* what;
    IVProperty* old;
    IVProperty* changed;
  };
  // Each row sends an identifier the callback handles, but in a property of another class than the
  // one it reads. The new values differ from the old ones, so a value taken over by mistake would
  // show.
  const Case cases[] = {
      {"414 as a float", MakeFloat(kPropOption414, 0.0), MakeFloat(kPropOption414, 3.0)},
      {"241 as a long", MakeLong(kPropQualityLevel, 0), MakeLong(kPropQualityLevel, 30)},
      {"TV standard as a long", MakeLong(kPropTVStandard, 0), MakeLong(kPropTVStandard, 1)},
      {"476 as an enum", MakeEnum(kPropAutoGOPPlacement, {0, 1}, 0),
       MakeEnum(kPropAutoGOPPlacement, {0, 1}, 1)},
  };
  // The state is saved once before all rows and compared once after them, so a change made by any
  // row is caught.
  const MPEG2VideoSettings before = Record();
  const double level = Object()->QualityLevel();
  for (const Case& c : cases) {
    EXPECT_EQ(Notify(c.old, c.changed), kResultMissingInterface) << c.what;
    c.old->Release();
    c.changed->Release();
  }
  const MPEG2VideoSettings after = Record();
  // Comparing every byte covers all fields of the record, not just those the four identifiers
  // would write.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(Object()->TVStandard(), 0u);
  EXPECT_DOUBLE_EQ(Object()->QualityLevel(), level);
}

TEST_F(RateGOPAdvancedReactions, AnyQualityLevelReachesTheEncoderAsAnInt32) {
  struct Case {
    double level;
    int32_t passed;
  };
  // Converting a double that is out of range or NaN to int32_t is undefined in C++, so the outcome
  // is pinned here: too large or too small stops at the limit, NaN becomes 0, and 16.4 loses its
  // fraction.
  const Case cases[] = {
      {1e300, std::numeric_limits<int32_t>::max()},
      {-1e300, std::numeric_limits<int32_t>::min()},
      {std::nan(""), 0},
      {16.4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level);
    // The old level of 0.5 differs from every level in the table, so each notification carries a
    // real change.
    Ref<IVProperty> oldLevel(MakeFloat(kPropQualityLevel, 0.5));
    Ref<IVProperty> newLevel(MakeFloat(kPropQualityLevel, c.level));
    EXPECT_EQ(Notify(oldLevel.get(), newLevel.get()), 0u);
    // M Frames applies the level through the encoder's performance entry.
    const uint32_t m = Record().mFrames == 3 ? 1 : 3;
    // The value entered is 1 when M is 3 and otherwise 3, so M really changes in each round and
    // the edit has work to do.
    EnterEnumLong(kPropMFrames, m);
    const MPEG2VideoSettings s = Record();
    int32_t passed = 0;
    // The level is found by its byte offset in the record; copying the bytes avoids reading an
    // int32_t through a pointer of the wrong type or alignment.
    std::memcpy(&passed,
                reinterpret_cast<const unsigned char*>(&s) + mpeg2encoder::kPerformanceLevelOffset,
                sizeof passed);
    EXPECT_EQ(passed, c.passed);
  }
}

}  // namespace
}  // namespace propagationtest
