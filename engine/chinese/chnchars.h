// Spelling codes held against the input symbols, and the database's character
// tables: character to index and back, the code lists of an index, the index space.
#pragma once

#include "core/symbuf.h"
#include "core/types.h"

namespace qwo {

struct ChineseContext;

// SpellingCode values that are not letters.
inline constexpr u8 SpellSegmentSeparator = 25;
inline constexpr u8 SpellDelimiter = 26;
inline constexpr u8 SpellToneFirst = 27;
inline constexpr u8 SpellToneLast = 31;
inline constexpr u8 SpellHeldComponent = 246;
inline constexpr u16 BopomofoBase = 0x3105;
inline constexpr u16 BopomofoPrivateBase = 0xF205;  // syllable-start forms hosts may show
inline constexpr u16 BopomofoLetters = 37;

bool SpellCodeStartsSyllable(u8 code);

u8 SpellCodeInSymbol(u8 code, const SymbolEntry* symbol);
u8 SymbolHasChar(u16 c, const SymbolEntry* symbol);
u8 SymbolIsDelimiter(const SymbolEntry* symbol);
u8 SymbolIsTone(const SymbolEntry* symbol);
u8 SymbolIsMarker(const SymbolEntry* symbol);
u8 SpellMatchSymbols(const u8* codes, u32 n, const SymbolEntry* symbols, u32 count);
u8 SpellAlignToSymbols(u8* out, u32 capacity, u32* length, const u8* codes, u32 n, const SymbolEntry* symbols,
                       u32 count);
u32 SpellStripDelimiters(u8* out, const u8* codes, u32 n);
u32 SpellMergeSymbols(u8* out, const u8* codes, u32 n, const SymbolEntry* symbols, u32 count);

u16 ChnCharIndex(ChineseContext* ctx, u16 c, u8 n);
void ChnCharIndexSearch(ChineseContext* ctx, u16 c);
u16 ChnCharOfIndex(ChineseContext* ctx, u16 index);
u8 ChnIndexByte(ChineseContext* ctx, u16 index);
u8 ChnIndexByteB(ChineseContext* ctx, u16 index);
u8 ChnReadPhraseList(ChineseContext* ctx, u16* values, u16 index, u8 count, u8 listB);
u8 ChnSpecialCharCount(ChineseContext* ctx);
u8 ChnIsSpecialChar(ChineseContext* ctx, u16 c);

}  // namespace qwo
