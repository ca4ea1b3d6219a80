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
  bool strict = false;  // an edit without effect is an error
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

struct CommandRow {
  std::string_view name;
  std::string_view operands;  // usage text of the operands
  std::size_t minOperands;
  std::size_t maxOperands;
  std::span<const CommandOption> options;
  std::string_view summary;
  void (*run)(Session& session, const CommandArgs& args);
};

std::span<const CommandRow> CommandTable();
const CommandRow* FindCommand(std::string_view name);
std::string CommandNameList();

// A user edit on the plug-in's own property (its notifying setter). Throws an input
// error for an unknown key or a value the property does not accept, and a plug-in
// failure when the setter returns a failure code.
struct EditResult {
  uint32_t id = 0;
  PropertyValue value;
  uint32_t result = 0;
};
EditResult ApplyEdit(PluginHost& host, const Edit& edit);

}  // namespace mpeg2settings
