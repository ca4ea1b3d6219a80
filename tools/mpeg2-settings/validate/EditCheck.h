// One user edit applied the way a host panel applies it, with every guarantee the
// plug-in makes about it checked, and the MPEG-2 limits the plug-in leaves alone
// noted as findings.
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

// Counts the states in which the record breaks an MPEG-2 limit that the plug-in
// does not enforce; a state counts when an edit enters it.
class FindingLog {
 public:
  FindingLog();
  // Checks the state after an edit; `where` describes how it was reached.
  void Observe(const MPEG2VideoSettings& record, const std::vector<PropertySnapshot>& properties,
               const std::function<std::string()>& where);
  void StartSequence();
  // Adds the counts and the first examples of each limit to the report.
  void Report(CategoryReport& report) const;

 private:
  struct Kind {
    uint64_t count = 0;
    bool active = false;
    std::vector<std::string> examples;
  };
  std::vector<Kind> mKinds;
};

// `properties` holds the vault as it is before the edit (a snapshot taken by the
// caller, who usually picked the edit from it) and as it is after it on return.
// `where` is called only when something failed, to describe the steps so far.
void CheckedEdit(const Rig& rig, const PanelEdit& edit, std::vector<PropertySnapshot>& properties,
                 CategoryReport& report, const std::function<std::string()>& where,
                 FindingLog* findings);

}  // namespace mpeg2settings::validate
