// How people name properties and values on the command line, and how values are
// written back for them.
//
// KEY: an identifier ("32"), a constant name ("kPropTVStandard") or an English
// property name ("TV Standard", with or without its "[unit]" suffix).
// VALUE: for a choice list a label, or else a choice ID; for numbers a number in the
// property's range; for switches on/off/yes/no/true/false/1/0.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Property.h"

namespace mpeg2settings {

struct Edit {
  std::string key;
  std::string value;
};

// Splits "KEY=VALUE"; throws an input error naming `origin` ("--set", "set", ...).
Edit ParseEdit(std::string_view text, std::string_view origin);

// The identifier `key` names among `properties`; `englishNames` holds the
// untranslated names by ID (the same as the snapshots' names without translations).
// Throws an input error for a key that names no property of the plug-in.
uint32_t ResolveKey(std::string_view key, const std::vector<PropertySnapshot>& properties,
                    const std::map<uint32_t, std::string>& englishNames);

// Throws an input error that names the property and lists what it accepts. `note`
// receives one line when the reading is a guess worth telling (a bare 6000000 for a
// rate in Mbit/s is read as bit/s), and is left alone otherwise.
// `why`, when given, says why a value is refused (the limit the plug-in applied),
// appended to the message: it gets the value above the range, or nothing for a choice
// the list does not offer.
using RefusalReason =
    std::function<std::string(const PropertySnapshot& property, std::optional<double> value)>;
PropertyValue ParseValue(const PropertySnapshot& property, std::string_view text,
                         std::string* note = nullptr, const RefusalReason& why = {});

// "property 315 (Profile)": how messages name a property.
std::string PropertyLabel(uint32_t id, std::string_view name);
// The constant name of an identifier ("kPropTVStandard"), or empty.
std::string_view ConstantName(uint32_t id);

// A value as a person reads it: "PAL (1)", "720", "1.7", "on"; "(none)" without one.
std::string FormatValue(const PropertySnapshot& property, const PropertyValue& value);
std::string FormatValue(const PropertySnapshot& property);
// "1 (High), 4 (Main)" or "3, 6, 9" or "16 to 720"; empty when there is nothing.
std::string FormatChoices(const PropertySnapshot& property);
std::string FormatRange(const PropertySnapshot& property);
// A value as people read it, without the choice ID: "2:3", "23.976 fps", "576 pixels".
std::string ReadableValue(const PropertySnapshot& property, const PropertyValue& value);
// "Frame Rate [fps]" in a sentence: "Frame Rate".
std::string NameInSentence(std::string_view name);

// The choices as people read them, for messages: "23.976, 24 or 25 fps", "High, Main,
// Simple or 4:2:2"; IDs only in JSON.
std::string ReadableChoices(const PropertySnapshot& property);

}  // namespace mpeg2settings
