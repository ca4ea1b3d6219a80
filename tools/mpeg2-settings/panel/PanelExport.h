// The panel's export: one encode at a time of the test pattern, or of the input file
// named on the panel's command line, from the record as it was when asked, in the
// background, read back and verified; the stream stays in a private temporary folder
// until the next export or the end of the panel, for the page to download. A new
// stream replaces the old one only when it is whole, and a download already begun
// goes on reading the old one. The browser never names a path, and is told only the
// input's base name.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Output.h"
#include "PluginHost.h"
#include "mpeg2export/Export.h"

namespace mpeg2settings::panel {

// An exported stream opened for reading; closed when the last holder lets go.
class StreamFile {
 public:
  StreamFile(int fd, uint64_t size) : mFd(fd), mSize(size) {}
  ~StreamFile();
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  uint64_t Size() const { return mSize; }
  // Up to `size` bytes from `offset`; the count, 0 at the end, -1 on a read error.
  ssize_t Read(uint64_t offset, char* buffer, size_t size) const;

 private:
  const int mFd;
  const uint64_t mSize;
};

class Export {
 public:
  // `inputPath` empty: the test pattern.
  explicit Export(std::string inputPath = {});
  ~Export();  // Close()
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  // Whether this build can export at all.
  static bool Available();

  // Starts an export of `settings`, an input of another shape fitted as `fit` says;
  // false when one is running. A `target` (a target's name, checked by the caller)
  // holds the stream to its delivery's own limits as well, as export --target does.
  bool Start(const EncoderSettings& settings, int frames,
             mpeg2export::Fit fit = mpeg2export::Fit::kKeepShape, const std::string& target = {});
  // Stops a running export before its next picture, encoded or read back, leaving no
  // stream of it; false when none is running. Safe from any thread.
  bool Cancel();
  // Cancels, waits for the export's thread, and removes the folder; nothing is
  // started afterwards.
  void Close();
  // {"available", "input" (the input's base name, or null for the test pattern),
  //  "state" (idle, encoding, verifying, done, failed, cancelled), "pass" and "passes" (from 1),
  //  "done" and "total" (pictures of the pass; total 0 while not known), "estimated" (the
  //  total is the input's, from its duration), "log", "verified", "verdict" (see mVerdict;
  //  null until checked), "error"}.
  OrderedJson Status();
  // The last finished stream, open for reading; null when there is none.
  std::shared_ptr<StreamFile> OpenStream();

 private:
  void Run(EncoderSettings settings, int frames, mpeg2export::Fit fit, std::string target);

  const std::string mInput;
  std::mutex mLock;
  std::atomic<bool> mCancel{false};
  bool mClosed = false;
  std::thread mWorker;
  std::string mFolder;
  std::string mState = "idle";
  mpeg2export::ExportProgress mProgress;
  std::string mLog;
  std::string mError;
  bool mVerified = false;
  // The check's findings in the words of its report, for the page's verdict:
  // {"declared", "carries", "conforms" (the profile's and level's limits), "failed"
  // (every failed line, the delivery's last), "notChecked", "delivery" (null without a
  // target that has limits of its own; else {"target", "name", "checked", "broken":
  // [{"name", "detail"}]}, "checked" false when no limit of it could be checked)}.
  OrderedJson mVerdict;
};

}  // namespace mpeg2settings::panel
