// The basic video synchronizers: frame size and rate limits, levels, field order,
// display format, pulldown, pixel aspect labels and the quality mapping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SyncFixture.h"
#include "host/Foundation.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "settings/ChoiceTables.h"

namespace {

using namespace mpeg2codec;
using namespace synctest;
using testsupport::MakeEnum;
using testsupport::MakeFloat;
using testsupport::MakeLong;

using BasicVideoSync = SyncTest;

// Choice ids are compared as unsigned 64-bit values, so the cast is made in one place and the same
// number serves as the offered id, the expected id and the expected selection.
uint64_t Ticks(const lumomediatypes::FrameRate& rate) {
  return static_cast<uint64_t>(rate.GetTicksPerFrame());
}

// The limit is luminance samples per second. At Main level 720 x 576 x 25 and 720 x 480 x 30 both
// come to 10,368,000, so the taller frame stops at 25 fps and the shorter one reaches 30. At High
// level 1920 x 1088 x 30 is 62,668,800, and divided by 1280 x 720 that gives the 68 fps of the
// third row.
TEST_F(BasicVideoSync, FrameRateChoicesFollowTheLuminanceRateOfTheFrame) {
  using namespace lumomediatypes;
  const std::vector<uint64_t> upTo25 = {Ticks(kFrameRate_23976), Ticks(kFrameRate_Film24),
                                        Ticks(kFrameRate_VideoPAL)};
  const std::vector<uint64_t> upTo30 = {Ticks(kFrameRate_23976), Ticks(kFrameRate_Film24),
                                        Ticks(kFrameRate_VideoPAL), Ticks(kFrameRate_VideoNTSC),
                                        Ticks(kFrameRate_Video30)};
  // The lists are compared element by element, so the order counts: the three rates from 50 fps
  // upwards must follow the slower ones.
  std::vector<uint64_t> all = upTo30;
  for (const auto& r : {kFrameRate_VideoPAL_HD, kFrameRate_VideoNTSC_HD, kFrameRate_Video60}) {
    all.push_back(Ticks(r));
  }
  // Two limits are at work. A 16 x 16 frame has only 256 samples, so what holds Low level at 30
  // fps is a cap of the level itself. The same cap shows when a zero size switches the sample
  // limit off: High level then offers every rate, while Main level still ends at 30.
  const struct {
    const char* name;
    int32_t level, width, height, progressive;
    std::vector<uint64_t> expected;
  } cases[] = {
      {"Main level 720x576 interlaced gives 25 fps", 8, 720, 576, 0, upTo25},
      {"Main level 720x480 interlaced gives 30 fps", 8, 720, 480, 0, upTo30},
      {"High level 1280x720 progressive gives 68 fps", 4, 1280, 720, 1, all},
      {"High level 1920x1088 progressive gives 30 fps", 4, 1920, 1088, 1, upTo30},
      {"Low level never offers 50 fps and above", 10, 16, 16, 1, upTo30},
      {"a zero width allows every rate of a high level", 4, 0, 1088, 1, all},
      {"a zero height allows every rate of the Main level", 8, 720, 0, 0, upTo30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record().profile = 4;
    record().level = c.level;
    record().horizontalSize = c.width;
    record().verticalSize = c.height;
    record().progressiveSequence = c.progressive;
    // Code 1 is 23.976 fps, which is in every expected list, so the selection succeeds however
    // short the list gets. The property starts with 60 fps alone, so both the list and the
    // selection seen below must come from the synchronizer.
    record().frameRateCode = 1;
    auto property = Own(MakeEnum(kPropFrameRate, {Ticks(kFrameRate_Video60)},
                                 Ticks(kFrameRate_Video60), Quorvel::kVDataTypeInt64));
    EXPECT_EQ(SyncFrameRate(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(ChoiceIdsOf(*property), c.expected);
    uint64_t selected = 0;
    property->GetCurSelId64(&selected);
    EXPECT_EQ(selected, Ticks(kFrameRate_23976));
  }
}

TEST_F(BasicVideoSync, FrameRateReadsTicksAsCodesAndAFailedReadAs2997) {
  using namespace lumomediatypes;
  // The property holds ticks per frame while the record holds a small code, so reading has to
  // translate: the ticks of 50 fps become code 6.
  auto fifty = Own(MakeEnum(kPropFrameRate, {Ticks(kFrameRate_VideoPAL_HD)},
                            Ticks(kFrameRate_VideoPAL_HD), Quorvel::kVDataTypeInt64));
  EXPECT_EQ(SyncFrameRate(fifty.get(), kFromProperty, context()), 0u);
  EXPECT_EQ(Copy(record().frameRateCode), 6);

  // A list with nothing selected fails the read and leaves the preset.
  auto empty = Own(MakeEnum(kPropFrameRate, {}, 0, Quorvel::kVDataTypeInt64));
  // The error comes back and the record is written all the same. The code was 6 after the read
  // above, so the 4 below, which stands for 29.97 fps, can only come from the failed read. A
  // caller must not take an error to mean an unchanged record.
  EXPECT_NE(SyncFrameRate(empty.get(), kFromProperty, context()), 0u);
  EXPECT_EQ(Copy(record().frameRateCode), 4);
}

// Sending the width to the property also corrects the record. The level's maximum becomes the top
// of the property's range, and a larger stored width is lowered to it before it is shown, so 720
// at Low level ends as 352 in both places.
TEST_F(BasicVideoSync, FrameWidthTakesTheLevelMaximumAndLowersTheRecord) {
  const struct {
    const char* name;
    int32_t profile, level, width;
    uint32_t expectedMax;
    int32_t expectedWidth;
  } cases[] = {
      {"Main profile Low level lowers 720 to 352", 4, 10, 720, 352, 352},
      {"High level leaves 1280 alone", 4, 4, 1280, 1920, 1280},
      {"a pair outside the table keeps the property's maximum", 5, 4, 2000, 4000, 2000},
      {"profile 8 has no frame-size limit", 8, 8, 1920, 4000, 1920},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record().profile = c.profile;
    record().level = c.level;
    record().horizontalSize = c.width;
    // The top of 4000 lies above each limit in the table, so finding it again afterwards proves
    // that no limit was applied. The minimum of 16 has to survive in every row.
    auto property = Own(MakeLong(kPropFrameWidth, 720, 16, 4000));
    EXPECT_EQ(SyncFrameWidth(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(RangeMinOf(*property), 16u);
    EXPECT_EQ(RangeMaxOf(*property), c.expectedMax);
    EXPECT_EQ(Copy(record().horizontalSize), c.expectedWidth);
    EXPECT_EQ(ValueOf(*property), static_cast<uint32_t>(c.expectedWidth));
  }
}

TEST_F(BasicVideoSync, FrameHeightOf422MainLevelDependsOnTheTVStandard) {
  for (const auto& [standard, expected] : {std::pair{1u, 608u}, std::pair{0u, 512u}}) {
    env->tvStandard = standard;
    // At the standard's own rate, so that the sample rate leaves the level's maximum.
    record().frameRateCode = standard == 1 ? 3 : 4;
    record().profile = 7;
    record().level = 8;
    // 1088 is above both expected maxima, so each pass must lower the record as well as the
    // property's range. It is set again in each pass because the previous one has already reduced
    // it.
    record().verticalSize = 1088;
    auto property = Own(MakeLong(kPropFrameHeight, 480, 16, 4000));
    EXPECT_EQ(SyncFrameHeight(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(RangeMaxOf(*property), expected) << "TV standard " << standard;
    EXPECT_EQ(Copy(record().verticalSize), static_cast<int32_t>(expected));
  }
}

TEST_F(BasicVideoSync, FrameHeightAbove576SwitchesTheSequenceDisplayToHighDefinition) {
  // 576 is the tallest height that does not count as high definition, so this pair checks that the
  // comparison is strictly greater.
  for (const uint32_t height : {1080u, 576u}) {
    SCOPED_TRACE(height);
    record().horizontalSize = 1920;
    // Each starting value differs from its high definition result (5 against 1, 720 x 576 against
    // 1920 x 1080, 0 against 1). The pass with 576 would therefore expose an unwanted write to any
    // of the six fields.
    record().colorPrimaries = 5;
    record().transferCharacteristics = 5;
    record().matrixCoefficients = 5;
    record().displayHorizontalSize = 720;
    record().displayVerticalSize = 576;
    record().writeSDE = 0;
    auto property = Own(MakeLong(kPropFrameHeight, height, 0, 4000));
    EXPECT_EQ(SyncFrameHeight(property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(Copy(record().verticalSize), static_cast<int32_t>(height));
    const bool high = height > 576;
    EXPECT_EQ(Copy(record().colorPrimaries), high ? 1 : 5);
    EXPECT_EQ(Copy(record().transferCharacteristics), high ? 1 : 5);
    EXPECT_EQ(Copy(record().matrixCoefficients), high ? 1 : 5);
    EXPECT_EQ(Copy(record().displayHorizontalSize), high ? 1920 : 720);
    EXPECT_EQ(Copy(record().displayVerticalSize), high ? 1080 : 576);
    EXPECT_EQ(Copy(record().writeSDE), high ? 1 : 0);
  }
}

TEST_F(BasicVideoSync, LevelChoicesFollowTheProfile) {
  const struct {
    int32_t profile;
    std::vector<uint64_t> levels;
  } cases[] = {
      {1, {4, 6, 8}}, {4, {4, 6, 8, 10}}, {8, {4, 6, 8, 10}}, {5, {8}}, {7, {4, 8}}, {3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    record().profile = c.profile;
    // Level 8 is in each list that is not empty, so the selection can fail only for profile 3,
    // which has no levels at all.
    record().level = 8;
    auto property = Own(MakeEnum(kPropLevel, {4, 6, 8, 10}, 4));
    const uint32_t result = SyncLevel(property.get(), kToProperty, context());
    EXPECT_EQ(ChoiceIdsOf(*property), c.levels);
    // The selection is tried on the empty list too, and refused there.
    EXPECT_EQ(result, c.levels.empty() ? Quorvel::kVResultNotAChoice : 0u);
  }
}

// The list is rebuilt before the selection is tried, so a refusal still leaves the property
// changed: it now offers 8 alone. The stored level 4 is not moved to a permitted one, and the
// caller learns of the conflict only through the result.
TEST_F(BasicVideoSync, ALevelOutsideTheRebuiltListIsRefusedWithTheRecordUnchanged) {
  record().profile = 5;
  record().level = 4;
  // A snapshot of the whole record is compared, so a write to a field other than the level would
  // be noticed too.
  const MPEG2VideoSettings before = record();
  auto property = Own(MakeEnum(kPropLevel, {4, 8}, 8));
  EXPECT_EQ(SyncLevel(property.get(), kToProperty, context()), Quorvel::kVResultNotAChoice);
  EXPECT_EQ(ChoiceIdsOf(*property), (std::vector<uint64_t>{8}));
  EXPECT_TRUE(ChangedOffsets(before).empty());
}

TEST_F(BasicVideoSync, DisplayFormatKeepsDropFrameOnlyAt2997) {
  for (const auto& [code, expected] : {std::pair{3, 0}, std::pair{4, 1}}) {
    record().frameRateCode = code;
    // Drop frame is set before both passes. At code 3 the synchronizer clears it in the record as
    // well as in the selection, even though the direction is towards the property; at code 4 it
    // stays. The flag word is the same either way.
    record().dropFrame = 1;
    auto property = Own(MakeEnum(kPropDisplayFormat, {1, 0}, 1));
    EXPECT_EQ(SyncDisplayFormat(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(Copy(record().dropFrame), expected) << "code " << code;
    EXPECT_EQ(SelectionOf(*property), static_cast<uint32_t>(expected));
    EXPECT_EQ(FlagsOf(property.get()), 8u);
  }
}

TEST_F(BasicVideoSync, PulldownAppliesOnlyAtFilmRates) {
  for (int32_t code = 1; code <= 8; ++code) {
    record().frameRateCode = code;
    record().pulldown = 1;
    auto property = Own(MakeEnum(kPropPulldown, {0, 1, 2}, 0));
    EXPECT_EQ(SyncPulldown(property.get(), kToProperty, context()), 0u);
    // Codes 1 and 2 are the film rates, and they differ from the rest only in the lowest flag bit.
    // The selection stays at 1 for all eight codes, so an unsuitable rate does not reset the
    // pulldown that is shown.
    EXPECT_EQ(FlagsOf(property.get()), code <= 2 ? 9u : 8u) << "code " << code;
    EXPECT_EQ(SelectionOf(*property), 1u);
  }
}

TEST_F(BasicVideoSync, FieldOrderOffersProgressiveAloneWithPulldownOrAbove30) {
  // Code 5 (30 fps) is the last to offer all three orders and code 6 (50 fps) the first to offer
  // progressive alone; pulldown shortens the list at any rate, as the row with code 1 shows. The
  // progressive flag is looked at before the field flag: the third row has the top field first and
  // still selects 0.
  const struct {
    int32_t pulldown, code, progressiveFrame, topFieldFirst;
    std::vector<uint64_t> choices;
    uint32_t selected;
  } cases[] = {
      {0, 4, 0, 1, {0, 1, 2}, 1}, {0, 5, 0, 0, {0, 1, 2}, 2}, {0, 3, 1, 1, {0, 1, 2}, 0},
      {1, 1, 1, 0, {0}, 0},       {0, 6, 1, 0, {0}, 0},       {0, 8, 1, 1, {0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pulldown " << c.pulldown << " code " << c.code);
    record().pulldown = c.pulldown;
    record().frameRateCode = c.code;
    record().progressiveFrame = c.progressiveFrame;
    record().topFieldFirst = c.topFieldFirst;
    auto property = Own(MakeEnum(kPropFieldOrder, {0, 1, 2}, 0));
    EXPECT_EQ(SyncFieldOrder(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(ChoiceIdsOf(*property), c.choices);
    EXPECT_EQ(SelectionOf(*property), c.selected);
  }
}

TEST_F(BasicVideoSync, FieldOrderSelectionWritesTheStructureFields) {
  const struct {
    uint32_t selection;
    int32_t pulldown;
    int32_t progressiveFrame, progressiveSequence, topFieldFirst, dct;
  } cases[] = {
      {0, 0, 1, 1, 1, 1},  // progressive: upper field first, which nothing else shows
      {0, 1, 1, 0, 1, 1},  // progressive with pulldown: interlaced sequence
      {1, 0, 0, 0, 1, 0},  // upper
      {2, 0, 0, 0, 0, 0},  // lower
      {5, 0, 0, 9, 7, 0},  // unknown: nothing changes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    record().pulldown = c.pulldown;
    record().progressiveFrame = 0;
    // 9 and 7 are values that no valid selection writes, so a field that was skipped is easy to
    // tell from one that was set. The unknown selection 5 must leave both as they are and still
    // return 0.
    record().progressiveSequence = 9;
    record().topFieldFirst = 7;
    SetAllFramePredDCT(0);
    auto property = Own(MakeEnum(kPropFieldOrder, {c.selection}, c.selection));
    EXPECT_EQ(SyncFieldOrder(property.get(), kFromProperty, context()), 0u);
    EXPECT_EQ(Copy(record().progressiveFrame), c.progressiveFrame);
    EXPECT_EQ(Copy(record().progressiveSequence), c.selection <= 2 ? c.progressiveSequence : 9);
    EXPECT_EQ(Copy(record().topFieldFirst), c.topFieldFirst);
    // All three fields move together: they become 1 for a progressive choice, with or without
    // pulldown, and stay 0 for the interlaced ones.
    EXPECT_EQ(Copy(record().framePredDCT423), c.dct);
    EXPECT_EQ(Copy(record().framePredDCT424), c.dct);
    EXPECT_EQ(Copy(record().framePredDCT425), c.dct);
  }
}

TEST_F(BasicVideoSync, PixelAspectLabelsCarryTheShapeOfTheCurrentFrame) {
  // The 4:3 and 16:9 shapes are not worked out over the full 720 samples. 480 x 4/3 / 704 gives
  // 0.909, where 720 would give 0.889, and at 576 lines the figure 1.094 fits a width of 702. The
  // 2.21:1 shape does use the full width: 480 x 2.21 / 720 is 1.473.
  const struct {
    int32_t width, height;
    std::vector<std::u16string> labels;
  } cases[] = {
      {720,
       480,
       {u"Square Pixels (1.000)", u"Standard 4:3 (0.909)", u"Widescreen 16:9 (1.212)",
        u"Widescreen 2.21:1 (1.473)"}},
      {720,
       576,
       {u"Square Pixels (1.000)", u"Standard 4:3 (1.094)", u"Widescreen 16:9 (1.459)",
        u"Widescreen 2.21:1 (1.768)"}},
  };
  for (const auto& c : cases) {
    record().horizontalSize = c.width;
    record().verticalSize = c.height;
    record().aspectRatio = 3;
    auto property = Own(MakeEnum(kPropPixelAspectRatio, {1, 2, 3, 4}, 1));
    EXPECT_EQ(SyncPixelAspectRatio(property.get(), kToProperty, context()), 0u);
    EXPECT_EQ(ChoiceIdsOf(*property), (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(LabelsOf(*property), c.labels);
    EXPECT_EQ(SelectionOf(*property), 3u);
  }
}

// The label is composed without the host's placeholder service; it must read exactly
// as that service writes it, ties at the third decimal and non-finite ratios included.
TEST_F(BasicVideoSync, PixelAspectLabelsReadAsTheHostComposesThem) {
  // This is the reference result, built with the host's own number formatting and placeholder
  // replacement. The buffer starts out zeroed and is read up to its first zero unit.
  const auto hostLabel = [](const char* key, double number) {
    const std::u16string name = StringUtils::VAsciiToUTF16(key);
    const std::u16string digits = StringUtils::VNumberToUTF16(number, 3);
    const std::u16string format = StringUtils::VAsciiToUTF16(kPixelAspectLabelTemplate);
    std::vector<char16_t> buffer(1024);
    uint32_t capacity = 1024;
    StringUtils::VReplace(format.c_str(), buffer.data(), &capacity, "ww", name.c_str(),
                          digits.c_str());
    return std::u16string(buffer.data());
  };
  // 0.0625, 0.1875 and 2.0625 are exact in binary and lie midway between two third decimals, so
  // they show which way a tie is rounded. 1.0005 has no exact binary form and falls just beside
  // one.
  std::vector<double> numbers = {0.0,  -0.0, 0.0625, 0.1875,    2.0625,     1.0005,      1e300,
                                 -2.5, 1e15, 9.5e14, 1.0 / 0.0, -1.0 / 0.0, std::nan("")};
  // The steps of 13 and 11 reach many sizes that are not multiples of 16. They give 147 widths and
  // 104 heights, so 15,288 frames with two ratios each.
  for (int width = 16; width <= 1920; width += 13) {
    for (int height = 16; height <= 1152; height += 11) {
      numbers.push_back(ComputePixelAspectRatio(width, height, mpeg2::kAspect16x9));
      numbers.push_back(height * 2.21 / width);
    }
  }
  // A service that answers each key with the key itself, so that names of any length
  // reach the composition.
  struct KeyAsText : Quorvel::IVStringService {
    Quorvel::VUString GetString(const char* key) override {
      return StringUtils::VAsciiToUTF16(key);
    }
    // The object lives on the stack, so the reference count is a constant and releasing it must
    // not delete anything.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
  } strings;
  // This name is longer than the 1024 units of the reference buffer, so the composition must also
  // agree with the host when the text does not fit.
  const std::string longName(1100, 'x');
  // One buffer composed into again and again, as a refresh does, holds each label alone.
  Quorvel::VUString reused;
  for (const char* key : {"Widescreen 16:9", "", longName.c_str(), "4:3"}) {
    for (double number : numbers) {
      const Quorvel::VUString expected = hostLabel(key, number);
      // An assertion that stops the test is used here because one wrong rule could otherwise
      // report tens of thousands of failures.
      ASSERT_EQ(ComposePixelAspectLabel(&strings, key, number), expected) << number;
      // The long name comes before "4:3" in the list, so text left over from a longer label would
      // show up in the shorter one.
      ComposePixelAspectLabel(reused, &strings, key, number);
      ASSERT_EQ(reused, expected) << number;
    }
  }
  // Without a service the name is empty. The key is not used in its place, and the space before
  // the bracket remains.
  EXPECT_EQ(ComposePixelAspectLabel(nullptr, "Square", 1.0), u" (1.000)");

  // A name stops at its first zero unit, wherever it falls.
  struct ZeroAt : Quorvel::IVStringService {
    std::size_t position = 0;
    Quorvel::VUString GetString(const char* key) override {
      Quorvel::VUString text = StringUtils::VAsciiToUTF16(key);
      // The zero is put inside the string, whose length still counts what follows it. At position
      // 0 the name is empty, and at 15 the zero comes after the whole name.
      text.insert(position, 1, u'\0');
      return text;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
  } zeroAt;
  const std::string name = "Widescreen 16:9";
  for (zeroAt.position = 0; zeroAt.position <= name.size(); ++zeroAt.position) {
    EXPECT_EQ(ComposePixelAspectLabel(&zeroAt, name.c_str(), 1.0),
              hostLabel(name.substr(0, zeroAt.position).c_str(), 1.0))
        << zeroAt.position;
  }
}

TEST_F(BasicVideoSync, QualityMapsLevelAndModeBothWays) {
  // The points fit a step of 0.08 per level in both modes. Mode 1 starts at level 2 with 1.0, so
  // level 27 gives 1.0 + 25 x 0.08 = 3.0; mode 0 has 3.8 at level 16, so level 31 gives 3.8 + 15 x
  // 0.08 = 5.0.
  const struct {
    double level;
    uint32_t mode;
    double value;
  } shown[] = {{16, 0, 3.8}, {2, 1, 1.0}, {27, 1, 3.0}, {31, 0, 5.0}};
  for (const auto& c : shown) {
    env->qualityLevel = c.level;
    env->qualityMode = c.mode;
    auto property = Own(MakeFloat(kPropQuality, 0.0));
    EXPECT_EQ(SyncQuality(property.get(), kToProperty, context()), 0u);
    EXPECT_DOUBLE_EQ(ValueOf(*property), c.value) << c.level << " mode " << c.mode;
  }
  // The value also decides the mode, since the property carries one number for both settings. 0.5
  // lies below the scale and is read as its lowest point, level 2 in mode 1.
  const struct {
    double value;
    double level;
    uint32_t mode;
  } read[] = {{1.0, 2, 1}, {0.5, 2, 1}, {3.0, 27, 1}, {5.0, 31, 0}, {3.8, 16, 0}};
  for (const auto& c : read) {
    auto property = Own(MakeFloat(kPropQuality, c.value));
    EXPECT_EQ(SyncQuality(property.get(), kFromProperty, context()), 0u);
    // The level is calculated back from a decimal fraction, so a small rounding error is accepted.
    EXPECT_NEAR(env->qualityLevel, c.level, 1e-9) << c.value;
    EXPECT_EQ(env->qualityMode, c.mode) << c.value;
  }
}

TEST_F(BasicVideoSync, TVStandardAndProfileTransferUnchanged) {
  auto standard = Own(MakeEnum(kPropTVStandard, {0, 1}, 1));
  EXPECT_EQ(SyncTVStandard(standard.get(), kFromProperty, context()), 0u);
  EXPECT_EQ(env->tvStandard, 1u);

  // The property starts with 1 selected, so the 7 seen below must have come from the record.
  record().profile = 7;
  auto profile = Own(MakeEnum(kPropProfile, {1, 4, 5, 7}, 1));
  EXPECT_EQ(SyncProfile(profile.get(), kToProperty, context()), 0u);
  EXPECT_EQ(SelectionOf(*profile), 7u);
}

}  // namespace
