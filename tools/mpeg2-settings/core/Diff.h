// Two presets compared, or a preset with the current settings: one difference per
// property whose value differs, in the order the properties first appear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Output.h"
#include "Preset.h"

namespace mpeg2settings {

struct PresetSide {
  std::string label;  // the path, or "current"
  std::vector<PresetEntry> entries;
};

struct PresetDifference {
  uint32_t id = 0;
  std::string name;                // the plug-in's name, or the declared English one
  std::string shown;               // "TV Standard [32]", as text output names the property
  const PresetEntry* a = nullptr;  // nothing where that side lacks the property
  const PresetEntry* b = nullptr;
  std::string aShown;  // the value as people read it, or "(absent)"
  std::string bShown;
};

struct PresetDiff {
  const PresetSide* a = nullptr;
  const PresetSide* b = nullptr;
  std::vector<PresetDifference> differences;
};

// `properties` are the session's, to name the properties and show the values. The
// result points into `a` and `b`, which must outlive it.
PresetDiff DiffPresets(const std::vector<PropertySnapshot>& properties, const PresetSide& a,
                       const PresetSide& b);

// diff --json: {"a", "b", "differences"}.
OrderedJson DiffJson(const PresetDiff& diff);

}  // namespace mpeg2settings
