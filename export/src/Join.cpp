// JoinSegments: segment files written apart (on other cores, other machines) become
// one elementary stream, checked as the export's own join checks its segments.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Segments.h"
#include "mpeg2export/Export.h"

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
  const CodedStream stream = ParseCodedStream(joined.data(), joined.size());
  if (const std::string broken = CheckJoinedStream(stream, starts); !broken.empty()) {
    why = "the segments do not make one stream: " + broken;
    return kExportFailed;
  }
  const bool given = outputDescriptor >= 0;
  const int fd = given ? outputDescriptor
                       : ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = outputPath + ": cannot be written: " + std::strerror(errno);
    return kExportCannotWrite;
  }
  const bool written = WriteAll(fd, joined, &why);
  if (!given && (::close(fd) != 0 || !written)) {
    std::remove(outputPath.c_str());
    return kExportCannotWrite;
  }
  if (!written) return kExportCannotWrite;
  if (result != nullptr) {
    result->frames = static_cast<int>(stream.pictures.size());
    result->bytes = static_cast<int64_t>(joined.size());
    result->seconds = static_cast<double>(stream.pictures.size()) * stream.buffer.framePeriod;
    result->segments = used;
  }
  return kExportDone;
}

}  // namespace mpeg2export
