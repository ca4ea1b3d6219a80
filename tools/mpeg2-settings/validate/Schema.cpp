// Schema: what the published property tree must look like, one rule per row, on
// the states straight after a setup and, for the structural rules, on every profile
// and level a user can reach.
#include <algorithm>
#include <set>

#include "EditCheck.h"
#include "Rig.h"
#include "Validate.h"
#include "Values.h"
#include "host/Foundation.h"
#include "mpeg2codec/PropertyFlags.h"
#include "mpeg2codec/PropertyIds.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings::validate {

namespace {

using Props = std::vector<PropertySnapshot>;

// Empty when the rule holds, else what breaks it.
using Rule = std::string (*)(const Props& props);

std::string EntryCount(const Props& props) {
  size_t groups = 0;
  for (const auto& p : props) groups += p.cls == PropertyClass::kGroup ? 1 : 0;
  constexpr size_t kEntries = mpeg2codec::kCreatedGroups + mpeg2codec::kCreatedProperties;
  if (groups == mpeg2codec::kCreatedGroups && props.size() == kEntries) return "";
  return std::to_string(props.size()) + " entries with " + std::to_string(groups) +
         " groups; expected " + std::to_string(kEntries) + " with " +
         std::to_string(mpeg2codec::kCreatedGroups);
}

std::string UniqueIds(const Props& props) {
  std::set<uint32_t> seen;
  for (const auto& p : props) {
    if (!seen.insert(p.id).second) return "identifier " + std::to_string(p.id) + " appears twice";
  }
  return "";
}

std::string ParentsAreGroups(const Props& props) {
  for (const auto& p : props) {
    if (p.cls == PropertyClass::kGroup && p.parent == 0) continue;
    const PropertySnapshot* parent = FindSnapshot(props, p.parent);
    if (parent == nullptr || parent->cls != PropertyClass::kGroup) {
      return PropertyLabel(p.id, p.name) + ": parent " + std::to_string(p.parent) +
             " is not a group of the vault";
    }
  }
  return "";
}

std::string TextsPresent(const Props& props) {
  for (const auto& p : props) {
    if (p.name.empty()) return "property " + std::to_string(p.id) + " has no name";
    if (p.description.empty()) return PropertyLabel(p.id, p.name) + " has no description";
    for (const auto& c : p.choices) {
      if (c.label.empty()) {
        return PropertyLabel(p.id, p.name) + ": choice " + std::to_string(c.id) + " has no label";
      }
    }
  }
  return "";
}

std::string UniqueChoices(const Props& props) {
  for (const auto& p : props) {
    std::set<uint64_t> ids(p.numbers.begin(), p.numbers.end());
    if (ids.size() != p.numbers.size()) return PropertyLabel(p.id, p.name) + ": a number twice";
    std::set<std::string> labels;
    ids.clear();
    for (const auto& c : p.choices) {
      if (!ids.insert(c.id).second) {
        return PropertyLabel(p.id, p.name) + ": choice ID " + std::to_string(c.id) + " twice";
      }
      if (!labels.insert(c.label).second) {
        return PropertyLabel(p.id, p.name) + ": label \"" + c.label + "\" twice";
      }
    }
  }
  return "";
}

// The flag words the plug-in writes; 0 is a word it never wrote.
std::string KnownFlagWords(const Props& props) {
  constexpr uint32_t kWritten[] = {0, mpeg2codec::kFlagsNotApplicable, mpeg2codec::kFlagsApplicable,
                                   mpeg2codec::kFlagsPresetOnlyNotApplicable,
                                   mpeg2codec::kFlagsPresetOnlyApplicable};
  for (const auto& p : props) {
    if (std::find(std::begin(kWritten), std::end(kWritten), p.flags) == std::end(kWritten)) {
      return PropertyLabel(p.id, p.name) + ": flag word " + std::to_string(p.flags);
    }
  }
  return "";
}

std::string ValuesInRange(const Props& props) {
  for (const auto& p : props) {
    bool ok = true;
    switch (p.cls) {
      case PropertyClass::kLong:
        ok = std::get<uint64_t>(p.minimum) <= std::get<uint64_t>(p.value) &&
             std::get<uint64_t>(p.value) <= std::get<uint64_t>(p.maximum);
        break;
      case PropertyClass::kFloat:
        ok = std::get<double>(p.minimum) <= std::get<double>(p.value) &&
             std::get<double>(p.value) <= std::get<double>(p.maximum);
        break;
      default:
        break;
    }
    if (!ok) {
      return PropertyLabel(p.id, p.name) + ": value " + FormatValue(p) + " outside " +
             FormatRange(p);
    }
  }
  return "";
}

std::string SelectionsOffered(const Props& props) {
  for (const auto& p : props) {
    if (p.cls != PropertyClass::kEnum && p.cls != PropertyClass::kEnumLong) continue;
    const auto* v = std::get_if<uint64_t>(&p.value);
    bool offered = false;
    for (const auto& c : p.choices) offered = offered || (v != nullptr && c.id == *v);
    for (uint64_t n : p.numbers) offered = offered || (v != nullptr && n == *v);
    if (!offered) {
      return PropertyLabel(p.id, p.name) + ": selection " + FormatValue(p) + " is not among " +
             FormatChoices(p);
    }
  }
  return "";
}

struct SchemaRule {
  std::string_view name;
  Rule rule;
  bool structural;  // holds in every reachable state, not only after a setup
};

constexpr SchemaRule kRules[] = {
    {"4 groups and 37 properties", EntryCount, true},
    {"unique identifiers", UniqueIds, true},
    {"every parent is a group that exists", ParentsAreGroups, true},
    {"names, descriptions and labels are not empty", TextsPresent, true},
    {"choice IDs and labels unique within a list", UniqueChoices, true},
    {"flag words only from the values the plug-in writes", KnownFlagWords, true},
    {"numbers inside their ranges", ValuesInRange, false},
    {"selections among their choices", SelectionsOffered, false},
};

void CheckState(const Props& props, bool afterSetup, const std::string& state,
                CategoryReport& report) {
  for (const auto& r : kRules) {
    if (!afterSetup && !r.structural) continue;
    const std::string broken = r.rule(props);
    if (broken.empty()) {
      report.Pass();
    } else {
      report.Fail(std::string(r.name) + ": " + broken + " (" + state + ")");
    }
  }
}

void Edit(const Rig& rig, uint32_t id, uint64_t value) {
  PanelEdit edit;
  edit.id = id;
  edit.value = value;
  ApplyPanelEdit(rig, edit);
}

std::vector<uint64_t> ChoicesOf(const Rig& rig, uint32_t id) {
  std::vector<uint64_t> list;
  const Props props = rig.Properties();
  if (const PropertySnapshot* p = FindSnapshot(props, id)) {
    for (const auto& c : p->choices) list.push_back(c.id);
  }
  return list;
}

}  // namespace

