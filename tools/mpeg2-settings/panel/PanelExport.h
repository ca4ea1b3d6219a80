// The panel's export: one encode at a time of the test pattern, or of the input file
// named on the panel's command line, from the record as it was when asked, in the
// background, read back and verified; the stream stays in a private temporary folder
// until the next export or the end of the panel, for the page to download. The
// browser never names a path, and is told only the input's base name.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "Output.h"
#include "PluginHost.h"

namespace mpeg2settings::panel {

class Export {
 public:
  // `inputPath` empty: the test pattern.
  explicit Export(std::string inputPath = {});
  ~Export();  // waits for a running export and removes the folder
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  // Whether this build can export at all.
  static bool Available();

  // Starts an export of `settings`; false when one is running.
  bool Start(const EncoderSettings& settings, int frames);
  // {"available", "input" (the input's base name, or null for the test pattern),
  //  "state" (idle, encoding, verifying, done, failed), "done", "total" (pictures of
  //  all passes), "log", "verified", "error"}.
  OrderedJson Status();
  // The last finished stream's bytes; empty when there is none.
  std::string Stream();

 private:
  void Run(EncoderSettings settings, int frames);

  const std::string mInput;
  std::mutex mLock;
  std::thread mWorker;
  std::string mFolder;
  std::string mState = "idle";
  int mDone = 0;
  int mTotal = 0;
  std::string mLog;
  std::string mError;
  bool mVerified = false;
};

}  // namespace mpeg2settings::panel
