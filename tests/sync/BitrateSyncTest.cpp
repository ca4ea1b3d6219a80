// The rate-control synchronizers: the four bitrates with their limits and flag
// words, Bitrate Encoding, the pass count and the bitrate mode.

#include <gtest/gtest.h>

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

using BitrateSync = SyncTest;

// Ties a property to its synchronizer and to the record field behind it, so that one loop can put
// all four bitrates through the same checks.
struct BitrateProperty {
  const char* name;
  uint32_t id;
  Synchronizer sync;
  RecordField<double> field;
  // The value of constantBitRate at which this property gets the flag word 9; at the other value
  // it gets 8.
  int32_t enabledAtConstantBitRate;
};

const BitrateProperty kBitrates[] = {
    {"Bitrate", kPropBitrate, SyncBitrate, MPEG2_F64_FIELD(bitRate), 1},
    {"Maximum", kPropMaxBitrate, SyncMaxBitrate, MPEG2_F64_FIELD(maxBitRate), 0},
    {"Target", kPropTargetBitrate, SyncTargetBitrate, MPEG2_F64_FIELD(avgBitRate), 0},
    {"Minimum", kPropMinBitrate, SyncMinBitrate, MPEG2_F64_FIELD(minBitRate), 0},
};

TEST_F(BitrateSync, EveryBitrateIsClampedToTheProfileAndLevelAndShownInMegabits) {
  // The record holds bits per second and the property megabits, so 15e6 is shown as 15. A profile
  // missing from the limits falls back to 50 Mbps. Profile 8 shares the limits of profile 4 here,
  // although it has no limit on frame size.
  const struct {
    const char* name;
    int32_t profile, level;
    double bitsPerSecond;
    double expectedBits;
    double expectedMaximum;  // Mbps
  } cases[] = {
      {"Main Main lowers 20 Mbps to 15", 4, 8, 20e6, 15e6, 15},
      {"Main Low lowers 5 Mbps to 4", 4, 10, 5e6, 4e6, 4},
      {"100 kbps is raised to 192 kbps", 4, 10, 100000, 192000, 4},
      {"4:2:2 High allows 300 Mbps", 7, 4, 290e6, 290e6, 300},
      {"4:2:2 Main allows 50 Mbps", 7, 8, 60e6, 50e6, 50},
      {"an unknown profile allows 50 Mbps", 3, 4, 60e6, 50e6, 50},
      {"profile 8 is Main", 8, 8, 20e6, 15e6, 15},
  };
  for (const BitrateProperty& b : kBitrates) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << b.name << ": " << c.name);
      record().profile = c.profile;
      record().level = c.level;
      b.field.Write(record(), c.bitsPerSecond);
      auto property = Own(MakeFloat(b.id, 1.0));
      EXPECT_EQ(b.sync(property.get(), kToProperty, context()), 0u);
      // The limit is written back to the record too: 20e6 at Main level is stored as 15e6 once the
      // property has been refreshed.
      EXPECT_EQ(b.field.Read(record()), c.expectedBits);
      EXPECT_DOUBLE_EQ(property->GetRangeMinimum(), 0.192);
      EXPECT_DOUBLE_EQ(property->GetRangeMaximum(), c.expectedMaximum);
      EXPECT_DOUBLE_EQ(ValueOf(*property), c.expectedBits / 1e6);
    }
  }
}

TEST_F(BitrateSync, ConstantBitrateEnablesBitrateAndVariableTheOtherThree) {
  for (const int32_t cbr : {1, 0}) {
    record().constantBitRate = cbr;
    for (const BitrateProperty& b : kBitrates) {
      auto property = Own(MakeFloat(b.id, 1.0));
      b.sync(property.get(), kToProperty, context());
      // With constantBitRate 1 only the first entry matches and gets 9; with 0 the other three do.
      EXPECT_EQ(FlagsOf(property.get()), cbr == b.enabledAtConstantBitRate ? 9u : 8u)
          << b.name << " at constantBitRate " << cbr;
    }
  }
}

