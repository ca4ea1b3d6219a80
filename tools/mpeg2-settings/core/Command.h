// What a command is given, whichever front end runs it: the session with the
// plug-in and where its output goes, or, for a command that needs no session, the
// host options; and the operands and options it was called with. The command line's
// table names each command's options with CommandOption rows; validate and the
// panel declare theirs the same way, so that none of them includes another.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "PluginHost.h"

namespace mpeg2settings {

struct Session {
  PluginHost& host;
  std::ostream& out;
  bool json = false;
  bool verbose = false;
  bool strict = false;      // an edit without effect is an error
  bool quiet = false;       // no progress line
  bool inOrder = false;     // edits in the order given, not by dependency
  std::string target = {};  // the delivery target imported with --target, if any
  // The exit status a command that succeeded leaves: diff's 1 when the sides differ,
  // as diff(1) gives.
  int exitStatus = 0;
};

// What a command that runs without a session gets: validate loads the plug-in
// itself; help, completion, targets and the strings template need none.
struct Context {
  const HostOptions& host;
  std::ostream& out;
  bool json = false;
  bool quiet = false;  // no progress line
  bool verbose = false;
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

}  // namespace mpeg2settings
