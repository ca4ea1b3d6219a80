#include "Delivery.h"

#include <cmath>

#include "mpeg2export/DeliveryLimits.h"

namespace mpeg2settings {

namespace {

// The stream's frame_rate_code: pulldown shows film at the video rate, and its
// sequence header states that rate.
int StatedRateCode(const MPEG2VideoSettings& r) {
  if (r.pulldown == mpeg2::kPulldownNone) return r.frameRateCode;
  if (r.frameRateCode == mpeg2::kFrameRate23976) return mpeg2::kFrameRate2997;
  if (r.frameRateCode == mpeg2::kFrameRate24) return mpeg2::kFrameRate30;
  return r.frameRateCode;
}

}  // namespace

DeliveryStanding StandingAgainstDelivery(const MPEG2VideoSettings& record,
                                         const std::string& target) {
  const mpeg2export::DeliveryRow* row = mpeg2export::FindDelivery(target);
  if (row == nullptr) return {};
  mpeg2export::DeliveryVideo video;
  video.width = record.horizontalSize;
  video.height = record.verticalSize;
  video.rateCode = StatedRateCode(record);
  // Every GOP holds N pictures but the last.
  video.longestGOP = record.nFrames;
  // The sequence header states CBR's rate or VBR's maximum, in units of 400 bit/s
  // rounded up.
  const double stated = record.constantBitRate != 0 ? record.bitRate : record.maxBitRate;
  video.bitsPerSecond = (std::llround(stated) + 399) / 400 * 400;
  video.vbvBits = static_cast<int64_t>(record.vbvBufferSize) * 16384;
  DeliveryStanding standing{row->name, {}};
  for (const auto& check : mpeg2export::CheckDeliveryVideo(*row, video)) {
    if (!check.ok) standing.broken.push_back({check.name, check.detail});
  }
  return standing;
}

}  // namespace mpeg2settings
