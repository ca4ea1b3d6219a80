// What a session of edits leaves is what a fresh codec gives when it imports that
// session's properties as a preset: the same record, byte for byte, and every
// property showing the same value, choices, range and flags.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PropagationFixture.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Host.h"
#include "ostrahost/Utf.h"

namespace propagationtest {
namespace {

using namespace Quorvel;
using namespace mpeg2codec;
using namespace mpeg2;

// Everything a host can be shown of one property, as one comparable text.
std::string Shown(IVProperty* property) {
  std::ostringstream out;
  uint32_t flags = 0;
  property->GetFlags(&flags);
  uint32_t size = 0;
  property->GetSerializedData(nullptr, &size);
  std::string value(size, '\0');
  property->GetSerializedData(value.data(), &size);
  out << "flags " << flags << ", value";
  for (unsigned char byte : value) out << ' ' << int{byte};
  if (const auto p = ostrahost::Query<CVEnumProperty>(property)) {
    for (const CVEnumProperty::Choice& c : p->GetChoices()) {
      out << "; " << c.id << " " << ostrahost::Utf8FromUtf16(c.label);
    }
  }
  if (const auto p = ostrahost::Query<CVEnumLongProperty>(property)) {
    for (uint32_t v : p->GetValues()) out << "; " << v;
  }
  if (const auto p = ostrahost::Query<CVLongProperty>(property)) {
    uint32_t low = 0;
    uint32_t high = 0;
    p->GetRangeMin(&low);
    p->GetRangeMax(&high);
    out << "; range " << low << " to " << high;
  }
  return out.str();
}

class RoundTrip : public PropagationTest {
 protected:
  // Imports the edited session's properties into a codec of its own and compares.
  void ExpectImportGivesTheSameSession() {
    const Ref<CVPropertyVault> preset = PresetOf(vault);
    mpeg2session::CodecSession imported(testsupport::LinkedPlugin());
    ASSERT_TRUE(imported.Ok()) << imported.ErrorText();
    ASSERT_EQ(imported.Setup(preset.get()), 0u);

    MPEG2VideoSettings loaded{};
    ASSERT_EQ(imported.Settings(&loaded), 0u);
    const MPEG2VideoSettings edited = Record();
    EXPECT_EQ(std::memcmp(&edited, &loaded, sizeof edited), 0)
        << "progressiveSequence " << Copy(edited.progressiveSequence) << " edited, "
        << Copy(loaded.progressiveSequence) << " imported";

    uint32_t count = 0;
    vault->GetCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
      Ref<IVProperty> p;
      vault->GetAt(i, p.Out());
      uint32_t id = 0;
      p->GetID(&id);
      const Ref<IVProperty> twin = imported.Find(id);
      ASSERT_TRUE(twin) << "property " << id;
      EXPECT_EQ(Shown(p.get()), Shown(twin.get())) << "property " << id;
    }
  }
};

// One edit: a choice, or for the frame rate its MPEG-2 code.
struct Step {
  uint32_t id;
  int32_t choice;
};

TEST_F(RoundTrip, AnImportOfTheEditedPropertiesGivesTheEditedSession) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"pulldown 2:3, then none", {{kPropPulldown, kPulldown23}, {kPropPulldown, kPulldownNone}}},
      {"23.976 fps, then 25", {{kPropFrameRate, kFrameRate23976}, {kPropFrameRate, kFrameRate25}}},
      {"Low level", {{kPropLevel, kLevelLow}}},
      {"Low level, 4:2:2 profile, then Main",
       {{kPropLevel, kLevelLow}, {kPropProfile, kProfile422}, {kPropProfile, kProfileMain}}},
      {"lower field first, then 23.976 fps",
       {{kPropFieldOrder, 2}, {kPropFrameRate, kFrameRate23976}}},
      {"progressive field order, then upper", {{kPropFieldOrder, 0}, {kPropFieldOrder, 1}}},
      {"noise reduction, then High 1440 level",
       {{kPropNoiseControl, 1}, {kPropLevel, kLevelHigh1440}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(session->Setup(nullptr), 0u);
    for (const Step& step : c.steps) {
      if (step.id == kPropFrameRate) {
        ChooseFrameRate(step.choice);
      } else {
        Choose(step.id, static_cast<uint32_t>(step.choice));
      }
    }
    ExpectImportGivesTheSameSession();
  }
}

}  // namespace
}  // namespace propagationtest
