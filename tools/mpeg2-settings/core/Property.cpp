#include "Property.h"

#include <limits>

#include "Text.h"
#include "ToolError.h"
#include "host/Properties.h"

namespace mpeg2settings {

using Quorvel::CVBoolProperty;
using Quorvel::CVEnumLongProperty;
using Quorvel::CVEnumProperty;
using Quorvel::CVFloatProperty;
using Quorvel::CVGroupProperty;
using Quorvel::CVLongProperty;
using Quorvel::IVProperty;
using Quorvel::VDataType;
using Quorvel::VResult;

namespace {

uint64_t Integer(const PropertyValue& v) { return std::get<uint64_t>(v); }
uint32_t Integer32(const PropertyValue& v) { return static_cast<uint32_t>(std::get<uint64_t>(v)); }

void ReadNothing(void*, PropertySnapshot&) {}

void ReadEnum(void* typed, PropertySnapshot& s) {
  auto* p = static_cast<CVEnumProperty*>(typed);
  for (const auto& c : p->GetChoices()) s.choices.push_back({c.id, Utf8FromUtf16(c.label)});
  uint64_t id = 0;
  if (p->HasSelection() && p->GetCurSelId64(&id) == 0) s.value = id;
}

void ReadEnumLong(void* typed, PropertySnapshot& s) {
  auto* p = static_cast<CVEnumLongProperty*>(typed);
  for (uint32_t v : p->GetValues()) s.numbers.push_back(v);
  uint32_t v = 0;
  if (p->HasSelection() && p->GetCurSelLongValue(&v) == 0) s.value = uint64_t{v};
}

void ReadLong(void* typed, PropertySnapshot& s) {
  auto* p = static_cast<CVLongProperty*>(typed);
  uint32_t v = 0, lo = 0, hi = 0;
  p->GetCurValue(&v);
  p->GetRangeMin(&lo);
  p->GetRangeMax(&hi);
  s.value = uint64_t{v};
  s.minimum = uint64_t{lo};
  s.maximum = uint64_t{hi};
}

void ReadFloat(void* typed, PropertySnapshot& s) {
  auto* p = static_cast<CVFloatProperty*>(typed);
  double v = 0.0;
  p->GetCurValue(&v);
  s.value = v;
  s.minimum = p->GetRangeMinimum();
  s.maximum = p->GetRangeMaximum();
}

void ReadBool(void* typed, PropertySnapshot& s) {
  uint8_t v = 0;
  static_cast<CVBoolProperty*>(typed)->GetValue(&v);
  s.value = v != 0;
}

VResult StoreNothing(void*, VDataType, const PropertyValue&, bool) {
  return Quorvel::kVResultInvalidArgument;
}

VResult StoreEnum(void* typed, VDataType type, const PropertyValue& v, bool notify) {
  auto* p = static_cast<CVEnumProperty*>(typed);
  if (type == Quorvel::kVDataTypeInt64) {
    return notify ? p->SetCurSelById64(Integer(v)) : p->SetDirectCurSelById64(Integer(v));
  }
  return notify ? p->SetCurSelById(Integer32(v)) : p->SetDirectCurSelById(Integer32(v));
}

VResult StoreEnumLong(void* typed, VDataType, const PropertyValue& v, bool notify) {
  auto* p = static_cast<CVEnumLongProperty*>(typed);
  return notify ? p->SetCurSelLongValue(Integer32(v)) : p->SetDirectCurSelLongValue(Integer32(v));
}

VResult StoreLong(void* typed, VDataType, const PropertyValue& v, bool notify) {
  auto* p = static_cast<CVLongProperty*>(typed);
  return notify ? p->SetCurValue(Integer32(v)) : p->SetDirectCurValue(Integer32(v));
}

VResult StoreFloat(void* typed, VDataType, const PropertyValue& v, bool notify) {
  auto* p = static_cast<CVFloatProperty*>(typed);
  const double d = std::get<double>(v);
  return notify ? p->SetCurValue(d) : p->SetDirectCurValue(d);
}

VResult StoreBool(void* typed, VDataType, const PropertyValue& v, bool notify) {
  auto* p = static_cast<CVBoolProperty*>(typed);
  const uint8_t b = std::get<bool>(v) ? 1 : 0;
  return notify ? p->SetValue(b) : p->SetDirectValue(b);
}

IVProperty* MakeGroup(uint32_t id, const PropertyValue&, VDataType, const std::u16string&) {
  return new CVGroupProperty(u"", u"", 0, id, 0, 0, nullptr, nullptr);
}

IVProperty* MakeEnum(uint32_t id, const PropertyValue& v, VDataType type,
                     const std::u16string& label) {
  auto* p = new CVEnumProperty(u"", u"", 0, id, nullptr, nullptr, type);
  p->AddEnumString64(label, Integer(v));
  p->SetDirectCurSelById64(Integer(v));
  return p;
}

IVProperty* MakeEnumLong(uint32_t id, const PropertyValue& v, VDataType, const std::u16string&) {
  auto* p = new CVEnumLongProperty(u"", u"", 0, id, nullptr, nullptr);
  p->AddEnumLongValue(Integer32(v));
  p->SetDirectCurSelLongValue(Integer32(v));
  return p;
}

IVProperty* MakeLong(uint32_t id, const PropertyValue& v, VDataType, const std::u16string&) {
  return new CVLongProperty(u"", u"", 0, id, Quorvel::kVDataTypeInt32, Integer32(v), Integer32(v),
                            0, std::numeric_limits<uint32_t>::max(), nullptr, nullptr);
}

IVProperty* MakeFloat(uint32_t id, const PropertyValue& v, VDataType, const std::u16string&) {
  const double d = std::get<double>(v);
  return new CVFloatProperty(u"", u"", 0, id, Quorvel::kVDataTypeDouble, d, d,
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::max(), nullptr, nullptr);
}

IVProperty* MakeBool(uint32_t id, const PropertyValue& v, VDataType, const std::u16string&) {
  return new CVBoolProperty(u"", u"", 0, id, std::get<bool>(v) ? 1 : 0, 0, nullptr, nullptr);
}

struct ClassRow {
  PropertyClass cls;
  std::string_view name;
  const Quorvel::VGUID* iid;
  void (*read)(void* typed, PropertySnapshot& out);
  VResult (*store)(void* typed, VDataType type, const PropertyValue& value, bool notify);
  IVProperty* (*make)(uint32_t id, const PropertyValue& value, VDataType type,
                      const std::u16string& label);
  IVProperty* (*view)(void* typed);  // the typed interface seen as a property again
};

template <typename T>
IVProperty* ViewAs(void* typed) {
  return static_cast<T*>(typed);
}

// Rows in the order of ClassFromName's answers and of the class list in messages.
constexpr ClassRow kClasses[] = {
    {PropertyClass::kGroup, "group", &Quorvel::kIIDGroupProperty, ReadNothing, StoreNothing,
     MakeGroup, ViewAs<CVGroupProperty>},
    {PropertyClass::kEnum, "enum", &Quorvel::kIIDEnumProperty, ReadEnum, StoreEnum, MakeEnum,
     ViewAs<CVEnumProperty>},
    {PropertyClass::kEnumLong, "enumlong", &Quorvel::kIIDEnumLongProperty, ReadEnumLong,
     StoreEnumLong, MakeEnumLong, ViewAs<CVEnumLongProperty>},
    {PropertyClass::kLong, "long", &Quorvel::kIIDLongProperty, ReadLong, StoreLong, MakeLong,
     ViewAs<CVLongProperty>},
    {PropertyClass::kFloat, "float", &Quorvel::kIIDFloatProperty, ReadFloat, StoreFloat, MakeFloat,
     ViewAs<CVFloatProperty>},
    {PropertyClass::kBool, "bool", &Quorvel::kIIDBoolProperty, ReadBool, StoreBool, MakeBool,
     ViewAs<CVBoolProperty>},
};

const ClassRow& RowOf(PropertyClass cls) {
  for (const auto& row : kClasses) {
    if (row.cls == cls) return row;
  }
  return kClasses[0];  // unreachable: every enumerator has a row
}

// The class row the property answers, with its typed interface (one reference), or
// null when it answers none.
const ClassRow* TypedInterface(IVProperty* property, void** typed) {
  for (const auto& row : kClasses) {
    *typed = nullptr;
    if (property->QueryInterface(*row.iid, typed) == 0 && *typed != nullptr) return &row;
  }
  return nullptr;
}

// Releases a typed interface obtained above, through the class it was asked as.
void ReleaseTyped(const ClassRow& row, void* typed) { row.view(typed)->Release(); }

}  // namespace

bool SameChoices(const PropertySnapshot& a, const PropertySnapshot& b) {
  if (a.numbers != b.numbers || a.choices.size() != b.choices.size()) return false;
  for (size_t i = 0; i < a.choices.size(); ++i) {
    if (a.choices[i].id != b.choices[i].id || a.choices[i].label != b.choices[i].label) {
      return false;
    }
  }
  return true;
}

bool SameRange(const PropertySnapshot& a, const PropertySnapshot& b) {
  return a.minimum == b.minimum && a.maximum == b.maximum;
}

std::string_view ClassName(PropertyClass cls) { return RowOf(cls).name; }

std::optional<PropertyClass> ClassFromName(std::string_view name) {
  for (const auto& row : kClasses) {
    if (row.name == name) return row.cls;
  }
  return std::nullopt;
}

std::string ClassNameList() {
  std::string list;
  for (const auto& row : kClasses) {
    if (!list.empty()) list += ", ";
    list += row.name;
  }
  return list;
}

PropertySnapshot Snapshot(IVProperty* property) {
  PropertySnapshot s;
  property->GetID(&s.id);
  property->GetFlags(&s.flags);
  s.dataType = Quorvel::kVDataTypeNone;
  property->GetDataType(&s.dataType);
  void* advanced = nullptr;
  if (property->QueryInterface(Quorvel::kIIDPropertyAdvanced, &advanced) == 0 &&
      advanced != nullptr) {
    auto* base = static_cast<Quorvel::CVPropertyAdvanced*>(advanced);
    s.name = Utf8FromUtf16(base->GetName());
    s.description = Utf8FromUtf16(base->GetDescription());
    s.parent = base->GetParentID();
    base->Release();
  }
  ReadValueState(property, s);
  return s;
}

void ReadValueState(IVProperty* property, PropertySnapshot& s) {
  void* typed = nullptr;
  const ClassRow* row = TypedInterface(property, &typed);
  if (row == nullptr) {
    throw PluginFailure("property " + std::to_string(s.id) + " is of no known class (expected " +
                        ClassNameList() + ")");
  }
  s.cls = row->cls;
  row->read(typed, s);
  ReleaseTyped(*row, typed);
}

std::vector<PropertySnapshot> SnapshotVault(Quorvel::CVPropertyVault* vault) {
  std::vector<PropertySnapshot> all;
  uint32_t count = 0;
  vault->GetCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    IVProperty* p = nullptr;
    if (vault->GetAt(i, &p) != 0 || p == nullptr) continue;
    try {
      all.push_back(Snapshot(p));
    } catch (...) {
      p->Release();
      throw;
    }
    p->Release();
  }
  return all;
}

const PropertySnapshot* FindSnapshot(const std::vector<PropertySnapshot>& all, uint32_t id) {
  for (const auto& s : all) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

VResult StoreValue(IVProperty* property, const PropertyValue& value, bool notify) {
  void* typed = nullptr;
  const ClassRow* row = TypedInterface(property, &typed);
  if (row == nullptr) return Quorvel::kVResultNoInterface;
  VDataType type = Quorvel::kVDataTypeNone;
  property->GetDataType(&type);
  const VResult result = row->store(typed, type, value, notify);
  ReleaseTyped(*row, typed);
  return result;
}

IVProperty* MakeProperty(uint32_t id, PropertyClass cls, const PropertyValue& value,
                         VDataType enumDataType, const std::u16string& label) {
  return RowOf(cls).make(id, value, enumDataType, label);
}

}  // namespace mpeg2settings
