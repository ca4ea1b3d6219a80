// The registrations of a change registry, keyed by property ID, so that finding the
// callbacks of one ID costs the same however many other IDs and objects listen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "host/Services.h"

namespace ostrahost::detail {

// How a map slot tells that it is free: by a flag of its own, or without one, where
// the key 0 is never stored, or where no stored value is empty (V::Empty()).
enum class FreeSlot { kFlagged, kZeroKey, kEmptyValue };

// An open-addressing hash map from 32-bit keys (linear probing, deletion by
// backward shift, so no tombstones pile up).
template <typename V, FreeSlot kFree = FreeSlot::kFlagged>
class FlatMap {
 public:
  V* Find(uint32_t key) {
    if (mSlots.empty()) return nullptr;
    for (size_t i = Home(key);; i = Next(i)) {
      Slot& s = mSlots[i];
      if (!Used(s)) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  const V* Find(uint32_t key) const { return const_cast<FlatMap*>(this)->Find(key); }

  // `key` must not be present yet; nor may it be 0 (kZeroKey), or `value` empty
  // (kEmptyValue).
  V& Insert(uint32_t key, const V& value) {
    if ((mUsed + 1) * 4 > mSlots.size() * 3) Grow();
    size_t i = Home(key);
    while (Used(mSlots[i])) i = Next(i);
    mSlots[i].key = key;
    mSlots[i].value = value;
    MarkUsed(mSlots[i], true);
    ++mUsed;
    return mSlots[i].value;
  }

  void Erase(uint32_t key) {
    if (mSlots.empty()) return;
    size_t hole = Home(key);
    for (;; hole = Next(hole)) {
      if (!Used(mSlots[hole])) return;
      if (mSlots[hole].key == key) break;
    }
    // Move back every later entry of the run that may live in the hole, so that each
    // entry stays reachable from its home slot.
    for (size_t j = Next(hole); Used(mSlots[j]); j = Next(j)) {
      const size_t home = Home(mSlots[j].key);
      const bool homeInHoleToJ =
          hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (!homeInHoleToJ) {
        mSlots[hole] = mSlots[j];
        hole = j;
      }
    }
    MarkUsed(mSlots[hole], false);
    --mUsed;
  }

 private:
  // The flag last, so that a slot of a 4-byte-aligned value takes one word less.
  struct FlaggedSlot {
    uint32_t key = 0;
    V value{};
    bool used = false;
  };
  struct KeyedSlot {
    uint32_t key = 0;
    V value{};
  };
  using Slot = std::conditional_t<kFree == FreeSlot::kFlagged, FlaggedSlot, KeyedSlot>;

  static bool Used(const Slot& s) {
    if constexpr (kFree == FreeSlot::kFlagged) {
      return s.used;
    } else if constexpr (kFree == FreeSlot::kZeroKey) {
      return s.key != 0;
    } else {
      return !s.value.Empty();
    }
  }
  static void MarkUsed(Slot& s, bool used) {
    if constexpr (kFree == FreeSlot::kFlagged) {
      s.used = used;
    } else if (!used) {
      s = Slot{};
    }
  }

  size_t Home(uint32_t key) const {
    // Fibonacci hashing: the top bits of the product spread nearby IDs apart.
    return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> (64 - mBits));
  }
  size_t Next(size_t i) const { return (i + 1) & (mSlots.size() - 1); }

  void Grow() {
    std::vector<Slot> old;
    old.swap(mSlots);
    mBits = old.empty() ? 6 : mBits + 1;  // 64 slots hold one codec's registrations
    mSlots.assign(size_t{1} << mBits, Slot{});
    mUsed = 0;
    for (const Slot& s : old) {
      if (Used(s)) Insert(s.key, s.value);
    }
  }

  std::vector<Slot> mSlots;
  size_t mUsed = 0;
  unsigned mBits = 0;
};

class ListenerTable {
 public:
  struct Listener {
    uint32_t cookie;
    uint32_t node;  // where it is kept, for Holds
    Quorvel::VPropertyChangedCallback callback;
    void* context;
  };

  // `cookie` is new and not 0.
  void Add(uint32_t cookie, uint32_t propertyID, Quorvel::VPropertyChangedCallback callback,
           void* context);
  // False when no registration has that cookie.
  bool Remove(uint32_t cookie);
  // Whether the listener handed out by ForEach is still registered.
  bool Holds(const Listener& listener) const {
    return listener.node < mNodes.size() && mNodes[listener.node].cookie == listener.cookie;
  }

  uint32_t Count() const { return mLive; }
  uint32_t Count(uint32_t propertyID) const {
    uint32_t count = 0;
    ForEach(propertyID, [&count](const Listener&) { ++count; });
    return count;
  }
  bool Listens(uint32_t propertyID) const { return mChains.Find(propertyID) != nullptr; }

  // Calls f(const Listener&) for every registration of `propertyID`, in registration
  // order.
  template <typename F>
  void ForEach(uint32_t propertyID, F&& f) const {
    const Chain* chain = mChains.Find(propertyID);
    if (chain == nullptr) return;
    for (uint32_t i = chain->head; i != kNone; i = mNodes[i].next) {
      const Node& n = mNodes[i];
      f(Listener{n.cookie, i, n.callback, n.context});
    }
  }

 private:
  static constexpr uint32_t kNone = 0xffffffffu;
  static constexpr size_t kFirstNodes = 8;

  struct Node {
    uint32_t cookie = 0;  // 0: free
    uint32_t propertyID = 0;
    Quorvel::VPropertyChangedCallback callback = nullptr;
    void* context = nullptr;
    uint32_t prev = kNone;  // within its ID's chain, or the free list (next only)
    uint32_t next = kNone;
  };
  struct Chain {
    uint32_t head = kNone;
    uint32_t tail = kNone;
    bool Empty() const { return head == kNone; }  // never so while in the map
  };

  std::vector<Node> mNodes;
  uint32_t mFree = kNone;
  uint32_t mLive = 0;
  FlatMap<Chain, FreeSlot::kEmptyValue> mChains;        // by property ID
  FlatMap<uint32_t, FreeSlot::kZeroKey> mNodeByCookie;  // 0 is never a cookie
};

}  // namespace ostrahost::detail
