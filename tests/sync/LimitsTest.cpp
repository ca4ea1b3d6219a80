// The profile-and-level tables and the pure helpers shared with the catalogue.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "host/Foundation.h"
#include "settings/Limits.h"
#include "support/HostEnvironment.h"
#include "sync/Rules.h"
#include "sync/Synchronizers.h"

namespace {

using namespace mpeg2codec;

// These fixtures add nothing to the leak check. They give each group of tests its own name in the
// results.
class FrameRateCodes : public testsupport::LeakCheckedTest {};
class PixelAspect : public testsupport::LeakCheckedTest {};
class ProfileLevelLimits : public testsupport::LeakCheckedTest {};
class LevelConversion : public testsupport::LeakCheckedTest {};
class FrameSizeAtRate : public testsupport::LeakCheckedTest {};

struct FrameSizeCase {
  int32_t profile;
  int32_t level;
  uint32_t tvStandard;
  // Empty where the table has no frame size for the pair. The luminance rate is expected even
  // then.
  std::optional<FrameSizeLimit> size;
  uint32_t luminanceRate;
};

// The rates are samples per second: 720 x 576 at 25 frames gives 10368000, and 352 x 288 at 30
// gives 3041280. A pair without a frame size falls back to 62668800, which is 1920 x 1088 at 30.
// For profile 7 at level 8 the TV standard changes the height, 608 for 1 and 512 for 0.
TEST_F(ProfileLevelLimits, FrameSizeAndLuminanceRateFollowTheTable) {
  const FrameSizeCase cases[] = {
      {1, 4, 0, FrameSizeLimit{1920, 1088}, 62668800},  // High profile at 4:2:0
      {1, 8, 1, FrameSizeLimit{720, 576}, 11059200},
      {4, 8, 1, FrameSizeLimit{720, 576}, 10368000},
      {4, 10, 0, FrameSizeLimit{352, 288}, 3041280},
      {7, 8, 1, FrameSizeLimit{720, 608}, 11059200},  // 4:2:2 Main with PAL
      {7, 8, 0, FrameSizeLimit{720, 512}, 11059200},  // and with NTSC
      {5, 4, 0, std::nullopt, 62668800},              // Simple has no High level
      {8, 8, 0, std::nullopt, 62668800},              // profile 8 has no frame-size limit
  };
  for (const FrameSizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "profile " << c.profile << " level " << c.level);
    const auto size = FrameSizeLimitFor(c.profile, c.level, c.tvStandard);
    // Stops the test on a mismatch, because the lines below would otherwise read an empty
    // optional.
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(size->maxWidth, c.size->maxWidth);
      EXPECT_EQ(size->maxHeight, c.size->maxHeight);
    }
    EXPECT_EQ(LuminanceRateFor(c.profile, c.level), c.luminanceRate);
  }
}

// Profile 8 gets the figures of profile 4, 15e6 at level 8 and 4e6 at level 10, although the
// frame-size table has no entry for it.
TEST_F(ProfileLevelLimits, MaximumBitrateCountsProfile8AsMain) {
  const struct {
    int32_t profile, level;
    double bitsPerSecond;
  } cases[] = {
      {1, 4, 100e6}, {4, 8, 15e6}, {8, 8, 15e6}, {8, 10, 4e6}, {4, 10, 4e6},
      {7, 4, 300e6}, {7, 8, 50e6}, {5, 8, 15e6}, {3, 8, 50e6}, {4, 5, 50e6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaxBitrateFor(c.profile, c.level), c.bitsPerSecond)
        << "profile " << c.profile << " level " << c.level;
  }
}

