// The GOP and picture-structure synchronizers: the M and N lists, the progressive
// choices, top field first and automatic GOP placement.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SyncFixture.h"
#include "mpeg2codec/PropertyIds.h"

namespace {

using namespace mpeg2codec;
using namespace synctest;
using testsupport::MakeBool;
using testsupport::MakeEnum;
using testsupport::MakeEnumLong;

using GOPSync = SyncTest;

// Profile 5 is limited to an M of 1. Profile 99, which is no known profile, gets the full list up
// to 8.
TEST_F(GOPSync, MChoicesAreOneForSimpleProfileAndOneToEightOtherwise) {
  for (const auto& [profile, limit] : {std::pair{5, 1}, std::pair{4, 8}, std::pair{99, 8}}) {
    record().profile = profile;
    record().mFrames = 1;
    // Starts with a list holding only 3, so the expected choices cannot be left over from before
    // the call.
    auto property = Own(MakeEnumLong(kPropMFrames, {3}, 3));
    EXPECT_EQ(SyncMFrames(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(property->GetValues(), Multiples(1, limit)) << "profile " << profile;
  }
}

// The list is rebuilt first and the record's 3 is selected afterwards, so the selection fails
// against the new list of 1 alone. The synchronizer reports this and does not correct the record.
TEST_F(GOPSync, AnMOutsideTheSimpleProfileListIsRefusedWithTheRecordUnchanged) {
  record().profile = 5;
  record().mFrames = 3;
  const MPEG2VideoSettings before = record();
  // 3 is on offer before the call, which shows that the refusal comes from the rebuilt list.
  auto property = Own(MakeEnumLong(kPropMFrames, {1, 3}, 3));
  EXPECT_EQ(SyncMFrames(property.get(), kToProperty, context()), Quorvel::kVResultNotAChoice);
  EXPECT_EQ(property->GetValues(), Multiples(1, 1));
  EXPECT_TRUE(ChangedOffsets(before).empty());
}

// For M 3 the list runs 3, 6 and so on to 126, as 129 would pass the limit of 128. The valid cases
// use an N that is in its list: 15 is five times 3 and 16 is twice 8.
TEST_F(GOPSync, NChoicesAreTheMultiplesOfM) {
  const struct {
    int32_t m, n;
    std::vector<uint32_t> values;
    uint32_t result;
  } cases[] = {
      {1, 15, Multiples(1, 128), 0},
      {3, 15, Multiples(3, 128), 0},
      {8, 16, Multiples(8, 128), 0},
      // No N is a multiple of an invalid M: an empty list, and the selection refused.
      {0, 15, {}, Quorvel::kVResultNotAChoice},
      {-3, 15, {}, Quorvel::kVResultNotAChoice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m);
    record().mFrames = c.m;
    record().nFrames = c.n;
    auto property = Own(MakeEnumLong(kPropNFrames, {15}, 15));
    EXPECT_EQ(SyncNFrames(property.get(), kToProperty, context()), c.result);
    EXPECT_EQ(property->GetValues(), c.values);
    // N stays in the record even where its selection was refused.
    EXPECT_EQ(Copy(record().nFrames), c.n);
  }
}

// 16 is no multiple of 3, yet it is stored. Reading a property does not compare the two numbers
// with each other.
TEST_F(GOPSync, ReadingMAndNStoresTheValueUnchecked) {
  record().mFrames = 3;
  auto n = Own(MakeEnumLong(kPropNFrames, {16}, 16));
  EXPECT_EQ(SyncNFrames(n.get(), kFromProperty, context()), 0u);
  EXPECT_EQ(Copy(record().nFrames), 16);
  auto m = Own(MakeEnumLong(kPropMFrames, {8}, 8));
  EXPECT_EQ(SyncMFrames(m.get(), kFromProperty, context()), 0u);
  EXPECT_EQ(Copy(record().mFrames), 8);
}

// Pulldown decides first: it leaves sequence choice 0 and frame choice 1, even if the record says
// the sequence is progressive. Without pulldown both sequence choices are offered, and the frame
// is held to 1 by a progressive sequence or by rate codes 6 and 8.
TEST_F(GOPSync, ProgressiveChoicesFollowPulldownSequenceAndRate) {
  const struct {
    const char* name;
    int32_t pulldown, sequence, code;
    std::vector<uint64_t> sequenceChoices;
    std::vector<uint64_t> frameChoices;
  } cases[] = {
      {"pulldown", 1, 0, 1, {0}, {1}},
      {"pulldown with a progressive sequence", 2, 1, 4, {0}, {1}},
      {"progressive sequence", 0, 1, 3, {0, 1}, {1}},
      {"interlaced at 30 fps", 0, 0, 5, {0, 1}, {0, 1}},
      {"interlaced at 23.976 fps", 0, 0, 1, {0, 1}, {0, 1}},
      {"interlaced at 50 fps", 0, 0, 6, {0, 1}, {1}},
      {"interlaced at 60 fps", 0, 0, 8, {0, 1}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record().pulldown = c.pulldown;
    record().progressiveSequence = c.sequence;
    record().frameRateCode = c.code;
    // 1 is in every expected frame list, so the frame selection can succeed in each case.
    record().progressiveFrame = 1;
    auto sequence = Own(MakeEnum(kPropProgressiveSequence, {0, 1}, 0));
    // The return value is not compared, because in the second case the record asks for 1 while
    // only 0 is on offer.
    SyncProgressiveSequence(sequence.get(), kToProperty, context());
    EXPECT_EQ(ChoiceIdsOf(*sequence), c.sequenceChoices);
    auto frame = Own(MakeEnum(kPropProgressiveFrame, {0, 1}, 0));
    EXPECT_EQ(SyncProgressiveFrame(frame.get(), kToProperty, context()), 0u);
    EXPECT_EQ(ChoiceIdsOf(*frame), c.frameChoices);
    EXPECT_EQ(SelectionOf(*frame), 1u);
  }
  // Starts without choices, so both labels have to come from the synchronizer.
  auto labelled = Own(MakeEnum(kPropProgressiveFrame, {}, 0));
  record().pulldown = 0;
  record().progressiveSequence = 0;
  record().frameRateCode = 3;
  SyncProgressiveFrame(labelled.get(), kToProperty, context());
  EXPECT_EQ(LabelsOf(*labelled), (std::vector<std::u16string>{u"Interlaced", u"Progressive"}));
}

// The order 1, 0 must survive, which shows that this synchronizer does not rebuild the list. The
// record's 0 is selected even when a progressive frame turns the flag word from 9 to 8.
TEST_F(GOPSync, TopFieldFirstAppliesToInterlacedFramesAndKeepsItsChoices) {
  for (const auto& [progressive, flags] : {std::pair{0, 9u}, std::pair{1, 8u}}) {
    record().progressiveFrame = progressive;
    record().topFieldFirst = 0;
    auto property = Own(MakeEnum(kPropTopFieldFirst, {1, 0}, 1));
    EXPECT_EQ(SyncTopFieldFirst(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(FlagsOf(property.get()), flags);
    EXPECT_EQ(ChoiceIdsOf(*property), (std::vector<uint64_t>{1, 0}));
    EXPECT_EQ(SelectionOf(*property), 0u);
  }
}

// Storing replaces the whole word: on gives 0x10021 whatever was there before, and off gives 0, so
// bits set by others are lost. Showing looks at 0x20, so 0x10001 reads as off although it holds
// the other two bits of the stored value.
TEST_F(GOPSync, AutomaticGOPPlacementOwnsTheWholeControlWord) {
  const struct {
    uint32_t before;
    uint8_t value;
    uint32_t after;
  } stored[] = {{0xffffffffu, 1, 0x10021}, {0x100, 1, 0x10021}, {0xffffffffu, 0, 0}};
  for (const auto& c : stored) {
    record().controlFlags = c.before;
    auto property = Own(MakeBool(kPropAutoGOPPlacement, c.value));
    EXPECT_EQ(SyncAutoGOPPlacement(property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(Copy(record().controlFlags), c.after) << std::hex << c.before;
  }
  for (const auto& [word, shown] : {std::pair{0x20u, 1}, std::pair{0x10001u, 0}}) {
    record().controlFlags = word;
    // Both 7 here and 9 below are values that the synchronizer never shows, so the 1 or 0 compared
    // at the end must come from the call.
    auto property = Own(MakeBool(kPropAutoGOPPlacement, 7));
    EXPECT_EQ(SyncAutoGOPPlacement(property.get(), kToProperty, context()), 0u);
    uint8_t value = 9;
    property->GetValue(&value);
    EXPECT_EQ(value, shown) << std::hex << word;
  }
}

}  // namespace
