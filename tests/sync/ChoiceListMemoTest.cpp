// A refresh that remembers the choice lists it built must show exactly what a refresh
// without the memo shows, however the inputs and the labels move between refreshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SyncFixture.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Host.h"
#include "ostrahost/Utf.h"
#include "settings/ChoiceTables.h"
#include "settings/Contexts.h"
#include "sync/Synchronizer.h"

namespace synctest {
namespace {

using namespace mpeg2codec;
using namespace mpeg2;
using testsupport::MakeEnum;
using ChoiceListMemo = SyncTest;

using SyncFunc = uint32_t (*)(Quorvel::IVProperty*, uint32_t, const MPEG2SyncContext*);
using Inputs = void (*)(MPEG2VideoSettings&);

// Every case drives one long-lived property through the memo in the order first, first, second,
// first, label change, first, first. A remembered list thus meets equal inputs, changed inputs and
// a changed label, and each step is compared with a list built from nothing.
TEST_F(ChoiceListMemo, ListsShowWhatARebuildShowsWhileInputsAndLabelsMove) {
  struct Case {
    const char* name;
    uint32_t id;
    Quorvel::VDataType type;
    SyncFunc sync;
    Inputs first;
    Inputs second;    // offers other choices
    const char* key;  // a label both offer
  };
  const Case cases[] = {
      {"level", kPropLevel, Quorvel::kVDataTypeInt32, SyncLevel,
       [](MPEG2VideoSettings& s) { s.profile = kProfileMain; },
       [](MPEG2VideoSettings& s) { s.profile = kProfileHigh; }, kLevelChoices[0].key},
      {"intra DC precision", kPropIntraDCPrecision, Quorvel::kVDataTypeInt32, SyncIntraDCPrecision,
       [](MPEG2VideoSettings& s) { s.profile = kProfileHigh; },
       [](MPEG2VideoSettings& s) { s.profile = kProfileMain; }, kIntraDCPrecisionChoices[0].key},
      {"field order", kPropFieldOrder, Quorvel::kVDataTypeInt32, SyncFieldOrder,
       [](MPEG2VideoSettings& s) { s.pulldown = kPulldownNone; },
       [](MPEG2VideoSettings& s) { s.pulldown = 1; }, kFieldOrderChoices[0].key},
      {"frame rate", kPropFrameRate, Quorvel::kVDataTypeInt64, SyncFrameRate,
       [](MPEG2VideoSettings& s) { s.level = kLevelMain; },
       [](MPEG2VideoSettings& s) { s.level = kLevelHigh; }, kFrameRateChoices[0].key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One memo serves one case, so no list passes from one synchronizer to the next.
    MPEG2ChoiceListMemo memo{};
    auto property = Own(MakeEnum(c.id, {}, 0, c.type));
    const auto refresh = [&](Inputs inputs) {
      inputs(record());
      {
        // The inner block ends the scope before the comparison call below, which has to run
        // without the memo.
        const ChoiceListMemoScope remembering(&memo);
        c.sync(property.get(), kToProperty, context());
      }
      // Created with no choices, so whatever it shows comes from this one call.
      auto rebuilt = Own(MakeEnum(c.id, {}, 0, c.type));
      c.sync(rebuilt.get(), kToProperty, context());
      EXPECT_EQ(ChoiceIdsOf(*property), ChoiceIdsOf(*rebuilt));
      EXPECT_EQ(LabelsOf(*property), LabelsOf(*rebuilt));
    };
    refresh(c.first);
    refresh(c.first);
    refresh(c.second);
    // Kept to prove that the second inputs really change the list. Without that, a case whose
    // inputs had no effect would pass.
    const std::vector<uint64_t> secondIds = ChoiceIdsOf(*property);
    refresh(c.first);
    ASSERT_NE(ChoiceIdsOf(*property), secondIds);

    // The same inputs once more, after the label changed in the string service.
    const std::string key(c.key);
    // The label is what follows the last '='. A key "a/b=Main" gives "translated Main", and the
    // line loaded is "a/b=translated Main".
    const std::string translated = "translated " + key.substr(key.rfind('=') + 1);
    ASSERT_EQ(ostrahost::LoadTranslations(
                  env->services, key.substr(0, key.rfind('=')) + "=" + translated, nullptr),
              0u);
    refresh(c.first);
    // Agreement with the rebuilt list is not enough here, as both could show the old text. The new
    // label itself must be found.
    const std::vector<std::u16string> labels = LabelsOf(*property);
    EXPECT_NE(std::find(labels.begin(), labels.end(), ostrahost::Utf16FromUtf8(translated)),
              labels.end());
    // Repeats the inputs with the new label in place, so a list remembered after the change is
    // compared too.
    refresh(c.first);
  }
}

}  // namespace
}  // namespace synctest
