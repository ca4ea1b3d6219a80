// Reading whole files, and writing them so that a failure never leaves a
// half-written file: the bytes go to a temporary file in the same folder, which is
// renamed over the target only once it is complete.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mpeg2settings {

// What a file read is for, named when the file is refused for its size.
struct ReadLimit {
  std::string_view kind;  // "a preset file"
  size_t maxBytes;
};

// Reads up to a limit that depends on what the file is for, so that a device or an
// endless pipe is refused instead of filling memory. Throws an input error naming
// the file and the system's reason, or the limit.
std::string ReadWholeFile(const std::string& path, const ReadLimit& limit);
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace mpeg2settings
