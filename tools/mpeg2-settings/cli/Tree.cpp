#include "Tree.h"

#include "Model.h"
#include "Output.h"
#include "Strings.h"
#include "Values.h"

namespace mpeg2settings {

namespace {

std::string MarkedChoices(const PropertySnapshot& p) {
  std::string list;
  const auto add = [&](uint64_t id, const std::string& text) {
    if (!list.empty()) list += ", ";
    if (p.value == PropertyValue{id}) list += "*";
    list += text;
  };
  for (const auto& c : p.choices) add(c.id, c.label + " (" + std::to_string(c.id) + ")");
  for (uint64_t n : p.numbers) add(n, std::to_string(n));
  return list;
}

void PrintProperty(std::ostream& out, const PropertySnapshot& p,
                   const std::vector<PropertySnapshot>& all, bool verbose) {
  out << "  " << ShownName(p) << ": " << FormatValue(p);
  if (const auto range = FormatRange(p); !range.empty()) out << "  (" << range << ")";
  if (const auto why = WhyNotNow(p, all)) {
    out << "  [" << Tr(text::kDoesNotApply) << ": " << ShortReason(*why) << "]";
  }
  out << "\n";
  if (const auto choices = MarkedChoices(p); !choices.empty()) {
    out << "      " << Tr(text::kChoices) << ": " << choices << "\n";
  }
  if (verbose && !p.description.empty()) out << "      " << p.description << "\n";
}

}  // namespace

void PrintTree(std::ostream& out, const std::vector<PropertySnapshot>& properties, bool verbose) {
  std::vector<bool> printed(properties.size(), false);
  for (const auto& group : properties) {
    if (group.cls != PropertyClass::kGroup) continue;
    out << ShownName(group) << "\n";
    if (verbose && !group.description.empty()) out << "  " << group.description << "\n";
    for (size_t i = 0; i < properties.size(); ++i) {
      if (properties[i].cls != PropertyClass::kGroup && properties[i].parent == group.id &&
          !printed[i]) {
        PrintProperty(out, properties[i], properties, verbose);
        printed[i] = true;
      }
    }
  }
  bool headed = false;
  for (size_t i = 0; i < properties.size(); ++i) {
    if (properties[i].cls == PropertyClass::kGroup || printed[i]) continue;
    if (!headed) out << "Outside any group\n";
    headed = true;
    PrintProperty(out, properties[i], properties, verbose);
  }
}

}  // namespace mpeg2settings
