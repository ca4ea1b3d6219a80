// End-to-end behaviour of mpeg2-settings: each test runs the built program, which
// loads the built plug-in through dlopen exactly as a host does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolProcess.h"

namespace {

using nlohmann::json;
using tooltest::ToolRun;

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
#define kExportName ", export, join, ffmpeg-args, verify"
#else
#define kExportName ""
#endif
#if defined(MPEG2_SETTINGS_WITH_PANEL)
#define kPanelName ", panel"
#else
#define kPanelName ""
#endif
#define kCommandNames                                                                          \
  "show, record, set, preview, save, describe, diff, targets, validate" kExportName kPanelName \
  ", help, completion, man, strings"

// Creation order of the catalogue: four groups, then the properties group by group.
const std::vector<uint32_t> kCreationOrder = {37,  53,  54,  38,  5,   32,  1,   2,   3,   92,  325,
                                              85,  8,   315, 316, 86,  30,  11,  10,  9,   411, 410,
                                              466, 476, 407, 408, 477, 317, 318, 468, 469, 319, 320,
                                              412, 415, 417, 434, 324, 470, 448, 449};

class ToolTest : public ::testing::Test {
 protected:
  // Every run also checks that the program gave back every host object it created.
  ToolRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), "--check-leaks");
    return tooltest::RunProgram(MPEG2_SETTINGS_PROGRAM, args, dir.string());
  }

  json RunJson(const std::vector<std::string>& args) {
    std::vector<std::string> withJson = args;
    withJson.insert(withJson.begin(), "--json");
    const ToolRun run = Run(withJson);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return json::parse(run.out, nullptr, false);
  }

  json Fields(const std::vector<std::string>& edits) {
    std::vector<std::string> args;
    for (const auto& e : edits) {
      args.push_back("--set");
      args.push_back(e);
    }
    args.push_back("record");
    return RunJson(args)["fields"];
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }

  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // A folder of its own per test.
  tooltest::TestFolder folder;
  const std::filesystem::path dir = folder.Path();
};

const json* FindProperty(const json& show, uint32_t id) {
  for (const auto& p : show["properties"]) {
    if (p["id"] == id) return &p;
  }
  return nullptr;
}

struct BadInput {
  std::vector<std::string> args;
  int exitCode;
  std::string message;  // the whole first line of stderr
};

// ---- show ---------------------------------------------------------------------

TEST_F(ToolTest, ShowJsonListsTheWholeTreeInCreationOrder) {
  const json show = RunJson({"show"});
  ASSERT_TRUE(show["properties"].is_array());
  std::vector<uint32_t> ids;
  for (const auto& p : show["properties"]) ids.push_back(p["id"]);
  EXPECT_EQ(ids, kCreationOrder);

  const json& group = *FindProperty(show, 37);
  EXPECT_EQ(group["class"], "group");
  EXPECT_EQ(group["key"], "kGroupBasicVideo");
  EXPECT_EQ(group["name"], "Basic Video Settings");
  EXPECT_FALSE(group.contains("value"));
  EXPECT_FALSE(group.contains("choices"));

  const json& tv = *FindProperty(show, 32);
  EXPECT_EQ(tv["class"], "enum");
  EXPECT_EQ(tv["parent"], 37);
  EXPECT_EQ(tv["name"], "TV Standard");
  EXPECT_EQ(tv["value"], 0);
  EXPECT_EQ(tv["choices"], json::parse(R"([{"id":0,"label":"NTSC"},{"id":1,"label":"PAL"}])"));
  EXPECT_FALSE(tv.contains("min"));

  // Frame-rate choice IDs are 64-bit tick counts and stay JSON integers.
  const json& rate = *FindProperty(show, 3);
  ASSERT_FALSE(rate["choices"].empty());
  EXPECT_TRUE(rate["choices"][0]["id"].is_number_unsigned());
  EXPECT_GT(rate["choices"][0]["id"].get<uint64_t>(), 0xffffffffull);

  const json& width = *FindProperty(show, 1);
  EXPECT_EQ(width["class"], "long");
  EXPECT_EQ(width["value"], 720);
  EXPECT_EQ(width["min"], 16);

  const json& m = *FindProperty(show, 411);
  EXPECT_EQ(m["class"], "enumlong");
  EXPECT_EQ(m["choices"], json::parse("[1,2,3,4,5,6,7,8]"));

  EXPECT_EQ((*FindProperty(show, 5))["class"], "float");
  EXPECT_EQ((*FindProperty(show, 476))["class"], "bool");
  EXPECT_EQ((*FindProperty(show, 476))["value"], false);
}

TEST_F(ToolTest, ShowReadsLikeTheSettingsPanel) {
  const ToolRun run = Run({"--verbose"});  // show is the default command
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Basic Video Settings [37]\n"), std::string::npos);
  EXPECT_NE(run.out.find("  TV Standard [32]: NTSC (0)\n      choices: *NTSC (0), PAL (1)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Frame Width [pixels] [1]: 720 pixels  (16 to 720 pixels)"),
            std::string::npos);
  EXPECT_NE(run.out.find("Frame Rate [fps] [3]: 29.97 fps (8475667200)"), std::string::npos);
  EXPECT_NE(run.out.find("VBV Buffer Size [x 2Kbytes] [408]: 112 × 2 KB  (10 to 112 × 2 KB)"),
            std::string::npos);
  // Pulldown is created not applying (flag word 8) and the panel says why.
  EXPECT_NE(run.out.find("Pulldown [325]: None (0)  [does not apply now: only when Frame Rate is "
                         "23.976 or 24]"),
            std::string::npos);
  EXPECT_NE(run.out.find("Bitrate [Mbps] [30]: 6 Mbit/s  (0.192 to 15 Mbit/s)  [does not apply "
                         "now: only when Bitrate Encoding is CBR]"),
            std::string::npos);
  EXPECT_NE(run.out.find("USA and Japan use NTSC"), std::string::npos);  // --verbose
}

TEST_F(ToolTest, CorvaneClientNameOffersNoTwoPassEncoding) {
  const json show = RunJson({"--client-name", "Corvane Pro", "show"});
  const json& encoding = *FindProperty(show, 86);
  EXPECT_EQ(encoding["choices"].size(), 2u);
  EXPECT_EQ(encoding["value"], 1);
  EXPECT_EQ((*FindProperty(RunJson({"show"}), 86))["choices"].size(), 3u);
}

// ---- record and edits ---------------------------------------------------------

TEST_F(ToolTest, RecordGivesEveryFieldAndTheRawBytes) {
  const json record = RunJson({"record", "--out", "record.bin"});
  EXPECT_EQ(record["size"], 877);
  EXPECT_EQ(record["passCount"], 1);
  EXPECT_EQ(record["flag"], 1);
  const std::string hex = record["bytes"];
  ASSERT_EQ(hex.size(), 1754u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);

  std::ifstream in(dir / "record.bin", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(raw.size(), 877u);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(raw[869]));
  EXPECT_EQ(hex.substr(2 * 869, 2), digits);

  const json& f = record["fields"];
  EXPECT_EQ(f["horizontalSize"], 720);
  EXPECT_EQ(f["verticalSize"], 480);
  EXPECT_EQ(f["profile"], 4);
  EXPECT_EQ(f["level"], 8);
  EXPECT_EQ(f["frameRateCode"], 4);
  EXPECT_EQ(f["vbvBufferSize"], 112);
  EXPECT_EQ(f["minBitRate"], 192000.0);
  ASSERT_EQ(f["distanceTable"].size(), 7u);
  for (const auto& block : f["distanceTable"]) EXPECT_EQ(block.size(), 4u);
}

