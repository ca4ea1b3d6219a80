// The program's own modules: libraries installed with it that only some commands
// need (the export, the panel), opened when such a command runs so that the others
// never map what those modules link.
#pragma once

#include <string>

namespace mpeg2settings {

// Opens <program folder>/../lib/`fileName` (binding every symbol now, so that a
// missing library shows here) and resolves `entry` in it. The module stays loaded
// until the process ends. Returns the entry's address, or nullptr with the loader's
// one-line reason in *error.
void* OpenProgramModule(const std::string& fileName, const char* entry, std::string* error);

}  // namespace mpeg2settings
