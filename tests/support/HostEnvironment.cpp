/*
 * Supplies the tests with codecs made through the exported factory and, for synchronizer tests,
 * with a record, scalars and string service that need no codec. One module object serves all
 * callers, while an environment has a registry and services manager of its own. The makers hand
 * over a reference the caller must release, because the leak check counts whatever is still alive
 * at the end of a test.
 */
#include "support/HostEnvironment.h"

#include "host/Foundation.h"

namespace testsupport {

using namespace Quorvel;

void ExpectNoLiveHostObjects() {
  EXPECT_EQ(ostrahost::LiveObjectCount(), 0) << "still alive: " << mpeg2session::LiveObjectsText();
}

const mpeg2session::PluginModule& LinkedPlugin() {
  // Built on the first call and kept until the program ends, so sessions may hold on to the
  // reference.
  static const mpeg2session::PluginModule linked(&CreateMPEGVideoCodec, "the linked plug-in");
  return linked;
}

HostEnvironment::HostEnvironment(const std::u16string& clientName) {
  // The base class has already made the registry and services manager here, and the name is set
  // before this environment can create a codec.
  lumocore::config::SetClientName(clientName);
}

CMPEGVideoCodec* HostEnvironment::CreateCodec() {
  // Stays null if the factory fails without writing it; CreateSetUpCodec tests for that before it
  // goes on.
  CMPEGVideoCodec* codec = nullptr;
  EXPECT_EQ(LinkedPlugin().Create()(&codec, services, registry, funcs), 0u);
  return codec;
}

CMPEGVideoCodec* HostEnvironment::CreateSetUpCodec() {
  CMPEGVideoCodec* codec = CreateCodec();
  if (codec != nullptr) {
    EXPECT_EQ(codec->SetupProperties(nullptr), 0u);
  }
  return codec;
}

SyncEnvironment::SyncEnvironment(uint32_t standard) : tvStandard(standard) {
  services = ostrahost::CreateServicesManager(nullptr);
  void* service = nullptr;
  services->AcquireService(kStringServiceName, 0, &service);
  strings = static_cast<IVStringService*>(service);
  const MPEG2EncoderFuncs& funcs = mpeg2encoder::StandInEncoderFuncs();
  // Defaults go in first because they fill the record; the starting values below then replace some
  // of them.
  funcs.setDefaults(&settings, 2, static_cast<int32_t>(tvStandard));
  settings.vbvBufferSize = 112;
  settings.minBitRate = 192000.0;
  settings.horizontalSize = 720;
  settings.verticalSize = tvStandard != 0 ? 576 : 480;
  // Adding 0.5 before the cast rounds to the nearest whole level: 16.0 gives 16, and 12.5 would
  // give 13.
  funcs.setPerformance(&settings, static_cast<int32_t>(qualityMode),
                       static_cast<int32_t>(qualityLevel + 0.5), 0);
  // Holds pointers to this object's own members, so a test that changes one is seen by the next
  // synchronizer call. This is also why the class cannot be copied.
  context = MPEG2SyncContext{&settings, &tvStandard,   &passCount,   strings,
                             services,  &qualityLevel, &qualityMode, &auxiliaryFlag};
}

SyncEnvironment::~SyncEnvironment() {
  void* service = strings;
  // The service goes back while its manager is still alive; the manager is released last.
  services->ReleaseService(kStringServiceName, 0, &service);
  services->Release();
}

CVEnumProperty* MakeEnum(uint32_t id, std::initializer_list<uint64_t> choices, uint64_t selected,
                         VDataType type) {
  auto* p = new CVEnumProperty(u"", u"", 0, id, nullptr, nullptr, type);
  for (uint64_t c : choices)
    p->AddEnumString64(StringUtils::VAsciiToUTF16(std::to_string(c).c_str()), c);
  // Selected after the choices are in, so that the identifier has an entry to match.
  p->SetDirectCurSelById64(selected);
  return p;
}

CVLongProperty* MakeLong(uint32_t id, uint32_t value, uint32_t minimum, uint32_t maximum) {
  return new CVLongProperty(u"", u"", 0, id, kVDataTypeInt32, value, value, minimum, maximum,
                            nullptr, nullptr);
}

CVFloatProperty* MakeFloat(uint32_t id, double value, double minimum, double maximum) {
  return new CVFloatProperty(u"", u"", 0, id, kVDataTypeDouble, value, value, minimum, maximum,
                             nullptr, nullptr);
}

CVBoolProperty* MakeBool(uint32_t id, uint8_t value) {
  return new CVBoolProperty(u"", u"", 0, id, value, 0, nullptr, nullptr);
}

CVEnumLongProperty* MakeEnumLong(uint32_t id, std::initializer_list<uint32_t> values,
                                 uint32_t selected) {
  auto* p = new CVEnumLongProperty(u"", u"", 0, id, nullptr, nullptr);
  for (uint32_t v : values) p->AddEnumLongValue(v);
  p->SetDirectCurSelLongValue(selected);
  return p;
}

MPEG2VideoSettings RecordOf(CMPEGVideoCodec* codec, uint32_t* passCount) {
  MPEG2VideoSettings record{};
  uint32_t passes = 0;
  uint8_t flag = 0;
  EXPECT_EQ(codec->GetEncoderSettings(&record, &passes, &flag), 0u);
  if (passCount != nullptr) *passCount = passes;
  return record;
}

}  // namespace testsupport