TEST_F(ToolTest, RecordTextNamesTheCodes) {
  const ToolRun run = Run({"--set", "Profile=High", "record"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("passCount 1, flag 1"), std::string::npos);
  EXPECT_NE(run.out.find("profile                 1 (High)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("level                   8 (Main)"), std::string::npos);
  EXPECT_NE(run.out.find("frameRateCode           4 (29.97)"), std::string::npos);
}

struct KeyForm {
  const char* edit;
  const char* field;
  json expected;
};

// Every way of naming a property and a value reaches the same record field.
TEST_F(ToolTest, EditsNameKeysAndValuesEveryWay) {
  const KeyForm cases[] = {
      {"32=1", "verticalSize", 576},
      {"kPropTVStandard=PAL", "verticalSize", 576},
      {"TV Standard=PAL", "verticalSize", 576},
      {"tv standard=pal", "verticalSize", 576},
      {"Frame Rate=25", "frameRateCode", 3},  // a label that looks like a number
      {"Frame Rate [fps]=23.976", "frameRateCode", 1},
      {"Pixel Aspect Ratio=Widescreen 16:9", "aspectRatio", 3},  // label without its figure
      {"8=3", "aspectRatio", 3},
      {"Frame Width=704", "horizontalSize", 704},
      {"M Frames=1", "mFrames", 1},
      {"Intra DC Precision=8 Bits", "intraDCPrecision", 0},
      // The switch's byte ORed with the two automatic-GOP bits replaces the word.
      {"Automatic GOP placement=on", "controlFlags", 0x10021},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fields({c.edit})[c.field], c.expected) << c.edit;
  }
}

TEST_F(ToolTest, SetSequenceProducesTheRecordFields) {
  const json f = Fields({"TV Standard=PAL", "Profile=High", "Level=High", "Frame Width=1920",
                         "Frame Height=1080", "Bitrate Encoding=CBR", "Bitrate=40"});
  EXPECT_EQ(f["profile"], 1);
  EXPECT_EQ(f["level"], 4);
  EXPECT_EQ(f["frameRateCode"], 3);
  EXPECT_EQ(f["horizontalSize"], 1920);
  EXPECT_EQ(f["verticalSize"], 1080);
  EXPECT_EQ(f["constantBitRate"], 1);
  EXPECT_EQ(f["bitRate"], 40000000.0);
  // Above 576 lines the colour description becomes Rec. 709 and the display size
  // follows the frame.
  EXPECT_EQ(f["colorPrimaries"], 1);
  EXPECT_EQ(f["transferCharacteristics"], 1);
  EXPECT_EQ(f["matrixCoefficients"], 1);
  EXPECT_EQ(f["displayHorizontalSize"], 1920);
  EXPECT_EQ(f["displayVerticalSize"], 1080);
  EXPECT_EQ(f["writeSDE"], 1);
}

// The properties an edit names first, so "set" prints them in the order applied.
std::vector<std::string> EditedNames(const std::string& setOutput) {
  std::vector<std::string> names;
  std::istringstream lines(setOutput);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != ' ') names.push_back(line.substr(0, line.find(" [")));
  }
  return names;
}

