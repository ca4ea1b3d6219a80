// End-to-end export: a record from the plug-in drives libavcodec's mpeg2video
// encoder, and an independent parser (ffprobe, trace_headers) reads the stream back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ExportFixture.h"
#include "host/IVProperty.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2export/Export.h"
#include "support/HostEnvironment.h"

namespace {

using exporttest::ExportTest;
using exporttest::PluginRecord;
using mpeg2export::Carriage;
using mpeg2export::CheckLine;
using mpeg2export::ExportRequest;
using mpeg2export::StreamFacts;

constexpr const char* kSequenceHeader = "Sequence Header";
constexpr const char* kSequenceExtension = "Sequence Extension";
constexpr const char* kDisplayExtension = "Sequence Display Extension";
constexpr const char* kGOPHeader = "Group of Pictures Header";
constexpr const char* kPictureExtension = "Picture Coding Extension";

// One header field that every occurrence in the stream must hold.
struct HeaderFact {
  const char* section;
  const char* field;
  int64_t value;
};

struct StreamCase {
  const char* name;
  uint32_t tvStandard;
  std::function<void(MPEG2VideoSettings&)> edit;
  const char* file;
  int frames;
  std::vector<HeaderFact> headers;
  std::function<void(const StreamFacts&)> more;  // checks that are not one header field
};

// Test names stand for the cases in failure messages.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

void NoEdit(MPEG2VideoSettings&) {}

void ExpectEveryValue(const StreamFacts& facts, const HeaderFact& fact) {
  const std::vector<int64_t>& values = facts.Values(fact.section, fact.field);
  ASSERT_FALSE(values.empty()) << fact.section << "/" << fact.field << " is absent";
  for (int64_t v : values) EXPECT_EQ(v, fact.value) << fact.section << "/" << fact.field;
}

const StreamCase kStreamCases[] = {
    {"NtscDefaults",
     mpeg2::kTVStandardNTSC,
     NoEdit,
     "ntsc.m2v",
     24,
     {{kSequenceHeader, "horizontal_size_value", 720},
      {kSequenceHeader, "vertical_size_value", 480},
      {kSequenceHeader, "frame_rate_code", mpeg2::kFrameRate2997},
      {kSequenceExtension, "profile_and_level_indication", 0x48},
      {kSequenceExtension, "progressive_sequence", 0},
      {kPictureExtension, "top_field_first", 1}},
     [](const StreamFacts& f) {
       EXPECT_EQ(f.stream.at("width"), "720");
       EXPECT_EQ(f.stream.at("field_order"), "tt");
     }},
    {"PalDefaults",
     mpeg2::kTVStandardPAL,
     NoEdit,
     "pal.mpg",
     24,
     {{kSequenceHeader, "horizontal_size_value", 720},
      {kSequenceHeader, "vertical_size_value", 576},
      {kSequenceHeader, "frame_rate_code", mpeg2::kFrameRate25},
      {kSequenceExtension, "profile_and_level_indication", 0x48}},
     [](const StreamFacts& f) { EXPECT_EQ(f.stream.at("height"), "576"); }},
    {"MainLevelConstantBitrate",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.constantBitRate = 1;
       r.bitRate = 5000000.0;
       r.forceVBVDelay = 0;
     },
     "cbr.m2v",
     24,
     // 5 Mbit/s in units of 400 bit/s; 112 x 16 384 bits of VBV buffer.
     {{kSequenceHeader, "bit_rate_value", 12500},
      {kSequenceExtension, "bit_rate_extension", 0},
      {kSequenceHeader, "vbv_buffer_size_value", 112}},
     [](const StreamFacts& f) {
       // A CBR stream states how long each picture waits in the buffer.
       for (int64_t delay : f.Values("Picture Header", "vbv_delay")) EXPECT_NE(delay, 0xFFFF);
     }},
    // The plug-in's only choice: libavcodec would state the delays of a CBR stream,
    // the export writes 0xFFFF over them.
    {"ForcedVBVDelayUnderConstantBitrate",
     mpeg2::kTVStandardPAL,
     [](MPEG2VideoSettings& r) {
       r.constantBitRate = 1;
       r.bitRate = 5000000.0;
       r.forceVBVDelay = 1;
     },
     "forced.mpg",
     24,
     {{"Picture Header", "vbv_delay", 0xFFFF}},
     nullptr},
    // A buffer that takes longer than 0xFFFF ticks to fill gets 0xFFFF from
    // libavcodec; the export states every picture's delay at the constant rate.
    {"ConstantBitrateWithALargeBufferStatesItsDelays",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.constantBitRate = 1;
       r.bitRate = 2000000.0;
       r.forceVBVDelay = 0;
     },
     "cbr-large.m2v",
     30,
     {{kSequenceHeader, "vbv_buffer_size_value", 112}},
     [](const StreamFacts& f) {
       for (int64_t delay : f.Values("Picture Header", "vbv_delay")) EXPECT_NE(delay, 0xFFFF);
       const std::vector<CheckLine> lines = mpeg2export::CheckConformance(f, nullptr);
       const auto delays = std::find_if(lines.begin(), lines.end(),
                                        [](const CheckLine& l) { return l.name == "vbv_delay"; });
       ASSERT_NE(delays, lines.end());
       EXPECT_EQ(delays->outcome, mpeg2export::Outcome::kPass) << delays->detail;
     }},
    {"VariableBitrateSignalsItsMaximum",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.constantBitRate = 0;
       r.avgBitRate = 4000000.0;
       r.maxBitRate = 7000000.0;
     },
     "vbr.m2v",
     24,
     {{kSequenceHeader, "bit_rate_value", 17500}},
     [](const StreamFacts& f) {
       for (int64_t delay : f.Values("Picture Header", "vbv_delay")) EXPECT_EQ(delay, 0xFFFF);
     }},
    {"MainProfileHighLevel720p5994",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.level = mpeg2::kLevelHigh;
       r.horizontalSize = 1280;
       r.verticalSize = 720;
       r.frameRateCode = mpeg2::kFrameRate5994;
       r.dropFrame = 0;
       r.progressiveSequence = r.progressiveFrame = 1;
       r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
       r.aspectRatio = mpeg2::kAspect16x9;
       r.displayHorizontalSize = 1280;
       r.displayVerticalSize = 720;
       r.colorPrimaries = r.transferCharacteristics = r.matrixCoefficients = 1;
       r.bitRate = r.maxBitRate = 20000000.0;
     },
     "hd.m2v",
     24,
     {{kSequenceHeader, "horizontal_size_value", 1280},
      {kSequenceHeader, "vertical_size_value", 720},
      {kSequenceHeader, "frame_rate_code", mpeg2::kFrameRate5994},
      {kSequenceExtension, "profile_and_level_indication", 0x44},
      {kSequenceExtension, "progressive_sequence", 1},
      {kPictureExtension, "progressive_frame", 1}},
     [](const StreamFacts& f) { EXPECT_EQ(f.stream.at("field_order"), "progressive"); }},
    {"Profile422UsesTheEscapedIndication",
     mpeg2::kTVStandardPAL,
     [](MPEG2VideoSettings& r) {
       r.profile = mpeg2::kProfile422;
       r.chromaFormat = mpeg2::kChroma422;
       r.bitRate = r.maxBitRate = 30000000.0;
     },
     "422.m2v",
     16,
     {{kSequenceExtension, "profile_and_level_indication", 0x85},
      {kSequenceExtension, "chroma_format", mpeg2::kChroma422}},
     [](const StreamFacts& f) { EXPECT_EQ(f.stream.at("pix_fmt"), "yuv422p"); }},
    {"SimpleProfileHasNoBPictures",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.profile = mpeg2::kProfileSimple;
       r.mFrames = 1;
     },
     "simple.m2v",
     24,
     {{kSequenceExtension, "profile_and_level_indication", 0x58}},
     [](const StreamFacts& f) { EXPECT_EQ(f.pictureTypes.find('B'), std::string::npos); }},
    {"MOneWithNTwelve",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.mFrames = 1;
       r.nFrames = 12;
     },
     "m1.m2v",
     30,
     {},
     [](const StreamFacts& f) {
       EXPECT_EQ(f.picturesPerGOP, (std::vector<int>{12, 12, 6}));
       EXPECT_EQ(f.pictureTypes.find('B'), std::string::npos);
     }},
    {"MFiveWithNFifteen",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.mFrames = 5;
       r.nFrames = 15;
     },
     "m5.m2v",
     32,
     {},
     [](const StreamFacts& f) {
       EXPECT_EQ(f.picturesPerGOP, (std::vector<int>{15, 15, 2}));
       // Four B-pictures between anchors, in display order.
       EXPECT_EQ(f.pictureTypes.substr(0, 11), "IBBBBPBBBBP");
     }},
    {"ClosedGOPEveryGOP",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) { r.closedGOPInterval = 1; },
     "closed.m2v",
     40,
     {{kGOPHeader, "closed_gop", 1}},
     [](const StreamFacts& f) {
       EXPECT_EQ(f.picturesPerGOP, (std::vector<int>{15, 15, 10}));
     }},
    {"OpenGOPsAfterTheFirst",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) { r.closedGOPInterval = 0; },
     "open.m2v",
     40,
     {},
     [](const StreamFacts& f) {
       EXPECT_EQ(f.Values(kGOPHeader, "closed_gop"), (std::vector<int64_t>{1, 0, 0}));
     }},
    {"SixteenByNine",
     mpeg2::kTVStandardPAL,
     [](MPEG2VideoSettings& r) { r.aspectRatio = mpeg2::kAspect16x9; },
     "wide.m2v",
     16,
     {{kSequenceHeader, "aspect_ratio_information", mpeg2::kAspect16x9}},
     [](const StreamFacts& f) { EXPECT_EQ(f.stream.at("display_aspect_ratio"), "16:9"); }},
    {"WriteSDEOffLeavesTheExtensionOut",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) { r.writeSDE = 0; },
     "nosde.m2v",
     16,
     {},
     [](const StreamFacts& f) { EXPECT_FALSE(f.HasSection(kDisplayExtension)); }},
    {"WriteSDEOnCarriesColourCodesAndDisplaySize",
     mpeg2::kTVStandardPAL,
     [](MPEG2VideoSettings& r) {
       r.writeSDE = 1;
       r.videoFormat = 1;
       r.colorPrimaries = 5;
       r.transferCharacteristics = 8;
       r.matrixCoefficients = 4;
       r.displayHorizontalSize = 704;
       r.displayVerticalSize = 540;
     },
     "sde.m2v",
     16,
     {{kDisplayExtension, "video_format", 1},
      {kDisplayExtension, "colour_primaries", 5},
      {kDisplayExtension, "transfer_characteristics", 8},
      {kDisplayExtension, "matrix_coefficients", 4},
      {kDisplayExtension, "display_horizontal_size", 704},
      {kDisplayExtension, "display_vertical_size", 540}},
     nullptr},
    {"IntraDCPrecisionTenBits",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) { r.intraDCPrecision = 2; },
     "dc10.m2v",
     16,
     {{kPictureExtension, "intra_dc_precision", 2}},
     nullptr},
    {"BottomFieldFirst",
     mpeg2::kTVStandardPAL,
     [](MPEG2VideoSettings& r) { r.topFieldFirst = 0; },
     "bff.m2v",
     16,
     {{kPictureExtension, "top_field_first", 0}},
     [](const StreamFacts& f) { EXPECT_EQ(f.stream.at("field_order"), "bb"); }},
    {"DropFrameTimeCodeAt2997",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) { r.dropFrame = 1; },
     "df.m2v",
     16,
     {},
     [](const StreamFacts& f) {
       for (int64_t tc : f.Values(kGOPHeader, "time_code")) EXPECT_EQ((tc >> 24) & 1, 1);
     }},
    // libavcodec writes the 16:9 code for square pixels in a 16:9 frame.
    {"SquarePixelsAt720pAreCodeOne",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.level = mpeg2::kLevelHigh;
       r.horizontalSize = r.displayHorizontalSize = 1280;
       r.verticalSize = r.displayVerticalSize = 720;
       r.frameRateCode = mpeg2::kFrameRate5994;
       r.dropFrame = 0;
       r.progressiveSequence = r.progressiveFrame = 1;
       r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
       r.aspectRatio = mpeg2::kAspectSquare;
     },
     "square.m2v",
     8,
     {{kSequenceHeader, "aspect_ratio_information", mpeg2::kAspectSquare}},
     nullptr},
    // libavcodec closes every GOP of an intra-only stream.
    {"IntraOnlyGOPsStayOpenAfterTheFirst",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.nFrames = r.mFrames = 1;
       r.closedGOPInterval = 0;
     },
     "intra.m2v",
     5,
     {},
     [](const StreamFacts& f) {
       EXPECT_EQ(f.Values(kGOPHeader, "closed_gop"), (std::vector<int64_t>{1, 0, 0, 0, 0}));
     }},
    {"SVCDScanInformationInEveryPicture",
     mpeg2::kTVStandardPAL,
     [](MPEG2VideoSettings& r) {
       r.horizontalSize = r.displayHorizontalSize = 480;
       r.embedSVCDUserBlocks = 1;
     },
     "svcd.m2v",
     10,
     {},
     [](const StreamFacts& f) {
       const std::vector<int64_t>& tags = f.Values("User Data", "user_data[0]");
       EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x10), 10);
     }},
    // 2:3 pulldown shows 15 film frames in 37 fields: the second GOP starts 18 frames
    // in, the third (30 film frames, 75 fields) 37 frames in.
    {"PulldownTimeCodesCountShownFrames",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.frameRateCode = mpeg2::kFrameRate23976;
       r.dropFrame = 0;
       r.pulldown = mpeg2::kPulldown23;
       r.progressiveSequence = 0;
       r.progressiveFrame = 1;
       r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
       r.closedGOPInterval = 1;
     },
     "film.m2v",
     32,
     {{kSequenceHeader, "frame_rate_code", mpeg2::kFrameRate2997}},
     [](const StreamFacts& f) {
       std::vector<int64_t> frames;
       for (int64_t tc : f.Values(kGOPHeader, "time_code")) {
         frames.push_back(((tc >> 6) & 0x3F) * 30 + (tc & 0x3F));
       }
       EXPECT_EQ(frames, (std::vector<int64_t>{0, 18, 37}));
     }},
    {"SequenceEndCodeOnRequest",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) { r.writeSeqEndCode = 1; },
     "end.mpg",
     16,
     {},
     [](const StreamFacts& f) { EXPECT_TRUE(f.HasSection("Sequence End")); }},
    {"NoSequenceEndCodeWhenOff",
     mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) { r.writeSeqEndCode = 0; },
     "noend.m2v",
     16,
     {},
     [](const StreamFacts& f) { EXPECT_FALSE(f.HasSection("Sequence End")); }},
};

