/*
 * Reads a file into memory up to a limit set by the caller, and replaces a file by way of a
 * temporary one beside it. Both directions use plain POSIX calls, retry when a signal interrupts a
 * read or write, and turn failures into an InputError that starts with the path. The helpers split
 * the path and word the messages.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ToolError.h"

namespace mpeg2settings {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// The folder of `path` with a trailing slash, or "" for the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whole multiples of 1 MiB are shown in MiB, other sizes in bytes: 1048576 gives "1 MiB", 1500
// gives "1500 bytes".
std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loops because write may take fewer bytes than offered; the view shrinks by what was taken. On
// false, errno still holds the reason for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, const ReadLimit& limit) {
  // O_NOCTTY keeps a terminal named as the input from becoming the controlling terminal of the
  // process.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw InputError(path + ": cannot read: " + SystemReason(errno));
  std::string text;
  std::vector<char> chunk(size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may change errno.
      const int error = errno;
      ::close(fd);
      throw InputError(path + ": cannot read: " + SystemReason(error));
    }
    if (n == 0) break;
    // Checked before the chunk is appended, so the text does not grow past the limit; a file of
    // exactly maxBytes is accepted.
    if (text.size() + static_cast<size_t>(n) > limit.maxBytes) {
      ::close(fd);
      throw InputError(path + ": larger than " + SizeText(limit.maxBytes) + ", the limit for " +
                       std::string(limit.kind));
    }
    text.append(chunk.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty() || path.back() == '/') throw InputError("'" + path + "' is not a file name");
  // The same folder keeps the temporary file on the target's file system, which rename requires.
  // "out/a.json" gives "out/.a.json.XXXXXX", and mkstemp fills in the last six characters.
  std::string temp = FolderOf(path) + "." + FileNameOf(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw InputError(path + ": cannot write: " + SystemReason(errno));
  // The data is forced to disk before the rename, so that the target name does not come to stand
  // for contents that were not yet stored.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    throw InputError(path + ": cannot write: " + SystemReason(written ? errno : writeError));
  }
  // mkstemp creates the file private to its owner; a saved file gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temp.c_str(), 0666 & ~mask);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // Kept because the unlink below may replace errno.
    const int renameError = errno;
    ::unlink(temp.c_str());
    throw InputError(path + ": cannot write: " + SystemReason(renameError));
  }
}

}  // namespace mpeg2settings
