// The catalogue builder on a vault of its own: the tree exactly as created, before
// any synchronization pass rewrites values, ranges or choices from a record.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/ExpectedCatalogue.h"
#include "host/Foundation.h"
#include "propagation/ChangeCallback.h"
#include "support/HostEnvironment.h"

namespace {

using namespace Quorvel;
using namespace mpeg2codec;
using namespace cataloguetest;
using testsupport::FindTyped;

// Frame rate choices are identified by their tick count, not by a position in the list, so the
// selected 29.97 fps is compared with this number.
constexpr uint64_t kNTSCTicks = lumomediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame();

// Holds one environment and one vault per built tree. Build fills both members and returns the
// vault without an extra reference, so a test must not release the returned pointer unless it also
// clears the member.
class CatalogueBuilderTest : public testsupport::LeakCheckedTest {
 protected:
  // Builds the catalogue into a new vault, for a record at the TV standard's size.
  CVPropertyVault* Build(uint32_t tvStandard = 0, bool standalone = true,
                         IVPropertyChangeRegistry* registry = nullptr) {
    // Replacing the environment destroys the earlier one, and the next line overwrites the vault
    // pointer. A test that builds more than once therefore has to release its vault before it
    // calls Build again.
    env = std::make_unique<testsupport::SyncEnvironment>(tvStandard);
    vault = new CVPropertyVault(env->services);
    BuildCatalogue(CatalogueTarget{vault, env->services, env->strings, registry, &callbackContext,
                                   &env->settings, standalone, &cookies});
    return vault;
  }

  // The order matters: the vault was made with the environment's services and goes first, then the
  // environment. The base comes last, so that whatever it checks sees both already gone.
  void TearDown() override {
    if (vault != nullptr) vault->Release();
    env.reset();
    testsupport::LeakCheckedTest::TearDown();
  }

  std::unique_ptr<testsupport::SyncEnvironment> env;
  // One owned reference, or null when the test has released the vault itself; TearDown releases
  // what is left here.
  CVPropertyVault* vault = nullptr;
  MPEG2CallbackContext callbackContext{};
  // Filled by the builder with one cookie per registration. A test that passes a registry uses
  // them to unregister.
  std::vector<uint32_t> cookies;
};

// A plain copy of a choice. The ID has 64 bits because frame rates use tick counts as IDs.
struct Choice {
  uint64_t id;
  std::u16string label;
};

// Copies the list, so the result stays valid after the property is released.
std::vector<Choice> ChoicesOf(CVEnumProperty* p) {
  std::vector<Choice> out;
  for (const auto& c : p->GetChoices()) out.push_back({c.id, c.label});
  return out;
}

// The size check is fatal, which keeps the loop from reading past a shorter list. It only leaves
// this helper, though; the calling test goes on.
void ExpectChoices(const std::vector<Choice>& actual, const std::vector<Choice>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].id, expected[i].id) << "choice " << i;
    EXPECT_EQ(actual[i].label, expected[i].label) << "choice " << i;
  }
}

TEST_F(CatalogueBuilderTest, CreatesGroupsThenPropertiesInOrder) {
  ExpectCatalogueOrder(Build(), /*checkFlags=*/true);
}

