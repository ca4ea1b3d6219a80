// The two records of pointers that tie the codec object's state to the
// synchronizers and the change callback, without either seeing the object itself.
// Both hold pointers, whose scalars belong to the codec object; the callback context
// also holds the edits' memo of the choice lists, which lives as long as it does.
#pragma once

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
  // What is known of *settings: see MPEG2LimitsState. Null: nothing is ever known.
  uint8_t* limitsState;
  // The lists an edit built into the vault's properties. The change callback trusts
  // it only while the limits are held (see MPEG2LimitsState): whatever else writes
  // those lists (setup, a failed edit) leaves the limits unknown first.
  MPEG2ChoiceListMemo choiceLists;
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
  // Set only while an edit refreshes the vault's own properties in place; null: every
  // list is rebuilt.
  MPEG2ChoiceListMemo* choiceLists = nullptr;
};
