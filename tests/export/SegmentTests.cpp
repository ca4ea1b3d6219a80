// Parallel segments: a stream cut at GOP boundaries, encoded in pieces and joined,
// must read as one stream; and segment files written apart join into the same bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ExportFixture.h"
#include "Segments.h"
#include "mpeg2export/Export.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ExportTest;
using exporttest::PluginRecord;
using exporttest::RunFFmpeg;
using mpeg2export::BufferParameters;
using mpeg2export::CodedPictureFacts;
using mpeg2export::ExportRequest;
using mpeg2export::ExportResult;
using mpeg2export::StreamFacts;
using R = MPEG2VideoSettings;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

size_t CountSequenceEndCodes(const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < b.size(); ++i) {
    n += b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == 0xB7;
  }
  return n;
}

// ---- Cutting, time codes and the buffer across joins, without an encoder ----------

struct PlanCase {
  const char* name;
  int frames, gop, segments;
  std::vector<std::pair<int, int>> expected;  // first, frames (0: to the end)
};

const PlanCase kPlanCases[] = {
    {"EvenSplit", 60, 15, 2, {{0, 30}, {30, 0}}},
    {"LeftOverGOPsGoToTheFirstSegments", 75, 15, 3, {{0, 30}, {30, 30}, {60, 0}}},
    {"AShortLastGOPStaysInTheLastSegment", 50, 15, 2, {{0, 30}, {30, 0}}},
    {"NoMoreSegmentsThanGOPs", 20, 15, 8, {{0, 15}, {15, 0}}},
    {"AnUnknownLengthIsOneSegment", 0, 12, 4, {{0, 0}}},
};

class SegmentPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SegmentPlan, SegmentsAreWholeGOPsThatCoverTheStream) {
  const PlanCase& c = GetParam();
  const auto plan = mpeg2export::PlanSegments(c.frames, c.gop, c.segments);
  std::vector<std::pair<int, int>> got;
  for (const auto& r : plan) {
    got.emplace_back(r.first, r.frames);
    EXPECT_EQ(r.count, static_cast<int>(plan.size()));
  }
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentPlan, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimeCodeCase {
  int64_t frames;
  int fps;
  bool drop;
  int hours, minutes, seconds, pictures;
};

// Drop-frame time codes skip pictures 0 and 1 (0 to 3 at 60) of each minute but
// every tenth.
const TimeCodeCase kTimeCodes[] = {
    {0, 25, false, 0, 0, 0, 0},     {1499, 25, false, 0, 0, 59, 24}, {90000, 25, false, 1, 0, 0, 0},
    {1799, 30, true, 0, 0, 59, 29}, {1800, 30, true, 0, 1, 0, 2},    {17982, 30, true, 0, 10, 0, 0},
    {3599, 60, true, 0, 0, 59, 59}, {3600, 60, true, 0, 1, 0, 4},    {1800, 30, false, 0, 1, 0, 0},
};

// Segment files come from other machines: bytes that are not a stream end the parse
// inside their own buffer (the exact-size copy lets AddressSanitizer see one byte past).
TEST(SegmentParse, DamagedBytesAreReadWithinThemselves) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"a start code inside the picture start code before it",
       {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0, 0, 1, 0, 0, 1, 0xB7}},
      {"a sequence header cut after its code", {0, 0, 1, 0xB3}},
      {"a picture start code and nothing else", {0, 0, 1, 0}},
      {"start codes only", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto bytes = std::make_unique<uint8_t[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.get());
    const mpeg2export::CodedStream s = mpeg2export::ParseCodedStream(bytes.get(), c.bytes.size());
    for (const auto& p : s.pictures) EXPECT_LE(p.offset + p.size, c.bytes.size());
  }
}

TEST(SegmentTimeCodes, FramesAndTimeCodesConvertBothWays) {
  for (const TimeCodeCase& c : kTimeCodes) {
    SCOPED_TRACE(std::to_string(c.frames) + " at " + std::to_string(c.fps) +
                 (c.drop ? " drop" : ""));
    const uint32_t tc = mpeg2export::TimeCodeFromFrames(c.frames, c.fps, c.drop);
    EXPECT_EQ((tc >> 24) & 1, c.drop ? 1u : 0u);
    EXPECT_EQ((tc >> 19) & 0x1F, static_cast<uint32_t>(c.hours));
    EXPECT_EQ((tc >> 13) & 0x3F, static_cast<uint32_t>(c.minutes));
    EXPECT_EQ((tc >> 12) & 1, 1u);  // marker bit
    EXPECT_EQ((tc >> 6) & 0x3F, static_cast<uint32_t>(c.seconds));
    EXPECT_EQ(tc & 0x3F, static_cast<uint32_t>(c.pictures));
    EXPECT_EQ(mpeg2export::FramesFromTimeCode(tc, c.fps), c.frames);
  }
}

