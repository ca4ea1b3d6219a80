#include "Model.h"

#include <algorithm>

#include "Strings.h"
#include "Values.h"
#include "settings/PropertyTable.h"
#include "settings/Refreshes.h"

namespace mpeg2settings {

namespace {

using mpeg2codec::Unit;

struct UnitRow {
  Unit unit;
  std::string_view text;
  std::string_view joiner;  // between the number and the unit
};
constexpr UnitRow kUnits[] = {
    {Unit::kPixels, "pixels", " "},
    {Unit::kFramesPerSecond, "fps", " "},
    {Unit::kMegabitsPerSecond, "Mbit/s", " "},
    {Unit::kTwoKilobytes, "× 2 KB", " "},
    {Unit::kPercent, "%", ""},
    {Unit::kFrames, "frames", " "},
};

const UnitRow* UnitOf(uint32_t id) {
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id);
  if (row == nullptr) return nullptr;
  for (const auto& u : kUnits) {
    if (u.unit == row->unit) return &u;
  }
  return nullptr;
}

// "Frame Rate [fps]" is "Frame Rate" in a sentence.
std::string PlainName(std::string name) {
  const size_t bracket = name.rfind(" [");
  if (bracket != std::string::npos && !name.empty() && name.back() == ']') name.erase(bracket);
  return name;
}

std::string SwitchName(uint32_t id, const std::vector<PropertySnapshot>& all) {
  if (const PropertySnapshot* p = FindSnapshot(all, id); p != nullptr && !p->name.empty()) {
    return PlainName(p->name);
  }
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id);
  return PlainName(std::string(row != nullptr ? EnglishText(row->nameKey) : ConstantName(id)));
}

// The label the panel shows for one value of the switch; the declared English one
// when the panel does not offer it now.
std::string SwitchValue(uint32_t id, uint64_t value, const std::vector<PropertySnapshot>& all) {
  if (const PropertySnapshot* p = FindSnapshot(all, id); p != nullptr) {
    for (const auto& c : p->choices) {
      if (c.id == value) return c.label;
    }
  }
  if (const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id); row != nullptr) {
    for (const auto& c : row->choices) {
      if (c.id == value) return std::string(EnglishText(c.key));
    }
  }
  return std::to_string(value);
}

OrderedJson IdList(const std::vector<uint32_t>& ids) {
  auto list = OrderedJson::array();
  for (uint32_t id : ids) list.push_back(id);
  return list;
}

}  // namespace

std::string PropertyNameOfField(std::string_view field) {
  for (const mpeg2codec::PropertyDecl& row : mpeg2codec::kProperties) {
    if (!row.presetOnly && row.nameKey != nullptr && row.field.name == field) {
      return PlainName(std::string(EnglishText(row.nameKey)));
    }
  }
  return {};
}

std::map<std::string, std::string> PropertyNamesOfFields() {
  std::map<std::string, std::string> names;
  for (const mpeg2codec::PropertyDecl& row : mpeg2codec::kProperties) {
    const std::string field(row.field.name);
    if (const std::string name = PropertyNameOfField(field); !name.empty()) names[field] = name;
  }
  return names;
}

std::string_view EnglishText(const char* key) {
  if (key == nullptr) return {};
  const std::string_view text(key);
  const size_t eq = text.find('=');
  return eq == std::string_view::npos ? text : text.substr(eq + 1);
}

std::string_view UnitText(uint32_t id) {
  const UnitRow* u = UnitOf(id);
  return u == nullptr ? std::string_view() : u->text;
}

std::string WithUnit(uint32_t id, const std::string& number) {
  const UnitRow* u = UnitOf(id);
  return u == nullptr ? number : number + std::string(u->joiner) + std::string(u->text);
}

std::string_view TypeName(PropertyClass cls) {
  switch (cls) {
    case PropertyClass::kEnum:
    case PropertyClass::kEnumLong:
      return "choice";
    case PropertyClass::kLong:
      return "integer";
    case PropertyClass::kFloat:
      return "number";
    case PropertyClass::kBool:
      return "boolean";
    case PropertyClass::kGroup:
      break;
  }
  return {};
}

