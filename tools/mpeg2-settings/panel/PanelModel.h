// What the panel's page sees and does, built from the core's results: the page gets
// the same JSON that show, record and set print under --json (Reports.h builds it
// for both), and a preview gets set's. One lock serializes every call into the
// plug-in.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "History.h"
#include "Output.h"
#include "PluginHost.h"
#include "Preset.h"
#include "Targets.h"

namespace mpeg2settings::panel {

// The target `name` picked on the page; an input error in the page's own words (the
// page offers the list, and its user never typed an option) when there is none.
Target PageTarget(const std::string& name);

class Model {
 public:
  explicit Model(PluginHost& host);

  // Every change is made for a tab of the page (see History.h), "" for none.
  // {"version", "properties", "record", "canUndo", "canRedo" (for `tab`), "undoSteps",
  //  "last" (with "tab", the tab that made it)}; with a `target` ("dvd-pal-4x3") also
  //  "delivery": how the settings stand against its delivery's own limits,
  //  {"target", "name", "broken": [{"name", "detail"}]}, null when it has none.
  OrderedJson State(const std::string& tab = {}, const std::string& target = {});
  // Grows by one with every change of the settings, so other tabs know to reload.
  uint64_t Version();

  // A user edit (the set command's JSON for it); `key` and `value` as set takes them.
  OrderedJson Set(const std::string& key, const std::string& value, const std::string& tab = {});
  // What Set would answer for the edit, found by making it and putting everything
  // back under the lock, so that no other request sees it and nothing is recorded
  // for undo. The plug-in's own scratch preview reports refreshed values only, not
  // the ranges, choices and greying an edit moves, so it cannot say all of this.
  OrderedJson Preview(const std::string& key, const std::string& value);
  // Every property back to its default, as one change that undo takes back.
  OrderedJson Reset(const std::string& tab = {});
  // The record and pass count the export encodes from.
  EncoderSettings Settings();
  // The current settings as preset text, and a preset's text imported.
  std::string PresetText(std::string_view name = {}, std::string_view description = {});
  OrderedJson Import(const std::string& text, const std::string& tab = {});
  // A named target (see Targets.h) imported as --target NAME does; undone like any
  // import. Throws PageTarget's input error when there is no such one.
  OrderedJson ImportTarget(const std::string& name, const std::string& tab = {});
  // Back to the state before the tab's last edit or import, and forward again. False
  // when there is nothing to undo or redo; an input error when another tab has
  // changed the settings since.
  bool Undo(const std::string& tab = {});
  bool Redo(const std::string& tab = {});

 private:
  using Saved = Snapshot;
  Saved Save() const;
  void Restore(const Saved& saved);
  // show --json's properties, and record --json's fields.
  OrderedJson Properties() const;
  OrderedJson RecordFields() const;
  void Changed(OrderedJson last);
  // The set command's answer for one edit; a refused edit leaves nothing behind.
  OrderedJson Edit(const std::string& key, const std::string& value, const Saved& before);
  OrderedJson ImportEntries(const std::string& path, const std::vector<PresetEntry>& entries,
                            const std::string& tab, OrderedJson last);

  PluginHost& mHost;
  std::mutex mLock;
  uint64_t mVersion = 1;
  History mHistory;
  OrderedJson mLast;  // what the last change moved: {"kind", "edit", "recordChanged"}
};

}  // namespace mpeg2settings::panel
