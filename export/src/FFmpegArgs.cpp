// FFmpegArguments: the same encoder options the export sets through the library,
// spelled as the ffmpeg program's command-line options.

#include <string>
#include <vector>

#include "EncoderOptions.h"
#include "FieldMap.h"
#include "Input.h"
#include "mpeg2export/Export.h"

namespace mpeg2export {
namespace {

// What the export writes after the encoder, which plain ffmpeg does not: one row
// per edit, with the field it carries.
struct AfterEncoder {
  const char* field;
  bool (*needed)(const EncoderOptions&);
  const char* why;
  const char* step = nullptr;  // a shell command on OUT.m2v that carries it after ffmpeg
};

constexpr AfterEncoder kAfterEncoder[] = {
    {"pulldown", [](const EncoderOptions& o) { return o.headers.pulldown != 0; },
     "the export writes repeat_first_field after the encoder"},
    {"progressiveSequence", [](const EncoderOptions& o) { return o.headers.interlacedSequence; },
     "the export marks progressive frames as an interlaced sequence after the encoder"},
    {"progressiveFrame", [](const EncoderOptions& o) { return o.headers.interlacedFrames; },
     "the export marks pictures coded with frame DCT alone interlaced after the encoder"},
    {"verticalSize", [](const EncoderOptions& o) { return o.headers.verticalSize != 0; },
     "the export codes the frame with black lines below it and states its own height after the "
     "encoder"},
    {"closedGOPInterval", [](const EncoderOptions& o) { return o.headers.closedGOPInterval > 1; },
     "the export clears closed_gop between every Nth GOP after the encoder"},
    {"forceVBVDelay",
     [](const EncoderOptions& o) { return o.headers.forceVBVDelay && o.minRate == o.maxRate; },
     "the export writes vbv_delay 0xFFFF over a CBR stream's delays"},
    {"aspectRatio",
     [](const EncoderOptions& o) {
       // Square pixels whose frame has a display shape of its own get that shape's code.
       return o.headers.aspectCode == 1 &&
              (o.width * 3 == o.height * 4 || o.width * 9 == o.height * 16 ||
               o.width * 100 == o.height * 221);
     },
     "the export writes aspect code 1 where libavcodec writes the frame's shape"},
    {"closedGOPInterval", [](const EncoderOptions& o) { return o.headers.openLaterGOPs; },
     "the export opens the later GOPs of an intra-only stream, which libavcodec closes"},
    {"constantBitRate",
     [](const EncoderOptions& o) {
       return o.pace.bitsPerSecond > 0 &&
              90000.0 * (o.pace.bufferBits - 1) > o.pace.bitsPerSecond * 0xFFFF;
     },
     "the export states each picture's vbv_delay where libavcodec writes 0xFFFF"},
    {"writeSeqEndCode", [](const EncoderOptions& o) { return o.sequenceEndCode; },
     "the ffmpeg program writes no sequence_end_code", "printf '\\000\\000\\001\\267' >> OUT.m2v"},
    {"displayHorizontalSize/displayVerticalSize",
     [](const EncoderOptions& o) {
       return o.sequenceDisplay && (o.displayWidth != o.width || o.displayHeight != o.height);
     },
     "the export passes a display size other than the frame size as pan-scan side data"},
};

std::string Text(int64_t v) { return std::to_string(v); }

}  // namespace

int FFmpegArguments(const MPEG2VideoSettings& record, std::vector<std::string>* args,
                    std::vector<std::string>* notCarried, std::vector<std::string>* after) {
  args->clear();
  notCarried->clear();
  after->clear();
  // What the export cannot carry either, its carriage list names; these are the
  // settings the export carries and the options alone do not.
  const EncoderOptions o = EncoderOptionsFor(record);
  for (const AfterEncoder& row : kAfterEncoder) {
    if (!row.needed(o)) continue;
    if (row.step != nullptr) {
      after->push_back(row.step);
    } else {
      notCarried->push_back(std::string(row.field) + ": " + row.why);
    }
  }
  std::string flags = o.closedGOP ? "+cgop" : "";
  const bool fieldCoding = o.interlaced && !o.frameDCTOnly;
  if (fieldCoding) flags += "+ildct+ilme";
  *args = {"-vf",
           VideoChain(o),
           "-c:v",
           "mpeg2video",
           "-r",
           Text(o.rateNum) + "/" + Text(o.rateDen),
           "-b:v",
           Text(o.bitRate),
           "-maxrate",
           Text(o.maxRate),
           "-bufsize",
           Text(o.bufferBits),
           "-g",
           Text(o.gopSize),
           "-bf",
           Text(o.maxBFrames),
           "-mpv_flags",
           "+strict_gop",
           "-sc_threshold",
           "1000000000",
           "-dc",
           Text(o.dcPrecision),
           "-drop_frame_timecode",
           o.dropFrameTimecode ? "1" : "0",
           "-seq_disp_ext",
           o.sequenceDisplay ? "always" : "never",
           "-video_format",
           Text(o.videoFormat),
           "-color_primaries",
           Text(o.colorPrimaries),
           "-color_trc",
           Text(o.transfer),
           "-colorspace",
           Text(o.matrix)};
  if (o.profile != -99) args->insert(args->end(), {"-profile:v", Text(o.profile)});
  if (o.level >= 0) args->insert(args->end(), {"-level:v", Text(o.level)});
  if (o.minRate > 0) args->insert(args->end(), {"-minrate", Text(o.minRate)});
  if (!flags.empty()) args->insert(args->end(), {"-flags", flags});
  if (fieldCoding) args->insert(args->end(), {"-top", o.topFieldFirst ? "1" : "0"});
  if (o.scanOffset) args->insert(args->end(), {"-scan_offset", "1"});
  return notCarried->empty() ? 0 : 1;
}

}  // namespace mpeg2export
