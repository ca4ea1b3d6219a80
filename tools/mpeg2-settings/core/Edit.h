// A user edit on the plug-in's own property, made through its notifying setter so
// that the plug-in's change callback runs as it does for a host's panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginHost.h"
#include "Values.h"

namespace mpeg2settings {

struct EditResult {
  uint32_t id = 0;
  PropertyValue value;
  uint32_t result = 0;
  std::string note;  // how a value was read, when that was a guess; empty otherwise
  // The session just before the edit, so that what the edit did can be told.
  std::vector<PropertySnapshot> propertiesBefore;
  MPEG2VideoSettings recordBefore{};
};

// Throws an input error for an unknown key or a value the property does not accept,
// and a plug-in failure when the setter returns a failure code.
EditResult ApplyEdit(PluginHost& host, const Edit& edit);

// The edits of one command in the order they are applied: by dependency (see
// EditOrder), or as given with `inOrder`. Throws for a key that names no property.
std::vector<Edit> OrderedEdits(PluginHost& host, std::vector<Edit> edits, bool inOrder);

// The plug-in's own property `id`, one reference for the caller; a plug-in failure
// when the vault no longer has it.
Quorvel::IVProperty* FindOwnProperty(PluginHost& host, uint32_t id);

}  // namespace mpeg2settings
