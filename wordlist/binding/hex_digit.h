// Hexadecimal digits in the registry's keyboard ids and the layout files' values.
#pragma once

#include <platform/types.h>

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int HexDigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
