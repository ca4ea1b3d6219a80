// Identifiers of every property the module creates or understands, and a table of
// their constant names (for hosts and tools that let people name properties).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace mpeg2codec {

// One line per identifier, its constant name and its number, so that the constants
// and the table of names below cannot disagree. Order: the groups, the properties
// the module creates in creation order, the identifiers it only reads from presets,
// then the picture-distance table families (a family first ID; block k (0..6) is
// first ID + k).
// clang-format off
#define MPEG2CODEC_PROPERTY_IDS(X)                                                \
  /* Groups. */                                                                   \
  X(kGroupBasicVideo, 37)                                                         \
  X(kGroupBitrate, 53)                                                            \
  X(kGroupGOP, 54)                                                                \
  X(kGroupAdvanced, 38)                                                           \
  /* Basic video. */                                                              \
  X(kPropQuality, 5)                                                              \
  X(kPropTVStandard, 32)                                                          \
  X(kPropFrameWidth, 1)                                                           \
  X(kPropFrameHeight, 2)                                                          \
  X(kPropFrameRate, 3)                                                            \
  X(kPropDisplayFormat, 92)                                                       \
  X(kPropPulldown, 325)                                                           \
  X(kPropFieldOrder, 85)                                                          \
  X(kPropPixelAspectRatio, 8)                                                     \
  X(kPropProfile, 315)                                                            \
  X(kPropLevel, 316)                                                              \
  /* Bitrate. */                                                                  \
  X(kPropBitrateEncoding, 86)                                                     \
  X(kPropBitrate, 30)                                                             \
  X(kPropMinBitrate, 11)                                                          \
  X(kPropTargetBitrate, 10)                                                       \
  X(kPropMaxBitrate, 9)                                                           \
  /* GOP. */                                                                      \
  X(kPropMFrames, 411)                                                            \
  X(kPropNFrames, 410)                                                            \
  X(kPropClosedGOPEvery, 466)                                                     \
  X(kPropAutoGOPPlacement, 476)                                                   \
  /* Advanced. */                                                                 \
  X(kPropMQuant, 407)                                                             \
  X(kPropVBVBufferSize, 408)                                                      \
  X(kPropNoiseControl, 477)                                                       \
  X(kPropWriteSDE, 317)                                                           \
  X(kPropVideoFormat, 318)                                                        \
  X(kPropDisplayHorizontal, 468)                                                  \
  X(kPropDisplayVertical, 469)                                                    \
  X(kPropColorPrimaries, 319)                                                     \
  X(kPropTransferCharacteristics, 320)                                            \
  X(kPropMatrixCoefficients, 412)                                                 \
  X(kPropForceVBVDelay, 415)                                                      \
  X(kPropIntraDCPrecision, 417)                                                   \
  X(kPropWriteSeqEndCode, 434)                                                    \
  X(kPropEmbedSVCDUserBlocks, 324)                                                \
  X(kPropIgnoreFrameInterval, 470)                                                \
  X(kPropMinFramePercent, 448)                                                    \
  X(kPropPadFramePercent, 449)                                                    \
  /* Understood when a vault handed to the module holds them; never created. */   \
  X(kPropEncodingPasses, 27)                                                      \
  X(kPropBitrateMode, 31)                                                         \
  X(kPropQualityMode, 240)                                                        \
  X(kPropQualityLevel, 241)                                                       \
  X(kPropTopFieldFirst, 323)                                                      \
  X(kPropProgressiveSequence, 409)                                                \
  X(kPropProgressiveFrame, 416)                                                   \
  X(kPropOption413, 413)                                                          \
  X(kPropOption414, 414)                                                          \
  X(kPropFramePredDCT423, 423)                                                    \
  X(kPropFramePredDCT424, 424)                                                    \
  X(kPropFramePredDCT425, 425)                                                    \
  X(kPropOption452, 452)                                                          \
  X(kPropOption453, 453)                                                          \
  X(kPropOption460, 460)                                                          \
  X(kPropOption461, 461)                                                          \
  X(kPropChoice419, 419)                                                          \
  X(kPropChoice420, 420)                                                          \
  X(kPropChoice421, 421)                                                          \
  X(kPropChoice427, 427)                                                          \
  X(kPropChoice428, 428)                                                          \
  X(kPropChoice429, 429)                                                          \
  X(kPropChoice431, 431)                                                          \
  X(kPropChoice432, 432)                                                          \
  X(kPropChoice433, 433)                                                          \
  /* Picture-distance table: family first IDs; block k (0..6) is first ID + k. */ \
  X(kPropDistanceTableA, 5557)                                                    \
  X(kPropDistanceTableB, 5658)                                                    \
  X(kPropDistanceTableC, 5759)                                                    \
  X(kPropDistanceTableD, 5860)
