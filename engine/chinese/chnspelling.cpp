/*
 * Converts spellings between one-byte codes and 16-bit units and maintains the list of
 * interpretations of the typed symbols. Delimited input is split into syllables, and the first
 * split whose leading parts all have phrases becomes an entry; digits, letters and key-one symbols
 * can be added to it as extra entries. Choosing the default entry looks at the whole list, so it
 * belongs after these additions. Changing the selection makes the candidate list stale, while
 * switching a feature resets the analysis and marks all lists stale. Tone queries run on the
 * selected entry and share the match arrays of the context with the phrase search.
 */
#include "chinese/chnspelling.h"

#include "chinese/chinese.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnsegments.h"

namespace qwo {
namespace {

// Both code ranges hold 37 codes in the same order as their unit ranges, so conversion is a matter
// of adding an offset. The ranges must keep equal lengths, because the last units of both are
// derived from the plain range.
constexpr u8 BopoPlainFirst = 0x80, BopoPlainLast = 0xA4;
constexpr u8 BopoStartFirst = 0xC0, BopoStartLast = 0xE4;
constexpr u16 UnitBopoLast = BopomofoBase + (BopoPlainLast - BopoPlainFirst);
constexpr u16 UnitPrivateLast = BopomofoPrivateBase + (BopoPlainLast - BopoPlainFirst);
// These numbers are bit positions in featureWord, not masks.
constexpr u32 FeatureFirst = 1, FeatureLast = 10;
constexpr u32 FeatureInitials = 3, FeatureDigits = 6, FeatureKeyOne = 7;
constexpr u32 FeatureAlphaLower = 8, FeatureAlphaFirstUpper = 9, FeatureAlphaUpper = 10;
constexpr u32 MaxExtrasSymbols = 32;  // longer input gets no extra entry
constexpr u16 KeyTypeKey = 1, KeyTypeExplicit = 2;

bool IsTone(u8 code) { return code >= SpellToneFirst && code <= SpellToneLast; }
bool IsMarker(u8 code) { return code == SpellDelimiter || IsTone(code); }
bool IsSpecialPair(const SpellingEntry* e) { return e->length == 2 && e->codes[0] == 0; }

// A stale list counts as empty whatever its count says, as its entries belong to former input.
bool ListEmpty(const SpellingList& list) { return list.stale || list.count == 0; }

// The private-use syllable-start forms compare as the plain letters.
u16 PlainBopomofo(u16 unit) {
  return unit >= BopomofoPrivateBase && unit <= UnitPrivateLast
             ? static_cast<u16>(unit - BopomofoPrivateBase + BopomofoBase)
             : unit;
}

bool SymbolOffers(const SymbolEntry* s, u16 unit) {
  const u16 want = PlainBopomofo(unit);
  // The stored counts are cut to the array sizes before they serve as loop limits. Both forms of a
  // character are compared, and both sides are reduced to plain letters first.
  const u8 groups = s->groupCount < SymbMaxGroups ? s->groupCount : SymbMaxGroups;
  for (u8 g = 0; g < groups; ++g) {
    const SymbolGroup& grp = s->groups[g];
    const u8 n = grp.count < SymbGroupChars ? grp.count : SymbGroupChars;
    for (u8 k = 0; k < n; ++k)
      if (PlainBopomofo(grp.chars[k]) == want || PlainBopomofo(grp.altChars[k]) == want) return true;
  }
  return false;
}

// The first lower-case form of the symbol's first group that `accept` takes, or 0.
template <typename Accept>
u16 FirstFormOf(const SymbolEntry* s, Accept accept) {
  // Only the first group is read, so a digit in a later group is not found. The result 0 means
  // none, so accept must not take the character 0.
  if (s->groupCount == 0) return 0;
  const SymbolGroup& g = s->groups[0];
  const u8 n = g.count < SymbGroupChars ? g.count : SymbGroupChars;
  for (u8 k = 0; k < n; ++k)
    if (accept(g.chars[k])) return g.chars[k];
  return 0;
}

void InsertExtra(ChineseContext* ctx, const SpellingEntry* e) {
  SpellListInsert(&ctx->spellingList, e, SpellKindPrimary, 0, 0, 0, 0, 0, 0, 0);
}

void InsertSpecial(ChineseContext* ctx, u8 type) {
  SpellingEntry e{};
  SpellEntryMakeSpecial(type, &e);
  InsertExtra(ctx, &e);
}

void SpellListAddKeyOne(ChineseContext* ctx) {
  const WordSymbInfo* b = ctx->symbolBuffer;
  if (!SpellFeatureOn(ctx, FeatureKeyOne) || b->symbolCount != 1) return;
  if (FirstFormOf(&b->symbols[0], [](u16 c) { return c == u'1'; }) == 0) return;
  InsertSpecial(ctx, SpellTypeKeyOneSymbols);
}

void SpellListAddAlphabetic(ChineseContext* ctx) {
  if (ctx->lingContext == nullptr) return;
  if (!SpellFeatureOn(ctx, FeatureAlphaLower) && !SpellFeatureOn(ctx, FeatureAlphaFirstUpper) &&
      !SpellFeatureOn(ctx, FeatureAlphaUpper))
    return;
  // The letter entries hold no text, just their type, so the alphabetic list behind them has to
  // exist before they are inserted.
  if (AlphaListRebuild(ctx, 0) != StatusOk) return;
  // The spelling type is also used as the feature number here, so the alphabetic types and the
  // alphabetic features must keep the same values.
  for (u8 t = SpellTypeAlphaUpper; t >= SpellTypeAlphaLower; --t)
    if (SpellFeatureOn(ctx, t)) InsertSpecial(ctx, t);
}

void SpellListAddDigits(ChineseContext* ctx) {
  if (!SpellFeatureOn(ctx, FeatureDigits)) return;
  const WordSymbInfo* b = ctx->symbolBuffer;
  SpellingEntry e{};
  for (u8 i = 0; i < b->symbolCount && i < MaxExtrasSymbols; ++i) {
    const u16 d = FirstFormOf(&b->symbols[i], [](u16 c) { return c >= u'0' && c <= u'9'; });
    // All or nothing: one symbol without a digit drops the whole entry, since a shorter digit
    // string would not match the keys typed.
    if (d == 0) return;
    e.codes[e.length++] = static_cast<u8>(d);
  }
  e.type = SpellTypeDigits;
  e.kind = SpellKindPrimary;
  InsertExtra(ctx, &e);
}

}  // namespace

// --- Conversions -------------------------------------------------------------------------------

u16 SpellCodeToUnit(const ChineseContext* ctx, u8 code) {
  // Code 0x85 gives BopomofoBase + 5, and 0xC5 gives BopomofoPrivateBase + 5, the syllable-start
  // form of the same letter.
  if (code >= BopoPlainFirst && code <= BopoPlainLast) return static_cast<u16>(BopomofoBase + (code - BopoPlainFirst));
  if (code >= BopoStartFirst && code <= BopoStartLast)
    return static_cast<u16>(BopomofoPrivateBase + (code - BopoStartFirst));
  // The code carries no character itself, so the result depends on the component held at the time
  // of the call.
  if (code == SpellHeldComponent) return ctx->strokeSearch.heldChar;
  return code;
}

u8 UnitToSpellCode(ChineseContext* ctx, u16 unit) {
  if (unit >= BopomofoBase && unit <= UnitBopoLast) return static_cast<u8>(BopoPlainFirst + (unit - BopomofoBase));
  if (unit >= BopomofoPrivateBase && unit <= UnitPrivateLast)
    return static_cast<u8>(BopoStartFirst + (unit - BopomofoPrivateBase));
  // The character is not kept in the code. Converting back gives whatever component is held then,
  // which need not be this one.
  if (unit >= 0x100 && ChnIsSpecialChar(ctx, unit)) return SpellHeldComponent;
  return static_cast<u8>(unit & 0xFF);
}

void SpellEntryToChnSpelling(const ChineseContext* ctx, const SpellingEntry* e, ChnSpelling* out) {
  u8 n = 0;
  // Longer entries are cut to what the output can hold.
  const u8 length = e->length < ChnSpellingMax ? e->length : ChnSpellingMax;
  if (e->type == SpellTypeStroke) {
    // Byte 0: codes that stand for the component held in bytes 1-2; strokes from byte 4.
    u32 from = 4;
    // Bytes 1 and 2 hold the component with the low byte first, and byte 0 says how many strokes
    // it replaces. The bytes 3, 0x08, 0x4E give the unit 0x4E08, and the remaining strokes are
    // read from position 7.
    if (length > 0 && e->codes[0] != 0 && length >= 3) {
      out->units[n++] = static_cast<u16>(e->codes[1] | (e->codes[2] << 8));
      from += e->codes[0];
    }
    for (u32 k = from; k < length; ++k) out->units[n++] = e->codes[k];
  } else if (e->type == SpellTypeInitials) {
    // The codes of an initials entry are not shown; the caller gets the pair of 0 and the type, as
    // for the other special entries.
    out->units[n++] = 0;
    out->units[n++] = SpellTypeInitials;
  } else if (IsSpecialPair(e)) {
    out->units[n++] = 0;
    out->units[n++] = e->codes[1];
  } else {
    for (u8 k = 0; k < length; ++k) out->units[n++] = SpellCodeToUnit(ctx, e->codes[k]);
  }
  out->count = n;
}

void ChnSpellingToEntry(ChineseContext* ctx, const ChnSpelling* spelling, SpellingEntry* e) {
  const u8 n = spelling->count < ChnSpellingMax ? spelling->count : ChnSpellingMax;
  // Recognises the pair SpellEntryMakeSpecial writes and keeps its type byte unconverted. Type and
  // kind are left 0 below, so a caller that needs them has to set them.
  if (n == 2 && spelling->units[0] == 0) {
    e->codes[0] = 0;
    e->codes[1] = static_cast<u8>(spelling->units[1]);
  } else {
    for (u8 k = 0; k < n; ++k) e->codes[k] = UnitToSpellCode(ctx, spelling->units[k]);
  }
  e->length = n;
  e->type = 0;
  e->kind = 0;
}

u8 SpellLettersAsText(const ChineseContext* ctx, const SpellingEntry* e, u16* out) {
  u8 n = 0;
  for (u8 k = 0; k < e->length && n < ChnPhraseMax; ++k) {
    const u8 c = e->codes[k];
    // Delimiters, tones and separators are dropped, so the result can be shorter than the entry.
    // The output needs room for ChnPhraseMax units.
    if (IsMarker(c) || c == SpellSegmentSeparator) continue;
    out[n++] = SpellCodeToUnit(ctx, c);
  }
  return n;
}

void SpellEntryMakeSpecial(u8 type, SpellingEntry* e) {
  e->codes[0] = 0;
  e->codes[1] = type;
  e->length = 2;
  e->type = type;
  e->kind = SpellKindPrimary;
}

// Numbers above 15 lie outside the 16-bit word and read as switched off.
bool SpellFeatureOn(const ChineseContext* ctx, u32 n) { return n <= 15 && (ctx->featureWord >> n & 1) != 0; }

u16 SymbolKeyType(const SymbolEntry* symbol) {
  return symbol->kind == SymbKindExplicit || symbol->kind == SymbKindStringRun ? KeyTypeExplicit : KeyTypeKey;
}

// --- Reading and choosing interpretations -------------------------------------------------------------

EngineStatus ChnGetSpelling(ChineseContext* ctx, u8 i, ChnSpelling* out) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  if (out == nullptr) return StatusOutOfRange;
  // Cleared only after the checks, so an earlier error leaves the caller's spelling as it was.
  out->count = 0;
  SpellingEntry e;
  if (ListEmpty(ctx->spellingList) || SpellListCopyEntry(&ctx->spellingList, &e, i) != StatusOk)
    return StatusBadLength;
  SpellEntryToChnSpelling(ctx, &e, out);
  return StatusOk;
}

