// Preset loading and import. An input that starts with '{' is a preset file for the
// tool's parser; any other input is a compact binary preset (records of class, ID
// and value) that reaches the plug-in with values no file could carry. Either way
// the preset vault is imported into a codec, the result is saved as a preset file
// again (which the parser must accept), and nothing may stay alive.
//
// Binary layout: one byte of switches, then records until the input ends:
//   tag: class = tag % 6; bits 3-4 say how the ID is given (known ID by index, raw
//   32 bits, or a small number); bit 5 says a data-type byte follows;
//   then the ID, the data type if any, and the value (see MakeHostileProperty).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Output.h"
#include "Preset.h"
#include "Property.h"
#include "Text.h"
#include "ToolError.h"
#include "ostrahost/Host.h"

namespace {

using namespace Quorvel;
using fuzzsupport::ByteReader;

constexpr size_t kMaxRecords = 256;

struct Switches {
  bool notifying;
  bool demotingClient;
  bool setUpFirst;
  bool importTwice;
  bool rebuildAfter;
};

Switches SwitchesFrom(uint8_t byte) {
  return {(byte & 1) == 0, (byte & 2) != 0, (byte & 4) == 0, (byte & 8) != 0, (byte & 16) != 0};
}

VDataType DataTypeFor(int cls, ByteReader& in, bool given) {
  static constexpr VDataType kNatural[] = {kVDataTypeNone,  kVDataTypeInt32,  kVDataTypeInt32,
                                           kVDataTypeInt32, kVDataTypeDouble, kVDataTypeBool};
  if (!given) return kNatural[cls];
  static constexpr VDataType kTypes[] = {kVDataTypeBool, kVDataTypeInt32, kVDataTypeDouble,
                                         kVDataTypeNone, kVDataTypeInt64};
  const uint8_t pick = in.U8();
  return pick < 5 * 40 ? kTypes[pick % 5] : pick;
}

CVPropertyVault* BinaryPreset(ByteReader& in, IVServicesManager* services) {
  auto* preset = new CVPropertyVault(services);
  for (size_t n = 0; n < kMaxRecords && !in.Empty(); ++n) {
    const uint8_t tag = in.U8();
    const int cls = tag % 6;
    uint32_t id = 0;
    switch ((tag >> 3) & 3) {
      case 2:
        id = in.U32();
        break;
      case 3:
        id = in.U8();
        break;
      default:
        id = fuzzsupport::KnownPropertyID(in.U16());
    }
    const VDataType type = DataTypeFor(cls, in, (tag & 0x20) != 0);
    IVProperty* p = fuzzsupport::MakeHostileProperty(cls, id, type, in);
    preset->Add(p);
    p->Release();
  }
  return preset;
}

// As the tool builds it: an enum gets the one choice it selects.
CVPropertyVault* ParsedPreset(const std::vector<mpeg2settings::PresetEntry>& entries,
                              IVServicesManager* services) {
  auto* preset = new CVPropertyVault(services);
  for (const auto& e : entries) {
    VDataType type = kVDataTypeInt32;
    std::u16string label;
    if (const auto* id = std::get_if<uint64_t>(&e.value)) {
      if (*id > UINT32_MAX) type = kVDataTypeInt64;
      label = mpeg2settings::Utf16FromUtf8(std::to_string(*id));
    }
    IVProperty* p = mpeg2settings::MakeProperty(e.id, e.cls, e.value, type, label);
    preset->Add(p);
    p->Release();
  }
  return preset;
}

// What the tool saves from the imported tree must load again.
void CheckSavedPresetLoads(CMPEGVideoCodec* codec) {
  CVPropertyVault* vault = nullptr;
  codec->GetProperties(&vault);
  if (vault == nullptr) return;
  std::string text;
  try {
    text = mpeg2settings::PresetText(mpeg2settings::SnapshotVault(vault));
    mpeg2settings::ParsePreset("saved", text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the saved preset does not load: %s\n%s\n", e.what(), text.c_str());
    std::abort();
  }
  vault->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool json = !text.empty() && text.front() == '{';
  std::vector<mpeg2settings::PresetEntry> entries;
  if (json) {
    try {
      entries = mpeg2settings::ParsePreset("fuzz.json", text);
    } catch (const mpeg2settings::ToolError& e) {
      // Refused with a message, what a bad file should get; under --json that
      // message is one JSON object whatever bytes the file quoted.
      const std::string line = mpeg2settings::ErrorLine(e.Code(), e.what());
      if (!nlohmann::json::accept(line)) {
        std::fprintf(stderr, "the error object is not JSON: %s\n", line.c_str());
        std::abort();
      }
      return 0;
    }
  }
  ByteReader in(data, size);
  // A file carries no switches; its length picks them, so the corpus covers them all.
  const Switches sw = SwitchesFrom(json ? static_cast<uint8_t>(size) : in.U8());
  {
    fuzzsupport::Host host(sw.notifying, sw.demotingClient);
    CVPropertyVault* preset =
        json ? ParsedPreset(entries, host.Services()) : BinaryPreset(in, host.Services());
    if (sw.setUpFirst) host.Codec()->SetupProperties(nullptr);
    host.Codec()->SetupProperties(preset);
    if (sw.importTwice) host.Codec()->SetupProperties(preset);
    if (sw.rebuildAfter) host.Codec()->SetupProperties(nullptr);
    uint8_t record[877];
    uint32_t passes = 0;
    uint8_t flag = 0;
    host.Codec()->GetEncoderSettings(record, &passes, &flag);
    CheckSavedPresetLoads(host.Codec());
    preset->Release();
  }
  fuzzsupport::AbortIfAnythingAlive("preset import");
  return 0;
}
