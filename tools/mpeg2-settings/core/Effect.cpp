#include "Effect.h"

#include <cstring>

#include "Model.h"
#include "Output.h"
#include "Strings.h"
#include "ToolError.h"
#include "Values.h"

namespace mpeg2settings {

namespace {

// Whether anything a host sees moved: a byte of the record, or any property's value,
// choices, range or flags.
bool SessionMoved(const EditResult& done, const std::vector<PropertySnapshot>& props,
                  const MPEG2VideoSettings& record) {
  if (std::memcmp(&done.recordBefore, &record, sizeof record) != 0) return true;
  if (props.size() != done.propertiesBefore.size()) return true;
  for (const PropertySnapshot& after : props) {
    const PropertySnapshot* before = FindSnapshot(done.propertiesBefore, after.id);
    if (before == nullptr || before->value != after.value || before->flags != after.flags ||
        !SameChoices(*before, after) || !SameRange(*before, after)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> EditWithoutEffect(PluginHost& host, const EditResult& done) {
  const auto props = host.Properties();
  const PropertySnapshot* p = FindSnapshot(props, done.id);
  if (p == nullptr) return std::nullopt;
  // An edit of a property that does not apply, or whose value was replaced, may still
  // move the record or other properties; only one that moved nothing had no effect.
  if (SessionMoved(done, props, host.Settings().record)) return std::nullopt;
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
