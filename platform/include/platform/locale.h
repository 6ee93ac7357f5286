// Languages: LANGID values and the user's interface language.
#pragma once

#include "platform/types.h"

typedef WORD LANGID;

#define MAKELANGID(primary, sub) (static_cast<LANGID>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary)))
#define PRIMARYLANGID(id) (static_cast<WORD>(id) & 0x3FFu)
#define SUBLANGID(id) (static_cast<WORD>(id) >> 10)

// The user's interface language: the registry's HKEY_CURRENT_USER\MUI "CurLang", else
// HKEY_LOCAL_MACHINE\MUI "SysLang", else English (United States), 0x0409. A value that does
// not fit 16 bits, or 0, counts as missing.
PLATFORM_API LANGID GetUserDefaultUILanguage();
