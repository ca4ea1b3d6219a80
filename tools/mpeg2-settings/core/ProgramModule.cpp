#include "ProgramModule.h"

#include <dlfcn.h>

#include "PluginHost.h"

namespace mpeg2settings {

void* OpenProgramModule(const std::string& fileName, const char* entry, std::string* error) {
  const std::string path = ProgramLibraryPath(fileName);
  // Never closed: what the modules link (FFmpeg, the HTTP library) keeps threads and
  // state until the process ends.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    *error = reason != nullptr ? reason : path + ": unknown reason";
    return nullptr;
  }
  void* symbol = ::dlsym(handle, entry);
  if (symbol == nullptr) *error = path + ": no " + std::string(entry);
  return symbol;
}

}  // namespace mpeg2settings
