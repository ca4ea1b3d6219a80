// ExportStream: the record goes through the field map into libavcodec's mpeg2video
// encoder, which encodes a generated moving picture into an elementary or program
// stream.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "EncoderLog.h"
#include "EncoderOptions.h"
#include "FieldMap.h"
#include "Input.h"
#include "mpeg2export/Export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace mpeg2export {
namespace {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct OutputFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Output = std::unique_ptr<AVFormatContext, OutputFree>;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The container is chosen by the file name alone.
struct ContainerRow {
  const char* extension;
  const char* muxer;
};
constexpr ContainerRow kContainers[] = {
    {".m2v", "mpeg2video"},  // elementary stream
    {".mpg", "vob"},         // MPEG-2 program stream
};

const char* MuxerFor(const std::string& path) {
  if (path == "-") return kContainers[0].muxer;  // standard output has no name to go by
  for (const ContainerRow& row : kContainers) {
    const size_t n = std::strlen(row.extension);
    if (path.size() <= n) continue;
    std::string tail = path.substr(path.size() - n);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == row.extension) return row.muxer;
  }
  return nullptr;
}

void PrintCarriage(const MPEG2VideoSettings& record, std::ostream& log) {
  const std::vector<FieldCarriage> rows = DescribeCarriage(record);
  const struct {
    Carriage kind;
    const char* title;
  } kGroups[] = {{Carriage::kCarried, "Carried into libavcodec's mpeg2video encoder:"},
                 {Carriage::kCannotCarry, "Not carried (this encoder cannot):"},
                 {Carriage::kNotUsed, "Not used with these settings:"}};
  for (const auto& group : kGroups) {
    log << group.title << "\n";
    for (const FieldCarriage& row : rows) {
      if (row.carriage != group.kind) continue;
      log << "  " << row.field;
      if (group.kind == Carriage::kCarried) {
        log << " -> " << row.option << "\n";
      } else {
        log << ": " << row.reason << "\n";
      }
    }
  }
}

constexpr const char* kRefused = "libavcodec's mpeg2video encoder refused these settings: ";

// Sets a named encoder option (on the context or the encoder's private options).
bool SetOption(AVCodecContext* ctx, const char* name, int64_t value, std::string* error) {
  const int rc = av_opt_set_int(ctx, name, value, AV_OPT_SEARCH_CHILDREN);
  if (rc < 0) *error = std::string("libavcodec rejected option ") + name + ": " + AvError(rc);
  return rc >= 0;
}