TEST_F(BitrateSync, ReadingStoresBitsPerSecondUnclamped) {
  for (const BitrateProperty& b : kBitrates) {
    // 80 Mbps is far above the 15 Mbps of this profile and level and is stored in full. The limit
    // takes effect only when the record is next sent to the property.
    for (const double megabits : {1.7, 80.0}) {
      record().profile = 4;
      record().level = 8;
      auto property = Own(MakeFloat(b.id, megabits));
      EXPECT_EQ(b.sync(property.get(), kFromProperty, context()), 0u);
      // The doubles are compared exactly, so the two separate multiplications matter: a single one
      // by 1e6 may round differently.
      EXPECT_EQ(b.field.Read(record()), megabits * 1000 * 1000) << b.name;
    }
  }
}

TEST_F(BitrateSync, BitrateEncodingCombinesModeAndPassCount) {
  // Choice 0 is constant bitrate whatever the pass count, as the first row shows with 2 passes.
  // With variable bitrate one pass gives choice 1, and a count of 0 is shown as two passes.
  const struct {
    int32_t cbr;
    uint32_t passes;
    uint32_t selected;
  } shown[] = {{1, 2, 0}, {0, 1, 1}, {0, 2, 2}, {0, 0, 2}};
  for (const auto& c : shown) {
    record().constantBitRate = c.cbr;
    env->passCount = c.passes;
    auto property = Own(MakeEnum(kPropBitrateEncoding, {0, 1, 2}, 0));
    EXPECT_EQ(SyncBitrateEncoding(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(SelectionOf(*property), c.selected) << c.cbr << "/" << c.passes;
  }

  // Constant bitrate leaves the pass count at its old 7. The unknown choice 3 changes neither
  // setting and still reports success.
  const struct {
    uint32_t choice;
    int32_t cbr;
    uint32_t passes;
  } read[] = {{0, 1, 7}, {1, 0, 1}, {2, 0, 2}, {3, 5, 7}};
  for (const auto& c : read) {
    record().constantBitRate = 5;
    env->passCount = 7;
    auto property = Own(MakeEnum(kPropBitrateEncoding, {c.choice}, c.choice));
    EXPECT_EQ(SyncBitrateEncoding(property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(Copy(record().constantBitRate), c.cbr) << "choice " << c.choice;
    EXPECT_EQ(env->passCount, c.passes) << "choice " << c.choice;
  }
}

TEST_F(BitrateSync, TwoPassesAreOfferedOnlyWithVariableBitrate) {
  // A pass count of 1 is valid in both lists, so the selection succeeds either way. The property
  // starts at 2, which has to disappear from the list under constant bitrate.
  const struct {
    int32_t cbr;
    std::vector<uint64_t> choices;
    uint32_t flags;
  } cases[] = {{1, {1}, 8}, {0, {1, 2}, 9}};
  for (const auto& c : cases) {
    record().constantBitRate = c.cbr;
    env->passCount = 1;
    auto property = Own(MakeEnum(kPropEncodingPasses, {1, 2}, 2));
    EXPECT_EQ(SyncEncodingPasses(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(ChoiceIdsOf(*property), c.choices);
    EXPECT_EQ(FlagsOf(property.get()), c.flags);
    EXPECT_EQ(SelectionOf(*property), 1u);
  }
  // The last row above left the bitrate variable and the pass count at 1, so the 2 read here is a
  // real change.
  auto two = Own(MakeEnum(kPropEncodingPasses, {1, 2}, 2));
  EXPECT_EQ(SyncEncodingPasses(two.get(), kFromProperty, context()), 0u);
  EXPECT_EQ(env->passCount, 2u);
}

TEST_F(BitrateSync, BitrateModeReadsOneAsConstantAndAnythingElseAsVariable) {
  // Unlike Bitrate Encoding, an unknown choice is not ignored here: 4 overwrites the 9 with 0,
  // just as choice 0 does.
  for (const auto& [choice, expected] : {std::pair{1u, 1}, std::pair{0u, 0}, std::pair{4u, 0}}) {
    record().constantBitRate = 9;
    auto property = Own(MakeEnum(kPropBitrateMode, {choice}, choice));
    EXPECT_EQ(SyncBitrateMode(property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(Copy(record().constantBitRate), expected) << "choice " << choice;
  }
}

}  // namespace
