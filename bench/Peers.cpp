// The same jobs done through other encoders' own interfaces, for a sense of what
// our setup and edits cost:
// - FFmpeg's libavcodec: configure and open an mpeg2video encoder with the settings
//   of our defaults (NTSC, 6 Mbps VBR, N 15, M 3, interlaced, main profile and
//   level), change its bitrate, and change its TV standard, which libavcodec can
//   only do with a new context, its options and another open;
// - GStreamer's mpeg2enc: set its `norm` property, a stored value that nothing
//   checks or refreshes until the element negotiates caps.
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}
#include <gst/gst.h>

#include "Stateful.h"

namespace bench {
namespace {

struct Option {
  const char* name;
  const char* value;
};

// Our defaults for each TV standard, as av_opt_set options. Sizes, frame rates and
// aspect ratios are the record's; the VBV buffer is 112 units of 16 384 bits.
constexpr Option kNTSC[] = {
    {"video_size", "720x480"},  {"time_base", "1001/30000"}, {"aspect", "8:9"},
    {"field_order", "tt"},      {"video_format", "ntsc"},    {"color_primaries", "smpte170m"},
    {"color_trc", "smpte170m"}, {"colorspace", "smpte170m"}, {"drop_frame_timecode", "1"},
};
constexpr Option kPAL[] = {
    {"video_size", "720x576"}, {"time_base", "1/25"},     {"aspect", "16:15"},
    {"field_order", "tt"},     {"video_format", "pal"},   {"color_primaries", "bt470bg"},
    {"color_trc", "gamma28"},  {"colorspace", "bt470bg"}, {"drop_frame_timecode", "0"},
};
constexpr Option kCommon[] = {
    {"pixel_format", "yuv420p"},
    {"b", "6000000"},
    {"maxrate", "8000000"},
    {"minrate", "192000"},
    {"bufsize", "1835008"},
    {"g", "15"},
    {"bf", "2"},
    {"profile", "4"},
    {"level", "8"},
    {"flags", "+ildct+ilme"},
    {"dc", "10"},
    {"seq_disp_ext", "always"},
    {"mpv_flags", "+strict_gop"},
    {"sc_threshold", "1000000000"},
};

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "peer benchmark: %s %s\n", what, detail);
  std::abort();
}

template <size_t N>
void SetAll(AVCodecContext* c, const Option (&options)[N]) {
  for (const Option& o : options) {
    if (av_opt_set(c, o.name, o.value, AV_OPT_SEARCH_CHILDREN) < 0) {
      Fail("libavcodec refused option", o.name);
    }
  }
}

// Allocate, configure through av_opt_set, open: what a host of libavcodec does
// before it can encode with a set of settings.
AVCodecContext* ConfigureAndOpen(bool pal) {
  const AVCodec* codec = avcodec_find_encoder_by_name("mpeg2video");
  if (codec == nullptr) Fail("libavcodec has no", "mpeg2video");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (pal) {
    SetAll(c, kPAL);
  } else {
    SetAll(c, kNTSC);
  }
  SetAll(c, kCommon);
  if (avcodec_open2(c, codec, nullptr) < 0) Fail("avcodec_open2 refused", "the settings");
  return c;
}

struct FFmpegState {
  AVCodecContext* context = nullptr;
  bool toggle = false;
};

void* FFmpegSetUp() {
  av_log_set_level(AV_LOG_ERROR);
  auto* s = new FFmpegState;
  s->context = ConfigureAndOpen(false);
  return s;
}

void FFmpegTearDown(void* state) {
  auto* s = static_cast<FFmpegState*>(state);
  avcodec_free_context(&s->context);
  delete s;
}

// Against create + setup + release.
void FFmpegConfigureOpenFree(void*) {
  AVCodecContext* c = ConfigureAndOpen(false);
  avcodec_free_context(&c);
}

// Against the Bitrate edit, between the same two values.
void FFmpegBitrate(void* state) {
  auto* s = static_cast<FFmpegState*>(state);
  s->toggle = !s->toggle;
  av_opt_set(s->context, "b", s->toggle ? "5000000" : "6000000", AV_OPT_SEARCH_CHILDREN);
}

// Against the TV Standard edit: a frame size and rate change needs a new context.
void FFmpegTVStandard(void* state) {
  auto* s = static_cast<FFmpegState*>(state);
  s->toggle = !s->toggle;
  AVCodecContext* next = ConfigureAndOpen(s->toggle);
  avcodec_free_context(&s->context);
  s->context = next;
}

struct GstState {
  GstElement* encoder = nullptr;
  bool toggle = false;
};

void* GstSetUp() {
  gst_init(nullptr, nullptr);
  auto* s = new GstState;
  s->encoder = gst_element_factory_make("mpeg2enc", nullptr);
  if (s->encoder == nullptr) Fail("GStreamer has no element", "mpeg2enc");
  return s;
}

void GstTearDown(void* state) {
  auto* s = static_cast<GstState*>(state);
  gst_object_unref(s->encoder);
  delete s;
}

// Against the TV Standard edit. The element's norm values are the letters 'n'
// (NTSC) and 'p' (PAL).
void GstNorm(void* state) {
  auto* s = static_cast<GstState*>(state);
  s->toggle = !s->toggle;
  g_object_set(s->encoder, "norm", s->toggle ? 'p' : 'n', nullptr);
}

}  // namespace

const std::vector<StatefulScenario>& PeerScenarios() {
  static const std::vector<StatefulScenario> scenarios = {
      {"ffmpeg_configure_open", FFmpegSetUp, FFmpegConfigureOpenFree, FFmpegTearDown},
      {"ffmpeg_bitrate", FFmpegSetUp, FFmpegBitrate, FFmpegTearDown},
      {"ffmpeg_tv_standard", FFmpegSetUp, FFmpegTVStandard, FFmpegTearDown},
      {"gstreamer_norm", GstSetUp, GstNorm, GstTearDown},
  };
  return scenarios;
}

}  // namespace bench