EngineStatus ChnSelectSpelling(ChineseContext* ctx, u8 i) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  SpellingList& list = ctx->spellingList;
  if (ListEmpty(list) || i >= list.count) return StatusBadLength;
  // Choosing the selected entry again returns early and so keeps the candidates already built for
  // it.
  if (i == list.selected) return StatusOk;
  SpellingEntry e;
  if (SpellListCopyEntry(&list, &e, i) != StatusOk) return StatusBadLength;
  // The three alphabetic types share one list, so its letters have to be shifted to the case of
  // the chosen type.
  if (e.type >= SpellTypeAlphaLower && e.type <= SpellTypeAlphaUpper) AlphaShiftForType(ctx, e.type);
  list.selected = i;
  // The candidates were made for the former spelling and must be rebuilt before they are read
  // again.
  CandListSetStale(&ctx->candidateList);
  return StatusOk;
}

u8 ChnGetSpellingType(ChineseContext* ctx, u8 i) {
  // There is no room for a status in the result, so any failure gives 0. Unlike ChnGetSpelling
  // this does not call ChnFreshness, and reads the list as it stands.
  if (ChnCommonChecks(ctx) != StatusOk) return 0;
  SpellingEntry e;
  if (SpellListCopyEntry(&ctx->spellingList, &e, i) != StatusOk) return 0;
  return e.type;
}

