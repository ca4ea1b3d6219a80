// What a stream's own headers say about each picture, and the profile-and-level
// limits it is held to. Written from the stream side alone: it trusts neither the
// record nor the plug-in's copy of the limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpeg2export/Export.h"

namespace mpeg2export {

// One coded picture, in coded order.
struct PictureFacts {
  char type = '?';  // 'I', 'P', 'B' (or 'D', '?')
  int gop = -1;     // index of the GOP that holds it
  int64_t temporalReference = 0;
  int64_t vbvDelay = 0xFFFF;
  bool topFieldFirst = false;
  bool repeatFirstField = false;
  int64_t bytes = -1;  // -1: unknown
};

std::vector<PictureFacts> PicturesOf(const StreamFacts& facts);

// Indices into PicturesOf() in display order: each GOP's pictures sorted by
// temporal_reference.
std::vector<size_t> DisplayOrder(const std::vector<PictureFacts>& pictures);

// 62668800 as "62 668 800".
std::string Grouped(int64_t value);

}  // namespace mpeg2export
