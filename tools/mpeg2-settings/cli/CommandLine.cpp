// The command line: a host for the MPEG-2 video settings plug-in. It loads the
// plug-in as any host does, imports a preset, applies edits, and runs one command of
// the program's table.

#include "CommandLine.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Edit.h"
#include "Effect.h"
#include "Files.h"
#include "Help.h"
#include "Output.h"
#include "PluginHost.h"
#include "Preset.h"
#include "Strings.h"
#include "Targets.h"
#include "Text.h"
#include "ToolError.h"
#include "Warnings.h"
#include "ostrahost/Host.h"

#ifndef MPEG2_SETTINGS_VERSION
// The fallback for a build that defines no version; --version prints this text after the program's
// name.
#define MPEG2_SETTINGS_VERSION "0"
#endif

namespace mpeg2settings {
namespace {

// A translation table holds a few hundred lines; the limit only keeps a device or
// an endless pipe from filling memory (a preset's is beside the preset reader).
constexpr ReadLimit kStringsRead{"a strings file", size_t{4} << 20};
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// In bytes, and applied to the quoted message alone: the "... (N bytes)" that Abridged appends
// comes on top.
constexpr size_t kLongestMessage = 1024;

// What the arguments asked for, gathered before anything is loaded. An empty path or target name
// means that the option was not given, which is why ParseArguments refuses an empty value for
// those options. The command stays null until a command word is met, and may still be null when
// help or version is set.
struct Invocation {
  std::string modulePath;
  std::string clientName = "mpeg2-settings";
  std::string stringsPath;
  std::string presetPath;
  std::string targetName;
  std::vector<std::string> edits;
  bool json = false;
  bool strict = false;
  bool verbose = false;
  bool checkLeaks = false;
  bool quiet = false;
  bool inOrder = false;
  bool help = false;
  bool version = false;
  const CommandRow* command = nullptr;
  CommandArgs args;
};

// One option the program takes with any command: its documentation and the function that stores
// its value in the Invocation. A switch's function ignores the value it is handed.
struct GlobalOption {
  OptionDoc doc;
  void (*apply)(Invocation& inv, const std::string& value);
};

// The table drives the parser as well as the documentation. An empty value name makes an option a
// switch, and the value names FILE and PATH also make ParseArguments refuse an empty value, so
// changing one of those words changes what is accepted.
const GlobalOption kGlobalOptions[] = {
    {{"--module", "PATH",
      "the plug-in to load (default: ../lib/libmpeg2videocodec.so beside the program)", "@files"},
     [](Invocation& inv, const std::string& v) { inv.modulePath = v; }},
    {{"--client-name", "NAME",
      "the host client name the plug-in sees (default: mpeg2-settings); the pass count of a "
      "variable-bitrate preset depends on it"},
     [](Invocation& inv, const std::string& v) { inv.clientName = v; }},
    {{"--strings", "FILE",
      "a translation table of KEY=TEXT lines in UTF-8 for the plug-in's texts and the tool's "
      "own (see strings template); blank lines, lines starting with # and a byte-order mark "
      "at the start are skipped; a key that exists nowhere is warned about, naming the "
      "nearest one; a text that is not translated stays English; a file larger than 4 MiB is "
      "refused",
      "@files"},
     [](Invocation& inv, const std::string& v) { inv.stringsPath = v; }},
    {{"--preset", "FILE", "import a preset file before edits and the command", "@files"},
     [](Invocation& inv, const std::string& v) { inv.presetPath = v; }},
    {{"--target", "NAME",
      "import a named delivery target (see targets) like a preset, before edits and the command",
      "@targets",
      "When the settings that show, record, set, save, export or ffmpeg-args end with break a "
      "limit of the target's delivery (a disc's or a tape format's, those verify --target "
      "checks), each broken limit gets one warning on standard error, in verify's words and "
      "with the edit that meets it where one does, for example\n\n"
      "  warning: --target dvd-pal-4x3: GOP of 18 pictures; DVD-Video PAL allows at most\n"
      "  15 (set \"N Frames=15\")\n\n"
      "The exit status stays as it was. Under --json the command's object also carries "
      "\"delivery\": {\"target\", \"name\", \"broken\": [{\"name\", \"detail\", \"edit\"}]}, "
      "\"edit\" null where no one edit meets the limit."},
     [](Invocation& inv, const std::string& v) { inv.targetName = v; }},
    {{"--set", "KEY=VALUE",
      "a user edit (repeatable); the edits are applied in the order in which the properties "
      "depend on each other, and in the order given among the others",
      "@edits",
      "A property comes before every property its edit refreshes, directly or through others "
      "(describe lists them): TV Standard, Profile, Level, Bitrate Encoding and Frame Rate "
      "before the sizes, rates and buffers they limit, so that --set \"Frame Height=576\" "
      "--set \"TV Standard=PAL\" works as the other order does. Edits of properties that do "
      "not depend on each other, or that refresh each other, keep the order given; "
      "--in-order keeps the order given for all."},
     [](Invocation& inv, const std::string& v) { inv.edits.push_back(v); }},
    {{"--in-order", "", "apply the edits exactly in the order given, not by dependency"},
     [](Invocation& inv, const std::string&) { inv.inOrder = true; }},
    {{"--json", "", "output for scripts"},
     [](Invocation& inv, const std::string&) { inv.json = true; }},
    {{"--strict", "", "an edit that has no effect is an error (exit 2), not a warning", "",
      "An edit has no effect when it moves neither the record nor any property's value, "
      "choices, range or flags: its property does not apply now, or the plug-in moved the "
      "value back (clamped it into its range or replaced it); without --strict it gets one "
      "line on standard error, for example\n\n"
      "  warning: Bitrate [Mbps] [30] does not apply now (applies only when Bitrate\n"
      "  Encoding is CBR): the edit has no effect\n\n"
      "A preset value that the plug-in does not keep (one outside its choices or range, or "
      "one its consistency rules replace) is named the same way, with the value the plug-in "
      "gives instead, and is an error under --strict."},
     [](Invocation& inv, const std::string&) { inv.strict = true; }},
    {{"--verbose", "", "show descriptions"},
     [](Invocation& inv, const std::string&) { inv.verbose = true; }},
    {{"--quiet", "", "no progress line from long runs (validate, export, verify)"},
     [](Invocation& inv, const std::string&) { inv.quiet = true; }},
    {{"--check-leaks", "", "fail if any host object is still alive at exit"},
     [](Invocation& inv, const std::string&) { inv.checkLeaks = true; }},
    {{"--help", "", "the commands and options (also -h); after a command, that command's own help"},
     [](Invocation& inv, const std::string&) { inv.help = true; }},
    {{"--version", "", "the program's version"},
     [](Invocation& inv, const std::string&) { inv.version = true; }},
};

// The name is compared with its leading dashes, as the table spells it. The result points into the
// constant table and stays valid for the whole run.
const GlobalOption* FindGlobal(std::string_view name) {
  for (const auto& o : kGlobalOptions) {
    if (o.doc.name == name) return &o;
  }
  return nullptr;
}

// The command is null until its word has been read, so a command's own option placed before the
// command is looked up among the global ones alone and refused there.
const CommandOption* FindCommandOption(const CommandRow* command, std::string_view name) {
  if (command == nullptr) return nullptr;
  for (const auto& o : command->options) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

std::string Usage(std::string_view command = {}) {
  return command.empty() ? "see mpeg2-settings --help"
                         : "see mpeg2-settings help " + std::string(command);
}

// Options may come before or after the command; a command's own options after it.
// "--name=value" and "--name value" are both accepted.
Invocation ParseArguments(int argc, char** argv) {
  Invocation inv;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h") arg = "--help";
    // ffmpeg's spelling of "replace without asking".
    if (arg == "-y" && FindCommandOption(inv.command, "--force") != nullptr) arg = "--force";
    // "-" and a bare "--" are not options here; they fall through to the command or operand
    // branch. That is how "save -" receives "-" as its file name.
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      std::string value;
      // Splits at the first equals sign, so --set=Bitrate=8 becomes the option --set with the
      // value "Bitrate=8".
      const size_t eq = arg.find('=');
      const bool inlineValue = eq != std::string::npos;
      if (inlineValue) {
        value = arg.substr(eq + 1);
        arg.erase(eq);
      }
      // The command's own option is tried first and would win over a global option of the same
      // name.
      const CommandOption* own = FindCommandOption(inv.command, arg);
      const GlobalOption* global = own == nullptr ? FindGlobal(arg) : nullptr;
      if (own == nullptr && global == nullptr) {
        throw InputError("unknown option " + arg + "; " + Usage());
      }
      const std::string_view valueName = own != nullptr ? own->valueName : global->doc.valueName;
      if (valueName.empty() && inlineValue) {
        throw InputError("option " + arg + " takes no value");
      }
      if (!valueName.empty() && !inlineValue) {
        if (i + 1 >= argc) {
          throw InputError("option " + arg + " needs a value (" + std::string(valueName) + ")");
        }
        // The next word is taken whatever it looks like, so a value may itself begin with dashes.
        // The loop then steps past it.
        value = argv[++i];
      }
      // An empty name would quietly mean "none" ("--preset ''" imported nothing).
      if (value.empty() && (valueName == "FILE" || valueName == "PATH" || arg == "--target")) {
        throw InputError("option " + arg + " needs a " + std::string(valueName) +
                         ", not an empty name");
      }
      if (own != nullptr) {
        // Given twice, a command's option keeps its last value. A switch is stored with an empty
        // value under its name.
        inv.args.options[arg] = value;
      } else {
        global->apply(inv, value);
      }
    } else if (inv.command == nullptr) {
      inv.command = FindCommand(arg);
      if (inv.command == nullptr) {
        throw InputError("unknown command '" + arg + "'; expected one of " + CommandNameList());
      }
    } else {
      inv.args.operands.push_back(arg);
    }
  }
  // Leaves before the operand count is checked, so that "export --help" works without an OUT. The
  // command may still be null in this case, and Run tests for that.
  if (inv.help || inv.version) return inv;
  if (inv.command == nullptr) inv.command = FindCommand("show");
  const CommandRow& c = *inv.command;
  // Counted once all words are read, because options may stand between the operands.
  if (inv.args.operands.size() < c.minOperands || inv.args.operands.size() > c.maxOperands) {
    std::string expected = c.operands.empty() ? "no operands" : std::string(c.operands);
    throw InputError(std::string(c.name) + ": expected " + expected + ", got " +
                     std::to_string(inv.args.operands.size()) + " operand(s); " + Usage(c.name));
  }
  return inv;
}

// Meaningful only once the session's host has been destroyed, since until then its objects are
// rightly alive. A count other than zero ends the run as a plug-in failure, with the list of what
// is left.
void CheckNoLiveObjects() {
  const int64_t alive = ostrahost::LiveObjectCount();
  if (alive == 0) return;
  throw PluginFailure(std::to_string(alive) +
                      " host object(s) still alive at exit: " + mpeg2session::LiveObjectsText());
}

// A file's faults (a preset, a translation table, the module) are "bad-file" under
// --json, whichever layer found them; a plug-in failure stays one.
template <typename F>
void AsFileError(F&& f) {
  try {
    f();
  } catch (const ToolError& e) {
    // Errors that already carry a code, and those whose exit status is not the input error's, pass
    // through untouched. The rest are raised again as a bad file with the same words.
    if (e.HasCode() || e.ExitCode() != kExitInputError) throw;
    throw BadFile(e.what());
  }
}

// Under --json every failure is one object on standard error.
bool WantsJson(int argc, char** argv) {
  // Looks at the raw words because parsing itself may fail, and that error must already have the
  // right form before an Invocation exists.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--json") return true;
  }
  return false;
}

