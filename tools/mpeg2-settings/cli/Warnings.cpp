#include "Warnings.h"

#include "Output.h"

namespace mpeg2settings {

void PrintWarning(std::ostream& out, bool json, const Warning& warning) {
  out << WarningText(warning, json) << "\n";
}

void PrintWarnings(std::ostream& out, bool json, const std::vector<Warning>& warnings) {
  for (const auto& w : warnings) PrintWarning(out, json, w);
}

void PrintNoEffect(std::ostream& out, bool json, const std::string& what) {
  if (json) {
    out << OrderedJson{{"warning", "no-effect"}, {"message", what}}.dump() << "\n";
  } else {
    out << "warning: " << what << "\n";
  }
}

}  // namespace mpeg2settings
