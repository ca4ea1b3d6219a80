// A per-thread memo of the entries a thread looked up last, for look-ups that would
// otherwise hash a whole text or take a lock. Meant as a thread_local of fixed size:
// a few ways per set, so that the few hundred entries a host meets again and again
// seldom evict each other, and no allocation.
#pragma once

#include <algorithm>
#include <cstddef>

// Thread storage at a fixed offset from the thread pointer, where the object format
// has one; elsewhere the default model. The platform library is linked by its hosts,
// never opened later, so its thread storage is there from the start, and a memo look-up
// needs no call to find it.
#if defined(__ELF__)
#define OSTRAHOST_FIXED_TLS __attribute__((tls_model("initial-exec")))
#else
#define OSTRAHOST_FIXED_TLS
#endif

namespace ostrahost::detail {

// Entry: trivially copyable, and value-initialized where nothing is remembered yet
// (the matcher must not take such an entry for a match).
template <typename Entry, std::size_t kSets, std::size_t kWays = 4>
class RecentEntries {
 public:
  // The entry of the set of `hash` for which `matches` holds, or null.
  template <typename Matches>
  const Entry* Find(std::size_t hash, Matches&& matches) const {
    const Entry* set = mSets[hash % kSets];
    for (std::size_t i = 0; i < kWays; ++i) {
      if (matches(set[i])) return &set[i];
    }
    return nullptr;
  }

  // Remembers `entry` first in the set of `hash`, forgetting the oldest there.
  void Remember(std::size_t hash, const Entry& entry) {
    Entry* set = mSets[hash % kSets];
    std::copy_backward(set, set + kWays - 1, set + kWays);
    set[0] = entry;
  }

 private:
  Entry mSets[kSets][kWays] = {};
};

}  // namespace ostrahost::detail
