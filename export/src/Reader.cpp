// ReadStream: the stream read in this process. libavformat finds the video in an
// elementary or program stream and hands over its bytes unparsed; our own start code
// scanner reads every header the checks need, cuts the bytes into pictures, and
// libavcodec decodes each picture with its error detection on. Memory stays bounded
// whatever the input: one picture at a time, and a picture larger than any decoder
// buffer ends the reading.

#include "Reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "Conformance.h"
#include "EncoderLog.h"
#include "PackLayer.h"
#include "Segments.h"
#include "mpeg2export/Export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace mpeg2export {
namespace {

struct InputFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Demuxer = std::unique_ptr<AVFormatContext, InputFree>;
using Decoder = std::unique_ptr<AVCodecContext, CodecFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// No sequence header this far into the video means it is not MPEG video.
constexpr int64_t kSequenceHeaderWithin = 4 << 20;
// Larger than the largest decoder buffer of any profile and level (47 185 920 bits):
// what runs on this far without a start code is not a picture.
constexpr size_t kLargestPicture = 8 << 20;

// Header fields are read from the first bytes after their start code; a segment's
// marker is the longest thing read whole.
constexpr size_t kHeaderBytes = 64;

class Bits {
 public:
  Bits(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Read(int n) {
    int64_t v = 0;
    for (int i = 0; i < n; ++i) {
      const size_t byte = bit_ / 8;
      const int b = byte < size_ ? (data_[byte] >> (7 - bit_ % 8)) & 1 : 0;
      v = v << 1 | b;
      ++bit_;
    }
    return v;
  }
  bool Has(int n) const { return bit_ + static_cast<size_t>(n) <= size_ * 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t bit_ = 0;
};

// One row per header field: the section and name it is stored under, its width.
// A width of 0 skips nothing and stores nothing; negative widths skip bits.
struct FieldRow {
  const char* name;  // nullptr: skipped
  int bits;
};

constexpr FieldRow kSequenceHeaderFields[] = {
    {"horizontal_size_value", 12},   {"vertical_size_value", 12},
    {"aspect_ratio_information", 4}, {"frame_rate_code", 4},
    {"bit_rate_value", 18},          {nullptr, 1},
    {"vbv_buffer_size_value", 10},   {"constrained_parameters_flag", 1}};
constexpr FieldRow kSequenceExtensionFields[] = {{"profile_and_level_indication", 8},
                                                 {"progressive_sequence", 1},
                                                 {"chroma_format", 2},
                                                 {"horizontal_size_extension", 2},
                                                 {"vertical_size_extension", 2},
                                                 {"bit_rate_extension", 12},
                                                 {nullptr, 1},
                                                 {"vbv_buffer_size_extension", 8},
                                                 {"low_delay", 1},
                                                 {"frame_rate_extension_n", 2},
                                                 {"frame_rate_extension_d", 5}};
constexpr FieldRow kGOPFields[] = {{"time_code", 25}, {"closed_gop", 1}, {"broken_link", 1}};
constexpr FieldRow kPictureFields[] = {
    {"temporal_reference", 10}, {"picture_coding_type", 3}, {"vbv_delay", 16}};
constexpr FieldRow kPictureCodingFields[] = {
    {"f_code[0][0]", 4},       {"f_code[0][1]", 4},         {"f_code[1][0]", 4},
    {"f_code[1][1]", 4},       {"intra_dc_precision", 2},   {"picture_structure", 2},
    {"top_field_first", 1},    {"frame_pred_frame_dct", 1}, {"concealment_motion_vectors", 1},
    {"q_scale_type", 1},       {"intra_vlc_format", 1},     {"alternate_scan", 1},
    {"repeat_first_field", 1}, {"chroma_420_type", 1},      {"progressive_frame", 1}};

constexpr uint8_t kPictureCode = 0x00;
constexpr uint8_t kLastSliceCode = 0xAF;
constexpr uint8_t kUserDataCode = 0xB2;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGOPCode = 0xB8;

// Cuts the video's bytes at start codes, records every header, and hands each
// picture (with the headers before it) to the decoder.
class Scanner {
 public:
  explicit Scanner(StreamFacts* facts) : facts_(facts) {}

  // False when the reading must stop; *fatal then says whether the file is no
  // stream at all (and why), or the stream breaks off (recorded in the facts).
  bool Feed(const uint8_t* data, size_t size, std::string* fatal) {
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = data[i];
      unit_.push_back(b);
      ++position_;
      if (last3_ == 0x000001) {
        StartCode(b);
      } else {
        ++payload_;
        if (current_ >= 0 && header_.size() < kHeaderBytes) header_.push_back(b);
        // Only zero bytes may follow a sequence_end_code before the next start code.
        if (current_ == kSequenceEndCode && b != 0) ++afterEnd_;
      }
      last3_ = (last3_ << 8 | b) & 0xFFFFFF;
      if (!sawSequenceHeader_ && position_ > kSequenceHeaderWithin) {
        *fatal = "not an MPEG-2 video stream: no sequence header in the first 4 MiB";
        return false;
      }
      if (unit_.size() > kLargestPicture) {
        if (current_ == kSequenceEndCode) EndUnit();
        if (!facts_->integrity.brokenOff.empty()) return false;
        facts_->integrity.brokenOff =
            std::to_string(unit_.size()) + " bytes after picture " +
            std::to_string(PictureCount()) +
            " hold no start code; no decoder buffer holds a picture that large";
        return false;
      }
    }
    return true;
  }

  bool Finish(std::string* fatal) {
    EndUnit();
    if (!sawSequenceHeader_) {
      *fatal = "not an MPEG-2 video stream: no sequence header";
      return false;
    }
    EndPicture(unit_.size());
    Drain(true);
    return true;
  }

  void SetDecoder(AVCodecContext* decoder) { decoder_ = decoder; }

 private:
  size_t PictureCount() const {
    return facts_->Values("Picture Header", "picture_coding_type").size();
  }

  void Set(const std::string& section, const char* field, int64_t value) {
    facts_->headers[section + "/" + field].push_back(value);
  }

  template <size_t N>
  void Fields(const std::string& section, const FieldRow (&rows)[N], Bits& bits) {
    for (const FieldRow& row : rows) {
      const int64_t v = bits.Read(row.bits);
      if (row.name != nullptr) Set(section, row.name, v);
    }
  }

  // The bytes since the last start code belong to the unit it began.
  void StartCode(uint8_t code) {
    // The new start code's first three bytes were counted with the unit before.
    payload_ -= 3;
    EndUnit();
    const bool beginsPicture =
        code == kSequenceHeaderCode || code == kGOPCode || code == kPictureCode;
    // The unit vector holds the start code's 4 bytes at its end by now.
    if (beginsPicture && inPicture_) EndPicture(unit_.size() - 4);
    if (code == kSequenceEndCode && inPicture_) sequenceEnd_ = unit_.size() - 4;
    if (code == kPictureCode) {
      inPicture_ = true;
      facts_->picturePositions.push_back(position_ - 4);
      rows_.assign(0, false);
    }
    current_ = code;
    header_.clear();
  }

  void EndUnit() {
    if (current_ < 0) {
      payload_ = 0;
      return;
    }
    const auto code = static_cast<uint8_t>(current_);
    Bits bits(header_.data(), header_.size());
    const int previous = std::exchange(previous_, current_);
    const int64_t payload = std::exchange(payload_, 0);
    current_ = -1;
    if (code == kSequenceHeaderCode) {
      sawSequenceHeader_ = true;
      Fields("Sequence Header", kSequenceHeaderFields, bits);
      mpeg2_ = false;
    } else if (code == kExtensionCode) {
      const int64_t id = bits.Read(4);
      if (id == 1) {
        mpeg2_ = true;
        Fields("Sequence Extension", kSequenceExtensionFields, bits);
      } else if (id == 2) {
        Set("Sequence Display Extension", "video_format", bits.Read(3));
        if (bits.Read(1) != 0) {
          Set("Sequence Display Extension", "colour_primaries", bits.Read(8));
          Set("Sequence Display Extension", "transfer_characteristics", bits.Read(8));
          Set("Sequence Display Extension", "matrix_coefficients", bits.Read(8));
        }
        Set("Sequence Display Extension", "display_horizontal_size", bits.Read(14));
        bits.Read(1);
        Set("Sequence Display Extension", "display_vertical_size", bits.Read(14));
      } else if (id == 8) {
        Fields("Picture Coding Extension", kPictureCodingFields, bits);
        PrepareRows();
      }
    } else if (code == kGOPCode) {
      Fields("Group of Pictures Header", kGOPFields, bits);
      facts_->picturesPerGOP.push_back(0);
    } else if (code == kPictureCode) {
      Fields("Picture Header", kPictureFields, bits);
      if (!facts_->picturesPerGOP.empty()) ++facts_->picturesPerGOP.back();
      if (!mpeg2_) PrepareRows();
    } else if (code == kUserDataCode) {
      if (bits.Has(8)) Set("User Data", "user_data[0]", bits.Read(8));
      // A parallel export marks the first GOP of each later segment, which it codes
      // closed whatever the settings say.
      const std::string_view marker = kSegmentStartMarker;
      if (previous == kGOPCode && payload == static_cast<int64_t>(marker.size()) &&
          std::equal(marker.begin(), marker.end(), header_.begin()) &&
          !facts_->picturesPerGOP.empty()) {
        facts_->segmentStartGOPs.push_back(static_cast<int>(facts_->picturesPerGOP.size()) - 1);
      }
    } else if (code == kSequenceEndCode) {
      Set("Sequence End", "sequence_end_code", code);
      if (afterEnd_ > 0 && facts_->integrity.brokenOff.empty()) {
        facts_->integrity.brokenOff =
            std::to_string(afterEnd_) + " bytes after the sequence_end_code are not a stream";
      }
      afterEnd_ = 0;
    } else if (code >= 0x01 && code <= kLastSliceCode && inPicture_) {
      // Pictures taller than 2800 lines carry 3 more bits of the row.
      const int64_t extension = Height() > 2800 ? bits.Read(3) : 0;
      const size_t row = static_cast<size_t>((extension << 7) + code - 1);
      if (row < rows_.size()) rows_[row] = true;
    }
  }

  int64_t Last(const char* section, const char* field) const {
    const std::vector<int64_t>& v = facts_->Values(section, field);
    return v.empty() ? 0 : v.back();
  }

  int64_t Height() const {
    return Last("Sequence Header", "vertical_size_value") |
           (mpeg2_ ? Last("Sequence Extension", "vertical_size_extension") << 12 : 0);
  }

  // Macroblock rows of the picture just begun: a field holds half of an interlaced
  // frame's, rounded up to whole pairs of rows.
  void PrepareRows() {
    const int64_t height = Height();
    const bool progressive = !mpeg2_ || Last("Sequence Extension", "progressive_sequence") != 0;
    const bool field = mpeg2_ && Last("Picture Coding Extension", "picture_structure") != 3;
    const int64_t rows = progressive ? (height + 15) / 16
                         : field     ? (height + 31) / 32
                                     : 2 * ((height + 31) / 32);
    rows_.assign(static_cast<size_t>(std::max<int64_t>(rows, 0)), false);
  }

  // The picture's bytes end where the next picture's headers begin.
  void EndPicture(size_t end) {
    if (!inPicture_) {
      return;
    }
    inPicture_ = false;
    const size_t picture = PictureCount();
    facts_->pictureBytes.push_back(static_cast<int64_t>(end));
    const auto missing = std::find(rows_.begin(), rows_.end(), false);
    if (missing != rows_.end() && facts_->integrity.missingRows.empty()) {
      const auto from = missing - rows_.begin();
      auto to = from;
      while (to + 1 < static_cast<long>(rows_.size()) && !rows_[static_cast<size_t>(to + 1)]) ++to;
      facts_->integrity.missingRows =
          "picture " + std::to_string(picture) + " of the coded order lacks macroblock row" +
          (to > from ? "s " + std::to_string(from + 1) + " to " + std::to_string(to + 1)
                     : " " + std::to_string(from + 1));
    }
    Decode(end, picture);
    unit_.erase(unit_.begin(), unit_.begin() + static_cast<long>(end));
  }

  // The decoder's error detection counts what follows a picture's last slice in
  // its packet as damage, so a sequence_end_code goes to it in a packet of its own.
  void Decode(size_t size, size_t picture) {
    const size_t end = sequenceEnd_ > 0 && sequenceEnd_ < size ? sequenceEnd_ : size;
    sequenceEnd_ = 0;
    Send(0, end, picture);
    if (end < size) Send(end, size, picture);
  }

  void Send(size_t from, size_t to, size_t picture) {
    if (decoder_ == nullptr) return;
    if (!packet_) packet_.reset(av_packet_alloc());
    if (!frame_) frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_ || av_new_packet(packet_.get(), static_cast<int>(to - from)) < 0) {
      Error(picture, "out of memory");
      return;
    }
    std::memcpy(packet_->data, unit_.data() + from, to - from);
    const int sent = avcodec_send_packet(decoder_, packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0 && sent != AVERROR(EAGAIN)) Error(picture, AvError(sent));
    Drain(false, picture);
  }

