#include "Spellings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Model.h"
#include "Text.h"
#include "ToolError.h"
#include "Values.h"
#include "host/Foundation.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings {

namespace {

using mpeg2codec::Unit;

// A name for one value of one property, in the property's own number: a choice ID
// for choice lists, frames per second for the frame rate.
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
    {mpeg2codec::kPropPixelAspectRatio, "4x3", 2},
    {mpeg2codec::kPropPixelAspectRatio, "16:9", 3},
    {mpeg2codec::kPropPixelAspectRatio, "16x9", 3},
    {mpeg2codec::kPropPixelAspectRatio, "2.21:1", 4},
    {mpeg2codec::kPropPixelAspectRatio, "2.21x1", 4},
    {mpeg2codec::kPropTVStandard, "ntsc", 0},
    {mpeg2codec::kPropTVStandard, "pal", 1},
    {mpeg2codec::kPropBitrateEncoding, "cbr", 0},
    {mpeg2codec::kPropBitrateEncoding, "vbr", 1},
    {mpeg2codec::kPropBitrateEncoding, "vbr-1pass", 1},
    {mpeg2codec::kPropBitrateEncoding, "vbr-2pass", 2},
    {mpeg2codec::kPropFieldOrder, "progressive", 0},
    {mpeg2codec::kPropFieldOrder, "tff", 1},
    {mpeg2codec::kPropFieldOrder, "top", 1},
    {mpeg2codec::kPropFieldOrder, "bff", 2},
    {mpeg2codec::kPropFieldOrder, "bottom", 2},
    {mpeg2codec::kPropProfile, "hp", 1},
    {mpeg2codec::kPropProfile, "mp", 4},
    {mpeg2codec::kPropProfile, "sp", 5},
    {mpeg2codec::kPropProfile, "422", 7},
    {mpeg2codec::kPropProfile, "422p", 7},
    {mpeg2codec::kPropLevel, "hl", 4},
    {mpeg2codec::kPropLevel, "h14", 6},
    {mpeg2codec::kPropLevel, "ml", 8},
    {mpeg2codec::kPropLevel, "ll", 10},
};

// What a number with a unit measures.
enum class Quantity : uint8_t { kRate, kSize, kFrameRate, kPixels, kShare, kPictures };

struct QuantityRow {
  Quantity quantity;
  Unit unit;               // the property unit of this quantity
  double worth;            // one property unit in the quantity's base unit (bit/s, bits, ...)
  std::string_view kind;   // "a rate"
  std::string_view takes;  // the spellings the refusal names
};
constexpr QuantityRow kQuantities[] = {
    {Quantity::kRate, Unit::kMegabitsPerSecond, 1e6, "a rate",
     "bit/s, kbit/s, Mbit/s, B/s, kB/s or MB/s (k and M decimal, Ki and Mi binary, B a byte of 8 "
     "bits)"},
    {Quantity::kSize, Unit::kTwoKilobytes, 16384, "a size",
     "bits, kbit, bytes, KB, KiB, MB, MiB or × 2 KB (KB and MB binary like the 2 KB unit, kbit "
     "and kB decimal)"},
    {Quantity::kFrameRate, Unit::kFramesPerSecond, 1, "a frame rate", "fps or Hz"},
    {Quantity::kPixels, Unit::kPixels, 1, "a number of pixels", "pixels or px"},
    {Quantity::kShare, Unit::kPercent, 1, "a share", "%"},
    {Quantity::kPictures, Unit::kFrames, 1, "a number of pictures", "frames"},
};

// A multiple before a unit word: k and M decimal, Ki and Mi binary. Of bytes in a
// size, K and M are binary, as MPEG-2's own unit of 2 KB is 2048 bytes; "kB" is
// 1000 bytes. 0: not written before bytes.
struct Multiple {
  std::string_view text;
  bool exactCase;
  double decimal;
  double ofBytes;
};
constexpr Multiple kMultiples[] = {
    {"Ki", false, 1024, 1024}, {"Mi", false, 1048576, 1048576}, {"k", true, 1e3, 1e3},
    {"K", true, 1e3, 1024},    {"M", true, 1e6, 1048576},       {"m", true, 1e6, 0},
    {"", true, 1, 1},
};

