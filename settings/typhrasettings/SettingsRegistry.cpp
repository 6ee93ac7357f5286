// Registry access of the settings program.
#include "SettingsRegistry.h"

#include <vector>

#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace settings_registry {

// Wraps the HKEY_LOCAL_MACHINE calls for single values and converts language lists between
// registry text and ids. The read functions turn a failure into false, a fallback or an empty
// string, while the write functions drop the result, so a caller does not learn of a failed write.
// ParseLanguageList accepts looser text than FormatLanguageList produces, so a formatted list
// parses back to the same ids.
bool ReadDword(LPCWSTR key, LPCWSTR name, DWORD* value) {
  DWORD data = 0;
  if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, name, &data))) return false;
  *value = data;
  return true;
}

DWORD ReadDwordOr(LPCWSTR key, LPCWSTR name, DWORD fallback) {
  DWORD value = fallback;
  // The result can be ignored because a failed ReadDword leaves the fallback in place.
  ReadDword(key, name, &value);
  return value;
}

void WriteDword(LPCWSTR key, LPCWSTR name, DWORD value) { RegistrySetDWORD(HKEY_LOCAL_MACHINE, key, name, value); }

std::u16string ReadString(LPCWSTR key, LPCWSTR name, size_t capacity) {
  // One unit more than the call is told about, so index capacity is always there for the
  // terminator set below.
  std::vector<WCHAR> buffer(capacity + 1, 0);
  if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, key, name, buffer.data(), static_cast<UINT>(capacity)))) {
    return std::u16string();
  }
  buffer[capacity] = 0;
  return std::u16string(buffer.data());
}

void WriteString(LPCWSTR key, LPCWSTR name, LPCWSTR value) {
  RegistrySetString(HKEY_LOCAL_MACHINE, key, name, value);
}

void WriteTimestamp() { WriteDword(kTyphraSipKey, u"Timestamp", GetTickCount()); }

}  // namespace settings_registry

namespace {

// The digit's value, or -1, which ParseLanguageList uses to find where a number ends.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// "0409 0x40C zz 407" gives 0x409 and 0x40C: at "zz" no digit is read, so the loop ends and 407 is
// never reached. Empty or blank text gives an empty list.
std::vector<LANGID> ParseLanguageList(std::u16string_view text) {
  std::vector<LANGID> ids;
  size_t at = 0;
  for (;;) {
    while (at < text.size() && IsWideSpace(text[at])) ++at;
    if (at >= text.size()) break;
    // A "0x" prefix is part of a hexadecimal number's form.
    if (text[at] == u'0' && at + 2 < text.size() && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
        HexDigit(text[at + 2]) >= 0) {
      at += 2;
    }
    std::uint32_t value = 0;
    size_t digits = 0;
    for (; at < text.size() && HexDigit(text[at]) >= 0; ++at, ++digits) {
      // Once past 0xFFFF the value stops growing, so it stays at or below 0xFFFFF and cannot
      // overflow 32 bits. Leading zeros add nothing, so "00000409" is still accepted.
      if (value > 0xFFFF) continue;  // too large already: only the end of the number matters
      value = value * 16 + static_cast<std::uint32_t>(HexDigit(text[at]));
    }
    if (digits == 0 || value > 0xFFFF) break;
    ids.push_back(static_cast<LANGID>(value));
  }
  return ids;
}

std::u16string FormatLanguageList(const std::vector<LANGID>& ids) {
  std::u16string text;
  for (LANGID id : ids) {
    // Four digits at most, as in "ffff", and the terminator fit easily.
    WCHAR hex[8];
    StringCchPrintfW(hex, 8, u"%x", static_cast<unsigned>(id));
    // The blank goes before every id but the first, so {0x409, 0x40C} becomes "409 40c" with no
    // blank at either end.
    if (!text.empty()) text += u' ';
    text += hex;
  }
  return text;
}