  void Drain(bool end, size_t picture = 0) {
    if (decoder_ == nullptr) return;
    if (end) {
      avcodec_send_packet(decoder_, nullptr);
      picture = PictureCount();
    }
    for (;;) {
      const int rc = avcodec_receive_frame(decoder_, frame_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      if (rc < 0) {
        Error(picture, AvError(rc));
        return;
      }
      ++facts_->integrity.decodedFrames;
      if (frame_->decode_error_flags != 0) Error(picture, "concealed errors");
      av_frame_unref(frame_.get());
    }
  }

  void Error(size_t picture, const std::string& what) {
    if (facts_->integrity.decodeErrors++ == 0) {
      facts_->integrity.firstDecodeError = "picture " + std::to_string(picture) + ": " + what;
    }
  }

  StreamFacts* facts_;
  AVCodecContext* decoder_ = nullptr;
  Packet packet_;
  Frame frame_;
  std::vector<uint8_t> unit_;    // the current picture's bytes so far
  std::vector<uint8_t> header_;  // the first bytes after the current start code
  int current_ = -1;             // the current start code, -1 before the first
  int previous_ = -1;            // the one before it
  int64_t payload_ = 0;          // bytes of the current unit after its start code
  uint32_t last3_ = 0xFFFFFF;
  int64_t position_ = 0;
  bool sawSequenceHeader_ = false;
  bool mpeg2_ = false;
  bool inPicture_ = false;
  size_t sequenceEnd_ = 0;
  int64_t afterEnd_ = 0;    // bytes other than zero after the last sequence_end_code  // where a
                            // sequence_end_code sits in the current picture's bytes
  std::vector<bool> rows_;  // macroblock rows of the current picture a slice starts
};

std::string ChromaFormatName(int64_t code) {
  return code == 2 ? "yuv422p" : code == 3 ? "yuv444p" : "yuv420p";
}

// What ffprobe would say of the video stream, from the first sequence and picture.
void DescribeStream(StreamFacts* f) {
  const auto first = [&](const char* section, const char* field) -> int64_t {
    const std::vector<int64_t>& v = f->Values(section, field);
    return v.empty() ? 0 : v.front();
  };
  const bool mpeg2 = f->HasSection("Sequence Extension");
  const int64_t width = first("Sequence Header", "horizontal_size_value") |
                        first("Sequence Extension", "horizontal_size_extension") << 12;
  const int64_t height = first("Sequence Header", "vertical_size_value") |
                         first("Sequence Extension", "vertical_size_extension") << 12;
  f->stream["codec_name"] = mpeg2 ? "mpeg2video" : "mpeg1video";
  f->stream["width"] = std::to_string(width);
  f->stream["height"] = std::to_string(height);
  f->stream["pix_fmt"] = ChromaFormatName(mpeg2 ? first("Sequence Extension", "chroma_format") : 1);
  const bool progressive = !mpeg2 || first("Sequence Extension", "progressive_sequence") != 0 ||
                           first("Picture Coding Extension", "progressive_frame") != 0;
  f->stream["field_order"] = progressive                                            ? "progressive"
                             : first("Picture Coding Extension", "top_field_first") ? "tt"
                                                                                    : "bb";
  static constexpr const char* kShapes[] = {"", "", "4:3", "16:9", "221:100"};
  const int64_t aspect = first("Sequence Header", "aspect_ratio_information");
  if (aspect >= 2 && aspect <= 4) {
    f->stream["display_aspect_ratio"] = kShapes[aspect];
  } else if (width > 0 && height > 0) {
    int64_t a = width;
    int64_t b = height;
    while (b != 0) a = std::exchange(b, a % b);
    f->stream["display_aspect_ratio"] =
        std::to_string(width / a) + ":" + std::to_string(height / a);
  }
  std::string types;
  const std::vector<PictureFacts> pictures = PicturesOf(*f);
  for (size_t i : DisplayOrder(pictures)) types += pictures[i].type;
  f->pictureTypes = types;
}

// Why a path cannot be read as a file, or empty when it can be opened.
std::string FileProblem(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder, not a stream";
  if (S_ISREG(st.st_mode) && st.st_size == 0) return "file is empty";
  FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) return std::string("cannot be read: ") + std::strerror(errno);
  std::fclose(probe);
  return "";
}

// libavformat's logging is turned down while a stream is read: a damaged stream
// would otherwise print one line per damaged picture.
class QuietLog {
 public:
  QuietLog() : level_(av_log_get_level()) { av_log_set_level(AV_LOG_QUIET); }
  ~QuietLog() { av_log_set_level(level_); }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  int level_;
};

// `bytes` > 0: libavformat sees only the file's first `bytes` bytes.
Demuxer Open(const std::string& path, int64_t bytes, bool raw, std::string* error) {
  AVFormatContext* ctx = avformat_alloc_context();
  if (ctx == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  // The bytes as they are in the file: the checks read them, not a parser's cut.
  if (raw) ctx->flags |= AVFMT_FLAG_NOPARSE;
  const std::string file = "file:" + path;
  const std::string url =
      bytes > 0 ? "subfile,,start,0,end," + std::to_string(bytes) + ",,:" + file : file;
  const int rc = avformat_open_input(&ctx, url.c_str(), nullptr, nullptr);
  if (rc < 0) {
    *error = AvError(rc);
    return nullptr;
  }
  return Demuxer(ctx);
}

bool IsMPEGVideo(const AVCodecParameters* p) {
  return p->codec_type == AVMEDIA_TYPE_VIDEO &&
         (p->codec_id == AV_CODEC_ID_MPEG2VIDEO || p->codec_id == AV_CODEC_ID_MPEG1VIDEO);
}

}  // namespace

std::string InputFileProblem(const std::string& path) { return FileProblem(path); }

int ReadStream(const std::string& path, StreamFacts* facts, std::string* error,
               const ReadCancelled& cancelled) {
  return ReadStreamFollowed(path, facts, error, cancelled, {});
}

int ReadStreamFollowed(const std::string& path, StreamFacts* facts, std::string* error,
                       const ReadCancelled& cancelled,
                       const std::function<void(int64_t, int64_t)>& reading) {
  *facts = StreamFacts{};
  if (const std::string problem = FileProblem(path); !problem.empty()) {
    *error = path + ": " + problem;
    return kStreamUnreadable;
  }
  const QuietLog quiet;
  std::string why;
  // A program stream's pack layer is walked on its own, first: libavformat's demuxer
  // skips whatever is not a pack, and what follows the last pack is kept from it, so
  // that it neither crawls through garbage nor finds streams in it.
  PackLayerFacts packs;
  if (!WalkPackLayer(path, &packs, &why)) packs.broken = "the file " + why;
  const int64_t demuxed = packs.walked ? packs.streamBytes : 0;
  // First what the file holds (the container, the video's stream, the audio's
  // formats), then the video's bytes alone.
  int videoId = 0;
  {
    Demuxer probe = Open(path, demuxed, false, &why);
    if (!probe) {
      *error = path + ": not an MPEG-2 video stream: libavformat cannot read it (" + why + ")";
      return kStreamUnreadable;
    }
    // An elementary stream has nothing more to find; its parser would hold bytes
    // without a start code (garbage, a hole) until the end of the file.
    if (std::strcmp(probe->iformat->name, "mpegvideo") != 0) {
      avformat_find_stream_info(probe.get(), nullptr);
    }
    facts->stream["format_name"] = probe->iformat->name;
    int video = -1;
    for (unsigned i = 0; i < probe->nb_streams; ++i) {
      const AVCodecParameters* p = probe->streams[i]->codecpar;
      if (video < 0 && IsMPEGVideo(p)) video = static_cast<int>(i);
      if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        facts->audio.push_back(
            {avcodec_get_name(p->codec_id), p->sample_rate, p->ch_layout.nb_channels, p->bit_rate});
      }
    }
    if (video < 0) {
      *error = path + ": not an MPEG-2 video stream: libavformat reads it as " +
               probe->iformat->long_name + " with no MPEG video in it";
      return kStreamUnreadable;
    }
    videoId = probe->streams[video]->id;
  }
  Demuxer in = Open(path, demuxed, true, &why);
  if (!in) {
    *error = path + ": cannot be read: " + why;
    return kStreamUnreadable;
  }
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
  Decoder decoder(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
  if (decoder) {
    decoder->thread_count = 1;
    // Not AV_EF_BITSTREAM, nor AV_EF_AGGRESSIVE: they take the zero bytes of CBR
    // stuffing after the last slice, which the syntax allows before any start code,
    // for damage. AV_EF_CAREFUL and AV_EF_COMPLIANT found no damage these miss.
    decoder->err_recognition = AV_EF_CRCCHECK | AV_EF_BUFFER | AV_EF_EXPLODE;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) decoder.reset();
  }
  facts->integrity.read = true;
  facts->integrity.decoded = decoder != nullptr;
  Scanner scanner(facts);
  scanner.SetDecoder(decoder.get());
  Packet packet(av_packet_alloc());
  if (!packet) {
    *error = "out of memory";
    return 1;
  }
  // What the demuxer is given: the packs, or the whole file.
  const int64_t total = demuxed > 0 ? demuxed : avio_size(in->pb);
  for (;;) {
    if (reading) reading(avio_tell(in->pb), total);
    // A packet holds a picture at most, or a part of one.
    if (cancelled && cancelled()) {
      *error = path + ": reading cancelled";
      return kStreamCancelled;
    }
    const int rc = av_read_frame(in.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      facts->integrity.brokenOff = "the file cannot be read to its end: " + AvError(rc);
      break;
    }
    const AVStream* st = in->streams[packet->stream_index];
    // A program stream's streams appear as their first packets do: the video is
    // told by its stream id, not by its place.
    const bool video = st->id == videoId && IsMPEGVideo(st->codecpar);
    bool more = true;
    if (video) more = scanner.Feed(packet->data, static_cast<size_t>(packet->size), &why);
    av_packet_unref(packet.get());
    if (!more) {
      if (!why.empty()) {
        *error = path + ": " + why;
        return kStreamUnreadable;
      }
      break;
    }
  }
  if (!scanner.Finish(&why)) {
    *error = path + ": " + why;
    return kStreamUnreadable;
  }
  if (facts->Values("Picture Header", "picture_coding_type").empty()) {
    *error = path + ": holds a sequence header but no picture";
    return kStreamUnreadable;
  }
  if (facts->stream["format_name"] == "mpeg") facts->packLayer = packs;
  DescribeStream(facts);
  return 0;
}

}  // namespace mpeg2export
