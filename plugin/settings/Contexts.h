// The two records of pointers that tie the codec object's state to the
// synchronizers and the change callback, without either seeing the object itself.
// Both hold only pointers; the scalars they point to belong to the codec object.
#pragma once

#include <cstdint>

#include "host/EncoderFuncs.h"
#include "host/PropertyVault.h"
#include "host/Services.h"
#include "mpeg2codec/MPEG2VideoSettings.h"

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
