/*
 * Keeps reference-counted properties in the order they were added and finds them by ID through an
 * open-addressing hash table beside the vector. Adding appends to the vector, then enters the ID
 * with its one-based position in the table; a look-up probes for the ID and reads the vector at
 * that position less one. The two must therefore change together. The iterator at the end stores
 * pairs of unchanged and modified properties with a change kind. Both classes hold a reference to
 * what they store and hand out a further one, which the caller releases.
 */
#include "host/PropertyVault.h"

#include <algorithm>
#include <bit>

#include "LiveObjects.h"

namespace Quorvel {

namespace {
using ostrahost::detail::ObjectKind;
// The locator of an ID that the vault does not hold.
constexpr uint32_t kNoLocator = 0xffffffffu;
// Must be a power of two: slots are found by masking with size - 1, and doubling keeps the size
// one.
constexpr std::size_t kSmallestIndex = 16;

// The slot where the search for `id` starts in a table of `size` (a power of two).
// Bits 44 and up of the product (wrapping round for large tables) place a codec's own
// IDs with the fewest probes: 1.1 a look-up on average, against 1.6 from bit 32.
std::size_t HomeSlot(uint32_t id, std::size_t size) {
  // Rotating by 44 brings bit 44 down to bit 0, so a table of 16 slots is addressed by bits 44 to
  // 47.
  return static_cast<std::size_t>(std::rotr(id * uint64_t{0x9e3779b97f4a7c15u}, 44)) & (size - 1);
}
}  // namespace

// ---- CVPropertyVault ---------------------------------------------------------------

CVPropertyVault::CVPropertyVault(IVServicesManager* services) : mServices(services) {
  if (mServices != nullptr) mServices->AddRef();
  ostrahost::detail::CountCreated(ObjectKind::PropertyVault);
}

CVPropertyVault::~CVPropertyVault() {
  // The properties go first, while the vault still holds its reference to the services.
  RemoveAll();
  if (mServices != nullptr) mServices->Release();
  ostrahost::detail::CountDestroyed(ObjectKind::PropertyVault);
}

uint32_t CVPropertyVault::AddRef() { return ++mRefCount; }

uint32_t CVPropertyVault::Release() {
  const uint32_t remaining = --mRefCount;
  if (remaining == 0) delete this;
  return remaining;
}

VResult CVPropertyVault::GetCount(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = static_cast<uint32_t>(mProperties.size());
  return kVResultOK;
}

VResult CVPropertyVault::GetAt(uint32_t index, IVProperty** out) {
  if (out == nullptr) return kVResultInvalidArgument;
  if (index >= mProperties.size()) {
    *out = nullptr;
    return kVResultNotFound;
  }
  *out = mProperties[index];
  (*out)->AddRef();
  return kVResultOK;
}

VResult CVPropertyVault::FindByID(uint32_t id, IVProperty** out) {
  uint32_t locator = kNoLocator;
  const VResult result = Locate(id, out, &locator);
  if (result != kVResultOK) return result;
  // Locate answers OK with a null property for an unknown ID; here that becomes not found. A null
  // `out` has already failed above.
  return *out != nullptr ? kVResultOK : kVResultNotFound;
}

VResult CVPropertyVault::Add(IVProperty* property) {
  if (property == nullptr) return kVResultInvalidArgument;
  uint32_t id = 0;
  const VResult result = property->GetID(&id);
  // A property that cannot tell its ID is refused before the vault has changed or taken a
  // reference.
  if (result != kVResultOK) return result;
  property->AddRef();
  mProperties.push_back(property);
  Index(id, static_cast<uint32_t>(mProperties.size()));
  return kVResultOK;
}

void CVPropertyVault::Index(uint32_t id, uint32_t position) {
  // The new property is already counted. The 13th finds 16 slots too few (52 > 48) and doubles
  // them to 32; the nested calls then see 52 against 96 and do not grow again. At least a quarter
  // of the slots stay empty, which is what ends every probe for an absent ID.
  if (4 * mProperties.size() > 3 * mIndex.size()) {
    std::vector<IndexSlot> old(std::max(kSmallestIndex, 2 * mIndex.size()), IndexSlot{0, 0});
    old.swap(mIndex);
    for (const IndexSlot& slot : old) {
      if (slot.position != 0) Index(slot.id, slot.position);
    }
  }
  const std::size_t mask = mIndex.size() - 1;
  for (std::size_t at = HomeSlot(id, mIndex.size());; at = (at + 1) & mask) {
    IndexSlot& slot = mIndex[at];
    if (slot.position == 0) {
      slot = IndexSlot{id, position};
      return;
    }
    if (slot.id == id) return;  // look-ups find the first entry of an ID
  }
}

VResult CVPropertyVault::RemoveAll() {
  // Emptied before anything is released, so that a Release that calls back into the vault finds it
  // empty rather than holding dying properties.
  std::vector<IVProperty*> released;
  released.swap(mProperties);
  // The table keeps its size: a codec refills its vault with as many properties.
  std::fill(mIndex.begin(), mIndex.end(), IndexSlot{0, 0});
  for (IVProperty* property : released) property->Release();
  return kVResultOK;
}

VResult CVPropertyVault::Locate(uint32_t id, IVProperty** out, uint32_t* locator) {
  if (out == nullptr || locator == nullptr) return kVResultInvalidArgument;
  if (!mIndex.empty()) {
    const std::size_t mask = mIndex.size() - 1;
    for (std::size_t at = HomeSlot(id, mIndex.size()); mIndex[at].position != 0;
         at = (at + 1) & mask) {
      if (mIndex[at].id != id) continue;
      const uint32_t index = mIndex[at].position - 1;
      *out = mProperties[index];
      (*out)->AddRef();
      *locator = index;
      return kVResultOK;
    }
  }
  *out = nullptr;
  *locator = kNoLocator;
  return kVResultOK;
}

VResult CVPropertyVault::GetIDs(uint32_t first, uint32_t count, uint32_t* ids) {
  if (ids == nullptr && count != 0) return kVResultInvalidArgument;
  // Testing `first` beforehand keeps the subtraction from wrapping, as first + count could. With 5
  // properties, first 3 allows a count of 2 but not 3; first 5 allows only 0.
  if (first > mProperties.size() || count > mProperties.size() - first) return kVResultNotFound;
  IVProperty* const* entries = mProperties.data() + first;
  for (uint32_t i = 0; i < count; ++i) {
    // Every entry answered GetID when it was added, and an ID never changes.
    ids[i] = 0;
    entries[i]->GetID(&ids[i]);
  }
  return kVResultOK;
}

// ---- CVModifiedPropIterator --------------------------------------------------------

CVModifiedPropIterator::CVModifiedPropIterator() {
  ostrahost::detail::CountCreated(ObjectKind::ModifiedPropIterator);
}

CVModifiedPropIterator::~CVModifiedPropIterator() {
  for (const Entry& entry : mEntries) {
    if (entry.unchanged != nullptr) entry.unchanged->Release();
    if (entry.modified != nullptr) entry.modified->Release();
  }
  ostrahost::detail::CountDestroyed(ObjectKind::ModifiedPropIterator);
}

// Entries are read by index, so there is no read position to move back.
VResult CVModifiedPropIterator::Rewind() { return kVResultOK; }

VResult CVModifiedPropIterator::AddEntry(uint32_t locator, IVProperty* unchanged,
                                         IVProperty* modified, uint32_t changeKind) {
  if (unchanged != nullptr) unchanged->AddRef();
  if (modified != nullptr) modified->AddRef();
  mEntries.push_back(Entry{locator, unchanged, modified, changeKind});
  return kVResultOK;
}

VResult CVModifiedPropIterator::GetEntry(uint32_t index, IVProperty** unchanged,
                                         IVProperty** modified, uint32_t* changeKind) {
  if (unchanged == nullptr || modified == nullptr || changeKind == nullptr) {
    return kVResultInvalidArgument;
  }
  // Past the end both pointers are cleared, but `changeKind` keeps the caller's value.
  if (index >= mEntries.size()) {
    *unchanged = nullptr;
    *modified = nullptr;
    return kVResultNotFound;
  }
  const Entry& entry = mEntries[index];
  *unchanged = entry.unchanged;
  *modified = entry.modified;
  *changeKind = entry.changeKind;
  if (*unchanged != nullptr) (*unchanged)->AddRef();
  if (*modified != nullptr) (*modified)->AddRef();
  return kVResultOK;
}

}  // namespace Quorvel
