// Real export: encodes a generated moving test picture with FFmpeg's mpeg2video
// encoder, configured from the settings record alone, and reads the written stream
// back to prove that it carries the record.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "settings/MPEG2VideoSettings.h"

namespace mpeg2export {

struct ExportRequest {
  std::string outputPath;  // ".m2v" elementary stream or ".mpg" program stream
  int frames = 0;          // 0: two seconds' worth at the record's frame rate
  uint32_t passCount = 1;
};

// Prints which record fields are carried into the encoder and which it cannot
// carry, then encodes. Writes through a temporary file in the same folder and
// renames it, so a failure leaves no half-written file. Returns 0, or 1 with a
// one-line message in *error.
int ExportStream(const MPEG2VideoSettings& record, const ExportRequest& request,
                 std::ostream& log, std::string* error);

// Reads the stream back (ffprobe and the trace_headers bitstream filter), prints a
// table of field, record value, stream value and verdict, and returns 0 when every
// carried field matches, 1 on a mismatch or when the stream cannot be read (then
// *error says why).
int VerifyStream(const MPEG2VideoSettings& record, const std::string& path, std::ostream& out,
                 std::string* error);

}  // namespace mpeg2export
