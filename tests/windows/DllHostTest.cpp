// The plug-in DLL driven the way a Windows host drives it: loaded at run time by
// path through the host session helper (LoadLibrary, its factory resolved by name),
// and nothing of the plug-in linked in.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/Foundation.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "mpeg2session/Session.h"
#include "ostrahost/Host.h"

namespace {

// The plug-in lies beside the host executable.
std::string PluginPath() {
  char self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, length);
  path.erase(path.find_last_of("\\/") + 1);
  return path + MPEG2_PLUGIN_FILE_NAME;
}

class DllHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module.emplace(PluginPath());
    ASSERT_TRUE(module->Loaded()) << module->Error();
    create = module->Create();
    ASSERT_NE(create, nullptr);
    lumocore::config::SetClientName(u"windows-dll-host");
    host.emplace();
    registry = host->Registry();
    services = host->Services();
  }

  void TearDown() override {
    host.reset();
    EXPECT_EQ(ostrahost::LiveObjectCount(), 0);
    if (module && module->Loaded()) {
      EXPECT_TRUE(module->Unload());
    }
  }

  CMPEGVideoCodec* CreateCodec() {
    CMPEGVideoCodec* codec = nullptr;
    EXPECT_EQ(create(&codec, services, registry, &mpeg2encoder::StandInEncoderFuncs()), 0u);
    return codec;
  }

  std::optional<mpeg2session::PluginModule> module;
  std::optional<mpeg2session::HostServices> host;  // the one codec's host side
  CreateMPEGVideoCodecFunc create = nullptr;
  Quorvel::IVPropertyChangeRegistry* registry = nullptr;
  Quorvel::IVServicesManager* services = nullptr;
};

TEST_F(DllHostTest, CreatesSetsUpHandsOutTheRecordAndReleases) {
  CMPEGVideoCodec* codec = CreateCodec();
  ASSERT_NE(codec, nullptr);
  ASSERT_EQ(codec->SetupProperties(nullptr), 0u);
  EXPECT_GT(ostrahost::RegistrationCount(registry), 0u);

  Quorvel::CVPropertyVault* vault = nullptr;
  ASSERT_EQ(codec->GetProperties(&vault), 0u);
  ASSERT_NE(vault, nullptr);
  vault->Release();

  MPEG2VideoSettings record{};
  uint32_t passCount = 0;
  uint8_t flag = 0;
  ASSERT_EQ(codec->GetEncoderSettings(&record, &passCount, &flag), 0u);
  EXPECT_EQ(passCount, 1u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(record.horizontalSize, 720);
  EXPECT_EQ(record.verticalSize, 480);
  EXPECT_EQ(record.vbvBufferSize, 112);
  EXPECT_EQ(record.minBitRate, 192000.0);

  EXPECT_EQ(codec->Release(), 0u);
  EXPECT_EQ(ostrahost::RegistrationCount(registry), 0u);
}

TEST_F(DllHostTest, FactoryRefusesWhatAHostGetsWrong) {
  const MPEG2EncoderFuncs complete = mpeg2encoder::StandInEncoderFuncs();
  MPEG2EncoderFuncs lastMissing = complete;
  lastMissing.entry7 = nullptr;
  struct Case {
    const char* name;
    bool withOut;
    bool withRegistry;
    const MPEG2EncoderFuncs* funcs;
    Quorvel::VResult expected;
  };
  const Case cases[] = {
      {"no out-slot", false, true, &complete, 0xc0080001},
      {"no encoder table", true, true, nullptr, 0xc0080001},
      {"incomplete encoder table", true, true, &lastMissing, 0xc00b0002},
      {"no change registry", true, false, &complete, 0xc0080003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMPEGVideoCodec* untouched = reinterpret_cast<CMPEGVideoCodec*>(this);
    CMPEGVideoCodec** out = c.withOut ? &untouched : nullptr;
    EXPECT_EQ(create(out, services, c.withRegistry ? registry : nullptr, c.funcs), c.expected);
    EXPECT_EQ(untouched, reinterpret_cast<CMPEGVideoCodec*>(this));
  }
}

// AddRef and Release go through the codec's critical section; increments lost
// between threads would show as a wrong count. The threads start together so
// that they really overlap.
TEST_F(DllHostTest, ReferenceCountSurvivesConcurrentHostThreads) {
  CMPEGVideoCodec* codec = CreateCodec();
  ASSERT_NE(codec, nullptr);
  constexpr int kThreads = 4;
  constexpr uint32_t kPerThread = 100000;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([codec, &ready] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (uint32_t i = 0; i < kPerThread; ++i) codec->AddRef();
      for (uint32_t i = 0; i < kPerThread / 2; ++i) codec->Release();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const uint32_t expected = 1 + kThreads * (kPerThread - kPerThread / 2);
  // A wrong count would free the object too early below, so stop here.
  ASSERT_EQ(codec->AddRef(), expected + 1);
  for (uint32_t i = 0; i < expected; ++i) codec->Release();
  EXPECT_EQ(codec->Release(), 0u);
}

}  // namespace
