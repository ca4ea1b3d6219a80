/*
 * Describes the encoder settings record field by field, as text for people and as JSON, and dumps
 * its raw bytes in hex. A table of rows gives each listed field its name, offset, storage type and
 * code names; DescribeField and FieldJson switch on the type and read the record at the offset.
 * Adding a field of a known type therefore takes a row, while a new type needs a case in both
 * functions.
 */
#include "Record.h"

#include <cstdio>

#include "Text.h"

namespace mpeg2settings {

namespace {

// Code tables pair a stored number with the words shown after it. Gaps are allowed: profile 4
// prints as "4 (Main)", while 2 has no entry and prints as "2 (unknown code)".
constexpr CodeName kProfiles[] = {
    {1, "High"}, {4, "Main"}, {5, "Simple"}, {7, "4:2:2"}, {8, "Main (alias)"}};
constexpr CodeName kLevels[] = {{4, "High"}, {6, "High 1440"}, {8, "Main"}, {10, "Low"}};
// The number in the record is a code, not a rate: 3 prints as "3 (25)".
constexpr CodeName kFrameRates[] = {{1, "23.976"}, {2, "24"}, {3, "25"},    {4, "29.97"},
                                    {5, "30"},     {6, "50"}, {7, "59.94"}, {8, "60"}};
constexpr CodeName kAspects[] = {{1, "square pixels"}, {2, "4:3"}, {3, "16:9"}, {4, "2.21:1"}};
constexpr CodeName kPulldowns[] = {{0, "none"}, {1, "2:3"}, {2, "3:2"}};
constexpr CodeName kChromaFormats[] = {{1, "4:2:0"}, {2, "4:2:2"}, {3, "4:4:4"}};
constexpr CodeName kBitRateModes[] = {{0, "VBR"}, {1, "CBR"}};
constexpr CodeName kYesNo[] = {{0, "no"}, {1, "yes"}};
constexpr CodeName kDropFrame[] = {{0, "non-drop-frame"}, {1, "drop-frame"}};
constexpr CodeName kScanning[] = {{0, "interlaced"}, {1, "progressive"}};
constexpr CodeName kFieldFirst[] = {{0, "lower field first"}, {1, "upper field first"}};
// Shared by the three framePredDCT rows.
constexpr CodeName kFramePredDCT[] = {{0, "field/frame"}, {1, "frame"}};
constexpr CodeName kVBVDelay[] = {{0, "computed by the encoder"}, {1, "fixed 0xFFFF"}};
constexpr CodeName kVideoFormats[] = {{0, "component"}, {1, "PAL"}, {2, "NTSC"},
                                      {3, "SECAM"},     {4, "MAC"}, {5, "unspecified"}};
constexpr CodeName kColorPrimaries[] = {{1, "ITU-R Rec. 709"},
                                        {2, "unspecified"},
                                        {4, "ITU-R Rec. 624-4 System M"},
                                        {5, "ITU-R Rec. 624-4 System B, G"},
                                        {6, "SMPTE 170M"},
                                        {7, "SMPTE 240M"}};
constexpr CodeName kTransfer[] = {{1, "ITU-R Rec. 709"},
                                  {2, "unspecified"},
                                  {4, "ITU-R Rec. 624-4 System M"},
                                  {5, "ITU-R Rec. 624-4 System B, G"},
                                  {6, "SMPTE 170M"},
                                  {7, "SMPTE 240M"},
                                  {8, "linear"}};
constexpr CodeName kMatrix[] = {
    {1, "ITU-R Rec. 709"}, {2, "unspecified"}, {4, "FCC"}, {5, "ITU-R Rec. 624-4 System B, G"},
    {6, "SMPTE 170M"},     {7, "SMPTE 240M"}};
constexpr CodeName kDCPrecision[] = {{0, "8 bits"}, {1, "9 bits"}, {2, "10 bits"}, {3, "11 bits"}};
// Bits of controlFlags that the plug-in owns (code = bit mask).
constexpr CodeName kControlBits[] = {
    {mpeg2::kControlFlagAutoGOP, "automatic GOP placement"},
    {mpeg2::kControlFlagNoiseReduction, "noise reduction"},
    {mpeg2::kControlFlagAutoGOPCompanion, "automatic GOP companion"}};
// options460and461: bit 0 is property 461, bits 1..7 property 460.
constexpr CodeName kOptions460461Bits[] = {{1, "property 461 set"}};

// Name and offset come from the same token, so they cannot drift apart. The type is not checked
// against the member: a wrong one compiles and reads the wrong bytes. The codes argument may be {}
// for a field shown as a bare number.
#define FIELD(name, type, codes) \
  { #name, offsetof(MPEG2VideoSettings, name), FieldType::type, codes }

// RecordFields hands the rows out in this order, so moving a row changes the order its users see.
// For kInt32 the codes are compared as whole values; for kBits32 and kByte they are bit masks.
const RecordFieldRow kFields[] = {
    FIELD(pulldown, kInt32, kPulldowns),
    FIELD(nFrames, kInt32, {}),
    FIELD(mFrames, kInt32, {}),
    FIELD(dropFrame, kInt32, kDropFrame),
    FIELD(closedGOPInterval, kInt32, {}),
    FIELD(ignoreFrameInterval, kInt32, {}),
    FIELD(controlFlags, kBits32, kControlBits),
    FIELD(aspectRatio, kInt32, kAspects),
    FIELD(frameRateCode, kInt32, kFrameRates),
    FIELD(bitRate, kBitRate, {}),
    FIELD(maxBitRate, kBitRate, {}),
    FIELD(vbvBufferSize, kInt32, {}),
    FIELD(constantBitRate, kInt32, kBitRateModes),
    FIELD(mquant, kInt32, {}),
    FIELD(writeSeqEndCode, kInt32, kYesNo),
    FIELD(profile, kInt32, kProfiles),
    FIELD(level, kInt32, kLevels),
    FIELD(progressiveSequence, kInt32, kScanning),
    FIELD(chromaFormat, kInt32, kChromaFormats),
    FIELD(option452, kInt32, {}),
    FIELD(option453, kInt32, {}),
    FIELD(distanceTable, kDistanceTable, {}),
    FIELD(videoFormat, kInt32, kVideoFormats),
    FIELD(colorPrimaries, kInt32, kColorPrimaries),
    FIELD(transferCharacteristics, kInt32, kTransfer),
    FIELD(matrixCoefficients, kInt32, kMatrix),
    FIELD(displayHorizontalSize, kInt32, {}),
    FIELD(displayVerticalSize, kInt32, {}),
    FIELD(writeSDE, kInt32, kYesNo),
    FIELD(intraDCPrecision, kInt32, kDCPrecision),
    FIELD(topFieldFirst, kInt32, kFieldFirst),
    FIELD(framePredDCT423, kInt32, kFramePredDCT),
    FIELD(framePredDCT425, kInt32, kFramePredDCT),
    FIELD(framePredDCT424, kInt32, kFramePredDCT),
    FIELD(choice427, kInt32, {}),
    FIELD(choice429, kInt32, {}),
    FIELD(choice428, kInt32, {}),
    FIELD(choice419, kInt32, {}),
    FIELD(choice421, kInt32, {}),
    FIELD(choice420, kInt32, {}),
    FIELD(choice431, kInt32, {}),
    FIELD(choice433, kInt32, {}),
    FIELD(choice432, kInt32, {}),
    FIELD(progressiveFrame, kInt32, kScanning),
    FIELD(forceVBVDelay, kInt32, kVBVDelay),
    FIELD(minFramePercent, kInt32, {}),
    FIELD(padFramePercent, kInt32, {}),
    FIELD(options460and461, kByte, kOptions460461Bits),
    FIELD(embedSVCDUserBlocks, kInt32, kYesNo),
    FIELD(avgBitRate, kBitRate, {}),
    FIELD(minBitRate, kBitRate, {}),
    FIELD(option413, kInt32, {}),
    FIELD(option414, kInt32, {}),
    FIELD(horizontalSize, kInt32, {}),
    FIELD(verticalSize, kInt32, {}),
};

#undef FIELD

// T has to match the width and kind of the member at the offset; the switch on the row's type in
// the callers is what ensures it.
template <typename T>
T Read(const MPEG2VideoSettings& record, std::size_t offset) {
  return RecordField<T>{offset}.Read(record);
}

// Takes the first entry that matches. An empty table adds nothing, since the number has no names,
// whereas a table without a match says so.
std::string CodeMeaning(std::span<const CodeName> codes, int64_t value) {
  for (const auto& c : codes) {
    if (c.code == value) return " (" + std::string(c.name) + ")";
  }
  return codes.empty() ? "" : " (unknown code)";
}

// Names the set bits that the table knows. Other bits are not mentioned, but remain visible in the
// number printed before the text: with the table for options460and461, 5 gives "5 (property 461
// set)" and 4 gives a plain "4".
std::string BitsMeaning(std::span<const CodeName> bits, uint32_t value) {
  std::string names;
  for (const auto& b : bits) {
    if ((value & static_cast<uint32_t>(b.code)) != 0)
      names += (names.empty() ? "" : ", ") + std::string(b.name);
  }
  return names.empty() ? "" : " (" + names + ")";
}

// Derived from the struct, so a table with more or fewer blocks needs no change in the loops
// below.
constexpr int kDistanceBlocks =
    sizeof(MPEG2VideoSettings::distanceTable) / sizeof(MPEG2DistanceBlock);

// Block must be below kDistanceBlocks and word from 0 to 3, as the loops in both output functions
// keep them.
int32_t DistanceWord(const MPEG2VideoSettings& record, int block, int word) {
  return Read<int32_t>(record, DistanceTableOffset(block, word));
}

}  // namespace

std::span<const RecordFieldRow> RecordFields() { return kFields; }

std::string DescribeField(const RecordFieldRow& row, const MPEG2VideoSettings& record) {
  // The cases return directly; the empty result at the end is reached just for a value outside the
  // enum.
  switch (row.type) {
    case FieldType::kInt32: {
      const int32_t v = Read<int32_t>(record, row.offset);
      return std::to_string(v) + CodeMeaning(row.codes, v);
    }
    case FieldType::kBits32: {
      const uint32_t v = Read<uint32_t>(record, row.offset);
      char hex[16];
      // Needs 11 characters: the prefix, eight digits and the terminating zero. The value is read
      // as unsigned, as the format expects.
      std::snprintf(hex, sizeof hex, "0x%08x", v);
      return hex + BitsMeaning(row.codes, v);
    }
    case FieldType::kFloat64:
      return NumberText(Read<double>(record, row.offset));
    case FieldType::kBitRate: {
      const double v = Read<double>(record, row.offset);
      // The record stores bits per second, so 8000000 divided by 1e6 is shown as 8 Mbps beside the
      // stored number.
      return NumberText(v) + " (" + NumberText(v / 1e6) + " Mbps)";
    }
    case FieldType::kByte: {
      const uint8_t v = Read<uint8_t>(record, row.offset);
      // to_string promotes the byte to int, so it prints as a number and not as a character.
      return std::to_string(v) + BitsMeaning(row.codes, v);
    }
    case FieldType::kDistanceTable: {
      std::string text;
      for (int block = 0; block < kDistanceBlocks; ++block) {
        // Blocks are separated by a space and so are the words in them, which gives "[a b c d] [e
        // f g h]" and so on, on one line.
        text += block == 0 ? "[" : " [";
        for (int word = 0; word < 4; ++word) {
          text += (word == 0 ? "" : " ") + std::to_string(DistanceWord(record, block, word));
        }
        text += "]";
      }
      return text;
    }
  }
  return {};
}

// Gives the stored values without the words that DescribeField adds, and bit rates stay in bits
// per second, so a script gets plain numbers.
nlohmann::ordered_json FieldJson(const RecordFieldRow& row, const MPEG2VideoSettings& record) {
  switch (row.type) {
    case FieldType::kInt32:
      return Read<int32_t>(record, row.offset);
    case FieldType::kBits32:
      // Unsigned, so a set top bit does not turn the flags into a negative number.
      return Read<uint32_t>(record, row.offset);
    case FieldType::kFloat64:
    case FieldType::kBitRate:
      return Read<double>(record, row.offset);
    case FieldType::kByte:
      return Read<uint8_t>(record, row.offset);
    case FieldType::kDistanceTable: {
      // Nested arrays, one for each block with its four words, in the order in which the text form
      // prints them.
      auto blocks = nlohmann::ordered_json::array();
      for (int block = 0; block < kDistanceBlocks; ++block) {
        auto words = nlohmann::ordered_json::array();
        for (int word = 0; word < 4; ++word) words.push_back(DistanceWord(record, block, word));
        blocks.push_back(words);
      }
      return blocks;
    }
  }
  return nullptr;
}

std::string RecordHex(const MPEG2VideoSettings& record) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Viewing an object as unsigned char is permitted by the language. The type also matters for the
  // index below: with a signed char, a byte from 0x80 up would give a negative one.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::string hex;
  hex.reserve(2 * kMPEG2VideoSettingsSize);
  // Walks the bytes in memory order, so a multi-byte number appears in the machine's byte order: a
  // 32-bit 3 on a little-endian machine reads "03000000".
  for (std::size_t i = 0; i < kMPEG2VideoSettingsSize; ++i) {
    // High half first, as hex is read: 0xA7 gives "a" from the shift and "7" from the mask.
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace mpeg2settings
