// Real footage in: a short clip made by the ffmpeg program's own test sources
// (moving picture and a tone), exported under each kind of setting, verified, and
// read by ffprobe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ExportFixture.h"
#include "mpeg2export/Export.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ExportTest;
using exporttest::PluginRecord;
using exporttest::RunFFmpeg;
using mpeg2export::ExportRequest;
using mpeg2export::StreamFacts;
using R = MPEG2VideoSettings;

// One clip for the whole suite: 2 seconds of 30 fps progressive 4:2:0 at 640 x 360
// with a 48 kHz mono tone, so every case converts size, rate and often chroma and
// field order.
class RealInput : public ExportTest {
 public:
  static void SetUpTestSuite() {
    clip_ = (fs::temp_directory_path() / ("mpeg2-export-clip-" + std::to_string(getpid()) + ".mkv"))
                .string();
    clipStatus_ = RunFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-f", "lavfi",
                             "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v",
                             "mpeg4", "-q:v", "4", "-c:a", "pcm_s16le", "file:" + clip_},
                            clip_ + ".log");
  }
  static void TearDownTestSuite() {
    fs::remove(clip_);
    fs::remove(clip_ + ".log");
  }

 protected:
  void SetUp() override {
    ExportTest::SetUp();
    ASSERT_EQ(clipStatus_, 0) << "ffmpeg could not make the clip, see " << clip_ << ".log";
  }

  static inline std::string clip_;
  static inline int clipStatus_ = -1;
};

// Sizes and rates of HD settings, with the VBV buffer their level allows.
void HD(R& r, int width, int height, int32_t rateCode, int32_t level, int32_t vbv) {
  r.level = level;
  r.horizontalSize = r.displayHorizontalSize = width;
  r.verticalSize = r.displayVerticalSize = height;
  r.frameRateCode = rateCode;
  r.dropFrame = 0;
  r.vbvBufferSize = vbv;
}

void Progressive(R& r) {
  r.progressiveSequence = 0;  // what the plug-in writes for field order None
  r.progressiveFrame = 1;
  r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
}

void Film(R& r, int32_t pulldown) {
  r.frameRateCode = mpeg2::kFrameRate23976;
  r.dropFrame = 0;
  r.pulldown = pulldown;
  Progressive(r);
}

