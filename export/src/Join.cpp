// JoinSegments: segment files written apart (on other cores, other machines) become
// one stream, checked as the export's own join checks its segments: an elementary
// stream, or a program stream of the video alone (segments carry no audio).

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "EncoderLog.h"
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

// A segment file as read-only memory: only the pages read are held, and the system may
// drop them again, so that a long programme's segments need not fit in memory. What
// cannot be mapped (a pipe) is read into memory instead.
class SegmentBytes {
 public:
  SegmentBytes() = default;
  SegmentBytes(const SegmentBytes&) = delete;
  SegmentBytes& operator=(const SegmentBytes&) = delete;
  ~SegmentBytes() {
    if (mapped_ != nullptr) ::munmap(mapped_, size_);
  }

  bool Open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      *error = path + ": cannot be read: " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && S_ISREG(st.st_mode)) {
      size_ = static_cast<size_t>(st.st_size);
      if (size_ > 0) {
        void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        ok = at != MAP_FAILED;
        if (ok) mapped_ = static_cast<uint8_t*>(at);
        if (ok) ::madvise(at, size_, MADV_SEQUENTIAL);
      }
    } else if (ok) {
      ok = ReadAll(fd);
    }
    const int failure = errno;
    ::close(fd);
    if (!ok) *error = path + ": cannot be read: " + std::strerror(failure);
    return ok;
  }
  const uint8_t* data() const { return mapped_ != nullptr ? mapped_ : read_.data(); }
  size_t size() const { return mapped_ != nullptr ? size_ : read_.size(); }
  // The bytes before `upTo` are not needed for a while: their pages leave this process
  // (they stay in the system's cache, to be read again if they are).
  void Release(size_t upTo) {
    if (mapped_ == nullptr) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t end = std::min(upTo, size_) / page * page;
    if (end > released_) ::madvise(mapped_ + released_, end - released_, MADV_DONTNEED);
    released_ = std::max(released_, end);
  }
  void ReleaseAll() {
    Release(size_);
    released_ = 0;  // read again from the start
  }

 private:
  bool ReadAll(int fd) {
    uint8_t chunk[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      read_.insert(read_.end(), chunk, chunk + n);
    }
  }

  uint8_t* mapped_ = nullptr;
  size_t size_ = 0;
  size_t released_ = 0;
  std::vector<uint8_t> read_;
};

// One segment file in the joined stream: its pictures are those from `firstPicture`,
// at offsets from `base`.
struct JoinedFile {
  std::unique_ptr<SegmentBytes> bytes;
  size_t base = 0;
  size_t firstPicture = 0;
};

// Adds a segment's parsed pictures to the joined stream's, as parsing the files one
// after another would have found them.
void Append(CodedStream* joined, CodedStream&& one, size_t base) {
  if (joined->pictures.empty()) {
    *joined = std::move(one);
    return;
  }
  for (CodedStreamPicture& p : one.pictures) {
    p.offset += base;
    joined->pictures.push_back(p);
  }
  joined->gopTimeCodes.insert(joined->gopTimeCodes.end(), one.gopTimeCodes.begin(),
                              one.gopTimeCodes.end());
  joined->picturesPerGOP.insert(joined->picturesPerGOP.end(), one.picturesPerGOP.begin(),
                                one.picturesPerGOP.end());
  joined->sequenceEndCodes += one.sequenceEndCodes;
  joined->endsWithSequenceEndCode = one.endsWithSequenceEndCode;
}

