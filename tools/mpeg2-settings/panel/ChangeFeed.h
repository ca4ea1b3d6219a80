// The settings' changes as the panel's event streams hear of them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace mpeg2settings::panel {

// Every change of the settings, for the event streams of the page's tabs, so that
// each shows another's edit at once instead of at its next poll.
class ChangeFeed {
 public:
  void Publish(uint64_t version, const std::string& tab) {
    {
      std::lock_guard lock(mLock);
      if (version <= mVersion) return;
      mVersion = version;
      mTab = tab;
    }
    mMoved.notify_all();
  }
  // Wakes every stream to end it.
  void Close() {
    {
      std::lock_guard lock(mLock);
      mClosed = true;
    }
    mMoved.notify_all();
  }
  struct Change {
    bool closed = false;
    uint64_t version = 0;
    std::string tab;
  };
  // The change after `seen`, or the same version when `wait` passes first.
  Change Next(uint64_t seen, std::chrono::seconds wait) {
    std::unique_lock lock(mLock);
    mMoved.wait_for(lock, wait, [&] { return mClosed || mVersion > seen; });
    return {mClosed, std::max(mVersion, seen), mTab};
  }

 private:
  std::mutex mLock;
  std::condition_variable mMoved;
  uint64_t mVersion = 0;
  std::string mTab;
  bool mClosed = false;
};

}  // namespace mpeg2settings::panel
