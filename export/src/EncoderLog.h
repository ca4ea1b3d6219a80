// What libavcodec says while it encodes. Its failures reach the caller as a bare
// error code ("Operation not permitted"); the cause is only in its log. The log is
// captured for the length of an encode, and the lines that name a known cause turn
// into a message that says what to change.
#pragma once

#include <string>
#include <vector>

#include "EncoderOptions.h"

namespace mpeg2export {

// libavutil's text for an error code ("Invalid data found when processing input").
std::string AvError(int code);

class EncoderLog {
 public:
  EncoderLog();  // one at a time: libavcodec's log callback is process-wide
  ~EncoderLog();
  EncoderLog(const EncoderLog&) = delete;
  EncoderLog& operator=(const EncoderLog&) = delete;

  // Pictures libavcodec's rate control found the decoder buffer short for.
  int Underflows() const;
  // The cause of a failure and what to change, from the first known line; empty
  // when libavcodec said nothing this export knows.
  std::string Explain(const EncoderOptions& o) const;
  // Errors it printed, one per line, as it printed them.
  std::vector<std::string> Errors() const;
};

}  // namespace mpeg2export
