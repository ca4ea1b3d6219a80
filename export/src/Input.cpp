#include "Input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EncoderLog.h"
#include "Reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace mpeg2export {

bool FrameSource::AddAudioStream(AVFormatContext*, std::string*) { return true; }
bool FrameSource::FinishAudio(std::string*) { return true; }

namespace {

AVPixelFormat PixelFormat(const EncoderOptions& o) {
  return o.chroma422 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
}

// ---- The test picture -------------------------------------------------------

// A diagonal ramp that drifts and a bright square that crosses the frame, so that
// motion estimation and every picture type have work.
void PaintTestPicture(AVFrame* f, int index) {
  const int w = f->width;
  const int h = f->height;
  const int box = std::max(16, h / 6);
  const int boxX = (index * 8) % std::max(1, w - box);
  const int boxY = (h - box) / 2;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
    for (int x = 0; x < w; ++x) {
      const bool inBox = x >= boxX && x < boxX + box && y >= boxY && y < boxY + box;
      row[x] = inBox ? 235 : static_cast<uint8_t>(16 + ((x + y + 4 * index) % 200));
    }
  }
  const int chromaH = f->format == AV_PIX_FMT_YUV422P ? h : h / 2;
  const int chromaW = w / 2;
  for (int plane = 1; plane <= 2; ++plane) {
    for (int y = 0; y < chromaH; ++y) {
      uint8_t* row = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
      for (int x = 0; x < chromaW; ++x) {
        row[x] = static_cast<uint8_t>(64 + ((plane == 1 ? x : y) + 2 * index) % 128);
      }
    }
  }
}

class TestPattern : public FrameSource {
 public:
  TestPattern(const EncoderOptions& o, int frames, int first)
      : options_(o), frames_(first + frames), index_(first) {}

  int Expected() const override { return frames_ - first_; }

  int Next(AVFrame* frame, std::string* error) override {
    if (index_ >= frames_) return 0;
    // A buffer of its own per picture: the encoder holds on to pictures it has not
    // coded yet, and a shared one would have to be copied before painting.
    frame->format = PixelFormat(options_);
    frame->width = options_.width;
    frame->height = options_.height + options_.padLines;
    const int rc = av_frame_get_buffer(frame, 0);
    if (rc < 0) {
      *error = "cannot allocate a picture: " + AvError(rc);
      return -1;
    }
    PaintTestPicture(frame, index_++);
    return 1;
  }

 private:
  EncoderOptions options_;
  int frames_;  // where it ends
  int index_;
  int first_ = index_;
};

// ---- A file FFmpeg's libraries can read --------------------------------------

struct InputFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct GraphFree {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Demuxer = std::unique_ptr<AVFormatContext, InputFree>;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Graph = std::unique_ptr<AVFilterGraph, GraphFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// One decoder and the filter chain behind it.
struct Path {
  int stream = -1;
  Codec decoder;
  Graph graph;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  bool flushed = false;          // the decoder and the filters have been told the input ended
  int64_t end = AV_NOPTS_VALUE;  // where the last frame decoded ends, in its time base
};

// The decoder chooses its own threads, as the ffmpeg program's does, unless `threads`.
bool OpenDecoder(AVFormatContext* in, int stream, int threads, Path* path, std::string* error) {
  const AVCodecParameters* par = in->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) {
    *error = std::string("no decoder for its ") + avcodec_get_name(par->codec_id) + " stream";
    return false;
  }
  path->decoder.reset(avcodec_alloc_context3(codec));
  if (!path->decoder || avcodec_parameters_to_context(path->decoder.get(), par) < 0) {
    *error = "out of memory";
    return false;
  }
  // 0 lets libavcodec choose, as the ffmpeg program asks; the context's own
  // default is one thread.
  path->decoder->thread_count = threads;
  path->decoder->pkt_timebase = in->streams[stream]->time_base;
  const int rc = avcodec_open2(path->decoder.get(), codec, nullptr);
  if (rc < 0) {
    *error = std::string("cannot open its ") + codec->name + " decoder: " + AvError(rc);
    return false;
  }
  path->stream = stream;
  return true;
}

