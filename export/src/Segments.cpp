/*
 * Plans how a video is cut into segments of whole GOPs, rewrites the coded segments so that they
 * join into one stream, and checks the joined result. SegmentJoin keeps the current range and
 * whether its marker is still due, so StartSegment must come before the Rewrite calls of that
 * segment. ParseCodedStream turns the bytes into a CodedStream, from which PictureTimesOf derives
 * timestamps and CheckJoinedStream judges time codes and buffer. The buffer check runs through
 * FirstBufferBreak, which drives one BufferWalk picture by picture in coded order.
 */
#include "Segments.h"

#include <algorithm>
#include <cmath>

#include "HeaderPass.h"

namespace mpeg2export {
namespace {

constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kUserData = 0xB2;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kGOPHeader = 0xB8;
constexpr uint8_t kSequenceExtensionId = 1;
constexpr uint8_t kPictureCodingExtensionId = 8;
constexpr size_t kGOPHeaderBytes = 8;  // start code and 27 bits, byte aligned

// Reads big-endian bit fields from the bytes after a start code; past the end reads 0.
class Bits {
 public:
  Bits(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Bit 0 is the top bit of the first byte, and positions are absolute, so fields can be read in
  // any order. The bytes 2D 02 give At(0, 12) = 0x2D0 = 720.
  uint32_t At(size_t bit, int count) const {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      const size_t b = bit + static_cast<size_t>(i);
      const uint32_t one = b / 8 < size_ ? (data_[b / 8] >> (7 - b % 8)) & 1u : 0u;
      v = (v << 1) | one;
    }
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Where each start code sits: the offset of its first zero byte.
std::vector<size_t> StartCodes(const uint8_t* data, size_t size) {
  std::vector<size_t> at;
  // The bound keeps the byte after each 00 00 01 inside the data, so callers may read data[at + 3]
  // unchecked.
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      at.push_back(i);
      // Together with the loop's own step this resumes at the code byte, which may itself be the
      // first zero of another start code: 00 00 01 00 00 01 B3 gives offsets 0 and 3.
      i += 2;
    }
  }
  return at;
}

// timeCodeRate is the whole number of frames a time code counts per second: 30000/1001 counts as
// 30, and drop frame codes make up the difference.
struct FrameRate {
  int num;
  int den;
  int timeCodeRate;
};
// frame_rate_code 1 to 8.
constexpr FrameRate kFrameRates[] = {{24000, 1001, 24}, {24, 1, 24}, {25, 1, 25},
                                     {30000, 1001, 30}, {30, 1, 30}, {50, 1, 50},
                                     {60000, 1001, 60}, {60, 1, 60}};

const FrameRate* RateOf(int code) {
  return code >= 1 && code <= 8 ? &kFrameRates[code - 1] : nullptr;
}

// The size is compared first, so std::equal does not read past the payload. The match is exact: a
// marker followed by stuffing zeros is not one.
bool IsMarker(const uint8_t* data, size_t size) {
  return size == kSegmentStartMarker.size() &&
         std::equal(kSegmentStartMarker.begin(), kSegmentStartMarker.end(), data);
}

}  // namespace

// A count of segments beyond the number of GOPs is cut down to it, and there is at least one range
// even for no frames. 100 frames in GOPs of 15 make 7 GOPs; 3 segments take 3, 2 and 2 of them and
// start at frames 0, 45 and 75.
std::vector<SegmentRange> PlanSegments(int totalFrames, int gopSize, int segments) {
  const int gop = std::max(1, gopSize);
  const int gops = std::max(1, (std::max(0, totalFrames) + gop - 1) / gop);
  const int count = std::clamp(segments, 1, gops);
  std::vector<SegmentRange> ranges;
  for (int s = 0; s < count; ++s) {
    // Whole GOPs, the GOPs left over spread one each over the first segments.
    const int firstGOP = s * (gops / count) + std::min(s, gops % count);
    const int nextGOP = (s + 1) * (gops / count) + std::min(s + 1, gops % count);
    SegmentRange r;
    r.index = s;
    r.count = count;
    r.first = firstGOP * gop;
    // The last range carries 0 instead of a count. The GOPs were rounded up, so the product could
    // exceed what is left: in the example above it would be 30 with only 25 frames remaining.
    r.frames = s + 1 == count ? 0 : (nextGOP - firstGOP) * gop;
    ranges.push_back(r);
  }
  return ranges;
}

int TimeCodeRate(int frameRateCode) {
  const FrameRate* rate = RateOf(frameRateCode);
  return rate != nullptr ? rate->timeCodeRate : 0;
}

// Takes the 25 bits of a GOP header's time code: drop flag, 5 bits of hours, 6 of minutes, a
// marker bit that is ignored, 6 of seconds and 6 of pictures.
int64_t FramesFromTimeCode(uint32_t timeCode, int fps) {
  const bool drop = (timeCode >> 24) & 1;
  const int64_t hours = (timeCode >> 19) & 0x1F;
  const int64_t minutes = (timeCode >> 13) & 0x3F;
  const int64_t seconds = (timeCode >> 6) & 0x3F;
  const int64_t pictures = timeCode & 0x3F;
  int64_t frames = ((hours * 60 + minutes) * 60 + seconds) * fps + pictures;
  if (drop) {
    // Drop frame counting skips 2 numbers at 30 fps, 4 at 60, at the start of each minute except
    // every tenth. 00:01:00;02 is 1802 by plain counting, less 2, so frame 1800.
    const int64_t dropped = fps / 15;
    const int64_t totalMinutes = hours * 60 + minutes;
    frames -= dropped * (totalMinutes - totalMinutes / 10);
  }
  return frames;
}

// The inverse of FramesFromTimeCode, with the marker bit set. Negative counts become 0, hours wrap
// at 24, and a rate of 0 or less returns 0 before anything is divided by it.
uint32_t TimeCodeFromFrames(int64_t frames, int fps, bool dropFrame) {
  if (fps <= 0) return 0;
  int64_t n = std::max<int64_t>(0, frames);
  if (dropFrame) {
    const int64_t dropped = fps / 15;
    const int64_t perTenMinutes = int64_t{fps} * 600 - 9 * dropped;
    const int64_t perMinute = int64_t{fps} * 60 - dropped;
    const int64_t tens = n / perTenMinutes;
    const int64_t rest = n % perTenMinutes;
    // Puts the skipped numbers back in, 9 times per full ten minutes and then once per further
    // minute begun. The first minute of each ten skips none, hence the offset by dropped. At 30
    // fps, frame 1800 has (1800 - 2) / 1798 = 1 skip, so n becomes 1802, which reads 00:01:00;02.
    n += 9 * dropped * tens + (rest > dropped ? dropped * ((rest - dropped) / perMinute) : 0);
  }
  const auto field = [](int64_t v) { return static_cast<uint32_t>(v); };
  const uint32_t pictures = field(n % fps);
  const uint32_t seconds = field(n / fps % 60);
  const uint32_t minutes = field(n / (int64_t{fps} * 60) % 60);
  const uint32_t hours = field(n / (int64_t{fps} * 3600) % 24);
  return (dropFrame ? 1u << 24 : 0u) | hours << 19 | minutes << 13 | 1u << 12 | seconds << 6 |
         pictures;
}

// held_ is what the decoder buffer contains and left_ what is still to be delivered, both in bits.
// A first vbv_delay of 0xFFFF means variable rate and starts with a full buffer. Otherwise the
// delay, in 90 kHz ticks, sets the level: 27000 ticks at 6 Mbit/s hold 1.8 Mbit.
BufferWalk::BufferWalk(const BufferParameters& p, int64_t totalBytes, int firstVBVDelay)
    : p_(p), left_(static_cast<double>(totalBytes) * 8), constantRate_(firstVBVDelay != 0xFFFF) {
  held_ = constantRate_ ? std::min(left_, p.bitsPerSecond * firstVBVDelay / 90000)
                        : std::min(left_, p.bufferBits);
  left_ -= held_;
}

// Removes one picture from the buffer, then refills it for as long as that picture is shown.
// Returns false on overflow or underflow but leaves a usable level, so the walk can go on.
// Pictures must come in coded order, each once.
bool BufferWalk::Take(const CodedPictureFacts& picture) {
  // The same slack as verify's model: vbv_delay counts from the picture start code.
  constexpr double kSlack = 64;
  const double bits = static_cast<double>(picture.bytes) * 8;
  if (constantRate_ && p_.stuffedToFit && held_ > p_.bufferBits) {
    // Zero bytes came in place of that much of the stream, which is still to come.
    left_ += held_ - p_.bufferBits;
    held_ = p_.bufferBits;
  }
  // Overflow is tested before the picture is taken out, when the buffer is at its fullest.
  bool fits = held_ <= p_.bufferBits + kSlack;
  if (bits > held_ + kSlack) {
    fits = false;
    held_ = 0;
  } else {
    held_ = std::max(0.0, held_ - bits);
  }
  const double periods =
      PeriodsShown(picture.repeatFirstField, picture.topFieldFirst, p_.progressiveSequence);
  const double in = std::min(left_, p_.bitsPerSecond * p_.framePeriod * periods);
  // At constant rate the bits arrive whether or not there is room, so the level may pass the
  // buffer size and the next Take reports it. At variable rate delivery waits while the buffer is
  // full, so it cannot overflow.
  const double room = constantRate_ ? in : std::min(in, std::max(0.0, p_.bufferBits - held_));
  held_ += room;
  left_ -= room;
  return fits;
}

CodedStream ParseCodedStream(const uint8_t* data, size_t size) {
  CodedStream s;
  const std::vector<size_t> codes = StartCodes(data, size);
  bool inPicture = false;  // a picture header has been seen in the current picture
  size_t pictureStart = codes.empty() ? 0 : codes.front();
  CodedPictureFacts facts;
  int temporalReference = 0;
  int codingType = 0;
  bool progressive = true;
  int frameRateCode = 0;
  double rateScale = 1;
  size_t previousCode = 0;
  // Ends the current picture at `end`, where the next one begins. Headers ahead of a picture
  // therefore count as its bytes, and the first picture's bytes begin at the first start code.
  const auto close = [&](size_t end) {
    if (!inPicture) return;
    facts.bytes = static_cast<int64_t>(end - pictureStart);
    s.pictures.push_back({pictureStart, end - pictureStart, facts, temporalReference, codingType});
    facts = CodedPictureFacts{};
    inPicture = false;
    pictureStart = end;
  };
  for (size_t k = 0; k < codes.size(); ++k) {
    const size_t at = codes[k];
    const size_t next = k + 1 < codes.size() ? codes[k + 1] : size;
    const uint8_t code = data[at + 3];
    const uint8_t* body = data + at + 4;
    // A start code that begins inside the one before ("00 00 01 00 00 01") leaves it
    // no body, not a negative one.
    const size_t bodySize = next > at + 4 ? next - at - 4 : 0;
    const Bits bits(body, bodySize);
    const bool startsPicture =
        code == kSequenceHeader || code == kGOPHeader || code == kPictureStart;
    // Must run before the switch, which fills `facts` for the new picture. Otherwise the old
    // picture would be stored with the new one's vbv_delay and temporal reference.
    if (startsPicture && inPicture) close(at);
    switch (code) {
      case kSequenceHeader:
        if (!s.haveSequenceHeader) {
          s.haveSequenceHeader = true;
          frameRateCode = static_cast<int>(bits.At(28, 4));
          s.buffer.bitsPerSecond = bits.At(32, 18);
          s.buffer.bufferBits = bits.At(51, 10);
          s.width = static_cast<int>(bits.At(0, 12));
          s.height = static_cast<int>(bits.At(12, 12));
        }
        break;
      case kExtension:
        // The extension's bits are the high parts of the header's values. An empty sequenceHeader
        // means that no picture has followed yet; extensions repeated later are passed over, as
        // adding their rate and buffer bits again would inflate the totals.
        if (bits.At(0, 4) == kSequenceExtensionId && s.sequenceHeader.empty()) {
          progressive = bits.At(12, 1) != 0;
          s.width |= static_cast<int>(bits.At(15, 2)) << 12;
          s.height |= static_cast<int>(bits.At(17, 2)) << 12;
          s.buffer.bitsPerSecond += static_cast<double>(bits.At(19, 12)) * (1 << 18);
          s.buffer.bufferBits += static_cast<double>(bits.At(32, 8)) * (1 << 10);
          rateScale = (bits.At(41, 2) + 1.0) / (bits.At(43, 5) + 1.0);
        }
        if (bits.At(0, 4) == kPictureCodingExtensionId && inPicture) {
          facts.topFieldFirst = bits.At(24, 1) != 0;
          facts.repeatFirstField = bits.At(30, 1) != 0;
        }
        break;
      case kGOPHeader:
        s.gopTimeCodes.push_back(bits.At(0, 25));
        s.picturesPerGOP.push_back(0);
        break;
      case kUserData:
        // Only user data straight after the first GOP header counts, which is where
        // SegmentJoin::Rewrite puts the marker.
        if (previousCode == kGOPHeader && s.gopTimeCodes.size() == 1 && IsMarker(body, bodySize)) {
          s.startsWithMarker = true;
        }
        break;
      case kPictureStart:
        inPicture = true;
        if (!s.picturesPerGOP.empty()) ++s.picturesPerGOP.back();
        facts.vbvDelay = static_cast<int>(bits.At(13, 16));
        temporalReference = static_cast<int>(bits.At(0, 10));
        codingType = static_cast<int>(bits.At(10, 3));
        // The first sequence header set ends where the first picture's headers do.
        if (s.sequenceHeader.empty() && s.haveSequenceHeader) {
          const size_t from = codes.front();
          // Stops at the first GOP header if one comes before the picture, so that the kept bytes
          // hold no time code.
          size_t upTo = at;
          for (size_t j = 0; j < k; ++j) {
            if (data[codes[j] + 3] == kGOPHeader) upTo = std::min(upTo, codes[j]);
          }
          s.sequenceHeader.assign(data + from, data + upTo);
        }
        break;
      case kSequenceEnd:
        ++s.sequenceEndCodes;
        // `next` equals size only for the last start code, so a further start code of any kind
        // after the end code leaves this false.
        s.endsWithSequenceEndCode = next == size;
        break;
      default:
        break;
    }
    previousCode = code;
  }
  close(size);
  // Scaled only now because header and extension add up in coded units: 400 bit/s for the rate and
  // 16384 bits for the buffer. A rate value of 15000 is 6 Mbit/s, a buffer value of 112 is 1835008
  // bits.
  s.buffer.bitsPerSecond *= 400;
  s.buffer.bufferBits *= 16384;
  s.buffer.progressiveSequence = progressive;
  if (const FrameRate* rate = RateOf(frameRateCode)) {
    s.buffer.framePeriod = static_cast<double>(rate->den) / (rate->num * rateScale);
    s.fps = rate->timeCodeRate;
  }
  const uint32_t fps = static_cast<uint32_t>(std::max(1, s.fps));
  // From here on gopTimeCodes holds frame counts instead of packed codes, so drop frame gaps no
  // longer show in them. An unknown frame rate counts as 1 fps.
  for (int64_t& tc : s.gopTimeCodes)
    tc = FramesFromTimeCode(static_cast<uint32_t>(tc), static_cast<int>(fps));
  return s;
}

// Gives times in 90 kHz ticks, indexed in coded order as stream.pictures is.
std::vector<PictureTimes> PictureTimesOf(const CodedStream& stream) {
  constexpr double kTicks = 90000;
  const size_t count = stream.pictures.size();
  std::vector<PictureTimes> times(count);
  std::vector<int64_t> shownFor(count);  // ticks each picture is shown for
  for (size_t i = 0; i < count; ++i) {
    const CodedPictureFacts& f = stream.pictures[i].facts;
    const double periods =
        PeriodsShown(f.repeatFirstField, f.topFieldFirst, stream.buffer.progressiveSequence);
    shownFor[i] = std::llround(stream.buffer.framePeriod * periods * kTicks);
  }
  // A GOP's pictures are shown in the order of their temporal references, after the
  // pictures of the GOPs before it.
  int64_t shown = 0;
  size_t first = 0;
  std::vector<size_t> gopSizes(stream.picturesPerGOP.begin(), stream.picturesPerGOP.end());
  // Without GOP headers all pictures are ordered as a single GOP.
  if (gopSizes.empty()) gopSizes.push_back(count);
  for (size_t gop : gopSizes) {
    const size_t end = std::min(count, first + gop);
    std::vector<size_t> order;
    for (size_t i = first; i < end; ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return stream.pictures[a].temporalReference < stream.pictures[b].temporalReference;
    });
    for (size_t i : order) {
      times[i].pts = shown;
      shown += shownFor[i];
    }
    first = end;
  }
  // Decoded one after another in coded order, each early enough to be shown.
  int64_t decoded = 0;
  int64_t lead = 0;
  for (size_t i = 0; i < count; ++i) {
    times[i].dts = decoded;
    // The lead is the furthest any picture is decoded after its unshifted display time; added to
    // every pts, it keeps pts from falling below dts. At 3600 ticks each, temporal references 0,
    // 3, 1, 2 give pts 0, 10800, 3600, 7200 against dts 0, 3600, 7200, 10800, so the lead is 3600.
    lead = std::max(lead, decoded - times[i].pts);
    decoded += shownFor[i];
  }
  for (PictureTimes& t : times) t.pts += lead;
  return times;
}

