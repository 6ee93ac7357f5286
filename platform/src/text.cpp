/*
 * Converts text between Windows-1252, UTF-16 and UTF-8, and provides bounded copying, comparison
 * and printf-style formatting of UTF-16 strings. Formatting runs from StringCchPrintfW through
 * StringCchVPrintfW into FormatInto, which parses each conversion, takes its argument and passes
 * it to a Put helper. Those helpers write through one Sink, which drops what does not fit and
 * remembers the cut; the entry function adds the terminator afterwards. The StringCch functions
 * truncate and report it, MultiByteToWideChar writes nothing when the buffer is too small, and the
 * UTF converters replace malformed input with U+FFFD.
 */
#include "platform/text.h"

#include <cstdio>
#include <cstring>

#include "internal.h"

namespace {

// Windows-1252 bytes 0x80-0x9F; the unassigned ones keep their own number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte yields exactly one unit, which lets MultiByteToWideChar compute lengths without
// converting. 0x80 becomes U+20AC through the table, while 0xE9 lies outside it and stays U+00E9.
char16_t Cp1252ToUnit(unsigned char b) {
  return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
}

// Output cursor for the formatter: keeps writing as long as room remains, notes a cut.
struct Sink {
  WCHAR* dst;
  size_t cap;  // units available for text, without the terminator
  // Stays at or below cap, so dst[len] is still free for the terminator when cap is one less than
  // the buffer size.
  size_t len = 0;
  bool cut = false;

