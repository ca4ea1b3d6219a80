// Synchronizers of the basic video properties and the pure helpers they share with
// the catalogue.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "host/Foundation.h"
#include "mpeg2codec/PropertyIds.h"
#include "settings/Limits.h"
#include "sync/Rules.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using Quorvel::CVEnumProperty;
using Quorvel::CVLongProperty;
using Quorvel::VUString;
using namespace mpeg2;

namespace {

const ChoiceText* FindChoice(std::span<const ChoiceText> choices, uint32_t id) {
  const auto found = std::find_if(choices.begin(), choices.end(),
                                  [id](const ChoiceText& c) { return c.id == id; });
  return found != choices.end() ? &*found : nullptr;
}

// ---- Pixel aspect -------------------------------------------------------------

struct DisplayAspect {
  int32_t code;
  double ratio;  // display width / height
  // The MPEG-2 pixel shapes of the 720-wide standard-definition frames.
  std::optional<double> pixelAt480Lines;  // also 486 lines
  std::optional<double> pixelAt576Lines;
};

constexpr DisplayAspect kDisplayAspects[] = {
    {kAspect4x3, 4.0 / 3.0, 10.0 / 11.0, 128.0 / 117.0},
    {kAspect16x9, 16.0 / 9.0, 40.0 / 33.0, 512.0 / 351.0},
    {kAspect221x1, 2.21, std::nullopt, std::nullopt},
};

// The ratio as the host's number formatting writes it with three decimals. Where the
// wide floating type holds a double times 1000 exactly, the digits come from integer
// arithmetic, rounding an exact tie to even as the standard formatting does.
std::string_view FormatRatio(double number, char (&digits)[400]) {
  static_assert(kPixelAspectDecimals == 3, "the fast path scales by 1000");
  if constexpr (std::numeric_limits<long double>::digits >= 64) {
    // Neither a NaN nor an infinity passes the bound.
    if (!std::signbit(number) && number < 1e15) {
      const long double scaled = static_cast<long double>(number) * 1000.0L;  // exact
      auto whole = static_cast<uint64_t>(scaled);
      const long double fraction = scaled - static_cast<long double>(whole);
      if (fraction > 0.5L || (fraction == 0.5L && (whole & 1) != 0)) ++whole;
      // The whole part, a point and the three decimals.
      char* end = std::to_chars(digits, digits + 24, whole / 1000).ptr;
      const auto thousandths = static_cast<unsigned>(whole % 1000);
      *end++ = '.';
      *end++ = static_cast<char>('0' + thousandths / 100);
      *end++ = static_cast<char>('0' + thousandths / 10 % 10);
      *end++ = static_cast<char>('0' + thousandths % 10);
      return std::string_view(digits, static_cast<std::size_t>(end - digits));
    }
  }
  if (std::isnan(number)) return "nan";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number,
                                          std::chars_format::fixed, kPixelAspectDecimals);
  return error == std::errc() ? std::string_view(digits, end) : std::string_view("nan");
}

// How many units of `text` come before its first zero unit (all of them without one),
// four units to a step.
std::size_t UnitsBeforeZero(const VUString& text) {
  constexpr uint64_t kLow = 0x0001000100010001ull;
  constexpr uint64_t kHigh = 0x8000800080008000ull;
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (((word - kLow) & ~word & kHigh) != 0) break;
  }
  while (i < text.size() && text[i] != u'\0') ++i;
  return i;
}

// Room for every usual label, so that the four of a refresh share one allocation.
constexpr std::size_t kLabelCapacity = 64;

// ---- Frame size ---------------------------------------------------------------

struct FrameDimension {
  RecordField<int32_t> field;
  int32_t FrameSizeLimit::*maximum;
  // The largest value that keeps the frame rate within the luminance sample rate.
  int32_t (*maximumAtRate)(const MPEG2VideoSettings&, const FrameSizeLimit&);
};

constexpr FrameDimension kFrameWidth{MPEG2_I32_FIELD(horizontalSize), &FrameSizeLimit::maxWidth,
                                     MaxWidthAtRate};