void SegmentJoin::StartSegment(const SegmentRange& range) {
  range_ = range;
  // The first segment counts as marked already, so no marker goes into it.
  marked_ = range.index == 0;
}

std::vector<uint8_t> SegmentJoin::Rewrite(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  for (size_t at : StartCodes(data, size)) {
    // A GOP header cut short by the end of the data is left as it is, since its four bytes could
    // not all be read.
    if (data[at + 3] != kGOPHeader || at + kGOPHeaderBytes > size) continue;
    uint8_t* h = out.data() + at + 4;
    const uint32_t word = static_cast<uint32_t>(h[0]) << 24 | static_cast<uint32_t>(h[1]) << 16 |
                          static_cast<uint32_t>(h[2]) << 8 | h[3];
    const uint32_t timeCode = word >> 7;
    const bool drop = (timeCode >> 24) & 1;
    const uint32_t moved =
        TimeCodeFromFrames(FramesFromTimeCode(timeCode, fps_) + range_.first, fps_, drop);
    // The low 7 bits hold closed_gop, broken_link and the alignment padding, and are kept. A
    // segment starting at frame 45 turns 00:00:00:00 at 25 fps into 00:00:01:20.
    const uint32_t rewritten = moved << 7 | (word & 0x7F);
    for (int i = 0; i < 4; ++i) h[i] = static_cast<uint8_t>(rewritten >> (24 - 8 * i));
    if (!marked_) {
      // Only one GOP header per picture, so the offsets found above stay valid.
      std::vector<uint8_t> marker = {0x00, 0x00, 0x01, kUserData};
      marker.insert(marker.end(), kSegmentStartMarker.begin(), kSegmentStartMarker.end());
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(at + kGOPHeaderBytes), marker.begin(),
                 marker.end());
      marked_ = true;
    }
  }
  return out;
}

