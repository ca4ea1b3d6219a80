// The one shared copy of each text that properties point at.
#pragma once

#include "host/VTypes.h"

namespace ostrahost::detail {

// The shared copy of `text`, made on first use; never dropped. Safe from any thread.
const Quorvel::VUString* SharedText(const Quorvel::VUString& text);

}  // namespace ostrahost::detail
