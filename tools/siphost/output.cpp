/*
 * Writes the report's lines and turns UTF-16 text into printable forms for them. Quote gathers
 * ordinary characters into runs and converts each run as a whole, so both halves of a surrogate
 * pair reach the converter together.
 */
#include "output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/text.h"

namespace siphost {

void Out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  std::u16string plain;
  auto flush = [&] {
    out += Utf16ToUtf8(plain);
    plain.clear();
  };
  for (char16_t c : text) {
    const char* escape = c == u'"' ? "\\\"" : c == u'\\' ? "\\\\" : c == u'\r' ? "\\r" : c == u'\n' ? "\\n" : c == u'\t' ? "\\t" : nullptr;
    if (escape == nullptr && c >= 0x20 && c != 0x7F) {
      plain += c;
      continue;
    }
    flush();
    if (escape != nullptr) {
      out += escape;
    } else {
      // Only controls below 0x20 and 0x7F get here, so four characters and the terminator fit:
      // 0x1B becomes \x1B.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  flush();
  return out + "\"";
}

std::string CodePoint(unsigned c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", c);
  return text;
}

}  // namespace siphost
