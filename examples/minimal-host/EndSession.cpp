#include <dlfcn.h>

#include <cstdio>

#include "MinimalHost.h"

namespace minimalhost {

// Gives back every reference in the reverse order of taking it; the codec's last
// Release destroys it and returns the references it took itself. The module goes
// last: no code of the plug-in may run after dlclose.
bool EndSession(Session& session) {
  if (session.vault != nullptr) session.vault->Release();
  if (session.codec != nullptr) session.codec->Release();
  if (session.services != nullptr) session.services->Release();
  if (session.registry != nullptr) session.registry->Release();
  const int64_t alive = ostrahost::LiveObjectCount();
  std::printf("host objects alive: %lld\n", static_cast<long long>(alive));
  if (session.module != nullptr) dlclose(session.module);
  return alive == 0;
}

}  // namespace minimalhost
