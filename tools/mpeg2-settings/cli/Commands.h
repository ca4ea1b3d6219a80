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

#include "PluginHost.h"
#include "Values.h"

namespace mpeg2settings {

struct Session {
  PluginHost& host;
  std::ostream& out;
  bool json = false;
  bool verbose = false;
  bool strict = false;   // an edit without effect is an error
  bool quiet = false;    // no progress line
  bool inOrder = false;  // edits in the order given, not by dependency
};

// What a command that runs without a session gets: validate loads the plug-in
// itself; help, completion, targets and the strings template need none.
struct Context {
  const HostOptions& host;
  std::ostream& out;
  bool json = false;
  bool quiet = false;  // no progress line
};

struct CommandOption {
  std::string_view name;       // "--out"
  std::string_view valueName;  // "FILE"; empty for a switch
  std::string_view help;
};

struct CommandArgs {
  std::vector<std::string> operands;
  std::map<std::string, std::string, std::less<>> options;  // by name, "" for a switch

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
};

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

std::span<const CommandRow> CommandTable();
const CommandRow* FindCommand(std::string_view name);
std::string CommandNameList();

}  // namespace mpeg2settings
