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

// An edit without effect: "warning: WHAT", whatever --strings translates.
void PrintNoEffect(std::ostream& out, bool json, const std::string& what);

}  // namespace mpeg2settings
