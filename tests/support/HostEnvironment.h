// A host stood up the way a real one does it, through the host session helper (a
// registry and services manager of its own, the stand-in encoder table, the
// exported factory linked in), and a fixture that proves every test left no host
// object alive.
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
#include "mpeg2session/Session.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"
#include "settings/Contexts.h"

namespace testsupport {

using ostrahost::Ref;

// Fails the current test unless no host object is alive.
void ExpectNoLiveHostObjects();

// The host side of one codec object: make one environment per codec, so that no
// two codecs share a registry.
class HostEnvironment : private mpeg2session::HostServices {
 public:
  explicit HostEnvironment(const std::u16string& clientName = u"mpeg2-tests");

  // Through CreateMPEGVideoCodec; fails the test on a non-zero result.
  CMPEGVideoCodec* CreateCodec();
  // CreateCodec followed by SetupProperties(nullptr), which must succeed.
  CMPEGVideoCodec* CreateSetUpCodec();

  Quorvel::IVServicesManager* const services = Services();
  Quorvel::IVPropertyChangeRegistry* const registry = Registry();
  const MPEG2EncoderFuncs* const funcs = &mpeg2encoder::StandInEncoderFuncs();
};

// The plug-in's factory as this program links it.
const mpeg2session::PluginModule& LinkedPlugin();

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
  Ref<Quorvel::IVProperty> p;
  if (vault->FindByID(id, p.Out()) != 0) return nullptr;
  return ostrahost::Query<T>(p.get(), iid).release();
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