TEST_F(ToolTest, EditsApplyInDependencyOrderAndOtherwiseAsGiven) {
  // A frame height that only PAL allows, given before the switch to PAL.
  for (const auto& edits : std::vector<std::vector<std::string>>{
           {"Frame Height=576", "TV Standard=PAL"}, {"TV Standard=PAL", "Frame Height=576"}}) {
    EXPECT_EQ(Fields({edits[0], edits[1]})["verticalSize"], 576) << edits[0];
  }
  const ToolRun asGiven =
      Run({"--in-order", "--set", "Frame Height=576", "--set", "TV Standard=PAL", "record"});
  EXPECT_EQ(asGiven.exitCode, 2);
  EXPECT_EQ(asGiven.err,
            "property 2 (Frame Height [pixels]): value 576 is out of range 16 to 480 pixels: 480 "
            "pixels is the most that Main level allows at 720 × 29.97 fps (10 368 000 luma "
            "samples/s); lower the frame rate or the width\n");

  const struct {
    std::vector<std::string> edits;
    std::vector<std::string> applied;
  } cases[] = {
      {{"Frame Height=576", "Profile=High", "TV Standard=PAL", "Level=High"},
       {"Profile", "TV Standard", "Level", "Frame Height"}},
      {{"Maximum Bitrate=9", "Bitrate Encoding=VBR, 2 Pass"},
       {"Bitrate Encoding", "Maximum Bitrate"}},
      // Properties that do not depend on each other, or refresh each other, keep the
      // order given.
      {{"Write SDE=No", "Quality=2"}, {"Write SDE", "Quality"}},
      {{"Quality=2", "Write SDE=No"}, {"Quality", "Write SDE"}},
      {{"Target Bitrate=5", "Maximum Bitrate=7"}, {"Target Bitrate", "Maximum Bitrate"}},
      {{"Maximum Bitrate=7", "Target Bitrate=5"}, {"Maximum Bitrate", "Target Bitrate"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), c.edits.begin(), c.edits.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(EditedNames(run.out), c.applied) << c.edits[0];
  }
}

// An edit that moves properties the user did not name says so in one line.
TEST_F(ToolTest, SetNamesTheSideEffectsOfAnEditInOneLine) {
  const std::string line =
      "Frame Rate 23.976 fps: Display Format became Non Drop Frame, Pulldown became 3:2, Field "
      "Order became None (Progressive)";
  const ToolRun text = Run({"set", "Frame Rate=23.976"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("\n  " + line + "\n"), std::string::npos) << text.out;
  const json edits = RunJson({"set", "Frame Rate=23.976", "Closed GOP every=2"})["edits"];
  EXPECT_EQ(edits[0]["sideEffects"], line);
  EXPECT_EQ(edits[1]["sideEffects"], nullptr);
  // describe tells a DVD author the pulldown that edit gives.
  const ToolRun described = Run({"describe", "Pulldown"});
  EXPECT_NE(described.out.find("  advice       a DVD of 23.976 fps film wants Frame Rate 23.976 "
                               "with Pulldown 3:2"),
            std::string::npos)
      << described.out;
}

TEST_F(ToolTest, SetReportsWhatEachEditMoved) {
  const json set = RunJson({"set", "TV Standard=PAL", "Frame Width=704"});
  ASSERT_EQ(set["edits"].size(), 2u);
  const json& tv = set["edits"][0];
  EXPECT_EQ(tv["id"], 32);
  EXPECT_EQ(tv["value"], 1);
  EXPECT_EQ(tv["result"], "0x00000000");
  bool heightMoved = false;
  for (const auto& c : tv["changed"]) {
    if (c["id"] == 2) {
      heightMoved = true;
      EXPECT_EQ(c["value"]["before"], 480);
      EXPECT_EQ(c["value"]["after"], 576);
    }
  }
  EXPECT_TRUE(heightMoved) << tv.dump();
  bool heightField = false;
  for (const auto& c : tv["recordChanged"]) {
    if (c["field"] == "verticalSize") {
      heightField = true;
      EXPECT_EQ(c["before"], 480);
      EXPECT_EQ(c["after"], 576);
    }
  }
  EXPECT_TRUE(heightField);
  // The second edit starts from the first one's result.
  EXPECT_EQ(set["edits"][1]["id"], 1);
  std::vector<std::string> widthFields;
  for (const auto& c : set["edits"][1]["recordChanged"]) widthFields.push_back(c["field"]);
  EXPECT_NE(std::find(widthFields.begin(), widthFields.end(), "horizontalSize"), widthFields.end());
  EXPECT_EQ(std::find(widthFields.begin(), widthFields.end(), "verticalSize"), widthFields.end());

  const ToolRun text = Run({"set", "TV Standard=PAL"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("TV Standard [32] = PAL (1)  result 0x00000000"), std::string::npos);
  EXPECT_NE(text.out.find("  Frame Height [pixels] [2]: value 480 pixels -> 576 pixels"),
            std::string::npos);
  EXPECT_NE(text.out.find("  record verticalSize: 480 -> 576"), std::string::npos) << text.out;
}

// ---- preview ------------------------------------------------------------------

TEST_F(ToolTest, PreviewReportsTheChangeAndLeavesTheRecord) {
  const json before = RunJson({"record"});
  const json preview = RunJson({"preview", "TV Standard=PAL"});
  EXPECT_EQ(preview["id"], 32);
  EXPECT_EQ(preview["value"], 1);
  EXPECT_EQ(preview["result"], "0x00000000");
  EXPECT_EQ(preview["recordUnchanged"], true);
  bool height = false;
  for (const auto& m : preview["modified"]) {
    EXPECT_TRUE(m.contains("change"));
    if (m["id"] == 2) {
      height = true;
      EXPECT_EQ(m["value"], 576);
    }
  }
  EXPECT_TRUE(height) << preview.dump();

  // A preview followed by the record in one process: still the NTSC record.
  const ToolRun text = Run({"preview", "32=1"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("  Frame Height [pixels] [2]: refreshed, 576"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("record unchanged"), std::string::npos);
  EXPECT_EQ(RunJson({"record"})["bytes"], before["bytes"]);
}

// ---- presets ------------------------------------------------------------------

TEST_F(ToolTest, SavedPresetReproducesThePropertiesInAFreshProcess) {
  const std::vector<std::string> edits = {"--set", "TV Standard=PAL",      "--set", "Profile=4:2:2",
                                          "--set", "Bitrate Encoding=CBR", "--set", "M Frames=2"};
  std::vector<std::string> save = edits;
  save.insert(save.end(), {"save", "preset.json"});
  const ToolRun saved = Run(save);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  // Written through a temporary file that is gone afterwards.
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{"preset.json"});

  const json file = json::parse(std::ifstream(dir / "preset.json"));
  EXPECT_EQ(file["format"], "mpeg2-settings-preset");
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["properties"].size(), kCreationOrder.size() - 4);  // groups carry no value

  std::vector<std::string> showEdited = edits;
  showEdited.push_back("show");
  const json edited = RunJson(showEdited);
  const json loaded = RunJson({"--preset", "preset.json", "show"});
  ASSERT_EQ(loaded["properties"].size(), edited["properties"].size());
  for (size_t i = 0; i < edited["properties"].size(); ++i) {
    const json& a = edited["properties"][i];
    const json& b = loaded["properties"][i];
    EXPECT_EQ(a["id"], b["id"]);
    EXPECT_EQ(a.value("value", json()), b.value("value", json())) << "property " << a["id"];
  }
  std::vector<std::string> recordEdited = edits;
  recordEdited.push_back("record");
  EXPECT_EQ(RunJson(recordEdited)["fields"],
            RunJson({"--preset", "preset.json", "record"})["fields"]);
}

TEST_F(ToolTest, PresetMayHoldPropertiesThePluginDoesNotCreate) {
  Write("extra.json", R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [
      {"id": 32, "class": "enum", "value": 1},
      {"id": 31, "class": "enum", "value": 1},
      {"id": 416, "class": "enum", "value": 1},
      {"id": 409, "class": "enum", "value": 1}]})");
  const json f = RunJson({"--preset", "extra.json", "record"})["fields"];
  EXPECT_EQ(f["verticalSize"], 576);
  EXPECT_EQ(f["constantBitRate"], 1);
  EXPECT_EQ(f["progressiveFrame"], 1);
  EXPECT_EQ(f["progressiveSequence"], 1);
}

// A preset value the plug-in cannot keep is replaced by an allowed one, and the tool
// names both; under --strict the import is refused.
TEST_F(ToolTest, PresetValuesThePluginDoesNotKeepAreNamed) {
  Write("odd.json", R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [
      {"id": 32, "class": "enum", "value": 2},
      {"id": 1, "class": "long", "value": 720}]})");
  const ToolRun run = Run({"--preset", "odd.json", "record"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "warning: odd.json: TV Standard [32]: value 2 (not among the choices) was not kept; "
            "the plug-in gives NTSC (0)\n");
  const ToolRun strict = Run({"--strict", "--preset", "odd.json", "record"});
  EXPECT_EQ(strict.exitCode, 2);
  EXPECT_NE(strict.err.find("value 2 (not among the choices) was not kept"), std::string::npos)
      << strict.err;
  // A preset the tool saved itself is kept whole.
  ASSERT_EQ(Run({"--set", "TV Standard=PAL", "save", "pal.json"}).exitCode, 0);
  EXPECT_EQ(Run({"--strict", "--preset", "pal.json", "record"}).err, "");
}

// A number the property refuses and rates out of order are moved in the record as in
// the property, so the panel and the encoder see one value; the warning names it.
TEST_F(ToolTest, APresetValueThePluginMovedIsWhatBothPropertyAndRecordHold) {
  Write("moved.json", R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [
      {"id": 407, "class": "long", "value": 99},
      {"id": 11, "class": "float", "value": 7},
      {"id": 10, "class": "float", "value": 5},
      {"id": 9, "class": "float", "value": 8}]})");
  const ToolRun run = Run({"--preset", "moved.json", "record"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "warning: moved.json: Macroblock Quantization [407]: value 99 was not kept; the "
            "plug-in gives 31\n"
            "warning: moved.json: Minimum Bitrate [Mbps] [11]: value 7 Mbit/s was not kept; the "
            "plug-in gives 5 Mbit/s\n");
  const auto parsed = [this](const std::string& command) {
    const ToolRun r = Run({"--json", "--preset", "moved.json", command});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out);
  };
  const json fields = parsed("record")["fields"];
  const json shown = parsed("show");
  const struct {
    uint32_t id;
    const char* field;
    double scale;  // record units per property unit
  } pairs[] = {
      {407, "mquant", 1}, {11, "minBitRate", 1e6}, {10, "avgBitRate", 1e6}, {9, "maxBitRate", 1e6}};
  for (const auto& pair : pairs) {
    const json* p = FindProperty(shown, pair.id);
    ASSERT_NE(p, nullptr) << pair.id;
    EXPECT_EQ(fields[pair.field].get<double>(), (*p)["value"].get<double>() * pair.scale)
        << pair.field;
  }
  EXPECT_EQ(fields["mquant"], 31);
  EXPECT_EQ(fields["minBitRate"], 5e6);
  EXPECT_EQ(fields["maxBitRate"], 8e6);
}

// Whatever the edits before it, save -> load -> save gives the same file, the same
// property states and the same record, each step in a process of its own.
TEST_F(ToolTest, SaveLoadSaveKeepsFilePropertiesAndRecord) {
  const std::vector<std::vector<std::string>> sequences = {
      {"Noise Control=Reduction"},
      {"Quality=4.35"},
      {"Bitrate Encoding=CBR", "Bitrate=7.5"},
      {"Minimum Bitrate=1", "VBV Buffer Size=50"},
      {"Profile=4:2:2"},
      {"Profile=4:2:2", "Profile=Main"},
      {"TV Standard=PAL", "Pixel Aspect Ratio=16:9"},
      {"Level=High", "Frame Rate=59.94", "Frame Width=1920"},
      {"M Frames=1", "N Frames=7", "Closed GOP Every=2"},
      {"Pulldown=2:3", "Pulldown=None"},
      {"Frame Rate=23.976", "Frame Rate=25"},
      {"Level=Low"},
  };
  const auto withEdits = [](const std::vector<std::string>& edits, std::vector<std::string> tail) {
    std::vector<std::string> args;
    for (const auto& e : edits) args.insert(args.end(), {"--set", e});
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };
  for (const auto& edits : sequences) {
    const std::string label = edits.front() + (edits.size() > 1 ? " ..." : "");
    ASSERT_EQ(Run(withEdits(edits, {"save", "first.json"})).exitCode, 0) << label;
    ASSERT_EQ(Run({"--preset", "first.json", "save", "second.json"}).exitCode, 0) << label;
    EXPECT_EQ(Slurp(dir / "first.json"), Slurp(dir / "second.json")) << label;

    const json edited = RunJson(withEdits(edits, {"show"}));
    const json loaded = RunJson({"--preset", "first.json", "show"});
    ASSERT_EQ(edited["properties"].size(), loaded["properties"].size()) << label;
    for (size_t i = 0; i < edited["properties"].size(); ++i) {
      json a = edited["properties"][i];
      json b = loaded["properties"][i];
      EXPECT_EQ(a, b) << label << ": property " << a["id"];
    }
    EXPECT_EQ(RunJson(withEdits(edits, {"record"}))["bytes"],
              RunJson({"--preset", "first.json", "record"})["bytes"])
        << label;
  }
  // Identifiers the plug-in does not create are read, not written back: the second
  // save is the first one's state.
  Write("foreign.json", R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [
      {"id": 32, "class": "enum", "value": 1},
      {"id": 409, "class": "enum", "value": 1},
      {"id": 99999, "class": "long", "value": 7}]})");
  ASSERT_EQ(Run({"--preset", "foreign.json", "save", "first.json"}).exitCode, 0);
  ASSERT_EQ(Run({"--preset", "first.json", "save", "second.json"}).exitCode, 0);
  EXPECT_EQ(Slurp(dir / "first.json"), Slurp(dir / "second.json"));
}

// ---- targets and their deliveries -----------------------------------------------

struct DeliveryCase {
  const char* name;
  std::vector<std::string> args;
  // The message of each warning, one a line; "" for none.
  std::string warned;
  // The broken limits --json carries, or null when it carries no "delivery" at all.
  json broken;
};

void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }

class DeliveryWarning : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryWarning, SettingsFromATargetAreHeldToItsDeliveryWithoutFailing) {
  const DeliveryCase& c = GetParam();
  tooltest::TestFolder folder;
  const auto run = [&](bool asJson) {
    std::vector<std::string> args = c.args;
    if (asJson) args.insert(args.begin(), "--json");
    args.insert(args.begin(), "--check-leaks");
    return tooltest::RunProgram(MPEG2_SETTINGS_PROGRAM, args, folder.Path().string());
  };
  const ToolRun text = run(false);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  std::string expected;
  for (std::istringstream lines(c.warned); std::getline(lines, expected);) {
    EXPECT_NE(text.err.find("warning: " + expected + "\n"), std::string::npos) << text.err;
  }
  EXPECT_EQ(text.err.empty(), c.warned.empty()) << text.err;