// Profile 8 again reads the rows of profile 4, so 8 at level 8 gives 112. Pairs without a row
// return an empty range, which callers must expect. The lower end is 10 wherever there is a row.
TEST_F(ProfileLevelLimits, VBVRangeCountsProfile8AsMainAndHasNoRowOutsideTheTable) {
  const struct {
    int32_t profile, level;
    std::optional<uint32_t> upper;
  } cases[] = {
      {1, 4, 746u},  {4, 8, 112u}, {8, 8, 112u},         {8, 6, 448u},         {4, 10, 29u},
      {7, 4, 2880u}, {7, 8, 576u}, {5, 4, std::nullopt}, {7, 6, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "profile " << c.profile << " level " << c.level);
    const auto range = VBVRangeFor(c.profile, c.level);
    ASSERT_EQ(range.has_value(), c.upper.has_value());
    if (range) {
      EXPECT_EQ(range->lower, 10u);
      EXPECT_EQ(range->upper, *c.upper);
    }
  }
}

// The largest frame dimension a rate allows, found by trying each step of `unit` down
// from the maximum: what the plug-in's direct count must agree with everywhere.
int32_t MaxDimensionByWalking(const MPEG2VideoSettings& s, bool width, int32_t maximum,
                              int32_t other) {
  const FrameRateChoice* rate = nullptr;
  for (const FrameRateChoice& c : kFrameRateChoices) {
    if (c.code == s.frameRateCode) rate = &c;
  }
  // A code that names no rate sets no bound, so the maximum is returned as it came, even if
  // negative.
  if (rate == nullptr) return maximum;
  const bool progressive = s.progressiveSequence != 0;
  const auto fits = [&](int32_t v) {
    // Unsigned arithmetic wraps by definition, where the same sums on signed numbers would be
    // undefined for the huge sizes the test uses.
    const uint32_t w = static_cast<uint32_t>(width ? v : other);
    const uint32_t h = static_cast<uint32_t>(width ? other : v);
    // A progressive frame is counted in blocks of 16 by 16 (256 samples), an interlaced one in
    // blocks 16 wide and 32 high (512). 720 x 496 is 31 rows of 45 when progressive but 16 rows
    // when interlaced, which counts as 512 lines.
    const uint32_t samples = progressive ? (h + 15u) / 16u * ((w + 15u) / 16u) * 256u
                                         : (h + 31u) / 32u * ((w + 15u) / 16u) * 512u;
    // A zero dimension, or a product that wraps to zero, counts as fitting. It also keeps the
    // division below from dividing by zero.
    if (samples == 0) return true;
    const double fps = static_cast<double>(LuminanceRateFor(s.profile, s.level)) / samples;
    // Compared as the host's frame rate and not as a plain double, so the host's conversion
    // decides cases on the boundary.
    return lumomediatypes::FrameRate(fps) >= rate->rate;
  };
  // The maximum may be taken even when it is no multiple of the step. Only smaller values have to
  // be.
  if (fits(maximum)) return maximum;
  const int32_t unit = width || progressive ? 16 : 32;
  // The first multiple strictly below the maximum: with a step of 16, 480 gives 464 and 481 gives
  // 480. For a maximum of zero or less the loop does not run, and the smallest dimension is
  // returned.
  const int32_t first = maximum % unit == 0 ? maximum - unit : maximum / unit * unit;
  for (int32_t v = first; v >= unit; v -= unit) {
    // A step that fits may still lie below the smallest frame dimension and is then raised to it.
    if (fits(v)) return std::max(v, kMinFrameDimension);
  }
  return kMinFrameDimension;
}