CodecContext OpenEncoder(const EncoderOptions& o, int passFlag, const std::string& stats,
                         std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name("mpeg2video");
  if (codec == nullptr) {
    *error = "libavcodec has no mpeg2video encoder";
    return nullptr;
  }
  CodecContext ctx(avcodec_alloc_context3(codec));
  if (!ctx) {
    *error = "out of memory";
    return nullptr;
  }
  AVCodecContext* c = ctx.get();
  c->width = o.width;
  c->height = o.height;
  c->pix_fmt = o.chroma422 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{o.rateDen, o.rateNum};
  c->framerate = AVRational{o.rateNum, o.rateDen};
  c->sample_aspect_ratio = AVRational{o.sarNum, o.sarDen};
  if (o.profile != -99) c->profile = o.profile;
  if (o.level >= 0) c->level = o.level;
  c->bit_rate = o.bitRate;
  c->rc_min_rate = o.minRate;
  c->rc_max_rate = o.maxRate;
  c->rc_buffer_size = o.bufferBits;
  c->gop_size = o.gopSize;
  c->max_b_frames = o.maxBFrames;
  // Slices are coded in parallel; the stream is the same whatever the count.
  c->thread_count = o.threads;
  c->thread_type = FF_THREAD_SLICE;
  if (o.closedGOP) c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  if (o.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  c->field_order = !o.interlaced     ? AV_FIELD_PROGRESSIVE
                   : o.topFieldFirst ? AV_FIELD_TT
                                     : AV_FIELD_BB;
  c->color_primaries = static_cast<AVColorPrimaries>(o.colorPrimaries);
  c->color_trc = static_cast<AVColorTransferCharacteristic>(o.transfer);
  c->colorspace = static_cast<AVColorSpace>(o.matrix);
  c->flags |= passFlag;
  if (passFlag == AV_CODEC_FLAG_PASS2) c->stats_in = av_strdup(stats.c_str());

  const int rc = av_opt_set(c, "mpv_flags", "+strict_gop", AV_OPT_SEARCH_CHILDREN);
  if (rc < 0) {
    *error = "libavcodec rejected option mpv_flags: " + AvError(rc);
    return nullptr;
  }
  // A scene change would start a GOP early and break N.
  if (!SetOption(c, "sc_threshold", 1000000000, error) ||
      !SetOption(c, "dc", o.dcPrecision, error) ||
      !SetOption(c, "drop_frame_timecode", o.dropFrameTimecode ? 1 : 0, error) ||
      !SetOption(c, "seq_disp_ext", o.sequenceDisplay ? 1 : 0, error) ||
      !SetOption(c, "video_format", o.videoFormat, error) ||
      !SetOption(c, "scan_offset", o.scanOffset ? 1 : 0, error)) {
    return nullptr;
  }
  const int opened = avcodec_open2(c, codec, nullptr);
  if (opened < 0) {
    *error = kRefused + AvError(opened);
    return nullptr;
  }
  return ctx;
}

// The display size of the sequence display extension reaches libavcodec as
// pan-scan side data on every picture, in sixteenths of a pixel.
bool AddDisplaySize(AVFrame* frame, const EncoderOptions& o) {
  av_frame_remove_side_data(frame, AV_FRAME_DATA_PANSCAN);
  AVFrameSideData* side = av_frame_new_side_data(frame, AV_FRAME_DATA_PANSCAN, sizeof(AVPanScan));
  if (side == nullptr) return false;
  AVPanScan panScan{};
  panScan.width = o.displayWidth << 4;
  panScan.height = o.displayHeight << 4;
  std::memcpy(side->data, &panScan, sizeof panScan);
  return true;
}

// Where the encoder's packets go: the muxer in the final pass, the void in a first
// pass, which only gathers statistics.
class PacketSink {
 public:
  virtual ~PacketSink() = default;
  virtual bool Take(AVPacket* packet, std::string* error) = 0;
};

using Progress = std::function<void(int done, int total)>;

// Runs every picture of `source` through the encoder and hands every packet to
// `sink`. Collects the first-pass statistics into *stats when the encoder produces
// them. The pictures go to the encoder as they come, without a copy. `pass` counts
// from 0 among `passes`, for the progress count.
bool EncodeAll(AVCodecContext* ctx, const EncoderOptions& o, FrameSource& source, PacketSink& sink,
               std::string* stats, int* encoded, const Progress& progress, int pass, int passes,
               std::string* error) {
  Frame frame(av_frame_alloc());
  Packet packet(av_packet_alloc());
  if (!frame || !packet) {
    *error = "out of memory";
    return false;
  }
  auto drain = [&]() {
    for (;;) {
      const int rc = avcodec_receive_packet(ctx, packet.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        *error = "encoding failed: " + AvError(rc);
        return false;
      }
      if (stats != nullptr && ctx->stats_out != nullptr) *stats += ctx->stats_out;
      if (!sink.Take(packet.get(), error)) return false;
      av_packet_unref(packet.get());
    }
  };
  int count = 0;
  for (;;) {
    const int got = source.Next(frame.get(), error);
    if (got < 0) return false;
    if (got == 0) break;
    // The picture's place in display order; the encoder chooses its type.
    frame->pts = count++;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    frame->interlaced_frame = o.interlaced ? 1 : 0;
    frame->top_field_first = o.topFieldFirst ? 1 : 0;
    if (o.sequenceDisplay && !AddDisplaySize(frame.get(), o)) {
      *error = "out of memory";
      return false;
    }
    const int rc = avcodec_send_frame(ctx, frame.get());
    av_frame_unref(frame.get());
    if (rc < 0) {
      *error = "encoding failed: " + AvError(rc);
      return false;
    }
    if (!drain()) return false;
    // A whole input's length is known only roughly, and only the test picture's
    // and a counted input's are shown.
    if (progress && source.Expected() > 0) {
      progress(pass * source.Expected() + count, passes * source.Expected());
    }
  }
  if (encoded != nullptr) *encoded = count;
  avcodec_send_frame(ctx, nullptr);
  return drain();
}

class DiscardSink : public PacketSink {
 public:
  bool Take(AVPacket*, std::string*) override { return true; }
};

// Muxes packets one behind, so that the last picture can take the
// sequence_end_code when the record asks for it. Each picture goes through the
// header pass first, for the flags libavcodec has no option for.
class MuxSink : public PacketSink {
 public:
  MuxSink(AVFormatContext* out, AVStream* stream, AVRational codecBase, const HeaderEdits& edits)
      : out_(out),
        stream_(stream),
        codecBase_(codecBase),
        edit_(edits.Any()),
        pass_(edits),
        held_(av_packet_alloc()) {}

  bool Take(AVPacket* packet, std::string* error) override {
    if (holding_ && !WriteHeld(error)) return false;
    av_packet_ref(held_.get(), packet);
    holding_ = true;
    return true;
  }

  bool Finish(bool sequenceEndCode, std::string* error) {
    if (!holding_) return true;
    if (sequenceEndCode) {
      static constexpr uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
      const int size = held_->size;
      const int rc = av_grow_packet(held_.get(), 4);
      if (rc < 0) {
        *error = "out of memory";
        return false;
      }
      std::memcpy(held_->data + size, kSequenceEndCode, sizeof kSequenceEndCode);
    }
    return WriteHeld(error);
  }

 private:
  bool WriteHeld(std::string* error) {
    if (edit_) {
      if (av_packet_make_writable(held_.get()) < 0) {
        *error = "out of memory";
        return false;
      }
      // In the encoder's time base one tick is one picture: pts is its display place.
      pass_.Apply(held_->data, held_->size, held_->pts);
    }
    av_packet_rescale_ts(held_.get(), codecBase_, stream_->time_base);
    held_->stream_index = stream_->index;
    const int rc = av_interleaved_write_frame(out_, held_.get());
    holding_ = false;
    if (rc < 0) *error = "cannot write the stream: " + AvError(rc);
    return rc >= 0;
  }

  AVFormatContext* out_;
  AVStream* stream_;
  AVRational codecBase_;
  bool edit_;
  HeaderPass pass_;
  Packet held_;
  bool holding_ = false;
};

// One encode: where the pictures come from and where the stream goes.
struct Job {
  const EncoderOptions& o;
  int frames;  // 0 with an input: all of it
  uint32_t passCount;
  const char* muxer;
  std::string url;    // "file:PATH" or "pipe:DESCRIPTOR"
  std::string path;   // names the output in messages
  std::string input;  // empty: the test picture
  bool audio;         // carry the input's audio
  Progress progress;

  std::unique_ptr<FrameSource> Source(bool withAudio, std::string* error) const {
    if (input.empty()) return OpenTestPattern(o, frames);
    // The decoder and the filters choose their own threads, as the ffmpeg program's
    // do; --threads is the encoder's.
    return OpenInput(input, o, frames, 0, withAudio, error);
  }
};

bool EncodeAndMux(const Job& job, const EncoderLog& log, int* encoded, int64_t* bytes,
                  std::string* error) {
  const EncoderOptions& o = job.o;
  std::string stats;
  int finalPassFlag = 0;
  const int passes = job.passCount >= 2 ? 2 : 1;
  if (job.passCount >= 2) {
    CodecContext first = OpenEncoder(o, AV_CODEC_FLAG_PASS1, "", error);
    if (!first) return false;
    std::unique_ptr<FrameSource> source = job.Source(false, error);
    if (!source) return false;
    DiscardSink discard;
    if (!EncodeAll(first.get(), o, *source, discard, &stats, nullptr, job.progress, 0, passes,
                   error)) {
      return false;
    }
    finalPassFlag = AV_CODEC_FLAG_PASS2;
  }
  CodecContext ctx = OpenEncoder(o, finalPassFlag, stats, error);
  if (!ctx) return false;
  std::unique_ptr<FrameSource> source = job.Source(job.audio, error);
  if (!source) return false;

  AVFormatContext* raw = nullptr;
  const int allocated = avformat_alloc_output_context2(&raw, nullptr, job.muxer, nullptr);
  if (allocated < 0 || raw == nullptr) {
    *error = std::string("libavformat has no ") + job.muxer + " muxer";
    return false;
  }
  Output out(raw);
  AVStream* stream = avformat_new_stream(out.get(), nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, ctx.get()) < 0) {
    *error = "out of memory";
    return false;
  }
  stream->time_base = ctx->time_base;
  if (!source->AddAudioStream(out.get(), error)) return false;
  const int opened = avio_open(&out->pb, job.url.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) {
    *error = job.path + ": cannot be written: " + AvError(opened);
    return false;
  }
  const int header = avformat_write_header(out.get(), nullptr);
  if (header < 0) {
    *error = "cannot start the stream: " + AvError(header);
    return false;
  }
  MuxSink sink(out.get(), stream, ctx->time_base, o.headers);
  if (!EncodeAll(ctx.get(), o, *source, sink, nullptr, encoded, job.progress, passes - 1, passes,
                 error)) {
    return false;
  }
  if (log.Underflows() > 0) {
    *error = "the decoder buffer underflows in " + std::to_string(log.Underflows()) + " of " +
             std::to_string(*encoded) +
             " pictures (libavcodec: rc buffer underflow): raise the maximum bitrate or the VBV "
             "buffer size, or lower the frame size or rate";
    return false;
  }
  if (!sink.Finish(o.sequenceEndCode, error)) return false;
  if (!source->FinishAudio(error)) return false;
  const int trailer = av_write_trailer(out.get());
  if (trailer < 0) {
    *error = "cannot finish the stream: " + AvError(trailer);
    return false;
  }
  *bytes = avio_tell(out->pb);
  return true;
}

