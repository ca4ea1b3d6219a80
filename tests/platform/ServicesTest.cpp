// The services manager's acquisitions, the string service's translations and the
// live-object counters.
#include <cstring>

#include "PlatformTest.h"

namespace {

using namespace Quorvel;
using platformtest::LeakChecked;

class Services : public platformtest::WithServices {
 protected:
  IVStringService* AcquireStrings(IVServicesManager* from) {
    void* out = nullptr;
    EXPECT_EQ(from->AcquireService(kStringServiceName, 0, &out), kVResultOK);
    return static_cast<IVStringService*>(out);
  }
  void ReleaseStrings(IVServicesManager* from, IVStringService* strings) {
    void* slot = strings;
    EXPECT_EQ(from->ReleaseService(kStringServiceName, 0, &slot), kVResultOK);
    EXPECT_EQ(slot, nullptr);
  }
};

TEST_F(Services, EachStringAcquisitionIsCountedUntilItIsGivenBack) {
  IVStringService* a = AcquireStrings(services);
  IVStringService* b = AcquireStrings(services);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);  // one instance per manager
  EXPECT_EQ(ostrahost::OutstandingAcquisitions(services, kStringServiceName), 2);
  ReleaseStrings(services, a);
  ReleaseStrings(services, b);
  EXPECT_EQ(ostrahost::OutstandingAcquisitions(services, kStringServiceName), 0);

  // More releases than acquisitions would free a service someone else holds.
  void* slot = a;
  EXPECT_EQ(services->ReleaseService(kStringServiceName, 0, &slot), kVResultInvalidArgument);
  EXPECT_EQ(ostrahost::LiveObjectsByClass()["StringService"], 1);
}

TEST_F(Services, EachManagerHasItsOwnStringServiceButAllShareTheMemoryService) {
  IVServicesManager* other = ostrahost::CreateServicesManager(nullptr);
  IVStringService* mine = AcquireStrings(services);
  IVStringService* theirs = AcquireStrings(other);
  EXPECT_NE(mine, theirs);

  void* memoryA = nullptr;
  void* memoryB = nullptr;
  EXPECT_EQ(services->AcquireService(kMemoryServiceName, 0, &memoryA), kVResultOK);
  EXPECT_EQ(other->AcquireService(kMemoryServiceName, 0, &memoryB), kVResultOK);
  ASSERT_NE(memoryA, nullptr);
  EXPECT_EQ(memoryA, memoryB);
  EXPECT_EQ(ostrahost::OutstandingAcquisitions(services, kMemoryServiceName), 1);
  void* block = static_cast<IVMemoryService*>(memoryA)->Allocate(16);
  EXPECT_NE(block, nullptr);
  static_cast<IVMemoryService*>(memoryA)->Free(block);
  EXPECT_EQ(other->ReleaseService(kMemoryServiceName, 0, &memoryB), kVResultOK);
  EXPECT_EQ(memoryB, nullptr);
  EXPECT_EQ(ostrahost::OutstandingAcquisitions(other, kMemoryServiceName), 0);

  ReleaseStrings(services, mine);
  ReleaseStrings(other, theirs);
  other->Release();
}

TEST_F(Services, UnknownServicesAndVersionsAreNotFound) {
  struct Request {
    const char* name;
    uint32_t version;
  };
  const Request requests[] = {
      {"Ostra Lexa Service ", 0},
      {"ostra lexa service", 0},
      {kStringServiceName, 1},
      {kMemoryServiceName, 2},
      {"", 0},
      {nullptr, 0},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.name != nullptr ? r.name : "(null)");
    void* out = services;
    EXPECT_EQ(services->AcquireService(r.name, r.version, &out), kVResultNotFound);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(services->AcquireService(kStringServiceName, 0, nullptr), kVResultInvalidArgument);
  EXPECT_EQ(ostrahost::OutstandingAcquisitions(services, kStringServiceName), 0);
}

TEST_F(Services, TheManagerNamesItsRegistryWithoutAddingAReference) {
  EXPECT_EQ(services->GetPropertyChangeRegistry(), registry);
  IVServicesManager* bare = ostrahost::CreateServicesManager(nullptr);
  EXPECT_EQ(bare->GetPropertyChangeRegistry(), nullptr);
  bare->Release();
  // The manager's own reference keeps the registry after the creator lets go.
  registry->AddRef();
  EXPECT_EQ(registry->Release(), 2u);
}

TEST_F(Services, LiveObjectsAreCountedByClassUntilTheLastReferenceGoes) {
  const auto live = ostrahost::LiveObjectsByClass();
  EXPECT_EQ(live.at("ServicesManager"), 1);
  EXPECT_EQ(live.at("ChangeRegistry"), 1);
  EXPECT_EQ(live.at("StringService"), 1);
  EXPECT_EQ(ostrahost::LiveObjectCount(), 3);

  IVStringService* strings = AcquireStrings(services);
  services->AddRef();
  services->Release();
  ReleaseStrings(services, strings);
  EXPECT_EQ(ostrahost::LiveObjectCount(), 3);
}

// A host counts objects of its own classes under names of its own; a name of a
// platform class adds to that class's counter.
TEST_F(Services, HostNamedClassesCountBesideThePlatformsOwn) {
  ostrahost::CountObjectCreated("host::Recorder");
  ostrahost::CountObjectCreated("host::Recorder");
  ostrahost::CountObjectCreated("ChangeRegistry");
  EXPECT_EQ(ostrahost::LiveObjectCount(), 6);
  auto live = ostrahost::LiveObjectsByClass();
  EXPECT_EQ(live.at("host::Recorder"), 2);
  EXPECT_EQ(live.at("ChangeRegistry"), 2);
  ostrahost::CountObjectDestroyed("host::Recorder");
  ostrahost::CountObjectDestroyed("host::Recorder");
  ostrahost::CountObjectDestroyed("ChangeRegistry");
  EXPECT_EQ(ostrahost::LiveObjectCount(), 3);
  EXPECT_EQ(ostrahost::LiveObjectsByClass().at("host::Recorder"), 0);
}

