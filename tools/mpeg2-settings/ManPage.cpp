// The manual page. Its synopsis, commands, options, properties and targets are
// written from the tables that the program itself runs on; the prose sections are
// here, in roff, beside the examples (which a test runs as written).
#include <sstream>

#include "Help.h"
#include "Targets.h"
#include "ToolError.h"
#include "Values.h"
#include "settings/PropertyTable.h"

#ifndef MPEG2_SETTINGS_VERSION
// Fallback for a build that defines no version; the value goes into the title line of the page.
#define MPEG2_SETTINGS_VERSION "0"
#endif

namespace mpeg2settings {

namespace {

// This and the other prose blocks are finished roff and are printed without Roff(), which would
// turn their escapes into visible text. Hyphens that must be copied as typed are therefore escaped
// by hand. The block opens with a request, so the output before it has to end in a newline.
constexpr std::string_view kDescription = R"roff(.B mpeg2-settings
is a host for the MPEG-2 video settings plug-in, as a command-line program.
It loads the plug-in with
.BR dlopen (3),
resolves
.B CreateMPEGVideoCodec
by name, creates the codec object with its own services manager, change registry
and the stand-in encoder table, and sets it up without a preset.
Then, in this order, it imports the preset given with
.BR \-\-preset ,
applies every
.B \-\-set
in the order given as a user edit (through the notifying setter of the property in
the plug-in's vault, so the plug-in's rules run), and runs the command.
.PP
Everything the plug-in publishes is printed so that a person can read it like a
host's settings panel, or, with
.BR \-\-json ,
so that a script can parse it.
)roff";

// Written by hand, not from a table: a change to the accepted spellings of keys or values has to
// be repeated here.
constexpr std::string_view kKeysAndValues = R"roff(.I KEY
is a property identifier
.RB ( 32 ),
its constant name
.RB ( kPropTVStandard )
or its English name
.RB ( "TV Standard" ).
.PP
.I VALUE
is, for a choice list, a choice's label or its ID (for Frame Rate the label, such as
.B 25
or
.BR 29.97 ,
is tried first); for a number, a number inside the property's current range; for a
switch,
.BR on ,
.BR off ,
.BR true ,
.BR false ,
.B 1
or
.BR 0 .
)roff";

// The two sizes belong together: RecordHex writes two digits a byte, so 877 bytes give 1754
// digits. A quotation mark in a macro argument is written \(dq because a plain one would delimit
// the argument, and \& before the three dots stops that line from being read as a request.
constexpr std::string_view kJsonOutput =
    R"roff(Field names are fixed; later versions may add fields.
Result codes are strings of the form
.BR \(dq0x%08x\(dq .
.TP
.B show
.nf
{"properties": [{"id", "parent", "key", "name", "description", "class",
                 "value", "choices", "min", "max", "flags"}, ...]}
.fi
in vault order.
.B class
is one of
.BR group ,
.BR enum ,
.BR enumlong ,
.BR long ,
.BR float ,
.BR bool .
.B choices
is a list of
.B {"id", "label"}
for
.B enum
and a list of numbers for
.BR enumlong .
Fields that do not apply to a class are absent.
A 64-bit choice ID is a JSON integer.
.TP
.B record
.nf
{"size": 877, "passCount", "flag",
 "bytes": "<1754 lowercase hex digits>",
 "fields": {"<field name>": value, ...}}
.fi
with the record's own field names
.RB ( horizontalSize ,
.BR verticalSize ,
\&...);
.B distanceTable
is 7 arrays of 4 numbers.
.TP
.B set
.nf
{"edits": [{"id", "value", "result", "changed": [{"id", ...}, ...]}, ...]}
.fi
.TP
.B preview
.nf
{"id", "value", "result",
 "modified": [{"id", "change", "value"}, ...],
 "recordUnchanged": true|false}
.fi
with the modified properties in the order the plug-in reported them.
.B change
is the change kind: 1 refreshed (applicability as it was), 2 became applicable,
4 stopped applying.
)roff";

// The format name and version repeat kPresetFormat and kPresetVersion from Preset.h as plain text,
// so a new version has to be entered in both places.
constexpr std::string_view kPresetFiles = R"roff(A preset is a JSON file:
.PP
.nf
{"format": "mpeg2-settings-preset", "version": 1,
 "properties": [{"id": 32, "class": "enum", "value": 1}, ...]}
.fi
.PP
.B class
is named as in
.BR "show \-\-json" .
Enum values are choice IDs; enumlong and long values unsigned 32-bit numbers; float
values numbers; bool values
.B true
or
.BR false .
Identifiers that the plug-in does not create are accepted and handed over with their
class (the plug-in reads, for example, 27, 31, 240, 241, 323, 409 and 416).
A file that does not parse, has another format or version, names an unknown class, or
holds a value of the wrong type is refused before the plug-in sees it.
.PP
.B save
and
.B record \-\-out
write to a temporary file in the target's folder and rename it, so a failure never
leaves a half-written file.
)roff";

