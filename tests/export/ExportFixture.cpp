#include "ExportFixture.h"

#include "host/IVProperty.h"
#include "mpeg2codec/PropertyIds.h"

namespace exporttest {

MPEG2VideoSettings PluginRecord(uint32_t tvStandard) {
  testsupport::HostEnvironment env;
  CMPEGVideoCodec* codec = env.CreateSetUpCodec();
  if (codec == nullptr) return MPEG2VideoSettings{};
  if (tvStandard != mpeg2::kTVStandardNTSC) {
    Quorvel::CVPropertyVault* vault = nullptr;
    codec->GetProperties(&vault);
    auto* standard = testsupport::FindTyped<Quorvel::CVEnumProperty>(
        vault, mpeg2codec::kPropTVStandard, Quorvel::kIIDEnumProperty);
    EXPECT_NE(standard, nullptr);
    if (standard != nullptr) {
      EXPECT_EQ(standard->SetCurSelById(tvStandard), 0u);
      standard->Release();
    }
    vault->Release();
  }
  MPEG2VideoSettings record = testsupport::RecordOf(codec);
  codec->Release();
  return record;
}

}  // namespace exporttest
