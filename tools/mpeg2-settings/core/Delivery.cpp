#include "Delivery.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Model.h"
#include "mpeg2export/DeliveryLimits.h"

namespace mpeg2settings {

namespace {

// The stream's frame_rate_code: pulldown shows film at the video rate, and its
// sequence header states that rate.
int StatedRateCode(const MPEG2VideoSettings& r) {
  if (r.pulldown == mpeg2::kPulldownNone) return r.frameRateCode;
  if (r.frameRateCode == mpeg2::kFrameRate23976) return mpeg2::kFrameRate2997;
  if (r.frameRateCode == mpeg2::kFrameRate24) return mpeg2::kFrameRate30;
  return r.frameRateCode;
}

const mpeg2export::DeliveryFormat* AllowedFormat(const mpeg2export::DeliveryRow& row,
                                                 const mpeg2export::DeliveryVideo& v) {
  for (const auto& f : row.formats) {
    if (f.width == v.width && f.height == v.height && f.rateCode == v.rateCode) return &f;
  }
  return nullptr;
}

std::string ShortestText(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The record field whose property meets a limit, and the value in that property's
// unit; an empty value where none does.
struct Remedy {
  std::string_view limit;
  const char* (*field)(const MPEG2VideoSettings& r);
  std::string (*value)(const mpeg2export::DeliveryRow& row, const mpeg2export::DeliveryFormat* f,
                       const MPEG2VideoSettings& r);
};

constexpr int kBitsPerVBVUnit = 16384;

const Remedy kRemedies[] = {
    // N stays a multiple of M, as the plug-in offers it.
    {"GOP length", [](const MPEG2VideoSettings&) { return "nFrames"; },
     [](const mpeg2export::DeliveryRow&, const mpeg2export::DeliveryFormat* f,
        const MPEG2VideoSettings& r) {
       const int m = std::max(r.mFrames, 1);
       return f != nullptr && f->maxGOP >= m ? std::to_string(f->maxGOP / m * m) : std::string();
     }},
    {"video bit rate",
     [](const MPEG2VideoSettings& r) { return r.constantBitRate != 0 ? "bitRate" : "maxBitRate"; },
     [](const mpeg2export::DeliveryRow& row, const mpeg2export::DeliveryFormat*,
        const MPEG2VideoSettings&) {
       return ShortestText(static_cast<double>(row.maxVideoBitsPerSecond) / 1e6);
     }},
    {"buffer size", [](const MPEG2VideoSettings&) { return "vbvBufferSize"; },
     [](const mpeg2export::DeliveryRow& row, const mpeg2export::DeliveryFormat*,
        const MPEG2VideoSettings&) { return std::to_string(row.maxVBVBits / kBitsPerVBVUnit); }},
};

std::string EditMeeting(std::string_view limit, const mpeg2export::DeliveryRow& row,
                        const mpeg2export::DeliveryFormat* format, const MPEG2VideoSettings& r) {
  for (const Remedy& remedy : kRemedies) {
    if (remedy.limit != limit) continue;
    const std::string value = remedy.value(row, format, r);
    const std::string name = PropertyNameOfField(remedy.field(r));
    return value.empty() || name.empty() ? std::string() : name + "=" + value;
  }
  return {};
}

}  // namespace

DeliveryStanding StandingAgainstDelivery(const MPEG2VideoSettings& record,
                                         const std::string& target) {
  const mpeg2export::DeliveryRow* row = mpeg2export::FindDelivery(target);
  if (row == nullptr) return {};
  mpeg2export::DeliveryVideo video;
  video.width = record.horizontalSize;
  video.height = record.verticalSize;
  video.rateCode = StatedRateCode(record);
  // Every GOP holds N pictures but the last.
  video.longestGOP = record.nFrames;
  // The sequence header states CBR's rate or VBR's maximum, in units of 400 bit/s
  // rounded up.
  const double stated = record.constantBitRate != 0 ? record.bitRate : record.maxBitRate;
  video.bitsPerSecond = (std::llround(stated) + 399) / 400 * 400;
  video.vbvBits = static_cast<int64_t>(record.vbvBufferSize) * kBitsPerVBVUnit;
  const mpeg2export::DeliveryFormat* format = AllowedFormat(*row, video);
  DeliveryStanding standing{row->name, {}};
  for (const auto& check : mpeg2export::CheckDeliveryVideo(*row, video)) {
    if (check.ok) continue;
    standing.broken.push_back(
        {check.name, check.detail, EditMeeting(check.name, *row, format, record)});
  }
  return standing;
}

OrderedJson DeliveryStandingJson(const DeliveryStanding& standing, const std::string& target) {
  if (standing.delivery.empty()) return nullptr;
  auto broken = OrderedJson::array();
  for (const auto& b : standing.broken) {
    broken.push_back({{"name", b.name},
                      {"detail", b.detail},
                      {"edit", b.edit.empty() ? OrderedJson() : OrderedJson(b.edit)}});
  }
  return {{"target", target}, {"name", standing.delivery}, {"broken", broken}};
}

std::vector<Warning> DeliveryWarnings(const DeliveryStanding& standing, const std::string& target) {
  std::vector<Warning> warnings;
  for (const auto& b : standing.broken) {
    warnings.push_back({"delivery", "--target " + target + ": " + b.detail +
                                        (b.edit.empty() ? "" : " (set \"" + b.edit + "\")")});
  }
  return warnings;
}

OrderedJson DeliveryLimitsJson(const std::string& target) {
  const mpeg2export::DeliveryRow* row = mpeg2export::FindDelivery(target);
  if (row == nullptr) return nullptr;
  auto formats = OrderedJson::array();
  for (const auto& f : row->formats) {
    formats.push_back({{"width", f.width},
                       {"height", f.height},
                       {"rate", std::stod(mpeg2export::DeliveryRateName(f.rateCode))},
                       {"maxGOP", f.maxGOP}});
  }
  OrderedJson audio;
  if (!row->audioCodecs.empty()) {
    auto codecs = OrderedJson::array();
    for (const auto codec : row->audioCodecs) codecs.push_back(std::string(codec));
    audio = {{"codecs", codecs},
             {"sampleRates", row->sampleRates},
             {"mpegAloneAt30", row->mpegAudioAloneAt30}};
  }
  return {{"name", row->name},
          {"formats", formats},
          {"maxVideoBitRate", row->maxVideoBitsPerSecond},
          {"maxBufferBits", row->maxVBVBits},
          {"maxMuxRate",
           row->maxMuxBitsPerSecond > 0 ? OrderedJson(row->maxMuxBitsPerSecond) : OrderedJson()},
          {"audio", audio}};
}

}  // namespace mpeg2settings
