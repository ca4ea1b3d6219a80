// The command line's entry: parses the arguments against the program's command
// table and the global options, runs the command and turns any error into one line
// (one JSON object under --json) on standard error. Returns the exit status.
#pragma once

namespace mpeg2settings {

int RunCommandLine(int argc, char** argv);

}  // namespace mpeg2settings