struct InputCase {
  const char* name;
  uint32_t tvStandard;
  std::function<void(R&)> edit;
  const char* file;
  int frames;
  // What ffprobe says of the video stream.
  const char* fieldOrder;
  const char* pixelFormat;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

const InputCase kInputCases[] = {
    {"NtscInterlacedUpper", mpeg2::kTVStandardNTSC, [](R&) {}, "ntsc.m2v", 20, "tt", "yuv420p"},
    {"PalInterlacedLowerWithAudio", mpeg2::kTVStandardPAL, [](R& r) { r.topFieldFirst = 0; },
     "pal.mpg", 20, "bb", "yuv420p"},
    {"FourTwoTwoAtHighLevel", mpeg2::kTVStandardPAL,
     [](R& r) {
       r.profile = mpeg2::kProfile422;
       r.chromaFormat = mpeg2::kChroma422;
       HD(r, 1920, 1080, mpeg2::kFrameRate25, mpeg2::kLevelHigh, 2880);
       r.avgBitRate = 50000000.0;
       r.maxBitRate = 80000000.0;
     },
     "422high.m2v", 8, "tt", "yuv422p"},
    {"MainAtHigh1440", mpeg2::kTVStandardPAL,
     [](R& r) {
       HD(r, 1440, 1080, mpeg2::kFrameRate25, mpeg2::kLevelHigh1440, 448);
       r.avgBitRate = 20000000.0;
       r.maxBitRate = 40000000.0;
     },
     "high1440.m2v", 8, "tt", "yuv420p"},
    {"Widescreen16By9", mpeg2::kTVStandardNTSC, [](R& r) { r.aspectRatio = mpeg2::kAspect16x9; },
     "wide.m2v", 10, "tt", "yuv420p"},
    {"ConstantBitrate", mpeg2::kTVStandardPAL,
     [](R& r) {
       r.constantBitRate = 1;
       r.bitRate = 8000000.0;
     },
     "cbr.mpg", 30, "tt", "yuv420p"},
    {"VariableBitrate", mpeg2::kTVStandardNTSC,
     [](R& r) {
       r.constantBitRate = 0;
       r.avgBitRate = 4000000.0;
       r.maxBitRate = 9000000.0;
     },
     "vbr.m2v", 30, "tt", "yuv420p"},
    {"EveryGOPClosed", mpeg2::kTVStandardPAL, [](R& r) { r.closedGOPInterval = 1; }, "closed.m2v",
     30, "tt", "yuv420p"},
    {"EverySecondGOPClosed", mpeg2::kTVStandardPAL, [](R& r) { r.closedGOPInterval = 2; },
     "closed2.m2v", 40, "tt", "yuv420p"},
    {"IntraAndPOnlyM1", mpeg2::kTVStandardNTSC, [](R& r) { r.mFrames = 1; }, "m1.m2v", 20, "tt",
     "yuv420p"},
    {"FourBPicturesM5", mpeg2::kTVStandardNTSC, [](R& r) { r.mFrames = 5; }, "m5.m2v", 20, "tt",
     "yuv420p"},
    {"ProgressiveAt50", mpeg2::kTVStandardPAL,
     [](R& r) {
       HD(r, 1280, 720, mpeg2::kFrameRate50, mpeg2::kLevelHigh, 448);
       Progressive(r);
       r.progressiveSequence = 1;
     },
     "p50.m2v", 12, "progressive", "yuv420p"},
    // What the plug-in writes for field order None at 50 fps: coded with lines below
    // the picture so that the interlaced sequence's macroblock rows are all there.
    {"ProgressiveFramesInAnInterlacedSequenceAt720", mpeg2::kTVStandardPAL,
     [](R& r) {
       HD(r, 1280, 720, mpeg2::kFrameRate50, mpeg2::kLevelHigh, 448);
       Progressive(r);
     },
     "p50i.m2v", 12, "progressive", "yuv420p"},
    {"ProgressiveAt5994", mpeg2::kTVStandardNTSC,
     [](R& r) {
       HD(r, 1280, 720, mpeg2::kFrameRate5994, mpeg2::kLevelHigh, 448);
       Progressive(r);
       r.progressiveSequence = 1;
     },
     "p5994.m2v", 12, "progressive", "yuv420p"},
    {"Pulldown23At23976", mpeg2::kTVStandardNTSC, [](R& r) { Film(r, mpeg2::kPulldown23); },
     "pd23.m2v", 16, "progressive", "yuv420p"},
    {"Pulldown32At23976", mpeg2::kTVStandardNTSC, [](R& r) { Film(r, mpeg2::kPulldown32); },
     "pd32.mpg", 16, "progressive", "yuv420p"},
    {"InterlacedWithFrameDCTOnly", mpeg2::kTVStandardNTSC,
     [](R& r) { r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1; }, "framedct.m2v",
     10, "tt", "yuv420p"},
    {"IntraDCPrecision10Bits", mpeg2::kTVStandardPAL, [](R& r) { r.intraDCPrecision = 2; },
     "dc10.m2v", 10, "tt", "yuv420p"},
};

class ExportedFromRealInput : public RealInput, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ExportedFromRealInput, CarriesTheSettingsAndConforms) {
  const InputCase& c = GetParam();
  MPEG2VideoSettings record = PluginRecord(c.tvStandard);
  c.edit(record);
  ExportRequest request;
  request.outputPath = PathFor(c.file);
  request.frames = c.frames;
  request.inputPath = clip_;
  StreamFacts facts = ExportVerifyAndRead(record, request);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(facts.stream["width"], std::to_string(record.horizontalSize));
  EXPECT_EQ(facts.stream["height"], std::to_string(record.verticalSize));
  EXPECT_EQ(facts.stream["field_order"], c.fieldOrder);
  EXPECT_EQ(facts.stream["pix_fmt"], c.pixelFormat);
  EXPECT_EQ(facts.pictureBytes.size(), static_cast<size_t>(c.frames));
}

INSTANTIATE_TEST_SUITE_P(Input, ExportedFromRealInput, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program stream carries the clip's tone as MPEG-1 Layer II; the elementary
// stream has no place for audio and drops it.
TEST_F(RealInput, AudioGoesIntoProgramStreamsAsLayerTwo) {
  const MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardPAL);
  for (const char* name : {"audio.mpg", "video.m2v"}) {
    SCOPED_TRACE(name);
    ExportRequest request;
    request.outputPath = PathFor(name);
    request.frames = 25;
    request.inputPath = clip_;
    std::ostringstream log;
    std::string error;
    ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportDone)
        << error;
    const bool program = std::string(name).ends_with(".mpg");
    // Copying out an audio stream fails where there is none.
    const int copied = RunFFmpeg({"-i", "file:" + request.outputPath, "-map", "0:a", "-c:a", "copy",
                                  "-f", "mp2", "file:" + PathFor("audio.mp2")},
                                 PathFor("copy.log"));
    if (program) {
      ASSERT_EQ(copied, 0) << "see " << PathFor("copy.log");
      // 224 kbit/s for about a second.
      EXPECT_GT(fs::file_size(PathFor("audio.mp2")), 20000u);
    } else {
      EXPECT_NE(copied, 0);
    }
    fs::remove(PathFor("audio.mp2"));
  }
}

