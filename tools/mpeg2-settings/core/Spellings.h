// Values as people write them: "6M", "6000k", "6 Mbps", "1 MB/s" for a bitrate,
// "224 KB" for a buffer, "30000/1001", "ntsc-film" or "pal" for a frame rate, "16:9"
// or "16x9" for the pixel aspect ratio, "vbr", "tff", "MP", "hl" for choices. Tables
// of names and units and one small parser turn each into the text the property's own
// parser takes (a plain number, or a choice ID).
//
// A number with a unit is converted exactly (a byte is 8 bits; k and M are decimal,
// Ki and Mi binary, and a buffer's KB and MB are binary like its own "2 KB" unit);
// a unit the tool does not know, or one of another kind (a size for a rate), is
// refused naming the units the property takes. A number may carry a decimal
// exponent ("9.8e6 bit/s"), which is read with it, never as the start of a unit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Property.h"

namespace mpeg2settings {

struct Spelled {
  std::string plain;
  // One line for the user when the reading is a guess ("6000000 is read as bit/s");
  // empty otherwise.
  std::string note;
};

// The plain spelling of `text` for `property`, or nothing when `text` is no other
// spelling of one of its values (it is then read as it stands). Throws a bad-value
// error for a number with a unit the property cannot take.
std::optional<Spelled> PlainSpelling(const PropertySnapshot& property, std::string_view text);

// The units a property's value may be written in ("bit/s, kbit/s, ..."); empty for
// a property without a unit.
std::string UnitsTaken(uint32_t id);

// Letter case, spaces, dashes and underscores aside: "tv-standard", "TV_STANDARD"
// and "TV Standard" are one.
std::string LooseSpelling(std::string_view text);

}  // namespace mpeg2settings