void RunSchema(const Config& config, CategoryReport& report) {
  const Module module(config.modulePath);
  if (!report.Expect(module.Loaded(), module.Error())) return;
  uint64_t states = 0;

  // Straight after a setup: in this host, and in a host whose name switches the
  // plug-in's one host-dependent behaviour.
  for (const std::u16string& name : {config.clientName, std::u16string(u"Corvane host")}) {
    lumocore::config::SetClientName(name);
    Rig rig(module.Create());
    if (!report.Expect(rig.Ok(), "setup failed")) continue;
    CheckState(rig.Properties(), true, "after setup", report);
    report.Expect(rig.Codec()->SetupProperties(nullptr) == 0, "a second setup failed");
    CheckState(rig.Properties(), true, "after a second setup", report);
    states += 2;
  }
  lumocore::config::SetClientName(config.clientName);

  // Every profile, level and TV standard a user can reach from a setup.
  for (uint64_t tv : {0, 1}) {
    Rig rig(module.Create());
    if (!report.Expect(rig.Ok(), "setup failed")) continue;
    Edit(rig, mpeg2codec::kPropTVStandard, tv);
    for (uint64_t profile : ChoicesOf(rig, mpeg2codec::kPropProfile)) {
      Edit(rig, mpeg2codec::kPropProfile, profile);
      for (uint64_t level : ChoicesOf(rig, mpeg2codec::kPropLevel)) {
        Edit(rig, mpeg2codec::kPropLevel, level);
        CheckState(rig.Properties(), false,
                   "TV standard " + std::to_string(tv) + ", profile " + std::to_string(profile) +
                       ", level " + std::to_string(level),
                   report);
        ++states;
      }
    }
  }
  report.summary =
      std::to_string(std::size(kRules)) + " rules on " + std::to_string(states) + " states";
}

}  // namespace mpeg2settings::validate
