#include "Limits.h"

#include <cmath>
#include <optional>

#include "Model.h"
#include "Text.h"
#include "settings/ChoiceTables.h"
#include "settings/Limits.h"
#include "settings/PropertyTable.h"

namespace mpeg2settings {

namespace {

// Frame sizes step in macroblocks: a maximum within one of what the sample rate gives
// came from the sample rate.
constexpr double kMacroblock = 16;

std::string NameOfCode(std::span<const mpeg2::CodeName> names, int32_t code) {
  for (const auto& n : names) {
    if (n.code == code) return std::string(n.name);
  }
  return std::to_string(code);
}

// "62 668 800": digits in groups of three, as the published tables print them.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::optional<double> FramesPerSecond(int32_t frameRateCode) {
  for (const auto& c : mpeg2codec::kFrameRateChoices) {
    if (c.code == frameRateCode) {
      return static_cast<double>(lumomediatypes::kTicksPerSecond) /
             static_cast<double>(c.rate.GetTicksPerFrame());
    }
  }
  return std::nullopt;
}

std::string_view FrameRateLabel(int32_t frameRateCode) {
  for (const auto& c : mpeg2codec::kFrameRateChoices) {
    if (c.code == frameRateCode) return EnglishText(c.key);
  }
  return {};
}

uint32_t TVStandard(const std::vector<PropertySnapshot>& all) {
  const PropertySnapshot* tv = FindSnapshot(all, mpeg2codec::kPropTVStandard);
  const auto* id = tv != nullptr ? std::get_if<uint64_t>(&tv->value) : nullptr;
  return id != nullptr ? static_cast<uint32_t>(*id) : 0;
}

struct Pair {
  std::string profile;
  std::string level;
  std::string Allows() const { return profile + " profile at " + level + " level allows"; }
};

std::string FrameSizeReason(bool height, long maximum, const MPEG2VideoSettings& r,
                            const std::vector<PropertySnapshot>& all, const Pair& pair) {
  const auto table = mpeg2codec::FrameSizeLimitFor(r.profile, r.level, TVStandard(all));
  const std::string unit =
      std::string(UnitText(height ? mpeg2codec::kPropFrameHeight : mpeg2codec::kPropFrameWidth));
  if (table && maximum == (height ? table->maxHeight : table->maxWidth)) {
    return std::to_string(maximum) + " " + unit + " is the most that " + pair.Allows() +
           "; choose a higher level";
  }
  const auto fps = FramesPerSecond(r.frameRateCode);
  const int32_t other = height ? r.horizontalSize : r.verticalSize;
  if (!fps || other <= 0) return {};
  const uint32_t samples = mpeg2codec::LuminanceRateFor(r.profile, r.level);
  const double atRate = samples / (static_cast<double>(other) * *fps);
  if (maximum > atRate || atRate - static_cast<double>(maximum) >= kMacroblock) return {};
  const std::string at =
      height ? std::to_string(other) + " × " : std::to_string(other) + " lines at ";
  return std::to_string(maximum) + " " + unit + " is the most that " + pair.level +
         " level allows at " + at + std::string(FrameRateLabel(r.frameRateCode)) + " fps (" +
         Grouped(samples) + " luma samples/s); lower the frame rate or the " +
         (height ? "width" : "height");
}

}  // namespace

std::string WhyAboveRange(const PropertySnapshot& p, double value,
                          const std::vector<PropertySnapshot>& all, const MPEG2VideoSettings& r) {
  double maximum = 0;
  if (const auto* u = std::get_if<uint64_t>(&p.maximum)) maximum = static_cast<double>(*u);
  if (const auto* d = std::get_if<double>(&p.maximum)) maximum = *d;
  if (!(value > maximum)) return {};
  const Pair pair{NameOfCode(mpeg2::kProfileNames, r.profile),
                  NameOfCode(mpeg2::kLevelNames, r.level)};
  switch (p.id) {
    case mpeg2codec::kPropFrameWidth:
    case mpeg2codec::kPropFrameHeight:
      return FrameSizeReason(p.id == mpeg2codec::kPropFrameHeight, std::lround(maximum), r, all,
                             pair);
    case mpeg2codec::kPropBitrate:
    case mpeg2codec::kPropMinBitrate:
    case mpeg2codec::kPropTargetBitrate:
    case mpeg2codec::kPropMaxBitrate:
      if (maximum * 1e6 == mpeg2codec::MaxBitrateFor(r.profile, r.level)) {
        return NumberText(maximum) + " Mbit/s is the most that " + pair.Allows() +
               "; choose a higher level";
      }
      return {};
    case mpeg2codec::kPropVBVBufferSize:
      if (const auto range = mpeg2codec::VBVRangeFor(r.profile, r.level);
          range && maximum == range->upper) {
        return NumberText(maximum) + " × 2 KB is the most that " + pair.Allows() +
               "; choose a higher level";
      }
      return {};
    default:
      return {};
  }
}

std::string WhyRefused(const PropertySnapshot& p, std::optional<double> value,
                       const std::vector<PropertySnapshot>& all, const MPEG2VideoSettings& r) {
  if (value) return WhyAboveRange(p, *value, all, r);
  // The list holds the rates every level offers and no more: the rest need a higher level.
  if (p.id != mpeg2codec::kPropFrameRate ||
      p.choices.size() != static_cast<size_t>(mpeg2codec::kFrameRatesAtEveryLevel)) {
    return {};
  }
  std::string higher;
  const auto rates = std::span(mpeg2codec::kFrameRateChoices);
  for (size_t i = mpeg2codec::kFrameRatesAtEveryLevel; i < rates.size(); ++i) {
    higher += (higher.empty()          ? ""
               : i + 1 == rates.size() ? " and "
                                       : ", ") +
              std::string(EnglishText(rates[i].key));
  }
  return NameOfCode(mpeg2::kLevelNames, r.level) + " level offers none of " + higher +
         " fps; they need High 1440 or High level";
}

}  // namespace mpeg2settings
