#include "Record.h"

#include <cstdio>

#include "Text.h"

namespace mpeg2settings {

namespace {

template <typename T>
T Read(const MPEG2VideoSettings& record, std::size_t offset) {
  return RecordField<T>{offset}.Read(record);
}

std::string CodeMeaning(std::span<const CodeName> codes, int64_t value) {
  for (const auto& c : codes) {
    if (c.code == value) return " (" + std::string(c.name) + ")";
  }
  return codes.empty() ? "" : " (unknown code)";
}

std::string BitsMeaning(std::span<const CodeName> bits, uint32_t value) {
  std::string names;
  for (const auto& b : bits) {
    if ((value & static_cast<uint32_t>(b.code)) != 0)
      names += (names.empty() ? "" : ", ") + std::string(b.name);
  }
  return names.empty() ? "" : " (" + names + ")";
}

constexpr int kDistanceBlocks =
    sizeof(MPEG2VideoSettings::distanceTable) / sizeof(MPEG2DistanceBlock);

int32_t DistanceWord(const MPEG2VideoSettings& record, int block, int word) {
  return Read<int32_t>(record, DistanceTableOffset(block, word));
}

}  // namespace

std::span<const RecordFieldRow> RecordFields() { return mpeg2::kRecordFields; }

std::string DescribeField(const RecordFieldRow& row, const MPEG2VideoSettings& record) {
  switch (row.type) {
    case FieldType::kInt32: {
      const int32_t v = Read<int32_t>(record, row.offset);
      return std::to_string(v) + CodeMeaning(row.codes, v);
    }
    case FieldType::kBits32: {
      const uint32_t v = Read<uint32_t>(record, row.offset);
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", v);
      return hex + BitsMeaning(row.codes, v);
    }
    case FieldType::kBitRate: {
      const double v = Read<double>(record, row.offset);
      return NumberText(v) + " (" + NumberText(v / 1e6) + " Mbps)";
    }
    case FieldType::kBits8: {
      const uint8_t v = Read<uint8_t>(record, row.offset);
      return std::to_string(v) + BitsMeaning(row.codes, v);
    }
    case FieldType::kDistanceTable: {
      std::string text;
      for (int block = 0; block < kDistanceBlocks; ++block) {
        text += block == 0 ? "[" : " [";
        for (int word = 0; word < 4; ++word) {
          if (word != 0) text += ' ';
          text += std::to_string(DistanceWord(record, block, word));
        }
        text += "]";
      }
      return text;
    }
  }
  return {};
}

nlohmann::ordered_json FieldJson(const RecordFieldRow& row, const MPEG2VideoSettings& record) {
  switch (row.type) {
    case FieldType::kInt32:
      return Read<int32_t>(record, row.offset);
    case FieldType::kBits32:
      return Read<uint32_t>(record, row.offset);
    case FieldType::kBitRate:
      return Read<double>(record, row.offset);
    case FieldType::kBits8:
      return Read<uint8_t>(record, row.offset);
    case FieldType::kDistanceTable: {
      auto blocks = nlohmann::ordered_json::array();
      for (int block = 0; block < kDistanceBlocks; ++block) {
        auto words = nlohmann::ordered_json::array();
        for (int word = 0; word < 4; ++word) words.push_back(DistanceWord(record, block, word));
        blocks.push_back(words);
      }
      return blocks;
    }
  }
  return nullptr;
}

std::string RecordHex(const MPEG2VideoSettings& record) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::string hex;
  hex.reserve(2 * kMPEG2VideoSettingsSize);
  for (std::size_t i = 0; i < kMPEG2VideoSettingsSize; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace mpeg2settings