// The codes are typed here, so a change to the program's exit codes must be made here as well.
// After .TP the next line becomes the tag, which is why the number follows it directly.
constexpr std::string_view kExitStatus = R"roff(.TP
.B 0
Success.
.TP
.B 1
The plug-in, or a host call, returned a failure code; or
.B validate
or
.B export \-\-verify
found a failure.
.TP
.B 2
Bad usage or input: an unknown command or option, a file that cannot be read or does
not parse, an unknown key, a value that is not a choice or is out of range, or a
plug-in that cannot be loaded.
.PP
Every failure is one line on standard error naming what was wrong and what was
expected, for example:
.PP
.nf
preset.json: property 315 (Profile): value 3 is not one of 1 (High), 4 (Main),
5 (Simple), 7 (4:2:2)
.fi
)roff";

// DefaultModulePath goes from the program's folder to ../lib, which matches this path when the
// program sits one folder below the prefix, as in bin.
constexpr std::string_view kFiles = R"roff(.TP
.I lib/libmpeg2videocodec.so
The plug-in loaded by default, relative to the installation prefix.
)roff";

constexpr std::string_view kSeeAlso = R"roff(The integration guide,
.IR integrating.md ,
installed with the project's documentation, describes the calls a host makes.
)roff";

// A sentence and the commands shown under it. Both are plain text that PrintExamples escapes, so
// roff written in them would appear literally. Some examples read files saved by earlier ones,
// such as pal.json, so their order matters.
struct Example {
  std::string_view what;
  std::string_view commands;  // one command a line, as typed at a POSIX shell
};

// Each runs as written, in this order, in one empty folder.
constexpr Example kExamples[] = {
    {"The record for PAL at a constant 8 Mbit/s (Bitrate applies only when Bitrate Encoding is "
     "CBR):",
     "mpeg2-settings --set \"TV Standard=PAL\" --set \"Bitrate Encoding=CBR\" --set kPropBitrate=8 "
     "record"},
    {"What switching to PAL would change, without changing it:",
     "mpeg2-settings preview kPropTVStandard=PAL"},
    {"Save a preset and load it in a new run:",
     "mpeg2-settings --set 32=1 save pal.json\nmpeg2-settings --preset pal.json --json show"},
    {"The shipped delivery targets, and the record of one of them:",
     "mpeg2-settings targets\nmpeg2-settings --target dvd-pal-16x9 record"},
    {"How a preset differs from a new session's settings, and from a target saved as a preset:",
     "mpeg2-settings diff pal.json\nmpeg2-settings --target dvd-pal-4x3 save dvd.json\n"
     "mpeg2-settings diff pal.json dvd.json"},
    {"A translation table to start from, used as it is:",
     "mpeg2-settings strings template > strings.txt\nmpeg2-settings --strings strings.txt show"},
    {"Completion in the running bash:", "source <(mpeg2-settings completion bash)"},
};