// A unit word, in its quantity's base unit. "b" is a bit and "B" a byte, so those are
// compared with their case.
struct UnitWord {
  Quantity quantity;
  std::string_view text;
  bool exactCase;
  double base;
  bool bytes = false;
  bool multiples = true;  // may follow k, M, Ki, Mi
};
constexpr UnitWord kUnitWords[] = {
    {Quantity::kRate, "bit/s", false, 1},
    {Quantity::kRate, "bits/s", false, 1},
    {Quantity::kRate, "bps", true, 1},
    {Quantity::kRate, "b/s", true, 1},
    {Quantity::kRate, "B/s", true, 8, true},
    {Quantity::kRate, "Bps", true, 8, true},
    {Quantity::kRate, "byte/s", false, 8, true},
    {Quantity::kRate, "bytes/s", false, 8, true},
    // "6M", "6000k": a bare multiple of a rate is of bits per second.
    {Quantity::kRate, "", true, 1},
    {Quantity::kSize, "bit", false, 1},
    {Quantity::kSize, "bits", false, 1},
    {Quantity::kSize, "b", true, 1},
    {Quantity::kSize, "B", true, 8, true},
    {Quantity::kSize, "byte", false, 8, true},
    {Quantity::kSize, "bytes", false, 8, true},
    {Quantity::kSize, "× 2 KB", false, 16384, true, false},
    {Quantity::kSize, "x 2 KB", false, 16384, true, false},
    {Quantity::kSize, "× 2KB", false, 16384, true, false},
    {Quantity::kSize, "x 2KB", false, 16384, true, false},
    {Quantity::kSize, "x 2Kbytes", false, 16384, true, false},
    {Quantity::kFrameRate, "fps", false, 1, false, false},
    {Quantity::kFrameRate, "hz", false, 1, false, false},
    {Quantity::kPixels, "pixels", false, 1, false, false},
    {Quantity::kPixels, "px", false, 1, false, false},
    {Quantity::kShare, "%", false, 1, false, false},
    {Quantity::kPictures, "frames", false, 1, false, false},
};

// A bare number this many times above a rate's range was written in bits per second.
constexpr double kBareBitsPerSecond = 1000;

// Two frame rates are one when they differ by less than this part of either: 29.97
// is 30000/1001, 23.976 is 24000/1001, and no two MPEG-2 rates are closer than 0.1%.
constexpr double kSameRate = 2e-4;

// A converted count is whole when it is this close to a whole number (exact units
// give exact doubles; this only forgives the last bit of a decimal fraction).
constexpr double kWhole = 1e-9;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool Same(std::string_view a, std::string_view b, bool exactCase) {
  return exactCase ? a == b : EqualsIgnoringCase(a, b);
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

struct Measured {
  Quantity quantity;
  double base;  // in the quantity's base unit
};

// A unit after a number: "kbit/s" is 1000 bit/s of a rate. Nothing for a text that
// is no unit the tool knows.
std::optional<Measured> ReadUnit(std::string_view unit, double number) {
  for (const auto& m : kMultiples) {
    if (unit.size() < m.text.size() || !Same(unit.substr(0, m.text.size()), m.text, m.exactCase)) {
      continue;
    }
    const std::string_view rest = Trimmed(unit.substr(m.text.size()));
    for (const auto& w : kUnitWords) {
      if (!Same(rest, w.text, w.exactCase)) continue;
      if (!m.text.empty() && !w.multiples) continue;
      if (m.text.empty() && w.text.empty()) continue;
      const double factor = w.bytes && w.quantity == Quantity::kSize ? m.ofBytes : m.decimal;
      if (factor == 0) continue;
      return Measured{w.quantity, number * factor * w.base};
    }
  }
  return std::nullopt;
}

const QuantityRow* QuantityOfUnit(Unit unit) {
  for (const auto& q : kQuantities) {
    if (q.unit == unit) return &q;
  }
  return nullptr;
}

const QuantityRow& QuantityRowOf(Quantity quantity) {
  for (const auto& q : kQuantities) {
    if (q.quantity == quantity) return q;
  }
  return kQuantities[0];
}

bool IsDigitAt(std::string_view text, size_t i) {
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// Where the number ends and its unit starts: "1.5MB/s" is 1.5 and "MB/s". A decimal
// exponent belongs to the number ("9.8e6 bit/s", "1E-3 Mbit/s"), as the tool itself
// writes very large and very small numbers so; no unit starts with an e, so "1e2" is
// never 1 of a unit "e2".
size_t NumberLength(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                             (i == 0 && (text[i] == '-' || text[i] == '+')))) {
    ++i;
  }
  const bool digits =
      std::any_of(text.begin(), text.begin() + static_cast<ptrdiff_t>(i),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (digits && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const size_t sign = i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '+') ? 1 : 0;
    if (IsDigitAt(text, i + 1 + sign)) {
      i += 1 + sign;
      while (IsDigitAt(text, i)) ++i;
    }
  }
  // A ratio: "30000/1001".
  if (i > 0 && i + 1 < text.size() && text[i] == '/' &&
      std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
    ++i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
      ++i;
  }
  return i;
}

