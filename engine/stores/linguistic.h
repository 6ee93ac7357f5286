// The linguistic context (the host's handle with its callbacks) and the
// linguistic info (the engine's state), their initialisation, validity checks,
// feature flags and options.
#pragma once

#include <cstddef>

#include "core/status.h"
#include "core/symbuf.h"
#include "core/types.h"
#include "candidates/ldbstate.h"
#include "stores/selection.h"

namespace qwo {

struct LinguisticContext;
struct LinguisticInfo;

// Host callbacks held in the context.
// Store writer: copies `count` bytes that end at lastDestination from the bytes that
// end at lastSource. Its result is ignored.
using StoreWriteCallback = int (*)(LinguisticContext* context, u8* lastDestination, const u8* lastSource,
                                   u32 count);
// Language database reader: `count` bytes from `offset` into buffer, bytes delivered in *got; 0 = success.
using LdbReadCallback = int (*)(LinguisticContext* context, u32 offset, u32 count, u8* buffer, u32* got);
// Host word source: one word per call into buffer (and entry->wordLength); 0 = delivered, else no more.
using WordSourceCallback = int (*)(LinguisticContext* context, u32 kind, u16 minLength, u16 capacity, u16* buffer,
                                   SelectionEntry* entry, u32* cookie);

// LinguisticInfo::featureFlags
inline constexpr u32 FeatureStems = 0x1;
inline constexpr u32 FeatureCompletions = 0x2;
inline constexpr u32 FeatureNextWordPrediction = 0x4;
inline constexpr u32 FeatureExactWord = 0x8;
inline constexpr u32 FeatureExactWordLast = 0x10;
inline constexpr u32 FeatureUserPairs = 0x20;
inline constexpr u32 FeatureLdbPairs = 0x40;
inline constexpr u32 FeatureAutoAppend = 0x80;
inline constexpr u32 FeatureProvisionalLearning = 0x100;
inline constexpr u32 FeatureLdbLoaded = 0x200;
inline constexpr u32 FeatureCdbRegistered = 0x400;
inline constexpr u32 FeatureRudbRegistered = 0x800;
inline constexpr u32 FeatureAsdbRegistered = 0x1000;
inline constexpr u32 FeatureWordSource = 0x2000;
inline constexpr u32 FeatureFlag4000 = 0x4000;
inline constexpr u32 FeatureFlag8000 = 0x8000;
inline constexpr u32 FeatureExactWordMode3 = 0x10000;
inline constexpr u32 FeatureBilingual = 0x20000;
inline constexpr u32 FeatureCorrectionOption = 0x40000;
inline constexpr u32 FeatureFlag80000 = 0x80000;

inline constexpr u32 FeatureDefaults = FeatureCompletions | FeatureNextWordPrediction | FeatureExactWord |
                                       FeatureAutoAppend | FeatureProvisionalLearning | FeatureFlag4000 |
                                       FeatureBilingual;
static_assert(FeatureDefaults == 0x2418E);
inline constexpr u32 FeatureSourceMask = 0x3E00;  // the bits LingEnableSources / LingDisableSources touch

inline constexpr int CustomPunctuationMax = 16;
inline constexpr u8 NoListPosition = 255;
inline constexpr int ContextWordMax = 64;
inline constexpr int PositionWordPoolSize = 512;

struct LinguisticContext {
  u32 userValue;
  u16 wordSourceRegistered;
  WordSourceCallback wordSource;
  LdbReadCallback ldbRead;
  StoreWriteCallback rudbWrite;
  StoreWriteCallback cdbWrite;
  StoreWriteCallback asdbWrite;
  LinguisticInfo* info;
  CharFilterCallback charFilter;  // may be null
  u32 charFilterValue;
  u16 initSignature;
  u16 ldbReadySignature;  // InitSignature once the primary language database is selected
};

// LdbState (candidates/ldbstate.h): tables and stream state of the loaded language
// database and the information about its built-in pair block.

// Scratch tables of the key matching: the symbol answers of one match call, by
// diagonal (word position minus input position, -4..4) and word position.
inline constexpr int MatchDiagonals = 9;
inline constexpr int MatchCachePositions = 67;
struct CandidateMatchWork {
  u8 matchWeightCache[MatchDiagonals][MatchCachePositions];
  u8 matchLevelCache[MatchDiagonals][MatchCachePositions];  // flag * 16 + level; 255 = not computed
};

// The current and the previous context word, both in lower case.
struct ContextWords {
  u8 contextWordCount;   // 0..64, 0 = none
  u8 contextPrevCount;   // 0..64
  u16 contextText[2 * ContextWordMax];  // units 0-63 the current word, 64-127 the previous one
};

// One record of the word ring: a word the list showed before a split symbol.
inline constexpr int WordRingRecords = 6;
struct WordRingRecord {
  u8 used;
  u16 length;
  u16 completion;
  u16 position;  // the input length it was recorded for
  u16 word[EntryMaxLength];
};

// How the build at one input length changed the current ring record, so that a
// deletion can take it back.
struct WordRingDelta {
  u8 newRecord;
  i8 lengthDelta;
  i8 completionDelta;
  u8 positionDelta;
};
static_assert(sizeof(WordRingDelta) == 4);

// State of the list build and of candidate insertion.
struct ListBuildState {
  // Insertion.
  u8 listCount;
  u8 correctionCount;
  u8 completionCount;
  SelectionEntry* weakestEntry;
  SelectionEntry* weakestCorrection;
  SelectionEntry* weakestCompletion;
  i32 insertsSinceSort;
  u16 offeredCount;
  u8 sawLdbWord;
  SelectionEntry stemEntry;
  u8 stemMode;
  u16 maxWordLength;
  u16 lockedPrefixLength;
  u8 listPosition;
  u32 buildFlags;
  u32 rankByNearKeys;
  // Build driver.
  u16 builtPrimaryLanguage;
  u16 builtSecondaryLanguage;
  u8 builtPosition;
  u8 buildShrunk;
  u8 stemResetPending;
  u16 positionWordOffset[SymbMaxSymbols];
  u8 positionWordLength[SymbMaxSymbols];
  u8 positionWordCompletion[SymbMaxSymbols];
  u16 positionWordPool[PositionWordPoolSize];
  u8 reselectFound;
  // Stem records, by position p = 1..64 at element p - 1.
  u8 stemSourcePosition[SymbMaxSymbols];  // input length when recorded; 0 = no stem
  u8 stemWordLength[SymbMaxSymbols];
  u16 stemWord[EntryMaxLength];           // the text of the stem recorded last
  u8 stemLanguageSlot[SymbMaxSymbols];
  u8 wordRingIndex;
  WordRingRecord wordRing[WordRingRecords];
  WordRingDelta wordRingDelta[SymbMaxSymbols];  // by input length n at element n - 1
  u8 correctionActive;
};

struct LinguisticInfo {
  // Observer marks written by the symbol buffer; laid out as SymbObserverMarks.
  u8 listRebuildAll;
  u8 listOutdated;
  u8 positionStale[SymbMaxSymbols];
  u8 positionLocked[SymbMaxSymbols];

