// Runs a program from an argument vector (never through a shell) and collects
// what it prints.
#pragma once

#include <string>
#include <vector>

namespace mpeg2export {

// Runs argv[0], found on PATH, with stdin closed. Its stdout (and its stderr too
// when mergeStderr) goes into *output. Returns the exit status, or -1 when the
// program could not be started (then *output says why).
int RunCapturing(const std::vector<std::string>& argv, bool mergeStderr, std::string* output);

}  // namespace mpeg2export
