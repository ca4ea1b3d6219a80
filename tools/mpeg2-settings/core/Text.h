// Text helpers: the host speaks UTF-16, the terminal and JSON speak UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrahost/Utf.h"

namespace mpeg2settings {

using ostrahost::Utf16FromUtf8;
using ostrahost::Utf8FromUtf16;

// ASCII-only case folding; property names and labels are ASCII in English.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// A host result code as scripts see it: "0x%08x".
std::string ResultText(uint32_t result);

// The shortest text that reads back as the same double: 3.8, 6000000, 0.192, 1e+300;
// plain digits from 1e-4 to below 1e15, an exponent outside. Valid JSON for every
// finite value.
std::string NumberText(double value);

// The longest start of `text` of at most `limit` bytes that ends on a UTF-8
// character boundary.
std::string_view Utf8Prefix(std::string_view text, size_t limit);

// `text` cut to at most `limit` bytes at a character boundary, followed by
// "... (N bytes)" when it was longer, so that a message never echoes a huge value.
std::string Abridged(std::string_view text, size_t limit);

// The edit distance of `a` and `b`, or `limit + 1` when it is more than `limit`
// (found without the whole table when the lengths alone say so).
size_t EditDistance(std::string_view a, std::string_view b, size_t limit = SIZE_MAX);

// Whole-string parses; false on any stray character, sign or overflow.
bool ParseUnsigned(std::string_view text, uint64_t* out);
bool ParseReal(std::string_view text, double* out);

}  // namespace mpeg2settings
