// The dispatch table by property ID and the two dispatchers that read it. The
// synchronizers are plug-in code, so their pointers live here rather than in the
// property declaration; the build checks the two against each other.

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "mpeg2codec/PropertyFlags.h"
#include "mpeg2codec/PropertyIds.h"
#include "settings/PropertyTable.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using Quorvel::CVModifiedPropIterator;
using Quorvel::CVPropertyVault;

// Each thread has its own pointer, null until that thread sets it, so no thread sees a memo
// installed on another. constinit guarantees the null is in place before any code runs.
constinit thread_local MPEG2ChoiceListMemo* activeChoiceListMemo = nullptr;

namespace {

// 460 and 461 share one record byte and have no synchronizer of their own; the
// refresh writes them with these handlers, and the change callback reads them.
uint32_t RefreshOption460(IVProperty* property, uint32_t, const MPEG2SyncContext* context) {
  // The value of 460 is what lies above bit 0 of the shared byte, and 461 is bit 0 itself. A byte
  // of 5 gives 460 the value 2 and 461 the value 1.
  TypedProperty<LongAccess> typed(property);
  if (typed) (*typed).SetDirectCurValue(context->settings->options460and461 >> 1);
  return 0;
}

// Like the handler for 460, this ignores the flags argument and writes from record to property
// whatever direction is asked for.
uint32_t RefreshOption461(IVProperty* property, uint32_t, const MPEG2SyncContext* context) {
  TypedProperty<BoolAccess> typed(property);
  if (typed) (*typed).SetDirectValue(static_cast<uint8_t>(context->settings->options460and461 & 1));
  return 0;
}

// The table stores plain function pointers of one signature, which leaves no room for the extra ID
// that SyncFramePredDCT takes. The template argument bakes the ID in, so each ID gets a function
// of its own.
template <uint32_t Id>
uint32_t BoundFramePredDCT(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncFramePredDCT(Id, property, flags, context);
}

constexpr std::size_t kDistanceTableIDs = std::size(kDistanceTableFamilies) * kDistanceTableBlocks;

// Instance i is block i % 7 of family i / 7.
constexpr uint32_t DistanceTableID(std::size_t instance) {
  // Relies on the block IDs of a family being consecutive from its base. Instance 9 is family 1,
  // block 2, hence the second family's base plus 2.
  return kDistanceTableFamilies[instance / kDistanceTableBlocks] +
         static_cast<uint32_t>(instance % kDistanceTableBlocks);
}

// Takes the instance as a template argument because the ID must be fixed at compile time for the
// function's address to go into a constexpr row.
template <std::size_t Instance>
uint32_t BoundDistanceTable(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncDistanceTable(DistanceTableID(Instance), property, flags, context);
}

enum class Handler : uint8_t {
  // FindSynchronizer hands out only rows of this kind. It is the default in DispatchRow, so most
  // named rows leave the field out.
  kSynchronizer,  // a synchronizer that the change callback may call too
  // FindSynchronizer returns null for these. Their handlers ignore the direction flags, so a
  // caller wanting to read the property into the record would overwrite the property instead.
  kRefreshOnly,   // written by the refresh alone (460, 461)
};

// One property ID with its handler and the passes that may call it. The defaults exist so that
// BuildDispatchTable can start from an array of empty rows; ID 0 there is only a placeholder until
// the copy.
struct DispatchRow {
  uint32_t id = 0;
  Synchronizer sync = nullptr;
  bool bulk = false;     // SyncAllProperties dispatches it
  bool refresh = false;  // RefreshProperty dispatches it
  Handler handler = Handler::kSynchronizer;
};

// These names label the two adjacent bool columns, bulk first and refresh second. Both kBulk and
// kRefresh are true, so the compiler accepts them in the wrong column and only the position
// counts.
constexpr bool kBulk = true;
constexpr bool kRefresh = true;
constexpr bool kNo = false;

// The order here is free, since BuildDispatchTable sorts. The two columns are independent: quality
// is synchronized in bulk but left alone by a refresh, while quality mode is the opposite. A new
// row also needs a synchronized declaration and has to agree with the counts asserted below.
constexpr DispatchRow kNamedRows[] = {
    {kPropFrameWidth, SyncFrameWidth, kBulk, kRefresh},
    {kPropFrameHeight, SyncFrameHeight, kBulk, kRefresh},
    {kPropFrameRate, SyncFrameRate, kBulk, kRefresh},
    {kPropQuality, SyncQuality, kBulk, kNo},
    {kPropPixelAspectRatio, SyncPixelAspectRatio, kBulk, kRefresh},
    {kPropMaxBitrate, SyncMaxBitrate, kBulk, kRefresh},
    {kPropTargetBitrate, SyncTargetBitrate, kBulk, kRefresh},
    {kPropMinBitrate, SyncMinBitrate, kBulk, kRefresh},
    {kPropEncodingPasses, SyncEncodingPasses, kBulk, kRefresh},
    {kPropBitrate, SyncBitrate, kBulk, kRefresh},
    {kPropBitrateMode, SyncBitrateMode, kBulk, kNo},
    {kPropTVStandard, SyncTVStandard, kBulk, kNo},
    {kPropFieldOrder, SyncFieldOrder, kBulk, kRefresh},
    {kPropBitrateEncoding, SyncBitrateEncoding, kBulk, kNo},
    {kPropDisplayFormat, SyncDisplayFormat, kBulk, kRefresh},
    {kPropQualityMode, SyncQualityMode, kNo, kRefresh},
    {kPropQualityLevel, SyncQualityLevel, kNo, kRefresh},
    {kPropProfile, SyncProfile, kBulk, kRefresh},
    {kPropLevel, SyncLevel, kBulk, kRefresh},
    {kPropWriteSDE, SyncWriteSDE, kBulk, kRefresh},
    {kPropVideoFormat, SyncVideoFormat, kBulk, kRefresh},
    {kPropColorPrimaries, SyncColorPrimaries, kBulk, kRefresh},
    {kPropTransferCharacteristics, SyncTransferCharacteristics, kBulk, kRefresh},
    {kPropTopFieldFirst, SyncTopFieldFirst, kBulk, kNo},
    {kPropEmbedSVCDUserBlocks, SyncEmbedSVCDUserBlocks, kBulk, kNo},
    {kPropPulldown, SyncPulldown, kBulk, kRefresh},
    {kPropMQuant, SyncMQuant, kBulk, kNo},
    {kPropVBVBufferSize, SyncVBVBufferSize, kBulk, kRefresh},
    {kPropProgressiveSequence, SyncProgressiveSequence, kBulk, kNo},
    {kPropNFrames, SyncNFrames, kBulk, kRefresh},
    {kPropMFrames, SyncMFrames, kBulk, kRefresh},
    {kPropMatrixCoefficients, SyncMatrixCoefficients, kBulk, kRefresh},
    {kPropOption413, SyncOption413, kNo, kRefresh},
    {kPropOption414, SyncOption414, kNo, kRefresh},
    {kPropForceVBVDelay, SyncForceVBVDelay, kBulk, kRefresh},
    {kPropProgressiveFrame, SyncProgressiveFrame, kBulk, kNo},
    {kPropIntraDCPrecision, SyncIntraDCPrecision, kBulk, kRefresh},
    {kPropFramePredDCT423, BoundFramePredDCT<kPropFramePredDCT423>, kNo, kRefresh},
    {kPropFramePredDCT424, BoundFramePredDCT<kPropFramePredDCT424>, kNo, kRefresh},
    {kPropFramePredDCT425, BoundFramePredDCT<kPropFramePredDCT425>, kNo, kRefresh},
    {kPropWriteSeqEndCode, SyncWriteSeqEndCode, kBulk, kNo},
    {kPropMinFramePercent, SyncMinFramePercent, kBulk, kRefresh},
    {kPropPadFramePercent, SyncPadFramePercent, kBulk, kRefresh},
    {kPropOption452, SyncOption452, kNo, kRefresh},
    {kPropOption453, SyncOption453, kNo, kRefresh},
    {kPropOption460, RefreshOption460, kNo, kRefresh, Handler::kRefreshOnly},
    {kPropOption461, RefreshOption461, kNo, kRefresh, Handler::kRefreshOnly},
    {kPropClosedGOPEvery, SyncClosedGOPEvery, kBulk, kNo},
    {kPropDisplayHorizontal, SyncDisplayHorizontal, kBulk, kRefresh},
    {kPropDisplayVertical, SyncDisplayVertical, kBulk, kRefresh},
    {kPropIgnoreFrameInterval, SyncIgnoreFrameInterval, kBulk, kNo},
    {kPropAutoGOPPlacement, SyncAutoGOPPlacement, kBulk, kNo},
    {kPropNoiseControl, SyncNoiseControl, kBulk, kRefresh},
};

// Expands the index pack into one row per instance, each with its own BoundDistanceTable function.
// The rows are refresh-only as far as the passes go, so the bulk pass skips the distance tables.
template <std::size_t... Instance>
constexpr std::array<DispatchRow, sizeof...(Instance)> DistanceTableRows(
    std::index_sequence<Instance...>) {
  return {DispatchRow{DistanceTableID(Instance), BoundDistanceTable<Instance>, kNo, kRefresh}...};
}

constexpr auto kDistanceRows = DistanceTableRows(std::make_index_sequence<kDistanceTableIDs>{});

// All rows sorted by ID.
constexpr auto BuildDispatchTable() {
  std::array<DispatchRow, std::size(kNamedRows) + kDistanceRows.size()> rows{};
  // std::copy returns the position after the last named row, which is where the distance rows must
  // begin. The two sizes add up to the array's length, so no placeholder row survives.
  auto end = std::copy(std::begin(kNamedRows), std::end(kNamedRows), rows.begin());
  std::copy(kDistanceRows.begin(), kDistanceRows.end(), end);
  // The sorted order is relied on later: IDsAreUnique compares neighbours only, and kLastServedID
  // takes the last row as the largest ID.
  std::sort(rows.begin(), rows.end(),
            [](const DispatchRow& a, const DispatchRow& b) { return a.id < b.id; });
  return rows;
}

constexpr auto kDispatchTable = BuildDispatchTable();

// Checking neighbours is enough because equal IDs are adjacent after the sort. A duplicate would
// otherwise let BuildRowNumbers silently keep only the later row.
constexpr bool IDsAreUnique() {
  for (std::size_t i = 1; i < kDispatchTable.size(); ++i) {
    if (kDispatchTable[i - 1].id == kDispatchTable[i].id) return false;
  }
  return true;
}
static_assert(IDsAreUnique(), "an ID has two dispatch rows");
// Each row serves a declared, synchronized identifier, and each declared identifier
// with a synchronizer has exactly one row (a distance-table family one per block).
constexpr bool RowsMatchDeclaration() {
  // First direction: each row must lead to a declaration that is not a group and is marked as
  // synchronized.
  for (const DispatchRow& row : kDispatchTable) {
    const int index = DeclarationIndex(row.id);
    if (index < 0) return false;
    const PropertyDecl& declared = kProperties[static_cast<std::size_t>(index)];
    if (declared.cls == PropertyClass::kGroup || !declared.synchronized) return false;
  }
  for (const PropertyDecl& declared : kProperties) {
    if (declared.cls == PropertyClass::kGroup || !declared.synchronized) continue;
    const bool family = IsDistanceTableID(declared.id);
    // A family is declared once, under its first ID, but covers seven. With base B the range is B
    // to B + 6 and must hold seven rows; any other property has a range of one ID and needs one
    // row.
    const uint32_t last = declared.id + (family ? kDistanceTableBlocks - 1 : 0);
    int rows = 0;
    // Each comparison adds 0 or 1. As IDs are unique, a full count means that no ID in the range
    // lacks a row.
    for (const DispatchRow& row : kDispatchTable) rows += row.id >= declared.id && row.id <= last;
    if (rows != static_cast<int>(last - declared.id + 1)) return false;
  }
  return true;
}
static_assert(RowsMatchDeclaration(), "a dispatch row without a declaration, or the reverse");
static_assert(std::count_if(kDispatchTable.begin(), kDispatchTable.end(),
                            [](const DispatchRow& r) { return r.bulk; }) == kBulkSynchronizedIDs);
// The 68 are 40 named rows plus the 28 distance-table rows. Changing a refresh column means
// changing this number too.
static_assert(std::count_if(kDispatchTable.begin(), kDispatchTable.end(),
                            [](const DispatchRow& r) { return r.refresh; }) == 68);

// Each served identifier's row, by identifier: a look-up is one load, and an
// identifier above the last served one (most of a large preset, which carries other
// codecs' properties) costs one comparison.
constexpr uint32_t kLastServedID = kDispatchTable.back().id;
static_assert(kLastServedID == kLastSynchronizedID, "the header's last identifier is the table's");
using RowNumber = uint8_t;  // 0: no row, else the row's index + 1
static_assert(kDispatchTable.size() < 256, "row numbers are one byte");

// Gaps between served IDs keep the initial 0, which means no row. Storing i + 1 keeps row 0 apart
// from a gap: the first row is stored as 1 and FindRow subtracts 1 again. The extra element makes
// kLastServedID itself a valid index.
constexpr auto BuildRowNumbers() {
  std::array<RowNumber, kLastServedID + 1> numbers{};
  for (std::size_t i = 0; i < kDispatchTable.size(); ++i) {
    numbers[kDispatchTable[i].id] = static_cast<RowNumber>(i + 1);
  }
  return numbers;
}

constexpr auto kRowNumbers = BuildRowNumbers();

// The row of `id`, or null for an ID that no dispatcher serves.
const DispatchRow* FindRow(uint32_t id) {
  // Must come before the array access, which has no bounds check of its own.
  if (id > kLastServedID) return nullptr;
  const RowNumber number = kRowNumbers[id];
  return number != 0 ? &kDispatchTable[number - 1u] : nullptr;
}

// After a property's value was read into the record: a 4:2:2 preset implies 4:2:2
// chroma, which no property carries.
void ImplyChromaFormat(uint32_t id, uint32_t flags, const MPEG2SyncContext* context) {
  // Runs after the profile's synchronizer, because it tests the profile that the synchronizer has
  // just stored in the record. When the record is written to the property the chroma format stays
  // untouched.
  if (id == kPropProfile && flags == kSyncFromProperty &&
      context->settings->profile == mpeg2::kProfile422) {
    context->settings->chromaFormat = mpeg2::kChroma422;
  }
}

// Looks at the kFlagApplies bit alone. Off to on is enabled and on to off is disabled; if the bit
// is the same in both words the answer is refreshed, even when other flags differ.
uint32_t ChangeKind(uint32_t oldFlags, uint32_t newFlags) {
  const bool wasApplicable = (oldFlags & kFlagApplies) != 0;
  const bool isApplicable = (newFlags & kFlagApplies) != 0;
  if (wasApplicable && !isApplicable) return Quorvel::kVModifiedDisabled;
  if (!wasApplicable && isApplicable) return Quorvel::kVModifiedEnabled;
  return Quorvel::kVModifiedRefreshed;
}

}  // namespace

