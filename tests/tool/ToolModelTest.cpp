// What mpeg2-settings says about a property besides its value: units, why it does
// not apply, defaults, values as people write them, edits without effect, and the
// JSON of show against its schema file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "JsonSchema.h"
#include "ToolProcess.h"
#include "settings/PropertyTable.h"

namespace {

using nlohmann::json;
using tooltest::ToolRun;

class ToolModelTest : public ::testing::Test {
 protected:
  ToolRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), "--check-leaks");
    return tooltest::RunProgram(MPEG2_SETTINGS_PROGRAM, args, dir.string());
  }

  // A folder of its own per test.
  tooltest::TestFolder folder;
  const std::filesystem::path dir = folder.Path();

  json Show(const std::vector<std::string>& edits, const std::string& target = "") {
    std::vector<std::string> args = {"--json"};
    if (!target.empty()) args.insert(args.end(), {"--target", target});
    for (const auto& e : edits) {
      args.push_back("--set");
      args.push_back(e);
    }
    args.push_back("show");
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return json::parse(run.out, nullptr, false);
  }
};

const json* FindProperty(const json& show, uint32_t id) {
  for (const auto& p : show["properties"]) {
    if (p["id"] == id) return &p;
  }
  return nullptr;
}

// ---- values as people write them ------------------------------------------------

struct Spelling {
  const char* key;
  const char* typed;
  json becomes;  // the property's value in show --json
};

TEST_F(ToolModelTest, ValuesAsPeopleWriteThem) {
  const Spelling cases[] = {
      {"Target Bitrate", "6M", 6},
      {"Target Bitrate", "6000k", 6},
      {"Target Bitrate", "6 Mbps", 6},
      {"Target Bitrate", "6Mbit/s", 6},
      {"Target Bitrate", "192 kbit/s", 0.192},
      {"Target Bitrate", "4500000 bps", 4.5},
      {"Maximum Bitrate", "9.8mb/s", 9.8},
      {"Frame Rate", "30000/1001", 8475667200},
      {"Frame Rate", "29.97", 8475667200},
      {"Frame Rate", "ntsc-film", 10594584000},
      {"Frame Rate", "23.976 fps", 10594584000},
      {"Frame Rate", "24000/1001", 10594584000},
      {"Frame Rate", "PAL", 10160640000},
      {"Frame Rate", "ntsc", 8475667200},
      {"Frame Rate", "film", 10584000000},
      {"Pixel Aspect Ratio", "16:9", 3},
      {"Pixel Aspect Ratio", "4:3", 2},
      {"Pixel Aspect Ratio", "Square", 1},
      {"Pixel Aspect Ratio", "2.21:1", 4},
      {"Pixel Aspect Ratio", "widescreen 16:9", 3},
      {"TV Standard", "pal", 1},
      {"TV Standard", "NTSC", 0},
      {"Frame Width", "704 pixels", 704},
      {"Frame Width", "352px", 352},
      {"Profile", "main", 4},
      {"Level", "HIGH 1440", 6},
      {"Bitrate Encoding", "cbr", 0},
      // A byte is 8 bits; k and M are decimal, Ki and Mi binary.
      {"Target Bitrate", "1 MB/s", 8},
      {"Target Bitrate", "1MiB/s", 8.388608},
      {"Target Bitrate", "1000 kB/s", 8},
      {"Target Bitrate", "512 Kibit/s", 0.524288},
      {"Target Bitrate", "6000000", 6},
      // A decimal exponent is part of the number, before a unit or without one.
      {"Target Bitrate", "6E6 bit/s", 6},
      {"Target Bitrate", "6e3k", 6},
      {"Target Bitrate", "1.5e+0M", 1.5},
      {"Target Bitrate", "9.8e6", 9.8},
      {"Frame Width", "7.04e2", 704},
      {"Frame Width", "7.04e2px", 704},
      {"Frame Rate", "2.5e1 fps", 10160640000},
      {"VBV Buffer Size", "1.835008e6 bits", 112},
      // A buffer's KB is binary like its own unit of 2 KB; what show prints reads back.
      {"VBV Buffer Size", "224 KB", 112},
      {"VBV Buffer Size", "224KiB", 112},
      {"VBV Buffer Size", "1835008 bits", 112},
      {"VBV Buffer Size", "40 × 2 KB", 40},
      {"VBV Buffer Size", "40 x 2Kbytes", 40},
      {"Bitrate Encoding", "vbr", 1},
      {"Bitrate Encoding", "VBR-2pass", 2},
      {"Field Order", "tff", 1},
      {"Field Order", "bff", 2},
      {"Profile", "MP", 4},
      {"Profile", "sp", 5},
      {"Profile", "HP", 1},
      {"Profile", "422", 7},
      {"Level", "high-1440", 6},
      {"Level", "hl", 4},
      {"Level", "ml", 8},
      {"Pixel Aspect Ratio", "16x9", 3},
      {"Pixel Aspect Ratio", "4x3", 2},
      // Every switch takes the switch words, whatever its choice texts.
      {"Automatic GOP placement", "yes", true},
      {"Automatic GOP placement", "on", true},
      {"Write SDE", "off", 0},
      {"Write SDE", "no", 0},
      {"Write Sequence End Code", "false", 0},
      {"Embed SVCD User Blocks", "on", 1},
      {"Embed SVCD User Blocks", "true", 1},
      // Keys in any case, with spaces, dashes or underscores.
      {"tv-standard", "pal", 1},
      {"TV_STANDARD", "PAL", 1},
      {"frame_width", "704", 704},
  };
  for (const auto& c : cases) {
    const json show = Show({std::string(c.key) + "=" + c.typed});
    const auto& props = show["properties"];
    const auto loose = [](std::string text) {
      std::string out;
      for (char ch : text) {
        if (ch != ' ' && ch != '-' && ch != '_') out += static_cast<char>(std::tolower(ch));
      }
      return out;
    };
    const auto p = std::find_if(props.begin(), props.end(), [&](const json& q) {
      return loose(q["name"].get<std::string>()).rfind(loose(c.key), 0) == 0;
    });
    ASSERT_NE(p, props.end()) << c.key;
    EXPECT_EQ((*p)["value"], c.becomes) << c.key << "=" << c.typed;
  }
  // A bare number that can only be bits per second is read so, and the tool says so.
  const ToolRun bare = Run({"--set", "Target Bitrate=6000000", "record"});
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_EQ(bare.err,
            "warning: property 10 (Target Bitrate [Mbps]): 6000000 is far above the range in "
            "Mbit/s; read as bit/s: 6 Mbit/s\n");
}