// --- Tone symbols --------------------------------------------------------------------------------

EngineStatus ChnAddToneSymbol(WordSymbInfo* symbols, const ChnSpelling* spelling, u16 tone) {
  if (symbols == nullptr || spelling == nullptr) return StatusBadParameter;
  const u8 n = spelling->count;
  // The spelling needs exactly one unit for each symbol, because the word set below fixes the
  // symbols position by position.
  if (n == 0 || n != symbols->symbolCount || n > SymbMaxSymbols) return StatusNoMatch;
  const u16 last = spelling->units[n - 1];
  // A spelling that already ends in a mark takes no further tone.
  if (last == SpellDelimiter || (last >= SpellToneFirst && last <= SpellToneLast)) return StatusNoMatch;
  if (tone < SpellToneFirst || tone > SpellToneLast) return StatusNoMatch;
  // Each symbol must be able to produce its unit. This is tested before anything is added, so a
  // mismatch leaves the buffer untouched.
  for (u8 k = 0; k < n; ++k)
    if (!SymbolOffers(&symbols->symbols[k], spelling->units[k])) return StatusNoMatch;
  // The spelling and its tone must fit one word record, and a locked buffer would
  // refuse the word and then the removal of the tone as well.
  if (n + 1 > WordMaxLength) return StatusSymbolBufferFull;
  if (symbols->locked != 0) return StatusSymbolBufferLocked;
  // The tone symbol has to be in the buffer before the word is set, since the word covers it too:
  // a spelling of 3 units needs 4 symbols and a word of length 4 with the tone at position 3.
  if (const EngineStatus s = SymbBufAddExplicit(symbols, tone, 0, NoListIndex); s != StatusOk) return s;
  WordRecord word{};
  word.length = static_cast<u16>(n + 1);
  for (u8 k = 0; k < n; ++k) word.chars[k] = spelling->units[k];
  word.chars[n] = tone;
  const EngineStatus s = SymbBufSetWordDefault(symbols, &word);
  if (s != StatusOk) {
    // No tone symbol may stay behind a spelling that could not be fixed.
    SymbBufDeleteLast(symbols);
    return s;
  }
  return StatusOk;
}

