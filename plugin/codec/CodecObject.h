// The codec object: reference counted, guarded by a recursive lock, holding the host
// services, the settings record by value, the codec scalars and the callback context.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/CodecLock.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "settings/Contexts.h"

class CMPEGVideoCodecMPEG2 : public CMPEGVideoCodec {
 public:
  // Constructed with one reference; *result is 0 or the first failure (the object
  // must then be destroyed through Release).
  CMPEGVideoCodecMPEG2(Quorvel::IVServicesManager* servicesManager,
                       Quorvel::IVPropertyChangeRegistry* changeRegistry,
                       const MPEG2EncoderFuncs* funcs, uint32_t* result);

  Quorvel::VResult GetProperties(Quorvel::CVPropertyVault** out) override;
  Quorvel::VResult SetupProperties(Quorvel::CVPropertyVault* preset) override;
  Quorvel::VResult GetEncoderSettings(void* dst, uint32_t* passCountOut, uint8_t* flagOut) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  virtual ~CMPEGVideoCodecMPEG2();

  CMPEGVideoCodecMPEG2(const CMPEGVideoCodecMPEG2&) = delete;
  CMPEGVideoCodecMPEG2& operator=(const CMPEGVideoCodecMPEG2&) = delete;

  // Read-only views for the module's own tests and diagnostics.
  const MPEG2CallbackContext& CallbackContext() const { return callbackContext; }
  const std::vector<uint32_t>& CallbackCookies() const { return callbackCookies; }
  bool StandaloneHost() const { return standaloneHost != 0; }
  uint32_t TVStandard() const { return tvStandard; }
  uint32_t PassCount() const { return passCount; }
  double QualityLevel() const { return qualityLevel; }
  uint32_t QualityMode() const { return qualityMode; }
  int32_t LockDepth() const { return lock.Depth(); }

 private:
  MPEG2SyncContext MakeSyncContext();
  Quorvel::VResult BuildTree();
  Quorvel::VResult ImportPreset(Quorvel::CVPropertyVault* preset, MPEG2SyncContext& syncContext);

  uint32_t refCount;
  Quorvel::CVPropertyVault* vault;
  Quorvel::IVServicesManager* servicesManager;
  Quorvel::IVPropertyChangeRegistry* changeRegistry;
  MPEG2VideoSettings settings;
  uint32_t tvStandard;
  uint32_t passCount;
  double qualityLevel;
  uint32_t qualityMode;
  std::vector<uint32_t> callbackCookies;
  MPEG2CallbackContext callbackContext;
  Quorvel::IVStringService* stringService;
  MPEG2EncoderFuncs encoderFuncs;
  uint8_t standaloneHost;
  uint8_t auxiliaryFlag;
  MPEG2EditState editState;  // tied to callbackContext for the object's life
  CCodecLock lock;
};
