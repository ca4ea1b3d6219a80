#include "Output.h"

#include <cmath>

#include "Model.h"
#include "Strings.h"
#include "Text.h"
#include "Values.h"

namespace mpeg2settings {

namespace {

void AppendJson(std::string& out, const OrderedJson& j, size_t depth) {
  constexpr size_t kIndent = 2;
  const auto scalar = [](const OrderedJson& v) {
    return v.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  };
  const auto newline = [&](size_t level) {
    out += '\n';
    out.append(level * kIndent, ' ');
  };
  switch (j.type()) {
    case OrderedJson::value_t::object: {
      if (j.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, value] : j.items()) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        out += scalar(OrderedJson(key)) + ": ";
        AppendJson(out, value, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
    case OrderedJson::value_t::array: {
      if (j.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& value : j) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        AppendJson(out, value, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    }
    case OrderedJson::value_t::number_float: {
      const double d = j.get<double>();
      out += std::isfinite(d) ? NumberText(d) : "null";
      return;
    }
    default:
      out += scalar(j);
  }
}

}  // namespace

std::string JsonText(const OrderedJson& j) {
  std::string out;
  AppendJson(out, j, 0);
  return out;
}

std::string ErrorLine(const std::string& code, const std::string& message) {
  return OrderedJson{{"error", code}, {"message", message}}.dump(
      -1, ' ', false, OrderedJson::error_handler_t::replace);
}

OrderedJson ValueJson(const PropertyValue& value) {
  if (const auto* i = std::get_if<uint64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  return nullptr;
}

OrderedJson PropertyJson(const PropertySnapshot& p) {
  OrderedJson j;
  j["id"] = p.id;
  j["parent"] = p.parent;
  if (const auto key = ConstantName(p.id); !key.empty()) j["key"] = key;
  j["name"] = p.name;
  j["description"] = p.description;
  j["class"] = ClassName(p.cls);
  if (p.cls != PropertyClass::kGroup) j["value"] = ValueJson(p.value);
  if (p.cls == PropertyClass::kEnum) {
    auto choices = OrderedJson::array();
    for (const auto& c : p.choices) choices.push_back({{"id", c.id}, {"label", c.label}});
    j["choices"] = choices;
  } else if (p.cls == PropertyClass::kEnumLong) {
    j["choices"] = p.numbers;
  }
  if (!std::holds_alternative<std::monostate>(p.minimum)) {
    j["min"] = ValueJson(p.minimum);
    j["max"] = ValueJson(p.maximum);
  }
  j["flags"] = p.flags;
  return j;
}

std::string ShortReason(const std::string& reason) {
  // "applies only when ..." is "only when ..." after "does not apply now:".
  const std::string applies = Tr(text::kReasonApplies);
  const std::string prefix = applies.substr(0, applies.find("^1"));
  return !prefix.empty() && reason.rfind(prefix, 0) == 0 ? reason.substr(prefix.size()) : reason;
}

std::string ShownName(const PropertySnapshot& p) {
  return (p.name.empty() ? std::string(ConstantName(p.id)) : p.name) + " [" + std::to_string(p.id) +
         "]";
}

}  // namespace mpeg2settings