TEST_F(ToolModelTest, AValueNotAllowedListsWhatIs) {
  const struct {
    const char* edit;
    const char* message;
  } cases[] = {
      {"Target Bitrate=6G",
       "property 10 (Target Bitrate [Mbps]): value 6G: unknown unit 'G'; it takes bit/s, "
       "kbit/s, Mbit/s, B/s, kB/s or MB/s (k and M decimal, Ki and Mi binary, B a byte of 8 "
       "bits)"},
      {"Target Bitrate=1 MB",
       "property 10 (Target Bitrate [Mbps]): value 1 MB is a size, not a rate; it takes bit/s, "
       "kbit/s, Mbit/s, B/s, kB/s or MB/s (k and M decimal, Ki and Mi binary, B a byte of 8 "
       "bits)"},
      {"VBV Buffer Size=2 Mbit/s",
       "property 408 (VBV Buffer Size [x 2Kbytes]): value 2 Mbit/s is a rate, not a size; it "
       "takes bits, kbit, bytes, KB, KiB, MB, MiB or × 2 KB (KB and MB binary like the 2 KB "
       "unit, kbit and kB decimal)"},
      {"VBV Buffer Size=224 kB",
       "property 408 (VBV Buffer Size [x 2Kbytes]): value 224 kB is 109.375 × 2 KB, not a whole "
       "number (expected 10 to 112 × 2 KB)"},
      {"Frame Width=7 fps",
       "property 1 (Frame Width [pixels]): value 7 fps is a frame rate, not a number of pixels; "
       "it takes pixels or px"},
      {"Profile=Mian",
       "property 315 (Profile): value Mian is not one of High, Main, Simple or 4:2:2; did you "
       "mean \"Main\"?"},
      {"TV Standart=pal", "unknown property 'TV Standart'; did you mean \"TV Standard\"?"},
      {"Target Bitrate=60M",
       "property 10 (Target Bitrate [Mbps]): value 60M is out of range 0.192 to 15 Mbit/s: 15 "
       "Mbit/s is the most that Main profile at Main level allows; choose a higher level"},
      // A size limited by the sample rate at the frame rate, and a rate by the level.
      {"Profile=High --set Level=High --set Frame Rate=59.94 --set Frame Width=1920 --set "
       "Frame Height=1080",
       "property 2 (Frame Height [pixels]): value 1080 is out of range 16 to 544 pixels: 544 "
       "pixels is the most that High level allows at 1920 × 59.94 fps (62 668 800 luma "
       "samples/s); lower the frame rate or the width"},
      {"Level=High --set VBV Buffer Size=600",
       "property 408 (VBV Buffer Size [x 2Kbytes]): value 600 is out of range 10 to 597 × 2 KB: "
       "597 × 2 KB is the most that Main profile at High level allows; choose a higher level"},
      // Main level stops at 30 frames per second.
      {"Frame Rate=pal-hd",
       "property 3 (Frame Rate [fps]): value pal-hd is not one of 23.976, 24, 25, 29.97 or 30 "
       "fps; Main level offers none of 50, 59.94 and 60 fps; they need High 1440 or High level"},
      {"Pixel Aspect Ratio=3:2",
       "property 8 (Pixel Aspect Ratio): value 3:2 is not one of Square Pixels (1.000), Standard "
       "4:3 (0.909), Widescreen 16:9 (1.212) or Widescreen 2.21:1 (1.473)"},
      {"Frame Width=0.5px",
       "property 1 (Frame Width [pixels]): value 0.5px is 0.5 pixels, not a whole number "
       "(expected 16 to 720 pixels)"},
  };
  for (const auto& c : cases) {
    // A case of several edits gives them as " --set " would on a command line.
    std::vector<std::string> args;
    std::string rest = c.edit;
    for (size_t at; (at = rest.find(" --set ")) != std::string::npos; rest.erase(0, at + 7)) {
      args.insert(args.end(), {"--set", rest.substr(0, at)});
    }
    args.insert(args.end(), {"--set", rest});
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << c.edit;
    EXPECT_EQ(run.err, std::string(c.message) + "\n") << c.edit;
  }
}

