// What the tool says about a property beyond what the host shows: its unit, the type
// of its value, when it applies and why not, what it depends on and what an edit of
// it refreshes. Everything is read from the plug-in's declarations; nothing is
// listed here a second time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Output.h"
#include "Property.h"

namespace mpeg2settings {

// The version of the object `show --json` prints (and docs/show.schema.json
// describes). Raised when a field changes meaning or goes; new fields keep it.
constexpr int kShowSchemaVersion = 2;

// The English text of a lookup string ("$$$/...=English").
std::string_view EnglishText(const char* key);

// The name `set` takes for the property whose value is the record field `field`
// ("verticalSize" -> "Frame Height"); empty for a field no property shows.
std::string PropertyNameOfField(std::string_view field);
// The same for every field a property shows, keyed by the field.
std::map<std::string, std::string> PropertyNamesOfFields();

// "Mbit/s", "fps", "pixels", "× 2 KB", "%", "frames"; empty without a unit.
std::string_view UnitText(uint32_t id);
// "6" -> "6 Mbit/s"; the number alone without a unit.
std::string WithUnit(uint32_t id, const std::string& number);

// integer, number, boolean or choice; empty for a group.
std::string_view TypeName(PropertyClass cls);

// "applies only when Bitrate Encoding is CBR": when the property applies, in the
// names the panel shows; empty for a property that always applies.
std::string Condition(uint32_t id, const std::vector<PropertySnapshot>& all);
// Whether the plug-in declares that the property never applies (its value follows
// from others and is shown, never edited).
bool NeverApplies(uint32_t id);
// Why the property does not apply now; nothing when it does.
std::optional<std::string> WhyNotNow(const PropertySnapshot& p,
                                     const std::vector<PropertySnapshot>& all);

// What a common delivery wants of the property ("a DVD of 23.976 fps film wants ..."),
// in the strings file's words; empty for most properties.
std::string Advice(uint32_t id);

// The properties an edit of `id` refreshes, and those whose edit refreshes `id`, from
// the plug-in's reaction table (settings/Refreshes.h).
std::vector<uint32_t> Refreshes(uint32_t id);
std::vector<uint32_t> DependsOn(uint32_t id);

// The order in which to apply edits of `ids` (positions into it): a property before
// every property its edit refreshes, directly or through others, so that TV Standard,
// Profile, Level and Bitrate Encoding come before what they limit; the given order
// among the rest, and among properties that refresh each other.
std::vector<size_t> EditOrder(const std::vector<uint32_t>& ids);

// PropertyJson with what a script needs besides: applies, never, reason, default, unit,
// type, depends and refreshes. `fresh` is the session's first setup.
OrderedJson DescribedJson(const PropertySnapshot& p, const std::vector<PropertySnapshot>& all,
                          const std::vector<PropertySnapshot>& fresh);

}  // namespace mpeg2settings
