// Lists that are built one item at a time and then shared: every owner that built
// the same items in the same order points at the same immutable list. A list is
// found from the one it extends by the item added, so rebuilding a list that exists
// already allocates nothing; lists are never dropped, like the shared texts their
// items may refer to. Safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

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

// Links to lists made from one list, found by the item added: a few ways in each set,
// filled in order. Set under the table's lock and read without it: a list, once
// linked, never changes.
template <typename Node, std::size_t kSets, std::size_t kWays = 4>
class ListLinks {
 public:
  // The list linked for `key`, or null.
  const Node* Find(const ItemKey& key) const {
    const std::atomic<const Node*>* set = mLinks[SetOf(key)];
    for (std::size_t i = 0; i < kWays; ++i) {
      const Node* to = set[i].load(std::memory_order_acquire);
      if (to == nullptr) return nullptr;
      if (to->last == key) return to;
    }
    return nullptr;
  }

  // Under the table's lock. A full set gives up one of its links.
  void Link(const Node* to) const {
    std::atomic<const Node*>* set = mLinks[SetOf(to->last)];
    std::size_t way = 0;
    while (way < kWays && set[way].load(std::memory_order_relaxed) != nullptr) ++way;
    if (way == kWays) way = mNextReplaced++ % kWays;
    set[way].store(to, std::memory_order_release);
  }

 private:
  static std::size_t SetOf(const ItemKey& key) {
    static_assert((kSets & (kSets - 1)) == 0);
    if constexpr (kSets == 1) return 0;
    const uint64_t h = (key.value ^ reinterpret_cast<uintptr_t>(key.shared)) * 0x9e3779b97f4a7c15u;
    return static_cast<std::size_t>(h >> 32) & (kSets - 1);
  }

  mutable std::atomic<const Node*> mLinks[kSets][kWays] = {};
  mutable std::size_t mNextReplaced = 0;  // under the table's lock
};

// A shared list with links to the lists that extend it, so that rebuilding a list
// walks from link to link with a compare or two per item; the table behind them
// answers when a link is missing. A list has few extensions, while every list starts
// from no list, so that start has many more links.
template <typename Item>
struct SharedListNode {
  std::vector<Item> items;  // first, so that a list's address is its node's
  ItemKey last{};           // the item that made this list from the one before
  ListLinks<SharedListNode, 1> next;
};

// Makes or finds the list that `links` lacked, and links it there.
template <typename Item, typename Links>
[[gnu::noinline]] const std::vector<Item>* LinkExtension(const std::vector<Item>* list,
                                                         const Item& item, ItemKey key,
                                                         const Links& links) {
  using Node = SharedListNode<Item>;
  static std::mutex* const mutex = new std::mutex;
  static auto* const lists = new std::unordered_map<Extension, const Node*, ExtensionHash>;
  const std::lock_guard lock(*mutex);
  const Node*& extended = (*lists)[Extension{list, key}];
  if (extended == nullptr) {
    auto* made = new Node;
    made->items.reserve((list != nullptr ? list->size() : 0) + 1);
    if (list != nullptr) {
      for (const Item& earlier : *list) made->items.push_back(earlier);
    }
    made->items.push_back(item);
    made->last = key;
    extended = made;
  }
  // Another thread may have linked it since this one looked.
  if (links.Find(key) == nullptr) links.Link(extended);
  return &extended->items;
}

// The shared list of `list`'s items followed by `item` (`list` null: no items).
// `list` is null or a list this function returned.
template <typename Item>
const std::vector<Item>* ExtendedList(const std::vector<Item>* list, const Item& item,
                                      ItemKey key) {
  using Node = SharedListNode<Item>;
  static_assert(std::is_standard_layout_v<Node>, "a list's address must be its node's");
  if (list == nullptr) {
    static constinit ListLinks<Node, 128> firsts;  // never destroyed: nothing to destroy
    if (const Node* to = firsts.Find(key)) return &to->items;
    return LinkExtension(list, item, key, firsts);
  }
  const auto& next = reinterpret_cast<const Node*>(list)->next;
  if (const Node* to = next.Find(key)) return &to->items;
  return LinkExtension(list, item, key, next);
}

// The items of a shared list, null read as empty.
template <typename Item>
const std::vector<Item>& ItemsOf(const std::vector<Item>* list) {
  static const std::vector<Item>* const none = new std::vector<Item>;
  return list != nullptr ? *list : *none;
}

}  // namespace ostrahost::detail
