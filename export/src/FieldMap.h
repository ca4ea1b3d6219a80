// The one table that maps record fields to encoder options, and says how each
// field shows in the written stream.
#pragma once

#include <span>
#include <string>

#include "EncoderOptions.h"
#include "mpeg2export/Export.h"

namespace mpeg2export {

struct Judgement {
  Carriage carriage = Carriage::kCarried;
  std::string reason;
};

// What a row expects to find: the record's value as a person reads it, and the
// text the stream must show for it.
struct Expectation {
  std::string record;
  std::string stream;
};

struct FieldRow {
  const char* field;
  const char* option;
  Judgement (*judge)(const MPEG2VideoSettings&);
  // Null on rows that are never carried.
  void (*apply)(const MPEG2VideoSettings&, EncoderOptions&);
  // The stream's facts are passed in for rows whose expectation depends on how
  // long the stream is (the size of its last GOP).
  Expectation (*expect)(const MPEG2VideoSettings&, const StreamFacts&);
  // Null where the stream syntax has no place for the value.
  std::string (*observe)(const StreamFacts&);
};

std::span<const FieldRow> FieldMap();

// What the encoder is told for `record`: every carried row applied in table order.
EncoderOptions EncoderOptionsFor(const MPEG2VideoSettings& record);

// FFmpeg's frame rate for a record frame_rate_code; false outside 1..8.
bool FrameRateOf(int32_t frameRateCode, int* num, int* den);

}  // namespace mpeg2export
