// The manual page. Its synopsis, commands, options, properties and targets are
// written from the tables that the program itself runs on, and the examples (which a
// test runs as written) from their table here; the prose is ManPage.roff, compiled
// into the program.
#include <functional>
#include <sstream>
#include <string_view>

#include "Help.h"
#include "ManPageProse.h"
#include "Model.h"
#include "Targets.h"
#include "ToolError.h"
#include "Values.h"

#ifndef MPEG2_SETTINGS_VERSION
#define MPEG2_SETTINGS_VERSION "0"
#endif

namespace mpeg2settings {

namespace {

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
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// Blank-line separated paragraphs inside an indented entry; an example keeps its
// lines.
std::string RoffParagraphs(std::string_view text) {
  std::string out;
  for (const auto& paragraph : Paragraphs(text)) {
    if (!out.empty()) out += ".IP\n";
    if (!IsLiteral(paragraph)) {
      out += Roff(paragraph) + "\n";
      continue;
    }
    out += ".nf\n.RS\n";
    std::istringstream lines{std::string(paragraph)};
    for (std::string line; std::getline(lines, line);) out += Roff(line.substr(2)) + "\n";
    out += ".RE\n.fi\n";
  }
  return out;
}

std::string RoffOption(std::string_view name, std::string_view valueName) {
  return "\\fB" + Roff(name) + "\\fR" +
         (valueName.empty() ? "" : " \\fI" + Roff(valueName) + "\\fR");
}

void PrintSynopsis(std::ostream& out) {
  out << ".SH SYNOPSIS\n";
  bool first = true;
  for (const auto& c : CommandTable()) {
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
    out << ".TP\n\\fB" << Roff(c.name) << "\\fR";
    if (!c.operands.empty()) out << " \\fI" << Roff(c.operands) << "\\fR";
    out << "\n" << Roff(c.summary) << ".\n";
    if (!c.details.empty()) out << ".IP\n" << RoffParagraphs(c.details);
    for (const auto& o : c.options) {
      out << ".IP\n" << RoffOption(o.name, o.valueName) << ": " << Roff(o.help) << ".\n";
    }
  }
}

void PrintOptions(std::ostream& out, std::span<const OptionDoc> globals) {
  out << ".SH OPTIONS\n";
  for (const auto& o : globals) {
    out << ".TP\n" << RoffOption(o.name, o.valueName) << "\n" << Roff(o.help) << ".\n";
    if (!o.details.empty()) out << ".IP\n" << RoffParagraphs(o.details);
  }
}

void PrintProperties(std::ostream& out, const std::vector<PropertySnapshot>& properties) {
  out << ".SH PROPERTIES\n"
         "Every property the plug-in creates, by group, with its constant name and identifier,\n"
         "its class, its range or choices and its default as a new session has them (the\n"
         "profile, level and TV standard change several of them), and its unit.\n";
  for (const auto& group : properties) {
    if (group.cls != PropertyClass::kGroup) continue;
    out << ".SS " << Roff(group.name) << "\n";
    for (const auto& p : properties) {
      if (p.parent != group.id || p.cls == PropertyClass::kGroup) continue;
      out << ".TP\n\\fB" << Roff(p.name) << "\\fR (\\fB" << Roff(ConstantName(p.id)) << "\\fR, "
          << p.id << ")\n"
          << ClassName(p.cls);
      if (const auto choices = FormatChoices(p); !choices.empty()) {
        out << "; choices " << Roff(choices);
      } else if (const auto range = FormatRange(p); !range.empty()) {
        out << "; " << Roff(range);
      }
      out << "; default " << Roff(FormatValue(p));
      if (const auto unit = UnitText(p.id); !unit.empty()) out << "; unit " << Roff(unit);
      if (const auto condition = Condition(p.id, properties); !condition.empty()) {
        out << "; " << Roff(condition);
      }
      out << ".\n";
      if (!p.description.empty()) out << ".IP\n" << Roff(p.description) << "\n";
    }
  }
}

void PrintTargets(std::ostream& out) {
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
    out << Roff(e.what) << "\n.PP\n.nf\n" << Roff(e.commands) << "\n.fi\n";
  }
}

}  // namespace

void PrintManPage(std::ostream& out, std::span<const OptionDoc> globals,
                  const std::vector<PropertySnapshot>& properties) {
  out << ".\\\" Written by \"mpeg2-settings man\"; edit the program's tables, not this file.\n"
         ".TH MPEG2-SETTINGS 1 \"\" \"MPEG2VideoCodec "
      << MPEG2_SETTINGS_VERSION
      << "\" \"User Commands\"\n"
         ".SH NAME\n"
         "mpeg2-settings \\- inspect, edit, preview, save and load the settings of the MPEG-2 "
         "video plug-in\n";
  // Each part written from the tables, by the name its marker line gives it.
  struct Part {
    std::string_view name;
    std::function<void()> print;
  };
  const Part parts[] = {
      {"synopsis", [&] { PrintSynopsis(out); }},
      {"commands", [&] { PrintCommands(out); }},
      {"options", [&] { PrintOptions(out, globals); }},
      {"properties", [&] { PrintProperties(out, properties); }},
      {"targets", [&] { PrintTargets(out); }},
      {"examples", [&] { PrintExamples(out); }},
  };
  constexpr std::string_view kNote = ".\\\" ";
  constexpr std::string_view kMarker = ".\\\" @";
  std::string_view prose = manpage::Prose();
  while (!prose.empty()) {
    const size_t end = prose.find('\n');
    const std::string_view line = prose.substr(0, end == std::string_view::npos ? end : end + 1);
    prose.remove_prefix(line.size());
    if (line.rfind(kMarker, 0) == 0) {
      const std::string_view name =
          line.substr(kMarker.size(), line.find_last_not_of('\n') + 1 - kMarker.size());
      const Part* part = nullptr;
      for (const auto& p : parts) {
        if (p.name == name) part = &p;
      }
      if (part == nullptr) {
        throw PluginFailure("the manual page's prose names no part '" + std::string(name) + "'");
      }
      part->print();
    } else if (line.rfind(kNote, 0) != 0) {
      out << line;
    }
  }
}

}  // namespace mpeg2settings
