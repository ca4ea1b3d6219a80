#include <dlfcn.h>

#include <cstdio>

#include "MinimalHost.h"

namespace minimalhost {

// Loads the plug-in by path (it is never linked) and creates the codec object.
bool LoadPlugin(Session& session, const char* path) {
  session.module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (session.module == nullptr) {
    std::fprintf(stderr, "minimal-host: %s\n", dlerror());
    return false;
  }
  auto create =
      reinterpret_cast<CreateMPEGVideoCodecFunc>(dlsym(session.module, kCreateMPEGVideoCodecName));
  if (create == nullptr) {
    std::fprintf(stderr, "minimal-host: %s: no %s\n", path, kCreateMPEGVideoCodecName);
    return false;
  }
  // On success the host owns one reference to the codec; on failure it stays null.
  const VResult r = create(&session.codec, session.services, session.registry,
                           &mpeg2encoder::StandInEncoderFuncs());
  if (r != 0) std::fprintf(stderr, "minimal-host: CreateMPEGVideoCodec: 0x%08x\n", r);
  return r == 0;
}

}  // namespace minimalhost
