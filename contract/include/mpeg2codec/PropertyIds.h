// Identifiers of every property the module creates or understands, and a table of
// their constant names (for hosts and tools that let people name properties).
#pragma once

#include <cstdint>
#include <string_view>

namespace mpeg2codec {

// Groups.
constexpr uint32_t kGroupBasicVideo = 37;
constexpr uint32_t kGroupBitrate = 53;
constexpr uint32_t kGroupGOP = 54;
constexpr uint32_t kGroupAdvanced = 38;

// Basic video.
constexpr uint32_t kPropQuality = 5;
constexpr uint32_t kPropTVStandard = 32;
constexpr uint32_t kPropFrameWidth = 1;
constexpr uint32_t kPropFrameHeight = 2;
constexpr uint32_t kPropFrameRate = 3;
constexpr uint32_t kPropDisplayFormat = 92;
constexpr uint32_t kPropPulldown = 325;
constexpr uint32_t kPropFieldOrder = 85;
constexpr uint32_t kPropPixelAspectRatio = 8;
constexpr uint32_t kPropProfile = 315;
constexpr uint32_t kPropLevel = 316;

// Bitrate.
constexpr uint32_t kPropBitrateEncoding = 86;
constexpr uint32_t kPropBitrate = 30;
constexpr uint32_t kPropMinBitrate = 11;
constexpr uint32_t kPropTargetBitrate = 10;
constexpr uint32_t kPropMaxBitrate = 9;

// GOP.
constexpr uint32_t kPropMFrames = 411;
constexpr uint32_t kPropNFrames = 410;
constexpr uint32_t kPropClosedGOPEvery = 466;
constexpr uint32_t kPropAutoGOPPlacement = 476;

// Advanced.
constexpr uint32_t kPropMQuant = 407;
constexpr uint32_t kPropVBVBufferSize = 408;
constexpr uint32_t kPropNoiseControl = 477;
constexpr uint32_t kPropWriteSDE = 317;
constexpr uint32_t kPropVideoFormat = 318;
constexpr uint32_t kPropDisplayHorizontal = 468;
constexpr uint32_t kPropDisplayVertical = 469;
constexpr uint32_t kPropColorPrimaries = 319;
constexpr uint32_t kPropTransferCharacteristics = 320;
constexpr uint32_t kPropMatrixCoefficients = 412;
constexpr uint32_t kPropForceVBVDelay = 415;
constexpr uint32_t kPropIntraDCPrecision = 417;
constexpr uint32_t kPropWriteSeqEndCode = 434;
constexpr uint32_t kPropEmbedSVCDUserBlocks = 324;
constexpr uint32_t kPropIgnoreFrameInterval = 470;
constexpr uint32_t kPropMinFramePercent = 448;
constexpr uint32_t kPropPadFramePercent = 449;

// Understood when a vault handed to the module holds them; never created.
constexpr uint32_t kPropEncodingPasses = 27;
constexpr uint32_t kPropBitrateMode = 31;
constexpr uint32_t kPropQualityMode = 240;
constexpr uint32_t kPropQualityLevel = 241;
constexpr uint32_t kPropTopFieldFirst = 323;
constexpr uint32_t kPropProgressiveSequence = 409;
constexpr uint32_t kPropProgressiveFrame = 416;
constexpr uint32_t kPropOption413 = 413;
constexpr uint32_t kPropOption414 = 414;
constexpr uint32_t kPropFramePredDCT423 = 423;
constexpr uint32_t kPropFramePredDCT424 = 424;
constexpr uint32_t kPropFramePredDCT425 = 425;
constexpr uint32_t kPropOption452 = 452;
constexpr uint32_t kPropOption453 = 453;
constexpr uint32_t kPropOption460 = 460;
constexpr uint32_t kPropOption461 = 461;
constexpr uint32_t kPropChoice419 = 419;
constexpr uint32_t kPropChoice420 = 420;
constexpr uint32_t kPropChoice421 = 421;
constexpr uint32_t kPropChoice427 = 427;
constexpr uint32_t kPropChoice428 = 428;
constexpr uint32_t kPropChoice429 = 429;
constexpr uint32_t kPropChoice431 = 431;
constexpr uint32_t kPropChoice432 = 432;
constexpr uint32_t kPropChoice433 = 433;

// Picture-distance table: family first IDs; block k (0..6) is first ID + k.
constexpr uint32_t kPropDistanceTableA = 5557;
constexpr uint32_t kPropDistanceTableB = 5658;
constexpr uint32_t kPropDistanceTableC = 5759;
constexpr uint32_t kPropDistanceTableD = 5860;
constexpr uint32_t kDistanceTableFamilies[4] = {kPropDistanceTableA, kPropDistanceTableB,
                                                kPropDistanceTableC, kPropDistanceTableD};
constexpr int kDistanceTableBlocks = 7;

struct PropertyName {
  uint32_t id;
  std::string_view name;
};

// Constant names of the identifiers above (distance-table families by first ID).
inline constexpr PropertyName kPropertyNames[] = {
    {kGroupBasicVideo, "kGroupBasicVideo"},
    {kGroupBitrate, "kGroupBitrate"},
    {kGroupGOP, "kGroupGOP"},
    {kGroupAdvanced, "kGroupAdvanced"},
    {kPropQuality, "kPropQuality"},
    {kPropTVStandard, "kPropTVStandard"},
    {kPropFrameWidth, "kPropFrameWidth"},
    {kPropFrameHeight, "kPropFrameHeight"},
    {kPropFrameRate, "kPropFrameRate"},
    {kPropDisplayFormat, "kPropDisplayFormat"},
    {kPropPulldown, "kPropPulldown"},
    {kPropFieldOrder, "kPropFieldOrder"},
    {kPropPixelAspectRatio, "kPropPixelAspectRatio"},
    {kPropProfile, "kPropProfile"},
    {kPropLevel, "kPropLevel"},
    {kPropBitrateEncoding, "kPropBitrateEncoding"},
    {kPropBitrate, "kPropBitrate"},
    {kPropMinBitrate, "kPropMinBitrate"},
    {kPropTargetBitrate, "kPropTargetBitrate"},
    {kPropMaxBitrate, "kPropMaxBitrate"},
    {kPropMFrames, "kPropMFrames"},
    {kPropNFrames, "kPropNFrames"},
    {kPropClosedGOPEvery, "kPropClosedGOPEvery"},
    {kPropAutoGOPPlacement, "kPropAutoGOPPlacement"},
    {kPropMQuant, "kPropMQuant"},
    {kPropVBVBufferSize, "kPropVBVBufferSize"},
    {kPropNoiseControl, "kPropNoiseControl"},
    {kPropWriteSDE, "kPropWriteSDE"},
    {kPropVideoFormat, "kPropVideoFormat"},
    {kPropDisplayHorizontal, "kPropDisplayHorizontal"},
    {kPropDisplayVertical, "kPropDisplayVertical"},
    {kPropColorPrimaries, "kPropColorPrimaries"},
    {kPropTransferCharacteristics, "kPropTransferCharacteristics"},
    {kPropMatrixCoefficients, "kPropMatrixCoefficients"},
    {kPropForceVBVDelay, "kPropForceVBVDelay"},
    {kPropIntraDCPrecision, "kPropIntraDCPrecision"},
    {kPropWriteSeqEndCode, "kPropWriteSeqEndCode"},
    {kPropEmbedSVCDUserBlocks, "kPropEmbedSVCDUserBlocks"},
    {kPropIgnoreFrameInterval, "kPropIgnoreFrameInterval"},
    {kPropMinFramePercent, "kPropMinFramePercent"},
    {kPropPadFramePercent, "kPropPadFramePercent"},
    {kPropEncodingPasses, "kPropEncodingPasses"},
    {kPropBitrateMode, "kPropBitrateMode"},
    {kPropQualityMode, "kPropQualityMode"},
    {kPropQualityLevel, "kPropQualityLevel"},
    {kPropTopFieldFirst, "kPropTopFieldFirst"},
    {kPropProgressiveSequence, "kPropProgressiveSequence"},
    {kPropProgressiveFrame, "kPropProgressiveFrame"},
    {kPropOption413, "kPropOption413"},
    {kPropOption414, "kPropOption414"},
    {kPropFramePredDCT423, "kPropFramePredDCT423"},
    {kPropFramePredDCT424, "kPropFramePredDCT424"},
    {kPropFramePredDCT425, "kPropFramePredDCT425"},
    {kPropOption452, "kPropOption452"},
    {kPropOption453, "kPropOption453"},
    {kPropOption460, "kPropOption460"},
    {kPropOption461, "kPropOption461"},
    {kPropChoice419, "kPropChoice419"},
    {kPropChoice420, "kPropChoice420"},
    {kPropChoice421, "kPropChoice421"},
    {kPropChoice427, "kPropChoice427"},
    {kPropChoice428, "kPropChoice428"},
    {kPropChoice429, "kPropChoice429"},
    {kPropChoice431, "kPropChoice431"},
    {kPropChoice432, "kPropChoice432"},
    {kPropChoice433, "kPropChoice433"},
    {kPropDistanceTableA, "kPropDistanceTableA"},
    {kPropDistanceTableB, "kPropDistanceTableB"},
    {kPropDistanceTableC, "kPropDistanceTableC"},
    {kPropDistanceTableD, "kPropDistanceTableD"},
};

// True for the 28 picture-distance table IDs; sets block (0..6) and word (0..3).
constexpr bool IsDistanceTableID(uint32_t id, int* block = nullptr, int* word = nullptr) {
  for (int w = 0; w < 4; ++w) {
    const uint32_t first = kDistanceTableFamilies[w];
    if (id >= first && id < first + kDistanceTableBlocks) {
      if (block != nullptr) *block = static_cast<int>(id - first);
      if (word != nullptr) *word = w;
      return true;
    }
  }
  return false;
}

}  // namespace mpeg2codec
