/*
 * Matches typed spelling codes against input symbols, and turns characters into table indexes and
 * back through the context's database reader. The symbol half works on the caller's arrays alone;
 * matching, aligning and merging step through codes and symbols with separate counters, because a
 * delimiter or tone uses up a symbol but no code. The table half finds a character by binary
 * search over a sorted index list and keeps the result in a one-character cache in the context,
 * which ChnCharIndex reuses. Lookups rely on the table positions and the index limit that
 * ChnDbReadHeader stores.
 */
#include "chinese/chnchars.h"

#include "chinese/context.h"

namespace qwo {
namespace {

constexpr u8 RandomSlot = 0;
constexpr u8 StreamSlot = 1;

bool IsBopomofoCode(u8 code) { return (code >= 0x80 && code <= 0xA4) || (code >= 0xC0 && code <= 0xE4); }

u16 CharOfCode(u8 code) {
  // The 0x3F mask folds the two code ranges onto one letter: 0x85 and 0xC5 both give 5, so 0x310A.
  return IsBopomofoCode(code) ? static_cast<u16>(BopomofoBase + (code & 0x3F)) : code;
}

// Private-use syllable-start Bopomofo forms count as the plain letters.
u16 PlainForm(u16 c) {
  return c >= BopomofoPrivateBase && c < BopomofoPrivateBase + BopomofoLetters
             ? static_cast<u16>(c - BopomofoPrivateBase + BopomofoBase)
             : c;
}

bool GroupHasPlain(const SymbolEntry* s, u16 c) {
  // Both counts are capped to the array sizes, so an oversized count cannot read past the symbol.
  const u8 groups = s->groupCount < SymbMaxGroups ? s->groupCount : SymbMaxGroups;
  for (u8 g = 0; g < groups; ++g) {
    const SymbolGroup& grp = s->groups[g];
    const u8 n = grp.count < SymbGroupChars ? grp.count : SymbGroupChars;
    for (u8 i = 0; i < n; ++i) {
      if (PlainForm(grp.chars[i]) == c || PlainForm(grp.altChars[i]) == c) return true;
    }
  }
  return false;
}

}  // namespace

bool SpellCodeStartsSyllable(u8 code) { return (code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xE4); }

// --- Codes against symbols --------------------------------------------------------------------

u8 SpellCodeInSymbol(u8 code, const SymbolEntry* symbol) { return GroupHasPlain(symbol, CharOfCode(code)) ? 1 : 0; }

u8 SymbolHasChar(u16 c, const SymbolEntry* symbol) {
  // Without this a zero in a character slot would count as a match.
  if (c == 0) return 0;
  return GroupHasPlain(symbol, PlainForm(c)) ? 1 : 0;
}

u8 SymbolIsDelimiter(const SymbolEntry* symbol) { return SymbolHasChar(SpellDelimiter, symbol); }

u8 SymbolIsTone(const SymbolEntry* symbol) {
  if (symbol->groupCount != 1 || symbol->groups[0].count != 1) return 0;
  const u16 c = symbol->groups[0].chars[0];
  return c >= SpellToneFirst && c <= SpellToneLast ? 1 : 0;
}

u8 SymbolIsMarker(const SymbolEntry* symbol) { return SymbolIsDelimiter(symbol) || SymbolIsTone(symbol) ? 1 : 0; }

// Gives 0 on a mismatch, 1 when the codes end with symbols left over (a trailing marker included),
// 2 when the symbols end first and 3 when both end together.
u8 SpellMatchSymbols(const u8* codes, u32 n, const SymbolEntry* symbols, u32 count) {
  u32 c = 0, s = 0;
  bool afterMarker = false;
  while (c < n) {
    if (codes[c] == SpellDelimiter) return 0;
    if (s < count && SymbolIsMarker(&symbols[s])) {
      ++s;
      afterMarker = true;
      continue;
    }
    if (s >= count) return 2;
    if (!SpellCodeInSymbol(codes[c], &symbols[s])) return 0;
    // A marker divides syllables, so the code after it must open one: 'B' passes, 'b' gives 0.
    if (afterMarker && !SpellCodeStartsSyllable(codes[c])) return 0;
    afterMarker = false;
    ++c;
    ++s;
  }
  return s < count ? 1 : 3;
}

// Codes A, b over the symbols key, delimiter, key become A, 26, b. Codes beyond the symbols are
// appended; the return value counts just the part that lies on symbols.
u8 SpellAlignToSymbols(u8* out, u32 capacity, u32* length, const u8* codes, u32 n, const SymbolEntry* symbols,
                       u32 count) {
  u32 i = 0, c = 0;
  while (c < n && i < count && i < capacity) {
    out[i] = SymbolIsMarker(&symbols[i]) ? SpellDelimiter : codes[c++];
    ++i;
  }
  const u32 aligned = i;
  while (c < n && i < capacity) out[i++] = codes[c++];
  if (length != nullptr) *length = i;
  return static_cast<u8>(aligned);
}

u32 SpellStripDelimiters(u8* out, const u8* codes, u32 n) {
  u32 k = 0;
  for (u32 i = 0; i < n; ++i)
    if (codes[i] != SpellDelimiter) out[k++] = codes[i];
  return k;
}

// Unlike SpellAlignToSymbols this keeps a tone's own value and takes no capacity: out needs up to
// n + count + 1 bytes, the last for the closing zero, which the result does not count.
u32 SpellMergeSymbols(u8* out, const u8* codes, u32 n, const SymbolEntry* symbols, u32 count) {
  u32 k = 0, c = 0, s = 0;
  while (c < n && s < count) {
    if (SymbolIsDelimiter(&symbols[s])) {
      out[k++] = SpellDelimiter;
      ++s;
    } else if (SymbolIsTone(&symbols[s])) {
      out[k++] = static_cast<u8>(symbols[s].groups[0].chars[0]);
      ++s;
    } else {
      const u8 code = codes[c++];
      out[k++] = code;
      if (code != SpellSegmentSeparator) ++s;
    }
  }
  if (c >= n && s < count && SymbolIsMarker(&symbols[s])) {
    out[k++] = SymbolIsDelimiter(&symbols[s]) ? SpellDelimiter : static_cast<u8>(symbols[s].groups[0].chars[0]);
  }
  out[k] = 0;
  return k;
}

// --- Character tables ---------------------------------------------------------------------------
// Table positions are 4-bit positions; their bytes are read as offsets from the file start.

namespace {

u32 TableByte(const ChineseContext* ctx, int table) { return ctx->tablePos[table] / 2; }

// Entry i of the sorted index table, through the sequential slot (the characters go
// through the random one, so the two windows stay apart).
u16 SortedEntry(ChineseContext* ctx, u32 i) {
  ChnDbSeek(&ctx->dbReader, ctx->tablePos[ChnTableSortedIndex] + 4 * i, StreamSlot);
  return ChnDbReadU16(&ctx->dbReader);
}

}  // namespace

// Stroke components have no table entry; their characters follow from the index. The rest lie two
// bytes apart after six bytes of first, last and limit.
u16 ChnCharOfIndex(ChineseContext* ctx, u16 index) {
  if (ctx->inputMode == ChnModeStroke && index >= ctx->charIndexLimit)
    return static_cast<u16>(ctx->componentFirst + (index - ctx->charIndexLimit));
  return ChnDbReadAt(&ctx->dbReader, 2, TableByte(ctx, ChnTableChars) + 6 + 2u * index, 1);
}

void ChnCharIndexSearch(ChineseContext* ctx, u16 c) {
  const u32 entries = static_cast<u16>(ctx->charIndexLimit - ChnSpecialCharCount(ctx));
  if (entries == 0) return;
  u32 lo = 0, hi = entries;
  u32 mid = (lo + hi) / 2;
  for (;;) {
    const u16 ch = ChnCharOfIndex(ctx, SortedEntry(ctx, mid));
    if (ch == c) break;
    // With lo 4 and hi 5, mid stays 4, so going on would loop forever.
    if (mid == lo) return;  // not in the table: the cache stays as it was
    if (ch < c) {
      lo = mid;
    } else {
      hi = mid;
    }
    mid = (lo + hi) / 2;
  }
  // The hit may be any of several equal entries, so the scan restarts up to seven earlier, as from
  // 13 for a hit at 20.
  u32 i = mid >= lo + 7 ? mid - 7 : lo;
  while (i < entries && ChnCharOfIndex(ctx, SortedEntry(ctx, i)) != c) ++i;
  u8 n = 0;
  // The cache holds eight indexes: a character listed more often keeps its first eight.
  while (i < entries && n < ChnCharCacheSize) {
    const u16 index = SortedEntry(ctx, i);
    if (ChnCharOfIndex(ctx, index) != c) break;
    ctx->charCacheIndexes[n++] = index;
    ++i;
  }
  ctx->charCacheKey = c;
  ctx->charCacheCount = n;
}

// Characters between first and last are numbered straight after charIndexLimit, whatever n is:
// limit 7000 and c = first + 3 give 7003. For the rest n picks one of the cached indexes.
u16 ChnCharIndex(ChineseContext* ctx, u16 c, u8 n) {
  if (c == ChnNoChar) return ChnNoChar;
  const u32 t = TableByte(ctx, ChnTableChars);
  const u16 first = ChnDbReadAt(&ctx->dbReader, 2, t, 1);
  const u16 last = ChnDbReadAt(&ctx->dbReader, 2, t + 2, 1);
  if (first <= c && c <= last) return static_cast<u16>(ctx->charIndexLimit + c - first);
  if (ctx->charCacheKey != c) ChnCharIndexSearch(ctx, c);
  if (ctx->charCacheKey == c && n < ctx->charCacheCount) return ctx->charCacheIndexes[n];
  return ChnNoChar;
}

u8 ChnIndexByte(ChineseContext* ctx, u16 index) {
  return ChnDbStreamByteAt(&ctx->dbReader, ctx->tablePos[ChnTableCharBytes] + 2 * (2u + index));
}

u8 ChnIndexByteB(ChineseContext* ctx, u16 index) {
  return static_cast<u8>(ChnDbReadAt(&ctx->dbReader, 1, ctx->charToneTablePos / 2 + 2 + index, 1));
}

// A direct word below 0x8000 is the sole value. Otherwise its low 15 bits count words into the
// runs behind the n direct words: n = 100 and 0x8005 start at t + 2 + 200 + 10. A run ends at the
// word with its top bit set.
u8 ChnReadPhraseList(ChineseContext* ctx, u16* values, u16 index, u8 count, u8 listB) {
  ChnDbReader* r = &ctx->dbReader;
  const u32 t = TableByte(ctx, listB ? ChnTableListB : ChnTableListA);
  const u16 direct = ChnDbReadAt(r, 2, t + 2 + 2u * index, 1);
  if ((direct & 0x8000) == 0) {
    if (count == 0) return 0;
    values[0] = direct;
    return 1;
  }
  const u32 n = ChnDbReadAt(r, 2, t, 1);
  const u32 run = t + 2 + 2 * n + 2u * (direct & 0x7FFF);
  u8 k = 0;
  while (k < count) {
    const u16 v = ChnDbReadAt(r, 2, run + 2u * k, 1);
    values[k++] = v & 0x7FFF;
    if ((v & 0x8000) || ChnDbReadFailed(r, RandomSlot)) break;
  }
  return k;
}

u8 ChnSpecialCharCount(ChineseContext* ctx) { return static_cast<u8>(ChnDbReadAt(&ctx->dbReader, 1, 102, 1)); }

u8 ChnIsSpecialChar(ChineseContext* ctx, u16 c) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature ||
      ctx->dbReader.blocks[ctx->dbReader.currentBlock & 1].loadedSignature != InitSignature)
    return 0;
  if (ctx->componentFirst == 0) {
    const u16 index = ChnCharIndex(ctx, c, 0);
    return index != ChnNoChar && index >= ctx->charIndexLimit ? 1 : 0;
  }
  return c >= ctx->componentFirst && c <= ctx->componentLast ? 1 : 0;
}

}  // namespace qwo
