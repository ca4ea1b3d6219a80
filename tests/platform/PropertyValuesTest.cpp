// Values of the property classes: what setters accept and refuse, serialization,
// cloning and interface answers.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "PlatformTest.h"

namespace {

using namespace Quorvel;
using platformtest::LeakChecked;
using platformtest::Serialized;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CVEnumProperty* EnumOf(VDataType type) {
  auto* p = new CVEnumProperty(u"Standard", u"TV standard", 1, 10, nullptr, nullptr, type);
  p->AddEnumString(u"NTSC", 0);
  p->AddEnumString(u"PAL", 1);
  p->SetDirectCurSelById(1);
  return p;
}
CVEnumProperty* Enum() { return EnumOf(kVDataTypeInt32); }
CVEnumLongProperty* EnumLong() {
  auto* p = new CVEnumLongProperty(u"M", u"", 1, 11, nullptr, nullptr);
  for (uint32_t v : {1u, 2u, 3u}) p->AddEnumLongValue(v);
  p->SetDirectCurSelLongValue(3);
  return p;
}
CVLongProperty* Long() {
  return new CVLongProperty(u"N", u"", 1, 12, kVDataTypeInt32, 15, 15, 1, 128, nullptr, nullptr);
}
CVFloatProperty* Float() {
  return new CVFloatProperty(u"Rate", u"", 1, 13, kVDataTypeDouble, 6.0, 6.0, 0.192, 15.0, nullptr,
                             nullptr);
}
CVBoolProperty* Bool() { return new CVBoolProperty(u"On", u"", 1, 14, 0, 0, nullptr, nullptr); }

struct SetCase {
  const char* name;
  std::function<CVPropertyAdvanced*()> make;
  std::function<VResult(CVPropertyAdvanced*)> set;
  VResult expected;
};

template <typename T>
std::function<VResult(CVPropertyAdvanced*)> On(std::function<VResult(T*)> f) {
  return [f](CVPropertyAdvanced* p) { return f(static_cast<T*>(p)); };
}

TEST_F(LeakChecked, SettersRefuseValuesOutsideTheChoicesOrRangeAndKeepTheOldValue) {
  const SetCase cases[] = {
      {"enum, not a choice", Enum, On<CVEnumProperty>([](auto* p) { return p->SetCurSelById(2); }),
       kVResultNotAChoice},
      {"enum direct, not a choice", Enum,
       On<CVEnumProperty>([](auto* p) { return p->SetDirectCurSelById(7); }), kVResultNotAChoice},
      {"enum 64, not a choice", [] { return EnumOf(kVDataTypeInt64); },
       On<CVEnumProperty>([](auto* p) { return p->SetCurSelById64(1ull << 40); }),
       kVResultNotAChoice},
      {"enum direct 64, not a choice", [] { return EnumOf(kVDataTypeInt64); },
       On<CVEnumProperty>([](auto* p) { return p->SetDirectCurSelById64(5); }), kVResultNotAChoice},
      {"enum, list rebuilt without the selection",
       [] {
         CVEnumProperty* p = Enum();
         p->RemoveAllEnumStrings();
         p->AddEnumString(u"NTSC", 0);
         return p;
       },
       On<CVEnumProperty>([](auto* p) { return p->SetDirectCurSelById(1); }), kVResultNotAChoice},
      {"enum long, not a value", EnumLong,
       On<CVEnumLongProperty>([](auto* p) { return p->SetCurSelLongValue(4); }),
       kVResultNotAChoice},
      {"enum long direct, not a value", EnumLong,
       On<CVEnumLongProperty>([](auto* p) { return p->SetDirectCurSelLongValue(0); }),
       kVResultNotAChoice},
      {"long below the minimum", Long,
       On<CVLongProperty>([](auto* p) { return p->SetCurValue(0); }), kVResultOutOfRange},
      {"long above the maximum", Long,
       On<CVLongProperty>([](auto* p) { return p->SetCurValue(129); }), kVResultOutOfRange},
      {"long direct above the maximum", Long,
       On<CVLongProperty>([](auto* p) { return p->SetDirectCurValue(0xffffffffu); }),
       kVResultOutOfRange},
      {"float below the minimum", Float,
       On<CVFloatProperty>([](auto* p) { return p->SetCurValue(0.19); }), kVResultOutOfRange},
      {"float above the maximum", Float,
       On<CVFloatProperty>([](auto* p) { return p->SetDirectCurValue(15.0000001); }),
       kVResultOutOfRange},
      {"float NaN", Float, On<CVFloatProperty>([](auto* p) { return p->SetCurValue(kNaN); }),
       kVResultOutOfRange},
      {"float direct NaN", Float,
       On<CVFloatProperty>([](auto* p) { return p->SetDirectCurValue(kNaN); }), kVResultOutOfRange},
      {"float infinity", Float,
       On<CVFloatProperty>([](auto* p) { return p->SetCurValue(HUGE_VAL); }), kVResultOutOfRange},
      // The bounds themselves are inside the range.
      {"long at the minimum", Long, On<CVLongProperty>([](auto* p) { return p->SetCurValue(1); }),
       kVResultOK},
      {"long at the maximum", Long,
       On<CVLongProperty>([](auto* p) { return p->SetDirectCurValue(128); }), kVResultOK},
      {"float at the minimum", Float,
       On<CVFloatProperty>([](auto* p) { return p->SetCurValue(0.192); }), kVResultOK},
      {"float at the maximum", Float,
       On<CVFloatProperty>([](auto* p) { return p->SetDirectCurValue(15.0); }), kVResultOK},
      {"enum, another choice", Enum,
       On<CVEnumProperty>([](auto* p) { return p->SetCurSelById(0); }), kVResultOK},
      {"enum long, another value", EnumLong,
       On<CVEnumLongProperty>([](auto* p) { return p->SetCurSelLongValue(1); }), kVResultOK},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVPropertyAdvanced* property = c.make();
    const std::vector<uint8_t> before = Serialized(property);
    EXPECT_EQ(c.set(property), c.expected);
    if (c.expected == kVResultOK) {
      EXPECT_NE(Serialized(property), before);
    } else {
      EXPECT_EQ(Serialized(property), before);
    }
    property->Release();
  }
}

TEST_F(LeakChecked, ConstructorsAndRangeChangesDoNotValidateTheCurrentValue) {
  auto* outside =
      new CVLongProperty(u"", u"", 0, 1, kVDataTypeInt32, 500, 500, 1, 128, nullptr, nullptr);
  uint32_t value = 0;
  outside->GetCurValue(&value);
  EXPECT_EQ(value, 500u);
  outside->Release();

  CVFloatProperty* rate = Float();
  rate->SetRange(8.0, 9.0);
  double current = 0;
  rate->GetCurValue(&current);
  EXPECT_EQ(current, 6.0);
  EXPECT_EQ(rate->SetCurValue(7.0), kVResultOutOfRange);
  EXPECT_EQ(rate->SetCurValue(8.5), kVResultOK);
  rate->Release();
}

TEST_F(LeakChecked, AChoiceListRebuiltWithoutTheSelectionKeepsTheSelectionValue) {
  CVEnumProperty* p = Enum();
  p->RemoveAllEnumStrings();
  uint32_t selected = 99;
  EXPECT_EQ(p->GetCurSelId(&selected), kVResultOK);
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(p->ChangeCurSelString(u"gone"), kVResultNotFound);
  p->AddEnumString(u"PAL", 1);
  EXPECT_EQ(p->ChangeCurSelString(u"PAL (625)"), kVResultOK);
  EXPECT_EQ(p->GetChoices().at(0).label, u"PAL (625)");
  p->Release();
}

TEST_F(LeakChecked, AnEmptyChoiceListReportsNoSelection) {
  auto* e = new CVEnumProperty(u"", u"", 0, 1, nullptr, nullptr, kVDataTypeInt32);
  auto* l = new CVEnumLongProperty(u"", u"", 0, 2, nullptr, nullptr);
  uint32_t value = 7;
  EXPECT_EQ(e->GetCurSelId(&value), kVResultNoSelection);
  EXPECT_EQ(l->GetCurSelLongValue(&value), kVResultNoSelection);
  EXPECT_EQ(e->ChangeCurSelString(u"x"), kVResultNoSelection);
  EXPECT_EQ(value, 7u);
  e->Release();
  l->Release();
}

TEST_F(LeakChecked, SixtyFourBitChoicesKeepTheirHighBits) {
  CVEnumProperty* p = EnumOf(kVDataTypeInt64);
  const uint64_t ticks = 10594584000ull;
  p->AddEnumString64(u"23.976", ticks);
  ASSERT_EQ(p->SetDirectCurSelById64(ticks), kVResultOK);
  uint64_t selected = 0;
  p->GetCurSelId64(&selected);
  EXPECT_EQ(selected, ticks);
  uint32_t low = 0;
  p->GetCurSelId(&low);
  EXPECT_EQ(low, static_cast<uint32_t>(ticks));
  p->Release();
}

// ---- Serialization ---------------------------------------------------------------

TEST_F(LeakChecked, SerializationCarriesTheValueOnlyInTheSizeOfItsType) {
  struct SizeCase {
    const char* name;
    std::function<CVPropertyAdvanced*()> make;
    uint32_t size;
  };
  const SizeCase cases[] = {
      {"enum, 32-bit", [] { return EnumOf(kVDataTypeInt32); }, 4},
      {"enum, 64-bit", [] { return EnumOf(kVDataTypeInt64); }, 8},
      {"enum, no selection",
       [] { return new CVEnumProperty(u"", u"", 0, 1, nullptr, nullptr, kVDataTypeInt32); }, 0},
      {"enum long", EnumLong, 4},
      {"enum long, no selection",
       [] { return new CVEnumLongProperty(u"", u"", 0, 1, nullptr, nullptr); }, 0},
      {"long", Long, 4},
      {"float", Float, 8},
      {"bool", Bool, 1},
      {"group", [] { return new CVGroupProperty(u"G", u"", 0, 1, 3, 0, nullptr, nullptr); }, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVPropertyAdvanced* p = c.make();
    EXPECT_EQ(Serialized(p).size(), c.size);
    p->Release();
  }
}

TEST_F(LeakChecked, TwoPropertiesSerializeEquallyExactlyWhenTheirValuesAreEqual) {
  CVEnumProperty* a = Enum();
  CVEnumProperty* b = Enum();
  // Different choice lists and labels, same selection.
  b->AddEnumString(u"SECAM", 2);
  b->ChangeCurSelString(u"other label");
  EXPECT_EQ(Serialized(a), Serialized(b));
  b->SetDirectCurSelById(0);
  EXPECT_NE(Serialized(a), Serialized(b));

  CVFloatProperty* x = Float();
  CVFloatProperty* y = Float();
  y->SetRange(0, 100);
  EXPECT_EQ(Serialized(x), Serialized(y));
  y->SetDirectCurValue(6.5);
  EXPECT_NE(Serialized(x), Serialized(y));

  for (CVPropertyAdvanced* p : std::initializer_list<CVPropertyAdvanced*>{a, b, x, y}) {
    p->Release();
  }
}

TEST_F(LeakChecked, SerializationReportsTheSizeAndRefusesAShortBuffer) {
  CVFloatProperty* p = Float();
  uint32_t size = 0;
  EXPECT_EQ(p->GetSerializedData(nullptr, &size), kVResultOK);
  EXPECT_EQ(size, 8u);
  uint8_t buffer[8] = {};
  size = 7;
  EXPECT_EQ(p->GetSerializedData(buffer, &size), kVResultTruncated);
  EXPECT_EQ(p->GetSerializedData(buffer, nullptr), kVResultInvalidArgument);
  size = 8;
  ASSERT_EQ(p->GetSerializedData(buffer, &size), kVResultOK);
  double value = 0;
  std::memcpy(&value, buffer, sizeof value);
  EXPECT_EQ(value, 6.0);
  p->Release();
}

// ---- Clone and QueryInterface ------------------------------------------------------

uint32_t Unused(const char16_t*, void*) { return 0; }

TEST_F(LeakChecked, ACloneIsAnIndependentDeepCopyWithoutTheWindowStringCallback) {
  CVEnumProperty* original = Enum();
  original->SetFlags(9);
  original->SetWindowStringChangeCallback(Unused, nullptr);
  IVProperty* copy = original;
  ASSERT_EQ(original->Clone(&copy), kVResultOK);
  ASSERT_NE(copy, original);

  auto* clone = static_cast<CVEnumProperty*>(copy);
  EXPECT_EQ(clone->GetName(), u"Standard");
  EXPECT_EQ(clone->GetDescription(), u"TV standard");
  EXPECT_EQ(clone->GetParentID(), 1u);
  EXPECT_EQ(clone->GetPropertyID(), 10u);
  EXPECT_EQ(clone->GetFlagWord(), 9u);
  EXPECT_EQ(clone->GetChoices().size(), 2u);
  EXPECT_EQ(Serialized(clone), Serialized(original));
  EXPECT_EQ(clone->NotifyWindowStringChanged(u"text"), kVResultOK);

  clone->SetDirectCurSelById(0);
  clone->AddEnumString(u"SECAM", 2);
  clone->SetFlags(8);
  uint32_t selected = 0;
  original->GetCurSelId(&selected);
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(original->GetChoices().size(), 2u);
  EXPECT_EQ(original->GetFlagWord(), 9u);

  copy->Release();
  original->Release();
}

// A clone shares its original's choice list until one of the two changes it: every
// change to either side, whichever of them made the clone, leaves the other alone.
TEST_F(LeakChecked, ChangingTheChoicesOfAPropertyOrItsCloneLeavesTheOtherAlone) {
  struct ChoiceChange {
    const char* name;
    std::function<void(CVEnumProperty&)> change;
  };
  const ChoiceChange changes[] = {
      {"add", [](CVEnumProperty& p) { p.AddEnumString(u"SECAM", 2); }},
      {"remove all", [](CVEnumProperty& p) { p.RemoveAllEnumStrings(); }},
      {"relabel the selection", [](CVEnumProperty& p) { p.ChangeCurSelString(u"PAL (625)"); }},
      {"remove all and rebuild",
       [](CVEnumProperty& p) {
         p.RemoveAllEnumStrings();
         p.AddEnumString(u"PAL", 1);
       }},
  };
  const std::vector<std::u16string> kLabels = {u"NTSC", u"PAL"};
  for (const ChoiceChange& c : changes) {
    for (const bool changeTheClone : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (changeTheClone ? " on the clone" : " on the original"));
      CVEnumProperty* original = Enum();
      IVProperty* copy = original;
      ASSERT_EQ(original->Clone(&copy), kVResultOK);
      auto* clone = static_cast<CVEnumProperty*>(copy);
      c.change(changeTheClone ? *clone : *original);
      const CVEnumProperty& untouched = changeTheClone ? *original : *clone;
      std::vector<std::u16string> labels;
      for (const auto& choice : untouched.GetChoices()) labels.push_back(choice.label);
      EXPECT_EQ(labels, kLabels);
      clone->Release();
      original->Release();
    }
  }
}

TEST_F(LeakChecked, AChoiceLabelOutlivesItsListAndItsProperty) {
  CVEnumProperty* p = Enum();
  const VUString& label = p->GetChoices().at(1).label;
  p->RemoveAllEnumStrings();
  p->AddEnumString(u"other", 1);
  p->Release();
  EXPECT_EQ(label, u"PAL");
}

std::vector<std::u16string> LabelsOf(const CVEnumProperty& p) {
  std::vector<std::u16string> labels;
  for (const auto& choice : p.GetChoices()) labels.push_back(choice.label);
  return labels;
}

// Lists are shared between properties and found again from the list they extend, so
// one list must never be taken for another: not for a list that parts from it after a
// common beginning, nor for one that differs in an ID alone, nor among hundreds that
// start differently, however the builds interleave across threads.
TEST_F(LeakChecked, ListsThatShareTheirBeginningKeepTheirOwnItems) {
  using Item = std::pair<uint64_t, std::u16string>;
  const auto listNumber = [](int k) {
    const std::string first = "first " + std::to_string(k);
    const std::string tail = "tail " + std::to_string(k % 3);
    return std::vector<Item>{
        {static_cast<uint64_t>(k), VUString(first.begin(), first.end())},
        {1000, u"common"},
        {static_cast<uint64_t>(2000 + k % 2), VUString(tail.begin(), tail.end())}};
  };
  constexpr int kLists = 600;
  const auto build = [&](int start, int step, int* wrong) {
    auto* p = new CVEnumProperty(u"List", u"", 1, 10, nullptr, nullptr, kVDataTypeInt64);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < kLists; ++i) {
        const int k = (start + i * step) % kLists;
        p->RemoveAllEnumStrings();
        const std::vector<Item> expected = listNumber(k);
        for (const auto& [id, label] : expected) p->AddEnumString64(label, id);
        std::vector<Item> built;
        for (const auto& c : p->GetChoices()) built.push_back({c.id, c.label});
        if (built != expected) ++*wrong;
      }
    }
    p->Release();
  };
  int wrong[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(build, t * 37, 1 + 2 * t, &wrong[t]);
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// An editor's text belongs to the lists that carry it: a clone keeps the text it was
// made with, a later text for another choice keeps the earlier one, a choice added
// afterwards keeps both, and a host that types thousands of texts holds none of them
// once they are replaced.
TEST_F(LeakChecked, AnEditorsTextsLastAsLongAsTheListsThatCarryThem) {
  CVEnumProperty* p = Enum();
  ASSERT_EQ(p->ChangeCurSelString(u"PAL (625)"), kVResultOK);
  IVProperty* copy = p;
  ASSERT_EQ(p->Clone(&copy), kVResultOK);
  auto* clone = static_cast<CVEnumProperty*>(copy);
  p->SetDirectCurSelById(0);
  ASSERT_EQ(p->ChangeCurSelString(u"NTSC (525)"), kVResultOK);
  p->AddEnumString(u"SECAM", 2);
  EXPECT_EQ(LabelsOf(*p), (std::vector<std::u16string>{u"NTSC (525)", u"PAL (625)", u"SECAM"}));
  EXPECT_EQ(LabelsOf(*clone), (std::vector<std::u16string>{u"NTSC", u"PAL (625)"}));
  clone->Release();
  EXPECT_EQ(LabelsOf(*p), (std::vector<std::u16string>{u"NTSC (525)", u"PAL (625)", u"SECAM"}));
  p->RemoveAllEnumStrings();
  p->AddEnumString(u"PAL", 1);
  EXPECT_EQ(LabelsOf(*p), (std::vector<std::u16string>{u"PAL"}));

#if defined(__GLIBC__)
  // Shared for the process's life, ten thousand texts would hold well over a megabyte.
  p->SetDirectCurSelById(1);
  p->ChangeCurSelString(u"warm-up");
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 10000; ++i) {
    const std::string text = "typed text number " + std::to_string(i);
    p->ChangeCurSelString(VUString(text.begin(), text.end()));
  }
  const size_t after = mallinfo2().uordblks;
  EXPECT_LT(after, before + 64 * 1024) << "the heap grew by " << (after - before) << " bytes";
#endif
  p->Release();
}