// --- Features and the fuzzy option mask ------------------------------------------------------------

EngineStatus ChnEnableFeature(ChineseContext* ctx, u32 n) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature) return StatusNotInitialised;
  // Any feature from 1 to 10 can be switched on, but ChnDisableFeature takes only 3 and 6 to 10.
  if (n < FeatureFirst || n > FeatureLast) return StatusOutOfRange;
  ctx->featureWord = static_cast<u16>(ctx->featureWord | (1u << n));
  // The entries were built under the former feature word, so the analysis starts over even when
  // the bit was already set.
  ChnResetState(ctx);
  ctx->listsStale = 1;
  return StatusOk;
}

EngineStatus ChnDisableFeature(ChineseContext* ctx, u32 n) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature) return StatusNotInitialised;
  if (n != FeatureInitials && (n < FeatureDigits || n > FeatureLast)) return StatusOutOfRange;
  ctx->featureWord = static_cast<u16>(ctx->featureWord & ~(1u << n));
  ChnResetState(ctx);
  ctx->listsStale = 1;
  return StatusOk;
}

EngineStatus ChnSetDbOptionMask(ChineseContext* ctx, u16 mask) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (ctx->dbReader.dbId == ChnDbIdTraditional) {
    // With the Traditional database the options are forced to 0, and savedDbOptionMask keeps its
    // former value.
    ctx->dbOptionMask = 0;
    return StatusIllegalMode;
  }
  if (mask == ctx->dbOptionMask) return StatusOk;
  // In modes other than Pinyin the existing analysis is kept, and just the mask changes.
  if (ctx->inputMode == ChnModePinyin) {
    ChnResetState(ctx);
    ctx->listsStale = 1;
  }
  ctx->dbOptionMask = ctx->savedDbOptionMask = mask;
  return StatusOk;
}

u8 ChnTestDbOption(ChineseContext* ctx, u8 n) {
  if (ChnCommonChecks(ctx) != StatusOk || n >= 16) return 0;
  return (ctx->dbOptionMask >> n & 1) != 0 ? 1 : 0;
}

// --- Spellings and tones of characters ---------------------------------------------------------------

