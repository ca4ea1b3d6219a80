// What the export tests share: the record a user gets from the plug-in, and a
// fixture with a folder of its own that exports and reads streams back.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2export/Export.h"
#include "support/HostEnvironment.h"

namespace exporttest {

namespace fs = std::filesystem;
using mpeg2export::ExportRequest;
using mpeg2export::StreamFacts;

// What a step may add to a process's peak memory (KiB): well below a whole stream or
// file held at once. AddressSanitizer's shadow and quarantine add their own.
#ifdef EXPORT_TESTS_SANITIZED
inline constexpr long kPeakAllowanceKiB = 300 * 1024;
#else
inline constexpr long kPeakAllowanceKiB = 100 * 1024;
#endif

// Runs `step` in a child process and gives how much it raised the child's peak
// resident memory (KiB), or -1 when the step failed. The peak is measured from the
// child's start, so what the test process already holds does not count.
long PeakGrowthKiB(const std::function<bool()>& step);

// The record a user gets from the plug-in for a TV standard: the codec built through
// the exported factory, the TV standard chosen on its property.
MPEG2VideoSettings PluginRecord(uint32_t tvStandard);

// Runs the ffmpeg program (never through a shell), its output into `log`. Returns
// its exit status, or -1 when it could not be run.
int RunFFmpeg(const std::vector<std::string>& args, const std::string& log);

// A folder of its own per test, removed afterwards.
class ExportTest : public testsupport::LeakCheckedTest {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("mpeg2-export-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    LeakCheckedTest::TearDown();
  }

  std::string PathFor(const std::string& name) const { return (folder_ / name).string(); }

  // Exports and reads the stream back; fails the test when either step fails.
  StreamFacts ExportAndRead(const MPEG2VideoSettings& record, const std::string& name, int frames,
                            std::string* log = nullptr) {
    ExportRequest request;
    request.outputPath = PathFor(name);
    request.frames = frames;
    std::ostringstream out;
    std::string error;
    EXPECT_EQ(mpeg2export::ExportStream(record, request, out, &error), 0) << error;
    if (log != nullptr) *log = out.str();
    StreamFacts facts;
    EXPECT_EQ(mpeg2export::ReadStream(request.outputPath, &facts, &error), 0) << error;
    return facts;
  }

  // Exports as `request` says, verifies the stream against the record and reads it
  // back; fails the test when a step fails.
  StreamFacts ExportVerifyAndRead(const MPEG2VideoSettings& record, const ExportRequest& request) {
    std::ostringstream log;
    std::string error;
    StreamFacts facts;
    EXPECT_EQ(mpeg2export::ExportStream(record, request, log, &error), mpeg2export::kExportDone)
        << error;
    if (::testing::Test::HasFailure()) return facts;
    std::ostringstream table;
    EXPECT_EQ(mpeg2export::VerifyStream(record, request.outputPath, table, &error), 0)
        << error << "\n"
        << table.str();
    EXPECT_EQ(mpeg2export::ReadStream(request.outputPath, &facts, &error), 0) << error;
    return facts;
  }

  // Exports the whole of `input` (no picture count asked) with the record of a TV
  // standard; fails the test when the export fails.
  mpeg2export::ExportResult ExportWholeInput(uint32_t tvStandard, const std::string& input) {
    ExportRequest request;
    request.outputPath = PathFor("all.m2v");
    request.inputPath = input;
    std::ostringstream log;
    std::string error;
    mpeg2export::ExportResult result;
    EXPECT_EQ(mpeg2export::ExportStream(PluginRecord(tvStandard), request, log, &error, &result),
              mpeg2export::kExportDone)
        << error;
    return result;
  }

  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path folder_;
};

}  // namespace exporttest
