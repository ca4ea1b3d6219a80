// The stand-in encoder library: its defaults for both TV standards, the opaque byte
// pattern and the speed/quality level.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "mpeg2encoder/StandInEncoder.h"

namespace {

using namespace mpeg2encoder;

// The record is filled with 0xEE before the call, so a byte that setDefaults leaves alone stays
// 0xEE and can't pass for a zero default. The tests below use 0 for NTSC and 1 for PAL as
// tvStandard.
MPEG2VideoSettings Defaults(int32_t tvStandard) {
  MPEG2VideoSettings s;
  std::memset(&s, 0xEE, sizeof s);
  EXPECT_EQ(StandInEncoderFuncs().setDefaults(&s, 2, tvStandard), 0);
  return s;
}

// Copying the record into an array lets two records be compared with ==, bit for bit, padding and
// doubles included. The copy takes sizeof s bytes, so kMPEG2VideoSettingsSize must not be smaller
// than the struct.
std::array<uint8_t, kMPEG2VideoSettingsSize> BytesOf(const MPEG2VideoSettings& s) {
  std::array<uint8_t, kMPEG2VideoSettingsSize> bytes;
  std::memcpy(bytes.data(), &s, sizeof s);
  return bytes;
}

// One row ties a field's accessor to its expected value under each standard. The name is there
// only for the failure message.
struct IntDefault {
  const char* name;
  RecordField<int32_t> field;
  int32_t ntsc;
  int32_t pal;
};
// The member is named once and turned into both the label and the accessor, so the two can't drift
// apart.
#define INT_DEFAULT(field, ntsc, pal) \
  IntDefault { #field, MPEG2_I32_FIELD(field), ntsc, pal }
// The table has two uses: it gives the expected values, and it lists the fields to clear before
// the sweep for zero bytes. A new field with a non-zero default has to be added here, or that
// sweep reports its offset.
const IntDefault kIntDefaults[] = {
    INT_DEFAULT(horizontalSize, 720, 720),
    INT_DEFAULT(verticalSize, 480, 576),
    INT_DEFAULT(frameRateCode, 4, 3),
    INT_DEFAULT(dropFrame, 1, 0),
    INT_DEFAULT(nFrames, 15, 12),
    INT_DEFAULT(mFrames, 3, 3),
    INT_DEFAULT(profile, 4, 4),
    INT_DEFAULT(level, 8, 8),
    INT_DEFAULT(chromaFormat, 1, 1),
    INT_DEFAULT(aspectRatio, 2, 2),
    INT_DEFAULT(constantBitRate, 0, 0),
    INT_DEFAULT(vbvBufferSize, 112, 112),
    INT_DEFAULT(forceVBVDelay, 1, 1),
    INT_DEFAULT(progressiveSequence, 0, 0),
    INT_DEFAULT(progressiveFrame, 0, 0),
    INT_DEFAULT(topFieldFirst, 1, 1),
    INT_DEFAULT(pulldown, 0, 0),
    INT_DEFAULT(videoFormat, 2, 1),
    INT_DEFAULT(colorPrimaries, 6, 5),
    INT_DEFAULT(transferCharacteristics, 6, 5),
    INT_DEFAULT(matrixCoefficients, 6, 5),
    INT_DEFAULT(displayHorizontalSize, 720, 720),
    INT_DEFAULT(displayVerticalSize, 480, 576),
    INT_DEFAULT(writeSDE, 1, 1),
    INT_DEFAULT(intraDCPrecision, 2, 2),
    INT_DEFAULT(mquant, 8, 8),
    INT_DEFAULT(writeSeqEndCode, 1, 1),
    INT_DEFAULT(embedSVCDUserBlocks, 0, 0),
    INT_DEFAULT(minFramePercent, 25, 25),
    INT_DEFAULT(padFramePercent, 0, 0),
    INT_DEFAULT(closedGOPInterval, 0, 0),
    INT_DEFAULT(ignoreFrameInterval, 0, 0),
};
#undef INT_DEFAULT

// A single value is enough here because the rates are expected to be the same for NTSC and PAL.
struct RateDefault {
  const char* name;
  RecordField<double> field;
  double value;
};
// These are whole numbers that a double holds exactly, so the test can compare them with plain
// equality.
const RateDefault kRateDefaults[] = {
    {"bitRate", MPEG2_F64_FIELD(bitRate), 6000000.0},
    {"avgBitRate", MPEG2_F64_FIELD(avgBitRate), 6000000.0},
    {"maxBitRate", MPEG2_F64_FIELD(maxBitRate), 8000000.0},
    {"minBitRate", MPEG2_F64_FIELD(minBitRate), 0.0},
};

TEST(StandInEncoderDefaults, WriteTheDVDConfigurationOfEachStandardAndZeroElsewhere) {
  for (int32_t tv : {0, 1}) {
    SCOPED_TRACE(tv == 0 ? "NTSC" : "PAL");
    MPEG2VideoSettings s = Defaults(tv);
    for (const IntDefault& d : kIntDefaults) {
      EXPECT_EQ(d.field.Read(s), tv == 0 ? d.ntsc : d.pal) << d.name;
      // Clearing a field once it has been checked leaves non-zero bytes only where a default is
      // missing from the tables. For example, verticalSize 576 is read, compared and then written
      // back as 0.
      d.field.Write(s, 0);
    }
    for (const RateDefault& d : kRateDefaults) {
      EXPECT_EQ(d.field.Read(s), d.value) << d.name;
      d.field.Write(s, 0.0);
    }
    // With the listed fields cleared, every byte outside the opaque runs is zero.
    const auto bytes = BytesOf(s);
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
      // Opaque bytes carry a pattern rather than zero, so they are skipped here; their values are
      // compared in CarryANonZeroPatternThatDiffersBetweenNeighbours.
      if (!IsOpaqueOffset(offset)) {
        EXPECT_EQ(bytes[offset], 0) << "offset " << offset;
      }
    }
  }
}

// The second call starts from a used record with one plain field and one opaque byte altered. The
// results match only if setDefaults overwrites both kinds of byte whatever they held before.
TEST(StandInEncoderDefaults, AreTheSameEveryTime) {
  MPEG2VideoSettings first = Defaults(1);
  MPEG2VideoSettings dirty = first;
  dirty.horizontalSize = 1920;
  dirty.opaque556[3] = 0;
  ASSERT_EQ(StandInEncoderFuncs().setDefaults(&dirty, 2, 1), 0);
  EXPECT_EQ(BytesOf(dirty), BytesOf(first));
}

// Each call has one argument out of range: a standard of 2 or -1, a second argument of 1 instead
// of 2, or a null record. The tests ask only for a non-zero result, not for a particular code.
TEST(StandInEncoderDefaults, RefuseUnknownArgumentsAndLeaveTheRecord) {
  MPEG2VideoSettings s = Defaults(0);
  const auto before = BytesOf(s);
  const MPEG2EncoderFuncs& f = StandInEncoderFuncs();
  EXPECT_NE(f.setDefaults(&s, 2, 2), 0);
  EXPECT_NE(f.setDefaults(&s, 2, -1), 0);
  EXPECT_NE(f.setDefaults(&s, 1, 0), 0);
  EXPECT_NE(f.setDefaults(nullptr, 2, 0), 0);
  EXPECT_NE(f.setPerformance(nullptr, 0, 16, 0), 0);
  // One comparison at the end covers the three refused calls that were given this record, since a
  // write by any of them would still show.
  EXPECT_EQ(BytesOf(s), before);
}

// The opaque arrays of the record, as the settings header declares them.
#define RUN(member) \
  { offsetof(MPEG2VideoSettings, member), sizeof(MPEG2VideoSettings::member) }
// Each pair is a start offset and a size, worked out by the compiler from the struct itself. That
// makes the list a second source to hold IsOpaqueOffset against, and it follows the header if a
// member moves.
constexpr std::pair<std::size_t, std::size_t> kDeclaredOpaque[] = {
    RUN(opaque0),   RUN(opaque8),   RUN(opaque24),  RUN(opaque32),  RUN(opaque44),
    RUN(opaque56),  RUN(opaque80),  RUN(opaque96),  RUN(opaque120), RUN(opaque140),
    RUN(opaque388), RUN(opaque420), RUN(opaque456), RUN(opaque504), RUN(opaque512),
    RUN(opaque556), RUN(opaque813), RUN(opaque837), RUN(opaque853),
};
#undef RUN

// The named arrays are searched first, then the distance table, whose opaque bytes repeat inside
// each block and so can't be listed as single members.
bool DeclaredOpaque(std::size_t offset) {
  for (const auto& [start, size] : kDeclaredOpaque) {
    if (offset >= start && offset < start + size) return true;
  }
  const std::size_t table = offsetof(MPEG2VideoSettings, distanceTable);
  if (offset < table || offset >= table + sizeof(MPEG2VideoSettings::distanceTable)) return false;
  const std::size_t inBlock = (offset - table) % sizeof(MPEG2DistanceBlock);
  // The position is reduced to an offset inside one block, where bytes 8 to 15 and those from 24
  // on are opaque. A byte 10 into the second block gives inBlock 10 and is opaque; one 20 into it
  // gives 20 and is not.
  return (inBlock >= 8 && inBlock < 16) || inBlock >= 24;
}

// Both descriptions must agree at each offset, and the totals then pin the overall shape. Opaque
// arrays that touch count as one run, because only the step from a plain byte to an opaque one
// starts a new run.
TEST(StandInEncoderOpaqueBytes, Are536BytesIn32RunsMatchingTheRecord) {
  std::size_t bytes = 0;
  std::size_t runs = 0;
  for (std::size_t offset = 0; offset < kMPEG2VideoSettingsSize; ++offset) {
    EXPECT_EQ(IsOpaqueOffset(offset), DeclaredOpaque(offset)) << "offset " << offset;
    if (!IsOpaqueOffset(offset)) continue;
    ++bytes;
    // Offset 0 is tested first because offset - 1 would wrap round to a huge unsigned value there.
    if (offset == 0 || !IsOpaqueOffset(offset - 1)) ++runs;
  }
  EXPECT_EQ(bytes, 536u);
  EXPECT_EQ(runs, 32u);
  // The first offset past the record must already count as not opaque.
  EXPECT_FALSE(IsOpaqueOffset(kMPEG2VideoSettingsSize));
}

// A non-zero pattern can be told from cleared memory, and differing neighbours reveal bytes that
// were copied one place off. The pattern function is checked at all offsets, but the record is
// compared with it only where the byte is opaque.
TEST(StandInEncoderOpaqueBytes, CarryANonZeroPatternThatDiffersBetweenNeighbours) {
  const auto bytes = BytesOf(Defaults(0));
  for (std::size_t offset = 0; offset < kMPEG2VideoSettingsSize; ++offset) {
    EXPECT_NE(OpaqueBytePattern(offset), 0) << offset;
    if (offset > 0) {
      EXPECT_NE(OpaqueBytePattern(offset), OpaqueBytePattern(offset - 1));
    }
    if (IsOpaqueOffset(offset)) {
      EXPECT_EQ(bytes[offset], OpaqueBytePattern(offset)) << offset;
    }
  }
}

// The rows show that bit 0x100 of controlFlags is set from level 20 up and cleared below it, while
// the other bits pass through unchanged.
TEST(StandInEncoderPerformance, RecordsLevelAndModeAndSetsNoiseReductionFromLevel20) {
  struct Case {
    int32_t level;
    uint32_t flagsBefore;
    uint32_t flagsAfter;
  };
  // Levels 19 and 20 sit on either side of the threshold: 19 turns 0xffffffff into 0xfffffeff, and
  // 20 turns 0x00010020 into 0x00010120. Level 31 keeps a bit that is already set, and -5 shows
  // that a negative level counts as low.
  const Case cases[] = {
      {0, 0x00000000, 0x00000000},  {19, 0xffffffff, 0xfffffeff}, {20, 0x00010020, 0x00010120},
      {31, 0x00000100, 0x00000100}, {16, 0x00010120, 0x00010020}, {-5, 0x00000100, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    MPEG2VideoSettings s = Defaults(1);
    s.controlFlags = c.flagsBefore;
    // The snapshot is taken after controlFlags is prepared, so any later difference comes from
    // setPerformance alone.
    const auto before = BytesOf(s);
    ASSERT_EQ(StandInEncoderFuncs().setPerformance(&s, 3, c.level, 0), 0);
    EXPECT_EQ(s.controlFlags, c.flagsAfter);

    int32_t level = 0;
    int32_t mode = 0;
    // Level and mode are reached by byte offset rather than as members, and memcpy reads them
    // without relying on alignment or on a pointer of the wrong type.
    std::memcpy(&level, reinterpret_cast<const uint8_t*>(&s) + kPerformanceLevelOffset, 4);
    std::memcpy(&mode, reinterpret_cast<const uint8_t*>(&s) + kPerformanceModeOffset, 4);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(mode, 3);

    const auto after = BytesOf(s);
    for (std::size_t offset = 0; offset < after.size(); ++offset) {
      // Only the four flag bytes and the eight bytes from kPerformanceLevelOffset may change,
      // which leaves room for two 32-bit values. A write anywhere else fails with its offset.
      const bool written =
          (offset >= offsetof(MPEG2VideoSettings, controlFlags) &&
           offset < offsetof(MPEG2VideoSettings, controlFlags) + 4) ||
          (offset >= kPerformanceLevelOffset && offset < kPerformanceLevelOffset + 8);
      if (!written) {
        EXPECT_EQ(after[offset], before[offset]) << "offset " << offset;
      }
    }
  }
}

// setDefaults and setPerformance need arguments and have their own tests, so here they are only
// checked for presence. The other six are called.
TEST(StandInEncoderEntries, AllEightArePresentAndTheUnusedOnesReturnZero) {
  const MPEG2EncoderFuncs& f = StandInEncoderFuncs();
  ASSERT_NE(f.setDefaults, nullptr);
  ASSERT_NE(f.setPerformance, nullptr);
  for (MPEG2EncoderEntry entry :
       {f.entry0, f.entry1, f.entry2, f.entry3, f.encoderFunc6, f.entry7}) {
    // This has to be an ASSERT, because the next line calls through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 0);
  }
}

}  // namespace
