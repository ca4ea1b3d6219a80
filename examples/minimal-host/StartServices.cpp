#include "MinimalHost.h"

namespace minimalhost {

// Once per codec: its own registry, and a services manager built on it.
void StartServices(Session& session) {
  lumocore::config::SetClientName(u"minimal-host");  // before the first codec exists
  session.registry = ostrahost::CreateChangeRegistry();
  session.services = ostrahost::CreateServicesManager(session.registry);
}

}  // namespace minimalhost