// Compares the direct count with the slow walk for every mix of profile and level, rate code, scan
// type, fixed dimension and maximum listed here.
TEST_F(FrameSizeAtRate, DirectCountAgreesWithWalkingDownEveryStep) {
  const struct {
    int32_t profile, level;
  } pairs[] = {{1, 4},  {1, 6}, {1, 8}, {4, 4}, {4, 6}, {4, 8},
               {4, 10}, {5, 8}, {7, 4}, {7, 8}, {8, 8}};  // the last outside the table
  // Around one block and the table's maxima, and far beyond them.
  const int32_t maxima[] = {-33, -1,  0,   1,    15,   16,   17,   31,  32,  33,
                            240, 288, 352, 479,  480,  481,  511,  512, 575, 576,
                            577, 608, 720, 1087, 1088, 1440, 1920, 4096};
  // 134217729 makes one block row just over 2^31 samples, so that two rows wrap to few.
  const int32_t others[] = {-1,   0,     1,       15,        16,        17,
                            240,  352,   480,     576,       1088,      1920,
                            8191, 65536, 1000000, 100000000, 134217729, 2147483647};
  MPEG2VideoSettings s{};
  for (const auto& pair : pairs) {
    s.profile = pair.profile;
    s.level = pair.level;
    for (int32_t code = 0; code <= 9; ++code) {  // 0 and 9 name no rate
      s.frameRateCode = code;
      for (int32_t progressive : {0, 1}) {
        s.progressiveSequence = progressive;
        for (int32_t other : others) {
          s.horizontalSize = other;
          s.verticalSize = other;
          // The other dimension as the record has it, below its own maximum.
          const int32_t clamped = std::max(other, 0);
          // A negative fixed dimension counts as 0. The frame then has no samples, any rate fits,
          // and the maximum comes back unchanged.
          for (int32_t maximum : maxima) {
            SCOPED_TRACE(testing::Message()
                         << "profile " << pair.profile << " level " << pair.level << " rate "
                         << code << (progressive ? " progressive" : " interlaced") << " other "
                         << other << " maximum " << maximum);
            ASSERT_EQ(MaxWidthAtRate(s, FrameSizeLimit{maximum, other}),
                      MaxDimensionByWalking(s, true, maximum, clamped));
            ASSERT_EQ(MaxHeightAtRate(s, FrameSizeLimit{other, maximum}),
                      MaxDimensionByWalking(s, false, maximum, clamped));
          }
        }
      }
    }
  }
}

// Frames whose fastest rate is exactly one of the choices (720 x 576 at 25 fps in Main
// level, 720 x 480 at 30, 352 x 288 at 30 in Low) sit on the boundary itself.
TEST_F(FrameSizeAtRate, OfferedRatesAreTheOnesTheHostsConversionAllows) {
  const struct {
    int32_t profile, level;
  } pairs[] = {{1, 4},  {1, 6}, {1, 8}, {4, 4}, {4, 6}, {4, 8},
               {4, 10}, {5, 8}, {7, 4}, {7, 8}, {8, 8}};
  const int32_t sizes[] = {-1,  0,   1,   16,  240, 288, 352,  480,  481,  512,
                           544, 576, 608, 704, 720, 736, 1080, 1088, 1440, 1920};
  MPEG2VideoSettings s{};
  for (const auto& pair : pairs) {
    s.profile = pair.profile;
    s.level = pair.level;
    const double luminanceRate = LuminanceRateFor(pair.profile, pair.level);
    for (int32_t progressive : {0, 1}) {
      s.progressiveSequence = progressive;
      for (int32_t width : sizes) {
        for (int32_t height : sizes) {
          s.horizontalSize = width;
          s.verticalSize = height;
          // A size of -1 becomes 4294967295, and adding 15 or 31 wraps to 14 or 30. The division
          // then gives 0 blocks, so such a frame counts as empty and fits every rate.
          const uint32_t w = static_cast<uint32_t>(width);
          const uint32_t h = static_cast<uint32_t>(height);
          const uint32_t samples = progressive ? (h + 15u) / 16u * ((w + 15u) / 16u) * 256u
                                               : (h + 31u) / 32u * ((w + 15u) / 16u) * 512u;
          const FrameRateSet offered = OfferedFrameRates(s);
          for (std::size_t i = 0; i < std::size(kFrameRateChoices); ++i) {
            // A level offers the first so many entries of the rate table, so this relies on the
            // order of kFrameRateChoices.
            const bool withinLevel = static_cast<int>(i) < OfferedFrameRateCount(pair.level);
            // For 720 x 576 interlaced this is 18 x 45 x 512 = 414720 samples. At 10368000 samples
            // per second that is exactly 25 frames, so the 25 fps choice must still be offered.
            const bool fits = samples == 0 || lumomediatypes::FrameRate(luminanceRate / samples) >=
                                                  kFrameRateChoices[i].rate;
            ASSERT_EQ(offered[i], withinLevel && fits)
                << "profile " << pair.profile << " level " << pair.level << " " << width << "x"
                << height << (progressive ? " progressive" : " interlaced") << " rate " << i;
            s.frameRateCode = kFrameRateChoices[i].code;
            // Here the level's count of rates plays no part: a rate the level does not offer can
            // still fit the frame.
            ASSERT_EQ(FrameFitsItsRate(s), fits);
          }
        }
      }
    }
  }
}

