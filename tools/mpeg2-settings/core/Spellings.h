// Values as people write them: "6M", "6000k", "6 Mbps" for a bitrate, "30000/1001",
// "ntsc-film" or "pal" for a frame rate, "16:9" or "square" for the pixel aspect
// ratio. One table of spellings and one small parser turn each into the text the
// property's own parser takes (a plain number, or a choice ID).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Property.h"

namespace mpeg2settings {

// The plain spelling of `text` for `property`, or nothing when `text` is no other
// spelling of one of its values (it is then read as it stands).
std::optional<std::string> PlainSpelling(const PropertySnapshot& property, std::string_view text);

}  // namespace mpeg2settings
