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

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The layout is fixed by the encoder library; the build must fail if a field moves.
#define MPEG2_FIELD_AT(field, offset) \
  static_assert(offsetof(MPEG2VideoSettings, field) == (offset), #field " moved")
MPEG2_FIELD_AT(pulldown, 4);
MPEG2_FIELD_AT(nFrames, 12);
MPEG2_FIELD_AT(mFrames, 16);
MPEG2_FIELD_AT(dropFrame, 20);
MPEG2_FIELD_AT(closedGOPInterval, 28);
MPEG2_FIELD_AT(ignoreFrameInterval, 36);
MPEG2_FIELD_AT(controlFlags, 40);
MPEG2_FIELD_AT(aspectRatio, 48);
MPEG2_FIELD_AT(frameRateCode, 52);
MPEG2_FIELD_AT(bitRate, 64);
MPEG2_FIELD_AT(maxBitRate, 72);
MPEG2_FIELD_AT(vbvBufferSize, 84);
MPEG2_FIELD_AT(constantBitRate, 88);
MPEG2_FIELD_AT(mquant, 92);
MPEG2_FIELD_AT(writeSeqEndCode, 100);
MPEG2_FIELD_AT(profile, 104);
MPEG2_FIELD_AT(level, 108);
MPEG2_FIELD_AT(progressiveSequence, 112);
MPEG2_FIELD_AT(chromaFormat, 116);
MPEG2_FIELD_AT(option452, 132);
MPEG2_FIELD_AT(option453, 136);
MPEG2_FIELD_AT(distanceTable, 164);
MPEG2_FIELD_AT(videoFormat, 392);
MPEG2_FIELD_AT(colorPrimaries, 396);
MPEG2_FIELD_AT(transferCharacteristics, 400);
MPEG2_FIELD_AT(matrixCoefficients, 404);
MPEG2_FIELD_AT(displayHorizontalSize, 408);
MPEG2_FIELD_AT(displayVerticalSize, 412);
MPEG2_FIELD_AT(writeSDE, 416);
MPEG2_FIELD_AT(intraDCPrecision, 436);
MPEG2_FIELD_AT(topFieldFirst, 440);
MPEG2_FIELD_AT(framePredDCT423, 444);
MPEG2_FIELD_AT(framePredDCT425, 448);
MPEG2_FIELD_AT(framePredDCT424, 452);
MPEG2_FIELD_AT(choice427, 468);
MPEG2_FIELD_AT(choice429, 472);
MPEG2_FIELD_AT(choice428, 476);
MPEG2_FIELD_AT(choice419, 480);
MPEG2_FIELD_AT(choice421, 484);
MPEG2_FIELD_AT(choice420, 488);
MPEG2_FIELD_AT(choice431, 492);
MPEG2_FIELD_AT(choice433, 496);
MPEG2_FIELD_AT(choice432, 500);
MPEG2_FIELD_AT(progressiveFrame, 508);
MPEG2_FIELD_AT(forceVBVDelay, 544);
MPEG2_FIELD_AT(minFramePercent, 548);
MPEG2_FIELD_AT(padFramePercent, 552);
MPEG2_FIELD_AT(options460and461, 812);
MPEG2_FIELD_AT(embedSVCDUserBlocks, 817);
MPEG2_FIELD_AT(avgBitRate, 821);
MPEG2_FIELD_AT(minBitRate, 829);
MPEG2_FIELD_AT(option413, 845);
MPEG2_FIELD_AT(option414, 849);
MPEG2_FIELD_AT(horizontalSize, 869);
MPEG2_FIELD_AT(verticalSize, 873);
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

// Bits of controlFlags that the module owns; the rest are the encoder library's.
constexpr uint32_t kControlFlagAutoGOP = 0x20;              // automatic GOP placement
constexpr uint32_t kControlFlagAutoGOPCompanion = 0x10000;  // set together with 0x20
constexpr uint32_t kControlFlagNoiseReduction = 0x100;      // 1 Reduction, 0 Sensitivity

}  // namespace mpeg2
