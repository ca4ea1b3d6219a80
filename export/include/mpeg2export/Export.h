// Real export: encodes a generated moving test picture, or the user's own footage,
// with FFmpeg's mpeg2video encoder, configured from the settings record alone, and reads the
// written stream back to prove that it carries the record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2export {

// How a picture of another shape goes into the frame.
enum class Fit {
  kKeepShape,  // letterbox a wider picture, pillarbox a narrower one
  kLetterbox,  // the whole width, black bars above and below
  kPillarbox,  // the whole height, black bars left and right
  kCrop,       // the whole frame, the picture's overhang cut off
  kStretch,    // the whole frame, the picture's shape changed
};

// The fits a user names (export --fit, the panel's export); keeping the shape is
// what naming none gives.
struct FitName {
  std::string_view name;
  Fit fit;
  std::string_view description;
};
inline constexpr FitName kFitNames[] = {
    {"letterbox", Fit::kLetterbox, "the whole width, black bars above and below"},
    {"pillarbox", Fit::kPillarbox, "the whole height, black bars left and right"},
    {"crop", Fit::kCrop, "the whole frame, the picture's overhang cut off"},
    {"stretch", Fit::kStretch, "the whole frame, the picture's shape changed"}};

// The fit of that name; null when none has it.
inline const FitName* FindFit(std::string_view name) {
  for (const FitName& f : kFitNames) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// "letterbox, pillarbox, crop, stretch", for a message refusing another name.
inline std::string FitNameList() {
  std::string list;
  for (const FitName& f : kFitNames) list += (list.empty() ? "" : ", ") + std::string(f.name);
  return list;
}

// How far an export has come. A whole input's length is known only from its
// container before it is read: its count is then an estimate, which the pictures
// never overrun (the count grows with them), and the last report gives the real one.
struct ExportProgress {
  int pass = 1;  // from 1
  int passes = 1;
  int picture = 0;         // pictures of this pass encoded
  int pictures = 0;        // pictures in each pass; 0: not known
  bool estimated = false;  // `pictures` comes from the input's duration
  // The encode has ended: the counts are final.
  bool Finished() const { return pass == passes && picture == pictures && !estimated; }
};

struct ExportRequest {
  // ".m2v" elementary stream or ".mpg" program stream; "-" is an elementary stream.
  // The name also appears in messages.
  std::string outputPath;
  int frames = 0;  // 0: two seconds' worth of the test picture, or all of the input
  uint32_t passCount = 1;
  // Where the stream goes when >= 0: a descriptor the caller opened and answers
  // for (a temporary file it renames, a device, standard output); it stays open.
  // When < 0, outputPath is created or truncated, and removed if the export fails.
  int outputDescriptor = -1;
  // Called from the export's own thread as pictures are encoded; empty for none.
  std::function<void(const ExportProgress&)> progress = {};
  // Asked before each picture, from the encoding threads; true stops the export as a
  // failure ("cancelled"), the output removed as on any failure. Empty: never.
  std::function<bool()> cancelled = {};
  // A file FFmpeg's libraries can read, converted to the settings' size, frame rate,
  // chroma format and field order; its audio goes into a .mpg as MPEG-1 Layer II
  // (a disc target's: the disc's audio).
  // Empty: the generated test picture.
  std::string inputPath = {};
  int threads = 0;            // libavcodec's threads; 0: one per core (shared among the jobs)
  Fit fit = Fit::kKeepShape;  // an input of another shape than the settings' frame
  // The delivery target the settings come from ("dvd-ntsc-4x3"), if any: a ".mpg" for
  // a disc target is the disc's own program stream, with the audio it allows.
  std::string delivery = {};
  // What the log calls a record field ("verticalSize" -> "Frame Height"): the name
  // the user sets it by; a field without one goes by its own.
  std::map<std::string, std::string> fieldNames = {};
  // Segments of whole GOPs encoded at once and joined into one stream; 1: one encoder
  // for the whole stream.
  int jobs = 1;
  // With segments > 0, only segment `segment` (from 1) of `segments` is written,
  // cut as `jobs = segments` would cut it, for joining later (JoinSegments).
  int segment = 0;
  int segments = 0;
};

inline constexpr int kExportDone = 0;
inline constexpr int kExportFailed = 1;       // the encoder failed
inline constexpr int kExportBadRequest = 2;   // the name chooses no container
inline constexpr int kExportBadInput = 3;     // the input file cannot be read as footage
inline constexpr int kExportCannotWrite = 4;  // the output refused the stream (a full disk)

// kExportDone when `outputPath` names a container ExportStream can write, else
// kExportBadRequest with a one-line message in *error.
int CheckOutputName(const std::string& outputPath, std::string* error);

// What an export wrote, for scripts.
struct ExportResult {
  int frames = 0;
  int64_t bytes = 0;
  double seconds = 0;      // the stream's duration
  double wallSeconds = 0;  // how long the encode took
  int threads = 0;
  int segments = 1;  // encoded at once; fewer after a join that the buffer broke
  // Segments encoded again because the decoder buffer broke at their start.
  int encodedAgain = 0;
};

// Prints which record fields are carried into the encoder and which it cannot
// carry, then encodes. Returns kExportDone, or another of the codes above with a
// one-line message in *error; a bad name is refused before anything is written.
int ExportStream(const MPEG2VideoSettings& record, const ExportRequest& request, std::ostream& log,
                 std::string* error, ExportResult* result = nullptr);

// Joins segment files written by ExportStream with `segment` I of `segments` K, in
// order, into one elementary stream at `outputDescriptor` (or `outputPath`), or a
// program stream of the video alone when `outputPath` ends in ".mpg", after
// checking that they make one stream: the same sequence header, time codes that run
// on, the sequence end code once at the end, and a decoder buffer that holds across
// each join. An empty file (a segment past the last GOP) adds nothing. Returns
// kExportDone, or kExportFailed (kExportCannotWrite when the output refuses the
// bytes) with a one-line message in *error, writing nothing.
int JoinSegments(const std::vector<std::string>& segmentPaths, const std::string& outputPath,
                 int outputDescriptor, std::string* error, ExportResult* result = nullptr);

// A file that cannot be read, or holds no MPEG video at all (ReadStream, VerifyStream).
inline constexpr int kStreamUnreadable = 2;
// The caller cancelled the reading: nothing was checked (ReadStream, VerifyStream).
inline constexpr int kStreamCancelled = 3;

// Asked as the stream is read, picture by picture, from the reading thread; true
// stops the reading. Empty: never.
using ReadCancelled = std::function<bool()>;

// Reads the stream back in this process (libavformat, libavcodec and a header
// parser of its own) and checks two things apart: that it carries the record (every
// field a stream can show) and that it conforms to the profile-and-level limits it
// declares and decodes whole. Prints one line per check, failures first, in 80
// columns. Returns 0 only when both hold; 1 otherwise with *error naming what broke;
// kStreamUnreadable when the file cannot be read as a stream; kStreamCancelled, with
// nothing printed, when `cancelled` stopped it.
struct VerifyReport;
// With `report`, also gives the checks themselves (for a JSON report).
int VerifyStream(const MPEG2VideoSettings& record, const std::string& path, std::ostream& out,
                 std::string* error, VerifyReport* report = nullptr,
                 const ReadCancelled& cancelled = {});

// ---- What the stream says, for callers that want the raw facts ------------------

// How the stream held together as it was read: pictures whole, decodable, and
// nothing after them that is not a stream.
struct StreamIntegrity {
  bool read = false;     // false: facts not read from a file, nothing of this known
  bool decoded = false;  // every picture went through libavcodec's decoder
  int decodedFrames = 0;
  int decodeErrors = 0;
  std::string firstDecodeError;  // "picture 24: Invalid data found when processing input"
  std::string missingRows;       // the first picture whose slices leave rows out
  std::string brokenOff;         // why the reading stopped before the file's end
};

// A program stream's pack layer, walked by its length fields from the file's first
// byte to its last.
struct PackLayerFacts {
  bool walked = false;  // false: no program stream (its first bytes no pack), or no file read
  int64_t packs = 0;
  int64_t muxRate = 0;     // the highest program_mux_rate a pack declares, bit/s
  int64_t rateBound = -1;  // the lowest rate_bound of a system header, bit/s; -1: none
  int64_t peakRate = 0;    // the fastest a pack's bytes come, from one SCR to the next
  // The first pack whose bytes come sooner than the mux rate it declares lets them,
  // each step between SCRs allowed one 90 kHz tick of rounding ("pack 57's 2 048
  // bytes come at 12 000 000 bit/s; it declares 10 080 000"), or whose SCR does not
  // move on. Empty: none.
  std::string overRate;
  // The first bytes that are no pack, system header, PES packet or end code, or the
  // pack the file ends inside. Empty when the file is packs to its end.
  std::string broken;
  // Where bytes that are no stream begin and run to the file's end; else its size.
  int64_t streamBytes = 0;
};

struct AudioFacts {
  std::string codec;  // libavcodec's name: "mp2", "ac3", "pcm_dvd"...
  int sampleRate = 0;
  int channels = 0;
  int64_t bitRate = 0;
};

// A written stream as an independent parser reads it.
struct StreamFacts {
  // Every header field, keyed "Section/field" (for example
  // "Sequence Header/frame_rate_code"), in coded order.
  std::map<std::string, std::vector<int64_t>> headers;
  // Pictures in each GOP, in coded order.
  std::vector<int> picturesPerGOP;
  // What a prober says of the video stream (width, height, pix_fmt, field_order,
  // display_aspect_ratio) and of the file (format_name, libavformat's demuxer).
  std::map<std::string, std::string> stream;
  // Picture types in display order, one letter per picture ("IBBP...").
  std::string pictureTypes;
  // Bytes of each picture in coded order, headers before it included: what a
  // decoder's buffer takes in for it.
  std::vector<int64_t> pictureBytes;
  // GOPs (indices into picturesPerGOP) that start a segment of a parallel export:
  // coded closed by the export whatever the settings say of GOPs.
  std::vector<int> segmentStartGOPs;
  // Where each picture's start code sits in the video's bytes.
  std::vector<int64_t> picturePositions;
  StreamIntegrity integrity;
  std::vector<AudioFacts> audio;  // a program stream's audio streams
  PackLayerFacts packLayer;

  const std::vector<int64_t>& Values(const std::string& section, const std::string& field) const;
  bool HasSection(const std::string& section) const;
};

// Reads `path`. Returns 0, or kStreamUnreadable (or 1 when out of memory, or
// kStreamCancelled when `cancelled` stopped it) with *error.
int ReadStream(const std::string& path, StreamFacts* facts, std::string* error,
               const ReadCancelled& cancelled = {});

// How one check came out. A check that could not be made is never a pass.
enum class Outcome {
  kFail,        // the stream breaks it
  kNotChecked,  // the stream cannot show it, or is too short to
  kPass,
  kNotUsed,  // does not apply to these settings
};

struct CheckLine {
  std::string name;  // the record field, or the limit
  Outcome outcome = Outcome::kPass;
  std::string verdict;  // the word shown: "match", "MISMATCH", "NOT CARRIED", "ok", "FAIL"...
  std::string detail;   // the values, and for a broken limit the limit itself
};

struct VerifyReport {
  std::string declared;             // "Main profile at High level", as the stream says
  std::vector<CheckLine> carries;   // one line per record field
  std::vector<CheckLine> conforms;  // one line per limit
  // Set by the caller before VerifyStream or VerifyFacts: the delivery target the
  // stream is for ("dvd-pal-4x3"), whose own limits it is then held to as well.
  std::string delivery;
  std::string deliveryName;         // "DVD-Video"
  std::vector<CheckLine> delivers;  // one line per limit of the delivery
  // Set by the caller before VerifyStream, to follow a long reading: told from the
  // reading thread, packet by packet, how many of the file's `total` bytes are read.
  std::function<void(int64_t read, int64_t total)> reading;
  // Defined here, so that a caller reads a report without linking the export.
  bool Carries() const { return NoneFail(carries); }
  bool Conforms() const { return NoneFail(conforms) && NoneFail(delivers); }

 private:
  static bool NoneFail(const std::vector<CheckLine>& lines) {
    return std::none_of(lines.begin(), lines.end(),
                        [](const CheckLine& l) { return l.outcome == Outcome::kFail; });
  }
};

// Both checks on facts already read.
VerifyReport CheckStream(const MPEG2VideoSettings& record, const StreamFacts& facts);

// The limits alone: what the stream declares against what its profile and level
// allow, and the decoder buffer model. Needs no record. *declared names the pair.
std::vector<CheckLine> CheckConformance(const StreamFacts& facts, std::string* declared);

// The limits of the delivery `target` names (a target file's name: "dvd-pal-4x3"),
// beyond its profile and level: picture formats and GOP length, video rate, the
// program stream's mux rate, buffer, audio. *name is the delivery's ("DVD-Video"); no lines for a
// target without rows.
std::vector<CheckLine> CheckDelivery(const StreamFacts& facts, const std::string& target,
                                     std::string* name);

// What the table shows in place of a check's name, when the caller knows a better
// one: the property's name for a record field ("verticalSize" -> "Frame Height").
struct ReportNames {
  std::map<std::string, std::string> labels;
  bool withNames = false;  // a labelled line names its check in a second column too
};

// The human report: one line per check, failures first, at most 80 columns.
void PrintReport(const VerifyReport& report, std::ostream& out, const ReportNames& names = {});

// The checking half of VerifyStream, on facts already read: prints the report and
// returns 0 only when the stream both carries the record and conforms.
int VerifyFacts(const MPEG2VideoSettings& record, const StreamFacts& facts, std::ostream& out,
                std::string* error, VerifyReport* report = nullptr);

// How one row of the record-to-encoder mapping stands for a given record.
enum class Carriage {
  kCarried,      // the encoder receives it and the stream shows it
  kNotUsed,      // does not apply to these settings (a VBR maximum under CBR)
  kCannotCarry,  // the record asks for something this encoder cannot do
};

struct FieldCarriage {
  std::string field;   // record field name(s)
  std::string option;  // what the encoder is told
  Carriage carriage = Carriage::kCarried;
  std::string reason;  // why it is not carried, when it is not
};

// The ffmpeg program's options that encode with these settings, for users with
// pipelines of their own: `ffmpeg -i INPUT <args> OUT.m2v`. Returns 0, or 1 when
// some settings cannot be carried by the options alone; *notCarried names each,
// "field: why". *after gets the shell commands, on OUT.m2v, that carry what a run of
// ffmpeg leaves out and a step after it can add (the sequence_end_code).
int FFmpegArguments(const MPEG2VideoSettings& record, std::vector<std::string>* args,
                    std::vector<std::string>* notCarried, std::vector<std::string>* after);

// Every row of the mapping, in table order, judged for `record`.
std::vector<FieldCarriage> DescribeCarriage(const MPEG2VideoSettings& record);

}  // namespace mpeg2export
