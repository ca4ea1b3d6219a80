#include "host/PropertyVault.h"

#include "LiveObjects.h"

namespace Quorvel {

namespace {
using ostrahost::detail::ObjectKind;
// The locator of an ID that the vault does not hold.
constexpr uint32_t kNoLocator = 0xffffffffu;
}  // namespace

// ---- CVPropertyVault ---------------------------------------------------------------

CVPropertyVault::CVPropertyVault(IVServicesManager* services) : mServices(services) {
  if (mServices != nullptr) mServices->AddRef();
  ostrahost::detail::CountCreated(ObjectKind::PropertyVault);
}

CVPropertyVault::~CVPropertyVault() {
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
  return *out != nullptr ? kVResultOK : kVResultNotFound;
}

VResult CVPropertyVault::Add(IVProperty* property) {
  if (property == nullptr) return kVResultInvalidArgument;
  uint32_t id = 0;
  const VResult result = property->GetID(&id);
  if (result != kVResultOK) return result;
  property->AddRef();
  mProperties.push_back(property);
  mIndexByID.emplace(id, static_cast<uint32_t>(mProperties.size() - 1));
  return kVResultOK;
}

VResult CVPropertyVault::RemoveAll() {
  std::vector<IVProperty*> released;
  released.swap(mProperties);
  mIndexByID.clear();
  for (IVProperty* property : released) property->Release();
  return kVResultOK;
}

VResult CVPropertyVault::Locate(uint32_t id, IVProperty** out, uint32_t* locator) {
  if (out == nullptr || locator == nullptr) return kVResultInvalidArgument;
  const auto found = mIndexByID.find(id);
  if (found == mIndexByID.end()) {
    *out = nullptr;
    *locator = kNoLocator;
    return kVResultOK;
  }
  *out = mProperties[found->second];
  (*out)->AddRef();
  *locator = found->second;
  return kVResultOK;
}

VResult CVPropertyVault::GetIDs(uint32_t first, uint32_t count, uint32_t* ids) {
  if (ids == nullptr && count != 0) return kVResultInvalidArgument;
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