  void Put(char16_t c) {
    if (len < cap) {
      dst[len++] = c;
    } else {
      cut = true;
    }
  }
  void PutRepeat(char16_t c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  void PutAscii(const char* s) {
    for (; *s; ++s) Put(static_cast<unsigned char>(*s));
  }
};

struct Conversion {
  bool left = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%.0s" prints nothing, "%s" the whole
  // string.
  int precision = -1;
  std::string flags;  // the flags as written, for numeric conversions
};

void PutPadded(Sink& out, const Conversion& cv, const char16_t* s, size_t n) {
  // Width is a minimum: a width of 5 with 3 units adds 2 spaces, and longer text is not cut.
  // Padding is with spaces even when the 0 flag was given.
  int pad = cv.width > static_cast<int>(n) ? cv.width - static_cast<int>(n) : 0;
  if (!cv.left) out.PutRepeat(u' ', pad);
  for (size_t i = 0; i < n; ++i) out.Put(s[i]);
  if (cv.left) out.PutRepeat(u' ', pad);
}

void PutWideString(Sink& out, const Conversion& cv, const char16_t* s) {
  if (s == nullptr) s = u"(null)";
  size_t n = 0;
  while (s[n] != 0 && (cv.precision < 0 || n < static_cast<size_t>(cv.precision))) ++n;
  PutPadded(out, cv, s, n);
}

void PutNarrowString(Sink& out, const Conversion& cv, const char* s) {
  if (s == nullptr) s = "(null)";
  // Converted before padding, so both width and precision count characters of the result.
  std::u16string w;
  for (size_t n = 0; s[n] != 0 && (cv.precision < 0 || n < static_cast<size_t>(cv.precision)); ++n) {
    w.push_back(Cp1252ToUnit(static_cast<unsigned char>(s[n])));
  }
  PutPadded(out, cv, w.data(), w.size());
}

// Formats one numeric conversion through the C library with the right argument type.
template <typename T>
void PutNumber(Sink& out, const Conversion& cv, const char* lengthMod, char conv, T value) {
  // Rebuilds a narrow format from the parsed parts, for example "%-8.3lld" from flag '-', width 8,
  // precision 3, "ll" and 'd'. T must be the type that lengthMod and conv call for, since snprintf
  // trusts the format.
  std::string fmt = "%" + cv.flags;
  if (cv.width > 0) fmt += std::to_string(cv.width);
  if (cv.precision >= 0) fmt += "." + std::to_string(cv.precision);
  fmt += lengthMod;
  fmt += conv;
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt.c_str(), value);
  out.PutAscii(buf);
}

enum class Len { None, hh, h, l, ll, z, j, t, L };

// Walks the format once, copying plain text and taking arguments strictly in order. It goes on
// after the Sink is full. The caller's va_list position is consumed.
void FormatInto(Sink& out, const char16_t* f, va_list args) {
  while (*f) {
    if (*f != u'%') {
      out.Put(*f++);
      continue;
    }
    // Marks the percent sign so that an incomplete or unknown conversion can be copied out as
    // written.
    const char16_t* start = f++;
    if (*f == u'%') {
      out.Put(u'%');
      ++f;
      continue;
    }
    Conversion cv;
    for (;; ++f) {
      if (*f == u'-') {
        // Kept in two forms: left steers the padding of strings and characters, flags goes to the
        // C library for numbers.
        cv.left = true;
        cv.flags += '-';
      } else if (*f == u'+' || *f == u' ' || *f == u'#' || *f == u'0') {
        cv.flags += static_cast<char>(*f);
      } else {
        break;
      }
    }
    if (*f == u'*') {
      cv.width = va_arg(args, int);
      // A negative width argument means left alignment: -12 acts like the flag '-' with width 12.
      if (cv.width < 0) {
        cv.left = true;
        cv.flags += '-';
        cv.width = -cv.width;
      }
      ++f;
    } else {
      while (*f >= u'0' && *f <= u'9') cv.width = cv.width * 10 + (*f++ - u'0');
    }
    if (*f == u'.') {
      ++f;
      // A dot without digits means precision 0. A negative precision argument stays negative and
      // so counts as not given.
      cv.precision = 0;
      if (*f == u'*') {
        cv.precision = va_arg(args, int);
        ++f;
      } else {
        while (*f >= u'0' && *f <= u'9') cv.precision = cv.precision * 10 + (*f++ - u'0');
      }
    }
    // The caps keep padded integers within the 512-byte buffer of PutNumber.
    if (cv.width > 400) cv.width = 400;
    if (cv.precision > 400) cv.precision = 400;
    Len len = Len::None;
    bool wide = false, narrow = false;
    if (f[0] == u'h' && f[1] == u'h') {
      len = Len::hh, f += 2;
    } else if (f[0] == u'h') {
      len = Len::h, narrow = true, ++f;
    } else if (f[0] == u'l' && f[1] == u'l') {
      len = Len::ll, f += 2;
    } else if (f[0] == u'l' || f[0] == u'w') {
      len = Len::l, wide = true, ++f;
    } else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
      len = Len::ll, f += 3;
    } else if (f[0] == u'I' && f[1] == u'3' && f[2] == u'2') {
      len = Len::None, f += 3;
    } else if (f[0] == u'I' || f[0] == u'z') {
      len = Len::z, ++f;
    } else if (f[0] == u'j') {
      len = Len::j, ++f;
    } else if (f[0] == u't') {
      len = Len::t, ++f;
    } else if (f[0] == u'L') {
      len = Len::L, ++f;
    }
    char16_t conv = *f;
    // The format ended inside a conversion, so "%-5" at the end appears literally and no value is
    // taken for it.
    if (conv == 0) {
      for (const char16_t* p = start; p < f; ++p) out.Put(*p);
      break;
    }
    ++f;
    switch (conv) {
      case u's':
        // 's' takes a wide string unless h makes it narrow; 'S' below is the reverse, narrow
        // unless l or w makes it wide.
        if (narrow) {
          PutNarrowString(out, cv, va_arg(args, const char*));
        } else {
          PutWideString(out, cv, va_arg(args, const char16_t*));
        }
        break;
      case u'S':
        if (wide) {
          PutWideString(out, cv, va_arg(args, const char16_t*));
        } else {
          PutNarrowString(out, cv, va_arg(args, const char*));
        }
        break;
      case u'c':
      case u'C': {
        int v = va_arg(args, int);
        // The argument is a Windows-1252 byte for 'C' without l or w, and for either letter with
        // h. Otherwise it is already a UTF-16 unit.
        char16_t c = (conv == u'C' && !wide) || narrow ? Cp1252ToUnit(static_cast<unsigned char>(v))
                                                       : static_cast<char16_t>(v);
        PutPadded(out, cv, &c, 1);
        break;
      }
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        char c = static_cast<char>(conv);
        bool isSigned = c == 'd' || c == 'i';
        switch (len) {
          case Len::ll:
          case Len::j:
            if (isSigned) {
              PutNumber(out, cv, "ll", c, va_arg(args, long long));
            } else {
              PutNumber(out, cv, "ll", c, va_arg(args, unsigned long long));
            }
            break;
          case Len::z:
          case Len::t:
            if (isSigned) {
              // Fetched at pointer size and then widened, so one "ll" format serves whatever size
              // a pointer has.
              PutNumber(out, cv, "ll", c, static_cast<long long>(va_arg(args, std::intptr_t)));
            } else {
              PutNumber(out, cv, "ll", c, static_cast<unsigned long long>(va_arg(args, std::uintptr_t)));
            }
            break;
          default: {
            // h, hh, l and no length all travel as int; l is 32 bits as on the device.
            int v = va_arg(args, int);
            if (isSigned) {
              // Narrowing happens here because the format always says "ll": 70000 with "%hd"
              // prints 4464.
              long long s = len == Len::h ? static_cast<short>(v) : len == Len::hh ? static_cast<signed char>(v) : v;
              PutNumber(out, cv, "ll", c, s);
            } else {
              // Going through an unsigned type first prevents sign extension, so -1 with "%x"
              // prints ffffffff and not sixteen digits.
              unsigned long long u = len == Len::h    ? static_cast<unsigned short>(v)
                                     : len == Len::hh ? static_cast<unsigned char>(v)
                                                      : static_cast<unsigned int>(v);
              PutNumber(out, cv, "ll", c, u);
            }
          }
        }
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        if (len == Len::L) {
          PutNumber(out, cv, "L", static_cast<char>(conv), va_arg(args, long double));
        } else {
          PutNumber(out, cv, "", static_cast<char>(conv), va_arg(args, double));
        }
        break;
      case u'p': {
        Conversion p = cv;
        p.flags += '0';
        // Gives at least eight upper-case hex digits: 0x1234 prints as 00001234.
        if (p.width < 8) p.width = 8;
        PutNumber(out, p, "ll", 'X', static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(args, void*))));
        break;
      }
      // The pointer is taken only to keep later arguments in step; nothing is stored through it.
      case u'n':
        (void)va_arg(args, void*);
        break;
      default:
        // Copied from the percent sign through the letter, without taking an argument for the
        // letter.
        for (const char16_t* p = start; p < f; ++p) out.Put(*p);
    }
  }
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst) {
  (void)flags;
  if ((codePage != CP_ACP && codePage != CP_1252) || src == nullptr || cbSrc < -1 || cbSrc == 0 ||
      cchDst < 0 || (cchDst > 0 && dst == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is counted and converted too, so "abc" needs 4 units. An explicit
  // length converts just those bytes and adds no terminator.
  size_t n = cbSrc == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cbSrc);
  // A zero-sized destination is a size query and may come with a null dst.
  if (cchDst == 0) return static_cast<int>(n);
  if (n > static_cast<size_t>(cchDst)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = Cp1252ToUnit(static_cast<unsigned char>(src[i]));
  return static_cast<int>(n);
}

BOOL IsWideSpace(WCHAR c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

int lstrlenW(LPCWSTR s) {
  if (s == nullptr) return 0;
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Compares unit by unit by numeric value, with no locale rules; null counts as an empty string.
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  for (;; ++a, ++b) {
    // Both sides are folded one unit at a time, so the order is that of the folded values.
    char16_t x = platform::FoldCase(*a), y = platform::FoldCase(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

HRESULT StringCchCopyW(LPWSTR dst, size_t cchDst, LPCWSTR src) {
  if (dst == nullptr || cchDst == 0 || cchDst > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  // Emptying dst turns the append into a copy. It happens before src is read, so src must not
  // start at dst.
  dst[0] = 0;
  return StringCchCatW(dst, cchDst, src);
}

HRESULT StringCchCatW(LPWSTR dst, size_t cchDst, LPCWSTR src) {
  if (dst == nullptr || cchDst == 0 || cchDst > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t len = 0;
  while (len < cchDst && dst[len]) ++len;
  // No terminator within cchDst units: there is no valid end to append to, and dst is left
  // untouched.
  if (len == cchDst) return STRSAFE_E_INVALID_PARAMETER;
  if (src == nullptr) src = u"";
  for (; *src; ++src) {
    // One unit is held back for the terminator. Appending "cd" to "ab" in a buffer of 4 leaves
    // "abc" and reports the shortage.
    if (len + 1 >= cchDst) {
      dst[len] = 0;
      return STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    dst[len++] = *src;
  }
  dst[len] = 0;
  return S_OK;
}

HRESULT StringCchPrintfW(LPWSTR dst, size_t cchDst, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  HRESULT hr = StringCchVPrintfW(dst, cchDst, format, args);
  va_end(args);
  return hr;
}

HRESULT StringCchVPrintfW(LPWSTR dst, size_t cchDst, LPCWSTR format, va_list args) {
  if (dst == nullptr || cchDst == 0 || cchDst > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  if (format == nullptr) {
    dst[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  Sink out{dst, cchDst - 1};
  va_list copy;
  // Formatting consumes the copy, so the caller's args keep their position.
  va_copy(copy, args);
  FormatInto(out, format, copy);
  va_end(copy);
  // Reached after a cut as well, so truncated text is terminated too.
  dst[out.len] = 0;
  return out.cut ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half of a surrogate pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600. The extra increment skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no valid UTF-8 form.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Four, six and six bits: U+20AC becomes E2 82 AC.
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

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t n;
    if (b < 0x80) {
      c = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, n = 4;
    } else {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes are read.
    bool ok = i + n <= text.size();
    for (size_t k = 1; ok && k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) {
        ok = false;
      } else {
        c = (c << 6) | (t & 0x3F);
      }
    }
    // Smallest code point allowed for each sequence length, indexed by n. It rejects overlong
    // forms: C0 80 decodes to 0, below the 0x80 needed for two bytes.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += u'\xFFFD';
      // Skips only the lead byte, so a good byte after it is kept: C3 41 gives U+FFFD and then
      // 'A'.
      ++i;
      continue;
    }
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      // The reverse of the joining in Utf16ToUtf8: U+1F600 leaves 0xF600, which splits into D83D
      // and DE00.
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}
