// How properties are named in text, and how they look in JSON (for scripts).
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "Property.h"

namespace mpeg2settings {

using OrderedJson = nlohmann::ordered_json;

// JSON text laid out as the library's dump(2), but with every double written as the
// shortest text that reads back to the same value (3.8, 6000000), as text output
// writes it, so that what a file stores and what a person reads agree.
std::string JsonText(const OrderedJson& j);
// The one-line object a failure is under --json, {"error": code, "message": ...}.
// Bytes of the message that are not UTF-8 (a key, a file name) are replaced, as in
// saved presets, so that the object is always written.
std::string ErrorLine(const std::string& code, const std::string& message);

OrderedJson ValueJson(const PropertyValue& value);
// {"id", "parent", "key", "name", "description", "class", "value", "choices", "min",
// "max", "flags"}, leaving out what the class does not have.
OrderedJson PropertyJson(const PropertySnapshot& property);

// "only when Bitrate Encoding is CBR": a reason as `show` gives it beside "does not
// apply now".
std::string ShortReason(const std::string& reason);

// "TV Standard [32]": how text output names a property.
std::string ShownName(const PropertySnapshot& property);

}  // namespace mpeg2settings
