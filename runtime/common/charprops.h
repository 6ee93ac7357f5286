// Character classes and case mapping of the runtime engine: per-block property
// tables and case-offset records for the scripts the engine handles.
#pragma once

#include "common/types.h"

namespace rt {

// Eight signed values: [1..6] are the offsets of case indices 1 to 6, [7] the
// first character the block's next record applies to (0 in the last record).
struct CaseRecord {
  i16 v[8];
};

enum CharClass : u8 {
  ClassSpace = 1,  // space or control
  ClassPunct = 2,  // punctuation or symbol
  ClassDigit = 4,
  ClassLetter = 8,
  ClassUnknown = 128,
};

// The tables of c's block; false when no block covers c. `records` is null for
// blocks without case records.
bool CharLookupBlock(u16 c, const u8** props, const CaseRecord** records, u16* blockStart,
                     u16* indexMask);

CharClass CharClassify(u16 c);
bool CharIsSpace(u16 c);
bool CharIsPunct(u16 c);
bool CharIsDigit(u16 c);
// 0 space/control, 1 punctuation, 2 digit, 3 letter, 7 unknown.
int CharClassIndex(u16 c);
bool CharIsUpper(u16 c);
u16 CharToLower(u16 c);
u16 CharToUpper(u16 c);
// The names under which the dictionary offers the case conversions.
inline u16 CharLower(u16 c) { return CharToLower(c); }
inline u16 CharUpper(u16 c) { return CharToUpper(c); }

bool StrIsAllDigits(const u16* s, u32 n);
bool StrHasSpaceOrUnknown(const u16* s, u32 n);
bool StrIsMostlyNonLetters(const u16* s, u32 n);

// Punctuation offered by the list builder, by language byte (low byte of the
// language id).
u16 LanguageDefaultPunctuation(u8 language);
u16 LanguagePunctuationAt(u8 language, u32 i);
int LanguagePunctuationCount(u8 language);

void ZeroBytes(void* p, u32 n);
// Two upper-case hexadecimal digits of v.
void ByteToHex(u8 v, u16 out[2]);

}  // namespace rt
