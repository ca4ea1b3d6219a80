// One user edit applied the way a host panel applies it, with every guarantee the
// plug-in makes about it checked, the MPEG-2 limits among them.
//
// Order of one checked edit:
//   1. snapshot the vault and the record;
//   2. preview: a clone set directly, handed to the registry with the scratch kind;
//      the record must not move, and the sink lists what the edit would refresh;
//   3. apply through the notifying setter;
//   4. compare the vault, the record and the preview's list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Rig.h"
#include "Validate.h"

namespace mpeg2settings::validate {

// The invariant after every edit and every import: each property's value is among
// its choices and inside its range, and the record keeps the profile-and-level table.
// Each broken part is a failure; `where` describes how the state was reached.
void CheckInvariant(const MPEG2VideoSettings& record,
                    const std::vector<PropertySnapshot>& properties, CategoryReport& report,
                    const std::function<std::string()>& where);

// `properties` holds the vault as it is before the edit (a snapshot taken by the
// caller, who usually picked the edit from it) and as it is after it on return.
// `where` is called only when something failed, to describe the steps so far.
void CheckedEdit(const Rig& rig, const PanelEdit& edit, std::vector<PropertySnapshot>& properties,
                 CategoryReport& report, const std::function<std::string()>& where);

}  // namespace mpeg2settings::validate
