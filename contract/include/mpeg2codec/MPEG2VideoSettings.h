// The encoder library's settings record: one packed block of exactly 877 bytes.
//
// The layout is the encoder library's, not ours: every named field sits at a fixed
// offset (several of them odd), numbers are little-endian, and the bytes between the
// named fields belong to the library. The module reads and writes only the named
// fields and carries every opaque byte through each copy unchanged.
//
// Access rule: the struct is packed, so never take the address of, or bind a
// reference to, one of its fields. Read and write fields by name (the compiler emits
// unaligned-safe accesses), or through RecordField<T> / ReadField / WriteField below,
// which copy bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#pragma pack(push, 1)

// One of the seven blocks of the picture-distance table. Words a, b, c and d belong
// to the four families of distance-table properties; the two runs of 8 bytes are the
// library's.
struct MPEG2DistanceBlock {
  int32_t a;           // +0
  int32_t b;           // +4
  uint8_t opaqueA[8];  // +8
  int32_t c;           // +16
  int32_t d;           // +20
  uint8_t opaqueB[8];  // +24
};

struct MPEG2VideoSettings {
  uint8_t opaque0[4];
  int32_t pulldown;  // 0 none, 1 = 2:3, 2 = 3:2
  uint8_t opaque8[4];
  int32_t nFrames;    // N, distance between I frames
  int32_t mFrames;    // M, distance between anchor frames
  int32_t dropFrame;  // 1 drop-frame time code
  uint8_t opaque24[4];
  int32_t closedGOPInterval;
  uint8_t opaque32[4];
  int32_t ignoreFrameInterval;
  uint32_t controlFlags;  // see kControlFlag...
  uint8_t opaque44[4];
  int32_t aspectRatio;    // MPEG-2 aspect_ratio_information
  int32_t frameRateCode;  // MPEG-2 frame_rate_code 1..8
  uint8_t opaque56[8];
  double bitRate;     // CBR rate, bits per second
  double maxBitRate;  // VBR maximum, bits per second
  uint8_t opaque80[4];
  int32_t vbvBufferSize;    // units of 16 384 bits
  int32_t constantBitRate;  // 1 CBR, 0 VBR
  int32_t mquant;
  uint8_t opaque96[4];
  int32_t writeSeqEndCode;
  int32_t profile;
  int32_t level;
  int32_t progressiveSequence;
  int32_t chromaFormat;
  uint8_t opaque120[12];
  int32_t option452;
  int32_t option453;
  uint8_t opaque140[24];
  MPEG2DistanceBlock distanceTable[7];
  uint8_t opaque388[4];
  int32_t videoFormat;
  int32_t colorPrimaries;
  int32_t transferCharacteristics;
  int32_t matrixCoefficients;
  int32_t displayHorizontalSize;
  int32_t displayVerticalSize;
  int32_t writeSDE;
  uint8_t opaque420[16];
  int32_t intraDCPrecision;  // 0 = 8 bits .. 3 = 11 bits
  int32_t topFieldFirst;
  int32_t framePredDCT423;
  int32_t framePredDCT425;
  int32_t framePredDCT424;
  uint8_t opaque456[12];
  int32_t choice427;
  int32_t choice429;
  int32_t choice428;
  int32_t choice419;
  int32_t choice421;
  int32_t choice420;
  int32_t choice431;
  int32_t choice433;
  int32_t choice432;
  uint8_t opaque504[4];
  int32_t progressiveFrame;
  uint8_t opaque512[32];
  int32_t forceVBVDelay;
  int32_t minFramePercent;
  int32_t padFramePercent;
  uint8_t opaque556[256];
  uint8_t options460and461;  // bit 0: property 461; bits 1..7: property 460
  uint8_t opaque813[4];
  int32_t embedSVCDUserBlocks;
  double avgBitRate;  // VBR target, bits per second
  double minBitRate;  // VBR minimum, bits per second
  uint8_t opaque837[8];
  int32_t option413;
  int32_t option414;
  uint8_t opaque853[16];
  int32_t horizontalSize;
  int32_t verticalSize;
};