EngineStatus ChnGetCharSpelling(ChineseContext* ctx, u16 c, u8 reading, u8 withTones, ChnSpelling* out) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (ctx->inputMode != ChnModePinyin && ctx->inputMode != ChnModeBopomofo) return StatusIllegalMode;
  if (out == nullptr) return StatusOutOfRange;
  const u16 index = ChnCharIndex(ctx, c, reading);
  // Indexes from specialCharStart on belong to special characters, which get no spelling here.
  if (index == ChnNoChar || index >= ctx->specialCharStart) return StatusNotFound;
  SpellingEntry e{};
  u8 letters[ChnMaxSyllableLetters + 2];
  u8 n = 0;
  const EngineStatus s = CharSpelling(ctx, index, letters, &n, ctx->inputMode == ChnModeBopomofo ? 1 : 0);
  for (u8 k = 0; k < n && k < sizeof letters; ++k) e.codes[e.length++] = letters[k];
  if (withTones && e.length > 0) {
    // The top three bits hold the main tone and the low five bits one flag for each tone. The byte
    // 0x49 has main tone 2 and flags for 1 and 4, so the tones are written in the order 2, 1, 4.
    // The main tone is skipped in the loop so that it does not appear twice.
    const u8 tones = ChnIndexByteB(ctx, index);
    const u8 main = tones >> 5;
    if (main >= 1 && main <= 5) e.codes[e.length++] = static_cast<u8>(SpellDelimiter + main);
    for (u8 t = 1; t <= 5; ++t)
      if (t != main && (tones >> (t - 1) & 1) != 0) e.codes[e.length++] = static_cast<u8>(SpellDelimiter + t);
  }
  e.type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
  e.kind = ctx->matcherActive ? SpellKindAlternative : SpellKindPrimary;
  SpellEntryToChnSpelling(ctx, &e, out);
  return s;
}

u8 SpellingToneMask(ChineseContext* ctx, const SpellingEntry* e) {
  u8 filter[ChnMaxSegments + 1] = {};
  // Fills matchCount, matchEnds and matchRanges, which the rest of this method and the searches
  // below rely on, so nothing may change them in between.
  ChnPhraseLookup(ctx, e, filter, e->length);
  const u8 n = ctx->matchCount;
  if (n == 0) return 0;
  // Only the ranges of the last match are examined. They lie in groups of three: with matchEnds of
  // 3 and 9 the groups start at 3 and 6. A group has entries when its first value is below its
  // third, and without such a group no search is needed.
  const u8 start = n >= 2 ? ctx->matchEnds[n - 2] : 0;
  bool any = false;
  for (u32 k = start; k + 2 < ctx->matchEnds[n - 1] + 0u; k += 3)
    if (ctx->matchRanges[k] < ctx->matchRanges[k + 2]) any = true;
  if (!any) return 0;
  u8 mask = 0;
  auto run = [&](const u16* prefix, u8 length) {
    u8 m = 0;
    // The main and the user database are searched with the same prefix, and their tones are
    // joined, so a tone found in either one counts.
    PhraseSearch(ctx, CandCodesCharIndexes, 1, nullptr, 1, &m, filter, prefix, length, 0, nullptr,
                 &ctx->candidateList);
    u8 u = 0;
    CudbSearch(ctx, 1, prefix, length, nullptr, CandCodesCharIndexes, 1, &u, filter, 0, &ctx->candidateList);
    mask = static_cast<u8>(mask | m | u);
  };
  if (n > 1) {
    u8 total = 0;
    // The older context phrase is dropped after the first round. With lengths 2 and 3 the prefixes
    // are all 5 codes and then the last 3; the search without a prefix follows in any case.
    for (u8 j = 0; j < 2 && ctx->contextLengths[j] != 0; ++j) total = static_cast<u8>(total + ctx->contextLengths[j]);
    u8 offset = 0;
    for (u8 j = 0; j < 2 && ctx->contextLengths[j] != 0; ++j) {
      run(ctx->contextCodes + offset, static_cast<u8>(total - offset));
      offset = static_cast<u8>(offset + ctx->contextLengths[j]);
    }
  }
  run(nullptr, 0);
  return mask;
}

EngineStatus ChnGetSpellingTones(ChineseContext* ctx, u8* out) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  if (out == nullptr) return StatusOutOfRange;
  *out = 0;
  if (ctx->inputMode != ChnModePinyin && ctx->inputMode != ChnModeBopomofo) return StatusIllegalMode;
  // From here on, cases without a tone answer are no error: the mask stays 0 and the status is
  // StatusOk.
  if (ctx->symbolBuffer->symbolCount == 0) return StatusOk;
  SpellingEntry e;
  if (SpellListCopyEntry(&ctx->spellingList, &e, ctx->spellingList.selected) != StatusOk) return StatusOk;
  if (e.type != SpellTypeBopomofo && e.type != SpellTypePinyin) return StatusOk;
  // One mask cannot say which syllable a tone belongs to, so spellings of several syllables give
  // 0.
  if (SpellingSyllableCount(&e) != 1) return StatusOk;
  *out = static_cast<u8>(SpellingToneMask(ctx, &e) & ChnToneBits);
  return StatusOk;
}

