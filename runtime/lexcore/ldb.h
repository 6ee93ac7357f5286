// Language database access: every byte comes through the state's read
// callback, for the state's current language. Selecting a language tests the
// header and loads the character tables that the word search works from.
#pragma once

#include "lexcore/state.h"

namespace rt {

// File positions of the header fields.
inline constexpr u32 LdbOffDbType = 32;
inline constexpr u32 LdbOffLayoutVersion = 33;
inline constexpr u32 LdbOffBlockCount = 35;
inline constexpr u32 LdbOffFormat = 51;
inline constexpr u32 LdbOffContentVersion = 53;
inline constexpr u32 LdbOffLanguage = 57;  // low byte, then high byte
inline constexpr u32 LdbOffTables = 65;

// Marker characters of the alphabet.
inline constexpr u16 LdbCharNul = 0x0000;   // the word has ended before this column
inline constexpr u16 LdbCharEnd = 0x16FD;   // end of the stream; also "not in the alphabet"
inline constexpr u16 LdbCharJump = 0x16FE;  // jump record
inline constexpr u16 LdbCharExtend = 0x16FF;  // high byte of a run length follows
inline constexpr u8 LdbEscape = 0xFF;

// StatusReadFailed unless the callback delivers exactly `count` bytes.
EngineStatus LdbReadBytes(LinguisticState* s, u32 offset, u32 count, u8* buffer);
// Big-endian values; 0 when the read fails.
u8 LdbReadU8(LinguisticState* s, u32 offset);
u16 LdbReadU16(LinguisticState* s, u32 offset);
u32 LdbReadU24(LinguisticState* s, u32 offset);
// n values from consecutive offsets; a failed value reads as 0. Always 0.
EngineStatus LdbReadU16Array(LinguisticState* s, u16* out, u32 offset, u16 n);

EngineStatus LdbLoadHeader(LinguisticState* s);
EngineStatus LdbReadCharTables(LinguisticState* s, u32 offset);

// The character's position in the alphabet, else the default index.
u16 LdbFindCharIndex(const LinguisticState* s, u16 c);
// The class a search gives a character: the default index when the alphabet lacks it.
u16 LdbCharClass(const LinguisticState* s, u16 c);
// True when the current database can spell the character.
bool LdbIsKnownChar(const LinguisticState* s, u16 c);

// Built-in pair number `index` (the outputs hold up to 32 units each).
EngineStatus LdbGetPair(LinguisticState* s, u16 index, u16* shortcut, u16* shortcutLength, u16* substitution,
                        u16* substitutionLength);

EngineStatus LdbSelectLanguage(LinguisticState* s, u16 language);
EngineStatus LdbSetReadCallback(LinguisticState* s, u16 language, LdbReadCallback callback);

// Finds the built-in pair block in the block table after the word sections
// and fills the state's pair block (absent when there is none).
void LdbFindPairBlock(LinguisticState* s);

// One pair as stored: [byte L1][L1 u16][byte L2][L2 u16].
struct LdbPairRecord {
  u16 shortcutLength;
  u16 substitutionLength;
  u32 next;          // offset of the pair after it
  bool fits;         // both texts hold at most 32 units
};
// Reads the lengths of the pair at `offset`; false when a read fails.
bool LdbReadPairHead(LinguisticState* s, u32 offset, LdbPairRecord* pair);
// Reads the pair's texts (only when it fits): shortcut, substitution (32 units each).
EngineStatus LdbReadPairTexts(LinguisticState* s, u32 offset, const LdbPairRecord& pair, u16* shortcut,
                              u16* substitution);

}  // namespace rt
