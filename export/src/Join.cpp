// JoinSegments: segment files written apart (on other cores, other machines) become
// one stream, checked as the export's own join checks its segments: an elementary
// stream, or a program stream of the video alone (segments carry no audio).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "HeaderPass.h"
#include "Segments.h"
#include "mpeg2export/Export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace mpeg2export {
namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = path + ": cannot be read";
    return false;
  }
  return true;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string("cannot write the stream: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The joined bytes as they are, to the descriptor or a file created at outputPath
// (removed again when the write fails).
bool WriteElementaryStream(const std::vector<uint8_t>& bytes, const std::string& outputPath,
                           int outputDescriptor, std::string* error) {
  const bool given = outputDescriptor >= 0;
  const int fd = given ? outputDescriptor
                       : ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = outputPath + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes, error);
  if (!given && (::close(fd) != 0 || !written)) {
    std::remove(outputPath.c_str());
    return false;
  }
  return written;
}

// Each picture's vbv_delay from one decode schedule over the whole stream, and zero
// bytes before a picture wherever the buffer would hold more than its size.
std::vector<uint8_t> Paced(const CodedStream& stream, const std::vector<uint8_t>& bytes) {
  RatePacer pacer(ConstantRate{stream.buffer.bitsPerSecond, stream.buffer.bufferBits,
                               stream.buffer.framePeriod, stream.buffer.progressiveSequence});
  std::vector<uint8_t> paced;
  paced.reserve(bytes.size());
  for (const CodedStreamPicture& picture : stream.pictures) {
    std::vector<uint8_t> one(
        bytes.begin() + static_cast<std::ptrdiff_t>(picture.offset),
        bytes.begin() + static_cast<std::ptrdiff_t>(picture.offset + picture.size));
    const int64_t stuffing = pacer.Pace(one.data(), static_cast<int>(one.size()));
    paced.insert(paced.end(), static_cast<size_t>(std::max<int64_t>(0, stuffing)), 0);
    paced.insert(paced.end(), one.begin(), one.end());
  }
  return paced;
}

bool IsProgramStreamName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mpg";
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct OutputFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The joined pictures as the video of a program stream, in the muxer the export's own
// .mpg uses, each picture (its headers before it included) one packet.
bool WriteProgramStream(const CodedStream& stream, const std::vector<uint8_t>& bytes,
                        const std::string& url, int64_t* written, std::string* error,
                        bool* cannotWrite) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "vob", nullptr) < 0 || raw == nullptr) {
    *error = "libavformat has no vob muxer";
    return false;
  }
  const std::unique_ptr<AVFormatContext, OutputFree> out(raw);
  AVStream* video = avformat_new_stream(out.get(), nullptr);
  const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (video == nullptr || !packet) {
    *error = "out of memory";
    return false;
  }
  constexpr AVRational kTicks = {1, 90000};
  video->time_base = kTicks;
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
  video->codecpar->width = stream.width;
  video->codecpar->height = stream.height;
  video->codecpar->bit_rate = static_cast<int64_t>(stream.buffer.bitsPerSecond);
  // The muxer sizes the video's buffer in the program stream from the decoder's.
  size_t propertiesSize = 0;
  AVCPBProperties* properties = av_cpb_properties_alloc(&propertiesSize);
  if (properties == nullptr) {
    *error = "out of memory";
    return false;
  }
  properties->max_bitrate = static_cast<int64_t>(stream.buffer.bitsPerSecond);
  properties->buffer_size = static_cast<int64_t>(stream.buffer.bufferBits);
  if (av_stream_add_side_data(video, AV_PKT_DATA_CPB_PROPERTIES,
                              reinterpret_cast<uint8_t*>(properties), propertiesSize) < 0) {
    av_free(properties);
    *error = "out of memory";
    return false;
  }
  const int opened = avio_open(&out->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) {
    *error = "cannot be written: " + AvError(opened);
    *cannotWrite = true;
    return false;
  }
  if (const int rc = avformat_write_header(out.get(), nullptr); rc < 0) {
    *error = "cannot start the stream: " + AvError(rc);
    return false;
  }
  const std::vector<PictureTimes> times = PictureTimesOf(stream);
  for (size_t i = 0; i < stream.pictures.size(); ++i) {
    const CodedStreamPicture& picture = stream.pictures[i];
    if (av_new_packet(packet.get(), static_cast<int>(picture.size)) < 0) {
      *error = "out of memory";
      return false;
    }
    std::memcpy(packet->data, bytes.data() + picture.offset, picture.size);
    packet->pts = times[i].pts;
    packet->dts = times[i].dts;
    packet->flags = picture.codingType == 1 ? AV_PKT_FLAG_KEY : 0;
    packet->stream_index = video->index;
    if (const int rc = av_interleaved_write_frame(out.get(), packet.get()); rc < 0) {
      *error = "cannot write the stream: " + AvError(rc);
      *cannotWrite = out->pb->error < 0;
      return false;
    }
  }
  if (const int rc = av_write_trailer(out.get()); rc < 0 || out->pb->error < 0) {
    *error = "cannot finish the stream: " + AvError(rc < 0 ? rc : out->pb->error);
    *cannotWrite = true;
    return false;
  }
  avio_flush(out->pb);
  *written = avio_tell(out->pb);
  return true;
}

}  // namespace

