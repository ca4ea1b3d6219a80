/*
 * Decides whether an edit already made through the host took hold, by reading the properties back
 * and comparing them with the value asked for. EditWithoutEffect returns the explanation, or
 * nothing when there is nothing to report, and CheckEffect turns that text into an exception or a
 * warning line as the policy asks.
 */
#include "Effect.h"

#include "Model.h"
#include "Output.h"
#include "ToolError.h"
#include "Values.h"

namespace mpeg2settings {

std::optional<std::string> EditWithoutEffect(PluginHost& host, const EditResult& done) {
  const auto props = host.Properties();
  const PropertySnapshot* p = FindSnapshot(props, done.id);
  if (p == nullptr) return std::nullopt;
  // Tested before the values are compared, so an edit to a property that does not apply is
  // reported even if its value was stored.
  if (const auto why = WhyNotNow(*p, props)) {
    return ShownName(*p) + " does not apply now (" + *why + "): the edit has no effect";
  }
  if (p->value == done.value) return std::nullopt;
  // Without a minimum the property has no range to clamp to. With a range of 2 to 15, asking for
  // 20 and finding 15 counts as clamped, while finding 9 counts as replaced.
  const bool atBound = !std::holds_alternative<std::monostate>(p->minimum) &&
                       (p->value == p->minimum || p->value == p->maximum);
  return ShownName(*p) + " = " + FormatValue(*p, done.value) + " became " + FormatValue(*p) +
         (atBound ? ": the plug-in clamped it to its range" : ": the plug-in replaced it");
}

std::optional<std::string> CheckEffect(PluginHost& host, const EditResult& done,
                                       const EffectPolicy& policy, std::ostream& warnings) {
  std::optional<std::string> what = EditWithoutEffect(host, done);
  if (!what) return what;
  // Strict wins over JSON: the exception leaves before a warning is written.
  if (policy.strict) throw NoEffect(*what + " (--strict)");
  if (policy.json) {
    warnings << OrderedJson{{"warning", "no-effect"}, {"message", *what}}.dump() << "\n";
  } else {
    warnings << "warning: " << *what << "\n";
  }
  return what;
}

}  // namespace mpeg2settings