class StreamCarriesRecord : public ExportTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamCarriesRecord, HeadersShowTheRecordAndVerifyAgrees) {
  const StreamCase& c = GetParam();
  MPEG2VideoSettings record = PluginRecord(c.tvStandard);
  c.edit(record);
  const StreamFacts facts = ExportAndRead(record, c.file, c.frames);
  for (const HeaderFact& fact : c.headers) ExpectEveryValue(facts, fact);
  if (c.more) c.more(facts);

  std::ostringstream table;
  std::string error;
  EXPECT_EQ(mpeg2export::VerifyFacts(record, facts, table, &error), 0) << error << "\n"
                                                                       << table.str();
}

INSTANTIATE_TEST_SUITE_P(Export, StreamCarriesRecord, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, VerifyFailsAndNamesTheFieldWhenTheStreamDiffers) {
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.intraDCPrecision = 0;
  ExportAndRead(record, "dc8.m2v", 16);

  MPEG2VideoSettings other = record;
  other.intraDCPrecision = 3;
  std::ostringstream table;
  std::string error;
  EXPECT_EQ(mpeg2export::VerifyStream(other, PathFor("dc8.m2v"), table, &error), 1);
  EXPECT_NE(error.find("1 carried field does not match"), std::string::npos) << error;
  std::string mismatched;
  std::istringstream lines(table.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("MISMATCH") != std::string::npos) mismatched += line + "\n";
  }
  EXPECT_NE(mismatched.find("intraDCPrecision"), std::string::npos) << table.str();
  EXPECT_EQ(mismatched.find('\n'), mismatched.size() - 1) << "one mismatch only:\n" << mismatched;
}