#pragma pack(pop)

constexpr std::size_t kMPEG2VideoSettingsSize = 877;

static_assert(sizeof(MPEG2DistanceBlock) == 32);
static_assert(sizeof(MPEG2VideoSettings) == kMPEG2VideoSettingsSize);

// Every named field, once: name, offset, how its bytes read and the names of its
// codes (declared with the code values below). The build fails if a field moves, and
// kRecordFields below is the same list as data for code driven by tables of fields.
// clang-format off
#define MPEG2_RECORD_FIELDS(X)                            \
  X(pulldown, 4, kInt32, kPulldownNames)                  \
  X(nFrames, 12, kInt32, kNoNames)                        \
  X(mFrames, 16, kInt32, kNoNames)                        \
  X(dropFrame, 20, kInt32, kDropFrameNames)               \
  X(closedGOPInterval, 28, kInt32, kNoNames)              \
  X(ignoreFrameInterval, 36, kInt32, kNoNames)            \
  X(controlFlags, 40, kBits32, kControlFlagNames)         \
  X(aspectRatio, 48, kInt32, kAspectNames)                \
  X(frameRateCode, 52, kInt32, kFrameRateNames)           \
  X(bitRate, 64, kBitRate, kNoNames)                      \
  X(maxBitRate, 72, kBitRate, kNoNames)                   \
  X(vbvBufferSize, 84, kInt32, kNoNames)                  \
  X(constantBitRate, 88, kInt32, kBitRateModeNames)       \
  X(mquant, 92, kInt32, kNoNames)                         \
  X(writeSeqEndCode, 100, kInt32, kYesNoNames)            \
  X(profile, 104, kInt32, kProfileNames)                  \
  X(level, 108, kInt32, kLevelNames)                      \
  X(progressiveSequence, 112, kInt32, kScanningNames)     \
  X(chromaFormat, 116, kInt32, kChromaFormatNames)        \
  X(option452, 132, kInt32, kNoNames)                     \
  X(option453, 136, kInt32, kNoNames)                     \
  X(distanceTable, 164, kDistanceTable, kNoNames)         \
  X(videoFormat, 392, kInt32, kVideoFormatNames)          \
  X(colorPrimaries, 396, kInt32, kColorPrimariesNames)    \
  X(transferCharacteristics, 400, kInt32, kTransferNames) \
  X(matrixCoefficients, 404, kInt32, kMatrixNames)        \
  X(displayHorizontalSize, 408, kInt32, kNoNames)         \
  X(displayVerticalSize, 412, kInt32, kNoNames)           \
  X(writeSDE, 416, kInt32, kYesNoNames)                   \
  X(intraDCPrecision, 436, kInt32, kDCPrecisionNames)     \
  X(topFieldFirst, 440, kInt32, kFieldFirstNames)         \
  X(framePredDCT423, 444, kInt32, kFramePredDCTNames)     \
  X(framePredDCT425, 448, kInt32, kFramePredDCTNames)     \
  X(framePredDCT424, 452, kInt32, kFramePredDCTNames)     \
  X(choice427, 468, kInt32, kNoNames)                     \
  X(choice429, 472, kInt32, kNoNames)                     \
  X(choice428, 476, kInt32, kNoNames)                     \
  X(choice419, 480, kInt32, kNoNames)                     \
  X(choice421, 484, kInt32, kNoNames)                     \
  X(choice420, 488, kInt32, kNoNames)                     \
  X(choice431, 492, kInt32, kNoNames)                     \
  X(choice433, 496, kInt32, kNoNames)                     \
  X(choice432, 500, kInt32, kNoNames)                     \
  X(progressiveFrame, 508, kInt32, kScanningNames)        \
  X(forceVBVDelay, 544, kInt32, kVBVDelayNames)           \
  X(minFramePercent, 548, kInt32, kNoNames)               \
  X(padFramePercent, 552, kInt32, kNoNames)               \
  X(options460and461, 812, kBits8, kOptions460461Names)   \
  X(embedSVCDUserBlocks, 817, kInt32, kYesNoNames)        \
  X(avgBitRate, 821, kBitRate, kNoNames)                  \
  X(minBitRate, 829, kBitRate, kNoNames)                  \
  X(option413, 845, kInt32, kNoNames)                     \
  X(option414, 849, kInt32, kNoNames)                     \
  X(horizontalSize, 869, kInt32, kNoNames)                \
  X(verticalSize, 873, kInt32, kNoNames)