// Plain text as roff: backslashes and hyphens escaped, no line read as a request.
std::string Roff(std::string_view text) {
  std::string out;
  // Starts as true because callers may put the result at the start of a line. If it lands in
  // mid-line instead, the added \& prints nothing.
  bool lineStart = true;
  for (char c : text) {
    // Roff takes a dot or an apostrophe in the first column as a request and would swallow the
    // line. The zero-width \& moves it out of that column: ".5" becomes "\&.5".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      // \e prints the escape character itself; a bare backslash would start an escape sequence.
      out += "\\e";
    } else if (c == '-') {
      // \- prints a minus sign; a bare hyphen may be typeset as another character, and a copied
      // option would then fail in a shell.
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// Blank-line separated paragraphs inside an indented entry.
std::string RoffParagraphs(std::string_view text) {
  std::string out;
  size_t start = 0;
  // For "a", a blank line and "b" (4 characters), the first round takes "a" and moves start to 3,
  // the second finds no further break, takes "b" and moves start to 6, which ends the loop. Text
  // that ends in a blank line yields an empty last paragraph.
  while (start <= text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string_view::npos) end = text.size();
    // The first paragraph gets no .IP here because PrintCommands has already written one.
    if (!out.empty()) out += ".IP\n";
    out += Roff(text.substr(start, end - start)) + "\n";
    start = end + 2;
  }
  return out;
}

// Bold name, then the value name in italics if the option takes one. The result already holds roff
// escapes and must not go through Roff() again.
std::string RoffOption(std::string_view name, std::string_view valueName) {
  return "\\fB" + Roff(name) + "\\fR" +
         (valueName.empty() ? "" : " \\fI" + Roff(valueName) + "\\fR");
}

constexpr std::string_view UnitText(mpeg2codec::Unit unit) {
  // No default label, so a compiler that checks enum switches can point out a newly added unit.
  // The texts are printed without Roff(), so they must stay free of hyphens and backslashes that
  // need escaping.
  switch (unit) {
    case mpeg2codec::Unit::kPixels:
      return "pixels";
    case mpeg2codec::Unit::kFramesPerSecond:
      return "frames per second";
    case mpeg2codec::Unit::kMegabitsPerSecond:
      return "Mbit/s";
    case mpeg2codec::Unit::kTwoKilobytes:
      // 2 KB is 2048 bytes, and 2048 x 8 = 16384 bits.
      return "units of 2 KB (16 384 bits)";
    case mpeg2codec::Unit::kNone:
      break;
  }
  return "";
}

void PrintSynopsis(std::ostream& out) {
  out << ".SH SYNOPSIS\n";
  bool first = true;
  for (const auto& c : CommandTable()) {
    // Roff fills consecutive lines into one paragraph, so a break is needed between two commands;
    // the first has nothing before it to break from.
    if (!first) out << ".br\n";
    first = false;
    out << "\\fBmpeg2-settings\\fR [\\fIoptions\\fR] \\fB" << Roff(c.name) << "\\fR";
    if (!c.operands.empty()) out << " \\fI" << Roff(c.operands) << "\\fR";
    for (const auto& o : c.options) out << " [" << RoffOption(o.name, o.valueName) << "]";
    out << "\n";
  }
}

void PrintCommands(std::ostream& out) {
  out << ".SH COMMANDS\n";
  for (const auto& c : CommandTable()) {
    // .TP takes the whole next line as the tag, so name and operands must stay on one line, with
    // the summary starting on the line after.
    out << ".TP\n\\fB" << Roff(c.name) << "\\fR";
    if (!c.operands.empty()) out << " \\fI" << Roff(c.operands) << "\\fR";
    // The closing period is added here, so summaries in the command table are stored without one;
    // the same goes for the option help below.
    out << "\n" << Roff(c.summary) << ".\n";
    // .IP without a tag starts a new paragraph at the indent of the current entry, which keeps
    // details and options under their command.
    if (!c.details.empty()) out << ".IP\n" << RoffParagraphs(c.details);
    for (const auto& o : c.options) {
      out << ".IP\n" << RoffOption(o.name, o.valueName) << ": " << Roff(o.help) << ".\n";
    }
  }
}

void PrintOptions(std::ostream& out, std::span<const OptionDoc> globals) {
  out << ".SH OPTIONS\n";
  for (const auto& o : globals) {
    // As with commands, the tag has to fit on one line, and the period after the help text is
    // added here.
    out << ".TP\n" << RoffOption(o.name, o.valueName) << "\n" << Roff(o.help) << ".\n";
  }
}

void PrintProperties(std::ostream& out, const std::vector<PropertySnapshot>& properties) {
  out << ".SH PROPERTIES\n"
         "Every property the plug-in creates, by group, with its constant name and identifier,\n"
         "its class, its range or choices and its default as a new session has them (the\n"
         "profile, level and TV standard change several of them), and its unit.\n";
  // The outer pass finds the groups and the inner pass collects the direct children of one group,
  // both in the order of the snapshot. A nested group gets its own heading rather than an entry,
  // and a property whose parent is not a group in the list is not printed.
  for (const auto& group : properties) {
    if (group.cls != PropertyClass::kGroup) continue;
    out << ".SS " << Roff(group.name) << "\n";
    for (const auto& p : properties) {
      if (p.parent != group.id || p.cls == PropertyClass::kGroup) continue;
      // Null for a property that the declaration table does not know; the entry is then printed
      // without a unit.
      const auto* decl = mpeg2codec::FindDeclaration(p.id);
      out << ".TP\n\\fB" << Roff(p.name) << "\\fR (\\fB" << Roff(ConstantName(p.id)) << "\\fR, "
          << p.id << ")\n"
          << ClassName(p.cls);
      // Choices take precedence: the range is looked at when there are none, and neither part
      // appears if both texts are empty.
      if (const auto choices = FormatChoices(p); !choices.empty()) {
        out << "; choices " << Roff(choices);
      } else if (const auto range = FormatRange(p); !range.empty()) {
        out << "; " << Roff(range);
      }
      // This is the current value in the snapshot, so it is a true default just as long as the
      // snapshot comes from a session without a preset or edits.
      out << "; default " << Roff(FormatValue(p));
      if (decl != nullptr) {
        if (const auto unit = UnitText(decl->unit); !unit.empty()) out << "; unit " << unit;
      }
      out << ".\n";
      if (!p.description.empty()) out << ".IP\n" << Roff(p.description) << "\n";
    }
  }
}

void PrintTargets(std::ostream& out) {
  // This literal is roff already, with the backslashes doubled for C++; the texts from the target
  // table below are plain and pass through Roff().
  out << ".SH TARGETS\n"
         "The presets shipped for common deliveries, used with\n"
         ".BR \\-\\-target .\n"
         "Each states the published limits its values come from.\n";
  for (const auto& t : Targets()) {
    out << ".TP\n\\fB" << Roff(t.name) << "\\fR\n"
        << Roff(t.title) << ": " << Roff(t.description) << "\n";
  }
}

void PrintExamples(std::ostream& out) {
  out << ".SH EXAMPLES\n";
  bool first = true;
  for (const auto& e : kExamples) {
    if (!first) out << ".PP\n";
    first = false;
    // Between .nf and .fi lines are not filled, so the newlines inside the commands keep one
    // command to a line.
    out << Roff(e.what) << "\n.PP\n.nf\n" << Roff(e.commands) << "\n.fi\n";
  }
}

}  // namespace

