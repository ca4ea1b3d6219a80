// Reading whole files, and writing them so that a failure never leaves a
// half-written file: the bytes go to a temporary file in the same folder, which is
// renamed over the target only once it is complete.
#pragma once

#include <string>
#include <string_view>

namespace mpeg2settings {

// Throws an input error naming the file and the system's reason.
std::string ReadWholeFile(const std::string& path);
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace mpeg2settings