Unit UnitOfProperty(uint32_t id) {
  const mpeg2codec::PropertyDecl* row = mpeg2codec::FindDeclaration(id);
  return row != nullptr ? row->unit : Unit::kNone;
}

// A number with a unit, in the property's unit; nothing when `text` is no number
// followed by a unit. Throws when the unit is unknown or of another kind.
std::optional<double> NumberWithUnit(const PropertySnapshot& p, std::string_view text) {
  const size_t length = NumberLength(text);
  if (length == 0 || length == text.size()) return std::nullopt;
  const auto number = Number(text.substr(0, length));
  if (!number) return std::nullopt;
  const std::string_view unit = Trimmed(text.substr(length));
  const QuantityRow* own = QuantityOfUnit(UnitOfProperty(p.id));
  if (own == nullptr) return std::nullopt;  // read as it stands, and refused as such
  const std::string who = PropertyLabel(p.id, p.name);
  const auto measured = ReadUnit(unit, *number);
  if (!measured) {
    throw BadValue(who + ": value " + std::string(text) + ": unknown unit '" + std::string(unit) +
                   "'; it takes " + std::string(own->takes));
  }
  if (measured->quantity != own->quantity) {
    throw BadValue(who + ": value " + std::string(text) + " is " +
                   std::string(QuantityRowOf(measured->quantity).kind) + ", not " +
                   std::string(own->kind) + "; it takes " + std::string(own->takes));
  }
  const double value = measured->base / own->worth;
  if (p.cls == PropertyClass::kLong) {
    const double whole = std::round(value);
    if (std::fabs(value - whole) > kWhole * std::max(1.0, std::fabs(value))) {
      throw BadValue(who + ": value " + std::string(text) + " is " + NumberText(value) + " " +
                     std::string(UnitText(p.id)) + ", not a whole number (expected " +
                     FormatRange(p) + ")");
    }
    return whole;
  }
  return value;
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

std::string LooseSpelling(std::string_view text) {
  std::string loose;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '_') continue;
    loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return loose;
}

std::string UnitsTaken(uint32_t id) {
  const QuantityRow* q = QuantityOfUnit(UnitOfProperty(id));
  return q != nullptr ? std::string(q->takes) : std::string();
}

std::optional<Spelled> PlainSpelling(const PropertySnapshot& p, std::string_view text) {
  text = Trimmed(text);
  const Unit unit = UnitOfProperty(p.id);
  std::optional<double> value;
  for (const auto& n : kNamedValues) {
    if (n.property == p.id && LooseSpelling(text) == LooseSpelling(n.name)) value = n.value;
  }
  if (unit == Unit::kFramesPerSecond && p.cls == PropertyClass::kEnum) {
    if (!value) value = Number(text);
    if (!value) value = NumberWithUnit(p, text);
    if (!value) return std::nullopt;
    const auto choice = RateChoice(p, *value);
    // A rate the list does not offer stays as written, so its message lists the rates.
    return choice ? std::optional<Spelled>(Spelled{std::to_string(*choice), {}}) : std::nullopt;
  }
  if (value) return Spelled{NumberText(*value), {}};
  if (p.cls == PropertyClass::kEnum || p.cls == PropertyClass::kBool) return std::nullopt;
  if (const auto n = NumberWithUnit(p, text)) return Spelled{NumberText(*n), {}};
  double bare = 0;
  if (unit == Unit::kMegabitsPerSecond && ParseReal(text, &bare) &&
      std::holds_alternative<double>(p.maximum) &&
      bare >= kBareBitsPerSecond * std::get<double>(p.maximum)) {
    const double mbits = bare / 1e6;
    return Spelled{NumberText(mbits), PropertyLabel(p.id, p.name) + ": " + std::string(text) +
                                          " is far above the range in Mbit/s; read as bit/s: " +
                                          NumberText(mbits) + " Mbit/s"};
  }
  return std::nullopt;
}

}  // namespace mpeg2settings
