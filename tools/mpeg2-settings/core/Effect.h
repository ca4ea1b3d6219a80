// Edits that have no effect say so: an edit of a property that does not apply now,
// or one whose value the plug-in moved (clamped into its range or replaced), gets one
// warning line on standard error; under --strict it is an error instead.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Edit.h"
#include "Preset.h"

namespace mpeg2settings {

struct EffectPolicy {
  bool strict = false;
  bool json = false;  // the warning as one JSON object
};

// What happened to the edit, or nothing when it took effect as asked.
std::optional<std::string> EditWithoutEffect(PluginHost& host, const EditResult& done);

// Prints the warning to `warnings`, or throws a no-effect error under --strict;
// gives back the warning (nothing when there is none).
std::optional<std::string> CheckEffect(PluginHost& host, const EditResult& done,
                                       const EffectPolicy& policy, std::ostream& warnings);

// A value of a preset that the plug-in did not keep (out of its choices or range, or
// replaced by the consistency rules).
struct ValueNotKept {
  uint32_t id;
  std::string name;    // the property's shown name
  std::string detail;  // the preset's value and the one the plug-in gives instead
};

// After a preset import: each value not kept, in the preset's order.
std::vector<ValueNotKept> PresetValuesNotKept(PluginHost& host,
                                              const std::vector<PresetEntry>& entries);

// "PATH: NAME: DETAIL", the warning's text.
std::string NotKeptText(const std::string& path, const ValueNotKept& v);

// Prints one warning per value not kept, or throws a no-effect error under --strict.
void CheckPresetKept(PluginHost& host, const std::string& path,
                     const std::vector<PresetEntry>& entries, const EffectPolicy& policy,
                     std::ostream& warnings);

}  // namespace mpeg2settings