// --- Delimited phonetic input ---------------------------------------------------------------------

namespace {

constexpr u8 SyllableWindow = 7;  // codes a syllable is searched in, its mark included
// Syllable searches one input may cost: the splits of a long run of letters grow
// exponentially, and every search reads the database.
constexpr u32 SegmentationBudget = 4096;

struct Segmentation {
  const u8* codes;
  u8 length;        // codes, the appended delimiter included
  // Each end is the position after a syllable and its mark, so it is also the start of the next
  // syllable; the first starts at 0.
  u8 ends[ChnSpellingMax];
  u8 count;         // syllables
  bool started;
  // Spent over all splits of one input and not renewed between calls of SegmentationNext.
  u32 budget;       // syllable searches left
};

bool IsMarkCode(u8 c) { return c == SpellDelimiter || (c >= SpellToneFirst && c <= SpellToneLast); }

// The longest syllable of at most `window` codes at `s` (a mark in the window limits
// it); its end with a mark right after it attached, or 0.
u8 FitSyllable(ChineseContext* ctx, const Segmentation& g, u8 s, u8 window) {
  u8 limit = static_cast<u8>(s + window < g.length ? s + window : g.length);
  bool markInside = false;
  for (u8 k = s; k < limit; ++k) {
    if (IsMarkCode(g.codes[k])) {
      limit = k;
      markInside = true;
      break;
    }
  }
  // Tries the longest form first. With a mark at position 3 and s = 0, lengths 3, 2 and 1 are
  // tried; if 3 fits, the mark is attached and the end is 4.
  for (u8 n = static_cast<u8>(limit - s); n >= 1; --n) {
    const bool longest = markInside && s + n == limit;
    // The syllable is looked up as final only if it reaches right up to a delimiter; a tone or a
    // shortened form does not count.
    const u8 final = longest && g.codes[limit] == SpellDelimiter ? 1 : 0;
    // PinyinSyllableExists returns 0 when the syllable exists, so any other value means trying a
    // shorter one.
    if (PinyinSyllableExists(ctx, g.codes + s, n, final) != 0) continue;
    u8 end = static_cast<u8>(s + n);
    if (end < g.length && IsMarkCode(g.codes[end])) ++end;
    return end;
  }
  return 0;
}

// Drops syllables from the end down to the latest one that has a shorter form, and
// gives the window that form is searched in: one letter less, without its mark.
bool ShortenLast(Segmentation& g, u8* window) {
  while (g.count > 0) {
    const u8 start = g.count > 1 ? g.ends[g.count - 2] : 0;
    u8 end = g.ends[--g.count];
    // The mark is not a letter and must not count, or the window would allow the same syllable
    // again.
    if (IsMarkCode(g.codes[end - 1])) --end;
    const u8 letters = static_cast<u8>(end - start);
    // A syllable of one letter cannot be shortened and is dropped. With ends 3 and 4 and no marks,
    // the second syllable goes, and the first is searched again in a window of 2. The shrinking
    // window keeps the search from repeating a split.
    if (letters > 1) {
      *window = static_cast<u8>(letters - 1);
      return true;
    }
  }
  return false;
}

// Completes the syllables from the last one fixed on; on a dead end the latest
// syllable that can be shorter is shortened. Returns false when none is left.
bool SegmentationFill(ChineseContext* ctx, Segmentation& g, u8 window) {
  for (;;) {
    const u8 s = g.count > 0 ? g.ends[g.count - 1] : 0;
    if (s >= g.length) return true;
    // A spent budget ends the search as if no split were left, so the caller finishes normally
    // without an entry.
    if (g.budget == 0) return false;
    --g.budget;
    // A full ends array is treated like a dead end, which leads back to a shorter syllable.
    const u8 end = g.count < ChnSpellingMax ? FitSyllable(ctx, g, s, window) : 0;
    if (end != 0) {
      g.ends[g.count++] = end;
      // The reduced window applies to the shortened syllable alone; those after it are searched at
      // full length again.
      window = SyllableWindow;
      continue;
    }
    if (!ShortenLast(g, &window)) return false;
  }
}

bool SegmentationNext(ChineseContext* ctx, Segmentation& g) {
  if (!g.started) {
    g.started = true;
    g.count = 0;
    return SegmentationFill(ctx, g, SyllableWindow);
  }
  // Continues from the split found last, so g must not be altered between calls as long as more
  // splits are wanted.
  u8 window = 0;
  return ShortenLast(g, &window) && SegmentationFill(ctx, g, window);
}

}  // namespace