TEST_F(CatalogueBuilderTest, ChoiceListsAreAddedInDisplayOrderWithTheirSelection) {
  // The selection is an ID, not an index. Display Format lists ID 1 before ID 0 and selects 1, its
  // first entry, while Noise Control also selects 1, which is its second entry.
  struct Row {
    uint32_t id;
    std::vector<Choice> choices;
    uint64_t selected;
  };
  // The order within a row is the display order and need not follow the IDs: the Yes/No lists put
  // 1 before 0. Bitrate Encoding and Pixel Aspect Ratio are absent because their choices depend on
  // the host and the frame size; they have tests of their own.
  const Row rows[] = {
      {kPropTVStandard, {{0, u"NTSC"}, {1, u"PAL"}}, 0},
      {kPropFrameRate,
       {{lumomediatypes::kFrameRate_23976.GetTicksPerFrame(), u"23.976"},
        {lumomediatypes::kFrameRate_Film24.GetTicksPerFrame(), u"24"},
        {lumomediatypes::kFrameRate_VideoPAL.GetTicksPerFrame(), u"25"},
        {kNTSCTicks, u"29.97"},
        {lumomediatypes::kFrameRate_Video30.GetTicksPerFrame(), u"30"}},
       kNTSCTicks},
      {kPropDisplayFormat, {{1, u"Drop Frame"}, {0, u"Non Drop Frame"}}, 1},
      {kPropPulldown, {{0, u"None"}, {1, u"2:3"}, {2, u"3:2"}}, 0},
      {kPropFieldOrder, {{0, u"None (Progressive)"}, {1, u"Upper"}, {2, u"Lower"}}, 0},
      {kPropProfile, {{1, u"High"}, {4, u"Main"}, {5, u"Simple"}, {7, u"4:2:2"}}, 4},
      {kPropLevel, {{4, u"High"}, {6, u"High 1440"}, {8, u"Main"}, {10, u"Low"}}, 8},
      {kPropNoiseControl, {{0, u"Sensitivity"}, {1, u"Reduction"}}, 1},
      {kPropWriteSDE, {{1, u"Yes"}, {0, u"No"}}, 1},
      {kPropVideoFormat,
       {{0, u"Component"},
        {1, u"PAL"},
        {2, u"NTSC"},
        {3, u"SECAM"},
        {4, u"MAC"},
        {5, u"Unspecified video"}},
       2},
      {kPropColorPrimaries,
       {{1, u"ITU-R Rec. 709"},
        {2, u"Unspecified"},
        {4, u"ITU-R Rec. 624-4 System M"},
        {5, u"ITU-R Rec. 624-4 System B, G"},
        {6, u"SMPTE 170M"},
        {7, u"SMPTE 240M (1987)"}},
       4},
      {kPropTransferCharacteristics,
       {{1, u"ITU-R Rec. 709"},
        {2, u"Unspecified"},
        {4, u"ITU-R Rec. 624-4 System M"},
        {5, u"ITU-R Rec. 624-4 System B, G"},
        {6, u"SMPTE 170M"},
        {7, u"SMPTE 240M (1987)"},
        {8, u"Linear transfer characteristics"}},
       4},
      {kPropMatrixCoefficients,
       {{1, u"ITU-R Rec. 709"},
        {2, u"Unspecified"},
        {4, u"FCC"},
        {5, u"ITU-R Rec. 624-4 System B, G"},
        {6, u"SMPTE 170M"},
        {7, u"SMPTE 240M (1987)"}},
       5},
      {kPropForceVBVDelay, {{0, u"Computed by the Encoder"}, {1, u"0xffff"}}, 1},
      {kPropIntraDCPrecision, {{0, u"8 Bits"}, {1, u"9 Bits"}, {2, u"10 Bits"}}, 2},
      {kPropWriteSeqEndCode, {{1, u"Yes"}, {0, u"No"}}, 1},
      {kPropEmbedSVCDUserBlocks, {{1, u"Yes"}, {0, u"No"}}, 1},
  };
  CVPropertyVault* built = Build();
  for (const Row& row : rows) {
    SCOPED_TRACE("property " + std::to_string(row.id));
    auto* p = FindTyped<CVEnumProperty>(built, row.id, kIIDEnumProperty);
    ASSERT_NE(p, nullptr);
    ExpectChoices(ChoicesOf(p), row.choices);
    // Read through the 64-bit getter, so that one loop can check the tick counts and the small IDs
    // alike.
    uint64_t selected = 0;
    EXPECT_EQ(p->GetCurSelId64(&selected), 0u);
    EXPECT_EQ(selected, row.selected);
    p->Release();
  }
}

TEST_F(CatalogueBuilderTest, FrameRateChoicesAreSixtyFourBitTickCounts) {
  auto* p = FindTyped<CVEnumProperty>(Build(), kPropFrameRate, kIIDEnumProperty);
  ASSERT_NE(p, nullptr);
  VDataType type = 0;
  p->GetDataType(&type);
  EXPECT_EQ(type, kVDataTypeInt64);
  p->Release();
}

