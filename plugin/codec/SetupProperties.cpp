// Slot 1 of the codec object: start the record again from the encoder defaults, then
// either build the property tree or import a preset into the record and the tree.
#include <algorithm>
#include <span>
#include <vector>

#include "catalogue/Catalogue.h"
#include "codec/CodecObject.h"
#include "host/Properties.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "sync/Rules.h"
#include "sync/Synchronizer.h"
#include "sync/Synchronizers.h"

using namespace Quorvel;
using namespace mpeg2codec;

namespace {

// The TV standard a preset was saved with; NTSC when it lacks the property or the
// property is not a choice list.
uint32_t PresetTVStandard(CVPropertyVault* preset) {
  uint32_t standard = mpeg2::kTVStandardNTSC;
  IVProperty* property = nullptr;
  preset->FindByID(kPropTVStandard, &property);
  if (property == nullptr) return standard;
  void* typed = nullptr;
  property->QueryInterface(kIIDEnumProperty, &typed);
  if (typed != nullptr) {
    auto* choices = static_cast<CVEnumProperty*>(typed);
    uint32_t selected = mpeg2::kTVStandardNTSC;
    choices->GetCurSelId(&selected);
    // A standard outside the choices imports as NTSC, like a missing one.
    if (selected == mpeg2::kTVStandardPAL) standard = selected;
    choices->Release();
  }
  property->Release();
  return standard;
}

// The entries of a vault that the bulk pass dispatches, in the vault's order, each
// with a reference held, for an import that runs the pass over one vault twice. A
// large preset is mostly identifiers of other codecs, which are skipped on their
// IDs alone.
class BulkProperties {
 public:
  explicit BulkProperties(CVPropertyVault* vault) {
    uint32_t count = 0;
    vault->GetCount(&count);
    // One allocation unless the vault repeats identifiers.
    mEntries.reserve(std::min(count, kBulkSynchronizedIDs));
    uint32_t ids[kIDBlock];
    for (uint32_t first = 0; first < count; first += kIDBlock) {
      const uint32_t block = std::min(kIDBlock, count - first);
      if (vault->GetIDs(first, block, ids) != kVResultOK) {
        for (uint32_t index = first; index < count; ++index) Keep(vault, index);
        return;
      }
      for (uint32_t i = 0; i < block; ++i) {
        // Most of a large preset lies above the last identifier: one comparison each.
        if (ids[i] > kLastSynchronizedID) continue;
        if (const Synchronizer sync = FindBulkSynchronizer(ids[i])) {
          Keep(vault, first + i, ids[i], sync);
        }
      }
    }
  }
  ~BulkProperties() {
    for (const BulkProperty& entry : mEntries) entry.property->Release();
  }
  BulkProperties(const BulkProperties&) = delete;
  BulkProperties& operator=(const BulkProperties&) = delete;

  std::span<const BulkProperty> entries() const { return mEntries; }

 private:
  static constexpr uint32_t kIDBlock = 256;

  // Keeps entry `index`, whose ID is not known yet, when the pass dispatches it.
  void Keep(CVPropertyVault* vault, uint32_t index) {
    IVProperty* property = nullptr;
    vault->GetAt(index, &property);
    if (property == nullptr) return;
    uint32_t id = 0;
    property->GetID(&id);
    property->Release();
    if (const Synchronizer sync = FindBulkSynchronizer(id)) Keep(vault, index, id, sync);
  }

  // Keeps entry `index` unless it carries no data type.
  void Keep(CVPropertyVault* vault, uint32_t index, uint32_t id, Synchronizer sync) {
    // The slot exists before the reference does, so a failed allocation leaks none.
    BulkProperty& entry = mEntries.emplace_back(BulkProperty{nullptr, id, sync});
    vault->GetAt(index, &entry.property);
    if (entry.property != nullptr) {
      Quorvel::VDataType dataType = Quorvel::kVDataTypeNone;
      entry.property->GetDataType(&dataType);
      if (dataType != Quorvel::kVDataTypeNone) return;
      entry.property->Release();
    }
    mEntries.pop_back();
  }

  std::vector<BulkProperty> mEntries;
};

// Points both contexts at a scratch record for one pass, and back at the object's
// record when the pass ends, however it ends.
class ScratchRecordScope {
 public:
  ScratchRecordScope(MPEG2SyncContext& sync, MPEG2CallbackContext& callback,
                     MPEG2VideoSettings& scratch, MPEG2VideoSettings& home)
      : mSync(sync), mCallback(callback), mHome(home) {
    mSync.settings = &scratch;
    mCallback.settings = &scratch;
  }
  ~ScratchRecordScope() {
    mSync.settings = &mHome;
    mCallback.settings = &mHome;
  }
  ScratchRecordScope(const ScratchRecordScope&) = delete;
  ScratchRecordScope& operator=(const ScratchRecordScope&) = delete;

