/*
 * Converts text between UTF-8 and UTF-16. UTF-8 is read one sequence at a time, checked, and
 * appended as one or two UTF-16 units. One loop serves both the lenient conversion, which puts
 * U+FFFD in place of each fault, and the strict one, which stops at the first. The way back joins
 * surrogate pairs and turns a lone surrogate into U+FFFD, so what it writes is well-formed UTF-8.
 */
#include "ostrahost/Utf.h"

#include <cstdint>

namespace ostrahost {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point of the sequence at text[*i], advancing *i past it; false (with *i
// past the first byte only) when the sequence is malformed.
bool NextCodePoint(std::string_view text, size_t* i, char32_t* out) {
  const auto lead = static_cast<unsigned char>(text[*i]);
  char32_t cp = 0;
  size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    cp = lead;
    length = 1;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F;
    length = 2;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F;
    length = 3;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07;
    length = 4;
    minimum = 0x10000;
  } else {
    ++*i;
    return false;
  }
  // Checked before the later bytes are read, since the text may end inside a sequence. F0 9F at
  // the end gives two faults, one for each byte.
  if (*i + length > text.size()) {
    ++*i;
    return false;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[*i + k]);
    if ((next & 0xC0) != 0x80) {
      ++*i;
      return false;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // `minimum` refuses overlong forms: C0 AF decodes to 0x2F, below 0x80. ED A0 80 decodes to
  // 0xD800, a surrogate, which UTF-8 may not carry.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*i;
    return false;
  }
  *i += length;
  *out = cp;
  return true;
}

void AppendUtf16(char32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    // 0x1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Decodes all of `text`; false at the first fault when `strict`, U+FFFD for it
// otherwise.
bool Decode(std::string_view text, bool strict, std::u16string& out) {
  out.clear();
  // Enough for any input: no sequence or fault yields more units than the bytes it takes.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    if (!NextCodePoint(text, &i, &cp)) {
      if (strict) return false;
      cp = kReplacement;
    }
    AppendUtf16(cp, out);
  }
  return true;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  Decode(text, false, out);
  return out;
}

// False for a null `out` too. After a fault, `out` holds the units decoded before it.
bool DecodeUtf8(std::string_view text, std::u16string* out) {
  return out != nullptr && Decode(text, true, *out);
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace ostrahost