constexpr FrameDimension kFrameHeight{MPEG2_I32_FIELD(verticalSize), &FrameSizeLimit::maxHeight,
                                      MaxHeightAtRate};

uint32_t TVStandardOf(const MPEG2SyncContext& c) {
  return c.tvStandard != nullptr ? *c.tvStandard : kTVStandardNTSC;
}

// Sets the range maximum to the profile-and-level limit, lowered where the frame rate
// would exceed the level's luminance sample rate, and lowers the record value to it;
// returns the value to show.
uint32_t FitFrameDimension(const FrameDimension& dimension, CVLongProperty& p,
                           const MPEG2SyncContext& c) {
  MPEG2VideoSettings& s = *c.settings;
  uint32_t maximum = 0;
  uint32_t minimum = 0;
  p.GetRangeMin(&minimum);
  // A pair outside the table keeps the range's maximum.
  if (const auto limit = FrameSizeLimitFor(s.profile, s.level, TVStandardOf(c))) {
    maximum = ToHost(dimension.maximumAtRate(s, *limit));
  } else {
    p.GetRangeMax(&maximum);
  }
  p.SetRange(minimum, maximum);
  // The record value is signed and the bound unsigned; compare them exactly.
  const int32_t value = dimension.field.Read(s);
  if (static_cast<int64_t>(value) > static_cast<int64_t>(maximum)) {
    dimension.field.Write(s, FromHost(maximum));
  }
  return ToHost(dimension.field.Read(s));
}

// `stored` runs after a value read from the property has been stored: what follows
// from a size the user or a preset chose, never from pushing the record into the
// property (that would overwrite choices made after the size).
template <typename Stored>
uint32_t SyncFrameDimension(const FrameDimension& dimension, IVProperty* property, uint32_t flags,
                            const MPEG2SyncContext* context, Stored&& stored) {
  return Synchronize<LongAccess>(
      property, flags, context,
      [&dimension](CVLongProperty& p, const MPEG2SyncContext& c) {
        return FitFrameDimension(dimension, p, c);
      },
      [&dimension, &stored](uint32_t value, const MPEG2SyncContext& c) {
        dimension.field.Write(*c.settings, FromHost(value));
        stored(c);
      });
}

// Frames taller than standard definition are high definition: Rec. 709 colour and a
// sequence display extension that shows the whole frame.
void ApplyHighDefinitionDisplay(MPEG2VideoSettings& s) {
  constexpr int32_t kRec709 = 1;
  if (s.verticalSize <= 576) return;
  s.colorPrimaries = kRec709;
  s.transferCharacteristics = kRec709;
  s.matrixCoefficients = kRec709;
  s.displayHorizontalSize = s.horizontalSize;
  s.displayVerticalSize = s.verticalSize;
  s.writeSDE = 1;
}

// ---- Field order --------------------------------------------------------------

struct FieldOrderRow {
  uint32_t selection;
  bool progressive;
  std::optional<int32_t> topFieldFirst;  // nullopt: unchanged
};

constexpr FieldOrderRow kFieldOrderRows[] = {
    {0, true, std::nullopt},
    {1, false, 1},
    {2, false, 0},
};

}  // namespace

// ---- Pure helpers -----------------------------------------------------------------

uint8_t FrameRateCodeFromTicks(int64_t ticksPerFrame) {
  for (const FrameRateChoice& choice : kFrameRateChoices) {
    if (choice.rate.GetTicksPerFrame() == ticksPerFrame) return choice.code;
  }
  return kFrameRate2997;
}

int64_t TicksFromFrameRateCode(uint32_t frameRateCode) {
  for (const FrameRateChoice& choice : kFrameRateChoices) {
    if (choice.code == frameRateCode) return choice.rate.GetTicksPerFrame();
  }
  return lumomediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame();
}

