// The pack layer of a program stream, walked by its own length fields: libavformat's
// demuxer skips what is not a pack, so it cannot tell a whole stream from one with
// garbage after it, and it hands over no pack header.
#pragma once

#include <string>

#include "mpeg2export/Export.h"

namespace mpeg2export {

// Walks `path` from its first byte to its last, one buffer at a time whatever its
// size: pack headers (their SCRs and mux rates), system headers, PES packets and
// program end codes. Fills *packs, `broken` naming the first bytes that are none of
// them or the pack the file ends inside; a file that does not open with a pack is no
// program stream and is not walked. Returns false, with *error, when the file cannot
// be read.
bool WalkPackLayer(const std::string& path, PackLayerFacts* packs, std::string* error);

// The same from an open descriptor's current offset; the caller closes it.
bool WalkPackLayer(int fd, PackLayerFacts* packs, std::string* error);

}  // namespace mpeg2export
