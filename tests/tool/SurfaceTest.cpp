// How mpeg2-settings meets people: named targets inside their deliveries' limits,
// readable presets and diff, help, manual page and completions from one table, the
// translation template, and progress lines only on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolProcess.h"
#include "validate/Limits.h"

namespace {

using nlohmann::json;
using tooltest::ToolRun;
namespace fs = std::filesystem;

// Reads in binary so the bytes, line ends included, arrive unchanged; the comparison with the
// committed docs depends on that. A path that can't be opened gives an empty string, not an error,
// so the caller's next expectation is what fails.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at "\n" and drops it. A final newline adds no empty last line: "a\nb" and "a\nb\n" both
// give two lines, so a caller that cares about the end of the text must compare the strings
// themselves. A "\r" stays at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives the same result as ReadText by copying the stream's characters straight into the string;
// an unopened file again gives "". The replace tests use it to compare a file's bytes before and
// after a command.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SurfaceTest : public ::testing::Test {
 protected:
  // Runs the program itself with no shell between, so an argument such as "TV Standard=PAL" needs
  // no quoting. The command works in the test's folder: a relative name it writes, such as
  // "a.json", is then found at dir / "a.json".
  ToolRun Run(const std::vector<std::string>& args) {
    return tooltest::RunProgram(MPEG2_SETTINGS_PROGRAM, args, dir.string());
  }
  // A shell line with the built program first on PATH.
  ToolRun Shell(const std::string& line) {
    // The program's folder goes in front of PATH, and the old PATH stays behind it, so a line can
    // say plain mpeg2-settings and still find sort, script or the other shells. The folder is put
    // in single quotes, so its path must not contain one.
    const std::string bin = fs::path(MPEG2_SETTINGS_PROGRAM).parent_path().string();
    return tooltest::RunProgram("/bin/bash", {"-c", "PATH='" + bin + "':\"$PATH\"; " + line},
                                dir.string());
  }
  // Takes args by value because it puts --json in front of them. A non-zero exit is recorded as a
  // failure but does not stop the test, and the parse runs with exceptions off: output that isn't
  // JSON comes back as a discarded value. Callers that go on to index the result should check it
  // first, as the target test does with is_object.
  json RunJson(std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return json::parse(run.out, nullptr, false);
  }
  // The temporary stream is closed at the end of its statement, so the file is complete on disk
  // before the path is returned and a command can read it at once. An existing file of that name
  // is overwritten. The returned path is the full one, which is why expected messages are built
  // from it.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }

  // A folder of its own per test.
  tooltest::TestFolder folder;
  // Must stay declared after folder: members are initialised in declaration order, and this one is
  // read from folder. GoogleTest builds a new fixture object for each test, so files don't carry
  // over from one test to the next.
  const std::filesystem::path dir = folder.Path();
};

// ---- named targets ----------------------------------------------------------------

// A delivery's published limits; the target must keep inside them and inside the
// profile-and-level table validate checks against.
struct Delivery {
  const char* target;
  // Width, height, profile and level are compared for equality with the target's record, while the
  // rates, the buffer and the GOP length are upper bounds the target may stay below.
  int width;
  int height;
  // Compared within 1e-9, so an NTSC entry needs the exact quotient kNtsc; a rounded 29.97 would
  // be about 0.00003 off and fail.
  double framesPerSecond;
  double maxBitsPerSecond;
  // Counted in bits, whereas the record holds units of 16384 bits. For DVD, 224 KB is 224 * 1024 *
  // 8 = 1835008 bits, or 112 of those units.
  int64_t maxVbvBits;
  int maxGop;
  int32_t profile;
  int32_t level;
};

// The NTSC rate as a quotient, about 29.97003. The division is done in double because 30000.0 is
// one; with two integers it would give 29.
constexpr double kNtsc = 30000.0 / 1001;
constexpr Delivery kDeliveries[] = {
    // DVD-Video: 9.8 Mbit/s video, VBV 224 KB, GOP 15 (PAL) / 18 (NTSC).
    {"dvd-pal-4x3", 720, 576, 25, 9.8e6, 1835008, 15, mpeg2::kProfileMain, mpeg2::kLevelMain},
    {"dvd-pal-16x9", 720, 576, 25, 9.8e6, 1835008, 15, mpeg2::kProfileMain, mpeg2::kLevelMain},
    {"dvd-ntsc-4x3", 720, 480, kNtsc, 9.8e6, 1835008, 18, mpeg2::kProfileMain, mpeg2::kLevelMain},
    {"dvd-ntsc-16x9", 720, 480, kNtsc, 9.8e6, 1835008, 18, mpeg2::kProfileMain, mpeg2::kLevelMain},
    // SVCD: 2.6 Mbit/s, VBV 112 KB.
    {"svcd-pal", 480, 576, 25, 2.6e6, 917504, 15, mpeg2::kProfileMain, mpeg2::kLevelMain},
    {"svcd-ntsc", 480, 480, kNtsc, 2.6e6, 917504, 18, mpeg2::kProfileMain, mpeg2::kLevelMain},
    // DVB SD: MP@ML, 15 Mbit/s, random access within 0.5 s.
    {"dvb-sd", 720, 576, 25, 15e6, 1835008, 12, mpeg2::kProfileMain, mpeg2::kLevelMain},
    // ATSC SD: 704x480, MP@ML.
    {"atsc-sd", 704, 480, kNtsc, 15e6, 1835008, 15, mpeg2::kProfileMain, mpeg2::kLevelMain},
    // HDV: MP@H-14, 19.7 Mbit/s (720p) and 25 Mbit/s (1080i).
    {"hdv-720p", 1280, 720, kNtsc, 19.7e6, 7340032, 6, mpeg2::kProfileMain, mpeg2::kLevelHigh1440},
    {"hdv-1080i50", 1440, 1080, 25, 25e6, 7340032, 12, mpeg2::kProfileMain, mpeg2::kLevelHigh1440},
    {"hdv-1080i60", 1440, 1080, kNtsc, 25e6, 7340032, 15, mpeg2::kProfileMain,
     mpeg2::kLevelHigh1440},
    // ATSC HD: 19.39 Mbit/s, VBV 7 995 392 bits.
    {"broadcast-1080i", 1920, 1080, kNtsc, 19.39e6, 7995392, 15, mpeg2::kProfileMain,
     mpeg2::kLevelHigh},
    // 4:2:2P@HL: 300 Mbit/s, VBV 47 185 920 bits.
    {"contribution-422-1080i", 1920, 1080, 25, 300e6, 47185920, 15, mpeg2::kProfile422,
     mpeg2::kLevelHigh},
};

