// The encoder library's entry points, handed to the module by the host as a table
// of eight functions. The module calls only setDefaults and setPerformance, always
// on a record it owns, and never looks at their results; the others must be present.
#pragma once

#include <cstdint>

struct MPEG2VideoSettings;

using MPEG2EncoderEntry = int32_t (*)();
// The one video type a caller passes to setDefaults.
constexpr int32_t kVideoTypeMPEG2 = 2;
// Fills the whole record with the library's defaults. videoType is always
// kVideoTypeMPEG2; tvStandard 0 is NTSC, 1 PAL.
using MPEG2SetDefaultsFunc = int32_t (*)(MPEG2VideoSettings* settings, int32_t videoType,
                                         int32_t tvStandard);
// Applies a speed/quality level (and mode) to the record; the last argument is 0.
using MPEG2SetPerformanceFunc = int32_t (*)(MPEG2VideoSettings* settings, int32_t mode,
                                            int32_t level, int32_t reserved);

struct MPEG2EncoderFuncs {
  MPEG2EncoderEntry entry0;
  MPEG2EncoderEntry entry1;
  MPEG2EncoderEntry entry2;
  MPEG2EncoderEntry entry3;
  MPEG2SetDefaultsFunc setDefaults;        // entry 4
  MPEG2SetPerformanceFunc setPerformance;  // entry 5
  MPEG2EncoderEntry encoderFunc6;          // entry 6
  MPEG2EncoderEntry entry7;
};

static_assert(sizeof(MPEG2EncoderFuncs) == 8 * sizeof(void*));
