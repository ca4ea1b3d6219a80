// What an edit of each property refreshes: the properties that the follow-up rules
// of its reaction rebuild from the record. The reactions refresh nothing their row
// here does not name, so this is what the plug-in does, and hosts and the tool can
// tell what an edit touches without a list of their own. (The consistency pass that
// ends every edit also refreshes whatever property it had to move; that depends on
// the values, not on the property edited.)
#pragma once

#include <cstdint>
#include <span>

#include "mpeg2codec/PropertyIds.h"

namespace mpeg2codec {

struct RefreshRow {
  uint32_t id;
  std::span<const uint32_t> refreshes;
};

namespace refreshes {

// A change of TV standard takes the new standard's defaults for everything the user
// does not keep.
inline constexpr uint32_t kTVStandard[] = {kPropFrameWidth,
                                           kPropFrameHeight,
                                           kPropPixelAspectRatio,
                                           kPropFrameRate,
                                           kPropDisplayFormat,
                                           kPropPulldown,
                                           kPropFieldOrder,
                                           kPropMFrames,
                                           kPropNFrames,
                                           kPropVideoFormat,
                                           kPropDisplayHorizontal,
                                           kPropDisplayVertical,
                                           kPropColorPrimaries,
                                           kPropTransferCharacteristics,
                                           kPropMatrixCoefficients,
                                           kPropVBVBufferSize,
                                           kPropNoiseControl};
inline constexpr uint32_t kFrameWidth[] = {kPropFrameWidth,       kPropFrameHeight,
                                           kPropPixelAspectRatio, kPropFrameRate,
                                           kPropDisplayVertical,  kPropDisplayHorizontal};
// A frame taller than standard definition also takes Rec. 709 colour.
inline constexpr uint32_t kFrameHeight[] = {
    kPropFrameWidth,        kPropFrameHeight,     kPropPixelAspectRatio,
    kPropFrameRate,         kPropDisplayVertical, kPropDisplayHorizontal,
    kPropWriteSDE,          kPropColorPrimaries,  kPropTransferCharacteristics,
    kPropMatrixCoefficients};
// A sequence that turns progressive or interlaced changes the rates and sizes it allows,
// and a size its limits lower changes the pixel aspect labels.
inline constexpr uint32_t kFrameRate[] = {kPropPulldown,        kPropFrameRate,  kPropFieldOrder,
                                          kPropDisplayFormat,   kPropFrameWidth, kPropFrameHeight,
                                          kPropPixelAspectRatio};
inline constexpr uint32_t kQuality[] = {kPropNoiseControl};
inline constexpr uint32_t kPulldown[] = {kPropFrameRate, kPropFrameWidth, kPropFrameHeight,
                                         kPropPixelAspectRatio, kPropFieldOrder};
inline constexpr uint32_t kProfile[] = {
    kPropLevel,       kPropFrameWidth,    kPropFrameHeight,      kPropPixelAspectRatio,
    kPropFrameRate,   kPropDisplayFormat, kPropPulldown,         kPropBitrate,
    kPropFieldOrder,  kPropMinBitrate,    kPropTargetBitrate,    kPropMaxBitrate,
    kPropMFrames,     kPropNFrames,       kPropIntraDCPrecision, kPropVBVBufferSize,
    kPropNoiseControl};
inline constexpr uint32_t kLevel[] = {
    kPropFrameWidth, kPropFrameHeight,   kPropPixelAspectRatio, kPropFrameRate,  kPropDisplayFormat,
    kPropPulldown,   kPropBitrate,       kPropFieldOrder,       kPropMinBitrate, kPropTargetBitrate,
    kPropMaxBitrate, kPropVBVBufferSize, kPropNoiseControl};
inline constexpr uint32_t kBitrateEncoding[] = {
    kPropBitrate,       kPropMinBitrate,      kPropTargetBitrate,   kPropMaxBitrate,
    kPropForceVBVDelay, kPropMinFramePercent, kPropPadFramePercent, kPropVBVBufferSize};
inline constexpr uint32_t kBitrate[] = {kPropVBVBufferSize};
// The three VBR rates stay ordered: minimum <= target <= maximum.
inline constexpr uint32_t kMaxBitrate[] = {kPropTargetBitrate, kPropMinBitrate};
inline constexpr uint32_t kTargetBitrate[] = {kPropVBVBufferSize, kPropMinBitrate, kPropMaxBitrate};
inline constexpr uint32_t kMinBitrate[] = {kPropTargetBitrate, kPropMaxBitrate};
inline constexpr uint32_t kMFrames[] = {kPropNFrames, kPropNoiseControl};
inline constexpr uint32_t kWriteSDE[] = {
    kPropVideoFormat,    kPropDisplayHorizontal,       kPropDisplayVertical,
    kPropColorPrimaries, kPropTransferCharacteristics, kPropMatrixCoefficients};

}  // namespace refreshes

inline constexpr RefreshRow kRefreshRows[] = {
    {kPropTVStandard, refreshes::kTVStandard},
    {kPropFrameWidth, refreshes::kFrameWidth},
    {kPropFrameHeight, refreshes::kFrameHeight},
    {kPropFrameRate, refreshes::kFrameRate},
    {kPropQuality, refreshes::kQuality},
    {kPropPulldown, refreshes::kPulldown},
    {kPropProfile, refreshes::kProfile},
    {kPropLevel, refreshes::kLevel},
    {kPropBitrateEncoding, refreshes::kBitrateEncoding},
    {kPropBitrate, refreshes::kBitrate},
    {kPropMaxBitrate, refreshes::kMaxBitrate},
    {kPropTargetBitrate, refreshes::kTargetBitrate},
    {kPropMinBitrate, refreshes::kMinBitrate},
    {kPropMFrames, refreshes::kMFrames},
    {kPropWriteSDE, refreshes::kWriteSDE},
};

// What an edit of `id` refreshes; empty for a property whose edit refreshes nothing.
constexpr std::span<const uint32_t> RefreshesOf(uint32_t id) {
  for (const RefreshRow& row : kRefreshRows) {
    if (row.id == id) return row.refreshes;
  }
  return {};
}

// No identifier has two rows and no list names one property twice.
constexpr bool RefreshRowsAreSound() {
  for (std::size_t i = 0; i < std::size(kRefreshRows); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (kRefreshRows[j].id == kRefreshRows[i].id) return false;
    }
    const auto list = kRefreshRows[i].refreshes;
    for (std::size_t a = 0; a < list.size(); ++a) {
      for (std::size_t b = 0; b < a; ++b) {
        if (list[a] == list[b]) return false;
      }
    }
  }
  return true;
}
static_assert(RefreshRowsAreSound(), "a refresh row is doubled, or names a property twice");

}  // namespace mpeg2codec
