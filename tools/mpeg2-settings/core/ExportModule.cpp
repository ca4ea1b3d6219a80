#include "ExportModule.h"

#include <string_view>

#include "ProgramModule.h"
#include "ToolError.h"

namespace mpeg2settings {

namespace {

struct LoadedModule {
  const mpeg2export::ModuleFunctions* functions = nullptr;
  std::string error;  // why there are none
};

LoadedModule Load() {
  std::string error;
  void* entry =
      OpenProgramModule(MPEG2_SETTINGS_EXPORT_MODULE, mpeg2export::kModuleFunctionsName, &error);
  if (entry == nullptr) return {nullptr, error};
  const mpeg2export::ModuleFunctions* functions =
      reinterpret_cast<mpeg2export::ModuleFunctionsEntry>(entry)();
  // The size is the table's first field whatever its layout, so it is read first.
  if (functions == nullptr || functions->size != sizeof(mpeg2export::ModuleFunctions)) {
    return {nullptr, std::string(MPEG2_SETTINGS_EXPORT_MODULE) +
                         ": from another build of the program (its table differs)"};
  }
  if (std::string_view(functions->build) != mpeg2export::kModuleBuild) {
    return {nullptr, std::string(MPEG2_SETTINGS_EXPORT_MODULE) +
                         ": from another build of the program (" + functions->build +
                         ", expected " + mpeg2export::kModuleBuild + ")"};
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
