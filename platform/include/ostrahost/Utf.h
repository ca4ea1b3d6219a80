// Texts cross the host interfaces as UTF-16 (names, descriptions, choice labels,
// window strings); files, terminals and JSON speak UTF-8. These are the one pair of
// converters the platform and the hosts built on it use.
//
// Threads: pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "host/VTypes.h"

namespace ostrahost {

// UTF-8 into UTF-16. Lenient: a byte that starts no valid sequence, an overlong form,
// an encoded surrogate, a code point above U+10FFFF or a truncated sequence becomes
// one U+FFFD, and decoding goes on after it.
OSTRAHOST_API std::u16string Utf16FromUtf8(std::string_view text);

// The same, strict: false at the first of those faults, leaving *out unspecified.
OSTRAHOST_API bool DecodeUtf8(std::string_view text, std::u16string* out);

// UTF-16 into UTF-8; a lone surrogate becomes U+FFFD.
OSTRAHOST_API std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace ostrahost
