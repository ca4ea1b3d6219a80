#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "mpeg2codec/ResultCodes.h"
#include "propagation/ChangeCallback.h"
#include "propagation/Reactions.h"
#include "settings/Contexts.h"
#include "sync/Synchronizer.h"

namespace mpeg2codec {

using namespace Quorvel;

namespace {

// The codec objects' edit states, by callback context: a list through the states
// themselves, so that tying one allocates nothing. Few codecs live at once.
class EditStates {
 public:
  void Tie(const MPEG2CallbackContext* context, MPEG2EditState* state) {
    const Hold hold(mBusy);
    state->owner = context;
    state->next = mFirst;
    mFirst = state;
  }
  void Untie(const MPEG2CallbackContext* context) {
    const Hold hold(mBusy);
    for (MPEG2EditState** link = &mFirst; *link != nullptr; link = &(*link)->next) {
      if ((*link)->owner != context) continue;
      *link = (*link)->next;
      return;
    }
  }
  // The state tied to `context`, or null. A state is only ever used by edits of its
  // own codec, which the host does not run while it destroys that codec.
  MPEG2EditState* Find(const MPEG2CallbackContext* context) {
    const Hold hold(mBusy);
    for (MPEG2EditState* state = mFirst; state != nullptr; state = state->next) {
      if (state->owner == context) return state;
    }
    return nullptr;
  }

