// The user phrase database: a block the host owns and keeps in a file, holding the
// phrases the user typed, composed or added, each with a frequency.
//
// Block layout (the file format): a 192-byte header in the byte order of the machine
// that wrote it, then a circular area of records and free runs. Records live in 44
// buckets that follow each other around the circle: 0-36 phonetic phrases (by the
// first letter or Bopomofo symbol of their first character), 37-43 stroke-index
// phrases (by the seventh of the stroke-table index range their first code lies in).
// Inside a bucket records are sorted (phonetic ones by syllable sequence first).
//   record: lead byte (bit 7; 0x40 learned, 0x20 composed, neither added; bits 0-4
//           codes - 1), 16-bit frequency, the codes; all big-endian
//   free run: one byte 0x01-0x3F, or 0x40 | length >> 8 and length & 0xFF
// Every byte the module writes into the block goes through the host's write
// callback (ChnWriteThrough), so the host can mirror each change into its file.
#pragma once

#include <cstddef>

#include "chinese/chnsegments.h"
#include "chinese/context.h"

namespace qwo {

inline constexpr int CudbBuckets = 44;
inline constexpr int CudbPhoneticBuckets = 37;  // buckets 0-36
inline constexpr u16 CudbHeaderSize = 192;
inline constexpr u16 CudbMinSize = 8192;
inline constexpr u16 CudbMaxFrequency = 64000;
inline constexpr u16 CudbResetThreshold = 64;
inline constexpr int CudbMaxCodes = 32;
inline constexpr u16 CudbMaxFreeRun = 0x3FFF;

struct CudbHeader {
  u16 size;
  u16 sum;
  u32 changeCounter;
  u16 updateCounter;
  u16 freeBytes;
  u16 evictThreshold;
  u16 tag;
  u16 bucketStart[CudbBuckets];
  u16 bucketCount[CudbBuckets];
};
static_assert(sizeof(CudbHeader) == CudbHeaderSize);
static_assert(offsetof(CudbHeader, bucketStart) == 16 && offsetof(CudbHeader, bucketCount) == 104);

enum CudbScheme : u8 { CudbSchemePinyin = 0, CudbSchemeStroke = 1, CudbSchemeBopomofo = 2 };
enum CudbOrigin : u8 { CudbLearned = 0, CudbAdded = 1, CudbComposed = 2 };

// A record or free run as the codec reads it. Kinds: 0 free run; 1/2 learned,
// 3/4 composed, 5/6 added (odd phonetic, even stroke-index).
struct CudbRecord {
  int kind;
  u16 size;
  u16 frequency;
  u8 count;
  u16 codes[CudbMaxCodes];
};

// Codec flags.
inline constexpr u8 CudbDecodeKind = 1, CudbDecodeSize = 2, CudbDecodeFrequency = 4, CudbDecodeCodes = 8,
                    CudbDecodeSum = 16;

// --- Entry points ------------------------------------------------------------------------------
EngineStatus CudbActivate(ChineseContext* ctx, ChnStoreWriteCallback write, CudbHeader* block, u16 size);
EngineStatus CudbGetPhrase(ChineseContext* ctx, u16 n, ChnPhrase* out, ChnSpelling* spelling);
EngineStatus CudbCountPhrases(ChineseContext* ctx, u16* out);
EngineStatus CudbDeletePhrase(ChineseContext* ctx, const ChnPhrase* phrase);
EngineStatus ChnAddUserPhrase(ChineseContext* ctx, const ChnPhrase* phrase, const u16* spelling, u8 n);

// --- The block -----------------------------------------------------------------------------------
EngineStatus CudbReset(ChineseContext* ctx);
EngineStatus CudbTagCheck(ChineseContext* ctx);
u16 CudbTagOfDb(ChineseContext* ctx);
u8 CudbBucketOf(ChineseContext* ctx, u8 scheme, u16 code);
u32 CudbChangeCounter(const ChineseContext* ctx);
// The header of a block the module may not have attached, read in native order.
u16 CudbSumCheck(const CudbHeader* block);
bool CudbWalkCheck(const CudbHeader* block, u16 size);
u16 CudbRecordCodec(const CudbHeader* block, u16 position, CudbRecord* r, u8 flags);
u16 CudbWriteRecord(ChineseContext* ctx, const CudbRecord* r, u16 offset);
bool CudbIsBopomofoDb(const ChineseContext* ctx);

// --- Learning ------------------------------------------------------------------------------------
// CudbAddPhrase (ctx, phrase of codes, scheme, frequency or 0, origin) is declared
// with the commit that calls it.

// --- Adding a phrase with its spelling ---------------------------------------------------------------
EngineStatus UserPhraseValidate(ChineseContext* ctx, const ChnPhrase* phrase, const u8* codes, u8 n);
EngineStatus UserPhraseSplit(ChineseContext* ctx, const ChnPhrase* phrase, ChnPhrase* phoneticOut,
                             ChnPhrase* strokeOut, const u8* codes, u8 n);
// The index of a syllable's character: CharIndexBySpelling (chnphonetic.h).

// --- Search --------------------------------------------------------------------------------------
u8 MatchPathTest(ChineseContext* ctx, const u16* codes, const u8* toneFilter, u8* toneMask, u8 collect, u8 available,
                 u8 triplesEverywhere);

// Where the walks of one scoring call may start instead of a bucket's start. A slot
// says: walking from `position` over `count` records ends where a walk ending just
// before `endMark` (the start of the bucket after the walked ones) ends, and every
// record of its context level passed before `position` has, after the context, a
// first code below `key`, so no range from `key` on can fit it. Levels: no context,
// the last context phrase, the last two.
struct CudbScanSlot {
  u16 key;  // CudbScanEmpty: unused
  u16 position;
  u16 endMark;
  u16 count;
};
inline constexpr int CudbScanLevels = 3, CudbScanSlotsPerLevel = 6;
inline constexpr u16 CudbScanEmpty = 0xFFFF;
struct CudbScanCache {
  CudbScanSlot slots[CudbScanLevels][CudbScanSlotsPerLevel];
};
void CudbScanCacheClear(CudbScanCache* cache);

// Over the current match path: type 0 sums the frequencies of the learned phrases that
// fit it (with or without a cache, the same sum), type 2 adds the spellings of the
// composed and added phrases that fit the typed keys.
u32 CudbSpellingScan(ChineseContext* ctx, const u8* toneFilter, u8* fullFit, u8* prefixUsed, CudbScanCache* cache,
                     u8 type);
// The order in which to score the spelling list: entries grouped by their syllables,
// so that spellings sharing first syllables are scored one after the other. Fills
// order[0 .. count) with list indexes and gives the count.
u8 SpellListScanOrder(ChineseContext* ctx, u8* order);
// After the entry at list index `from` moved up to index `to`, the entries that were at
// to .. from - 1 are one place further down (index + 1): order[next .. count) follows them.
void SpellOrderAdjust(u8* order, u8 next, u8 count, u8 from, u8 to);

}  // namespace qwo
