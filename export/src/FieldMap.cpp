#include "FieldMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>

namespace mpeg2export {
namespace {

using R = MPEG2VideoSettings;
using F = StreamFacts;

Judgement Carried() { return {}; }
Judgement NotUsed(std::string why) { return {Carriage::kNotUsed, std::move(why)}; }
Judgement CannotCarry(std::string why) { return {Carriage::kCannotCarry, std::move(why)}; }

std::string Num(int64_t v) { return std::to_string(v); }

// The distinct values of a list, in first-seen order: "720", or "0,1" when the
// stream changes its mind.
template <typename T>
std::string Distinct(const std::vector<T>& values, std::string (*text)(T)) {
  if (values.empty()) return "absent";
  std::vector<std::string> seen;
  for (const T& v : values) {
    std::string t = text(v);
    bool known = false;
    for (const std::string& s : seen) known = known || s == t;
    if (!known) seen.push_back(std::move(t));
  }
  std::string out;
  for (const std::string& s : seen) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::string Header(const F& f, const char* section, const char* field) {
  return Distinct<int64_t>(f.Values(section, field), Num);
}

// A value split by the syntax into a base field and a high-order extension.
std::vector<int64_t> Extended(const F& f, const char* baseSection, const char* base,
                              const char* extension, int shift) {
  const std::vector<int64_t>& low = f.Values(baseSection, base);
  const std::vector<int64_t>& high = f.Values("Sequence Extension", extension);
  std::vector<int64_t> out;
  for (size_t i = 0; i < low.size(); ++i) {
    out.push_back(low[i] | ((i < high.size() ? high[i] : 0) << shift));
  }
  return out;
}

std::string Named(std::string_view name) { return name.empty() ? "unknown" : std::string(name); }
std::string WithName(int64_t code, std::string_view name) {
  return Num(code) + " (" + Named(name) + ")";
}

// The stream carries the alias of Main as Main.
std::string_view ProfileName(int32_t code) {
  return mpeg2::NameOfCode(mpeg2::kProfileNames,
                           code == mpeg2::kProfileMainAlias ? mpeg2::kProfileMain : code);
}

std::string_view LevelName(int32_t code) { return mpeg2::NameOfCode(mpeg2::kLevelNames, code); }

// profile_and_level_indication as names. The 4:2:2 profile lives behind the
// escape bit, with 0x85 for Main level and 0x82 for High level.
std::string ProfileOfIndication(int64_t pli) {
  if ((pli & 0x80) != 0) return (pli == 0x85 || pli == 0x82) ? "4:2:2" : "escape " + Num(pli);
  static constexpr std::array<const char*, 8> kNames = {
      nullptr, "High", "Spatially scalable", "SNR scalable", "Main", "Simple", nullptr, nullptr};
  const char* name = kNames[(pli >> 4) & 7];
  return name != nullptr ? name : "reserved " + Num((pli >> 4) & 7);
}

std::string LevelOfIndication(int64_t pli) {
  if ((pli & 0x80) != 0) return pli == 0x85 ? "Main" : pli == 0x82 ? "High" : "escape " + Num(pli);
  const std::string_view name = LevelName(static_cast<int32_t>(pli & 15));
  return !name.empty() ? std::string(name) : "reserved " + Num(pli & 15);
}

// The level nibble the encoder writes; the 4:2:2 profile numbers its levels apart.
int LevelNibble(const R& r) {
  if (r.profile != mpeg2::kProfile422) return !LevelName(r.level).empty() ? r.level : -1;
  return r.level == mpeg2::kLevelMain ? 5 : r.level == mpeg2::kLevelHigh ? 2 : -1;
}

int FFmpegProfile(int32_t profile) {
  switch (profile) {
    case mpeg2::kProfileHigh:
      return 1;
    case mpeg2::kProfileMain:
    case mpeg2::kProfileMainAlias:
      return 4;
    case mpeg2::kProfileSimple:
      return 5;
    case mpeg2::kProfile422:
      return 0;
    default:
      return -99;
  }
}

std::string_view RateName(int32_t code) { return mpeg2::NameOfCode(mpeg2::kFrameRateNames, code); }

const mpeg2::CodeRatio* AspectOf(int32_t code) {
  for (const mpeg2::CodeRatio& row : mpeg2::kAspects) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

int64_t Rounded(double bitsPerSecond) { return std::llround(bitsPerSecond); }
// The sequence header counts the rate in units of 400 bit/s, rounded up.
std::string RateField(double bitsPerSecond) {
  return Num((Rounded(bitsPerSecond) + 399) / 400 * 400);
}
std::string BitsText(double bitsPerSecond) { return Num(Rounded(bitsPerSecond)) + " bit/s"; }
std::string ObservedRate(const F& f) {
  std::vector<int64_t> units =
      Extended(f, "Sequence Header", "bit_rate_value", "bit_rate_extension", 18);
  for (int64_t& v : units) v *= 400;
  return Distinct<int64_t>(units, Num);
}

bool IsCBR(const R& r) { return r.constantBitRate != 0; }
bool Progressive(const R& r) { return r.progressiveSequence != 0; }
// Every picture with frame prediction and frame DCT alone.
bool FrameDCTOnly(const R& r) {
  return r.framePredDCT423 == 1 && r.framePredDCT424 == 1 && r.framePredDCT425 == 1;
}
// libavcodec codes progressive frames, and pictures without field prediction and
// field DCT, only as a progressive sequence.
bool CodedProgressive(const R& r) {
  return Progressive(r) || r.progressiveFrame != 0 || FrameDCTOnly(r);
}
// Pictures the header pass marks as an interlaced sequence.
bool MarkedInterlaced(const R& r) { return CodedProgressive(r) && !Progressive(r); }
// An interlaced sequence counts its frame's macroblock rows in pairs (46 for 720
// lines); progressive frames coded as a progressive sequence have them one by one
// (45), so the frame is coded with the lines that make up the difference below it.
int PadLines(const R& r) {
  const int32_t h = r.verticalSize;
  if (!MarkedInterlaced(r) || h <= 0 || (h + 31) / 32 * 2 == (h + 15) / 16) return 0;
  return (h + 31) / 32 * 32 - h;
}

// Pulldown shows film frames at the video rate: the sequence header states the
// rate the fields are shown at, and the flags of each picture spread four film
// frames over five video frames.
bool FilmRate(int32_t code) {
  return code == mpeg2::kFrameRate23976 || code == mpeg2::kFrameRate24;
}
bool PulldownCarried(const R& r) {
  return r.pulldown != mpeg2::kPulldownNone && FilmRate(r.frameRateCode) && MarkedInterlaced(r) &&
         r.progressiveFrame != 0;
}
int32_t StreamRateCode(const R& r) {
  if (!PulldownCarried(r)) return r.frameRateCode;
  return r.frameRateCode == mpeg2::kFrameRate23976 ? mpeg2::kFrameRate2997 : mpeg2::kFrameRate30;
}

// A constant rate states each picture's delay in the buffer; a variable one, and a
// record that forces 0xFFFF, say 0xFFFF in every picture.
std::string ExpectedVBVDelay(const R& r) {
  const bool stated = r.forceVBVDelay == 0 && IsCBR(r) && Rounded(r.bitRate) > 0;
  return stated ? "vbv_delay set" : "vbv_delay 0xFFFF";
}

std::string ObservedVBVDelay(const F& f) {
  const std::vector<int64_t>& delays = f.Values("Picture Header", "vbv_delay");
  if (delays.empty()) return "absent";
  const bool all = std::all_of(delays.begin(), delays.end(), [](int64_t d) { return d == 0xFFFF; });
  return all ? "vbv_delay 0xFFFF" : "vbv_delay set";
}

std::string Sizes(const std::vector<int>& sizes) {
  std::string out;
  for (int s : sizes) {
    if (!out.empty()) out += ',';
    out += std::to_string(s);
  }
  return out.empty() ? "no GOP" : out;
}

int TotalPictures(const F& f) {
  return std::accumulate(f.picturesPerGOP.begin(), f.picturesPerGOP.end(), 0);
}

// Longest run from one I or P picture to the next, in display order.
std::string AnchorDistance(const F& f) {
  int longest = 0;
  int last = -1;
  for (int i = 0; i < static_cast<int>(f.pictureTypes.size()); ++i) {
    if (f.pictureTypes[i] == 'B') continue;
    if (last >= 0) longest = std::max(longest, i - last);
    last = i;
  }
  return last < 0 ? "no anchor picture" : longest == 0 ? "one anchor picture" : Num(longest);
}

std::string LaterGOPs(const F& f) {
  const std::vector<int64_t>& closed = f.Values("Group of Pictures Header", "closed_gop");
  if (closed.size() < 2) return "one GOP";
  const auto count = std::count(closed.begin() + 1, closed.end(), 1);
  if (count == static_cast<long>(closed.size()) - 1) return "every GOP closed";
  if (count == 0) return "later GOPs open";
  return Num(count) + " of " + Num(static_cast<int64_t>(closed.size()) - 1) + " later GOPs closed";
}

std::string Presence(bool present) { return present ? "present" : "absent"; }

// SVCD scan information: a user data block tagged 0x10 after each picture header.
std::string ScanInformation(const F& f) {
  constexpr int64_t kScanInformationTag = 0x10;
  const std::vector<int64_t>& tags = f.Values("User Data", "user_data[0]");
  const auto blocks = std::count(tags.begin(), tags.end(), kScanInformationTag);
  const auto pictures =
      static_cast<int64_t>(f.Values("Picture Header", "picture_coding_type").size());
  if (pictures > 0 && blocks == pictures) return "in every picture";
  return "in " + Num(blocks) + " of " + Num(pictures) + " pictures";
}

// The display sizes of the sequence display extension reach libavcodec as
// pan-scan side data on every picture.
Judgement DisplaySize(int32_t size) {
  if (size <= 0 || size > 16383) return CannotCarry(Num(size) + " is not a 14-bit display size");
  return Carried();
}

Judgement WhenSDE(const R& r, int32_t value, int32_t highest) {
  if (r.writeSDE == 0) return NotUsed("no sequence display extension");
  if (value < 0 || value > highest) return CannotCarry(Num(value) + " is out of range");
  return Carried();
}

Judgement ByFlag(bool set, const char* why) { return set ? CannotCarry(why) : NotUsed("off"); }

constexpr const char* kLibraryTuning = "the encoder library's own tuning; libavcodec has none";

constexpr FieldRow kFieldMap[] = {
    {"profile", "profile",
     [](const R& r) {
       return !ProfileName(r.profile).empty()
                  ? Carried()
                  : CannotCarry(Num(r.profile) + " is not a profile code");
     },
     [](const R& r, EncoderOptions& o) { o.profile = FFmpegProfile(r.profile); },
     [](const R& r, const F&) -> Expectation {
       return {WithName(r.profile, ProfileName(r.profile)), Named(ProfileName(r.profile))};
     },
     [](const F& f) {
       return Distinct<int64_t>(f.Values("Sequence Extension", "profile_and_level_indication"),
                                ProfileOfIndication);
     }},
    {"level", "level (4:2:2 profile: 5 Main, 2 High)",
     [](const R& r) {
       if (LevelNibble(r) >= 0) return Carried();
       return CannotCarry("level " + Num(r.level) + " does not exist for profile " +
                          Num(r.profile));
     },
     [](const R& r, EncoderOptions& o) { o.level = LevelNibble(r); },
     [](const R& r, const F&) -> Expectation {
       return {WithName(r.level, LevelName(r.level)), Named(LevelName(r.level))};
     },
     [](const F& f) {
       return Distinct<int64_t>(f.Values("Sequence Extension", "profile_and_level_indication"),
                                LevelOfIndication);
     }},
    {"horizontalSize", "width",
     [](const R& r) {
       return r.horizontalSize > 0 && r.horizontalSize <= 16383
                  ? Carried()
                  : CannotCarry(Num(r.horizontalSize) + " is not a frame width");
     },
     [](const R& r, EncoderOptions& o) { o.width = r.horizontalSize; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.horizontalSize), Num(r.horizontalSize)};
     },
     [](const F& f) {
       auto it = f.stream.find("width");
       return it == f.stream.end() ? std::string("absent") : it->second;
     }},
    {"verticalSize", "height",
     [](const R& r) {
       return r.verticalSize > 0 && r.verticalSize <= 16383
                  ? Carried()
                  : CannotCarry(Num(r.verticalSize) + " is not a frame height");
     },
     [](const R& r, EncoderOptions& o) { o.height = r.verticalSize; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.verticalSize), Num(r.verticalSize)};
     },
     [](const F& f) {
       auto it = f.stream.find("height");
       return it == f.stream.end() ? std::string("absent") : it->second;
     }},
    {"frameRateCode", "time_base, framerate",
     [](const R& r) {
       return !RateName(r.frameRateCode).empty()
                  ? Carried()
                  : CannotCarry(Num(r.frameRateCode) + " is not a rate code");
     },
     [](const R& r, EncoderOptions& o) { FrameRateOf(r.frameRateCode, &o.rateNum, &o.rateDen); },
     [](const R& r, const F&) -> Expectation {
       return {WithName(r.frameRateCode, RateName(r.frameRateCode)), Num(StreamRateCode(r))};
     },
     [](const F& f) { return Header(f, "Sequence Header", "frame_rate_code"); }},
    {"aspectRatio", "sample_aspect_ratio",
     [](const R& r) {
       return AspectOf(r.aspectRatio) != nullptr
                  ? Carried()
                  : CannotCarry(Num(r.aspectRatio) + " is not an aspect code");
     },
     [](const R& r, EncoderOptions& o) {
       const mpeg2::CodeRatio* a = AspectOf(r.aspectRatio);
       // libavcodec picks the code from the pixel shape and prefers the display shape
       // code when square pixels give that very shape; the header pass writes code 1.
       if (a->num == 0) {
         o.headers.aspectCode = r.aspectRatio;
         return;
       }
       int64_t num = int64_t{a->num} * r.verticalSize;
       int64_t den = int64_t{a->den} * r.horizontalSize;
       const int64_t g = std::gcd(num, den);
       o.sarNum = static_cast<int>(num / g);
       o.sarDen = static_cast<int>(den / g);
     },
     [](const R& r, const F&) -> Expectation {
       const mpeg2::CodeRatio* a = AspectOf(r.aspectRatio);
       return {WithName(r.aspectRatio, a ? a->name : std::string_view()), Num(r.aspectRatio)};
     },
     [](const F& f) { return Header(f, "Sequence Header", "aspect_ratio_information"); }},
    {"chromaFormat", "pix_fmt yuv420p or yuv422p", [](const R&) { return Carried(); },
     [](const R& r, EncoderOptions& o) { o.chroma422 = r.chromaFormat == mpeg2::kChroma422; },
     [](const R& r, const F&) -> Expectation {
       const bool is422 = r.chromaFormat == mpeg2::kChroma422;
       const std::string_view name = mpeg2::NameOfCode(
           mpeg2::kChromaFormatNames, is422 ? mpeg2::kChroma422 : mpeg2::kChroma420);
       return {WithName(r.chromaFormat, name), is422 ? "2" : "1"};
     },
     [](const F& f) { return Header(f, "Sequence Extension", "chroma_format"); }},
    {"constantBitRate",
     "CBR: minrate = maxrate = b, each vbv_delay and stuffing written; VBR: maxrate above b",
     [](const R&) { return Carried(); },
     [](const R& r, EncoderOptions& o) {
       if (!IsCBR(r) || r.forceVBVDelay != 0) return;
       int num = 0;
       int den = 1;
       if (!FrameRateOf(StreamRateCode(r), &num, &den)) return;
       // The rate the sequence header states, in units of 400 bit/s.
       o.pace = {static_cast<double>((Rounded(r.bitRate) + 399) / 400 * 400),
                 static_cast<double>(r.vbvBufferSize) * 16384, static_cast<double>(den) / num,
                 Progressive(r)};
     },
     [](const R& r, const F&) -> Expectation {
       return {WithName(r.constantBitRate, IsCBR(r) ? "CBR" : "VBR"), ExpectedVBVDelay(r)};
     },
     ObservedVBVDelay},
    {"bitRate", "b, minrate, maxrate",
     [](const R& r) { return IsCBR(r) ? Carried() : NotUsed("VBR"); },
     [](const R& r, EncoderOptions& o) { o.bitRate = o.minRate = o.maxRate = Rounded(r.bitRate); },
     [](const R& r, const F&) -> Expectation {
       return {BitsText(r.bitRate), RateField(r.bitRate)};
     },
     ObservedRate},
    {"avgBitRate", "b", [](const R& r) { return IsCBR(r) ? NotUsed("CBR") : Carried(); },
     [](const R& r, EncoderOptions& o) { o.bitRate = Rounded(r.avgBitRate); },
     [](const R& r, const F&) -> Expectation {
       return {BitsText(r.avgBitRate), ""};
     },
     nullptr},
    {"maxBitRate", "maxrate", [](const R& r) { return IsCBR(r) ? NotUsed("CBR") : Carried(); },
     [](const R& r, EncoderOptions& o) { o.maxRate = Rounded(r.maxBitRate); },
     [](const R& r, const F&) -> Expectation {
       return {BitsText(r.maxBitRate), RateField(r.maxBitRate)};
     },
     ObservedRate},
    {"minBitRate", "none",
     [](const R& r) {
       return IsCBR(r) ? NotUsed("CBR: the minimum is the rate")
                       : CannotCarry("libavcodec keeps no VBR floor");
     },
     nullptr, nullptr, nullptr},
    {"vbvBufferSize", "bufsize = vbvBufferSize x 16384 bits",
     [](const R& r) {
       return r.vbvBufferSize > 0 && r.vbvBufferSize < (1 << 18)
                  ? Carried()
                  : CannotCarry(Num(r.vbvBufferSize) + " is not a VBV size");
     },
     [](const R& r, EncoderOptions& o) { o.bufferBits = r.vbvBufferSize * 16384; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.vbvBufferSize) + " x 16384 bits", Num(r.vbvBufferSize)};
     },
     [](const F& f) {
       return Distinct<int64_t>(
           Extended(f, "Sequence Header", "vbv_buffer_size_value", "vbv_buffer_size_extension", 10),
           Num);
     }},
    {"nFrames", "g, mpv_flags +strict_gop, sc_threshold off",
     [](const R& r) {
       return r.nFrames >= 1 ? Carried() : CannotCarry(Num(r.nFrames) + " is not a GOP length");
     },
     [](const R& r, EncoderOptions& o) { o.gopSize = r.nFrames; },
     [](const R& r, const F& f) -> Expectation {
       // Every GOP holds N pictures in coded order, the last one what is left.
       std::vector<int> sizes;
       for (int left = TotalPictures(f); left > 0; left -= r.nFrames) {
         sizes.push_back(std::min(left, r.nFrames));
       }
       return {Num(r.nFrames), Sizes(sizes)};
     },
     [](const F& f) { return Sizes(f.picturesPerGOP); }},
    {"mFrames", "bf = M - 1",
     [](const R& r) {
       return r.mFrames >= 1 && r.mFrames <= 17 ? Carried()
                                                : CannotCarry(Num(r.mFrames) + " is not an M");
     },
     [](const R& r, EncoderOptions& o) { o.maxBFrames = r.mFrames - 1; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.mFrames), Num(r.mFrames)};
     },
     AnchorDistance},
    {"closedGOPInterval", "flags +cgop, closed_gop cleared between every Nth",
     [](const R& r) {
       return r.closedGOPInterval >= 0 ? Carried()
                                       : CannotCarry(Num(r.closedGOPInterval) + " is no interval");
     },
     [](const R& r, EncoderOptions& o) {
       // Every GOP is coded closed; the header pass then clears the flag where the
       // record leaves a GOP open, which a decoder may always assume.
       o.closedGOP = r.closedGOPInterval >= 1;
       o.headers.closedGOPInterval = r.closedGOPInterval;
       o.headers.openLaterGOPs = r.closedGOPInterval == 0 && r.nFrames == 1;
     },
     [](const R& r, const F& f) -> Expectation {
       std::string text = f.Values("Group of Pictures Header", "closed_gop").size() < 2 ? "one GOP"
                          : r.closedGOPInterval == 1 ? "every GOP closed"
                          : r.closedGOPInterval == 0
                              ? "later GOPs open"
                              : "every " + Num(r.closedGOPInterval) + "th closed";
       return {Num(r.closedGOPInterval), text};
     },
     LaterGOPs},
    {"progressiveSequence", "+ildct+ilme, or progressive_sequence 0 over progressive frames",
     [](const R&) { return Carried(); },
     [](const R& r, EncoderOptions& o) {
       o.interlaced = !Progressive(r) && r.progressiveFrame == 0;
       o.frameDCTOnly = o.interlaced && FrameDCTOnly(r);
       // libavcodec codes progressive frames only as a progressive sequence; the
       // header pass marks it interlaced and writes each picture's field flags.
       o.headers.interlacedSequence = MarkedInterlaced(r);
       o.headers.interlacedFrames = o.frameDCTOnly;
       o.headers.topFieldFirst = r.topFieldFirst != 0;
       o.padLines = PadLines(r);
       if (o.padLines > 0) {
         o.headers.verticalSize = r.verticalSize;
         // libavcodec picks the aspect code from the coded frame's shape.
         o.headers.aspectCode = r.aspectRatio;
       }
     },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.progressiveSequence), Progressive(r) ? "1" : "0"};
     },
     [](const F& f) { return Header(f, "Sequence Extension", "progressive_sequence"); }},
    {"progressiveFrame", "no +ildct+ilme",
     [](const R& r) {
       return Progressive(r) && r.progressiveFrame == 0
                  ? CannotCarry("a progressive sequence holds progressive frames only")
                  : Carried();
     },
     [](const R&, EncoderOptions&) {},
     [](const R& r, const F&) -> Expectation {
       return {Num(r.progressiveFrame), r.progressiveFrame != 0 ? "1" : "0"};
     },
     [](const F& f) { return Header(f, "Picture Coding Extension", "progressive_frame"); }},
    {"topFieldFirst", "top_field_first of each picture",
     [](const R& r) {
       if (Progressive(r)) return NotUsed("progressive sequence");
       if (PulldownCarried(r)) return NotUsed("the pulldown cadence sets it per picture");
       return Carried();
     },
     [](const R& r, EncoderOptions& o) { o.topFieldFirst = r.topFieldFirst != 0; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.topFieldFirst), r.topFieldFirst != 0 ? "1" : "0"};
     },
     [](const F& f) { return Header(f, "Picture Coding Extension", "top_field_first"); }},
    {"pulldown", "repeat_first_field/top_field_first cadence, frame_rate_code",
     [](const R& r) {
       if (r.pulldown == mpeg2::kPulldownNone || PulldownCarried(r)) return Carried();
       return CannotCarry(
           "pulldown needs progressive frames in an interlaced sequence at 23.976 or 24 fps");
     },
     [](const R& r, EncoderOptions& o) {
       if (!PulldownCarried(r)) return;
       o.headers.pulldown = r.pulldown;
       o.headers.displayRateCode = StreamRateCode(r);
     },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.pulldown), r.pulldown == mpeg2::kPulldownNone ? "0" : "1,0"};
     },
     [](const F& f) { return Header(f, "Picture Coding Extension", "repeat_first_field"); }},
    {"framePredDCT423/424/425", "follow progressive_sequence",
     [](const R& r) {
       const int32_t want = CodedProgressive(r) ? 1 : 0;
       const bool follows =
           r.framePredDCT423 == want && r.framePredDCT424 == want && r.framePredDCT425 == want;
       return follows ? Carried()
                      : CannotCarry(
                            "libavcodec uses frame DCT in progressive sequences and "
                            "field/frame DCT in interlaced ones, for every picture");
     },
     [](const R&, EncoderOptions&) {},
     [](const R& r, const F&) -> Expectation {
       return {Num(r.framePredDCT423) + "," + Num(r.framePredDCT424) + "," + Num(r.framePredDCT425),
               CodedProgressive(r) ? "1" : "0"};
     },
     [](const F& f) { return Header(f, "Picture Coding Extension", "frame_pred_frame_dct"); }},
    {"intraDCPrecision", "dc = 8 + value",
     [](const R& r) {
       return r.intraDCPrecision >= 0 && r.intraDCPrecision <= 3
                  ? Carried()
                  : CannotCarry(Num(r.intraDCPrecision) + " is not 0 to 3");
     },
     [](const R& r, EncoderOptions& o) { o.dcPrecision = 8 + r.intraDCPrecision; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.intraDCPrecision) + " (" + Num(8 + r.intraDCPrecision) + " bits)",
               Num(r.intraDCPrecision)};
     },
     [](const F& f) { return Header(f, "Picture Coding Extension", "intra_dc_precision"); }},
    {"dropFrame", "drop_frame_timecode",
     [](const R& r) {
       if (r.dropFrame == 0 || r.frameRateCode == mpeg2::kFrameRate2997) return Carried();
       return CannotCarry("libavcodec writes drop-frame time code only at 29.97");
     },
     [](const R& r, EncoderOptions& o) { o.dropFrameTimecode = r.dropFrame != 0; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.dropFrame), r.dropFrame != 0 ? "1" : "0"};
     },
     [](const F& f) {
       // drop_frame_flag is the first of the 25 time_code bits.
       std::vector<int64_t> flags;
       for (int64_t tc : f.Values("Group of Pictures Header", "time_code")) {
         flags.push_back((tc >> 24) & 1);
       }
       return Distinct<int64_t>(flags, Num);
     }},
    {"writeSDE", "seq_disp_ext always or never", [](const R&) { return Carried(); },
     [](const R& r, EncoderOptions& o) { o.sequenceDisplay = r.writeSDE != 0; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.writeSDE), Presence(r.writeSDE != 0)};
     },
     [](const F& f) { return Presence(f.HasSection("Sequence Display Extension")); }},
    {"videoFormat", "video_format", [](const R& r) { return WhenSDE(r, r.videoFormat, 5); },
     [](const R& r, EncoderOptions& o) { o.videoFormat = r.videoFormat; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.videoFormat), Num(r.videoFormat)};
     },
     [](const F& f) { return Header(f, "Sequence Display Extension", "video_format"); }},
    {"colorPrimaries", "color_primaries",
     [](const R& r) { return WhenSDE(r, r.colorPrimaries, 255); },
     [](const R& r, EncoderOptions& o) { o.colorPrimaries = r.colorPrimaries; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.colorPrimaries), Num(r.colorPrimaries)};
     },
     [](const F& f) { return Header(f, "Sequence Display Extension", "colour_primaries"); }},
    {"transferCharacteristics", "color_trc",
     [](const R& r) { return WhenSDE(r, r.transferCharacteristics, 255); },
     [](const R& r, EncoderOptions& o) { o.transfer = r.transferCharacteristics; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.transferCharacteristics), Num(r.transferCharacteristics)};
     },
     [](const F& f) {
       return Header(f, "Sequence Display Extension", "transfer_characteristics");
     }},
    {"matrixCoefficients", "colorspace",
     [](const R& r) { return WhenSDE(r, r.matrixCoefficients, 255); },
     [](const R& r, EncoderOptions& o) { o.matrix = r.matrixCoefficients; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.matrixCoefficients), Num(r.matrixCoefficients)};
     },
     [](const F& f) { return Header(f, "Sequence Display Extension", "matrix_coefficients"); }},
    {"displayHorizontalSize", "pan-scan side data width",
     [](const R& r) {
       return r.writeSDE == 0 ? NotUsed("no sequence display extension")
                              : DisplaySize(r.displayHorizontalSize);
     },
     [](const R& r, EncoderOptions& o) { o.displayWidth = r.displayHorizontalSize; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.displayHorizontalSize), Num(r.displayHorizontalSize)};
     },
     [](const F& f) { return Header(f, "Sequence Display Extension", "display_horizontal_size"); }},
    {"displayVerticalSize", "pan-scan side data height",
     [](const R& r) {
       return r.writeSDE == 0 ? NotUsed("no sequence display extension")
                              : DisplaySize(r.displayVerticalSize);
     },
     [](const R& r, EncoderOptions& o) { o.displayHeight = r.displayVerticalSize; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.displayVerticalSize), Num(r.displayVerticalSize)};
     },
     [](const F& f) { return Header(f, "Sequence Display Extension", "display_vertical_size"); }},
    {"writeSeqEndCode", "sequence_end_code after the last picture",
     [](const R&) { return Carried(); },
     [](const R& r, EncoderOptions& o) { o.sequenceEndCode = r.writeSeqEndCode != 0; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.writeSeqEndCode), Presence(r.writeSeqEndCode != 0)};
     },
     [](const F& f) { return Presence(f.HasSection("Sequence End")); }},
    {"mquant", "none",
     [](const R&) { return CannotCarry("libavcodec's rate control chooses every quantizer"); },
     nullptr, nullptr, nullptr},
    {"controlFlags noise control", "none",
     [](const R&) { return CannotCarry("libavcodec has no noise control"); }, nullptr, nullptr,
     nullptr},
    {"controlFlags automatic GOP placement", "none",
     [](const R& r) {
       return ByFlag((r.controlFlags & mpeg2::kControlFlagAutoGOP) != 0,
                     "the GOP is kept at N pictures so that N can be verified");
     },
     nullptr, nullptr, nullptr},
    {"forceVBVDelay", "vbv_delay 0xFFFF written into every picture header",
     [](const R& r) { return r.forceVBVDelay != 0 ? Carried() : NotUsed("off"); },
     [](const R&, EncoderOptions& o) { o.headers.forceVBVDelay = true; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.forceVBVDelay), "vbv_delay 0xFFFF"};
     },
     ObservedVBVDelay},
    {"ignoreFrameInterval", "none",
     [](const R& r) {
       return ByFlag(r.ignoreFrameInterval != 0, "libavcodec encodes every frame it is given");
     },
     nullptr, nullptr, nullptr},
    {"embedSVCDUserBlocks", "scan_offset (SVCD scan information user data)",
     [](const R& r) { return r.embedSVCDUserBlocks != 0 ? Carried() : NotUsed("off"); },
     [](const R&, EncoderOptions& o) { o.scanOffset = true; },
     [](const R& r, const F&) -> Expectation {
       return {Num(r.embedSVCDUserBlocks), "in every picture"};
     },
     ScanInformation},
    {"minFramePercent/padFramePercent", "none",
     [](const R& r) {
       return ByFlag(r.minFramePercent != 0 || r.padFramePercent != 0,
                     "libavcodec has no per-frame size floor or padding");
     },
     nullptr, nullptr, nullptr},
    {"distanceTable, choice4xx, option4xx", "none",
     [](const R&) { return CannotCarry(kLibraryTuning); }, nullptr, nullptr, nullptr},
};

