// The Chinese module's whole state: one host-allocated record that every entry
// point takes first. Only its first 130 bytes are fixed: the word symbol buffer
// writes them through observer slot 1.
#pragma once

#include <cstddef>

#include "chinese/chndb.h"
#include "chinese/chnlists.h"
#include "core/symbuf.h"

namespace qwo {

struct LinguisticContext;

enum ChnInputMode : u32 {
  ChnModePinyin = 0,
  ChnModeBopomofo = 1,
  ChnModeStroke = 2,
  ChnModeCangjie = 3,
  ChnModeQuick = 4,
};

// optionByte values
inline constexpr u8 ChnOptionTableAnalysis = 2;
inline constexpr u8 ChnOptionSyllableTrie = 4;
inline constexpr u8 ChnOptionDefault = 6;

// flagByte bits
inline constexpr u8 ChnFlag0 = 1;
inline constexpr u8 ChnFlagSpecialFill = 2;      // bit 1
inline constexpr u8 ChnFlagExplicitLetters = 4;  // bit 2
inline constexpr u8 ChnFlag3 = 8;
inline constexpr u8 ChnFlagsInitial = 3;

inline constexpr u16 ChnFeaturesDefault = 62;
inline constexpr u16 ChnNoChar = 0xFFFF;
inline constexpr u8 ChnNoFailedCount = 255;
inline constexpr int ChnMaxInputSymbols = 56;  // the analysis takes fewer symbols than this
inline constexpr int ChnCharCacheSize = 8;
inline constexpr int ChnMaxGroups = 4;         // 64 KiB banks of the phrase-offset table
inline constexpr int ChnMatchWords = 144;
inline constexpr int ChnMaxSegments = 32;
inline constexpr int ChnSegmentChars = 64;
inline constexpr int ChnContextCodes = 31;
inline constexpr int ChnInputCodes = 56;
inline constexpr int ChnMaxAlternatives = 32;
inline constexpr int ChnMaxKeys = 42;  // context keys and variant keys of one generation
inline constexpr int ChnVersionTextLength = 32;
inline constexpr u16 ChnVersionTextCapacity = 70;

// A match path of typed initials: its segments' ranges as {start, end} pairs
// (PhraseSearchAll).
struct InitialsPath {
  u8 segments;  // 0: none remembered
  u8 ends[ChnMaxSegments];
  u16 pairs[ChnMatchWords];
};

// Where a phrase search starts in the ranges of the first position, and where it
// found a phrase: the range's first word and the first character.
struct PhraseScan {
  u32 range;
  u32 first;
};

// A path of typed initials on which the database holds a phrase, and where the
// search found the first one.
struct InitialsHit {
  InitialsPath path;
  PhraseScan at;
};

// Header byte of each table position (index into ChineseContext::tablePos).
enum ChnTable : int {
  ChnTableBopomofo,      // 50
  ChnTablePinyin,        // 54
  ChnTableGroups,        // 58
  ChnTableStroke,        // 62
  ChnTableListA,         // 66
  ChnTableListB,         // 70
  ChnTableChars,         // 74
  ChnTableSortedIndex,   // 78
  ChnTableCharBytes,     // 82
  ChnTableFreqContext,   // 86
  ChnTableFreqAlone,     // 90
  ChnTableFollowers,     // 94
  ChnTableSingleChars,   // 98
  ChnTableSyllableTrie,  // 105
  ChnTableCodes,         // 109
  ChnTableCount = 19,    // room the record keeps for table positions
};

struct SegmentStack {
  u16 chars[ChnSegmentChars];
  u16 charIndexes[ChnSegmentChars];
  u8 codeCount;
  u8 consumed[ChnMaxSegments];
  u8 segmentCount;
};

inline constexpr int StrokeLevels = 5;      // the root and four strokes
inline constexpr int StrokeTailBytes = 20;  // strokes 5 on, 3 bits each

struct StrokeSearch {
  u8 thresholdsA[2];
  u16 thresholdsA2;
  u8 thresholdsB[2];
  u16 thresholdsB2;
  u16 levelCounts[StrokeLevels];  // level 0: every stroke-table index
  u16 levelStarts[StrokeLevels];
  u32 levelPos[StrokeLevels];     // node of each level
  u8 chosen[StrokeLevels];        // stroke taken at levels 1-4 (a wildcard: the stroke taken)
  u32 componentArea;
  u32 rootNode;
  u32 componentPositions[3];  // exception list, offsets table, the area nothing reads
  u8 tailMask[StrokeTailBytes];
  u8 tailValue[StrokeTailBytes];
  u8 noWildcard;
  u16 heldChar;
  u8 heldCodeCount;
};

struct CodeTableState {
  u8 byte0;
  u32 byte1;
  u32 recordCount;
  u16 firstLetter[27];
  u32 recordsPos;  // 4-bit position of record 0
  u32 indexPos;    // 4-bit position of the character index after the records
};

// One entry of the spelling-alternative list; the codes stay in the matcher.
struct SpellingAlternative {
  u8 creationIndex;    // position at which it was added, before sorting
  u8 matcherPosition;  // index in the matcher's alternative list
  u8 length;           // codes of its spelling
  u8 repeats;          // 1 + the multi-syllable alternatives that directly followed it
  u32 score;           // the matcher's value; ChnAlternativeGiven for the given spelling
};
static_assert(sizeof(SpellingAlternative) == 8);
inline constexpr u32 ChnAlternativeGiven = 0x7FFFFFFF;

// --- The syllable trie matcher's state ------------------------------------------------------
inline constexpr int SyllSpellingLetters = 67;
inline constexpr int SyllSpanCount = 32;     // one entry per input symbol
inline constexpr int SyllWideEntries = 3;    // entries that keep 4 spellings per list
inline constexpr int SyllWideCapacity = 4;
inline constexpr int SyllStorage = 2 * (SyllWideEntries * SyllWideCapacity + (SyllSpanCount - SyllWideEntries));
inline constexpr int SyllAltAreaSize = 512;

// One scored spelling; syllables of separate walks joined by the separator 25.
struct SyllSpelling {
  i32 score;
  u8 length;
  u8 letters[SyllSpellingLetters];
};

// The spellings of the input up to one symbol. The lists live in the matcher's
// storage (by slot number, so the record stays position independent).
struct SyllSpanEntry {
  u32 state;  // 0 none, 1 complete spellings, 2 partial ones moved into the complete list
  u8 completeAt, completeCount;
  u8 partialAt, partialCount;
  u8 capacity;
};

struct SyllAltList {
  u8 count;
  u16 used;
  u8 area[SyllAltAreaSize];  // [length][score, 4 bytes low first][letters]
};

struct SyllableMatcher {
  u16 signature;
  u16 kept0;
  u32 sortedFlag;
  u32 lookBack;
  u32 kept1;
  u32 nodeAreaSize;
  u32 kept2;
  u32 joinPenalty;
  u32 nodeAreaPos;
  u32 stringAreaPos;
  ChineseContext* owner;
  SyllSpelling storage[SyllStorage];
  SyllSpanEntry spans[SyllSpanCount];
  u8 processed;
  u8 explicitPrefix;  // symbols the explicit spelling covers, 0 = none
  u8 prefixLetters[SyllSpanCount];  // the explicit spelling at its symbols (26 at a delimiter)
  SyllAltList alternatives;
  u8 letterTable[256];
};

// Decoded runs of the key index, so that the walks for every spelling of the same
// keys, and the next key's walks, do not decode the same codes again: a run's
// records in order (the last one ends it) with the stream position after each.
// Only runs read whole without a failed read are kept. Two entries per key
// position hold the runs met there (a walk meets one run per position); an entry
// is found by its place in the database, and the cache is emptied when the
// database or the input mode's sub-database changes.
inline constexpr int KeyRunRecords = 32;
inline constexpr int KeyRunLevels = ChnMaxKeys + 2;
inline constexpr int KeyRunWays = 2;
struct KeyRun {
  u32 at;  // block base + position of the run, + 1 (0: empty)
  u8 block;
  u8 leading;  // records before the first link of 32 or more (the run's spellings)
  u8 records;
  u8 low[KeyRunRecords];
  u8 high[KeyRunRecords];
  u8 flag[KeyRunRecords];
  u8 endNibbles[KeyRunRecords];  // from the run's start to the end of each record
};
struct KeyRunCache {
  KeyRun entries[KeyRunLevels][KeyRunWays];
  u8 recent[KeyRunLevels];  // the way used last at each position
};

struct CudbHeader;
using ChnStoreWriteCallback = int (*)(u32 userValue, u8* destination, const u8* source, u32 length);

struct ChineseContext {
  // Observer record: the symbol buffer writes these bytes.
  u8 listsStale;
  u8 inputChanged;
  u8 symbolChanged[SymbMaxSymbols];
  u8 symbolFixed[SymbMaxSymbols];
  WordSymbInfo* symbolBuffer;
  ChnDbReader dbReader;
  StrokeSearch strokeSearch;
  u16 userStrokeCursorPos, userStrokeCursorCount, userStrokeCursorKey;
  CodeTableState codeTable;
  u8 bopomofoKeyTable[38];
  u16 charCacheKey;
  u16 charCacheIndexes[ChnCharCacheSize];
  u8 charCacheCount;
  u32 phoneticSubDbPos;
  u32 syllableTablePos;
  u32 charToneTablePos;
  u32 bopomofoCodeTablePos;
  u32 bopomofoLetterTablePos;
  u32 bopomofoDataPos;
  u32 pinyinDataPos;
  u8 optionByte;
  u16 bopomofoTableWord, pinyinTableWord;
  u16 dbOptionMask, savedDbOptionMask;
  u16 specialCharStart, extraCharStart, charIndexLimit;
  u16 componentFirst, componentLast;
  u16 featureWord;
  u32 phraseOffsetPos[2];
  u16 contextCodes[ChnContextCodes];
  u8 contextLengths[3];
  u8 contextFromHost;
  u16 matchRanges[ChnMatchWords];
  u8 matchEnds[ChnMaxSegments];
  u8 matchCount;
  InitialsPath initialsMiss;  // a path with no phrase
  InitialsHit initialsHit;
  u8 groupCount;
  u16 groupStarts[ChnMaxGroups];
  u8 inputCodes[ChnInputCodes];
  u8 inputCodeCount, builtSymbolCount, failedSymbolCount;
  u8 keyIndexSiblings[ChnMaxKeys + 2];  // per key position: the continuing keys after it
  KeyRunCache keyRuns;
  SpellingEntry fixedSpelling;          // what the leading locked symbols fix (length 0: none)
  u8 keyAnalysisByte;
  u8 activeAlternative, alternativeCount;
  SpellingAlternative alternatives[ChnMaxAlternatives];
  u8 alternativesPinned, matcherActive;
  u32 queryWord;
  u8 alternativeSortMode, queryFlag;
  SpellingList spellingList;
  CandidateList candidateList;
  u32 tablePos[ChnTableCount];
  u32 inputMode;
  u8 flagByte;
  u32 userValue;
  LinguisticContext* lingContext;
  u8 alphaDefaultIndex;  // the alphabetic list's default entry, followed through its case changes
  CudbHeader* userDb;
  ChnStoreWriteCallback userDbWrite;
  u32 userDbStamp;
  u16 userDbReadIndex, userDbReadPos;
  u32 userDbReadStamp;
  SegmentStack segmentStack;
  SyllableMatcher syllableMatcher;
};
static_assert(offsetof(ChineseContext, symbolChanged) == 2);
static_assert(offsetof(ChineseContext, symbolFixed) == 66);
static_assert(offsetof(ChineseContext, symbolBuffer) >= 130);

}  // namespace qwo
