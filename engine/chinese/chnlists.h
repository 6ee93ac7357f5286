// The two ranked lists of the Chinese module: the spelling list (interpretations
// of the input) and the candidate list (phrases of the selected interpretation),
// both fixed areas inside the context, filled page by page.
#pragma once

#include "core/status.h"
#include "core/types.h"

namespace qwo {

struct ChineseContext;

inline constexpr int ChnSpellingMax = 224;      // codes of one spelling
inline constexpr int ChnPhraseMax = 32;         // characters of one phrase
inline constexpr int SpellListAreaSize = 512;   // packed spelling entries
inline constexpr int CandListAreaSize = 1280;   // the context's candidate list
inline constexpr int CandListSmallSize = 100;   // a builder's work list
inline constexpr int CandPageSlots = 10;
inline constexpr u8 CandDefaultPageSize = 9;
inline constexpr int StrokeSetCapacity = 1500;
inline constexpr u8 SpellNoneSelected = 255;
inline constexpr u16 CandNoCeiling = 0xFFFF;

// The host-visible phrase and spelling records.
struct ChnPhrase {
  u16 chars[ChnPhraseMax];
  u8 count;
};

struct ChnSpelling {
  u16 units[ChnSpellingMax];
  u8 count;
};

enum SpellingEntryType : u8 {
  SpellTypeConverted = 0,
  SpellTypeBopomofo = 1,
  SpellTypePinyin = 2,
  SpellTypeInitials = 3,
  SpellTypeStroke = 4,
  SpellTypeLetters = 5,
  SpellTypeDigits = 6,
  SpellTypeKeyOneSymbols = 7,
  SpellTypeAlphaLower = 8,
  SpellTypeAlphaFirstUpper = 9,
  SpellTypeAlphaUpper = 10,
  SpellTypeCangjie = 11,
  SpellTypeQuick = 12,
};

inline constexpr u8 SpellKindPrimary = 2;
inline constexpr u8 SpellKindAlternative = 4;

// How a candidate's codes become characters.
enum CandCodeKind : u8 {
  CandCodesCharIndexes = 0,   // character-table indexes
  CandCodesStrokeIndexes = 1, // stroke-table indexes: through code list B first
  CandCodesCharIndexes2 = 2,  // as 0
  CandCodesCharacters = 3,    // characters already
};

struct SpellingEntry {
  u8 codes[ChnSpellingMax];
  u8 length;
  u8 type;
  u8 kind;
};
static_assert(sizeof(SpellingEntry) == 227);

struct StrokeCandidate {
  u16 code;
  u16 score;
};

struct StrokeCandidateSet {
  StrokeCandidate entries[StrokeSetCapacity];
  u16 exactCount;
  u16 count;
};

struct CandidateList;

struct SpellingList {
  CandidateList* candidates;
  u8 stale;
  u8 selected;
  u8 count;
  u16 used;
  StrokeCandidateSet strokeSet;
  u8 area[SpellListAreaSize];
};

struct CandidateList {
  u16 capacity;
  u16 used;
  u16 committed;
  u16 count;
  u16 ceiling;
  u16 reserved;
  u16 pageFlags[CandPageSlots];
  u8 pageSize;
  u8 stale;
  u8 delimiterSegment;
  u8 area[CandListAreaSize];  // a small list uses the first CandListSmallSize bytes
};

// A builder adds candidates to the context's list and sets committed = count.
using CandBuilder = EngineStatus (*)(ChineseContext* ctx);

// --- Spelling list -------------------------------------------------------------------
void SpellListInit(SpellingList* list);
const u8* SpellListEntryAt(const SpellingList* list, u8 n);
// Of an entry SpellListEntryAt gave: its codes (entry[0] of them) and the entry after it.
const u8* SpellListEntryCodes(const u8* entry);
const u8* SpellListEntryNext(const u8* entry);
EngineStatus SpellListCopyEntry(const SpellingList* list, SpellingEntry* out, u8 n);
EngineStatus SpellListNextInOrder(const SpellingList* list, SpellingEntry* inout);
int SpellingCompare(const SpellingEntry* a, const SpellingEntry* b);
const u8* SpellListFind(const SpellingList* list, const SpellingEntry* e);
void SpellListRemove(SpellingList* list, u8 n);
int SpellListInsert(SpellingList* list, const SpellingEntry* e, u8 kind, u32 value, u8 mark6, u8 mark15,
                    u8 mark14, u8 floatValue, u8 noMark12, u8 accumulate);
u16 SpellFlagWord(u32 value, u8 type, u8 mark6, u8 mark15, u8 mark14, u8 floatValue, u8 noMark12);
u8* SpellListInsertPos(SpellingList* list, u16 flagWord, u8 kind);
u8 SpellingIsOneSyllable(const SpellingEntry* e);
void ChnMarkListsStale(ChineseContext* ctx);
void ChnMarkListsFresh(ChineseContext* ctx, bool spelling, bool candidates);

// --- Candidate list ------------------------------------------------------------------
void CandListReset(CandidateList* list);
void CandListInit(CandidateList* list);
void CandListInitSmall(CandidateList* list);
void CandListSetPageSize(CandidateList* list, u8 pageSize);
void CandListSetStale(CandidateList* list);
void CandListClearStale(CandidateList* list);
void CandListGet(const CandidateList* list, ChnPhrase* out, u16 n);
// Keeps the first n candidates.
void CandListTruncate(CandidateList* list, u16 n);
int CandListAdd(ChineseContext* ctx, CandidateList* list, const u16* codes, u8 n, CandCodeKind kind,
                u16 flagWord, u8 mark15, u8 mark14, u8 scaled);
int CandListInsert(ChineseContext* ctx, CandidateList* list, const u16* codes, u8 n, CandCodeKind kind,
                   u16 flagWord);
// Marks the builder as paged (it adds one page per pass under the ceiling).
EngineStatus CandListFillPage(ChineseContext* ctx, u16 i, CandBuilder builder, bool paged);
void CandMapCodes(ChineseContext* ctx, ChnPhrase* phrase, CandCodeKind kind);
u8 CandListLastIsSingle(const CandidateList* list);
void CandAddFollowers(ChineseContext* ctx);
void CandAddFrequentChars(ChineseContext* ctx);
u8 CandListAddDelimiterSegment(ChineseContext* ctx, const SpellingEntry* e);

}  // namespace qwo