// Encodes with libavcodec's log captured, so that a failure names its cause.
bool WriteStream(const Job& job, int* encoded, int64_t* bytes, std::string* error) {
  const EncoderLog log;
  if (EncodeAndMux(job, log, encoded, bytes, error)) return true;
  // The buffer underflow is this export's own refusal, and already says what to change.
  if (log.Underflows() > 0) return false;
  if (const std::string cause = log.Explain(job.o); !cause.empty()) {
    // The cause takes the place of the bare error code.
    *error = (error->rfind(kRefused, 0) == 0 ? kRefused : "") + cause;
  } else if (const std::vector<std::string> said = log.Errors(); !said.empty()) {
    *error += " (libavcodec: " + said.back() + ")";
  }
  return false;
}

}  // namespace

int CheckOutputName(const std::string& outputPath, std::string* error) {
  if (MuxerFor(outputPath) != nullptr) return kExportDone;
  if (error != nullptr) {
    *error = outputPath + ": the name must end in .m2v (elementary) or .mpg (program)";
  }
  return kExportBadRequest;
}

int ExportStream(const MPEG2VideoSettings& record, const ExportRequest& request, std::ostream& log,
                 std::string* error, ExportResult* result) {
  std::string ignored;
  std::string& why = error != nullptr ? *error : ignored;
  why.clear();
  if (CheckOutputName(request.outputPath, &why) != kExportDone) return kExportBadRequest;
  const char* muxer = MuxerFor(request.outputPath);

  PrintCarriage(record, log);
  EncoderOptions options = EncoderOptionsFor(record);
  if (options.width <= 0 || options.height <= 0 || options.rateNum <= 0) {
    why = "the record's frame size " + std::to_string(record.horizontalSize) + " x " +
          std::to_string(record.verticalSize) + " or frame_rate_code " +
          std::to_string(record.frameRateCode) + " cannot be encoded";
    return kExportFailed;
  }
  // The test picture lasts two seconds unless told otherwise; an input, all its length.
  const int frames = request.frames > 0 || !request.inputPath.empty()
                         ? request.frames
                         : static_cast<int>(std::lround(2.0 * options.rateNum / options.rateDen));
  options.threads = request.threads > 0
                        ? request.threads
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  av_log_set_level(AV_LOG_ERROR);
  // "file:" keeps a name that looks like a URL from choosing a network protocol; the
  // pipe protocol writes to a descriptor and leaves it open.
  const bool given = request.outputDescriptor >= 0;
  const std::string url =
      given ? "pipe:" + std::to_string(request.outputDescriptor) : "file:" + request.outputPath;
  const auto started = std::chrono::steady_clock::now();
  const Job job{options,
                frames,
                request.passCount,
                muxer,
                url,
                request.outputPath,
                request.inputPath,
                std::strcmp(muxer, "vob") == 0,
                request.progress};
  int encoded = 0;
  int64_t bytes = 0;
  if (!WriteStream(job, &encoded, &bytes, &why)) {
    if (!given) std::remove(request.outputPath.c_str());
    return kExportFailed;
  }
  if (result != nullptr) {
    result->frames = encoded;
    result->bytes = bytes;
    result->seconds = static_cast<double>(encoded) * options.rateDen / options.rateNum;
    result->wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result->threads = options.threads;
  }
  log << "Wrote " << encoded << " frames (" << options.width << " x " << options.height << ", "
      << (request.passCount >= 2 ? "two passes" : "one pass") << ") to " << request.outputPath
      << "\n";
  return kExportDone;
}

}  // namespace mpeg2export
