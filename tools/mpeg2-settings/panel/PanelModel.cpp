#include "PanelModel.h"

#include <sstream>

#include "Commands.h"
#include "Effect.h"
#include "Preset.h"
#include "Targets.h"
#include "ToolError.h"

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

OrderedJson Model::Run(std::string_view command, std::vector<std::string> operands) const {
  const CommandRow* row = FindCommand(command);
  if (row == nullptr || row->run == nullptr) {
    throw PluginFailure("the tool has no " + std::string(command) + " command in a session");
  }
  std::ostringstream out;
  Session session{mHost, out, true, false};
  CommandArgs args;
  args.operands = std::move(operands);
  row->run(session, args);
  return OrderedJson::parse(out.str());
}

Model::Saved Model::Save() const {
  return {mpeg2settings::PresetText(mHost.Properties()), Run("record", {})["bytes"]};
}

// A preset import sets every property the plug-in keeps; the record it leaves is
// checked against the one saved, so an undo never lands on a near miss.
void Model::Restore(const Saved& saved) {
  mHost.ImportPreset("undo", ParsePreset("undo", saved.preset));
  if (Run("record", {})["bytes"] != saved.recordHex) {
    throw PluginFailure("re-importing the saved settings did not give back the same record");
  }
}

void Model::Changed(OrderedJson last) {
  mLast = std::move(last);
  ++mVersion;
}

OrderedJson Model::State() {
  std::lock_guard lock(mLock);
  OrderedJson j;
  j["version"] = mVersion;
  j["properties"] = Run("show", {})["properties"];
  j["record"] = Run("record", {});
  j["canUndo"] = !mUndo.empty();
  j["canRedo"] = !mRedo.empty();
  j["last"] = mLast;
  return j;
}

uint64_t Model::Version() {
  std::lock_guard lock(mLock);
  return mVersion;
}

OrderedJson Model::Set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mLock);
  const Saved before = Save();
  const auto beforeProps = Run("show", {})["properties"];
  OrderedJson result;
  try {
    result = Run("set", {key + "=" + value});
  } catch (...) {
    // A refused edit leaves nothing behind, even if the setter stored part of it.
    if (Save().recordHex != before.recordHex || Save().preset != before.preset) Restore(before);
    throw;
  }
  mUndo.push_back(before);
  mRedo.clear();
  const OrderedJson& edit = result["edits"][0];
  // The set command names the record fields the edit moved.
  auto fields = OrderedJson::array();
  for (const auto& f : edit["recordChanged"]) fields.push_back(f["field"]);
  Changed({{"kind", "edit"},
           {"edit", edit},
           {"moved", MovedProperties(beforeProps, Run("show", {})["properties"])},
           {"recordChanged", fields}});
  return edit;
}

OrderedJson Model::Preview(const std::string& key, const std::string& value) {
  std::lock_guard lock(mLock);
  return Run("preview", {key + "=" + value});
}

EncoderSettings Model::Settings() {
  std::lock_guard lock(mLock);
  return mHost.Settings();
}

std::string Model::PresetText() {
  std::lock_guard lock(mLock);
  return mpeg2settings::PresetText(mHost.Properties());
}

OrderedJson Model::Import(const std::string& text) {
  std::lock_guard lock(mLock);
  // Refused before anything moves.
  return ImportEntries("preset", ParsePreset("preset", text), {{"kind", "import"}});
}

OrderedJson Model::ImportTarget(const std::string& name) {
  const Target target = FindTarget(name);
  const PresetFile file = ReadPresetFile(target.path);
  std::lock_guard lock(mLock);
  return ImportEntries(target.path, file.entries,
                       {{"kind", "import"}, {"target", target.name}, {"title", target.title}});
}

OrderedJson Model::ImportEntries(const std::string& path, const std::vector<PresetEntry>& entries,
                                 OrderedJson last) {
  const Saved before = Save();
  const auto beforeProps = Run("show", {})["properties"];
  const auto beforeFields = Run("record", {})["fields"];
  try {
    mHost.ImportPreset(path, entries);
  } catch (...) {
    Restore(before);
    throw;
  }
  mUndo.push_back(before);
  mRedo.clear();
  last["moved"] = MovedProperties(beforeProps, Run("show", {})["properties"]);
  last["recordChanged"] = MovedFields(beforeFields, Run("record", {})["fields"]);
  // What the tool warns of on load, for the page to show beside each property.
  auto notKept = OrderedJson::array();
  for (const auto& v : PresetValuesNotKept(mHost, entries)) {
    notKept.push_back({{"id", v.id}, {"name", v.name}, {"detail", v.detail}});
  }
  last["notKept"] = std::move(notKept);
  Changed(std::move(last));
  return mLast;
}

bool Model::Undo() {
  std::lock_guard lock(mLock);
  if (mUndo.empty()) return false;
  const auto beforeProps = Run("show", {})["properties"];
  const auto beforeFields = Run("record", {})["fields"];
  mRedo.push_back(Save());
  Restore(mUndo.back());
  mUndo.pop_back();
  Changed({{"kind", "undo"},
           {"moved", MovedProperties(beforeProps, Run("show", {})["properties"])},
           {"recordChanged", MovedFields(beforeFields, Run("record", {})["fields"])}});
  return true;
}

bool Model::Redo() {
  std::lock_guard lock(mLock);
  if (mRedo.empty()) return false;
  const auto beforeProps = Run("show", {})["properties"];
  const auto beforeFields = Run("record", {})["fields"];
  mUndo.push_back(Save());
  Restore(mRedo.back());
  mRedo.pop_back();
  Changed({{"kind", "redo"},
           {"moved", MovedProperties(beforeProps, Run("show", {})["properties"])},
           {"recordChanged", MovedFields(beforeFields, Run("record", {})["fields"])}});
  return true;
}

}  // namespace mpeg2settings::panel