double ComputePixelAspectRatio(uint32_t width, uint32_t height, int32_t aspectCode) {
  const auto* aspect =
      std::find_if(std::begin(kDisplayAspects), std::end(kDisplayAspects),
                   [aspectCode](const DisplayAspect& a) { return a.code == aspectCode; });
  // Square pixels, and any code without a display aspect.
  if (aspect == std::end(kDisplayAspects)) return 1.0;
  if (width == 720) {
    if ((height == 480 || height == 486) && aspect->pixelAt480Lines)
      return *aspect->pixelAt480Lines;
    if (height == 576 && aspect->pixelAt576Lines) return *aspect->pixelAt576Lines;
  }
  return static_cast<double>(height) * aspect->ratio / static_cast<double>(width);
}

void ComposePixelAspectLabel(VUString& label, Quorvel::IVStringService* strings, const char* key,
                             double number) {
  // The host's placeholder rules, composed in one buffer: an argument stops at its
  // first zero unit, and the label keeps at most 1023 units as a 1024-unit buffer would.
  constexpr std::size_t kLongestLabel = 1023;
  const VUString name = strings != nullptr ? strings->GetString(key) : VUString();
  const std::u16string_view nameText(name.data(), UnitsBeforeZero(name));
  char digits[400];
  const std::string_view numberText = FormatRatio(number, digits);

  char16_t buffer[kLongestLabel];
  std::size_t length = 0;
  const auto room = [&length](std::size_t count) {
    return std::min(count, kLongestLabel - length);
  };
  const auto appendAscii = [&](const char* text, std::size_t count) {
    count = room(count);
    for (std::size_t i = 0; i < count; ++i) buffer[length + i] = static_cast<char16_t>(text[i]);
    length += count;
  };
  for (const char* t = kPixelAspectLabelTemplate; *t != '\0'; ++t) {
    if (t[0] == '^' && t[1] == '1') {
      const std::size_t count = room(nameText.size());
      std::memcpy(buffer + length, nameText.data(), count * sizeof(char16_t));
      length += count;
      ++t;
    } else if (t[0] == '^' && t[1] == '2') {
      appendAscii(numberText.data(), numberText.size());
      ++t;
    } else {
      appendAscii(t, 1);
    }
  }
  label.assign(buffer, length);
}

VUString ComposePixelAspectLabel(Quorvel::IVStringService* strings, const char* key,
                                 double number) {
  VUString label;
  ComposePixelAspectLabel(label, strings, key, number);
  return label;
}

int32_t SaturatingLevel(double value) {
  const double rounded = value + 0.5;
  if (std::isnan(rounded)) return 0;
  // Truncation toward zero must land inside int32: (-2^31 - 1, 2^31).
  if (rounded >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (rounded <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

// ---- Synchronizers ----------------------------------------------------------------

uint32_t SyncQuality(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<FloatAccess>(
      property, flags, context,
      [](Quorvel::CVFloatProperty&, const MPEG2SyncContext& c) {
        return QualityFor(*c.qualityMode, *c.qualityLevel);
      },
      [](double value, const MPEG2SyncContext& c) {
        LevelForQuality(value, *c.qualityMode, *c.qualityLevel);
      });
}

uint32_t SyncTVStandard(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty&, const MPEG2SyncContext& c) { return *c.tvStandard; },
      [](uint32_t value, const MPEG2SyncContext& c) { *c.tvStandard = value; });
}

uint32_t SyncLevel(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        // A profile outside the table offers no level; the selection is still tried.
        ChoiceList<std::size(kLevelChoices)> list(p, c, MemoizedList::kLevel, ToHost(s.profile));
        for (int32_t level : LevelsFor(s.profile)) {
          if (const ChoiceText* choice = FindChoice(kLevelChoices, ToHost(level))) {
            list.Add(*choice);
          }
        }
        list.Finish();
        return ToHost(s.level);
      },
      [](uint32_t value, const MPEG2SyncContext& c) { c.settings->level = FromHost(value); });
}

uint32_t SyncFrameWidth(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncFrameDimension(kFrameWidth, property, flags, context, [](const MPEG2SyncContext&) {});
}

uint32_t SyncFrameHeight(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncFrameDimension(kFrameHeight, property, flags, context, [](const MPEG2SyncContext& c) {
    ApplyHighDefinitionDisplay(*c.settings);
  });
}

