#include "ExportModule.h"

#include <dlfcn.h>

#include <string_view>

#include "PluginHost.h"
#include "ToolError.h"

namespace mpeg2settings {

namespace {

struct LoadedModule {
  const mpeg2export::ModuleFunctions* functions = nullptr;
  std::string error;  // why there are none
};

LoadedModule Load() {
  const std::string path = ProgramLibraryPath(MPEG2_SETTINGS_EXPORT_MODULE);
  // Never closed: FFmpeg's libraries keep threads and state until the process ends.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return {nullptr, reason != nullptr ? reason : path + ": unknown reason"};
  }
  auto* entry = reinterpret_cast<mpeg2export::ModuleFunctionsEntry>(
      ::dlsym(handle, mpeg2export::kModuleFunctionsName));
  if (entry == nullptr) {
    return {nullptr,
            path + ": not the export module: no " + std::string(mpeg2export::kModuleFunctionsName)};
  }
  const mpeg2export::ModuleFunctions* functions = entry();
  // The size is the table's first field whatever its layout, so it is read first.
  if (functions == nullptr || functions->size != sizeof(mpeg2export::ModuleFunctions)) {
    return {nullptr, path + ": from another build of the program (its table differs)"};
  }
  if (std::string_view(functions->build) != mpeg2export::kModuleBuild) {
    return {nullptr, path + ": from another build of the program (" +
                         std::string(functions->build) + ", expected " + mpeg2export::kModuleBuild +
                         ")"};
  }
  return {functions, {}};
}

}  // namespace

const mpeg2export::ModuleFunctions& ExportModule(const std::string& who) {
  static const LoadedModule loaded = Load();
  if (loaded.functions == nullptr) {
    throw BadFile(who + ": cannot load the export module: " + loaded.error);
  }
  return *loaded.functions;
}

}  // namespace mpeg2settings