void Report(bool json, const std::string& code, const std::string& message) {
  if (json) {
    std::cerr << ErrorLine(code, message) << "\n";
  } else {
    std::cerr << message << "\n";
  }
}

// Works through the invocation in a fixed order: help and version, the form of the edits, the
// translations, commands that need no session, then preset, edits and the command in one session.
// Failures leave as exceptions, and the return value is the command's own exit status.
int Run(int argc, char** argv) {
  const Invocation inv = ParseArguments(argc, argv);
  if (inv.help) {
    // "export --help" is "help export", as git and ffmpeg users expect.
    if (inv.command != nullptr) {
      PrintCommandHelp(std::cout, *inv.command);
    } else {
      PrintHelp(std::cout, GlobalOptionDocs());
    }
    return 0;
  }
  if (inv.version) {
    std::cout << "mpeg2-settings " << MPEG2_SETTINGS_VERSION << "\n";
    return 0;
  }
  // The results are dropped: this pass is there to refuse a malformed edit before a file is read
  // or the plug-in is loaded. The edits are parsed again for use once the host exists.
  for (const auto& e : inv.edits) ParseEdit(e, "--set");

  HostOptions options;
  options.modulePath = inv.modulePath.empty() ? DefaultModulePath() : inv.modulePath;
  options.clientName = Utf16FromUtf8(inv.clientName);
  if (!inv.stringsPath.empty()) {
    options.translationsPath = inv.stringsPath;
    options.translations = ReadWholeFile(inv.stringsPath, kStringsRead);
    // Editors that save "UTF-8 with signature" put a byte-order mark first; it is no
    // part of the first key.
    if (options.translations.rfind(kUtf8ByteOrderMark, 0) == 0) {
      options.translations.erase(0, kUtf8ByteOrderMark.size());
    }
  }
  // Runs without --strings too, with an empty path and text. It has to follow the removal of the
  // byte-order mark and come before any command prints a translated word.
  PrintWarnings(std::cerr, inv.json, LoadToolStrings(inv.stringsPath, options.translations));
  if (inv.command->runAlone != nullptr) {
    // validate loads, unloads and counts the plug-in's objects itself, so no session
    // may hold any of them; the others need no plug-in at all.
    if (!inv.presetPath.empty() || !inv.targetName.empty() || !inv.edits.empty()) {
      throw InputError(std::string(inv.command->name) +
                       ": --preset, --target and --set do not apply to it");
    }
    const Context context{options, std::cout, inv.json, inv.quiet, inv.verbose};
    return inv.command->runAlone(context, inv.args);
  }
  if (!inv.presetPath.empty() && !inv.targetName.empty()) {
    throw InputError("--preset and --target both import a preset; give one of them");
  }
  // A bad preset is refused before the plug-in is even loaded.
  std::string presetPath = inv.presetPath;
  // A target is a preset file found by its name, so from here on both options share one path and
  // one import.
  if (!inv.targetName.empty()) presetPath = FindTarget(inv.targetName).path;
  std::vector<PresetEntry> preset;
  if (!presetPath.empty()) {
    AsFileError([&] {
      PresetFile file = ReadPresetFile(presetPath);
      for (const auto& w : file.warnings) PrintWarning(std::cerr, inv.json, {"preset-key", w});
      preset = std::move(file.entries);
    });
  }

  // Declared outside the block below because the session that produces it is gone by the time it
  // is returned. The block ends the host's life, and the count of live objects after it depends on
  // that.
  int status = 0;
  {
    // An optional, so that the host can be built inside the lambda that sorts its errors and still
    // outlive that lambda.
    std::optional<PluginHost> session_host;
    AsFileError([&] { session_host.emplace(options); });
    PluginHost& host = *session_host;
    if (!presetPath.empty()) {
      AsFileError([&] { host.ImportPreset(presetPath, preset); });
      // Compares before any edit is applied; afterwards a value changed by --set would look like
      // one that the plug-in had not kept.
      PrintWarnings(std::cerr, inv.json, CheckPresetKept(host, presetPath, preset, inv.strict));
    }
    std::vector<Edit> edits;
    for (const auto& e : inv.edits) edits.push_back(ParseEdit(e, "--set"));
    // The order comes from the host, since the dependencies between properties are known there.
    // Each edit is applied and judged before the next, so a warning speaks of that edit alone.
    for (const Edit& e : OrderedEdits(host, edits, inv.inOrder)) {
      const EditResult done = ApplyEdit(host, e);
      if (!done.note.empty()) PrintWarning(std::cerr, inv.json, {"read-as", done.note});
      if (const auto warning = CheckEffect(host, done, inv.strict)) {
        PrintWarning(std::cerr, inv.json, {"no-effect", *warning});
      }
    }
    Session session{host,       std::cout, inv.json,    inv.verbose,
                    inv.strict, inv.quiet, inv.inOrder, inv.targetName};
    inv.command->run(session, inv.args);
    status = session.exitStatus;
  }
  // Pushes the command's output out before the leak check can throw, so the error line comes after
  // it.
  std::cout.flush();
  if (inv.checkLeaks) CheckNoLiveObjects();
  return status;
}

}  // namespace

