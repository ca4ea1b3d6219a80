// CheckDelivery: the limits of a delivery (a disc, a tape format) on top of those of
// its profile and level, one row per target family. The targets' descriptions
// state the same limits.

#include <algorithm>
#include <string_view>

#include "Conformance.h"
#include "mpeg2export/Export.h"

namespace mpeg2export {
namespace {

// One picture format a delivery allows, with the longest GOP it allows at it.
struct Format {
  int width;
  int height;
  int rateCode;  // frame_rate_code as coded (a pulldown stream's is the video rate)
  int maxGOP;    // pictures
};

struct DeliveryRow {
  const char* targetPrefix;
  const char* name;
  std::vector<Format> formats;
  int64_t maxVideoBitsPerSecond;
  int64_t maxVBVBits;
  std::vector<std::string_view> audioCodecs;  // libavcodec's names; empty: no audio check
  std::vector<int> sampleRates;
  // NTSC DVD players need not play MPEG audio: a stream with it needs AC-3 or PCM too.
  bool mpegAudioAloneAt30 = true;
};

const std::vector<DeliveryRow>& Rows() {
  static const std::vector<DeliveryRow> kRows = {
      {"dvd-",
       "DVD-Video",
       {{720, 576, 3, 15},
        {704, 576, 3, 15},
        {352, 576, 3, 15},
        {352, 288, 3, 15},
        {720, 480, 4, 18},
        {704, 480, 4, 18},
        {352, 480, 4, 18},
        {352, 240, 4, 18}},
       9800000,
       1835008,
       {"ac3", "mp2", "pcm_dvd", "dts"},
       {48000, 96000},
       false},
      {"svcd-",
       "Super Video CD",
       {{480, 576, 3, 15}, {480, 480, 4, 18}},
       2600000,
       917504,
       {"mp2"},
       {44100}},
      {"hdv-720p",
       "HDV 720p",
       {{1280, 720, 1, 6},
        {1280, 720, 3, 6},
        {1280, 720, 4, 6},
        {1280, 720, 6, 6},
        {1280, 720, 7, 6}},
       19700000,
       7340032,
       {},
       {}},
      {"hdv-1080i",
       "HDV 1080i",
       {{1440, 1080, 3, 12}, {1440, 1080, 4, 15}},
       25000000,
       7340032,
       {},
       {}},
  };
  return kRows;
}

std::string RateName(int code) {
  static constexpr const char* kNames[] = {"?",  "23.976", "24",    "25", "29.97",
                                           "30", "50",     "59.94", "60"};
  return code >= 1 && code <= 8 ? kNames[code] : "code " + std::to_string(code);
}

std::string FormatText(int width, int height, int rateCode) {
  return std::to_string(width) + "x" + std::to_string(height) + " at " + RateName(rateCode);
}

int64_t First(const StreamFacts& f, const char* section, const char* field) {
  const std::vector<int64_t>& v = f.Values(section, field);
  return v.empty() ? -1 : v.front();
}

CheckLine Line(const char* name, bool ok, std::string detail) {
  return {name, ok ? Outcome::kPass : Outcome::kFail, ok ? "ok" : "FAIL", std::move(detail)};
}

}  // namespace

std::vector<CheckLine> CheckDelivery(const StreamFacts& f, const std::string& target,
                                     std::string* name) {
  std::vector<CheckLine> lines;
  const auto& rows = Rows();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const DeliveryRow& r) {
    return target.rfind(r.targetPrefix, 0) == 0;
  });
  if (row == rows.end()) {
    if (name != nullptr) *name = target;
    return lines;
  }
  if (name != nullptr) *name = row->name;
  const int width = static_cast<int>(First(f, "Sequence Header", "horizontal_size_value"));
  const int height = static_cast<int>(First(f, "Sequence Header", "vertical_size_value"));
  const int rate = static_cast<int>(First(f, "Sequence Header", "frame_rate_code"));
  const auto format = std::find_if(row->formats.begin(), row->formats.end(), [&](const Format& x) {
    return x.width == width && x.height == height && x.rateCode == rate;
  });
  if (format == row->formats.end()) {
    std::string allowed;
    for (const Format& x : row->formats) {
      allowed += (allowed.empty() ? "" : ", ") + FormatText(x.width, x.height, x.rateCode);
    }
    lines.push_back(
        Line("picture format", false,
             FormatText(width, height, rate) + "; " + row->name + " allows " + allowed));
  } else {
    lines.push_back(Line("picture format", true, FormatText(width, height, rate)));
    const int longest = f.picturesPerGOP.empty()
                            ? 0
                            : *std::max_element(f.picturesPerGOP.begin(), f.picturesPerGOP.end());
    const std::string at = std::string(row->name) + " " + (rate == 3 || rate == 6 ? "PAL " : "") +
                           "allows at most " + std::to_string(format->maxGOP);
    lines.push_back(Line("GOP length", longest <= format->maxGOP,
                         "GOP of " + std::to_string(longest) + " pictures; " + at));
  }
  const int64_t bitRate =
      (First(f, "Sequence Header", "bit_rate_value") |
       std::max<int64_t>(0, First(f, "Sequence Extension", "bit_rate_extension")) << 18) *
      400;
  lines.push_back(Line("video bit rate", bitRate <= row->maxVideoBitsPerSecond,
                       Grouped(bitRate) + " bit/s; " + row->name + " allows at most " +
                           Grouped(row->maxVideoBitsPerSecond)));
  const int64_t vbv =
      (First(f, "Sequence Header", "vbv_buffer_size_value") |
       std::max<int64_t>(0, First(f, "Sequence Extension", "vbv_buffer_size_extension")) << 10) *
      16384;
  lines.push_back(
      Line("buffer size", vbv <= row->maxVBVBits,
           Grouped(vbv) + " bits; " + row->name + " allows at most " + Grouped(row->maxVBVBits)));
  if (row->audioCodecs.empty()) return lines;
  const auto found = f.stream.find("format_name");
  if (found == f.stream.end() || found->second != "mpeg") {
    lines.push_back(
        {"audio", Outcome::kNotChecked, "not checked", "an elementary stream carries no audio"});
    return lines;
  }
  bool mpegOnly = !f.audio.empty();
  for (const AudioFacts& a : f.audio) {
    const bool codec = std::find(row->audioCodecs.begin(), row->audioCodecs.end(), a.codec) !=
                       row->audioCodecs.end();
    const bool sampleRate = std::find(row->sampleRates.begin(), row->sampleRates.end(),
                                      a.sampleRate) != row->sampleRates.end();
    if (!codec || !sampleRate) {
      lines.push_back(Line("audio", false,
                           a.codec + " at " + std::to_string(a.sampleRate) + " Hz; " + row->name +
                               " does not allow it"));
      return lines;
    }
    mpegOnly = mpegOnly && a.codec == "mp2";
  }
  if (mpegOnly && !row->mpegAudioAloneAt30 && rate == 4) {
    lines.push_back(
        Line("audio", false,
             std::string("MPEG audio alone; an NTSC ") + row->name + " needs AC-3 or PCM audio"));
  } else {
    std::string streams;
    for (const AudioFacts& a : f.audio) {
      streams +=
          (streams.empty() ? "" : ", ") + a.codec + " at " + std::to_string(a.sampleRate) + " Hz";
    }
    lines.push_back(Line("audio", true, streams.empty() ? "none" : streams));
  }
  return lines;
}

}  // namespace mpeg2export
