// Verify reads every picture of a stream in this process. A stream cut inside a
// picture, one with bytes after its end that are not a stream, and one that opens
// without its I picture fail and say where; a file that is no stream at all is
// refused with what it is; memory stays bounded however large the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ExportFixture.h"
#include "mpeg2export/Export.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ExportTest;
using exporttest::kPeakAllowanceKiB;
using exporttest::PluginRecord;
using mpeg2export::CheckLine;
using mpeg2export::ExportRequest;
using mpeg2export::Outcome;
using mpeg2export::StreamFacts;

using Bytes = std::vector<char>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Bytes RandomBytes(size_t n) {
  std::mt19937 random(29);
  Bytes out(n);
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// A good stream and where its pictures start, from the same reader verify uses.
struct Damage {
  const char* name;
  // Edits the stream's bytes, given each picture's start in coded order.
  std::function<void(Bytes&, const std::vector<int64_t>&)> edit;
  const char* check;   // the line that fails
  const char* detail;  // what it says
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const Damage kDamages[] = {
    // Picture 24 loses the second half of its bytes: its lower slices are gone.
    {"CutInsideAPicture",
     [](Bytes& b, const std::vector<int64_t>& at) {
       const int64_t middle = (at[23] + at[24]) / 2;
       b.erase(b.begin() + middle, b.begin() + at[24]);
     },
     "slices", "picture 24 of the coded order lacks macroblock rows"},
    {"RandomBytesAfterTheLastPicture",
     [](Bytes& b, const std::vector<int64_t>&) {
       const Bytes junk = RandomBytes(1 << 20);
       b.insert(b.end(), junk.begin(), junk.end());
     },
     "stream end", "bytes after the sequence_end_code are not a stream"},
    // The sequence and GOP headers stay; the I picture after them goes.
    {"FirstIPictureRemoved",
     [](Bytes& b, const std::vector<int64_t>& at) {
       b.erase(b.begin() + at[0], b.begin() + at[1]);
     },
     "stream start", "opens with a P picture"},
};

class DamagedStream : public ExportTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStream, FailsVerifyAndSaysWhere) {
  const Damage& d = GetParam();
  const MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  const StreamFacts good = ExportAndRead(record, "good.m2v", 30);
  ASSERT_EQ(good.picturePositions.size(), 30u);
  Bytes bytes = ReadAll(PathFor("good.m2v"));
  d.edit(bytes, good.picturePositions);
  const std::string path = PathFor("damaged.m2v");
  WriteAll(path, bytes);

  StreamFacts facts;
  std::string error;
  ASSERT_EQ(mpeg2export::ReadStream(path, &facts, &error), 0) << error;
  const std::vector<CheckLine> lines = mpeg2export::CheckConformance(facts, nullptr);
  std::string all;
  for (const CheckLine& l : lines) all += l.verdict + " " + l.name + ": " + l.detail + "\n";
  bool found = false;
  for (const CheckLine& l : lines) {
    if (l.name != d.check) continue;
    found = true;
    EXPECT_EQ(l.outcome, Outcome::kFail) << all;
    EXPECT_NE(l.detail.find(d.detail), std::string::npos) << all;
  }
  EXPECT_TRUE(found) << all;
  // Every picture that is there is counted, and the buffer model runs on them.
  for (const CheckLine& l : lines) {
    if (l.name == "decoder buffer") {
      EXPECT_NE(l.outcome, Outcome::kNotChecked) << all;
    }
  }
  std::ostringstream table;
  EXPECT_EQ(mpeg2export::VerifyStream(record, path, table, &error), 1) << table.str();
  EXPECT_NE(error.find(d.check), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Verify, DamagedStream, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A program stream's packs are walked on their own, for libavformat's demuxer skips
// what is not a pack. Each case edits a good DVD export and verifies it against the
// disc: the line named fails, and with `alone` no other does.

// Rewrites the mux rate every pack declares, and the system headers' bound with it.
void DeclareMuxRate(Bytes& b, int64_t bitsPerSecond) {
  const auto units = static_cast<uint32_t>(bitsPerSecond / 400);  // 50 bytes/s
  size_t i = 0;
  while (i + 14 <= b.size()) {
    const auto code = static_cast<uint8_t>(b[i + 3]);
    const auto at = [&](size_t k) { return static_cast<uint8_t>(b[i + k]); };
    if (code == 0xBA) {  // 22 bits, two marker bits
      b[i + 10] = static_cast<char>(units >> 14);
      b[i + 11] = static_cast<char>(units >> 6);
      b[i + 12] = static_cast<char>(units << 2 | 3);
      i += 14 + (at(13) & 7);
      continue;
    }
    if (code == 0xBB) {  // a marker bit, 22 bits, a marker bit
      b[i + 6] = static_cast<char>(0x80 | units >> 15);
      b[i + 7] = static_cast<char>(units >> 7);
      b[i + 8] = static_cast<char>(units << 1 | 1);
    }
    i += 6 + (size_t{at(4)} << 8 | at(5));
  }
}

struct PackDamage {
  const char* name;
  std::function<void(Bytes&)> edit;
  const char* check;  // nullptr: nothing fails
  const char* detail;
  bool alone;
};

void PrintTo(const PackDamage& d, std::ostream* os) { *os << d.name; }

const PackDamage kPackDamages[] = {
    {"Untouched", [](Bytes&) {}, nullptr, "", true},
    {"MuxRateAboveTheDiscs", [](Bytes& b) { DeclareMuxRate(b, 10500000); }, "mux rate",
     "mux rate 10 500 000 bit/s; DVD-Video allows at most 10 080 000", true},
    // The SCRs still step at the disc's rate.
    {"PacksComeFasterThanDeclared", [](Bytes& b) { DeclareMuxRate(b, 8000000); }, "pack timing",
     "bit/s; it declares 8 000 000", true},
    {"RandomMiBAfterTheLastPack",
     [](Bytes& b) {
       const Bytes junk = RandomBytes(1 << 20);
       b.insert(b.end(), junk.begin(), junk.end());
     },
     "stream end", "1 048 576 bytes after pack ", true},
    {"RandomMiBAfterTheEndCode",
     [](Bytes& b) {
       const Bytes junk = RandomBytes(1 << 20);
       b.insert(b.end(), {0, 0, 1, static_cast<char>(0xB9)});
       b.insert(b.end(), junk.begin(), junk.end());
     },
     "stream end", "1 048 576 bytes after the program stream's end code", true},
    // The video's last picture is cut too, and says so in lines of its own.
    {"CutInsideAPack", [](Bytes& b) { b.resize(100 * 2048 + 1000); }, "stream end",
     "the file ends inside a PES packet of pack 101", false},
};

class DamagedProgramStream : public ExportTest, public ::testing::WithParamInterface<PackDamage> {};

TEST_P(DamagedProgramStream, FailsAgainstTheDiscAndSaysWhy) {
  const PackDamage& d = GetParam();
  const MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardPAL);
  ExportRequest request;
  request.outputPath = PathFor("good.mpg");
  request.frames = 60;
  request.delivery = "dvd-pal-4x3";
  std::ostringstream log;
  std::string error;
  ASSERT_EQ(mpeg2export::ExportStream(record, request, log, &error), 0) << error;
  Bytes bytes = ReadAll(request.outputPath);
  ASSERT_GT(bytes.size(), 100u * 2048 + 2048);
  d.edit(bytes);
  const std::string path = PathFor("damaged.mpg");
  WriteAll(path, bytes);

  mpeg2export::VerifyReport report;
  report.delivery = request.delivery;
  std::ostringstream table;
  const int verdict = mpeg2export::VerifyStream(record, path, table, &error, &report);
  std::vector<CheckLine> lines = report.conforms;
  lines.insert(lines.end(), report.delivers.begin(), report.delivers.end());
  bool found = d.check == nullptr;
  for (const CheckLine& l : lines) {
    if (d.check != nullptr && l.name == d.check) {
      found = true;
      EXPECT_EQ(l.outcome, Outcome::kFail) << table.str();
      EXPECT_NE(l.detail.find(d.detail), std::string::npos) << table.str();
    } else if (d.alone) {
      EXPECT_NE(l.outcome, Outcome::kFail) << table.str();
    }
  }
  EXPECT_TRUE(found) << table.str();
  EXPECT_EQ(verdict, d.check == nullptr ? 0 : 1) << error << "\n" << table.str();
  if (d.check != nullptr) {
    EXPECT_NE(error.find(d.detail), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Verify, DamagedProgramStream, ::testing::ValuesIn(kPackDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, GoodStreamReadsWhole) {
  const StreamFacts facts = ExportAndRead(PluginRecord(mpeg2::kTVStandardPAL), "good.mpg", 12);
  std::string all;
  for (const CheckLine& l : mpeg2export::CheckConformance(facts, nullptr)) {
    all += l.verdict + " " + l.name + ": " + l.detail + "\n";
    EXPECT_EQ(l.outcome, Outcome::kPass) << l.name << ": " << l.detail;
  }
  EXPECT_NE(all.find("ok pictures decode: 12 pictures"), std::string::npos) << all;
  EXPECT_EQ(facts.stream.at("format_name"), "mpeg");
}

// Files that hold no stream are refused with what they are, as unreadable (2).
struct BadFile {
  const char* name;
  std::function<std::string(const fs::path& folder)> make;  // returns the path to verify
  const char* says;
};

void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

const BadFile kBadFiles[] = {
    {"Missing", [](const fs::path& f) { return (f / "nonexistent.m2v").string(); },
     "cannot be read: No such file or directory"},
    {"Folder", [](const fs::path& f) { return f.string(); }, "is a folder"},
    {"Empty",
     [](const fs::path& f) {
       std::ofstream(f / "empty.m2v");
       return (f / "empty.m2v").string();
     },
     "file is empty"},
    {"Text",
     [](const fs::path& f) {
       std::ofstream(f / "text.m2v") << "not a video\n";
       return (f / "text.m2v").string();
     },
     "not an MPEG-2 video stream"},
    {"RandomBytes",
     [](const fs::path& f) {
       WriteAll((f / "noise.m2v").string(), RandomBytes(5 << 20));
       return (f / "noise.m2v").string();
     },
     "not an MPEG-2 video stream"},
};

class UnreadableFile : public ExportTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UnreadableFile, IsRefusedWithWhatItIs) {
  const BadFile& b = GetParam();
  const std::string path = b.make(folder_);
  std::ostringstream table;
  std::string error;
  EXPECT_EQ(mpeg2export::VerifyStream(PluginRecord(0), path, table, &error),
            mpeg2export::kStreamUnreadable);
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(b.says), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Verify, UnreadableFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A good stream, 1 MiB of noise and a hole to 1 GiB: the reading stops where no
// picture can be (an elementary stream) or walks the rest in one buffer (a program
// stream's packs), and the reading adds far less than the file to its peak memory.
TEST_F(ExportTest, GarbageGigabyteIsReadInBoundedMemory) {
  const MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  for (const std::string container : {".m2v", ".mpg"}) {
    SCOPED_TRACE(container);
    ExportAndRead(record, "good" + container, 12);
    Bytes bytes = ReadAll(PathFor("good" + container));
    const Bytes junk = RandomBytes(1 << 20);
    bytes.insert(bytes.end(), junk.begin(), junk.end());
    const std::string path = PathFor("huge" + container);
    WriteAll(path, bytes);
    fs::resize_file(path, uintmax_t{1} << 30);

    const long growth = exporttest::PeakGrowthKiB([&] {
      StreamFacts facts;
      std::string error;
      const int read = mpeg2export::ReadStream(path, &facts, &error);
      const std::string& why =
          container == ".mpg" ? facts.packLayer.broken : facts.integrity.brokenOff;
      return read == 0 && why.find("not a stream") != std::string::npos;
    });
    ASSERT_GE(growth, 0) << "the garbage was not found";
    EXPECT_LT(growth, kPeakAllowanceKiB) << "peak KiB";
    fs::remove(path);
  }
}

}  // namespace