 private:
  class Hold {
   public:
    explicit Hold(std::atomic_flag& busy) : mBusy(busy) {
      while (mBusy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Hold() { mBusy.clear(std::memory_order_release); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::atomic_flag& mBusy;
  };

  std::atomic_flag mBusy;
  MPEG2EditState* mFirst = nullptr;
};

constinit EditStates editStates;

// The outcome of comparing the old and the new property.
struct Comparison {
  uint32_t result;  // the mismatch code, 0 when unchanged, else the last serialized read's
  bool changed;
};

Comparison CompareValues(IVProperty* oldProperty, IVProperty* newProperty) {
  // Without the previous property there is nothing to compare against.
  if (oldProperty == nullptr) return {kResultOK, true};

  uint32_t oldID = 0;
  uint32_t newID = 0;
  oldProperty->GetID(&oldID);
  newProperty->GetID(&newID);
  if (oldID != newID) return {kResultMissingService, false};

  // Different presets, so that two properties that both fail to say their type do not
  // pass for the same type.
  constexpr VDataType kOldTypeUnread = 0;
  constexpr VDataType kNewTypeUnread = 25;
  VDataType oldType = kOldTypeUnread;
  VDataType newType = kNewTypeUnread;
  oldProperty->GetDataType(&oldType);
  newProperty->GetDataType(&newType);
  if (oldType != newType) return {kResultMissingService, false};

  uint32_t oldSize = 0;
  uint32_t newSize = 0;
  oldProperty->GetSerializedData(nullptr, &oldSize);
  uint32_t result = newProperty->GetSerializedData(nullptr, &newSize);
  if (oldSize != newSize) return {result, true};
  if (oldSize == 0) return {kResultOK, false};

  // Values are a few bytes; a larger one (no class has any today) goes to the heap.
  constexpr uint32_t kInlineValue = 16;
  std::array<unsigned char, 2 * kInlineValue> inlineValues{};
  std::vector<unsigned char> heapValues;
  unsigned char* oldValue = inlineValues.data();
  if (oldSize > kInlineValue) {
    heapValues.resize(2 * std::size_t{oldSize});
    oldValue = heapValues.data();
  }
  unsigned char* newValue = oldValue + oldSize;
  uint32_t size = oldSize;
  oldProperty->GetSerializedData(oldValue, &size);
  size = newSize;
  result = newProperty->GetSerializedData(newValue, &size);
  if (std::memcmp(oldValue, newValue, oldSize) == 0) return {kResultOK, false};
  return {result, true};
}

bool IsComplete(const MPEG2CallbackContext& c) {
  return c.vault != nullptr && c.settings != nullptr && c.servicesManager != nullptr &&
         c.stringService != nullptr && c.tvStandard != nullptr && c.passCount != nullptr &&
         c.qualityLevel != nullptr && c.qualityMode != nullptr && c.setDefaults != nullptr &&
         c.setPerformance != nullptr && c.encoderFunc6 != nullptr && c.auxiliaryFlag != nullptr;
}

// Hands every entry of the list to the sink, in the order the refreshes made them.
void ReportModified(CVModifiedPropIterator& list, IVPropertyChangeSink* sink) {
  list.Rewind();
  for (uint32_t index = 0;; ++index) {
    IVProperty* unchanged = nullptr;
    IVProperty* modified = nullptr;
    uint32_t changeKind = 0;
    if (list.GetEntry(index, &unchanged, &modified, &changeKind) != kVResultOK) return;
    if (sink != nullptr) sink->ReportModifiedProperty(unchanged, modified, changeKind);
    if (unchanged != nullptr) unchanged->Release();
    if (modified != nullptr) modified->Release();
  }
}

uint32_t ApplyChange(IVProperty* newProperty, IVPropertyChangeSink* sink,
                     MPEG2CallbackContext& context, bool scratch, uint32_t noCaseResult) {
  // Filled from the codec's record before use; an edit that applies never touches it.
  MPEG2VideoSettings scratchRecord;
  std::optional<CVModifiedPropIterator> list;
  MPEG2VideoSettings* record = context.settings;
  // A preview must leave the codec as it was: the scalars the record travels with
  // (TV standard, pass count, speed/quality) get scratch copies too, or a cancelled
  // preview of "VBR, 2 Pass" would leave a CBR record handed out with two passes.
  uint32_t tvStandard = *context.tvStandard;
  uint32_t passCount = *context.passCount;
  double qualityLevel = *context.qualityLevel;
  uint32_t qualityMode = *context.qualityMode;
  MPEG2SyncContext sync{record,
                        context.tvStandard,
                        context.passCount,
                        context.stringService,
                        context.servicesManager,
                        context.qualityLevel,
                        context.qualityMode,
                        context.auxiliaryFlag};
  if (scratch) {
    std::memcpy(&scratchRecord, context.settings, sizeof scratchRecord);
    list.emplace();
    sync.settings = &scratchRecord;
    sync.tvStandard = &tvStandard;
    sync.passCount = &passCount;
    sync.qualityLevel = &qualityLevel;
    sync.qualityMode = &qualityMode;
  }

  Change change{sync, context.vault, list ? &*list : nullptr, context.setDefaults,
                context.setPerformance};
  MPEG2EditState* const state = editStates.Find(&context);
  const uint8_t limitsBefore = state != nullptr ? state->limitsState : uint8_t{kLimitsUnknown};
  change.insideLimits = limitsBefore == kLimitsHeld;
  // An edit that fails halfway leaves nothing known; a preview changes nothing.
  const bool keepsLimits = !scratch && state != nullptr && limitsBefore != kLimitsSuspended;
  if (keepsLimits) state->limitsState = kLimitsUnknown;
  // An applied edit refreshes the vault's own properties in place, the lists of which
  // the memo knows while the limits are held; a preview refreshes copies, and what
  // setup's passes build the next edit could not trust.
  MPEG2ChoiceListMemo* memo = nullptr;
  if (keepsLimits) {
    if (limitsBefore != kLimitsHeld) state->choiceLists = MPEG2ChoiceListMemo{};
    memo = &state->choiceLists;
  }
  const ChoiceListMemoScope memoScope(memo);

  uint32_t id = 0;
  newProperty->GetID(&id);
  const uint32_t result = React(id, newProperty, change).value_or(noCaseResult);
  if (keepsLimits) state->limitsState = change.insideLimits ? kLimitsHeld : kLimitsUnknown;
  if (list) ReportModified(*list, sink);
  return result;
}

}  // namespace

void TieEditState(const MPEG2CallbackContext* context, MPEG2EditState* state) {
  editStates.Tie(context, state);
}

void UntieEditState(const MPEG2CallbackContext* context) { editStates.Untie(context); }

uint32_t OnPropertyChanged(IVProperty* oldProperty, IVProperty* newProperty,
                           IVPropertyChangeSink* sink, void* context, int32_t kind) {
  if (kind == kVChangeIgnore || newProperty == nullptr || context == nullptr) return kResultOK;
  try {
    const Comparison comparison = CompareValues(oldProperty, newProperty);
    if (!comparison.changed) return comparison.result;

    auto& callbackContext = *static_cast<MPEG2CallbackContext*>(context);
    if (!IsComplete(callbackContext)) return kResultMissingArgument;
    return ApplyChange(newProperty, sink, callbackContext, kind == kVChangeScratch,
                       comparison.result);
  } catch (...) {
    return kResultAllocationFailed;
  }
}

}  // namespace mpeg2codec