TEST_F(ExportTest, DefaultLengthIsTwoSecondsAtTheRecordRate) {
  const StreamFacts facts = ExportAndRead(PluginRecord(mpeg2::kTVStandardPAL), "two.m2v", 0);
  EXPECT_EQ(facts.pictureTypes.size(), 50u);
}

TEST_F(ExportTest, TwoPassesStillCarryTheRecord) {
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  ExportRequest request{PathFor("twopass.m2v"), 16, 2};
  std::ostringstream log;
  std::string error;
  ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), 0) << error;
  EXPECT_NE(log.str().find("two passes"), std::string::npos);
  std::ostringstream table;
  EXPECT_EQ(mpeg2export::VerifyStream(record, request.outputPath, table, &error), 0)
      << error << table.str();
}

TEST_F(ExportTest, UnknownExtensionIsRefusedAndWritesNothing) {
  ExportRequest request{PathFor("clip.avi"), 4, 1};
  std::ostringstream log;
  std::string error;
  EXPECT_EQ(mpeg2export::ExportStream(PluginRecord(0), request, log, &error),
            mpeg2export::kExportBadRequest);
  EXPECT_NE(error.find(".m2v"), std::string::npos) << error;
  EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(ExportTest, FailedEncodeLeavesNoFileBehind) {
  MPEG2VideoSettings record = PluginRecord(0);
  record.horizontalSize = 0;
  ExportRequest request{PathFor("broken.m2v"), 4, 1};
  std::ostringstream log;
  std::string error;
  EXPECT_EQ(mpeg2export::ExportStream(record, request, log, &error), 1);
  EXPECT_NE(error.find("frame size 0 x 480"), std::string::npos) << error;
  EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(ExportTest, EncoderRefusalRemovesTheTemporaryFile) {
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  // One picture's worth of bits does not fit a 16 384-bit buffer.
  record.constantBitRate = 1;
  record.bitRate = 50000000.0;
  record.vbvBufferSize = 1;
  ExportRequest request{PathFor("refused.m2v"), 4, 1};
  std::ostringstream log;
  std::string error;
  EXPECT_EQ(mpeg2export::ExportStream(record, request, log, &error), 1);
  EXPECT_NE(error.find("refused these settings"), std::string::npos) << error;
  EXPECT_TRUE(FilesInFolder().empty());
}

// An output that cannot be written is not the encoder's failure.
TEST_F(ExportTest, MissingFolderIsAnError) {
  ExportRequest request{PathFor("no/such/folder.m2v"), 4, 1};
  std::ostringstream log;
  std::string error;
  EXPECT_EQ(mpeg2export::ExportStream(PluginRecord(0), request, log, &error),
            mpeg2export::kExportCannotWrite);
  EXPECT_NE(error.find("no/such/folder.m2v"), std::string::npos) << error;
}

// What the encoder cannot do is named before it encodes, never silently dropped.
struct CarriageCase {
  const char* name;
  std::function<void(MPEG2VideoSettings&)> edit;
  const char* field;
  Carriage expected;
};

const CarriageCase kCarriageCases[] = {
    {"PulldownAtVideoRateCannotBeCarried",
     [](MPEG2VideoSettings& r) { r.pulldown = mpeg2::kPulldown32; }, "pulldown",
     Carriage::kCannotCarry},
    {"PulldownOfProgressiveFilmFramesIsCarried",
     [](MPEG2VideoSettings& r) {
       r.frameRateCode = mpeg2::kFrameRate23976;
       r.pulldown = mpeg2::kPulldown23;
       r.progressiveSequence = 0;
       r.progressiveFrame = 1;
     },
     "pulldown", Carriage::kCarried},
    {"PulldownInAProgressiveSequenceCannotBeCarried",
     [](MPEG2VideoSettings& r) {
       r.frameRateCode = mpeg2::kFrameRate23976;
       r.pulldown = mpeg2::kPulldown23;
       r.progressiveSequence = 1;
       r.progressiveFrame = 1;
     },
     "pulldown", Carriage::kCannotCarry},
    {"NoPulldownIsCarried", [](MPEG2VideoSettings& r) { r.pulldown = 0; }, "pulldown",
     Carriage::kCarried},
    {"ClosedEverySecondGOPIsCarried", [](MPEG2VideoSettings& r) { r.closedGOPInterval = 2; },
     "closedGOPInterval", Carriage::kCarried},
    {"MquantIsNeverCarried", NoEdit, "mquant", Carriage::kCannotCarry},
    {"NoiseControlIsNeverCarried", NoEdit, "controlFlags noise control", Carriage::kCannotCarry},
    {"DropFrameOutside2997CannotBeCarried",
     [](MPEG2VideoSettings& r) {
       r.frameRateCode = mpeg2::kFrameRate25;
       r.dropFrame = 1;
     },
     "dropFrame", Carriage::kCannotCarry},
    // libavcodec codes progressive frames as a progressive sequence; the header
    // pass marks the sequence interlaced again.
    {"ProgressiveFramesInAnInterlacedSequenceAreCarried",
     [](MPEG2VideoSettings& r) {
       r.progressiveSequence = 0;
       r.progressiveFrame = 1;
     },
     "progressiveSequence", Carriage::kCarried},
    {"ProgressiveFramesAreCarried",
     [](MPEG2VideoSettings& r) {
       r.progressiveSequence = 0;
       r.progressiveFrame = 1;
     },
     "progressiveFrame", Carriage::kCarried},
    {"InterlacedFrameInAProgressiveSequenceCannotBeCarried",
     [](MPEG2VideoSettings& r) {
       r.progressiveSequence = 1;
       r.progressiveFrame = 0;
     },
     "progressiveFrame", Carriage::kCannotCarry},
    {"SquarePixelsAtA4By3FrameAreCarried",
     [](MPEG2VideoSettings& r) {
       r.horizontalSize = 640;
       r.verticalSize = 480;
       r.aspectRatio = mpeg2::kAspectSquare;
     },
     "aspectRatio", Carriage::kCarried},
    {"FourTwoTwoAtLowLevelCannotBeCarried",
     [](MPEG2VideoSettings& r) {
       r.profile = mpeg2::kProfile422;
       r.level = mpeg2::kLevelLow;
     },
     "level", Carriage::kCannotCarry},
    {"VBRMaximumIsNotUsedUnderCBR", [](MPEG2VideoSettings& r) { r.constantBitRate = 1; },
     "maxBitRate", Carriage::kNotUsed},
    {"ColourCodesAreNotUsedWithoutSDE", [](MPEG2VideoSettings& r) { r.writeSDE = 0; },
     "colorPrimaries", Carriage::kNotUsed},
};

void PrintTo(const CarriageCase& c, std::ostream* os) { *os << c.name; }

class CarriageIsDeclared : public testsupport::LeakCheckedTest,
                           public ::testing::WithParamInterface<CarriageCase> {};

TEST_P(CarriageIsDeclared, RowJudgesTheRecord) {
  const CarriageCase& c = GetParam();
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  c.edit(record);
  bool found = false;
  for (const mpeg2export::FieldCarriage& row : mpeg2export::DescribeCarriage(record)) {
    if (row.field != c.field) continue;
    found = true;
    EXPECT_EQ(row.carriage, c.expected) << row.reason;
    EXPECT_EQ(row.reason.empty(), c.expected == Carriage::kCarried) << row.reason;
  }
  EXPECT_TRUE(found) << c.field;
}

INSTANTIATE_TEST_SUITE_P(Export, CarriageIsDeclared, ::testing::ValuesIn(kCarriageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, LogNamesWhatCannotBeCarriedBeforeEncoding) {
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.pulldown = mpeg2::kPulldown32;  // at 29.97
  std::string log;
  ExportAndRead(record, "film.m2v", 8, &log);
  const size_t cannot = log.find("Not carried");
  ASSERT_NE(cannot, std::string::npos) << log;
  EXPECT_NE(log.find("pulldown: pulldown needs progressive frames", cannot), std::string::npos)
      << log;
  EXPECT_LT(log.find("Carried into"), cannot);
  EXPECT_LT(cannot, log.find("Wrote 8 frames"));
}

// The log calls the fields its caller names by those names, carried or not; the others
// keep their own.
TEST_F(ExportTest, LogCallsFieldsAsTheCallerNamesThem) {
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.pulldown = mpeg2::kPulldown32;  // at 29.97: not carried
  ExportRequest request{PathFor("named.m2v"), 2, 1};
  request.fieldNames = {{"verticalSize", "Frame Height"}, {"pulldown", "Pulldown"}};
  std::ostringstream log;
  std::string error;
  ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), 0) << error;
  for (const char* line : {"\n  Frame Height -> height\n", "\n  horizontalSize -> width\n",
                           "\n  Pulldown: pulldown needs progressive frames"}) {
    EXPECT_NE(log.str().find(line), std::string::npos) << line << log.str();
  }
}

}  // namespace

// libavcodec fails this legal 4:2:2 setting with a bare "Operation not permitted";
// the cause is only in its log, and the export names it with what to change.
TEST_F(ExportTest, EncoderFailureNamesItsCauseAndWhatToChange) {
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardPAL);
  record.profile = mpeg2::kProfile422;
  record.level = mpeg2::kLevelMain;
  record.verticalSize = record.displayVerticalSize = 608;
  record.chromaFormat = mpeg2::kChroma422;
  record.constantBitRate = 1;
  record.bitRate = 50000000.0;
  record.vbvBufferSize = 224;
  ExportRequest request{PathFor("stuffing.m2v"), 6, 1};
  request.threads = 1;  // with slice threads libavcodec spreads the stuffing and copes
  std::ostringstream log;
  std::string error;
  EXPECT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportFailed);
  EXPECT_NE(error.find("the content cannot fill a constant 50 Mbit/s"), std::string::npos) << error;
  EXPECT_NE(error.find("use VBR or a lower bitrate"), std::string::npos) << error;
  EXPECT_TRUE(FilesInFolder().empty());
}
