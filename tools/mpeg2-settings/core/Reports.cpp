#include "Reports.h"

#include <cstring>

#include "Effect.h"
#include "Model.h"
#include "Record.h"
#include "Text.h"
#include "ToolError.h"
#include "Values.h"
#include "host/Properties.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"

namespace mpeg2settings {

namespace {

using ostrahost::Ref;

// One aspect of a property that an edit can move, as one row.
struct Aspect {
  std::string_view name;
  bool (*same)(const PropertySnapshot& a, const PropertySnapshot& b);
  std::string (*text)(const PropertySnapshot& p);
  OrderedJson (*json)(const PropertySnapshot& p);
};

const Aspect kAspects[] = {
    {"value",
     [](const PropertySnapshot& a, const PropertySnapshot& b) { return a.value == b.value; },
     [](const PropertySnapshot& p) { return FormatValue(p); },
     [](const PropertySnapshot& p) { return ValueJson(p.value); }},
    {"choices", SameChoices, [](const PropertySnapshot& p) { return FormatChoices(p); },
     [](const PropertySnapshot& p) {
       auto j = PropertyJson(p);
       return j.contains("choices") ? j["choices"] : OrderedJson();
     }},
    {"range", SameRange, [](const PropertySnapshot& p) { return FormatRange(p); },
     [](const PropertySnapshot& p) {
       return OrderedJson{{"min", ValueJson(p.minimum)}, {"max", ValueJson(p.maximum)}};
     }},
    {"applies",
     [](const PropertySnapshot& a, const PropertySnapshot& b) { return a.flags == b.flags; },
     [](const PropertySnapshot& p) {
       return std::string(p.AppliesNow() ? "applies" : "does not apply") + " (flags " +
              std::to_string(p.flags) + ")";
     },
     [](const PropertySnapshot& p) { return OrderedJson(p.flags); }},
};

struct ChangeKindName {
  uint32_t kind;
  std::string_view name;
};
constexpr ChangeKindName kChangeKinds[] = {{Quorvel::kVModifiedRefreshed, "refreshed"},
                                           {Quorvel::kVModifiedEnabled, "enabled"},
                                           {Quorvel::kVModifiedDisabled, "disabled"}};

std::string ChangeName(uint32_t kind) {
  for (const auto& k : kChangeKinds) {
    if (k.kind == kind) return std::string(k.name);
  }
  return "kind " + std::to_string(kind);
}

bool SameRecord(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<FieldChange> RecordChanges(const MPEG2VideoSettings& before,
                                       const MPEG2VideoSettings& after) {
  std::vector<FieldChange> changes;
  for (const auto& row : RecordFields()) {
    OrderedJson b = FieldJson(row, before), a = FieldJson(row, after);
    if (b != a) {
      changes.push_back({row.name, DescribeField(row, before), DescribeField(row, after), b, a});
    }
  }
  return changes;
}

std::string EditedValueText(const std::vector<PropertySnapshot>& props, const EditResult& edit) {
  const PropertySnapshot* p = FindSnapshot(props, edit.id);
  return p == nullptr ? PropertyLabel(edit.id, {})
                      : ShownName(*p) + " = " + FormatValue(*p, edit.value);
}

}  // namespace

OrderedJson ShowJson(PluginHost& host) {
  const auto props = host.Properties();
  auto list = OrderedJson::array();
  for (const auto& p : props) list.push_back(DescribedJson(p, props, host.FreshProperties()));
  return OrderedJson{{"schema", kShowSchemaVersion}, {"properties", list}};
}

OrderedJson DescribeJson(PluginHost& host, uint32_t id) {
  const auto props = host.Properties();
  const PropertySnapshot* p = FindSnapshot(props, id);
  return OrderedJson{{"schema", kShowSchemaVersion},
                     {"property", p != nullptr ? DescribedJson(*p, props, host.FreshProperties())
                                               : OrderedJson()}};
}

OrderedJson RecordJson(const EncoderSettings& settings) {
  OrderedJson fields;
  for (const auto& row : RecordFields())
    fields[std::string(row.name)] = FieldJson(row, settings.record);
  OrderedJson j;
  j["size"] = kMPEG2VideoSettingsSize;
  j["passCount"] = settings.passCount;
  j["flag"] = settings.flag;
  j["bytes"] = RecordHex(settings.record);
  j["fields"] = fields;
  return j;
}

SettingsBefore CaptureSettings(PluginHost& host) {
  return {host.Properties(), host.Settings().record};
}

EditReport ReportEdit(PluginHost& host, const SettingsBefore& before, const EditResult& done,
                      bool strict) {
  EditReport report;
  report.done = done;
  report.warning = CheckEffect(host, done, strict);
  const auto afterProps = host.Properties();
  const auto afterRecord = host.Settings().record;
  report.edited = EditedValueText(afterProps, done);
  for (const auto& after : afterProps) {
    const PropertySnapshot* old = FindSnapshot(before.properties, after.id);
    if (old == nullptr) continue;
    PropertyChange change{after, {}};
    for (const auto& aspect : kAspects) {
      if (aspect.same(*old, after)) continue;
      change.aspects.push_back({aspect.name, aspect.text(*old), aspect.text(after),
                                aspect.json(*old), aspect.json(after)});
    }
    if (!change.aspects.empty()) report.changed.push_back(std::move(change));
  }
  report.recordChanged = RecordChanges(before.record, afterRecord);
  std::string moved;
  for (const auto& c : report.changed) {
    if (c.after.id == done.id || c.after.cls == PropertyClass::kGroup) continue;
    const PropertySnapshot* old = FindSnapshot(before.properties, c.after.id);
    if (old == nullptr || old->value == c.after.value) continue;
    moved += (moved.empty() ? "" : ", ") + NameInSentence(c.after.name) + " became " +
             ReadableValue(c.after, c.after.value);
  }
  if (!moved.empty()) {
    const PropertySnapshot* own = FindSnapshot(afterProps, done.id);
    report.sideEffects =
        (own != nullptr ? NameInSentence(own->name) + " " + ReadableValue(*own, done.value)
                        : PropertyLabel(done.id, {})) +
        ": " + moved;
  }
  return report;
}

OrderedJson EditJson(const EditReport& report) {
  auto changed = OrderedJson::array();
  for (const auto& c : report.changed) {
    OrderedJson item{{"id", c.after.id}, {"name", c.after.name}};
    for (const auto& a : c.aspects) {
      item[std::string(a.aspect)] = {{"before", a.beforeJson}, {"after", a.afterJson}};
    }
    changed.push_back(item);
  }
  auto fields = OrderedJson::array();
  for (const auto& c : report.recordChanged) {
    fields.push_back({{"field", c.field}, {"before", c.beforeJson}, {"after", c.afterJson}});
  }
  return {{"id", report.done.id},
          {"value", ValueJson(report.done.value)},
          {"result", ResultText(report.done.result)},
          {"changed", changed},
          {"recordChanged", fields},
          {"warning", report.warning ? OrderedJson(*report.warning) : OrderedJson(nullptr)},
          {"sideEffects",
           report.sideEffects.empty() ? OrderedJson(nullptr) : OrderedJson(report.sideEffects)}};
}

PreviewReport PreviewEdit(PluginHost& host, const Edit& edit) {
  PreviewReport report;
  const auto props = host.Properties();
  report.id = ResolveKey(edit.key, props, host.EnglishNames());
  report.own = *FindSnapshot(props, report.id);
  report.value = ParseValue(report.own, edit.value);
  const std::string label = PropertyLabel(report.id, report.own.name);

  const Ref<Quorvel::IVProperty> original(FindOwnProperty(host, report.id));
  Quorvel::IVProperty* copy = original.get();
  const auto cloned = original->Clone(&copy);
  const Ref<Quorvel::IVProperty> clone(copy != original.get() ? copy : nullptr);
  if (cloned != 0 || !clone) {
    throw PluginFailure(label + ": Clone failed with result " + ResultText(cloned));
  }
  if (const auto r = StoreValue(clone.get(), report.value, false); r != 0) {
    throw PluginFailure(label + ": the copy refused value " + edit.value + " with result " +
                        ResultText(r));
  }
  const Ref<ostrahost::CollectingSink> sink(ostrahost::CollectingSink::Create());

  const auto before = host.Settings().record;
  report.result = host.Registry()->NotifyPropertyChanged(original.get(), clone.get(), sink.get(),
                                                         Quorvel::kVChangeScratch);
  report.recordUnchanged = SameRecord(before, host.Settings().record);
  for (size_t i = 0; i < sink->ReportCount(); ++i) {
    const auto& r = sink->ReportAt(i);
    report.modified.push_back({Snapshot(r.modified), r.changeKind, ChangeName(r.changeKind)});
  }
  return report;
}

void CheckPreview(const PreviewReport& report) {
  const std::string label = PropertyLabel(report.id, report.own.name);
  if (report.result != 0) {
    throw PluginFailure("preview " + label + ": the plug-in's change callback returned " +
                        ResultText(report.result));
  }
  if (!report.recordUnchanged) {
    throw PluginFailure("preview " + label +
                        ": the plug-in changed the record while only asked what would change");
  }
}

OrderedJson PreviewJson(const PreviewReport& report) {
  auto modified = OrderedJson::array();
  for (const auto& m : report.modified) {
    modified.push_back({{"id", m.property.id},
                        {"change", m.change},
                        {"changeKind", m.changeKind},
                        {"value", ValueJson(m.property.value)}});
  }
  OrderedJson j;
  j["id"] = report.id;
  j["value"] = ValueJson(report.value);
  j["result"] = ResultText(report.result);
  j["modified"] = modified;
  j["recordUnchanged"] = report.recordUnchanged;
  return j;
}

}  // namespace mpeg2settings
