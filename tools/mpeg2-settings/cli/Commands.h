// The tool's commands, one row each: name, operands, own options, summary and the
// function that runs it. The argument parser and the help text read the same rows.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Command.h"
#include "PluginHost.h"
#include "Values.h"

namespace mpeg2settings {

// The help text, `help COMMAND`, the manual page and the shell completions are all
// written from these rows and the global option table, so they cannot drift apart.
struct CommandRow {
  std::string_view name = {};
  std::string_view operands = {};  // usage text of the operands
  std::size_t minOperands = 0;
  std::size_t maxOperands = 0;
  std::span<const CommandOption> options = {};
  std::string_view summary = {};
  // Paragraphs for `help COMMAND` and the manual page, blank-line separated.
  std::string_view details = {};
  // What the shell completes for the operands: a fixed word list ("bash zsh fish"),
  // "@commands", "@targets", "@files", the property keys ("@keys", or "@edits" for
  // KEY=VALUE), or empty for nothing.
  std::string_view operandWords = {};
  // Exactly one of the two: inside a session with the plug-in, or without one
  // (returning the exit status).
  void (*run)(Session& session, const CommandArgs& args) = nullptr;
  int (*runAlone)(const Context& context, const CommandArgs& args) = nullptr;
};

// A global option as the help, manual page and completions describe it.
struct OptionDoc {
  std::string_view name;
  std::string_view valueName;  // empty for a switch
  std::string_view help;
  // What the shell completes for the value: "@files", "@targets", "@edits", or empty.
  std::string_view valueWords = {};
  // More for the manual page, as a command's details.
  std::string_view details = {};
};
// Defined beside the argument parser, which owns the table.
std::span<const OptionDoc> GlobalOptionDocs();

// The command line's own rows, in the order help lists them: editing (show to
// targets), the export's (empty in a build without it), and the documents (help,
// completion, man, strings).
std::span<const CommandRow> EditingCommands();
std::span<const CommandRow> ExportCommands();
std::span<const CommandRow> DocumentCommands();

// Every command of the program in help's order, the other front ends' rows among
// the command line's. Defined by the program, which composes the front ends.
std::span<const CommandRow> CommandTable();
const CommandRow* FindCommand(std::string_view name);
std::string CommandNameList();

}  // namespace mpeg2settings
