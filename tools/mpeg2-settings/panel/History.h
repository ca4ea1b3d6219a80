// Undo and redo for each tab of the panel's page, bounded. Each tab takes back only
// its own changes: a step is undone only while the settings are still what that
// step left, so an undo never also takes back another tab's later edit (that tab
// must undo first). A tab is named by the page (X-Panel-Tab); requests without one
// share the unnamed tab.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace mpeg2settings::panel {

// The settings at one moment: what a preset import gives back, and the record it
// must give.
struct Snapshot {
  std::string preset;
  std::string recordHex;
  bool operator==(const Snapshot&) const = default;
};

inline constexpr size_t kUndoSteps = 100;  // per tab; the oldest step goes first
inline constexpr size_t kUndoTabs = 8;     // the tab unheard of longest loses its steps

class History {
 public:
  // A change by `tab` from `before` to `after`; clears the tab's redo.
  void Record(const std::string& tab, Snapshot before, Snapshot after);

  enum class Refusal { kNothing, kChangedElsewhere };
  // What undo or redo of `tab` restores, given the settings now; the step moves to
  // the other list once the caller calls Done with the same direction.
  struct Step {
    std::optional<Snapshot> target;  // empty: refused for `why`
    Refusal why = Refusal::kNothing;
  };
  Step Undo(const std::string& tab, const Snapshot& now);
  Step Redo(const std::string& tab, const Snapshot& now);
  void UndoDone(const std::string& tab);
  void RedoDone(const std::string& tab);

  bool CanUndo(const std::string& tab, const Snapshot& now) const;
  bool CanRedo(const std::string& tab, const Snapshot& now) const;

 private:
  struct Change {
    Snapshot before, after;
  };
  struct Tab {
    std::string name;
    std::vector<Change> undo, redo;
  };
  Tab& Find(const std::string& name);
  const Tab* Peek(const std::string& name) const;

  std::list<Tab> mTabs;  // the most recently heard first
};

}  // namespace mpeg2settings::panel
