#include <cstdio>

#include "MinimalHost.h"

namespace minimalhost {

// The record the encoder receives: a copy of all 877 bytes, passed on unchanged.
// It is packed, so fields are read by name, never through a pointer to one.
VResult ReadRecord(CMPEGVideoCodec* codec, MPEG2VideoSettings* record) {
  uint32_t passCount = 0;
  uint8_t flag = 0;  // always 1
  if (VResult r = codec->GetEncoderSettings(record, &passCount, &flag); r != 0) return r;
  const int32_t width = record->horizontalSize;
  const int32_t height = record->verticalSize;
  const int32_t rateCode = record->frameRateCode;
  std::printf("record: %d x %d, frame rate code %d, %u pass(es)\n", width, height, rateCode,
              passCount);
  return 0;
}

}  // namespace minimalhost
