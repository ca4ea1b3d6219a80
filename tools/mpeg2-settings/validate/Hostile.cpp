// Hostile input: what no panel would send, through direct host calls. Misused entry
// points, out-of-range and NaN numbers, selections that are not offered, wrong
// classes, identifiers the plug-in does not create, null properties, every change
// kind, odd window strings. Nothing may crash or leak, the scratch and ignore
// kinds must change nothing, and the codec object must still work afterwards.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "EditCheck.h"
#include "Rig.h"
#include "Text.h"
#include "Validate.h"
#include "Values.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"

namespace mpeg2settings::validate {

namespace {

namespace ids = mpeg2codec;
using Quorvel::IVProperty;

constexpr uint64_t kHostileStream = 5;
constexpr uint32_t kMissingArgument = 0xc0080001;
constexpr uint32_t kMissingService = 0xc0080003;
constexpr uint32_t kIncompleteTable = 0xc00b0002;
constexpr int32_t kOddKinds[] = {0, -1, 4, 99, std::numeric_limits<int32_t>::min()};

bool SameRecord(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Misused entry points, one row each ----------------------------------------

// Returns what went wrong, or empty.
using Misuse = std::string (*)(const Module& module);

std::string Expected(uint32_t got, uint32_t want) {
  return got == want ? "" : "returned " + ResultText(got) + ", expected " + ResultText(want);
}

std::string FactoryNullOut(const Module& module) {
  const mpeg2session::HostServices host;
  return Expected(module.Create()(nullptr, host.Services(), host.Registry(),
                                  &mpeg2encoder::StandInEncoderFuncs()),
                  kMissingArgument);
}

std::string FactoryNullTable(const Module& module) {
  const mpeg2session::HostServices host;
  CMPEGVideoCodec* codec = nullptr;
  return Expected(module.Create()(&codec, host.Services(), host.Registry(), nullptr),
                  kMissingArgument);
}

std::string FactoryIncompleteTables(const Module& module) {
  const mpeg2session::HostServices host;
  constexpr size_t kEntries = sizeof(MPEG2EncoderFuncs) / sizeof(void*);
  for (size_t k = 0; k < kEntries; ++k) {
    MPEG2EncoderFuncs funcs = mpeg2encoder::StandInEncoderFuncs();
    std::memset(reinterpret_cast<unsigned char*>(&funcs) + k * sizeof(void*), 0, sizeof(void*));
    CMPEGVideoCodec* codec = nullptr;
    const std::string wrong = Expected(
        module.Create()(&codec, host.Services(), host.Registry(), &funcs), kIncompleteTable);
    if (!wrong.empty() || codec != nullptr) return "entry " + std::to_string(k) + " null: " + wrong;
  }
  return "";
}

std::string FactoryNullServices(const Module& module) {
  const mpeg2session::HostServices host;
  CMPEGVideoCodec* codec = nullptr;
  return Expected(
      module.Create()(&codec, nullptr, host.Registry(), &mpeg2encoder::StandInEncoderFuncs()),
      kMissingService);
}

std::string NullOutPointers(const Module& module) {
  Rig rig(module.Create());
  if (!rig.Ok()) return "setup failed";
  MPEG2VideoSettings record{};
  uint32_t passes = 0;
  uint8_t flag = 0;
  std::string wrong = Expected(rig.Codec()->GetProperties(nullptr), kMissingArgument);
  wrong += Expected(rig.Codec()->GetEncoderSettings(nullptr, &passes, &flag), kMissingArgument);
  wrong += Expected(rig.Codec()->GetEncoderSettings(&record, nullptr, &flag), kMissingArgument);
  wrong += Expected(rig.Codec()->GetEncoderSettings(&record, &passes, nullptr), kMissingArgument);
  return wrong;
}

std::string OddPresetVaults(const Module& module) {
  Rig rig(module.Create());
  if (!rig.Ok()) return "setup failed";
  auto* empty = new Quorvel::CVPropertyVault(nullptr);
  std::string wrong = Expected(rig.Codec()->SetupProperties(empty), 0);
  empty->Release();
  // Groups, an ID twice, and properties the vault cannot hand out are passed over.
  auto* odd = new Quorvel::CVPropertyVault(nullptr);
  for (uint32_t id : {ids::kGroupBasicVideo, ids::kPropTVStandard, ids::kPropTVStandard}) {
    IVProperty* p =
        id == ids::kGroupBasicVideo
            ? MakeProperty(id, PropertyClass::kGroup, {}, 0, u"")
            : MakeProperty(id, PropertyClass::kEnum, uint64_t{7}, Quorvel::kVDataTypeInt32, u"7");
    odd->Add(p);
    p->Release();
  }
  wrong += Expected(rig.Codec()->SetupProperties(odd), 0);
  odd->Release();
  return wrong;
}

struct MisuseRow {
  std::string_view name;
  Misuse run;
};

constexpr MisuseRow kMisuses[] = {
    {"factory without an out-pointer", FactoryNullOut},
    {"factory without an encoder table", FactoryNullTable},
    {"factory with each table entry missing", FactoryIncompleteTables},
    {"factory without a services manager", FactoryNullServices},
    {"null out-pointers", NullOutPointers},
    {"empty and odd preset vaults", OddPresetVaults},
};

// ---- Values no panel offers ----------------------------------------------------

constexpr double kInf = std::numeric_limits<double>::infinity();

const double kHostileFloats[] = {
    std::nan(""),          kInf,   -kInf, -1.0, 0.0, -0.0, 1e308, -1e308, 5e-324, 2147483648.0,
    9.2233720368547758e18, 0.0005, 1e-300};
const uint64_t kHostileIntegers[] = {
    0,          1,          127,        129,         12345,
    0x7fffffff, 0x80000000, 0xffffffff, 0x100000000, 0x8000000000000000ULL,
    UINT64_MAX};

// A property of class `cls` with identifier `id` holding a hostile value; enums are
// built with `enumType` so that they pass the data type comparison.
std::vector<IVProperty*> HostileProperties(uint32_t id, PropertyClass cls,
                                           Quorvel::VDataType enumType) {
  std::vector<IVProperty*> made;
  switch (cls) {
    case PropertyClass::kFloat:
      for (double d : kHostileFloats) made.push_back(MakeProperty(id, cls, d, 0, u""));
      break;
    case PropertyClass::kLong:
    case PropertyClass::kEnumLong:
      for (uint64_t n : kHostileIntegers) {
        if (n <= UINT32_MAX) made.push_back(MakeProperty(id, cls, n, 0, u""));
      }
      break;
    case PropertyClass::kEnum:
      for (uint64_t n : kHostileIntegers) {
        made.push_back(MakeProperty(id, cls, n, enumType, u"\xfffd"));
      }
      // A list with nothing selected.
      made.push_back(new Quorvel::CVEnumProperty(u"", u"", 0, id, nullptr, nullptr, enumType));
      break;
    case PropertyClass::kBool:
      for (uint8_t b : {0, 1, 2, 255}) {
        made.push_back(new Quorvel::CVBoolProperty(u"", u"", 0, id, b, 0, nullptr, nullptr));
      }
      break;
    case PropertyClass::kGroup:
      made.push_back(MakeProperty(id, cls, {}, 0, u""));
      break;
  }
  return made;
}

constexpr PropertyClass kAllClasses[] = {PropertyClass::kGroup,    PropertyClass::kEnum,
                                         PropertyClass::kEnumLong, PropertyClass::kLong,
                                         PropertyClass::kFloat,    PropertyClass::kBool};

class Battery {
 public:
  Battery(const Rig& rig, CategoryReport& report, uint64_t seed)
      : mRig(rig), mReport(report), mSeed(seed) {}
  uint64_t calls = 0;

  // The host's own notification with the plug-in's property as the old one.
  void Notify(IVProperty* own, IVProperty* hostile, int32_t kind, const std::string& what) {
    Call(what, kind, [&](Quorvel::IVPropertyChangeSink* sink) {
      return mRig.Registry()->NotifyPropertyChanged(own, hostile, sink, kind);
    });
  }

  // The plug-in's callback called directly, as a host may call it.
  void Direct(IVProperty* oldProperty, IVProperty* newProperty, void* context, int32_t kind,
              const std::string& what) {
    const auto callback = mRig.Recording()->Callback();
    Call(what, kind, [&](Quorvel::IVPropertyChangeSink* sink) {
      return callback(oldProperty, newProperty, sink, context, kind);
    });
  }

  uint32_t last = 0;

 private:
  template <typename F>
  void Call(const std::string& what, int32_t kind, F call) {
    ++calls;
    const MPEG2VideoSettings before = mRig.Record();
    const bool quiet = kind == Quorvel::kVChangeIgnore;
    std::vector<PropertySnapshot> propsBefore;
    if (quiet) propsBefore = mRig.Panel();
    ostrahost::CollectingSink* sink = ostrahost::CollectingSink::Create();
    last = call(sink);
    sink->Release();
    MPEG2VideoSettings after{};
    uint32_t passes = 0;
    uint8_t flag = 0;
    const std::string where =
        what + ", kind " + std::to_string(kind) + " (seed " + std::to_string(mSeed) + ")";
    mReport.Expect(mRig.Codec()->GetEncoderSettings(&after, &passes, &flag) == 0,
                   "GetEncoderSettings failed after " + where);
    if (kind == Quorvel::kVChangeScratch || quiet) {
      mReport.Expect(SameRecord(before, after), "the record changed after " + where);
    }
    if (quiet) {
      const auto propsAfter = mRig.Panel();
      bool same = propsAfter.size() == propsBefore.size();
      for (size_t i = 0; same && i < propsAfter.size(); ++i) {
        same = propsAfter[i].value == propsBefore[i].value &&
               propsAfter[i].flags == propsBefore[i].flags &&
               SameChoices(propsAfter[i], propsBefore[i]) &&
               SameRange(propsAfter[i], propsBefore[i]);
      }
      mReport.Expect(same, "a property changed after " + where);
    }
  }

  const Rig& mRig;
  CategoryReport& mReport;
  uint64_t mSeed;
};

// Apply last, so that the scratch and ignore kinds meet a value that differs from
// the record's.
const int32_t kKinds[] = {Quorvel::kVChangeScratch, Quorvel::kVChangeIgnore,
                          Quorvel::kVChangeApply};

// Hostile values and classes for every property the plug-in created, through the
// host's own notification.
void ValuesNoPanelOffers(const Rig& rig, Battery& battery) {
  for (const auto& own : rig.Panel()) {
    if (own.cls == PropertyClass::kGroup) continue;
    IVProperty* mine = rig.Find(own.id);
    if (mine == nullptr) continue;
    for (PropertyClass cls : kAllClasses) {
      for (IVProperty* hostile : HostileProperties(own.id, cls, own.dataType)) {
        const PropertySnapshot shown = Snapshot(hostile);
        for (int32_t kind : kKinds) {
          battery.Notify(mine, hostile, kind,
                         "property " + std::to_string(own.id) + " given " +
                             std::string(ClassName(cls)) + " " + FormatValue(shown));
        }
        hostile->Release();
      }
    }
    mine->Release();
  }
}

// Identifiers the plug-in understands without creating them, and ones it has never
// heard of, handed straight to its callback.
std::vector<uint32_t> ForeignIds(Rng& rng) {
  std::vector<uint32_t> list = {ids::kPropEncodingPasses,
                                ids::kPropBitrateMode,
                                ids::kPropQualityMode,
                                ids::kPropQualityLevel,
                                ids::kPropTopFieldFirst,
                                ids::kPropProgressiveSequence,
                                ids::kPropProgressiveFrame,
                                ids::kPropOption413,
                                ids::kPropOption414,
                                ids::kPropFramePredDCT423,
                                ids::kPropFramePredDCT424,
                                ids::kPropFramePredDCT425,
                                ids::kPropOption452,
                                ids::kPropOption453,
                                ids::kPropOption460,
                                ids::kPropOption461,
                                ids::kPropChoice419,
                                ids::kPropChoice420,
                                ids::kPropChoice421,
                                ids::kPropChoice427,
                                ids::kPropChoice428,
                                ids::kPropChoice429,
                                ids::kPropChoice431,
                                ids::kPropChoice432,
                                ids::kPropChoice433,
                                0,
                                UINT32_MAX};
  for (uint32_t first : ids::kDistanceTableFamilies) {
    for (int k = 0; k < ids::kDistanceTableBlocks; ++k) list.push_back(first + k);
  }
  for (int i = 0; i < 8; ++i) list.push_back(static_cast<uint32_t>(rng.Next()));
  return list;
}

void ForeignIdentifiers(const Rig& rig, Battery& battery, Rng& rng) {
  void* context = rig.Recording()->Context();
  for (uint32_t id : ForeignIds(rng)) {
    for (PropertyClass cls : kAllClasses) {
      for (auto dataType : {Quorvel::kVDataTypeInt32, Quorvel::kVDataTypeInt64}) {
        if (cls != PropertyClass::kEnum && dataType == Quorvel::kVDataTypeInt64) continue;
        // The old property differs from every hostile one, so each counts as a change.
        IVProperty* old = cls == PropertyClass::kGroup   ? MakeProperty(id, cls, {}, 0, u"")
                          : cls == PropertyClass::kFloat ? MakeProperty(id, cls, 0.125, 0, u"")
                          : cls == PropertyClass::kBool
                              ? MakeProperty(id, cls, false, 0, u"")
                              : MakeProperty(id, cls, uint64_t{3}, dataType, u"3");
        for (IVProperty* hostile : HostileProperties(id, cls, dataType)) {
          for (int32_t kind : {Quorvel::kVChangeScratch, Quorvel::kVChangeApply}) {
            battery.Direct(
                old, hostile, context, kind,
                "identifier " + std::to_string(id) + " as " + std::string(ClassName(cls)));
          }
          hostile->Release();
        }
        old->Release();
      }
    }
  }
}

// Null properties and a null context, and old and new that do not belong together.
void MismatchedCalls(const Rig& rig, Battery& battery, CategoryReport& report) {
  void* context = rig.Recording()->Context();
  IVProperty* width = rig.Find(ids::kPropFrameWidth);
  IVProperty* height = rig.Find(ids::kPropFrameHeight);
  IVProperty* wide =
      MakeProperty(ids::kPropFrameWidth, PropertyClass::kLong, uint64_t{640}, 0, u"");
  IVProperty* wideFloat = MakeProperty(ids::kPropFrameWidth, PropertyClass::kFloat, 640.0, 0, u"");
  for (int32_t kind : {Quorvel::kVChangeApply, Quorvel::kVChangeScratch}) {
    battery.Direct(nullptr, wide, context, kind, "a null old property");
    battery.Direct(width, nullptr, context, kind, "a null new property");
    report.Expect(battery.last == 0, "a null new property should return 0");
    battery.Direct(nullptr, nullptr, context, kind, "null old and new properties");
    battery.Direct(width, wide, nullptr, kind, "a null context");
    report.Expect(battery.last == 0, "a null context should return 0");
    battery.Direct(height, wide, context, kind, "old and new of different identifiers");
    report.Expect(
        battery.last == kMissingService,
        "different identifiers should return 0xc0080003, got " + ResultText(battery.last));
    battery.Direct(width, wideFloat, context, kind, "old and new of different data types");
    report.Expect(battery.last == kMissingService,
                  "different data types should return 0xc0080003, got " + ResultText(battery.last));
    battery.Notify(width, nullptr, kind, "the host notifying a null new property");
    battery.Notify(nullptr, wide, kind, "the host notifying with a null old property");
  }
  for (int32_t kind : kOddKinds) {
    battery.Notify(width, wide, kind, "a change kind the plug-in does not know");
  }
  wideFloat->Release();
  wide->Release();
  height->Release();
  width->Release();
}

void WindowStrings(const Rig& rig, CategoryReport& report) {
  const ostrahost::Ref<IVProperty> rate(rig.Find(ids::kPropFrameRate));
  if (!report.Expect(rate.get() != nullptr, "no frame-rate property")) return;
  const auto base = ostrahost::Query<Quorvel::CVPropertyAdvanced>(rate.get());
  if (report.Expect(base.get() != nullptr, "the frame-rate property has no advanced interface")) {
    const std::u16string longText(100000, u'9');
    const std::u16string texts[] = {u"", u"29.97", u"abc", u"-1", u"1e309", u"\xd800", longText};
    report.Expect(base->NotifyWindowStringChanged(nullptr) == 0,
                  "a null window string should return 0");
    for (const auto& t : texts) {
      report.Expect(base->NotifyWindowStringChanged(t.c_str()) == 0,
                    "a window string should always return 0");
    }
  }
}

// The codec object after all that: panel edits are still accepted at once, and
// after a new setup every guarantee holds again. (Straight after hostile input the
// record may hold a NaN rate or a size no refresh has seen, which the guarantees
// about orderings and limits do not cover.)
void StillWorks(const Rig& rig, uint64_t seed, CategoryReport& report) {
  Rng rng(StreamSeed(seed, kHostileStream, 1));
  std::vector<PanelEdit> steps;
  for (int i = 0; i < 40; ++i) {
    PanelEdit edit;
    if (!PickPanelEdit(rig.Panel(), rng, &edit)) break;
    steps.push_back(edit);
    const uint32_t result = ApplyPanelEdit(rig, edit);
    if (result != 0) {
      report.Fail("a panel edit after hostile input returned " + ResultText(result) + "; " +
                  SequenceText(seed, "after the hostile input", steps));
    } else {
      report.Pass();
    }
  }
  report.Expect(rig.Codec()->SetupProperties(nullptr) == 0,
                "SetupProperties failed after hostile input");
  steps.clear();
  const auto describe = [&] {
    return SequenceText(seed, "after hostile input and a new setup", steps);
  };
  std::vector<PropertySnapshot> props = rig.Panel();
  for (int i = 0; i < 40; ++i) {
    PanelEdit edit;
    if (!PickPanelEdit(props, rng, &edit)) break;
    steps.push_back(edit);
    CheckedEdit(rig, edit, props, report, describe);
  }
}

}  // namespace

void RunHostile(const Config& config, CategoryReport& report) {
  const Module module(config.modulePath);
  if (!report.Expect(module.Loaded(), module.Error())) return;
  const int64_t liveBefore = ostrahost::LiveObjectCount();
  for (const auto& m : kMisuses) {
    const std::string wrong = m.run(module);
    report.Expect(wrong.empty(), std::string(m.name) + ": " + wrong);
  }
  uint64_t calls = 0;
  {
    Rig rig(module.Create(), RigOptions{true, true});
    if (!report.Expect(rig.Ok() && rig.Recording()->Callback() != nullptr,
                       "setup with a recording registry failed")) {
      return;
    }
    Rng rng(StreamSeed(config.seed, kHostileStream, 0));
    Battery battery(rig, report, config.seed);
    ValuesNoPanelOffers(rig, battery);
    ForeignIdentifiers(rig, battery, rng);
    MismatchedCalls(rig, battery, report);
    WindowStrings(rig, report);
    calls = battery.calls;
    StillWorks(rig, config.seed, report);
  }
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                "host objects left alive after hostile input: " + LiveObjectsText());
  report.summary = std::to_string(std::size(kMisuses)) + " misused entry points, " +
                   std::to_string(calls) + " hostile change calls, 8 window strings";
}

}  // namespace mpeg2settings::validate
