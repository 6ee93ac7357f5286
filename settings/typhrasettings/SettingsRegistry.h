// The registry values the settings program reads and writes (all under HKLM), the
// settings-change notice, and the text form of language lists.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/types.h"

typedef std::uint16_t LANGID;

namespace settings_registry {

inline constexpr const char16_t* kTyphraSipKey = u"Software\\Vornic\\typhrasip";
inline constexpr const char16_t* kQorKey = u"Software\\Quenda\\Qor\\";
inline constexpr const char16_t* kQorImeKey = u"Software\\Quenda\\Qor\\IME";
inline constexpr const char16_t* kStateKey = u"System\\State";

// False (and *value untouched) when the value is missing or not a DWORD.
bool ReadDword(LPCWSTR key, LPCWSTR name, DWORD* value);
DWORD ReadDwordOr(LPCWSTR key, LPCWSTR name, DWORD fallback);
void WriteDword(LPCWSTR key, LPCWSTR name, DWORD value);
// The text of a string value of at most capacity - 1 units; empty when it is missing or
// does not fit.
std::u16string ReadString(LPCWSTR key, LPCWSTR name, size_t capacity);
void WriteString(LPCWSTR key, LPCWSTR name, LPCWSTR value);

// Tells the input method that settings changed: Timestamp = GetTickCount(), written after
// the values.
void WriteTimestamp();

}  // namespace settings_registry

// Language lists as the registry holds them: hexadecimal ids separated by white space. The
// list ends at the end of the text or at the first part that is not a hexadecimal language
// id (a number of at most four significant digits); what came before it is kept.
std::vector<LANGID> ParseLanguageList(std::u16string_view text);
// Lower-case hexadecimal without leading zeros, one blank between ids.
std::u16string FormatLanguageList(const std::vector<LANGID>& ids);
