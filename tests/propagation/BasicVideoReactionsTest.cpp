// What a change of TV standard, frame size, frame rate, quality, profile or level
// does to the record and to the properties that depend on it.
#include <string>

#include "PropagationFixture.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Utf.h"

namespace propagationtest {
namespace {

using namespace Quorvel;
using namespace mpeg2codec;
using namespace mpeg2;

using BasicVideoReactions = PropagationTest;

using ostrahost::Utf8FromUtf16;

// The cases run on one object and build on each other. Their order alternates PAL and NTSC, so
// each choice of standard is a real change and sets the frame afresh.
TEST_F(BasicVideoReactions, SwitchingTVStandardSetsTheFrameOfTheStandardAtTheLevel) {
  struct Case {
    int32_t level;
    uint32_t standard;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {kLevelMain, kTVStandardPAL, 720, 576},
      {kLevelMain, kTVStandardNTSC, 720, 480},
      {kLevelLow, kTVStandardPAL, 352, 288},
      {kLevelLow, kTVStandardNTSC, 352, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", standard " << c.standard);
    // The level goes first because it decides which frame the standard brings: 720 x 576 for PAL
    // at Main, 352 x 288 at Low.
    if (Record().level != c.level) Choose(kPropLevel, static_cast<uint32_t>(c.level));
    Choose(kPropTVStandard, c.standard);
    const MPEG2VideoSettings s = Record();
    EXPECT_EQ(Object()->TVStandard(), c.standard);
    EXPECT_EQ(Copy(s.level), c.level);
    EXPECT_EQ(Copy(s.horizontalSize), c.width);
    EXPECT_EQ(Copy(s.verticalSize), c.height);
    EXPECT_EQ(LongOf(Find(kPropFrameWidth).get()), static_cast<uint32_t>(c.width));
    EXPECT_EQ(LongOf(Find(kPropFrameHeight).get()), static_cast<uint32_t>(c.height));
    EXPECT_EQ(Copy(s.frameRateCode), c.standard == kTVStandardPAL ? kFrameRate25 : kFrameRate2997);
    EXPECT_EQ(Copy(s.mFrames), 3);
    // The GOP length has to stay a multiple of the distance mFrames, as 15 and 12 are of 3.
    EXPECT_EQ(Copy(s.nFrames) % 3, 0);
  }
}

// The edits before the switch fall into two groups. Most must survive it, while the video format
// and the noise bit are set again for the new standard.
TEST_F(BasicVideoReactions, SwitchingTVStandardKeepsTheUsersChoicesAndTakesTheRestFromDefaults) {
  Enter(kPropClosedGOPEvery, 5);
  Enter(kPropMQuant, 10);
  EnterFloat(kPropMaxBitrate, 7.0);
  Choose(kPropIntraDCPrecision, 1);
  Choose(kPropWriteSeqEndCode, 0);
  Toggle(kPropAutoGOPPlacement, 1);
  Choose(kPropNoiseControl, 1);
  Choose(kPropVideoFormat, 0);
  const MPEG2VideoSettings before = Record();
  // Both bits must be on before the switch, or finding one kept and the other cleared afterwards
  // would prove nothing.
  ASSERT_EQ(Copy(before.controlFlags) & (kControlFlagAutoGOP | kControlFlagNoiseReduction),
            kControlFlagAutoGOP | kControlFlagNoiseReduction);

  Choose(kPropTVStandard, kTVStandardPAL);
  const MPEG2VideoSettings s = Record();
  EXPECT_EQ(Copy(s.closedGOPInterval), 5);
  EXPECT_EQ(Copy(s.mquant), 10);
  // The property takes 7.0 where the record holds 7000000.0, so the two differ by a factor of a
  // million.
  EXPECT_EQ(Copy(s.maxBitRate), 7000000.0);
  // The rates that were not edited are compared with the record before the switch, because what
  // matters is that they don't move, not which value they have.
  EXPECT_EQ(Copy(s.avgBitRate), Copy(before.avgBitRate));
  EXPECT_EQ(Copy(s.minBitRate), Copy(before.minBitRate));
  EXPECT_EQ(Copy(s.constantBitRate), Copy(before.constantBitRate));
  EXPECT_EQ(Copy(s.intraDCPrecision), 1);
  EXPECT_EQ(Copy(s.writeSeqEndCode), 0);
  EXPECT_EQ(Copy(s.profile), Copy(before.profile));
  EXPECT_EQ(Copy(s.level), Copy(before.level));
  // The companion bit is expected together with the auto GOP bit, so code that carries one over
  // must carry the other as well.
  EXPECT_EQ(Copy(s.controlFlags) & (kControlFlagAutoGOP | kControlFlagAutoGOPCompanion),
            kControlFlagAutoGOP | kControlFlagAutoGOPCompanion);
  // The colour description is the new standard's; the noise bit then follows the
  // quality level again.
  EXPECT_EQ(Copy(s.videoFormat), 1);
  EXPECT_EQ(SelectionOf(Find(kPropVideoFormat).get()), 1u);
  EXPECT_EQ(Copy(s.controlFlags) & kControlFlagNoiseReduction, 0u);
  EXPECT_EQ(SelectionOf(Find(kPropNoiseControl).get()), 0u);
}

// The aspect code is the same under both standards and can't show that the choices were rebuilt.
// Only the label, with its pixel aspect of 1.459, tells the PAL choice apart.
TEST_F(BasicVideoReactions, SwitchingTVStandardKeepsWidescreen16x9WithTheNewPixelAspect) {
  Choose(kPropPixelAspectRatio, kAspect16x9);
  Choose(kPropTVStandard, kTVStandardPAL);
  EXPECT_EQ(Copy(Record().aspectRatio), kAspect16x9);
  auto aspect = Find(kPropPixelAspectRatio);
  EXPECT_EQ(SelectionOf(aspect.get()), static_cast<uint32_t>(kAspect16x9));
  EXPECT_NE(Utf8FromUtf16(SelectedLabelOf(aspect.get())).find("1.459"), std::string::npos)
      << Utf8FromUtf16(SelectedLabelOf(aspect.get()));
}

TEST_F(BasicVideoReactions, Widescreen221SurvivesARoundTripThroughPAL) {
  Choose(kPropPixelAspectRatio, kAspect221x1);
  // The label is kept from before the first switch. Comparing it at the end catches an entry that
  // comes back with the right code but with the text of the other standard.
  const std::u16string ntscLabel = SelectedLabelOf(Find(kPropPixelAspectRatio).get());
  Choose(kPropTVStandard, kTVStandardPAL);
  EXPECT_EQ(Copy(Record().aspectRatio), kAspect221x1);
  Choose(kPropTVStandard, kTVStandardNTSC);
  EXPECT_EQ(Copy(Record().aspectRatio), kAspect221x1);
  auto aspect = Find(kPropPixelAspectRatio);
  EXPECT_EQ(SelectionOf(aspect.get()), static_cast<uint32_t>(kAspect221x1));
  EXPECT_EQ(SelectedLabelOf(aspect.get()), ntscLabel);
}

// The second case starts with the width of 704 left by the first. Both axes are compared each
// time, so a change to one must not disturb the display size of the other.
TEST_F(BasicVideoReactions, AFrameSizeChangeMovesTheDisplaySizeWithIt) {
  struct Case {
    uint32_t id;
    uint32_t value;
    uint32_t displayId;
  };
  const Case cases[] = {
      {kPropFrameWidth, 704, kPropDisplayHorizontal},
      {kPropFrameHeight, 288, kPropDisplayVertical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "property " << c.id);
    Enter(c.id, c.value);
    const MPEG2VideoSettings s = Record();
    EXPECT_EQ(Copy(s.displayHorizontalSize), Copy(s.horizontalSize));
    EXPECT_EQ(Copy(s.displayVerticalSize), Copy(s.verticalSize));
    EXPECT_EQ(LongOf(Find(c.displayId).get()), c.value);
  }
}

// A 3:2 pulldown repeats fields, so at 23.976 the frames are progressive while the sequence is
// not. Going on to 29.97 drops the pulldown, and the frames stay progressive, which makes the
// sequence progressive too.
TEST_F(BasicVideoReactions, AFrameRateSetsPulldownAndTheFrameStructure) {
  struct Case {
    const char* what;
    // The rates are chosen in order and the last one is what the record must show. The second case
    // depends on 23.976 coming first, because that is what makes the frames progressive.
    std::vector<int32_t> chosen;
    int32_t pulldown;
    int32_t progressiveSequence;  // progressive frames without a pulldown
  };
  const Case cases[] = {
      {"23.976", {kFrameRate23976}, kPulldown32, 0},
      {"23.976, then 29.97", {kFrameRate23976, kFrameRate2997}, kPulldownNone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t code : c.chosen) ChooseFrameRate(code);
    const MPEG2VideoSettings s = Record();
    EXPECT_EQ(Copy(s.frameRateCode), c.chosen.back());
    EXPECT_EQ(Copy(s.pulldown), c.pulldown);
    EXPECT_EQ(SelectionOf(Find(kPropPulldown).get()), static_cast<uint32_t>(c.pulldown));
    EXPECT_EQ(Copy(s.progressiveSequence), c.progressiveSequence);
    EXPECT_EQ(Copy(s.progressiveFrame), 1);
    EXPECT_EQ(Copy(s.framePredDCT423), 1);
    EXPECT_EQ(Copy(s.framePredDCT424), 1);
    EXPECT_EQ(Copy(s.framePredDCT425), 1);
  }
}

TEST_F(BasicVideoReactions, QualitySetsTheSpeedLevelAndTheNoiseControlThatFollows) {
  struct Case {
    double quality;
    uint32_t mode;
    double level;
    uint32_t noise;
  };
  const Case cases[] = {
      {5.0, 0, 31.0, 1},
      {1.0, 1, 2.0, 0},
      {3.0, 1, 27.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "quality " << c.quality);
    EnterFloat(kPropQuality, c.quality);
    EXPECT_EQ(Object()->QualityMode(), c.mode);
    EXPECT_DOUBLE_EQ(Object()->QualityLevel(), c.level);
    // The bit in the record and the selection of the property are checked separately, because a
    // change of quality has to reach both.
    EXPECT_EQ((Copy(Record().controlFlags) & kControlFlagNoiseReduction) != 0, c.noise == 1);
    EXPECT_EQ(SelectionOf(Find(kPropNoiseControl).get()), c.noise);
  }
}

// The level moves only when the new profile doesn't offer it. High profile keeps Main but turns
// Low into High, 4:2:2 turns both Low and High 1440 into High, and Simple turns Low into Main.
TEST_F(BasicVideoReactions, AProfileMovesTheLevelIntoItsRange) {
  struct Case {
    const char* what;
    int32_t startLevel;
    int32_t profile;
    int32_t level;
    bool chroma422;  // else the chroma format is left as it was
    // Simple profile has no B frames, which is why its distance is 1 while the others keep 3.
    int32_t mFrames;
  };
  const Case cases[] = {
      {"Simple at Main", kLevelMain, kProfileSimple, kLevelMain, false, 1},
      {"Simple at Low", kLevelLow, kProfileSimple, kLevelMain, false, 1},
      {"4:2:2 at Low", kLevelLow, kProfile422, kLevelHigh, true, 3},
      {"4:2:2 at High 1440", kLevelHigh1440, kProfile422, kLevelHigh, true, 3},
      {"High at Low", kLevelLow, kProfileHigh, kLevelHigh, false, 3},
      {"High at Main", kLevelMain, kProfileHigh, kLevelMain, false, 3},
      {"Simple after 4:2:2", kLevelMain, kProfileSimple, kLevelMain, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Going back to Main profile first makes the start level available, since the profile left by
    // the previous case may not offer it.
    Choose(kPropProfile, kProfileMain);
    Choose(kPropLevel, static_cast<uint32_t>(c.startLevel));
    ASSERT_EQ(Copy(Record().level), c.startLevel);
    // The chroma format is read after the return to Main, so what is compared is the effect of the
    // tested profile alone.
    const int32_t chromaBefore = Record().chromaFormat;
    Choose(kPropProfile, static_cast<uint32_t>(c.profile));
    const MPEG2VideoSettings s = Record();
    EXPECT_EQ(Copy(s.profile), c.profile);
    EXPECT_EQ(Copy(s.level), c.level);
    EXPECT_EQ(SelectionOf(Find(kPropLevel).get()), static_cast<uint32_t>(c.level));
    EXPECT_EQ(Copy(s.chromaFormat), c.chroma422 ? kChroma422 : chromaBefore);
    EXPECT_EQ(Copy(s.mFrames), c.mFrames);
    EXPECT_EQ(EnumLongOf(Find(kPropMFrames).get()), static_cast<uint32_t>(c.mFrames));
    EXPECT_EQ(Copy(s.nFrames) % c.mFrames, 0);
  }
}

// The codes 3 and 2 stand for 11 and 10 bits. High profile is chosen first because it accepts 11
// bits, and going back to Main has to lower both the record and the selection.
TEST_F(BasicVideoReactions, MainProfileLowersAnElevenBitIntraDCPrecision) {
  Choose(kPropProfile, kProfileHigh);
  Choose(kPropIntraDCPrecision, 3);
  ASSERT_EQ(Copy(Record().intraDCPrecision), 3);
  Choose(kPropProfile, kProfileMain);
  EXPECT_EQ(Copy(Record().intraDCPrecision), 2);
  EXPECT_EQ(SelectionOf(Find(kPropIntraDCPrecision).get()), 2u);
}

// Main level allows at most 30 frames per second. The replacement comes from the TV standard and
// is not simply the nearest allowed rate, so 59.94 becomes 29.97 rather than 30.
TEST_F(BasicVideoReactions, MainLevelBringsAHighFrameRateBackToTheStandardsRate) {
  struct Case {
    uint32_t standard;
    int32_t highRate;
    int32_t rateAtMain;
  };
  const Case cases[] = {
      {kTVStandardNTSC, kFrameRate5994, kFrameRate2997},
      {kTVStandardPAL, kFrameRate50, kFrameRate25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "standard " << c.standard);
    if (Object()->TVStandard() != c.standard) Choose(kPropTVStandard, c.standard);
    // High level has to come before the rate, because Main doesn't offer 59.94 or 50.
    Choose(kPropLevel, kLevelHigh);
    ChooseFrameRate(c.highRate);
    ASSERT_EQ(Copy(Record().frameRateCode), c.highRate);
    Choose(kPropLevel, kLevelMain);
    const MPEG2VideoSettings s = Record();
    EXPECT_EQ(Copy(s.frameRateCode), c.rateAtMain);
    // The record stores a small rate code, while the property stores a 64-bit tick value, so the
    // code is converted before comparing.
    EXPECT_EQ(Selection64Of(Find(kPropFrameRate).get()), FrameRateTicks(c.rateAtMain));
    EXPECT_EQ(Copy(s.pulldown), kPulldownNone);
  }
}

// The frame's luminance samples per second against the level's limit.
double LumaRate(const MPEG2VideoSettings& s) {
  // Rate codes start at 1, so the table is read at code - 1, and code 4 finds 30000 / 1001. The
  // code must lie between 1 and 8.
  constexpr double kFramesPerSecond[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50,
                                         60000.0 / 1001, 60};
  const int32_t rows = Copy(s.progressiveSequence) != 0 ? (Copy(s.verticalSize) + 15) / 16
                                                        : (Copy(s.verticalSize) + 31) / 32 * 2;
  // The division by 16 must stay in integers to round up to whole macroblocks; the factor 256.0
  // then turns the product into a double before it grows large.
  return (Copy(s.horizontalSize) + 15) / 16 * rows * 256.0 *
         kFramesPerSecond[Copy(s.frameRateCode) - 1];
}

// Each step leaves a profile that had set something of its own. 4:2:2 chroma must not remain under
// Main or Simple, and the 11 bits chosen under High must fall to 10 under 4:2:2.
TEST_F(BasicVideoReactions, LeavingAProfilePutsBackWhatItsOwnBranchSet) {
  Choose(kPropProfile, kProfile422);
  ASSERT_EQ(Copy(Record().chromaFormat), kChroma422);
  Choose(kPropProfile, kProfileMain);
  EXPECT_EQ(Copy(Record().chromaFormat), kChroma420);
  EXPECT_EQ(Copy(Record().profile), kProfileMain);

  Choose(kPropProfile, kProfileHigh);
  Choose(kPropIntraDCPrecision, kIntraDC11Bits);
  Choose(kPropProfile, kProfile422);
  EXPECT_EQ(Copy(Record().intraDCPrecision), kIntraDC10Bits);
  EXPECT_EQ(SelectionOf(Find(kPropIntraDCPrecision).get()), 2u);
  Choose(kPropProfile, kProfileSimple);
  EXPECT_EQ(Copy(Record().chromaFormat), kChroma420);
  EXPECT_EQ(Copy(Record().mFrames), 1);
}

// A size that the frame rate cannot carry at the level's sample rate is not offered:
// the range ends where the limit does, and the record never passes it.
TEST_F(BasicVideoReactions, FrameSizeRangesRespectTheSampleRateAtTheFrameRate) {
  // The value is set directly on the property so that a refusal can be seen as a non-zero result.
  // FindTyped hands out a reference that has to be released here.
  const auto heightAccepts = [this](uint32_t height) {
    auto* p = testsupport::FindTyped<CVLongProperty>(vault, kPropFrameHeight, kIIDLongProperty);
    const bool accepted = p->SetCurValue(height) == 0;
    p->Release();
    return accepted;
  };
  // NTSC at Main level: 720 x 576 at 29.97 is 12.4 M samples/s against 10.4 M.
  EXPECT_FALSE(heightAccepts(576));
  // A refused value must leave the record at the height it had.
  EXPECT_EQ(Copy(Record().verticalSize), 480);

  Choose(kPropLevel, kLevelHigh);
  ChooseFrameRate(kFrameRate5994);
  Enter(kPropFrameWidth, 1920);
  // At 1920 wide, 1080 lines take 68 macroblock rows, which is about 125 million samples per
  // second at 59.94, twice the limit of 62668800.
  EXPECT_FALSE(heightAccepts(1080));
  const MPEG2VideoSettings s = Record();
  EXPECT_EQ(Copy(s.frameRateCode), kFrameRate5994);
  EXPECT_EQ(Copy(s.horizontalSize), 1920);
  EXPECT_LE(LumaRate(s), 62668800.0);
  // 544 lines are 34 rows, and 120 * 34 * 256 * 59.94 is about 62.6 million. It is the largest
  // height that still fits, since the limit equals 1920 x 544 at exactly 60.
  EXPECT_TRUE(heightAccepts(544));
  EXPECT_LE(LumaRate(Record()), 62668800.0);
}

// The High profile's higher sample rates belong to 4:2:2 chroma; at the 4:2:0 it is
// given, 1920 x 720 at 59.94 (82.9 M samples/s) is past the High level's 62.7 M.
TEST_F(BasicVideoReactions, HighProfileKeepsTheSampleRateOfItsChroma) {
  Choose(kPropProfile, kProfileHigh);
  Choose(kPropLevel, kLevelHigh);
  ChooseFrameRate(kFrameRate5994);
  Enter(kPropFrameWidth, 1920);
  // The raw pointer is kept across both attempts and released afterwards. The first attempt must
  // fail without spoiling the second.
  auto* height = testsupport::FindTyped<CVLongProperty>(vault, kPropFrameHeight, kIIDLongProperty);
  EXPECT_NE(height->SetCurValue(720), 0u);
  EXPECT_EQ(height->SetCurValue(544), 0u);
  height->Release();
  const MPEG2VideoSettings s = Record();
  // The limit used here holds for 4:2:0 only, so the chroma format is checked along with the size.
  EXPECT_EQ(Copy(s.chromaFormat), kChroma420);
  EXPECT_EQ(Copy(s.verticalSize), 544);
  EXPECT_LE(LumaRate(s), 62668800.0);
}

// An edit that narrows another property's choices moves that property to an allowed
// value, and the record follows it.
TEST_F(BasicVideoReactions, NarrowingEditsMoveTheNarrowedPropertyToAnAllowedValue) {
  // The setup goes beyond Main level in width and frame rate, so one change of level has to pull
  // several properties back together.
  Choose(kPropLevel, kLevelHigh);
  ChooseFrameRate(kFrameRate5994);
  Enter(kPropFrameWidth, 1920);
  Enter(kPropFrameHeight, 544);
  Choose(kPropLevel, kLevelMain);
  const MPEG2VideoSettings s = Record();
  // These are upper bounds rather than exact values, because any allowed replacement will do. The
  // limit of 10368000 is 720 x 480 at 30, so size and rate also have to fit together, not just
  // each on its own.
  EXPECT_LE(Copy(s.horizontalSize), 720);
  EXPECT_LE(Copy(s.verticalSize), 576);
  EXPECT_LE(Copy(s.frameRateCode), kFrameRate30);
  EXPECT_LE(LumaRate(s), 10368000.0);
  // The properties must show what the record ended up with, not the values from before the level
  // changed.
  EXPECT_EQ(Selection64Of(Find(kPropFrameRate).get()), FrameRateTicks(Copy(s.frameRateCode)));
  EXPECT_EQ(LongOf(Find(kPropFrameHeight).get()), static_cast<uint32_t>(Copy(s.verticalSize)));
}

}  // namespace
}  // namespace propagationtest
