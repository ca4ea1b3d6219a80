// The change callback's frame: which calls it ignores, how it recognises a real
// change, and what the scratch kind reports without touching the record.
#include <cstring>
#include <functional>
#include <memory>

#include "PropagationFixture.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "propagation/ChangeCallback.h"

namespace propagationtest {
namespace {

using namespace Quorvel;
using namespace mpeg2codec;
using testsupport::MakeEnum;
using testsupport::MakeFloat;
using testsupport::MakeLong;

// All bytes count here, including opaque ones and padding, so a stray write to a field that no
// property shows is caught as well.
bool SameBytes(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

using ChangeFrame = PropagationTest;

// The same non-change goes through both routes. The preview must report no dependants, and the
// applied choice must leave the record as it was.
TEST_F(ChangeFrame, SettingTheCurrentValueAgainChangesAndReportsNothing) {
  const MPEG2VideoSettings before = Record();
  auto preview = PreviewChoice(kPropProfile, mpeg2::kProfileMain);
  EXPECT_EQ(preview->result, 0u);
  EXPECT_TRUE(preview->Entries().empty());

  Choose(kPropProfile, mpeg2::kProfileMain);
  EXPECT_TRUE(SameBytes(Record(), before));
}

// The pair differs, 1 against 0, so only the kind can be the reason that nothing happens.
TEST_F(ChangeFrame, TheIgnoreKindDoesNothingEvenForARealChange) {
  const MPEG2VideoSettings before = Record();
  Ref<CVEnumProperty> old(MakeEnum(kPropDisplayFormat, {0, 1}, 1));
  Ref<CVEnumProperty> changed(MakeEnum(kPropDisplayFormat, {0, 1}, 0));
  EXPECT_EQ(Notify(old.get(), changed.get(), kVChangeIgnore), 0u);
  EXPECT_TRUE(SameBytes(Record(), before));
}

// A null property or a null context gives 0, meaning nothing to do. That differs from a context
// with a null inside it, which is refused with an error.
TEST_F(ChangeFrame, AMissingNewPropertyOrContextIsIgnored) {
  Ref<CVEnumProperty> changed(MakeEnum(kPropDisplayFormat, {0, 1}, 0));
  EXPECT_EQ(Notify(changed.get(), nullptr), 0u);
  EXPECT_EQ(OnPropertyChanged(nullptr, changed.get(), nullptr, nullptr, kVChangeApply), 0u);
}

TEST_F(ChangeFrame, AMissingOldPropertyCountsAsAChange) {
  // The field has to start at 1, or the 0 below could not show that the change was applied.
  ASSERT_EQ(Copy(Record().dropFrame), 1);
  Ref<CVEnumProperty> changed(MakeEnum(kPropDisplayFormat, {0, 1}, 0));
  EXPECT_EQ(Notify(nullptr, changed.get()), 0u);
  EXPECT_EQ(Copy(Record().dropFrame), 0);
}

// The old and new property must agree in both identifier and data type before anything is applied.
// The float case has the same identifier as the old property and fails on type alone.
TEST_F(ChangeFrame, PropertiesThatAreNotTheSamePropertyAreRefused) {
  struct Case {
    const char* what;
    IVProperty* old;
    IVProperty* changed;
  };
  // These holders own the properties, and the case table stores plain pointers to them, so they
  // must outlive the loop.
  Ref<IVProperty> mQuant(MakeLong(kPropMQuant, 3));
  Ref<IVProperty> mQuantChanged(MakeLong(kPropMQuant, 4));
  Ref<IVProperty> closedGOP(MakeLong(kPropClosedGOPEvery, 4));
  Ref<IVProperty> mQuantAsFloat(MakeFloat(kPropMQuant, 4.0));
  const Case cases[] = {
      {"identifiers differ", mQuant.get(), closedGOP.get()},
      {"data types differ", mQuant.get(), mQuantAsFloat.get()},
  };
  const MPEG2VideoSettings before = Record();
  for (const Case& c : cases) {
    EXPECT_EQ(Notify(c.old, c.changed), kResultMissingService) << c.what;
  }
  EXPECT_TRUE(SameBytes(Record(), before));
  // A matching pair is accepted and changes the record to 4, which shows that the refusals came
  // from the mismatch and not from the property itself.
  EXPECT_EQ(Notify(mQuant.get(), mQuantChanged.get()), 0u);
  EXPECT_EQ(Copy(Record().mquant), 4);
}

// One pointer is cleared at a time, so each has to be checked on its own, even those that a change
// of display format might not need.
TEST_F(ChangeFrame, AnIncompleteContextIsRefusedWhicheverPointerIsMissing) {
  using Blank = std::function<void(MPEG2CallbackContext&)>;
  const std::pair<const char*, Blank> cases[] = {
      {"vault", [](MPEG2CallbackContext& c) { c.vault = nullptr; }},
      {"stringService", [](MPEG2CallbackContext& c) { c.stringService = nullptr; }},
      {"servicesManager", [](MPEG2CallbackContext& c) { c.servicesManager = nullptr; }},
      {"settings", [](MPEG2CallbackContext& c) { c.settings = nullptr; }},
      {"tvStandard", [](MPEG2CallbackContext& c) { c.tvStandard = nullptr; }},
      {"passCount", [](MPEG2CallbackContext& c) { c.passCount = nullptr; }},
      {"qualityLevel", [](MPEG2CallbackContext& c) { c.qualityLevel = nullptr; }},
      {"qualityMode", [](MPEG2CallbackContext& c) { c.qualityMode = nullptr; }},
      {"setDefaults", [](MPEG2CallbackContext& c) { c.setDefaults = nullptr; }},
      {"setPerformance", [](MPEG2CallbackContext& c) { c.setPerformance = nullptr; }},
      {"encoderFunc6", [](MPEG2CallbackContext& c) { c.encoderFunc6 = nullptr; }},
      {"auxiliaryFlag", [](MPEG2CallbackContext& c) { c.auxiliaryFlag = nullptr; }},
  };
  Ref<CVEnumProperty> old(MakeEnum(kPropDisplayFormat, {0, 1}, 1));
  Ref<CVEnumProperty> changed(MakeEnum(kPropDisplayFormat, {0, 1}, 0));
  for (const auto& [field, blank] : cases) {
    // This is a copy, so clearing a pointer neither damages the codec's own context nor carries
    // over to the next case.
    MPEG2CallbackContext context = Object()->CallbackContext();
    blank(context);
    EXPECT_EQ(OnPropertyChanged(old.get(), changed.get(), nullptr, &context, kVChangeApply),
              kResultMissingArgument)
        << field;
  }
  // The change would have turned dropFrame to 0, so a 1 here shows that none of the refused calls
  // got as far as the record.
  EXPECT_EQ(Copy(Record().dropFrame), 1);
}

// A host builds the callback context from the published list of twelve pointers and
// owns no byte beyond them.
struct HostLaidCallbackContext {
  CVPropertyVault* vault;
  IVStringService* stringService;
  IVServicesManager* servicesManager;
  MPEG2VideoSettings* settings;
  uint32_t* tvStandard;
  uint32_t* passCount;
  double* qualityLevel;
  uint32_t* qualityMode;
  MPEG2SetDefaultsFunc setDefaults;
  MPEG2SetPerformanceFunc setPerformance;
  MPEG2EncoderEntry encoderFunc6;
  uint8_t* auxiliaryFlag;
};

// The pointers are borrowed from the codec's context, so edits through the host's struct land in
// the same record and vault that the fixture looks at.
TEST_F(ChangeFrame, AContextLaidOutByTheHostEditsTheRecordAsTheCodecsOwnDoes) {
  const MPEG2CallbackContext& own = Object()->CallbackContext();
  // On the heap and exactly its size, so that a read past its end is caught.
  auto hostLaid = std::make_unique<HostLaidCallbackContext>(HostLaidCallbackContext{
      own.vault, own.stringService, own.servicesManager, own.settings, own.tvStandard,
      own.passCount, own.qualityLevel, own.qualityMode, own.setDefaults, own.setPerformance,
      own.encoderFunc6, own.auxiliaryFlag});
  Ref<CVEnumProperty> old(
      MakeEnum(kPropLevel, {mpeg2::kLevelMain, mpeg2::kLevelLow}, mpeg2::kLevelMain));
  Ref<CVEnumProperty> low(
      MakeEnum(kPropLevel, {mpeg2::kLevelMain, mpeg2::kLevelLow}, mpeg2::kLevelLow));
  // The first pass goes from Main to Low and the second swaps the pair to go back.
  for (int edit = 0; edit < 2; ++edit) {
    EXPECT_EQ(
        OnPropertyChanged(edit == 0 ? old.get() : low.get(), edit == 0 ? low.get() : old.get(),
                          nullptr, hostLaid.get(), kVChangeApply),
        0u);
  }
  EXPECT_EQ(Copy(Record().level), mpeg2::kLevelMain);
  // Going down to Low shrinks the width from 720 to 352, and going back to Main doesn't restore
  // it, because 352 is allowed there too.
  EXPECT_EQ(Copy(Record().horizontalSize), 352);
  EXPECT_EQ(LongOf(Find(kPropFrameWidth).get()), 352u);
}

// An identifier that nothing handles is not an error: the call returns 0 and the record stays the
// same byte for byte.
TEST_F(ChangeFrame, AnIdentifierWithoutACaseChangesNothing) {
  const MPEG2VideoSettings before = Record();
  Ref<IVProperty> old(MakeLong(9999, 1));
  Ref<IVProperty> changed(MakeLong(9999, 2));
  EXPECT_EQ(Notify(old.get(), changed.get()), 0u);
  EXPECT_TRUE(SameBytes(Record(), before));
}

TEST_F(ChangeFrame, APreviewOfPALReportsEveryDependantAndLeavesTheRecordAlone) {
  const MPEG2VideoSettings before = Record();
  auto preview = PreviewChoice(kPropTVStandard, mpeg2::kTVStandardPAL);
  EXPECT_EQ(preview->result, 0u);

  const std::vector<uint32_t> expected = {kPropFrameWidth,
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
  // Vectors are compared element by element, so the order of the reports counts as well as their
  // set. A new dependant has to be added to the list at the place where it is reported.
  EXPECT_EQ(preview->Ids(), expected);
  for (const Preview::Entry& entry : preview->Entries()) {
    const bool enabled = (FlagsOf(entry.modified) & 1) != 0;
    // A report's kind says how the applicability bit moved, and nothing moved it back.
    const uint32_t kind = entry.changeKind;
    // An enabled or disabled report must agree with bit 0 of the property's final flags. If a
    // later step flipped the bit back, the kind would contradict the flags. A refreshed report
    // fits either state.
    EXPECT_TRUE(kind == kVModifiedRefreshed || (kind == kVModifiedEnabled && enabled) ||
                (kind == kVModifiedDisabled && !enabled))
        << "property " << entry.id << " kind " << kind;
  }
  if (const auto* height = preview->Find(kPropFrameHeight)) {
    EXPECT_EQ(LongOf(height->modified), 576u);
  }
  // The preview offers changed copies, so the new rate can be read from the entry while the record
  // still has the NTSC one.
  if (const auto* rate = preview->Find(kPropFrameRate)) {
    EXPECT_EQ(Selection64Of(rate->modified), FrameRateTicks(mpeg2::kFrameRate25));
  }
  if (const auto* format = preview->Find(kPropVideoFormat)) {
    EXPECT_EQ(SelectionOf(format->modified), 1u);
  }

  EXPECT_TRUE(SameBytes(Record(), before));
  // The property in the vault must be untouched as well, not only the record: it still says 480
  // while the preview said 576.
  EXPECT_EQ(LongOf(Find(kPropFrameHeight).get()), 480u);
}

TEST_F(ChangeFrame, APreviewReportsAChangeOfApplicabilityAsItsKind) {
  // Leaving CBR makes the VBR rates applicable and the frame percentages not.
  Choose(kPropBitrateEncoding, 0);
  auto preview = PreviewChoice(kPropBitrateEncoding, 1);
  EXPECT_EQ(preview->result, 0u);
  if (const auto* target = preview->Find(kPropTargetBitrate)) {
    EXPECT_EQ(target->changeKind, kVModifiedEnabled);
  }
  if (const auto* pad = preview->Find(kPropPadFramePercent)) {
    EXPECT_EQ(pad->changeKind, kVModifiedDisabled);
  }
  // The record still describes the constant rate chosen at the start, because the move to encoding
  // 1 was only previewed.
  EXPECT_EQ(Copy(Record().constantBitRate), 1);
}

}  // namespace
// The codec hands out its pass count with the record, so a cancelled preview must
// not leave one that the record does not have.
TEST_F(ChangeFrame, APreviewLeavesTheCodecsScalarsAsTheyWere) {
  // Starting from encoding 0 gives the preview of encoding 2 a real change to work on.
  Choose(kPropBitrateEncoding, 0);
  const uint32_t passes = Object()->PassCount();
  const uint32_t standard = Object()->TVStandard();
  const double level = Object()->QualityLevel();
  const uint32_t mode = Object()->QualityMode();

  // The previews between them aim at the scalars read above: the encoding at the pass count, PAL
  // at the standard, and quality 5.0 at the level and mode.
  EXPECT_EQ(PreviewChoice(kPropBitrateEncoding, 2)->result, 0u);
  EXPECT_EQ(PreviewChoice(kPropTVStandard, mpeg2::kTVStandardPAL)->result, 0u);
  EXPECT_EQ(PreviewFloat(kPropQuality, 5.0)->result, 0u);

  EXPECT_EQ(Object()->PassCount(), passes);
  EXPECT_EQ(Object()->TVStandard(), standard);
  EXPECT_EQ(Object()->QualityLevel(), level);
  EXPECT_EQ(Object()->QualityMode(), mode);
  uint32_t handedOut = 0;
  // The pass count is also fetched through the codec itself, since that is the route by which a
  // host receives it.
  testsupport::RecordOf(codec, &handedOut);
  EXPECT_EQ(handedOut, passes);
}

}  // namespace propagationtest
