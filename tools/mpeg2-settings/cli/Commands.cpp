/*
 * Carries out the program's commands and holds the tables that describe them. A session command
 * reads the plug-in's settings through the host, prints to the session's stream, warns on standard
 * error and signals failure by throwing; a command that runs alone gets just a Context and returns
 * its exit status. Session commands that export, join or check streams go through a module's
 * function table and are compiled in only with the export component. Where a target was given,
 * commands compare the finished settings with its delivery limits before they end. The tables at
 * the end tie names, operand counts, options and help text to these functions.
 */
#include "Commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "Delivery.h"
#include "Describe.h"
#include "Diff.h"
#include "Edit.h"
#include "Effect.h"
#include "Files.h"
#include "Help.h"
#include "Interrupt.h"
#include "Model.h"
#include "Output.h"
#include "Preset.h"
#include "ProgramModule.h"
#include "Progress.h"
#include "Record.h"
#include "Reports.h"
#include "Strings.h"
#include "Targets.h"
#include "Text.h"
#include "ToolError.h"
#include "Tree.h"
#include "Warnings.h"
#include "host/Properties.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
#include "ExportModule.h"
#include "ExportReports.h"
#include "mpeg2export/DeliveryLimits.h"
#endif

namespace mpeg2settings {

namespace {

using ostrahost::Ref;

// ---- files written --------------------------------------------------------------

// On a terminal the user is asked before a file is replaced; a script (standard
// input not a terminal) never is, and gets the refusal that names --force.
bool AskToReplace(const std::string& path) {
  // The question goes to standard error because standard output may be carrying the command's
  // result. End of input counts as no, and so does any answer other than the three accepted below.
  if (::isatty(STDIN_FILENO) == 0) return false;
  std::cerr << "overwrite " << path << "? [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Gathers what an OutputFile needs to decide whether it may replace an existing file: the --force
// switch, a test for files of the command's own kind, and the question for the user. With a null
// ownKind, as export leaves it, no existing file counts as the command's own.
WritePolicy Policy(const CommandArgs& args, bool (*ownKind)(const std::string& path) = nullptr) {
  return WritePolicy{args.Has("--force"), ownKind, AskToReplace};
}

// record --out writes the 877 bytes alone; a file of that size is one it wrote.
bool IsRecordFile(const std::string& path) {
  // Judges by file type and size, without reading the contents. stat follows a symbolic link, so
  // the link's target is what gets measured, and a file that does not exist gives false.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size == static_cast<off_t>(kMPEG2VideoSettingsSize);
}

// ---- the delivery the settings are for --------------------------------------------

// Settings started from a target are held to its delivery's limits once the command
// has made them what the user will export: a warning for each limit they break, and
// for --json the same as a field of the command's object (none without such limits).
void WarnOfDelivery(Session& s, OrderedJson* json = nullptr) {
  // An empty target means that the run was not started with --target, so there is nothing to hold
  // the settings to.
  if (s.target.empty()) return;
  // Reads the record from the host at the moment of the call. A command that edits must therefore
  // call this after its last edit, or the warnings would describe settings that no longer hold.
  const DeliveryStanding standing = StandingAgainstDelivery(s.host.Settings().record, s.target);
  PrintWarnings(std::cerr, s.json, DeliveryWarnings(standing, s.target));
  if (json != nullptr && !standing.delivery.empty()) {
    (*json)["delivery"] = DeliveryStandingJson(standing, s.target);
  }
}

// ---- show ---------------------------------------------------------------------

void RunShow(Session& s, const CommandArgs&) {
  // In the JSON form the delivery check comes before printing, because it adds a field to the
  // object. In the text form the warnings go to standard error by themselves and can follow the
  // tree.
  if (s.json) {
    OrderedJson shown = ShowJson(s.host);
    WarnOfDelivery(s, &shown);
    s.out << JsonText(shown) << "\n";
    return;
  }
  PrintTree(s.out, s.host.Properties(), s.verbose);
  WarnOfDelivery(s);
}

// ---- record -------------------------------------------------------------------

void RunRecord(Session& s, const CommandArgs& args) {
  // One snapshot serves the raw bytes, the JSON and the text, so all three describe the same
  // settings.
  const EncoderSettings settings = s.host.Settings();
  if (const auto out = args.options.find("--out"); out != args.options.end()) {
    OutputFile file(out->second, Policy(args, IsRecordFile));
    // The file is the structure's own memory, kMPEG2VideoSettingsSize bytes with no header, so its
    // byte order is that of the machine that wrote it.
    file.Write(
        std::string_view(reinterpret_cast<const char*>(&settings.record), kMPEG2VideoSettingsSize));
    file.Commit();
    // The raw bytes are all that standard output carries then.
    if (file.IsStandardOutput()) {
      WarnOfDelivery(s);
      return;
    }
  }
  // Reached also after --out has written to a named file: the listing is then printed in addition
  // to the raw bytes.
  if (s.json) {
    OrderedJson record = RecordJson(settings);
    WarnOfDelivery(s, &record);
    s.out << JsonText(record) << "\n";
    return;
  }
  WarnOfDelivery(s);
  s.out << Tr(text::kRecordSize) << " 877 " << Tr(text::kRecordBytes) << ", "
        << Tr(text::kRecordPassCount) << " " << settings.passCount << ", " << Tr(text::kRecordFlag)
        << " " << static_cast<int>(settings.flag) << "\n";
  for (const auto& row : RecordFields()) {
    // Pads the name to a column of 24: a name of 10 characters gets 14 spaces. A name of 24 or
    // more gets a single space, which also keeps the subtraction from wrapping below zero.
    s.out << "  " << row.name << std::string(row.name.size() < 24 ? 24 - row.name.size() : 1, ' ')
          << DescribeField(row, settings.record) << "\n";
  }
}

// ---- set ----------------------------------------------------------------------

void RunSet(Session& s, const CommandArgs& args) {
  auto edits = OrderedJson::array();
  std::vector<Edit> typed;
  // Every operand is parsed before the first edit is applied, so a malformed one stops the command
  // while the settings are still untouched.
  for (const auto& operand : args.operands) typed.push_back(ParseEdit(operand, "set"));
  for (const Edit& edit : OrderedEdits(s.host, typed, s.inOrder)) {
    // Captured anew for each edit, so that a report shows what this edit moved and not the sum of
    // those before it.
    const SettingsBefore before = CaptureSettings(s.host);
    const EditResult done = ApplyEdit(s.host, edit);
    if (!done.note.empty()) PrintWarning(std::cerr, s.json, {"read-as", done.note});
    const EditReport report = ReportEdit(s.host, before, done, s.strict);
    if (report.warning) PrintWarning(std::cerr, s.json, {"no-effect", *report.warning});
    if (s.json) {
      // With --json the reports are collected and printed as one object at the end; the text form
      // prints each edit as it happens.
      edits.push_back(EditJson(report));
      continue;
    }
    s.out << report.edited << "  " << Tr(text::kResult) << " " << ResultText(done.result) << "\n";
    if (!report.sideEffects.empty()) s.out << "  " << report.sideEffects << "\n";
    for (const auto& c : report.changed) {
      std::string line;
      // Puts all that moved on one property into one line, each aspect as "aspect before -> after"
      // with "; " between them.
      for (const auto& a : c.aspects) {
        line +=
            (line.empty() ? "" : "; ") + std::string(a.aspect) + " " + a.before + " -> " + a.after;
      }
      s.out << "  " << ShownName(c.after) << ": " << line << "\n";
    }
    for (const auto& c : report.recordChanged) {
      s.out << "  " << Tr(text::kRecordField) << " " << c.field << ": " << c.before << " -> "
            << c.after << "\n";
    }
  }
  // The delivery is checked once, after the last edit. Limits that were broken just between two
  // edits, while the settings were on their way to the final state, cause no warning.
  OrderedJson done{{"edits", edits}};
  WarnOfDelivery(s, &done);
  if (s.json) s.out << JsonText(done) << "\n";
}

// ---- preview ------------------------------------------------------------------

void RunPreview(Session& s, const CommandArgs& args) {
  // Takes the one operand that the command table guarantees. The edit is worked out by
  // PreviewEdit, and what follows only presents its report.
  const PreviewReport report = PreviewEdit(s.host, ParseEdit(args.operands.front(), "preview"));
  if (s.json) {
    s.out << JsonText(PreviewJson(report)) << "\n";
  } else {
    s.out << Tr(text::kPreview) << " " << ShownName(report.own) << " = "
          << FormatValue(report.own, report.value) << "  " << Tr(text::kResult) << " "
          << ResultText(report.result) << "\n";
    for (const auto& m : report.modified) {
      s.out << "  " << ShownName(m.property) << ": " << m.change << ", " << FormatValue(m.property)
            << "\n";
    }
    s.out << Tr(report.recordUnchanged ? text::kRecordUnchanged : text::kRecordChanged) << "\n";
  }
  // Comes last, so that the report is already printed if this check raises an error.
  CheckPreview(report);
}

// ---- save ---------------------------------------------------------------------

void RunSave(Session& s, const CommandArgs& args) {
  const std::string& path = args.operands.front();
  // Naming IsPresetFile as the command's own kind is what sets an existing preset apart from any
  // other file that happens to be in the way.
  OutputFile file(path, Policy(args, IsPresetFile));
  // An option that was not given reads as an empty string, so PresetText gets a name and a
  // description in either case.
  const auto option = [&](std::string_view name) {
    const auto it = args.options.find(name);
    return it == args.options.end() ? std::string() : it->second;
  };
  file.Write(PresetText(s.host.Properties(), option("--name"), option("--description")));
  file.Commit();
  OrderedJson saved{{"saved", path}};
  // The warnings go to standard error, so they appear even when the preset itself is what standard
  // output carries.
  WarnOfDelivery(s, &saved);
  if (file.IsStandardOutput()) return;  // the preset is the output
  if (s.json) {
    s.out << JsonText(saved) << "\n";
  } else {
    s.out << Tr(text::kSaved) << " " << path << "\n";
  }
}

// ---- diff ---------------------------------------------------------------------

PresetSide ReadSide(const std::string& path, bool json) {
  // The path serves a second time as the side's label in the comparison. Warnings about the
  // preset's keys are printed as each side is read, hence A's come before B's.
  PresetFile file = ReadPresetFile(path);
  for (const auto& w : file.warnings) PrintWarning(std::cerr, json, {"preset-key", w});
  return {path, std::move(file.entries)};
}

void RunDiff(Session& s, const CommandArgs& args) {
  const auto props = s.host.Properties();
  const PresetSide a = ReadSide(args.operands[0], s.json);
  // With one operand the other side is built from the live properties, after any preset, target
  // and edits of the command line, and is labelled "current".
  const PresetSide b = args.operands.size() > 1 ? ReadSide(args.operands[1], s.json)
                                                : PresetSide{"current", PresetEntries(props)};
  const PresetDiff diff = DiffPresets(props, a, b);
  if (s.json) {
    // The replacing error handler matters here: values come from files, and the library's default
    // handler throws on bytes that are not valid UTF-8. With this one they come out as U+FFFD.
    s.out << DiffJson(diff).dump(2, ' ', false, OrderedJson::error_handler_t::replace) << "\n";
  } else {
    for (const auto& d : diff.differences) {
      s.out << d.shown << ": " << d.aShown << " | " << d.bShown << "\n";
    }
    if (diff.differences.empty()) s.out << Tr(text::kSame) << "\n";
  }
  // A difference is a result and not a failure, so the status is set on the session and nothing is
  // thrown. Run can then finish normally, including its check for live objects.
  s.exitStatus = diff.differences.empty() ? 0 : 1;
}

// ---- export -------------------------------------------------------------------

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
// The table names each carried field as `set` does; --verbose adds the field.
void PrintVerifyTable(const mpeg2export::ModuleFunctions& exporter,
                      const mpeg2export::VerifyReport& report, bool verbose, std::ostream& out) {
  // The report knows its checks by field name, so the label of each is looked up here, as the
  // property a user would edit. The labels cover the names in the carries list.
  mpeg2export::ReportNames names;
  for (const auto& line : report.carries) names.labels[line.name] = PropertyNameOfField(line.name);
  names.withNames = verbose;
  exporter.printReport(report, out, names);
}

// "42% of the stream read", moved on by the whole percent: how far a verify has come.
void FollowReading(ProgressLine& line, const char* what, mpeg2export::VerifyReport* report) {
  // With a hidden line no callback is installed at all, and the reader has nothing to call.
  if (!line.Shown()) return;
  // The callback holds a reference to the line and the bare pointer to the text, so both must
  // outlive the reading. The callers pass string literals and a line from their own scope.
  report->reading = [&line, what](int64_t read, int64_t total) {
    // Without a known total there is no percentage to show, and the division below would fail on
    // zero. With one, 300 of 1200 bytes gives 25; the clamp holds the result at 100 if more is
    // read than was announced.
    if (total <= 0) return;
    const int64_t percent = std::clamp<int64_t>(read * 100 / total, 0, 100);
    line.Show(std::string(what) + std::to_string(percent) + "% of the stream read",
              std::to_string(percent));
  };
}

// "pass 1 of 2, picture 120 of ~500 (24%)": the pass when there are two, the count
// marked when it is the input's estimate, and the picture alone when nothing is known.
void ShowExportProgress(ProgressLine& line, const mpeg2export::ExportProgress& p) {
  // Builds two strings: the text to show, and a step that stands for how far the work has come.
  // Picture 120 of 500 in pass 1 gives the step "1:24"; the pass is part of it so that the second
  // pass does not repeat the steps of the first.
  if (p.Finished()) {
    // Cleared after the last picture, before the export says what it wrote.
    line.Clear();
    return;
  }
  std::string text =
      p.passes > 1 ? "pass " + std::to_string(p.pass) + " of " + std::to_string(p.passes) + ", "
                   : "";
  text += "picture " + std::to_string(p.picture);
  // Where no percentage moves (no count, or an estimate the pictures have reached),
  // the line moves on every so many pictures.
  constexpr int kPicturesPerStep = 25;
  std::string step = std::to_string(p.pass) + ":";
  if (p.pictures > 0) {
    // Multiplied in 64 bits, since a picture number above about 21 million times 100 no longer
    // fits a 32-bit int.
    const int percent = static_cast<int>(int64_t{p.picture} * 100 / p.pictures);
    text += " of " + std::string(p.estimated ? "~" : "") + std::to_string(p.pictures) + " (" +
            std::to_string(percent) + "%)";
    step += std::to_string(percent);
  }
  // Without a count, picture 60 gives the step "1:/2". With an estimate of 500 already passed,
  // picture 510 gives "1:102/20". The step thus still changes every 25 pictures where the
  // percentage cannot be relied on to move.
  if (p.pictures == 0 || p.picture >= p.pictures) {
    step += "/" + std::to_string(p.picture / kPicturesPerStep);
  }
  line.Show(text, step);
}

// Checks all options first, so that a bad one is refused before the module is loaded or an output
// opened. Then the exporter judges the output name, the file is opened, the stream is encoded into
// its descriptor and committed, and the reading back comes last, from the committed file.
void RunExport(Session& s, const CommandArgs& args) {
  const EncoderSettings settings = s.host.Settings();
  mpeg2export::ExportRequest request;
  request.outputPath = args.operands.front();
  // The pass count comes from the plug-in beside the record and is not one of the record's own
  // bytes.
  request.passCount = settings.passCount;
  if (const auto frames = args.options.find("--frames"); frames != args.options.end()) {
    uint64_t n = 0;
    // Zero is let through on purpose and stands for the default length. The upper bound also
    // guarantees that the value fits the int it is stored in.
    if (!ParseUnsigned(frames->second, &n) || n > 1000000) {
      throw InputError("export: --frames " + frames->second +
                       " is not a frame count (expected 0 to 1000000; 0 is two seconds)");
    }
    request.frames = static_cast<int>(n);
  }
  if (const auto input = args.options.find("--input"); input != args.options.end()) {
    request.inputPath = input->second;
  }
  request.delivery = s.target;
  request.fieldNames = PropertyNamesOfFields();
  if (const auto fit = args.options.find("--fit"); fit != args.options.end()) {
    const mpeg2export::FitName* named = mpeg2export::FindFit(fit->second);
    if (named == nullptr) {
      throw InputError("export: --fit " + fit->second + " is not one of " +
                       mpeg2export::FitNameList());
    }
    request.fit = named->fit;
  }
  if (const auto threads = args.options.find("--threads"); threads != args.options.end()) {
    uint64_t n = 0;
    if (!ParseUnsigned(threads->second, &n) || n < 1 || n > 64) {
      throw InputError("export: --threads " + threads->second +
                       " is not a thread count (expected 1 to 64)");
    }
    request.threads = static_cast<int>(n);
  }
  // hardware_concurrency may return 0 when the number of cores is not known, and the max turns
  // that into one segment. An explicit --jobs replaces this default just below.
  request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (const auto jobs = args.options.find("--jobs"); jobs != args.options.end()) {
    uint64_t n = 0;
    if (!ParseUnsigned(jobs->second, &n) || n < 1 || n > 256) {
      throw InputError("export: --jobs " + jobs->second +
                       " is not a number of segments (expected 1 to 256)");
    }
    request.jobs = static_cast<int>(n);
  }
  if (const auto segment = args.options.find("--segment"); segment != args.options.end()) {
    const std::string& text = segment->second;
    const size_t slash = text.find('/');
    uint64_t i = 0, k = 0;
    // Both halves must be whole numbers: "2/8" gives 2 and 8, while "0/4", "5/4", "/4" and "3" are
    // refused. The slash is tested first because the substr calls after it rely on its position.
    if (slash == std::string::npos || !ParseUnsigned(text.substr(0, slash), &i) ||
        !ParseUnsigned(text.substr(slash + 1), &k) || k < 1 || k > 256 || i < 1 || i > k) {
      throw InputError("export: --segment " + text +
                       " is not a segment of a whole (expected I/K, 1 <= I <= K <= 256)");
    }
    // Asks the options and not request.jobs, which by now holds the default and would look like a
    // choice of the user's.
    if (args.options.count("--jobs") != 0) {
      throw InputError("export: --segment writes one segment; --jobs does not go with it");
    }
    // The length is tested first, since size() - 4 would wrap around for a shorter name. This also
    // turns down "-", so a segment cannot go to standard output.
    if (request.outputPath.size() < 4 ||
        request.outputPath.compare(request.outputPath.size() - 4, 4, ".m2v") != 0) {
      throw InputError("export " + request.outputPath +
                       ": --segment writes an elementary stream for join (.m2v); join makes the "
                       "program stream (join OUT.mpg SEGMENT...)");
    }
    request.segment = static_cast<int>(i);
    request.segments = static_cast<int>(k);
  }
  ProgressLine line("export", !s.quiet);
  // The callback refers to the local line, so it must not be called after this function returns.
  // When the line is hidden, the request carries no callback.
  if (line.Shown()) {
    request.progress = [&line](const mpeg2export::ExportProgress& p) {
      ShowExportProgress(line, p);
    };
  }
  const mpeg2export::ModuleFunctions& exporter = ExportModule("export");
  std::string error;
  // Asked before the OutputFile is made, so a name that the exporter cannot write to is refused
  // without touching the disk.
  if (exporter.checkOutputName(request.outputPath, &error) != mpeg2export::kExportDone) {
    throw InputError("export " + error);
  }
  // Said before the encode, which may be long; under --json the object carries it too.
  OrderedJson delivery = OrderedJson::object();
  WarnOfDelivery(s, &delivery);
  OutputFile file(request.outputPath, Policy(args));
  // Refused before the encode and not after it: a pipe or standard output cannot be opened again
  // by its path, and the user would learn that only at the end of a long run.
  if (args.Has("--verify") && !file.IsRegularFile()) {
    throw InputError("export " + request.outputPath +
                     ": --verify reads the stream back, which needs a regular file");
  }
  // The encoder writes through the descriptor that is already open. The path in the request still
  // serves for the extension and for messages.
  request.outputDescriptor = file.Descriptor();
  // With the stream on standard output, what the export says goes to standard error;
  // with --json only the JSON object is printed.
  std::ostringstream quiet;
  std::ostream& log = s.json ? quiet : file.IsStandardOutput() ? std::cerr : s.out;
  mpeg2export::ExportResult written;
  const int result = exporter.exportStream(settings.record, request, log, &error, &written);
  // Takes the progress line off the terminal before an error or a result is printed there.
  line.Clear();
  // Sorts the outcome by who can mend it: a bad request is the user's input, an unreadable input
  // or unwritable output is a bad file, and what is left counts as a plug-in failure. Each of
  // these throws before Commit, so a failed encode is not put in place as OUT.
  if (result == mpeg2export::kExportBadRequest) throw InputError("export " + error);
  if (result == mpeg2export::kExportBadInput) throw BadFile("export --input " + error);
  if (result == mpeg2export::kExportCannotWrite) {
    throw BadFile("export " + request.outputPath + ": " + error);
  }
  if (result != mpeg2export::kExportDone) {
    throw PluginFailure("export " + request.outputPath + ": " + error);
  }
  // The stream is whole: from its renaming on, a signal stops the reading back alone.
  std::optional<InterruptScope> interrupt;
  // Has to begin before Commit. Were it to start afterwards, a signal between the two would end
  // the program just after the stream was put in place, without a word on whether it had been
  // checked.
  if (args.Has("--verify")) interrupt.emplace();
  file.Commit();
  // Stays 0 when --verify was not given, so the test at the end passes.
  int verified = 0;
  mpeg2export::VerifyReport report;
  report.delivery = s.target;
  if (interrupt) {
    std::ostringstream table;
    FollowReading(line, "verifying, ", &report);
    // The text that the module writes to this table is not used. The user sees the one printed
    // from the report, which can name each field by its property. The last argument lets the
    // reader stop early once a signal has been caught.
    verified = exporter.verifyStream(settings.record, request.outputPath, table, &error, &report,
                                     [&interrupt] { return interrupt->Caught() != 0; });
    line.Clear();
    if (verified == mpeg2export::kStreamCancelled) {
      // An interrupted check is neither a success nor a failed verification. It gets an exit
      // status of its own, made from the signal's number, and the finished stream is kept.
      throw ToolError(kExitBySignal + interrupt->Caught(),
                      "export " + request.outputPath + ": interrupted while verifying: the " +
                          "stream is written whole and kept, and not checked",
                      "interrupted");
    }
    // The report has no entries when the stream could not be read, and an empty table would say
    // nothing; the error thrown below gives the cause.
    if (!report.carries.empty()) PrintVerifyTable(exporter, report, s.verbose, log);
  }
  if (s.json) {
    OrderedJson exported = ExportJson(request, written, exporter.describeCarriage(settings.record),
                                      args.Has("--verify") ? &report : nullptr);
    // Adds the delivery field if the check before the encode produced one. Otherwise the object is
    // still empty and the update changes nothing.
    exported.update(delivery);
    (file.IsStandardOutput() ? std::cerr : s.out) << JsonText(exported) << "\n";
  }
  // Thrown after the table and the JSON are out, so a failed verification still comes with its
  // full report.
  if (verified != 0) {
    throw PluginFailure("export " + request.outputPath + ": verification failed: " + error);
  }
}

// Segment files of export --segment, in order, into one stream.
void RunJoin(Session& s, const CommandArgs& args) {
  const std::string& outputPath = args.operands.front();
  // The table demands at least two operands, so there is an output to skip and one or more
  // segments remain. Their order on the command line is the order in the stream.
  const std::vector<std::string> segments(args.operands.begin() + 1, args.operands.end());
  // Compares the last four characters and is strict about case. The length test comes first, so a
  // short name such as "-" gives false and does not wrap the subtraction.
  const auto endsIn = [&](const char* extension) {
    return outputPath.size() >= 4 && outputPath.compare(outputPath.size() - 4, 4, extension) == 0;
  };
  const bool programStream = endsIn(".mpg");
  if (outputPath != "-" && !endsIn(".m2v") && !programStream) {
    throw InputError("join " + outputPath +
                     ": join writes an elementary stream (.m2v or -) or a program stream (.mpg)");
  }
  OutputFile file(outputPath, args.Has("--force"));
  std::string error;
  mpeg2export::ExportResult joined;
  // The joiner writes into the open file's descriptor, and Commit is reached only when it reports
  // success. On either error the exception leaves before the output is put in place.
  const int result =
      ExportModule("join").joinSegments(segments, outputPath, file.Descriptor(), &error, &joined);
  if (result == mpeg2export::kExportCannotWrite) throw BadFile("join " + outputPath + ": " + error);
  if (result != mpeg2export::kExportDone) throw PluginFailure("join " + outputPath + ": " + error);
  file.Commit();
  // When the stream itself is on standard output, the summary moves to standard error, in JSON as
  // well as in text.
  std::ostream& out = file.IsStandardOutput() ? std::cerr : s.out;
  if (s.json) {
    out << JsonText(OrderedJson{{"output", outputPath},
                                {"segments", joined.segments},
                                {"frames", joined.frames},
                                {"bytes", joined.bytes},
                                {"duration", joined.seconds}})
        << "\n";
  } else {
    out << "Joined " << joined.segments << " segments (" << joined.frames << " frames) into "
        << outputPath << "\n";
    // Segments are elementary streams: there is no audio to carry.
    if (programStream) out << "No audio: the segments carry none\n";
  }
}

// Any MPEG-2 video stream, ours or another encoder's, against the current settings.
void RunVerify(Session& s, const CommandArgs& args) {
  const EncoderSettings settings = s.host.Settings();
  const std::string& path = args.operands.front();
  std::string error;
  // Takes the text that the module prints and is then dropped; the table for the user is made from
  // the report below.
  std::ostringstream quiet;
  mpeg2export::VerifyReport report;
  report.delivery = s.target;
  const mpeg2export::ModuleFunctions& exporter = ExportModule("verify");
  ProgressLine line("verify", !s.quiet);
  FollowReading(line, "", &report);
  // The empty last argument means no early stop. Unlike export, this command has written nothing
  // that it would have to account for when interrupted.
  const int verified = exporter.verifyStream(settings.record, path, quiet, &error, &report, {});
  line.Clear();
  // A stream that cannot be read has no report; the error says why.
  if (s.json && !report.carries.empty()) {
    s.out << JsonText(VerifiedStreamJson(path, report)) << "\n";
  } else if (!report.carries.empty()) {
    PrintVerifyTable(exporter, report, s.verbose, s.out);
  }
  // Comes after the report, so that a stream which fails a check is still described in full. A
  // stream that cannot be read is a bad file, and any other outcome but 0 counts as a failure.
  if (verified == mpeg2export::kStreamUnreadable) throw BadFile("verify " + error);
  if (verified != 0) throw PluginFailure("verify " + error);
}

// A shell reads each option back as one word.
std::string ShellWord(const std::string& word) {
  // An empty word is not plain, since unquoted it would vanish from the command line; it comes out
  // as two quotes.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_+-./:=,") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The ffmpeg program's options for these settings, on one line for a shell.
void RunFFmpegArgs(Session& s, const CommandArgs&) {
  const EncoderSettings settings = s.host.Settings();
  std::vector<std::string> words, notCarried, after;
  // Fills three lists: the options, the settings they leave out, and the steps to run after
  // ffmpeg. The result is looked at only at the end, so the options are printed even when they do
  // not carry everything.
  const int result =
      ExportModule("ffmpeg-args").ffmpegArguments(settings.record, &words, &notCarried, &after);
  OrderedJson arguments{{"arguments", words}, {"notCarried", notCarried}, {"after", after}};
  WarnOfDelivery(s, &arguments);
  if (s.json) {
    s.out << JsonText(arguments) << "\n";
  } else {
    // Standard output stays the options alone, for $(mpeg2-settings ffmpeg-args).
    for (const std::string& step : after) {
      std::cerr << "ffmpeg-args: after ffmpeg, to carry every setting: " << step << "\n";
    }
    std::string line;
    for (const std::string& w : words) {
      if (!line.empty()) line += ' ';
      line += ShellWord(w);
    }
    s.out << line << "\n";
  }
  // Turns an incomplete set of options into a nonzero exit status, with the settings left out
  // listed in the message, so a script does not take the line above for the whole.
  if (result != 0) {
    std::string list;
    for (const std::string& n : notCarried) list += (list.empty() ? "" : "; ") + n;
    throw PluginFailure("ffmpeg-args: these options do not carry every setting (" + list +
                        "); export does");
  }
}

// ParseArguments accepts the names in this table after the command, and RunExport fetches the
// values by the same spelling, so a renamed option has to change in both places. An empty second
// column makes an option a switch.
constexpr CommandOption kExportOptions[] = {
    {"--frames", "N", "number of frames to encode (default: two seconds, or all the input)"},
    {"--input", "FILE", "encode FILE (any FFmpeg can read) instead of the test picture"},
    {"--fit", "HOW",
     "letterbox, pillarbox, crop or stretch an input of another shape (default: keep its shape)"},
    {"--threads", "N", "encoder threads (default: one per core; one per segment in segments)"},
    {"--jobs", "N", "segments of whole GOPs encoded at once and joined (default: one per core)"},
    {"--segment", "I/K", "write only segment I of K (an .m2v), for join"},
    {"--verify", "", "check the stream carries the record and conforms to its level"},
    {"--force", "",
     "replace OUT if it exists (also -y), even a read-only one, or write into a read-only folder"},
};

constexpr CommandOption kJoinOptions[] = {
    {"--force", "", "replace a read-only OUT, or write into a read-only folder"},
};
#endif

// ---- commands without a session -------------------------------------------------

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
// The limits verify --target holds a stream to, from the same rows: the picture
// formats grouped by rate and longest GOP, then rates, buffer and audio.
void PrintDeliveryLimits(std::ostream& out, const std::string& target) {
  // A target without delivery limits has no row, and nothing is printed under it.
  const mpeg2export::DeliveryRow* row = mpeg2export::FindDelivery(target);
  if (row == nullptr) return;
  out << "    " << row->name << " allows:\n";
  // Kept in a vector and searched one by one so that the groups appear in the order of the row's
  // formats. Formats with the pairs (3, 15), (3, 18), (3, 15) make two groups, the first of them
  // with two picture sizes.
  std::vector<std::pair<int, int>> groups;  // rate code, longest GOP
  for (const auto& f : row->formats) {
    if (std::find(groups.begin(), groups.end(), std::pair{f.rateCode, f.maxGOP}) == groups.end()) {
      groups.emplace_back(f.rateCode, f.maxGOP);
    }
  }
  for (const auto& [rate, gop] : groups) {
    std::string sizes;
    for (const auto& f : row->formats) {
      // Passes over the formats again for each group and picks out those that match both numbers,
      // so every size lands on the line of its own rate and GOP length.
      if (f.rateCode != rate || f.maxGOP != gop) continue;
      sizes +=
          (sizes.empty() ? "" : ", ") + std::to_string(f.width) + "x" + std::to_string(f.height);
    }
    out << "      " << sizes << " at " << mpeg2export::DeliveryRateName(rate)
        << " fps, GOP at most " << gop << " pictures\n";
  }
  out << "      video at most " << row->maxVideoBitsPerSecond << " bit/s, buffer at most "
      << row->maxVBVBits << " bits\n";
  // A limit of 0 stands for none, and the line is left out.
  if (row->maxMuxBitsPerSecond > 0) {
    out << "      program stream (.mpg) mux rate at most " << row->maxMuxBitsPerSecond
        << " bit/s\n";
  }
  // Audio is the last thing printed, so leaving here skips nothing else.
  if (row->audioCodecs.empty()) return;
  std::string codecs, rates;
  for (const auto codec : row->audioCodecs)
    codecs += (codecs.empty() ? "" : ", ") + std::string(codec);
  for (const int rate : row->sampleRates) {
    rates += (rates.empty() ? "" : " or ") + std::to_string(rate);
  }
  out << "      audio " << codecs << " at " << rates << " Hz"
      << (row->mpegAudioAloneAt30 ? "" : "; at 29.97 not mp2 alone") << "\n";
}
#endif

// Needs no plug-in, as the list comes from Targets alone. The limits under each name appear just
// with --verbose, and in text form only in a build with the export component.
int RunTargets(const Context& c, const CommandArgs&) {
  const auto targets = Targets();
  if (c.json) {
    // Rates as people write them: 25, 29.97.
    c.out << JsonText(TargetsJson(targets, true, true)) << "\n";
    return 0;
  }
  for (const auto& t : targets) {
    c.out << t.name << "  " << t.title << "\n";
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
    if (c.verbose) PrintDeliveryLimits(c.out, t.name);
#endif
  }
  return 0;
}

int RunHelp(const Context& c, const CommandArgs& args) {
  if (args.operands.empty()) {
    PrintHelp(c.out, GlobalOptionDocs());
    return 0;
  }
  // A mistyped command is an input error that lists the valid names, and not a fallback to the
  // general help.
  const CommandRow* row = FindCommand(args.operands.front());
  if (row == nullptr) {
    throw InputError("help: no command '" + args.operands.front() + "'; expected one of " +
                     CommandNameList());
  }
  PrintCommandHelp(c.out, *row);
  return 0;
}

int RunCompletion(const Context& c, const CommandArgs& args) {
  PrintCompletion(c.out, args.operands.front(), GlobalOptionDocs());
  return 0;
}

// Runs in a session, unlike the other commands of its table, because the manual page describes the
// properties and these come from the loaded plug-in.
void RunMan(Session& s, const CommandArgs&) {
  PrintManPage(s.out, GlobalOptionDocs(), s.host.Properties());
}

int RunStrings(const Context& c, const CommandArgs& args) {
  // The one accepted word is checked here because the command table can demand a number of
  // operands but not what they say.
  if (args.operands.front() != "template") {
    throw InputError("strings: expected template, got '" + args.operands.front() + "'");
  }
  if (c.json) {
    auto list = OrderedJson::array();
    for (const auto& t : TranslatableTexts())
      list.push_back({{"key", t.key}, {"english", t.english}});
    c.out << JsonText(OrderedJson{{"strings", list}}) << "\n";
    return 0;
  }
  // The heading lines start with '#', which a strings file may contain as comments, so the whole
  // output can be passed back with --strings as it stands.
  c.out << "# mpeg2-settings strings: every translatable key with its English text.\n"
           "# Translate the text after '=' and pass the file with --strings; a line left out\n"
           "# stays English.\n";
  for (const auto& t : TranslatableTexts()) c.out << t.key << "=" << t.english << "\n";
  return 0;
}

// Besides feeding the help, this list decides what ParseArguments accepts after "record". The
// presence of --force here is also what makes -y work for the command.
constexpr CommandOption kRecordOptions[] = {
    {"--out", "FILE", "also write the raw 877 bytes to FILE (- for standard output alone)"},
    {"--force", "",
     "replace FILE if it exists and is not a record (also -y), even a read-only one, or write "
     "into a read-only folder"},
};

constexpr CommandOption kSaveOptions[] = {
    {"--force", "",
     "replace FILE if it exists and is not a preset (also -y), even a read-only one, or write "
     "into a read-only folder"},
    {"--name", "TEXT", "the preset's name, for people"},
    {"--description", "TEXT", "what the preset is for, for people"},
};

// Each row sets either run, for a command that needs a session, or runAlone, for one that does
// not; Run looks at runAlone first. The operand counts are enforced before the function is called,
// which is why these functions use front() and operands[0] without a test. What a row leaves out
// keeps the default from CommandRow.
constexpr CommandRow kEditingCommands[] = {
    {.name = "show",
     .summary = "the property tree with values, choices and ranges (the default command)",
     .details = "The property tree in creation order, grouped: each property with its name, "
                "identifier, current value with its unit (a choice by label and ID), the choices "
                "it offers now with the selected one marked, its range, and whether it applies "
                "to the current settings; a property that does not apply says why, in short: "
                "[does not apply now: only when Bitrate Encoding is CBR]. With --verbose each "
                "property's description as well.",
     .run = RunShow},
    {.name = "record",
     .options = kRecordOptions,
     .summary = "every named field of the settings record",
     .details = "Every named field of the 877-byte settings record that the encoder would "
                "receive, with its value and meaning (codes by name, for example profile 4 "
                "(Main)), and the pass count and flag that the plug-in hands over with it.\n\n"
                "--out writes the raw 877 bytes to FILE (see FILES WRITTEN); with --out - they "
                "are all that standard output carries.",
     .run = RunRecord},
    {.name = "set",
     .operands = "KEY=VALUE...",
     .minOperands = 1,
     .maxOperands = SIZE_MAX,
     .summary = "apply edits and print what each changed",
     .details = "Applies the edits in the order --set does (by dependency, or as given with "
                "--in-order), and after each one prints what it "
                "changed: every property whose value, choices, range or applicability moved, "
                "before and after, and the record fields that moved.",
     .operandWords = "@edits",
     .run = RunSet},
    {.name = "preview",
     .operands = "KEY=VALUE",
     .minOperands = 1,
     .maxOperands = 1,
     .summary = "what one edit would change, without applying it",
     .details = "The edit is made on a copy of the property and handed to the plug-in's change "
                "callback in the scratch kind. Prints each property the plug-in reports, with "
                "its change kind and its new value; the record stays as it was.",
     .operandWords = "@edits",
     .run = RunPreview},
    {.name = "save",
     .operands = "FILE",
     .minOperands = 1,
     .maxOperands = 1,
     .options = kSaveOptions,
     .summary = "write every property as a preset file (- for standard output)",
     .details = "Each entry carries the property's identifier, class and value, and for people "
                "its key and English name (see PRESET FILES and FILES WRITTEN); save - writes "
                "it to standard output.",
     .operandWords = "@files",
     .run = RunSave},
    {.name = "describe",
     .operands = "KEY",
     .minOperands = 1,
     .maxOperands = 1,
     .summary = "everything about one property: value, default, range, unit, when it applies and "
                "why",
     .details = "Its name, key, identifier, class and value type, group, value, default (the "
                "value after a fresh setup, before any preset or edit), range or choices, unit, "
                "whether it applies now and, if not, why (the property and the value that "
                "switch it on), what it depends on (the properties whose edit refreshes it), "
                "what an edit of it refreshes, and its description. For example:\n\n"
                "  $ mpeg2-settings describe Bitrate\n"
                "  Bitrate [Mbps] [30]\n"
                "    name         Bitrate [Mbps]\n"
                "    key          kPropBitrate\n"
                "    identifier   30\n"
                "    class        float (number)\n"
                "    group        Bitrate Settings [53]\n"
                "    value        6 Mbit/s\n"
                "    default      6 Mbit/s\n"
                "    range        0.192 to 15 Mbit/s\n"
                "    unit         Mbit/s\n"
                "    applies now  no: applies only when Bitrate Encoding is CBR\n"
                "    depends on   Profile [315], Level [316], Bitrate Encoding [86]\n"
                "    refreshes    VBV Buffer Size [x 2Kbytes] [408]\n"
                "    description  The data rate for video in megabits per second.",
     .operandWords = "@keys",
     .run = RunDescribe},
    {.name = "diff",
     .operands = "A [B]",
     .minOperands = 1,
     .maxOperands = 2,
     .summary = "compare two presets, or a preset with the current settings",
     .details = "One line per property whose value differs: its name, A's value and B's value "
                "(or the current settings' value, after --preset, --target and --set, when B is "
                "not given). A property one side lacks shows (absent). Exits 0 when no property "
                "differs and 1 when one does, as diff(1) does. With --json each difference "
                "carries the raw values (a, b) and the values as people read them (aShown, "
                "bShown).",
     .operandWords = "@files",
     .run = RunDiff},
    {.name = "targets",
     .summary = "the named delivery targets, one a line with its name first",
     .details = "Each target is a preset shipped with the program for a common delivery; "
                "--target NAME imports one like --preset. Its description names the published "
                "limits its values come from. With --verbose each target of a disc or tape "
                "format is followed by that delivery's limits, those verify --target checks: "
                "picture formats with their longest GOP, video rate, buffer, a program "
                "stream's mux rate and audio; with --json each target carries them as "
                "\"delivery\" (null for a target without such limits).",
     .runAlone = RunTargets},
};

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
// The smallest operand count of join is a precondition of RunJoin, which takes the first operand
// as the output and everything after it as segments. For export and verify the count of exactly
// one lets them use front() directly.
constexpr CommandRow kExportCommands[] = {
    {.name = "export",
     .operands = "OUT",
     .minOperands = 1,
     .maxOperands = 1,
     .options = kExportOptions,
     .summary = "encode the test picture, or --input FILE, from the record (.m2v or .mpg)",
     .details = "Encodes a generated moving test picture, or with --input any file FFmpeg's "
                "libraries can read (converted by libavfilter to the record's frame size, rate, "
                "chroma format and field order; its audio carried as MPEG-1 Layer II in .mpg, "
                "dropped in .m2v), with an MPEG-2 encoder configured from the record alone, on "
                "one thread per core unless --threads says otherwise, and writes an "
                "elementary stream (.m2v) or a program stream (.mpg), chosen by the extension "
                "of OUT; export - writes an elementary stream to standard output and what it "
                "says to standard error. A name without either extension is refused before "
                "anything is encoded (exit 2). Before encoding it prints which record fields it "
                "carries into the encoder and which it cannot carry, each by the name of the "
                "property that sets it. Pulldown, progressive "
                "frames in an interlaced sequence, closing every Nth GOP and vbv_delay 0xFFFF "
                "are written into the coded pictures' headers after the encoder. When the "
                "encoder fails, the message names the cause and what to change.\n\n"
                "--verify reads the stream back and checks two things apart: that it carries "
                "the record (every field a stream can show, including a setting the encoder "
                "could not carry) and that it conforms to the profile and level it declares "
                "(frame size, frame rate, luma sample rate, bit rate, VBV buffer size, chroma "
                "format, intra DC precision, B pictures under Simple profile, and a model of the "
                "decoder buffer). It prints one line per check, failures first, in 80 columns; a "
                "check the stream is too short to show (a GOP in a stream of three frames) says "
                "\"not checked\". It exits 1 unless both hold, and the message names the broken "
                "limit. An export fails when libavcodec reports a decoder buffer underflow.\n\n"
                "--jobs N cuts the pictures into N segments of whole GOPs (one per core by "
                "default), encodes them at once (past the cores, each waits for an encoder to "
                "come free) and joins them into one stream: time codes and "
                "temporal references run on, the sequence end code comes once, two passes are "
                "made per segment, and a segment whose start breaks the decoder buffer is "
                "encoded again from the level the buffer holds there. Each segment's encoder runs "
                "one slice thread unless --threads says otherwise, since libavcodec's stream "
                "depends on its thread count. Where the settings leave "
                "GOPs open, each segment's first GOP is coded closed and marked with user data, "
                "and verify counts it as the export's own. --jobs 1 writes the stream of one "
                "encoder. --segment I/K writes only segment I of the K that --jobs K would cut, "
                "as an .m2v for join, so that a batch system can encode the segments anywhere. "
                "With --json it prints one JSON object: output, frames, bytes, duration, and "
                "the verdict per field and per limit.\n\n"
                "On a terminal a progress line shows on standard error unless --quiet: the "
                "picture and the count (of a whole input, ~ the count its duration gives, "
                "until its real count is known), the pass of a 2-pass encode, and with "
                "--verify how much of the stream is read back. Available only in builds with "
                "the export component.",
     .operandWords = "@files",
     .run = RunExport},
    {.name = "join",
     .operands = "OUT SEGMENT...",
     .minOperands = 2,
     .maxOperands = 1000000,
     .options = kJoinOptions,
     .summary = "assemble the segment files of export --segment into one stream (.m2v or .mpg)",
     .details = "Joins the files written by export --segment 1/K to K/K, given in order, into "
                "one elementary stream, after checking that they make one: the same sequence "
                "header, each file after the first a later segment of an export, time codes "
                "that run on across every join, the sequence end code once at the end, and a "
                "decoder buffer that holds across each join. An empty file (a segment past "
                "the last GOP) adds nothing. Nothing is written when a check fails (exit 1). "
                "OUT ending in .mpg is a program stream of the video alone: segments carry no "
                "audio. The segments can be encoded anywhere: by xargs -P or GNU parallel on "
                "one machine, or by a job array on a cluster.",
     .operandWords = "@files",
     .run = RunJoin},
    {.name = "ffmpeg-args",
     .summary = "the ffmpeg program's options that encode with these settings",
     .details = "Prints, on one line for a shell, the options of the ffmpeg program that "
                "encode with the current settings as export does: ffmpeg -i IN $(mpeg2-settings "
                "ffmpeg-args) OUT.m2v. Exits 1, naming them, when some settings only the "
                "export's pass over the coded headers can carry (pulldown, progressive frames "
                "in an interlaced sequence, closing every Nth GOP, vbv_delay 0xFFFF under CBR, "
                "the sequence end code).",
     .run = RunFFmpegArgs},
    {.name = "verify",
     .operands = "STREAM",
     .minOperands = 1,
     .maxOperands = 1,
     .summary = "check an MPEG-2 video stream carries the settings and conforms to its level",
     .details = "The checks of export --verify on any MPEG-2 video elementary or program "
                "stream, made by this export or by another encoder, against the current "
                "settings (--preset, --target, --set). Exits 0 only when it carries them and "
                "conforms. On a terminal a progress line on standard error shows how much of "
                "the stream is read, unless --quiet.",
     .operandWords = "@files",
     .run = RunVerify},
};
#endif

// All but man run alone, so help, completions and the strings template work where the plug-in
// cannot be loaded. help sets no smallest operand count, as RunHelp handles an empty list itself.
constexpr CommandRow kDocumentCommands[] = {
    {.name = "help",
     .operands = "[COMMAND]",
     .maxOperands = 1,
     .summary = "the commands and options, or all about one command",
     .operandWords = "@commands",
     .runAlone = RunHelp},
    {.name = "completion",
     .operands = "SHELL",
     .minOperands = 1,
     .maxOperands = 1,
     .summary = "a completion script for bash, zsh or fish",
     .details = "Installed copies are in share/bash-completion/completions, "
                "share/zsh/site-functions and share/fish/vendor_completions.d.",
     .operandWords = "bash zsh fish",
     .runAlone = RunCompletion},
    {.name = "man",
     .summary = "this manual page, in roff",
     .details = "Written from the same tables as the help and the completions, and from the "
                "property declarations.",
     .run = RunMan},
    {.name = "strings",
     .operands = "template",
     .minOperands = 1,
     .maxOperands = 1,
     .summary = "every translatable key with its English text, as a --strings file",
     .details = "The plug-in's texts (property names, descriptions and choices) and the tool's "
                "own words (describe's row labels, the reasons, the headings). With --json: "
                "{\"strings\": [{\"key\", \"english\"}...]}.",
     .operandWords = "template",
     .runAlone = RunStrings},
};

}  // namespace

// The table is a constant with static lifetime, so the span, and any pointer to a row in it, stays
// valid for the whole run.
std::span<const CommandRow> EditingCommands() { return kEditingCommands; }

// Defined in every build, so that callers need no condition of their own: without the export
// component it is an empty span, and the four commands are simply unknown.
std::span<const CommandRow> ExportCommands() {
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  return kExportCommands;
#else
  return {};
#endif
}

std::span<const CommandRow> DocumentCommands() { return kDocumentCommands; }

// The match is exact, including case. An unknown name gives null, which ParseArguments and RunHelp
// each turn into an error with the list of valid names.
const CommandRow* FindCommand(std::string_view name) {
  for (const auto& c : CommandTable()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Used in error messages, in table order. The separator is put before each name but the first, so
// nothing has to be trimmed at the end.
std::string CommandNameList() {
  std::string list;
  for (const auto& c : CommandTable()) list += (list.empty() ? "" : ", ") + std::string(c.name);
  return list;
}

}  // namespace mpeg2settings
