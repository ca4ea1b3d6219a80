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

// The preset's entries that the bulk pass reads, in the preset's order, each with a
// reference held: the import reads them twice, and a large preset is mostly
// identifiers of other codecs, which are skipped on their IDs alone.
class KnownProperties {
 public:
  explicit KnownProperties(CVPropertyVault* preset) {
    uint32_t count = 0;
    preset->GetCount(&count);
    uint32_t ids[kIDBlock];
    for (uint32_t first = 0; first < count; first += kIDBlock) {
      const uint32_t block = std::min(kIDBlock, count - first);
      if (preset->GetIDs(first, block, ids) != kVResultOK) {
        KeepEachFrom(preset, first, count);
        return;
      }
      for (uint32_t i = 0; i < block; ++i) {
        // Most of a large preset lies above the last identifier: one comparison each.
        if (ids[i] <= kLastSynchronizedID && FindBulkSynchronizer(ids[i]) != nullptr) {
          Keep(preset, first + i);
        }
      }
    }
  }
  ~KnownProperties() {
    for (const BulkProperty& entry : mEntries) entry.property->Release();
  }
  KnownProperties(const KnownProperties&) = delete;
  KnownProperties& operator=(const KnownProperties&) = delete;

  std::span<const BulkProperty> entries() const { return mEntries; }

 private:
  static constexpr uint32_t kIDBlock = 256;

  // A vault that cannot list its IDs is read one counted entry at a time.
  void KeepEachFrom(CVPropertyVault* preset, uint32_t first, uint32_t count) {
    for (uint32_t index = first; index < count; ++index) Keep(preset, index);
  }

  // Keeps entry `index` when the bulk pass would dispatch it.
  void Keep(CVPropertyVault* preset, uint32_t index) {
    // The slot exists before the reference does, so a failed allocation leaks none.
    BulkProperty& entry = mEntries.emplace_back();
    preset->GetAt(index, &entry.property);
    if (entry.property != nullptr) {
      Quorvel::VDataType dataType = Quorvel::kVDataTypeNone;
      entry.property->GetDataType(&dataType);
      entry.property->GetID(&entry.id);
      if (dataType != Quorvel::kVDataTypeNone) entry.sync = FindBulkSynchronizer(entry.id);
      if (entry.sync != nullptr) return;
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
  const LimitsSuspension suspension(limitsState);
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
  const KnownProperties known(preset);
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
  // the record keeps exactly what the preset gave it.
  {
    MPEG2VideoSettings scratch = settings;
    ScratchRecordScope scope(syncContext, callbackContext, scratch, settings);
    SyncAllProperties(vault, &syncContext, kSyncToPropertyNotify);
  }
  return SyncAllProperties(vault, &syncContext, kSyncToProperty);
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
