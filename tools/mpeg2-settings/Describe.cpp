#include "Describe.h"

#include "Model.h"
#include "Output.h"
#include "Values.h"

namespace mpeg2settings {

namespace {

std::string Names(const std::vector<uint32_t>& ids, const std::vector<PropertySnapshot>& all) {
  if (ids.empty()) return "nothing";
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
  const PropertySnapshot& p = *FindSnapshot(props, id);
  const auto& fresh = s.host.FreshProperties();
  if (s.json) {
    s.out << JsonText(OrderedJson{{"schema", kShowSchemaVersion},
                                  {"property", DescribedJson(p, props, fresh)}})
          << "\n";
    return;
  }
  const auto line = [&s](std::string_view label, const std::string& text) {
    if (text.empty()) return;
    s.out << "  " << label << std::string(label.size() < 13 ? 13 - label.size() : 1, ' ') << text
          << "\n";
  };
  s.out << ShownName(p) << "\n";
  line("name", p.name);
  if (const auto english = s.host.EnglishNames().find(id);
      english != s.host.EnglishNames().end() && english->second != p.name) {
    line("in English", english->second);
  }
  line("key", std::string(ConstantName(id)));
  line("identifier", std::to_string(id));
  const std::string_view type = TypeName(p.cls);
  line("class",
       std::string(ClassName(p.cls)) + (type.empty() ? "" : " (" + std::string(type) + ")"));
  if (const PropertySnapshot* group = FindSnapshot(props, p.parent)) {
    line("group", ShownName(*group));
  }
  if (p.cls != PropertyClass::kGroup) {
    line("value", FormatValue(p));
    if (const PropertySnapshot* first = FindSnapshot(fresh, id)) {
      line("default", FormatValue(p, first->value));
    }
  }
  line("range", FormatRange(p));
  line("choices", FormatChoices(p));
  line("unit", std::string(UnitText(id)));
  const std::string condition = Condition(id, props);
  if (p.cls != PropertyClass::kGroup) {
    const auto why = WhyNotNow(p, props);
    line("applies now", why                 ? "no: " + *why
                        : condition.empty() ? "yes"
                                            : "yes (" + condition + ")");
    line("depends on", Names(DependsOn(id), props));
    line("refreshes", Names(Refreshes(id), props));
  }
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id);
  line("description", !p.description.empty()
                          ? p.description
                          : std::string(row != nullptr ? EnglishText(row->descriptionKey) : ""));
}

}  // namespace mpeg2settings
