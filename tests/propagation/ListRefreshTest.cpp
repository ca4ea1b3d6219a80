// An edit leaves a choice list alone when it would rebuild it the same; what the
// panel shows must still be what a rebuild would give, whatever happened to the list
// between two edits.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "PropagationFixture.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Utf.h"
#include "settings/ChoiceTables.h"

namespace propagationtest {
namespace {

using namespace Quorvel;
using namespace mpeg2codec;
using namespace mpeg2;

using ListRefresh = PropagationTest;

// Gives the ids in list order. A property that does not answer as a CVEnumProperty yields an empty
// vector without failing the test.
std::vector<uint64_t> ChoiceIdsOf(IVProperty* property) {
  std::vector<uint64_t> ids;
  if (const auto p = ostrahost::Query<CVEnumProperty>(property)) {
    for (const CVEnumProperty::Choice& choice : p->GetChoices()) ids.push_back(choice.id);
  }
  return ids;
}

// Labels are read apart from the ids because a translation or an editor's text can change a label
// while the ids stay as they were.
std::vector<std::u16string> LabelsOf(IVProperty* property) {
  std::vector<std::u16string> labels;
  if (const auto p = ostrahost::Query<CVEnumProperty>(property)) {
    for (const CVEnumProperty::Choice& choice : p->GetChoices()) labels.push_back(choice.label);
  }
  return labels;
}

std::vector<uint32_t> ValuesOf(IVProperty* property) {
  const auto p = ostrahost::Query<CVEnumLongProperty>(property);
  return p ? p->GetValues() : std::vector<uint32_t>{};
}

// Makes the same pair of edits before and after loading a translation. Both rounds end on
// c.second, so the ids must match while the label has to be the new one; a list left alone because
// its choices are the same would still show the old text.
TEST_F(ListRefresh, ATranslationLoadedBetweenEditsShowsInTheListsTheNextEditRefreshes) {
  struct Case {
    const char* name;
    uint32_t edited;
    uint32_t first;
    uint32_t second;
    uint32_t shown;  // refreshed by both edits, with the same choices
    const char* key;
  };
  const Case cases[] = {
      {"TV standard, field order", kPropTVStandard, kTVStandardPAL, kTVStandardNTSC,
       kPropFieldOrder, kFieldOrderChoices[1].key},
      {"profile, level", kPropProfile, kProfileHigh, kProfileMain, kPropLevel,
       kLevelChoices[0].key},
      {"profile, frame rate", kPropProfile, kProfileHigh, kProfileMain, kPropFrameRate,
       kFrameRateChoices[0].key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choose(c.edited, c.first);
    Choose(c.edited, c.second);
    const std::vector<uint64_t> ids = ChoiceIdsOf(Find(c.shown).get());
    const std::string key(c.key);
    // The key is split at its last '=': for a key of the form "A=B" the label becomes "translated
    // B" and the line loaded is "A=translated B".
    const std::string translated = "translated " + key.substr(key.rfind('=') + 1);
    ASSERT_EQ(ostrahost::LoadTranslations(
                  session->Services(), key.substr(0, key.rfind('=')) + "=" + translated, nullptr),
              0u);

    Choose(c.edited, c.first);
    Choose(c.edited, c.second);
    EXPECT_EQ(ChoiceIdsOf(Find(c.shown).get()), ids);
    // Equal ids cannot tell a refreshed list from one left alone, so the labels decide. The
    // translated text may stand anywhere in the list.
    const std::vector<std::u16string> labels = LabelsOf(Find(c.shown).get());
    EXPECT_NE(std::find(labels.begin(), labels.end(), ostrahost::Utf16FromUtf8(translated)),
              labels.end());
  }
}

// Setup replaces the lists without an edit of the profile. The edit after it chooses Simple, just
// as the last edit did, so remembering only what the last edit built would wrongly leave setup's
// lists in place.
TEST_F(ListRefresh, ListsSetupRebuiltBetweenEditsAreRebuiltByTheNextEdit) {
  // The Main profile's preset offers four levels and M up to 8; Simple one level, M 1.
  const Ref<CVPropertyVault> mainProfile = PresetOf(vault);
  Choose(kPropProfile, kProfileSimple);
  const std::vector<uint64_t> simpleLevels = ChoiceIdsOf(Find(kPropLevel).get());
  const std::vector<uint32_t> simpleM = ValuesOf(Find(kPropMFrames).get());
  ASSERT_EQ(session->Setup(mainProfile.get()), 0u);
  // Setup must really have changed both lists; otherwise the comparisons at the end would hold
  // even if the last edit rebuilt nothing.
  ASSERT_NE(ChoiceIdsOf(Find(kPropLevel).get()), simpleLevels);
  ASSERT_NE(ValuesOf(Find(kPropMFrames).get()), simpleM);

  Choose(kPropProfile, kProfileSimple);
  EXPECT_EQ(ChoiceIdsOf(Find(kPropLevel).get()), simpleLevels);
  EXPECT_EQ(ValuesOf(Find(kPropMFrames).get()), simpleM);
}

// A preview builds the High list on a clone only. The real edit to High that follows must still
// rebuild the vault's list, which holds Main's levels until then.
TEST_F(ListRefresh, APreviewBetweenEditsLeavesTheNextEditsListsRight) {
  Choose(kPropProfile, kProfileHigh);
  const std::vector<uint64_t> highLevels = ChoiceIdsOf(Find(kPropLevel).get());
  Choose(kPropProfile, kProfileMain);
  const std::vector<uint64_t> mainLevels = ChoiceIdsOf(Find(kPropLevel).get());
  ASSERT_NE(mainLevels, highLevels);

  const auto preview = PreviewChoice(kPropProfile, kProfileHigh);
  // The modified property is held by the preview's sink, so it can be read only while the preview
  // lives.
  EXPECT_EQ(ChoiceIdsOf(preview->Find(kPropLevel)->modified), highLevels);
  EXPECT_EQ(ChoiceIdsOf(Find(kPropLevel).get()), mainLevels);
  Choose(kPropProfile, kProfileHigh);
  EXPECT_EQ(ChoiceIdsOf(Find(kPropLevel).get()), highLevels);
}

TEST_F(ListRefresh, AFrameRateLabelTheEditorReplacedIsPutRightByTheNextRefresh) {
  struct Case {
    const char* name;
    uint32_t edited;
    uint32_t away;  // chosen and left before the editor's text, so the list is known
    uint32_t back;  // refreshes the frame rate after the editor's text
  };
  // Main and High offer the same PAL rates; NTSC offers others, and back to PAL
  // rebuilds them.
  const Case cases[] = {
      {"the next refresh builds the same list", kPropProfile, kProfileHigh, kProfileMain},
      {"the list changes and changes back", kPropTVStandard, kTVStandardNTSC, kTVStandardPAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from PAL, whatever the case before it left, so that the labels saved below
    // are those of the PAL rates.
    Choose(kPropTVStandard, kTVStandardPAL);
    Choose(c.edited, c.away);
    Choose(c.edited, c.back);
    const std::vector<std::u16string> labels = LabelsOf(Find(kPropFrameRate).get());
    const auto frameRate = ostrahost::Query<CVPropertyAdvanced>(Find(kPropFrameRate).get());
    ASSERT_TRUE(frameRate);
    frameRate->NotifyWindowStringChanged(u"the editor's text");
    // Confirms that the editor's text has replaced the selected label; without that, the later
    // comparisons would have nothing to put right.
    ASSERT_EQ(SelectedLabelOf(Find(kPropFrameRate).get()), u"the editor's text");

    Choose(c.edited, c.away);
    // Moving to NTSC builds other rates, so in that case the saved labels can be expected only
    // after the way back. The profile case must have them right at both steps.
    if (c.edited != kPropTVStandard) {
      EXPECT_EQ(LabelsOf(Find(kPropFrameRate).get()), labels);
    }
    Choose(c.edited, c.back);
    EXPECT_EQ(LabelsOf(Find(kPropFrameRate).get()), labels);
  }
}

// What is known about a list belongs to one codec. Text entered in the second session must neither
// disturb the first one's labels nor be overwritten by an edit there.
TEST_F(ListRefresh, AnEditorsTextOnAnotherCodecLeavesThisCodecsFrameRateList) {
  std::optional<mpeg2session::CodecSession> other;
  // The second session is local to the test body, so it is gone before TearDown closes the
  // fixture's own session.
  other.emplace(testsupport::LinkedPlugin());
  ASSERT_TRUE(other->Ok()) << other->ErrorText();
  Choose(kPropProfile, kProfileHigh);
  Choose(kPropProfile, kProfileMain);
  const std::vector<std::u16string> labels = LabelsOf(Find(kPropFrameRate).get());
  const auto otherRate = ostrahost::Query<CVPropertyAdvanced>(other->Find(kPropFrameRate).get());
  ASSERT_TRUE(otherRate);
  otherRate->NotifyWindowStringChanged(u"the other editor's text");

  Choose(kPropProfile, kProfileHigh);
  EXPECT_EQ(LabelsOf(Find(kPropFrameRate).get()), labels);
  EXPECT_EQ(SelectedLabelOf(other->Find(kPropFrameRate).get()), u"the other editor's text");
}

}  // namespace
}  // namespace propagationtest