// Properties must be the snapshot of a new session, because their values are printed as defaults.
// The calls follow the order of the sections on the page, and each part ends in a newline so that
// the request opening the next one starts in the first column.
void PrintManPage(std::ostream& out, std::span<const OptionDoc> globals,
                  const std::vector<PropertySnapshot>& properties) {
  // The first line is a roff comment and does not show on the page. The empty argument of .TH is
  // the date field, so no date enters the output.
  out << ".\\\" Written by \"mpeg2-settings man\"; edit the program's tables, not this file.\n"
         ".TH MPEG2-SETTINGS 1 \"\" \"MPEG2VideoCodec "
      << MPEG2_SETTINGS_VERSION
      << "\" \"User Commands\"\n"
         ".SH NAME\n"
         "mpeg2-settings \\- inspect, edit, preview, save and load the settings of the MPEG-2 "
         "video plug-in\n";
  PrintSynopsis(out);
  out << ".SH DESCRIPTION\n" << kDescription;
  PrintCommands(out);
  PrintOptions(out, globals);
  // .SS makes this a subsection of the section before it, so it has to stay directly after the
  // options.
  out << ".SS Keys and values\n" << kKeysAndValues;
  PrintProperties(out, properties);
  PrintTargets(out);
  out << ".SH JSON OUTPUT\n" << kJsonOutput;
  out << ".SH PRESET FILES\n" << kPresetFiles;
  out << ".SH EXIT STATUS\n" << kExitStatus;
  PrintExamples(out);
  out << ".SH FILES\n" << kFiles;
  out << ".SH SEE ALSO\n" << kSeeAlso;
}

}  // namespace mpeg2settings
