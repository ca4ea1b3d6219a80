#include "Preset.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "Files.h"
#include "Model.h"
#include "Output.h"
#include "Strings.h"
#include "Text.h"
#include "ToolError.h"
#include "Values.h"
#include "mpeg2codec/PropertyIds.h"

namespace mpeg2settings {

namespace {

using Json = nlohmann::json;

// What a preset value of each class must be; the message says what was expected.
struct ValueRule {
  PropertyClass cls;
  std::string_view expected;
  uint64_t largest;  // for integers
};

constexpr ValueRule kValueRules[] = {
    {PropertyClass::kEnum, "a choice ID (an unsigned integer)", UINT64_MAX},
    {PropertyClass::kEnumLong, "an unsigned 32-bit integer", UINT32_MAX},
    {PropertyClass::kLong, "an unsigned 32-bit integer", UINT32_MAX},
    {PropertyClass::kFloat, "a number", 0},
    {PropertyClass::kBool, "true or false", 0},
};

const ValueRule* RuleOf(PropertyClass cls) {
  for (const auto& rule : kValueRules) {
    if (rule.cls == cls) return &rule;
  }
  return nullptr;
}

bool ReadValue(const Json& j, const ValueRule& rule, PropertyValue* out) {
  switch (rule.cls) {
    case PropertyClass::kFloat:
      if (!j.is_number()) return false;
      *out = j.get<double>();
      return true;
    case PropertyClass::kBool:
      if (!j.is_boolean()) return false;
      *out = j.get<bool>();
      return true;
    default:
      if (!j.is_number_unsigned() || j.get<uint64_t>() > rule.largest) return false;
      *out = j.get<uint64_t>();
      return true;
  }
}

const Json& Member(const std::string& where, const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) throw InputError(where + ": missing \"" + name + "\"");
  return *it;
}

// A value as a message shows it: JSON text, cut to a readable length, with any
// invalid UTF-8 replaced so the message itself stays text.
constexpr size_t kShownBytes = 64;

std::string Shown(const Json& j) {
  if (j.is_string() && j.get_ref<const std::string&>().size() > kShownBytes) {
    const auto& s = j.get_ref<const std::string&>();
    return Json(std::string(Utf8Prefix(s, kShownBytes)))
               .dump(-1, ' ', false, Json::error_handler_t::replace) +
           "... (" + std::to_string(s.size()) + " bytes)";
  }
  return Abridged(j.dump(-1, ' ', false, Json::error_handler_t::replace), kShownBytes);
}

// The parser builds the document without recursion, but the document must stay
// shallow because printing and destroying it recurse; and a key given twice would
// let the last one silently win.
Json ParseDocument(const std::string& path, std::string_view text) {
  std::vector<std::set<std::string>> keysAtDepth;
  const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    const auto level = static_cast<size_t>(depth);
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (level >= kMaxPresetDepth) {
          throw InputError(path + ": nested deeper than " + std::to_string(kMaxPresetDepth) +
                           " levels, the limit for a preset file");
        }
        if (event == Json::parse_event_t::object_start) {
          keysAtDepth.resize(level + 2);
          keysAtDepth[level + 1].clear();
        }
        break;
      case Json::parse_event_t::key:
        if (!keysAtDepth[level].insert(parsed.get<std::string>()).second) {
          throw InputError(path + ": key " + Shown(parsed) + " appears twice in one object");
        }
        break;
      default:
        break;
    }
    return true;
  };
  // The library takes a NUL byte for the end of the input; whatever follows the
  // value must still be refused.
  const size_t nul = text.find('\0');
  Json root;
  try {
    root = Json::parse(text.substr(0, nul), check);
  } catch (const Json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; keep where and why.
    std::string reason = e.what();
    const size_t tag = reason.find("] ");
    if (tag != std::string::npos) reason = reason.substr(tag + 2);
    throw InputError(path + ": not valid JSON: " + reason);
  }
  if (nul != std::string_view::npos) {
    throw InputError(path + ": content after the JSON value (a NUL byte at byte " +
                     std::to_string(nul) + ")");
  }
  return root;
}

std::optional<uint32_t> IdOfConstantName(const std::string& name) {
  for (const auto& n : mpeg2codec::kPropertyNames) {
    if (n.name == name) return n.id;
  }
  return std::nullopt;
}