std::string Condition(uint32_t id, const std::vector<PropertySnapshot>& all) {
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id);
  if (row == nullptr || !row->appliesWhen.Conditional()) return {};
  const mpeg2codec::AppliesWhen& when = row->appliesWhen;
  if (when.never) return Tr(text::kReasonNever, {when.why});
  std::string values;
  for (size_t i = 0; i < when.values.size(); ++i) {
    if (i > 0) values += i + 1 == when.values.size() ? " " + Tr(text::kReasonOr) + " " : ", ";
    values += SwitchValue(when.property, when.values[i], all);
  }
  return Tr(text::kReasonApplies,
            {Tr(text::kReasonOnlyWhen, {SwitchName(when.property, all), values})});
}

bool NeverApplies(uint32_t id) {
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id);
  return row != nullptr && row->appliesWhen.never;
}

std::optional<std::string> WhyNotNow(const PropertySnapshot& p,
                                     const std::vector<PropertySnapshot>& all) {
  if (p.AppliesNow()) return std::nullopt;
  const std::string condition = Condition(p.id, all);
  if (!condition.empty()) return condition;
  return Tr(text::kReasonMarked, {std::to_string(p.flags)});
}

namespace {

struct AdviceRow {
  uint32_t id;
  const char* text;  // a tool text
};
constexpr AdviceRow kAdviceRows[] = {
    {mpeg2codec::kPropPulldown, text::kAdvicePulldown},
};

}  // namespace

std::string Advice(uint32_t id) {
  for (const auto& row : kAdviceRows) {
    if (row.id == id) return Tr(row.text);
  }
  return {};
}

std::vector<uint32_t> Refreshes(uint32_t id) {
  const auto list = mpeg2codec::RefreshesOf(id);
  return {list.begin(), list.end()};
}

std::vector<uint32_t> DependsOn(uint32_t id) {
  std::vector<uint32_t> ids;
  for (const auto& row : mpeg2codec::kRefreshRows) {
    if (std::find(row.refreshes.begin(), row.refreshes.end(), id) != row.refreshes.end()) {
      ids.push_back(row.id);
    }
  }
  return ids;
}

namespace {

// Every property an edit of `from` refreshes, directly or through others.
std::vector<uint32_t> Reached(uint32_t from) {
  std::vector<uint32_t> reached;
  std::vector<uint32_t> pending{from};
  while (!pending.empty()) {
    const uint32_t id = pending.back();
    pending.pop_back();
    for (uint32_t next : mpeg2codec::RefreshesOf(id)) {
      if (std::find(reached.begin(), reached.end(), next) != reached.end()) continue;
      reached.push_back(next);
      pending.push_back(next);
    }
  }
  return reached;
}

}  // namespace

std::vector<size_t> EditOrder(const std::vector<uint32_t>& ids) {
  std::vector<std::vector<uint32_t>> reached;
  for (uint32_t id : ids) reached.push_back(Reached(id));
  const auto reaches = [&](size_t a, size_t b) {
    return std::find(reached[a].begin(), reached[a].end(), ids[b]) != reached[a].end();
  };
  // Only one way round: two that refresh each other keep the given order.
  const auto before = [&](size_t a, size_t b) { return reaches(a, b) && !reaches(b, a); };
  std::vector<size_t> left(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) left[i] = i;
  std::vector<size_t> order;
  while (!left.empty()) {
    // "before" is a strict partial order, so some edit always has none left before it.
    const auto next = std::find_if(left.begin(), left.end(), [&](size_t i) {
      return std::none_of(left.begin(), left.end(), [&](size_t j) { return before(j, i); });
    });
    order.push_back(*next);
    left.erase(next);
  }
  return order;
}

OrderedJson DescribedJson(const PropertySnapshot& p, const std::vector<PropertySnapshot>& all,
                          const std::vector<PropertySnapshot>& fresh) {
  OrderedJson j = PropertyJson(p);
  const std::optional<std::string> why = WhyNotNow(p, all);
  j["applies"] = p.AppliesNow();
  j["never"] = NeverApplies(p.id);
  j["reason"] = why ? OrderedJson(*why) : OrderedJson(nullptr);
  const PropertySnapshot* first = FindSnapshot(fresh, p.id);
  j["default"] = first != nullptr && p.cls != PropertyClass::kGroup ? ValueJson(first->value)
                                                                    : OrderedJson(nullptr);
  const std::string_view unit = UnitText(p.id);
  j["unit"] = unit.empty() ? OrderedJson(nullptr) : OrderedJson(unit);
  const std::string_view type = TypeName(p.cls);
  j["type"] = type.empty() ? OrderedJson(nullptr) : OrderedJson(type);
  j["depends"] = IdList(DependsOn(p.id));
  j["refreshes"] = IdList(Refreshes(p.id));
  return j;
}

}  // namespace mpeg2settings
