/*
 * Opens a plug-in library, or wraps a factory linked into the program, and holds the create
 * function that sessions call. A load that fails leaves its reason in mError and no create
 * function. The loader calls differ between Windows and the dlopen platforms, so a handful of
 * helpers with the same signatures hide them from the class.
 */
#include "mpeg2session/Session.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace mpeg2session {

namespace {

#if defined(_WIN32)
void* OpenModule(const std::string& path) { return ::LoadLibraryA(path.c_str()); }
void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}
bool CloseModule(void* handle) { return ::FreeLibrary(static_cast<HMODULE>(handle)) != 0; }
std::string LoaderError() { return "error " + std::to_string(::GetLastError()); }
#else
void* OpenModule(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* FindSymbol(void* handle, const char* name) {
  ::dlerror();
  // With the error state cleared first, a text that dlerror gives later belongs to this lookup.
  return ::dlsym(handle, name);
}
bool CloseModule(void* handle) { return ::dlclose(handle) == 0; }
std::string LoaderError() {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : "unknown reason";
}
#endif

}  // namespace

PluginModule::PluginModule(const std::string& path) : mName(path) {
  mHandle = OpenModule(path);
  if (mHandle == nullptr) {
    mError = path + ": cannot load the plug-in: " + LoaderError();
    return;
  }
  void* symbol = FindSymbol(mHandle, kCreateMPEGVideoCodecName);
  if (symbol == nullptr) {
    mError = path + ": not a plug-in: no " + std::string(kCreateMPEGVideoCodecName) + " (" +
             LoaderError() + ")";
    return;
  }
  mCreate = reinterpret_cast<CreateMPEGVideoCodecFunc>(symbol);
}

PluginModule::PluginModule(CreateMPEGVideoCodecFunc linked, std::string name)
    : mCreate(linked), mName(std::move(name)) {
  // Reads mName because name has already been moved from.
  if (mCreate == nullptr) mError = mName + ": no " + std::string(kCreateMPEGVideoCodecName);
}

PluginModule::~PluginModule() { Unload(); }

bool PluginModule::Unload() {
  // Without a handle there is nothing to close and mCreate stays as it is; after a close it is
  // cleared, because it points into the unloaded library.
  if (mHandle == nullptr) return true;
  const bool closed = CloseModule(mHandle);
  mHandle = nullptr;
  mCreate = nullptr;
  return closed;
}

}  // namespace mpeg2session
