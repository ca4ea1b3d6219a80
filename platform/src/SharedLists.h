// Lists that are built one item at a time and then shared: every owner that built
// the same items in the same order points at the same immutable list. A list is
// found from the one it extends by the item added, so rebuilding a list that exists
// already allocates nothing; lists are never dropped, like the shared texts their
// items may refer to. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "RecentEntries.h"

namespace ostrahost::detail {

// How an item is told apart from the others: two words, equal exactly when the
// items are (for an item that refers to a shared text, the text's address).
struct ItemKey {
  uint64_t value;
  const void* shared;
  friend bool operator==(const ItemKey&, const ItemKey&) = default;
};

// A list, and the item that extends it.
struct Extension {
  const void* list;
  ItemKey item;
  friend bool operator==(const Extension&, const Extension&) = default;
};

struct ExtensionHash {
  std::size_t operator()(const Extension& e) const {
    uint64_t h = reinterpret_cast<uintptr_t>(e.list) * 0x9e3779b97f4a7c15u;
    h = (h ^ e.item.value) * 0xff51afd7ed558ccdu;
    h = (h ^ reinterpret_cast<uintptr_t>(e.item.shared)) * 0xc4ceb9fe1a85ec53u;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// The shared list of `list`'s items followed by `item` (`list` null: no items).
template <typename Item>
const std::vector<Item>* ExtendedList(const std::vector<Item>* list, const Item& item,
                                      ItemKey key) {
  // Each thread remembers the extensions it made last, so that rebuilding a list
  // usually takes no lock.
  struct Remembered {
    Extension from;
    const std::vector<Item>* to;
  };
  OSTRAHOST_FIXED_TLS thread_local RecentEntries<Remembered, 256> recent;
  const Extension from{list, key};
  const std::size_t hash = ExtensionHash()(from);
  const auto matches = [&from](const Remembered& r) { return r.to != nullptr && r.from == from; };
  if (const Remembered* r = recent.Find(hash, matches)) return r->to;

  static std::mutex* const mutex = new std::mutex;
  static auto* const lists =
      new std::unordered_map<Extension, const std::vector<Item>*, ExtensionHash>;
  const std::lock_guard lock(*mutex);
  const std::vector<Item>*& extended = (*lists)[from];
  if (extended == nullptr) {
    auto* made = new std::vector<Item>;
    made->reserve((list != nullptr ? list->size() : 0) + 1);
    if (list != nullptr) {
      for (const Item& earlier : *list) made->push_back(earlier);
    }
    made->push_back(item);
    extended = made;
  }
  recent.Remember(hash, Remembered{from, extended});
  return extended;
}

// The items of a shared list, null read as empty.
template <typename Item>
const std::vector<Item>& ItemsOf(const std::vector<Item>* list) {
  static const std::vector<Item>* const none = new std::vector<Item>;
  return list != nullptr ? *list : *none;
}

}  // namespace ostrahost::detail
