#include "Diff.h"

#include <algorithm>

#include "Strings.h"
#include "Values.h"

namespace mpeg2settings {

namespace {

const PresetEntry* FindEntry(const std::vector<PresetEntry>& entries, uint32_t id) {
  for (const auto& e : entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

}  // namespace

PresetDiff DiffPresets(const std::vector<PropertySnapshot>& props, const PresetSide& a,
                       const PresetSide& b) {
  std::vector<uint32_t> ids;
  for (const auto* side : {&a, &b}) {
    for (const auto& e : side->entries) {
      if (std::find(ids.begin(), ids.end(), e.id) == ids.end()) ids.push_back(e.id);
    }
  }
  const auto shown = [&](uint32_t id, const PresetEntry* e) -> std::string {
    if (e == nullptr) return Tr(text::kAbsent);
    const PropertySnapshot* p = FindSnapshot(props, id);
    return p != nullptr && p->cls == e->cls ? FormatValue(*p, e->value)
                                            : JsonText(ValueJson(e->value));
  };
  PresetDiff diff{&a, &b, {}};
  for (uint32_t id : ids) {
    const PresetEntry* x = FindEntry(a.entries, id);
    const PresetEntry* y = FindEntry(b.entries, id);
    if (x != nullptr && y != nullptr && x->cls == y->cls && x->value == y->value) continue;
    const PropertySnapshot* p = FindSnapshot(props, id);
    PresetDifference d;
    d.id = id;
    d.name = p != nullptr ? p->name : EnglishName(id);
    d.shown = p != nullptr ? ShownName(*p) : PropertyLabel(id, d.name);
    d.a = x;
    d.b = y;
    d.aShown = shown(id, x);
    d.bShown = shown(id, y);
    diff.differences.push_back(std::move(d));
  }
  return diff;
}

OrderedJson DiffJson(const PresetDiff& diff) {
  auto differences = OrderedJson::array();
  for (const auto& d : diff.differences) {
    OrderedJson item{{"id", d.id}};
    if (const auto key = ConstantName(d.id); !key.empty()) item["key"] = key;
    item["name"] = d.name;
    item["a"] = d.a != nullptr ? ValueJson(d.a->value) : OrderedJson();
    item["b"] = d.b != nullptr ? ValueJson(d.b->value) : OrderedJson();
    item["aShown"] = d.aShown;
    item["bShown"] = d.bShown;
    differences.push_back(item);
  }
  return {{"a", diff.a->label}, {"b", diff.b->label}, {"differences", differences}};
}

}  // namespace mpeg2settings