u8 SpellListAddDelimited(ChineseContext* ctx, const u8* inputCodes, u8 inputCodeCount) {
  SpellingList& list = ctx->spellingList;
  // Marked stale at the start, so a return without a found split does not offer the entries of
  // former input.
  list.stale = 1;
  const u8 count = inputCodeCount < ChnInputCodes ? inputCodeCount : static_cast<u8>(ChnInputCodes);
  if (count == 0) return 1;
  // A copy with room for the delimiter that ends the input.
  u8 codes[ChnInputCodes + 1];
  for (u8 k = 0; k < count; ++k) codes[k] = inputCodes[k];
  u8 length = count;
  if (!IsMarkCode(codes[length - 1])) {
    codes[length++] = SpellDelimiter;
    // Before the costly split, checks that the input can end in a syllable at all: the last 1 to m
    // letters before the delimiter are tried as a final syllable. For 4 input codes in Bopomofo m
    // is 3, and the tries begin at positions 3, 2 and 1. Meeting a mark first ends the attempt.
    const u8 longest = ctx->inputMode == ChnModePinyin ? ChnMaxSyllableLetters : 3;
    const u8 m = static_cast<u8>(longest < length - 1 ? longest : length - 1);
    bool valid = false;
    for (u8 n = 1; n <= m && !valid; ++n) {
      if (IsMarkCode(codes[length - 1 - n])) return 1;
      valid = PinyinSyllableExists(ctx, codes + length - 1 - n, n, 1) == 0;
    }
    if (!valid) return 1;
  }
  Segmentation g{};
  g.codes = codes;
  g.length = length;
  g.budget = SegmentationBudget;
  Segmentation tested{};  // the last segmentation whose leading parts were tested
  u8 shared = 0;           // of its leading syllables, how many had phrases
  while (SegmentationNext(ctx, g)) {
    if (g.count > ChnMaxSegments) continue;
    // Leading syllables shared with the split tested last are known to have phrases and are
    // skipped. If two parts of the ends 2, 5, 8 had phrases, the split 2, 5, 7 needs only its
    // third part tested.
    u8 j = 0;
    while (j < shared && j < tested.count && j < g.count && tested.ends[j] == g.ends[j]) ++j;
    bool all = true;
    for (; j < g.count; ++j) {
      SpellingEntry e{};
      SpellFromLetters(ctx, codes, &e, g.ends, static_cast<u8>(j + 1));
      const u8 place = g.ends[j];
      // A tone is added for the lookup if the part does not end in a mark and the input goes on
      // after it.
      const bool addTone = e.length > 0 && !IsMarkCode(e.codes[e.length - 1]) && place < count;
      u8 saved = 0;
      if (addTone) {
        e.codes[e.length++] = SpellToneFirst;
        // The tone stands in the input for this test only, over the code at its place.
        saved = ctx->inputCodes[place];
        ctx->inputCodes[place] = SpellToneFirst;
      }
      u8 tones[ChnMaxSegments + 1] = {};
      ChnPhraseLookup(ctx, &e, tones, e.length);
      // The added tone was not typed, so its filter is cleared again, or only phrases with that
      // tone would be found.
      if (addTone) tones[j] = 0;
      u8 found = 0;
      PhraseSearchAll(ctx, 0, tones, &found);
      // Put back before the result is looked at, so the input codes are intact whether or not a
      // phrase was found.
      if (addTone) ctx->inputCodes[place] = saved;
      if (!found) {
        all = false;
        break;
      }
    }
    // Recorded after a failure as well: j is then the number of leading parts that passed, which
    // the next split can reuse.
    tested = g;
    shared = j;
    if (!all) continue;
    // The last syllable ends where the analysed input ends.
    g.ends[g.count - 1] = count;
    SpellingEntry e{};
    SpellFromLetters(ctx, codes, &e, g.ends, g.count);
    e.type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
    e.kind = SpellKindPrimary;
    // The first split that passes is the only one inserted. As longer syllables are tried first,
    // it favours long syllables at the front.
    SpellListInsert(&list, &e, SpellKindPrimary, 0, 1, 0, 0, 0, 0, 0);
    return 1;
  }
  return 1;
}

// --- After the analysis -------------------------------------------------------------------------------

