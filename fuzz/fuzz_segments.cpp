// A segment file as join reads it: the coded stream cut into pictures, its time codes
// and decoder buffer checked across made-up joins, its pictures timed for a program
// stream and paced as a constant-rate stream. Segment files come from other machines:
// every input must end the reading without a read outside its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "HeaderPass.h"
#include "Segments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of its own size, so that a read past the end is one past the buffer.
  const std::vector<uint8_t> bytes(data, data + size);
  const mpeg2export::CodedStream stream = mpeg2export::ParseCodedStream(bytes.data(), bytes.size());
  std::vector<size_t> starts;
  for (const mpeg2export::CodedStreamPicture& p : stream.pictures) {
    if (p.offset + p.size > size) std::abort();
    if (p.codingType == 1 && !stream.pictures.empty() && &p != &stream.pictures.front()) {
      starts.push_back(static_cast<size_t>(&p - stream.pictures.data()));
    }
  }
  mpeg2export::CheckJoinedStream(stream, starts, false);
  mpeg2export::CheckJoinedStream(stream, starts, true);
  if (mpeg2export::PictureTimesOf(stream).size() != stream.pictures.size()) std::abort();
  const mpeg2export::BufferParameters& b = stream.buffer;
  mpeg2export::RatePacer pacer(mpeg2export::ConstantRate{b.bitsPerSecond, b.bufferBits,
                                                         b.framePeriod, b.progressiveSequence});
  for (const mpeg2export::CodedStreamPicture& p : stream.pictures) {
    std::vector<uint8_t> one(bytes.begin() + static_cast<std::ptrdiff_t>(p.offset),
                             bytes.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
    if (pacer.Pace(one.data(), static_cast<int>(one.size())) < 0) std::abort();
  }
  return 0;
}