// 720 x 480 at code 2 is 10/11, about 0.909, where the display formula would give 640/720, about
// 0.889. 704 x 480 does follow the formula: 640/704. Code 1 means square pixels even for 720 x
// 576.
TEST_F(PixelAspect, StandardFramesHaveExactShapesAndOthersFollowTheDisplayAspect) {
  const struct {
    uint32_t width, height;
    int32_t code;
    double expected;
  } cases[] = {
      {720, 480, 2, 10.0 / 11.0},
      {720, 486, 2, 10.0 / 11.0},
      {720, 480, 3, 40.0 / 33.0},
      {720, 576, 2, 128.0 / 117.0},
      {720, 576, 3, 512.0 / 351.0},
      {704, 480, 2, 480 * (4.0 / 3.0) / 704},
      {720, 480, 4, 480 * 2.21 / 720},
      {1920, 1080, 3, 1080 * (16.0 / 9.0) / 1920},
      {720, 576, 1, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ComputePixelAspectRatio(c.width, c.height, c.code), c.expected)
        << c.width << "x" << c.height << " code " << c.code;
  }
}

TEST_F(FrameRateCodes, TicksAndCodesMapBothWaysWithNTSCForTheUnknown) {
  using namespace lumomediatypes;
  // The order is that of the codes, with code 1 at index 0.
  const FrameRate rates[] = {kFrameRate_23976,        kFrameRate_Film24,  kFrameRate_VideoPAL,
                             kFrameRate_VideoNTSC,    kFrameRate_Video30, kFrameRate_VideoPAL_HD,
                             kFrameRate_VideoNTSC_HD, kFrameRate_Video60};
  for (uint32_t code = 1; code <= 8; ++code) {
    EXPECT_EQ(TicksFromFrameRateCode(code), rates[code - 1].GetTicksPerFrame());
    EXPECT_EQ(FrameRateCodeFromTicks(rates[code - 1].GetTicksPerFrame()), code);
  }
  const int64_t ntsc = kFrameRate_VideoNTSC.GetTicksPerFrame();
  EXPECT_EQ(TicksFromFrameRateCode(0), ntsc);
  EXPECT_EQ(TicksFromFrameRateCode(9), ntsc);
  // Unknown ticks give code 4, the code of the NTSC rate, to match the ticks returned for the
  // unknown codes 0 and 9.
  EXPECT_EQ(FrameRateCodeFromTicks(12345), 4);
  EXPECT_EQ(FrameRateCodeFromTicks(0), 4);
}

TEST_F(LevelConversion, RoundsHalfUpAndSaturatesInsteadOfOverflowing) {
  const struct {
    double value;
    int32_t expected;
  } cases[] = {
      {16.0, 16},
      {16.49, 16},
      {16.5, 17},
      {-0.7, 0},
      {1e300, std::numeric_limits<int32_t>::max()},
      {2147483647.0, std::numeric_limits<int32_t>::max()},
      {-1e300, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SaturatingLevel(c.value), c.expected) << c.value;
}

}  // namespace
