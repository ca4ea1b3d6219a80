// The manual page's prose, in roff (ManPage.roff), compiled into the program at
// build time. Each line ".\" @NAME" stands where the page writes the part NAME
// from the program's tables; any other ".\" line is a note for its editors.
#pragma once

#include <string_view>

namespace mpeg2settings::manpage {

std::string_view Prose();

}  // namespace mpeg2settings::manpage
