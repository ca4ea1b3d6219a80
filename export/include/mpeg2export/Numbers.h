// Numbers as the export's messages write them, in a header of its own so that code
// built without the export (the tool's core, the fuzz targets) writes them alike.
#pragma once

#include <cstdint>
#include <string>

namespace mpeg2export {

// 1234567 as "1 234 567".
inline std::string GroupedDigits(int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

}  // namespace mpeg2export
