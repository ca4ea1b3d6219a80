// Why a property's range is what it is: the limit the plug-in applied, read from its
// own profile-and-level table (settings/Limits.h) and the record, never worked out a
// second time. A refusal names it and what would lift it: "544 is the most that High
// level allows at 1920 × 59.94 fps (62 668 800 luma samples/s); lower the frame rate
// or the width".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Property.h"
#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2settings {

// Why `value` lies above the property's maximum; empty when no limit of the table
// explains the maximum (or the value is not above it).
std::string WhyAboveRange(const PropertySnapshot& property, double value,
                          const std::vector<PropertySnapshot>& all,
                          const MPEG2VideoSettings& record);
// The same for a value above the range, or, without one, for a choice the list does
// not offer (the frame rates a level leaves out).
std::string WhyRefused(const PropertySnapshot& property, std::optional<double> value,
                       const std::vector<PropertySnapshot>& all, const MPEG2VideoSettings& record);

}  // namespace mpeg2settings