Synchronizer FindSynchronizer(uint32_t id) {
  const DispatchRow* row = FindRow(id);
  return row != nullptr && row->handler == Handler::kSynchronizer ? row->sync : nullptr;
}

// Applies the same bulk test as the vault pass below, and gives null for an ID without a row or
// with a refresh-only row such as quality mode.
Synchronizer FindBulkSynchronizer(uint32_t id) {
  const DispatchRow* row = FindRow(id);
  return row != nullptr && row->bulk ? row->sync : nullptr;
}

// Walks the vault in its own order and calls the handler of each bulk row. Results of single
// synchronizers are not collected, so kResultOK means that the pass ran, not that each property
// accepted its value.
uint32_t SyncAllProperties(CVPropertyVault* vault, const MPEG2SyncContext* context,
                           uint32_t flags) {
  if (vault == nullptr || context == nullptr) return kResultMissingArgument;
  uint32_t count = 0;
  vault->GetCount(&count);
  for (uint32_t index = 0; index < count; ++index) {
    IVProperty* property = nullptr;
    vault->GetAt(index, &property);
    if (property == nullptr) continue;
    // Starting from the none type makes a property whose type is not filled in count as one
    // without a value, and it is skipped.
    Quorvel::VDataType dataType = Quorvel::kVDataTypeNone;
    uint32_t id = 0;
    property->GetDataType(&dataType);
    property->GetID(&id);
    const DispatchRow* row = dataType != Quorvel::kVDataTypeNone ? FindRow(id) : nullptr;
    if (row != nullptr && row->bulk) {
      row->sync(property, flags, context);
      ImplyChromaFormat(id, flags, context);
    }
    property->Release();
  }
  return kResultOK;
}

