// ExportStream: the record goes through the field map into libavcodec's mpeg2video
// encoder, which encodes a generated moving picture into an elementary or program
// stream.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "EncoderLog.h"
#include "EncoderOptions.h"
#include "FieldMap.h"
#include "Input.h"
#include "Reader.h"
#include "Segments.h"
#include "mpeg2export/DeliveryLimits.h"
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

// libavcodec leaves the second pass's statistics, which the caller gave it, to the
// caller to free.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const {
    av_freep(&c->stats_in);
    avcodec_free_context(&c);
  }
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

// The container is chosen by the file name alone.
struct ContainerRow {
  const char* extension;
  const char* muxer;
};
constexpr ContainerRow kContainers[] = {
    {".m2v", "mpeg2video"},  // elementary stream
    {".mpg", "vob"},         // MPEG-2 program stream
};

// A disc's program stream: its muxer (navigation packs, the disc's pack size) and the
// audio it takes; its mux rate is the disc's ceiling (the delivery row's), which
// covers any video rate the disc allows. NTSC DVD players need not play MPEG audio
// alone; AC-3 plays on all.
struct DiscRow {
  const char* targetPrefix;
  const char* muxer;
  AudioOptions audio;
};
constexpr DiscRow kDiscs[] = {
    {"dvd-", "dvd", {"ac3", 48000, 192000}},
    {"svcd-", "svcd", {"mp2", 44100, 224000}},
};

const DiscRow* DiscFor(const std::string& delivery, const char* muxer) {
  if (muxer == nullptr || std::strcmp(muxer, "vob") != 0) return nullptr;
  for (const DiscRow& row : kDiscs) {
    if (delivery.rfind(row.targetPrefix, 0) == 0) return &row;
  }
  return nullptr;
}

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

void PrintCarriage(const MPEG2VideoSettings& record,
                   const std::map<std::string, std::string>& names, std::ostream& log) {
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
      const auto name = names.find(row.field);
      log << "  " << (name != names.end() ? name->second : row.field);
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
  c->height = o.height + o.padLines;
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
  if (o.initialBufferBits > 0) c->rc_initial_buffer_occupancy = o.initialBufferBits;
  c->gop_size = o.gopSize;
  c->max_b_frames = o.maxBFrames;
  // Slices are coded in parallel; the stream is the same whatever the count.
  c->thread_count = o.threads;
  c->thread_type = FF_THREAD_SLICE;
  if (o.closedGOP) c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  if (o.interlaced && !o.frameDCTOnly) {
    c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  }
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

using Progress = std::function<void(const ExportProgress&)>;
using Cancelled = std::function<bool()>;

// One pass's count of pictures, told to the caller as they are encoded.
struct PassProgress {
  Progress report;  // empty: none
  int pass = 1;
  int passes = 1;
  int expected = 0;  // 0: not known
  bool estimated = false;

  ExportProgress At(int picture) const {
    ExportProgress p{pass, passes, picture, expected, estimated};
    // An estimate that falls short grows with the pictures rather than be overrun.
    if (estimated) p.pictures = std::max(expected, picture);
    return p;
  }
  // The pass has ended with `count` pictures: the real count, said when the last
  // picture's report gave another.
  void End(int count) const {
    if (!report || (!estimated && count == expected)) return;
    report(ExportProgress{pass, passes, count, count, false});
  }
};

// Pictures that end in a failure once the caller cancels, so that an encode stops
// before its next picture.
class CancellableSource final : public FrameSource {
 public:
  CancellableSource(std::unique_ptr<FrameSource> inner, Cancelled cancelled)
      : inner_(std::move(inner)), cancelled_(std::move(cancelled)) {}

  int Next(AVFrame* frame, std::string* error) override {
    if (cancelled_()) {
      *error = "cancelled";
      return -1;
    }
    return inner_->Next(frame, error);
  }
  int Expected() const override { return inner_->Expected(); }
  bool AddAudioStream(AVFormatContext* out, std::string* error) override {
    return inner_->AddAudioStream(out, error);
  }
  bool FinishAudio(std::string* error) override { return inner_->FinishAudio(error); }

 private:
  std::unique_ptr<FrameSource> inner_;
  Cancelled cancelled_;
};

// Runs every picture of `source` through the encoder and hands every packet to
// `sink`. Collects the first-pass statistics into *stats when the encoder produces
// them. The pictures go to the encoder as they come, without a copy.
bool EncodeAll(AVCodecContext* ctx, const EncoderOptions& o, FrameSource& source, PacketSink& sink,
               std::string* stats, int* encoded, const PassProgress& progress, std::string* error) {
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
    if (progress.report) progress.report(progress.At(count));
  }
  if (encoded != nullptr) *encoded = count;
  avcodec_send_frame(ctx, nullptr);
  if (!drain()) return false;
  progress.End(count);
  return true;
}

