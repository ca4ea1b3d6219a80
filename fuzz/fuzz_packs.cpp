// A program stream's pack layer, walked from the input's bytes as verify walks a
// file: every input ends the walk, reads nothing outside the walker's buffer, and
// says where its bytes stop being a stream when they do.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "PackLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("packs", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    std::abort();
  }
  mpeg2export::PackLayerFacts packs;
  std::string error;
  if (!mpeg2export::WalkPackLayer(fd, &packs, &error)) std::abort();
  if (!packs.walked) return 0;
  const auto bytes = static_cast<int64_t>(size);
  // The bytes a demuxer is given are the input's, all of them when nothing is wrong.
  if (packs.streamBytes < 0 || packs.streamBytes > bytes) std::abort();
  if (packs.broken.empty() && packs.streamBytes != bytes) std::abort();
  return 0;
}