 private:
  MPEG2SyncContext& mSync;
  MPEG2CallbackContext& mCallback;
  MPEG2VideoSettings& mHome;
};

// Suspends what the change callback knows of the limits for a scope, and leaves it
// unknown however the scope ends.
class LimitsSuspension {
 public:
  explicit LimitsSuspension(uint8_t& state) : mState(state) { mState = kLimitsSuspended; }
  ~LimitsSuspension() { mState = kLimitsUnknown; }
  LimitsSuspension(const LimitsSuspension&) = delete;
  LimitsSuspension& operator=(const LimitsSuspension&) = delete;

 private:
  uint8_t& mState;
};

}  // namespace

VResult CMPEGVideoCodecMPEG2::SetupProperties(CVPropertyVault* preset) {
  CCodecLockGuard guard(lock);
  if (stringService == nullptr || servicesManager == nullptr) return kResultNotConstructed;
  if (encoderFuncs.setDefaults == nullptr || encoderFuncs.setPerformance == nullptr) {
    return kResultIncompleteEncoder;
  }
  // Setup's passes run the change callbacks between synchronizers that write the
  // record, so nothing is known of the limits until the next edit's own pass.
  const LimitsSuspension suspension(editState.limitsState);
  try {
    tvStandard = mpeg2::kTVStandardNTSC;
    if (preset != nullptr) tvStandard = PresetTVStandard(preset);

    encoderFuncs.setDefaults(&settings, kVideoTypeMPEG2, static_cast<int32_t>(tvStandard));
    const StandardFrame& frame = StandardFrameFor(tvStandard);
    settings.vbvBufferSize = kStartingVBVBufferSize;
    settings.minBitRate = kLowestBitrate;
    settings.horizontalSize = frame.width;
    settings.verticalSize = frame.height;
    ApplyPerformance(encoderFuncs.setPerformance, &settings, qualityMode, qualityLevel);

    MPEG2SyncContext syncContext = MakeSyncContext();
    if (preset != nullptr && vault != nullptr) return ImportPreset(preset, syncContext);
    if (vault == nullptr) return kResultOK;
    return BuildTree();
  } catch (...) {
    // Nothing may cross the boundary as an exception, the preset import included.
    return kResultAllocationFailed;
  }
}

MPEG2SyncContext CMPEGVideoCodecMPEG2::MakeSyncContext() {
  return MPEG2SyncContext{&settings,       &tvStandard,   &passCount,   stringService,
                          servicesManager, &qualityLevel, &qualityMode, &auxiliaryFlag};
}

VResult CMPEGVideoCodecMPEG2::ImportPreset(CVPropertyVault* preset, MPEG2SyncContext& syncContext) {
  // What the preset does not carry, or carries outside the choices, falls back to the
  // defaults the record starts from.
  const MPEG2VideoSettings defaults = settings;
  settings.dropFrame = 1;
  const BulkProperties known(preset);
  const VResult imported = SyncAllProperties(known.entries(), &syncContext, kSyncFromProperty);
  if (imported != kResultOK) return imported;

  // A host that is not standalone offers no two-pass encoding.
  const auto demoteTwoPass = [this] {
    if (standaloneHost == 0 && settings.constantBitRate == 0 && passCount == 2) passCount = 1;
  };
  demoteTwoPass();
  ApplyPerformance(encoderFuncs.setPerformance, &settings, qualityMode, qualityLevel);
  // The performance step writes fields that the preset may carry too (noise control
  // among them); a value the preset carries wins, so the preset is read once more.
  SyncAllProperties(known.entries(), &syncContext, kSyncFromProperty);
  demoteTwoPass();
  // The same limits as after an edit, in one pass over what the preset gave.
  ConformRecord(settings, tvStandard, &defaults);

  // The notifying pass lets the change callbacks run their rules on a copy, so that
  // the record keeps exactly what the preset gave it. Both passes write the same
  // properties: the callbacks change them in place and never the tree itself.
  const BulkProperties own(vault);
  {
    MPEG2VideoSettings scratch = settings;
    ScratchRecordScope scope(syncContext, callbackContext, scratch, settings);
    SyncAllProperties(own.entries(), &syncContext, kSyncToPropertyNotify);
  }
  return SyncAllProperties(own.entries(), &syncContext, kSyncToProperty);
}

VResult CMPEGVideoCodecMPEG2::BuildTree() {
  vault->RemoveAll();
  try {
    if (changeRegistry != nullptr) {
      for (uint32_t cookie : callbackCookies) changeRegistry->Unregister(cookie);
    }
    callbackCookies.clear();

    BuildCatalogue(CatalogueTarget{vault, servicesManager, stringService, changeRegistry,
                                   &callbackContext, &settings, standaloneHost != 0,
                                   &callbackCookies});
    MPEG2SyncContext syncContext = MakeSyncContext();
    return SyncAllProperties(vault, &syncContext, kSyncToPropertyNotify);
  } catch (...) {
    return kResultAllocationFailed;
  }
}
