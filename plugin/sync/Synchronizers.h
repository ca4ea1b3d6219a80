// Every synchronizer, by property, and the pure helpers they share with the
// catalogue. Each has the shape of mpeg2codec::Synchronizer (sync/Synchronizer.h).
#pragma once

#include <cstdint>

#include "host/Services.h"
#include "sync/Synchronizer.h"

namespace mpeg2codec {

using Quorvel::IVProperty;

// Basic video.
uint32_t SyncQuality(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncTVStandard(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Copies the record's profile field as an enum value, unchanged in either direction. It writes no
// flag word, so a pass from settings to property leaves the property's flags as they were.
uint32_t SyncProfile(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncLevel(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncFrameWidth(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncFrameHeight(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncFrameRate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncDisplayFormat(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Copies the pulldown field and marks the property applicable only while the record's
// frameRateCode is 1 or 2. With code 2 it gets the applicable word, with code 4 the not-applicable
// one. The code is read from the record, so it must be up to date there before this runs towards
// the property.
uint32_t SyncPulldown(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncFieldOrder(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncPixelAspectRatio(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context);

// Bitrate.
uint32_t SyncBitrateMode(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncEncodingPasses(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncBitrateEncoding(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncMaxBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncTargetBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncMinBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);

// GOP and picture structure.
uint32_t SyncMFrames(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncNFrames(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Moves closedGOPInterval as a plain long, with no limit applied and no flag word written by the
// transfer itself.
uint32_t SyncClosedGOPEvery(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncAutoGOPPlacement(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context);
uint32_t SyncProgressiveSequence(IVProperty* property, uint32_t flags,
                                 const MPEG2SyncContext* context);
uint32_t SyncProgressiveFrame(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context);
// Applies only while progressiveFrame in the record is 0. With any other value the property is
// marked not applicable, yet topFieldFirst is still copied to it, so the stored choice is not
// lost.
uint32_t SyncTopFieldFirst(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);

// Advanced.
uint32_t SyncMQuant(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncVBVBufferSize(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Depends on constantBitRate being exactly 1, like the two frame-percent synchronizers, but its
// applicable word is the preset-only one. Swapping in the ordinary word would change how the
// property presents itself while the rule still holds.
uint32_t SyncOption413(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// An unconditional copy of a long; no other record field influences it.
uint32_t SyncOption414(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncNoiseControl(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Copies the switch that the video format, display size and colour description synchronizers test.
// After writeSDE changes in the record, those six properties keep their old flag words until they
// are synchronized towards the property again.
uint32_t SyncWriteSDE(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Applicable while writeSDE is not 0. Going from property to settings that switch is not
// consulted, so the field is stored even when the property is marked not applicable.
uint32_t SyncVideoFormat(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Carries displayHorizontalSize as a long under the writeSDE rule. It is independent of the frame
// width: the transfer neither derives one from the other nor compares them.
uint32_t SyncDisplayHorizontal(IVProperty* property, uint32_t flags,
                               const MPEG2SyncContext* context);
// The counterpart for displayVerticalSize, with the same rule. Each of the two sizes is copied on
// its own, so a caller that changes both must run both.
uint32_t SyncDisplayVertical(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Copies the enum number as it stands; the transfer does not check it against the other two colour
// fields.
uint32_t SyncColorPrimaries(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Follows writeSDE like the colour primaries, and sets its flag word before its value when it runs
// towards the property.
uint32_t SyncTransferCharacteristics(IVProperty* property, uint32_t flags,
                                     const MPEG2SyncContext* context);
// Reads and writes only matrixCoefficients, apart from the writeSDE test that picks the flag word.
uint32_t SyncMatrixCoefficients(IVProperty* property, uint32_t flags,
                                const MPEG2SyncContext* context);
uint32_t SyncForceVBVDelay(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncIntraDCPrecision(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context);
// Its property must be of the enum class even though the record field is a 32-bit integer; a
// property of another class yields kResultMissingInterface.
uint32_t SyncWriteSeqEndCode(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncEmbedSVCDUserBlocks(IVProperty* property, uint32_t flags,
                                 const MPEG2SyncContext* context);
// Holds a long, not an enum, and applies whatever the bitrate mode, unlike the two percentages
// that follow.
uint32_t SyncIgnoreFrameInterval(IVProperty* property, uint32_t flags,
                                 const MPEG2SyncContext* context);
// Applicable only while constantBitRate is 1. A record with constantBitRate 0 and minFramePercent
// 10 gives a property marked not applicable that still holds 10.
uint32_t SyncMinFramePercent(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Tests the same constantBitRate condition as the minimum percentage, but the two values are not
// checked against each other.
uint32_t SyncPadFramePercent(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
// Copied as a long without a flag word, as is option 453.
uint32_t SyncOption452(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncOption453(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncQualityMode(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);
uint32_t SyncQualityLevel(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context);

// One operation, three instances (423, 424, 425) and 28 instances (the distance
// table), chosen by the property's ID: the dispatcher binds the ID.
uint32_t SyncFramePredDCT(uint32_t id, IVProperty* property, uint32_t flags,
                          const MPEG2SyncContext* context);
// The leading id keeps this from matching the Synchronizer pointer type, so it cannot go where one
// is expected without a wrapper that fixes the id.
uint32_t SyncDistanceTable(uint32_t id, IVProperty* property, uint32_t flags,
                           const MPEG2SyncContext* context);

// Pure helpers.
uint8_t FrameRateCodeFromTicks(int64_t ticksPerFrame);
int64_t TicksFromFrameRateCode(uint32_t frameRateCode);
double ComputePixelAspectRatio(uint32_t width, uint32_t height, int32_t aspectCode);

// The label of a pixel-aspect choice: the localized name of `key` and the number,
// formatted with three decimals, filled into "^1 (^2)". Shared with the catalogue.
Quorvel::VUString ComposePixelAspectLabel(Quorvel::IVStringService* strings, const char* key,
                                          double number);
// The same into `label`, whose storage serves again: one label after another reuses it.
void ComposePixelAspectLabel(Quorvel::VUString& label, Quorvel::IVStringService* strings,
                             const char* key, double number);

// Converts a double to int32 for the encoder's integer arguments (levels), rounding
// half up as "plus 0.5, fraction dropped", saturating at the int32 limits; NaN gives 0.
int32_t SaturatingLevel(double value);

}  // namespace mpeg2codec
