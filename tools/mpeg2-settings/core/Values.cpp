#include "Values.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Model.h"
#include "Spellings.h"
#include "Text.h"
#include "ToolError.h"
#include "settings/ChoiceTables.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings {

namespace {

// "Frame Width [pixels]" is also known as "Frame Width".
std::string_view WithoutUnit(std::string_view name) {
  const size_t bracket = name.rfind(" [");
  return bracket != std::string_view::npos && name.back() == ']' ? name.substr(0, bracket) : name;
}

bool NameMatches(std::string_view key, std::string_view name) {
  if (name.empty()) return false;
  const std::string loose = LooseSpelling(key);
  return loose == LooseSpelling(name) || loose == LooseSpelling(WithoutUnit(name));
}

// A suggestion is offered when the typed text is this close to one that exists: a
// slip of a few letters, not a different word.
size_t NearEnough(std::string_view typed) { return std::max<size_t>(2, typed.size() / 3); }

// `did you mean "TV Standard"? `, or empty when nothing is near.
std::string Suggestion(std::string_view typed, const std::vector<std::string>& candidates) {
  const std::string loose = LooseSpelling(typed);
  const size_t limit = NearEnough(loose);
  const std::string* best = nullptr;
  size_t bestDistance = limit + 1;
  for (const auto& c : candidates) {
    const size_t d = EditDistance(loose, LooseSpelling(c), limit);
    if (d < bestDistance) {
      bestDistance = d;
      best = &c;
    }
  }
  return best != nullptr ? "did you mean \"" + *best + "\"? " : std::string();
}

// The English label of a choice, for a session whose labels are translated.
std::string EnglishLabel(uint32_t property, uint64_t id) {
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(property);
  if (row != nullptr) {
    for (const auto& c : row->choices) {
      if (c.id == id) return std::string(EnglishText(c.key));
    }
  }
  // Choices the plug-in's rules add after its first state.
  if (property == mpeg2codec::kPropIntraDCPrecision) {
    for (const auto& c : mpeg2codec::kIntraDCPrecisionChoices) {
      if (c.id == id) return std::string(EnglishText(c.key));
    }
  }
  return {};
}

// A choice list whose English choices are "Yes" and "No" is a switch by another name.
std::optional<uint64_t> SwitchChoice(const PropertySnapshot& p, bool on) {
  for (const auto& c : p.choices) {
    if (EnglishLabel(p.id, c.id) == (on ? "Yes" : "No")) return c.id;
  }
  return std::nullopt;
}

// Composed labels such as "Standard 4:3 (0.909)" are also known by their first part.
std::string_view WithoutFigure(std::string_view label) {
  const size_t paren = label.rfind(" (");
  return paren != std::string_view::npos && label.back() == ')' ? label.substr(0, paren) : label;
}

std::string NumberOrValue(const PropertyValue& v) {
  if (const auto* i = std::get_if<uint64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return NumberText(*d);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "on" : "off";
  return "(none)";
}

// "; did you mean ..." after a list, without its trailing space.
std::string Tail(const std::string& suggestion) {
  return suggestion.empty() ? std::string() : "; " + suggestion.substr(0, suggestion.size() - 1);
}

struct SwitchWord {
  std::string_view word;
  bool on;
};
constexpr SwitchWord kSwitchWords[] = {{"on", true},  {"off", false}, {"yes", true},
                                       {"no", false}, {"true", true}, {"false", false},
                                       {"1", true},   {"0", false}};

std::optional<bool> SwitchWordValue(std::string_view text) {
  for (const auto& w : kSwitchWords) {
    if (EqualsIgnoringCase(text, w.word)) return w.on;
  }
  return std::nullopt;
}

// Labels are matched as shown, in English and without their figure, loosely
// ("high-1440" is "High 1440"); then choice IDs.
PropertyValue ParseChoice(const PropertySnapshot& p, std::string_view text, const std::string& who,
                          std::string_view shown, const RefusalReason& why) {
  const std::string loose = LooseSpelling(text);
  for (const auto& c : p.choices) {
    const std::string english = EnglishLabel(p.id, c.id);
    if (loose == LooseSpelling(c.label) || loose == LooseSpelling(WithoutFigure(c.label)) ||
        (!english.empty() && loose == LooseSpelling(english))) {
      return c.id;
    }
  }
  uint64_t id = 0;
  if (ParseUnsigned(text, &id)) {
    for (const auto& c : p.choices) {
      if (c.id == id) return id;
    }
  }
  if (const auto on = SwitchWordValue(text)) {
    if (const auto choice = SwitchChoice(p, *on)) return *choice;
  }
  std::vector<std::string> labels;
  for (const auto& c : p.choices) labels.push_back(std::string(WithoutFigure(c.label)));
  const std::string reason = why ? why(p, std::nullopt) : std::string();
  // A number is no typo of a label: 50 is not "30" mistyped.
  double number = 0;
  if (ParseReal(text, &number)) labels.clear();
  throw BadValue(who + ": value " + std::string(shown) + " is not one of " + ReadableChoices(p) +
                 Tail(Suggestion(text, labels)) + (reason.empty() ? "" : "; " + reason));
}

PropertyValue ParseListedNumber(const PropertySnapshot& p, std::string_view text,
                                const std::string& who, std::string_view shown) {
  uint64_t v = 0;
  if (ParseUnsigned(text, &v) &&
      std::find(p.numbers.begin(), p.numbers.end(), v) != p.numbers.end()) {
    return v;
  }
  throw BadValue(who + ": value " + std::string(shown) + " is not one of " + ReadableChoices(p));
}

double AsDouble(const PropertyValue& v) {
  if (const auto* u = std::get_if<uint64_t>(&v)) return static_cast<double>(*u);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return 0.0;
}

// "...: 544 pixels is the most that ..." when the plug-in's limit is known; below the
// range the floor is the whole story.
std::string OutOfRange(const PropertySnapshot& p, double v, const std::string& who,
                       std::string_view shown, const RefusalReason& why) {
  std::string message =
      who + ": value " + std::string(shown) + " is out of range " + FormatRange(p);
  if (v < AsDouble(p.minimum)) {
    message += ": " + FormatValue(p, p.minimum) + " is the least it takes";
  } else if (why) {
    if (const std::string reason = why(p, v); !reason.empty()) message += ": " + reason;
  }
  return message;
}

PropertyValue ParseLong(const PropertySnapshot& p, std::string_view text, const std::string& who,
                        std::string_view shown, const RefusalReason& why) {
  uint64_t v = 0;
  if (ParseUnsigned(text, &v)) {
    if (v < std::get<uint64_t>(p.minimum) || v > std::get<uint64_t>(p.maximum)) {
      throw BadValue(OutOfRange(p, static_cast<double>(v), who, shown, why));
    }
    return v;
  }
  // -5, 20.0 and 1e30 are whole numbers too; only their range can refuse them.
  double real = 0.0;
  if (!ParseReal(text, &real)) {
    throw BadValue(who + ": value " + std::string(shown) + " is not a number (expected " +
                   FormatRange(p) + ")");
  }
  if (real != std::floor(real)) {
    throw BadValue(who + ": value " + std::string(shown) + " is not a whole number (expected " +
                   FormatRange(p) + ")");
  }
  if (real < AsDouble(p.minimum) || real > AsDouble(p.maximum)) {
    throw BadValue(OutOfRange(p, real, who, shown, why));
  }
  return static_cast<uint64_t>(real);
}

PropertyValue ParseFloat(const PropertySnapshot& p, std::string_view text, const std::string& who,
                         std::string_view shown, const RefusalReason& why) {
  double v = 0.0;
  if (!ParseReal(text, &v)) {
    throw BadValue(who + ": value " + std::string(shown) + " is not a number (expected " +
                   FormatRange(p) + ")");
  }
  if (v < std::get<double>(p.minimum) || v > std::get<double>(p.maximum)) {
    throw BadValue(OutOfRange(p, v, who, shown, why));
  }
  return v;
}

PropertyValue ParseSwitch(const PropertySnapshot&, std::string_view text, const std::string& who,
                          std::string_view shown) {
  if (const auto on = SwitchWordValue(text)) return *on;
  throw BadValue(who + ": value " + std::string(shown) +
                 " is not a switch (expected on, off, yes, no, true, false, 1 or 0)");
}

}  // namespace

Edit ParseEdit(std::string_view text, std::string_view origin) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    throw InputError(std::string(origin) + ": '" + std::string(text) + "' is not KEY=VALUE");
  }
  return {std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

std::string_view ConstantName(uint32_t id) { return mpeg2codec::KeyOf(id); }

std::string PropertyLabel(uint32_t id, std::string_view name) {
  std::string label = "property " + std::to_string(id);
  if (name.empty()) name = ConstantName(id);
  if (!name.empty()) label += " (" + std::string(name) + ")";
  return label;
}

uint32_t ResolveKey(std::string_view key, const std::vector<PropertySnapshot>& properties,
                    const std::map<uint32_t, std::string>& englishNames) {
  const auto published = [&](uint32_t id) { return FindSnapshot(properties, id) != nullptr; };
  uint64_t number = 0;
  if (ParseUnsigned(key, &number)) {
    if (number <= UINT32_MAX && published(static_cast<uint32_t>(number))) {
      return static_cast<uint32_t>(number);
    }
    throw UnknownKey("unknown property " + std::string(key) +
                     ": the plug-in publishes no property with that identifier");
  }
  for (const auto& n : mpeg2codec::kPropertyNames) {
    if (n.name == key && published(n.id)) return n.id;
  }
  for (const auto& [id, name] : englishNames) {
    if (NameMatches(key, name) && published(id)) return id;
  }
  for (const auto& p : properties) {
    if (NameMatches(key, p.name)) return p.id;
  }
  std::vector<std::string> names;
  for (const auto& p : properties) {
    if (p.cls == PropertyClass::kGroup) continue;
    names.push_back(std::string(WithoutUnit(p.name)));
    const auto english = englishNames.find(p.id);
    if (english != englishNames.end() && english->second != p.name) {
      names.push_back(std::string(WithoutUnit(english->second)));
    }
  }
  if (const std::string suggestion = Suggestion(key, names); !suggestion.empty()) {
    throw UnknownKey("unknown property '" + std::string(key) + "'; " +
                     suggestion.substr(0, suggestion.size() - 1));
  }
  throw UnknownKey("unknown property '" + std::string(key) +
                   "': expected an identifier (32), a constant name (kPropTVStandard) or a "
                   "property name (TV Standard)");
}

PropertyValue ParseValue(const PropertySnapshot& p, std::string_view text, std::string* note,
                         const RefusalReason& why) {
  const std::string who = PropertyLabel(p.id, p.name);
  // Messages quote what the user wrote; the parsers read its plain spelling.
  const std::string_view shown = text;
  const std::optional<Spelled> plain = PlainSpelling(p, text);
  if (plain) {
    text = plain->plain;
    if (note != nullptr) *note = plain->note;
  }
  switch (p.cls) {
    case PropertyClass::kEnum:
      return ParseChoice(p, text, who, shown, why);
    case PropertyClass::kEnumLong:
      return ParseListedNumber(p, text, who, shown);
    case PropertyClass::kLong:
      return ParseLong(p, text, who, shown, why);
    case PropertyClass::kFloat:
      return ParseFloat(p, text, who, shown, why);
    case PropertyClass::kBool:
      return ParseSwitch(p, text, who, shown);
    case PropertyClass::kGroup:
      break;
  }
  throw BadValue(who + ": a group carries no value");
}

std::string FormatValue(const PropertySnapshot& p, const PropertyValue& value) {
  if (p.cls == PropertyClass::kEnum) {
    if (const auto* id = std::get_if<uint64_t>(&value)) {
      for (const auto& c : p.choices) {
        // A frame rate's label is its number: "29.97 fps (8475667200)".
        if (c.id == *id) return WithUnit(p.id, c.label) + " (" + std::to_string(*id) + ")";
      }
      return std::to_string(*id) + " (not among the choices)";
    }
  }
  if (std::holds_alternative<std::monostate>(value) || std::holds_alternative<bool>(value)) {
    return NumberOrValue(value);
  }
  return WithUnit(p.id, NumberOrValue(value));
}

std::string FormatValue(const PropertySnapshot& p) { return FormatValue(p, p.value); }

std::string FormatChoices(const PropertySnapshot& p) {
  std::string list;
  for (const auto& c : p.choices) {
    if (!list.empty()) list += ", ";
    list += std::to_string(c.id) + " (" + c.label + ")";
  }
  for (uint64_t n : p.numbers) {
    if (!list.empty()) list += ", ";
    list += std::to_string(n);
  }
  return list;
}

std::string ReadableValue(const PropertySnapshot& p, const PropertyValue& value) {
  if (const auto* id = std::get_if<uint64_t>(&value);
      id != nullptr && p.cls == PropertyClass::kEnum) {
    for (const auto& c : p.choices) {
      if (c.id == *id) return WithUnit(p.id, c.label);
    }
  }
  return FormatValue(p, value);
}

std::string NameInSentence(std::string_view name) { return std::string(WithoutUnit(name)); }

std::string ReadableChoices(const PropertySnapshot& p) {
  std::string list;
  for (size_t i = 0; i < p.choices.size(); ++i) {
    if (i > 0) list += i + 1 == p.choices.size() ? " or " : ", ";
    list += p.choices[i].label;
  }
  for (size_t i = 0; i < p.numbers.size(); ++i) {
    if (i > 0) list += i + 1 == p.numbers.size() ? " or " : ", ";
    list += std::to_string(p.numbers[i]);
  }
  return WithUnit(p.id, list);
}

std::string FormatRange(const PropertySnapshot& p) {
  if (std::holds_alternative<std::monostate>(p.minimum)) return {};
  return NumberOrValue(p.minimum) + " to " + WithUnit(p.id, NumberOrValue(p.maximum));
}

}  // namespace mpeg2settings
