#include "Effect.h"

#include "Model.h"
#include "Output.h"
#include "Strings.h"
#include "ToolError.h"
#include "Values.h"

namespace mpeg2settings {

std::optional<std::string> EditWithoutEffect(PluginHost& host, const EditResult& done) {
  const auto props = host.Properties();
  const PropertySnapshot* p = FindSnapshot(props, done.id);
  if (p == nullptr) return std::nullopt;
  if (const auto why = WhyNotNow(*p, props)) {
    return ShownName(*p) + " does not apply now (" + *why + "): the edit has no effect";
  }
  if (p->value == done.value) return std::nullopt;
  const bool atBound = !std::holds_alternative<std::monostate>(p->minimum) &&
                       (p->value == p->minimum || p->value == p->maximum);
  return ShownName(*p) + " = " + FormatValue(*p, done.value) + " became " + FormatValue(*p) +
         (atBound ? ": the plug-in clamped it to its range" : ": the plug-in replaced it");
}

std::optional<std::string> CheckEffect(PluginHost& host, const EditResult& done, bool strict) {
  std::optional<std::string> what = EditWithoutEffect(host, done);
  if (what && strict) throw NoEffect(*what + " (--strict)");
  return what;
}

std::vector<ValueNotKept> PresetValuesNotKept(PluginHost& host,
                                              const std::vector<PresetEntry>& entries) {
  const auto props = host.Properties();
  std::vector<ValueNotKept> notKept;
  for (const auto& e : entries) {
    const PropertySnapshot* p = FindSnapshot(props, e.id);
    // Identifiers the plug-in does not create are read into the record only.
    if (p == nullptr || p->value == e.value) continue;
    notKept.push_back({e.id, ShownName(*p),
                       "value " + FormatValue(*p, e.value) + " was not kept; the plug-in gives " +
                           FormatValue(*p)});
  }
  return notKept;
}

std::string NotKeptText(const std::string& path, const ValueNotKept& v) {
  return path + ": " + v.name + ": " + v.detail;
}

std::vector<Warning> CheckPresetKept(PluginHost& host, const std::string& path,
                                     const std::vector<PresetEntry>& entries, bool strict) {
  const auto notKept = PresetValuesNotKept(host, entries);
  if (strict && !notKept.empty()) {
    throw NoEffect(NotKeptText(path, notKept.front()) + " (--strict)");
  }
  std::vector<Warning> warnings;
  for (const auto& v : notKept) warnings.push_back({"preset-value-replaced", NotKeptText(path, v)});
  return warnings;
}

}  // namespace mpeg2settings