  const ToolRun data = run(true);
  EXPECT_EQ(data.exitCode, 0) << data.err;
  std::string warned;
  std::istringstream lines(data.err);
  for (std::string line; std::getline(lines, line);) {
    const json w = json::parse(line, nullptr, false);
    EXPECT_EQ(w.value("warning", ""), "delivery") << line;
    warned += w.value("message", "") + "\n";
  }
  EXPECT_EQ(warned, c.warned);
  const json out = json::parse(data.out, nullptr, false);
  if (c.broken.is_null()) {
    EXPECT_FALSE(out.contains("delivery")) << data.out;
  } else {
    EXPECT_EQ(out["delivery"]["target"], c.args[1]) << data.out;
    EXPECT_EQ(out["delivery"]["broken"], c.broken) << data.out;
  }
}

const DeliveryCase kDeliveryCases[] = {
    {"ALongGOPOnAPalDisc",
     {"--target", "dvd-pal-4x3", "set", "N Frames=18"},
     "--target dvd-pal-4x3: GOP of 18 pictures; DVD-Video PAL allows at most 15 (set \"N "
     "Frames=15\")\n",
     json::parse(R"([{"name": "GOP length", "detail": "GOP of 18 pictures; DVD-Video PAL allows )"
                 R"(at most 15", "edit": "N Frames=15"}])")},
    // The edit that meets a GOP limit keeps N a multiple of M.
    {"ALongGOPOfFourPictureStepsMeetsTheLimitAtTwelve",
     {"--target", "dvd-pal-16x9", "--set", "M Frames=4", "--set", "N Frames=24", "record"},
     "--target dvd-pal-16x9: GOP of 24 pictures; DVD-Video PAL allows at most 15 (set \"N "
     "Frames=12\")\n",
     json::parse(R"([{"name": "GOP length", "detail": "GOP of 24 pictures; DVD-Video PAL allows )"
                 R"(at most 15", "edit": "N Frames=12"}])")},
    {"AVBRMaximumAboveASuperVideoCDs",
     {"--target", "svcd-pal", "--set", "Maximum Bitrate=3", "show"},
     "--target svcd-pal: 3 000 000 bit/s; Super Video CD allows at most 2 600 000 (set "
     "\"Maximum Bitrate=2.6\")\n",
     json::parse(R"([{"name": "video bit rate", "detail": "3 000 000 bit/s; Super Video CD )"
                 R"(allows at most 2 600 000", "edit": "Maximum Bitrate=2.6"}])")},
    // A picture format is a size and a rate: no one edit meets it.
    {"AFrameSizeNoSuperVideoCDPlays",
     {"--target", "svcd-ntsc", "set", "Frame Width=720"},
     "--target svcd-ntsc: 720x480 at 29.97; Super Video CD allows 480x576 at 25, 480x480 at "
     "29.97\n",
     json::parse(R"([{"name": "picture format", "detail": "720x480 at 29.97; Super Video CD )"
                 R"(allows 480x576 at 25, 480x480 at 29.97", "edit": null}])")},
    {"TheEditsTheWarningNamesMeetTheLimitAgain",
     {"--target", "dvd-pal-4x3", "--set", "N Frames=18", "set", "N Frames=15"},
     "",
     json::array()},
    {"ATargetWithoutLimitsOfItsOwn", {"--target", "atsc-sd", "set", "N Frames=30"}, "", nullptr},
    {"NoTarget", {"--set", "N Frames=30", "show"}, "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Targets, DeliveryWarning, ::testing::ValuesIn(kDeliveryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, TargetsJsonCarriesTheLimitsTargetsVerboseLists) {
  const json targets = RunJson({"targets"})["targets"];
  ASSERT_FALSE(targets.empty());
  std::map<std::string, json> delivery;
  for (const json& t : targets) delivery[t["name"]] = t["delivery"];
  EXPECT_TRUE(delivery.at("atsc-sd").is_null());
  const json& dvd = delivery.at("dvd-pal-4x3");
  EXPECT_EQ(dvd["name"], "DVD-Video");
  EXPECT_EQ(dvd["formats"][0], json::parse(R"({"width": 720, "height": 576, "rate": 25,
                                               "maxGOP": 15})"));
  EXPECT_EQ(dvd["formats"][4]["rate"], 29.97);
  EXPECT_EQ(dvd["maxVideoBitRate"], 9800000);
  EXPECT_EQ(dvd["maxBufferBits"], 1835008);
  EXPECT_EQ(dvd["maxMuxRate"], 10080000);
  EXPECT_EQ(dvd["audio"]["sampleRates"], json::parse("[48000, 96000]"));
  // A tape's stream is no program stream, and its audio is not checked.
  const json& hdv = delivery.at("hdv-1080i50");
  EXPECT_TRUE(hdv["maxMuxRate"].is_null());
  EXPECT_TRUE(hdv["audio"].is_null());
}

// ---- numbers ------------------------------------------------------------------

struct TypedNumber {
  const char* key;
  const char* typed;
  const char* unit;  // after the number in text
};

// What a user typed comes back as typed, in every place the tool prints it, and a
// preset holding it saves again byte for byte.
TEST_F(ToolTest, TypedNumbersComeBackAsTyped) {
  const TypedNumber cases[] = {
      {"Quality", "2.2", ""},
      {"Quality", "4.35", ""},
      {"Target Bitrate", "6.1", " Mbit/s"},
      {"Minimum Bitrate", "0.30000000000000004", " Mbit/s"},
      {"Maximum Bitrate", "9.75", " Mbit/s"},
  };
  for (const auto& c : cases) {
    const std::string edit = std::string(c.key) + "=" + c.typed;
    const std::string typed = c.typed;
    const std::string shown = typed + c.unit;
    const ToolRun show = Run({"--set", edit, "show"});
    EXPECT_NE(show.out.find("]: " + shown + "  ("), std::string::npos) << edit << show.out;
    const ToolRun json = Run({"--json", "--set", edit, "show"});
    EXPECT_NE(json.out.find("\"value\": " + typed + ",\n"), std::string::npos) << edit;
    const ToolRun set = Run({"set", edit});
    EXPECT_NE(set.out.find("= " + shown + "  result"), std::string::npos) << edit << set.out;
    EXPECT_NE(set.out.find("-> " + shown + "\n"), std::string::npos) << edit << set.out;
    const ToolRun preview = Run({"preview", edit});
    EXPECT_NE(preview.out.find("= " + shown + "  result"), std::string::npos) << edit;

    ASSERT_EQ(Run({"--set", edit, "save", "first.json"}).exitCode, 0) << edit;
    ASSERT_EQ(Run({"--preset", "first.json", "save", "second.json"}).exitCode, 0) << edit;
    const std::string first = Slurp(dir / "first.json");
    EXPECT_NE(first.find("\"value\": " + typed + "\n"), std::string::npos) << edit;
    EXPECT_EQ(first, Slurp(dir / "second.json")) << edit;
  }
  // The record keeps bits per second, printed the same way.
  const ToolRun record = Run({"--set", "Target Bitrate=6.1", "record"});
  EXPECT_NE(record.out.find("avgBitRate              6100000 (6.1 Mbps)"), std::string::npos)
      << record.out;
  const ToolRun json = Run({"--json", "--set", "Target Bitrate=6.1", "record"});
  EXPECT_NE(json.out.find("\"avgBitRate\": 6100000,"), std::string::npos) << json.out;
}

// ---- files written ------------------------------------------------------------

struct stat StatOf(const std::filesystem::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

bool HasTemporaryFile(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    if (n.find("mpeg2-settings-tmp") != std::string::npos) return true;
  }
  return false;
}