uint32_t SyncFrameRate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<Enum64Access>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        const FrameRateSet offered = OfferedFrameRates(s);
        ChoiceList<std::size(kFrameRateChoices), uint64_t> list(p, c, MemoizedList::kFrameRate,
                                                                offered.to_ullong());
        for (const FrameRateChoice& choice : kFrameRateChoices) {
          if (FrameRateOffered(offered, choice)) {
            list.Add(static_cast<uint64_t>(choice.rate.GetTicksPerFrame()), choice.key);
          }
        }
        list.DependOn(editorTextsHanded.load(std::memory_order_relaxed));
        list.Finish();
        return static_cast<uint64_t>(TicksFromFrameRateCode(ToHost(s.frameRateCode)));
      },
      [](uint64_t ticks, const MPEG2SyncContext& c) {
        c.settings->frameRateCode = FrameRateCodeFromTicks(static_cast<int64_t>(ticks));
      },
      static_cast<uint64_t>(lumomediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame()));
}

uint32_t SyncDisplayFormat(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        MPEG2VideoSettings& s = *c.settings;
        // Drop-frame time code exists only at 29.97 fps.
        if (s.frameRateCode != kFrameRate2997) s.dropFrame = 0;
        p.SetFlags(kFlagsNotApplicable);
        return ToHost(s.dropFrame);
      },
      [](uint32_t value, const MPEG2SyncContext& c) { c.settings->dropFrame = FromHost(value); });
}

uint32_t SyncFieldOrder(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        // Pulldown and rates above 30 fps are coded as progressive frames only.
        const bool progressiveOnly =
            s.pulldown != kPulldownNone || !IsInterlacedRate(s.frameRateCode);
        ChoiceList<std::size(kFieldOrderChoices)> list(p, c, MemoizedList::kFieldOrder,
                                                       progressiveOnly);
        if (progressiveOnly) {
          list.Add(kFieldOrderChoices[0]);
        } else {
          list.Add(kFieldOrderChoices);
        }
        list.Finish();
        if (s.progressiveFrame != 0) return 0u;
        return s.topFieldFirst != 0 ? 1u : 2u;
      },
      [](uint32_t selection, const MPEG2SyncContext& c) {
        MPEG2VideoSettings& s = *c.settings;
        const auto* row =
            std::find_if(std::begin(kFieldOrderRows), std::end(kFieldOrderRows),
                         [selection](const FieldOrderRow& r) { return r.selection == selection; });
        if (row != std::end(kFieldOrderRows)) {
          // Progressive frames had frame DCT only; interlaced ones start again from the
          // field/frame choice every record starts with, as after a load of the preset.
          if (!row->progressive && s.progressiveFrame != 0) {
            for (const FramePredDCTField& dct : kFramePredDCTFields) {
              dct.field.Write(s, static_cast<int32_t>(kFramePredDCTChoices[0].id));
            }
          }
          s.progressiveFrame = row->progressive ? 1 : 0;
          if (!row->progressive) s.progressiveSequence = 0;
          if (row->topFieldFirst) s.topFieldFirst = *row->topFieldFirst;
          ApplyProgressiveRule(s);
        }
        ApplyFrameDCTRule(s);
      });
}

uint32_t SyncPixelAspectRatio(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        p.RemoveAllEnumStrings();
        // One buffer serves the four labels; the property keeps copies. (Not one per
        // thread: a thread-local with a destructor would pin the module in memory.)
        VUString label;
        label.reserve(kLabelCapacity);
        for (const ChoiceText& choice : kPixelAspectChoices) {
          double number = 1.0;
          if (choice.id == kAspect221x1) {
            number = s.verticalSize * 2.21 / s.horizontalSize;
          } else if (choice.id != kAspectSquare) {
            number = ComputePixelAspectRatio(ToHost(s.horizontalSize), ToHost(s.verticalSize),
                                             FromHost(choice.id));
          }
          ComposePixelAspectLabel(label, c.stringService, choice.key, number);
          p.AddEnumString(label, choice.id);
        }
        return ToHost(s.aspectRatio);
      },
      [](uint32_t value, const MPEG2SyncContext& c) { c.settings->aspectRatio = FromHost(value); });
}

}  // namespace mpeg2codec
