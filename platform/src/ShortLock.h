// A lock for sections a few dozen instructions long that rarely meet a second thread:
// taking and giving it back is one atomic operation each while nobody waits, where a
// std::mutex costs two library calls. A thread that finds it held sleeps until it is
// given back, so a long wait burns no processor.
#pragma once

#include <atomic>
#include <cstdint>

namespace ostrahost::detail {

// Meets the standard's Lockable requirements, for std::lock_guard.
class ShortLock {
 public:
  void lock() {
    uint32_t seen = kFree;
    if (mState.compare_exchange_strong(seen, kHeld, std::memory_order_acquire)) return;
    // From here on the lock is marked as waited for, so that its holder wakes a waiter.
    if (seen != kWaitedFor) seen = mState.exchange(kWaitedFor, std::memory_order_acquire);
    while (seen != kFree) {
      mState.wait(kWaitedFor, std::memory_order_relaxed);
      seen = mState.exchange(kWaitedFor, std::memory_order_acquire);
    }
  }

  void unlock() {
    if (mState.exchange(kFree, std::memory_order_release) == kWaitedFor) mState.notify_one();
  }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kHeld = 1;
  static constexpr uint32_t kWaitedFor = 2;  // held, and another thread may be waiting
  std::atomic<uint32_t> mState{kFree};
};

}  // namespace ostrahost::detail
