// UTF-16 text services: code-page conversion, comparison, safe copy and formatting.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/types.h"

// The system's ANSI code page is Windows-1252.
#define CP_ACP 0
#define CP_1252 1252
#define MB_ERR_INVALID_CHARS 0x00000008

// 8-bit text of the ANSI code page to UTF-16. cbSrc -1: src is zero-terminated and the
// terminator is converted too. cchDst 0: the number of units needed. A too small
// buffer gives 0 with ERROR_INSUFFICIENT_BUFFER; another code page gives 0 with
// ERROR_INVALID_PARAMETER. Every byte converts (the five unassigned bytes of 1252 become
// the C1 controls of the same number).
PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst,
                                     int cchDst);

// The wide-character space test: the Unicode white-space characters.
PLATFORM_API BOOL IsWideSpace(WCHAR c);

// Zero-terminated UTF-16 strings. A null string counts as empty. lstrcmpiW ignores case
// for ASCII and Latin-1 letters and compares code units otherwise.
PLATFORM_API int lstrlenW(LPCWSTR s);
PLATFORM_API int lstrcmpW(LPCWSTR a, LPCWSTR b);
PLATFORM_API int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// Bounded copy, append and formatting: the destination always ends up zero-terminated;
// output that does not fit is cut and STRSAFE_E_INSUFFICIENT_BUFFER is returned.
#define STRSAFE_MAX_CCH 2147483647
#define STRSAFE_E_INSUFFICIENT_BUFFER (static_cast<HRESULT>(0x8007007Au))
#define STRSAFE_E_INVALID_PARAMETER (static_cast<HRESULT>(0x80070057u))
PLATFORM_API HRESULT StringCchCopyW(LPWSTR dst, size_t cchDst, LPCWSTR src);
PLATFORM_API HRESULT StringCchCatW(LPWSTR dst, size_t cchDst, LPCWSTR src);

// Formatting follows the platform's wide printf: %s and %ls are UTF-16 strings, %S and %hs
// 8-bit strings, %c a UTF-16 unit, %C an 8-bit character; an l length is 32 bits (as DWORD
// and LONG are), ll and I64 are 64 bits; %p prints the value in upper-case hexadecimal.
// Pass handles to %X as HandleToUlong(h). %n is not supported.
PLATFORM_API HRESULT StringCchPrintfW(LPWSTR dst, size_t cchDst, LPCWSTR format, ...);
PLATFORM_API HRESULT StringCchVPrintfW(LPWSTR dst, size_t cchDst, LPCWSTR format, va_list args);

// Conversions between UTF-16 and the host's UTF-8 (file names, debugger output, the
// registry file). Unpaired surrogates become U+FFFD.
PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text);
PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text);
