// The word symbol buffer and the selection list: the two records through which
// the input modules, the dictionary library and outside readers meet in named
// shared memory. Their byte layout is an external interface and never changes.
//
// Slots that held 32-bit addresses stay in the layout but are 0 in shared
// memory: an address is only meaningful in the process that made it, so the
// real pointers live in process-local state (SymbBufLocal, symbuf.h).
//
// Every count and index in these records may have been written by another
// process; read them through the clamping helpers at the end of this file
// before they index anything.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>

#include "common/types.h"

namespace rt {

static_assert(std::endian::native == std::endian::little,
              "the shared records are little-endian memory images");

inline constexpr u32 MaxSymbols = 32;       // symbols in a word symbol buffer
inline constexpr u32 MaxGroups = 16;        // alternatives of one symbol
inline constexpr u32 GroupChars = 16;       // characters of one alternative
inline constexpr u32 ListSlots = 32;        // entries of the selection list
inline constexpr u32 EntryChars = 32;       // characters of a list word
inline constexpr u32 ExactWordChars = 64;   // characters of an exact-word record
inline constexpr u32 DiagnosticChars = 43;  // units of the diagnostic text
inline constexpr u8 NoListPosition = 255;   // "the user chose no list entry"
inline constexpr u8 NoExactForm = 255;      // first group's exactMark: no exact form

// What wrote a symbol.
enum SymbolKind : u8 {
  KindAmbiguousKey = 0,  // every character of a numbered key
  KindTap = 1,           // a tap or key of a tap keyboard
  KindMultitap = 3,      // one step of a multi-tap cycle
  KindAlternatives = 4,  // host-given alternatives
  KindExplicit = 5,      // one host-given character
  KindStringChar = 6,    // one character of a string key's run
};

// Case flag of a symbol and of the buffer.
enum CaseFlag : u8 { CaseNone = 0, CaseShift = 1, CaseCapsLock = 2 };

// One alternative of a symbol: characters as given (lower case for letters)
// and their upper-case forms at the same positions.
struct SymbolGroup {
  u16 lower[GroupChars];
  u16 upper[GroupChars];
  u8 weight;
  u8 count;
  u8 exactMark;
  u8 reserved;
};

// One input position.
struct SymbolEntry {
  SymbolGroup groups[MaxGroups];  // in falling order of preference
  u16 exactChar;                  // the character fixed for this position
  u8 kind;                        // SymbolKind
  u8 caseFlag;                    // CaseFlag
  u8 keyIndex;                    // key number, or position inside a string-key run
  u8 explicitFlag;                // the symbol stands for one definite choice
  u8 groupCount;
  u8 charClass;                   // 1 ordinary, 2 punctuation; key type for key symbols
  i8 locked;                      // this and all earlier exact characters are fixed
  u8 changed;                     // written since the list was built
  u8 changed2;                    // appended from a list word
  u8 reserved;
};

// One candidate of the selection list.
struct SelectionEntry {
  u32 score;
  u16 frequency;
  u16 keyProbability;
  u8 sourceCode;
  u8 confirmLevel;
  u8 errorCount;
  u8 altKeyCount;
  i8 exactLength;
  i8 userWord;
  u16 wordLength;  // the public part starts here
  u16 completionLength;
  u16 substitutionLength;
  i8 corrected;
  u8 reserved21;
  u16 word[EntryChars];
  u16 substitution[EntryChars];
  u8 reserved150[2];
};

// The selection list block: slots in no particular order; list position p is
// slot order[p] of the word symbol buffer.
struct SelectionList {
  SelectionEntry slots[ListSlots];
};

// A segment word of the list builder's ring.
struct SegmentWord {
  u8 used;
  u8 reserved;
  u16 length;
  u16 completion;
  u16 symbolCount;
  u16 chars[EntryChars];
};

// Undo record of one ring position.
struct RingUndo {
  u8 newSlot;
  i8 lengthDelta;
  i8 completionDelta;
  i8 symbolDelta;
};

// The cached stem of the list builder.
struct StemCache {
  u8 sourceCode;
  u8 reserved;
  u16 length;
  u16 completion;
  u16 symbolCount;
  u16 chars[EntryChars];
};

// The word symbol buffer block.
struct WordSymbInfo {
  u8 defaultIndex;
  u8 listSymbolCount;
  u8 shiftState;
  u8 symbolsRemoved;
  i8 changed;
  u8 reserved5[3];
  u32 charFilter;       // address slot: 0 in shared memory
  u32 charFilterValue;  // process-local value: 0 in shared memory
  u16 diagnosticLength;
  u16 diagnosticText[DiagnosticChars];
  u32 entries;  // address slot: 0 in shared memory
  u32 listFlags;
  u32 self;   // address slot: 0 in shared memory
  u32 state;  // address slot: 0 in shared memory
  SelectionEntry stemEntry;
  u32 worstEntry;          // address slot: 0 in shared memory
  u32 worstCorrection;     // address slot: 0 in shared memory
  u32 worstCompletion[8];  // address slots: 0 in shared memory
  u16 initSignature;
  u16 listLanguage;
  u16 maxCandidateLength;
  u8 reserved318[2];
  u32 compareMode;
  u16 insertCount;
  u8 order[ListSlots];
  u8 buildCount;
  u8 correctionCount;
  u8 completionCount[8];
  u8 allExplicit;
  u8 plainInserted;
  u8 ringIndex;
  u8 resetSegments;
  u8 prefixMark[MaxSymbols];
  i8 prefixOffset[MaxSymbols];
  i8 stemTyped[MaxSymbols];
  i8 stemSpan[MaxSymbols];
  u8 stemErrors[MaxSymbols];
  u16 prefixChars[MaxSymbols];
  SegmentWord segmentRing[6];
  RingUndo ringUndo[MaxSymbols];
  StemCache stemCache;
  u8 builtSymbolCount;
  u8 capacity;
  u8 entryCount;
  u8 reserved1231;
  SymbolEntry symbols[MaxSymbols];
  u8 symbolCount;
  u8 reserved36433[7];
};

// The output of the exact-word operations.
struct WordRecord {
  u16 length;
  u8 zero[6];
  u16 chars[ExactWordChars];
};

// Names of the shared blocks.
inline constexpr char16_t WordSymbInfoBlockName[] = u"QORAWWordSymbInfo";
inline constexpr char16_t SelectionListBlockName[] = u"QORAWPrivWordInfo";

// Sizes and offsets of the external layout.
static_assert(sizeof(SymbolGroup) == 68);
static_assert(offsetof(SymbolGroup, lower) == 0);
static_assert(offsetof(SymbolGroup, upper) == 32);
static_assert(offsetof(SymbolGroup, weight) == 64);
static_assert(offsetof(SymbolGroup, count) == 65);
static_assert(offsetof(SymbolGroup, exactMark) == 66);

static_assert(sizeof(SymbolEntry) == 1100);
static_assert(offsetof(SymbolEntry, groups) == 0);
static_assert(offsetof(SymbolEntry, exactChar) == 1088);
static_assert(offsetof(SymbolEntry, kind) == 1090);
static_assert(offsetof(SymbolEntry, caseFlag) == 1091);
static_assert(offsetof(SymbolEntry, keyIndex) == 1092);
static_assert(offsetof(SymbolEntry, explicitFlag) == 1093);
static_assert(offsetof(SymbolEntry, groupCount) == 1094);
static_assert(offsetof(SymbolEntry, charClass) == 1095);
static_assert(offsetof(SymbolEntry, locked) == 1096);
static_assert(offsetof(SymbolEntry, changed) == 1097);
static_assert(offsetof(SymbolEntry, changed2) == 1098);

static_assert(sizeof(SelectionEntry) == 152);
static_assert(offsetof(SelectionEntry, score) == 0);
static_assert(offsetof(SelectionEntry, frequency) == 4);
static_assert(offsetof(SelectionEntry, keyProbability) == 6);
static_assert(offsetof(SelectionEntry, sourceCode) == 8);
static_assert(offsetof(SelectionEntry, confirmLevel) == 9);
static_assert(offsetof(SelectionEntry, errorCount) == 10);
static_assert(offsetof(SelectionEntry, altKeyCount) == 11);
static_assert(offsetof(SelectionEntry, exactLength) == 12);
static_assert(offsetof(SelectionEntry, userWord) == 13);
static_assert(offsetof(SelectionEntry, wordLength) == 14);
static_assert(offsetof(SelectionEntry, completionLength) == 16);
static_assert(offsetof(SelectionEntry, substitutionLength) == 18);
static_assert(offsetof(SelectionEntry, corrected) == 20);
static_assert(offsetof(SelectionEntry, word) == 22);
static_assert(offsetof(SelectionEntry, substitution) == 86);
static_assert(sizeof(SelectionList) == 4864);

static_assert(sizeof(SegmentWord) == 72);
static_assert(sizeof(RingUndo) == 4);
static_assert(sizeof(StemCache) == 72);

static_assert(sizeof(WordSymbInfo) == 36440);
static_assert(offsetof(WordSymbInfo, defaultIndex) == 0);
static_assert(offsetof(WordSymbInfo, listSymbolCount) == 1);
static_assert(offsetof(WordSymbInfo, shiftState) == 2);
static_assert(offsetof(WordSymbInfo, symbolsRemoved) == 3);
static_assert(offsetof(WordSymbInfo, changed) == 4);
static_assert(offsetof(WordSymbInfo, charFilter) == 8);
static_assert(offsetof(WordSymbInfo, charFilterValue) == 12);
static_assert(offsetof(WordSymbInfo, diagnosticLength) == 16);
static_assert(offsetof(WordSymbInfo, diagnosticText) == 18);
static_assert(offsetof(WordSymbInfo, entries) == 104);
static_assert(offsetof(WordSymbInfo, listFlags) == 108);
static_assert(offsetof(WordSymbInfo, self) == 112);
static_assert(offsetof(WordSymbInfo, state) == 116);
static_assert(offsetof(WordSymbInfo, stemEntry) == 120);
static_assert(offsetof(WordSymbInfo, worstEntry) == 272);
static_assert(offsetof(WordSymbInfo, worstCorrection) == 276);
static_assert(offsetof(WordSymbInfo, worstCompletion) == 280);
static_assert(offsetof(WordSymbInfo, initSignature) == 312);
static_assert(offsetof(WordSymbInfo, listLanguage) == 314);
static_assert(offsetof(WordSymbInfo, maxCandidateLength) == 316);
static_assert(offsetof(WordSymbInfo, compareMode) == 320);
static_assert(offsetof(WordSymbInfo, insertCount) == 324);
static_assert(offsetof(WordSymbInfo, order) == 326);
static_assert(offsetof(WordSymbInfo, buildCount) == 358);
static_assert(offsetof(WordSymbInfo, correctionCount) == 359);
static_assert(offsetof(WordSymbInfo, completionCount) == 360);
static_assert(offsetof(WordSymbInfo, allExplicit) == 368);
static_assert(offsetof(WordSymbInfo, plainInserted) == 369);
static_assert(offsetof(WordSymbInfo, ringIndex) == 370);
static_assert(offsetof(WordSymbInfo, resetSegments) == 371);
static_assert(offsetof(WordSymbInfo, prefixMark) == 372);
static_assert(offsetof(WordSymbInfo, prefixOffset) == 404);
static_assert(offsetof(WordSymbInfo, stemTyped) == 436);
static_assert(offsetof(WordSymbInfo, stemSpan) == 468);
static_assert(offsetof(WordSymbInfo, stemErrors) == 500);
static_assert(offsetof(WordSymbInfo, prefixChars) == 532);
static_assert(offsetof(WordSymbInfo, segmentRing) == 596);
static_assert(offsetof(WordSymbInfo, ringUndo) == 1028);
static_assert(offsetof(WordSymbInfo, stemCache) == 1156);
static_assert(offsetof(WordSymbInfo, builtSymbolCount) == 1228);
static_assert(offsetof(WordSymbInfo, capacity) == 1229);
static_assert(offsetof(WordSymbInfo, entryCount) == 1230);
static_assert(offsetof(WordSymbInfo, symbols) == 1232);
static_assert(offsetof(WordSymbInfo, symbolCount) == 36432);

static_assert(sizeof(WordRecord) == 136);
static_assert(offsetof(WordRecord, chars) == 8);

// Clamped readers of counts and indexes that another process may have written.
inline u32 SymbolCountOf(const WordSymbInfo& w) { return std::min<u32>(w.symbolCount, MaxSymbols); }
inline u32 GroupCountOf(const SymbolEntry& s) { return std::min<u32>(s.groupCount, MaxGroups); }
inline u32 CharCountOf(const SymbolGroup& g) { return std::min<u32>(g.count, GroupChars); }
inline u32 EntryCountOf(const WordSymbInfo& w) { return std::min<u32>(w.entryCount, ListSlots); }
inline u32 WordLengthOf(const SelectionEntry& e) { return std::min<u32>(e.wordLength, EntryChars); }
inline u32 DiagnosticLengthOf(const WordSymbInfo& w) {
  return std::min<u32>(w.diagnosticLength, DiagnosticChars);
}
// The slot of list position p, or false when the position or its slot is out of range.
inline bool ListSlotOf(const WordSymbInfo& w, u32 p, u32* slot) {
  if (p >= ListSlots || w.order[p] >= ListSlots) return false;
  *slot = w.order[p];
  return true;
}

}  // namespace rt
