// The engine state of one dictionary: flags, options, host callbacks, store
// images, the loaded language database's tables and the work areas of the word
// search and the list builder. It lives in the dictionary's process only, so it
// also holds the real addresses that the shared word symbol buffer keeps as 0.
#pragma once

#include <cstring>
#include <type_traits>

#include "common/records.h"
#include "common/status.h"
#include "common/symbuf.h"
#include "common/types.h"

namespace rt {

struct LinguisticState;
struct LdbWorkArea;

// Host reader of the selected language's database: 0 with *got == count is success.
using LdbReadCallback = int (*)(LinguisticState* state, u32 offset, u32 count, u8* buffer, u32* got);
// Host word source: 0 when a word was delivered, non-zero when there are no more.
using WordSourceCallback = int (*)(LinguisticState* state, u32 request, u16 minLength, u16 capacity, u16* word,
                                   u16* length, u32* cursor);
// Host writer of a store image, given the last destination and source bytes.
using StoreWriteCallback = void (*)(LinguisticState* state, u8* lastDestination, const u8* lastSource, u32 n);

// Feature flags.
enum LingFlag : u32 {
  FlagCompletion = 0x1,    // the list may hold completions
  FlagPrediction = 0x2,    // a list is built from the context word when nothing is typed
  FlagTypedWord = 0x4,     // the typed sequence is itself an entry
  FlagUserPairs = 0x8,     // the user's substitution pairs are used
  FlagLdbPairs = 0x10,     // the language database's built-in pairs are used
  FlagKeyAlternatives = 0x20,  // each alternative of the last key is offered after the stem
};
inline constexpr u32 FlagsAfterInit = FlagCompletion | FlagPrediction | FlagTypedWord | FlagKeyAlternatives;

inline constexpr u32 LdbMaxSections = 32;
inline constexpr u32 LdbMaxAlphabet = 136;
inline constexpr u32 LdbCodeCount = 255;
inline constexpr u32 LdbChunkSize = 20;
inline constexpr u16 NoLanguage = 256;     // current language while none is selected
inline constexpr u16 NoIndex = 0xFFFF;     // a marker not found in the alphabet
inline constexpr u32 NoWordNumber = 0xFFFFFFFF;
inline constexpr u32 LdbNotPlain = 0x10000;  // above every class x 256 + run length
// Units a buffer for a version text must hold.
inline constexpr u32 VersionTextCapacity = 43;

// The character tables of the loaded database.
struct LdbTables {
  u8 sectionCount;                    // N, 1..32
  u8 sectionKinds[LdbMaxSections];    // the order in which a search tests the columns
  u16 alphabetCount;                  // K, 0..136
  u16 alphabet[LdbMaxAlphabet];       // a character's position is its class
  u8 charIndex[256];                  // class of characters 0..255
  u16 highCount, highMin, highMax;    // alphabet characters at or above 256 (markers not counted)
  u8 firstTable[LdbCodeCount];        // run byte -> class
  u8 secondTable[LdbCodeCount];       // run byte -> run length
  u32 sectionOffsets[LdbMaxSections + 1];
  u16 defaultIndex;                   // class of U+16FD: every character the alphabet lacks
  u16 indexNul, indexEnd, indexJump, indexExtend;  // classes of U+0000, U+16FD, U+16FE, U+16FF
};

// Reading state of one column's word stream. The chunk cursor is an index, so
// the record stays valid wherever it lives. With a work area the bytes may sit
// in the column's read-ahead instead of the chunk.
struct LdbStream {
  u32 runStart;       // first word number of the current run
  u32 runEnd;         // first word number after it
  u32 jumpWord;       // word number of the last jump record read, 0 none
  u32 jumpOffset;     // where that word's run starts, within the section
  u32 sectionStart;   // file offset of the section
  u32 sectionLength;  // bytes of the section; nothing beyond them is read
  u32 chunkOffset;    // file offset of the first buffered byte
  u16 cursor;         // next buffered byte
  u16 chunkEnd;       // bytes buffered
  u16 runClass;       // class of the current run
  u8 ahead;           // the bytes are in the work area's read-ahead, not in chunk
  u8 column;          // the stream's column: its read-ahead
  u16 readSize;       // size of the next read-ahead (0: the first)
  u8 chunk[LdbChunkSize];
};

// What a search allows at each typed position.
struct LdbSearch {
  u16 length;       // L, at most 32
  u8 columns;       // the number of columns to check
  u8 correction;    // correction bits (correction mode & 3)
  u8 singleChar;    // the list takes one-character candidates only
  u8 modeBit2, modeBit4, modeNonZero, modeZero;  // search mode, only with corrections
  u8 differs;       // an exact class byte differs from its allowed byte (correction bits 1)
  u8 allowed[LdbMaxSections][LdbMaxAlphabet];  // 0 or the alternative's weight
  u8 exact[LdbMaxSections][LdbMaxAlphabet];    // classes of the first group or an unambiguous symbol
  u8 merged[LdbMaxSections][LdbMaxAlphabet];   // the correction window around each column
  // Bit p of matching[0][c] when position p allows class c, of matching[1][c]
  // when it also offers c in its first group; made for correction bits
  // matchingBits (0: not made).
  u32 matching[2][LdbMaxAlphabet];
  u8 matchingBits;
  u8 position[LdbMaxSections];                 // 2 locked, 1 single-valued symbol, 0 other
};

struct LdbDecoder {
  u16* wordOut;       // character c of the current word at wordOut[c]
  u16* lengthOut;
  u16 capacity;
  u32 word;           // current word number
  u8 ended;
  u8 marker;          // the highest column shows that the word ends within it
  u32 cachedRunEnd;   // run end of the highest column
  u32 target;         // remembered run end of a failing column
  u8 lowColumn, highColumn;  // for corrections; 0 none
  u8 allowance;
  u8 windowCount;
  u8 exactOrder[LdbMaxSections];
  u8 correctionOrder[LdbMaxSections];
  u8 primaryCount;    // leading entries of the correction order that are tested first
  u8 wordClasses[LdbMaxSections];  // class of each column of the current word, up to its end
  u8 atSectionEnd;    // the search ended at the end code that closes a section ...
  u8 endColumn;       // ... or whatever ended it, in this column
};

// The built-in substitution pair block of the loaded database.
struct LdbPairBlock {
  u8 present;
  u8 byte4, byte5;    // kept, not interpreted
  u32 first;          // offset of the first pair
  u32 end;            // no pair starts after it
  u16 count;
};

// Kinds of worst slot the insertion looks for: any kept entry, a corrected
// entry, and a completion of each match class.
inline constexpr u32 WorstAny = 0;
inline constexpr u32 WorstCorrected = 1;
inline constexpr u32 WorstCompletion = 2;  // + the match class 0..7
inline constexpr u32 WorstKinds = WorstCompletion + 8;

struct WorstSlots {
  u8 enabled;
  u16 known;  // bit k: slot[k] holds the worst of kind k for the list as it is
  i8 slot[WorstKinds];
};

// Versions of the list's slots, each counted up whenever the insertion
// changes the slot's entry.
struct SlotVersions {
  u32 slot[ListSlots];
  i8 last;  // the slot the last insertion merged into, filled or replaced; -1 none
  u32 changes;      // changes to the slots so far ...
  u32 rankChanges;  // ... and of them those that did not keep the slot's rank (a new slot's included)
};

struct LinguisticState {
  u32 flags;
  u16 language;                // low byte the language id, high byte its variant
  u16 completionMinLength;     // 1..32
  void* userValue;             // the dictionary that owns the state
  u8* rudb;
  u8* cdb;
  u16 wordSourceMarker;        // 3 while a word source is registered
  WordSourceCallback wordSource;
  u8* asdb;
  LdbReadCallback ldbRead;
  StoreWriteCallback rudbWrite, cdbWrite, asdbWrite;
  u16 initSignature;
  u16 ldbReady;                // InitSignature while a database is selected and loaded
  u32 rudbCursor;              // user word enumeration
  u32 asdbRecordCursor;        // pair enumeration: a record position ...
  u16 asdbPairCursor;          // ... and a built-in pair number from 1 (0 none)
  u8 contextLength;            // the context word, lower case
  u16 contextWord[EntryChars];
  u16 maxCompletions;          // 1..32
  LdbTables tables;
  LdbSearch search;
  LdbDecoder decoder;
  LdbStream streams[LdbMaxSections];
  SelectionEntry work;         // the language-database source's work entry
  i32 correctionMode;          // 0..2
  u16 maxCorrections;          // 1..32
  i32 searchMode;              // 0, 2, 3, 4 or 5
  LdbPairBlock pairs;
  i32 listDefaultMode;         // 0 or 1
  WordSymbInfo* symbols;       // the buffer whose list state the list operations use
  // Process-local companions of the shared buffer: the selection list, and the
  // character filter with its value (the block holds 0 in their slots).
  SelectionList* list;
  SymbBufLocal local;
  // --- User stores: the sizes their images were registered with (0 none).
  // Walks and writes stay inside these, whatever a size word in an image
  // shared with another process says later.
  u32 rudbSize;
  u32 cdbSize;
  u32 asdbSize;
  // --- List builder and word search: work areas of this process only.
  // What each run byte decodes to without the escape path's checks, for the
  // loaded tables, set up when a decoder starts: class x 256 + run length, or
  // LdbNotPlain for the bytes that need the checks.
  u32 plainRun[256];
  // Columns of each decoded word the caller needs (0: all); a longer word
  // reports this many characters and shows only as being longer.
  u8 wordColumns;
  // The list builder's searches: they may use and keep the candidate cache.
  u8 searchCache;
  // The worst slots the insertion last found, one per kind of slot it looks
  // for, while a list builder's search runs: a word that changes nothing in
  // the list leaves them as they are, so the next one need not scan again.
  WorstSlots worst;
  SlotVersions versions;
  // Loads of a language database so far; a cache is only good for the load it was made on.
  u32 ldbLoads;
  // The dictionary's work area (ldb_work.h), null without one: the word search
  // then reads 20-byte chunks and keeps no candidates.
  LdbWorkArea* ldbWork;
};

static_assert(std::is_trivially_copyable_v<LinguisticState>);

// All zero: no flags, no callbacks, no stores, no language.
inline void ZeroState(LinguisticState* s) { std::memset(static_cast<void*>(s), 0, sizeof *s); }

// Null state: StatusBadParameter; no signature: StatusNotInitialised; else 0.
inline EngineStatus LingCheck(const LinguisticState* s) {
  if (s == nullptr) return StatusBadParameter;
  if (s->initSignature != InitSignature) return StatusNotInitialised;
  return StatusOk;
}

inline bool LdbLoaded(const LinguisticState* s) { return s->ldbReady == InitSignature; }

// The allowance of corrections for an input of L symbols.
inline u32 Allowance(u32 L) { return L < 9 ? L / 3 : 3; }

}  // namespace rt
