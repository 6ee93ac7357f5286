// UTF-8 <-> 16-bit units for the command-line tools (the basic plane only, as the
// engine's text is).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tooltext {

// Refuses malformed and overlong sequences, surrogates and characters beyond U+FFFF.
inline bool Utf8ToUnits(std::string_view text, std::u16string& out) {
  // When the text is refused, out holds the characters decoded before the bad sequence, so only a
  // true result makes it usable.
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    unsigned cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else {
      // Reached by a continuation byte in lead position and by leads of four-byte sequences, which
      // is how characters beyond U+FFFF are refused.
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      // The text ends inside a sequence.
      if (i + static_cast<std::size_t>(k) >= text.size()) return false;
      const unsigned char c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
      cp = (cp << 6) | (c & 0x3F);
    }
    // The shortest form is required: C0 80 decodes to 0, below 0x80, and is refused. ED A0 80
    // decodes to the surrogate 0xD800 and is refused as well.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(static_cast<char16_t>(cp));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Any 16-bit unit type (char16_t, uint16_t).
template <typename Unit>
std::string UnitsToUtf8(const Unit* units, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // The mask removes the sign extension of a signed unit type.
    const unsigned c = static_cast<unsigned>(units[i]) & 0xFFFF;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // The reverse of the decoding above: 0x4E2D becomes E4 B8 AD.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace tooltext
