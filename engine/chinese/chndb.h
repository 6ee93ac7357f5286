// The Chinese language database reader: two read streams over windows the host
// hands out, addressed in 4-bit units, the primitive reads in both byte orders,
// the header checks, the integrity hash, the version text and the header and
// codes of the phonetic sub-database.
//
// Positions are counted in 4-bit units from the file start: byte b is position 2b,
// its high half first. Sequential reads take the low byte first; ChnDbReadAt takes
// a flag (0: the first byte is the high one).
#pragma once

#include "core/status.h"
#include "core/types.h"

namespace qwo {

struct ChineseContext;

inline constexpr u16 ChnDbIdTraditional = 224;  // the option mask stays 0
inline constexpr u16 ChnDbIdFuzzy = 225;        // takes the host's fuzzy-pronunciation mask
inline constexpr u32 ChnDbWindowRequest = 30;   // bytes a stream read asks for
inline constexpr u32 ChnDbToEnd = 0xFFFFFFFF;   // ChnDbHashRange length: up to the end

// The host sets *window to memory holding the database from byte *windowStart on
// (*windowStart <= byteOffset) and *got to the valid bytes counted from *windowStart.
// At or past the end of the database it returns non-zero with *got = 0. A window
// stays valid until the next call for the same slot.
using ChnDbReadCallback = int (*)(void* callbackArg, u16 dbId, u32 byteOffset, const u8** window,
                                  u32* windowStart, u32 wanted, u32* got, u8 slot);

// One read stream. Offsets are in 4-bit units; `window` points at the byte of
// `windowStart`, so every read indexes it by cursor and cannot leave it.
struct ChnDbStream {
  const u8* window;
  u32 windowStart;
  u32 windowLength;  // 0 = no window
  u32 cursor;        // from windowStart; may pass windowLength after failed reads
  u8 readFailed;     // sticky: a read found no byte (see ChnDbSeek)
};

inline constexpr int ChnMaxLevels = 5;
inline constexpr int ChnMaxCodes = 12;
inline constexpr int ChnMaxSubGroups = 12;
inline constexpr int ChnMaxPairEntries = 8;

struct ChnPairEntry {
  u16 firstCode;
  u8 length;
  u8 kind;
};

struct ChnDbBlock {
  u32 basePos;
  u8 escapeNibbles;
  u8 flagBitCodes;
  u8 hasSecondTable;
  u8 leadingGroups;
  u8 levelCount;
  u8 zeroGroups;
  u8 pairEntryCount;
  u8 directCounts[ChnMaxLevels];
  u8 codeStarts[ChnMaxCodes + 1];
  u8 groupCodeStarts[ChnMaxSubGroups + 1];
  u16 loadedSignature;
  u16 codeDataStart;
  u16 groupCodeTable;
  u16 pairTable;
  u16 charCodeTable;
  u16 codeTable;
  u16 pairByteTable;
  u16 charEscape;
  u16 codeEscape;
  u16 groupMask;
  u16 charLevels[3];
  u16 codeLevels[3];
  u16 offsetLevelsA[ChnMaxLevels][3];
  u16 offsetLevelsB[ChnMaxLevels][3];
  u16 directTables[ChnMaxLevels];
  u16 levelTables[ChnMaxLevels];
  u32 levelBases[ChnMaxLevels];
  ChnPairEntry pairEntries[ChnMaxPairEntries];
  ChnDbStream streams[2];  // slot 0 random lookups, slot 1 sequential decoding
};

struct ChnDbBlockEntry {
  u8 codeCount;
  u8 groupCount;
  u32 dbId;
};

struct ChnDbReader {
  u32 dbId;
  u8 subDbKind;
  u8 extraBlockCount;
  u8 currentBlock;
  ChnDbBlockEntry blockEntries[2];
  ChnDbReadCallback readCallback;
  u16 initSignature;
  ChnDbBlock blocks[2];
  void* callbackArg;
};

// A decoded code of the phonetic sub-database.
struct ChnCodeRecord {
  u8 low;
  u8 high;
  u8 flag;
  u8 end;
};

// --- Streams -------------------------------------------------------------------
// Moves a slot to pos (relative to the block base), asking the host for a new
// window unless the current one holds pos. A seek whose window holds the position
// clears the slot's read-failed flag.
void ChnDbSeek(ChnDbReader* reader, u32 pos, u8 slot);
u32 ChnDbTell(const ChnDbReader* reader, u8 slot);
// True when the slot's window holds its cursor (a read there would find a byte).
bool ChnDbHolds(const ChnDbReader* reader, u8 slot);
inline bool ChnDbReadFailed(const ChnDbReader* reader, u8 slot) {
  return reader->blocks[reader->currentBlock & 1].streams[slot & 1].readFailed != 0;
}

// Sequential reads on slot 1. A read that finds no byte after a refill returns 0,
// advances the cursor as a good read would and sets the slot's read-failed flag.
u8 ChnDbReadNibbleRefill(ChnDbReader* reader);  // the cursor has left the window
inline u8 ChnDbReadNibble(ChnDbReader* reader) {
  ChnDbStream& s = reader->blocks[reader->currentBlock & 1].streams[1];
  if (s.cursor >= s.windowLength) return ChnDbReadNibbleRefill(reader);
  const u8 byte = s.window[s.cursor / 2];
  const bool high = (s.cursor & 1) == 0;
  ++s.cursor;
  return high ? static_cast<u8>(byte >> 4) : static_cast<u8>(byte & 0x0F);
}
u8 ChnDbReadByteRefill(ChnDbReader* reader);  // not a whole byte of the window under the cursor
inline u8 ChnDbReadByte(ChnDbReader* reader) {
  ChnDbStream& s = reader->blocks[reader->currentBlock & 1].streams[1];
  if ((s.cursor & 1) != 0 || s.cursor >= s.windowLength || s.windowLength - s.cursor < 2)
    return ChnDbReadByteRefill(reader);
  const u8 byte = s.window[s.cursor / 2];
  s.cursor += 2;
  return byte;
}
u16 ChnDbReadU16(ChnDbReader* reader);
u32 ChnDbReadU32(ChnDbReader* reader);
// Byte-aligned reads on either slot, low byte first.
u8 ChnDbReadByteFast(ChnDbReader* reader, u8 slot);
u16 ChnDbReadU16Fast(ChnDbReader* reader, u8 slot);
// ChnDbSeek to pos on slot 1, then ChnDbReadU16 or ChnDbReadByte, with the same
// results; without a call when the window already holds the bytes there (the walks
// of the phrase lists read this way, a few values at a time).
inline const u8* ChnDbHeldRun(ChnDbReader* reader, u32 pos, u32 nibbles) {
  ChnDbBlock& b = reader->blocks[reader->currentBlock & 1];
  ChnDbStream& s = b.streams[1];
  const u32 at = b.basePos + pos;
  if (s.windowLength == 0 || at < s.windowStart) return nullptr;
  const u32 cursor = at - s.windowStart;
  if ((cursor & 1) != 0 || cursor >= s.windowLength || s.windowLength - cursor < nibbles) return nullptr;
  s.cursor = cursor + nibbles;
  s.readFailed = 0;
  return s.window + cursor / 2;
}
inline u16 ChnDbStreamU16At(ChnDbReader* reader, u32 pos) {
  if (const u8* p = ChnDbHeldRun(reader, pos, 4)) return static_cast<u16>(p[0] + 256 * p[1]);
  ChnDbSeek(reader, pos, 1);
  return ChnDbReadU16(reader);
}
inline u8 ChnDbStreamByteAt(ChnDbReader* reader, u32 pos) {
  if (const u8* p = ChnDbHeldRun(reader, pos, 2)) return p[0];
  ChnDbSeek(reader, pos, 1);
  return ChnDbReadByte(reader);
}
// Random reads on slot 0 at a byte offset (relative to the block base).
u16 ChnDbReadAtRefill(ChnDbReader* reader, u8 count, u32 offset, u8 littleEndian);
// The window of slot 0 holds the bytes: read without a call, as the reads one byte
// at a time would (the cursor on the last byte read, the flag cleared).
inline u16 ChnDbReadAt(ChnDbReader* reader, u8 count, u32 offset, u8 littleEndian) {
  ChnDbBlock& b = reader->blocks[reader->currentBlock & 1];
  ChnDbStream& s = b.streams[0];
  const u32 pos = b.basePos + 2 * offset;
  const u32 last = count == 2 ? 2 : 0;  // the second byte's position after the first
  if (s.windowLength == 0 || pos < s.windowStart || pos - s.windowStart >= s.windowLength ||
      s.windowLength - (pos - s.windowStart) <= last)
    return ChnDbReadAtRefill(reader, count, offset, littleEndian);
  const u32 cursor = pos - s.windowStart;
  s.cursor = cursor + last;
  s.readFailed = 0;
  const u8 first = s.window[cursor / 2];
  if (count != 2) return first;
  const u8 second = s.window[(cursor + 2) / 2];
  return littleEndian ? static_cast<u16>(first + 256 * second) : static_cast<u16>(256 * first + second);
}
u32 ChnDbReadAtU32(ChnDbReader* reader, u32 offset);

// --- Sub-database codes ------------------------------------------------------------
u8 ChnDbTestBit(const ChnDbReader* reader, u8 code, u8 block);
u8 ChnDbPairCode(ChnDbReader* reader, u8 a, u8 b, u8 c, u8 d);
void ChnDbDecodeLevels(u16* value, const u16 thresholds[3], ChnDbReader* reader);
u8 ChnDbReadCode(ChnDbReader* reader, ChnCodeRecord* record, u32* maskLow, u32* maskHigh, u8 divisor);
u8 ChnDbSkipCodes(ChnDbReader* reader);
u8 ChnDbReadCodeRun(ChnDbReader* reader, u32* limit, u8 divisor);
u16 ChnDbReadCharCode(ChnDbReader* reader);
u32 ChnDbReadOffset(ChnDbReader* reader, u8 level, u8 wanted);
u8 ChnDbFindPairEntry(ChnDbReader* reader, u16 code, u8* value, u8* kind, u8* block);
EngineStatus ChnDbCodeRange(ChnDbReader* reader, u8 group, u8 page, u8 n, u16* values, u8* count);
// At most 255 matches are written (the count is 8-bit).
u8 ChnDbScanPairs(ChnDbReader* reader, u32 start, u32 first, u16 end, u16 value, u16* out);
EngineStatus ChnDbReadSubHeader(ChnDbReader* reader, u32* endPos);
EngineStatus ChnDbLoadSubHeader(ChnDbReader* reader);

// --- Header, checksum, version text --------------------------------------------------
EngineStatus ChnDbReadHeader(ChineseContext* ctx);
EngineStatus ChnDbCheckVersion(u16 found, u16 expected, u16 mask);
EngineStatus ChnDbVerify(ChineseContext* ctx, u16 id, ChnDbReadCallback callback);
EngineStatus ChnDbChecksum(ChnDbReader* reader);
void ChnDbHashRange(ChnDbReader* reader, u32* hash, u32 offset, u32 length);
u32 ChnDbHashBytes(u32 hash, const u8* bytes, u32 n);
// Fills 32 characters and a terminator.
EngineStatus ChnDbFormatVersionText(ChnDbReader* reader, u8* text);
void ChnDbReaderClear(ChnDbReader* reader);

// --- Writing the host's user phrase block ---------------------------------------------
void ChnWriteThrough(ChineseContext* ctx, u8* destination, const u8* source, u32 length);

// --- Byte utilities on memory -----------------------------------------------------------
u16 ByteReadU16Le(const u8* p);
u32 ByteReadU32(const u8* p);
void ByteWriteU16Le(u8* p, u16 value);
void ByteWriteU32Le(u8* p, u32 value);
void ByteMove(u8* destination, const u8* source, u32 n);
int ByteCompare(const u8* a, const u8* b, u32 n);

}  // namespace qwo
