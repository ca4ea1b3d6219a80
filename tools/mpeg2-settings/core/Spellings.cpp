#include "Spellings.h"

#include <cmath>

#include "Text.h"
#include "host/Foundation.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings {

namespace {

using mpeg2codec::Unit;

// A name for one value of one property, in the property's own number: a choice ID
// for the aspect and the standard, frames per second for the frame rate.
struct NamedValue {
  uint32_t property;
  std::string_view name;
  double value;
};
constexpr NamedValue kNamedValues[] = {
    {mpeg2codec::kPropFrameRate, "ntsc-film", 24000.0 / 1001.0},
    {mpeg2codec::kPropFrameRate, "film", 24},
    {mpeg2codec::kPropFrameRate, "pal", 25},
    {mpeg2codec::kPropFrameRate, "ntsc", 30000.0 / 1001.0},
    {mpeg2codec::kPropFrameRate, "pal-hd", 50},
    {mpeg2codec::kPropFrameRate, "ntsc-hd", 60000.0 / 1001.0},
    {mpeg2codec::kPropPixelAspectRatio, "square", 1},
    {mpeg2codec::kPropPixelAspectRatio, "1:1", 1},
    {mpeg2codec::kPropPixelAspectRatio, "4:3", 2},
    {mpeg2codec::kPropPixelAspectRatio, "16:9", 3},
    {mpeg2codec::kPropPixelAspectRatio, "2.21:1", 4},
    {mpeg2codec::kPropTVStandard, "ntsc", 0},
    {mpeg2codec::kPropTVStandard, "pal", 1},
};

// A unit written after a number, and what it is worth in the property's unit.
struct UnitSpelling {
  Unit unit;
  std::string_view suffix;  // compared without case
  double numerator;
  double denominator;
};
constexpr UnitSpelling kUnitSpellings[] = {
    {Unit::kMegabitsPerSecond, "mbit/s", 1, 1},
    {Unit::kMegabitsPerSecond, "mbps", 1, 1},
    {Unit::kMegabitsPerSecond, "mb/s", 1, 1},
    {Unit::kMegabitsPerSecond, "m", 1, 1},
    {Unit::kMegabitsPerSecond, "kbit/s", 1, 1000},
    {Unit::kMegabitsPerSecond, "kbps", 1, 1000},
    {Unit::kMegabitsPerSecond, "kb/s", 1, 1000},
    {Unit::kMegabitsPerSecond, "k", 1, 1000},
    {Unit::kMegabitsPerSecond, "bit/s", 1, 1000000},
    {Unit::kMegabitsPerSecond, "bps", 1, 1000000},
    {Unit::kFramesPerSecond, "fps", 1, 1},
    {Unit::kFramesPerSecond, "hz", 1, 1},
    {Unit::kPixels, "pixels", 1, 1},
    {Unit::kPixels, "px", 1, 1},
    {Unit::kPercent, "%", 1, 1},
    {Unit::kFrames, "frames", 1, 1},
};

// Two frame rates are one when they differ by less than this part of either: 29.97
// is 30000/1001, 23.976 is 24000/1001, and no two MPEG-2 rates are closer than 0.1%.
constexpr double kSameRate = 2e-4;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() &&
         EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// "6", "0.5", "30000/1001".
std::optional<double> Number(std::string_view text) {
  double value = 0;
  if (ParseReal(text, &value)) return value;
  const size_t slash = text.find('/');
  double num = 0, den = 0;
  if (slash != std::string_view::npos && ParseReal(text.substr(0, slash), &num) &&
      ParseReal(text.substr(slash + 1), &den) && den != 0) {
    return num / den;
  }
  return std::nullopt;
}

// A number with or without one of the unit's spellings after it, in the unit.
std::optional<double> NumberInUnit(Unit unit, std::string_view text) {
  if (unit != Unit::kNone) {
    for (const auto& u : kUnitSpellings) {
      if (u.unit != unit || !EndsWithIgnoringCase(text, u.suffix)) continue;
      if (const auto n = Number(Trimmed(text.substr(0, text.size() - u.suffix.size())))) {
        return *n * u.numerator / u.denominator;
      }
    }
  }
  return Number(text);
}

// The choice of a frame-rate list whose rate is `fps`.
std::optional<uint64_t> RateChoice(const PropertySnapshot& p, double fps) {
  if (!(fps > 0)) return std::nullopt;
  const double ticks = static_cast<double>(lumomediatypes::kTicksPerSecond) / fps;
  for (const auto& c : p.choices) {
    if (std::fabs(static_cast<double>(c.id) - ticks) < kSameRate * ticks) return c.id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PlainSpelling(const PropertySnapshot& p, std::string_view text) {
  text = Trimmed(text);
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(p.id);
  const Unit unit = row != nullptr ? row->unit : Unit::kNone;
  std::optional<double> value;
  for (const auto& n : kNamedValues) {
    if (n.property == p.id && EqualsIgnoringCase(text, n.name)) value = n.value;
  }
  if (unit == Unit::kFramesPerSecond && p.cls == PropertyClass::kEnum) {
    if (!value) value = NumberInUnit(unit, text);
    if (!value) return std::nullopt;
    const auto choice = RateChoice(p, *value);
    // A rate the list does not offer stays as written, so its message lists the rates.
    return choice ? std::optional<std::string>(std::to_string(*choice)) : std::nullopt;
  }
  if (value) return NumberText(*value);
  if (p.cls == PropertyClass::kEnum || p.cls == PropertyClass::kBool) return std::nullopt;
  if (const auto n = NumberInUnit(unit, text); n && text != NumberText(*n)) {
    return NumberText(*n);
  }
  return std::nullopt;
}

}  // namespace mpeg2settings
