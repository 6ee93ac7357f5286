/*
 * Fetches attribute texts and turns texts into 32-bit numbers or file paths; an absent attribute
 * reads as empty text, and DecimalOrZero gives 0 for an unusable number.
 */
#include "XmlText.h"

#include <climits>

#include "platform/text.h"

namespace typhra {

LPCWSTR Attribute(CJXMLNode* node, LPCWSTR name) {
  if (node == nullptr) return u"";
  LPCWSTR value = node->GetAttribute(name, u"");
  return value != nullptr ? value : u"";
}

bool ParseDecimal(std::u16string_view text, LONG* value) {
  size_t i = 0, n = text.size();
  while (i < n && IsWideSpace(text[i])) ++i;
  while (n > i && IsWideSpace(text[n - 1])) --n;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == n) return false;
  long long v = 0;
  for (; i < n; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
    // One past INT_MAX is let through so that "-2147483648" can be read; stopping there also keeps
    // v from overflowing on a long run of digits.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  // Turns away 2147483648 without a minus sign, which the loop let pass.
  if (v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<LONG>(v);
  return true;
}

LONG DecimalOrZero(LPCWSTR text) {
  LONG v = 0;
  return text != nullptr && ParseDecimal(text, &v) ? v : 0;
}

std::u16string WindowsFile(std::u16string_view name) { return u"\\windows\\" + std::u16string(name); }

LONG ClampToLong(long long value) {
  if (value < INT_MIN) return INT_MIN;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<LONG>(value);
}

}  // namespace typhra
