#include "Strings.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Model.h"
#include "Text.h"
#include "settings/ChoiceTables.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings {

namespace {

std::map<std::string, std::string, std::less<>>& ToolTranslations() {
  static std::map<std::string, std::string, std::less<>> table;
  return table;
}

// A key that many edits away from every key is a typo of none of them.
constexpr size_t kFarthestNearKey = 64;
// Unknown keys warned about one by one; the others are counted in one line, so that a
// file of another program's keys gives a few lines rather than thousands.
constexpr size_t kUnknownKeysNamed = 5;
// How much of a key a warning quotes.
constexpr size_t kKeyShown = 64;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::string_view KeyOf(std::string_view lookup) { return lookup.substr(0, lookup.find('=')); }

std::string Tr(const char* lookup) {
  const auto& table = ToolTranslations();
  if (const auto it = table.find(KeyOf(lookup)); it != table.end()) return it->second;
  return std::string(EnglishText(lookup));
}

std::string Tr(const char* lookup, std::initializer_list<std::string_view> args) {
  const std::string text = Tr(lookup);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t n = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '1') : SIZE_MAX;
    if (text[i] == '^' && n < args.size()) {
      out += *(args.begin() + n);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<TranslatableText> TranslatableTexts() {
  std::vector<TranslatableText> out;
  std::set<std::string_view> seen;
  const auto add = [&](const char* lookup) {
    if (lookup == nullptr || !seen.insert(KeyOf(lookup)).second) return;
    out.push_back({KeyOf(lookup), EnglishText(lookup)});
  };
  for (const auto& row : mpeg2codec::kProperties) {
    add(row.nameKey);
    add(row.descriptionKey);
    for (const auto& c : row.choices) add(c.key);
  }
  // Choices that the plug-in's rules add later than its first state.
  for (const auto& c : mpeg2codec::kFrameRateChoices) add(c.key);
  for (const auto& c : mpeg2codec::kIntraDCPrecisionChoices) add(c.key);
  for (const char* t : text::kAll) add(t);
  return out;
}

std::string_view NearestKey(std::string_view key, const std::vector<TranslatableText>& candidates) {
  std::string_view best;
  // Each candidate only needs to beat the best so far, so most are given up after a
  // few rows, and one far longer than every key at once.
  size_t bestDistance = kFarthestNearKey + 1;
  for (const auto& c : candidates) {
    const size_t d = EditDistance(key, c.key, bestDistance - 1);
    if (d < bestDistance) {
      bestDistance = d;
      best = c.key;
    }
  }
  return best;
}

std::string WarningText(const Warning& warning, bool json) {
  if (json) {
    return nlohmann::ordered_json{{"warning", warning.code}, {"message", warning.message}}.dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  return Tr(text::kWarning) + ": " + warning.message;
}

std::vector<Warning> LoadToolStrings(const std::string& path, std::string_view table) {
  std::vector<Warning> warnings;
  if (path.empty()) return warnings;
  const auto known = TranslatableTexts();
  std::set<std::string_view> knownKeys;
  for (const auto& t : known) knownKeys.insert(t.key);
  std::set<std::string_view> toolKeys;
  for (const char* t : text::kAll) toolKeys.insert(KeyOf(t));
  size_t lineNumber = 0;
  size_t unknown = 0;
  while (!table.empty()) {
    const size_t end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    ++lineNumber;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    if (toolKeys.count(key) != 0) {
      ToolTranslations()[std::string(key)] = std::string(line.substr(eq + 1));
      continue;
    }
    if (knownKeys.count(key) != 0 || ++unknown > kUnknownKeysNamed) continue;
    const std::string_view nearest = NearestKey(key, known);
    warnings.push_back(
        {"unknown-string-key", path + ": line " + std::to_string(lineNumber) +
                                   ": no text has key " + Abridged(key, kKeyShown) +
                                   (nearest.empty() ? std::string("; none is near it")
                                                    : "; the nearest is " + std::string(nearest))});
  }
  if (unknown > kUnknownKeysNamed) {
    warnings.push_back({"unknown-string-key",
                        path + ": " + std::to_string(unknown - kUnknownKeysNamed) +
                            " more keys that no text has (strings template lists them all)"});
  }
  return warnings;
}

}  // namespace mpeg2settings
