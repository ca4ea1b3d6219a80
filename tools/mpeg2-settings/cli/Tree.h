// show's text: the property tree as the host's panel shows it.
#pragma once

#include <ostream>
#include <vector>

#include "Property.h"

namespace mpeg2settings {

// Each group with its properties in vault order, then any property whose parent is
// not a group of the vault.
void PrintTree(std::ostream& out, const std::vector<PropertySnapshot>& properties, bool verbose);

}  // namespace mpeg2settings