// `segmentStarts` lists the first pictures of the second and later segments, ascending and without
// repeats, because only the next entry is compared. With {45, 75}, a break at picture 50 is in
// segment 1, counted from 0.
BufferBreak FirstBufferBreak(const BufferParameters& p,
                             const std::vector<CodedPictureFacts>& pictures,
                             const std::vector<size_t>& segmentStarts) {
  BufferBreak result;
  if (pictures.empty() || p.bitsPerSecond <= 0 || p.bufferBits <= 0 || p.framePeriod <= 0) {
    return result;
  }
  int64_t total = 0;
  // The walk needs the total so that delivery stops with the stream's last bit instead of
  // overfilling the buffer near the end.
  for (const CodedPictureFacts& f : pictures) total += f.bytes;
  BufferWalk walk(p, total, pictures.front().vbvDelay);
  int segment = 0;
  double level = walk.Held();
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (segment < static_cast<int>(segmentStarts.size()) &&
        i == segmentStarts[static_cast<size_t>(segment)]) {
      ++segment;
      // Read before Take, so this is the level the segment inherits from the one before it. After
      // a break, the levels of later segments are not filled in.
      level = walk.Held();
      result.levels.push_back(level);
    }
    if (!walk.Take(pictures[i])) {
      result.segment = segment;
      result.levelAtStart = level;
      result.picture = i;
      return result;
    }
  }
  return result;
}

