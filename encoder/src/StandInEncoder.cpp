#include "mpeg2encoder/StandInEncoder.h"

#include <array>
#include <cstring>
#include <iterator>

namespace mpeg2encoder {
namespace {

struct OpaqueRun {
  std::size_t offset;
  std::size_t size;
};

// The library's bytes between the named fields, as maximal runs in offset order.
// The opaque tail of the last distance-table block (380..387) joins the run at 388.
constexpr OpaqueRun kOpaqueRuns[] = {
    {0, 4},    {8, 4},    {24, 4},  {32, 4},   {44, 4},    {56, 8},  {80, 4},  {96, 4},
    {120, 12}, {140, 24}, {172, 8}, {188, 8},  {204, 8},   {220, 8}, {236, 8}, {252, 8},
    {268, 8},  {284, 8},  {300, 8}, {316, 8},  {332, 8},   {348, 8}, {364, 8}, {380, 12},
    {420, 16}, {456, 12}, {504, 4}, {512, 32}, {556, 256}, {813, 4}, {837, 8}, {853, 16},
};

constexpr bool RunsAreSortedAndApart() {
  for (std::size_t i = 1; i < std::size(kOpaqueRuns); ++i) {
    if (kOpaqueRuns[i - 1].offset + kOpaqueRuns[i - 1].size >= kOpaqueRuns[i].offset) return false;
  }
  return true;
}

constexpr std::size_t OpaqueByteCount() {
  std::size_t total = 0;
  for (const OpaqueRun& run : kOpaqueRuns) total += run.size;
  return total;
}

static_assert(std::size(kOpaqueRuns) == 32);
static_assert(OpaqueByteCount() == 536);
static_assert(RunsAreSortedAndApart());
static_assert(kOpaqueRuns[31].offset + kOpaqueRuns[31].size ==
              offsetof(MPEG2VideoSettings, horizontalSize));

enum class FieldType { kInt32, kDouble };

struct DefaultRow {
  std::size_t offset;
  FieldType type;
  double ntsc;
  double pal;
};

#define MPEG2_DEFAULT(field, type, ntsc, pal) \
  DefaultRow { offsetof(MPEG2VideoSettings, field), FieldType::type, ntsc, pal }

// The library's defaults for a DVD-like Main profile at Main level. Every named field
// not listed here is 0.
constexpr DefaultRow kDefaults[] = {
    MPEG2_DEFAULT(horizontalSize, kInt32, 720, 720),
    MPEG2_DEFAULT(verticalSize, kInt32, 480, 576),
    MPEG2_DEFAULT(frameRateCode, kInt32, 4, 3),
    MPEG2_DEFAULT(dropFrame, kInt32, 1, 0),
    MPEG2_DEFAULT(nFrames, kInt32, 15, 12),
    MPEG2_DEFAULT(mFrames, kInt32, 3, 3),
    MPEG2_DEFAULT(profile, kInt32, 4, 4),
    MPEG2_DEFAULT(level, kInt32, 8, 8),
    MPEG2_DEFAULT(chromaFormat, kInt32, 1, 1),
    MPEG2_DEFAULT(aspectRatio, kInt32, 2, 2),
    MPEG2_DEFAULT(constantBitRate, kInt32, 0, 0),
    MPEG2_DEFAULT(bitRate, kDouble, 6000000.0, 6000000.0),
    MPEG2_DEFAULT(avgBitRate, kDouble, 6000000.0, 6000000.0),
    MPEG2_DEFAULT(maxBitRate, kDouble, 8000000.0, 8000000.0),
    MPEG2_DEFAULT(minBitRate, kDouble, 0.0, 0.0),
    MPEG2_DEFAULT(vbvBufferSize, kInt32, 112, 112),
    MPEG2_DEFAULT(forceVBVDelay, kInt32, 1, 1),
    MPEG2_DEFAULT(progressiveSequence, kInt32, 0, 0),
    MPEG2_DEFAULT(progressiveFrame, kInt32, 0, 0),
    MPEG2_DEFAULT(topFieldFirst, kInt32, 1, 1),
    MPEG2_DEFAULT(pulldown, kInt32, 0, 0),
    MPEG2_DEFAULT(videoFormat, kInt32, 2, 1),
    MPEG2_DEFAULT(colorPrimaries, kInt32, 6, 5),
    MPEG2_DEFAULT(transferCharacteristics, kInt32, 6, 5),
    MPEG2_DEFAULT(matrixCoefficients, kInt32, 6, 5),
    MPEG2_DEFAULT(displayHorizontalSize, kInt32, 720, 720),
    MPEG2_DEFAULT(displayVerticalSize, kInt32, 480, 576),
    MPEG2_DEFAULT(writeSDE, kInt32, 1, 1),
    MPEG2_DEFAULT(intraDCPrecision, kInt32, 2, 2),
    MPEG2_DEFAULT(mquant, kInt32, 8, 8),
    MPEG2_DEFAULT(writeSeqEndCode, kInt32, 1, 1),
    MPEG2_DEFAULT(embedSVCDUserBlocks, kInt32, 0, 0),
    MPEG2_DEFAULT(minFramePercent, kInt32, 25, 25),
    MPEG2_DEFAULT(padFramePercent, kInt32, 0, 0),
    MPEG2_DEFAULT(closedGOPInterval, kInt32, 0, 0),
    MPEG2_DEFAULT(ignoreFrameInterval, kInt32, 0, 0),
};
#undef MPEG2_DEFAULT

constexpr int32_t kResultOK = 0;
constexpr int32_t kResultNoRecord = -1;
constexpr int32_t kResultUnknownVideoType = -2;
constexpr int32_t kResultUnknownTVStandard = -3;

template <typename T>
void WriteAt(MPEG2VideoSettings* settings, std::size_t offset, T value) {
  std::memcpy(reinterpret_cast<unsigned char*>(settings) + offset, &value, sizeof value);
}

void WriteDefault(MPEG2VideoSettings* settings, const DefaultRow& row, double value) {
  switch (row.type) {
    case FieldType::kInt32:
      WriteAt(settings, row.offset, static_cast<int32_t>(value));
      return;
    case FieldType::kDouble:
      WriteAt(settings, row.offset, value);
      return;
  }
}

int32_t SetDefaults(MPEG2VideoSettings* settings, int32_t videoType, int32_t tvStandard) {
  if (settings == nullptr) return kResultNoRecord;
  if (videoType != kVideoTypeMPEG2) return kResultUnknownVideoType;
  if (tvStandard != mpeg2::kTVStandardNTSC && tvStandard != mpeg2::kTVStandardPAL) {
    return kResultUnknownTVStandard;
  }
  // Hosts call this on every TV standard change: copy one prepared image of the
  // opaque bytes rather than computing the pattern again.
  static const std::array<unsigned char, kMPEG2VideoSettingsSize> kOpaqueImage = [] {
    std::array<unsigned char, kMPEG2VideoSettingsSize> image{};
    for (const OpaqueRun& run : kOpaqueRuns) {
      for (std::size_t offset = run.offset; offset < run.offset + run.size; ++offset) {
        image[offset] = OpaqueBytePattern(offset);
      }
    }
    return image;
  }();
  std::memcpy(settings, kOpaqueImage.data(), kOpaqueImage.size());
  const bool pal = tvStandard == mpeg2::kTVStandardPAL;
  for (const DefaultRow& row : kDefaults) WriteDefault(settings, row, pal ? row.pal : row.ntsc);
  return kResultOK;
}

int32_t SetPerformance(MPEG2VideoSettings* settings, int32_t mode, int32_t level,
                       int32_t /*reserved*/) {
  if (settings == nullptr) return kResultNoRecord;
  WriteAt(settings, kPerformanceLevelOffset, level);
  WriteAt(settings, kPerformanceModeOffset, mode);
  const uint32_t flags = settings->controlFlags;
  settings->controlFlags = level >= kNoiseReductionLevel
                               ? flags | mpeg2::kControlFlagNoiseReduction
                               : flags & ~mpeg2::kControlFlagNoiseReduction;
  return kResultOK;
}

int32_t DoNothing() { return kResultOK; }

constexpr MPEG2EncoderFuncs kFuncs{DoNothing,   DoNothing,      DoNothing, DoNothing,
                                   SetDefaults, SetPerformance, DoNothing, DoNothing};

}  // namespace

const MPEG2EncoderFuncs& StandInEncoderFuncs() { return kFuncs; }

uint8_t OpaqueBytePattern(std::size_t offset) {
  return static_cast<uint8_t>(1 + (offset * 151 + 91) % 255);
}

bool IsOpaqueOffset(std::size_t offset) {
  for (const OpaqueRun& run : kOpaqueRuns) {
    if (offset >= run.offset && offset < run.offset + run.size) return true;
  }
  return false;
}

}  // namespace mpeg2encoder
