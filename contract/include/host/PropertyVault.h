// The property vault (an ordered, counted container of properties) and the list of
// modified properties that a change evaluation hands back to the host.
//
// Vault ownership: the vault holds one reference to each property it contains and
// gives them all back in RemoveAll and when it is destroyed. GetAt, FindByID and
// Locate hand out a new reference. Look-ups by ID do not scan: they cost the same
// in a vault of ten properties as in one of a hundred thousand. Where a vault holds
// the same ID twice, look-ups find the first.
//
// Scenario, picking a few known IDs out of a large preset:
//   1. GetIDs over the vault a block at a time, into the caller's buffer (no
//      reference is taken, so an entry that is not wanted costs no call on it);
//   2. GetAt for each index whose ID is wanted, and Release of each when done.
// A vault derived from this class that keeps its entries elsewhere (overriding
// GetCount and GetAt) overrides GetIDs too, or answers it with a failure: a caller
// that gets one walks the entries with GetAt instead.
//
// Threads: a vault may be read from several threads at once; Add and RemoveAll must
// not run concurrently with anything else on the same vault.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/IVProperty.h"
#include "host/Services.h"

namespace Quorvel {

class OSTRAHOST_API CVPropertyVault {
 public:
  // Born with one reference, the creator's. The services manager is kept, counted.
  explicit CVPropertyVault(IVServicesManager* services);

  virtual uint32_t AddRef();
  virtual uint32_t Release();
  virtual VResult GetCount(uint32_t* out);
  virtual VResult GetAt(uint32_t index, IVProperty** out);  // kVResultNotFound past the end
  virtual VResult FindByID(uint32_t id, IVProperty** out);  // null and kVResultNotFound
  virtual VResult Add(IVProperty* property);                // takes its own reference
  virtual VResult RemoveAll();
  // Like FindByID, but an absent ID is not a failure: null property, result 0. The
  // locator names the entry for CVModifiedPropIterator::AddEntry.
  virtual VResult Locate(uint32_t id, IVProperty** out, uint32_t* locator);
  // The IDs of entries first .. first + count - 1, in order, into ids[0 .. count - 1],
  // without handing out a reference. kVResultNotFound, with nothing stored, when the
  // range passes the end; kVResultInvalidArgument for a null `ids` with a count.
  virtual VResult GetIDs(uint32_t first, uint32_t count, uint32_t* ids);

 protected:
  virtual ~CVPropertyVault();

 private:
  CVPropertyVault(const CVPropertyVault&) = delete;
  CVPropertyVault& operator=(const CVPropertyVault&) = delete;

  // The first position of an ID in mProperties, plus one; 0 marks an empty slot.
  struct IndexSlot {
    uint32_t id;
    uint32_t position;
  };
  void Index(uint32_t id, uint32_t position);

  std::atomic<uint32_t> mRefCount{1};
  IVServicesManager* mServices;
  std::vector<IVProperty*> mProperties;
  // Open addressing over a power-of-two table at most three quarters full: a codec's
  // vault indexes its few dozen properties in one block, without a node for each.
  std::vector<IndexSlot> mIndex;
};

// An ordered list of (locator, unchanged property, modified property, change kind).
// Not reference counted: its creator constructs and destroys it. It keeps its own
// references to the properties it is given.
class OSTRAHOST_API CVModifiedPropIterator {
 public:
  CVModifiedPropIterator();
  ~CVModifiedPropIterator();
  CVModifiedPropIterator(const CVModifiedPropIterator&) = delete;
  CVModifiedPropIterator& operator=(const CVModifiedPropIterator&) = delete;

  // Starts reading from the first entry again.
  VResult Rewind();
  VResult AddEntry(uint32_t locator, IVProperty* unchanged, IVProperty* modified,
                   uint32_t changeKind);
  // Two new references in insertion order; kVResultNotFound past the last entry.
  VResult GetEntry(uint32_t index, IVProperty** unchanged, IVProperty** modified,
                   uint32_t* changeKind);

  // Host side.
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(mEntries.size()); }

 private:
  struct Entry {
    uint32_t locator;
    IVProperty* unchanged;
    IVProperty* modified;
    uint32_t changeKind;
  };
  std::vector<Entry> mEntries;
};

// Change kinds in a modified-property list: how bit 0 of the flag word moved.
constexpr uint32_t kVModifiedRefreshed = 1;  // bit 0 as it was
constexpr uint32_t kVModifiedEnabled = 2;    // bit 0 became set
constexpr uint32_t kVModifiedDisabled = 4;   // bit 0 became clear

}  // namespace Quorvel