TEST_F(CatalogueBuilderTest, GOPValueListsCoverMOneToEightAndMultiplesOfThreeForN) {
  std::vector<uint32_t> multiplesOfThree;
  // Gives 42 values, from 3 to 126. The selected 12 is among them and is also a multiple of the
  // selected M of 3.
  for (uint32_t n = 3; n <= 126; n += 3) multiplesOfThree.push_back(n);
  struct Row {
    uint32_t id;
    std::vector<uint32_t> values;
    uint32_t selected;
  };
  const Row rows[] = {
      {kPropMFrames, {1, 2, 3, 4, 5, 6, 7, 8}, 3},
      {kPropNFrames, multiplesOfThree, 12},
  };
  CVPropertyVault* built = Build();
  for (const Row& row : rows) {
    SCOPED_TRACE("property " + std::to_string(row.id));
    auto* p = FindTyped<CVEnumLongProperty>(built, row.id, kIIDEnumLongProperty);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetValues(), row.values);
    uint32_t selected = 0;
    EXPECT_EQ(p->GetCurSelLongValue(&selected), 0u);
    EXPECT_EQ(selected, row.selected);
    p->Release();
  }
}

TEST_F(CatalogueBuilderTest, NumbersStartWithTheirValueAndRange) {
  // The one value column serves as both the current and the default value, since nothing has
  // edited the tree yet.
  struct LongRow {
    uint32_t id;
    uint32_t value, minimum, maximum;
  };
  // The ranges are not applied to the starting value: Macroblock Quantization starts at 0 although
  // its minimum is 1, so a builder that clamped would fail here. The height of 480 comes with a
  // maximum of 576, so the range also admits the taller standard.
  const LongRow longs[] = {
      {kPropFrameWidth, 720, 16, 720},       {kPropFrameHeight, 480, 16, 576},
      {kPropClosedGOPEvery, 0, 0, 4095},     {kPropMQuant, 0, 1, 31},
      {kPropVBVBufferSize, 20, 10, 1023},    {kPropDisplayHorizontal, 720, 2, 16383},
      {kPropDisplayVertical, 480, 2, 16383}, {kPropIgnoreFrameInterval, 0, 0, 4095},
      {kPropMinFramePercent, 25, 0, 100},    {kPropPadFramePercent, 0, 0, 100},
  };
  struct FloatRow {
    uint32_t id;
    double value, minimum, maximum;
    int32_t floatOption;
    uint32_t attachedSetting;
  };
  // These numbers are compared exactly, without a tolerance. A value that passed through single
  // precision on the way would fail, as 2.2 has no exact binary form and its float and double
  // roundings differ.
  const FloatRow floats[] = {
      {kPropQuality, 2.2, 1.0, 5.0, 1, 0},         {kPropBitrate, 1.7, 0.192, 50.0, 4, 2},
      {kPropMinBitrate, 1.5, 0.192, 50.0, 4, 2},   {kPropTargetBitrate, 1.7, 0.192, 50.0, 4, 2},
      {kPropMaxBitrate, 1.856, 0.192, 50.0, 4, 2},
  };
  CVPropertyVault* built = Build();
  for (const LongRow& row : longs) {
    SCOPED_TRACE("property " + std::to_string(row.id));
    auto* p = FindTyped<CVLongProperty>(built, row.id, kIIDLongProperty);
    ASSERT_NE(p, nullptr);
    uint32_t value = 0, minimum = 0, maximum = 0;
    p->GetCurValue(&value);
    p->GetRangeMin(&minimum);
    p->GetRangeMax(&maximum);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(p->GetDefaultValue(), row.value);
    EXPECT_EQ(minimum, row.minimum);
    EXPECT_EQ(maximum, row.maximum);
    p->Release();
  }
  for (const FloatRow& row : floats) {
    SCOPED_TRACE("property " + std::to_string(row.id));
    auto* p = FindTyped<CVFloatProperty>(built, row.id, kIIDFloatProperty);
    ASSERT_NE(p, nullptr);
    double value = 0;
    p->GetCurValue(&value);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(p->GetDefaultValue(), row.value);
    EXPECT_EQ(p->GetRangeMinimum(), row.minimum);
    EXPECT_EQ(p->GetRangeMaximum(), row.maximum);
    EXPECT_EQ(p->GetFloatOption(), row.floatOption);
    EXPECT_EQ(p->GetAttachedSetting(), row.attachedSetting);
    p->Release();
  }
  auto* autoGOP = FindTyped<CVBoolProperty>(built, kPropAutoGOPPlacement, kIIDBoolProperty);
  ASSERT_NE(autoGOP, nullptr);
  // Starts at 1, so a getter that wrote nothing could not pass for the expected 0.
  uint8_t on = 1;
  autoGOP->GetValue(&on);
  EXPECT_EQ(on, 0);
  autoGOP->Release();
}

