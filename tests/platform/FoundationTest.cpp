// Text helpers, the client name and frame rates in ticks.
#include <cmath>
#include <limits>

#include "PlatformTest.h"
#include "host/Foundation.h"

namespace {

using namespace Quorvel;
using namespace lumomediatypes;

TEST(VNumberToUTF16, GivesExactlyTheRequestedDecimalsInAnyLocale) {
  struct Case {
    double number;
    int32_t decimals;
    const char16_t* text;
  };
  const Case cases[] = {
      {10.0 / 11, 3, u"0.909"},
      {1.0, 3, u"1.000"},
      {1.0005, 0, u"1"},
      {16.0 / 9 * 0.9, 4, u"1.6000"},
      {-2.5, 1, u"-2.5"},
      {8000000.0, 2, u"8000000.00"},
      {0.5, -3, u"0"},  // negative counts as zero decimals, rounding half to even
      {HUGE_VAL, 3, u"inf"},
      {-HUGE_VAL, 3, u"-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 3, u"nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringUtils::VNumberToUTF16(c.number, c.decimals), c.text) << c.number;
  }
  EXPECT_EQ(StringUtils::VNumberToUTF16(1e300, 1000).size(), 301u + 1 + 64);
}

TEST(VAsciiToUTF16, WidensAsciiAndMarksOtherBytes) {
  EXPECT_EQ(StringUtils::VAsciiToUTF16("Main@Main"), u"Main@Main");
  EXPECT_EQ(StringUtils::VAsciiToUTF16("a\xc3\xa4"), u"a\uFFFD\uFFFD");
  EXPECT_EQ(StringUtils::VAsciiToUTF16(nullptr), u"");
}

TEST(VReplace, FillsPlaceholdersFromTheTypedArguments) {
  char16_t out[64];
  uint32_t capacity = 64;
  ASSERT_EQ(StringUtils::VReplace(u"^1 x ^2 at ^3, ^4 ^9 ^0 ^", out, &capacity, "iaw", 720, "480",
                                  u"29.97"),
            kVResultOK);
  EXPECT_EQ(std::u16string(out), u"720 x 480 at 29.97, ^4 ^9 ^0 ^");
  EXPECT_EQ(capacity, std::u16string(out).size());

  capacity = 64;
  ASSERT_EQ(StringUtils::VReplace(u"[^1][^1]", out, &capacity, "w", nullptr), kVResultOK);
  EXPECT_EQ(std::u16string(out), u"[][]");
}

TEST(VReplace, NeverWritesPastItsCapacity) {
  struct Case {
    uint32_t capacity;
    const char16_t* text;
    VResult result;
  };
  const Case cases[] = {
      {1, u"", kVResultTruncated},
      {4, u"720", kVResultTruncated},
      {6, u"720 x", kVResultTruncated},
      {10, u"720 x 480", kVResultOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    char16_t out[16];
    std::fill(std::begin(out), std::end(out), u'#');
    uint32_t capacity = c.capacity;
    EXPECT_EQ(StringUtils::VReplace(u"^1 x ^2", out, &capacity, "ii", 720, 480), c.result);
    EXPECT_EQ(std::u16string(out), c.text);
    EXPECT_EQ(capacity, std::u16string(c.text).size());
    for (uint32_t i = c.capacity; i < 16; ++i) EXPECT_EQ(out[i], u'#') << i;
  }
}

TEST(VReplace, RefusesMissingArgumentsAndUnknownTypes) {
  char16_t out[8] = u"keep";
  uint32_t capacity = 8;
  EXPECT_EQ(StringUtils::VReplace(nullptr, out, &capacity, ""), kVResultInvalidArgument);
  EXPECT_EQ(StringUtils::VReplace(u"x", nullptr, &capacity, ""), kVResultInvalidArgument);
  EXPECT_EQ(StringUtils::VReplace(u"x", out, nullptr, ""), kVResultInvalidArgument);
  capacity = 0;
  EXPECT_EQ(StringUtils::VReplace(u"x", out, &capacity, ""), kVResultInvalidArgument);
  EXPECT_EQ(out[0], u'k');
  capacity = 8;
  EXPECT_EQ(StringUtils::VReplace(u"^1", out, &capacity, "q", 1), kVResultInvalidArgument);
  EXPECT_EQ(out[0], u'\0');
}

TEST(ClientName, IsWhatTheHostSet) {
  const VUString previous = lumocore::config::GetClientName();
  lumocore::config::SetClientName(u"Corvane");
  EXPECT_EQ(lumocore::config::GetClientName(), u"Corvane");
  lumocore::config::SetClientName(previous);
}

TEST(FrameRate, EveryVideoRateLastsAWholeNumberOfTicks) {
  struct Case {
    FrameRate rate;
    int64_t numerator;  // frames per second = numerator / denominator
    int64_t denominator;
  };
  const Case cases[] = {
      {kFrameRate_23976, 24000, 1001},
      {kFrameRate_Film24, 24, 1},
      {kFrameRate_VideoPAL, 25, 1},
      {kFrameRate_VideoNTSC, 30000, 1001},
      {kFrameRate_Video30, 30, 1},
      {kFrameRate_VideoPAL_HD, 50, 1},
      {kFrameRate_VideoNTSC_HD, 60000, 1001},
      {kFrameRate_Video60, 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numerator);
    EXPECT_EQ(c.rate.GetTicksPerFrame() * c.numerator, kTicksPerSecond * c.denominator);
  }
  EXPECT_TRUE(kFrameRate_Video60 >= kFrameRate_VideoNTSC_HD);
  EXPECT_FALSE(kFrameRate_23976 >= kFrameRate_Film24);
}

TEST(FrameRate, WholeRatesFromDoublesEqualTheConstants) {
  EXPECT_EQ(FrameRate(25.0), kFrameRate_VideoPAL);
  EXPECT_EQ(FrameRate(30.0), kFrameRate_Video30);
  EXPECT_TRUE(FrameRate(25.0) >= kFrameRate_VideoPAL);
  EXPECT_TRUE(FrameRate(30.0) >= kFrameRate_Video30);
  EXPECT_EQ(FrameRate(24000.0 / 1001), kFrameRate_23976);
  EXPECT_EQ(FrameRate(60000.0 / 1001), kFrameRate_VideoNTSC_HD);
}

TEST(FrameRate, RatesWithoutAFiniteDurationAreDefined) {
  constexpr int64_t kLongest = std::numeric_limits<int64_t>::max();
  struct Case {
    double fps;
    int64_t ticks;
  };
  const Case cases[] = {
      {HUGE_VAL, 0},
      {1e300, 0},
      {0.0, kLongest},
      {-0.0, kLongest},
      {-25.0, kLongest},
      {-HUGE_VAL, kLongest},
      {std::numeric_limits<double>::quiet_NaN(), kLongest},
      {1e-300, kLongest},
      {std::numeric_limits<double>::denorm_min(), kLongest},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameRate(c.fps).GetTicksPerFrame(), c.ticks) << c.fps;
  }
  EXPECT_TRUE(FrameRate(HUGE_VAL) >= kFrameRate_Video60);
  EXPECT_FALSE(FrameRate(std::numeric_limits<double>::quiet_NaN()) >= FrameRate(0.001));
}

}  // namespace
