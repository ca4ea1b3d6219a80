// The tool's file handling, for every file it reads or writes.
//
// Reading: a whole file, up to a limit that depends on what the file is for, so a
// device or an endless pipe is refused instead of filling memory.
//
// Writing (save, record --out, export OUT), by what the name is:
//   "-"                       standard output;
//   a regular file, or none   a temporary file beside it, flushed, given the old
//                             file's mode and owner, renamed over it, and the folder
//                             flushed: a crash or a full disk leaves the old file or
//                             the new one, never a torn one;
//   a symbolic link           followed: the file it points to is replaced as above
//                             and the link stays a link;
//   a device, FIFO, socket    written in place, never replaced;
//   a folder                  refused.
// A file that exists is replaced only with `force`, when it is of the kind the
// command itself writes (a preset over a preset), or when the front end's `confirm`
// (a question on a terminal) says so; otherwise it is refused, naming --force. A
// file or folder whose mode bits do not let the user write it is refused unless
// `force` (the mode bits are checked even for root, whom the system would let
// through). A temporary file is removed on every way out, SIGINT, SIGTERM, SIGHUP
// and SIGPIPE included, after which the process dies of that signal. It is named
// ".NAME.mpeg2-settings-tmp.PID.XXXXXX", so that a later write of NAME removes one
// whose process is gone (after a SIGKILL or a power cut).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace mpeg2settings {

// What a file read is for, named when the file is refused for its size.
struct ReadLimit {
  std::string_view kind;  // "a preset file"
  size_t maxBytes;
};

// Throws an input error naming the file and the system's reason, or the limit.
std::string ReadWholeFile(const std::string& path, const ReadLimit& limit);

// What may be replaced without asking, and how to ask.
struct WritePolicy {
  bool force = false;
  // The kind of file the command writes: one the user may replace by naming it.
  bool (*ownKind)(const std::string& path) = nullptr;
  // Asked when a file would be replaced otherwise; null never asks.
  std::function<bool(const std::string& path)> confirm = {};
};

// One output being written; see above for what each kind of name gives. Every fault
// is an input error naming the path. Destroying it before Commit() leaves the target
// as it was (a file written in place keeps what was written).
class OutputFile {
 public:
  OutputFile(const std::string& path, WritePolicy policy);
  OutputFile(const std::string& path, bool force) : OutputFile(path, WritePolicy{force}) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& Path() const { return mPath; }
  bool IsStandardOutput() const { return mStandardOutput; }
  // True when the output is a regular file (replaced on Commit), so it can be read
  // back once committed.
  bool IsRegularFile() const { return !mTemp.empty(); }
  // Where the bytes go: the temporary file, the device or FIFO, or descriptor 1.
  int Descriptor() const { return mFd; }

  void Write(std::string_view bytes);
  void Commit();

 private:
  void OpenInPlace(const std::string& target, bool force);
  void OpenReplacement(const std::string& target, const WritePolicy& policy);
  [[noreturn]] void Fail(const std::string& reason) const;

  std::string mPath;    // as the user named it
  std::string mTarget;  // the file that is replaced or written (a link followed)
  std::string mTemp;    // empty unless the target is replaced
  int mFd = -1;
  bool mStandardOutput = false;
  bool mKeepOwner = false;
  uid_t mOwner = 0;
  gid_t mGroup = 0;
  mode_t mMode = 0;
  bool mCommitted = false;
};

// The whole of `bytes` as one output.
void WriteOutputFile(const std::string& path, std::string_view bytes, bool force);

}  // namespace mpeg2settings
