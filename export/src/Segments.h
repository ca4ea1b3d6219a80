// Parallel segments: the pictures are split at GOP boundaries into segments of whole
// GOPs, each encoded on its own, and the coded segments are joined into one stream
// that reads as if one encoder had written it.
//
// What a join does to each coded picture, in coded order:
//   1. a GOP header's time_code is moved on by the segment's first frame, so that
//      the time codes run on across the join;
//   2. the first GOP header of every segment but the first is followed by a user
//      data block (kSegmentStartMarker): the segment's first GOP is coded closed
//      where the settings leave GOPs open, and the marker tells a reader so;
//   3. a sequence end code is written once, after the last picture of the stream.
// Then the decoder buffer is modelled across every join; a segment whose start
// breaks it is encoded again from the level the buffer really holds there.
//
// Nothing here touches FFmpeg: it works on coded bytes, so that the tool's join of
// segment files and the export's join in one process are the same code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mpeg2export {

// A run of whole GOPs. `frames` 0: to the end of the input.
struct SegmentRange {
  int index = 0;  // from 0
  int count = 1;
  int first = 0;  // the first picture, in display order
  int frames = 0;
};

// `segments` ranges of whole GOPs of `gopSize` pictures over `totalFrames` (an
// estimate for an input, which the last range runs past to its real end). Fewer
// ranges when there are fewer GOPs than segments.
std::vector<SegmentRange> PlanSegments(int totalFrames, int gopSize, int segments);

// The user data that follows the first GOP header of every segment but the first.
inline constexpr std::string_view kSegmentStartMarker = "mpeg2-settings segment start";

// time_code of a GOP header (25 bits: drop_frame_flag, hours, minutes, marker,
// seconds, pictures) and the picture count it stands for, at `fps` pictures a
// second (the rate rounded up: 30 for 29.97). Drop-frame time codes skip pictures
// 0 and 1 (0 to 3 at 60) of every minute but each tenth.
int64_t FramesFromTimeCode(uint32_t timeCode, int fps);
uint32_t TimeCodeFromFrames(int64_t frames, int fps, bool dropFrame);

// What the decoder buffer model needs of the stream, from its first sequence header.
struct BufferParameters {
  double bitsPerSecond = 0;
  double bufferBits = 0;
  double framePeriod = 0;  // seconds
  bool progressiveSequence = true;
  // A constant-rate stream paced as it is written: zero bytes go in wherever the
  // buffer would hold more than its size, so only an underflow breaks it.
  bool stuffedToFit = false;
};

// What the model needs of each coded picture (its headers before it included).
struct CodedPictureFacts {
  int64_t bytes = 0;
  int vbvDelay = 0xFFFF;
  bool repeatFirstField = false;
  bool topFieldFirst = false;
};

// The decoder buffer walked picture by picture, as verify models it: fed at the
// declared rate, from the first picture's vbv_delay (constant rate) or until full
// (vbv_delay 0xFFFF, which then stops filling when full).
class BufferWalk {
 public:
  BufferWalk(const BufferParameters& p, int64_t totalBytes, int firstVBVDelay);
  // Takes one picture out and the next picture's bits in; false when the picture
  // was not whole in the buffer, or the buffer held more than its size.
  bool Take(const CodedPictureFacts& picture);
  double Held() const { return held_; }

 private:
  BufferParameters p_;
  double left_;
  double held_;
  bool constantRate_;
};

// A coded elementary stream cut into pictures, each with the headers before it.
struct CodedStreamPicture {
  size_t offset = 0;
  size_t size = 0;
  CodedPictureFacts facts;
  int temporalReference = 0;  // its place in display order within its GOP
  int codingType = 0;         // 1 I, 2 P, 3 B
};
struct CodedStream {
  BufferParameters buffer;
  bool haveSequenceHeader = false;
  int width = 0;  // from the first sequence header and its extension
  int height = 0;
  std::vector<uint8_t> sequenceHeader;  // the first one, extensions included
  std::vector<CodedStreamPicture> pictures;
  std::vector<int64_t> gopTimeCodes;  // frames, as FramesFromTimeCode reads them
  std::vector<int> picturesPerGOP;
  int fps = 0;
  int sequenceEndCodes = 0;
  bool endsWithSequenceEndCode = false;
  bool startsWithMarker = false;  // its first GOP header carries the segment marker
};
CodedStream ParseCodedStream(const uint8_t* data, size_t size);

// When each picture of a parsed stream is shown and decoded, in 90 kHz ticks from 0
// (decoded at or before it is shown), in coded order: for a program stream's packets.
struct PictureTimes {
  int64_t pts = 0;
  int64_t dts = 0;
};
std::vector<PictureTimes> PictureTimesOf(const CodedStream& stream);

// The time-code rate of a frame_rate_code (1 to 8), 0 for another code.
int TimeCodeRate(int frameRateCode);

// Rewrites one segment's coded pictures on their way into the joined stream.
class SegmentJoin {
 public:
  // `timeCodeRate`: see TimeCodeRate().
  explicit SegmentJoin(int timeCodeRate) : fps_(timeCodeRate) {}
  void StartSegment(const SegmentRange& range);
  // One picture with the headers before it: returns it rewritten.
  std::vector<uint8_t> Rewrite(const uint8_t* data, size_t size);

 private:
  int fps_;
  SegmentRange range_;
  bool marked_ = true;
};

// Checks a joined elementary stream: one stream with continuous time codes, the
// sequence end code at most once and only at the end, every segment after the first
// marked, and a decoder buffer that holds across each join. `segmentStarts` are
// picture indices where segments begin (from 1 on). `paced`: a constant-rate stream
// that is paced as it is written (see BufferParameters::stuffedToFit). Returns "" or
// what broke.
std::string CheckJoinedStream(const CodedStream& joined, const std::vector<size_t>& segmentStarts,
                              bool paced = false);

// The segment holding the first picture that breaks the decoder buffer, with the
// buffer's level at that segment's start; -1 when the buffer holds throughout.
struct BufferBreak {
  int segment = -1;
  double levelAtStart = 0;
  size_t picture = 0;
  std::vector<double> levels;  // at the start of each segment after the first, up to it
};
BufferBreak FirstBufferBreak(const BufferParameters& p,
                             const std::vector<CodedPictureFacts>& pictures,
                             const std::vector<size_t>& segmentStarts);

}  // namespace mpeg2export