// Returns the first problem found, or an empty string. One sequence end code is accepted, provided
// no start code follows it.
std::string CheckJoinedStream(const CodedStream& joined, const std::vector<size_t>& segmentStarts,
                              bool paced) {
  if (!joined.haveSequenceHeader) return "no sequence header";
  if (joined.sequenceEndCodes > 1 ||
      (joined.sequenceEndCodes == 1 && !joined.endsWithSequenceEndCode)) {
    return "a sequence end code inside the stream";
  }
  // Time codes count the frames shown before each GOP, a repeated field as half a
  // frame (so film with pulldown counts at the rate it is shown at).
  const int64_t start = joined.gopTimeCodes.empty() ? 0 : joined.gopTimeCodes.front();
  int64_t fields = 0;
  size_t picture = 0;
  for (size_t g = 0; g < joined.gopTimeCodes.size(); ++g) {
    // The first GOP sets the origin and the others are measured from it. Counting in fields keeps
    // halves exact: 12 pictures shown for 2 and 3 fields in turn make 30 fields, so the next GOP
    // must be 15 frames on.
    if (joined.gopTimeCodes[g] != start + fields / 2) {
      return "GOP " + std::to_string(g) + " has time code frame " +
             std::to_string(joined.gopTimeCodes[g]) + " after " +
             std::to_string(start + fields / 2) + " frames";
    }
    for (int k = 0; k < joined.picturesPerGOP[g] && picture < joined.pictures.size(); ++k) {
      const CodedPictureFacts& f = joined.pictures[picture++].facts;
      fields += std::llround(
          2 * PeriodsShown(f.repeatFirstField, f.topFieldFirst, joined.buffer.progressiveSequence));
    }
  }
  std::vector<CodedPictureFacts> facts;
  for (const CodedStreamPicture& p : joined.pictures) facts.push_back(p.facts);
  BufferParameters buffer = joined.buffer;
  // When paced, a constant rate level above the buffer size is taken as stuffing by
  // BufferWalk::Take and not reported as a break.
  buffer.stuffedToFit = paced;
  const BufferBreak broken = FirstBufferBreak(buffer, facts, segmentStarts);
  if (broken.segment >= 0) {
    return "the decoder buffer breaks at picture " + std::to_string(broken.picture) + " (segment " +
           std::to_string(broken.segment + 1) + ")";
  }
  return "";
}

}  // namespace mpeg2export
