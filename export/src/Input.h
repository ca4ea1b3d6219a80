// Where the encoder's pictures come from: the generated test picture, or any file
// FFmpeg's libraries can read, converted by libavfilter (libswscale for the size)
// to the settings' size, frame rate, chroma format and field order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EncoderOptions.h"

extern "C" {
struct AVFormatContext;
struct AVFrame;
}

namespace mpeg2export {

// The libavfilter chain that converts any picture to the encoder's size, rate,
// chroma format and field order.
std::string VideoChain(const EncoderOptions& o);

// The field order an input's stream declares.
enum class InputFields { kUnknown, kProgressive, kTopFirst, kBottomFirst };

// The picture of the input as the conversion sees it.
struct InputPicture {
  int width = 0;
  int height = 0;
  double displayAspect = 0;  // width / height as shown; 0: unknown (then stretched)
  // Unknown: each picture's own flags decide whether its fields move.
  InputFields fields = InputFields::kUnknown;
  int rateNum = 0;  // pictures a second as a fraction; 0: unknown
  int rateDen = 1;
};

// The same chain, with the input's picture fitted to the frame as `o.fit` says.
std::string VideoChain(const EncoderOptions& o, const InputPicture& in);

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // 1 with the next picture in *frame (a reference the caller unrefs), 0 at the
  // end, -1 with *error.
  virtual int Next(AVFrame* frame, std::string* error) = 0;
  // How many pictures it will give, when known in advance; 0 otherwise.
  virtual int Expected() const = 0;
  // A program stream carries the input's audio: adds its stream to `out` before the
  // header is written. Returns false with *error; true when there is none too.
  virtual bool AddAudioStream(AVFormatContext* out, std::string* error);
  // After the last picture: writes the audio that belongs to the pictures given.
  virtual bool FinishAudio(std::string* error);
  // What the conversion does to the input, one line each, to say before encoding:
  // "input 16:9, output 4:3: letterboxed".
  virtual std::vector<std::string> Notes() const { return {}; }
};

// `frames` pictures of a moving test picture, each painted in a buffer of its own
// that the encoder keeps without a copy; from picture `first` on.
std::unique_ptr<FrameSource> OpenTestPattern(const EncoderOptions& o, int frames, int first = 0);

// The first video stream of `path`, and with `withAudio` its first audio stream
// as MPEG-1 Layer II; at most `frames` pictures (0: all). The decoders choose
// their threads; `filterThreads` convert (0: libavfilter chooses). With `first`, the pictures
// before it are converted and left out, so that a segment starts on the very picture a single run
// would give there. Null with *error.
std::unique_ptr<FrameSource> OpenInput(const std::string& path, const EncoderOptions& o, int frames,
                                       int filterThreads, bool withAudio, std::string* error,
                                       int first = 0);

// About how many pictures `path` gives at the settings' frame rate, from its
// container's duration; 0 when it does not say. -1 with *error when it cannot be read.
int EstimateInputFrames(const std::string& path, const EncoderOptions& o, std::string* error);

}  // namespace mpeg2export
