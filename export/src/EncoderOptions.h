// What libavcodec's mpeg2video encoder is told, gathered from the record by the
// rows of the field map before any FFmpeg object exists.
#pragma once

#include <cstdint>

#include "HeaderPass.h"
#include "mpeg2export/Export.h"

namespace mpeg2export {

// The audio a program stream carries, encoded from the input's.
struct AudioOptions {
  const char* encoder = "mp2";  // libavcodec's encoder name
  int sampleRate = 48000;
  int64_t bitRate = 224000;
};

struct EncoderOptions {
  int profile = -99;  // FFmpeg's profile number (FF_PROFILE_MPEG2_...)
  int level = -99;    // the 4-bit level of profile_and_level_indication
  int width = 0;
  int height = 0;
  // Black lines coded below the picture, so that progressive frames coded as a
  // progressive sequence have the macroblock rows of the interlaced sequence the
  // header pass marks them as; the sequence header states `height`.
  int padLines = 0;
  int rateNum = 0;  // frame rate as a fraction
  int rateDen = 1;
  int sarNum = 1;  // sample aspect ratio that makes libavcodec pick the aspect code
  int sarDen = 1;
  bool chroma422 = false;
  int64_t bitRate = 0;
  int64_t minRate = 0;
  int64_t maxRate = 0;
  int bufferBits = 0;
  int gopSize = 0;
  int maxBFrames = 0;
  bool closedGOP = false;
  bool interlaced = false;  // pictures whose fields are of two instants
  // Interlaced pictures coded without field prediction and field DCT, as libavcodec
  // codes a progressive sequence: no +ildct+ilme, the header pass marks them.
  bool frameDCTOnly = false;
  bool topFieldFirst = false;
  int dcPrecision = 8;  // libavcodec's "dc" option counts bits
  bool dropFrameTimecode = false;
  bool sequenceDisplay = false;
  int videoFormat = 5;
  int colorPrimaries = 2;
  int transfer = 2;
  int matrix = 2;
  int displayWidth = 0;
  int displayHeight = 0;
  bool sequenceEndCode = false;
  bool scanOffset = false;  // SVCD scan information user data in every picture
  // What libavcodec's rate control takes the decoder buffer to hold at the first
  // picture, in bits; 0: its own default (three quarters full).
  int initialBufferBits = 0;
  int threads = 1;         // libavcodec's slice threads, and the input's filters'
  int decoderThreads = 0;  // the input's decoder's; 0: libavcodec chooses
  HeaderEdits headers;     // what libavcodec has no option for: the muxing pass writes it
  ConstantRate pace;
  Fit fit = Fit::kKeepShape;  // an input picture of another shape
  AudioOptions audio;
  int64_t muxRate = 0;  // a program stream's, in bit/s; 0: the muxer's own    // a constant-rate
                        // stream's delays and stuffing, written last
};

}  // namespace mpeg2export
