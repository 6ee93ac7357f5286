// Reading the keyboard description files: attribute texts, decimal numbers, file names.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"
#include "xml/cjxml.h"

namespace typhra {

// Layout and key-group files that point to further files are followed this many levels deep.
constexpr int kMaxFileChain = 8;

// The attribute's text, empty when it is absent.
LPCWSTR Attribute(CJXMLNode* node, LPCWSTR name);
inline bool IsEmpty(LPCWSTR text) { return text == nullptr || text[0] == 0; }

// A signed decimal number in 32 bits, with optional blanks around it; false when the text
// is not one.
bool ParseDecimal(std::u16string_view text, LONG* value);
// The number, or 0 when the text is missing or not a number.
LONG DecimalOrZero(LPCWSTR text);

// Files of the input method are named relative to "\windows\".
std::u16string WindowsFile(std::u16string_view name);

// Sums and products of pixel values read from files stay in 32 bits.
LONG ClampToLong(long long value);

}  // namespace typhra
