// Edits that have no effect say so: an edit that moved neither the record nor any
// property's value, choices, range or flags (its property does not apply now, or the
// plug-in moved the value back into its range or replaced it) gives a warning for the
// front end to show; under --strict it is an error instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Edit.h"
#include "Preset.h"
#include "Strings.h"

namespace mpeg2settings {

// Why the edit had no effect, or nothing when it had one.
std::optional<std::string> EditWithoutEffect(PluginHost& host, const EditResult& done);

// Throws a no-effect error under `strict`; otherwise gives back what happened to the
// edit (nothing when it took effect).
std::optional<std::string> CheckEffect(PluginHost& host, const EditResult& done, bool strict);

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

// One warning per value not kept, or a no-effect error thrown under `strict`.
std::vector<Warning> CheckPresetKept(PluginHost& host, const std::string& path,
                                     const std::vector<PresetEntry>& entries, bool strict);

}  // namespace mpeg2settings
