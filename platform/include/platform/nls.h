// National-language services: the locale's sort keys.
#pragma once

#include "platform/types.h"

typedef DWORD LCID;

#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LCMAP_SORTKEY 0x00000400u
#define ERROR_INVALID_FLAGS 1004L

// LCMAP_SORTKEY is the one mapping: the sort key of cchSrc units of src (-1: up to its
// terminator) into dest, whose size cchDest is in bytes. The result is the key's size in
// bytes with its final zero byte; with cchDest 0 the size needed and nothing written; 0
// with ERROR_INSUFFICIENT_BUFFER when the key does not fit, ERROR_INVALID_FLAGS for other
// mappings, ERROR_INVALID_PARAMETER for a missing text or buffer.
//
// Keys compare as unsigned bytes (memcmp) in the order of the device's one collation, the
// same for every locale: letters of either case and their accented forms together in
// alphabetical order, then accents, then case (lower case first) break ties; control
// characters are ignored. Different texts that are not equal but for control characters
// have different keys. Letters are folded for Basic Latin, Latin-1, Latin Extended-A,
// Greek and Cyrillic; other characters sort by their code.
PLATFORM_API int LCMapStringW(LCID locale, DWORD mapFlags, LPCWSTR src, int cchSrc, LPWSTR dest, int cchDest);
