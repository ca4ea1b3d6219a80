// The record is the encoder library's layout: fields must neither move nor overlap.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace {

// A double whose eight bytes are all non-zero.
double AllBytesSet() {
  double d;
  const uint64_t bits = 0x3FF1111111111111ull;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::array<uint8_t, 877> Bytes(const MPEG2VideoSettings& s) {
  std::array<uint8_t, 877> b{};
  std::memcpy(b.data(), &s, b.size());
  return b;
}

// Writing one field changes exactly its own bytes, at its own offset.
struct FieldWrite {
  const char* name;
  std::size_t offset;
  std::size_t size;
  void (*write)(MPEG2VideoSettings&);
};

const FieldWrite kWrites[] = {
    {"embedSVCDUserBlocks", 817, 4, [](MPEG2VideoSettings& s) { s.embedSVCDUserBlocks = -1; }},
    {"avgBitRate", 821, 8, [](MPEG2VideoSettings& s) { s.avgBitRate = AllBytesSet(); }},
    {"minBitRate", 829, 8, [](MPEG2VideoSettings& s) { s.minBitRate = AllBytesSet(); }},
    {"option413", 845, 4, [](MPEG2VideoSettings& s) { s.option413 = -1; }},
    {"option414", 849, 4, [](MPEG2VideoSettings& s) { s.option414 = -1; }},
    {"horizontalSize", 869, 4, [](MPEG2VideoSettings& s) { s.horizontalSize = -1; }},
    {"verticalSize", 873, 4, [](MPEG2VideoSettings& s) { s.verticalSize = -1; }},
    {"options460and461", 812, 1, [](MPEG2VideoSettings& s) { s.options460and461 = 0xff; }},
    {"distanceTable[6].d", 376, 4, [](MPEG2VideoSettings& s) { s.distanceTable[6].d = -1; }},
};

TEST(SettingsRecord, WritingAFieldTouchesExactlyItsOwnBytes) {
  for (const FieldWrite& w : kWrites) {
    MPEG2VideoSettings s;
    std::memset(&s, 0, sizeof s);
    w.write(s);
    const auto b = Bytes(s);
    for (std::size_t i = 0; i < b.size(); ++i) {
      const bool inside = i >= w.offset && i < w.offset + w.size;
      EXPECT_EQ(b[i] != 0, inside) << w.name << " byte " << i;
    }
  }
}

TEST(SettingsRecord, RecordFieldReadsAndWritesUnalignedFields) {
  MPEG2VideoSettings s;
  std::memset(&s, 0, sizeof s);
  MPEG2_F64_FIELD(avgBitRate).Write(s, 4.5e6);
  MPEG2_I32_FIELD(verticalSize).Write(s, 0x01020304);
  const double average = s.avgBitRate;
  EXPECT_EQ(average, 4.5e6);
  EXPECT_EQ(MPEG2_I32_FIELD(verticalSize).Read(s), 0x01020304);
  EXPECT_EQ(Bytes(s)[873], 0x04);  // little-endian, and the last field ends at the last byte
  EXPECT_EQ(Bytes(s)[876], 0x01);
}

TEST(SettingsRecord, DistanceTableWordsSitAtTheirBlockOffsets) {
  EXPECT_EQ(DistanceTableOffset(0, 0), 164u);
  EXPECT_EQ(DistanceTableOffset(2, 2), 244u);
  EXPECT_EQ(DistanceTableOffset(6, 3), 376u);
}

}  // namespace
