// What the tool reads from and writes to a host property, whatever its class.
//
// Every class of property is one row of a table (its name in output and preset
// files, its interface ID, how to read it, store into it and build one), so
// listing, editing and preset files share one description of the classes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/IVProperty.h"
#include "host/PropertyVault.h"
#include "mpeg2codec/PropertyFlags.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings {

// The classes of the property declaration.
using PropertyClass = mpeg2codec::PropertyClass;

// Choice IDs (enum), chosen numbers (enumlong) and long values are integers, float
// values doubles, switches bools; a group, or a list with nothing selected, has none.
using PropertyValue = std::variant<std::monostate, uint64_t, double, bool>;

struct Choice {
  uint64_t id = 0;
  std::string label;
};

// A property as the host panel shows it, copied out so it can be compared later.
struct PropertySnapshot {
  uint32_t id = 0;
  uint32_t parent = 0;
  uint32_t flags = 0;
  PropertyClass cls = PropertyClass::kGroup;
  Quorvel::VDataType dataType = 0;
  std::string name;
  std::string description;
  PropertyValue value;
  std::vector<Choice> choices;    // enum
  std::vector<uint64_t> numbers;  // enumlong
  PropertyValue minimum;          // long, float
  PropertyValue maximum;

  bool AppliesNow() const { return mpeg2codec::AppliesNow(flags); }
};

bool SameChoices(const PropertySnapshot& a, const PropertySnapshot& b);
bool SameRange(const PropertySnapshot& a, const PropertySnapshot& b);

std::string_view ClassName(PropertyClass cls);
std::optional<PropertyClass> ClassFromName(std::string_view name);
// "group, enum, enumlong, long, float, bool", for messages.
std::string ClassNameList();

// Throws a plug-in failure when the property answers none of the classes.
PropertySnapshot Snapshot(Quorvel::IVProperty* property);
// The class and what the panel shows of it (value, choices, range) into `s`, without
// the texts; throws a plug-in failure for a property of no known class.
void ReadValueState(Quorvel::IVProperty* property, PropertySnapshot& s);
std::vector<PropertySnapshot> SnapshotVault(Quorvel::CVPropertyVault* vault);
const PropertySnapshot* FindSnapshot(const std::vector<PropertySnapshot>& all, uint32_t id);

// The notifying setter is a user edit (the plug-in's change callback runs); the
// direct one only stores.
Quorvel::VResult StoreValue(Quorvel::IVProperty* property, const PropertyValue& value, bool notify);

// A property for a preset vault, one reference, built without a services manager so
// that it never notifies. An enum gets one choice, the selected one, with `label`.
Quorvel::IVProperty* MakeProperty(uint32_t id, PropertyClass cls, const PropertyValue& value,
                                  Quorvel::VDataType enumDataType, const std::u16string& label);

}  // namespace mpeg2settings