TEST_F(LeakChecked, AFloatCloneOwnsItsOwnAttachedSetting) {
  CVFloatProperty* original = Float();
  original->SetAttachedSetting(2);
  original->SetFloatOption(4);
  IVProperty* copy = original;
  ASSERT_EQ(original->Clone(&copy), kVResultOK);
  auto* clone = static_cast<CVFloatProperty*>(copy);
  EXPECT_EQ(clone->GetAttachedSetting(), 2u);
  EXPECT_EQ(clone->GetFloatOption(), 4);
  EXPECT_EQ(clone->GetRangeMinimum(), 0.192);
  clone->SetAttachedSetting(5);
  EXPECT_EQ(original->GetAttachedSetting(), 2u);
  copy->Release();
  original->Release();
}

TEST_F(LeakChecked, CloneRefusesAPointerToAnotherProperty) {
  CVLongProperty* a = Long();
  CVLongProperty* b = Long();
  IVProperty* other = b;
  EXPECT_EQ(a->Clone(&other), kVResultInvalidArgument);
  EXPECT_EQ(other, b);
  EXPECT_EQ(a->Clone(nullptr), kVResultInvalidArgument);
  a->Release();
  b->Release();
}

TEST_F(LeakChecked, EachClassAnswersItsOwnInterfaceAndTheAdvancedOneOnly) {
  struct InterfaceCase {
    const char* name;
    std::function<CVPropertyAdvanced*()> make;
    const VGUID* own;
  };
  const InterfaceCase cases[] = {
      {"enum", [] { return Enum(); }, &kIIDEnumProperty},
      {"enum long", EnumLong, &kIIDEnumLongProperty},
      {"long", Long, &kIIDLongProperty},
      {"float", Float, &kIIDFloatProperty},
      {"bool", Bool, &kIIDBoolProperty},
      {"group", [] { return new CVGroupProperty(u"G", u"", 0, 1, 3, 0, nullptr, nullptr); },
       &kIIDGroupProperty},
  };
  const VGUID* all[] = {&kIIDEnumProperty,  &kIIDEnumLongProperty, &kIIDLongProperty,
                        &kIIDFloatProperty, &kIIDBoolProperty,     &kIIDGroupProperty};
  for (const InterfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVPropertyAdvanced* p = c.make();
    for (const VGUID* iid : all) {
      void* out = reinterpret_cast<void*>(1);
      const VResult result = p->QueryInterface(*iid, &out);
      if (iid == c.own) {
        EXPECT_EQ(result, kVResultOK);
        EXPECT_EQ(out, static_cast<void*>(p));
        static_cast<IVProperty*>(out)->Release();
      } else {
        EXPECT_EQ(result, kVResultNoInterface);
        EXPECT_EQ(out, nullptr);
      }
    }
    void* advanced = nullptr;
    EXPECT_EQ(p->QueryInterface(kIIDPropertyAdvanced, &advanced), kVResultOK);
    EXPECT_EQ(advanced, static_cast<void*>(p));
    static_cast<CVPropertyAdvanced*>(advanced)->Release();
    EXPECT_EQ(p->Release(), 0u);
  }
}

}  // namespace