// Each row is about fields of the record, and its label starts with the name of
// the first of them.
constexpr bool RowsNameRecordFields() {
  for (const FieldRow& row : kFieldMap) {
    const std::string_view label(row.field);
    const std::string_view first = label.substr(0, label.find_first_of(" /,"));
    bool named = false;
    for (const mpeg2::RecordFieldInfo& field : mpeg2::kRecordFields) {
      named = named || field.name == first;
    }
    if (!named) return false;
  }
  return true;
}
static_assert(RowsNameRecordFields(), "a row of the field map names no field of the record");

}  // namespace

std::span<const FieldRow> FieldMap() { return kFieldMap; }

EncoderOptions EncoderOptionsFor(const MPEG2VideoSettings& record) {
  EncoderOptions options;
  for (const FieldRow& row : kFieldMap) {
    if (row.apply != nullptr && row.judge(record).carriage == Carriage::kCarried) {
      row.apply(record, options);
    }
  }
  return options;
}

bool FrameRateOf(int32_t frameRateCode, int* num, int* den) {
  for (const mpeg2::CodeRatio& row : mpeg2::kFrameRates) {
    if (row.code == frameRateCode) {
      *num = row.num;
      *den = row.den;
      return true;
    }
  }
  return false;
}

std::vector<FieldCarriage> DescribeCarriage(const MPEG2VideoSettings& record) {
  std::vector<FieldCarriage> out;
  for (const FieldRow& row : FieldMap()) {
    Judgement j = row.judge(record);
    out.push_back({row.field, row.option, j.carriage, std::move(j.reason)});
  }
  return out;
}

}  // namespace mpeg2export
