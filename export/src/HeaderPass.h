// The pass over each encoded picture's headers that writes what libavcodec has no
// option for: the pulldown cadence (repeat_first_field, top_field_first) and the time
// codes that count its displayed frames, progressive frames inside an interlaced
// sequence, closed_gop on every Nth GOP alone or on none after the first, the square
// pixel aspect code, and vbv_delay 0xFFFF. Authoring tools set these flags after the
// encoder the same way.
#pragma once

#include <cstdint>

namespace mpeg2export {

struct HeaderEdits {
  bool forceVBVDelay = false;
  // Progressive frames coded by libavcodec as a progressive sequence, marked as an
  // interlaced sequence with each picture's field flags written below.
  bool interlacedSequence = false;
  // Those pictures marked interlaced too (progressive_frame 0): fields of two instants
  // coded with frame prediction and frame DCT alone.
  bool interlacedFrames = false;
  bool topFieldFirst = true;  // the first displayed field (of the first picture)
  // 0 none; 1 2:3 (the second picture repeats a field); 2 3:2 (the first does).
  int pulldown = 0;
  int displayRateCode = 0;  // frame_rate_code written into sequence headers; 0 leaves it
  // 0 leaves closed_gop as encoded; k closes GOPs 0, k, 2k... and opens the rest.
  // The encoder closes every GOP then, so an open one never needs the previous GOP.
  int closedGOPInterval = 0;
  // GOPs after the first are open: libavcodec closes every GOP of an intra-only stream.
  bool openLaterGOPs = false;
  // aspect_ratio_information written into sequence headers; 0 leaves it. libavcodec
  // writes the display shape's code for square pixels that happen to give that shape.
  int aspectCode = 0;
  // vertical_size_value written into sequence headers; 0 leaves it. The picture's own
  // height over a coded frame with lines below it.
  int verticalSize = 0;
  // The stream's count of GOPs before the first one this pass sees: a segment's.
  int64_t firstGOP = 0;

  bool Any() const {
    return forceVBVDelay || interlacedSequence || displayRateCode != 0 || closedGOPInterval > 1 ||
           openLaterGOPs || aspectCode != 0 || verticalSize != 0;
  }
};

// Applies the edits to one packet (one coded picture with the headers before it),
// in coded order. `displayIndex` is the picture's place in display order.
class HeaderPass {
 public:
  explicit HeaderPass(const HeaderEdits& edits) : edits_(edits), gops_(edits.firstGOP) {}
  void Apply(uint8_t* data, int size, int64_t displayIndex);

 private:
  HeaderEdits edits_;
  int64_t gops_;
};

// A constant-rate stream's decoder buffer, for the pass that paces it.
struct ConstantRate {
  double bitsPerSecond = 0;  // 0: not a constant-rate stream
  double bufferBits = 0;
  double framePeriod = 0;  // seconds
  bool progressiveSequence = false;
};

// Paces a constant-rate stream after the header pass: each picture header gets the
// vbv_delay the rate gives (the time from its start code's arrival to its decoding),
// and zero bytes, which may precede any start code, go before a picture wherever the
// buffer would otherwise hold more than it may. The buffer is held to what a 16-bit
// vbv_delay can state (0xFFFE ticks of 90 kHz) when it is larger; decoding starts
// with it three quarters full, as libavcodec's rate control assumes.
class RatePacer {
 public:
  explicit RatePacer(const ConstantRate& rate);
  // For one packet (one coded picture and the headers before it) in coded order:
  // writes its vbv_delay and returns how many zero bytes go before it.
  int64_t Pace(uint8_t* data, int size);

 private:
  ConstantRate rate_;
  double ceiling_;        // bits the buffer may hold
  int64_t written_ = 0;   // bytes of the stream so far
  double decodeAt_ = -1;  // when the next picture is decoded, in seconds
};

// repeat_first_field and top_field_first of the picture shown at `displayIndex`
// under a pulldown cadence: every other picture repeats a field, and each picture
// starts on the field after the one the previous picture ended on.
void PulldownFlags(int pulldown, bool topFieldFirst, int64_t displayIndex, bool* repeat, bool* top);

// Fields shown before the picture at `displayIndex` under a pulldown cadence.
int64_t FieldsBefore(int pulldown, int64_t displayIndex);

// Frame periods a coded picture is shown for: one, or with repeat_first_field three
// fields in an interlaced sequence, and in a progressive one the frame twice, or
// three times with top_field_first.
inline double PeriodsShown(bool repeatFirstField, bool topFieldFirst, bool progressiveSequence) {
  if (!repeatFirstField) return 1;
  return progressiveSequence ? (topFieldFirst ? 3 : 2) : 1.5;
}

}  // namespace mpeg2export