// A .mpg for a disc target is the disc's program stream: DVD with navigation packs
// and AC-3 at 48 kHz (which NTSC players must play), SVCD with MPEG-1 Layer II at
// 44.1 kHz.
TEST_F(RealInput, DiscTargetsGetTheirDiscsProgramStream) {
  const struct {
    const char* delivery;
    uint32_t tvStandard;
    int width;
    const char* audio;
    int sampleRate;
    bool navigation;
  } kDiscs[] = {{"dvd-ntsc-4x3", mpeg2::kTVStandardNTSC, 720, "ac3", 48000, true},
                {"svcd-pal", mpeg2::kTVStandardPAL, 480, "mp2", 44100, false}};
  for (const auto& disc : kDiscs) {
    SCOPED_TRACE(disc.delivery);
    MPEG2VideoSettings record = PluginRecord(disc.tvStandard);
    record.horizontalSize = record.displayHorizontalSize = disc.width;
    ExportRequest request;
    request.outputPath = PathFor("disc.mpg");
    request.frames = 25;
    request.inputPath = clip_;
    request.delivery = disc.delivery;
    std::ostringstream log;
    std::string error;
    ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportDone)
        << error;
    StreamFacts facts;
    ASSERT_EQ(mpeg2export::ReadStream(request.outputPath, &facts, &error), 0) << error;
    EXPECT_EQ(facts.stream.at("format_name"), "mpeg");
    ASSERT_EQ(facts.audio.size(), 1u);
    EXPECT_EQ(facts.audio[0].codec, disc.audio);
    EXPECT_EQ(facts.audio[0].sampleRate, disc.sampleRate);
    std::ifstream in(request.outputPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Private stream 2 holds a DVD's navigation packs.
    EXPECT_EQ(bytes.find(std::string("\0\0\1\xBF", 4)) != std::string::npos, disc.navigation);
    std::ostringstream table;
    EXPECT_EQ(mpeg2export::VerifyStream(record, request.outputPath, table, &error), 0)
        << error << "\n"
        << table.str();
    // The packs keep to the rate they declare, and that is within the disc's.
    const auto passes = [](const std::vector<mpeg2export::CheckLine>& lines, const char* name) {
      return std::any_of(lines.begin(), lines.end(), [&](const mpeg2export::CheckLine& l) {
        return l.name == name && l.outcome == mpeg2export::Outcome::kPass;
      });
    };
    std::string name;
    EXPECT_TRUE(passes(mpeg2export::CheckDelivery(facts, disc.delivery, &name), "mux rate"));
    EXPECT_TRUE(passes(mpeg2export::CheckConformance(facts, nullptr), "pack timing"));
  }
}

TEST_F(RealInput, WholeInputIsEncodedWithoutAFrameCount) {
  // Two seconds at 25 fps.
  EXPECT_EQ(ExportWholeInput(mpeg2::kTVStandardPAL, clip_).frames, 50);
}

// An elementary stream's last pictures leave the decoder without a timestamp (B
// pictures delay them); they are encoded too.
TEST_F(ExportTest, WholeElementaryStreamInputKeepsItsLastPictures) {
  const std::string source = PathFor("ten.m2v");
  ASSERT_EQ(RunFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-frames:v", "10",
                       "-aspect", "4:3", "-c:v", "mpeg2video", "-bf", "2", "file:" + source},
                      PathFor("source.log")),
            0)
      << "see " << PathFor("source.log");
  EXPECT_EQ(ExportWholeInput(mpeg2::kTVStandardPAL, source).frames, 10);
}

