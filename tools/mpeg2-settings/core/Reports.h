// What each session command finds out, as typed results, and the one JSON object of
// each: the command line prints the JSON under --json and its own text otherwise;
// the panel hands the same JSON to the page, so the two cannot drift apart.
//
// Setting an edit, for example:
//   1. SettingsBefore before = CaptureSettings(host);
//   2. EditResult done = ApplyEdit(host, edit);      (Edit.h)
//   3. EditReport report = ReportEdit(host, before, done, strict);
//   4. EditJson(report), or text from report.changed and report.recordChanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Edit.h"
#include "Output.h"
#include "PluginHost.h"

namespace mpeg2settings {

// show --json: {"schema", "properties"}, each property with all describe knows.
OrderedJson ShowJson(PluginHost& host);

// describe --json: {"schema", "property"}, the property `id` with all show gives it.
// `id` is one of the session's properties (ResolveKey gives only those).
OrderedJson DescribeJson(PluginHost& host, uint32_t id);

// record --json: {"size", "passCount", "flag", "bytes", "fields"}.
OrderedJson RecordJson(const EncoderSettings& settings);

// One aspect of a property that an edit moved: "value", "choices", "range" or
// "applies", before and after, as text and as JSON.
struct AspectChange {
  std::string_view aspect;
  std::string before;
  std::string after;
  OrderedJson beforeJson;
  OrderedJson afterJson;
};

struct PropertyChange {
  PropertySnapshot after;
  std::vector<AspectChange> aspects;
};

// A named field of the record that moved, as DescribeField and FieldJson give it.
struct FieldChange {
  std::string_view field;
  std::string before;
  std::string after;
  OrderedJson beforeJson;
  OrderedJson afterJson;
};

// The properties and the record before an edit, to compare with after it.
struct SettingsBefore {
  std::vector<PropertySnapshot> properties;
  MPEG2VideoSettings record{};
};
SettingsBefore CaptureSettings(PluginHost& host);

struct EditReport {
  EditResult done;
  std::string edited;                  // "TV Standard [32] = PAL (1)"
  std::optional<std::string> warning;  // what happened to an edit without effect
  std::vector<PropertyChange> changed;
  std::vector<FieldChange> recordChanged;
  // The values of properties the edit did not name that it moved, in one line:
  // "Frame Rate 23.976 fps: Pulldown became 2:3"; empty when it moved none.
  std::string sideEffects;
};

// What the applied edit `done` moved since `before`. Throws a no-effect error under
// `strict` when the edit had none.
EditReport ReportEdit(PluginHost& host, const SettingsBefore& before, const EditResult& done,
                      bool strict);
// {"id", "value", "result", "changed", "recordChanged", "warning", "sideEffects"
// (the line, or null)}; set --json prints
// {"edits": [one per edit]}.
OrderedJson EditJson(const EditReport& report);

// What the plug-in reports for an edit made on a copy in the scratch kind.
struct PreviewChange {
  PropertySnapshot property;
  uint32_t changeKind = 0;
  std::string change;  // "refreshed", "enabled", "disabled"
};

struct PreviewReport {
  uint32_t id = 0;
  PropertySnapshot own;
  PropertyValue value;
  uint32_t result = 0;
  std::vector<PreviewChange> modified;
  bool recordUnchanged = true;
};

// Asks the plug-in what the edit would change, without applying it. Throws an input
// error for a bad key or value and a plug-in failure when the copy cannot be made.
PreviewReport PreviewEdit(PluginHost& host, const Edit& edit);
// A plug-in failure when the preview broke the plug-in's promise (its callback
// failed, or it changed the record); nothing otherwise.
void CheckPreview(const PreviewReport& report);
// {"id", "value", "result", "modified", "recordUnchanged"}.
OrderedJson PreviewJson(const PreviewReport& report);

}  // namespace mpeg2settings