// Hands on each picture of the joined stream in coded order, with the zero bytes that
// go before it: for a constant-rate stream, its vbv_delay from one decode schedule
// over the whole stream, and zero bytes wherever the buffer would hold more than its
// size. `take(bytes, size, stuffing)` returns false to stop.
template <typename Take>
bool EachPicture(const CodedStream& stream, const std::vector<JoinedFile>& files, bool paced,
                 Take take) {
  RatePacer pacer(ConstantRate{stream.buffer.bitsPerSecond, stream.buffer.bufferBits,
                               stream.buffer.framePeriod, stream.buffer.progressiveSequence});
  std::vector<uint8_t> one;
  size_t file = 0;
  for (size_t i = 0; i < stream.pictures.size(); ++i) {
    while (file + 1 < files.size() && files[file + 1].firstPicture <= i) ++file;
    const CodedStreamPicture& picture = stream.pictures[i];
    SegmentBytes& bytes = *files[file].bytes;
    const size_t local = picture.offset - files[file].base;
    const uint8_t* at = bytes.data() + local;
    int64_t stuffing = 0;
    if (paced) {
      one.assign(at, at + picture.size);
      stuffing = std::max<int64_t>(0, pacer.Pace(one.data(), static_cast<int>(one.size())));
      at = one.data();
    }
    if (!take(at, picture.size, stuffing)) return false;
    bytes.Release(local + picture.size);
  }
  return true;
}

// Writes to a descriptor through a buffer, so that a picture at a time costs no call.
class BufferedWrite {
 public:
  explicit BufferedWrite(int fd) : fd_(fd) { buffer_.reserve(kSize); }
  bool Put(const uint8_t* data, size_t size) {
    if (buffer_.size() + size > kSize && !Flush()) return false;
    if (size >= kSize) return WriteAll(data, size);
    buffer_.insert(buffer_.end(), data, data + size);
    return true;
  }
  bool PutZeros(size_t count) {
    static constexpr uint8_t kZeros[4096] = {};
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(count - done, sizeof kZeros);
      if (!Put(kZeros, n)) return false;
      done += n;
    }
    return true;
  }
  bool Flush() {
    const bool ok = WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }
  int64_t Written() const { return written_ + static_cast<int64_t>(buffer_.size()); }

 private:
  static constexpr size_t kSize = size_t{1} << 20;
  bool WriteAll(const uint8_t* data, size_t size) {
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    written_ += static_cast<int64_t>(size);
    return true;
  }
  int fd_;
  std::vector<uint8_t> buffer_;
  int64_t written_ = 0;
};

// The joined pictures as an elementary stream, to the descriptor or a file created at
// outputPath (removed again when the write fails).
bool WriteElementaryStream(const CodedStream& stream, const std::vector<JoinedFile>& files,
                           bool paced, const std::string& outputPath, int outputDescriptor,
                           int64_t* written, std::string* error) {
  const bool given = outputDescriptor >= 0;
  const int fd = given ? outputDescriptor
                       : ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = outputPath + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  BufferedWrite out(fd);
  bool ok = true;
  if (paced) {
    ok = EachPicture(stream, files, true, [&](const uint8_t* data, size_t size, int64_t stuffing) {
      return out.PutZeros(static_cast<size_t>(stuffing)) && out.Put(data, size);
    });
  } else {
    // Unpaced, the files go out whole, as they are.
    constexpr size_t kChunk = size_t{16} << 20;
    for (const JoinedFile& f : files) {
      for (size_t at = 0; ok && at < f.bytes->size(); at += kChunk) {
        ok = out.Put(f.bytes->data() + at, std::min(kChunk, f.bytes->size() - at));
        f.bytes->Release(at + kChunk);
      }
    }
  }
  ok = ok && out.Flush();
  if (!ok) *error = std::string("cannot write the stream: ") + std::strerror(errno);
  *written = out.Written();
  if (!given && (::close(fd) != 0 || !ok)) {
    std::remove(outputPath.c_str());
    return false;
  }
  return ok;
}

