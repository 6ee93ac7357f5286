// Character classes and case mapping over the whole 16-bit range.
#pragma once

#include "core/types.h"

namespace qwo {

enum CharClass : u8 {
  CharClassSpace = 1,
  CharClassPunct = 2,
  CharClassDigit = 4,
  CharClassLetter = 8,
  CharClassUnknown = 128,
};

// Eight signed values: [1..6] case offsets for case-offset index 1..6, [7] the first
// code point after the record's range (0: last record of its block).
struct CaseOffsetRecord {
  i16 values[8];
};
static_assert(sizeof(CaseOffsetRecord) == 16);

struct CharBlock {
  const u8* table;                   // property bytes, indexed by (c - base) & mask
  const CaseOffsetRecord* caseRecord;  // the record that applies to c, or null
  u16 base;
  u16 mask;
};

// False when c's 128-code-point block has no table.
bool CharLookupBlock(u16 c, CharBlock* out);

// Stores the class code; true unless the class is CharClassUnknown or CharClassSpace.
bool CharClassify(u16 c, u8* charClass);
// 0 space/control, 1 punctuation, 2 digit, 3 letter, 7 no class.
u8 CharClassIndex(u16 c);
bool CharIsUnknown(u16 c);
bool CharIsSpace(u16 c);
bool CharIsPunct(u16 c);
bool CharIsDigit(u16 c);
bool CharIsPunctOrDigit(u16 c);
bool CharIsPrivateLetter(u16 c);
bool CharIsUpperInternal(u16 c);

// The language is accepted for the callers' sake; it does not change the result.
u16 CharToLower(u16 c, u16 language);
u16 CharToUpper(u16 c, u16 language);
u16 CharToggleCase(u16 c, u16 language);

bool StrIsAllDigits(const u16* text, int n);
bool StrHasSpaceOrUnknown(const u16* text, u16 n);
// True when punctuation and digits make up at least half of a text that has no
// blank and no unclassified character (a lone punctuation character is false).
bool StrIsMostlyNonLetters(const u16* text, u32 n);

// Programming-interface forms.
u16 CharLower(u16 c);
u16 CharUpper(u16 c);
u16 CharToggle(u16 c);
u8 CharIsUpper(u16 c);
u8 CharIsLower(u16 c);

}  // namespace qwo
