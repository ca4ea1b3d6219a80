#include "Commands.h"

#include <cstring>
#include <iostream>

#include "Describe.h"
#include "Effect.h"
#include "Files.h"
#include "Model.h"
#include "Output.h"
#include "Preset.h"
#include "Record.h"
#include "Text.h"
#include "ToolError.h"
#include "host/Properties.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"
#include "validate/Validate.h"

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
#include "mpeg2export/Export.h"
#endif
#if defined(MPEG2_SETTINGS_WITH_PANEL)
#include "panel/Panel.h"
#endif

namespace mpeg2settings {

namespace {

using ostrahost::Ref;

Quorvel::IVProperty* FindOwnProperty(PluginHost& host, uint32_t id) {
  Quorvel::IVProperty* p = nullptr;
  if (host.Vault()->FindByID(id, &p) != 0 || p == nullptr) {
    throw PluginFailure("property " + std::to_string(id) + " vanished from the plug-in's vault");
  }
  return p;
}

bool SameRecord(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct FieldChange {
  std::string_view field;
  std::string before;
  std::string after;
  OrderedJson beforeJson;
  OrderedJson afterJson;
};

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

std::string EditedValueText(const std::vector<PropertySnapshot>& props, const EditResult& edit) {
  const PropertySnapshot* p = FindSnapshot(props, edit.id);
  return p == nullptr ? PropertyLabel(edit.id, {})
                      : ShownName(*p) + " = " + FormatValue(*p, edit.value);
}

// ---- show ---------------------------------------------------------------------

void RunShow(Session& s, const CommandArgs&) {
  const auto props = s.host.Properties();
  if (s.json) {
    auto list = OrderedJson::array();
    for (const auto& p : props) list.push_back(DescribedJson(p, props, s.host.FreshProperties()));
    s.out << JsonText(OrderedJson{{"schema", kShowSchemaVersion}, {"properties", list}}) << "\n";
    return;
  }
  PrintTree(s.out, props, s.verbose);
}

// ---- record -------------------------------------------------------------------

void RunRecord(Session& s, const CommandArgs& args) {
  const EncoderSettings settings = s.host.Settings();
  if (const auto out = args.options.find("--out"); out != args.options.end()) {
    OutputFile file(out->second, args.Has("--force"));
    file.Write(
        std::string_view(reinterpret_cast<const char*>(&settings.record), kMPEG2VideoSettingsSize));
    file.Commit();
    // The raw bytes are all that standard output carries then.
    if (file.IsStandardOutput()) return;
  }
  if (s.json) {
    OrderedJson fields;
    for (const auto& row : RecordFields())
      fields[std::string(row.name)] = FieldJson(row, settings.record);
    OrderedJson j;
    j["size"] = kMPEG2VideoSettingsSize;
    j["passCount"] = settings.passCount;
    j["flag"] = settings.flag;
    j["bytes"] = RecordHex(settings.record);
    j["fields"] = fields;
    s.out << JsonText(j) << "\n";
    return;
  }
  s.out << "size 877 bytes, passCount " << settings.passCount << ", flag "
        << static_cast<int>(settings.flag) << "\n";
  for (const auto& row : RecordFields()) {
    s.out << "  " << row.name << std::string(row.name.size() < 24 ? 24 - row.name.size() : 1, ' ')
          << DescribeField(row, settings.record) << "\n";
  }
}

// ---- set ----------------------------------------------------------------------

void RunSet(Session& s, const CommandArgs& args) {
  auto edits = OrderedJson::array();
  for (const auto& operand : args.operands) {
    const Edit edit = ParseEdit(operand, "set");
    const auto beforeProps = s.host.Properties();
    const auto beforeRecord = s.host.Settings().record;
    const EditResult done = ApplyEdit(s.host, edit);
    const auto warning = CheckEffect(s.host, done, {s.strict, s.json}, std::cerr);
    const auto afterProps = s.host.Properties();
    const auto afterRecord = s.host.Settings().record;

    auto changed = OrderedJson::array();
    if (!s.json) {
      s.out << EditedValueText(afterProps, done) << "  result " << ResultText(done.result) << "\n";
    }
    for (const auto& after : afterProps) {
      const PropertySnapshot* before = FindSnapshot(beforeProps, after.id);
      if (before == nullptr) continue;
      OrderedJson item{{"id", after.id}, {"name", after.name}};
      std::string line;
      for (const auto& aspect : kAspects) {
        if (aspect.same(*before, after)) continue;
        item[std::string(aspect.name)] = {{"before", aspect.json(*before)},
                                          {"after", aspect.json(after)}};
        line += (line.empty() ? "" : "; ") + std::string(aspect.name) + " " + aspect.text(*before) +
                " -> " + aspect.text(after);
      }
      if (line.empty()) continue;
      changed.push_back(item);
      if (!s.json) s.out << "  " << ShownName(after) << ": " << line << "\n";
    }
    auto fields = OrderedJson::array();
    for (const auto& c : RecordChanges(beforeRecord, afterRecord)) {
      fields.push_back({{"field", c.field}, {"before", c.beforeJson}, {"after", c.afterJson}});
      if (!s.json) s.out << "  record " << c.field << ": " << c.before << " -> " << c.after << "\n";
    }
    edits.push_back({{"id", done.id},
                     {"value", ValueJson(done.value)},
                     {"result", ResultText(done.result)},
                     {"changed", changed},
                     {"recordChanged", fields},
                     {"warning", warning ? OrderedJson(*warning) : OrderedJson(nullptr)}});
  }
  if (s.json) s.out << JsonText(OrderedJson{{"edits", edits}}) << "\n";
}

// ---- preview ------------------------------------------------------------------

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

void RunPreview(Session& s, const CommandArgs& args) {
  const Edit edit = ParseEdit(args.operands.front(), "preview");
  const auto props = s.host.Properties();
  const uint32_t id = ResolveKey(edit.key, props, s.host.EnglishNames());
  const PropertySnapshot& own = *FindSnapshot(props, id);
  const PropertyValue value = ParseValue(own, edit.value);

  const Ref<Quorvel::IVProperty> original(FindOwnProperty(s.host, id));
  Quorvel::IVProperty* copy = original.get();
  const auto cloned = original->Clone(&copy);
  const Ref<Quorvel::IVProperty> clone(copy != original.get() ? copy : nullptr);
  if (cloned != 0 || !clone) {
    throw PluginFailure(PropertyLabel(id, own.name) + ": Clone failed with result " +
                        ResultText(cloned));
  }
  if (const auto r = StoreValue(clone.get(), value, false); r != 0) {
    throw PluginFailure(PropertyLabel(id, own.name) + ": the copy refused value " + edit.value +
                        " with result " + ResultText(r));
  }
  const Ref<ostrahost::CollectingSink> sink(ostrahost::CollectingSink::Create());

  const auto before = s.host.Settings().record;
  const uint32_t result = s.host.Registry()->NotifyPropertyChanged(
      original.get(), clone.get(), sink.get(), Quorvel::kVChangeScratch);
  const auto after = s.host.Settings().record;
  const bool unchanged = SameRecord(before, after);

  auto modified = OrderedJson::array();
  if (!s.json) {
    s.out << "preview " << ShownName(own) << " = " << FormatValue(own, value) << "  result "
          << ResultText(result) << "\n";
  }
  for (size_t i = 0; i < sink->ReportCount(); ++i) {
    const auto& report = sink->ReportAt(i);
    const PropertySnapshot p = Snapshot(report.modified);
    modified.push_back({{"id", p.id},
                        {"change", ChangeName(report.changeKind)},
                        {"changeKind", report.changeKind},
                        {"value", ValueJson(p.value)}});
    if (!s.json) {
      s.out << "  " << ShownName(p) << ": " << ChangeName(report.changeKind) << ", "
            << FormatValue(p) << "\n";
    }
  }
  if (s.json) {
    OrderedJson j;
    j["id"] = id;
    j["value"] = ValueJson(value);
    j["result"] = ResultText(result);
    j["modified"] = modified;
    j["recordUnchanged"] = unchanged;
    s.out << JsonText(j) << "\n";
  } else {
    s.out << (unchanged ? "record unchanged\n" : "record CHANGED\n");
  }
  if (result != 0) {
    throw PluginFailure("preview " + PropertyLabel(id, own.name) +
                        ": the plug-in's change callback returned " + ResultText(result));
  }
  if (!unchanged) {
    throw PluginFailure("preview " + PropertyLabel(id, own.name) +
                        ": the plug-in changed the record while only asked what would change");
  }
}

// ---- save ---------------------------------------------------------------------

void RunSave(Session& s, const CommandArgs& args) {
  const std::string& path = args.operands.front();
  OutputFile file(path, args.Has("--force"));
  file.Write(PresetText(s.host.Properties()));
  file.Commit();
  if (file.IsStandardOutput()) return;  // the preset is the output
  if (s.json) {
    s.out << JsonText(OrderedJson{{"saved", path}}) << "\n";
  } else {
    s.out << "saved " << path << "\n";
  }
}

// ---- export -------------------------------------------------------------------

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
void RunExport(Session& s, const CommandArgs& args) {
  const EncoderSettings settings = s.host.Settings();
  mpeg2export::ExportRequest request;
  request.outputPath = args.operands.front();
  request.passCount = settings.passCount;
  if (const auto frames = args.options.find("--frames"); frames != args.options.end()) {
    uint64_t n = 0;
    if (!ParseUnsigned(frames->second, &n) || n > 1000000) {
      throw InputError("export: --frames " + frames->second +
                       " is not a frame count (expected 0 to 1000000; 0 is two seconds)");
    }
    request.frames = static_cast<int>(n);
  }
  std::string error;
  if (mpeg2export::CheckOutputName(request.outputPath, &error) != mpeg2export::kExportDone) {
    throw InputError("export " + error);
  }
  OutputFile file(request.outputPath, args.Has("--force"));
  if (args.Has("--verify") && !file.IsRegularFile()) {
    throw InputError("export " + request.outputPath +
                     ": --verify reads the stream back, which needs a regular file");
  }
  request.outputDescriptor = file.Descriptor();
  // With the stream on standard output, what the export says goes to standard error.
  std::ostream& log = file.IsStandardOutput() ? std::cerr : s.out;
  const int result = mpeg2export::ExportStream(settings.record, request, log, &error);
  if (result == mpeg2export::kExportBadRequest) throw InputError("export " + error);
  if (result != mpeg2export::kExportDone) {
    throw PluginFailure("export " + request.outputPath + ": " + error);
  }
  file.Commit();
  if (args.Has("--verify") &&
      mpeg2export::VerifyStream(settings.record, request.outputPath, s.out, &error) != 0) {
    throw PluginFailure("export " + request.outputPath + ": verification failed: " + error);
  }
}

constexpr CommandOption kExportOptions[] = {
    {"--frames", "N", "number of frames to encode (default: two seconds' worth)"},
    {"--verify", "", "check the stream carries the record and conforms to its level"},
    {"--force", "", "replace a read-only OUT, or write into a read-only folder"},
};
#endif

constexpr CommandOption kRecordOptions[] = {
    {"--out", "FILE", "also write the raw 877 bytes to FILE (- for standard output alone)"},
    {"--force", "", "replace a read-only FILE, or write into a read-only folder"},
};

constexpr CommandOption kSaveOptions[] = {
    {"--force", "", "replace a read-only FILE, or write into a read-only folder"},
};

constexpr CommandRow kCommands[] = {
    {"show", "", 0, 0, {}, "the property tree with values, choices, ranges (the default)", RunShow},
    {"record", "", 0, 0, kRecordOptions, "every named field of the settings record", RunRecord},
    {"set",
     "KEY=VALUE...",
     1,
     SIZE_MAX,
     {},
     "apply edits in order and print what each changed",
     RunSet},
    {"preview",
     "KEY=VALUE",
     1,
     1,
     {},
     "what one edit would change, without applying it",
     RunPreview},
    {"save", "FILE", 1, 1, kSaveOptions,
     "write every property as a preset file (- for standard output)", RunSave},
    {"describe",
     "KEY",
     1,
     1,
     {},
     "everything about one property: value, default, range, unit, when it applies and why",
     RunDescribe},
    {"validate", "", 0, 0, validate::kValidateOptions,
     "load and hammer the plug-in, check its guarantees, print one line per category",
     validate::RunValidateInSession},
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
    {"export", "OUT", 1, 1, kExportOptions, "encode a test stream from the record (.m2v or .mpg)",
     RunExport},
#endif
#if defined(MPEG2_SETTINGS_WITH_PANEL)
    {.name = "panel",
     .operands = "",
     .minOperands = 0,
     .maxOperands = 0,
     .options = panel::kPanelOptions,
     .summary = "serve the settings panel to a browser on this machine until interrupted",
     .run = panel::RunPanel},
#endif
};

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

const CommandRow* FindCommand(std::string_view name) {
  for (const auto& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string CommandNameList() {
  std::string list;
  for (const auto& c : kCommands) list += (list.empty() ? "" : ", ") + std::string(c.name);
  return list;
}

EditResult ApplyEdit(PluginHost& host, const Edit& edit) {
  const auto props = host.Properties();
  EditResult done;
  done.id = ResolveKey(edit.key, props, host.EnglishNames());
  const PropertySnapshot& own = *FindSnapshot(props, done.id);
  done.value = ParseValue(own, edit.value);
  const Ref<Quorvel::IVProperty> property(FindOwnProperty(host, done.id));
  done.result = StoreValue(property.get(), done.value, true);
  if (done.result != 0) {
    throw PluginFailure(PropertyLabel(done.id, own.name) + ": setting " + edit.value +
                        " failed with result " + ResultText(done.result));
  }
  return done;
}

}  // namespace mpeg2settings
