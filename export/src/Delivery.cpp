// CheckDelivery: the limits of a delivery (a disc, a tape format) on top of those of
// its profile and level, one row per target family. The targets' descriptions
// state the same limits.

#include <algorithm>
#include <string_view>

#include "Conformance.h"
#include "mpeg2export/DeliveryLimits.h"
#include "mpeg2export/Export.h"

namespace mpeg2export {
namespace {

int64_t First(const StreamFacts& f, const char* section, const char* field) {
  const std::vector<int64_t>& v = f.Values(section, field);
  return v.empty() ? -1 : v.front();
}

CheckLine Line(const char* name, bool ok, std::string detail) {
  return {name, ok ? Outcome::kPass : Outcome::kFail, ok ? "ok" : "FAIL", std::move(detail)};
}

// The rate a program stream's packs declare, against the delivery's total. That the
// packs keep to it is the stream's own conformance.
CheckLine MuxRateLine(const StreamFacts& f, const DeliveryRow& row, bool programStream) {
  constexpr const char* kName = "mux rate";
  const PackLayerFacts& p = f.packLayer;
  if (!programStream || !p.walked || p.packs == 0) {
    return {kName, Outcome::kNotChecked, "not checked",
            !programStream ? "an elementary stream has no pack headers"
            : !p.walked    ? "the pack layer was not read"
                           : "no pack header"};
  }
  return Line(kName, p.muxRate <= row.maxMuxBitsPerSecond,
              "mux rate " + Grouped(p.muxRate) + " bit/s; " + row.name + " allows at most " +
                  Grouped(row.maxMuxBitsPerSecond));
}

}  // namespace

std::vector<CheckLine> CheckDelivery(const StreamFacts& f, const std::string& target,
                                     std::string* name) {
  std::vector<CheckLine> lines;
  const DeliveryRow* row = FindDelivery(target);
  if (row == nullptr) {
    if (name != nullptr) *name = target;
    return lines;
  }
  if (name != nullptr) *name = row->name;
  DeliveryVideo video;
  video.width = static_cast<int>(First(f, "Sequence Header", "horizontal_size_value"));
  video.height = static_cast<int>(First(f, "Sequence Header", "vertical_size_value"));
  const int rate = static_cast<int>(First(f, "Sequence Header", "frame_rate_code"));
  video.rateCode = rate;
  video.longestGOP = f.picturesPerGOP.empty()
                         ? 0
                         : *std::max_element(f.picturesPerGOP.begin(), f.picturesPerGOP.end());
  video.bitsPerSecond =
      (First(f, "Sequence Header", "bit_rate_value") |
       std::max<int64_t>(0, First(f, "Sequence Extension", "bit_rate_extension")) << 18) *
      400;
  video.vbvBits =
      (First(f, "Sequence Header", "vbv_buffer_size_value") |
       std::max<int64_t>(0, First(f, "Sequence Extension", "vbv_buffer_size_extension")) << 10) *
      16384;
  for (DeliveryLimitCheck& c : CheckDeliveryVideo(*row, video)) {
    lines.push_back(Line(c.name, c.ok, std::move(c.detail)));
  }
  const auto found = f.stream.find("format_name");
  const bool programStream = found != f.stream.end() && found->second == "mpeg";
  if (row->maxMuxBitsPerSecond > 0) lines.push_back(MuxRateLine(f, *row, programStream));
  if (row->audioCodecs.empty()) return lines;
  if (!programStream) {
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