TEST_F(ToolTest, ALinkStaysALinkAndTheFileItPointsToIsReplaced) {
  Write("target.json", "old");
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_symlink("target.json", dir / "link.json");
  std::filesystem::create_symlink("real/record.bin", dir / "ahead.bin");  // not there yet

  ASSERT_EQ(Run({"save", "--force", "link.json"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_EQ(json::parse(Slurp(dir / "target.json"))["format"], "mpeg2-settings-preset");

  ASSERT_EQ(Run({"record", "--out", "ahead.bin"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "ahead.bin"));
  EXPECT_EQ(std::filesystem::file_size(dir / "real/record.bin"), 877u);
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  std::filesystem::create_symlink("real/stream.m2v", dir / "stream.m2v");
  ASSERT_EQ(Run({"export", "stream.m2v", "--frames", "2"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "stream.m2v"));
  EXPECT_GT(std::filesystem::file_size(dir / "real/stream.m2v"), 0u);
#endif
  EXPECT_FALSE(HasTemporaryFile(FilesInDir()));
}

TEST_F(ToolTest, AFifoIsWrittenInPlace) {
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) received.append(chunk, n);
    if (fd >= 0) close(fd);
  });
  const ToolRun run = Run({"save", "fifo"});
  reader.join();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(json::parse(received)["format"], "mpeg2-settings-preset");
}

// Device nodes of our own, in the test's folder: the machine's /dev is never touched.
TEST_F(ToolTest, ADeviceNodeIsWrittenInPlaceNeverReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  for (const char* name : {"null", "null.m2v"}) {
    ASSERT_EQ(mknod((dir / name).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << strerror(errno);
  }
  for (const char* name : {"full", "full.m2v"}) {
    ASSERT_EQ(mknod((dir / name).c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << strerror(errno);
  }
  std::filesystem::create_symlink("null", dir / "to-null");

  std::vector<std::vector<std::string>> writes = {
      {"save", "null"}, {"record", "--out", "null"}, {"save", "to-null"}};
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  writes.push_back({"export", "null.m2v", "--frames", "2"});
#endif
  for (const auto& args : writes) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << args.back() << ": " << run.err;
  }
  // A full disk in place: the user's file, exit 2 and the cause, not an encoder
  // failure; the device left as it was.
  std::vector<BadInput> full = {
      {{"save", "full"}, 2, "full: cannot write: No space left on device"}};
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  full.push_back({{"export", "full.m2v", "--frames", "2"},
                  2,
                  "export full.m2v: cannot write the stream: No space left on device"});
#endif
  for (const auto& c : full) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.front();
    EXPECT_EQ(run.err, c.message + "\n");
  }

  for (const char* name : {"null", "null.m2v", "full", "full.m2v"}) {
    EXPECT_TRUE(S_ISCHR(StatOf(dir / name).st_mode)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "to-null"));
  EXPECT_FALSE(HasTemporaryFile(FilesInDir()));
}

TEST_F(ToolTest, DashIsStandardOutputAndAFolderIsRefused) {
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_directory(dir / "folder.m2v");
  std::vector<BadInput> refused = {
      {{"save", "folder"}, 2, "folder: is a folder; expected a file name"},
      {{"record", "--out", "folder"}, 2, "folder: is a folder; expected a file name"},
  };
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  refused.push_back({{"export", "folder.m2v"}, 2, "folder.m2v: is a folder; expected a file name"});
  refused.push_back({{"export", "-", "--verify"},
                     2,
                     "export -: --verify reads the stream back, which needs a regular file"});
#endif
  for (const auto& c : refused) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(run.err, c.message + "\n");
  }

  // With "-" the file's bytes are all that standard output carries.
  const ToolRun save = Run({"save", "-"});
  ASSERT_EQ(save.exitCode, 0) << save.err;
  EXPECT_EQ(json::parse(save.out)["format"], "mpeg2-settings-preset");
  const ToolRun record = Run({"record", "--out", "-"});
  ASSERT_EQ(record.exitCode, 0) << record.err;
  EXPECT_EQ(record.out.size(), 877u);
  // A name for the file that standard output already is counts as "-".
  std::filesystem::create_symlink("/proc/self/fd/1", dir / "my-stdout");
  const ToolRun named = Run({"record", "--out", "my-stdout"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, record.out);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "my-stdout"));
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  const ToolRun stream = Run({"export", "-", "--frames", "2"});
  ASSERT_EQ(stream.exitCode, 0) << stream.err;
  EXPECT_EQ(stream.out.substr(0, 4), std::string("\x00\x00\x01\xB3", 4));  // a sequence header
  EXPECT_NE(stream.err.find("Carried into"), std::string::npos);
#endif
  std::vector<std::string> expected = {"folder", "folder.m2v", "my-stdout"};
  EXPECT_EQ(FilesInDir(), expected);
}

TEST_F(ToolTest, AReadOnlyFileOrFolderIsRefusedUnlessForced) {
  Write("ro.json", "old");
  chmod((dir / "ro.json").c_str(), 0444);
  std::filesystem::create_directory(dir / "rodir");
  chmod((dir / "rodir").c_str(), 0555);

  const BadInput refused[] = {
      {{"save", "ro.json"}, 2, "ro.json: read-only file (mode 0444); --force replaces it anyway"},
      {{"record", "--out", "ro.json"},
       2,
       "ro.json: read-only file (mode 0444); --force replaces it anyway"},
      {{"save", "rodir/p.json"},
       2,
       "rodir/p.json: the folder rodir is read-only (mode 0555); --force writes into it anyway"},
  };
  for (const auto& c : refused) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(run.err, c.message + "\n");
  }
  EXPECT_EQ(Slurp(dir / "ro.json"), "old");

  const ToolRun forced = Run({"save", "--force", "ro.json"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(json::parse(Slurp(dir / "ro.json"))["format"], "mpeg2-settings-preset");
  EXPECT_EQ(StatOf(dir / "ro.json").st_mode & 07777, 0444u);  // still read-only

  // Only root may write into a folder without write permission, even when forced.
  const ToolRun into = Run({"save", "--force", "rodir/p.json"});
  if (geteuid() == 0) {
    EXPECT_EQ(into.exitCode, 0) << into.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "rodir/p.json"));
  } else {
    EXPECT_EQ(into.exitCode, 2);
    EXPECT_EQ(into.err, "rodir/p.json: cannot write: Permission denied\n");
  }
  chmod((dir / "rodir").c_str(), 0755);
}

TEST_F(ToolTest, AReplacedFileKeepsItsModeAndOwner) {
  Write("private.json", "old");
  chmod((dir / "private.json").c_str(), 0600);
  Write("shared.bin", "old");
  chmod((dir / "shared.bin").c_str(), 0664);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "private.json").c_str(), 4321, 4322), 0);
  }

  ASSERT_EQ(Run({"save", "--force", "private.json"}).exitCode, 0);
  ASSERT_EQ(Run({"record", "--out", "shared.bin", "-y"}).exitCode, 0);
  ASSERT_EQ(Run({"save", "new.json"}).exitCode, 0);
  const struct stat priv = StatOf(dir / "private.json");
  EXPECT_EQ(priv.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(priv.st_uid, 4321u);
    EXPECT_EQ(priv.st_gid, 4322u);
  }
  EXPECT_EQ(StatOf(dir / "shared.bin").st_mode & 07777, 0664u);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(StatOf(dir / "new.json").st_mode & 07777, 0666u & ~mask);  // a new file as usual
  EXPECT_EQ(std::filesystem::file_size(dir / "shared.bin"), 877u);
}

TEST_F(ToolTest, ATemporaryFileOfAProcessThatIsGoneIsRemovedByTheNextWrite) {
  // A finished process gives a PID that is gone.
  const auto finished = tooltest::StartProgram(MPEG2_SETTINGS_PROGRAM, {"--version"}, dir.string());
  tooltest::WaitForProgram(finished);
  const std::string stale =
      ".p.json.mpeg2-settings-tmp." + std::to_string(finished.pid) + ".AbCdEf";
  const std::string live = ".p.json.mpeg2-settings-tmp." + std::to_string(getpid()) + ".AbCdEf";
  const std::string other =
      ".q.json.mpeg2-settings-tmp." + std::to_string(finished.pid) + ".AbCdEf";
  for (const auto& name : {stale, live, other}) Write(name, "torn");

  ASSERT_EQ(Run({"save", "p.json"}).exitCode, 0);
  std::vector<std::string> expected = {live, other, "p.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesInDir(), expected);
}

struct Interruption {
  int signal;
  int exitCode;  // as a shell reports a death by that signal
};
constexpr Interruption kInterruptions[] = {{SIGINT, 130}, {SIGTERM, 143}};

// Killed at every moment of its run, save leaves the old file or the new one and no
// temporary file.
TEST_F(ToolTest, AnInterruptedSaveLeavesTheOldFileOrTheNewOne) {
  ASSERT_EQ(Run({"--set", "TV Standard=PAL", "save", "p.json"}).exitCode, 0);
  const std::string pal = Slurp(dir / "p.json");
  ASSERT_EQ(Run({"save", "ntsc.json"}).exitCode, 0);
  const std::string ntsc = Slurp(dir / "ntsc.json");
  std::filesystem::remove(dir / "ntsc.json");

  const auto started = std::chrono::steady_clock::now();
  Run({"save", "p.json"});
  const auto runTime = std::chrono::steady_clock::now() - started;
  constexpr int kKills = 60;
  int interrupted = 0;
  for (int i = 0; i < kKills; ++i) {
    Write("p.json", pal);
    const Interruption& how = kInterruptions[i % 2];
    const auto running =
        tooltest::StartProgram(MPEG2_SETTINGS_PROGRAM, {"save", "p.json"}, dir.string());
    std::this_thread::sleep_for(runTime * i / kKills);
    kill(running.pid, how.signal);
    const ToolRun run = tooltest::WaitForProgram(running);
    if (run.exitCode != 0) {
      EXPECT_EQ(run.exitCode, how.exitCode) << run.err;
      ++interrupted;
    }
    const std::string now = Slurp(dir / "p.json");
    EXPECT_TRUE(now == pal || now == ntsc) << "kill " << i;
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"p.json"}) << "kill " << i;
  }
  EXPECT_GT(interrupted, 0);
}

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
// An export writes for long enough to be caught with its temporary file open.
TEST_F(ToolTest, AnInterruptedExportLeavesTheOldStreamAndNoTemporaryFile) {
  for (const auto& how : kInterruptions) {
    Write("out.m2v", "old stream");
    const auto running = tooltest::StartProgram(
        MPEG2_SETTINGS_PROGRAM, {"export", "out.m2v", "--force", "--frames", "1000000"},
        dir.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!HasTemporaryFile(FilesInDir()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(HasTemporaryFile(FilesInDir()));
    kill(running.pid, how.signal);
    const ToolRun run = tooltest::WaitForProgram(running);
    EXPECT_EQ(run.exitCode, how.exitCode);
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"out.m2v"});
    EXPECT_EQ(Slurp(dir / "out.m2v"), "old stream");
  }
}

