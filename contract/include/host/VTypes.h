// Basic types shared by every host declaration: result codes, interface IDs, data
// types, UTF-16 text, and the export macro of the host libraries.
//
// Every host operation returns a VResult: 0 for success, anything else a failure
// whose meaning the returning component owns. Callers pass codes on unchanged.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#if defined(_WIN32)
#if defined(OSTRAHOST_BUILDING)
#define OSTRAHOST_API __declspec(dllexport)
#else
#define OSTRAHOST_API __declspec(dllimport)
#endif
#else
#define OSTRAHOST_API __attribute__((visibility("default")))
#endif

namespace Quorvel {

using VResult = uint32_t;
using VUString = std::u16string;

constexpr VResult kVResultOK = 0;
// Failures that the host platform itself reports.
constexpr VResult kVResultInvalidArgument = 0xc0200001;  // a null or malformed argument
constexpr VResult kVResultNotAChoice = 0xc0200002;       // selection not among the choices
constexpr VResult kVResultOutOfRange = 0xc0200003;       // number outside the range
constexpr VResult kVResultNotFound = 0xc0200004;         // no such entry, index or service
constexpr VResult kVResultNoSelection = 0xc0200005;      // choice list with nothing selected
constexpr VResult kVResultTruncated = 0xc0200006;        // output did not fit its capacity
constexpr VResult kVResultNoInterface = 0xc0200007;      // QueryInterface found no such class

// Kind of value a property carries (GetDataType).
using VDataType = uint32_t;
constexpr VDataType kVDataTypeBool = 1;
constexpr VDataType kVDataTypeInt32 = 3;  // 32-bit values and choice IDs
constexpr VDataType kVDataTypeDouble = 8;
constexpr VDataType kVDataTypeNone = 11;   // carries no value (groups)
constexpr VDataType kVDataTypeInt64 = 28;  // 64-bit choice IDs

struct VGUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  friend bool operator==(const VGUID& a, const VGUID& b) {
    return std::memcmp(&a, &b, sizeof(VGUID)) == 0;
  }
};

}  // namespace Quorvel
