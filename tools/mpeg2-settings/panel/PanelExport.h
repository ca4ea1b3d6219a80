// The panel's export: one encode at a time of the test pattern from the record as it
// was when asked, in the background, read back and verified; the stream stays in a
// private temporary folder until the next export or the end of the panel, for the
// page to download. The browser never names a path.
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
  Export();
  ~Export();  // waits for a running export and removes the folder
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  // Whether this build can export at all.
  static bool Available();

  // Starts an export of `settings`; false when one is running.
  bool Start(const EncoderSettings& settings, int frames);
  // {"available", "state" (idle, encoding, verifying, done, failed), "done", "total",
  //  "log", "verified", "error"}.
  OrderedJson Status();
  // The last finished stream's bytes; empty when there is none.
  std::string Stream();

 private:
  void Run(EncoderSettings settings, int frames);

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
