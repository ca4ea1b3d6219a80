// The plug-in's boundary: the codec interface a host drives and the one exported
// factory, CreateMPEGVideoCodec.
//
// Lifecycle a host drives:
//   1. resolve CreateMPEGVideoCodec by name and call it with the services manager,
//      the change registry and the encoder table; the host owns one reference;
//   2. SetupProperties(nullptr) builds the property tree from the encoder defaults;
//      SetupProperties(presetVault) later imports a saved preset into it;
//   3. GetProperties hands out the vault (one reference) for the host's panel; user
//      edits go through the properties' notifying setters;
//   4. GetEncoderSettings copies the 877-byte record for the encoder;
//   5. Release gives the reference back; the last one destroys the object.
//
// Threads: AddRef and Release may be called from any thread at any time. The other
// operations, and every property edit, must not run concurrently with
// SetupProperties on the same object; GetProperties and GetEncoderSettings take no
// lock.
#pragma once

#include <cstdint>

#include "host/EncoderFuncs.h"
#include "host/PropertyVault.h"
#include "host/Services.h"

#if defined(_WIN32)
#if defined(MPEG2VIDEOCODEC_BUILDING)
#define MPEG2VIDEOCODEC_API __declspec(dllexport)
#else
#define MPEG2VIDEOCODEC_API __declspec(dllimport)
#endif
#else
#define MPEG2VIDEOCODEC_API __attribute__((visibility("default")))
#endif

class CMPEGVideoCodec {
 public:
  // Stores the vault with a reference added (the caller releases it); 0.
  virtual Quorvel::VResult GetProperties(Quorvel::CVPropertyVault** out) = 0;
  // Without a preset: builds the tree. With one: imports it into the record and the
  // existing tree.
  virtual Quorvel::VResult SetupProperties(Quorvel::CVPropertyVault* preset) = 0;
  // Copies the 877 bytes of the record, the pass count and a flag (always 1).
  virtual Quorvel::VResult GetEncoderSettings(void* dst, uint32_t* passCountOut,
                                              uint8_t* flagOut) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  // Destroyed only by its last Release.
  ~CMPEGVideoCodec() = default;
};

using CreateMPEGVideoCodecFunc = Quorvel::VResult (*)(
    CMPEGVideoCodec** out, Quorvel::IVServicesManager* servicesManager,
    Quorvel::IVPropertyChangeRegistry* changeRegistry, const MPEG2EncoderFuncs* funcs);

extern "C" MPEG2VIDEOCODEC_API Quorvel::VResult CreateMPEGVideoCodec(
    CMPEGVideoCodec** out, Quorvel::IVServicesManager* servicesManager,
    Quorvel::IVPropertyChangeRegistry* changeRegistry, const MPEG2EncoderFuncs* funcs);

inline constexpr const char* kCreateMPEGVideoCodecName = "CreateMPEGVideoCodec";
