// describe KEY: everything the tool knows about one property.
#pragma once

#include "Commands.h"

namespace mpeg2settings {

void RunDescribe(Session& session, const CommandArgs& args);

}  // namespace mpeg2settings
