// The consistency pass on records from anywhere: a preset, an edit, a hostile host.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "mpeg2codec/MPEG2VideoSettings.h"
#include "support/HostEnvironment.h"
#include "sync/Rules.h"

namespace {

using namespace mpeg2codec;
using testsupport::Copy;

class ConsistencyPass : public testsupport::LeakCheckedTest {};

// Each field the pass reads, with values inside and outside what it allows.
struct IntegerField {
  // The handle carries the member's place in the record, so one loop can write members that have
  // different names.
  RecordField<int32_t> field;
  std::vector<int32_t> values;
};
struct RateField {
  RecordField<double> field;
};

const std::vector<int32_t> kSmallChoices = {-1, 0, 1, 2, 3, 5, 9};
// Many values sit on a multiple of 16 or one step beside it, such as 15, 16, 17 and 479, 480, 481,
// because that is where rounding and limits change their answer.
const std::vector<int32_t> kSizes = {-16, 0,    15,   16,   17,   240,  288, 352,
                                     479, 480,  481,  512,  544,  576,  608, 704,
                                     720, 1080, 1088, 1440, 1920, 1921, 4096};

const IntegerField kIntegerFields[] = {
    {MPEG2_I32_FIELD(profile), {-1, 0, 1, 3, 4, 5, 7, 8}},
    {MPEG2_I32_FIELD(level), {-1, 0, 4, 5, 6, 8, 10, 12}},
    {MPEG2_I32_FIELD(horizontalSize), kSizes},
    {MPEG2_I32_FIELD(verticalSize), kSizes},
    {MPEG2_I32_FIELD(frameRateCode), {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {MPEG2_I32_FIELD(progressiveSequence), {-1, 0, 1, 2}},
    {MPEG2_I32_FIELD(progressiveFrame), {-1, 0, 1, 2}},
    {MPEG2_I32_FIELD(pulldown), kSmallChoices},
    {MPEG2_I32_FIELD(dropFrame), kSmallChoices},
    {MPEG2_I32_FIELD(aspectRatio), kSmallChoices},
    {MPEG2_I32_FIELD(intraDCPrecision), {-1, 0, 1, 2, 3, 4}},
    {MPEG2_I32_FIELD(mFrames), {-1, 0, 1, 2, 3, 8, 9}},
    {MPEG2_I32_FIELD(nFrames), {-1, 0, 1, 7, 12, 15, 128, 129, 1000}},
    {MPEG2_I32_FIELD(constantBitRate), {-1, 0, 1, 2}},
    {MPEG2_I32_FIELD(vbvBufferSize), {-1, 0, 9, 10, 29, 112, 224, 597, 3000}},
    {MPEG2_I32_FIELD(forceVBVDelay), kSmallChoices},
    {MPEG2_I32_FIELD(framePredDCT423), kSmallChoices},
    {MPEG2_I32_FIELD(framePredDCT424), kSmallChoices},
    {MPEG2_I32_FIELD(framePredDCT425), kSmallChoices},
    {MPEG2_I32_FIELD(videoFormat), kSmallChoices},
    {MPEG2_I32_FIELD(colorPrimaries), kSmallChoices},
    {MPEG2_I32_FIELD(writeSDE), kSmallChoices},
    {MPEG2_I32_FIELD(mquant), {-1, 0, 1, 31, 32}},
    {MPEG2_I32_FIELD(minFramePercent), {-1, 0, 100, 101}},
};
const RateField kRateFields[] = {
    {MPEG2_F64_FIELD(bitRate)},
    {MPEG2_F64_FIELD(avgBitRate)},
    {MPEG2_F64_FIELD(maxBitRate)},
    {MPEG2_F64_FIELD(minBitRate)},
};
// NaN is here because every ordered comparison with it is false, so a plain "below or above" range
// check would let it pass. 15000001 lies one above 15e6, the maximum that LimitsTest.cpp expects
// for profile 4 at level 8.
const double kRates[] = {std::nan(""), -1.0, 0.0, 192000.0, 4e6, 15e6, 15000001.0, 2e7, 1e9};

// What the edit path relies on to run the pass once where it used to run it twice: a
// record the pass has brought inside the limits goes through it again unchanged.
TEST_F(ConsistencyPass, LeavesARecordItConformedAsItIs) {
  testsupport::SyncEnvironment env;
  const MPEG2VideoSettings defaults = env.settings;
  // The fixed seed repeats the same records on each run with the same standard library, so a
  // reported round can be reached again.
  std::mt19937 random(17);
  // Returns an index from 0 to count - 1. The count must be at least 1, since 0 - 1 wraps to the
  // largest size.
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  for (int round = 0; round < 50000; ++round) {
    MPEG2VideoSettings s = defaults;
    // Most fields keep their defaults, so that the pass meets nearly valid records too.
    for (const IntegerField& f : kIntegerFields) {
      // One field in three is replaced on average, about 8 of the 24 integer fields in a round.
      if (pick(3) == 0) f.field.Write(s, f.values[pick(f.values.size())]);
    }
    for (const RateField& f : kRateFields) {
      if (pick(3) == 0) f.field.Write(s, kRates[pick(std::size(kRates))]);
    }
    // Not const, because the pass receives this variable along with the record. The second run
    // must leave both as they are.
    uint32_t tvStandard = static_cast<uint32_t>(pick(3));
    const bool withDefaults = pick(2) == 0;
    ConformRecord(s, tvStandard, withDefaults ? &defaults : nullptr);

    // Both fallbacks are tried whichever one the first run had, so a record conformed without
    // defaults must also hold when defaults are offered. The cast gives the braced list a single
    // element type, which a bare nullptr would prevent.
    for (const MPEG2VideoSettings* fallback :
         {static_cast<const MPEG2VideoSettings*>(nullptr), &defaults}) {
      // Each fallback works on its own copy of the first result, so the second try does not start
      // from what the first one left.
      MPEG2VideoSettings again = s;
      uint32_t tvAgain = tvStandard;
      ConformRecord(again, tvAgain, fallback);
      ASSERT_EQ(tvAgain, tvStandard);
      // Comparing bytes covers members missing from the tables above. It also treats a NaN as
      // equal to the same NaN, which == would not.
      ASSERT_EQ(std::memcmp(&again, &s, sizeof s), 0)
          << "round " << round << (fallback ? " with defaults" : " without defaults")
          << ": profile " << Copy(s.profile) << " level " << Copy(s.level) << " "
          << Copy(s.horizontalSize) << "x" << Copy(s.verticalSize) << " rate "
          << Copy(s.frameRateCode) << " progressive " << Copy(s.progressiveSequence);
    }
  }
}

// What a preset can hold that no property would accept gives way by one rule: a
// number above its fixed range takes the range's top, one below takes the default
// when allowed, else the bottom; of three VBR rates out of order the target holds and
// the minimum and maximum move onto it.
TEST_F(ConsistencyPass, NumbersOutsideTheirRangeAndRatesOutOfOrderGiveWay) {
  testsupport::SyncEnvironment env;
  MPEG2VideoSettings defaults = env.settings;
  // Differs from both ends of the range 1 to 31, so the case below 1 can tell the default (8) from
  // the bottom (1).
  defaults.mquant = 8;
  struct Case {
    const char* name;
    // Both functions are applied to copies of the same conformed record. A member that neither of
    // them touches must therefore come out unchanged.
    void (*given)(MPEG2VideoSettings&);
    void (*expected)(MPEG2VideoSettings&);
  };
  const Case cases[] = {
      {"MQuant above 31", [](MPEG2VideoSettings& s) { s.mquant = 99; },
       [](MPEG2VideoSettings& s) { s.mquant = 31; }},
      {"MQuant below 1", [](MPEG2VideoSettings& s) { s.mquant = 0; },
       [](MPEG2VideoSettings& s) { s.mquant = 8; }},
      {"pad percentage above 100", [](MPEG2VideoSettings& s) { s.padFramePercent = 250; },
       [](MPEG2VideoSettings& s) { s.padFramePercent = 100; }},
      {"closed GOP interval below 0", [](MPEG2VideoSettings& s) { s.closedGOPInterval = -3; },
       [](MPEG2VideoSettings& s) { s.closedGOPInterval = 0; }},
      {"minimum above target",
       [](MPEG2VideoSettings& s) {
         // The minimum comes down from 7e6 to the target of 5e6. The maximum of 8e6 is already
         // above the target and stays.
         s.minBitRate = 7e6;
         s.avgBitRate = 5e6;
         s.maxBitRate = 8e6;
       },
       [](MPEG2VideoSettings& s) {
         s.minBitRate = 5e6;
         s.avgBitRate = 5e6;
         s.maxBitRate = 8e6;
       }},
      {"target above maximum",
       [](MPEG2VideoSettings& s) {
         s.minBitRate = 1e6;
         // The target is not cut to the maximum of 8e6. The maximum rises to 9e6 instead.
         s.avgBitRate = 9e6;
         s.maxBitRate = 8e6;
       },
       [](MPEG2VideoSettings& s) {
         s.minBitRate = 1e6;
         s.avgBitRate = 9e6;
         s.maxBitRate = 9e6;
       }},
      {"all three reversed",
       [](MPEG2VideoSettings& s) {
         // Both ends move here: the minimum falls from 9e6 and the maximum rises from 2e6, so all
         // three meet at 5e6.
         s.minBitRate = 9e6;
         s.avgBitRate = 5e6;
         s.maxBitRate = 2e6;
       },
       [](MPEG2VideoSettings& s) {
         s.minBitRate = 5e6;
         s.avgBitRate = 5e6;
         s.maxBitRate = 5e6;
       }},
  };
  MPEG2VideoSettings start = defaults;
  uint32_t tvStandard = 0;
  // Conforming the starting record first means that a later difference comes from the case alone
  // and not from a correction the defaults needed anyway.
  ConformRecord(start, tvStandard, &defaults);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MPEG2VideoSettings s = start;
    c.given(s);
    MPEG2VideoSettings expected = start;
    c.expected(expected);
    ConformRecord(s, tvStandard, &defaults);
    // The single comparisons name the member that went wrong. The byte comparison at the end
    // covers the rest of the record but cannot say where it differs.
    EXPECT_EQ(Copy(s.mquant), Copy(expected.mquant));
    EXPECT_EQ(Copy(s.padFramePercent), Copy(expected.padFramePercent));
    EXPECT_EQ(Copy(s.closedGOPInterval), Copy(expected.closedGOPInterval));
    EXPECT_EQ(Copy(s.minBitRate), Copy(expected.minBitRate));
    EXPECT_EQ(Copy(s.avgBitRate), Copy(expected.avgBitRate));
    EXPECT_EQ(Copy(s.maxBitRate), Copy(expected.maxBitRate));
    EXPECT_EQ(std::memcmp(&s, &expected, sizeof s), 0);
  }
}

}  // namespace
