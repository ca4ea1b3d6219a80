// Random sessions of edits, each saved as a preset and loaded in a fresh process,
// come back whole: the same record bytes and every property's JSON as shown. The
// sessions are seeded, so a failure names a session that replays exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ToolProcess.h"

namespace {

using nlohmann::json;
using tooltest::ToolRun;

// What a session may edit: a property and the values a user may type for it. Some
// values are not offered in every state; an edit the tool refuses is left out of
// the session.
struct Editable {
  uint32_t id;
  const char* key;
  std::vector<const char*> values;
};

const Editable kEditables[] = {
    {32, "TV Standard", {"NTSC", "PAL"}},
    {315, "Profile", {"High", "Main", "Simple", "4:2:2"}},
    {316, "Level", {"High", "High 1440", "Main", "Low"}},
    {3, "Frame Rate", {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}},
    {1, "Frame Width", {"352", "480", "704", "720", "1280", "1920"}},
    {2, "Frame Height", {"240", "288", "480", "576", "608", "720", "1080"}},
    {325, "Pulldown", {"None", "2:3", "3:2"}},
    {85, "Field Order", {"0", "1", "2"}},
    {8, "Pixel Aspect Ratio", {"1", "2", "3", "4"}},
    {92, "Display Format", {"0", "1"}},
    {86, "Bitrate Encoding", {"0", "1", "2"}},
    {30, "Bitrate", {"1.5", "4", "9.8", "15"}},
    {11, "Minimum Bitrate", {"0.192", "2", "7"}},
    {10, "Target Bitrate", {"3", "6", "12"}},
    {9, "Maximum Bitrate", {"4", "8", "15"}},
    {411, "M Frames", {"1", "2", "3", "4"}},
    {410, "N Frames", {"6", "12", "15", "18"}},
    {466, "Closed GOP Every", {"0", "3"}},
    {407, "Macroblock Quantization", {"1", "8", "31"}},
    {408, "VBV Buffer Size", {"20", "112", "224"}},
    {477, "Noise Control", {"0", "1"}},
    {317, "Write SDE", {"0", "1"}},
    {417, "Intra DC Precision", {"0", "1", "2", "3"}},
    {5, "Quality", {"1", "2.2", "3.8", "5"}},
};

struct Edit {
  uint32_t id;
  std::string text;  // KEY=VALUE
};

std::vector<Edit> RandomSession(uint32_t seed) {
  std::mt19937 random(seed);
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  std::vector<Edit> edits(1 + pick(8));
  for (Edit& e : edits) {
    const Editable& row = kEditables[pick(std::size(kEditables))];
    e = {row.id, std::string(row.key) + "=" + row.values[pick(row.values.size())]};
  }
  return edits;
}

std::vector<std::string> WithEdits(const std::vector<Edit>& edits, std::vector<std::string> tail) {
  std::vector<std::string> args;
  for (const Edit& e : edits) args.insert(args.end(), {"--set", e.text});
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

std::string Describe(const std::vector<Edit>& edits) {
  std::string text;
  for (const Edit& e : edits) text += (text.empty() ? "" : ", ") + e.text;
  return text.empty() ? "no edits" : text;
}

// Runs one session in `folder`; empty when it came back whole, else what differed.
std::string RoundTrip(uint32_t seed, const std::filesystem::path& folder) {
  const auto run = [&folder](const std::vector<std::string>& args) {
    return tooltest::RunProgram(MPEG2_SETTINGS_PROGRAM, args, folder.string());
  };
  std::vector<Edit> edits = RandomSession(seed);
  ToolRun saved = run(WithEdits(edits, {"save", "--force", "session.json"}));
  // A value not offered in the state the earlier edits made: the tool names the
  // property ("property 3 (Frame Rate [fps]): ..."); its edits leave the session.
  while (saved.exitCode != 0 && !edits.empty()) {
    const auto refused = std::find_if(edits.begin(), edits.end(), [&saved](const Edit& e) {
      const std::string named = "property " + std::to_string(e.id) + " (";
      return saved.err.rfind(named, 0) == 0 || saved.err.find("\n" + named) != std::string::npos;
    });
    if (refused == edits.end()) break;
    const uint32_t id = refused->id;
    std::erase_if(edits, [id](const Edit& e) { return e.id == id; });
    saved = run(WithEdits(edits, {"save", "--force", "session.json"}));
  }
  const std::string name = "session " + std::to_string(seed) + " (" + Describe(edits) + ")";
  if (saved.exitCode != 0) return name + ": save failed: " + saved.err;

  const auto parsed = [&run](const std::vector<std::string>& args) {
    const ToolRun r = run(args);
    return r.exitCode == 0 ? json::parse(r.out, nullptr, false) : json();
  };
  const json editedRecord = parsed(WithEdits(edits, {"--json", "record"}));
  const json loadedRecord = parsed({"--preset", "session.json", "--json", "record"});
  if (editedRecord.is_null() || editedRecord["bytes"] != loadedRecord["bytes"]) {
    std::string fields;
    for (const auto& [field, value] : editedRecord["fields"].items()) {
      if (loadedRecord["fields"][field] != value) {
        fields += " " + field + " " + value.dump() + " -> " + loadedRecord["fields"][field].dump();
      }
    }
    return name + ": record differs after load:" + fields;
  }
  const json edited = parsed(WithEdits(edits, {"--json", "show"}));
  const json loaded = parsed({"--preset", "session.json", "--json", "show"});
  if (edited.is_null() || edited["properties"].size() != loaded["properties"].size()) {
    return name + ": show failed or lists other properties";
  }
  for (std::size_t i = 0; i < edited["properties"].size(); ++i) {
    if (edited["properties"][i] != loaded["properties"][i]) {
      return name + ": property " + edited["properties"][i]["id"].dump() +
             " differs after load:\n" + edited["properties"][i].dump() + "\n" +
             loaded["properties"][i].dump();
    }
  }
  return {};
}

// Five processes a session, spread over a few workers, each with a folder of its own.
// MPEG2_ROUND_TRIP_SESSIONS runs another number of sessions (seeds 0 up).
TEST(SessionRoundTrip, RandomSessionsComeBackWholeAfterSaveAndLoadInAFreshProcess) {
  const char* asked = std::getenv("MPEG2_ROUND_TRIP_SESSIONS");
  const uint32_t kSessions = asked != nullptr ? static_cast<uint32_t>(std::stoul(asked)) : 300;
  constexpr unsigned kWorkers = 4;
  std::mutex lock;
  std::vector<std::string> faults;
  uint32_t next = 0;
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      const tooltest::TestFolder folder;
      for (;;) {
        uint32_t seed = 0;
        {
          const std::lock_guard<std::mutex> hold(lock);
          if (next == kSessions) return;
          seed = next++;
        }
        std::string fault = RoundTrip(seed, folder.Path());
        if (fault.empty()) continue;
        const std::lock_guard<std::mutex> hold(lock);
        faults.push_back(std::move(fault));
      }
    });
  }
  for (std::thread& t : workers) t.join();
  std::sort(faults.begin(), faults.end());
  EXPECT_EQ(faults, std::vector<std::string>());
}

}  // namespace