class DiscardSink : public PacketSink {
 public:
  bool Take(AVPacket*, std::string*) override { return true; }
};

// Asks the kernel to start writing a file's bytes to disk every megabyte, so that
// the flush before the file takes its name waits for the last of them only.
class Writeback {
 public:
  explicit Writeback(int fd) : fd_(fd) {}
  void After(AVIOContext* pb) {
    if (fd_ < 0 || pb == nullptr) return;
    const int64_t at = avio_tell(pb);
    if (at - started_ < kStep) return;
    avio_flush(pb);
    // Not every descriptor can: a pipe, a terminal; the flush at the end still does.
    if (::sync_file_range(fd_, started_, at - started_, SYNC_FILE_RANGE_WRITE) != 0) fd_ = -1;
    started_ = at;
  }

 private:
  static constexpr int64_t kStep = int64_t{1} << 20;
  int fd_;
  int64_t started_ = 0;
};

// Muxes packets one behind, so that the last picture can take the
// sequence_end_code when the record asks for it. Each picture goes through the
// header pass first, for the flags libavcodec has no option for.
class MuxSink : public PacketSink {
 public:
  MuxSink(AVFormatContext* out, AVStream* stream, AVRational codecBase, const HeaderEdits& edits,
          const ConstantRate& pace, int descriptor = -1)
      : out_(out),
        writeback_(descriptor),
        stream_(stream),
        codecBase_(codecBase),
        edit_(edits.Any()),
        pass_(edits),
        paced_(pace.bitsPerSecond > 0),
        pacer_(pace),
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
    if (paced_ && !Pace(error)) return false;
    av_packet_rescale_ts(held_.get(), codecBase_, stream_->time_base);
    held_->stream_index = stream_->index;
    const int rc = av_interleaved_write_frame(out_, held_.get());
    holding_ = false;
    if (rc < 0) *error = "cannot write the stream: " + AvError(rc);
    if (rc >= 0) writeback_.After(out_->pb);
    return rc >= 0;
  }

  // The picture's vbv_delay, and the zero bytes that go before it.
  bool Pace(std::string* error) {
    if (av_packet_make_writable(held_.get()) < 0) {
      *error = "out of memory";
      return false;
    }
    const int64_t stuffing = pacer_.Pace(held_->data, held_->size);
    if (stuffing <= 0) return true;
    const int size = held_->size;
    if (stuffing > INT32_MAX - size ||
        av_grow_packet(held_.get(), static_cast<int>(stuffing)) < 0) {
      *error = "out of memory";
      return false;
    }
    std::memmove(held_->data + stuffing, held_->data, static_cast<size_t>(size));
    std::memset(held_->data, 0, static_cast<size_t>(stuffing));
    return true;
  }

  AVFormatContext* out_;
  Writeback writeback_;
  AVStream* stream_;
  AVRational codecBase_;
  bool edit_;
  HeaderPass pass_;
  bool paced_;
  RatePacer pacer_;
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
  // The pictures of one segment, when the stream is written in segments.
  SegmentRange range = {};
  bool inSegments = false;
  std::vector<SegmentRange> parallel = {};  // segments encoded at once; empty: one encode
  bool threadsGiven = false;                // the user chose the slice threads
  Cancelled cancelled = {};
  int descriptor = -1;  // the output's, when it was given one

  // An input's pictures at the settings' rate, from its duration; 0: not known.
  int inputEstimate = 0;

  // The range's count of pictures: `frames` for the whole, 0 for all of an input.
  int RangeFrames() const {
    return inSegments && range.frames > 0 ? range.frames : frames - range.first;
  }

  // The count pass `pass` of `passes` expects: the range's own, or for the rest of an
  // input (or a count longer than the input) the input's estimate.
  PassProgress Counted(int pass, int passes) const {
    PassProgress p{progress, pass, passes, std::max(0, RangeFrames()), false};
    const int rest = std::max(0, inputEstimate - range.first);
    if (!input.empty() && rest > 0 && (p.expected == 0 || p.expected > rest)) {
      p.expected = rest;
      p.estimated = true;
    }
    return p;
  }

  std::unique_ptr<FrameSource> Source(bool withAudio, std::string* error) const {
    std::unique_ptr<FrameSource> source = Pictures(withAudio, error);
    if (!source || !cancelled) return source;
    return std::make_unique<CancellableSource>(std::move(source), cancelled);
  }

  std::unique_ptr<FrameSource> Pictures(bool withAudio, std::string* error) const {
    const int count = std::max(0, RangeFrames());
    if (input.empty()) return OpenTestPattern(o, count, range.first);
    // The decoder chooses its own threads; the filters get the encoder's, as the
    // ffmpeg program gives its filters the output's -threads. Slice threads over a
    // one-thread encode cost more in hand-overs than they save.
    std::unique_ptr<FrameSource> source =
        OpenInput(input, o, count, o.threads, withAudio, error, range.first);
    unreadableInput = source == nullptr;
    return source;
  }
  mutable bool unreadableInput = false;  // the input could not be opened as footage
  mutable bool cannotWrite = false;      // the output refused the stream (full, gone...)
};