// ---- Translations ------------------------------------------------------------------

TEST_F(Services, StringsFallBackToTheEnglishTextUntilATranslationIsLoaded) {
  IVStringService* strings = AcquireStrings(services);
  const char* key = "$$$/Ostra/Codec/Common/Video_Standard_NTSC=NTSC";
  EXPECT_EQ(strings->GetString(key), u"NTSC");
  EXPECT_EQ(strings->GetString("$$$/Ostra/Codec/Common/Ratio=4:3 = 1.333"), u"4:3 = 1.333");
  EXPECT_EQ(strings->GetString("$$$/Ostra/Codec/Common/Empty="), u"");
  EXPECT_EQ(strings->GetString(nullptr), u"");

  uint32_t badLine = 9;
  ASSERT_EQ(ostrahost::LoadTranslations(
                services,
                "# video\n"
                "\n"
                "$$$/Ostra/Codec/Common/Video_Standard_NTSC=NTSC (525)\r\n"
                "$$$/Ostra/Codec/Common/Quality=Qualit\xc3\xa4t \xf0\x9f\x8e\xac\n",
                &badLine),
            kVResultOK);
  EXPECT_EQ(badLine, 0u);
  EXPECT_EQ(strings->GetString(key), u"NTSC (525)");
  EXPECT_EQ(strings->GetString("$$$/Ostra/Codec/Common/Quality=Quality"),
            u"Qualit\u00e4t \U0001F3AC");
  EXPECT_EQ(strings->GetString("$$$/Ostra/Codec/Common/Other=Other"), u"Other");
  ReleaseStrings(services, strings);
}

// A host may build its keys in one buffer, one after another: an answer is never
// taken from the key that buffer held before.
TEST_F(Services, AKeyIsAnsweredByWhatItSaysNotWhereItIs) {
  IVStringService* strings = AcquireStrings(services);
  char key[64] = "$$$/Ostra/Codec/Common/Video_Standard_NTSC=NTSC";
  EXPECT_EQ(strings->GetString(key), u"NTSC");
  std::strcpy(key, "$$$/Ostra/Codec/Common/Video_Standard_PAL=PAL");
  EXPECT_EQ(strings->GetString(key), u"PAL");
  std::strcpy(key, "$$$/Ostra/Codec/Common/Video_Standard_NTSC=NTSC");
  EXPECT_EQ(strings->GetString(key), u"NTSC");
  ReleaseStrings(services, strings);
}

// A property is mostly handed the text the string service just answered, but not
// always: whatever it was answered last, a label is the text the property was given.
TEST_F(Services, AChoiceLabelIsTheTextHandedOverNotTheLastAnswer) {
  struct Handover {
    const char* name;
    std::u16string (*text)(const VUString& answer);
    std::u16string label;
  };
  const Handover handovers[] = {
      {"the answer itself", [](const VUString& answer) { return answer; }, u"High"},
      {"another text of its length", [](const VUString&) { return std::u16string(u"Main"); },
       u"Main"},
      {"the answer changed in place",
       [](const VUString& answer) {
         std::u16string changed = answer;
         changed[0] = u'T';
         return changed;
       },
       u"Tigh"},
      {"the answer made longer", [](const VUString& answer) { return answer + u" 1440"; },
       u"High 1440"},
  };
  IVStringService* strings = AcquireStrings(services);
  for (const Handover& h : handovers) {
    SCOPED_TRACE(h.name);
    auto* p = new CVEnumProperty(u"Level", u"", 1, 10, services, nullptr, kVDataTypeInt32);
    p->AddEnumString(h.text(strings->GetString("$$$/Ostra/Codec/Common/Level_High=High")), 4);
    ASSERT_EQ(p->GetChoices().size(), 1u);
    EXPECT_EQ(p->GetChoices()[0].label, h.label);
    p->Release();
  }
  ReleaseStrings(services, strings);
}

TEST_F(Services, AMalformedTranslationTableLoadsNothingAndNamesTheLine) {
  struct BadTable {
    const char* name;
    const char* table;
    uint32_t line;
  };
  const BadTable tables[] = {
      {"line without '='", "$$$/A/Key=Text\n\n$$$/A/Other\n", 3},
      {"invalid UTF-8", "$$$/A/Key=Text\n$$$/A/Other=\xc3(\n", 2},
      {"overlong form", "$$$/A/Key=\xc0\xaf\n", 1},
      {"encoded surrogate", "# x\n$$$/A/Key=\xed\xa0\x80\n", 2},
      {"truncated sequence", "$$$/A/Key=\xe2\x82", 1},
  };
  IVStringService* strings = AcquireStrings(services);
  for (const BadTable& t : tables) {
    SCOPED_TRACE(t.name);
    uint32_t badLine = 0;
    EXPECT_EQ(ostrahost::LoadTranslations(services, t.table, &badLine), kVResultInvalidArgument);
    EXPECT_EQ(badLine, t.line);
    EXPECT_EQ(strings->GetString("$$$/A/Key=English"), u"English");
  }
  ReleaseStrings(services, strings);
  EXPECT_EQ(ostrahost::LoadTranslations(nullptr, "", nullptr), kVResultInvalidArgument);
}

}  // namespace