// Once the stream is in place only its reading back is left: a signal then keeps the
// stream, says the check was not made, and ends with the signal's status.
TEST_F(ToolTest, AnExportInterruptedWhileVerifyingKeepsTheStreamUnchecked) {
  for (const auto& how : kInterruptions) {
    std::filesystem::remove(dir / "out.m2v");
    // Pictures of their own at a high rate: quick to encode, slower to read back.
    const auto running = tooltest::StartProgram(
        MPEG2_SETTINGS_PROGRAM,
        {"--set", "Bitrate Encoding=CBR", "--set", "Bitrate=15", "--set", "M Frames=1", "--set",
         "N Frames=1", "export", "out.m2v", "--frames", "600", "--jobs", "1", "--verify"},
        dir.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir / "out.m2v") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(running.pid, how.signal);
    const ToolRun run = tooltest::WaitForProgram(running);
    EXPECT_EQ(run.exitCode, how.exitCode) << run.err;
    EXPECT_EQ(run.err,
              "export out.m2v: interrupted while verifying: the stream is "
              "written whole and kept, and not checked\n");
    EXPECT_EQ(run.out.find("verdict"), std::string::npos) << run.out;
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"out.m2v"});
    // Whole: it ends with the sequence end code.
    const std::string stream = Slurp(dir / "out.m2v");
    EXPECT_EQ(stream.substr(stream.size() - 4), std::string("\0\0\1\xb7", 4));
  }
}
#endif

// ---- translations -------------------------------------------------------------

TEST_F(ToolTest, TranslationsReplaceTextsAndEnglishKeysStillWork) {
  Write("de.txt",
        "# German\n"
        "$$$/Ostra/Codec/Common/Video_Standard_Name=Fernsehnorm\n"
        "$$$/Ostra/Codec/Common/Video_Standard_PAL=PAL (Europa)\n"
        "$$$/Ostra/Codec/Common/Gr_Basic_Video_Name=Grundeinstellungen \xC3\x9C\n");
  const json show = RunJson({"--strings", "de.txt", "--set", "TV Standard=PAL (Europa)", "show"});
  const json& tv = *FindProperty(show, 32);
  EXPECT_EQ(tv["name"], "Fernsehnorm");
  EXPECT_EQ(tv["value"], 1);
  EXPECT_EQ(tv["choices"][0]["label"], "NTSC");  // untranslated keys fall back to English
  EXPECT_EQ(tv["choices"][1]["label"], "PAL (Europa)");
  EXPECT_EQ((*FindProperty(show, 37))["name"], "Grundeinstellungen \xC3\x9C");
  EXPECT_EQ((*FindProperty(show, 1))["name"], "Frame Width [pixels]");
  // An editor's byte-order mark before the first line is no part of its key.
  Write("bom.txt", "\xEF\xBB\xBF$$$/Ostra/Codec/Common/Video_Standard_Name=Fernsehnorm\n");
  EXPECT_EQ((*FindProperty(RunJson({"--strings", "bom.txt", "show"}), 32))["name"], "Fernsehnorm");
  // The translated name is a key too.
  EXPECT_EQ((*FindProperty(RunJson({"--strings", "de.txt", "--set", "Fernsehnorm=1", "show"}),
                           32))["value"],
            1);
}