PresetEntry ReadEntry(const std::string& path, size_t index, const Json& item,
                      std::vector<std::string>& warnings) {
  const std::string where = path + ": properties[" + std::to_string(index) + "]";
  if (!item.is_object()) throw InputError(where + ": expected an object with id, class and value");
  PresetEntry entry;
  // A preset written by hand may name the property by its key alone.
  const auto key = item.find("key");
  if (item.find("id") == item.end() && key != item.end()) {
    const auto named = key->is_string() ? IdOfConstantName(key->get<std::string>()) : std::nullopt;
    if (!named) {
      throw InputError(where + ": key " + Shown(*key) +
                       " names no property (and the entry has no id)");
    }
    entry.id = *named;
  } else {
    const Json& id = Member(where, item, "id");
    if (!id.is_number_unsigned() || id.get<uint64_t>() > UINT32_MAX) {
      throw InputError(where + ": id " + Shown(id) + " is not an unsigned 32-bit integer");
    }
    entry.id = id.get<uint32_t>();
  }
  const std::string who = path + ": " + PropertyLabel(entry.id, {});
  if (key != item.end()) {
    const std::string_view own = ConstantName(entry.id);
    if (!key->is_string() || key->get<std::string>() != own) {
      warnings.push_back(
          where + ": key " + Shown(*key) + " does not name id " + std::to_string(entry.id) +
          (own.empty() ? std::string() : " (" + std::string(own) + ")") + "; the id is used");
    }
  }
  const Json& cls = Member(who, item, "class");
  const auto parsed = cls.is_string() ? ClassFromName(cls.get<std::string>()) : std::nullopt;
  if (!parsed) {
    throw InputError(who + ": class " + Shown(cls) + " is not one of " + ClassNameList());
  }
  entry.cls = *parsed;
  const ValueRule* rule = RuleOf(entry.cls);
  if (rule == nullptr) throw InputError(who + ": a group carries no value and has no place here");
  const Json& value = Member(who, item, "value");
  if (!ReadValue(value, *rule, &entry.value)) {
    throw InputError(who + ": value " + Shown(value) + " is not " + std::string(rule->expected));
  }
  return entry;
}

}  // namespace

nlohmann::json ParseJsonDocument(const std::string& path, std::string_view text) {
  return ParseDocument(path, text);
}

PresetFile ParsePresetFile(const std::string& path, std::string_view text) {
  const Json root = ParseDocument(path, text);
  if (!root.is_object()) throw InputError(path + ": expected a JSON object");
  const Json& format = Member(path, root, "format");
  if (!format.is_string() || format.get<std::string>() != kPresetFormat) {
    throw InputError(path + ": format " + Shown(format) + " is not \"" +
                     std::string(kPresetFormat) + "\"");
  }
  const Json& version = Member(path, root, "version");
  if (!version.is_number_integer() || version.get<int64_t>() != kPresetVersion) {
    throw InputError(path + ": version " + Shown(version) + " is not supported (expected " +
                     std::to_string(kPresetVersion) + ")");
  }
  PresetFile file;
  for (const auto& [member, field] :
       {std::pair{"name", &PresetFile::name}, std::pair{"description", &PresetFile::description}}) {
    const auto it = root.find(member);
    if (it == root.end()) continue;
    if (!it->is_string()) throw InputError(path + ": \"" + member + "\" is not a text");
    file.*field = it->get<std::string>();
  }
  const Json& list = Member(path, root, "properties");
  if (!list.is_array()) throw InputError(path + ": \"properties\" is not a list");
  std::set<uint32_t> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    file.entries.push_back(ReadEntry(path, i, list[i], file.warnings));
    if (!seen.insert(file.entries.back().id).second) {
      throw InputError(path + ": " + PropertyLabel(file.entries.back().id, {}) + " appears twice");
    }
  }
  return file;
}

std::vector<PresetEntry> ParsePreset(const std::string& path, std::string_view text) {
  return ParsePresetFile(path, text).entries;
}

bool IsPresetFile(const std::string& path) {
  static constexpr ReadLimit kPresetRead{"a preset file", kMaxPresetBytes};
  try {
    ParsePresetFile(path, ReadWholeFile(path, kPresetRead));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

PresetFile ReadPresetFile(const std::string& path) {
  // A preset is a few kilobytes; the limit only keeps a device or an endless pipe
  // from filling memory.
  static constexpr ReadLimit kPresetRead{"a preset file", kMaxPresetBytes};
  return ParsePresetFile(path, ReadWholeFile(path, kPresetRead));
}

std::string EnglishName(uint32_t id) {
  const auto* decl = mpeg2codec::FindDeclaration(id);
  if (decl == nullptr || decl->nameKey == nullptr) return {};
  return std::string(EnglishText(decl->nameKey));
}

std::vector<PresetEntry> PresetEntries(const std::vector<PropertySnapshot>& properties) {
  std::vector<PresetEntry> entries;
  for (const auto& p : properties) {
    if (p.cls == PropertyClass::kGroup || std::holds_alternative<std::monostate>(p.value)) continue;
    entries.push_back({p.id, p.cls, p.value});
  }
  return entries;
}

std::string PresetText(const std::vector<PropertySnapshot>& properties, std::string_view name,
                       std::string_view description) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& p : properties) {
    if (p.cls == PropertyClass::kGroup || std::holds_alternative<std::monostate>(p.value)) continue;
    nlohmann::ordered_json item;
    item["id"] = p.id;
    if (const auto key = ConstantName(p.id); !key.empty()) item["key"] = key;
    if (const auto english = EnglishName(p.id); !english.empty()) item["name"] = english;
    item["class"] = ClassName(p.cls);
    item["value"] = ValueJson(p.value);
    list.push_back(item);
  }
  nlohmann::ordered_json root;
  root["format"] = kPresetFormat;
  root["version"] = kPresetVersion;
  if (!name.empty()) root["name"] = name;
  if (!description.empty()) root["description"] = description;
  root["properties"] = list;
  return JsonText(root) + "\n";
}

}  // namespace mpeg2settings