// The first pass over the job's pictures when there are two, then the encoder of the
// final pass; *finalPass counts the final pass's pictures, which the first pass has
// counted exactly.
CodecContext FinalPassEncoder(const Job& job, PassProgress* finalPass, std::string* error) {
  std::string stats;
  *finalPass = job.Counted(1, 1);
  if (job.passCount < 2) return OpenEncoder(job.o, 0, "", error);
  CodecContext first = OpenEncoder(job.o, AV_CODEC_FLAG_PASS1, "", error);
  if (!first) return nullptr;
  std::unique_ptr<FrameSource> source = job.Source(false, error);
  if (!source) return nullptr;
  DiscardSink discard;
  int counted = 0;
  if (!EncodeAll(first.get(), job.o, *source, discard, &stats, &counted, job.Counted(1, 2),
                 error)) {
    return nullptr;
  }
  *finalPass = PassProgress{job.progress, 2, 2, counted, false};
  return OpenEncoder(job.o, AV_CODEC_FLAG_PASS2, stats, error);
}

// libavcodec's own rounding of the rate for time codes (30 for 29.97).
int TimeCodeRateOf(const EncoderOptions& o) { return (o.rateNum + o.rateDen / 2) / o.rateDen; }

// A segment's pictures on their way into the joined stream: time codes moved on,
// the segment's start marked, the header pass counted from the segment's first GOP,
// and the timestamps from its first picture.
class JoinSink : public PacketSink {
 public:
  JoinSink(const Job& job, PacketSink& next)
      : join_(TimeCodeRateOf(job.o)),
        pass_(FromGOP(job.o.headers, job.range.first / std::max(1, job.o.gopSize))),
        edit_(job.o.headers.Any()),
        offset_(job.range.first),
        next_(next),
        packet_(av_packet_alloc()) {
    join_.StartSegment(job.range);
  }

  bool Take(AVPacket* packet, std::string* error) override {
    std::vector<uint8_t> bytes = join_.Rewrite(packet->data, static_cast<size_t>(packet->size));
    if (edit_) pass_.Apply(bytes.data(), static_cast<int>(bytes.size()), packet->pts + offset_);
    av_packet_unref(packet_.get());
    if (!packet_ || av_new_packet(packet_.get(), static_cast<int>(bytes.size())) < 0 ||
        av_packet_copy_props(packet_.get(), packet) < 0) {
      *error = "out of memory";
      return false;
    }
    std::memcpy(packet_->data, bytes.data(), bytes.size());
    if (packet->pts != AV_NOPTS_VALUE) packet_->pts = packet->pts + offset_;
    if (packet->dts != AV_NOPTS_VALUE) packet_->dts = packet->dts + offset_;
    return next_.Take(packet_.get(), error);
  }