// Builds "buffer -> description -> buffersink" (or their audio forms).
bool BuildGraph(Path* path, const char* sourceName, const std::string& sourceArgs,
                const char* sinkName, const std::string& description, int threads,
                std::string* error) {
  path->graph.reset(avfilter_graph_alloc());
  if (!path->graph) {
    *error = "out of memory";
    return false;
  }
  path->graph->nb_threads = threads;
  AVFilterGraph* g = path->graph.get();
  int rc = avfilter_graph_create_filter(&path->source, avfilter_get_by_name(sourceName), "in",
                                        sourceArgs.c_str(), nullptr, g);
  if (rc >= 0) {
    rc = avfilter_graph_create_filter(&path->sink, avfilter_get_by_name(sinkName), "out", nullptr,
                                      nullptr, g);
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (rc >= 0 && outputs != nullptr && inputs != nullptr) {
    outputs->name = av_strdup("in");
    outputs->filter_ctx = path->source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = path->sink;
    rc = avfilter_graph_parse_ptr(g, description.c_str(), &inputs, &outputs, nullptr);
    if (rc >= 0) rc = avfilter_graph_config(g, nullptr);
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (rc < 0) {
    *error = "cannot convert it (" + description + "): " + AvError(rc);
    return false;
  }
  return true;
}

double OutputAspect(const EncoderOptions& o) {
  return static_cast<double>(o.width) * o.sarNum / (static_cast<double>(o.height) * o.sarDen);
}

// Shapes further apart than this are different shapes.
constexpr double kSameShape = 0.01;

Fit FitFor(const EncoderOptions& o, const InputPicture& in) {
  if (in.displayAspect <= 0) return Fit::kStretch;
  const double ratio = in.displayAspect / OutputAspect(o);
  if (std::abs(ratio - 1) < kSameShape) return Fit::kStretch;
  if (o.fit != Fit::kKeepShape) return o.fit;
  return ratio > 1 ? Fit::kLetterbox : Fit::kPillarbox;
}

// Even sizes and offsets keep 4:2:0 chroma whole; multiples of 4 lines keep each
// field's chroma lines with their field.
int Aligned(double v, int step) {
  return std::max(step, static_cast<int>(std::lround(v / step)) * step);
}

// Black around the picture up to w x h, its top left corner at x, y. libavfilter's
// pad keeps whole chroma samples and refuses an odd size, so an odd frame is padded
// to the even size around it and its last column or line (black) cut off again.
std::string PadTo(int w, int h, int x, int y) {
  const int evenW = (w + 1) / 2 * 2;
  const int evenH = (h + 1) / 2 * 2;
  std::string pad = ",pad=" + std::to_string(evenW) + ":" + std::to_string(evenH) + ":" +
                    std::to_string(x) + ":" + std::to_string(y) + ":black";
  if (evenW != w || evenH != h) {
    pad += ",crop=" + std::to_string(w) + ":" + std::to_string(h) + ":0:0:exact=1";
  }
  return pad;
}

// scale (and pad or crop) that put the input's picture into the frame.
std::string Placement(const EncoderOptions& o, const InputPicture& in, const std::string& interl) {
  const int lines = o.interlaced ? 4 : 2;
  const double ratio = in.displayAspect > 0 ? in.displayAspect / OutputAspect(o) : 1;
  const auto scale = [&](int w, int h) {
    return "scale=" + std::to_string(w) + ":" + std::to_string(h) + interl;
  };
  const std::string frame = std::to_string(o.width) + ":" + std::to_string(o.height);
  switch (FitFor(o, in)) {
    case Fit::kLetterbox: {
      const int h = std::min(o.height, Aligned(o.height / ratio, lines));
      return scale(o.width, h) + PadTo(o.width, o.height, 0, (o.height - h) / 2 / lines * lines);
    }
    case Fit::kPillarbox: {
      const int w = std::min(o.width, Aligned(o.width * ratio, 2));
      return scale(w, o.height) + PadTo(o.width, o.height, (o.width - w) / 4 * 2, 0);
    }
    case Fit::kCrop: {
      const int w = ratio > 1 ? Aligned(o.width * ratio, 2) : o.width;
      const int h = ratio > 1 ? o.height : Aligned(o.height / ratio, lines);
      return scale(w, h) + ",crop=" + frame + ":" + std::to_string((w - o.width) / 4 * 2) + ":" +
             std::to_string((h - o.height) / 2 / lines * lines);
    }
    default:
      return scale(o.width, o.height);
  }
}

// Progressive footage of more pictures a second than the frames of an interlaced
// output has one for each field, as a camera shooting fields would: two pictures are
// woven into one frame.
bool Woven(const EncoderOptions& o, const InputPicture& in) {
  return o.interlaced && in.fields == InputFields::kProgressive && in.rateNum > 0 &&
         int64_t{2} * in.rateNum * o.rateDen > int64_t{3} * o.rateNum * in.rateDen;
}

// Interlaced footage into progressive frames at more than its frame rate: each field
// becomes a picture of its own.
bool PicturePerField(const EncoderOptions& o, const InputPicture& in) {
  return !o.interlaced &&
         (in.fields == InputFields::kTopFirst || in.fields == InputFields::kBottomFirst) &&
         in.rateNum > 0 &&
         int64_t{2} * o.rateNum * in.rateDen > int64_t{3} * in.rateNum * o.rateDen;
}

// "16:9" for the shapes people name, else "1.85:1".
std::string ShapeName(double aspect) {
  static constexpr struct {
    double value;
    const char* name;
  } kShapes[] = {{4.0 / 3, "4:3"}, {16.0 / 9, "16:9"}, {2.21, "2.21:1"}, {1, "1:1"}, {1.5, "3:2"}};
  for (const auto& shape : kShapes) {
    if (std::abs(aspect / shape.value - 1) < kSameShape) return shape.name;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f:1", aspect);
  return text;
}

std::string RateText(AVRational r) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", av_q2d(r));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + " fps";
}

// libavformat's own writers mark top-field-first footage "tb" (top coded first), so
// the coded order is taken for the shown one.
InputFields FieldsOf(AVFieldOrder order) {
  switch (order) {
    case AV_FIELD_PROGRESSIVE:
      return InputFields::kProgressive;
    case AV_FIELD_TT:
    case AV_FIELD_TB:
      return InputFields::kTopFirst;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
      return InputFields::kBottomFirst;
    default:
      return InputFields::kUnknown;
  }
}

class Input : public FrameSource {
 public:
  bool Open(const std::string& file, const EncoderOptions& o, int frames, int filterThreads,
            bool withAudio, std::string* error, int first) {
    options_ = o;
    frames_ = frames;
    if (const std::string problem = InputFileProblem(file); !problem.empty()) {
      *error = file + ": " + problem;
      return false;
    }
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, ("file:" + file).c_str(), nullptr, nullptr);
    if (rc < 0) {
      *error = file + ": cannot be read: " + AvError(rc);
      return false;
    }
    in_.reset(raw);
    rc = avformat_find_stream_info(in_.get(), nullptr);
    if (rc < 0) {
      *error = file + ": cannot be read: " + AvError(rc);
      return false;
    }
    const int video = av_find_best_stream(in_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) {
      *error = file + ": holds no video stream";
      return false;
    }
    std::string why;
    if (!OpenDecoder(in_.get(), video, o.decoderThreads, &video_, &why) ||
        !OpenVideoGraph(filterThreads, &why)) {
      *error = file + ": " + why;
      return false;
    }
    const int audio =
        withAudio ? av_find_best_stream(in_.get(), AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0) : -1;
    if (audio >= 0 && (!OpenDecoder(in_.get(), audio, 0, &audio_, &why) ||
                       !OpenAudioGraph(filterThreads, &why) || !OpenAudioEncoder(&why))) {
      *error = file + ": audio: " + why;
      return false;
    }
    for (unsigned i = 0; i < in_->nb_streams; ++i) {
      if (static_cast<int>(i) != video && static_cast<int>(i) != audio) {
        in_->streams[i]->discard = AVDISCARD_ALL;
      }
    }
    packet_.reset(av_packet_alloc());
    decoded_.reset(av_frame_alloc());
    if (!packet_ || !decoded_) {
      *error = "out of memory";
      return false;
    }
    if (first > 0 && !SeekTo(first, filterThreads, error)) {
      *error = file + ": " + *error;
      return false;
    }
    return true;
  }

  bool AddAudioStream(AVFormatContext* out, std::string* error) override {
    if (!audioEncoder_) return true;
    audioStream_ = avformat_new_stream(out, nullptr);
    if (audioStream_ == nullptr ||
        avcodec_parameters_from_context(audioStream_->codecpar, audioEncoder_.get()) < 0) {
      *error = "out of memory";
      return false;
    }
    audioStream_->time_base = AVRational{1, options_.audio.sampleRate};
    out_ = out;
    return true;
  }

  int Expected() const override { return frames_; }

  int Next(AVFrame* frame, std::string* error) override {
    if (frames_ > 0 && delivered_ >= frames_) return 0;
    for (;;) {
      const int got = av_buffersink_get_frame(video_.sink, frame);
      if (got >= 0 && sought_) {
        sought_ = false;
        // A seek that lands past the picture would lose pictures: from the start then.
        if (frame->pts != AV_NOPTS_VALUE && frame->pts > skipUntil_) {
          av_frame_unref(frame);
          if (!Restart(error)) return -1;
          continue;
        }
      }
      if (got >= 0 && frame->pts != AV_NOPTS_VALUE && frame->pts < skipUntil_) {
        av_frame_unref(frame);
        continue;
      }
      if (got >= 0) {
        ++delivered_;
        return 1;
      }
      if (got == AVERROR_EOF) return 0;
      if (got != AVERROR(EAGAIN)) {
        *error = "cannot convert the input: " + AvError(got);
        return -1;
      }
      if (!ReadMore(error)) return -1;
    }
  }

  bool FinishAudio(std::string* error) override {
    if (!audioEncoder_ || out_ == nullptr) return true;
    if (!audio_.flushed && !Flush(&audio_, error)) return false;
    if (!PullAudio(error)) return false;
    avcodec_send_frame(audioEncoder_.get(), nullptr);
    return WriteAudioPackets(error);
  }

 private:
  // Starts at picture `first` of what a reading from the start gives: the converted
  // pictures keep their input's time, so that picture is the one at the first
  // picture's time plus `first` periods. The input is sought to a second before it
  // and converted from there, the filters started afresh; where it cannot be sought,
  // it is converted from the start.
  bool SeekTo(int first, int threads, std::string* error) {
    Frame picture(av_frame_alloc());
    if (!picture) {
      *error = "out of memory";
      return false;
    }
    std::string why;
    const int got = Next(picture.get(), &why);
    if (got <= 0) {
      *error = got < 0 ? why : "holds no picture";
      return got == 0;
    }
    const AVRational base = av_buffersink_get_time_base(video_.sink);
    skipUntil_ = picture->pts + first;
    delivered_ = 0;
    const AVStream* stream = in_->streams[video_.stream];
    const int64_t margin = av_rescale_q(1, AVRational{1, 1}, stream->time_base);
    const int64_t target = av_rescale_q(skipUntil_, base, stream->time_base) - margin;
    threads_ = threads;
    if (av_seek_frame(in_.get(), video_.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return true;
    sought_ = true;
    return Reset(error);
  }

  // The decoder and the filters as if nothing had been read.
  bool Reset(std::string* error) {
    avcodec_flush_buffers(video_.decoder.get());
    video_.flushed = false;
    video_.end = AV_NOPTS_VALUE;
    return OpenVideoGraph(threads_, error);
  }

  bool Restart(std::string* error) {
    const AVStream* stream = in_->streams[video_.stream];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int rc = av_seek_frame(in_.get(), video_.stream, start, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      *error = "cannot read the input again from its start: " + AvError(rc);
      return false;
    }
    return Reset(error);
  }

  bool OpenVideoGraph(int threads, std::string* error) {
    const AVCodecContext* d = video_.decoder.get();
    const AVRational base = in_->streams[video_.stream]->time_base;
    AVRational sar = d->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
    AVRational rate = av_guess_frame_rate(in_.get(), in_->streams[video_.stream], nullptr);
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    char args[512];
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d:frame_rate=%d/%d",
                  d->width, d->height, static_cast<int>(d->pix_fmt), base.num, base.den, sar.num,
                  sar.den, rate.num, rate.den);
    const InputPicture picture{
        d->width,
        d->height,
        static_cast<double>(d->width) * sar.num / (static_cast<double>(d->height) * sar.den),
        FieldsOf(in_->streams[video_.stream]->codecpar->field_order),
        rate.num,
        rate.den};
    Describe(picture, rate);
    return BuildGraph(&video_, "buffer", args, "buffersink", VideoChain(options_, picture), threads,
                      error);
  }

  // What the chain does, said once before encoding.
  void Describe(const InputPicture& picture, AVRational rate) {
    const EncoderOptions& o = options_;
    const std::string in = ShapeName(picture.displayAspect);
    const std::string out = ShapeName(OutputAspect(o));
    static constexpr const char* kDone[] = {"", "letterboxed", "pillarboxed", "cropped",
                                            "stretched"};
    const Fit fit = FitFor(o, picture);
    if (in != out || fit != Fit::kStretch) {
      notes_.push_back("input " + in + ", output " + out + ": " + kDone[static_cast<int>(fit)] +
                       (o.fit == Fit::kKeepShape
                            ? " to keep its shape (--fit crop or stretch fills the frame)"
                            : ""));
    }
    // Woven footage gives a picture to each field, and deinterlacing one field at a
    // time a field to each picture: the rates compared are those.
    const bool woven = Woven(o, picture);
    const bool perField = PicturePerField(o, picture);
    const AVRational source{perField ? 2 * rate.num : rate.num, rate.den};
    const AVRational target{woven ? 2 * o.rateNum : o.rateNum, o.rateDen};
    const auto inFields = [](std::string text) {
      return text.replace(text.size() - 3, 3, "fields a second");
    };
    if (av_cmp_q(source, target) != 0) {
      const std::string input = perField ? inFields(RateText(source)) : RateText(source);
      const std::string output = woven ? inFields(RateText(target)) : RateText(target);
      notes_.push_back("input " + input + ", output " + output + ": " +
                       (av_cmp_q(source, target) > 0 ? "pictures dropped" : "pictures repeated") +
                       " to keep its timing");
    }
    const bool interlaced =
        picture.fields == InputFields::kTopFirst || picture.fields == InputFields::kBottomFirst;
    const bool topFirst = picture.fields == InputFields::kTopFirst;
    const char* outOrder = o.topFieldFirst ? "top field first" : "bottom field first";
    if (perField) {
      notes_.push_back(
          "input interlaced, output progressive: deinterlaced, a picture for each field");
    } else if (interlaced && !o.interlaced) {
      notes_.push_back("input interlaced, output progressive: deinterlaced");
    } else if (woven) {
      notes_.push_back(std::string("input progressive, output interlaced ") + outOrder +
                       ": two pictures woven into the fields of each frame");
    } else if (!interlaced && o.interlaced) {
      notes_.push_back(std::string("input progressive, output interlaced ") + outOrder +
                       ": both fields of a picture from one instant");
    } else if (interlaced && topFirst != o.topFieldFirst) {
      notes_.push_back(std::string("input ") + (topFirst ? "top" : "bottom") +
                       " field first, output " + outOrder + ": fields moved by a line");
    }
  }

 public:
  std::vector<std::string> Notes() const override { return notes_; }

 private:
  bool OpenAudioGraph(int threads, std::string* error) {
    AVCodecContext* d = audio_.decoder.get();
    char layout[128] = "stereo";
    if (d->ch_layout.nb_channels > 0 && d->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_describe(&d->ch_layout, layout, sizeof layout);
    } else if (d->ch_layout.nb_channels == 1) {
      std::snprintf(layout, sizeof layout, "mono");
    }
    char args[512];
    std::snprintf(args, sizeof args,
                  "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", d->sample_rate,
                  d->sample_rate, av_get_sample_fmt_name(d->sample_fmt), layout);
    const AVCodec* codec = avcodec_find_encoder_by_name(options_.audio.encoder);
    const AVSampleFormat format = codec != nullptr && codec->sample_fmts != nullptr
                                      ? codec->sample_fmts[0]
                                      : AV_SAMPLE_FMT_S16;
    return BuildGraph(&audio_, "abuffer", args, "abuffersink",
                      "aresample=" + std::to_string(options_.audio.sampleRate) +
                          ",aformat=sample_fmts=" + av_get_sample_fmt_name(format) +
                          ":channel_layouts=stereo",
                      threads, error);
  }

  bool OpenAudioEncoder(std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(options_.audio.encoder);
    if (codec == nullptr) {
      *error = std::string("libavcodec has no ") + options_.audio.encoder + " encoder";
      return false;
    }
    audioEncoder_.reset(avcodec_alloc_context3(codec));
    if (!audioEncoder_) {
      *error = "out of memory";
      return false;
    }
    AVCodecContext* e = audioEncoder_.get();
    e->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    e->sample_rate = options_.audio.sampleRate;
    e->bit_rate = options_.audio.bitRate;
    e->time_base = AVRational{1, options_.audio.sampleRate};
    av_channel_layout_copy(&e->ch_layout, &kStereo);
    const int rc = avcodec_open2(e, codec, nullptr);
    if (rc < 0) {
      *error = std::string("cannot open the ") + codec->name + " encoder: " + AvError(rc);
      return false;
    }
    av_buffersink_set_frame_size(audio_.sink, static_cast<unsigned>(e->frame_size));
    audioPacket_.reset(av_packet_alloc());
    audioFrame_.reset(av_frame_alloc());
    if (!audioPacket_ || !audioFrame_) {
      *error = "out of memory";
      return false;
    }
    return true;
  }

  // Decodes what the decoder has and hands it to the path's filters.
  bool Decode(Path* path, std::string* error) {
    for (;;) {
      const int rc = avcodec_receive_frame(path->decoder.get(), decoded_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        *error = "cannot decode the input: " + AvError(rc);
        return false;
      }
      decoded_->pts = decoded_->best_effort_timestamp;
      // A raw stream's timestamps come from later packets, so its last pictures leave
      // the decoder without one; the rate conversion would drop them. Each follows the
      // one before.
      if (decoded_->pts == AV_NOPTS_VALUE) decoded_->pts = path->end;
      if (decoded_->pts != AV_NOPTS_VALUE) {
        path->end = decoded_->pts + std::max<int64_t>(decoded_->pkt_duration, 0);
      }
      const int added = av_buffersrc_add_frame(path->source, decoded_.get());
      av_frame_unref(decoded_.get());
      if (added < 0) {
        *error = "cannot convert the input: " + AvError(added);
        return false;
      }
    }
  }

  bool Flush(Path* path, std::string* error) {
    path->flushed = true;
    avcodec_send_packet(path->decoder.get(), nullptr);
    if (!Decode(path, error)) return false;
    // The end time lets the rate conversion give the last picture its full length.
    const int rc = path->end != AV_NOPTS_VALUE ? av_buffersrc_close(path->source, path->end, 0)
                                               : av_buffersrc_add_frame(path->source, nullptr);
    if (rc < 0) {
      *error = "cannot convert the input: " + AvError(rc);
      return false;
    }
    return true;
  }

  // Reads one packet of the input (or, at its end, flushes both paths).
  bool ReadMore(std::string* error) {
    const int rc = av_read_frame(in_.get(), packet_.get());
    if (rc == AVERROR_EOF) {
      if (audio_.decoder && !audio_.flushed && !Flush(&audio_, error)) return false;
      if (audio_.decoder && !PullAudio(error)) return false;
      if (video_.flushed) {
        *error = "the input ended inside its converter";
        return false;
      }
      return Flush(&video_, error);
    }
    if (rc < 0) {
      *error = "cannot read the input: " + AvError(rc);
      return false;
    }
    Path* path = packet_->stream_index == video_.stream   ? &video_
                 : packet_->stream_index == audio_.stream ? &audio_
                                                          : nullptr;
    bool ok = true;
    if (path != nullptr && !path->flushed) {
      const int sent = avcodec_send_packet(path->decoder.get(), packet_.get());
      // A damaged packet is skipped, as a player would.
      ok = (sent >= 0 || sent == AVERROR_INVALIDDATA) && Decode(path, error);
      if (ok && path == &audio_) ok = PullAudio(error);
    }
    av_packet_unref(packet_.get());
    return ok;
  }

  // Audio up to the end of the last picture that will be encoded.
  int64_t AudioLimit() const {
    if (frames_ <= 0) return INT64_MAX;
    return av_rescale(frames_, int64_t{options_.audio.sampleRate} * options_.rateDen,
                      options_.rateNum);
  }

  bool PullAudio(std::string* error) {
    if (out_ == nullptr) return true;
    for (;;) {
      const int rc = av_buffersink_get_frame(audio_.sink, audioFrame_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        *error = "cannot convert the input's audio: " + AvError(rc);
        return false;
      }
      // The Layer II encoder takes whole frames only: a short last one is left out.
      const bool keep =
          samples_ < AudioLimit() && audioFrame_->nb_samples == audioEncoder_->frame_size;
      audioFrame_->pts = samples_;
      samples_ += audioFrame_->nb_samples;
      int sent = 0;
      if (keep) sent = avcodec_send_frame(audioEncoder_.get(), audioFrame_.get());
      av_frame_unref(audioFrame_.get());
      if (sent < 0) {
        *error = "cannot encode the audio: " + AvError(sent);
        return false;
      }
      if (!WriteAudioPackets(error)) return false;
    }
  }

  bool WriteAudioPackets(std::string* error) {
    for (;;) {
      const int rc = avcodec_receive_packet(audioEncoder_.get(), audioPacket_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        *error = "cannot encode the audio: " + AvError(rc);
        return false;
      }
      av_packet_rescale_ts(audioPacket_.get(), audioEncoder_->time_base, audioStream_->time_base);
      audioPacket_->stream_index = audioStream_->index;
      const int written = av_interleaved_write_frame(out_, audioPacket_.get());
      if (written < 0) {
        *error = "cannot write the audio: " + AvError(written);
        return false;
      }
    }
  }

  static constexpr AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;

  EncoderOptions options_;
  int frames_ = 0;
  int delivered_ = 0;
  int64_t skipUntil_ = INT64_MIN;  // converted pictures before it are left out
  bool sought_ = false;            // the next picture is the first after a seek
  int threads_ = 0;
  Demuxer in_;
  Path video_;
  Path audio_;
  Codec audioEncoder_;
  AVFormatContext* out_ = nullptr;
  AVStream* audioStream_ = nullptr;
  Packet packet_;
  Frame decoded_;
  Packet audioPacket_;
  Frame audioFrame_;
  int64_t samples_ = 0;
  std::vector<std::string> notes_;
};

}  // namespace

// Deinterlaced when the settings are progressive, else brought to the settings' field
// order; resampled to the frame rate, scaled to the frame size (fields apart when
// interlaced), fields marked in the settings' order, in the settings' chroma format.
// The format comes last so that the scaler converts to it.
std::string VideoChain(const EncoderOptions& o) { return VideoChain(o, InputPicture{}); }

std::string VideoChain(const EncoderOptions& o, const InputPicture& in) {
  const std::string rate = std::to_string(o.rateNum) + "/" + std::to_string(o.rateDen);
  const std::string pad = o.padLines > 0 ? PadTo(o.width, o.height + o.padLines, 0, 0) : "";
  const std::string tail = pad + ",setsar=" + std::to_string(o.sarNum) + "/" +
                           std::to_string(o.sarDen) +
                           ",format=" + (o.chroma422 ? "yuv422p" : "yuv420p");
  if (!o.interlaced) {
    const char* mode = PicturePerField(o, in) ? "send_field" : "send_frame";
    return std::string("bwdif=mode=") + mode + ":deint=interlaced,fps=" + rate + "," +
           Placement(o, in, "") + ",setfield=prog" + tail;
  }
  const std::string order = o.topFieldFirst ? "tff" : "bff";
  if (Woven(o, in)) {
    // Scaled as pictures, then the first of each pair gives the field shown first; the
    // second fps puts the frames back on the frame rate's own clock.
    return "fps=" + std::to_string(2 * o.rateNum) + "/" + std::to_string(o.rateDen) + "," +
           Placement(o, in, "") +
           ",tinterlace=mode=" + (o.topFieldFirst ? "interleave_top" : "interleave_bottom") +
           ",fps=" + rate + ",setfield=" + order + tail;
  }
  const InputFields other = o.topFieldFirst ? InputFields::kBottomFirst : InputFields::kTopFirst;
  // Footage of the other field order is moved by a line so that the field shown first
  // stays first; re-marking it alone would play every pair of fields backwards. The
  // shift needs a line of chroma per line of luma: 4:2:0 chroma lines alternate
  // between the fields, so it goes through 4:2:2 field by field, where libavfilter's
  // own conversion would blend the two fields' chroma. Footage already in the order
  // skips both steps.
  const std::string shift = in.fields == other || in.fields == InputFields::kUnknown
                                ? "scale=interl=-1,format=yuv422p,fieldorder=" + order + ","
                                : "";
  return shift + "fps=" + rate + "," + Placement(o, in, ":interl=-1") + ",setfield=" + order + tail;
}

std::unique_ptr<FrameSource> OpenTestPattern(const EncoderOptions& o, int frames, int first) {
  return std::make_unique<TestPattern>(o, frames, first);
}

std::unique_ptr<FrameSource> OpenInput(const std::string& path, const EncoderOptions& o, int frames,
                                       int filterThreads, bool withAudio, std::string* error,
                                       int first) {
  auto input = std::make_unique<Input>();
  if (!input->Open(path, o, frames, filterThreads, withAudio, error, first)) return nullptr;
  return input;
}

int EstimateInputFrames(const std::string& path, const EncoderOptions& o, std::string* error) {
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr);
  if (rc < 0) {
    *error = path + ": cannot be read: " + AvError(rc);
    return -1;
  }
  const Demuxer in(raw);
  rc = avformat_find_stream_info(in.get(), nullptr);
  if (rc < 0) {
    *error = path + ": cannot be read: " + AvError(rc);
    return -1;
  }
  const int video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) {
    *error = path + ": holds no video stream";
    return -1;
  }
  const AVStream* stream = in->streams[video];
  const int64_t duration = stream->duration != AV_NOPTS_VALUE
                               ? av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q)
                               : in->duration;
  if (duration == AV_NOPTS_VALUE || duration <= 0 || o.rateDen <= 0) return 0;
  return static_cast<int>(av_rescale(duration, o.rateNum, int64_t{AV_TIME_BASE} * o.rateDen));
}

}  // namespace mpeg2export
