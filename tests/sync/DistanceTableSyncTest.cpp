// The 28 picture-distance table properties: flag words by M and the one record word
// each of them moves.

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
using testsupport::MakeLong;

using DistanceTableSync = SyncTest;

// Ties a property ID to its block and to the byte offset of its word in the record.
struct Instance {
  uint32_t id;
  int block;
  size_t offset;
};

std::vector<Instance> AllInstances() {
  std::vector<Instance> all;
  // An ID is its family's first ID plus the block number, and each family stands for one word of a
  // block. Four words in seven blocks give the 28 properties.
  for (int word = 0; word < 4; ++word) {
    for (int block = 0; block < kDistanceTableBlocks; ++block) {
      all.push_back({kDistanceTableFamilies[word] + static_cast<uint32_t>(block), block,
                     DistanceTableOffset(block, word)});
    }
  }
  return all;
}

// Block k needs M above k + 1. M 3 therefore enables blocks 0 and 1, M 8 enables blocks 0 to 6,
// and M 1 or less enables none.
TEST_F(DistanceTableSync, BlockKAppliesOnlyWhileMExceedsKPlusOne) {
  const struct {
    int32_t m;
    int enabledBlocks;  // blocks 0 .. enabledBlocks - 1 get 13
  } cases[] = {{1, 0}, {3, 2}, {8, 7}, {-1, 0}, {0, 0}};
  for (const auto& c : cases) {
    record().mFrames = c.m;
    for (const Instance& instance : AllInstances()) {
      // The value differs by block and must arrive even where the block is disabled, since the
      // flag word changes but the transfer still takes place.
      RecordField<int32_t>{instance.offset}.Write(record(), 40 + instance.block);
      auto property = Own(MakeLong(instance.id, 0));
      EXPECT_EQ(SyncDistanceTable(instance.id, property.get(), kToProperty, context()), 0u);
      EXPECT_EQ(FlagsOf(property.get()), instance.block < c.enabledBlocks ? 13u : 12u)
          << "ID " << instance.id << " at M " << c.m;
      EXPECT_EQ(ValueOf(*property), static_cast<uint32_t>(40 + instance.block));
    }
  }
}

TEST_F(DistanceTableSync, ATransferWritesExactlyTheFourBytesOfItsWord) {
  for (const Instance& instance : AllInstances()) {
    SCOPED_TRACE(instance.id);
    const MPEG2VideoSettings before = record();
    // ChangedOffsets lists a byte only if it differs from before, so the value has four distinct
    // non-zero bytes.
    auto property = Own(MakeLong(instance.id, 0xA1B2C3D4u));
    const uint32_t flagsBefore = FlagsOf(property.get());
    EXPECT_EQ(SyncDistanceTable(instance.id, property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(ChangedOffsets(before),
              (std::vector<size_t>{instance.offset, instance.offset + 1, instance.offset + 2,
                                   instance.offset + 3}));
    EXPECT_EQ(FlagsOf(property.get()), flagsBefore);
    // Puts the record back, so each instance starts from the same contents.
    record() = before;
  }
}

TEST_F(DistanceTableSync, AnIDOutsideTheFourFamiliesHasNoWord) {
  // The word is chosen by the ID passed as an argument. One property can therefore serve all four
  // calls.
  auto property = Own(MakeLong(5564, 1));
  const MPEG2VideoSettings before = record();
  for (const uint32_t id : {5556u, 5564u, 5657u, 5867u}) {
    EXPECT_EQ(SyncDistanceTable(id, property.get(), kFromProperty, context()),
              kResultMissingArgument)
        << id;
  }
  EXPECT_TRUE(ChangedOffsets(before).empty());
}

}  // namespace