 private:
  static HeaderEdits FromGOP(HeaderEdits edits, int64_t firstGOP) {
    edits.firstGOP = firstGOP;
    return edits;
  }
  SegmentJoin join_;
  HeaderPass pass_;
  bool edit_;
  int64_t offset_;
  PacketSink& next_;
  Packet packet_;
};

// A file with no name beside the output, for a segment that waits for its turn:
// nothing is left behind whichever way the process ends, a signal or a crash too.
class SpillFile {
 public:
  SpillFile() = default;
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  ~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const std::string& folder, std::string* error) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      // A file system without unnamed files: a named one, unlinked at once.
      std::string name = folder + "/.mpeg2-settings-segment.XXXXXX";
      fd_ = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) *error = folder + ": cannot hold a segment: " + std::strerror(errno);
    return fd_ >= 0;
  }
  // Starts again empty, for a segment encoded again.
  void Clear() {
    if (::ftruncate(fd_, 0) != 0) failed_ = true;
    size_ = 0;
  }
  // Appends; returns where the bytes start.
  bool Append(const uint8_t* data, size_t size, int64_t* at) {
    *at = size_;
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, size_ + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    size_ += static_cast<int64_t>(size);
    return !failed_;
  }
  bool Read(int64_t at, uint8_t* data, size_t size) const {
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::pread(fd_, data + done, size - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  bool failed_ = false;
};

// A coded packet of a segment: its bytes in the segment's spill file.
struct SpilledPacket {
  int64_t at = 0;
  int size = 0;
  int64_t pts = AV_NOPTS_VALUE;
  int64_t dts = AV_NOPTS_VALUE;
  int flags = 0;
};

struct CodedSegment {
  // The coded bytes wait in the spill file; only what the join needs of each picture
  // stays in memory.
  SpillFile spill;
  std::vector<SpilledPacket> packets;
  std::vector<CodedPictureFacts> pictures;
  BufferParameters buffer;  // from its sequence header
  std::string error;
  bool ok = false;
  std::atomic<bool> finished{false};
  // How far its encoder has come, read by the thread that reports.
  std::mutex lock;
  ExportProgress progress;
};

// Keeps a segment's packets in its spill file, and what the buffer model needs of
// each picture.
class SpillSink : public PacketSink {
 public:
  explicit SpillSink(CodedSegment* segment) : segment_(segment) {}
  bool Take(AVPacket* packet, std::string* error) override {
    SpilledPacket p{0, packet->size, packet->pts, packet->dts, packet->flags};
    if (!segment_->spill.Append(packet->data, static_cast<size_t>(packet->size), &p.at)) {
      *error = std::string("cannot hold a segment: ") + std::strerror(errno);
      return false;
    }
    segment_->packets.push_back(p);
    const CodedStream one = ParseCodedStream(packet->data, static_cast<size_t>(packet->size));
    if (one.haveSequenceHeader && segment_->pictures.empty()) segment_->buffer = one.buffer;
    for (const CodedStreamPicture& picture : one.pictures) {
      segment_->pictures.push_back(picture.facts);
    }
    return true;
  }

 private:
  CodedSegment* segment_;
};

// The segments' counts as one export's: the pass of the segment furthest behind,
// and the pictures of that pass done over all segments.
ExportProgress Combined(const std::vector<std::unique_ptr<CodedSegment>>& coded) {
  std::vector<ExportProgress> each;
  for (const auto& c : coded) {
    std::lock_guard hold(c->lock);
    each.push_back(c->progress);
  }
  ExportProgress all;
  all.pass = each.empty() ? 1 : each.front().passes;
  for (const ExportProgress& p : each) all.pass = std::min(all.pass, p.pass);
  all.passes = each.empty() ? 1 : each.front().passes;
  for (const ExportProgress& p : each) {
    all.pictures += p.pictures;
    all.picture += p.pass > all.pass ? p.pictures : p.picture;
    all.estimated = all.estimated || p.estimated;
  }
  return all;
}

// One segment of a parallel export, encoded into its spill file. `initialBufferBits` 0:
// libavcodec's own start.
void EncodeSegment(const Job& whole, const SegmentRange& range, int threads, int initialBufferBits,
                   CodedSegment* out) {
  EncoderOptions o = whole.o;
  o.threads = threads;
  o.initialBufferBits = initialBufferBits;
  // Every segment decodes at once: a decoder each with a thread per core would ask
  // for cores squared threads, and hold a picture in each.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  o.decoderThreads = std::max(1, cores / std::max(1, range.count));
  Job job = {o,     whole.frames, whole.passCount, whole.muxer, whole.url, whole.path, whole.input,
             false, {},           range,           true};
  job.cancelled = whole.cancelled;
  job.inputEstimate = whole.inputEstimate;
  job.progress = [out](const ExportProgress& p) {
    std::lock_guard hold(out->lock);
    out->progress = p;
  };
  out->packets.clear();
  out->pictures.clear();
  out->spill.Clear();
  out->ok = false;
  PassProgress finalPass;
  CodecContext ctx = FinalPassEncoder(job, &finalPass, &out->error);
  if (!ctx) return;
  std::unique_ptr<FrameSource> source = job.Source(false, &out->error);
  if (!source) return;
  SpillSink spill(out);
  JoinSink join(job, spill);
  int encoded = 0;
  out->ok = EncodeAll(ctx.get(), o, *source, join, nullptr, &encoded, finalPass, &out->error);
}

// Where the joined pictures of segments 0 to `last` break the decoder buffer.
BufferBreak CheckBuffer(const std::vector<std::unique_ptr<CodedSegment>>& coded, size_t last,
                        bool paced) {
  std::vector<CodedPictureFacts> pictures;
  std::vector<size_t> starts;
  for (size_t s = 0; s <= last && s < coded.size(); ++s) {
    if (s > 0) starts.push_back(pictures.size());
    pictures.insert(pictures.end(), coded[s]->pictures.begin(), coded[s]->pictures.end());
  }
  BufferParameters buffer = coded.front()->buffer;
  buffer.stuffedToFit = paced;
  return FirstBufferBreak(buffer, pictures, starts);
}

// Beside the output, on its file system; standard output has no folder.
std::string SpillFolder(const std::string& output) {
  if (output == "-") return std::filesystem::temp_directory_path().string();
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  return folder.empty() ? "." : folder.string();
}

// The segments' encoders, stopped and waited for on every way out.
class Workers {
 public:
  explicit Workers(std::atomic<bool>& stop) : stop_(stop) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    stop_ = true;
    for (std::thread& t : threads) t.join();
  }
  std::vector<std::thread> threads;

 private:
  std::atomic<bool>& stop_;
};

