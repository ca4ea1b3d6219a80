#include "PanelModel.h"

#include <iostream>

#include "Delivery.h"
#include "Edit.h"
#include "Effect.h"
#include "Preset.h"
#include "Record.h"
#include "Reports.h"
#include "Targets.h"
#include "ToolError.h"
#include "Values.h"

namespace mpeg2settings::panel {

namespace {

// The identifiers whose JSON differs between two property lists, in the later order.
OrderedJson MovedProperties(const OrderedJson& before, const OrderedJson& after) {
  auto moved = OrderedJson::array();
  for (const auto& p : after) {
    const OrderedJson* old = nullptr;
    for (const auto& q : before) {
      if (q["id"] == p["id"]) old = &q;
    }
    if (old == nullptr || *old != p) moved.push_back(p["id"]);
  }
  return moved;
}

OrderedJson MovedFields(const OrderedJson& before, const OrderedJson& after) {
  auto moved = OrderedJson::array();
  for (const auto& [name, value] : after.items()) {
    if (!before.contains(name) || before[name] != value) moved.push_back(name);
  }
  return moved;
}

}  // namespace

Model::Model(PluginHost& host) : mHost(host), mLast(nullptr) {}

OrderedJson Model::Properties() const { return ShowJson(mHost)["properties"]; }

OrderedJson Model::RecordFields() const { return RecordJson(mHost.Settings())["fields"]; }

Model::Saved Model::Save() const {
  return {mpeg2settings::PresetText(mHost.Properties()), RecordHex(mHost.Settings().record)};
}

// A preset import sets every property the plug-in keeps; the record it leaves is
// checked against the one saved, so an undo never lands on a near miss.
void Model::Restore(const Saved& saved) {
  mHost.ImportPreset("undo", ParsePreset("undo", saved.preset));
  if (RecordHex(mHost.Settings().record) != saved.recordHex) {
    throw PluginFailure("re-importing the saved settings did not give back the same record");
  }
}

void Model::Changed(OrderedJson last) {
  mLast = std::move(last);
  ++mVersion;
}

OrderedJson Model::State(const std::string& tab, const std::string& target) {
  std::lock_guard lock(mLock);
  OrderedJson j;
  j["version"] = mVersion;
  j["properties"] = Properties();
  j["record"] = RecordJson(mHost.Settings());
  const Saved now = Save();
  j["canUndo"] = mHistory.CanUndo(tab, now);
  j["canRedo"] = mHistory.CanRedo(tab, now);
  j["undoSteps"] = kUndoSteps;
  j["last"] = mLast;
  if (!target.empty()) {
    j["delivery"] =
        DeliveryStandingJson(StandingAgainstDelivery(mHost.Settings().record, target), target);
  }
  return j;
}

uint64_t Model::Version() {
  std::lock_guard lock(mLock);
  return mVersion;
}

OrderedJson Model::Edit(const std::string& key, const std::string& value, const Saved& before) {
  try {
    const mpeg2settings::Edit parsed = ParseEdit(key + "=" + value, "set");
    const SettingsBefore settings = CaptureSettings(mHost);
    const EditResult done = ApplyEdit(mHost, parsed);
    // The server's log carries what set --json would warn of.
    if (!done.note.empty()) std::cerr << WarningText({"read-as", done.note}, true) << "\n";
    const EditReport report = ReportEdit(mHost, settings, done, false);
    if (report.warning) std::cerr << WarningText({"no-effect", *report.warning}, true) << "\n";
    return EditJson(report);
  } catch (...) {
    // A refused edit leaves nothing behind, even if the setter stored part of it.
    if (Save().recordHex != before.recordHex || Save().preset != before.preset) Restore(before);
    throw;
  }
}

OrderedJson Model::Set(const std::string& key, const std::string& value, const std::string& tab) {
  std::lock_guard lock(mLock);
  const Saved before = Save();
  const auto beforeProps = Properties();
  OrderedJson edit = Edit(key, value, before);
  mHistory.Record(tab, before, Save());
  // The edit's report names the record fields it moved.
  auto fields = OrderedJson::array();
  for (const auto& f : edit["recordChanged"]) fields.push_back(f["field"]);
  Changed({{"kind", "edit"},
           {"tab", tab},
           {"edit", edit},
           {"moved", MovedProperties(beforeProps, Properties())},
           {"recordChanged", fields}});
  return edit;
}

OrderedJson Model::Preview(const std::string& key, const std::string& value) {
  std::lock_guard lock(mLock);
  const Saved before = Save();
  OrderedJson edit = Edit(key, value, before);
  Restore(before);
  return edit;
}

OrderedJson Model::Reset(const std::string& tab) {
  std::lock_guard lock(mLock);
  const std::string defaults = mpeg2settings::PresetText(mHost.FreshProperties());
  return ImportEntries("defaults", ParsePreset("defaults", defaults), tab,
                       {{"kind", "reset"}, {"tab", tab}});
}

EncoderSettings Model::Settings() {
  std::lock_guard lock(mLock);
  return mHost.Settings();
}

std::string Model::PresetText(std::string_view name, std::string_view description) {
  std::lock_guard lock(mLock);
  return mpeg2settings::PresetText(mHost.Properties(), name, description);
}

OrderedJson Model::Import(const std::string& text, const std::string& tab) {
  std::lock_guard lock(mLock);
  // Refused before anything moves.
  return ImportEntries("preset", ParsePreset("preset", text), tab,
                       {{"kind", "import"}, {"tab", tab}});
}

Target PageTarget(const std::string& name) {
  if (auto t = TargetNamed(name)) return *std::move(t);
  throw InputError("the target " + name + " is not one this tool knows; pick one from the list");
}

OrderedJson Model::ImportTarget(const std::string& name, const std::string& tab) {
  const Target target = PageTarget(name);
  const PresetFile file = ReadPresetFile(target.path);
  std::lock_guard lock(mLock);
  return ImportEntries(
      target.path, file.entries, tab,
      {{"kind", "import"}, {"tab", tab}, {"target", target.name}, {"title", target.title}});
}

OrderedJson Model::ImportEntries(const std::string& path, const std::vector<PresetEntry>& entries,
                                 const std::string& tab, OrderedJson last) {
  const Saved before = Save();
  const auto beforeProps = Properties();
  const auto beforeFields = RecordFields();
  try {
    mHost.ImportPreset(path, entries);
  } catch (...) {
    Restore(before);
    throw;
  }
  mHistory.Record(tab, before, Save());
  last["moved"] = MovedProperties(beforeProps, Properties());
  last["recordChanged"] = MovedFields(beforeFields, RecordFields());
  // What the tool warns of on load, for the page to show beside each property.
  auto notKept = OrderedJson::array();
  for (const auto& v : PresetValuesNotKept(mHost, entries)) {
    notKept.push_back({{"id", v.id}, {"name", v.name}, {"detail", v.detail}});
  }
  last["notKept"] = std::move(notKept);
  Changed(std::move(last));
  return mLast;
}

namespace {

void Refuse(History::Refusal why, std::string_view what) {
  if (why == History::Refusal::kChangedElsewhere) {
    throw InputError(std::string(what) +
                     ": another tab has changed the settings since; that tab's changes must be "
                     "undone first");
  }
}

}  // namespace

bool Model::Undo(const std::string& tab) {
  std::lock_guard lock(mLock);
  const History::Step step = mHistory.Undo(tab, Save());
  if (!step.target) {
    Refuse(step.why, "undo");
    return false;
  }
  const auto beforeProps = Properties();
  const auto beforeFields = RecordFields();
  Restore(*step.target);
  mHistory.UndoDone(tab);
  Changed({{"kind", "undo"},
           {"tab", tab},
           {"moved", MovedProperties(beforeProps, Properties())},
           {"recordChanged", MovedFields(beforeFields, RecordFields())}});
  return true;
}

bool Model::Redo(const std::string& tab) {
  std::lock_guard lock(mLock);
  const History::Step step = mHistory.Redo(tab, Save());
  if (!step.target) {
    Refuse(step.why, "redo");
    return false;
  }
  const auto beforeProps = Properties();
  const auto beforeFields = RecordFields();
  Restore(*step.target);
  mHistory.RedoDone(tab);
  Changed({{"kind", "redo"},
           {"tab", tab},
           {"moved", MovedProperties(beforeProps, Properties())},
           {"recordChanged", MovedFields(beforeFields, RecordFields())}});
  return true;
}

}  // namespace mpeg2settings::panel