// A copy of a Matroska file whose container says it lasts `seconds`: the Duration
// element of its Info (ID 0x4489, an 8-byte float of milliseconds) rewritten.
std::string WithDuration(const std::string& mkv, double seconds, const std::string& copy) {
  std::ifstream in(mkv, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find("\x44\x89\x88");
  if (at == std::string::npos) return "";
  uint64_t bits = 0;
  const double milliseconds = seconds * 1000;
  std::memcpy(&bits, &milliseconds, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
  std::ofstream(copy, std::ios::binary) << bytes;
  return copy;
}

// The count an export reports as it runs, whatever it knows of its length: each pass
// named, the pictures never past the count, and the last report the real count.
TEST_F(RealInput, ProgressCountsEachPassAgainstWhatIsKnownOfItsLength) {
  const std::string shortClip = WithDuration(clip_, 1, PathFor("short.mkv"));
  const std::string longClip = WithDuration(clip_, 4, PathFor("long.mkv"));
  ASSERT_FALSE(shortClip.empty() || longClip.empty()) << "no Duration element in the clip";
  const struct {
    const char* name;
    std::string input;  // empty: the test picture
    int frames;
    uint32_t passes;
    int jobs;
    int expected;  // what the first report counts (50: the clip's two seconds at 25 fps)
    bool estimated;
  } kCases[] = {
      {"the test picture", "", 30, 1, 1, 30, false},
      {"the test picture in two passes", "", 30, 2, 1, 30, false},
      {"segments at once in two passes", "", 90, 2, 3, 90, false},
      {"a whole input", clip_, 0, 1, 1, 50, true},
      {"a whole input in two passes", clip_, 0, 2, 1, 50, true},
      {"more pictures asked than the input holds", clip_, 500, 1, 1, 50, true},
      {"fewer pictures asked than the input holds", clip_, 20, 1, 1, 20, false},
      {"a whole input in segments at once", clip_, 0, 1, 3, 50, true},
      {"an input whose container says it is shorter", shortClip, 0, 1, 1, 25, true},
      {"an input whose container says it is longer", longClip, 0, 1, 1, 100, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<mpeg2export::ExportProgress> reports;
    ExportRequest request;
    request.outputPath = PathFor("progress.m2v");
    request.inputPath = c.input;
    request.frames = c.frames;
    request.passCount = c.passes;
    request.jobs = c.jobs;
    request.progress = [&reports](const mpeg2export::ExportProgress& p) { reports.push_back(p); };
    std::ostringstream log;
    std::string error;
    mpeg2export::ExportResult result;
    ASSERT_EQ(mpeg2export::ExportStream(PluginRecord(mpeg2::kTVStandardPAL), request, log, &error,
                                        &result),
              mpeg2export::kExportDone)
        << error;
    ASSERT_FALSE(reports.empty());
    // Segments encoded at once report as they are polled, when some may have ended.
    if (c.jobs == 1) {
      EXPECT_EQ(reports.front().pictures, c.expected);
      EXPECT_EQ(reports.front().estimated, c.estimated);
    }
    for (size_t i = 0; i < reports.size(); ++i) {
      const mpeg2export::ExportProgress& p = reports[i];
      SCOPED_TRACE("report " + std::to_string(i) + ": pass " + std::to_string(p.pass) + ", " +
                   std::to_string(p.picture) + " of " + std::to_string(p.pictures));
      EXPECT_EQ(p.passes, static_cast<int>(c.passes));
      EXPECT_GE(p.pass, 1);
      EXPECT_LE(p.pass, p.passes);
      EXPECT_LE(p.picture, p.pictures);
      // The first pass has counted the pictures the second encodes.
      if (p.pass == 2) {
        EXPECT_FALSE(p.estimated);
      }
      if (i > 0) {
        EXPECT_GE(p.pass, reports[i - 1].pass);
        if (p.pass == reports[i - 1].pass) {
          EXPECT_GE(p.picture, reports[i - 1].picture);
        }
      }
      EXPECT_EQ(p.Finished(), i + 1 == reports.size());
    }
    EXPECT_EQ(reports.back().picture, result.frames);
    if (c.passes == 2 && c.jobs == 1) {
      EXPECT_EQ(reports.front().pass, 1);
    }
  }
}

// Interlaced footage made field by field: a vertical edge that moves 16 samples to
// the right with every field, in luma and in blue chroma alike, so that each line
// of a decoded picture shows which instant its field holds. The fields of the
// record's first field parity must hold the earlier instant, in every plane:
// 4:2:0 chroma lines alternate between the fields, so a shift or a chroma change
// that treats the picture as one frame mixes the two instants.
enum class Scan { kTopFirst, kBottomFirst, kProgressive };

struct FieldCase {
  const char* name;
  const char* sourceFormat;
  Scan source;       // interlaced at 29.97, or progressive at 59.94 pictures a second
  bool chroma422;    // the record's
  bool topFirst;     // the record's
  const char* said;  // the "Input:" line; none when empty
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

const FieldCase kFieldCases[] = {
    {"BottomFirstIntoTopFirst", "yuv420p", Scan::kBottomFirst, false, true,
     "input bottom field first, output top field first: fields moved by a line"},
    {"BottomFirstIntoTopFirstFourTwoTwo", "yuv420p", Scan::kBottomFirst, true, true,
     "input bottom field first, output top field first: fields moved by a line"},
    {"TopFirstFourTwoTwoIntoBottomFirst", "yuv422p", Scan::kTopFirst, false, false,
     "input top field first, output bottom field first: fields moved by a line"},
    {"SameOrderStaysInPlace", "yuv420p", Scan::kBottomFirst, false, false, ""},
    // A picture for each field: the first of each pair is shown first.
    {"ProgressiveAtTheFieldRateIsWovenTopFirst", "yuv420p", Scan::kProgressive, false, true,
     "input progressive, output interlaced top field first: two pictures woven into the fields "
     "of each frame"},
    {"ProgressiveAtTheFieldRateIsWovenBottomFirst", "yuv420p", Scan::kProgressive, false, false,
     "input progressive, output interlaced bottom field first: two pictures woven into the "
     "fields of each frame"},
};

class FieldOrderOfInput : public ExportTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldOrderOfInput, EachFieldKeepsItsInstantInLumaAndChroma) {
  const FieldCase& c = GetParam();
  constexpr int kWidth = 720, kHeight = 480, kFrames = 4, kStart = 96, kStep = 16;
  const bool progressive = c.source == Scan::kProgressive;
  const bool sourceTopFirst = c.source == Scan::kTopFirst;
  // The instant of a field: its frame's two, the first shown field the earlier; or
  // the picture's own.
  const std::string instant = progressive      ? "N"
                              : sourceTopFirst ? "(2*N+mod(Y,2))"
                                               : "(2*N+1-mod(Y,2))";
  const std::string edge = std::to_string(kStart) + "+" + std::to_string(kStep) + "*" + instant;
  const std::string source = PathFor("source.m2v");
  std::vector<std::string> make = {
      "-f",
      "lavfi",
      "-i",
      std::string("nullsrc=size=720x480:rate=") + (progressive ? "60000" : "30000") +
          "/1001,format=" + c.sourceFormat + ",geq=lum='if(lt(X," + edge +
          "),224,32)':cb='if(lt(2*X," + edge + "),200,60)':cr=128,setfield=" +
          (progressive      ? "prog"
           : sourceTopFirst ? "tff"
                            : "bff"),
      "-frames:v",
      std::to_string(progressive ? 2 * kFrames : kFrames),
      "-aspect",
      "4:3",
      "-c:v",
      "mpeg2video",
      "-q:v",
      "2"};
  if (!progressive)
    make.insert(make.end(), {"-flags", "+ildct+ilme", "-top", sourceTopFirst ? "1" : "0"});
  make.push_back("file:" + source);
  ASSERT_EQ(RunFFmpeg(make, PathFor("source.log")), 0) << "see " << PathFor("source.log");

  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.topFieldFirst = c.topFirst ? 1 : 0;
  if (c.chroma422) {
    record.profile = mpeg2::kProfile422;
    record.chromaFormat = mpeg2::kChroma422;
  }
  ExportRequest request;
  request.outputPath = PathFor("out.m2v");
  request.frames = 2;
  request.inputPath = source;
  std::ostringstream log;
  std::string error;
  ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportDone)
      << error;
  if (*c.said == '\0') {
    EXPECT_EQ(log.str().find("Input:"), std::string::npos) << log.str();
  } else {
    EXPECT_NE(log.str().find(std::string("Input: ") + c.said + "\n"), std::string::npos)
        << log.str();
  }

  const std::string raw = PathFor("decoded.yuv");
  ASSERT_EQ(RunFFmpeg({"-i", "file:" + request.outputPath, "-frames:v", "2", "-f", "rawvideo",
                       "-pix_fmt", c.chroma422 ? "yuv422p" : "yuv420p", "file:" + raw},
                      PathFor("decode.log")),
            0)
      << "see " << PathFor("decode.log");
  std::ifstream in(raw, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  const int chromaLines = c.chroma422 ? kHeight : kHeight / 2;
  const size_t frameBytes = size_t{kWidth} * kHeight + size_t{kWidth} * chromaLines;
  ASSERT_EQ(bytes.size(), 2 * frameBytes);
  // Where the edge is on a line: the samples brighter than halfway.
  const auto edgeAt = [&](size_t at, int width, int mid) {
    int n = 0;
    for (int x = 0; x < width; ++x) n += bytes[at + static_cast<size_t>(x)] > mid ? 1 : 0;
    return n;
  };
  const int firstParity = c.topFirst ? 0 : 1;
  const struct {
    const char* name;
    size_t offset;  // in a frame
    int width;
    int lines;
    int scale;  // luma samples per sample across
    int mid;
  } kPlanes[] = {{"luma", 0, kWidth, kHeight, 1, 128},
                 {"blue chroma", size_t{kWidth} * kHeight, kWidth / 2, chromaLines, 2, 130}};
  for (int frame = 0; frame < 2; ++frame) {
    for (const auto& plane : kPlanes) {
      int wrong = 0;
      std::string first;
      // The shift repeats a line at one edge of the picture: those stay out.
      for (int line = 4; line < plane.lines - 4; ++line) {
        const int expected =
            (kStart + kStep * (2 * frame + (line % 2 == firstParity ? 0 : 1))) / plane.scale;
        const int got = edgeAt(frame * frameBytes + plane.offset +
                                   static_cast<size_t>(line) * static_cast<size_t>(plane.width),
                               plane.width, plane.mid);
        if (std::abs(got - expected) > 2 && wrong++ == 0) {
          first = "line " + std::to_string(line) + ": edge at " + std::to_string(got) +
                  ", expected " + std::to_string(expected);
        }
      }
      EXPECT_EQ(wrong, 0) << plane.name << " of picture " << frame << ", first " << first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Input, FieldOrderOfInput, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Interlaced footage into progressive frames at its field rate: each field becomes a
// picture, in the order they were shown (here the bottom field first), so that the
// edge moves on in every picture instead of standing still in every other.
TEST_F(ExportTest, InterlacedFootageAtTheFieldRateGivesAPictureForEachField) {
  const std::string source = PathFor("bff.m2v");
  ASSERT_EQ(RunFFmpeg({"-f", "lavfi", "-i",
                       "nullsrc=size=720x480:rate=30000/1001,format=yuv420p,"
                       "geq=lum='if(lt(X,96+16*(2*N+1-mod(Y,2))),224,32)':cb=128:cr=128,"
                       "setfield=bff",
                       "-frames:v", "4", "-aspect", "4:3", "-c:v", "mpeg2video", "-flags",
                       "+ildct+ilme", "-top", "0", "-q:v", "2", "file:" + source},
                      PathFor("source.log")),
            0)
      << "see " << PathFor("source.log");
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.level = mpeg2::kLevelHigh;
  record.frameRateCode = mpeg2::kFrameRate5994;
  record.dropFrame = 0;
  Progressive(record);
  ExportRequest request;
  request.outputPath = PathFor("p60.m2v");
  request.inputPath = source;
  std::ostringstream log;
  std::string error;
  ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportDone)
      << error;
  EXPECT_NE(log.str().find(
                "Input: input interlaced, output progressive: deinterlaced, a picture for each "
                "field\n"),
            std::string::npos)
      << log.str();

  const std::string luma = PathFor("decoded.gray");
  ASSERT_EQ(RunFFmpeg({"-i", "file:" + request.outputPath, "-f", "rawvideo", "-pix_fmt", "gray",
                       "file:" + luma},
                      PathFor("decode.log")),
            0)
      << "see " << PathFor("decode.log");
  std::ifstream in(luma, std::ios::binary);
  const std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(in)), {});
  constexpr size_t kPicture = 720 * 480;
  ASSERT_EQ(pixels.size(), 8 * kPicture);
  for (size_t k = 0; k < 8; ++k) {
    for (size_t line : {100, 101, 240, 241}) {
      int edge = 0;
      for (size_t x = 0; x < 720; ++x) edge += pixels[k * kPicture + line * 720 + x] > 128 ? 1 : 0;
      EXPECT_NEAR(edge, 96 + 16 * static_cast<int>(k), 2) << "picture " << k << ", line " << line;
    }
  }
}

// What the conversion does to the input's timing and scan is said once, before the
// first picture is encoded: each line as the table gives it, in order, and nothing
// more.
struct SaidCase {
  const char* name;
  const char* rate;        // of the input, made by ffmpeg's test source at 720 x 480, 4:3
  bool interlaced;         // coded top field first
  uint32_t tvStandard;     // of the record
  bool progressiveRecord;  // field order None
  std::vector<std::string> said;
};

void PrintTo(const SaidCase& c, std::ostream* os) { *os << c.name; }

const SaidCase kSaidCases[] = {
    {"InterlacedIntoProgressive",
     "30000/1001",
     true,
     mpeg2::kTVStandardNTSC,
     true,
     {"input interlaced, output progressive: deinterlaced"}},
    {"ProgressiveIntoInterlaced",
     "30000/1001",
     false,
     mpeg2::kTVStandardNTSC,
     false,
     {"input progressive, output interlaced top field first: both fields of a picture from one "
      "instant"}},
    {"FasterInputDropsPictures",
     "30",
     false,
     mpeg2::kTVStandardPAL,
     true,
     {"input 30 fps, output 25 fps: pictures dropped to keep its timing"}},
    {"SlowerInputRepeatsPictures",
     "25",
     false,
     mpeg2::kTVStandardNTSC,
     true,
     {"input 25 fps, output 29.97 fps: pictures repeated to keep its timing"}},
    {"RateAndScanBothChange",
     "25",
     true,
     mpeg2::kTVStandardNTSC,
     true,
     {"input 25 fps, output 29.97 fps: pictures repeated to keep its timing",
      "input interlaced, output progressive: deinterlaced"}},
    {"FieldRateFootageIntoFewerFields",
     "60000/1001",
     false,
     mpeg2::kTVStandardPAL,
     false,
     {"input 59.94 fps, output 50 fields a second: pictures dropped to keep its timing",
      "input progressive, output interlaced top field first: two pictures woven into the fields "
      "of each frame"}},
    {"NothingToSay", "30000/1001", true, mpeg2::kTVStandardNTSC, false, {}},
};

class ConversionOfInput : public ExportTest, public ::testing::WithParamInterface<SaidCase> {};

TEST_P(ConversionOfInput, IsSaidBeforeEncoding) {
  const SaidCase& c = GetParam();
  const std::string source = PathFor("source.m2v");
  const std::string picture = std::string("testsrc2=size=720x480:rate=") + c.rate;
  std::vector<std::string> make = {"-f", "lavfi",   "-i",  picture, "-frames:v",
                                   "4",  "-aspect", "4:3", "-c:v",  "mpeg2video"};
  if (c.interlaced) make.insert(make.end(), {"-flags", "+ildct+ilme", "-top", "1"});
  make.push_back("file:" + source);
  ASSERT_EQ(RunFFmpeg(make, PathFor("source.log")), 0) << "see " << PathFor("source.log");

  MPEG2VideoSettings record = PluginRecord(c.tvStandard);
  if (c.progressiveRecord) Progressive(record);
  ExportRequest request;
  request.outputPath = PathFor("out.m2v");
  request.frames = 3;
  request.inputPath = source;
  std::ostringstream log;
  std::string atFirstPicture;
  request.progress = [&](const mpeg2export::ExportProgress&) {
    if (atFirstPicture.empty()) atFirstPicture = log.str();
  };
  std::string error;
  ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportDone)
      << error;
  std::vector<std::string> said;
  std::istringstream lines(log.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Input: ")) said.push_back(line.substr(7));
  }
  EXPECT_EQ(said, c.said) << log.str();
  for (const std::string& line : c.said) {
    EXPECT_NE(atFirstPicture.find("Input: " + line + "\n"), std::string::npos)
        << "not said before the first picture: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Input, ConversionOfInput, ::testing::ValuesIn(kSaidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An input of another shape keeps it: black bars where the frame is wider or
// taller than the picture, and the export says so before it encodes.
struct FitCase {
  const char* name;
  const char* source;  // ffmpeg's test source, its size giving the input's shape
  int32_t aspect;      // the settings' display shape
  const char* said;
  bool barsAbove;  // letterbox: rows; pillarbox: columns
  // The frame's; libavfilter pads whole chroma samples only, so odd sizes are cases.
  int width = 720;
  int height = 576;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

const FitCase kFitCases[] = {
    {"WideInputInA4By3FrameIsLetterboxed", "testsrc2=size=640x360:rate=25", mpeg2::kAspect4x3,
     "input 16:9, output 4:3: letterboxed", true},
    {"NarrowInputInA16By9FrameIsPillarboxed", "testsrc2=size=320x240:rate=25", mpeg2::kAspect16x9,
     "input 4:3, output 16:9: pillarboxed", false},
    {"OddFrameWidthIsLetterboxed", "testsrc2=size=640x360:rate=25", mpeg2::kAspect4x3,
     "input 16:9, output 4:3: letterboxed", true, 703, 576},
    {"OddFrameHeightIsPillarboxed", "testsrc2=size=320x240:rate=25", mpeg2::kAspect16x9,
     "input 4:3, output 16:9: pillarboxed", false, 720, 575},
};

class FittedInput : public ExportTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FittedInput, KeepsThePictureShapeWithBlackBars) {
  const FitCase& c = GetParam();
  const std::string source = PathFor("source.mkv");
  ASSERT_EQ(
      RunFFmpeg({"-f", "lavfi", "-i", c.source, "-frames:v", "3", "-c:v", "ffv1", "file:" + source},
                PathFor("source.log")),
      0);
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardPAL);
  record.aspectRatio = c.aspect;
  record.horizontalSize = record.displayHorizontalSize = c.width;
  record.verticalSize = record.displayVerticalSize = c.height;
  ExportRequest request;
  request.outputPath = PathFor("fitted.m2v");
  request.inputPath = source;
  std::ostringstream log;
  std::string error;
  ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportDone)
      << error;
  EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
  EXPECT_LT(log.str().find(c.said), log.str().find("Wrote")) << log.str();

  StreamFacts facts;
  ASSERT_EQ(mpeg2export::ReadStream(request.outputPath, &facts, &error), 0) << error;
  EXPECT_EQ(facts.stream.at("display_aspect_ratio"),
            c.aspect == mpeg2::kAspect4x3 ? "4:3" : "16:9");

  const std::string luma = PathFor("first.gray");
  ASSERT_EQ(RunFFmpeg({"-i", "file:" + request.outputPath, "-frames:v", "1", "-f", "rawvideo",
                       "-pix_fmt", "gray", "file:" + luma},
                      PathFor("decode.log")),
            0);
  std::ifstream in(luma, std::ios::binary);
  std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(in)), {});
  const size_t width = static_cast<size_t>(c.width);
  ASSERT_EQ(pixels.size(), width * static_cast<size_t>(c.height));
  // The mean of a row (or a column) of the decoded picture.
  const auto mean = [&](bool row, int at) {
    long sum = 0;
    const int n = row ? c.width : c.height;
    for (int i = 0; i < n; ++i) {
      const size_t x = static_cast<size_t>(row ? i : at);
      const size_t y = static_cast<size_t>(row ? at : i);
      sum += pixels[y * width + x];
    }
    return sum / n;
  };
  const int edge = c.barsAbove ? c.height - 1 : c.width - 1;
  for (int at : {2, edge - 2}) EXPECT_LT(mean(c.barsAbove, at), 24) << "a bar at " << at;
  EXPECT_GT(mean(c.barsAbove, edge / 2), 40) << "the picture in the middle";
}