TEST_F(ToolModelTest, AWholeNumberPropertySaysWhatIsWrongWithTheNumber) {
  const std::string width = "property 1 (Frame Width [pixels]): value ";
  const std::string range = " (expected 16 to 720 pixels)";
  const std::string least = " is out of range 16 to 720 pixels: 16 pixels is the least it takes";
  const struct {
    const char* typed;
    std::string message;
  } cases[] = {
      {"-5", width + "-5" + least},
      {"-5px", width + "-5px" + least},
      {"8", width + "8" + least},
      {"99999999999999999999999",
       width + "99999999999999999999999 is out of range 16 to 720 pixels: 720 pixels is the most "
               "that Main profile at Main level allows; choose a higher level"},
      {"0.5", width + "0.5 is not a whole number" + range},
      {"-0.5", width + "-0.5 is not a whole number" + range},
      {"wide", width + "wide is not a number" + range},
      // An exponent is read with its number: 1e3px is a thousand pixels, never one.
      {"1e3px", width + "1e3px is out of range 16 to 720 pixels: 720 pixels is the most that Main "
                        "profile at Main level allows; choose a higher level"},
      {"7.5e-1", width + "7.5e-1 is not a whole number" + range},
      {"1e", width + "1e: unknown unit 'e'; it takes pixels or px"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run({"--set", std::string("Frame Width=") + c.typed});
    EXPECT_EQ(run.exitCode, 2) << c.typed;
    EXPECT_EQ(run.err, c.message + "\n") << c.typed;
  }
  // A whole number written as a fraction is still that number.
  const ToolRun written = Run({"--json", "--set", "Frame Width=352.0", "record"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(json::parse(written.out)["fields"]["horizontalSize"], 352);
}

// ---- describe and the reason -----------------------------------------------------

TEST_F(ToolModelTest, DescribeSaysWhenAPropertyAppliesAndWhyNot) {
  const ToolRun bitrate = Run({"describe", "Bitrate"});
  ASSERT_EQ(bitrate.exitCode, 0) << bitrate.err;
  for (const char* line :
       {"Bitrate [Mbps] [30]\n", "  key          kPropBitrate\n", "  identifier   30\n",
        "  class        float (number)\n", "  value        6 Mbit/s\n", "  default      6 Mbit/s\n",
        "  range        0.192 to 15 Mbit/s\n", "  unit         Mbit/s\n",
        "  applies now  no: applies only when Bitrate Encoding is CBR\n",
        "  description  The data rate for video in megabits per second.\n"}) {
    EXPECT_NE(bitrate.out.find(line), std::string::npos) << line << bitrate.out;
  }

  // After edits the default is still the fresh setup's value.
  const ToolRun target = Run({"--set", "Target Bitrate=7M", "describe", "kPropTargetBitrate"});
  ASSERT_EQ(target.exitCode, 0) << target.err;
  EXPECT_NE(target.out.find("  value        7 Mbit/s\n  default      6 Mbit/s\n"),
            std::string::npos)
      << target.out;
  EXPECT_NE(target.out.find("  applies now  yes (applies only when Bitrate Encoding is VBR, 1 "
                            "Pass or VBR, 2 Pass)\n"),
            std::string::npos)
      << target.out;

  const ToolRun json = Run({"--json", "--set", "Write SDE=No", "describe", "318"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const auto described = json::parse(json.out)["property"];
  EXPECT_EQ(described["applies"], false);
  EXPECT_EQ(described["reason"], "applies only when Write SDE is Yes");
  EXPECT_EQ(described["type"], "choice");
  EXPECT_EQ(described["unit"], nullptr);
}

// The declared conditions are the synchronizers' own: for each value of each
// switching property, every property it switches applies exactly when the value is
// among those its row names.
TEST_F(ToolModelTest, DeclaredConditionsFollowTheFlagWords) {
  std::map<uint32_t, std::vector<const mpeg2codec::PropertyDecl*>> bySwitch;
  for (const auto& row : mpeg2codec::kProperties) {
    if (!row.presetOnly && row.appliesWhen.property != 0) {
      bySwitch[row.appliesWhen.property].push_back(&row);
    }
  }
  ASSERT_FALSE(bySwitch.empty());
  const json fresh = Show({});
  for (const auto& [switchId, rows] : bySwitch) {
    const json* switching = FindProperty(fresh, switchId);
    ASSERT_NE(switching, nullptr) << switchId;
    for (const auto& choice : (*switching)["choices"]) {
      const uint64_t value = choice["id"];
      const json show = Show({std::to_string(switchId) + "=" + std::to_string(value)});
      for (const auto* row : rows) {
        const auto& values = row->appliesWhen.values;
        const bool expected = std::find(values.begin(), values.end(), value) != values.end();
        const json* p = FindProperty(show, row->id);
        ASSERT_NE(p, nullptr) << row->id;
        EXPECT_EQ((*p)["applies"], expected)
            << "property " << row->id << " with " << switchId << "=" << value;
        EXPECT_EQ((*p)["reason"].is_null(), expected) << row->id;
      }
    }
  }
  for (const auto& row : mpeg2codec::kProperties) {
    if (!row.presetOnly && row.appliesWhen.never) {
      EXPECT_EQ((*FindProperty(fresh, row.id))["applies"], false) << row.id;
    }
  }
}

// What describe and show --json say an edit refreshes is what the plug-in reports for
// it: an edit that moves everything its rules can move reports the whole list, and
// one that moves less reports part of it.
TEST_F(ToolModelTest, RefreshesAreWhatAnEditReports) {
  const struct {
    const char* edit;
    bool whole;
  } cases[] = {
      {"Bitrate Encoding=CBR", true}, {"Write SDE=No", true},      {"M Frames=2", true},
      {"TV Standard=PAL", true},      {"Level=Low", true},         {"Frame Height=400", true},
      {"Target Bitrate=7", false},    {"Target Bitrate=9", false},
  };
  const json fresh = Show({});
  for (const auto& c : cases) {
    const std::string edit = c.edit;
    const ToolRun preview = Run({"--json", "preview", edit});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    std::set<uint32_t> reported;
    const json modified = json::parse(preview.out)["modified"];
    for (const auto& m : modified) reported.insert(m["id"].get<uint32_t>());
    const ToolRun described = Run({"--json", "describe", edit.substr(0, edit.find('='))});
    ASSERT_EQ(described.exitCode, 0) << described.err;
    const json property = json::parse(described.out)["property"];
    const auto list = property["refreshes"].get<std::vector<uint32_t>>();
    const std::set<uint32_t> declared(list.begin(), list.end());
    ASSERT_FALSE(declared.empty()) << edit;
    if (c.whole) {
      EXPECT_EQ(reported, declared) << edit;
    } else {
      EXPECT_TRUE(std::includes(declared.begin(), declared.end(), reported.begin(), reported.end()))
          << edit;
    }
    // Each refreshed property lists the edited one among what it depends on.
    for (uint32_t id : declared) {
      const auto depends = (*FindProperty(fresh, id))["depends"].get<std::vector<uint32_t>>();
      EXPECT_NE(std::find(depends.begin(), depends.end(), property["id"].get<uint32_t>()),
                depends.end())
          << id << " after " << edit;
    }
  }
}

// ---- edits without effect --------------------------------------------------------

TEST_F(ToolModelTest, AnEditWithoutEffectIsWarnedOrRefusedUnderStrict) {
  // At 29.97 fps Pulldown does not apply, and None is what it holds already.
  const std::string warning =
      "Pulldown [325] does not apply now (applies only when Frame Rate is 23.976 or 24): the "
      "edit has no effect";
  const ToolRun warned = Run({"--set", "Pulldown=None", "record"});
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_EQ(warned.err, "warning: " + warning + "\n");

  // Its prefix is translated like every other warning's.
  std::ofstream(dir / "de.txt") << "$$$/Ostra/Tool/Settings/Message_Warning=Warnung\n";
  EXPECT_EQ(Run({"--strings", "de.txt", "--set", "Pulldown=None", "record"}).err,
            "Warnung: " + warning + "\n");

  const ToolRun strict = Run({"--strict", "set", "Pulldown=None"});
  EXPECT_EQ(strict.exitCode, 2);
  EXPECT_EQ(strict.err, warning + " (--strict)\n");

  const ToolRun jsonStrict = Run({"--json", "--strict", "--set", "Pulldown=None"});
  EXPECT_EQ(jsonStrict.exitCode, 2);
  const json error = json::parse(jsonStrict.err);
  EXPECT_EQ(error["error"], "no-effect");

  const ToolRun set =
      Run({"--json", "--in-order", "set", "Pulldown=None", "Frame Rate=23.976", "Pulldown=None"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const json edits = json::parse(set.out)["edits"];
  EXPECT_EQ(edits[0]["warning"], warning);
  EXPECT_EQ(edits[2]["warning"], nullptr);
  EXPECT_EQ(json::parse(set.err.substr(0, set.err.find('\n')))["warning"], "no-effect");

  // Once CBR is chosen the same edit takes effect, and --strict has nothing to refuse.
  const ToolRun applies = Run({"--strict", "--set", "Bitrate Encoding=CBR", "--set", "Bitrate=4"});
  EXPECT_EQ(applies.exitCode, 0) << applies.err;
  EXPECT_EQ(applies.err, "");
}

// A property that does not apply now can still move the record: such an edit had an
// effect, and --strict refuses nothing.
TEST_F(ToolModelTest, AnEditThatMovesOnlyTheRecordIsNotCalledWithoutEffect) {
  const struct {
    const char* edit;
    const char* field;  // the record field it moves
  } cases[] = {
      {"Pulldown=2:3", "pulldown"},
      {"Display Format=0", "dropFrame"},
      {"Bitrate=4", "bitRate"},  // kept for when CBR is chosen
  };
  const ToolRun fresh = Run({"--json", "record"});
  ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
  const json before = json::parse(fresh.out)["fields"];
  for (const auto& c : cases) {
    const ToolRun run = Run({"--json", "--strict", "--set", c.edit, "record"});
    EXPECT_EQ(run.exitCode, 0) << c.edit;
    EXPECT_EQ(run.err, "") << c.edit;
    EXPECT_NE(json::parse(run.out)["fields"][c.field], before[c.field]) << c.edit;
  }
}

// ---- JSON -----------------------------------------------------------------------

TEST_F(ToolModelTest, ShowJsonConformsToItsSchemaFile) {
  std::ifstream file(MPEG2_SHOW_SCHEMA);
  ASSERT_TRUE(file) << MPEG2_SHOW_SCHEMA;
  const json schema = json::parse(file);
  const struct {
    std::vector<std::string> edits;
    std::string target;
  } cases[] = {
      {{}, ""},
      {{"Bitrate Encoding=CBR", "Write SDE=No"}, ""},
      {{"TV Standard=PAL"}, ""},
      // Breaks a limit of the target's delivery, so the object carries its standing.
      {{"N Frames=18"}, "dvd-pal-4x3"},
  };
  for (const auto& c : cases) {
    const json show = Show(c.edits, c.target);
    EXPECT_EQ(tooltest::SchemaFaults(schema, show), std::vector<std::string>());
    EXPECT_EQ(show.contains("delivery"), !c.target.empty());
    const json* bitrate = FindProperty(show, 30);
    ASSERT_NE(bitrate, nullptr);
    EXPECT_EQ((*bitrate)["unit"], "Mbit/s");
    EXPECT_EQ((*bitrate)["type"], "number");
    EXPECT_EQ((*bitrate)["default"], 6);
  }
  // The checker finds what is wrong.
  json broken = Show({});
  broken["schema"] = 1;
  broken["properties"][4]["unit"] = 3;
  broken["properties"][4].erase("applies");
  broken["properties"][5]["colour"] = "red";
  broken["delivery"] = Show({"N Frames=18"}, "dvd-pal-4x3")["delivery"];
  broken["delivery"]["broken"][0]["edit"] = 15;
  broken["delivery"].erase("name");
  broken["colour"] = "red";
  std::vector<std::string> faults = tooltest::SchemaFaults(schema, broken);
  std::sort(faults.begin(), faults.end());
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "/: unexpected field \"colour\"",
                        "/delivery/broken/0/edit: 15 is not of type [\"string\",\"null\"]",
                        "/delivery: missing \"name\"",
                        "/properties/4/unit: 3 is not of type [\"string\",\"null\"]",
                        "/properties/4: missing \"applies\"",
                        "/properties/5: unexpected field \"colour\"", "/schema: 1 is not 2"}));
}

TEST_F(ToolModelTest, ErrorsUnderJsonAreOneObjectWithAStableCode) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* code;
  } cases[] = {
      {{"frobnicate"}, 2, "usage"},
      {{"--set", "Colour=1"}, 2, "unknown-key"},
      {{"--set", "Profile=Extreme"}, 2, "bad-value"},
      {{"--preset", "no-such-preset.json"}, 2, "bad-file"},
      {{"--module", "/no/such/module.so"}, 2, "bad-file"},
      // Messages that quote bytes which are not UTF-8 still make one object.
      {{"--set", "\xff=1", "show"}, 2, "unknown-key"},
      {{"describe", "\xff"}, 2, "unknown-key"},
      {{"diff", "\xff.json"}, 2, "bad-file"},
      {{"--preset", "bad-format.json"}, 2, "bad-file"},
      {{"--preset", ""}, 2, "usage"},
  };
  std::ofstream(dir / "bad-format.json") << "{\"format\": \"\xff\"}";
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0];
    ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const json error = json::parse(run.err, nullptr, false);
    EXPECT_EQ(error["error"], c.code) << run.err;
    EXPECT_TRUE(error["message"].is_string()) << run.err;
  }
  // A strings file whose unknown key is not UTF-8 gets its warning object.
  std::ofstream(dir / "bad.txt") << "$$$/Ostra/\xff=x\n";
  const ToolRun warned = Run({"--json", "--strings", "bad.txt", "record"});
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_EQ(json::parse(warned.err, nullptr, false)["warning"], "unknown-string-key") << warned.err;
}

}  // namespace
