// Language database: header, character tables, language selection, integrity
// check, version text and character lookups.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

// Fixed header positions.
inline constexpr u32 LdbOffDbType = 32;
inline constexpr u32 LdbOffLayoutVersion = 33;
inline constexpr u32 LdbOffBlockCount = 35;
inline constexpr u32 LdbOffFormat = 51;
inline constexpr u32 LdbOffContentVersion = 53;
inline constexpr u32 LdbOffLanguageLow = 57;
inline constexpr u32 LdbOffLanguageHigh = 58;
inline constexpr u32 LdbOffHash = 63;
inline constexpr u32 LdbOffTables = 65;

inline constexpr u8 LdbDbType = 3;
inline constexpr u8 LdbLayoutVersion = 2;
inline constexpr u16 LdbFormat = 1;

// Alphabet characters with a meaning of their own.
inline constexpr u16 LdbCharEndOfWord = 0x0000;
inline constexpr u16 LdbCharEndOfSection = 0x16FD;
inline constexpr u16 LdbCharSkipRecord = 0x16FE;
inline constexpr u16 LdbCharRunExtension = 0x16FF;

inline constexpr u16 LdbVersionMinLength = 70;

// --- Byte readers (no argument checks) ----------------------------------------
// 0 when the callback succeeds and delivers `count` bytes, else StatusReadFailed.
EngineStatus LdbReadBytes(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer);
// Big-endian values; 0 when the read fails.
u8 LdbReadU8(LinguisticContext* ctx, u32 offset);
u16 LdbReadU16(LinguisticContext* ctx, u32 offset);
u32 LdbReadU24(LinguisticContext* ctx, u32 offset);
// 0 and the value in *out, or StatusReadFailed with *out untouched.
EngineStatus LdbReadU16At(LinguisticContext* ctx, u32 offset, u16* out);

// --- Programming interface ----------------------------------------------------
EngineStatus LdbSetReadCallback(LinguisticContext* ctx, LdbReadCallback callback);
EngineStatus LdbVerifyIntegrity(LinguisticContext* ctx, u16 language, LdbReadCallback callback);
// "QWO LDB T..." for the primary and, when configured, the secondary database.
EngineStatus LdbFormatVersion(LinguisticContext* ctx, u16* buffer, u16 length, u16* count);

// --- Internal operations ------------------------------------------------------
EngineStatus LdbSelectLanguage(LinguisticContext* ctx, u16 language);
EngineStatus LdbLoadHeader(LinguisticContext* ctx);
EngineStatus LdbCheckFormatWord(LinguisticContext* ctx);
EngineStatus LdbReadCharTables(LinguisticContext* ctx, u32 offset);
void LdbHashRange(LinguisticContext* ctx, u32* hash, u32 offset, u32 count);
EngineStatus LdbCheckReady(LinguisticContext* ctx);
u16 LdbCharIndex(LinguisticContext* ctx, u16 character);
u16 LdbFindCharIndex(LinguisticContext* ctx, u16 character);
bool LdbIsWordChar(LinguisticContext* ctx, u16 language, u16 character);

// An id whose high byte is 0 is made current with 0x100 added.
inline u16 LdbNormaliseLanguage(u16 language) {
  return (language & 0xFF00) == 0 ? static_cast<u16>(language + 0x100) : language;
}

}  // namespace qwo