// Encodes every segment at once, checks each join as its segment finishes, encodes
// again a segment whose start breaks the decoder buffer (while the others still
// run), and hands the pictures on in order once every join holds: a break at any
// join may merge its segment into the one before, back to the first. Memory holds no
// segment's bytes: each waits in a spill file. `audio` gives the input's audio to
// the muxer as its pictures are read.
bool EncodeInParallel(const Job& job, PacketSink& sink, FrameSource& audio, int* encoded,
                      ExportResult* result, std::string* error) {
  const size_t count = job.parallel.size();
  // libavcodec's stream depends on its slice threads: one each unless told, so that a
  // segment is the same bytes on any machine, here or under --segment.
  const int threads = job.threadsGiven ? job.o.threads : 1;
  const int passes = job.passCount >= 2 ? 2 : 1;
  const std::string folder = SpillFolder(job.path);
  std::vector<std::unique_ptr<CodedSegment>> coded;
  for (size_t s = 0; s < count; ++s) {
    coded.push_back(std::make_unique<CodedSegment>());
    if (!coded.back()->spill.Open(folder, error)) return false;
    // What each segment expects, before its encoder has said anything.
    Job segment = job;
    segment.inSegments = true;
    segment.range = job.parallel[s];
    coded.back()->progress = segment.Counted(1, passes).At(0);
  }
  // A failure here stops the encoders still running.
  std::atomic<bool> abandoned{false};
  Job shared = job;
  shared.cancelled = [&abandoned, &job] {
    return abandoned.load() || (job.cancelled && job.cancelled());
  };
  // A finished segment wakes the join at once.
  std::mutex finishing;
  std::condition_variable finished;
  // No more encoders than cores: past them, segments wait their turn, in order, as the
  // join takes them.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // The join may merge finished segments while others wait; the workers keep their own
  // list.
  std::vector<CodedSegment*> queued;
  for (const auto& c : coded) queued.push_back(c.get());
  std::atomic<size_t> next{0};
  Workers workers(abandoned);
  for (size_t w = 0; w < std::min(count, cores); ++w) {
    workers.threads.emplace_back([&] {
      for (size_t s = next++; s < count && !abandoned; s = next++) {
        CodedSegment* out = queued[s];
        EncodeSegment(shared, job.parallel[s], threads, 0, out);
        {
          const std::lock_guard hold(finishing);
          out->finished = true;
        }
        finished.notify_one();
      }
    });
  }

  Frame discard(av_frame_alloc());
  Packet packet(av_packet_alloc());
  if (!discard || !packet) {
    *error = "out of memory";
    return false;
  }
  int64_t read = 0;  // pictures the audio's source has given
  int pictures = 0;
  const auto handOn = [&](CodedSegment& c) {
    for (const SpilledPacket& p : c.packets) {
      av_packet_unref(packet.get());
      if (av_new_packet(packet.get(), p.size) < 0) {
        *error = "out of memory";
        return false;
      }
      if (!c.spill.Read(p.at, packet->data, static_cast<size_t>(p.size))) {
        *error = std::string("cannot read a segment back: ") + std::strerror(errno);
        return false;
      }
      packet->pts = p.pts;
      packet->dts = p.dts;
      packet->flags = p.flags;
      // The audio up to this picture goes to the muxer as its pictures are read.
      while (read <= p.pts) {
        const int got = audio.Next(discard.get(), error);
        if (got < 0) return false;
        if (got == 0) break;
        av_frame_unref(discard.get());
        ++read;
      }
      if (!sink.Take(packet.get(), error)) return false;
      ++pictures;
    }
    c.packets = {};
    c.spill.Clear();
    return true;
  };

  // A segment's encoder plans its buffer from a level of its own choosing. One that
  // starts lower than it planned for is encoded again from the level it finds there;
  // if it still breaks, it is encoded on from the segment before it, as one, which
  // at worst comes back to the single run.
  std::vector<SegmentRange> ranges = job.parallel;
  int retried = -1;  // the segment last encoded again from the level it finds
  for (size_t checked = 0; checked < coded.size();) {
    for (;;) {
      {
        std::unique_lock hold(finishing);
        const CodedSegment& waited = *coded[checked];
        if (finished.wait_for(hold, std::chrono::milliseconds(50),
                              [&] { return waited.finished.load(); })) {
          break;
        }
      }
      if (!job.progress) continue;
      // The end is told once the segments are joined, with the joined count.
      if (const ExportProgress all = Combined(coded); !all.Finished()) job.progress(all);
    }
    if (!coded[checked]->ok) {
      *error = coded[checked]->error;
      return false;
    }
    const BufferBreak broken = CheckBuffer(coded, checked, job.o.pace.bitsPerSecond > 0);
    // The first segment starts as a single run does: its breaks are the settings'.
    if (broken.segment == 0) {
      *error = "the decoder buffer underflows at picture " + std::to_string(broken.picture) +
               ": raise the maximum bitrate or the VBV buffer size, or lower the frame size or "
               "rate";
      return false;
    }
    if (broken.segment < 0) {
      ++checked;
      continue;
    }
    const size_t s = static_cast<size_t>(broken.segment);
    double level = broken.levelAtStart;
    if (retried == broken.segment) {
      ranges[s - 1].frames = s + 1 == ranges.size() ? 0 : ranges[s - 1].frames + ranges[s].frames;
      ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(s));
      coded.erase(coded.begin() + static_cast<std::ptrdiff_t>(s));
      level = s - 1 == 0 ? 0 : broken.levels[s - 2];
      retried = -1;
    } else {
      retried = broken.segment;
    }
    const size_t again = retried >= 0 ? s : s - 1;
    const int bits =
        level <= 0
            ? 0
            : static_cast<int>(std::clamp(level * 0.9, 1.0, static_cast<double>(job.o.bufferBits)));
    EncodeSegment(shared, ranges[again], threads, bits, coded[again].get());
    ++result->encodedAgain;
    if (!coded[again]->ok) {
      *error = coded[again]->error;
      return false;
    }
    checked = again;
  }
  for (const auto& c : coded) {
    if (!handOn(*c)) return false;
  }
  if (job.progress) job.progress(ExportProgress{passes, passes, pictures, pictures, false});
  *encoded = pictures;
  result->segments = static_cast<int>(ranges.size());
  return true;
}

