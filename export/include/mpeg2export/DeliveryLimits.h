// The limits of each delivery (a disc, a tape format) beyond its profile and level,
// one row per target family. verify --target holds a stream to them; the tool lists
// them without loading the export, so this header needs nothing of FFmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mpeg2export/Numbers.h"

namespace mpeg2export {

// One picture format a delivery allows, with the longest GOP it allows at it.
struct DeliveryFormat {
  int width;
  int height;
  int rateCode;  // frame_rate_code as coded (a pulldown stream's is the video rate)
  int maxGOP;    // pictures
};

struct DeliveryRow {
  const char* targetPrefix;
  const char* name;
  std::vector<DeliveryFormat> formats;
  int64_t maxVideoBitsPerSecond;
  // The program stream's total, every stream and the packs' own bytes: the rate its
  // players read the disc at. 0: none (a tape's stream is no program stream).
  int64_t maxMuxBitsPerSecond;
  int64_t maxVBVBits;
  std::vector<std::string_view> audioCodecs;  // libavcodec's names; empty: no audio check
  std::vector<int> sampleRates;
  // NTSC DVD players need not play MPEG audio: a stream with it needs AC-3 or PCM too.
  bool mpegAudioAloneAt30 = true;
};

inline const std::vector<DeliveryRow>& DeliveryRows() {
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
       10080000,
       1835008,
       {"ac3", "mp2", "pcm_dvd", "dts"},
       {48000, 96000},
       false},
      {"svcd-",
       "Super Video CD",
       {{480, 576, 3, 15}, {480, 480, 4, 18}},
       2600000,
       2778000,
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
       0,
       7340032,
       {},
       {}},
      {"hdv-1080i",
       "HDV 1080i",
       {{1440, 1080, 3, 12}, {1440, 1080, 4, 15}},
       25000000,
       0,
       7340032,
       {},
       {}},
  };
  return kRows;
}

// The row of a target file's name ("dvd-pal-4x3"); null for a target without one.
inline const DeliveryRow* FindDelivery(const std::string& target) {
  for (const DeliveryRow& row : DeliveryRows()) {
    if (target.rfind(row.targetPrefix, 0) == 0) return &row;
  }
  return nullptr;
}

// "25", "29.97": a frame_rate_code as its rate.
inline std::string DeliveryRateName(int code) {
  static constexpr const char* kNames[] = {"?",  "23.976", "24",    "25", "29.97",
                                           "30", "50",     "59.94", "60"};
  return code >= 1 && code <= 8 ? kNames[code] : "code " + std::to_string(code);
}

// A stream's video as a delivery's limits see it: read from a stream's headers, or
// worked out from the settings that will write them.
struct DeliveryVideo {
  int width = 0;
  int height = 0;
  int rateCode = 0;           // frame_rate_code as coded
  int longestGOP = 0;         // pictures
  int64_t bitsPerSecond = 0;  // the rate the sequence header states
  int64_t vbvBits = 0;        // the buffer size it states
};

// One video limit of a delivery, and how the video stands against it.
struct DeliveryLimitCheck {
  const char* name;  // "picture format", "GOP length", "video bit rate", "buffer size"
  bool ok;
  std::string detail;  // "GOP of 18 pictures; DVD-Video PAL allows at most 15"
};

// The video limits of `row`, in order; the GOP length only for a format it allows,
// since the longest GOP depends on the format.
inline std::vector<DeliveryLimitCheck> CheckDeliveryVideo(const DeliveryRow& row,
                                                          const DeliveryVideo& v) {
  const auto format = [](int width, int height, int rateCode) {
    return std::to_string(width) + "x" + std::to_string(height) + " at " +
           DeliveryRateName(rateCode);
  };
  std::vector<DeliveryLimitCheck> lines;
  const DeliveryFormat* allowed = nullptr;
  for (const DeliveryFormat& x : row.formats) {
    if (x.width == v.width && x.height == v.height && x.rateCode == v.rateCode) allowed = &x;
  }
  if (allowed == nullptr) {
    std::string all;
    for (const DeliveryFormat& x : row.formats) {
      all += (all.empty() ? "" : ", ") + format(x.width, x.height, x.rateCode);
    }
    lines.push_back({"picture format", false,
                     format(v.width, v.height, v.rateCode) + "; " + row.name + " allows " + all});
  } else {
    lines.push_back({"picture format", true, format(v.width, v.height, v.rateCode)});
    const bool pal = v.rateCode == 3 || v.rateCode == 6;
    lines.push_back({"GOP length", v.longestGOP <= allowed->maxGOP,
                     "GOP of " + std::to_string(v.longestGOP) + " pictures; " + row.name +
                         (pal ? " PAL" : "") + " allows at most " +
                         std::to_string(allowed->maxGOP)});
  }
  lines.push_back({"video bit rate", v.bitsPerSecond <= row.maxVideoBitsPerSecond,
                   GroupedDigits(v.bitsPerSecond) + " bit/s; " + row.name + " allows at most " +
                       GroupedDigits(row.maxVideoBitsPerSecond)});
  lines.push_back({"buffer size", v.vbvBits <= row.maxVBVBits,
                   GroupedDigits(v.vbvBits) + " bits; " + row.name + " allows at most " +
                       GroupedDigits(row.maxVBVBits)});
  return lines;
}

}  // namespace mpeg2export
