// The image library's one export, found by name in "\windows\Pixmill.dll".
#pragma once

#include "platform/gdi.h"

// Decodes a PNG file (device path) into a 32-bit ARGB top-down bitmap with a pixel address,
// which the caller deletes; null when the file cannot be read or is not a whole PNG image.
// premultiplied non-zero scales each pixel's colour by its alpha, the form AlphaBlend with
// AC_SRC_ALPHA draws; 0 leaves the colours as stored, for code that blends by itself.
typedef HBITMAP (*UTIL_LoadPNG2ARGB_Proc)(LPCWSTR path, BOOL premultiplied);
#define PIXMILL_LOAD_PNG_EXPORT "UTIL_LoadPNG2ARGB"
