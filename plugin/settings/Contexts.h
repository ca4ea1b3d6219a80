// The two records of pointers that tie the codec object's state to the
// synchronizers and the change callback, without either seeing the object itself.
// Both hold pointers only, whose scalars belong to the codec object, and both keep
// the layout hosts build them with: what the plug-in keeps beyond them for its own
// edits (MPEG2EditState) lives in the codec object, where no host looks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/EncoderFuncs.h"
#include "host/PropertyVault.h"
#include "host/Services.h"
#include "mpeg2codec/MPEG2VideoSettings.h"

// What some choice lists of the codec's own properties were last built from: for
// each list, the property, the inputs its IDs follow from and a 64-bit digest of its
// choices (IDs and labels, in order; 0 when not taken). A refresh that would build
// the same list into the same property leaves it as it is; the labels are still asked
// of the string service, so a table loaded mid-session shows at the next refresh as
// before. A zeroed memo knows nothing. One entry per list that sync/SyncFrame.h names.
struct MPEG2ChoiceListMemo {
  struct Entry {
    const void* property;  // not a reference: compared, never used
    uint64_t inputs;
    uint64_t digest;
  };
  static constexpr int kEntries = 10;
  Entry entries[kEntries];
};

// The user data of every change callback; lives inside the codec object for its
// whole life. vault, stringService and servicesManager are counted references.
struct MPEG2CallbackContext {
  Quorvel::CVPropertyVault* vault;
  Quorvel::IVStringService* stringService;
  Quorvel::IVServicesManager* servicesManager;
  MPEG2VideoSettings* settings;  // the object's record, or a scratch copy during one pass
  uint32_t* tvStandard;
  uint32_t* passCount;
  double* qualityLevel;
  uint32_t* qualityMode;
  MPEG2SetDefaultsFunc setDefaults;
  MPEG2SetPerformanceFunc setPerformance;
  MPEG2EncoderEntry encoderFunc6;
  uint8_t* auxiliaryFlag;
};

// Whether the record is known to be inside the limits, which lets an edit that moves
// nothing the consistency pass reads skip the pass. Known after an edit's pass, never
// during setup, and nothing once an edit failed halfway.
enum MPEG2LimitsState : uint8_t {
  kLimitsUnknown = 0,
  kLimitsHeld = 1,
  kLimitsSuspended = 2,  // setup is running: its passes learn nothing
};

// What every synchronizer receives; built on the stack for one operation. The
// services are borrowed.
struct MPEG2SyncContext {
  MPEG2VideoSettings* settings;
  uint32_t* tvStandard;
  uint32_t* passCount;
  Quorvel::IVStringService* stringService;
  Quorvel::IVServicesManager* servicesManager;
  double* qualityLevel;
  uint32_t* qualityMode;
  uint8_t* auxiliaryFlag;
};

// Hosts lay both records out field by field, pointer after pointer: nothing may move.
#define MPEG2_CONTEXT_FIELD(record, field, index) \
  static_assert(offsetof(record, field) == (index) * sizeof(void*), #record "::" #field " moved")
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, vault, 0);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, stringService, 1);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, servicesManager, 2);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, settings, 3);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, tvStandard, 4);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, passCount, 5);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, qualityLevel, 6);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, qualityMode, 7);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, setDefaults, 8);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, setPerformance, 9);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, encoderFunc6, 10);
MPEG2_CONTEXT_FIELD(MPEG2CallbackContext, auxiliaryFlag, 11);
static_assert(sizeof(MPEG2CallbackContext) == 12 * sizeof(void*), "MPEG2CallbackContext grew");
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, settings, 0);
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, tvStandard, 1);
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, passCount, 2);
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, stringService, 3);
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, servicesManager, 4);
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, qualityLevel, 5);
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, qualityMode, 6);
MPEG2_CONTEXT_FIELD(MPEG2SyncContext, auxiliaryFlag, 7);
static_assert(sizeof(MPEG2SyncContext) == 8 * sizeof(void*), "MPEG2SyncContext grew");
#undef MPEG2_CONTEXT_FIELD

// What a codec object's edits remember between one another, beside its callback
// context: whether the record is inside the limits, and the lists the edits built.
// The change callback finds it only for a context that a codec object has tied to it
// (see propagation/ChangeCallback.h); any other context edits without it.
struct MPEG2EditState {
  uint8_t limitsState = kLimitsUnknown;  // an MPEG2LimitsState
  // The lists an edit built into the vault's properties. The change callback trusts
  // it only while the limits are held: whatever else writes those lists (setup, a
  // failed edit) leaves the limits unknown first.
  MPEG2ChoiceListMemo choiceLists{};
  // The registry's links, kept by the change callback.
  const MPEG2CallbackContext* owner = nullptr;
  MPEG2EditState* next = nullptr;
};
