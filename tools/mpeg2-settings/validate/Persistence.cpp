// Persistence: presets saved and loaded through the tool's own preset path. A save
// of a loaded save is the same bytes; truncated and mutated presets, and presets of
// random identifiers, classes and extreme values, are refused with a clear error or
// imported without fault, and the codec object keeps working.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "EditCheck.h"
#include "Preset.h"
#include "Rig.h"
#include "Text.h"
#include "ToolError.h"
#include "Validate.h"
#include "Values.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Host.h"

namespace mpeg2settings::validate {

namespace {

// The third argument of StreamSeed keeps the parts of this category apart: 0 to 39 for the
// round-trip states, 1000 for the mutants, 2000 for the random presets and 3000 for the closing
// edits. More than 1000 states would run into the mutants' number.
constexpr uint64_t kPersistenceStream = 6;
// States make `state % 20` edits, so 40 states cover every length from 0 to 19 twice; states 0 and
// 20 are fresh set-ups.
constexpr int kRoundTripStates = 40;
// A label for messages: the presets here are passed as text, and ExpectClearRefusal requires a
// refusal to start with this name.
constexpr const char* kPresetName = "preset.json";

HostOptions OptionsOf(const Config& config) {
  HostOptions options;
  options.modulePath = config.modulePath;
  options.clientName = config.clientName;
  return options;
}

// Gives back the reference FindByID handed out, whatever the store returned. RoundTrips ignores
// the result, since a refused edit still leaves a state worth saving; the closing loop of
// RunPersistence requires 0.
uint32_t Edit(PluginHost& host, const PanelEdit& edit) {
  Quorvel::IVProperty* p = nullptr;
  if (host.Vault()->FindByID(edit.id, &p) != 0 || p == nullptr) return Quorvel::kVResultNotFound;
  const uint32_t result = StoreValue(p, edit.value, true);
  p->Release();
  return result;
}

std::string ValueText(const PropertyValue& v) {
  if (const auto* n = std::get_if<uint64_t>(&v)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&v)) return NumberText(*d);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return "nothing";
}

// Round-trip differences that follow from the plug-in's own rules rather than from
// a fault, one row each: they are reported as findings.
struct ExplainedDrift {
  uint32_t id;
  std::string_view why;
};

// Rows are matched by identifier alone, so a row turns every changed value of that property,
// whatever its size, from a failure into a finding. Add one only for a rule of the plug-in that is
// understood.
constexpr ExplainedDrift kExplainedDrifts[] = {
    {mpeg2codec::kPropNoiseControl,
     "an import ends with the encoder's performance entry, which sets noise control from the "
     "quality level"},
    {mpeg2codec::kPropQuality,
     "the quality is kept as an encoder level and mode and computed back in floating point"},
    {mpeg2codec::kPropVBVBufferSize,
     "an earlier edit left the VBV buffer size outside the range its bitrate gives (a minimum or "
     "maximum bitrate edit does not refresh it), and the import's refresh clamps it"},
};

const ExplainedDrift* ExplanationOf(uint32_t id) {
  for (const auto& d : kExplainedDrifts) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

struct Drift {
  std::string unexplained;
  std::string explained;
};

// The properties whose saved values differ, sorted by whether a rule explains them.
Drift Differences(const std::string& a, const std::string& b) {
  // Both texts are parsed again and matched by identifier, so the order of the entries does not
  // matter here. RoundTrips calls this only when the bytes already differ.
  Drift drift;
  try {
    const auto first = ParsePreset(kPresetName, a), second = ParsePreset(kPresetName, b);
    for (const auto& e : first) {
      const PresetEntry* other = nullptr;
      // The loop does not stop at a match, so if an identifier occurs twice the last entry is the
      // one compared.
      for (const auto& f : second) other = f.id == e.id ? &f : other;
      // The values are variants: two that hold different types are unequal even when the numbers
      // agree, so an integer 1 and a real 1.0 count as a difference.
      if (other != nullptr && other->value == e.value) continue;
      const std::string name(ConstantName(e.id));
      // A row explains a changed value, not a vanished one: an entry missing from the second save
      // is unexplained even for a listed property.
      const ExplainedDrift* why = other != nullptr ? ExplanationOf(e.id) : nullptr;
      std::string& text = why != nullptr ? drift.explained : drift.unexplained;
      text += (text.empty() ? "" : ", ") + std::string("property ") + std::to_string(e.id) +
              (name.empty() ? "" : " (" + name + ")") + " saved as " + ValueText(e.value) +
              ", then " + (other != nullptr ? ValueText(other->value) : "missing") +
              (why != nullptr ? ": " + std::string(why->why) : "");
    }
  } catch (const ToolError& e) {
    // A save that cannot be parsed replaces whatever was collected and counts as unexplained,
    // which makes the round trip fail.
    drift.unexplained = e.what();
  }
  return drift;
}

// A refusal must name the file and say what is wrong in it.
void ExpectClearRefusal(const ToolError& e, const std::string& what, CategoryReport& report) {
  const std::string message = e.what();
  // The name has 11 characters, so the message needs at least 14: the name, two characters such as
  // a colon and a space, and some text. "preset.json: " alone, with 13, does not pass.
  report.Expect(message.rfind(kPresetName, 0) == 0 && message.size() > std::strlen(kPresetName) + 2,
                what + " was refused without a message naming the file: \"" + message + "\"");
}

// Parses and imports `text` into `host`; returns true when it was imported.
bool ParseAndImport(PluginHost& host, const std::string& text, const std::string& what,
                    CategoryReport& report) {
  // Parsing and importing may each refuse with a ToolError, and both refusals must meet the same
  // standard of message. Other exceptions are not caught here and so are not taken for a refusal.
  std::vector<PresetEntry> entries;
  try {
    entries = ParsePreset(kPresetName, text);
  } catch (const ToolError& e) {
    ExpectClearRefusal(e, what, report);
    return false;
  }
  try {
    host.ImportPreset(kPresetName, entries);
  } catch (const ToolError& e) {
    ExpectClearRefusal(e, what, report);
    return false;
  }
  // An accepted preset may hold odd values, so success alone proves little; the codec's record and
  // its properties must still agree with the invariant.
  CheckInvariant(host.Settings().record, host.Properties(), report, [&] { return what; });
  return true;
}

void ExpectWorking(PluginHost& host, const std::string& what, CategoryReport& report) {
  try {
    // Called for its exception only; the settings are discarded. The callers run this after
    // refused input as well as after imported input, because a refusal must not damage the codec
    // either.
    host.Settings();
    report.Pass();
  } catch (const ToolError& e) {
    report.Fail("after " + what + ": " + e.what());
  }
}

// save -> load -> save on the fresh state and on states reached by panel edits.
std::vector<std::string> RoundTrips(const Config& config, CategoryReport& report) {
  std::vector<std::string> saved;
  for (int state = 0; state < kRoundTripStates; ++state) {
    // A new host for each state, so the steps listed in a failure message start from a fresh
    // set-up and can be replayed as they stand.
    PluginHost host(OptionsOf(config));
    Rng rng(StreamSeed(config.seed, kPersistenceStream, state));
    std::vector<PanelEdit> steps;
    for (int i = 0; i < state % 20; ++i) {
      PanelEdit edit;
      // The properties are read again before each pick, so an edit is chosen from what the
      // previous one left on offer.
      if (!PickPanelEdit(host.Properties(), rng, &edit)) break;
      steps.push_back(edit);
      Edit(host, edit);
    }
    const std::string first = PresetText(host.Properties());
    // Stored before the import is tried, so the list has an entry for every state even if an
    // import is refused. The later stages index into it and need it non-empty.
    saved.push_back(first);
    PluginHost loaded(OptionsOf(config));
    if (!ParseAndImport(loaded, first, "a saved preset", report)) continue;
    const std::string second = PresetText(loaded.Properties());
    const Drift drift = first == second ? Drift{} : Differences(first, second);
    const auto sequence = [&] {
      return SequenceText(config.seed, "state " + std::to_string(state), steps);
    };
    // A state with explained drift only counts as a pass and also leaves a finding; one with both
    // kinds fails and leaves a finding as well.
    if (drift.unexplained.empty()) {
      report.Pass();
    } else {
      report.Fail("save, load, save gave different presets: " + drift.unexplained + "; " +
                  sequence());
    }
    if (!drift.explained.empty())
      report.Finding("save, load, save: " + drift.explained + "; " + sequence());
  }
  return saved;
}

void Truncations(PluginHost& host, const std::string& preset, CategoryReport& report) {
  // Runs from the empty text up to one byte short of the whole. One host takes all the cuts, so
  // damage done by one of them can also show at a later one.
  for (size_t n = 0; n < preset.size(); ++n) {
    const std::string what = "the preset cut to " + std::to_string(n) + " bytes";
    ParseAndImport(host, preset.substr(0, n), what, report);
    ExpectWorking(host, what, report);
  }
}

std::string Mutant(const std::string& preset, Rng& rng) {
  static constexpr std::string_view kSpecial = "{}[]\":,-+.0123456789eEntfalsru \n\\";
  // Among them 4294967296 is 2^32, 9223372036854775808 is 2^63 and 18446744073709551616 is 2^64,
  // each one past the top of an integer type; 1e999 is too large for a double and 1e-999 too
  // small. NaN is not valid JSON, and the quoted 3 and null have the wrong type.
  static constexpr const char* kNumbers[] = {
      "4294967296",           "-1",     "1e999", "9223372036854775808",
      "18446744073709551616", "NaN",    "0.0",   "-0",
      "2147483648",           "1e-999", "\"3\"", "null"};
  std::string s = preset;
  const int ops = 1 + static_cast<int>(rng.Below(3));
  // The empty check matters because erasing can use up the text, and Below(0) would divide by
  // zero.
  for (int k = 0; k < ops && !s.empty(); ++k) {
    const size_t at = rng.Below(s.size());
    switch (rng.Below(7)) {
      case 0:
        s[at] = static_cast<char>(rng.Below(256));
        break;
      case 1:
        s[at] = kSpecial[rng.Below(kSpecial.size())];
        break;
      case 2:
        s.insert(at, 1, kSpecial[rng.Below(kSpecial.size())]);
        break;
      case 3:
        s.erase(at, 1);
        break;
      case 4:
        // The length may reach past the end; erase stops at the end of the string, as substr does
        // in the next case.
        s.erase(at, 1 + rng.Below(16));
        break;
      case 5:
        // Repeats a piece of 1 to 32 bytes right beside itself, which can double a key, a bracket
        // or a whole short entry.
        s.insert(at, s.substr(at, 1 + rng.Below(32)));
        break;
      default: {
        // A number of the preset replaced by an extreme one.
        size_t digit = s.find_first_of("0123456789", at);
        // No digit from `at` onwards: this operation does nothing, though it still counts as one
        // of the one to three.
        if (digit == std::string::npos) break;
        // Only digits and dots belong to the match, not a sign or an exponent. In "-3" the 3 alone
        // is replaced, so "-1" gives "--1"; starting inside 2500 at the 5 keeps the 2 in front of
        // the replacement.
        size_t end = s.find_first_not_of("0123456789.", digit);
        s.replace(digit, (end == std::string::npos ? s.size() : end) - digit,
                  kNumbers[rng.Below(std::size(kNumbers))]);
      }
    }
  }
  return s;
}

void Mutants(const Config& config, PluginHost& host, const std::vector<std::string>& saved,
             CategoryReport& report, uint64_t* imported) {
  // One generator runs through all the mutants, so mutant 500 depends on the draws of those before
  // it, and replaying it means running from the start with the same seed.
  Rng rng(StreamSeed(config.seed, kPersistenceStream, 1000));
  for (uint64_t i = 0; i < config.edits; ++i) {
    // Progress goes out once every 64 mutants, and only if a callback was set.
    if (config.step && i % 64 == 0) config.step(i, config.edits);
    const std::string& base = saved[rng.Below(saved.size())];
    const std::string what =
        "byte mutant " + std::to_string(i) + " (seed " + std::to_string(config.seed) + ")";
    // Either outcome is acceptable for a mutant, since some changes leave a valid preset; the
    // count of imported ones only feeds the summary.
    if (ParseAndImport(host, Mutant(base, rng), what, report)) ++*imported;
    ExpectWorking(host, what, report);
  }
}

// ---- Presets of random identifiers, classes and extreme values -----------------

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kExtremeReals[] = {0.0,          -0.0, -1.0,  2147483648.0, 9223372036854775808.0,
                                std::nan(""), kInf, -kInf, 1e308,        -1e308,
                                5e-324};
const uint64_t kExtremeIntegers[] = {
    0, 1, 2147483648ULL, 4294967295ULL, 4294967296ULL, 9223372036854775808ULL, UINT64_MAX};

// Six in ten are identifiers from the property table, two in ten are small numbers that may or may
// not be known, and the rest are any 32-bit value, cut from the generator's 64 bits.
uint32_t RandomId(Rng& rng) {
  const double r = rng.Unit();
  if (r < 0.6)
    return mpeg2codec::kPropertyNames[rng.Below(std::size(mpeg2codec::kPropertyNames))].id;
  if (r < 0.8) return static_cast<uint32_t>(rng.Below(6000));
  return static_cast<uint32_t>(rng.Next());
}

PropertyValue RandomValue(PropertyClass cls, Rng& rng) {
  switch (cls) {
    case PropertyClass::kFloat:
      return kExtremeReals[rng.Below(std::size(kExtremeReals))];
    case PropertyClass::kBool:
      return rng.Chance(0.5);
    case PropertyClass::kGroup:
      return {};
    default:
      return kExtremeIntegers[rng.Below(std::size(kExtremeIntegers))];
  }
}

// Groups are left out because they carry no value. RandomPresetText depends on that: after the
// real and integer cases, std::get<bool> would throw on anything but a bool.
constexpr PropertyClass kValued[] = {PropertyClass::kEnum, PropertyClass::kEnumLong,
                                     PropertyClass::kLong, PropertyClass::kFloat,
                                     PropertyClass::kBool};

// As a file: JSON can carry every extreme but NaN and the infinities; negative
// numbers and numbers past 32 bits go in too, and the parser must refuse them.
std::string RandomPresetText(Rng& rng) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const int count = 1 + static_cast<int>(rng.Below(40));
  for (int i = 0; i < count; ++i) {
    const PropertyClass cls = kValued[rng.Below(std::size(kValued))];
    nlohmann::ordered_json value;
    const PropertyValue v = RandomValue(cls, rng);
    if (const auto* d = std::get_if<double>(&v)) {
      // JSON has no notation for NaN or the infinities, so -1 stands in for them in the file;
      // ImportRawVault passes them on as they are.
      value = std::isfinite(*d) ? nlohmann::ordered_json(*d) : nlohmann::ordered_json(-1);
    } else if (const auto* n = std::get_if<uint64_t>(&v)) {
      // Masking to 16 bits keeps the negation in range: 4294967295 becomes -65535, while
      // 2147483648 has no low bits set and becomes 0.
      value = rng.Chance(0.2) ? nlohmann::ordered_json(-static_cast<int64_t>(*n & 0xffff))
                              : nlohmann::ordered_json(*n);
    } else {
      value = std::get<bool>(v);
    }
    list.push_back({{"id", RandomId(rng)}, {"class", ClassName(cls)}, {"value", value}});
  }
  return nlohmann::ordered_json{
      {"format", kPresetFormat}, {"version", kPresetVersion}, {"properties", list}}
      .dump();
}

// Straight to the plug-in, bypassing the tool's checks: any class for any
// identifier, NaN and infinities included.
uint32_t ImportRawVault(PluginHost& host, Rng& rng) {
  auto* vault = new Quorvel::CVPropertyVault(host.Services());
  const int count = 1 + static_cast<int>(rng.Below(40));
  for (int i = 0; i < count; ++i) {
    const PropertyClass cls =
        rng.Chance(0.05) ? PropertyClass::kGroup : kValued[rng.Below(std::size(kValued))];
    // Drawn independently of the class, so a real or a bool may be labelled as a 32-bit or 64-bit
    // integer.
    const auto type = rng.Chance(0.5) ? Quorvel::kVDataTypeInt32 : Quorvel::kVDataTypeInt64;
    Quorvel::IVProperty* p = MakeProperty(RandomId(rng), cls, RandomValue(cls, rng), type, u"x");
    vault->Add(p);
    // Gives up the reference from MakeProperty once the property has been added; the vault itself
    // is released below, after SetupProperties has returned.
    p->Release();
  }
  const uint32_t result = host.Codec()->SetupProperties(vault);
  vault->Release();
  return result;
}

void RandomPresets(const Config& config, PluginHost& host, CategoryReport& report, uint64_t count) {
  Rng rng(StreamSeed(config.seed, kPersistenceStream, 2000));
  for (uint64_t i = 0; i < count; ++i) {
    const std::string what =
        "random preset " + std::to_string(i) + " (seed " + std::to_string(config.seed) + ")";
    ParseAndImport(host, RandomPresetText(rng), what + " as a file", report);
    ExpectWorking(host, what + " as a file", report);
    // A refused raw vault is not a failure; the invariant is checked only for an accepted one, but
    // the codec must keep working in both cases.
    if (ImportRawVault(host, rng) == 0) {
      CheckInvariant(host.Settings().record, host.Properties(), report,
                     [&] { return what + " as a raw vault"; });
    }
    ExpectWorking(host, what + " as a raw vault", report);
  }
}

}  // namespace

