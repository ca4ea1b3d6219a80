#include "Warnings.h"

namespace mpeg2settings {

void PrintWarning(std::ostream& out, bool json, const Warning& warning) {
  out << WarningText(warning, json) << "\n";
}

void PrintWarnings(std::ostream& out, bool json, const std::vector<Warning>& warnings) {
  for (const auto& w : warnings) PrintWarning(out, json, w);
}

}  // namespace mpeg2settings