// Copies the documentation out of the option table on the first call. The vector is static, so the
// returned span stays valid for later callers.
std::span<const OptionDoc> GlobalOptionDocs() {
  static const std::vector<OptionDoc> docs = [] {
    std::vector<OptionDoc> out;
    for (const auto& o : kGlobalOptions) out.push_back(o.doc);
    return out;
  }();
  return docs;
}

// No exception gets past this function: a ToolError gives its own exit status, and everything else
// gives kExitPluginFailure. WantsJson runs first so that even a parsing error is reported in the
// form asked for.
int RunCommandLine(int argc, char** argv) {
  const bool json = WantsJson(argc, argv);
  try {
    return Run(argc, argv);
  } catch (const ToolError& e) {
    // What the command had already printed goes out before the error, which keeps the two in order
    // when both streams lead to the same place.
    std::cout.flush();
    // Messages cut the values they quote; this catches any that echoes a whole
    // argument (one may be 128 KiB).
    Report(json, e.Code(), Abridged(e.what(), kLongestMessage));
    return e.ExitCode();
  } catch (const std::exception& e) {
    std::cout.flush();
    Report(json, "internal", std::string("internal error: ") + e.what());
    return kExitPluginFailure;
  } catch (...) {
    // Caught so that the stack unwinds and an output's temporary file is removed.
    std::cout.flush();
    Report(json, "internal", "internal error: an exception of unknown type");
    return kExitPluginFailure;
  }
}

}  // namespace mpeg2settings
