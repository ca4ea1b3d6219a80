// Named delivery targets: preset files shipped with the program, one per delivery
// (DVD, SVCD, DVB, ATSC, HDV, ...), each naming the published limits its values
// come from in its description.
//
// They are found in share/mpeg2-settings/targets beside the installed program
// (<bin>/../share/...), or, in a build tree, in the source tree's folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Output.h"

namespace mpeg2settings {

struct Target {
  std::string name;  // the file name without ".json"
  std::string path;
  std::string title;  // the preset's "name"
  std::string description;
};

// Every target, sorted by name; throws an input error when no folder holds any.
std::vector<Target> Targets();
// Throws an input error listing the names when there is no target `name`.
Target FindTarget(const std::string& name);
// The target `name`, if there is one: for a front end that words its own refusal.
std::optional<Target> TargetNamed(const std::string& name);

// {"targets": [{"name", "title", "description", "path", "delivery"}]}, "delivery" the
// limits of its delivery (DeliveryLimitsJson, null where it has none); the panel's
// page gets them without their paths on this machine.
OrderedJson TargetsJson(const std::vector<Target>& targets, bool withPaths,
                        bool withLimits = false);

}  // namespace mpeg2settings
