#include "ListenerTable.h"

#include <algorithm>

namespace ostrahost::detail {

void ListenerTable::Add(uint32_t cookie, uint32_t propertyID,
                        Quorvel::VPropertyChangedCallback callback, void* context) {
  uint32_t index = mFree;
  if (index != kNone) {
    mFree = mNodes[index].next;
  } else {
    index = static_cast<uint32_t>(mNodes.size());
    // Grown by half rather than doubled: a registry usually serves one codec, whose
    // registrations come in one burst and would leave a doubled table half empty.
    if (mNodes.size() == mNodes.capacity()) {
      mNodes.reserve(std::max<size_t>(kFirstNodes, mNodes.capacity() + mNodes.capacity() / 2));
    }
    mNodes.emplace_back();
  }
  Chain* chain = mChains.Find(propertyID);
  mNodes[index] =
      Node{cookie, propertyID, callback, context, chain != nullptr ? chain->tail : kNone, kNone};
  if (chain != nullptr) {
    mNodes[chain->tail].next = index;
    chain->tail = index;
  } else {
    mChains.Insert(propertyID, Chain{index, index});
  }
  mNodeByCookie.Insert(cookie, index);
  ++mLive;
}

bool ListenerTable::Remove(uint32_t cookie) {
  const uint32_t* found = mNodeByCookie.Find(cookie);
  if (found == nullptr) return false;
  const uint32_t index = *found;
  mNodeByCookie.Erase(cookie);
  Node& node = mNodes[index];
  if (node.prev == kNone && node.next == kNone) {
    // The last of its ID: the chain goes as a whole, before it could read as empty.
    mChains.Erase(node.propertyID);
  } else {
    Chain* chain = mChains.Find(node.propertyID);
    if (node.prev != kNone) {
      mNodes[node.prev].next = node.next;
    } else {
      chain->head = node.next;
    }
    if (node.next != kNone) {
      mNodes[node.next].prev = node.prev;
    } else {
      chain->tail = node.prev;
    }
  }
  node = Node{};
  node.next = mFree;
  mFree = index;
  --mLive;
  return true;
}

}  // namespace ostrahost::detail
