// The export, from its module: opened on the first call, by the commands that encode
// or read streams only, so that the others never map FFmpeg's libraries.
#pragma once

#include <string>

#include "mpeg2export/Module.h"

namespace mpeg2settings {

// The export's functions. The first call loads the module from the program's
// ../lib folder, beside the plug-in; when it cannot be loaded (absent, FFmpeg's libraries missing,
// from another build) every call throws a bad-file ToolError, "WHO: cannot load the export module:
// why". Safe to call from any thread.
const mpeg2export::ModuleFunctions& ExportModule(const std::string& who);

}  // namespace mpeg2settings
