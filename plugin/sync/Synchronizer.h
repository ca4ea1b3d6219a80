// The synchronizer contract and the two dispatchers.
//
// A synchronizer moves one property's value between the property and the settings
// record (or a codec scalar). Bit 0 of `flags` set: settings -> property (rebuild the
// property's range, choices and flag word where it has any, then write the value);
// clear: property -> settings. Bit 1 set: write with the notifying setter; clear: with
// the SetDirect... form. Values in use: 8 (property -> settings), 3 (settings ->
// property, notifying), 1 (settings -> property, silent).
//
// Results: kResultMissingArgument for a null property or context,
// kResultMissingInterface when the property is not of the expected class, else the
// result of the last host getter or setter called.
#pragma once

#include <cstdint>
#include <span>

#include "host/IVProperty.h"
#include "host/PropertyVault.h"
#include "mpeg2codec/PropertyIds.h"
#include "settings/Contexts.h"

namespace mpeg2codec {

constexpr uint32_t kSyncToProperty = 1;  // bit 0
constexpr uint32_t kSyncNotify = 2;      // bit 1
constexpr uint32_t kSyncFromProperty = 8;
constexpr uint32_t kSyncToPropertyNotify = kSyncToProperty | kSyncNotify;

using Synchronizer = uint32_t (*)(Quorvel::IVProperty* property, uint32_t flags,
                                  const MPEG2SyncContext* context);

// The synchronizer for an ID (any of the Bulk or Refresh rows), or null.
Synchronizer FindSynchronizer(uint32_t id);
// No identifier above this one has a synchronizer: the last distance-table block.
inline constexpr uint32_t kLastSynchronizedID = kPropDistanceTableD + kDistanceTableBlocks - 1;

// The synchronizer the bulk pass dispatches for an ID, or null: a subset of
// FindSynchronizer, for this many IDs.
Synchronizer FindBulkSynchronizer(uint32_t id);
inline constexpr uint32_t kBulkSynchronizedIDs = 42;

// A property the bulk pass dispatches, with what the pass looks up for it. The
// reference is the holder's.
struct BulkProperty {
  Quorvel::IVProperty* property = nullptr;
  uint32_t id = 0;
  Synchronizer sync = nullptr;
};

// Walks the vault in order and dispatches every property with a data type whose ID
// is in the bulk column. Returns 0 unless an argument is missing.
uint32_t SyncAllProperties(Quorvel::CVPropertyVault* vault, const MPEG2SyncContext* context,
                           uint32_t flags);
// The same pass over properties already picked out of a vault, for a caller that
// walks one vault more than once.
uint32_t SyncAllProperties(std::span<const BulkProperty> properties,
                           const MPEG2SyncContext* context, uint32_t flags);

// Rebuilds property `id` of the vault from the record (flags 1). With a list, works
// on a clone and adds (locator, original, clone, change kind) to it; without, changes
// the vault's property in place.
uint32_t RefreshProperty(uint32_t id, Quorvel::CVPropertyVault* vault,
                         Quorvel::CVModifiedPropIterator* list, const MPEG2SyncContext* context);

// The memo of choice lists that synchronizers on this thread use, or null: every
// list is rebuilt. An edit sets it while it refreshes its vault's own properties in
// place; the records of pointers keep the layout hosts build, so it cannot travel in
// the context.
extern constinit thread_local MPEG2ChoiceListMemo* activeChoiceListMemo;

// Makes `memo` the thread's memo for a scope, and puts back the one before it.
class ChoiceListMemoScope {
 public:
  explicit ChoiceListMemoScope(MPEG2ChoiceListMemo* memo) : mOuter(activeChoiceListMemo) {
    activeChoiceListMemo = memo;
  }
  ~ChoiceListMemoScope() { activeChoiceListMemo = mOuter; }
  ChoiceListMemoScope(const ChoiceListMemoScope&) = delete;
  ChoiceListMemoScope& operator=(const ChoiceListMemoScope&) = delete;

 private:
  MPEG2ChoiceListMemo* mOuter;
};

}  // namespace mpeg2codec