INSTANTIATE_TEST_SUITE_P(Input, FittedInput, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An input that is no footage is the user's file at fault, told apart from a
// failed encode, and leaves no output behind.
TEST_F(ExportTest, UnreadableInputIsNamed) {
  const std::string text = PathFor("not-a-clip.mkv");
  { std::ofstream(text) << "no media here"; }
  const struct {
    std::string path;
    const char* says;
  } kInputs[] = {{PathFor("nonexistent.mkv"), "cannot be read: No such file or directory"},
                 {folder_.string(), "is a folder"},
                 {text, "cannot be read"}};
  for (const auto& input : kInputs) {
    SCOPED_TRACE(input.path);
    ExportRequest request;
    request.outputPath = PathFor("out.m2v");
    request.inputPath = input.path;
    std::ostringstream log;
    std::string error;
    EXPECT_EQ(mpeg2export::ExportStream(PluginRecord(mpeg2::kTVStandardPAL), request, log, &error),
              mpeg2export::kExportBadInput);
    EXPECT_NE(error.find(input.path + ": " + input.says), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(request.outputPath));
  }
}

}  // namespace

namespace {

// ffmpeg-args: the options, run through the ffmpeg program on the same clip, give a
// stream that verify passes against the same settings.
TEST_F(RealInput, FFmpegArgumentsEncodeWithTheSettings) {
  for (const uint32_t standard : {mpeg2::kTVStandardNTSC, mpeg2::kTVStandardPAL}) {
    SCOPED_TRACE(standard == mpeg2::kTVStandardPAL ? "PAL" : "NTSC");
    const MPEG2VideoSettings record = PluginRecord(standard);
    std::vector<std::string> args, notCarried, after;
    ASSERT_EQ(mpeg2export::FFmpegArguments(record, &args, &notCarried, &after), 0)
        << (notCarried.empty() ? "" : notCarried.front());
    // The defaults end the stream with a sequence_end_code, which a step after
    // ffmpeg appends.
    ASSERT_EQ(after, (std::vector<std::string>{"printf '\\000\\000\\001\\267' >> OUT.m2v"}));
    const std::string out = PathFor("ffmpeg.m2v");
    std::vector<std::string> argv = {"-i", "file:" + clip_, "-frames:v", "40"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("file:" + out);
    ASSERT_EQ(RunFFmpeg(argv, PathFor("ffmpeg.log")), 0) << "see " << PathFor("ffmpeg.log");
    std::ofstream(out, std::ios::binary | std::ios::app) << std::string("\0\0\1\xB7", 4);
    std::ostringstream table;
    std::string error;
    EXPECT_EQ(mpeg2export::VerifyStream(record, out, table, &error), 0) << error << "\n"
                                                                        << table.str();
  }
}

// What only the export's own pass over the headers writes is named, not dropped.
TEST(FFmpegArguments, SettingsTheOptionsCannotCarryAreNamed) {
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.frameRateCode = mpeg2::kFrameRate23976;
  record.dropFrame = 0;
  record.pulldown = mpeg2::kPulldown32;
  record.progressiveFrame = 1;
  record.closedGOPInterval = 2;
  record.writeSeqEndCode = 0;
  std::vector<std::string> args, notCarried, after;
  EXPECT_EQ(mpeg2export::FFmpegArguments(record, &args, &notCarried, &after), 1);
  std::string all;
  for (const std::string& n : notCarried) all += n + "\n";
  for (const char* field : {"pulldown:", "progressiveSequence:", "closedGOPInterval:"}) {
    EXPECT_NE(all.find(field), std::string::npos) << field << " in\n" << all;
  }
  EXPECT_FALSE(args.empty());
}

}  // namespace
