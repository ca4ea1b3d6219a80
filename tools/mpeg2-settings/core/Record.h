// How the named fields of the encoder settings record are shown: one piece of code
// prints, serializes and compares every field of the record's own field table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2settings {

// The record's field table and code names are the contract's; this adds how the
// tool prints them.
using FieldType = mpeg2::RecordFieldType;
using CodeName = mpeg2::CodeName;
using RecordFieldRow = mpeg2::RecordFieldInfo;

std::span<const RecordFieldRow> RecordFields();

// "4 (Main)", "1700000 (1.7 Mbps)", "0x00010120 (automatic GOP placement, ...)".
std::string DescribeField(const RecordFieldRow& row, const MPEG2VideoSettings& record);
// The field's value for scripts: a number, or 7 arrays of 4 for the distance table.
nlohmann::ordered_json FieldJson(const RecordFieldRow& row, const MPEG2VideoSettings& record);

// The 877 bytes as 1754 lowercase hex digits.
std::string RecordHex(const MPEG2VideoSettings& record);

}  // namespace mpeg2settings