TEST_F(CatalogueBuilderTest, TwoPassEncodingIsOfferedOnlyInAStandaloneHost) {
  struct Row {
    bool standalone;
    std::vector<Choice> choices;
    uint32_t selected;
  };
  // The last choice offered is the selected one in both cases: 2 in a standalone host, and 1 where
  // two-pass encoding is left out.
  const Row rows[] = {
      {true, {{0, u"CBR"}, {1, u"VBR, 1 Pass"}, {2, u"VBR, 2 Pass"}}, 2},
      {false, {{0, u"CBR"}, {1, u"VBR, 1 Pass"}}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.standalone ? "standalone host" : "hosted");
    CVPropertyVault* built = Build(0, row.standalone);
    auto* p = FindTyped<CVEnumProperty>(built, kPropBitrateEncoding, kIIDEnumProperty);
    ASSERT_NE(p, nullptr);
    ExpectChoices(ChoicesOf(p), row.choices);
    uint32_t selected = 0;
    p->GetCurSelId(&selected);
    EXPECT_EQ(selected, row.selected);
    p->Release();
    // Released here because the next Build overwrites the pointer, and cleared so that TearDown
    // does not release it a second time.
    vault->Release();
    vault = nullptr;
  }
}

TEST_F(CatalogueBuilderTest, PixelAspectLabelsCarryTheRatioOfTheFrameSize) {
  struct Row {
    uint32_t tvStandard;
    std::vector<Choice> choices;
  };
  // The 2.21:1 labels are 2.21 x height / width: 2.21 x 480 / 720 = 1.473 and 2.21 x 576 / 720 =
  // 1.768. The same sum does not give the 4:3 labels: 4 / 3 x 480 / 720 is 0.889, while 0.909 is
  // expected. Do not derive new rows from the full width alone.
  const Row rows[] = {
      {0,
       {{1, u"Square Pixels (1.000)"},
        {2, u"Standard 4:3 (0.909)"},
        {3, u"Widescreen 16:9 (1.212)"},
        {4, u"Widescreen 2.21:1 (1.473)"}}},
      {1,
       {{1, u"Square Pixels (1.000)"},
        {2, u"Standard 4:3 (1.094)"},
        {3, u"Widescreen 16:9 (1.459)"},
        {4, u"Widescreen 2.21:1 (1.768)"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tvStandard == 0 ? "720 x 480" : "720 x 576");
    CVPropertyVault* built = Build(row.tvStandard);
    auto* p = FindTyped<CVEnumProperty>(built, kPropPixelAspectRatio, kIIDEnumProperty);
    ASSERT_NE(p, nullptr);
    ExpectChoices(ChoicesOf(p), row.choices);
    uint32_t selected = 0;
    p->GetCurSelId(&selected);
    // The selection is the same for both standards; only the labels change with the frame size.
    EXPECT_EQ(selected, 2u);
    p->Release();
    vault->Release();
    vault = nullptr;
  }
}

TEST_F(CatalogueBuilderTest, EditorTextRenamesTheSelectedFrameRate) {
  CVPropertyVault* built = Build();
  auto* p = FindTyped<CVEnumProperty>(built, kPropFrameRate, kIIDEnumProperty);
  ASSERT_NE(p, nullptr);
  // Null text is accepted and reported as success, just like a real one.
  EXPECT_EQ(p->NotifyWindowStringChanged(nullptr), 0u);
  EXPECT_EQ(p->NotifyWindowStringChanged(u"29.97 fps"), 0u);
  for (const auto& c : p->GetChoices()) {
    // Comparing the two conditions checks both directions at once: the selected choice must carry
    // the new label, and no other choice may.
    EXPECT_EQ(c.label == u"29.97 fps", c.id == kNTSCTicks) << "choice " << c.id;
  }
  p->Release();
}

TEST_F(CatalogueBuilderTest, WindowStringCallbackIgnoresOtherPropertiesAndNulls) {
  CVPropertyVault* built = Build();
  auto* tv = FindTyped<CVEnumProperty>(built, kPropTVStandard, kIIDEnumProperty);
  ASSERT_NE(tv, nullptr);
  // Calls the callback directly. It returns 0 in all three cases, so the result cannot show
  // whether anything was renamed; the label check below does that.
  EXPECT_EQ(OnWindowStringChanged(u"renamed", static_cast<IVProperty*>(tv)), 0u);
  EXPECT_EQ(OnWindowStringChanged(u"renamed", nullptr), 0u);
  EXPECT_EQ(OnWindowStringChanged(nullptr, static_cast<IVProperty*>(tv)), 0u);
  ExpectChoices(ChoicesOf(tv), {{0, u"NTSC"}, {1, u"PAL"}});
  tv->Release();
}

// Counts the notifications a property sends while it is being created.
uint32_t CountNotification(IVProperty*, IVProperty*, IVPropertyChangeSink*, void* context,
                           int32_t) {
  // The context is the counter registered for one property, so a single callback can serve all of
  // them.
  ++*static_cast<int*>(context);
  return 0;
}

TEST_F(CatalogueBuilderTest, DisplayFormatIsSelectedWithoutNotifying) {
  const mpeg2session::HostServices host;
  IVPropertyChangeRegistry* listening = host.Registry();
  IVServicesManager* services = host.Services();
  // The addresses of these counters are handed out as contexts while more are still being added,
  // which works because std::map does not move its elements.
  std::map<uint32_t, int> notified;
  std::vector<uint32_t> listenerCookies;
  for (const ExpectedEntry& e : ExpectedCatalogue()) {
    uint32_t cookie = 0;
    // Registered before the build, so that notifications sent during creation are counted.
    listening->Register(e.id, &CountNotification, &notified[e.id], &cookie);
    listenerCookies.push_back(cookie);
  }
  // Set up by hand instead of through Build, because the tree has to use the services of the
  // listening host. The builder itself gets no registry, so the counters are the only callbacks on
  // this one.
  env = std::make_unique<testsupport::SyncEnvironment>(0);
  vault = new CVPropertyVault(services);
  BuildCatalogue(CatalogueTarget{vault, services, env->strings, nullptr, &callbackContext,
                                 &env->settings, true, &cookies});
  EXPECT_EQ(notified[kPropDisplayFormat], 0);
  // These two show that creation does notify in this setup. Without them the zero above could just
  // mean that no notification arrives at all.
  EXPECT_GT(notified[kPropTVStandard], 0);
  EXPECT_GT(notified[kPropFrameRate], 0);
  for (uint32_t cookie : listenerCookies) listening->Unregister(cookie);
  // Released here rather than in TearDown, because the host whose services the vault uses is local
  // to this test and ends with it.
  vault->Release();
  vault = nullptr;
}

TEST_F(CatalogueBuilderTest, RegistersEachPropertyButNoGroup) {
  const mpeg2session::HostServices host;
  IVPropertyChangeRegistry* registry = host.Registry();
  Build(0, true, registry);
  // The catalogue has 41 entries, of which 4 are groups, which leaves 37 properties with a cookie
  // each.
  EXPECT_EQ(cookies.size(), 37u);
  EXPECT_EQ(ostrahost::RegistrationCount(registry), 37u);
  for (const ExpectedEntry& e : ExpectedCatalogue()) {
    EXPECT_EQ(ostrahost::RegistrationCount(registry, e.id), IsGroup(e) ? 0u : 1u)
        << "property " << e.id;
  }
  // The registry ends with this test while the vault lives on until TearDown, so the registrations
  // are taken back while the registry still exists.
  for (uint32_t cookie : cookies) registry->Unregister(cookie);
}

TEST_F(CatalogueBuilderTest, WithoutRegistryEveryPropertyExistsAndNoneIsRegistered) {
  ExpectCatalogueOrder(Build(0, true, nullptr), /*checkFlags=*/true);
  // The tree is complete even so; a missing registry costs only the registrations.
  EXPECT_TRUE(cookies.empty());
}

}  // namespace