// libavformat keeps a failed write on the output, whichever call met it; the job
// learns of it so that a full disk is told from an encoder failure.
struct WriteWatch {
  const Job& job;
  AVFormatContext* out;
  ~WriteWatch() {
    if (out->pb != nullptr && out->pb->error < 0) job.cannotWrite = true;
  }
};

bool EncodeAndMux(const Job& job, const EncoderLog& log, int* encoded, int64_t* bytes,
                  ExportResult* joined, std::string* error) {
  const EncoderOptions& o = job.o;
  const bool parallel = !job.parallel.empty();
  // In parallel the encoder here only describes the stream to the muxer.
  PassProgress finalPass;
  CodecContext ctx =
      parallel ? OpenEncoder(o, 0, "", error) : FinalPassEncoder(job, &finalPass, error);
  if (!ctx) return false;
  std::unique_ptr<FrameSource> source;
  if (parallel && (!job.audio || job.input.empty())) {
    source = OpenTestPattern(o, 0);
  } else if (parallel) {
    Job whole = job;
    whole.parallel.clear();
    source = whole.Source(true, error);
  } else {
    source = job.Source(job.audio, error);
  }
  if (!source) return false;

  AVFormatContext* raw = nullptr;
  const int allocated = avformat_alloc_output_context2(&raw, nullptr, job.muxer, nullptr);
  if (allocated < 0 || raw == nullptr) {
    *error = std::string("libavformat has no ") + job.muxer + " muxer";
    return false;
  }
  Output out(raw);
  const WriteWatch watch{job, out.get()};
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
    job.cannotWrite = true;
    return false;
  }
  if (o.muxRate > 0) av_opt_set_int(out->priv_data, "muxrate", o.muxRate, 0);
  const int header = avformat_write_header(out.get(), nullptr);
  if (header < 0) {
    *error = "cannot start the stream: " + AvError(header);
    return false;
  }
  // Segments carry the header pass's edits already. A segment file is paced by join,
  // with the others, as one constant-rate stream.
  const bool edited = parallel || job.inSegments;
  MuxSink sink(out.get(), stream, ctx->time_base, edited ? HeaderEdits{} : o.headers,
               job.inSegments ? ConstantRate{} : o.pace, job.descriptor);
  if (parallel) {
    if (!EncodeInParallel(job, sink, *source, encoded, joined, error)) return false;
  } else if (job.inSegments) {
    JoinSink join(job, sink);
    if (!EncodeAll(ctx.get(), o, *source, join, nullptr, encoded, finalPass, error)) return false;
  } else if (!EncodeAll(ctx.get(), o, *source, sink, nullptr, encoded, finalPass, error)) {
    return false;
  }
  // In segments the joined stream's own buffer model judges instead: libavcodec also
  // reports the underflows of encodes the join throws away.
  if (!parallel && log.Underflows() > 0) {
    *error = "the decoder buffer underflows in " + std::to_string(log.Underflows()) + " of " +
             std::to_string(*encoded) +
             " pictures (libavcodec: rc buffer underflow): raise the maximum bitrate or the VBV "
             "buffer size, or lower the frame size or rate";
    return false;
  }
  // A segment file ends the stream only when it is the last.
  const bool ends = !job.inSegments || job.range.index + 1 == job.range.count;
  if (!sink.Finish(o.sequenceEndCode && ends, error)) return false;
  if (parallel) {
    // The audio after the last picture.
    Frame rest(av_frame_alloc());
    for (int got = 1; rest && got > 0; av_frame_unref(rest.get())) {
      got = source->Next(rest.get(), error);
      if (got < 0) return false;
    }
  }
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
// `joined` gets the segments that were joined.
bool WriteStream(const Job& job, int* encoded, int64_t* bytes, ExportResult* joined,
                 std::string* error) {
  const EncoderLog log;
  if (EncodeAndMux(job, log, encoded, bytes, joined, error)) return true;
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

// The segments of whole GOPs an export is cut into. An input's length is known only
// roughly, from its container; the last segment runs on to its real end.
void PlanExport(const Job& job, int segments, std::vector<SegmentRange>* plan) {
  int total = job.frames;
  if (!job.input.empty()) {
    const int estimate = job.inputEstimate;
    total = total > 0 && (estimate == 0 || total < estimate) ? total : estimate;
  }
  *plan = PlanSegments(total, job.o.gopSize, segments);
}

bool WriteEmptySegment(const ExportRequest& request, std::string* error) {
  if (request.outputDescriptor >= 0) return true;
  std::FILE* file = std::fopen(request.outputPath.c_str(), "wb");
  if (file == nullptr || std::fclose(file) != 0) {
    *error = request.outputPath + ": cannot be written";
    return false;
  }
  return true;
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
  const DiscRow* disc = DiscFor(request.delivery, muxer);
  if (disc != nullptr) muxer = disc->muxer;
  if (!request.inputPath.empty()) {
    if (const std::string problem = InputFileProblem(request.inputPath); !problem.empty()) {
      why = request.inputPath + ": " + problem;
      return kExportBadInput;
    }
  }

  PrintCarriage(record, request.fieldNames, log);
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
  options.fit = request.fit;
  if (disc != nullptr) {
    options.audio = disc->audio;
    if (const DeliveryRow* row = FindDelivery(request.delivery)) {
      options.muxRate = row->maxMuxBitsPerSecond;
    }
  }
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
  Job job{options,
          frames,
          request.passCount,
          muxer,
          url,
          request.outputPath,
          request.inputPath,
          std::strcmp(muxer, "mpeg2video") != 0,
          request.progress};
  job.threadsGiven = request.threads > 0;
  job.cancelled = request.cancelled;
  job.descriptor = request.outputDescriptor;
  if (!request.inputPath.empty()) {
    job.inputEstimate = EstimateInputFrames(request.inputPath, options, &why);
    if (job.inputEstimate < 0) return kExportBadInput;
  }
  const bool oneSegment = request.segments > 0;
  if (oneSegment || request.jobs > 1) {
    std::vector<SegmentRange> plan;
    PlanExport(job, oneSegment ? request.segments : request.jobs, &plan);
    if (oneSegment && (request.segment < 1 || request.segment > request.segments)) {
      why = "segment " + std::to_string(request.segment) + " of " +
            std::to_string(request.segments) + " does not exist";
      return kExportBadRequest;
    }
    if (oneSegment && request.segment > static_cast<int>(plan.size())) {
      // Fewer GOPs than segments: the segments past them hold nothing.
      return WriteEmptySegment(request, &why) ? kExportDone : kExportCannotWrite;
    }
    if (oneSegment) {
      if (!job.threadsGiven) options.threads = 1;
      job.inSegments = true;
      job.range = plan[static_cast<size_t>(request.segment - 1)];
    } else if (plan.size() > 1) {
      job.parallel = plan;
    }
  }
  if (!request.inputPath.empty()) {
    // What the conversion does to the input, said once before any pass or segment. One
    // picture is all it reads, so one thread: a decoder thread per core would read a
    // picture each, and the filters would start a thread per core.
    std::string ignoredError;
    EncoderOptions one = options;
    one.decoderThreads = 1;
    if (const auto probe = OpenInput(request.inputPath, one, 1, 1, false, &ignoredError)) {
      for (const std::string& note : probe->Notes()) log << "Input: " << note << "\n";
    }
  }
  int encoded = 0;
  int64_t bytes = 0;
  ExportResult joined;
  if (!WriteStream(job, &encoded, &bytes, &joined, &why)) {
    if (!given) std::remove(request.outputPath.c_str());
    if (job.unreadableInput) return kExportBadInput;
    return job.cannotWrite ? kExportCannotWrite : kExportFailed;
  }
  if (result != nullptr) {
    result->frames = encoded;
    result->bytes = bytes;
    result->seconds = static_cast<double>(encoded) * options.rateDen / options.rateNum;
    result->wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result->threads = options.threads;
    result->segments = joined.segments;
    result->encodedAgain = joined.encodedAgain;
  }
  log << "Wrote " << encoded << " frames (" << options.width << " x " << options.height << ", "
      << (request.passCount >= 2 ? "two passes" : "one pass") << ") to " << request.outputPath
      << "\n";
  return kExportDone;
}

}  // namespace mpeg2export
