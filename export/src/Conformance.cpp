// CheckConformance: the limits a stream's profile and level put on it, read from its
// own headers, and a model of the decoder's buffer fed at the declared rate.

#include "Conformance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>

#include "HeaderPass.h"
#include "mpeg2export/DeliveryLimits.h"

namespace mpeg2export {
namespace {

// ---- What the stream declares ------------------------------------------------------

// Profile and level as profile_and_level_indication codes them; the 4:2:2 profile,
// which sits behind the escape bit, gets a number of its own.
enum class Profile { kHigh = 1, kSpatial = 2, kSNR = 3, kMain = 4, kSimple = 5, k422 = 0x80 };
enum class Level { kHigh = 4, kHigh1440 = 6, kMain = 8, kLow = 10 };

struct ProfileRow {
  Profile profile;
  const char* name;
  bool allows422;  // 4:2:2 chroma besides 4:2:0
  int maxDCBits;   // intra_dc_precision, in bits
  bool allowsB;
};

constexpr ProfileRow kProfiles[] = {
    {Profile::kHigh, "High", true, 11, true},
    {Profile::kSpatial, "Spatially scalable", false, 10, true},
    {Profile::kSNR, "SNR scalable", false, 10, true},
    {Profile::kMain, "Main", false, 10, true},
    {Profile::kSimple, "Simple", false, 10, false},
    {Profile::k422, "4:2:2", true, 11, true},
};

struct LevelRow {
  Level level;
  const char* name;
};

constexpr LevelRow kLevels[] = {{Level::kHigh, "High"},
                                {Level::kHigh1440, "High 1440"},
                                {Level::kMain, "Main"},
                                {Level::kLow, "Low"}};

// One row per profile-and-level pair that exists. The High profile allows a higher
// luma sample rate when the chroma is 4:2:2; the 4:2:2 profile at Main level allows
// 608 lines only up to 25 frames per second, 512 above.
struct LimitRow {
  Profile profile;
  Level level;
  int64_t maxWidth;
  int64_t maxHeight;
  int64_t maxHeightAbove25;  // 0: maxHeight at every rate
  int64_t maxFramesPerSecond;
  int64_t lumaSamplesPerSecond;
  int64_t lumaSamplesPerSecond422;  // 0: the same as 4:2:0
  int64_t bitsPerSecond;
  int64_t vbvBits;
};

constexpr LimitRow kLimits[] = {
    {Profile::kHigh, Level::kHigh, 1920, 1152, 0, 60, 62668800, 83558400, 100000000, 12222464},
    {Profile::kHigh, Level::kHigh1440, 1440, 1152, 0, 60, 47001600, 62668800, 80000000, 9781248},
    {Profile::kHigh, Level::kMain, 720, 576, 0, 30, 11059200, 14745600, 20000000, 2441216},
    {Profile::kSpatial, Level::kHigh1440, 1440, 1152, 0, 60, 47001600, 0, 60000000, 7340032},
    {Profile::kSNR, Level::kMain, 720, 576, 0, 30, 10368000, 0, 15000000, 1835008},
    {Profile::kSNR, Level::kLow, 352, 288, 0, 30, 3041280, 0, 4000000, 475136},
    {Profile::kMain, Level::kHigh, 1920, 1152, 0, 60, 62668800, 0, 80000000, 9781248},
    {Profile::kMain, Level::kHigh1440, 1440, 1152, 0, 60, 47001600, 0, 60000000, 7340032},
    {Profile::kMain, Level::kMain, 720, 576, 0, 30, 10368000, 0, 15000000, 1835008},
    {Profile::kMain, Level::kLow, 352, 288, 0, 30, 3041280, 0, 4000000, 475136},
    {Profile::kSimple, Level::kMain, 720, 576, 0, 30, 10368000, 0, 15000000, 1835008},
    {Profile::k422, Level::kHigh, 1920, 1088, 0, 60, 62668800, 0, 300000000, 47185920},
    {Profile::k422, Level::kMain, 720, 608, 512, 30, 11059200, 0, 50000000, 9437184},
};

const ProfileRow* ProfileOf(Profile p) {
  for (const ProfileRow& row : kProfiles) {
    if (row.profile == p) return &row;
  }
  return nullptr;
}

const char* LevelName(Level l) {
  for (const LevelRow& row : kLevels) {
    if (row.level == l) return row.name;
  }
  return nullptr;
}

const LimitRow* LimitsOf(Profile p, Level l) {
  for (const LimitRow& row : kLimits) {
    if (row.profile == p && row.level == l) return &row;
  }
  return nullptr;
}

struct Declared {
  std::optional<Profile> profile;
  std::optional<Level> level;
  int64_t indication = -1;
};

Declared Decode(int64_t pli) {
  Declared d;
  d.indication = pli;
  if ((pli & 0x80) != 0) {
    if (pli == 0x85) d = {Profile::k422, Level::kMain, pli};
    if (pli == 0x82) d = {Profile::k422, Level::kHigh, pli};
    return d;
  }
  const auto profile = static_cast<Profile>((pli >> 4) & 7);
  const auto level = static_cast<Level>(pli & 15);
  if (ProfileOf(profile) != nullptr) d.profile = profile;
  if (LevelName(level) != nullptr) d.level = level;
  return d;
}

// ---- Numbers as people read them ---------------------------------------------------

std::string Rate(int64_t num, int64_t den) {
  if (den == 1) return std::to_string(num);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(num) / static_cast<double>(den));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string ChromaName(int64_t code) {
  switch (code) {
    case 1:
      return "4:2:0";
    case 2:
      return "4:2:2";
    case 3:
      return "4:4:4";
    default:
      return "reserved " + std::to_string(code);
  }
}

int64_t Largest(const std::vector<int64_t>& values) {
  return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// The largest value of a field split into a base and a high-order extension.
int64_t LargestExtended(const StreamFacts& f, const char* baseSection, const char* base,
                        const char* extension, int shift) {
  const std::vector<int64_t>& low = f.Values(baseSection, base);
  const std::vector<int64_t>& high = f.Values("Sequence Extension", extension);
  int64_t largest = -1;
  for (size_t i = 0; i < low.size(); ++i) {
    largest = std::max(largest, low[i] | ((i < high.size() ? high[i] : 0) << shift));
  }
  return largest;
}

// frame_rate_code with the sequence extension's frame_rate_extension_n and _d.
bool FrameRate(const StreamFacts& f, int64_t* num, int64_t* den) {
  static constexpr std::array<std::array<int64_t, 2>, 9> kCodes = {{{0, 1},
                                                                    {24000, 1001},
                                                                    {24, 1},
                                                                    {25, 1},
                                                                    {30000, 1001},
                                                                    {30, 1},
                                                                    {50, 1},
                                                                    {60000, 1001},
                                                                    {60, 1}}};
  const int64_t code = Largest(f.Values("Sequence Header", "frame_rate_code"));
  if (code < 1 || code > 8) return false;
  const int64_t n =
      std::max<int64_t>(0, Largest(f.Values("Sequence Extension", "frame_rate_extension_n")));
  const int64_t d =
      std::max<int64_t>(0, Largest(f.Values("Sequence Extension", "frame_rate_extension_d")));
  *num = kCodes[static_cast<size_t>(code)][0] * (n + 1);
  *den = kCodes[static_cast<size_t>(code)][1] * (d + 1);
  const int64_t g = std::gcd(*num, *den);
  *num /= g;
  *den /= g;
  return true;
}

// ---- The checks --------------------------------------------------------------------

CheckLine Ok(const char* name, std::string detail) {
  return {name, Outcome::kPass, "ok", std::move(detail)};
}
CheckLine Broken(const char* name, std::string detail) {
  return {name, Outcome::kFail, "FAIL", std::move(detail)};
}
CheckLine Unchecked(const char* name, std::string why) {
  return {name, Outcome::kNotChecked, "not checked", std::move(why)};
}

// "at High level" when every profile at that level has the same limit, else "for
// Main profile at High level": the message names what the limit depends on.
template <typename Value>
std::string Where(const LimitRow& limits, Value (*of)(const LimitRow&)) {
  bool levelWide = true;
  for (const LimitRow& row : kLimits) {
    if (row.level == limits.level && of(row) != of(limits)) levelWide = false;
  }
  const std::string level = std::string(LevelName(limits.level)) + " level";
  return levelWide ? "at " + level
                   : "for " + std::string(ProfileOf(limits.profile)->name) + " profile at " + level;
}

// A number against its ceiling: "124 291 708 > 62 668 800 allowed at High level".
CheckLine AtMost(const char* name, int64_t value, int64_t limit, const std::string& unit,
                 const std::string& where) {
  const std::string shown = Grouped(value) + unit;
  if (value > limit) return Broken(name, shown + " > " + Grouped(limit) + " allowed " + where);
  return Ok(name, shown + " (at most " + Grouped(limit) + ")");
}

struct StreamValues {
  int64_t width = -1;
  int64_t height = -1;
  bool haveRate = false;
  int64_t rateNum = 0;
  int64_t rateDen = 1;
  int64_t rateExtensionN = 0;
  int64_t rateExtensionD = 0;
  int64_t bitsPerSecond = -1;
  int64_t vbvBits = -1;
  int64_t chroma = -1;
  int64_t dcBits = -1;
  bool progressive = false;
};

StreamValues Read(const StreamFacts& f) {
  StreamValues v;
  v.width = LargestExtended(f, "Sequence Header", "horizontal_size_value",
                            "horizontal_size_extension", 12);
  v.height =
      LargestExtended(f, "Sequence Header", "vertical_size_value", "vertical_size_extension", 12);
  v.haveRate = FrameRate(f, &v.rateNum, &v.rateDen);
  v.rateExtensionN =
      std::max<int64_t>(0, Largest(f.Values("Sequence Extension", "frame_rate_extension_n")));
  v.rateExtensionD =
      std::max<int64_t>(0, Largest(f.Values("Sequence Extension", "frame_rate_extension_d")));
  const int64_t rate =
      LargestExtended(f, "Sequence Header", "bit_rate_value", "bit_rate_extension", 18);
  v.bitsPerSecond = rate < 0 ? -1 : rate * 400;
  const int64_t vbv = LargestExtended(f, "Sequence Header", "vbv_buffer_size_value",
                                      "vbv_buffer_size_extension", 10);
  v.vbvBits = vbv < 0 ? -1 : vbv * 16384;
  v.chroma = Largest(f.Values("Sequence Extension", "chroma_format"));
  const int64_t dc = Largest(f.Values("Picture Coding Extension", "intra_dc_precision"));
  v.dcBits = dc < 0 ? -1 : 8 + dc;
  v.progressive = Largest(f.Values("Sequence Extension", "progressive_sequence")) == 1;
  return v;
}

std::vector<CheckLine> LimitLines(const StreamValues& v, const ProfileRow& profile,
                                  const LimitRow& limits) {
  std::vector<CheckLine> lines;
  const bool above25 = v.haveRate && v.rateNum > 25 * v.rateDen;
  const int64_t maxHeight =
      limits.maxHeightAbove25 != 0 && above25 ? limits.maxHeightAbove25 : limits.maxHeight;
  const std::string size = std::to_string(v.width) + " x " + std::to_string(v.height);
  const std::string ceiling = std::to_string(limits.maxWidth) + " x " + std::to_string(maxHeight);
  const std::string level = "at " + std::string(LevelName(limits.level)) + " level";
  if (v.width < 0 || v.height < 0) {
    lines.push_back(Unchecked("frame size", "no sequence header"));
  } else if (v.width > limits.maxWidth || v.height > maxHeight) {
    lines.push_back(Broken("frame size", size + " > " + ceiling + " allowed " +
                                             Where<int64_t>(limits, [](const LimitRow& r) {
                                               return r.maxWidth * 100000 + r.maxHeight;
                                             })));
  } else {
    lines.push_back(Ok("frame size", size + " (at most " + ceiling + ")"));
  }

  if (!v.haveRate) {
    lines.push_back(Broken("frame rate", "frame_rate_code is not one of 1 to 8"));
    lines.push_back(Unchecked("luma sample rate", "no frame rate"));
  } else {
    const std::string fps = Rate(v.rateNum, v.rateDen) + " fps";
    if (v.rateExtensionN != 0 || v.rateExtensionD != 0) {
      // The profiles allow only the rates frame_rate_code names by itself.
      lines.push_back(
          Broken("frame rate", "frame_rate_extension_n " + std::to_string(v.rateExtensionN) +
                                   ", _d " + std::to_string(v.rateExtensionD) + " make " + fps +
                                   "; both must be 0" + " in " + profile.name + " profile"));
    } else if (v.rateNum > limits.maxFramesPerSecond * v.rateDen) {
      lines.push_back(Broken("frame rate", fps + " > " + std::to_string(limits.maxFramesPerSecond) +
                                               " allowed " + level));
    } else {
      lines.push_back(
          Ok("frame rate", fps + " (at most " + std::to_string(limits.maxFramesPerSecond) + ")"));
    }
    const bool is422 = v.chroma == 2 && limits.lumaSamplesPerSecond422 != 0;
    const int64_t lumaLimit = is422 ? limits.lumaSamplesPerSecond422 : limits.lumaSamplesPerSecond;
    const int64_t luma = v.width < 0 || v.height < 0
                             ? 0
                             : (v.width * v.height * v.rateNum + v.rateDen / 2) / v.rateDen;
    lines.push_back(AtMost(
        "luma sample rate", luma, lumaLimit, "",
        limits.lumaSamplesPerSecond422 != 0
            ? "for " + std::string(profile.name) + " profile " + (is422 ? "4:2:2" : "4:2:0") + " " +
                  level
            : Where<int64_t>(limits, [](const LimitRow& r) { return r.lumaSamplesPerSecond; })));
  }

  if (v.bitsPerSecond < 0) {
    lines.push_back(Unchecked("bit rate", "no sequence header"));
  } else {
    lines.push_back(
        AtMost("bit rate", v.bitsPerSecond, limits.bitsPerSecond, " bit/s",
               Where<int64_t>(limits, [](const LimitRow& r) { return r.bitsPerSecond; })));
  }
  if (v.vbvBits < 0) {
    lines.push_back(Unchecked("VBV buffer size", "no sequence header"));
  } else {
    lines.push_back(AtMost("VBV buffer size", v.vbvBits, limits.vbvBits, " bits",
                           Where<int64_t>(limits, [](const LimitRow& r) { return r.vbvBits; })));
  }
  return lines;
}

std::vector<CheckLine> ProfileLines(const StreamValues& v, const ProfileRow& profile,
                                    const std::vector<PictureFacts>& pictures) {
  std::vector<CheckLine> lines;
  const std::string in = " in " + std::string(profile.name) + " profile";
  if (v.chroma < 0) {
    lines.push_back(Unchecked("chroma format", "no sequence extension"));
  } else if (v.chroma == 1 || (v.chroma == 2 && profile.allows422)) {
    lines.push_back(Ok("chroma format", ChromaName(v.chroma)));
  } else {
    lines.push_back(Broken("chroma format", ChromaName(v.chroma) + " chroma is not allowed" + in +
                                                (profile.allows422 ? "" : " (4:2:0 only)")));
  }
  if (v.dcBits < 0) {
    lines.push_back(Unchecked("intra DC precision", "no picture coding extension"));
  } else if (v.dcBits > profile.maxDCBits) {
    lines.push_back(Broken("intra DC precision", std::to_string(v.dcBits) + " bits > " +
                                                     std::to_string(profile.maxDCBits) +
                                                     " allowed" + in));
  } else {
    lines.push_back(Ok("intra DC precision", std::to_string(v.dcBits) + " bits (at most " +
                                                 std::to_string(profile.maxDCBits) + ")"));
  }
  const auto bPictures = std::count_if(pictures.begin(), pictures.end(),
                                       [](const PictureFacts& p) { return p.type == 'B'; });
  if (!profile.allowsB) {
    if (bPictures > 0) {
      lines.push_back(
          Broken("B pictures", std::to_string(bPictures) + " B pictures; none allowed" + in));
    } else {
      lines.push_back(Ok("B pictures", "none"));
    }
  }
  return lines;
}

// The decoder's buffer (VBV), fed at the declared bit rate. With vbv_delay set
// (constant rate) the first picture leaves the buffer after its vbv_delay and the
// buffer must never hold more than its size; with vbv_delay 0xFFFF (variable
// rate) the buffer stops filling when full and decoding starts when it first is.
// Either way every picture must be whole in the buffer when its time comes.
CheckLine BufferModel(const StreamValues& v, const std::vector<PictureFacts>& pictures) {
  constexpr const char* kName = "decoder buffer";
  if (pictures.empty()) return Unchecked(kName, "no pictures");
  if (v.bitsPerSecond <= 0 || v.vbvBits <= 0 || !v.haveRate) {
    return Unchecked(kName, "no bit rate, buffer size or frame rate declared");
  }
  for (const PictureFacts& p : pictures) {
    if (p.bytes < 0) return Unchecked(kName, "the picture sizes are unknown");
  }
  const double rate = static_cast<double>(v.bitsPerSecond);
  const double size = static_cast<double>(v.vbvBits);
  const double framePeriod = static_cast<double>(v.rateDen) / static_cast<double>(v.rateNum);
  double left = 0;  // bits of the stream not yet in the buffer
  for (const PictureFacts& p : pictures) left += static_cast<double>(p.bytes) * 8;

  const bool constantRate = pictures.front().vbvDelay != 0xFFFF;
  double held = constantRate
                    ? std::min(left, rate * static_cast<double>(pictures.front().vbvDelay) / 90000)
                    : std::min(left, size);
  left -= held;
  int underflows = 0;
  int overflows = 0;
  std::string first;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const PictureFacts& p = pictures[i];
    const double bits = static_cast<double>(p.bytes) * 8;
    // A bit of slack for the vbv_delay being counted from the picture start code.
    constexpr double kSlack = 64;
    if (held > size + kSlack) {
      if (overflows++ == 0 && first.empty()) {
        first = "overflow at picture " + std::to_string(i) + ": " + Grouped(std::llround(held)) +
                " bits held";
      }
    }
    if (bits > held + kSlack) {
      if (underflows++ == 0 && first.empty()) {
        first = "underflow at picture " + std::to_string(i) + ": " + Grouped(std::llround(bits)) +
                " bits needed, " + Grouped(std::llround(held)) + " held";
      }
      held = 0;
    } else {
      held = std::max(0.0, held - bits);
    }
    const double periods = PeriodsShown(p.repeatFirstField, p.topFieldFirst, v.progressive);
    const double in = std::min(left, rate * framePeriod * periods);
    const double room = constantRate ? in : std::min(in, std::max(0.0, size - held));
    held += room;
    left -= room;
  }
  const std::string how = Grouped(v.bitsPerSecond) + " bit/s " +
                          (constantRate ? "constant" : "until full") + ", " + Grouped(v.vbvBits) +
                          " bits";
  const std::string count = " of " + std::to_string(pictures.size());
  if (underflows == 0 && overflows == 0) {
    return Ok(kName, std::to_string(pictures.size()) + count + " fit, " + how);
  }
  std::string what;
  if (underflows > 0) what = "underflow in " + std::to_string(underflows) + count;
  if (overflows > 0) {
    what += (what.empty() ? "" : ", ") + std::string("overflow in ") + std::to_string(overflows) +
            count;
  }
  return Broken(kName, what + " pictures, first " + first + " (" + how + ")");
}

// At a constant rate each picture's vbv_delay follows from the one before: the
// time between their decodings less the time their bytes take to arrive. A stream
// whose delays do not follow is not fed at the rate it declares.
std::optional<CheckLine> DelayLine(const StreamValues& v, const std::vector<PictureFacts>& pictures,
                                   const std::vector<int64_t>& positions) {
  constexpr const char* kName = "vbv_delay";
  if (pictures.empty() || pictures.front().vbvDelay == 0xFFFF) return std::nullopt;
  if (positions.size() != pictures.size()) return std::nullopt;
  if (v.bitsPerSecond <= 0 || !v.haveRate) {
    return Unchecked(kName, "no bit rate or frame rate declared");
  }
  // Rounding to whole ticks, and the rate's own rounding to 400 bit/s.
  constexpr double kToleranceTicks = 3;
  const double rate = static_cast<double>(v.bitsPerSecond);
  const double framePeriod = static_cast<double>(v.rateDen) / static_cast<double>(v.rateNum);
  double decodedAfter = 0;  // seconds from the first picture's decoding
  for (size_t i = 0; i < pictures.size(); ++i) {
    const PictureFacts& p = pictures[i];
    const double travel = 8.0 * static_cast<double>(positions[i] - positions[0]) / rate;
    const double expected =
        static_cast<double>(pictures.front().vbvDelay) + (decodedAfter - travel) * 90000;
    if (p.vbvDelay == 0xFFFF ||
        std::abs(static_cast<double>(p.vbvDelay) - expected) > kToleranceTicks) {
      return Broken(
          kName, "picture " + std::to_string(i + 1) + " says " +
                     (p.vbvDelay == 0xFFFF ? std::string("0xFFFF") : std::to_string(p.vbvDelay)) +
                     ", a constant " + Grouped(v.bitsPerSecond) + " bit/s gives " +
                     std::to_string(std::llround(expected)));
    }
    const double periods = PeriodsShown(p.repeatFirstField, p.topFieldFirst, v.progressive);
    decodedAfter += framePeriod * periods;
  }
  return Ok(kName, "each of " + std::to_string(pictures.size()) + " pictures at a constant " +
                       Grouped(v.bitsPerSecond) + " bit/s");
}

// Whether the stream holds together: every picture decodes, its slices cover every
// macroblock row, it opens where a decoder can start, and nothing follows its last
// picture that is not a stream. Facts not read from a file know none of it.
std::vector<CheckLine> IntegrityLines(const StreamFacts& f,
                                      const std::vector<PictureFacts>& pictures) {
  std::vector<CheckLine> lines;
  const StreamIntegrity& in = f.integrity;
  if (!in.read) return lines;
  const std::string count = std::to_string(pictures.size()) + " pictures";
  if (!in.decoded) {
    lines.push_back(Unchecked("pictures decode", "libavcodec has no MPEG-2 decoder"));
  } else if (in.decodeErrors > 0) {
    lines.push_back(Broken("pictures decode", std::to_string(in.decodeErrors) + " errors in " +
                                                  count + ", first in " + in.firstDecodeError));
  } else {
    lines.push_back(Ok("pictures decode", count + " without an error"));
  }
  if (!in.missingRows.empty()) {
    lines.push_back(Broken("slices", in.missingRows));
  } else {
    lines.push_back(Ok("slices", "every macroblock row of every picture"));
  }

  // A decoder starts at an I picture, and the B pictures shown before it need the
  // GOP before, unless the GOP says it needs none (closed) or that they are lost
  // (broken_link).
  const std::vector<int64_t>& closed = f.Values("Group of Pictures Header", "closed_gop");
  const std::vector<int64_t>& broken = f.Values("Group of Pictures Header", "broken_link");
  if (pictures.empty()) {
    lines.push_back(Broken("stream start", "no picture"));
  } else if (pictures.front().type != 'I') {
    lines.push_back(Broken("stream start", std::string("opens with a ") + pictures.front().type +
                                               " picture: a decoder cannot start before an I "
                                               "picture"));
  } else {
    const bool marked =
        (!closed.empty() && closed.front() != 0) || (!broken.empty() && broken.front() != 0);
    const auto leading =
        std::count_if(pictures.begin(), pictures.end(), [&](const PictureFacts& p) {
          return p.gop == pictures.front().gop &&
                 p.temporalReference < pictures.front().temporalReference;
        });
    if (leading > 0 && !marked) {
      lines.push_back(Broken("stream start", std::to_string(leading) +
                                                 " pictures shown before the first I picture need "
                                                 "a GOP before it; the first GOP is neither closed "
                                                 "nor marked broken"));
    } else {
      lines.push_back(Ok("stream start", closed.empty() ? "I picture"
                                         : marked       ? "I picture in a closed GOP"
                                                        : "I picture first in its GOP"));
    }
  }
  const std::string& packs = f.packLayer.broken;
  if (!packs.empty() || !in.brokenOff.empty()) {
    lines.push_back(Broken("stream end", packs.empty()          ? in.brokenOff
                                         : in.brokenOff.empty() ? packs
                                                                : packs + "; " + in.brokenOff));
  } else {
    lines.push_back(Ok("stream end", "nothing after picture " + std::to_string(pictures.size()) +
                                         " but the stream's own codes" +
                                         (f.packLayer.walked ? ", packs to the file's end" : "")));
  }
  return lines;
}

// A program stream's packs come no faster than the mux rate each declares, and no
// system header bounds the rate below what a pack declares.
CheckLine PackTimingLine(const PackLayerFacts& p) {
  constexpr const char* kName = "pack timing";
  if (p.packs < 2) {
    return Unchecked(kName, p.packs == 0 ? "no pack header" : "one pack; a rate needs two");
  }
  if (!p.overRate.empty()) return Broken(kName, p.overRate);
  if (p.rateBound >= 0 && p.rateBound < p.muxRate) {
    return Broken(kName, "a system header bounds the rate at " + Grouped(p.rateBound) +
                             " bit/s, below the " + Grouped(p.muxRate) + " a pack declares");
  }
  return Ok(kName, std::to_string(p.packs) + " packs within " + Grouped(p.muxRate) +
                       " bit/s to a 90 kHz tick, at most " + Grouped(p.peakRate) +
                       " between two SCRs");
}

}  // namespace

std::string Grouped(int64_t value) { return GroupedDigits(value); }

std::vector<PictureFacts> PicturesOf(const StreamFacts& f) {
  const std::vector<int64_t>& types = f.Values("Picture Header", "picture_coding_type");
  const std::vector<int64_t>& references = f.Values("Picture Header", "temporal_reference");
  const std::vector<int64_t>& delays = f.Values("Picture Header", "vbv_delay");
  const std::vector<int64_t>& tff = f.Values("Picture Coding Extension", "top_field_first");
  const std::vector<int64_t>& rff = f.Values("Picture Coding Extension", "repeat_first_field");
  std::vector<PictureFacts> pictures(types.size());
  static constexpr char kTypes[] = "?IPBD";
  for (size_t i = 0; i < types.size(); ++i) {
    PictureFacts& p = pictures[i];
    p.type = types[i] >= 1 && types[i] <= 4 ? kTypes[types[i]] : '?';
    if (i < references.size()) p.temporalReference = references[i];
    if (i < delays.size()) p.vbvDelay = delays[i];
    if (i < tff.size()) p.topFieldFirst = tff[i] != 0;
    if (i < rff.size()) p.repeatFirstField = rff[i] != 0;
    if (f.pictureBytes.size() == types.size()) p.bytes = f.pictureBytes[i];
  }
  size_t next = 0;
  for (size_t gop = 0; gop < f.picturesPerGOP.size(); ++gop) {
    for (int k = 0; k < f.picturesPerGOP[gop] && next < pictures.size(); ++k) {
      pictures[next++].gop = static_cast<int>(gop);
    }
  }
  return pictures;
}

std::vector<size_t> DisplayOrder(const std::vector<PictureFacts>& pictures) {
  std::vector<size_t> order(pictures.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const PictureFacts& x = pictures[a];
    const PictureFacts& y = pictures[b];
    return x.gop != y.gop ? x.gop < y.gop : x.temporalReference < y.temporalReference;
  });
  return order;
}