void RunPersistence(const Config& config, CategoryReport& report) {
  const int64_t liveBefore = ostrahost::LiveObjectCount();
  uint64_t imported = 0;
  size_t truncations = 0;
  // Each round makes two presets, one as a file and one as a raw vault, which is why the summary
  // doubles the number. 1000 edits give 50 rounds, and fewer than 20 still give one.
  const uint64_t randomPresets = std::max<uint64_t>(1, config.edits / 20);
  {
    const std::vector<std::string> saved = RoundTrips(config, report);
    PluginHost host(OptionsOf(config));
    // Without the indentation: the same content in a third of the bytes, so the
    // cuts and mutations land on content rather than on white space.
    std::vector<std::string> compact;
    // nlohmann::json also sorts the keys of each object, unlike the ordered_json used for the
    // random presets, so a compact text is not simply the saved one without spaces.
    for (const auto& text : saved) compact.push_back(nlohmann::json::parse(text).dump());
    // The first entry is state 0, the fresh set-up with no edits. There is one cut for each length
    // below its size, so the size is also the number of cuts.
    truncations = compact.front().size();
    Truncations(host, compact.front(), report);
    Mutants(config, host, compact, report, &imported);
    RandomPresets(config, host, report, randomPresets);
    // After everything it was fed, the object still takes edits.
    Rng rng(StreamSeed(config.seed, kPersistenceStream, 3000));
    for (int i = 0; i < 40; ++i) {
      PanelEdit edit;
      if (!PickPanelEdit(host.Properties(), rng, &edit)) break;
      // Here a refusal is a failure, unlike in RoundTrips: the edit was picked from properties
      // read a moment earlier, so the codec is offering that value itself.
      report.Expect(Edit(host, edit) == 0,
                    "a panel edit after the mutants was refused: " + edit.text);
    }
  }
  // Read after the block above has closed, because its host would otherwise still be alive and be
  // counted.
  report.Expect(ostrahost::LiveObjectCount() == liveBefore,
                "host objects left alive after the presets: " + LiveObjectsText());
  report.summary = std::to_string(kRoundTripStates) + " save/load/save round trips, " +
                   std::to_string(truncations) + " truncations, " + std::to_string(config.edits) +
                   " byte mutants (" + std::to_string(imported) + " imported), " +
                   std::to_string(randomPresets * 2) + " random presets";
}

}  // namespace mpeg2settings::validate
