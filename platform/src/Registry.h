// What the platform's properties ask the registry before they notify.
#pragma once

#include <cstdint>

#include "host/Services.h"

namespace ostrahost::detail {

// False only when `registry` is the platform's own and nobody is registered for
// `propertyID`, so that a notification would reach no one. A registry of another
// implementation may do anything with a notification, so it always gets one.
bool MayHaveListeners(Quorvel::IVPropertyChangeRegistry* registry, uint32_t propertyID);

}  // namespace ostrahost::detail
