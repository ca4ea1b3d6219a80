#include "EncoderLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace mpeg2export {
namespace {

std::string Mbits(int64_t bitsPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(bitsPerSecond) / 1e6);
  return text;
}

// One row per libavcodec message this export can explain.
struct KnownCause {
  const char* says;  // a part of the message's format string
  std::string (*explain)(const EncoderOptions&);
};

constexpr KnownCause kCauses[] = {
    {"stuffing too large",
     [](const EncoderOptions& o) {
       return "the content cannot fill a constant " + Mbits(o.bitRate) +
              " Mbit/s (libavcodec: stuffing too large): use VBR or a lower bitrate";
     }},
    {"impossible bitrate constraints",
     [](const EncoderOptions&) {
       return std::string(
           "the bitrates contradict each other (libavcodec: impossible bitrate constraints): "
           "keep the average at or below the maximum and the VBV buffer large enough for it");
     }},
    {"VBV buffer too small for bitrate",
     [](const EncoderOptions&) {
       return std::string(
           "the VBV buffer cannot hold a picture at this bitrate (libavcodec: VBV buffer too "
           "small for bitrate): raise the VBV buffer size or lower the bitrate");
     }},
    {"vbv buffer overflow",
     [](const EncoderOptions&) {
       return std::string(
           "the pictures overflow the decoder buffer (libavcodec: vbv buffer overflow): raise "
           "the VBV buffer size or lower the bitrate");
     }},
};

constexpr const char* kUnderflow = "rc buffer underflow";
// The advice libavcodec prints after an underflow; the export gives its own.
constexpr const char* kUnderflowAdvice = "max bitrate possibly too small";

std::mutex gMutex;
std::vector<std::string> gErrors;  // formatted lines at error level and above
std::vector<const KnownCause*> gCauses;
std::atomic<int> gUnderflows{0};

void Capture(void* context, int level, const char* format, va_list args) {
  if (format == nullptr) return;
  if (std::strstr(format, kUnderflow) != nullptr) {
    ++gUnderflows;
    return;
  }
  if (std::strstr(format, kUnderflowAdvice) != nullptr) return;
  const KnownCause* cause = nullptr;
  for (const KnownCause& c : kCauses) {
    if (std::strstr(format, c.says) != nullptr) cause = &c;
  }
  if (cause == nullptr && level > AV_LOG_ERROR) return;
  char line[1024];
  int prefix = 1;
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(context, level, format, copy, line, sizeof line, &prefix);
  va_end(copy);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::lock_guard<std::mutex> lock(gMutex);
  if (cause != nullptr) gCauses.push_back(cause);
  if (level <= AV_LOG_ERROR) gErrors.push_back(std::move(text));
}

}  // namespace

EncoderLog::EncoderLog() {
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    gErrors.clear();
    gCauses.clear();
  }
  gUnderflows = 0;
  av_log_set_callback(&Capture);
}

EncoderLog::~EncoderLog() { av_log_set_callback(av_log_default_callback); }

int EncoderLog::Underflows() const { return gUnderflows; }

std::string EncoderLog::Explain(const EncoderOptions& o) const {
  const std::lock_guard<std::mutex> lock(gMutex);
  return gCauses.empty() ? std::string() : gCauses.front()->explain(o);
}

std::vector<std::string> EncoderLog::Errors() const {
  const std::lock_guard<std::mutex> lock(gMutex);
  return gErrors;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace mpeg2export
