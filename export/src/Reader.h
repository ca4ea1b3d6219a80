// Reading a file the export is handed (a stream to verify, footage to encode).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mpeg2export/Export.h"

namespace mpeg2export {

// Why `path` cannot be read as a file ("is a folder, not a stream", "file is
// empty", "cannot be read: No such file or directory"), or empty when it can.
std::string InputFileProblem(const std::string& path);

// ReadStream, telling `reading` (when set) how far into the file it is.
int ReadStreamFollowed(const std::string& path, StreamFacts* facts, std::string* error,
                       const ReadCancelled& cancelled,
                       const std::function<void(int64_t, int64_t)>& reading);

}  // namespace mpeg2export