// targets --verbose lists, under each target with a delivery, the limits verify
// --target holds its streams to; a target without one lists none.
TEST_F(SurfaceTest, VerboseTargetsShowTheDeliveryLimitsVerifyChecks) {
#if !defined(MPEG2_SETTINGS_WITH_EXPORT)
  GTEST_SKIP() << "built without the export library";
#else
  const ToolRun listed = Run({"--verbose", "targets"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  std::map<std::string, std::vector<std::string>> under;
  std::string target;
  // The listing is read as blocks: a line without indent starts a target, whose name runs to the
  // first space, and the indented lines after it belong to that target until the next one. The
  // order of the lines therefore matters.
  for (const auto& line : Lines(listed.out)) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line.rfind(' ', 0) == 0) {
      under[target].push_back(line);
    } else {
      target = line.substr(0, line.find(' '));
      // Indexing alone creates the entry, so a target that lists no limits still gets an empty
      // list.
      under[target];
    }
  }
  // Looks for the text within a single line of one target's block, so a limit printed under
  // another target doesn't count. Because under[t] creates what it doesn't find, an unlisted
  // target gives false, not an exception.
  const auto has = [&](const std::string& t, const std::string& text) {
    return std::any_of(under[t].begin(), under[t].end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("dvd-pal-4x3", "DVD-Video allows:")) << listed.out;
  EXPECT_TRUE(has("dvd-pal-4x3", "720x576, 704x576, 352x576, 352x288 at 25 fps, GOP at most 15"))
      << listed.out;
  EXPECT_TRUE(has("svcd-ntsc", "video at most 2600000 bit/s, buffer at most 917504 bits"))
      << listed.out;
  EXPECT_TRUE(has("svcd-ntsc", "audio mp2 at 44100 Hz")) << listed.out;
  EXPECT_TRUE(has("dvd-ntsc-4x3", "program stream (.mpg) mux rate at most 10080000 bit/s"))
      << listed.out;
  EXPECT_TRUE(under["dvb-sd"].empty()) << listed.out;
#endif
}

TEST_F(SurfaceTest, EveryTargetIsInsideItsDeliveryAndItsLevel) {
  const ToolRun listed = Run({"targets"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  // Comparing two sets catches both directions: a target the program lists without an entry in
  // kDeliveries, and an entry whose target the program no longer lists. Whoever adds a target has
  // to add its limits to the table too.
  std::set<std::string> names;
  for (const auto& line : Lines(listed.out)) names.insert(line.substr(0, line.find(' ')));
  std::set<std::string> checked;
  for (const Delivery& d : kDeliveries) checked.insert(d.target);
  EXPECT_EQ(names, checked) << "every shipped target needs its delivery's limits here";

  for (const Delivery& d : kDeliveries) {
    SCOPED_TRACE(d.target);
    // Reads the values from the record the target produces, not from its description, so the
    // checks below hold for what would be handed to an encoder.
    const json f = RunJson({"--target", d.target, "record"})["fields"];
    ASSERT_TRUE(f.is_object());
    const int width = f["horizontalSize"], height = f["verticalSize"];
    const double fps = mpeg2settings::validate::FramesPerSecond(f["frameRateCode"]);
    EXPECT_EQ(width, d.width);
    EXPECT_EQ(height, d.height);
    EXPECT_NEAR(fps, d.framesPerSecond, 1e-9);
    EXPECT_EQ(f["profile"], d.profile);
    EXPECT_EQ(f["level"], d.level);
    // The field counts units of 16384 bits. A value of 112 gives 1835008 bits, exactly the DVD
    // limit, and 113 would already exceed it. The product is formed in 64 bits.
    const int64_t vbvBits = int64_t{f["vbvBufferSize"]} * 16384;
    EXPECT_LE(vbvBits, d.maxVbvBits);
    EXPECT_LE(int{f["nFrames"]}, d.maxGop);
    // All three rates have to stay under the delivery's limit, since the peak may be set apart
    // from the average.
    for (const char* rate : {"bitRate", "maxBitRate", "avgBitRate"}) {
      EXPECT_LE(double{f[rate]}, d.maxBitsPerSecond) << rate;
    }

    // The second half checks the same values against the profile-and-level table, independently of
    // the delivery: a target could respect its delivery and still claim a level too low for its
    // picture size or rate.
    const auto limits = mpeg2settings::validate::LimitsOf(f["profile"], f["level"]);
    ASSERT_TRUE(limits.has_value());
    EXPECT_LE(width, limits->maxWidth);
    // The table holds two heights for a level, and the larger one is used because kDeliveries
    // mixes 480-line and 576-line targets.
    EXPECT_LE(height, std::max(limits->maxHeight, limits->maxHeightPAL));
    EXPECT_LE(fps, limits->maxFramesPerSecond);
    // Luma samples per second are picture area times frame rate: a 720x576 target at 25 fps needs
    // 720 * 576 * 25 = 10368000.
    EXPECT_LE(width * height * fps, limits->lumaSamplesPerSecond);
    EXPECT_LE(vbvBits, limits->vbvBufferBits);
  }
}

TEST_F(SurfaceTest, TargetsListAsJsonAndAnUnknownOneIsRefusedWithTheNames) {
  const json j = RunJson({"targets"});
  ASSERT_EQ(j["targets"].size(), std::size(kDeliveries));
  for (const auto& t : j["targets"]) {
    EXPECT_FALSE(t["title"].get<std::string>().empty()) << t;
    EXPECT_TRUE(Contains(t["description"], "limits")) << t;
  }
  // A wrong target name is a usage error: exit status 2, with the known names on stderr so that
  // the user can pick one.
  const ToolRun bad = Run({"--target", "dvd-mars", "show"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(Contains(bad.err, "dvd-pal-4x3")) << bad.err;
  EXPECT_EQ(Run({"--target", "dvd-pal-4x3", "--preset", "x.json", "show"}).exitCode, 2);
}

// ---- readable presets ---------------------------------------------------------------

TEST_F(SurfaceTest, SavedEntriesCarryKeyAndNameAndAWrongKeyIsWarned) {
  ASSERT_EQ(Run({"save", "a.json", "--name", "Mine", "--description", "for a test"}).exitCode, 0);
  const json saved = json::parse(ReadText(dir / "a.json"));
  EXPECT_EQ(saved["version"], 1);
  EXPECT_EQ(saved["name"], "Mine");
  EXPECT_EQ(saved["description"], "for a test");
  const json& first = saved["properties"][0];
  EXPECT_EQ(first["key"], "kPropQuality");
  EXPECT_EQ(first["name"], "Quality");

  // The entry contradicts itself on purpose: id 32 is kPropTVStandard, but the key names the frame
  // width. The id wins and the key is only warned about, so the preset still loads and value 1
  // goes to the TV standard.
  const std::string path = Write("named.json",
                                 R"({"format": "mpeg2-settings-preset", "version": 1, "name": "PAL",
                "description": "for a test",
                "properties": [{"id": 32, "key": "kPropFrameWidth", "class": "enum",
                                "value": 1}]})");
  const ToolRun run = Run({"--preset", path, "--json", "show"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Under --json the warning is one object with a stable code.
  const json warning = json::parse(run.err, nullptr, false);
  // stderr is parsed whole as one JSON document, so a second line of text there would make the
  // parse fail. That keeps the output readable for scripts under --json.
  EXPECT_EQ(warning["warning"], "preset-key") << run.err;
  EXPECT_EQ(warning["message"], path +
                                    ": properties[0]: key \"kPropFrameWidth\" does not name "
                                    "id 32 (kPropTVStandard); the id is used");
  const json shown = json::parse(run.out);
  for (const auto& p : shown["properties"]) {
    if (p["id"] == 32) {
      EXPECT_EQ(p["value"], 1);
    }
  }

  // A preset written by hand may name its entries by key alone; a key that names
  // nothing is refused.
  const std::string byKey = Write(
      "by-key.json",
      R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [{"key": "kPropTVStandard", "class": "enum", "value": 1}]})");
  // Shows that the key alone reached the right property: TV standard 1 is PAL, and the record then
  // has 576 lines, though the preset never mentions a height.
  const json fields = RunJson({"--preset", byKey, "record"})["fields"];
  EXPECT_EQ(fields["verticalSize"], 576);
  const std::string unknown = Write(
      "unknown-key.json",
      R"({"format": "mpeg2-settings-preset", "version": 1, "properties": [{"key": "kPropColour", "class": "enum", "value": 1}]})");
  // With no id to fall back on, an unknown key can't be resolved, so the load stops with status 2
  // instead of the warning above. The message is compared in full, so rewording it means changing
  // it here.
  const ToolRun refused = Run({"--preset", unknown, "record"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, unknown +
                             ": properties[0]: key \"kPropColour\" names no property (and the "
                             "entry has no id)\n");
}

// diff exits as diff(1) does: 0 when nothing differs, 1 when something does.
TEST_F(SurfaceTest, DiffListsEachDifferingPropertyOnce) {
  ASSERT_EQ(Run({"--set", "TV Standard=PAL", "save", "pal.json"}).exitCode, 0);
  ASSERT_EQ(Run({"save", "ntsc.json"}).exitCode, 0);

  // With one file, diff compares it with the current settings. Nothing is set here and ntsc.json
  // was saved from the same state, so there is no difference and the status is 0.
  const ToolRun same = Run({"diff", "ntsc.json"});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.out, "no property differs\n");

  // With two files, the first one named is on the left of the "|". Setting PAL alone also moved
  // the frame height, so the output shows both properties.
  const ToolRun two = Run({"diff", "pal.json", "ntsc.json"});
  ASSERT_EQ(two.exitCode, 1) << two.err;
  EXPECT_EQ(two.err, "");
  EXPECT_TRUE(Contains(two.out, "TV Standard [32]: PAL (1) | NTSC (0)\n")) << two.out;
  EXPECT_TRUE(Contains(two.out, "Frame Height [pixels] [2]: 576 pixels | 480 pixels\n")) << two.out;

  // Against the current settings, which --set moves.
  const ToolRun differs = Run({"--json", "--set", "TV Standard=PAL", "diff", "ntsc.json"});
  EXPECT_EQ(differs.exitCode, 1) << differs.err;
  const json current = json::parse(differs.out, nullptr, false);
  // The file is side a and the current settings are side b, so the values run from 0 (NTSC, in the
  // file) to 1 (PAL, from --set).
  EXPECT_EQ(current["b"], "current");
  // The checks inside the loop run only when an entry with id 32 turns up; this flag makes an
  // empty or shorter list fail too.
  bool sawStandard = false;
  for (const auto& d : current["differences"]) {
    if (d["id"] == 32) {
      sawStandard = true;
      EXPECT_EQ(d["key"], "kPropTVStandard");
      EXPECT_EQ(d["a"], 0);
      EXPECT_EQ(d["b"], 1);
      EXPECT_EQ(d["aShown"], "NTSC (0)");
      EXPECT_EQ(d["bShown"], "PAL (1)");
    }
  }
  EXPECT_TRUE(sawStandard) << current;
}

// ---- help, manual page and completions from one table ---------------------------------

struct HelpEntry {
  std::string name;
  std::vector<std::string> options;
};

// The commands and the global options as --help lists them.
std::vector<HelpEntry> CommandsOf(const std::string& help, std::vector<std::string>* globals) {
  std::vector<HelpEntry> commands;
  // Remembers the last heading seen, which decides whether an entry line below it is a command or
  // a global option.
  std::string block;
  for (const auto& line : Lines(help)) {
    if (line == "Commands:" || line == "Options:") {
      block = line;
    } else if (line.rfind("  ", 0) == 0 && line.rfind("   ", 0) != 0) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (block == "Options:") {
        globals->push_back(word);
        continue;
      }
      HelpEntry entry{word, {}};
      while (words >> word) {
        // Picks the long options out of the command's synopsis: "[--out" loses its bracket and
        // becomes "--out". Words with one dash, such as "[-y", are passed over.
        if (word.rfind("[--", 0) == 0) entry.options.push_back(word.substr(1));
      }
      for (auto& o : entry.options) {
        // An option that takes no value carries its closing bracket in the same word, so
        // "[--force]" arrives here as "--force]". An option followed by a value has the bracket on
        // a later word and is left as it is.
        if (o.back() == ']') o.pop_back();
      }
      commands.push_back(entry);
    }
  }
  return commands;
}

// "help COMMAND" and "COMMAND --help" are that command's own help, for every command.
TEST_F(SurfaceTest, EveryCommandHasItsOwnHelpBothWays) {
  std::vector<std::string> globals;
  const auto commands = CommandsOf(Run({"--help"}).out, &globals);
  // If the help text could not be parsed, the loop below would have nothing to check and the test
  // would pass without testing anything.
  ASSERT_FALSE(commands.empty());
  for (const auto& c : commands) {
    const ToolRun asked = Run({"help", c.name});
    EXPECT_EQ(asked.exitCode, 0) << c.name;
    // rfind with position 0 can match only at the start, so this asks that the usage line be the
    // very first output, not just present somewhere.
    EXPECT_EQ(asked.out.rfind("usage: mpeg2-settings [OPTIONS] " + c.name, 0), 0u) << asked.out;
    for (const char* flag : {"--help", "-h"}) {
      const ToolRun own = Run({c.name, flag});
      EXPECT_EQ(own.exitCode, 0) << c.name << " " << flag;
      EXPECT_EQ(own.out, asked.out) << c.name << " " << flag;
    }
  }
}

TEST_F(SurfaceTest, HelpManualPageAndCompletionsListTheSameCommandsAndOptions) {
  const ToolRun help = Run({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  EXPECT_EQ(Run({"-h"}).out, help.out);
  EXPECT_EQ(Run({"help"}).out, help.out);
  std::vector<std::string> globals;
  const auto commands = CommandsOf(help.out, &globals);
  // Lower bounds on what CommandsOf found, so that a change in the help layout fails here and
  // doesn't quietly shorten the loops below.
  ASSERT_GE(commands.size(), 10u);
  ASSERT_GE(globals.size(), 10u);

  const ToolRun man = Run({"man"});
  ASSERT_EQ(man.exitCode, 0) << man.err;
  std::vector<std::string> scripts;
  for (const char* shell : {"bash", "zsh", "fish"})
    scripts.push_back(Run({"completion", shell}).out);
  // Writes a text the way the manual page's source has it, each "-" as "\-": "--out" becomes
  // "\-\-out". The step of 2 passes over both characters just written; a smaller one would find
  // the same dash again and never end.
  const auto roff = [](std::string text) {
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) {
      text.replace(at, 1, "\\-");
    }
    return text;
  };
  // fish declares a long option by its bare name after -l, so "--out" is looked for as "-l out".
  const auto fishOption = [](const std::string& o) { return "-l " + o.substr(2); };

  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const ToolRun one = Run({"help", c.name});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(Contains(one.out, "usage: mpeg2-settings [OPTIONS] " + c.name)) << one.out;
    // Asks for the command as a tagged paragraph in bold, not as any mention of the word, which
    // for a short command name could occur anywhere in the page.
    EXPECT_TRUE(Contains(man.out, ".TP\n\\fB" + roff(c.name) + "\\fR")) << "man page";
    for (const auto& script : scripts) EXPECT_TRUE(Contains(script, c.name));
    for (const auto& o : c.options) {
      EXPECT_TRUE(Contains(one.out, "  " + o)) << o;
      EXPECT_TRUE(Contains(man.out, roff(o))) << o;
      EXPECT_TRUE(Contains(scripts[0], o)) << o;
      EXPECT_TRUE(Contains(scripts[1], o)) << o;
      EXPECT_TRUE(Contains(scripts[2], fishOption(o))) << o;
    }
  }
  for (const auto& o : globals) {
    SCOPED_TRACE(o);
    EXPECT_TRUE(Contains(man.out, ".TP\n\\fB" + roff(o) + "\\fR"));
    EXPECT_TRUE(Contains(scripts[0], o));
    EXPECT_TRUE(Contains(scripts[1], o));
    EXPECT_TRUE(Contains(scripts[2], fishOption(o)));
  }
  EXPECT_EQ(Run({"help", "frobnicate"}).exitCode, 2);
  EXPECT_EQ(Run({"completion", "tcsh"}).exitCode, 2);
}

TEST_F(SurfaceTest, ManualPageListsEveryPropertyWithDefaultAndUnit) {
  const std::string man = Run({"man"}).out;
  const json props = RunJson({"show"})["properties"];
  for (const auto& p : props) {
    // Groups are headings in the property tree with no value of their own, so the page needs no
    // entry for them.
    if (p["class"] == "group") continue;
    EXPECT_TRUE(Contains(man, "(\\fB" + p["key"].get<std::string>() + "\\fR, " +
                                  std::to_string(p["id"].get<int>()) + ")"))
        << p["key"];
  }
  EXPECT_TRUE(Contains(man, "long; 16 to 720 pixels; default 720 pixels; unit pixels."))
      << "Frame Width";
  EXPECT_TRUE(Contains(man, "unit Mbit/s; applies only when Bitrate Encoding is CBR."))
      << "Bitrate";
}

// The committed files are what the program writes; regenerate them with the
// mpeg2-settings-docs build target. Builds without the export have one command less.
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
// "" when equal, else the first line that differs, for a short failure message.
std::string FirstDifference(const std::string& committed, const std::string& written) {
  if (committed == written) return "";
  const auto a = Lines(committed), b = Lines(written);
  // Runs to the longer of the two lengths and puts "(end)" where one text has run out, so a text
  // that is merely cut short is reported at its first absent line.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(end)", y = i < b.size() ? b[i] : "(end)";
    if (x != y) return "line " + std::to_string(i + 1) + ": committed " + x + "\n  written " + y;
  }
  // Reached when the lines agree but the texts don't, for example when one of them lacks the final
  // newline, which Lines doesn't show.
  return "the line ends differ";
}

TEST_F(SurfaceTest, CommittedManualPageAndCompletionsAreWhatTheProgramWrites) {
  const fs::path docs = fs::path(MPEG2_SETTINGS_SOURCE_DIR) / "docs";
  EXPECT_EQ(FirstDifference(ReadText(docs / "mpeg2-settings.1"), Run({"man"}).out), "")
      << "docs/mpeg2-settings.1 is stale: build the mpeg2-settings-docs target";
  const std::pair<const char*, const char*> kScripts[] = {
      {"bash", "mpeg2-settings.bash"}, {"zsh", "_mpeg2-settings"}, {"fish", "mpeg2-settings.fish"}};
  for (const auto& [shell, file] : kScripts) {
    EXPECT_EQ(
        FirstDifference(ReadText(docs / "completions" / file), Run({"completion", shell}).out), "")
        << file << " is stale: build the mpeg2-settings-docs target";
  }
}
#endif

TEST_F(SurfaceTest, CompletionScriptsParseAndBashCompletesTargetsAndCommands) {
  const std::pair<const char*, const char*> kCheckers[] = {
      {"bash", "bash -n"}, {"zsh", "zsh -n"}, {"fish", "fish --no-execute"}};
  for (const auto& [shell, check] : kCheckers) {
    SCOPED_TRACE(shell);
    ASSERT_EQ(Run({"completion", shell}).exitCode, 0);
    // Looked up only after the script was produced, so the program's side is tested even where the
    // shell isn't present; just the syntax check is skipped.
    if (Shell(std::string("command -v ") + shell).exitCode != 0) continue;  // not installed
    const ToolRun parsed =
        Shell(std::string("mpeg2-settings completion ") + shell + " > s; " + check + " s");
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
  }
  // Plays the part of bash: it loads the script, fills COMP_WORDS, points COMP_CWORD at the last
  // word and calls the completion function directly. "mpeg2-settings --target dvd-pal-" makes
  // three words, so COMP_CWORD is 2. The replies are printed one a line, in the order the function
  // gave them.
  const auto complete = [&](const std::string& words) {
    return Shell("source <(mpeg2-settings completion bash); COMP_WORDS=(" + words +
                 "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _mpeg2_settings; "
                 "printf '%s\\n' \"${COMPREPLY[@]}\"")
        .out;
  };
  EXPECT_EQ(complete("mpeg2-settings --target dvd-pal-"), "dvd-pal-16x9\ndvd-pal-4x3\n");
  EXPECT_EQ(complete("mpeg2-settings compl"), "completion\n");
  EXPECT_EQ(complete("mpeg2-settings completion z"), "zsh\n");
  EXPECT_EQ(complete("mpeg2-settings record --o"), "--out\n");
  // Edits and describe complete the property keys, an edit's with its "=".
  EXPECT_EQ(complete("mpeg2-settings set kPropTVS"), "kPropTVStandard=\n");
  EXPECT_EQ(complete("mpeg2-settings --set kPropFrameW"), "kPropFrameWidth=\n");
  EXPECT_EQ(complete("mpeg2-settings describe kPropProf"), "kPropProfile\n");
  // After KEY= the values that key takes, whether or not bash split the word at "=".
  EXPECT_EQ(complete("mpeg2-settings --set kPropTVStandard=P"), "kPropTVStandard=PAL\n");
  // Here the key, "=" and the start of the value are three words, as bash splits them when "=" is
  // among its word breaks. The reply must then be the value alone, since bash replaces only the
  // last word; in the unsplit case above it is the whole "KEY=VALUE".
  EXPECT_EQ(complete("mpeg2-settings set kPropLevel = H"), "High\nHigh-1440\n");
  EXPECT_EQ(complete("mpeg2-settings --set kPropAutoGOPPlacement=of"),
            "kPropAutoGOPPlacement=off\n");
  // Every value offered is one the tool takes.
  const ToolRun taken = Run({"--set", "kPropLevel=High-1440", "--set", "kPropFieldOrder=None",
                             "--set", "kPropBitrateEncoding=VBR,-2-Pass", "record"});
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
  // Target names are in the script, so they complete without the program on PATH.
  const ToolRun offPath = Shell(
      "source <(mpeg2-settings completion bash); PATH=/nonexistent; COMP_WORDS=(mpeg2-settings "
      "--target dvd-pal-); COMP_CWORD=2; _mpeg2_settings; printf '%s\\n' \"${COMPREPLY[@]}\"");
  // PATH is emptied only after the script has been loaded, because loading it needs the program.
  // From there on only shell builtins and the text inside the script can supply the names.
  EXPECT_EQ(offPath.out, "dvd-pal-16x9\ndvd-pal-4x3\n") << offPath.err;
}

// Each shell completes a key's values after "KEY=" from the same tables: the choices
// of a list, on/off of a switch, the listed numbers; the whole word stays "KEY=VALUE".
TEST_F(SurfaceTest, EveryShellCompletesTheValuesOfAKeyAfterItsEquals) {
  const struct {
    // Put between single quotes in the shell line further down, so a case must not contain one.
    const char* line;
    const char* matches;  // sorted, one a line
  } cases[] = {
      {"mpeg2-settings --set kPropTVStandard=P", "kPropTVStandard=PAL\n"},
      {"mpeg2-settings set kPropLevel=H", "kPropLevel=High\nkPropLevel=High-1440\n"},
      {"mpeg2-settings --set kPropAutoGOPPlacement=of", "kPropAutoGOPPlacement=off\n"},
      {"mpeg2-settings preview kPropBitrateEncoding=VBR,-2", "kPropBitrateEncoding=VBR,-2-Pass\n"},
      {"mpeg2-settings --set kPropProfile=4", "kPropProfile=4:2:2\n"},
      {"mpeg2-settings --set kPropMFrames=",
       "kPropMFrames=1\nkPropMFrames=2\nkPropMFrames=3\n"
       "kPropMFrames=4\nkPropMFrames=5\nkPropMFrames=6\n"
       "kPropMFrames=7\nkPropMFrames=8\n"},
  };
  const std::string harness =
      (fs::path(MPEG2_SETTINGS_SOURCE_DIR) / "tests/tool/CompleteInZsh.zsh").string();
  // Each shell's matches for a line, sorted, one a line.
  const std::pair<const char*, std::string> kShells[] = {
      {"bash",
       "source <(mpeg2-settings completion bash); COMP_WORDS=($LINE); "
       "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _mpeg2_settings; printf '%s\\n' "
       "\"${COMPREPLY[@]}\""},
      {"zsh", "mkdir -p fn && mpeg2-settings completion zsh > fn/_mpeg2-settings && zsh -f '" +
                  harness + "' fn \"$LINE\""},
      {"fish",
       "mpeg2-settings completion fish > c.fish && HOME=$PWD fish -N -c "
       "\"source c.fish; complete -C '$LINE'\" | cut -f1"},
  };
  // Each snippet finds the words to complete in $LINE. bash expands it without quotes so that it
  // splits at spaces, zsh gets it as one argument for the harness, and fish has it filled in by
  // the calling bash. For fish, cut drops the description that follows a tab.
  for (const auto& [shell, complete] : kShells) {
    SCOPED_TRACE(shell);
    // Unlike the syntax check, this test counts an absent shell as a failure, then goes on so that
    // the other shells are still tried.
    if (Shell(std::string("command -v ") + shell).exitCode != 0) {
      ADD_FAILURE() << shell << " is not installed (scripts/setup.sh installs it)";
      continue;
    }
    for (const auto& c : cases) {
      // The snippet runs in a subshell so that all of its output goes through sort. The shells
      // offer matches in different orders; sorting lets one expected text serve all three.
      const ToolRun run = Shell("LINE='" + std::string(c.line) + "'; (" + complete + ") | sort");
      EXPECT_EQ(run.out, c.matches) << c.line << "\n" << run.err;
    }
  }
}

// Every example of the manual page, run as written, in order, in one folder.
TEST_F(SurfaceTest, EveryManualPageExampleWorksAsWritten) {
  const std::string page = ReadText(fs::path(MPEG2_SETTINGS_SOURCE_DIR) / "docs/mpeg2-settings.1");
  const size_t examples = page.find(".SH EXAMPLES\n");
  ASSERT_NE(examples, std::string::npos);
  // Cuts from the heading to the next one. The search starts one character later so that it
  // doesn't find the same heading again. If no heading follows, the length becomes larger than the
  // page and substr simply takes the rest.
  const std::string section = page.substr(examples, page.find(".SH ", examples + 1) - examples);
  std::vector<std::string> commands;
  bool literal = false;
  // Only the lines between .nf and .fi are commands; the text around them explains the example and
  // is skipped.
  for (auto line : Lines(section)) {
    if (line == ".nf" || line == ".fi") {
      literal = line == ".nf";
      continue;
    }
    if (!literal) continue;
    // Undoes the roff escape by removing the backslash, so "\-\-target" becomes "--target". After
    // the removal the position rests on the dash, which can't match again, so no step forward is
    // needed.
    for (size_t at = 0; (at = line.find("\\-", at)) != std::string::npos;) line.erase(at, 1);
    commands.push_back(line);
  }
  ASSERT_GE(commands.size(), 5u);
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    // Every literal line has to be a command of its own. An example that showed output or ran over
    // two lines would stop the test here, before it is run as something else.
    ASSERT_EQ(command.rfind("mpeg2-settings ", 0) == 0 || command.rfind("source ", 0) == 0, true);
    // The commands share the test's folder and run in page order, so an example may use a file
    // that an earlier one wrote. Moving an example in the page can therefore break a later one.
    const ToolRun run = Shell(command);
    // The examples' diffs show differences, and diff says so with exit status 1.
    const bool differs = command.find(" diff ") != std::string::npos;
    EXPECT_EQ(run.exitCode, differs ? 1 : 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

// Every command of the README's console sessions, run as written, in order, in one
// folder: it exits as the session shows (0, or the status an `echo $?` prints) and
// prints the first line the README shows for it.
TEST_F(SurfaceTest, EveryReadmeSessionCommandWorksAsShown) {
  const auto lines = Lines(ReadText(fs::path(MPEG2_SETTINGS_SOURCE_DIR) / "README.md"));
  const std::string kPrompt = "$ ";
  const std::string kBuilt = "build/bin/mpeg2-settings";
  size_t checked = 0;
  bool console = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A fence that reads exactly "```console" turns the session on; any other fence line, the
    // closing one included, turns it off. Blocks in other languages are thus never run.
    if (lines[i].rfind("```", 0) == 0) {
      console = lines[i] == "```console";
      continue;
    }
    if (!console || lines[i].rfind(kPrompt + kBuilt, 0) != 0) continue;
    // The README shows the path inside a build tree. It is replaced by the bare name, which Shell
    // finds on PATH, and the arguments stay as shown.
    const std::string command = "mpeg2-settings" + lines[i].substr(kPrompt.size() + kBuilt.size());
    SCOPED_TRACE(command);
    std::string shown;
    int expected = 0;
    size_t next = i + 1;
    // The line after a command is its output unless it is another prompt or the closing fence;
    // then the command shows nothing and only its exit status is checked.
    if (next < lines.size() && lines[next].rfind(kPrompt, 0) != 0 &&
        lines[next].rfind("```", 0) != 0) {
      shown = lines[next];
    }
    // Passes over the rest of the shown output to reach the next prompt, which may be the echo
    // that gives the exit status.
    while (next < lines.size() && lines[next].rfind(kPrompt, 0) != 0 &&
           lines[next].rfind("```", 0) != 0) {
      ++next;
    }
    // The number printed by "echo $?" is the status expected of the command before it. Without
    // such a prompt the command has to succeed.
    if (next + 1 < lines.size() && lines[next] == kPrompt + "echo $?") {
      expected = std::stoi(lines[next + 1]);
    }
    const ToolRun run = Shell(command);
    EXPECT_EQ(run.exitCode, expected) << run.err;
    if (!shown.empty()) {
      // A session on a terminal mixes both streams, so the shown line may come from either one.
      EXPECT_TRUE(Contains(run.out + run.err, shown)) << run.out << run.err;
    }
    ++checked;
  }
  EXPECT_GE(checked, 5u) << "the README's sessions were not found";
}

// ---- translations -------------------------------------------------------------------

TEST_F(SurfaceTest, TheTemplateReadBackChangesNothingAndAMissingTextStaysEnglish) {
  const ToolRun made = Run({"strings", "template"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(Contains(made.out, "$$$/Ostra/Codec/Common/Video_Standard_PAL=PAL\n"));
  EXPECT_TRUE(Contains(made.out, "$$$/Ostra/Codec/Common/MCVideo_FrameRate_59=59.94\n"))
      << "a choice only a later state offers";
  EXPECT_TRUE(Contains(made.out, "$$$/Ostra/Tool/Settings/Show_DoesNotApply=does not apply now\n"));
  const std::string table = Write("template.txt", made.out);

  const std::vector<std::vector<std::string>> kRuns = {
      {"show", "--verbose"},          {"record"},
      {"set", "TV Standard=PAL"},     {"preview", "Profile=High"},
      {"describe", "Display Format"},
  };
  // Each command runs twice, plain and with the full template as its table. A text whose template
  // entry is cut, escaped wrongly or filed under another key would make the two outputs differ.
  for (const auto& args : kRuns) {
    SCOPED_TRACE(args.front());
    const ToolRun plain = Run(args);
    // --strings is a global option and goes before the command, so the list starts with it and the
    // command's own words are added after.
    std::vector<std::string> withTable = {"--strings", table};
    withTable.insert(withTable.end(), args.begin(), args.end());
    const ToolRun translated = Run(withTable);
    EXPECT_EQ(translated.out, plain.out);
    EXPECT_EQ(translated.err, plain.err);
  }

  // One tool text and one plug-in text translated; the rest stays English.
  const std::string partial = Write("partial.txt",
                                    "$$$/Ostra/Tool/Settings/Show_Choices=Auswahl\n"
                                    "$$$/Ostra/Codec/Common/Video_Standard_PAL=Europa\n");
  const ToolRun run = Run({"--strings", partial, "show"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One line mixes both sources: the label comes from the tool's text, "Europa (1)" from the
  // plug-in's, and NTSC has no entry and stays as it was.
  EXPECT_TRUE(Contains(run.out, "      Auswahl: *NTSC (0), Europa (1)\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "[does not apply now: ")) << run.out;

  // describe's labels line up by characters, translated or not.
  const std::string labels = Write("labels.txt",
                                   "$$$/Ostra/Tool/Settings/Describe_Value=Größe\n"
                                   "$$$/Ostra/Tool/Settings/Describe_No=nein\n");
  const ToolRun described = Run({"--strings", labels, "describe", "Display Format"});
  ASSERT_EQ(described.exitCode, 0) << described.err;
  // "Größe" has 5 characters but 7 bytes in UTF-8. The label column is 13 wide, as "applies now"
  // and its two spaces show, so 8 spaces must follow; padding by bytes would leave 6.
  EXPECT_TRUE(Contains(described.out, "\n  Größe        ")) << described.out;
  EXPECT_TRUE(Contains(described.out, "\n  applies now  nein: ")) << described.out;
}

TEST_F(SurfaceTest, AnUnknownStringsKeyIsWarnedWithTheNearestKey) {
  const std::string table = Write("typo.txt",
                                  "# a comment\n"
                                  "$$$/Ostra/Codec/Common/Video_Standard_PLA=Europa\n"
                                  "$$$/Ostra/Tool/Settings/Show_Choises=Auswahl\n");
  const ToolRun run = Run({"--strings", table, "record"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "warning: " + table +
                ": line 2: no text has key $$$/Ostra/Codec/Common/Video_Standard_PLA; the nearest "
                "is $$$/Ostra/Codec/Common/Video_Standard_PAL\n"
                "warning: " +
                table +
                ": line 3: no text has key $$$/Ostra/Tool/Settings/Show_Choises; the nearest is "
                "$$$/Ostra/Tool/Settings/Show_Choices\n");

  // Another program's table: a few keys are named, the rest counted in one line, and
  // a huge key is cut like any quoted value.
  std::string other = "$$$/" + std::string(100000, 'x') + "=huge\n";
  // Together with the huge key this makes 2001 unknown keys. Five are named and 2001 - 5 = 1996
  // are counted in one closing line, which gives the 6 lines expected below.
  for (int i = 0; i < 2000; ++i) other += "$$$/Other/Key_" + std::to_string(i) + "=x\n";
  const ToolRun many = Run({"--strings", Write("other.txt", other), "record"});
  EXPECT_EQ(many.exitCode, 0);
  EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 6) << many.err.substr(0, 2000);
  EXPECT_LT(many.err.size(), 1500u);
  // The size given is that of the whole key: the 4 characters "$$$/" and 100000 times "x". The
  // limit on the total above ensures the key itself was cut.
  EXPECT_TRUE(Contains(many.err, "... (100004 bytes); none is near it\n")) << many.err;
  EXPECT_TRUE(Contains(many.err,
                       ": 1996 more keys that no text has (strings template lists "
                       "them all)\n"))
      << many.err;
}

// ---- replacing files -------------------------------------------------------------

// What each writing command may replace without --force: only the kind of file it
// writes itself (a preset over a preset, a record over a record), never a stream with
// a preset or a preset with a stream.
TEST_F(SurfaceTest, AnExistingFileIsReplacedOnlyWhenForcedOrOfTheCommandsOwnKind) {
  const struct {
    // The command as typed; its first word and the file name below also label a failure.
    std::vector<std::string> args;
    std::string file;  // the file in the way
    bool replaced;
  } cases[] = {
    {{"save", "preset.json"}, "preset.json", true},
    {{"save", "stream.m2v"}, "stream.m2v", false},
    {{"save", "notes.json"}, "notes.json", false},
    {{"save", "--force", "stream.m2v"}, "stream.m2v", true},
    {{"save", "-y", "notes.json"}, "notes.json", true},
    {{"record", "--out", "record.bin"}, "record.bin", true},
    {{"record", "--out", "preset.json"}, "preset.json", false},
    {{"record", "--out", "stream.m2v", "-y"}, "stream.m2v", true},
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
    {{"export", "stream.m2v", "--frames", "2"}, "stream.m2v", false},
    {{"export", "stream.m2v", "--frames", "2", "--force"}, "stream.m2v", true},
#endif
  };
  for (const auto& c : cases) {
    // All four files are made afresh for every case, because a case that replaces one would change
    // what the next finds. These two need --force since they are still there from the round
    // before.
    ASSERT_EQ(Run({"save", "--force", "preset.json"}).exitCode, 0);
    ASSERT_EQ(Run({"record", "--force", "--out", "record.bin"}).exitCode, 0);
    // The explicit length is needed for the leading zero bytes; built from the bare literal, the
    // string would end at once and the file would be empty.
    Write("stream.m2v", std::string("\0\0\1\xb3 a stream", 12));
    Write("notes.json", R"({"notes": "mine"})");
    const std::string before = Slurp(dir / c.file);
    const ToolRun run = Run(c.args);
    const std::string shown = c.args[0] + " " + c.file;
    if (c.replaced) {
      EXPECT_EQ(run.exitCode, 0) << shown << ": " << run.err;
      // A preset or record written again from the same settings may have the same bytes, so a
      // change can be asked only of files of another kind.
      if (c.file != "preset.json" && c.file != "record.bin") {
        EXPECT_NE(Slurp(dir / c.file), before) << shown;
      }
    } else {
      EXPECT_EQ(run.exitCode, 2) << shown;
      EXPECT_EQ(run.err, c.file + ": exists; --force (or -y) replaces it\n") << shown;
      // The refusal must come before the file is opened for writing; otherwise the old content
      // would be gone although the command reported an error.
      EXPECT_EQ(Slurp(dir / c.file), before) << shown;
    }
  }
}

// On a terminal the tool asks instead of refusing; the answer decides.
TEST_F(SurfaceTest, OnATerminalTheToolAsksBeforeReplacingAFile) {
  if (Shell("command -v script").exitCode != 0) GTEST_SKIP() << "no script(1) for a terminal";
  for (const bool yes : {true, false}) {
    // Written again for both answers, since the first round, with "y", has turned the file into a
    // preset.
    Write("stream.m2v", "a stream");
    // script(1) gives the program a terminal and types the answer into it.
    const ToolRun run = Shell(std::string("printf '") + (yes ? "y" : "n") +
                              "\\n' | script -qec 'mpeg2-settings save stream.m2v' /dev/null");
    EXPECT_TRUE(Contains(run.out, "overwrite stream.m2v? [y/N]")) << run.out;
    if (yes) {
      EXPECT_EQ(json::parse(Slurp(dir / "stream.m2v"))["format"], "mpeg2-settings-preset");
    } else {
      // Answering "n" ends with the same message as running without a terminal, and the file keeps
      // its content.
      EXPECT_TRUE(Contains(run.out, "stream.m2v: exists; --force (or -y) replaces it")) << run.out;
      EXPECT_EQ(Slurp(dir / "stream.m2v"), "a stream");
    }
  }
}

// ---- progress ------------------------------------------------------------------------

TEST_F(SurfaceTest, ProgressShowsOnATerminalOnlyAndNotWithQuiet) {
  const ToolRun piped = Run({"validate", "--only", "schema"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  // A "\r" is how the progress line redraws itself, so its absence from both streams shows that
  // nothing was drawn into the pipes.
  EXPECT_FALSE(Contains(piped.out + piped.err, "\r"));
  // Placed after the piped check so that this part is tested even where script(1) isn't available;
  // the skip leaves the test at this point.
  if (Shell("command -v script").exitCode != 0) GTEST_SKIP() << "no script(1) for a terminal";
  // script(1) gives the program a terminal for all its output.
  const ToolRun terminal = Shell("script -qec 'mpeg2-settings validate --only schema' /dev/null");
  ASSERT_EQ(terminal.exitCode, 0) << terminal.err;
  EXPECT_TRUE(Contains(terminal.out, "\rvalidate: 0/1 (0%) schema")) << terminal.out;
  const ToolRun quiet =
      Shell("script -qec 'mpeg2-settings --quiet validate --only schema' /dev/null");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_FALSE(Contains(quiet.out, "validate: 0/1")) << quiet.out;
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  // A program stream knows its duration: as an input, its count is that estimate.
  ASSERT_EQ(Run({"export", "--frames", "30", "in.mpg"}).exitCode, 0);
  // The order matters: all but the last entry write out.m2v, hence their -y, and the last one
  // verifies the file they left. The arguments sit inside single quotes in the shell line, so the
  // setting with spaces uses double ones.
  const struct {
    const char* args;
    const char* shows;
  } kLongRuns[] = {
      {"export --frames 4 out.m2v -y", "\rexport: picture 3 of 4 (75%)"},
      {"--set \"Bitrate Encoding=VBR, 2 Pass\" export --frames 4 out.m2v -y",
       "\rexport: pass 2 of 2, picture 3 of 4 (75%)"},
      {"export --jobs 1 --input in.mpg out.m2v -y", "\rexport: picture 1 of ~30 (3%)"},
      {"export --frames 4 --verify out.m2v -y", "\rexport: verifying, "},
      {"verify out.m2v", "\rverify: "},
  };
  for (const auto& e : kLongRuns) {
    SCOPED_TRACE(e.args);
    const ToolRun run = Shell(std::string("script -qec 'mpeg2-settings ") + e.args + "' /dev/null");
    // script's -e option passes on the exit status of the command it ran, so a failed export is
    // seen here and not hidden behind script's own success.
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, e.shows)) << run.out;
    // The line is cleared before what the command says.
    EXPECT_FALSE(Contains(run.out, "%)Wrote")) << run.out;
    EXPECT_FALSE(Contains(run.out, "readCarries")) << run.out;
  }
#endif
}

}  // namespace
