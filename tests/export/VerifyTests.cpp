// Verify holds a stream to two things apart: it carries the record, and it conforms
// to the profile-and-level limits it declares. Streams made by the ffmpeg program
// break the limits on purpose; streams made by the export must pass both; streams
// too short to show a GOP say "not checked", never "match" and never "MISMATCH".

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ExportFixture.h"
#include "mpeg2export/Export.h"

namespace {

using exporttest::ExportTest;
using exporttest::PluginRecord;
using exporttest::RunFFmpeg;
using mpeg2export::CheckLine;
using mpeg2export::ExportRequest;
using mpeg2export::Outcome;
using mpeg2export::StreamFacts;
using mpeg2export::VerifyReport;

// The result points into the caller's vector, so it holds only while that vector lives unchanged.
// With repeated names the first line wins, and a name that is absent gives nullptr, which callers
// rule out with ASSERT_NE before they read the line.
const CheckLine* Find(const std::vector<CheckLine>& lines, const std::string& name) {
  for (const CheckLine& l : lines) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

// Goes through the same PrintReport a user's table comes from, so the tests can search the wording
// and also show the whole table when an expectation fails.
std::string Printed(const VerifyReport& report) {
  std::ostringstream out;
  mpeg2export::PrintReport(report, out);
  return out.str();
}

// getline drops the line ends, so sizes measured on the result are those of the text alone. A
// final newline adds no empty line at the end, and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The human table: at most 80 columns, and within each part no failure below a
// line that is not one.
void ExpectReadableTable(const std::string& table) {
  // True once the current part has shown a row that is no failure; from then on a failure row in
  // that part breaks the order.
  bool passedFailures = false;
  for (const std::string& line : Lines(table)) {
    // size() counts bytes, so a character outside ASCII would count for more than one column here.
    EXPECT_LE(line.size(), 80u) << line;
    // rfind with position 0 is a "starts with" test. A row begins with two spaces; a heading does
    // not, and neither does an empty line, so both reset the order.
    if (line.rfind("  ", 0) != 0) {
      passedFailures = false;  // a heading starts the next part
      continue;
    }
    // This must come before the failure test. A continuation has no verdict at column 2, so it
    // would count as a non-failure, and the next genuine failure row would be reported as out of
    // order.
    if (line.rfind("   ", 0) == 0) continue;  // the rest of the line above
    // The verdict has to stand exactly at column 2, right after the indent. The same word later in
    // a row's detail gives another position and does not make the row a failure.
    const bool failure =
        line.find("MISMATCH") == 2 || line.find("NOT CARRIED") == 2 || line.find("FAIL") == 2;
    EXPECT_FALSE(failure && passedFailures) << "failure below a non-failure:\n" << table;
    if (!failure) passedFailures = true;
  }
}

// ---- Limits and the decoder buffer, on streams described field by field -------------

// What a stream's headers say, as the parser would hand it over.
struct Described {
  // The defaults together describe a stream that passes each conformance line, which the case
  // MainProfileMainLevelPAL proves by editing nothing. A case therefore changes only the values it
  // is about; a default that broke a limit would make unrelated cases fail.
  int64_t width = 720;
  int64_t height = 576;
  int64_t rateCode = 3;  // 25 fps
  int64_t rateExtensionN = 0;
  int64_t rateExtensionD = 0;
  int64_t indication = 0x48;  // Main profile at Main level
  int64_t chroma = 1;
  // In bit/s. FactsOf stores it in units of 400 by integer division, so use multiples of 400 or
  // the remainder is lost: 15 000 000 becomes 37 500.
  int64_t bitRate = 15000000;
  // 112 units are 112 x 16 384 = 1 835 008 bits, the figure the buffer messages below quote as
  // allowed.
  int64_t vbvUnits = 112;  // of 16 384 bits
  // Coded as bits minus 8: 0 stands for 8 bits, and the 3 of the eleven-bit case for 11.
  int64_t dcPrecision = 0;
  // One letter a picture; the length also sets how many pictures FactsOf describes, all of them in
  // one GOP.
  std::string types = "IPPPPPPPPP";
  // The same for each picture. 20 000 bytes are 160 000 bits and fit the default buffer of 1 835
  // 008 many times over; the 300 000 of the underflow case are 2 400 000 bits and cannot fit at
  // all.
  int64_t pictureBytes = 20000;
  int64_t vbvDelay = 0xFFFF;  // variable rate
};

// Turns the description into the header values a parsed stream would give, splitting sizes and
// rates over the two headers as MPEG-2 does. Width and height keep their low 12 bits in the
// sequence header, the bit rate its low 18 and the buffer its low 10; the rest goes to the
// extension. 20 000 000 bit/s is 50 000 units, below 262 144, so its extension is 0.
StreamFacts FactsOf(const Described& d) {
  StreamFacts f;
  // Appends rather than assigns: a field set once per picture grows into a list whose index is the
  // picture, while sequence and GOP fields hold a single value. The key is section, slash, field,
  // and tests that look values up must spell it the same way.
  auto set = [&](const char* section, const char* field, int64_t v) {
    f.headers[std::string(section) + "/" + field].push_back(v);
  };
  set("Sequence Header", "horizontal_size_value", d.width & 0xFFF);
  set("Sequence Header", "vertical_size_value", d.height & 0xFFF);
  set("Sequence Header", "frame_rate_code", d.rateCode);
  set("Sequence Header", "bit_rate_value", (d.bitRate / 400) & 0x3FFFF);
  set("Sequence Header", "vbv_buffer_size_value", d.vbvUnits & 0x3FF);
  set("Sequence Extension", "profile_and_level_indication", d.indication);
  set("Sequence Extension", "chroma_format", d.chroma);
  set("Sequence Extension", "frame_rate_extension_n", d.rateExtensionN);
  set("Sequence Extension", "frame_rate_extension_d", d.rateExtensionD);
  set("Sequence Extension", "progressive_sequence", 1);
  set("Sequence Extension", "horizontal_size_extension", d.width >> 12);
  set("Sequence Extension", "vertical_size_extension", d.height >> 12);
  set("Sequence Extension", "bit_rate_extension", (d.bitRate / 400) >> 18);
  set("Sequence Extension", "vbv_buffer_size_extension", d.vbvUnits >> 10);
  set("Group of Pictures Header", "closed_gop", 1);
  // The whole stream is one GOP; a test that needs other boundaries overwrites this list
  // afterwards.
  f.picturesPerGOP.push_back(static_cast<int>(d.types.size()));
  // The per-picture lists are filled in one pass, so they end up the same length and index i means
  // the same picture in each of them.
  for (size_t i = 0; i < d.types.size(); ++i) {
    set("Picture Header", "picture_coding_type", d.types[i] == 'I' ? 1 : d.types[i] == 'P' ? 2 : 3);
    set("Picture Header", "temporal_reference", static_cast<int64_t>(i));
    set("Picture Header", "vbv_delay", d.vbvDelay);
    set("Picture Coding Extension", "intra_dc_precision", d.dcPrecision);
    set("Picture Coding Extension", "top_field_first", 0);
    set("Picture Coding Extension", "repeat_first_field", 0);
    f.pictureBytes.push_back(d.pictureBytes);
    // Pictures lie end to end from byte 0: with the default size, picture 3 starts at 60 000.
    f.picturePositions.push_back(static_cast<int64_t>(i) * d.pictureBytes);
  }
  // Must agree with the picture_coding_type values set above, as both tell the picture types.
  f.pictureTypes = d.types;
  return f;
}

// One change to a stream that conforms, and the line expected to notice it. With check as nullptr
// the case proves the opposite, that an allowed value is not refused.
struct LimitCase {
  const char* name;
  std::function<void(Described&)> edit;
  const char* check;                          // the line that must say FAIL; nullptr: every line ok
  const char* detail;                         // what its detail must hold
  // One value can break two limits, and the test then expects both lines to fail. Only the line
  // named in check has its wording compared. The default lets a case leave this out.
  std::vector<std::string> alsoFailing = {};  // limits that follow from the same value
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failure would show the struct as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// The names become part of the test names, so each must be unique and hold only letters, digits
// and underscores.
const LimitCase kLimitCases[] = {
    {"MainProfileMainLevelPAL", [](Described&) {}, nullptr, ""},
    {"FrameSizeAboveTheLevel",
     [](Described& d) {
       // At the default 25 fps this is also 51 840 000 luma samples a second, five times the 10
       // 368 000 of 720 x 576, which is why the luma rate fails with the frame size.
       d.width = 1920;
       d.height = 1080;
     },
     "frame size",
     "1920 x 1080 > 720 x 576 allowed",
     {"luma sample rate"}},
    {"FrameRateAboveTheLevel",
     [](Described& d) { d.rateCode = 6; },
     "frame rate",
     "50 fps > 30 allowed at Main level",
     {"luma sample rate"}},
    {"LumaRateAboveHighLevel",
     [](Described& d) {
       // Main profile at High level, where 1920 x 1080 is a legal size, so only the rate is left
       // to fail: 1920 x 1080 x 60000/1001 = 124 291 708. The 597 buffer units are 9 781 248 bits.
       d.indication = 0x44;
       d.width = 1920;
       d.height = 1080;
       d.rateCode = 7;
       d.vbvUnits = 597;
     },
     "luma sample rate", "124 291 708 > 62 668 800 allowed at High level"},
    // The High profile allows a higher luma rate with 4:2:2 chroma than with 4:2:0.
    {"HighProfileLumaRateWith420",
     [](Described& d) {
       // High profile at Main level with rate code 4, 30000/1001: 720 x 576 x 29.97 gives 12 429
       // 171. Chroma stays at the default 4:2:0, which has the lower limit.
       d.indication = 0x18;
       d.rateCode = 4;
     },
     "luma sample rate", "12 429 171 > 11 059 200 allowed for High profile 4:2:0"},
    {"HighProfileLumaRateWith422Holds",
     [](Described& d) {
       // Differs from the case before only in the chroma format, so the pair shows that the limit
       // depends on it.
       d.indication = 0x18;
       d.rateCode = 4;
       d.chroma = 2;
     },
     nullptr, ""},
    // 30 fps halved by the extension: 15 fps is no rate of the profiles.
    {"FrameRateExtensionOutsideTheListedRates",
     [](Described& d) {
       // The rate is the coded one times (n + 1) / (d + 1): 30 x 1 / 2 = 15. The rate is low
       // enough for the level; it fails because of the extension, not because of speed.
       d.rateCode = 5;
       d.rateExtensionD = 1;
     },
     "frame rate", "frame_rate_extension_n 0, _d 1 make 15 fps; both must be 0 in Main profile"},
    {"BitRateAboveTheLevel", [](Described& d) { d.bitRate = 20000000; }, "bit rate",
     "20 000 000 bit/s > 15 000 000 allowed for Main profile at Main level"},
    {"VBVBufferAboveTheLevel", [](Described& d) { d.vbvUnits = 200; }, "VBV buffer size",
     "3 276 800 bits > 1 835 008 allowed"},
    {"FourTwoTwoChromaUnderMainProfile", [](Described& d) { d.chroma = 2; }, "chroma format",
     "4:2:2 chroma is not allowed in Main profile"},
    {"ElevenBitDCUnderMainProfile", [](Described& d) { d.dcPrecision = 3; }, "intra DC precision",
     "11 bits > 10 allowed in Main profile"},
    {"BPicturesUnderSimpleProfile",
     [](Described& d) {
       // For the Main, Simple and High pairs used here the first hex digit is the profile and the
       // second the level: 0x48 is Main at Main, 0x58 Simple at Main, 0x54 Simple at High. The B
       // pictures in the next line are legal in Main profile, so the indication has to change with
       // them.
       d.indication = 0x58;
       d.types = "IBBPBBPBBP";
     },
     "B pictures", "none allowed in Simple profile"},
    {"SimpleProfileHasNoHighLevel", [](Described& d) { d.indication = 0x54; }, "profile and level",
     "Simple profile at High level is not a defined pair"},
    {"FourTwoTwoProfileAtMainLevelHas512LinesAbove25fps",
     [](Described& d) {
       // 4:2:2 profile at Main level, an indication that does not split into a profile digit and a
       // level digit as 0x48 does. The width of 480 keeps the luma rate down, at about 8.7 million
       // samples a second, so that the height alone breaks a limit.
       d.indication = 0x85;
       d.chroma = 2;
       d.width = 480;
       d.height = 608;
       d.rateCode = 4;
     },
     "frame size", "480 x 608 > 720 x 512 allowed"},
    {"FourTwoTwoProfileAtMainLevel608LinesAt25",
     [](Described& d) {
       // The counterpart of the case before: the same 608 lines hold at 25 fps, here with 50
       // Mbit/s and a buffer of 576 x 16 384 = 9 437 184 bits.
       d.indication = 0x85;
       d.chroma = 2;
       d.height = 608;
       d.bitRate = 50000000;
       d.vbvUnits = 576;
     },
     nullptr, ""},
    // A picture larger than the buffer cannot be whole in it when its time comes.
    {"PictureLargerThanTheBufferUnderflows", [](Described& d) { d.pictureBytes = 300000; },
     "decoder buffer", "underflow in 10 of 10 pictures"},
    // At a constant rate the buffer fills whether or not the pictures use it.
    {"ConstantRateWithSmallPicturesOverflows",
     [](Described& d) {
       // 60 000 bytes are 480 000 bits, while 15 Mbit/s brings 600 000 in 1/25 s, so 120 000 bits
       // pile up per picture. A delay of 9000 ticks at 90 kHz is 0.1 s, or 1 500 000 bits; three
       // pictures later the level is 1 860 000, above the buffer's 1 835 008. As the level rises a
       // constant delay cannot stay true, hence the second failing line.
       d.pictureBytes = 60000;
       d.vbvDelay = 9000;
     },
     "decoder buffer",
     "overflow in",
     {"vbv_delay"}},
    // 75 000 bytes a picture are what 15 Mbit/s brings in 1/25 s: the delay holds.
    {"ConstantRateDelaysFollowTheRate",
     [](Described& d) {
       d.pictureBytes = 75000;
       // 0.1 s at 15 Mbit/s is 1 500 000 bits. Each picture takes out 600 000 and as many come in
       // before the next, so the same delay is right for all ten and the level stays under 1 835
       // 008.
       d.vbvDelay = 9000;
     },
     nullptr, ""},
    {"VariableRateWithSmallPicturesHolds", [](Described& d) { d.pictureBytes = 1000; }, nullptr,
     ""},
};

class LimitsOfTheDeclaredPair : public ::testing::TestWithParam<LimitCase> {};

// Checks both directions: the broken limit has to fail with its figures, and the lines the case
// does not list have to stay free of failures.
TEST_P(LimitsOfTheDeclaredPair, TheBrokenLimitIsNamed) {
  const LimitCase& c = GetParam();
  Described d;
  c.edit(d);
  std::string declared;
  const std::vector<CheckLine> lines = mpeg2export::CheckConformance(FactsOf(d), &declared);
  std::string all;
  // Appended to each expectation, because one wrong line is easier to understand beside the
  // verdicts of the others.
  for (const CheckLine& l : lines) all += l.verdict + " " + l.name + ": " + l.detail + "\n";
  // Without a defined pair there are no limits to check the values against.
  const bool undefinedPair = c.check != nullptr && std::string(c.check) == "profile and level";
  for (const CheckLine& l : lines) {
    const bool named = c.check != nullptr && l.name == c.check;
    const bool follows =
        std::find(c.alsoFailing.begin(), c.alsoFailing.end(), l.name) != c.alsoFailing.end();
    // With an undefined pair the level limits must say "not checked" and the remaining lines must
    // pass. These lines skip the expectations below, which would reject a "not checked".
    if (undefinedPair && !named) {
      const bool levelLimit = l.name == "frame size" || l.name == "frame rate" ||
                              l.name == "luma sample rate" || l.name == "bit rate" ||
                              l.name == "VBV buffer size";
      EXPECT_EQ(l.outcome, levelLimit ? Outcome::kNotChecked : Outcome::kPass) << all;
      continue;
    }
    // An equality rather than a one-way test: it catches a limit that should fail and does not, as
    // well as one that fails without cause.
    EXPECT_EQ(l.outcome == Outcome::kFail, named || follows) << all;
    // Needed beside the line above, since a line that was not checked is no failure either and
    // would slip through there.
    EXPECT_NE(l.outcome, Outcome::kNotChecked) << all;
    if (named) {
      EXPECT_NE(l.detail.find(c.detail), std::string::npos) << all;
    }
  }
  // The loop judges only the lines that are present. If the named line were missing, nothing in
  // the loop would notice.
  if (c.check != nullptr) {
    EXPECT_NE(Find(lines, c.check), nullptr) << all;
  }
}

// The last argument names each instance after its case instead of a number, so a single case can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Verify, LimitsOfTheDeclaredPair, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A delivery's own limits, beyond its profile and level, name the one broken.
struct DeliveryCase {
  const char* name;
  const char* target;
  // The picture side is edited through Described. Container, sound and pack facts have no place
  // there, so they go into the second argument, of which the test copies only stream, audio and
  // packLayer.
  std::function<void(Described&, StreamFacts&)> edit;
  const char* check;  // the line that fails; nullptr: every line ok
  const char* detail;
};

void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }

// "mpeg" is the name ffmpeg's libraries give the MPEG program stream format. The track is
// appended, so a second call would add another one rather than replace it.
void InAProgramStream(StreamFacts& f, const char* codec, int sampleRate) {
  f.stream["format_name"] = "mpeg";
  f.audio.push_back({codec, sampleRate, 2, 192000});
}

// Each case but the first breaks one rule of its target, and the values around it are chosen to
// satisfy the others, because the test rejects a failure on any line but the named one.
const DeliveryCase kDeliveryCases[] = {
    {"DVDPALHolds", "dvd-pal-4x3",
     [](Described&, StreamFacts& f) { InAProgramStream(f, "ac3", 48000); }, nullptr, ""},
    {"DVDPALGOPOfEighteen", "dvd-pal-16x9",
     [](Described& d, StreamFacts&) { d.types = "IBBPBBPBBPBBPBBPBB"; }, "GOP length",
     "GOP of 18 pictures; DVD-Video PAL allows at most 15"},
    {"DVDVideoRateAbove98", "dvd-pal-4x3", [](Described& d, StreamFacts&) { d.bitRate = 10000000; },
     "video bit rate", "10 000 000 bit/s; DVD-Video allows at most 9 800 000"},
    {"DVDFrameOfAnotherStandard", "dvd-pal-4x3", [](Described& d, StreamFacts&) { d.height = 480; },
     "picture format", "720x480 at 25; DVD-Video allows 720x576 at 25"},
    {"NTSCDVDWithMPEGAudioAlone", "dvd-ntsc-4x3",
     [](Described& d, StreamFacts& f) {
       // 480 lines at rate code 4 (30000/1001) is the picture NTSC calls for; with the PAL
       // defaults the picture would be wrong as well and the sound would not fail alone.
       d.height = 480;
       d.rateCode = 4;
       InAProgramStream(f, "mp2", 48000);
     },
     "audio", "MPEG audio alone; an NTSC DVD-Video needs AC-3 or PCM audio"},
    {"SVCDAudioAt48kHz", "svcd-pal",
     [](Described& d, StreamFacts& f) {
       // Width, bit rate and buffer are brought down to what this target accepts, so that only the
       // sampling rate of the sound is left to fail.
       d.width = 480;
       d.bitRate = 2000000;
       d.vbvUnits = 56;
       InAProgramStream(f, "mp2", 48000);
     },
     "audio", "mp2 at 48000 Hz; Super Video CD does not allow it"},
    {"SVCDPacksAtDVDsMuxRate", "svcd-pal",
     [](Described& d, StreamFacts& f) {
       d.width = 480;
       d.bitRate = 2000000;
       d.vbvUnits = 56;
       // 44 100 Hz, unlike the case above, so that the sound passes and the mux rate is the one
       // line to fail.
       InAProgramStream(f, "mp2", 44100);
       // Says that the packs were read, so the figures below count as found in the stream.
       f.packLayer.walked = true;
       f.packLayer.packs = 40;
       f.packLayer.muxRate = 10080000;
     },
     "mux rate", "mux rate 10 080 000 bit/s; Super Video CD allows at most 2 778 000"},
};

class DeliveryLimits : public ::testing::TestWithParam<DeliveryCase> {};

// As with the profile limits, the named line must fail with its figures and the other lines that
// were checked must not.
TEST_P(DeliveryLimits, TheBrokenOneIsNamed) {
  const DeliveryCase& c = GetParam();
  Described d;
  // Set before the edit, so a case can still replace it, as the ones with 10 000 000 and 2 000 000
  // do. Left at the default 15 000 000, the DVD cases would break the video rate too.
  d.bitRate = 9800000;  // within DVD-Video's video rate
  StreamFacts extra;
  c.edit(d, extra);
  // Only after the edit, since FactsOf copies the values out of d and later changes to d would not
  // reach f.
  StreamFacts f = FactsOf(d);
  f.stream = extra.stream;
  f.audio = extra.audio;
  f.packLayer = extra.packLayer;
  std::string name;
  const std::vector<CheckLine> lines = mpeg2export::CheckDelivery(f, c.target, &name);
  std::string all;
  for (const CheckLine& l : lines) all += l.verdict + " " + l.name + ": " + l.detail + "\n";
  // Without lines the loop below would run zero times and the test would pass having checked
  // nothing.
  ASSERT_FALSE(lines.empty());
  for (const CheckLine& l : lines) {
    const bool named = c.check != nullptr && l.name == c.check;
    // Some cases describe only the pictures, with no container or sound; a line that lacks its
    // facts is neither pass nor failure here.
    if (l.outcome == Outcome::kNotChecked) continue;
    EXPECT_EQ(l.outcome == Outcome::kFail, named) << all;
    if (named) {
      EXPECT_NE(l.detail.find(c.detail), std::string::npos) << all;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Verify, DeliveryLimits, ::testing::ValuesIn(kDeliveryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the profile and level there is nothing to hold the values to, so the check gives one
// failing line in place of a list of limits.
TEST(Verify, StreamWithoutSequenceExtensionIsNoMPEG2Stream) {
  StreamFacts f = FactsOf(Described{});
  // The key must be spelled as FactsOf builds it; erasing an unknown key does nothing and would
  // leave the stream a valid one.
  f.headers.erase("Sequence Extension/profile_and_level_indication");
  const std::vector<CheckLine> lines = mpeg2export::CheckConformance(f, nullptr);
  // Fatal on purpose: the lines after it read lines[0].
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].outcome, Outcome::kFail);
  EXPECT_NE(lines[0].detail.find("not an MPEG-2 stream"), std::string::npos);

  // An MPEG-1 program stream read from a file: its packs are still judged, and its
  // slices are not held to MPEG-2's one a row.
  f.packLayer.walked = true;
  f.packLayer.packs = 3;
  f.packLayer.muxRate = 1411200;
  f.integrity.read = true;
  // A missing row is described although the slices line is expected to stay "not checked": the
  // one-slice-a-row rule is not applied to such a stream.
  f.integrity.missingRows = "picture 1 of the coded order lacks macroblock row 5";
  const std::vector<CheckLine> read = mpeg2export::CheckConformance(f, nullptr);
  // A line that is absent comes back as kFail, which neither expectation below accepts, so a check
  // that vanished from the list is caught too.
  const auto outcome = [&](const char* name) {
    const auto it =
        std::find_if(read.begin(), read.end(), [&](const CheckLine& l) { return l.name == name; });
    return it != read.end() ? it->outcome : Outcome::kFail;
  };
  EXPECT_EQ(outcome("pack timing"), Outcome::kPass);
  EXPECT_EQ(outcome("slices"), Outcome::kNotChecked);
}

TEST(Verify, UnknownPictureSizesLeaveTheBufferNotChecked) {
  StreamFacts f = FactsOf(Described{});
  // Nine sizes for ten pictures. The buffer's level depends on each picture taken out before, so a
  // list with a gap cannot be followed and must not give a pass or a failure.
  f.pictureBytes.pop_back();
  const std::vector<CheckLine> lines = mpeg2export::CheckConformance(f, nullptr);
  const CheckLine* buffer = Find(lines, "decoder buffer");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->outcome, Outcome::kNotChecked) << buffer->detail;
}

// ---- Streams made by the ffmpeg program that break a limit ---------------------------

struct ForeignCase {
  // Like LimitCase, but the limit is broken in a real file, so the parser is tested along with the
  // checks.
  const char* name;
  std::vector<std::string> options;  // after the test source, before the output
  const char* check;
  const char* detail;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

// Two of the cases repeat figures from kLimitCases, 1920 x 1080 at Main level and 124 291 708 at
// High level, so described and real streams must lead to the same message.
const ForeignCase kForeignCases[] = {
    {"MainProfileAt1920x1080",
     {"-i", "testsrc=size=1920x1080:rate=25", "-profile:v", "main", "-level:v", "main"},
     "frame size",
     "1920 x 1080 > 720 x 576 allowed"},
    {"BitRateAboveTheLevel",
     {"-i", "testsrc=size=720x576:rate=25", "-profile:v", "main", "-level:v", "main", "-b:v", "20M",
      "-maxrate", "20M", "-bufsize", "1835008"},
     "bit rate",
     "20 000 000 bit/s > 15 000 000 allowed"},
    {"FourTwoTwoChromaFlaggedMainProfile",
     {"-i", "testsrc=size=720x576:rate=25", "-pix_fmt", "yuv422p", "-profile:v", "main", "-level:v",
      "main"},
     "chroma format",
     "4:2:2 chroma is not allowed in Main profile"},
    {"LumaRateAboveHighLevel",
     {"-i", "testsrc=size=1920x1080:rate=60000/1001", "-profile:v", "main", "-level:v", "high",
      "-b:v", "20M", "-maxrate", "20M", "-bufsize", "9781248"},
     "luma sample rate",
     "124 291 708 > 62 668 800 allowed at High level"},
};

// ExportTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StreamMadeElsewhere : public ExportTest, public ::testing::WithParamInterface<ForeignCase> {};

// Takes the file through two routes: VerifyStream as a whole, judged by its result and message,
// then reading and checking as separate steps to look at the line's outcome itself.
TEST_P(StreamMadeElsewhere, FailsVerifyWithTheLimitNamed) {
  const ForeignCase& c = GetParam();
  const std::string path = PathFor("foreign.m2v");
  // ffmpeg applies options to the file named next, so "-f lavfi" has to stand before the "-i" that
  // opens each case's options, and the frame count and codec after it, where they belong to the
  // output.
  std::vector<std::string> args = {"-f", "lavfi"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  for (const char* a : {"-frames:v", "6", "-c:v", "mpeg2video"}) args.emplace_back(a);
  // The "file:" prefix keeps ffmpeg from taking a colon in the path for a protocol name.
  args.push_back("file:" + path);
  ASSERT_EQ(RunFFmpeg(args, PathFor("ffmpeg.log")), 0) << "see " << PathFor("ffmpeg.log");

  std::ostringstream table;
  std::string error;
  // A result of 1 means the checks ran and something failed. The record is only there to compare
  // against; the test asks that the broken limit be in the message, whatever else is listed with
  // it.
  EXPECT_EQ(mpeg2export::VerifyStream(PluginRecord(mpeg2::kTVStandardPAL), path, table, &error), 1);
  EXPECT_NE(error.find(std::string(c.check) + " " + c.detail), std::string::npos) << error;
  ExpectReadableTable(table.str());

  StreamFacts facts;
  ASSERT_EQ(mpeg2export::ReadStream(path, &facts, &error), 0) << error;
  const std::vector<CheckLine> lines = mpeg2export::CheckConformance(facts, nullptr);
  const CheckLine* line = Find(lines, c.check);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->outcome, Outcome::kFail) << line->detail;
}

INSTANTIATE_TEST_SUITE_P(Verify, StreamMadeElsewhere, ::testing::ValuesIn(kForeignCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Streams made by the export ----------------------------------------------------

// The plug-in's own PAL and NTSC settings give a stream that passes both checks,
// with every limit and the decoder buffer actually checked.
TEST_F(ExportTest, DefaultPALAndNTSCExportsCarryAndConform) {
  for (const uint32_t standard : {mpeg2::kTVStandardPAL, mpeg2::kTVStandardNTSC}) {
    SCOPED_TRACE(standard == mpeg2::kTVStandardPAL ? "PAL" : "NTSC");
    const MPEG2VideoSettings record = PluginRecord(standard);
    // 40 pictures give the NTSC record two whole GOPs of 15 and the start of a third, enough for
    // the GOP lines to be judged at all.
    const StreamFacts facts = ExportAndRead(record, "default.m2v", 40);
    const VerifyReport report = mpeg2export::CheckStream(record, facts);
    const std::string table = Printed(report);
    EXPECT_TRUE(report.Carries()) << table;
    EXPECT_TRUE(report.Conforms()) << table;
    EXPECT_EQ(report.declared, "Main profile at Main level");
    // Conforms() alone is too weak here, because a line that was not checked is not a failure;
    // each limit has to be an actual pass.
    for (const CheckLine& l : report.conforms) {
      EXPECT_EQ(l.outcome, Outcome::kPass) << l.name << ": " << l.detail;
    }
    for (const char* field : {"nFrames", "mFrames", "closedGOPInterval", "pulldown"}) {
      const CheckLine* line = Find(report.carries, field);
      ASSERT_NE(line, nullptr) << field;
      EXPECT_EQ(line->outcome, Outcome::kPass) << field << ": " << line->detail;
    }
    ExpectReadableTable(table);
    std::ostringstream out;
    std::string error;
    // The same facts through the call that yields an exit code: 0 when both parts hold.
    EXPECT_EQ(mpeg2export::VerifyFacts(record, facts, out, &error), 0) << error;
  }
}

// One to three pictures hold no GOP boundary and no whole B-run: those checks are
// not made, and nothing else turns into a mismatch.
TEST_F(ExportTest, StreamsTooShortForAGOPAreNotCheckedThere) {
  const MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  // The lengths 1 to 3 are too short only in relation to N = 15 and M = 3. Should the plug-in's
  // defaults change, the test stops here instead of failing later for an unclear reason.
  ASSERT_EQ(record.nFrames, 15);
  ASSERT_EQ(record.mFrames, 3);
  for (const int frames : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    const StreamFacts facts = ExportAndRead(record, "short.m2v", frames);
    const VerifyReport report = mpeg2export::CheckStream(record, facts);
    const std::string table = Printed(report);
    for (const char* field : {"nFrames", "mFrames", "closedGOPInterval"}) {
      const CheckLine* line = Find(report.carries, field);
      ASSERT_NE(line, nullptr) << field;
      EXPECT_EQ(line->outcome, Outcome::kNotChecked) << table;
      EXPECT_EQ(line->verdict, "not checked");
    }
    EXPECT_EQ(table.find("MISMATCH"), std::string::npos) << table;
    // Lines left unchecked do not count against either part, so a very short export still
    // verifies.
    EXPECT_TRUE(report.Carries() && report.Conforms()) << table;
    EXPECT_NE(table.find("verdict: PASS ("), std::string::npos) << "not checked is counted:\n"
                                                                << table;
  }
}

// A stream that breaks its own GOP length is a mismatch however short the record
// thinks it is.
TEST(Verify, AGOPShorterThanNBeforeTheLastIsAMismatch) {
  // The zeroed record will not match the stream in other respects; the test looks at the nFrames
  // line alone.
  MPEG2VideoSettings record{};
  record.nFrames = 15;
  record.mFrames = 1;
  Described d;
  StreamFacts facts = FactsOf(d);
  // Replaces the single GOP of ten from FactsOf. The last GOP may be short because the stream ends
  // in it, but the first was closed after 4 pictures where the record asks for 15, and that cannot
  // be excused by length.
  facts.picturesPerGOP = {4, 6};
  const VerifyReport report = mpeg2export::CheckStream(record, facts);
  const CheckLine* line = Find(report.carries, "nFrames");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->outcome, Outcome::kFail) << line->detail;
  EXPECT_EQ(line->verdict, "MISMATCH");
}

// Pulldown shows only in repeat_first_field and top_field_first, which libavcodec
// never sets; the cadence check reads them from the picture headers.
struct CadenceCase {
  // The two digit strings must have the same length: the test walks both with one index.
  const char* name;
  int32_t pulldown;
  std::string repeatFirstField;  // one digit per picture, display order
  std::string topFieldFirst;
  Outcome expected;
};

void PrintTo(const CadenceCase& c, std::ostream* os) { *os << c.name; }

// A picture with the repeat flag lasts three fields, which flips the parity the next one starts
// on; a two-field picture keeps it. For repeat flags 1010 starting on the top field this gives
// top-first 1, 0, 0, 1, and then the same again. "01100110" follows that rule as well but starts
// on the bottom field, while the record says top, so it fails.
const CadenceCase kCadenceCases[] = {
    {"ThreeTwoFromTheFirstPicture", mpeg2::kPulldown32, "10101010", "10011001", Outcome::kPass},
    {"TwoThreeFromTheSecondPicture", mpeg2::kPulldown23, "01010101", "11001100", Outcome::kPass},
    {"TwoThreeIsNotThreeTwo", mpeg2::kPulldown23, "10101010", "10011001", Outcome::kFail},
    {"FieldParityMustFollowOn", mpeg2::kPulldown32, "10101010", "11111111", Outcome::kFail},
    {"NoRepeatedFieldIsNoPulldown", mpeg2::kPulldown32, "00000000", "11111111", Outcome::kFail},
    {"RepeatedFieldsWithoutPulldown", mpeg2::kPulldownNone, "10101010", "10011001", Outcome::kFail},
    {"CadenceStartsOnTheRecordsFirstField", mpeg2::kPulldown32, "10101010", "01100110",
     Outcome::kFail},
    {"OnePictureShowsNoCadence", mpeg2::kPulldown32, "1", "1", Outcome::kNotChecked},
};

class PulldownCadence : public ::testing::TestWithParam<CadenceCase> {};

TEST_P(PulldownCadence, IsReadFromTheFlags) {
  const CadenceCase& c = GetParam();
  Described d;
  d.types = std::string(c.repeatFirstField.size(), 'I');
  StreamFacts facts = FactsOf(d);
  // FactsOf has already filled both lists with one zero per picture, so these references reach
  // existing entries and the loop only overwrites values.
  std::vector<int64_t>& rff = facts.headers["Picture Coding Extension/repeat_first_field"];
  std::vector<int64_t>& tff = facts.headers["Picture Coding Extension/top_field_first"];
  for (size_t i = 0; i < rff.size(); ++i) {
    rff[i] = c.repeatFirstField[i] - '0';
    tff[i] = c.topFieldFirst[i] - '0';
  }
  MPEG2VideoSettings record{};
  record.pulldown = c.pulldown;
  // The first field each cadence is held to; the case that starts on the other field relies on it.
  record.topFieldFirst = 1;
  const VerifyReport report = mpeg2export::CheckStream(record, facts);
  const CheckLine* line = Find(report.carries, "pulldown");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->outcome, c.expected) << line->detail;
}

INSTANTIATE_TEST_SUITE_P(Verify, PulldownCadence, ::testing::ValuesIn(kCadenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the plug-in writes for field order None at 50 fps: progressive frames in an
// interlaced sequence.
void ProgressiveFramesAt50(MPEG2VideoSettings& r) {
  r.level = mpeg2::kLevelHigh;
  r.horizontalSize = r.displayHorizontalSize = 1280;
  r.verticalSize = r.displayVerticalSize = 720;
  r.frameRateCode = mpeg2::kFrameRate50;
  // The pair matters: 0 for the sequence and 1 for the frame is what makes progressive pictures
  // inside an interlaced sequence.
  r.progressiveSequence = 0;
  r.progressiveFrame = 1;
  // MPEG-2 requires frame_pred_frame_dct to be 1 wherever progressive_frame is 1, so the two are
  // set together.
  r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
}

// Settings the encoder cannot put in the stream make verify fail and name them.
struct DroppedCase {
  const char* name;
  uint32_t tvStandard;
  std::function<void(MPEG2VideoSettings&)> edit;
  int frames;
  // The one line of the carried part that may fail; the test holds the others to no failure.
  const char* field;
};

void PrintTo(const DroppedCase& c, std::ostream* os) { *os << c.name; }

const DroppedCase kDroppedCases[] = {
    // Pulldown is for film rates: at 29.97 no repeat flags are written.
    {"PulldownAtVideoRateWritesNoRepeatFlags", mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       // The record keeps its NTSC video rate. The 23.976 case in kRowsCases asks for the same
       // pulldown and is carried, so the rate makes the difference.
       r.pulldown = mpeg2::kPulldown32;
       r.progressiveFrame = 1;
       r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
     },
     12, "pulldown"},
};

class DroppedSetting : public ExportTest, public ::testing::WithParamInterface<DroppedCase> {};

// Separates a setting the encoder left out from a stream that contradicts its record: both have
// the outcome kFail, but the verdict reads "NOT CARRIED", not "MISMATCH".
TEST_P(DroppedSetting, FailsVerifyAsNotCarried) {
  const DroppedCase& c = GetParam();
  MPEG2VideoSettings record = PluginRecord(c.tvStandard);
  c.edit(record);
  const StreamFacts facts = ExportAndRead(record, "dropped.m2v", c.frames);
  const VerifyReport report = mpeg2export::CheckStream(record, facts);
  const std::string table = Printed(report);
  const CheckLine* line = Find(report.carries, c.field);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->outcome, Outcome::kFail) << table;
  EXPECT_EQ(line->verdict, "NOT CARRIED") << table;
  // Dropping one setting must not disturb others, so no further line may fail. "Not checked" is
  // accepted, since the export is short.
  for (const CheckLine& l : report.carries) {
    if (l.name != c.field) {
      EXPECT_NE(l.outcome, Outcome::kFail) << l.name << ": " << l.detail;
    }
  }
  std::ostringstream out;
  std::string error;
  EXPECT_EQ(mpeg2export::VerifyFacts(record, facts, out, &error), 1);
  EXPECT_NE(error.find(std::string("not carried (") + c.field + ")"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Verify, DroppedSetting, ::testing::ValuesIn(kDroppedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures libavcodec codes only as a progressive sequence, marked as an interlaced
// one after it: progressive frames, and interlaced ones with frame prediction and
// frame DCT alone. At a height whose macroblock rows an interlaced sequence counts
// in pairs (46 for 720 lines, where a progressive one has 45) too. Each is carried,
// and every picture decodes at the record's height, also from segments joined into
// one stream.
struct RowsCase {
  const char* name;
  uint32_t tvStandard;
  std::function<void(MPEG2VideoSettings&)> edit;
  int frames;
  // More than 1 makes the export encode segments and join them, so the marking has to hold across
  // the joins.
  int jobs;
  // What progressive_frame must read in the finished stream, compared with each picture's header.
  int64_t progressiveFrame;  // of every picture
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

void FrameDCTOnly(MPEG2VideoSettings& r) {
  r.framePredDCT423 = r.framePredDCT424 = r.framePredDCT425 = 1;
}

// Between them the cases cover both values of progressive_frame, both field orders and one export
// in segments.
const RowsCase kRowsCases[] = {
    {"ProgressiveAt720LinesAnd50fps", mpeg2::kTVStandardPAL, ProgressiveFramesAt50, 12, 1, 1},
    {"ProgressiveAt720LinesWithPulldown", mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       // Gives the 720-line progressive setup; the lines after it change the rate to film and add
       // pulldown.
       ProgressiveFramesAt50(r);
       r.frameRateCode = mpeg2::kFrameRate23976;
       r.dropFrame = 0;
       r.pulldown = mpeg2::kPulldown32;
     },
     16, 1, 1},
    {"ProgressiveAt720LinesInSegments", mpeg2::kTVStandardPAL, ProgressiveFramesAt50, 24, 2, 1},
    {"ProgressiveAt240LinesAtLowLevel", mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       r.level = mpeg2::kLevelLow;
       r.horizontalSize = r.displayHorizontalSize = 352;
       // 240 lines are 15 macroblock rows, an odd number like the 45 of 720 lines, so an
       // interlaced sequence counts 16 here.
       r.verticalSize = r.displayVerticalSize = 240;
       r.avgBitRate = 1500000.0;
       r.maxBitRate = 3000000.0;
       r.vbvBufferSize = 20;
       r.progressiveSequence = 0;
       r.progressiveFrame = 1;
       FrameDCTOnly(r);
     },
     12, 1, 1},
    {"InterlacedWithFrameDCTOnly", mpeg2::kTVStandardNTSC, FrameDCTOnly, 12, 1, 0},
    {"InterlacedLowerFirstWithFrameDCTOnlyAt720Lines", mpeg2::kTVStandardNTSC,
     [](MPEG2VideoSettings& r) {
       ProgressiveFramesAt50(r);
       r.frameRateCode = mpeg2::kFrameRate2997;
       // Undoes the progressive flag set by the call above but keeps its size and frame DCT, which
       // leaves interlaced pictures of 720 lines.
       r.progressiveFrame = 0;
       r.topFieldFirst = 0;
     },
     12, 1, 0},
};

class CodedProgressiveMarkedInterlaced : public ExportTest,
                                         public ::testing::WithParamInterface<RowsCase> {};

TEST_P(CodedProgressiveMarkedInterlaced, CarriesTheRecordAndDecodes) {
  const RowsCase& c = GetParam();
  MPEG2VideoSettings record = PluginRecord(c.tvStandard);
  c.edit(record);
  ExportRequest request;
  request.outputPath = PathFor("marked.m2v");
  request.frames = c.frames;
  request.jobs = c.jobs;
  const StreamFacts facts = ExportVerifyAndRead(record, request);
  // Failures recorded in the helper do not stop this function by themselves. Going on with facts
  // that were never filled would throw at the lookup in the next line.
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(facts.stream.at("height"), std::to_string(record.verticalSize));
  // One size per picture asked for: none lost or doubled, including where segments meet.
  EXPECT_EQ(facts.pictureBytes.size(), static_cast<size_t>(c.frames));
  // A copy: the record is packed, and EXPECT_EQ takes its operands by reference.
  const int height = record.verticalSize;
  for (int64_t v : facts.Values("Sequence Header", "vertical_size_value")) EXPECT_EQ(v, height);
  for (int64_t v : facts.Values("Sequence Extension", "progressive_sequence")) EXPECT_EQ(v, 0);
  for (int64_t v : facts.Values("Picture Coding Extension", "progressive_frame")) {
    EXPECT_EQ(v, c.progressiveFrame);
  }
  for (int64_t v : facts.Values("Picture Coding Extension", "frame_pred_frame_dct"))
    EXPECT_EQ(v, 1);
  // With pulldown the flag changes from picture to picture, as the cadence cases show, so only
  // without it can each picture be compared with the record's single value.
  if (record.pulldown == mpeg2::kPulldownNone) {
    for (int64_t v : facts.Values("Picture Coding Extension", "top_field_first")) {
      EXPECT_EQ(v, record.topFieldFirst);
    }
  }
  // The ffmpeg program stops at the first damaged picture with -xerror.
  EXPECT_EQ(RunFFmpeg({"-xerror", "-i", "file:" + request.outputPath, "-f", "null", "-"},
                      PathFor("decode.log")),
            0)
      << "see " << PathFor("decode.log");
}

INSTANTIATE_TEST_SUITE_P(Verify, CodedProgressiveMarkedInterlaced, ::testing::ValuesIn(kRowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// libavcodec's own buffer model says "rc buffer underflow" only in its log; the
// export turns that into a failure and leaves no file.
TEST_F(ExportTest, EncoderBufferUnderflowFailsTheExport) {
  // Average and maximum rate are equal and low, and the buffer is small, so that the encoder
  // cannot keep its pictures within it.
  MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  record.constantBitRate = 0;
  record.avgBitRate = record.maxBitRate = 600000.0;
  record.vbvBufferSize = 10;
  ExportRequest request{PathFor("underflow.m2v"), 30, 1};
  std::ostringstream log;
  std::string error;
  EXPECT_EQ(mpeg2export::ExportStream(record, request, log, &error), 1);
  EXPECT_NE(error.find("decoder buffer underflows in"), std::string::npos) << error;
  // The folder must hold nothing at all, so a partial or temporary file left behind by the failed
  // export would show up here as well.
  EXPECT_TRUE(FilesInFolder().empty());
}

// A verify its caller cancels stops as the stream is read, says nothing of the
// checks and passes nothing, in either container.
TEST_F(ExportTest, CancelledVerifyStopsReadingAndChecksNothing) {
  const MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardPAL);
  for (const char* name : {"cancel.m2v", "cancel.mpg"}) {
    ExportRequest request{PathFor(name), 30, 1};
    std::ostringstream log;
    std::string error;
    ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), 0) << error;
    const struct {
      const char* when;
      // The number of times the callback says no before it says yes: 0 cancels at the first
      // question, 3 at the fourth.
      int asksBeforeCancel;  // -1: never
      int result;
    } kCases[] = {{"never", -1, 0},
                  {"before the first picture", 0, mpeg2export::kStreamCancelled},
                  {"part-way", 3, mpeg2export::kStreamCancelled}};
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(name) + ", cancelled " + c.when);
      int asked = 0;
      const auto cancelled = [&] {
        // The test for a negative value comes first, so the case that never cancels does not count
        // at all. The increment comes after the comparison: with 3, the calls see 0, 1, 2 and then
        // 3, which is the first to return true.
        return c.asksBeforeCancel >= 0 && asked++ >= c.asksBeforeCancel;
      };
      std::ostringstream table;
      VerifyReport report;
      EXPECT_EQ(
          mpeg2export::VerifyStream(record, request.outputPath, table, &error, &report, cancelled),
          c.result)
          << error;
      // The uncancelled run is the control: it shows that the file verifies, so the results of the
      // other two come from the cancelling alone.
      if (c.result == 0) continue;
      EXPECT_EQ(table.str(), "");
      // Empty lists, not lists of unchecked lines: a caller must not be able to take a cancelled
      // report for a result.
      EXPECT_TRUE(report.carries.empty() && report.conforms.empty());
      EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
      StreamFacts facts;
      // Start counting afresh; the count left by VerifyStream would cancel this read at its first
      // question, and the part-way case would no longer be part-way.
      asked = 0;
      // Reading alone must give the same code, which shows that the cancel is noticed while the
      // stream is read and not only between verify's steps.
      EXPECT_EQ(mpeg2export::ReadStream(request.outputPath, &facts, &error, cancelled), c.result);
    }
  }
}

}  // namespace