std::vector<CheckLine> CheckConformance(const StreamFacts& facts, std::string* declared) {
  std::vector<CheckLine> lines;
  const std::vector<int64_t>& indications =
      facts.Values("Sequence Extension", "profile_and_level_indication");
  if (indications.empty()) {
    if (declared != nullptr) *declared = "no profile and level";
    lines.push_back(Broken("profile and level", "no sequence extension: not an MPEG-2 stream"));
    // The packs around the video keep their own timing, whatever the video is.
    if (facts.packLayer.walked) lines.push_back(PackTimingLine(facts.packLayer));
    for (CheckLine& line : IntegrityLines(facts, PicturesOf(facts))) {
      // MPEG-2 starts a slice on every macroblock row; MPEG-1 lets one run on.
      if (line.name == "slices") line = Unchecked("slices", "an MPEG-1 slice may span rows");
      lines.push_back(std::move(line));
    }
    return lines;
  }
  for (int64_t pli : indications) {
    if (pli != indications.front()) {
      lines.push_back(Broken("profile and level",
                             "profile_and_level_indication changes within "
                             "the stream"));
      break;
    }
  }
  const Declared d = Decode(indications.front());
  const ProfileRow* profile = d.profile ? ProfileOf(*d.profile) : nullptr;
  const char* levelName = d.level ? LevelName(*d.level) : nullptr;
  const std::string pair = (profile ? std::string(profile->name) + " profile"
                                    : "profile indication " + std::to_string(d.indication)) +
                           " at " +
                           (levelName ? std::string(levelName) + " level" : "an unknown level");
  if (declared != nullptr) *declared = pair;
  const LimitRow* limits = d.profile && d.level ? LimitsOf(*d.profile, *d.level) : nullptr;
  if (limits == nullptr) {
    lines.push_back(Broken("profile and level", pair + " is not a defined pair (indication " +
                                                    std::to_string(d.indication) + ")"));
  } else {
    lines.push_back(Ok("profile and level", pair));
  }

  const StreamValues v = Read(facts);
  const std::vector<PictureFacts> pictures = PicturesOf(facts);
  if (limits != nullptr) {
    for (CheckLine& line : LimitLines(v, *profile, *limits)) lines.push_back(std::move(line));
  } else {
    for (const char* name :
         {"frame size", "frame rate", "luma sample rate", "bit rate", "VBV buffer size"}) {
      lines.push_back(Unchecked(name, "no limits for an undefined profile and level"));
    }
  }
  if (profile != nullptr) {
    for (CheckLine& line : ProfileLines(v, *profile, pictures)) lines.push_back(std::move(line));
  } else {
    for (const char* name : {"chroma format", "intra DC precision"}) {
      lines.push_back(Unchecked(name, "no rules for an undefined profile"));
    }
  }
  lines.push_back(BufferModel(v, pictures));
  if (std::optional<CheckLine> delays = DelayLine(v, pictures, facts.picturePositions)) {
    lines.push_back(std::move(*delays));
  }
  if (facts.packLayer.walked) lines.push_back(PackTimingLine(facts.packLayer));
  for (CheckLine& line : IntegrityLines(facts, pictures)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace mpeg2export
