// GUIDs in their text form.
#include <cstring>

#include "platform/com.h"

namespace {

// The terminating zero gives -1 too, so a text that ends early stops ReadHex there instead of
// letting it read past the end.
int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads digits hexadecimal digits at text[*at]; false when one is not a digit.
bool ReadHex(LPCWSTR text, int* at, int digits, std::uint64_t* value) {
  // Sixteen digits would fill the value; Parse asks for 8 at most. "1A" gives 1, then 1 * 16 + 10
  // = 26.
  std::uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexDigit(text[*at]);
    if (d < 0) return false;
    v = v * 16 + static_cast<std::uint64_t>(d);
    ++*at;
  }
  *value = v;
  return true;
}

bool Expect(LPCWSTR text, int* at, WCHAR c) {
  if (text[*at] != c) return false;
  ++*at;
  return true;
}

// Fills the fields as it reads, so a failure can leave guid half written; CLSIDFromString
// therefore parses into a local.
bool Parse(LPCWSTR text, GUID* guid) {
  int at = 0;
  std::uint64_t v = 0;
  if (!Expect(text, &at, u'{') || !ReadHex(text, &at, 8, &v)) return false;
  guid->Data1 = static_cast<DWORD>(v);
  if (!Expect(text, &at, u'-') || !ReadHex(text, &at, 4, &v)) return false;
  guid->Data2 = static_cast<WORD>(v);
  if (!Expect(text, &at, u'-') || !ReadHex(text, &at, 4, &v)) return false;
  guid->Data3 = static_cast<WORD>(v);
  if (!Expect(text, &at, u'-')) return false;
  for (int i = 0; i < 8; ++i) {
    // The last dash stands between the second and third byte of Data4, giving groups of 8-4-4-4-12
    // digits.
    if (i == 2 && !Expect(text, &at, u'-')) return false;
    if (!ReadHex(text, &at, 2, &v)) return false;
    guid->Data4[i] = static_cast<BYTE>(v);
  }
  // Text after the closing brace makes the whole string invalid.
  return Expect(text, &at, u'}') && text[at] == 0;
}

}  // namespace

HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (clsid == nullptr) return E_INVALIDARG;
  GUID parsed{};
  if (text == nullptr || !Parse(text, &parsed)) {
    std::memset(clsid, 0, sizeof *clsid);
    return CO_E_CLASSSTRING;
  }
  *clsid = parsed;
  return S_OK;
}

HRESULT IIDFromString(LPCWSTR text, IID* iid) { return CLSIDFromString(text, iid); }

int StringFromGUID2(REFGUID guid, LPWSTR text, int cchMax) {
  // Too small a buffer is left untouched; the extra unit is for the terminating zero.
  if (text == nullptr || cchMax < GUID_TEXT_LENGTH + 1) return 0;
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  int at = 0;
  auto put = [&](std::uint64_t value, int digits) {
    // Highest digit first: 0x1A with two digits shifts by 4 for "1", then by 0 for "A".
    for (int i = digits - 1; i >= 0; --i) text[at++] = kDigits[(value >> (4 * i)) & 0xF];
  };
  text[at++] = u'{';
  put(guid.Data1, 8);
  text[at++] = u'-';
  put(guid.Data2, 4);
  text[at++] = u'-';
  put(guid.Data3, 4);
  text[at++] = u'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) text[at++] = u'-';
    put(guid.Data4[i], 2);
  }
  text[at++] = u'}';
  text[at] = 0;
  // The count returned includes the terminating zero.
  return at + 1;
}
