#include "Describe.h"

#include <algorithm>

#include "Model.h"
#include "Output.h"
#include "Reports.h"
#include "Strings.h"
#include "Values.h"

namespace mpeg2settings {

namespace {

std::string Names(const std::vector<uint32_t>& ids, const std::vector<PropertySnapshot>& all) {
  if (ids.empty()) return Tr(text::kNothing);
  std::string list;
  for (uint32_t id : ids) {
    if (!list.empty()) list += ", ";
    const PropertySnapshot* p = FindSnapshot(all, id);
    list += p != nullptr ? ShownName(*p)
                         : std::string(ConstantName(id)) + " [" + std::to_string(id) + "]";
  }
  return list;
}

}  // namespace

void RunDescribe(Session& s, const CommandArgs& args) {
  const auto props = s.host.Properties();
  const uint32_t id = ResolveKey(args.operands.front(), props, s.host.EnglishNames());
  if (s.json) {
    s.out << JsonText(DescribeJson(s.host, id)) << "\n";
    return;
  }
  const PropertySnapshot& p = *FindSnapshot(props, id);
  const auto& fresh = s.host.FreshProperties();
  const auto line = [&s](const char* lookup, const std::string& text) {
    if (text.empty()) return;
    const std::string label = Tr(lookup);
    // Characters rather than bytes, so that a translated label lines up too.
    const auto width =
        static_cast<std::size_t>(std::count_if(label.begin(), label.end(), [](char c) {
          return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    s.out << "  " << label << std::string(width < 13 ? 13 - width : 1, ' ') << text << "\n";
  };
  s.out << ShownName(p) << "\n";
  line(text::kName, p.name);
  if (const auto english = s.host.EnglishNames().find(id);
      english != s.host.EnglishNames().end() && english->second != p.name) {
    line(text::kInEnglish, english->second);
  }
  line(text::kKey, std::string(ConstantName(id)));
  line(text::kIdentifier, std::to_string(id));
  const std::string_view type = TypeName(p.cls);
  line(text::kClass,
       std::string(ClassName(p.cls)) + (type.empty() ? "" : " (" + std::string(type) + ")"));
  if (const PropertySnapshot* group = FindSnapshot(props, p.parent)) {
    line(text::kGroup, ShownName(*group));
  }
  if (p.cls != PropertyClass::kGroup) {
    line(text::kValue, FormatValue(p));
    if (const PropertySnapshot* first = FindSnapshot(fresh, id)) {
      line(text::kDefault, FormatValue(p, first->value));
    }
  }
  line(text::kRange, FormatRange(p));
  line(text::kChoices, FormatChoices(p));
  line(text::kUnit, std::string(UnitText(id)));
  const std::string condition = Condition(id, props);
  if (p.cls != PropertyClass::kGroup) {
    const auto why = WhyNotNow(p, props);
    const std::string yes = Tr(text::kYes);
    line(text::kAppliesNow, why                 ? Tr(text::kNo) + ": " + *why
                            : condition.empty() ? yes
                                                : yes + " (" + condition + ")");
    line(text::kDependsOn, Names(DependsOn(id), props));
    line(text::kRefreshes, Names(Refreshes(id), props));
    line(text::kAdvice, Advice(id));
  }
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id);
  line(text::kDescription,
       !p.description.empty()
           ? p.description
           : std::string(row != nullptr ? EnglishText(row->descriptionKey) : ""));
}

}  // namespace mpeg2settings