// clang-format on

#define MPEG2_FIELD_AT(field, offset, type, codes) \
  static_assert(offsetof(MPEG2VideoSettings, field) == (offset), #field " moved");
MPEG2_RECORD_FIELDS(MPEG2_FIELD_AT)
#undef MPEG2_FIELD_AT

// A named field addressed by offset, for code that is driven by tables of fields
// (one synchronizer serving several fields, the saved fields of a re-default).
template <typename T>
struct RecordField {
  std::size_t offset;

  T Read(const MPEG2VideoSettings& s) const {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&s) + offset, sizeof v);
    return v;
  }
  void Write(MPEG2VideoSettings& s, T v) const {
    std::memcpy(reinterpret_cast<unsigned char*>(&s) + offset, &v, sizeof v);
  }
};

#define MPEG2_I32_FIELD(name) (RecordField<int32_t>{offsetof(MPEG2VideoSettings, name)})
#define MPEG2_F64_FIELD(name) (RecordField<double>{offsetof(MPEG2VideoSettings, name)})

// Offset of word `word` (0 = a, 1 = b, 2 = c, 3 = d) of distance-table block k.
constexpr std::size_t DistanceTableOffset(int block, int word) {
  constexpr std::size_t kWordOffsets[4] = {0, 4, 16, 20};
  return offsetof(MPEG2VideoSettings, distanceTable) + 32 * static_cast<std::size_t>(block) +
         kWordOffsets[word];
}

// ---- Code values of the record -------------------------------------------------

