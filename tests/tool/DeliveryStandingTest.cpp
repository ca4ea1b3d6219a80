// The settings held to a delivery's own limits before anything is encoded: what the
// sequence header will state, in the words verify --target uses on the stream.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Delivery.h"

namespace {

using mpeg2settings::StandingAgainstDelivery;

// DVD-Video at PAL, as its target leaves it: within every limit.
MPEG2VideoSettings PalDvd() {
  MPEG2VideoSettings r{};
  r.horizontalSize = 720;
  r.verticalSize = 576;
  r.frameRateCode = mpeg2::kFrameRate25;
  r.nFrames = 15;
  r.constantBitRate = 0;
  r.avgBitRate = 6000000;
  r.maxBitRate = 9800000;
  r.vbvBufferSize = 112;
  return r;
}

struct StandingCase {
  const char* name;
  const char* target;
  std::function<void(MPEG2VideoSettings&)> edit;
  std::string broken;  // "name: detail [edit]" of each broken limit, one a line; "" for none
};

void PrintTo(const StandingCase& c, std::ostream* os) { *os << c.name; }

const StandingCase kCases[] = {
    {"TheTargetsOwnSettingsMeetIt", "dvd-pal-4x3", [](MPEG2VideoSettings&) {}, ""},
    {"AGOPOfEighteenAtPAL", "dvd-pal-4x3", [](MPEG2VideoSettings& r) { r.nFrames = 18; },
     "GOP length: GOP of 18 pictures; DVD-Video PAL allows at most 15 [N Frames=15]\n"},
    // VBR states its maximum; the target rate below it is no limit's business.
    {"AVBRMaximumAbove98", "dvd-pal-16x9", [](MPEG2VideoSettings& r) { r.maxBitRate = 15e6; },
     "video bit rate: 15 000 000 bit/s; DVD-Video allows at most 9 800 000 [Maximum "
     "Bitrate=9.8]\n"},
    // The header counts in 400 bit/s rounded up: a CBR rate one bit over states 400 over.
    {"ACBRRateJustOverStatesTheNextStep", "dvd-pal-4x3",
     [](MPEG2VideoSettings& r) {
       r.constantBitRate = 1;
       r.bitRate = 9800001;
       r.maxBitRate = 1e9;
     },
     "video bit rate: 9 800 400 bit/s; DVD-Video allows at most 9 800 000 [Bitrate=9.8]\n"},
    {"ABufferAboveTheDiscs", "dvd-pal-4x3", [](MPEG2VideoSettings& r) { r.vbvBufferSize = 113; },
     "buffer size: 1 851 392 bits; DVD-Video allows at most 1 835 008 [VBV Buffer Size=112]\n"},
    // The longest GOP depends on the format, so a format not allowed is all that is said.
    {"AFrameOfAnotherStandardWithALongGOP", "dvd-pal-4x3",
     [](MPEG2VideoSettings& r) {
       r.verticalSize = 480;
       r.nFrames = 18;
     },
     "picture format: 720x480 at 25; DVD-Video allows 720x576 at 25, 704x576 at 25, 352x576 at "
     "25, 352x288 at 25, 720x480 at 29.97, 704x480 at 29.97, 352x480 at 29.97, 352x240 at "
     "29.97\n"},
    // Film with pulldown is stated at the video rate, which NTSC discs allow.
    {"FilmWithPulldownIsNTSCVideo", "dvd-ntsc-4x3",
     [](MPEG2VideoSettings& r) {
       r.verticalSize = 480;
       r.frameRateCode = mpeg2::kFrameRate23976;
       r.pulldown = mpeg2::kPulldown23;
       r.nFrames = 18;
     },
     ""},
    {"FilmWithoutPulldownIsNoDiscFormat", "dvd-ntsc-4x3",
     [](MPEG2VideoSettings& r) {
       r.verticalSize = 480;
       r.frameRateCode = mpeg2::kFrameRate23976;
     },
     "picture format: 720x480 at 23.976; DVD-Video allows 720x576 at 25, 704x576 at 25, 352x576 "
     "at 25, 352x288 at 25, 720x480 at 29.97, 704x480 at 29.97, 352x480 at 29.97, 352x240 at "
     "29.97\n"},
};

class DeliveryStanding : public ::testing::TestWithParam<StandingCase> {};

TEST_P(DeliveryStanding, NamesTheLimitsTheSettingsBreak) {
  const StandingCase& c = GetParam();
  MPEG2VideoSettings record = PalDvd();
  c.edit(record);
  const auto standing = StandingAgainstDelivery(record, c.target);
  EXPECT_EQ(standing.delivery, "DVD-Video");
  std::string broken;
  for (const auto& b : standing.broken) {
    broken += b.name + ": " + b.detail + (b.edit.empty() ? "" : " [" + b.edit + "]") + "\n";
  }
  EXPECT_EQ(broken, c.broken);
}

INSTANTIATE_TEST_SUITE_P(Delivery, DeliveryStanding, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeliveryStanding, ATargetWithoutLimitsOfItsOwnHasNone) {
  MPEG2VideoSettings record = PalDvd();
  record.nFrames = 300;
  const auto standing = StandingAgainstDelivery(record, "atsc-sd");
  EXPECT_EQ(standing.delivery, "");
  EXPECT_TRUE(standing.broken.empty());
}

}  // namespace