// With a translation loaded, a choice is still taken by its English label and its ID,
// and the reasons read in the translation.
TEST_F(ToolTest, TranslatedAndEnglishLabelsAndIdsAreAllTakenAndReasonsAreTranslated) {
  Write("de.txt",
        "$$$/Ostra/Codec/Common/Video_BitrateEncoding_CBR=Konstant\n"
        "$$$/Ostra/Codec/Common/Video_BitrateEncoding_VBR_1=Variabel\n"
        "$$$/Ostra/Tool/Settings/Reason_Applies=gilt ^1\n"
        "$$$/Ostra/Tool/Settings/Reason_OnlyWhen=nur wenn ^1 gleich ^2 ist\n"
        "$$$/Ostra/Tool/Settings/Show_DoesNotApply=gilt jetzt nicht\n"
        "$$$/Ostra/Tool/Settings/Describe_AppliesNow=gilt jetzt\n"
        "$$$/Ostra/Tool/Settings/Describe_No=nein\n");
  for (const char* typed : {"Konstant", "CBR", "cbr", "0"}) {
    const json show =
        RunJson({"--strings", "de.txt", "--set", std::string("Bitrate Encoding=") + typed, "show"});
    EXPECT_EQ((*FindProperty(show, 86))["value"], 0) << typed;
  }
  const ToolRun refused = Run({"--strings", "de.txt", "--set", "Bitrate Encoding=Fest"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(refused.err.find("is not one of Konstant, Variabel") != std::string::npos)
      << refused.err;

  const json described = RunJson({"--strings", "de.txt", "describe", "Bitrate"});
  EXPECT_EQ(described["property"]["reason"], "gilt nur wenn Bitrate Encoding gleich Konstant ist");
  const ToolRun text = Run({"--strings", "de.txt", "describe", "Bitrate"});
  EXPECT_TRUE(text.out.find("  gilt jetzt   nein: gilt nur wenn Bitrate Encoding gleich Konstant "
                            "ist\n") != std::string::npos)
      << text.out;
  const ToolRun shown = Run({"--strings", "de.txt", "show"});
  EXPECT_TRUE(shown.out.find("[gilt jetzt nicht: nur wenn Bitrate Encoding gleich Konstant ist]") !=
              std::string::npos)
      << shown.out;
  // The template offers the reason's words for translation, as text and as JSON.
  const ToolRun keys = Run({"strings", "template"});
  EXPECT_TRUE(keys.out.find("$$$/Ostra/Tool/Settings/Reason_OnlyWhen=only when ^1 is ^2\n") !=
              std::string::npos);
  const json listed = RunJson({"strings", "template"});
  EXPECT_TRUE(std::any_of(listed["strings"].begin(), listed["strings"].end(), [](const json& t) {
    return t["key"] == "$$$/Ostra/Tool/Settings/Reason_OnlyWhen" &&
           t["english"] == "only when ^1 is ^2";
  })) << listed;
}

// ---- bad input ----------------------------------------------------------------

TEST_F(ToolTest, EachBadInputGetsOneLineAndItsExitCode) {
  Write("broken.json", "{\"format\": ");
  Write("format.json", R"({"format": "other", "version": 1, "properties": []})");
  Write("version.json", R"({"format": "mpeg2-settings-preset", "version": 2, "properties": []})");
  Write(
      "class.json",
      R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [{"id": 315, "class": "text", "value": 1}]})");
  Write(
      "type.json",
      R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [{"id": 315, "class": "enum", "value": "Main"}]})");
  Write(
      "mismatch.json",
      R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [{"id": 315, "class": "long", "value": 4}]})");
  Write(
      "twice.json",
      R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [{"id": 1, "class": "long", "value": 4}, {"id": 1, "class": "long", "value": 5}]})");
  // A number too large for a double is a JSON fault like any other.
  Write(
      "huge.json",
      R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [{"id": 5, "class": "float", "value": 1e999}]})");
  Write("strings.txt", "$$$/Ostra/Codec/Common/Video_Standard_Name=ok\nno separator\n");

  const BadInput cases[] = {
      {{"frobnicate"}, 2, "unknown command 'frobnicate'; expected one of " kCommandNames},
      {{"--frob"}, 2, "unknown option --frob; see mpeg2-settings --help"},
      {{"--preset"}, 2, "option --preset needs a value (FILE)"},
      {{"save"}, 2, "save: expected FILE, got 0 operand(s); see mpeg2-settings help save"},
      {{"set", "Profile"}, 2, "set: 'Profile' is not KEY=VALUE"},
      {{"--set", "Colour=1"},
       2,
       "unknown property 'Colour': expected an identifier (32), a constant name (kPropTVStandard) "
       "or a property name (TV Standard)"},
      {{"--set", "999=1"},
       2,
       "unknown property 999: the plug-in publishes no property with that identifier"},
      {{"--set", "315=3"},
       2,
       "property 315 (Profile): value 3 is not one of High, Main, Simple or 4:2:2"},
      {{"--set", "Frame Width=900"},
       2,
       "property 1 (Frame Width [pixels]): value 900 is out of range 16 to 720 pixels: 720 pixels "
       "is the most that Main profile at Main level allows; choose a higher level"},
      {{"--set", "Quality=high"},
       2,
       "property 5 (Quality): value high is not a number (expected 1 to 5)"},
      {{"--set", "410=13"},
       2,
       "property 410 (N Frames): value 13 is not one of 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, "
       "36, 39, 42, 45, 48, 51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90, 93, 96, 99, "
       "102, 105, 108, 111, 114, 117, 120, 123 or 126 frames"},
      {{"--set", "476=maybe"},
       2,
       "property 476 (Automatic GOP placement): value maybe is not a switch (expected on, off, "
       "yes, no, true, false, 1 or 0)"},
      {{"preview", "Level=Ultra"},
       2,
       "property 316 (Level): value Ultra is not one of High, High 1440, Main or Low"},
      {{"--preset", "missing.json"}, 2, "missing.json: cannot read: No such file or directory"},
      {{"--preset", "broken.json"},
       2,
       "broken.json: not valid JSON: parse error at line 1, column 12: syntax error while parsing "
       "value - unexpected end of input; expected '[', '{', or a literal"},
      {{"--preset", "format.json"},
       2,
       "format.json: format \"other\" is not \"mpeg2-settings-preset\""},
      {{"--preset", "version.json"}, 2, "version.json: version 2 is not supported (expected 1)"},
      {{"--preset", "class.json"},
       2,
       "class.json: property 315 (kPropProfile): class \"text\" is not one of group, enum, "
       "enumlong, long, float, bool"},
      {{"--preset", "type.json"},
       2,
       "type.json: property 315 (kPropProfile): value \"Main\" is not a choice ID (an unsigned "
       "integer)"},
      {{"--preset", "mismatch.json"},
       2,
       "mismatch.json: property 315 (Profile): class long does not match the plug-in's class enum"},
      {{"--preset", "twice.json"}, 2, "twice.json: property 1 (kPropFrameWidth) appears twice"},
      {{"--preset", "huge.json"}, 2, "huge.json: not valid JSON: number overflow parsing '1e999'"},
      {{"--strings", "strings.txt"}, 2, "strings.txt: line 2: expected KEY=TEXT in UTF-8"},
      {{"record", "--out", "no/such/folder/record.bin"},
       2,
       "no/such/folder/record.bin: cannot write: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << run.err;
    EXPECT_EQ(run.err, c.message + "\n") << c.args[0];
  }
  // Nothing was written by the failing runs.
  for (const auto& name : FilesInDir()) EXPECT_EQ(name.find(".record"), std::string::npos) << name;
}

// Files made to hurt: each is refused with one line naming the file and the fault,
// and none of them reaches the plug-in.
TEST_F(ToolTest, HostileFilesAreRefusedWithTheLimitOrFaultNamed) {
  const std::string head = R"({"format": "mpeg2-settings-preset", "version": 1, "properties": )";
  Write("deep.json", "{\"format\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  Write("nul.json", head + "[]}" + std::string(1, '\0') + "garbage");
  Write("twice.json", head + R"([{"id": 32, "class": "enum", "value": 1}], "properties": []})");
  Write("long.json",
        head + R"([{"id": 32, "class": "enum", "value": ")" + std::string(500000, 'x') + "\"}]}");
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += "\xC3\xA9";  // "é", two bytes each
  Write("wide.json", head + R"([{"id": 32, "class": "enum", "value": "xxx)" + accents + "\"}]}");
  Write("big.json", head + "[]}" + std::string(size_t{1} << 20, ' '));
  Write("big.txt", std::string(size_t{5} << 20, '#'));
  std::filesystem::create_directory(dir / "folder.json");

  const BadInput cases[] = {
      // Deep enough to overflow the stack of anything that recursed over it.
      {{"--preset", "deep.json"},
       2,
       "deep.json: nested deeper than 32 levels, the limit for a preset file"},
      {{"--preset", "nul.json"},
       2,
       "nul.json: content after the JSON value (a NUL byte at byte 67)"},
      {{"--preset", "twice.json"}, 2, "twice.json: key \"properties\" appears twice in one object"},
      {{"--preset", "long.json"},
       2,
       "long.json: property 32 (kPropTVStandard): value \"" + std::string(64, 'x') +
           "\"... (500000 bytes) is not a choice ID (an unsigned integer)"},
      {{"--preset", "big.json"}, 2, "big.json: larger than 1 MiB, the limit for a preset file"},
      {{"--strings", "big.txt"}, 2, "big.txt: larger than 4 MiB, the limit for a strings file"},
      {{"--preset", "folder.json"}, 2, "folder.json: cannot read: Is a directory"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << " " << run.err.substr(0, 200);
    EXPECT_EQ(run.err, c.message + "\n") << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
  }
  // A message that quotes a whole argument is cut too.
  const ToolRun longEdit = Run({"--set", "Quality=" + std::string(100000, 'x'), "show"});
  EXPECT_EQ(longEdit.exitCode, 2);
  EXPECT_EQ(longEdit.err.rfind("property 5 (Quality): value xxx", 0), 0u);
  EXPECT_LT(longEdit.err.size(), 1100u);
  EXPECT_NE(longEdit.err.find("... (1000"), std::string::npos) << longEdit.err.substr(1000);
  // A cut never splits a character: byte 64 is the second of an "é", so the value
  // shown stops one byte earlier.
  const ToolRun wide = Run({"--preset", "wide.json"});
  EXPECT_EQ(wide.exitCode, 2);
  EXPECT_EQ(wide.err, "wide.json: property 32 (kPropTVStandard): value \"xxx" +
                          accents.substr(0, 60) +
                          "\"... (103 bytes) is not a choice ID (an unsigned integer)\n");
}

// A pipe that never ends is read only up to the limit.
TEST_F(ToolTest, EndlessPresetIsRefusedAtTheLimit) {
  const std::string fifo = (dir / "endless.json").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // The reader's close ends the writes with EPIPE rather than a signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string chunk(65536, ' ');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);
  });
  const ToolRun run = Run({"--preset", "endless.json", "show"});
  writer.join();
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "endless.json: larger than 1 MiB, the limit for a preset file\n");
}

