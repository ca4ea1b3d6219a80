// What the core warns of, shown by the command line: one line each, on the stream
// given (standard error), as text or, under --json, as one JSON object.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Strings.h"

namespace mpeg2settings {

void PrintWarning(std::ostream& out, bool json, const Warning& warning);
void PrintWarnings(std::ostream& out, bool json, const std::vector<Warning>& warnings);

}  // namespace mpeg2settings
