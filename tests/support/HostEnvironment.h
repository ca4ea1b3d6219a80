// A host stood up the way a real one does it (registry, services manager, the
// stand-in encoder table, the exported factory), and a fixture that proves every
// test left no host object alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/Properties.h"
#include "host/PropertyVault.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"
#include "settings/Contexts.h"

namespace testsupport {

// Owns one reference of a host object and gives it back.
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    object->Release();
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser>;

// Fails the current test unless no host object is alive.
void ExpectNoLiveHostObjects();

class HostEnvironment {
 public:
  explicit HostEnvironment(const std::u16string& clientName = u"mpeg2-tests",
                           bool withRegistry = true);
  ~HostEnvironment();
  HostEnvironment(const HostEnvironment&) = delete;
  HostEnvironment& operator=(const HostEnvironment&) = delete;

  // Through CreateMPEGVideoCodec; fails the test on a non-zero result.
  CMPEGVideoCodec* CreateCodec();
  // CreateCodec followed by SetupProperties(nullptr), which must succeed.
  CMPEGVideoCodec* CreateSetUpCodec();

  Quorvel::IVServicesManager* services = nullptr;
  Quorvel::IVPropertyChangeRegistry* registry = nullptr;  // null when built without
  const MPEG2EncoderFuncs* funcs = nullptr;
};

// Base fixture: TearDown checks that nothing is alive (release everything in the
// test body or in a subclass's TearDown before calling this one).
class LeakCheckedTest : public ::testing::Test {
 protected:
  void TearDown() override { ExpectNoLiveHostObjects(); }
};

// What a synchronizer sees: a record filled by the stand-in encoder's defaults and
// the codec's starting values, the codec scalars, and the string service.
class SyncEnvironment {
 public:
  explicit SyncEnvironment(uint32_t tvStandard = 0);
  ~SyncEnvironment();
  SyncEnvironment(const SyncEnvironment&) = delete;
  SyncEnvironment& operator=(const SyncEnvironment&) = delete;

  MPEG2VideoSettings settings{};
  uint32_t tvStandard = 0;
  uint32_t passCount = 1;
  double qualityLevel = 16.0;
  uint32_t qualityMode = 0;
  uint8_t auxiliaryFlag = 0;
  Quorvel::IVServicesManager* services = nullptr;
  Quorvel::IVStringService* strings = nullptr;
  MPEG2SyncContext context{};
};

// Properties built as a host would build them (no services manager: they never
// notify). Each returns a new property with one reference.
Quorvel::CVEnumProperty* MakeEnum(uint32_t id, std::initializer_list<uint64_t> choices,
                                  uint64_t selected, Quorvel::VDataType type = 3);
Quorvel::CVLongProperty* MakeLong(uint32_t id, uint32_t value, uint32_t minimum = 0,
                                  uint32_t maximum = 0xffffffffu);
Quorvel::CVFloatProperty* MakeFloat(uint32_t id, double value, double minimum = -1e300,
                                    double maximum = 1e300);
Quorvel::CVBoolProperty* MakeBool(uint32_t id, uint8_t value);
Quorvel::CVEnumLongProperty* MakeEnumLong(uint32_t id, std::initializer_list<uint32_t> values,
                                          uint32_t selected);

// The property with `id` in the codec's vault, seen as class T (one reference),
// or null.
template <typename T>
T* FindTyped(Quorvel::CVPropertyVault* vault, uint32_t id, const Quorvel::VGUID& iid) {
  Quorvel::IVProperty* p = nullptr;
  if (vault->FindByID(id, &p) != 0 || p == nullptr) return nullptr;
  void* typed = nullptr;
  p->QueryInterface(iid, &typed);
  p->Release();
  return static_cast<T*>(typed);
}

// A packed record field by value: test macros bind references, which a packed
// field cannot safely give.
template <typename T>
constexpr T Copy(T value) {
  return value;
}

// The codec's record through GetEncoderSettings.
MPEG2VideoSettings RecordOf(CMPEGVideoCodec* codec, uint32_t* passCount = nullptr);

}  // namespace testsupport
