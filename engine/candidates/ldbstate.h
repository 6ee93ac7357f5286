// State of the current language database inside the LinguisticInfo: its tables,
// the search state a caller fills in, the per-section reading cursors, the word
// decoder and what is known of its built-in pair block.
#pragma once

#include "core/types.h"

namespace qwo {

inline constexpr int LdbMaxSections = 32;
inline constexpr int LdbMaxAlphabet = 136;
inline constexpr int LdbCodeTableSize = 255;
inline constexpr int LdbBitmapBytes = 17;      // one bit per alphabet index
inline constexpr int LdbWeightPositions = 11;  // positions that carry a search weight
inline constexpr int LdbCorrectionSets = 7;
inline constexpr int LdbWindowSize = 20;       // bytes a section cursor reads at a time

// What LdbReadCharTables fills in, in one piece so a load can be checked in full
// before any of it replaces the tables in use.
struct LdbTables {
  u8 ldbSectionCount;                 // N
  u8 ldbCharIndex[256];               // alphabet index of characters 0..255
  u16 ldbWideCharCount;               // alphabet characters at or above 256 (markers not counted)
  u16 ldbWideCharMin;                 // 0xFFFF when there is none
  u16 ldbWideCharMax;                 // 0 when there is none
  u16 ldbAlphabetSize;
  u16 ldbAlphabet[LdbMaxAlphabet];
  u8 ldbCodeChar[256];                // code table A; entry 255 is 255
  u8 ldbCodeCount[LdbCodeTableSize];  // code table B
  u8 ldbSectionOrder[LdbMaxSections];
  u32 ldbSectionOffset[LdbMaxSections + 1];
  u16 ldbNoCharIndex;                 // index of U+16FD, also "not in the alphabet"
  u16 ldbEndOfWordIndex;              // index of U+0000
  u16 ldbEndCode;                     // index of U+16FD: end of a section
  u16 ldbSkipCode;                    // index of U+16FE
  u16 ldbExtendCode;                  // index of U+16FF
  u8 ldbHasUpperCase;
};

// Which characters a search allows at each position.
struct LdbSearchState {
  u16 searchLength;  // n, at most 32
  u8 searchColumns;  // positions 0..searchColumns-1 are tested
  u8 searchCorrection;
  u8 searchSingleChar;
  u8 searchExactFallback;
  u8 searchFirstCharCheck;
  u8 searchFirstCharExact;
  u8 searchAllowance;
  u8 searchSetBase;
  u8 searchMinLength;
  u8 searchMaxColumn;
  u8 searchBitmap[LdbMaxSections][LdbBitmapBytes];
  u8 searchBitmapExact[LdbMaxSections][LdbBitmapBytes];
  u8 correctionBitmap[LdbCorrectionSets][LdbMaxSections][LdbBitmapBytes];
  u8 searchWeight[LdbWeightPositions][LdbMaxAlphabet];
  u8 searchPositionFlag[LdbMaxSections];
};

// Reading state of one word section. The window positions are indexes into
// `buffer` rather than pointers, so the record stays valid when the host moves it.
struct SectionCursor {
  u32 runStart;       // first word of the current run
  u32 runEnd;         // first word after it
  u32 skipWord;       // word reached by the last skip record read
  u32 skipOffset;     // file offset of the entry that starts at skipWord
  u32 sectionStart;
  u32 sectionLength;  // bytes of the section: nothing past them is read as section data
  u16 runChar;        // alphabet index of the current run
  u8 readPos;         // next byte of buffer
  u32 bufferOffset;   // file offset of buffer[0]
  u8 bufferEnd;       // one past the last byte of buffer
  u8 bufferFill;      // bytes of buffer that were delivered and lie inside the section
  u8 buffer[LdbWindowSize];
};

struct LdbDecoderState {
  u16* decodeOutput;  // caller's array: character i of the current word at index i
  u16* decodeLength;  // caller's cell for its length
  u16 decodeCapacity;
  u32 decodeWordNumber;  // 0xFFFFFFFF before the first word
  u8 decodeExhausted;
  u8 cachedLength;
  u32 cachedLengthEnd;
  u8 withinMaxLength;
  u32 withinMaxLengthEnd;
  u32 longWordSkipEnd;
  u8 minLengthSection;
  u8 maxLengthSection;
  u8 checkCount;
  u8 checkOrder[LdbMaxSections];
};

// The built-in pair block of the selected database.
struct LdbPairInfo {
  u8 ldbPairPresent;
  u8 ldbPairByte4;
  u8 ldbPairLanguage;
  u16 ldbPairCount;
  u32 ldbPairStart;
  u32 ldbPairEnd;
};

struct LdbState {
  LdbTables tables;
  // 1 while `tables` belong to the database the read callback serves for
  // ldbLanguage: set by a successful load, cleared when a load fails or the
  // language or the callback changes. Every user of the tables checks it.
  u8 ldbTablesValid;
  LdbSearchState search;
  SectionCursor sectionCursor[LdbMaxSections];
  LdbDecoderState decoder;
  LdbPairInfo pairs;
};

}  // namespace qwo
