// Shared pieces of the platform tests: a fixture that proves nothing was left alive,
// and small readers of a property's value.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/Properties.h"
#include "ostrahost/Host.h"

namespace platformtest {

class LeakChecked : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(ostrahost::LiveObjectCount(), 0) << [] {
      std::string alive;
      for (const auto& [name, count] : ostrahost::LiveObjectsByClass()) {
        if (count != 0) alive += name + "=" + std::to_string(count) + " ";
      }
      return "still alive: " + alive;
    }();
  }
};

// A registry and a services manager naming it, released at the end of the test.
class WithServices : public LeakChecked {
 protected:
  void SetUp() override {
    registry = ostrahost::CreateChangeRegistry();
    services = ostrahost::CreateServicesManager(registry);
  }
  void TearDown() override {
    services->Release();
    registry->Release();
    LeakChecked::TearDown();
  }

  Quorvel::IVPropertyChangeRegistry* registry = nullptr;
  Quorvel::IVServicesManager* services = nullptr;
};

inline std::vector<uint8_t> Serialized(Quorvel::IVProperty* property) {
  uint32_t size = 0;
  EXPECT_EQ(property->GetSerializedData(nullptr, &size), 0u);
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(property->GetSerializedData(bytes.data(), &size), 0u);
  bytes.resize(size);
  return bytes;
}

}  // namespace platformtest