// The same pass over a list collected beforehand, without look-ups. Each entry needs a callable
// sync pointer, as it is not tested here, and no reference is released, so the properties remain
// the caller's. An empty list succeeds.
uint32_t SyncAllProperties(std::span<const BulkProperty> properties,
                           const MPEG2SyncContext* context, uint32_t flags) {
  if (context == nullptr) return kResultMissingArgument;
  for (const BulkProperty& entry : properties) {
    entry.sync(entry.property, flags, context);
    ImplyChromaFormat(entry.id, flags, context);
  }
  return kResultOK;
}

// Rebuilds one property from the record, either in place or, when a list is given, on a clone that
// is reported with the original. A property that the vault locates as null is not an error.
uint32_t RefreshProperty(uint32_t id, CVPropertyVault* vault, CVModifiedPropIterator* list,
                         const MPEG2SyncContext* context) {
  if (vault == nullptr || context == nullptr) return kResultMissingArgument;
  IVProperty* found = nullptr;
  uint32_t locator = 0;
  const uint32_t located = vault->Locate(id, &found, &locator);
  if (located != 0) {
    if (found != nullptr) found->Release();
    return located;
  }
  if (found == nullptr) return kResultOK;

  // With a list the vault's property stays as it is and the copy carries the change.
  IVProperty* unchanged = nullptr;
  IVProperty* working = found;
  if (list != nullptr) {
    unchanged = found;
    // Clone writes over the pointer it is called through. If it fails without writing, working
    // still equals unchanged; if it writes null, that is caught too. In both cases only the
    // original is released, and a clone code of 0 is replaced by kResultAllocationFailed.
    const uint32_t cloned = working->Clone(&working);
    if (working == nullptr || working == unchanged) {
      unchanged->Release();
      return cloned != 0 ? cloned : kResultAllocationFailed;
    }
  }

  const DispatchRow* row = FindRow(id);
  const bool rebuilt = row != nullptr && row->refresh;
  uint32_t result = kResultOK;
  if (list == nullptr) {
    // Applied in place: the host hears of the change from the setters themselves.
    if (rebuilt) row->sync(working, kSyncToProperty, context);
  } else {
    // The list's entry says whether the change enabled or disabled the property.
    uint32_t oldFlags = 0;
    // The flags have to be read before the synchronizer runs, since it may change them. Without a
    // refresh row both readings agree and the entry is still added, as refreshed.
    working->GetFlags(&oldFlags);
    if (rebuilt) row->sync(working, kSyncToProperty, context);
    uint32_t newFlags = 0;
    working->GetFlags(&newFlags);
    result = list->AddEntry(locator, unchanged, working, ChangeKind(oldFlags, newFlags));
  }

  // Reached whether or not AddEntry succeeded, which is why its code is kept in result. Without a
  // list, working is the located property itself and unchanged is null, so one reference is
  // dropped.
  working->Release();
  if (unchanged != nullptr) unchanged->Release();
  return result;
}

}  // namespace mpeg2codec
