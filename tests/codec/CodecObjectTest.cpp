// The plug-in boundary: the factory's failure table, reference counting, the
// encoder-settings slot and the host client-name rule.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "codec/CodecObject.h"
#include "mpeg2codec/ResultCodes.h"
#include "support/HostEnvironment.h"

namespace {

using namespace Quorvel;
using testsupport::HostEnvironment;

// A services manager that answers the string service with a chosen result and
// service, delegating everything else to a real one.
class StringServiceFailingManager : public IVServicesManager {
 public:
  StringServiceFailingManager(IVServicesManager* real, VResult result, bool giveService)
      : mReal(real), mResult(result), mGiveService(giveService) {}
  uint32_t AddRef() override { return ++mRefs; }
  uint32_t Release() override { return --mRefs; }
  VResult AcquireService(const char* name, uint32_t version, void** out) override {
    if (std::strcmp(name, kStringServiceName) != 0)
      return mReal->AcquireService(name, version, out);
    if (mGiveService) return mReal->AcquireService(name, version, out);
    *out = nullptr;
    return mResult;
  }
  VResult ReleaseService(const char* name, uint32_t version, void** inout) override {
    return mReal->ReleaseService(name, version, inout);
  }
  IVPropertyChangeRegistry* GetPropertyChangeRegistry() override {
    return mReal->GetPropertyChangeRegistry();
  }
  uint32_t mRefs = 1;

 private:
  IVServicesManager* mReal;
  VResult mResult;
  bool mGiveService;
};

uint32_t RefCountOf(IVServicesManager* m) {
  m->AddRef();
  return m->Release();
}

class CodecFactory : public testsupport::LeakCheckedTest {};

TEST_F(CodecFactory, RefusesMissingArgumentsAndIncompleteTables) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = reinterpret_cast<CMPEGVideoCodec*>(0x1);
  EXPECT_EQ(CreateMPEGVideoCodec(nullptr, host.services, host.registry, host.funcs),
            mpeg2codec::kResultMissingArgument);
  EXPECT_EQ(CreateMPEGVideoCodec(&codec, host.services, host.registry, nullptr),
            mpeg2codec::kResultMissingArgument);

  const int64_t memoryBefore =
      ostrahost::OutstandingAcquisitions(host.services, kMemoryServiceName);
  for (int missing = 0; missing < 8; ++missing) {
    MPEG2EncoderFuncs funcs = *host.funcs;
    void* entries[8];
    std::memcpy(entries, &funcs, sizeof entries);
    entries[missing] = nullptr;
    std::memcpy(&funcs, entries, sizeof entries);
    EXPECT_EQ(CreateMPEGVideoCodec(&codec, host.services, host.registry, &funcs),
              mpeg2codec::kResultIncompleteEncoder)
        << "entry " << missing;
  }
  // Refused before the memory service is taken, and nothing is stored.
  EXPECT_EQ(ostrahost::OutstandingAcquisitions(host.services, kMemoryServiceName), memoryBefore);
  EXPECT_EQ(codec, reinterpret_cast<CMPEGVideoCodec*>(0x1));
}

TEST_F(CodecFactory, FailedConstructionGivesBackEverythingButTheMemoryService) {
  HostEnvironment host;
  IVServicesManager* real = host.services;
  StringServiceFailingManager refusing(real, 0xc0001234, false);
  StringServiceFailingManager silent(real, 0, false);

  struct Case {
    const char* what;
    IVServicesManager* services;
    bool withRegistry;
    VResult expected;
  };
  const Case cases[] = {
      {"null registry", real, false, mpeg2codec::kResultMissingService},
      {"null services manager", nullptr, true, mpeg2codec::kResultMissingService},
      {"string service refused", &refusing, true, 0xc0001234},
      {"string service missing without an error", &silent, true, mpeg2codec::kResultMissingService},
  };
  for (const Case& c : cases) {
    const uint32_t refsBefore = RefCountOf(real);
    const int64_t stringsBefore = ostrahost::OutstandingAcquisitions(real, kStringServiceName);
    CMPEGVideoCodec* codec = reinterpret_cast<CMPEGVideoCodec*>(0x1);
    EXPECT_EQ(CreateMPEGVideoCodec(&codec, c.services, c.withRegistry ? host.registry : nullptr,
                                   host.funcs),
              c.expected)
        << c.what;
    EXPECT_EQ(codec, reinterpret_cast<CMPEGVideoCodec*>(0x1)) << c.what;
    EXPECT_EQ(RefCountOf(real), refsBefore) << c.what;
    EXPECT_EQ(ostrahost::OutstandingAcquisitions(real, kStringServiceName), stringsBefore)
        << c.what;
    EXPECT_EQ(refusing.mRefs, 1u);
    EXPECT_EQ(silent.mRefs, 1u);
  }
}