int JoinSegments(const std::vector<std::string>& segmentPaths, const std::string& outputPath,
                 int outputDescriptor, std::string* error, ExportResult* result) {
  std::string ignored;
  std::string& why = error != nullptr ? *error : ignored;
  why.clear();
  std::vector<uint8_t> joined;
  std::vector<size_t> starts;  // the first picture of every file after the first
  std::vector<uint8_t> sequenceHeader;
  size_t pictures = 0;
  int used = 0;
  for (const std::string& path : segmentPaths) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, &bytes, &why)) return kExportFailed;
    if (bytes.empty()) continue;  // a segment past the last GOP
    const CodedStream one = ParseCodedStream(bytes.data(), bytes.size());
    if (!one.haveSequenceHeader || one.pictures.empty()) {
      why = path + ": holds no MPEG-2 video elementary stream";
      return kExportFailed;
    }
    if (used == 0 && one.startsWithMarker) {
      why = path + ": starts a later segment, not the stream (the first file must be segment 1)";
      return kExportFailed;
    }
    if (used > 0 && !one.startsWithMarker) {
      why = path + ": is not a later segment of an export (segment 1, or another stream)";
      return kExportFailed;
    }
    if (used == 0) {
      sequenceHeader = one.sequenceHeader;
    } else if (one.sequenceHeader != sequenceHeader) {
      why = path + ": its sequence header differs from the first segment's (other settings)";
      return kExportFailed;
    }
    if (used > 0) starts.push_back(pictures);
    pictures += one.pictures.size();
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    ++used;
  }
  if (used == 0) {
    why = "no segment holds a picture";
    return kExportFailed;
  }
  CodedStream stream = ParseCodedStream(joined.data(), joined.size());
  // Segments of a constant-rate stream come unpaced (libavcodec's own vbv_delay), to
  // be paced here as one stream, as the export paces its own join.
  const bool constantRate =
      !stream.pictures.empty() && stream.pictures.front().facts.vbvDelay != 0xFFFF;
  if (const std::string broken = CheckJoinedStream(stream, starts, constantRate); !broken.empty()) {
    why = "the segments do not make one stream: " + broken;
    return kExportFailed;
  }
  if (constantRate) {
    joined = Paced(stream, joined);
    stream = ParseCodedStream(joined.data(), joined.size());
  }
  const bool given = outputDescriptor >= 0;
  int64_t written = static_cast<int64_t>(joined.size());
  if (IsProgramStreamName(outputPath)) {
    av_log_set_level(AV_LOG_ERROR);
    bool cannotWrite = false;
    // "file:" keeps a name that looks like a URL from choosing a network protocol.
    const std::string url =
        given ? "pipe:" + std::to_string(outputDescriptor) : "file:" + outputPath;
    if (!WriteProgramStream(stream, joined, url, &written, &why, &cannotWrite)) {
      if (!given) std::remove(outputPath.c_str());
      return cannotWrite ? kExportCannotWrite : kExportFailed;
    }
  } else if (!WriteElementaryStream(joined, outputPath, outputDescriptor, &why)) {
    return kExportCannotWrite;
  }
  if (result != nullptr) {
    result->frames = static_cast<int>(stream.pictures.size());
    result->bytes = written;
    result->seconds = static_cast<double>(stream.pictures.size()) * stream.buffer.framePeriod;
    result->segments = used;
  }
  return kExportDone;
}

}  // namespace mpeg2export
