#include "sync/Rules.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "settings/ChoiceTables.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using namespace mpeg2;

namespace {

constexpr StandardFrame kNTSCFrame{720, 480, 352, 240};
constexpr StandardFrame kPALFrame{720, 576, 352, 288};

// Bitrate Encoding: each choice stands for a rate-control mode and, for VBR, a pass
// count.
struct EncodingRow {
  uint32_t choice;
  int32_t constantBitRate;
  std::optional<uint32_t> passCount;  // nullopt: left as it is
};

constexpr EncodingRow kEncodingRows[] = {
    {kBitrateEncodingChoices[0].id, 1, std::nullopt},
    {kBitrateEncodingChoices[1].id, 0, 1u},
    {kBitrateEncodingChoices[2].id, 0, 2u},
};

constexpr uint8_t kOption461Bit = 0x01;
constexpr uint32_t kOption460Mask = 0x7f;  // seven bits, above bit 0

}  // namespace

const StandardFrame& StandardFrameFor(uint32_t tvStandard) {
  return tvStandard != kTVStandardNTSC ? kPALFrame : kNTSCFrame;
}

void ApplyPerformance(MPEG2SetPerformanceFunc setPerformance, MPEG2VideoSettings* settings,
                      uint32_t qualityMode, double qualityLevel) {
  setPerformance(settings, static_cast<int32_t>(qualityMode), SaturatingLevel(qualityLevel), 0);
}

void ApplyBitrateEncoding(uint32_t choice, MPEG2VideoSettings& s, uint32_t& passCount) {
  const auto* row = std::find_if(std::begin(kEncodingRows), std::end(kEncodingRows),
                                 [choice](const EncodingRow& r) { return r.choice == choice; });
  if (row == std::end(kEncodingRows)) return;
  s.constantBitRate = row->constantBitRate;
  if (row->passCount) passCount = *row->passCount;
}

uint32_t AutoGOPControlFlags(uint32_t switchValue) {
  return switchValue == 0 ? 0u : switchValue | kControlFlagAutoGOP | kControlFlagAutoGOPCompanion;
}

uint32_t NoiseControlChoice(uint32_t controlFlags) {
  return (controlFlags & kControlFlagNoiseReduction) != 0 ? kNoiseReduction : kNoiseSensitivity;
}

uint32_t WithNoiseControl(uint32_t controlFlags, uint32_t choice) {
  const uint32_t others = controlFlags & ~kControlFlagNoiseReduction;
  return others | (choice == kNoiseReduction ? kControlFlagNoiseReduction : 0u);
}

uint8_t WithOption460(uint8_t packed, uint32_t value) {
  return static_cast<uint8_t>((packed & kOption461Bit) | ((value & kOption460Mask) << 1));
}

uint8_t WithOption461(uint8_t packed, uint32_t value) {
  return static_cast<uint8_t>((packed & ~kOption461Bit) | (value != 0 ? kOption461Bit : 0));
}

}  // namespace mpeg2codec
