// One candidate of the selection list. The host owns the array; the user stores
// also carry single words in this record.
#pragma once

#include <cstddef>

#include "core/types.h"

namespace qwo {

inline constexpr int ListMaxCapacity = 64;
inline constexpr int EntryMaxLength = 64;

// SelectionEntry::sourceCode: the source in bits 0-5 and two flags.
inline constexpr u8 SourceCodeMask = 0x3F;
inline constexpr u8 SourceKept = 0x40;
inline constexpr u8 SourceBest = 0x80;

enum SourceCode : u8 {
  SourceEmpty = 0,
  SourceContextRing = 11,
  SourceUserStore = 12,  // RUDB user or reorder word; neutral value of an entry made from a word
  SourceLdbLowered = 13,
  SourceHostWord = 14,
  SourceUserPair = 15,
  SourceLdbPair = 16,
  SourceLdbWord = 17,
  SourceCountdown = 18,  // RUDB word whose frequency is in its countdown
  SourceSingleChar = 19,
  SourceStem = 41,
  SourcePunctuation = 42,
  SourcePunctuationAlt = 43,
  SourceTypedPunct = 44,
  SourceReselected = 45,
  SourcePartial = 46,
  SourceDiagnostic = 47,
  SourcePartialStem = 48,
  SourceTypedChar = 49,
  SourceAlternative = 50,
};

// wholeWord of an entry made from a plain word record (any nonzero value means whole).
inline constexpr u8 EntryWholeFromWord = 12;

struct SelectionEntry {
  u16 wordLength;          // 0 = empty entry
  u16 completionLength;    // units at the end of word beyond the typed input
  u16 substitutionLength;
  u8 wholeWord;
  u8 insertedWithErrors;
  u8 entryKind;
  u8 languageSlot;         // 0 none, 1 primary, 2 secondary, 3 both
  u16 word[EntryMaxLength];
  u16 substitution[EntryMaxLength];
  u16 alignment;
  u32 score;
  u16 frequency;
  u16 wordIndex;
  u16 keyProbability;
  u8 sourceCode;           // SourceCode | SourceKept | SourceBest
  u8 rankClass;
  u8 errorCount;
  u8 nearKeyCount;
  u8 isCorrection;
  u8 isUserWord;
  u8 groupHead;
  u8 groupSize;
  u8 contextFlag;
  u8 spare;
};
static_assert(sizeof(SelectionEntry) == 288);
static_assert(offsetof(SelectionEntry, wholeWord) == 6);
static_assert(offsetof(SelectionEntry, languageSlot) == 9);
static_assert(offsetof(SelectionEntry, word) == 10);
static_assert(offsetof(SelectionEntry, substitution) == 138);
static_assert(offsetof(SelectionEntry, score) == 268);
static_assert(offsetof(SelectionEntry, frequency) == 272);
static_assert(offsetof(SelectionEntry, wordIndex) == 274);
static_assert(offsetof(SelectionEntry, keyProbability) == 276);
static_assert(offsetof(SelectionEntry, sourceCode) == 278);
static_assert(offsetof(SelectionEntry, isUserWord) == 283);
static_assert(offsetof(SelectionEntry, contextFlag) == 286);

// The source an entry stands for on every pass: the primary pass adds 10 and the
// secondary pass 20 to the base values 11..19.
inline u8 SourceCodeBase(u8 sourceCode) {
  const u8 s = sourceCode & SourceCodeMask;
  if ((s >= 21 && s <= 29) || s == 44) return static_cast<u8>(s - 10);
  if (s >= 31 && s <= 39) return static_cast<u8>(s - 20);
  return s;
}

}  // namespace qwo