bool IsProgramStreamName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mpg";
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
bool WriteProgramStream(const CodedStream& stream, const std::vector<JoinedFile>& files, bool paced,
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
  // A picture goes out once the next is paced: the zero bytes before the next picture
  // end its packet, as in the paced elementary stream. Those before the first go nowhere.
  const std::vector<PictureTimes> times = PictureTimesOf(stream);
  std::vector<uint8_t> held;
  size_t index = 0;  // of the held picture
  const auto writeHeld = [&] {
    if (av_new_packet(packet.get(), static_cast<int>(held.size())) < 0) {
      *error = "out of memory";
      return false;
    }
    std::memcpy(packet->data, held.data(), held.size());
    packet->pts = times[index].pts;
    packet->dts = times[index].dts;
    packet->flags = stream.pictures[index].codingType == 1 ? AV_PKT_FLAG_KEY : 0;
    packet->stream_index = video->index;
    if (const int rc = av_interleaved_write_frame(out.get(), packet.get()); rc < 0) {
      *error = "cannot write the stream: " + AvError(rc);
      *cannotWrite = out->pb->error < 0;
      return false;
    }
    return true;
  };
  size_t next = 0;
  const bool all =
      EachPicture(stream, files, paced, [&](const uint8_t* data, size_t size, int64_t stuffing) {
        if (next > 0) {
          held.insert(held.end(), static_cast<size_t>(stuffing), 0);
          if (!writeHeld()) return false;
        }
        held.assign(data, data + size);
        index = next++;
        return true;
      });
  if (!all || (next > 0 && !writeHeld())) return false;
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
  std::vector<JoinedFile> files;
  CodedStream stream;
  std::vector<size_t> starts;  // the first picture of every file after the first
  size_t joinedSize = 0;
  for (const std::string& path : segmentPaths) {
    auto bytes = std::make_unique<SegmentBytes>();
    if (!bytes->Open(path, &why)) return kExportFailed;
    if (bytes->size() == 0) continue;  // a segment past the last GOP
    CodedStream one = ParseCodedStream(bytes->data(), bytes->size());
    if (!one.haveSequenceHeader || one.pictures.empty()) {
      why = path + ": holds no MPEG-2 video elementary stream";
      return kExportFailed;
    }
    const bool first = files.empty();
    if (first && one.startsWithMarker) {
      why = path + ": starts a later segment, not the stream (the first file must be segment 1)";
      return kExportFailed;
    }
    if (!first && !one.startsWithMarker) {
      why = path + ": is not a later segment of an export (segment 1, or another stream)";
      return kExportFailed;
    }
    if (!first && one.sequenceHeader != stream.sequenceHeader) {
      why = path + ": its sequence header differs from the first segment's (other settings)";
      return kExportFailed;
    }
    if (!first) starts.push_back(stream.pictures.size());
    bytes->ReleaseAll();  // read again as it is written
    files.push_back({std::move(bytes), joinedSize, stream.pictures.size()});
    joinedSize += files.back().bytes->size();
    Append(&stream, std::move(one), files.back().base);
  }
  if (files.empty()) {
    why = "no segment holds a picture";
    return kExportFailed;
  }
  // Segments of a constant-rate stream come unpaced (libavcodec's own vbv_delay), to
  // be paced here as one stream, as the export paces its own join.
  const bool constantRate =
      !stream.pictures.empty() && stream.pictures.front().facts.vbvDelay != 0xFFFF;
  if (const std::string broken = CheckJoinedStream(stream, starts, constantRate); !broken.empty()) {
    why = "the segments do not make one stream: " + broken;
    return kExportFailed;
  }
  const bool given = outputDescriptor >= 0;
  int64_t written = 0;
  if (IsProgramStreamName(outputPath)) {
    av_log_set_level(AV_LOG_ERROR);
    bool cannotWrite = false;
    // "file:" keeps a name that looks like a URL from choosing a network protocol.
    const std::string url =
        given ? "pipe:" + std::to_string(outputDescriptor) : "file:" + outputPath;
    if (!WriteProgramStream(stream, files, constantRate, url, &written, &why, &cannotWrite)) {
      if (!given) std::remove(outputPath.c_str());
      return cannotWrite ? kExportCannotWrite : kExportFailed;
    }
  } else if (!WriteElementaryStream(stream, files, constantRate, outputPath, outputDescriptor,
                                    &written, &why)) {
    return kExportCannotWrite;
  }
  if (result != nullptr) {
    result->frames = static_cast<int>(stream.pictures.size());
    result->bytes = written;
    result->seconds = static_cast<double>(stream.pictures.size()) * stream.buffer.framePeriod;
    result->segments = static_cast<int>(files.size());
  }
  return kExportDone;
}

}  // namespace mpeg2export