struct BufferCase {
  const char* name;
  std::vector<int64_t> bytes;  // per picture
  std::vector<size_t> segmentStarts;
  int segment;  // expected; -1 none
  size_t picture;
  double levelAtStart;
};

// 1 Mbit/s into a 400 000-bit buffer at 25 pictures a second: 40 000 bits a picture.
// Ten pictures of 72 000 bits leave 80 000 bits, too few for a 160 000-bit I picture
// that a full buffer would hold.
std::vector<int64_t> Drained(int64_t last) {
  std::vector<int64_t> sizes(10, 9000);
  sizes.push_back(last);
  sizes.insert(sizes.end(), 5, 2000);
  return sizes;
}

const BufferCase kBufferCases[] = {
    {"ASteadyStreamHolds", std::vector<int64_t>(30, 5000), {10, 20}, -1, 0, 0},
    {"ASegmentThatStartsBelowItsPlanBreaks", Drained(20000), {10}, 1, 10, 80000},
    {"TheSameBreakInsideTheFirstSegmentIsTheSettings", Drained(20000), {}, 0, 10, 400000},
    {"ASmallFirstPictureAfterTheJoinHolds", Drained(9000), {10}, -1, 0, 0},
};

class SegmentBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(SegmentBuffer, TheModelNamesTheSegmentWhoseStartBreaksIt) {
  const BufferCase& c = GetParam();
  BufferParameters p;
  p.bitsPerSecond = 1e6;
  p.bufferBits = 400000;
  p.framePeriod = 0.04;
  std::vector<CodedPictureFacts> pictures;
  for (int64_t b : c.bytes) pictures.push_back({b, 0xFFFF, false, false});
  const auto broken = mpeg2export::FirstBufferBreak(p, pictures, c.segmentStarts);
  EXPECT_EQ(broken.segment, c.segment);
  if (c.segment >= 0) {
    EXPECT_EQ(broken.picture, c.picture);
    if (c.segment > 0) {
      EXPECT_NEAR(broken.levelAtStart, c.levelAtStart, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentBuffer, ::testing::ValuesIn(kBufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Joined streams --------------------------------------------------------------

class SegmentExport : public ExportTest {
 protected:
  // Average PSNR of a stream to the clip it was made from, both from time 0.
  double PSNR(const std::string& name, const std::string& clip) {
    const std::string log = PathFor(name + ".psnr");
    EXPECT_EQ(RunFFmpeg({"-i", "file:" + PathFor(name), "-i", "file:" + clip, "-lavfi",
                         "[0:v]setpts=PTS-STARTPTS[a];[1:v]scale=720:576,"
                         "setpts=PTS-STARTPTS[b];[a][b]psnr",
                         "-f", "null", "-"},
                        log),
              0);
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = text.rfind("average:");
    return at == std::string::npos ? 0 : std::stod(text.substr(at + 8));
  }

  // Exports; fails the test when it fails.
  ExportResult Export(const R& record, const std::string& name, int frames, int jobs,
                      uint32_t passCount = 1, int segment = 0, int segments = 0,
                      const std::string& input = "") {
    ExportRequest request;
    request.outputPath = PathFor(name);
    request.frames = frames;
    request.jobs = jobs;
    request.passCount = passCount;
    request.segment = segment;
    request.segments = segments;
    request.inputPath = input;
    request.threads = 1;
    std::ostringstream log;
    std::string error;
    ExportResult result;
    EXPECT_EQ(mpeg2export::ExportStream(record, request, log, &error, &result), 0) << error;
    return result;
  }

  StreamFacts Read(const std::string& name) {
    StreamFacts facts;
    std::string error;
    EXPECT_EQ(mpeg2export::ReadStream(PathFor(name), &facts, &error), 0) << error;
    return facts;
  }

  // Joins `parts` into `name`; returns the export code.
  int Join(const std::vector<std::string>& parts, const std::string& name, std::string* error) {
    std::vector<std::string> paths;
    for (const std::string& p : parts) paths.push_back(PathFor(p));
    return mpeg2export::JoinSegments(paths, PathFor(name), -1, error);
  }

  // Segment files 1/K to K/K of the same export.
  std::vector<std::string> Segments(const R& record, int frames, int k) {
    std::vector<std::string> names;
    for (int i = 1; i <= k; ++i) {
      names.push_back("part-" + std::to_string(i) + ".m2v");
      Export(record, names.back(), frames, 1, 1, i, k);
    }
    return names;
  }
};

struct JoinCase {
  const char* name;
  uint32_t tvStandard;
  std::function<void(R&)> edit;
  const char* file;
  uint32_t passCount;
};

const JoinCase kJoinCases[] = {
    {"OpenGOPs", mpeg2::kTVStandardNTSC, [](R&) {}, "open.m2v", 1},
    {"EveryOtherGOPClosed", mpeg2::kTVStandardPAL, [](R& r) { r.closedGOPInterval = 2; },
     "closed.m2v", 1},
    {"TwoPassVBR", mpeg2::kTVStandardPAL, [](R&) {}, "twopass.m2v", 2},
    {"ProgramStream", mpeg2::kTVStandardPAL, [](R&) {}, "program.mpg", 1},
    {"FilmWithPulldown", mpeg2::kTVStandardNTSC,
     [](R& r) {
       r.frameRateCode = mpeg2::kFrameRate23976;
       r.pulldown = mpeg2::kPulldown23;
       r.progressiveSequence = 0;
       r.progressiveFrame = 1;
       // Progressive frames are coded as a progressive sequence, at a rate without
       // drop-frame time code.
       r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
       r.dropFrame = 0;
     },
     "film.m2v", 1},
    // Each picture's vbv_delay written across the joins as one constant-rate stream.
    {"ConstantRate", mpeg2::kTVStandardPAL,
     [](R& r) {
       r.constantBitRate = 1;
       r.forceVBVDelay = 0;  // as the plug-in sets it for CBR
     },
     "cbr.m2v", 1},
};

class JoinedStream : public SegmentExport, public ::testing::WithParamInterface<JoinCase> {};

// Every header of the sequence level, as trace_headers reads it.
std::map<std::string, std::vector<int64_t>> SequenceHeaders(const StreamFacts& f) {
  std::map<std::string, std::vector<int64_t>> out;
  for (const auto& [key, values] : f.headers) {
    if (key.rfind("Sequence", 0) == 0) out[key] = values;
  }
  return out;
}

TEST_P(JoinedStream, ReadsAsOneStreamAndVerifies) {
  const JoinCase& c = GetParam();
  R record = PluginRecord(c.tvStandard);
  c.edit(record);
  record.writeSeqEndCode = 1;
  const int frames = 5 * record.nFrames;
  const ExportResult joined = Export(record, c.file, frames, 3, c.passCount);
  EXPECT_EQ(joined.segments, 3);
  EXPECT_EQ(joined.frames, frames);
  const StreamFacts f = Read(c.file);

  // The GOPs' time codes are the single run's, and without pulldown count the
  // pictures before them, across every join.
  Export(record, std::string("single-") + c.file, frames, 1, c.passCount);
  const StreamFacts single = Read(std::string("single-") + c.file);
  const auto& timeCodes = f.Values("Group of Pictures Header", "time_code");
  ASSERT_EQ(timeCodes.size(), f.picturesPerGOP.size());
  EXPECT_EQ(timeCodes, single.Values("Group of Pictures Header", "time_code"));
  const int fps = c.tvStandard == mpeg2::kTVStandardPAL ? 25 : 30;
  int64_t before = 0;
  for (size_t g = 0; g < timeCodes.size() && record.pulldown == 0; ++g) {
    EXPECT_EQ(mpeg2export::FramesFromTimeCode(static_cast<uint32_t>(timeCodes[g]), fps), before)
        << "GOP " << g;
    before += f.picturesPerGOP[g];
  }
  // Each GOP's temporal references are 0 to its count less one.
  const auto& references = f.Values("Picture Header", "temporal_reference");
  size_t next = 0;
  for (int count : f.picturesPerGOP) {
    std::set<int64_t> seen(
        references.begin() + static_cast<long>(next),
        references.begin() + static_cast<long>(next + static_cast<size_t>(count)));
    EXPECT_EQ(seen.size(), static_cast<size_t>(count));
    EXPECT_EQ(*seen.rbegin(), count - 1);
    next += static_cast<size_t>(count);
  }
  EXPECT_EQ(f.segmentStartGOPs, (std::vector<int>{2, 4}));
  const std::vector<uint8_t> bytes = ReadBytes(PathFor(c.file));
  EXPECT_EQ(CountSequenceEndCodes(bytes), 1u);

  // The sequence headers are the single run's, one set per GOP.
  EXPECT_EQ(SequenceHeaders(f), SequenceHeaders(single));

  std::ostringstream table;
  std::string error;
  mpeg2export::VerifyReport report;
  EXPECT_EQ(mpeg2export::VerifyFacts(record, f, table, &error, &report), 0) << error << "\n"
                                                                            << table.str();
}

INSTANTIATE_TEST_SUITE_P(Segments, JoinedStream, ::testing::ValuesIn(kJoinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each segment's header pass writes the pulldown time codes from the picture's place
// in the whole export, so the join must not move them on again.
TEST_F(SegmentExport, FilmAt32PulldownKeepsCountingShownFramesAcrossFourSegments) {
  R record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.frameRateCode = mpeg2::kFrameRate23976;
  record.pulldown = mpeg2::kPulldown32;
  record.progressiveSequence = 0;
  record.progressiveFrame = 1;
  record.framePredDCT423 = record.framePredDCT424 = record.framePredDCT425 = 1;
  record.dropFrame = 0;
  const int frames = 4 * record.nFrames;
  EXPECT_EQ(Export(record, "film.m2v", frames, 4).segments, 4);
  const StreamFacts f = Read("film.m2v");
  const auto& timeCodes = f.Values("Group of Pictures Header", "time_code");
  ASSERT_EQ(timeCodes.size(), f.picturesPerGOP.size());
  ASSERT_EQ(timeCodes.size(), 4u);
  // 3:2 shows film frames as 3, 2, 3, 2... fields: F frames fill ceil(5F / 2) fields,
  // counted at the 30 frames per second they are shown at.
  int64_t film = 0;
  for (size_t g = 0; g < timeCodes.size(); ++g) {
    EXPECT_EQ(mpeg2export::FramesFromTimeCode(static_cast<uint32_t>(timeCodes[g]), 30),
              (5 * film + 1) / 2 / 2)
        << "GOP " << g;
    film += f.picturesPerGOP[g];
  }
  std::ostringstream table;
  std::string error;
  mpeg2export::VerifyReport report;
  EXPECT_EQ(mpeg2export::VerifyFacts(record, f, table, &error, &report), 0) << error << "\n"
                                                                            << table.str();
}

// With K 1 this is --jobs 1, one encoder, against the segment path's own join.
TEST_F(SegmentExport, SegmentFilesJoinIntoTheBytesOfTheParallelExport) {
  const R pal = PluginRecord(mpeg2::kTVStandardPAL);
  R film = PluginRecord(mpeg2::kTVStandardNTSC);
  kJoinCases[4].edit(film);  // time codes at the rate the fields are shown at
  // join paces the segments as one stream, as the export does.
  R cbr = pal;
  cbr.constantBitRate = 1;
  cbr.forceVBVDelay = 0;  // as the plug-in sets it for CBR
  for (const auto& [name, record] :
       {std::pair{"PAL", pal}, {"film", film}, {"constant rate", cbr}}) {
    const int frames = 4 * record.nFrames + 5;  // a short last GOP
    for (int k : {1, 3}) {
      SCOPED_TRACE(std::string(name) + ", K " + std::to_string(k));
      // join cannot encode again a segment whose start breaks the buffer.
      ASSERT_EQ(Export(record, "jobs.m2v", frames, k).encodedAgain, 0);
      std::string error;
      ASSERT_EQ(Join(Segments(record, frames, k), "joined.m2v", &error), 0) << error;
      EXPECT_EQ(ReadBytes(PathFor("joined.m2v")), ReadBytes(PathFor("jobs.m2v")));
    }
  }
}

// Segments past the machine's cores wait for an encoder to come free; the stream is
// the one their files join into.
TEST_F(SegmentExport, MoreSegmentsThanCoresGiveTheSameStream) {
  const R pal = PluginRecord(mpeg2::kTVStandardPAL);
  const int k = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 2;
  const int frames = k * pal.nFrames;
  const ExportResult jobs = Export(pal, "jobs.m2v", frames, k);
  ASSERT_EQ(jobs.segments, k);
  ASSERT_EQ(jobs.encodedAgain, 0);
  std::string error;
  ASSERT_EQ(Join(Segments(pal, frames, k), "joined.m2v", &error), 0) << error;
  EXPECT_EQ(ReadBytes(PathFor("joined.m2v")), ReadBytes(PathFor("jobs.m2v")));
}

// join to .mpg: the joined video in a program stream, its pictures the .m2v join's
// bytes, and no audio. ffmpeg's framecrc lists each packet's decode and show times,
// size and checksum: the same as the parallel export's own .mpg, but for film with
// pulldown, whose pictures the export stamps evenly at the film's rate and join at
// the fields each is shown for.
TEST_F(SegmentExport, SegmentFilesJoinIntoAProgramStreamOfTheirVideo) {
  const R pal = PluginRecord(mpeg2::kTVStandardPAL);
  R film = PluginRecord(mpeg2::kTVStandardNTSC);
  kJoinCases[4].edit(film);  // pictures shown for three fields or two
  // Paced by join: zero bytes between pictures. The muxer writes no time on a few of the
  // export's own packets, so for it only the bytes are compared.
  R cbr = pal;
  cbr.constantBitRate = 1;
  cbr.forceVBVDelay = 0;
  const struct {
    const char* name;
    R record;
    bool exportsTimes;  // the export's .mpg has the same times
  } kCases[] = {{"PAL", pal, true}, {"film", film, false}, {"constant rate", cbr, false}};
  for (const auto& [name, record, exportsTimes] : kCases) {
    SCOPED_TRACE(name);
    const int frames = 3 * record.nFrames + 5;
    ASSERT_EQ(Export(record, "jobs.mpg", frames, 3).encodedAgain, 0);
    const std::vector<std::string> parts = Segments(record, frames, 3);
    std::string error;
    ASSERT_EQ(Join(parts, "joined.mpg", &error), 0) << error;
    ASSERT_EQ(Join(parts, "joined.m2v", &error), 0) << error;

    StreamFacts facts;
    ASSERT_EQ(mpeg2export::ReadStream(PathFor("joined.mpg"), &facts, &error), 0) << error;
    EXPECT_NE(facts.stream.at("format_name").find("mpeg"), std::string::npos);
    EXPECT_TRUE(facts.audio.empty());
    std::ostringstream table;
    mpeg2export::VerifyReport report;
    EXPECT_EQ(mpeg2export::VerifyFacts(record, facts, table, &error, &report), 0) << error << "\n"
                                                                                  << table.str();

    const auto packets = [&](const std::string& stream, bool withTimes) {
      const std::string list = PathFor(stream + ".crc");
      EXPECT_EQ(RunFFmpeg({"-i", "file:" + PathFor(stream), "-map", "0:v", "-c", "copy", "-f",
                           "framecrc", "file:" + list},
                          PathFor("ffmpeg.log")),
                0);
      std::ifstream in(list);
      std::string text, line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // stream, dts, pts, duration, size, checksum...
        size_t from = 0;
        for (int comma = 0; !withTimes && comma < 4; ++comma) from = line.find(',', from) + 1;
        text += line.substr(from) + "\n";
      }
      return text;
    };
    const std::string joined = packets("joined.mpg", exportsTimes);
    EXPECT_FALSE(joined.empty());
    EXPECT_EQ(joined, packets("jobs.mpg", exportsTimes));
    ASSERT_EQ(RunFFmpeg({"-i", "file:" + PathFor("joined.mpg"), "-c", "copy", "-f", "mpeg2video",
                         "file:" + PathFor("video.m2v")},
                        PathFor("ffmpeg.log")),
              0);
    EXPECT_EQ(ReadBytes(PathFor("video.m2v")), ReadBytes(PathFor("joined.m2v")));
  }
}

TEST_F(SegmentExport, SegmentsPastTheLastGOPAreEmptyAndJoinSkipsThem) {
  const R record = PluginRecord(mpeg2::kTVStandardPAL);
  const int frames = 2 * record.nFrames;
  const std::vector<std::string> parts = Segments(record, frames, 4);
  EXPECT_TRUE(fs::is_empty(PathFor(parts[2])));
  EXPECT_TRUE(fs::is_empty(PathFor(parts[3])));
  std::string error;
  ASSERT_EQ(Join(parts, "joined.m2v", &error), 0) << error;
  Export(record, "jobs.m2v", frames, 4);
  EXPECT_EQ(ReadBytes(PathFor("joined.m2v")), ReadBytes(PathFor("jobs.m2v")));
}

TEST_F(SegmentExport, JoinRefusesFilesThatDoNotMakeOneStream) {
  const R pal = PluginRecord(mpeg2::kTVStandardPAL);
  R otherRate = pal;
  otherRate.maxBitRate = 7000000;
  const int frames = 3 * pal.nFrames;
  const std::vector<std::string> parts = Segments(pal, frames, 3);
  Export(otherRate, "other-2.m2v", frames, 1, 1, 2, 3);
  WriteBytes(PathFor("notes.m2v"), {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'});
  const struct {
    const char* what;
    std::vector<std::string> files;
    const char* says;
  } cases[] = {
      {"out of order", {parts[1], parts[0], parts[2]}, "the first file must be segment 1"},
      {"a segment twice", {parts[0], parts[0], parts[2]}, "is not a later segment"},
      {"a segment missing", {parts[0], parts[2]}, "time code"},
      {"other settings", {parts[0], "other-2.m2v", parts[2]}, "sequence header differs"},
      {"not a stream", {parts[0], "notes.m2v"}, "holds no MPEG-2 video"},
      {"a missing file", {parts[0], "nowhere.m2v"}, "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(Join(c.files, "joined.m2v", &error), mpeg2export::kExportFailed);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(PathFor("joined.m2v")));
  }
}

// Without its marks a joined stream of open GOPs has closed GOPs the settings do not
// ask for, and verify says so.
TEST_F(SegmentExport, VerifyCountsOnlyMarkedSegmentStartsAsTheExportsOwn) {
  const R record = PluginRecord(mpeg2::kTVStandardPAL);
  Export(record, "joined.m2v", 4 * record.nFrames, 2);
  std::vector<uint8_t> bytes = ReadBytes(PathFor("joined.m2v"));
  std::vector<uint8_t> marker = {0, 0, 1, 0xB2};
  marker.insert(marker.end(), mpeg2export::kSegmentStartMarker.begin(),
                mpeg2export::kSegmentStartMarker.end());
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  bytes.erase(at, at + static_cast<long>(marker.size()));
  WriteBytes(PathFor("unmarked.m2v"), bytes);

  for (const auto& [name, passes] : {std::pair{"joined.m2v", true}, {"unmarked.m2v", false}}) {
    std::ostringstream table;
    std::string error;
    mpeg2export::VerifyReport report;
    EXPECT_EQ(mpeg2export::VerifyStream(record, PathFor(name), table, &error, &report),
              passes ? 0 : 1)
        << name << "\n"
        << table.str();
    const auto closed = std::find_if(report.carries.begin(), report.carries.end(),
                                     [](const auto& l) { return l.name == "closedGOPInterval"; });
    ASSERT_NE(closed, report.carries.end());
    EXPECT_EQ(closed->outcome, passes ? mpeg2export::Outcome::kPass : mpeg2export::Outcome::kFail)
        << name << ": " << closed->detail;
  }
}

// Segments waiting for their turn take no room in memory and no name in the folder:
// while the export runs, and after it finishes or is cancelled, the folder holds the
// stream alone, or nothing.
TEST_F(SegmentExport, WaitingSegmentsLeaveNoFileBesideTheStream) {
  const struct {
    const char* name;
    int cancelAfter;  // pictures asked for before the export is cancelled; 0: never
    std::vector<std::string> left;
  } kCases[] = {{"finished", 0, {"joined.m2v"}}, {"cancelled", 60, {}}};
  const R record = PluginRecord(mpeg2::kTVStandardPAL);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ExportRequest request;
    request.outputPath = PathFor("joined.m2v");
    request.frames = 8 * record.nFrames;
    request.jobs = 4;
    request.threads = 1;
    std::atomic<int> asked{0};
    std::atomic<size_t> mostFiles{0};
    request.cancelled = [&] {
      size_t files = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
      if (files > mostFiles) mostFiles = files;
      return c.cancelAfter > 0 && ++asked > c.cancelAfter;
    };
    std::ostringstream log;
    std::string error;
    const int done = mpeg2export::ExportStream(record, request, log, &error);
    EXPECT_EQ(done, c.cancelAfter > 0 ? mpeg2export::kExportFailed : mpeg2export::kExportDone)
        << error;
    EXPECT_EQ(mostFiles.load(), 1u) << "files in the folder while encoding";
    EXPECT_EQ(FilesInFolder(), c.left);
  }
}

// At 1080 lines and 8 Mbit/s the test picture leaves the buffer low at every join,
// lower than each segment's encoder plans its first I picture for.
TEST_F(SegmentExport, ASegmentWhoseStartBreaksTheBufferIsEncodedAgainUntilItHolds) {
  R record = PluginRecord(mpeg2::kTVStandardPAL);
  record.level = mpeg2::kLevelHigh;
  record.horizontalSize = record.displayHorizontalSize = 1920;
  record.verticalSize = record.displayVerticalSize = 1080;
  const ExportResult joined = Export(record, "hd.m2v", 4 * record.nFrames, 4);
  EXPECT_GT(joined.encodedAgain, 0);
  EXPECT_EQ(joined.frames, 4 * record.nFrames);
  std::ostringstream table;
  std::string error;
  mpeg2export::VerifyReport report;
  EXPECT_EQ(mpeg2export::VerifyStream(record, PathFor("hd.m2v"), table, &error, &report), 0)
      << error << "\n"
      << table.str();
}

TEST_F(SegmentExport, AnInputInSegmentsGivesEveryPictureOnce) {
  const std::string clip = PathFor("clip.mkv");
  ASSERT_EQ(RunFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2.4", "-c:v",
                       "mpeg4", "-q:v", "4", "file:" + clip},
                      PathFor("clip.log")),
            0);
  const R record = PluginRecord(mpeg2::kTVStandardPAL);
  const ExportResult single = Export(record, "single.m2v", 0, 1, 1, 0, 0, clip);
  const ExportResult joined = Export(record, "jobs.m2v", 0, 3, 1, 0, 0, clip);
  EXPECT_EQ(joined.segments, 3);
  EXPECT_EQ(joined.frames, single.frames);
  std::vector<std::string> parts;
  for (int i = 1; i <= 3; ++i) {
    parts.push_back("part-" + std::to_string(i) + ".m2v");
    Export(record, parts.back(), 0, 1, 1, i, 3, clip);
  }
  std::string error;
  ASSERT_EQ(Join(parts, "joined.m2v", &error), 0) << error;
  EXPECT_EQ(ReadBytes(PathFor("joined.m2v")), ReadBytes(PathFor("jobs.m2v")));
  std::ostringstream table;
  EXPECT_EQ(mpeg2export::VerifyStream(record, PathFor("jobs.m2v"), table, &error), 0)
      << error << "\n"
      << table.str();
  // A picture out of place costs far more than coding in pieces does.
  EXPECT_GT(PSNR("jobs.m2v", clip), PSNR("single.m2v", clip) - 0.5);
}

// The audio goes into a program stream as the joined pictures are written: the same
// audio as the single run's, to the byte.
TEST_F(SegmentExport, AProgramStreamInSegmentsCarriesTheInputsAudio) {
  const std::string clip = PathFor("tone.mkv");
  ASSERT_EQ(RunFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=48000", "-t", "2.4", "-c:v", "mpeg4", "-q:v",
                       "4", "-c:a", "pcm_s16le", "file:" + clip},
                      PathFor("tone.log")),
            0);
  const R record = PluginRecord(mpeg2::kTVStandardPAL);
  Export(record, "single.mpg", 0, 1, 1, 0, 0, clip);
  EXPECT_EQ(Export(record, "jobs.mpg", 0, 3, 1, 0, 0, clip).segments, 3);
  for (const char* name : {"single", "jobs"}) {
    ASSERT_EQ(RunFFmpeg({"-i", "file:" + PathFor(std::string(name) + ".mpg"), "-map", "0:a", "-c",
                         "copy", "-f", "mp2", "file:" + PathFor(std::string(name) + ".mp2")},
                        PathFor(std::string(name) + ".log")),
              0);
  }
  const std::vector<uint8_t> audio = ReadBytes(PathFor("single.mp2"));
  EXPECT_GT(audio.size(), 40000u);  // 2.4 s at 224 kbit/s: about 67 000 bytes
  EXPECT_EQ(ReadBytes(PathFor("jobs.mp2")), audio);
}

}  // namespace