void SpellListSelectDefault(ChineseContext* ctx) {
  SpellingList& list = ctx->spellingList;
  if (ListEmpty(list)) {
    list.selected = SpellNoneSelected;
    return;
  }
  const bool alternatives = (ctx->optionByte & ChnOptionSyllableTrie) != 0;
  // Without a phonetic, stroke or code entry the last entry is chosen. The loop then ends with
  // that entry's type in chosenType, so the case of the letters is set for the right one.
  u8 chosen = static_cast<u8>(list.count - 1);
  u8 chosenType = 0;
  for (u8 k = 0; k < list.count; ++k) {
    SpellingEntry e;
    if (SpellListCopyEntry(&list, &e, k) != StatusOk) break;
    chosenType = e.type;
    const bool phonetic = e.type == SpellTypeBopomofo || e.type == SpellTypePinyin || e.type == SpellTypeStroke ||
                          e.type == SpellTypeCangjie || e.type == SpellTypeQuick;
    if (phonetic || (alternatives && e.kind == SpellKindAlternative)) {
      chosen = k;
      break;
    }
  }
  if (chosenType >= SpellTypeAlphaLower && chosenType <= SpellTypeAlphaUpper) AlphaShiftForType(ctx, chosenType);
  if (chosen != list.selected) {
    // When nothing was selected before, the candidate list is left as it is.
    if (list.selected != SpellNoneSelected) CandListSetStale(&ctx->candidateList);
    list.selected = chosen;
  }
}

void SpellListAddExtras(ChineseContext* ctx) {
  const WordSymbInfo* b = ctx->symbolBuffer;
  const bool noSegment = ctx->segmentStack.segmentCount == 0;
  if (ctx->inputMode == ChnModeCangjie || ctx->inputMode == ChnModeQuick) {
    // In the code modes the key-one entry is a fallback, added only when the analysis produced
    // nothing.
    if (noSegment && ListEmpty(ctx->spellingList)) SpellListAddKeyOne(ctx);
    return;
  }
  // The extra entries describe the whole buffer, so they make no sense once a segment covers part
  // of it.
  if (b->symbolCount > MaxExtrasSymbols || !noSegment) return;
  for (u8 i = 0; i < b->symbolCount; ++i)
    if (SymbolKeyType(&b->symbols[i]) != KeyTypeKey) return;
  SpellListAddKeyOne(ctx);
  SpellListAddAlphabetic(ctx);
  SpellListAddDigits(ctx);
}

namespace {

u8 CodesCover(const u8* entry, u8 m, const u8* codes, u8 n) {
  const u8 shorter = m < n ? m : n;
  // Compares the common part first. A separator in the codes fits a separator or a syllable start
  // in the entry. A separator in the entry against a syllable start in the codes gives 2, which
  // tells the caller that the entry is to give way.
  for (u8 k = 0; k < shorter; ++k) {
    const u8 a = entry[k], b = codes[k];
    if (b == SpellSegmentSeparator) {
      if (a == SpellSegmentSeparator || SpellCodeStartsSyllable(a)) continue;
      return 0;
    }
    if (a == SpellSegmentSeparator) return SpellCodeStartsSyllable(b) ? 2 : 0;
    if (a != b) return 0;
  }
  // With equal starts the lengths decide. An entry shorter than the codes does not cover them. A
  // longer one does if it goes on with a separator, or with a mark that ends the entry or stands
  // before a separator: 3 codes are covered by the same 3 and a tone, but not by the same 3 and
  // another letter.
  if (m == n) return 1;
  if (n > m) return 0;
  const u8 next = entry[n];
  if (next == SpellSegmentSeparator) return 1;
  if (IsMarker(next)) return n + 1 == m || entry[n + 1] == SpellSegmentSeparator ? 1 : 0;
  return 0;
}

}  // namespace

u8 SpellEntryCovers(const SpellingEntry* entry, const u8* codes, u8 n) {
  return CodesCover(entry->codes, entry->length, codes, n);
}

u8 SpellListFindCovering(SpellingList* list, const u8* codes, u8 n) {
  // The entries of a stale list must neither cover nor be removed.
  if (list->stale) return 0;
  // The entries read where they lie, one after another.
  const u8* p = SpellListEntryAt(list, 0);
  for (u8 k = 0; k < list->count && p != nullptr; ++k, p = SpellListEntryNext(p)) {
    const u8 r = CodesCover(SpellListEntryCodes(p), p[0], codes, n);
    if (r == 1) return 1;
    if (r == 2) {
      // Removing an entry shifts the list the walk is reading, so the walk stops here. The result
      // 0 lets the caller treat the codes as not covered.
      SpellListRemove(list, k);
      return 0;
    }
  }
  return 0;
}

}  // namespace qwo
