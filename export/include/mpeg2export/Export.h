// Real export: encodes a generated moving test picture with FFmpeg's mpeg2video
// encoder, configured from the settings record alone, and reads the written stream
// back to prove that it carries the record.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "mpeg2codec/MPEG2VideoSettings.h"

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
int ExportStream(const MPEG2VideoSettings& record, const ExportRequest& request, std::ostream& log,
                 std::string* error);

// Reads the stream back (ffprobe and the trace_headers bitstream filter), prints a
// table of field, record value, stream value and verdict, and returns 0 when every
// carried field matches, 1 on a mismatch or when the stream cannot be read (then
// *error says why).
int VerifyStream(const MPEG2VideoSettings& record, const std::string& path, std::ostream& out,
                 std::string* error);

// ---- What the stream says, for callers that want the raw facts ------------------

// A written stream as an independent parser reads it.
struct StreamFacts {
  // Every header field trace_headers printed, keyed "Section/field" (for example
  // "Sequence Header/frame_rate_code"), in coded order.
  std::map<std::string, std::vector<int64_t>> headers;
  // Pictures in each GOP, in coded order.
  std::vector<int> picturesPerGOP;
  // ffprobe's entries for the video stream (width, height, pix_fmt, field_order...).
  std::map<std::string, std::string> stream;
  // Picture types in display order, one letter per picture ("IBBP...").
  std::string pictureTypes;

  const std::vector<int64_t>& Values(const std::string& section, const std::string& field) const;
  bool HasSection(const std::string& section) const;
};

// Runs ffprobe and ffmpeg's trace_headers on `path`. Returns 0, or 1 with *error.
int ReadStream(const std::string& path, StreamFacts* facts, std::string* error);

// The comparison half of VerifyStream, on facts already read.
int VerifyFacts(const MPEG2VideoSettings& record, const StreamFacts& facts, std::ostream& out,
                std::string* error);

// How one row of the record-to-encoder mapping stands for a given record.
enum class Carriage {
  kCarried,      // the encoder receives it and the stream shows it
  kNotUsed,      // does not apply to these settings (a VBR maximum under CBR)
  kCannotCarry,  // the record asks for something this encoder cannot do
};

struct FieldCarriage {
  std::string field;   // record field name(s)
  std::string option;  // what the encoder is told
  Carriage carriage = Carriage::kCarried;
  std::string reason;  // why it is not carried, when it is not
};

// Every row of the mapping, in table order, judged for `record`.
std::vector<FieldCarriage> DescribeCarriage(const MPEG2VideoSettings& record);

}  // namespace mpeg2export