namespace mpeg2 {

enum Profile : int32_t {
  kProfileHigh = 1,
  kProfileMain = 4,
  kProfileSimple = 5,
  kProfile422 = 7,
  kProfileMainAlias = 8,  // treated as Main by the level, bitrate and VBV rules
};

enum Level : int32_t {
  kLevelHigh = 4,
  kLevelHigh1440 = 6,
  kLevelMain = 8,
  kLevelLow = 10,
};

enum FrameRateCode : int32_t {
  kFrameRate23976 = 1,
  kFrameRate24 = 2,
  kFrameRate25 = 3,
  kFrameRate2997 = 4,
  kFrameRate30 = 5,
  kFrameRate50 = 6,
  kFrameRate5994 = 7,
  kFrameRate60 = 8,
};

enum AspectRatio : int32_t {
  kAspectSquare = 1,
  kAspect4x3 = 2,
  kAspect16x9 = 3,
  kAspect221x1 = 4,
};

enum Pulldown : int32_t {
  kPulldownNone = 0,
  kPulldown23 = 1,
  kPulldown32 = 2,
};

enum TVStandard : uint32_t {
  kTVStandardNTSC = 0,
  kTVStandardPAL = 1,
};

enum ChromaFormat : int32_t {
  kChroma420 = 1,
  kChroma422 = 2,
};

enum IntraDCPrecision : int32_t {
  kIntraDC8Bits = 0,
  kIntraDC9Bits = 1,
  kIntraDC10Bits = 2,
  kIntraDC11Bits = 3,  // High profile only
};

// Bits of controlFlags that the module owns; the rest are the encoder library's.
constexpr uint32_t kControlFlagAutoGOP = 0x20;              // automatic GOP placement
constexpr uint32_t kControlFlagAutoGOPCompanion = 0x10000;  // set together with 0x20
constexpr uint32_t kControlFlagNoiseReduction = 0x100;      // 1 Reduction, 0 Sensitivity

// ---- Names of the codes, and the table of named fields ------------------------

// What a code (or, for a word of flag bits, a bit mask) means, for people.
struct CodeName {
  int64_t code;
  std::string_view name;
};

inline constexpr CodeName kNoNames[] = {{0, {}}};  // a field whose values are plain numbers
inline constexpr CodeName kProfileNames[] = {{kProfileHigh, "High"},
                                             {kProfileMain, "Main"},
                                             {kProfileSimple, "Simple"},
                                             {kProfile422, "4:2:2"},
                                             {kProfileMainAlias, "Main (alias)"}};
inline constexpr CodeName kLevelNames[] = {
    {kLevelHigh, "High"}, {kLevelHigh1440, "High 1440"}, {kLevelMain, "Main"}, {kLevelLow, "Low"}};
inline constexpr CodeName kPulldownNames[] = {
    {kPulldownNone, "none"}, {kPulldown23, "2:3"}, {kPulldown32, "3:2"}};
inline constexpr CodeName kChromaFormatNames[] = {
    {kChroma420, "4:2:0"}, {kChroma422, "4:2:2"}, {3, "4:4:4"}};
inline constexpr CodeName kBitRateModeNames[] = {{0, "VBR"}, {1, "CBR"}};
inline constexpr CodeName kYesNoNames[] = {{0, "no"}, {1, "yes"}};
inline constexpr CodeName kDropFrameNames[] = {{0, "non-drop-frame"}, {1, "drop-frame"}};
inline constexpr CodeName kScanningNames[] = {{0, "interlaced"}, {1, "progressive"}};
inline constexpr CodeName kFieldFirstNames[] = {{0, "lower field first"}, {1, "upper field first"}};
inline constexpr CodeName kFramePredDCTNames[] = {{0, "field/frame"}, {1, "frame"}};
inline constexpr CodeName kVBVDelayNames[] = {{0, "computed by the encoder"}, {1, "fixed 0xFFFF"}};
inline constexpr CodeName kVideoFormatNames[] = {{0, "component"}, {1, "PAL"}, {2, "NTSC"},
                                                 {3, "SECAM"},     {4, "MAC"}, {5, "unspecified"}};
inline constexpr CodeName kColorPrimariesNames[] = {{1, "ITU-R Rec. 709"},
                                                    {2, "unspecified"},
                                                    {4, "ITU-R Rec. 624-4 System M"},
                                                    {5, "ITU-R Rec. 624-4 System B, G"},
                                                    {6, "SMPTE 170M"},
                                                    {7, "SMPTE 240M"}};
inline constexpr CodeName kTransferNames[] = {{1, "ITU-R Rec. 709"},
                                              {2, "unspecified"},
                                              {4, "ITU-R Rec. 624-4 System M"},
                                              {5, "ITU-R Rec. 624-4 System B, G"},
                                              {6, "SMPTE 170M"},
                                              {7, "SMPTE 240M"},
                                              {8, "linear"}};
inline constexpr CodeName kMatrixNames[] = {
    {1, "ITU-R Rec. 709"}, {2, "unspecified"}, {4, "FCC"}, {5, "ITU-R Rec. 624-4 System B, G"},
    {6, "SMPTE 170M"},     {7, "SMPTE 240M"}};
inline constexpr CodeName kDCPrecisionNames[] = {
    {0, "8 bits"}, {1, "9 bits"}, {2, "10 bits"}, {3, "11 bits"}};
// Bits of controlFlags that the module owns (code = bit mask).
inline constexpr CodeName kControlFlagNames[] = {
    {kControlFlagAutoGOP, "automatic GOP placement"},
    {kControlFlagNoiseReduction, "noise reduction"},
    {kControlFlagAutoGOPCompanion, "automatic GOP companion"}};
// options460and461: bit 0 is property 461, bits 1..7 property 460.
inline constexpr CodeName kOptions460461Names[] = {{1, "property 461 set"}};

// A code that stands for a ratio: frames per second, or a display shape.
struct CodeRatio {
  int32_t code;
  int num;
  int den;
  std::string_view name;
};

template <std::size_t N>
constexpr std::array<CodeName, N> NamesOf(const CodeRatio (&ratios)[N]) {
  std::array<CodeName, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = {ratios[i].code, ratios[i].name};
  return names;
}

// The eight frame rates, num / den frames per second.
inline constexpr CodeRatio kFrameRates[] = {{kFrameRate23976, 24000, 1001, "23.976"},
                                            {kFrameRate24, 24, 1, "24"},
                                            {kFrameRate25, 25, 1, "25"},
                                            {kFrameRate2997, 30000, 1001, "29.97"},
                                            {kFrameRate30, 30, 1, "30"},
                                            {kFrameRate50, 50, 1, "50"},
                                            {kFrameRate5994, 60000, 1001, "59.94"},
                                            {kFrameRate60, 60, 1, "60"}};
inline constexpr auto kFrameRateNames = NamesOf(kFrameRates);

// The display shape num : den of each aspect_ratio_information code; square pixels
// have none (0 : 0).
inline constexpr CodeRatio kAspects[] = {{kAspectSquare, 0, 0, "square pixels"},
                                         {kAspect4x3, 4, 3, "4:3"},
                                         {kAspect16x9, 16, 9, "16:9"},
                                         {kAspect221x1, 221, 100, "2.21:1"}};
inline constexpr auto kAspectNames = NamesOf(kAspects);

// The name of `code` in `names`, or empty for a code that has none.
constexpr std::string_view NameOfCode(std::span<const CodeName> names, int64_t code) {
  for (const CodeName& n : names) {
    if (n.code == code && !n.name.empty()) return n.name;
  }
  return {};
}

enum class RecordFieldType : uint8_t {
  kInt32,
  kBits32,         // a uint32 word of flag bits; the code names name bits
  kBitRate,        // a double in bits per second
  kBits8,          // a byte of flag bits
  kDistanceTable,  // 7 blocks of the four words a, b, c, d
};

constexpr std::size_t SizeOf(RecordFieldType type) {
  switch (type) {
    case RecordFieldType::kInt32:
    case RecordFieldType::kBits32:
      return 4;
    case RecordFieldType::kBitRate:
      return 8;
    case RecordFieldType::kBits8:
      return 1;
    case RecordFieldType::kDistanceTable:
      return sizeof(MPEG2VideoSettings::distanceTable);
  }
  return 0;
}

struct RecordFieldInfo {
  std::string_view name;
  std::size_t offset;
  RecordFieldType type;
  std::span<const CodeName> codes;  // meaning of codes (or of bits); empty for plain numbers
};

// A field's code names as a list; kNoNames gives an empty one.
constexpr std::span<const CodeName> CodesOf(std::span<const CodeName> names) {
  return names[0].name.empty() ? std::span<const CodeName>() : names;
}

// The named fields in record order.
inline constexpr RecordFieldInfo kRecordFields[] = {
#define MPEG2_FIELD_ROW(field, offset, type, codes) \
  {#field, offset, RecordFieldType::type, CodesOf(codes)},
    MPEG2_RECORD_FIELDS(MPEG2_FIELD_ROW)
#undef MPEG2_FIELD_ROW
};

#define MPEG2_FIELD_SIZE(field, offset, type, codes)                                \
  static_assert(sizeof(MPEG2VideoSettings::field) == SizeOf(RecordFieldType::type), \
                #field " is not of its declared type");
MPEG2_RECORD_FIELDS(MPEG2_FIELD_SIZE)
#undef MPEG2_FIELD_SIZE

// Reached only for a name that is no field, which makes the build fail (it is not
// constexpr); no exception, so that hosts built without them can read this header.
inline void NoRecordFieldHasThisName() {}

// The named field called `name`, found while compiling; a name that is no field
// fails the build.
consteval RecordFieldInfo RecordFieldNamed(std::string_view name) {
  for (const RecordFieldInfo& f : kRecordFields) {
    if (f.name == name) return f;
  }
  NoRecordFieldHasThisName();
  return {};
}

}  // namespace mpeg2
