// Preset files: a versioned JSON list of (id, class, value), the values a host
// stores for each property and hands back to the plug-in later.
//
//   {"format": "mpeg2-settings-preset", "version": 1,
//    "properties": [{"id": 32, "class": "enum", "value": 1}, ...]}
//
// Enum values are choice IDs, enumlong and long values unsigned 32-bit numbers,
// float values numbers, bool values true or false. Identifiers the plug-in does not
// create are kept: the plug-in reads some of them (27, 31, 240, 241, 323, 409, 416).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Property.h"

namespace mpeg2settings {

inline constexpr std::string_view kPresetFormat = "mpeg2-settings-preset";
inline constexpr int kPresetVersion = 1;

// A preset is a few kilobytes three levels deep; anything far beyond is refused
// before it is parsed or built.
inline constexpr size_t kMaxPresetBytes = size_t{1} << 20;
inline constexpr size_t kMaxPresetDepth = 32;

struct PresetEntry {
  uint32_t id = 0;
  PropertyClass cls = PropertyClass::kGroup;
  PropertyValue value;
};

// Parses and checks a preset file's text; every fault is an input error that starts
// with `path`: not JSON, anything after the value, deeper than kMaxPresetDepth, a key
// twice in one object, another format or version, a bad entry.
std::vector<PresetEntry> ParsePreset(const std::string& path, std::string_view text);

// The preset text for every valued property (groups carry no value and are left out).
std::string PresetText(const std::vector<PropertySnapshot>& properties);

}  // namespace mpeg2settings
