// Verify reads every picture of a stream in this process. A stream cut inside a
// picture, one with bytes after its end that are not a stream, and one that opens
// without its I picture fail and say where; a file that is no stream at all is
// refused with what it is; memory stays bounded however large the file.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
using exporttest::PluginRecord;
using mpeg2export::CheckLine;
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
// picture can be, and the child that reads it stays far below 100 MB.
TEST_F(ExportTest, GarbageGigabyteIsReadInBoundedMemory) {
  const MPEG2VideoSettings record = PluginRecord(mpeg2::kTVStandardNTSC);
  ExportAndRead(record, "good.m2v", 12);
  Bytes bytes = ReadAll(PathFor("good.m2v"));
  const Bytes junk = RandomBytes(1 << 20);
  bytes.insert(bytes.end(), junk.begin(), junk.end());
  const std::string path = PathFor("huge.m2v");
  WriteAll(path, bytes);
  fs::resize_file(path, uintmax_t{1} << 30);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StreamFacts facts;
    std::string error;
    const int read = mpeg2export::ReadStream(path, &facts, &error);
    const bool stopped = facts.integrity.brokenOff.find("not a stream") != std::string::npos;
    _exit(read == 0 && stopped ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading did not stop";
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak KiB";
}

}  // namespace
