// Preset files: a versioned JSON list of (id, class, value), the values a host
// stores for each property and hands back to the plug-in later.
//
//   {"format": "mpeg2-settings-preset", "version": 1,
//    "name": "...", "description": "...",
//    "properties": [{"id": 32, "key": "kPropTVStandard", "name": "TV Standard",
//                    "class": "enum", "value": 1}, ...]}
//
// "name", "description" and each entry's "key" and "name" are there for people: a
// reader of the first files ignores them, so the version stays 1. Loading checks
// only that a key names the entry's identifier (a warning otherwise).
//
// Enum values are choice IDs, enumlong and long values unsigned 32-bit numbers,
// float values numbers, bool values true or false. Identifiers the plug-in does not
// create are kept: the plug-in reads some of them (27, 31, 240, 241, 323, 409, 416).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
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

struct PresetFile {
  std::string name;
  std::string description;
  std::vector<PresetEntry> entries;
  std::vector<std::string> warnings;  // each starts with the path
};

// Parses and checks a preset file's text; every fault is an input error that starts
// with `path`: not JSON, anything after the value, deeper than kMaxPresetDepth, a key
// twice in one object, another format or version, a bad entry.
// Any JSON text held to a preset file's limits (depth, one key per object, nothing
// after the value); the faults are input errors that start with `path`.
nlohmann::json ParseJsonDocument(const std::string& path, std::string_view text);

PresetFile ParsePresetFile(const std::string& path, std::string_view text);
std::vector<PresetEntry> ParsePreset(const std::string& path, std::string_view text);
// Reads and parses the file; its warnings are in the result, for the caller to show.
PresetFile ReadPresetFile(const std::string& path);

// Whether `path` holds a preset this tool reads (save may replace such a file).
bool IsPresetFile(const std::string& path);

// An entry for every valued property (groups carry no value and are left out).
std::vector<PresetEntry> PresetEntries(const std::vector<PropertySnapshot>& properties);

// The preset text for every valued property (groups carry no value and are left out).
std::string PresetText(const std::vector<PropertySnapshot>& properties, std::string_view name = {},
                       std::string_view description = {});

// The English name a property is declared with ("Frame Width [pixels]"); empty for
// an identifier the plug-in only reads.
std::string EnglishName(uint32_t id);

}  // namespace mpeg2settings