class CodecObject : public testsupport::LeakCheckedTest {};

TEST_F(CodecObject, CountsReferencesAndDiesAtZero) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateCodec();
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->AddRef(), 2u);
  EXPECT_EQ(codec->Release(), 1u);
  const int64_t aliveWithCodec = ostrahost::LiveObjectCount();
  EXPECT_EQ(codec->Release(), 0u);
  EXPECT_LT(ostrahost::LiveObjectCount(), aliveWithCodec);
}

TEST_F(CodecObject, GetPropertiesAddsOneVaultReferencePerCall) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateCodec();
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->GetProperties(nullptr), mpeg2codec::kResultMissingArgument);
  CVPropertyVault* a = nullptr;
  CVPropertyVault* b = nullptr;
  ASSERT_EQ(codec->GetProperties(&a), 0u);
  ASSERT_EQ(codec->GetProperties(&b), 0u);
  ASSERT_EQ(a, b);
  // The object's own two (the field and the callback context) plus ours.
  EXPECT_EQ(a->AddRef(), 5u);
  a->Release();
  a->Release();
  b->Release();
  codec->Release();
}

TEST_F(CodecObject, FreshObjectHandsOutZeroRecordWithOnePass) {
  HostEnvironment host;
  CMPEGVideoCodec* codec = host.CreateCodec();
  ASSERT_NE(codec, nullptr);
  std::array<uint8_t, 877> record;
  record.fill(0xAB);
  uint32_t passes = 0;
  uint8_t flag = 0;
  EXPECT_EQ(codec->GetEncoderSettings(record.data(), nullptr, &flag),
            mpeg2codec::kResultMissingArgument);
  EXPECT_EQ(codec->GetEncoderSettings(record.data(), &passes, nullptr),
            mpeg2codec::kResultMissingArgument);
  EXPECT_EQ(codec->GetEncoderSettings(nullptr, &passes, &flag), mpeg2codec::kResultMissingArgument);
  ASSERT_EQ(codec->GetEncoderSettings(record.data(), &passes, &flag), 0u);
  for (uint8_t byte : record) EXPECT_EQ(byte, 0);
  EXPECT_EQ(passes, 1u);
  EXPECT_EQ(flag, 1);
  codec->Release();
}

TEST_F(CodecObject, ClientNameContainingCorvaneMakesTheHostNonStandalone) {
  const struct {
    const char16_t* name;
    bool standalone;
  } cases[] = {
      {u"Corvane", false},
      {u"Corvane Studio", false},
      {u"Media Corvane Pro", false},
      {u"Encoder by Corvane", false},
      {u"corvane", true},
      {u"CORVANE", true},
      {u"Corvan", true},
      {u"", true},
  };
  for (const auto& c : cases) {
    HostEnvironment host(c.name);
    auto* codec = static_cast<CMPEGVideoCodecMPEG2*>(host.CreateCodec());
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->StandaloneHost(), c.standalone);
    codec->Release();
  }
}

TEST_F(CodecObject, CallbackContextPointsAtTheObjectsOwnState) {
  HostEnvironment host;
  auto* codec = static_cast<CMPEGVideoCodecMPEG2*>(host.CreateCodec());
  ASSERT_NE(codec, nullptr);
  const MPEG2CallbackContext& ctx = codec->CallbackContext();
  EXPECT_NE(ctx.vault, nullptr);
  EXPECT_NE(ctx.stringService, nullptr);
  EXPECT_EQ(ctx.servicesManager, host.services);
  EXPECT_EQ(*ctx.passCount, 1u);
  EXPECT_EQ(*ctx.qualityLevel, 16.0);
  EXPECT_EQ(ctx.setDefaults, host.funcs->setDefaults);
  EXPECT_EQ(ctx.setPerformance, host.funcs->setPerformance);
  EXPECT_EQ(ctx.encoderFunc6, host.funcs->encoderFunc6);
  EXPECT_NE(ctx.auxiliaryFlag, nullptr);
  EXPECT_EQ(codec->LockDepth(), 0);
  codec->Release();
}

}  // namespace
