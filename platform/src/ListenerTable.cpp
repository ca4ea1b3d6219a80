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
  if (chain == nullptr) chain = &mChains.Insert(propertyID, Chain{});
  mNodes[index] = Node{cookie, propertyID, callback, context, chain->tail, kNone};
  if (chain->tail != kNone) {
    mNodes[chain->tail].next = index;
  } else {
    chain->head = index;
  }
  chain->tail = index;
  mNodeByCookie.Insert(cookie, index);
  ++mLive;
}

bool ListenerTable::Remove(uint32_t cookie) {
  const uint32_t* found = mNodeByCookie.Find(cookie);
  if (found == nullptr) return false;
  const uint32_t index = *found;
  mNodeByCookie.Erase(cookie);
  Node& node = mNodes[index];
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
  if (chain->head == kNone) mChains.Erase(node.propertyID);
  node = Node{};
  node.next = mFree;
  mFree = index;
  --mLive;
  return true;
}

}  // namespace ostrahost::detail
