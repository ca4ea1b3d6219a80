#include "codec/CodecObject.h"

#include <atomic>
#include <cstring>

#include "host/Foundation.h"
#include "mpeg2codec/ResultCodes.h"
#include "propagation/ChangeCallback.h"

using namespace Quorvel;
using namespace mpeg2codec;

namespace {

// The host memory service, taken by the factory and never used or given back. Hosts
// may create codecs on several threads at once, so the slot is atomic.
std::atomic<void*> memoryService{nullptr};

constexpr const char* kDemotingHostName = "Corvane";

bool AllEntriesPresent(const MPEG2EncoderFuncs& funcs) {
  const void* entries[] = {reinterpret_cast<const void*>(funcs.entry0),
                           reinterpret_cast<const void*>(funcs.entry1),
                           reinterpret_cast<const void*>(funcs.entry2),
                           reinterpret_cast<const void*>(funcs.entry3),
                           reinterpret_cast<const void*>(funcs.setDefaults),
                           reinterpret_cast<const void*>(funcs.setPerformance),
                           reinterpret_cast<const void*>(funcs.encoderFunc6),
                           reinterpret_cast<const void*>(funcs.entry7)};
  for (const void* entry : entries) {
    if (entry == nullptr) return false;
  }
  return true;
}

}  // namespace

extern "C" MPEG2VIDEOCODEC_API VResult
CreateMPEGVideoCodec(CMPEGVideoCodec** out, IVServicesManager* servicesManager,
                     IVPropertyChangeRegistry* changeRegistry, const MPEG2EncoderFuncs* funcs) {
  if (out == nullptr || funcs == nullptr) return kResultMissingArgument;
  if (!AllEntriesPresent(*funcs)) return kResultIncompleteEncoder;

  void* acquired = nullptr;
  if (servicesManager != nullptr) {
    servicesManager->AcquireService(kMemoryServiceName, 0, &acquired);
  }
  memoryService.store(acquired);

  uint32_t result = 0;
  CMPEGVideoCodecMPEG2* codec = nullptr;
  try {
    codec = new CMPEGVideoCodecMPEG2(servicesManager, changeRegistry, funcs, &result);
  } catch (...) {
    // Nothing may escape a C entry point; an object that could not be built is not
    // handed out.
    return kResultAllocationFailed;
  }
  if (result != 0) {
    codec->Release();
    return result;
  }
  *out = codec;
  return 0;
}

CMPEGVideoCodecMPEG2::CMPEGVideoCodecMPEG2(IVServicesManager* services,
                                           IVPropertyChangeRegistry* registry,
                                           const MPEG2EncoderFuncs* funcs, uint32_t* result)
    : refCount(0), vault(nullptr), servicesManager(services), changeRegistry(registry) {
  CCodecLockGuard guard(lock);
  *result = 0;
  if (changeRegistry != nullptr) {
    changeRegistry->AddRef();
  } else {
    *result = kResultMissingService;
  }
  if (servicesManager != nullptr) {
    servicesManager->AddRef();
  } else {
    *result = kResultMissingService;
  }
  AddRef();

  stringService = nullptr;
  vault = nullptr;
  std::memset(&settings, 0, sizeof settings);
  tvStandard = 0;
  passCount = 1;
  qualityLevel = 16.0;
  qualityMode = 0;
  encoderFuncs = *funcs;
  standaloneHost = 1;
  auxiliaryFlag = 0;
  editState = MPEG2EditState{};
  std::memset(&callbackContext, 0, sizeof callbackContext);

  const VUString demoting = StringUtils::VAsciiToUTF16(kDemotingHostName);
  if (lumocore::config::GetClientName().find(demoting, 0) != VUString::npos) standaloneHost = 0;

  if (servicesManager != nullptr && *result == 0) {
    void* service = nullptr;
    *result = servicesManager->AcquireService(kStringServiceName, 0, &service);
    stringService = static_cast<IVStringService*>(service);
  }
  if (*result == 0) {
    try {
      vault = new CVPropertyVault(servicesManager);
    } catch (...) {
      *result = kResultAllocationFailed;
      vault = nullptr;
    }
    if (*result == 0 && (stringService == nullptr || vault == nullptr)) {
      *result = kResultMissingService;
    }
  }

  callbackContext.vault = vault;
  if (vault != nullptr) vault->AddRef();
  callbackContext.servicesManager = servicesManager;
  if (servicesManager != nullptr) servicesManager->AddRef();
  callbackContext.stringService = stringService;
  if (stringService != nullptr) stringService->AddRef();
  callbackContext.settings = &settings;
  callbackContext.tvStandard = &tvStandard;
  callbackContext.passCount = &passCount;
  callbackContext.qualityLevel = &qualityLevel;
  callbackContext.qualityMode = &qualityMode;
  callbackContext.setDefaults = encoderFuncs.setDefaults;
  callbackContext.setPerformance = encoderFuncs.setPerformance;
  callbackContext.encoderFunc6 = encoderFuncs.encoderFunc6;
  callbackContext.auxiliaryFlag = &auxiliaryFlag;
  TieEditState(&callbackContext, &editState);

  callbackCookies.clear();
}

CMPEGVideoCodecMPEG2::~CMPEGVideoCodecMPEG2() {
  UntieEditState(&callbackContext);
  if (callbackContext.vault != nullptr) {
    callbackContext.vault->Release();
    callbackContext.vault = nullptr;
  }
  if (callbackContext.stringService != nullptr) {
    callbackContext.stringService->Release();
    callbackContext.stringService = nullptr;
  }
  if (callbackContext.servicesManager != nullptr) {
    callbackContext.servicesManager->Release();
    callbackContext.servicesManager = nullptr;
  }
  for (uint32_t cookie : callbackCookies) {
    if (changeRegistry != nullptr) changeRegistry->Unregister(cookie);
  }
  callbackCookies.clear();
  if (changeRegistry != nullptr) {
    changeRegistry->Release();
    changeRegistry = nullptr;
  }
  if (vault != nullptr) {
    vault->Release();
    vault = nullptr;
  }
  if (servicesManager != nullptr && stringService != nullptr) {
    void* service = stringService;
    servicesManager->ReleaseService(kStringServiceName, 0, &service);
    stringService = nullptr;
  }
  if (servicesManager != nullptr) {
    servicesManager->Release();
    servicesManager = nullptr;
  }
}

VResult CMPEGVideoCodecMPEG2::GetProperties(CVPropertyVault** out) {
  if (out == nullptr) return kResultMissingArgument;
  *out = vault;
  if (vault != nullptr) vault->AddRef();
  return 0;
}

VResult CMPEGVideoCodecMPEG2::GetEncoderSettings(void* dst, uint32_t* passCountOut,
                                                 uint8_t* flagOut) {
  if (dst == nullptr || passCountOut == nullptr || flagOut == nullptr) {
    return kResultMissingArgument;
  }
  try {
    std::memcpy(dst, &settings, sizeof settings);
    *passCountOut = passCount;
    *flagOut = 1;
  } catch (...) {
    return kResultAllocationFailed;
  }
  return 0;
}

uint32_t CMPEGVideoCodecMPEG2::AddRef() {
  CCodecLockGuard guard(lock);
  return ++refCount;
}

uint32_t CMPEGVideoCodecMPEG2::Release() {
  uint32_t remaining;
  {
    CCodecLockGuard guard(lock);
    remaining = --refCount;
  }
  if (remaining == 0) delete this;
  return remaining;
}
