#include "JsonSchema.h"

#include <algorithm>
#include <set>

namespace tooltest {

namespace {

using nlohmann::json;

bool HasType(const json& v, const std::string& type) {
  if (type == "object") return v.is_object();
  if (type == "array") return v.is_array();
  if (type == "string") return v.is_string();
  if (type == "integer") return v.is_number_integer();
  if (type == "number") return v.is_number();
  if (type == "boolean") return v.is_boolean();
  if (type == "null") return v.is_null();
  return false;
}

const std::set<std::string> kAnnotations = {"$schema", "$id", "title", "description", "$defs"};

struct Checker {
  const json& root;
  std::vector<std::string> faults;

  void Fail(const std::string& where, const std::string& what) {
    faults.push_back((where.empty() ? "/" : where) + ": " + what);
  }

  void Check(const json& schema, const json& v, const std::string& where) {
    for (const auto& [keyword, rule] : schema.items()) {
      if (kAnnotations.count(keyword) != 0) continue;
      if (keyword == "$ref") {
        const std::string ref = rule.get<std::string>();
        const std::string prefix = "#/$defs/";
        if (ref.rfind(prefix, 0) != 0 || !root["$defs"].contains(ref.substr(prefix.size()))) {
          Fail(where, "unresolved $ref " + ref);
        } else {
          Check(root["$defs"][ref.substr(prefix.size())], v, where);
        }
      } else if (keyword == "type") {
        const json types = rule.is_array() ? rule : json::array({rule});
        if (std::none_of(types.begin(), types.end(),
                         [&](const json& t) { return HasType(v, t.get<std::string>()); })) {
          Fail(where, v.dump() + " is not of type " + rule.dump());
        }
      } else if (keyword == "const") {
        if (v != rule) Fail(where, v.dump() + " is not " + rule.dump());
      } else if (keyword == "enum") {
        if (std::find(rule.begin(), rule.end(), v) == rule.end()) {
          Fail(where, v.dump() + " is not one of " + rule.dump());
        }
      } else if (keyword == "minimum") {
        if (v.is_number() && v.get<double>() < rule.get<double>()) {
          Fail(where, v.dump() + " is below " + rule.dump());
        }
      } else if (keyword == "required") {
        if (!v.is_object()) continue;
        for (const auto& name : rule) {
          if (!v.contains(name.get<std::string>())) Fail(where, "missing " + name.dump());
        }
      } else if (keyword == "properties") {
        if (!v.is_object()) continue;
        for (const auto& [name, sub] : rule.items()) {
          if (v.contains(name)) Check(sub, v[name], where + "/" + name);
        }
      } else if (keyword == "additionalProperties") {
        if (!v.is_object() || rule != false) continue;
        for (const auto& [name, sub] : v.items()) {
          if (!schema.contains("properties") || !schema["properties"].contains(name)) {
            Fail(where, "unexpected field \"" + name + "\"");
          }
        }
      } else if (keyword == "items") {
        if (!v.is_array()) continue;
        for (size_t i = 0; i < v.size(); ++i) Check(rule, v[i], where + "/" + std::to_string(i));
      } else {
        Fail(where, "the checker does not know the keyword " + keyword);
      }
    }
  }
};

}  // namespace

std::vector<std::string> SchemaFaults(const json& schema, const json& instance) {
  Checker checker{schema, {}};
  checker.Check(schema, instance, "");
  return checker.faults;
}

}  // namespace tooltest