// clang-format on

#define MPEG2CODEC_DEFINE_ID(key, id) constexpr uint32_t key = id;
// Expands the list into one constant per entry, so kPropQuality becomes a constexpr uint32_t equal
// to 5. This must come before kDistanceTableFamilies and kPropertyNames, which use the constants.
// The helper macro is undefined straight after, while the list macro stays defined because the
// name table expands it a second time. A new identifier therefore needs only one new X line to get
// both its constant and its name row.
MPEG2CODEC_PROPERTY_IDS(MPEG2CODEC_DEFINE_ID)
#undef MPEG2CODEC_DEFINE_ID

constexpr uint32_t kDistanceTableFamilies[4] = {kPropDistanceTableA, kPropDistanceTableB,
                                                kPropDistanceTableC, kPropDistanceTableD};
// Length of each family's run of consecutive IDs: 5557 to 5563, 5658 to 5664, 5759 to 5765 and
// 5860 to 5866. The first IDs are 101 apart, so the runs leave gaps between them and do not
// overlap.
constexpr int kDistanceTableBlocks = 7;

// A plain aggregate filled by position from rows of the form {key, #key}, so the id member has to
// stay ahead of name.
struct PropertyName {
  uint32_t id;
  // Holds the constant's own spelling, prefix included: the row for 5 reads "kPropQuality". The
  // view refers to a string literal made by the # operator, which lives as long as the program, so
  // nothing has to own or free it.
  std::string_view name;
};

// Constant names of the identifiers above (distance-table families by first ID).
inline constexpr PropertyName kPropertyNames[] = {
#define MPEG2CODEC_NAME_ROW(key, id) {key, #key},
    MPEG2CODEC_PROPERTY_IDS(MPEG2CODEC_NAME_ROW)
#undef MPEG2CODEC_NAME_ROW
};

// True for the 28 picture-distance table IDs; sets block (0..6) and word (0..3).
constexpr bool IsDistanceTableID(uint32_t id, int* block = nullptr, int* word = nullptr) {
  // The index w doubles as the word number reported to the caller, so the order of
  // kDistanceTableFamilies fixes which family counts as word 0, 1, 2 or 3.
  for (int w = 0; w < 4; ++w) {
    const uint32_t first = kDistanceTableFamilies[w];
    // The range is half-open. ID 5661 fails for the first family, whose run ends at 5563, then
    // matches the second, which starts at 5658, giving block 3 and word 1. ID 5564 lies in a gap
    // and matches no family.
    if (id >= first && id < first + kDistanceTableBlocks) {
      // The subtraction is unsigned, and the lower bound tested above keeps it from wrapping; the
      // result is at most 6 and fits an int. Each output is optional, so a caller that needs only
      // the yes or no answer can pass neither pointer.
      if (block != nullptr) *block = static_cast<int>(id - first);
      if (word != nullptr) *word = w;
      return true;
    }
  }
  // On this path block and word are left as the caller had them, so read them only after a true
  // result.
  return false;
}

// No two identifiers, and no identifier and a distance-table block, coincide.
constexpr bool PropertyIDsAreDistinct() {
  for (std::size_t i = 0; i < std::size(kPropertyNames); ++i) {
    // Starting j below i compares each pair once and never compares a row with itself, which would
    // always look like a duplicate.
    for (std::size_t j = 0; j < i; ++j) {
      if (kPropertyNames[i].id == kPropertyNames[j].id) return false;
    }
    // Initialised because IsDistanceTableID does not write it for an ordinary identifier, and
    // because constexpr functions before C++20 may not declare uninitialised variables.
    int block = 0;
    // The four family first IDs are rows of the table themselves and come back as block 0, so that
    // value has to be accepted. Any other block means a listed identifier sits inside a family's
    // run: a new property numbered 5559 would give block 2 and fail here. One numbered 5557 would
    // give block 0, but the pair loop above catches it as a duplicate.
    if (IsDistanceTableID(kPropertyNames[i].id, &block) && block != 0) return false;
  }
  return true;
}
// Runs the whole check during compilation, so a clashing number stops the build and costs nothing
// at run time. This is why the table and both functions have to remain constexpr.
static_assert(PropertyIDsAreDistinct(), "two property identifiers coincide");

}  // namespace mpeg2codec