TEST_F(ToolTest, ModuleThatIsNotAPluginIsNamedWithTheLoaderMessage) {
  const std::string text = Write("notes.so", std::string(20, '#') +
                                                 " these are notes, not a shared library, "
                                                 "long enough to have a header the loader reads\n");
  const ToolRun garbage = Run({"--module", text, "show"});
  EXPECT_EQ(garbage.exitCode, 2);
  EXPECT_EQ(garbage.err.rfind(text + ": cannot load the plug-in: ", 0), 0u) << garbage.err;
  EXPECT_NE(garbage.err.find("invalid ELF header"), std::string::npos) << garbage.err;
  EXPECT_EQ(garbage.out, "");

  const ToolRun library = Run({"--module", MPEG2_SETTINGS_LIBRARY_WITHOUT_FACTORY, "show"});
  EXPECT_EQ(library.exitCode, 2);
  EXPECT_EQ(library.err.rfind(std::string(MPEG2_SETTINGS_LIBRARY_WITHOUT_FACTORY) +
                                  ": not a plug-in: no CreateMPEGVideoCodec (",
                              0),
            0u)
      << library.err;

  const ToolRun missing = Run({"--module", "absent.so"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err.rfind("absent.so: cannot load the plug-in: ", 0), 0u) << missing.err;
}

TEST_F(ToolTest, PluginFailureCodeExitsWithOne) {
  const ToolRun run = Run({"--module", MPEG2_SETTINGS_FAILING_PLUGIN, "show"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, std::string(MPEG2_SETTINGS_FAILING_PLUGIN) +
                         ": CreateMPEGVideoCodec failed with result 0xc00b0002\n");
}

// ---- export -------------------------------------------------------------------

TEST_F(ToolTest, ExportWritesAStreamThatCarriesTheRecord) {
#if !defined(MPEG2_SETTINGS_WITH_EXPORT)
  GTEST_SKIP() << "built without the export library";
#else
  const ToolRun run = Run({"--set", "TV Standard=PAL", "export", "out.m2v", "--frames", "10"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // What is carried, by the name the setting has.
  EXPECT_NE(run.out.find("\n  Frame Height -> height\n"), std::string::npos) << run.out;
  EXPECT_GT(std::filesystem::file_size(dir / "out.m2v"), 0u);

  // The read-back's verdict decides the exit status: 1 and one line on a mismatch.
  const ToolRun verified = Run({"--set", "TV Standard=PAL", "export", "v.m2v", "--verify"});
  EXPECT_NE(verified.out.find("verdict"), std::string::npos) << verified.out;
  const bool mismatch = verified.out.find("MISMATCH") != std::string::npos;
  EXPECT_EQ(verified.exitCode, mismatch ? 1 : 0) << verified.err;
  EXPECT_EQ(verified.err.rfind(mismatch ? "export v.m2v: verification failed: " : "", 0), 0u)
      << verified.err;

  // A bad name or path is bad input, exit 2 like any other, and writes nothing.
  const BadInput refused[] = {
      {{"export", "x.m2v", "--frames", "many"},
       2,
       "export: --frames many is not a frame count (expected 0 to 1000000; 0 is two seconds)"},
      {{"export", "clip.avi"},
       2,
       "export clip.avi: the name must end in .m2v (elementary) or .mpg (program)"},
      {{"export", "no/such/folder/x.m2v"},
       2,
       "no/such/folder/x.m2v: cannot write: No such file or directory"},
  };
  for (const auto& c : refused) {
    const ToolRun bad = Run(c.args);
    EXPECT_EQ(bad.exitCode, c.exitCode) << c.args[1];
    EXPECT_EQ(bad.err, c.message + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.m2v"));
  EXPECT_FALSE(std::filesystem::exists(dir / "clip.avi"));
#endif
}

// verify takes any stream against the current settings; --json gives one object
// with the verdict per field and per limit, and the exit status agrees with it.
// With --target, verify also holds the stream to the delivery's own limits.
TEST_F(ToolTest, VerifyWithATargetNamesTheDeliveryLimitBroken) {
#if !defined(MPEG2_SETTINGS_WITH_EXPORT)
  GTEST_SKIP() << "built without the export library";
#else
  const ToolRun exported =
      Run({"--target", "dvd-pal-4x3", "export", "dvd.m2v", "--frames", "20", "--verify"});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_NE(exported.out.find("Meets DVD-Video (dvd-pal-4x3): yes"), std::string::npos)
      << exported.out;
  ASSERT_EQ(Run({"--target", "dvd-pal-4x3", "--set", "N Frames=18", "export", "long.m2v",
                 "--frames", "40"})
                .exitCode,
            0);
  const ToolRun longGOP =
      Run({"--target", "dvd-pal-4x3", "--set", "N Frames=18", "--json", "verify", "long.m2v"});
  EXPECT_EQ(longGOP.exitCode, 1) << longGOP.err;
  EXPECT_NE(longGOP.err.find("GOP of 18 pictures; DVD-Video PAL allows at most 15"),
            std::string::npos)
      << longGOP.err;
  const ToolRun other = Run({"--target", "svcd-pal", "verify", "dvd.m2v"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("720x576 at 25; Super Video CD allows"), std::string::npos) << other.err;
  // An elementary stream has no packs: its mux rate is not checked, and says why.
  const json delivery = json::parse(longGOP.out)["verify"]["delivery"];
  EXPECT_EQ(delivery.size(), 6u) << longGOP.out;
  for (const json& line : delivery) {
    if (line["name"] != "mux rate") continue;
    EXPECT_EQ(line["outcome"], "not checked") << line;
    EXPECT_EQ(line["detail"], "an elementary stream has no pack headers") << line;
  }
#endif
}

TEST_F(ToolTest, VerifyAndJsonExportReportPerFieldAndLimit) {
#if !defined(MPEG2_SETTINGS_WITH_EXPORT)
  GTEST_SKIP() << "built without the export library";
#else
  const ToolRun exported = Run(
      {"--json", "--set", "TV Standard=PAL", "export", "pal.m2v", "--frames", "30", "--verify"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const json e = json::parse(exported.out);
  EXPECT_EQ(e["output"], "pal.m2v");
  EXPECT_EQ(e["frames"], 30);
  EXPECT_EQ(e["bytes"], std::filesystem::file_size(dir / "pal.m2v"));
  EXPECT_DOUBLE_EQ(e["duration"].get<double>(), 1.2);
  EXPECT_EQ(e["verify"]["verdict"], "pass");
  EXPECT_FALSE(e["verify"]["fields"].empty());
  EXPECT_FALSE(e["verify"]["limits"].empty());

  // The same stream under other settings: verify names what differs and fails.
  const ToolRun same = Run({"--set", "TV Standard=PAL", "verify", "pal.m2v"});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  const ToolRun other = Run({"--json", "verify", "pal.m2v"});
  EXPECT_EQ(other.exitCode, 1);
  const json v = json::parse(other.out);
  EXPECT_EQ(v["verify"]["verdict"], "fail");
  bool heightFails = false;
  for (const json& f : v["verify"]["fields"]) {
    heightFails = heightFails || (f["name"] == "verticalSize" && f["outcome"] == "fail");
  }
  EXPECT_TRUE(heightFails) << other.out;
  // The table names a field as set does, failures first, within 80 columns; the
  // record field is a second column only under --verbose.
  for (const bool verbose : {false, true}) {
    const ToolRun table =
        verbose ? Run({"--verbose", "verify", "pal.m2v"}) : Run({"verify", "pal.m2v"});
    EXPECT_EQ(table.exitCode, 1);
    std::istringstream lines(table.out);
    std::string line, heightLine;
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("  MISMATCH", 0), 0u) << table.out;
    for (lines.seekg(0); std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << line;
      if (line.find("Frame Height") != std::string::npos) heightLine = line;
    }
    EXPECT_EQ(heightLine.rfind("  MISMATCH", 0), 0u) << table.out;
    EXPECT_EQ(heightLine.find("verticalSize") != std::string::npos, verbose) << heightLine;
  }
  // With --json the error is JSON too.
  const json error = json::parse(other.err);
  EXPECT_EQ(error["message"].get<std::string>().rfind("verify pal.m2v: ", 0), 0u) << other.err;

  // A file that is no stream is the user's: exit 2, bad-file, the file and the cause.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--json", "verify", "absent.m2v"},
        std::vector<std::string>{"--json", "export", "out.m2v", "--input", "absent.m2v"}}) {
    const ToolRun missing = Run(command);
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    const json failure = json::parse(missing.err);
    EXPECT_EQ(failure["error"], "bad-file") << missing.err;
    EXPECT_NE(failure["message"].get<std::string>().find(
                  "absent.m2v: cannot be read: No such file or directory"),
              std::string::npos)
        << missing.err;
  }

  // ffmpeg-args: options for a shell, and a failure that names what they cannot carry.
  const ToolRun args = Run({"--set", "Write Sequence End Code=No", "ffmpeg-args"});
  EXPECT_EQ(args.exitCode, 0) << args.err;
  EXPECT_NE(args.out.find("-c:v mpeg2video"), std::string::npos) << args.out;
  const ToolRun film = Run({"--set", "Frame Rate=23.976", "ffmpeg-args"});
  EXPECT_EQ(film.exitCode, 1);
  EXPECT_NE(film.err.find("pulldown: "), std::string::npos) << film.err;
#endif
}

TEST_F(ToolTest, HelpAndVersionNeedNoPlugin) {
  const ToolRun help = Run({"--module", "absent.so", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"show", "record", "set KEY=VALUE...", "preview KEY=VALUE", "save FILE",
                           "--module PATH", "--set KEY=VALUE", "--json"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("mpeg2-settings ", 0), 0u);
}

}  // namespace
