// Reading a file the export is handed (a stream to verify, footage to encode).
#pragma once

#include <string>

namespace mpeg2export {

// Why `path` cannot be read as a file ("is a folder, not a stream", "file is
// empty", "cannot be read: No such file or directory"), or empty when it can.
std::string InputFileProblem(const std::string& path);

}  // namespace mpeg2export