  WordSymbInfo* symbolBuffer;
  u32 featureFlags;
  u16 ldbLanguage;
  u16 primaryLanguage;
  u16 secondaryLanguage;  // 0 = none
  u8* rudbImage;
  u8* cdbImage;
  u8* asdbImage;
  u16 cdbSize;  // bytes of the context ring as registered; its size word may not be trusted later
  u32 rudbCursor;  // image offset of the record RudbNextWord returned last; 0 = none
  u32 asdbCursor;
  u16 asdbCursorPart;
  u8 customPunctuationCount;  // 0 = per-language list
  u16 customPunctuation[CustomPunctuationMax];
  u16 customDefaultChar;      // 0 = per-language character
  LdbState ldb;
  u16 wordLanguage;
  u8 listCapacity;
  SelectionEntry* listEntries;
  u8 listOrder[ListMaxCapacity];
  u8 listDefaultIndex;
  u8 listTypedIndex;
  ContextWords context;
  u32 listDefaultMode;
  u16 stemMinInput;
  u16 completionMinInput;
  u16 maxCompletions;
  u32 correctionMode;
  u16 maxCorrections;
  u32 searchMode;
  CandidateMatchWork match;
  ListBuildState build;
  u8 scanLimit1;
  u8 scanLimit2;
  u8 positionLanguageSlot[SymbMaxSymbols];
  u16 initSignature;
};
static_assert(offsetof(LinguisticInfo, listRebuildAll) == offsetof(SymbObserverMarks, resetMark));
static_assert(offsetof(LinguisticInfo, listOutdated) == offsetof(SymbObserverMarks, changedMark));
static_assert(offsetof(LinguisticInfo, positionStale) == offsetof(SymbObserverMarks, symbolChanged));
static_assert(offsetof(LinguisticInfo, positionLocked) == offsetof(SymbObserverMarks, wordMarks));

// --- Set-up and checks -------------------------------------------------------
EngineStatus LingInit(LinguisticContext* ctx, LinguisticInfo* info, WordSymbInfo* symbols, u8 force, u8 capacity,
                      SelectionEntry* list, u32 userValue);
EngineStatus LingInfoInit(LinguisticInfo* info, WordSymbInfo* symbols, u8 force, u8 capacity, SelectionEntry* list);
EngineStatus LingCheck(const LinguisticContext* ctx);
EngineStatus LingInfoCheck(const LinguisticInfo* info);

// One write into a store image: handed to the store's writer when the host set
// one (addresses of the last bytes), else copied here last byte first.
void LingStoreWrite(LinguisticContext* ctx, StoreWriteCallback write, u8* destination, const u8* source, u32 n);

// --- Words between records ---------------------------------------------------
void ListReset(LinguisticContext* ctx);
void ListEntryFromWord(const WordRecord* word, SelectionEntry* entry);
void WordRecordCopy(const SelectionEntry* entry, WordRecord* word);
int ListEntryFilterChars(const LinguisticContext* ctx, SelectionEntry* entry);

// --- Punctuation and default character ---------------------------------------
u16 LingDefaultChar(const LinguisticContext* ctx, u8 language);
u8 LingPunctuationCount(const LinguisticContext* ctx, u8 language);
u16 LingPunctuationAt(const LinguisticContext* ctx, u8 language, u32 index);

// --- Options -----------------------------------------------------------------
EngineStatus LingSetStemMinInput(LinguisticContext* ctx, u16 n);
EngineStatus LingSetCompletionMinInput(LinguisticContext* ctx, u16 n);
EngineStatus LingSetMaxCompletions(LinguisticContext* ctx, u16 n);
EngineStatus LingSetMaxCorrections(LinguisticContext* ctx, u16 n);
EngineStatus LingSetCorrectionMode(LinguisticContext* ctx, u32 mode, u8 option);
EngineStatus LingSetSearchMode(LinguisticContext* ctx, u32 mode);
EngineStatus LingSetListDefaultMode(LinguisticContext* ctx, u32 mode);
EngineStatus LingEnableStems(LinguisticContext* ctx);
EngineStatus LingDisableStems(LinguisticContext* ctx);
EngineStatus LingEnableWordCompletion(LinguisticContext* ctx);
EngineStatus LingDisableWordCompletion(LinguisticContext* ctx);
EngineStatus LingEnableNextWordPrediction(LinguisticContext* ctx);
EngineStatus LingDisableNextWordPrediction(LinguisticContext* ctx);
EngineStatus LingEnableProvisionalLearning(LinguisticContext* ctx);
EngineStatus LingDisableProvisionalLearning(LinguisticContext* ctx);
EngineStatus LingSetFlag4000(LinguisticContext* ctx);
EngineStatus LingClearFlag4000(LinguisticContext* ctx);
EngineStatus LingSetFlag8000(LinguisticContext* ctx);
EngineStatus LingClearFlag8000(LinguisticContext* ctx);
EngineStatus LingSetFlag80000(LinguisticContext* ctx);
EngineStatus LingClearFlag80000(LinguisticContext* ctx);
EngineStatus AsdbEnableUserPairs(LinguisticContext* ctx);
EngineStatus AsdbDisableUserPairs(LinguisticContext* ctx);
EngineStatus AsdbEnableLdbPairs(LinguisticContext* ctx);
EngineStatus AsdbDisableLdbPairs(LinguisticContext* ctx);
EngineStatus LingEnableSources(LinguisticContext* ctx, u32 mask);
EngineStatus LingDisableSources(LinguisticContext* ctx, u32 mask);
EngineStatus LingSetScanLimit1(LinguisticContext* ctx, u8 n);
EngineStatus LingSetScanLimit2(LinguisticContext* ctx, u8 n);
EngineStatus LingSetCharFilter(LinguisticContext* ctx, CharFilterCallback filter, u32 value);
EngineStatus LingSetCustomPunctuation(LinguisticContext* ctx, const u16* list, u8 n);
EngineStatus LingClearCustomPunctuation(LinguisticContext* ctx);
EngineStatus LingSetCustomDefaultChar(LinguisticContext* ctx, u16 c);
EngineStatus LingClearCustomDefaultChar(LinguisticContext* ctx);
EngineStatus LingGetPunctuationList(LinguisticContext* ctx, u8 language, u16* out, u32 capacity, u8* count,
                                    u8* builtIn);
EngineStatus LingGetDefaultChar(LinguisticContext* ctx, u8 language, u16* out, u8* builtIn);
EngineStatus LingGetLanguages(LinguisticContext* ctx, u16* primary, u16* secondary);
EngineStatus LingGetCurrentLanguage(LinguisticContext* ctx, u16* out);

// True when a secondary language is set (nonzero id with a nonzero low byte).
inline bool LingHasSecondary(const LinguisticInfo* info) {
  return info->secondaryLanguage != 0 && (info->secondaryLanguage & 0xFF) != 0;
}

}  // namespace qwo
