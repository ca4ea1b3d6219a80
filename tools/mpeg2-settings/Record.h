// The named fields of the encoder settings record, described as a table of
// (name, offset, type, code names) so one piece of code prints, serializes and
// compares every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2settings {

enum class FieldType {
  kInt32,
  kBits32,  // a word of flag bits; the code names name bits
  kFloat64,
  kBitRate,  // a double in bits per second
  kByte,
  kDistanceTable,  // 7 blocks of the four words a, b, c, d
};

struct CodeName {
  int64_t code;
  std::string_view name;
};

struct RecordFieldRow {
  std::string_view name;
  std::size_t offset;
  FieldType type;
  std::span<const CodeName> codes;  // meaning of codes (or of bits); may be empty
};

std::span<const RecordFieldRow> RecordFields();

// "4 (Main)", "1700000 (1.7 Mbps)", "0x00010120 (automatic GOP placement, ...)".
std::string DescribeField(const RecordFieldRow& row, const MPEG2VideoSettings& record);
// The field's value for scripts: a number, or 7 arrays of 4 for the distance table.
nlohmann::ordered_json FieldJson(const RecordFieldRow& row, const MPEG2VideoSettings& record);

// The 877 bytes as 1754 lowercase hex digits.
std::string RecordHex(const MPEG2VideoSettings& record);

}  // namespace mpeg2settings
