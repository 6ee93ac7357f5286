// The phonetic side of the Chinese module: syllables packed and found in the
// syllable tables, the match path a spelling gives, phrase lookup along that path,
// key classes of characters and the one-unit UTF-8 conversion.
//
// The match path (ChineseContext::matchRanges, matchEnds, matchCount): for every
// syllable (or stroke segment) the ranges of character indexes that can stand
// there. Segment k holds the words [matchEnds[k-1], matchEnds[k]) (from 0 for the
// first). Every segment but the last holds pairs {start, end}; the last holds
// triples {start, mid, end}: [start, mid) primary matches, [mid, end) secondary
// ones (a syllable the input only begins). In code kind 1 every segment is read as
// triples.
#pragma once

#include "chinese/context.h"

namespace qwo {

inline constexpr u8 ChnMaxSyllableLetters = 6;  // Pinyin; a Bopomofo syllable has at most 3
inline constexpr u8 ChnToneBits = 0x1F;
inline constexpr u32 ChnNoSyllableCode = 0xFFFFFFFF;
inline constexpr u16 ChnItemEnd = 0xFFFF;   // ends a run list
inline constexpr u8 ChnLengthEnd = 255;     // ends a run-length list
inline constexpr int ChnMaxItems = 128;     // Bopomofo items one Pinyin prefix can stand for
inline constexpr u16 ChnEscapeItem = 448;   // a Pinyin syllable of two Bopomofo items

// Fuzzy-pronunciation option bits (dbOptionMask).
inline constexpr u16 FuzzyZh = 0x001, FuzzyCh = 0x002, FuzzySh = 0x004;
inline constexpr u16 FuzzyNL = 0x008, FuzzyRL = 0x010, FuzzyFH = 0x020;
inline constexpr u16 FuzzyAng = 0x040, FuzzyEng = 0x080, FuzzyIng = 0x100;
inline constexpr u16 FuzzyFinals = FuzzyAng | FuzzyEng | FuzzyIng;

bool ChnHasBopomofoTable(const ChineseContext* ctx);
bool ChnHasPinyinTable(const ChineseContext* ctx);
bool ChnIsCombined(const ChineseContext* ctx);  // both a Pinyin and a Bopomofo table
u16 ChnOptionMask(const ChineseContext* ctx);   // dbOptionMask, 0 for database 224
bool ChnIsMatcherActive(const ChineseContext* ctx);
bool ChnIsContinuation(const ChineseContext* ctx);

// --- Syllable packing and the syllable tables ---------------------------------------------------
u32 PinyinPackSyllable(const u8* letters, u8 count, u32* code, u8 shift);
void PinyinUnpackSyllable(ChineseContext* ctx, u32 code, u8* letters, u8* count);
u32 BopoPackSyllable(ChineseContext* ctx, const u8* letters, u8 count, u32* packed);
void BopoUnpackSyllable(ChineseContext* ctx, u32 packed, u8* letters, u8* count);
u8 SyllableTableSearch(ChineseContext* ctx, u8 bopomofoTable, u8 wantLast, u32 code, u32 mask, u16* first,
                       u16* end);
u8 SyllableRange(ChineseContext* ctx, const u8* letters, u8 count, u8 final, u16* start, u16* second, u16* third);
u8 PinyinSyllableExists(ChineseContext* ctx, const u8* letters, u8 count, u8 final);
u8 PinyinFuzzyInitials(u8 type, const u8* letters, u8* out, u8 count);
// Writes one mask per syllable, at most ChnMaxSegments; returns the syllables counted.
u8 SpellingToneMasks(const u8* spelling, u8 count, u8* out);
EngineStatus CharSpelling(ChineseContext* ctx, u16 index, u8* letters, u8* count, u8 bopomofo);
// The character-index range of the syllable the index is read as (the character
// table is numbered in syllable order); 1 when the syllable table cannot say.
u8 CharSyllableRange(ChineseContext* ctx, u16 index, u16* start, u16* end);
// The byte of the letter-to-code table for a Bopomofo letter (0 without the table).
u8 BopoLetterCode(ChineseContext* ctx, u8 letter);
bool PhraseSpelling(ChineseContext* ctx, const u16* indexes, u8 count, SpellingEntry* out);
// The index of character c under the syllable `letters` (a trailing tone or
// delimiter is left out), ChnNoChar when the syllable has no such character.
u16 CharIndexBySpelling(ChineseContext* ctx, u16 c, const u8* letters, u8 k);
u8 SpellingSyllableCount(const SpellingEntry* e);
void SpellFromLetters(ChineseContext* ctx, const u8* letters, SpellingEntry* e, const u8* syllableEnds, u8 syllables);

// --- Pinyin syllables of a combined database as Bopomofo items ------------------------------------
u8 PinyinToBopoItems(ChineseContext* ctx, const u8* letters, u8 count, u8 withAlternatives, u16* exactRuns,
                     u8* exactLengths, u16* altRuns, u8* altLengths);
void ItemRunsCompress(u16* items, u8* lengths);
void ItemEscapeExpand(ChineseContext* ctx, u16* items);
void ItemRunRange(ChineseContext* ctx, u16 item, u8 count, u16* start, u16* end);

// --- Match path ------------------------------------------------------------------------------------
u8 ChnPhraseLookup(ChineseContext* ctx, const SpellingEntry* e, u8* toneMasks, u8 count);
u8 MatchAddSyllable(ChineseContext* ctx, const u8* codes, u8 count, u8 withAlternatives, u8 triples, u8* segmentEnd);
u8 MatchAddInitials(ChineseContext* ctx);
void InitialsMatchPath(ChineseContext* ctx);

// --- Phrase lookup -----------------------------------------------------------------------------
struct SingleCharCacheEntry {
  u16 tableIndex;
  u16 charIndex;
};
inline constexpr int SingleCharCacheEntries = 6;

// With `scan` (an existence search only), the walk starts at the first
// position's character scan->first of its range scan->range and a phrase found
// leaves where it was found there.
EngineStatus PhraseSearch(ChineseContext* ctx, u8 kind, u8 allowLonger, u8* exists, u8 toneMode, u8* toneMask,
                          const u8* toneFilter, const u16* prefix, u8 prefixLength, u8 exact,
                          SingleCharCacheEntry* cache, CandidateList* list, PhraseScan* scan = nullptr);
void PhraseListRange(ChineseContext* ctx, u32* start, u32* end, u16 c);
u16 PhraseCharBound(ChineseContext* ctx, u8 position, u8 kind, const u16* prefix, u8 prefixLength);
u8 PhraseCharMatch(ChineseContext* ctx, u8 kind, const u16* prefix, u8 prefixLength, const u8* toneFilter,
                   u8 toneMode, u8* toneMask, u8 position, u16* c);

// --- The single-character table ---------------------------------------------------------------------
u16 SingleCharTablePos(ChineseContext* ctx, u8 kind, u32* indexPos, u32* weightPos);
void SingleCharCacheBuild(ChineseContext* ctx, SingleCharCacheEntry* cache, u8 entries, u8 kind);
u8 SingleCharCacheFind(SingleCharCacheEntry* cache, u8 entries, u16 index);
u8 SyllAddSingleChars(ChineseContext* ctx, u8 kind, u8 allowLonger, SingleCharCacheEntry* cache,
                      const u8* toneFilter, u8* primaryFound, u8 add);
u8 SyllCharWeight(ChineseContext* ctx, u8 kind, u16 index);
// Every entry of the table's section for `kind`, in table order, weighted by the table.
void SyllAddAllChars(ChineseContext* ctx, u8 kind);
// The fill of a page when nothing is typed: the whole single-character table while
// flag 3 is on, else the database's frequent characters.
void FillWithFrequentChars(ChineseContext* ctx, u8 kind);

// --- Key classes ---------------------------------------------------------------------------------
enum ChnKeyClassValue : u8 {
  KeyClassOther = 1,
  KeyClassPunctuation = 2,
  KeyClassDigit = 4,
  KeyClassLetter = 8,
  KeyClassUnknown = 128,
};
u8 ChnKeyClass(ChnDbReader* reader, u16 c, u8* keyIndex, u8* cls);
u8 ChnKeyOfChar(ChnDbReader* reader, u16 c);

// --- UTF-8 of one UTF-16 unit ------------------------------------------------------------------
u8 ChnUtf8EncodeUnit(u16 unit, u8* out);
// Reads as many bytes as the lead byte announces (up to 4) without a length: the
// caller's buffer must hold 4 readable bytes from `in` on.
u8 ChnUtf8DecodeUnit(const u8* in, u16* out);
u8 ChnUtf8Encode(ChineseContext* ctx, u16 unit, u8* out);
EngineStatus ChnUtf8Decode(ChineseContext* ctx, const u8* in, u16* out, u8* length);

// Reads of the phonetic sub-database for as long as the scope lasts: block 0 is based at
// its start, then back at the file start.
struct SubDbScope {
  ChnDbBlock& block;
  explicit SubDbScope(ChineseContext* ctx) : block(ctx->dbReader.blocks[0]) { block.basePos = ctx->phoneticSubDbPos; }
  ~SubDbScope() { block.basePos = 0; }
  SubDbScope(const SubDbScope&) = delete;
  SubDbScope& operator=(const SubDbScope&) = delete;
};

}  // namespace qwo
