/*
 * Reads the database through a host callback that lends windows of bytes, and decodes its headers,
 * packed codes and offsets. A stream position counts 4-bit units, two to a byte, while the random
 * reads take byte offsets. Each block has a sequential stream and a random one, so a table lookup
 * does not lose the sequential place. A read that finds no byte gives 0 and sets the stream's
 * failed flag, which lets callers run several steps and test once. ChnDbReadHeader fills the
 * context's table positions and input mode; ChnDbReadSubHeader fills the block fields that the
 * packed decoders use.
 */
#include "chinese/chndb.h"

#include "chinese/context.h"

namespace qwo {
namespace {

constexpr u8 RandomSlot = 0;
constexpr u8 StreamSlot = 1;
constexpr u8 DbTypeChinese = 10;
constexpr u16 DbFormatVersion = 2;
constexpr u8 DbStructure = 2;
constexpr u32 MaxWindowBytes = 0x7FFFFFFF;  // keeps 4-bit window lengths inside 32 bits

ChnDbBlock& Current(ChnDbReader* r) { return r->blocks[r->currentBlock & 1]; }
const ChnDbBlock& Current(const ChnDbReader* r) { return r->blocks[r->currentBlock & 1]; }
ChnDbStream& Stream(ChnDbReader* r, u8 slot) { return Current(r).streams[slot & 1]; }
const ChnDbStream& Stream(const ChnDbReader* r, u8 slot) { return Current(r).streams[slot & 1]; }

void EmptyWindow(ChnDbStream& s) {
  s.window = nullptr;
  s.windowLength = 0;
}

// --- Windows ------------------------------------------------------------------------
// A window is kept only when it lies where the host said it would: it starts at or
// before the wanted byte. Anything else counts as no window at the wanted position,
// so the reads that follow find no byte rather than the wrong one.

void Fetch(ChnDbReader* r, ChnDbStream& s, u32 absPos, u8 slot) {
  // Position 101 asks for byte 50. A window starting at byte 48 then gives windowStart 96 and
  // cursor 5, the low half of that byte.
  const u32 byteOffset = absPos / 2;
  const u8* window = nullptr;
  u32 start = byteOffset;
  u32 got = 0;
  if (r->readCallback != nullptr) {
    r->readCallback(r->callbackArg, static_cast<u16>(r->dbId), byteOffset, &window, &start,
                    ChnDbWindowRequest, &got, slot);
  }
  if (window == nullptr || start > byteOffset || got == 0) {
    // The wanted position survives as windowStart with cursor 0, so Ready can ask for the same
    // place again.
    s.window = nullptr;
    s.windowStart = absPos;
    s.windowLength = 0;
    s.cursor = 0;
    return;
  }
  if (got > MaxWindowBytes) got = MaxWindowBytes;
  s.window = window;
  s.windowStart = start * 2;
  s.windowLength = got * 2;
  s.cursor = absPos - s.windowStart;
}

bool Holds(const ChnDbStream& s) { return s.windowLength != 0 && s.cursor < s.windowLength; }

// Moves the stream to absPos; true when the window holds it.
bool SeekAbs(ChnDbReader* r, ChnDbStream& s, u32 absPos, u8 slot) {
  // Subtracting after the lower bound test avoids the overflow that windowStart + windowLength
  // could have.
  if (s.windowLength != 0 && absPos >= s.windowStart && absPos - s.windowStart < s.windowLength) {
    s.cursor = absPos - s.windowStart;
    return true;
  }
  Fetch(r, s, absPos, slot);
  return Holds(s);
}

// Refills when the cursor has left the window; false (and the flag set) when there
// is still no byte under it. Never clears the flag: a walk that met a gap keeps
// knowing it did.
bool Ready(ChnDbReader* r, ChnDbStream& s, u8 slot) {
  if (!Holds(s)) {
    // The position is worked out from the old window before Fetch replaces it.
    const u32 at = s.windowStart + s.cursor;
    Fetch(r, s, at, slot);
    if (!Holds(s)) {
      s.readFailed = 1;
      return false;
    }
  }
  return true;
}

u8 NibbleOn(ChnDbReader* r, u8 slot) {
  ChnDbStream& s = Stream(r, slot);
  if (!Ready(r, s, slot)) {
    // The cursor moves on even without a byte, so the reads that follow stay in step with the
    // layout.
    ++s.cursor;
    return 0;
  }
  const u8 byte = s.window[s.cursor / 2];
  const bool high = (s.cursor & 1) == 0;
  ++s.cursor;
  return high ? static_cast<u8>(byte >> 4) : static_cast<u8>(byte & 0x0F);
}

u8 ByteFastOn(ChnDbReader* r, u8 slot) {
  // Takes the whole byte under the cursor, so the position must be even. ChnDbReadByteRefill can
  // also join the halves of two neighbouring bytes.
  ChnDbStream& s = Stream(r, slot);
  if (!Ready(r, s, slot)) {
    s.cursor += 2;
    return 0;
  }
  const u8 byte = s.window[s.cursor / 2];
  s.cursor += 2;
  return byte;
}

// The byte at the random slot's position (relative byte offset), or 0 with the flag.
u8 ByteAt(ChnDbReader* r, u32 offset) {
  ChnDbBlock& b = Current(r);
  ChnDbStream& s = b.streams[RandomSlot];
  const u32 pos = b.basePos + 2 * offset;
  if (!SeekAbs(r, s, pos, RandomSlot)) {
    s.readFailed = 1;
    return 0;
  }
  // Success clears the flag, so a caller reading several bytes must remember an earlier failure
  // itself, as ChnDbReadAtRefill does.
  s.readFailed = 0;
  return s.window[s.cursor / 2];
}

// Moves a slot without touching its read-failed flag: the multi-read steps below
// clear it once, then learn at the end whether any of their reads found no byte.
void SeekKeep(ChnDbReader* r, u32 pos, u8 slot) { SeekAbs(r, Stream(r, slot), Current(r).basePos + pos, slot); }

void ClearFailed(ChnDbReader* r, u8 slot) { Stream(r, slot).readFailed = 0; }

}  // namespace

// --- Streams ------------------------------------------------------------------------

void ChnDbSeek(ChnDbReader* reader, u32 pos, u8 slot) {
  ChnDbStream& s = Stream(reader, slot);
  // A seek that finds no byte leaves the flag as it was; the next read sets it if there is still
  // none.
  if (SeekAbs(reader, s, Current(reader).basePos + pos, slot)) s.readFailed = 0;
}

u32 ChnDbTell(const ChnDbReader* reader, u8 slot) {
  const ChnDbStream& s = Stream(reader, slot);
  // Relative to the block's base, so the result can go back into ChnDbSeek.
  return s.windowStart + s.cursor - Current(reader).basePos;
}

bool ChnDbHolds(const ChnDbReader* reader, u8 slot) { return Holds(Stream(reader, slot)); }


u8 ChnDbReadNibbleRefill(ChnDbReader* reader) { return NibbleOn(reader, StreamSlot); }

namespace {

// The window's bytes under the next `nibbles` positions of the stream, when they
// start on a byte and the window holds them all (the reads then cannot fail).
const u8* AlignedRun(ChnDbStream& s, u32 nibbles) {
  // The cursor is tested against the length first, because the subtraction would wrap for a cursor
  // beyond the window.
  if ((s.cursor & 1) != 0 || s.cursor >= s.windowLength || s.windowLength - s.cursor < nibbles) return nullptr;
  return s.window + s.cursor / 2;
}

}  // namespace

u8 ChnDbReadByteRefill(ChnDbReader* reader) {
  // The high half is read in a statement of its own because C++ does not fix the order of two
  // calls in one sum.
  const u8 high = ChnDbReadNibble(reader);
  return static_cast<u8>(high * 16 + ChnDbReadNibble(reader));
}

u16 ChnDbReadU16(ChnDbReader* reader) {
  ChnDbStream& s = Stream(reader, StreamSlot);
  // The low byte comes first on both ways: the bytes 0x34, 0x12 give 0x1234.
  if (const u8* p = AlignedRun(s, 4)) {
    s.cursor += 4;
    return static_cast<u16>(p[0] + 256 * p[1]);
  }
  const u8 low = ChnDbReadByte(reader);
  return static_cast<u16>(low + 256 * ChnDbReadByte(reader));
}

u32 ChnDbReadU32(ChnDbReader* reader) {
  const u32 low = ChnDbReadU16(reader);
  return low + 65536u * ChnDbReadU16(reader);
}

u8 ChnDbReadByteFast(ChnDbReader* reader, u8 slot) { return ByteFastOn(reader, slot); }

u16 ChnDbReadU16Fast(ChnDbReader* reader, u8 slot) {
  const u8 low = ByteFastOn(reader, slot);
  return static_cast<u16>(low + 256 * ByteFastOn(reader, slot));
}

// The bytes 0x12, 0x34 give 0x3412 with littleEndian and 0x1234 without. Any count but 2 reads one
// byte.
u16 ChnDbReadAtRefill(ChnDbReader* reader, u8 count, u32 offset, u8 littleEndian) {
  const u8 first = ByteAt(reader, offset);
  if (count != 2) return first;
  const bool firstFailed = Stream(reader, RandomSlot).readFailed != 0;
  const u8 second = ByteAt(reader, offset + 1);
  if (firstFailed) Stream(reader, RandomSlot).readFailed = 1;
  return littleEndian ? static_cast<u16>(first + 256 * second) : static_cast<u16>(256 * first + second);
}

u32 ChnDbReadAtU32(ChnDbReader* reader, u32 offset) {
  {
    // All four bytes in the window: what the reads below give, in one step.
    ChnDbBlock& b = Current(reader);
    ChnDbStream& s = b.streams[RandomSlot];
    const u32 pos = b.basePos + 2 * offset;
    if (s.windowLength != 0 && pos >= s.windowStart && pos - s.windowStart < s.windowLength &&
        s.windowLength - (pos - s.windowStart) >= 8 && ((pos - s.windowStart) & 1) == 0) {
      // Six nibbles on is the fourth byte, the last one a bytewise read would visit.
      s.cursor = pos - s.windowStart + 6;
      s.readFailed = 0;
      const u8* p = s.window + (pos - s.windowStart) / 2;
      return p[0] + 256u * p[1] + 65536u * p[2] + 16777216u * p[3];
    }
  }
  const u32 low = ChnDbReadAt(reader, 2, offset, 1);
  const bool lowFailed = Stream(reader, RandomSlot).readFailed != 0;
  const u32 value = low + 65536u * ChnDbReadAt(reader, 2, offset + 2, 1);
  if (lowFailed) Stream(reader, RandomSlot).readFailed = 1;
  return value;
}

// Resets block 0 and makes it current; the other block keeps its state.
void ChnDbReaderClear(ChnDbReader* reader) {
  reader->currentBlock = 0;
  ChnDbBlock& b = reader->blocks[0];
  b.basePos = 0;
  for (ChnDbStream& s : b.streams) {
    EmptyWindow(s);
    s.windowStart = 0;
    s.cursor = 0;
    s.readFailed = 0;
  }
}

// --- Sub-database codes ---------------------------------------------------------------

u8 ChnDbTestBit(const ChnDbReader* reader, u8 code, u8 block) {
  return static_cast<u8>((reader->blocks[block & 1].groupMask >> (code % 16)) & 1);
}

u8 ChnDbPairCode(ChnDbReader* reader, u8 a, u8 b, u8 c, u8 d) {
  const u8 block = reader->currentBlock;
  // Without a partner, or with either code masked, b comes back unchanged.
  if (c == 255 || b > 3 || d > 3 || ChnDbTestBit(reader, a, block) || ChnDbTestBit(reader, c, block)) return b;
  const ChnDbBlock& k = Current(reader);
  // For c there are four rows, one for each d, of zeroGroups bytes indexed by a; b picks two bits
  // of the byte. With zeroGroups 10, leadingGroups 2, a 3, c 4 and d 1 the byte is 80 + 10 + 1 =
  // 91 from pairTable, and b 2 reads its bits 4 and 5.
  const i32 offset = static_cast<i32>(k.pairTable) + 4 * k.zeroGroups * (c - k.leadingGroups) +
                     k.zeroGroups * d + (a - k.leadingGroups);
  const u8 byte = static_cast<u8>(ChnDbReadAt(reader, 1, static_cast<u32>(offset), 1));
  return static_cast<u8>((byte >> (2 * b)) & 3);
}

// Small values need no further nibble, larger ones up to three. Take thresholds 12 and 30, v 13
// and a next nibble of 5: 1 * 16 + 5 = 21 is below 30, so the result is 21 + 12 = 33. Adding the
// passed thresholds keeps the longer forms from overlapping the shorter ones.
void ChnDbDecodeLevels(u16* value, const u16 thresholds[3], ChnDbReader* reader) {
  u16 v = *value;
  u32 passed = 0;
  for (int i = 0; i < 3; ++i) {
    if (v < thresholds[i]) break;
    v = static_cast<u16>((v - thresholds[i]) * 16 + ChnDbReadNibble(reader));
    passed += thresholds[i];
  }
  *value = static_cast<u16>(v + passed);
}

namespace {

// The k-th entry (from 0) not yet marked among 0-63, marking it; past the unmarked
// ones, entry 64 + the rest, unmarked.
u32 TakeUnmarked(u32 k, u32* maskLow, u32* maskHigh) {
  // With entries 0 and 2 marked, k 1 gives entry 3, because entry 1 is the free one numbered 0.
  u32 seen = 0;
  for (u32 e = 0; e < 64; ++e) {
    u32* mask = e < 32 ? maskLow : maskHigh;
    const u32 bit = 1u << (e % 32);
    if (*mask & bit) continue;
    if (seen == k) {
      *mask |= bit;
      return e;
    }
    ++seen;
  }
  return 64 + (k - seen);
}

}  // namespace

u8 ChnDbReadCode(ChnDbReader* reader, ChnCodeRecord* record, u32* maskLow, u32* maskHigh, u8 divisor) {
  // The first nibble has the end mark in bit 3 and the start of the value below it; with
  // flagBitCodes bit 2 is a flag and two value bits remain. A null record still consumes the same
  // nibbles, which ChnDbSkipCodes relies on.
  const ChnDbBlock& b = Current(reader);
  const u8 n = ChnDbReadNibble(reader);
  const u8 end = n & 8;
  u16 v = n & 7;
  u8 flag = 0;
  if (b.flagBitCodes) {
    flag = (n >> 2) & 1;
    v &= 3;
  }
  ChnDbDecodeLevels(&v, b.codeLevels, reader);
  // The escape value announces a literal, a byte and a nibble, instead of a table entry.
  if (v == b.codeEscape) {
    const u8 x = ChnDbReadByte(reader);
    const u8 high = ChnDbReadNibble(reader);
    if (record != nullptr) {
      record->low = divisor != 0 ? static_cast<u8>(x % divisor) : x;
      record->high = high;
    }
  } else if (record != nullptr) {
    // The escape takes up one value, so those above it move down: with escape 5, value 6 means k
    // 5.
    const u32 k = v > b.codeEscape ? v - 1u : v;
    u32 low = 0, high = 0;
    // A code among the first 64 drops out of the numbering once used, so the records of a run must
    // be decoded in order and with the same masks.
    const u32 entry = TakeUnmarked(k, maskLow != nullptr ? maskLow : &low, maskHigh != nullptr ? maskHigh : &high);
    const u16 w = ChnDbReadAt(reader, 2, b.codeTable + 2 * entry, 0);
    record->high = static_cast<u8>(w >> 8);
    record->low = static_cast<u8>(w & 0xFF);
  }
  if (record != nullptr) {
    record->flag = flag;
    record->end = end;
  }
  return end;
}

u8 ChnDbSkipCodes(ChnDbReader* reader) {
  u8 end;
  // A failed read yields 0, which carries no end mark, so without the flag test the loop would not
  // stop at missing data.
  do {
    end = ChnDbReadCode(reader, nullptr, nullptr, nullptr, 1);
  } while (end == 0 && !ChnDbReadFailed(reader, StreamSlot));
  return end;
}

u8 ChnDbReadCodeRun(ChnDbReader* reader, u32* limit, u8 divisor) {
  // *limit goes in as a bound and comes out as a count: bound 3 with lows 1, 2, 5, 0 gives 2,
  // since counting stops at the first low that reaches it. The rest of the run is still consumed.
  u32 maskLow = 0, maskHigh = 0;
  u32 counted = 0;
  bool leading = true;
  ChnCodeRecord rec{};
  u8 end;
  do {
    end = ChnDbReadCode(reader, &rec, &maskLow, &maskHigh, divisor);
    if (leading && rec.low < *limit) {
      ++counted;
    } else {
      leading = false;
    }
  } while (end == 0 && !ChnDbReadFailed(reader, StreamSlot));
  *limit = counted;
  return end;
}

u16 ChnDbReadCharCode(ChnDbReader* reader) {
  const ChnDbBlock& b = Current(reader);
  u16 v = ChnDbReadNibble(reader);
  ChnDbDecodeLevels(&v, b.charLevels, reader);
  if (v == b.charEscape) {
    u32 x = 0;
    // An escaped character is stored as its plain value, high nibble first.
    for (u8 i = 0; i < b.escapeNibbles; ++i) x = x * 16 + ChnDbReadNibble(reader);
    return static_cast<u16>(x);
  }
  // Two 12-bit codes share three bytes. For AB CD EF, v 0 reads ABCD and keeps ABC, v 1 reads CDEF
  // and keeps DEF, and v 2 starts at byte 3.
  const u32 at = b.charCodeTable + (3u * v - (v % 2)) / 2;
  const u16 w = ChnDbReadAt(reader, 2, at, 0);
  return (v % 2) == 0 ? static_cast<u16>((w >> 4) & 0xFFF) : static_cast<u16>(w & 0xFFF);
}

// A first nibble of 0 means no offset. With directCounts 3, nibbles 1 to 3 pick a stored 32-bit
// offset, while 4 to 15 begin a row number v that is followed by a multiplier m. A row with base
// 100 and step 12 gives 160 for m 5, before the level's base is added.
u32 ChnDbReadOffset(ChnDbReader* reader, u8 level, u8 wanted) {
  if (level >= ChnMaxLevels) return 0;
  const ChnDbBlock& b = Current(reader);
  const u8 n = ChnDbReadNibble(reader);
  if (n == 0) return 0;
  const u32 d = b.directCounts[level] + 1u;
  u32 result;
  if (n < d) {
    if (!wanted) return 0;
    result = ChnDbReadAtU32(reader, b.directTables[level] + 4u * (n - 1u));
  } else {
    u16 v = static_cast<u16>(n - d);
    ChnDbDecodeLevels(&v, b.offsetLevelsA[level], reader);
    u16 m = ChnDbReadNibble(reader);
    ChnDbDecodeLevels(&m, b.offsetLevelsB[level], reader);
    // Returning here and not sooner leaves the stream behind the offset even when its value is not
    // wanted.
    if (!wanted) return 0;
    const u32 f = b.levelTables[level] + 6u * v;
    const u32 step = ChnDbReadAt(reader, 2, f, 1);
    const u32 base = ChnDbReadAtU32(reader, f + 2);
    result = base + m * step;
  }
  return result + b.levelBases[level];
}

u8 ChnDbFindPairEntry(ChnDbReader* reader, u16 code, u8* value, u8* kind, u8* block) {
  const u8 savedBlock = reader->currentBlock;
  const u32 savedId = reader->dbId;
  const u8 blocks = reader->extraBlockCount < 1 ? reader->extraBlockCount : 1;
  u8 found = 0;
  for (u8 i = 0; i <= blocks && !found; ++i) {
    // The reads go through the current block and the reader's id, so both are switched for the
    // search and put back before returning.
    reader->currentBlock = i;
    reader->dbId = reader->blockEntries[i].dbId;
    const ChnDbBlock& b = reader->blocks[i];
    const u8 entries = b.pairEntryCount < ChnMaxPairEntries ? b.pairEntryCount : ChnMaxPairEntries;
    u32 r = 0;
    for (u8 e = 0; e < entries; ++e) {
      const ChnPairEntry& p = b.pairEntries[e];
      if (code >= p.firstCode && code <= p.firstCode + p.length) {
        const u8 v = static_cast<u8>(ChnDbReadAt(reader, 1, b.pairByteTable + r + (code - p.firstCode), 1));
        // 255 stands for no value, and later ranges and the other block are still tried.
        if (v != 255) {
          if (value) *value = v;
          if (kind) *kind = p.kind;
          if (block) *block = i;
          found = 1;
          break;
        }
      }
      // A range has length + 1 bytes since both ends count: after lengths 4 and 2 the third starts
      // at byte 8.
      r += p.length + 1u;
    }
  }
  reader->currentBlock = savedBlock;
  reader->dbId = savedId;
  return found;
}

EngineStatus ChnDbCodeRange(ChnDbReader* reader, u8 group, u8 page, u8 n, u16* values, u8* count) {
  if (reader == nullptr) return StatusBufferTooSmall;
  if (reader->initSignature != InitSignature) return StatusBadParameter;
  if (Current(reader).loadedSignature != InitSignature || reader->blocks[0].loadedSignature != InitSignature)
    return StatusOutOfRange;
  if (page == 0 || values == nullptr || count == nullptr) return StatusNotFound;
  *count = 0;
  const u8 groups = reader->blockEntries[reader->currentBlock & 1].groupCount;
  // Groups count from 1; group 0 wraps to 255 and is refused here too.
  if (static_cast<u8>(group - 1) >= groups) return StatusNotFound;
  const ChnDbBlock& b = Current(reader);
  const int first = b.groupCodeStarts[group - 1];
  const int span = b.groupCodeStarts[group] - first;
  // Page 2 with n 10 starts at entry 10. A page beyond the group's codes succeeds with a count of
  // 0.
  const int e = n * (page - 1);
  if (e >= span) return StatusOk;
  int take = span - e < n ? span - e : n;
  for (int i = 0; i < take; ++i) {
    values[i] = ChnDbReadAt(reader, 2, b.groupCodeTable + 2u * static_cast<u32>(first + e + i), 1);
  }
  *count = static_cast<u8>(take);
  return StatusOk;
}

// start is the byte where entry number first lies. out receives the numbers of the entries equal
// to value, up to 255 of them, and must have room for as many as can match.
u8 ChnDbScanPairs(ChnDbReader* reader, u32 start, u32 first, u16 end, u16 value, u16* out) {
  ChnDbBlock& b = Current(reader);
  ChnDbStream& s = b.streams[StreamSlot];
  u8 matches = 0;
  u32 i = first;
  int pendingLow = -1;  // first byte of an entry split across two windows
  u32 at = b.basePos / 2 + start;
  while (i < end) {
    // The held first byte already lies behind the read position, so one byte less is asked for.
    const u32 wanted = 2 * (end - i) - (pendingLow >= 0 ? 1 : 0);
    const u8* window = nullptr;
    u32 windowStart = at;
    u32 got = 0;
    if (reader->readCallback == nullptr) break;
    reader->readCallback(reader->callbackArg, static_cast<u16>(reader->dbId), at, &window, &windowStart, wanted,
                         &got, StreamSlot);
    // A call that yields no byte at `at` ends the scan, whatever its status.
    if (window == nullptr || windowStart > at || got <= at - windowStart) break;
    u32 avail = windowStart + got - at;
    if (avail > wanted) avail = wanted;
    const u8* p = window + (at - windowStart);
    for (u32 k = 0; k < avail && i < end; ++k) {
      if (pendingLow < 0) {
        pendingLow = p[k];
        continue;
      }
      const u16 v = static_cast<u16>(pendingLow + 256 * p[k]);
      pendingLow = -1;
      if (v == value && matches < 255) out[matches++] = static_cast<u16>(i);
      ++i;
    }
    at += avail;
  }
  // The callback was used on this slot directly, so the stream's old window and place are dropped,
  // and callers must seek before reading on.
  EmptyWindow(s);
  s.windowStart = 0;
  s.cursor = 0;
  return matches;
}

// Fields are taken in file order, and those read without being stored still count: dropping such a
// read would shift what follows. The failed flag is cleared once, tested before the counts are
// used and again at the end.
EngineStatus ChnDbReadSubHeader(ChnDbReader* reader, u32* endPos) {
  ChnDbBlock& b = Current(reader);
  ChnDbBlockEntry& entry = reader->blockEntries[reader->currentBlock & 1];
  auto at = [&](u32 byte) { SeekKeep(reader, 2 * byte, StreamSlot); };
  ClearFailed(reader, StreamSlot);
  auto refuse = [&]() {
    // Zero counts keep later loops over this block's codes, groups and pairs empty.
    entry.codeCount = 0;
    entry.groupCount = 0;
    b.pairEntryCount = 0;
  };
  at(32);
  const u8 version = ChnDbReadByte(reader);
  at(34);
  const u8 flags = ChnDbReadByte(reader);
  b.flagBitCodes = (flags & 0x10) != 0;
  b.hasSecondTable = (flags & 0x02) == 0;
  at(37);
  const u8 codeCount = ChnDbReadByte(reader);
  const u8 groupCount = ChnDbReadByte(reader);
  u8 levels = 1;
  // Up to version 2 the byte is passed over and one level is assumed.
  if (version > 2) {
    levels = ChnDbReadByte(reader);
  } else {
    ChnDbReadByte(reader);
  }
  const u8 pairs = ChnDbReadByte(reader);
  if (ChnDbReadFailed(reader, StreamSlot)) {
    refuse();
    return StatusReadFailed;
  }
  // Counts beyond the block's arrays would write past them: such a sub-database is refused.
  if (codeCount > ChnMaxCodes || groupCount > ChnMaxSubGroups || pairs > ChnMaxPairEntries ||
      levels > ChnMaxLevels) {
    refuse();
    return StatusBadDbFormat;
  }
  entry.codeCount = codeCount;
  entry.groupCount = groupCount;
  b.levelCount = levels;
  b.pairEntryCount = pairs;
  at(57);
  reader->subDbKind = ChnDbReadByte(reader);
  at(63);
  b.groupMask = ChnDbReadU16(reader);
  // Mask 0b1011 with six codes gives leadingGroups 2 (bits 0 and 1) and zeroGroups 3 (bits 2, 4
  // and 5), the numbers ChnDbPairCode calculates with.
  b.leadingGroups = 0;
  while (b.leadingGroups < codeCount && ((b.groupMask >> b.leadingGroups) & 1)) ++b.leadingGroups;
  b.zeroGroups = 0;
  for (u8 i = 0; i < codeCount; ++i)
    if (((b.groupMask >> i) & 1) == 0) ++b.zeroGroups;
  at(69);
  const u16 g = ChnDbReadU16(reader);
  const u16 h = ChnDbReadU16(reader);
  b.codeDataStart = static_cast<u16>(g + codeCount);
  for (u8 j = 0; j < levels; ++j) {
    b.directTables[j] = ChnDbReadU16(reader);
    b.levelTables[j] = ChnDbReadU16(reader);
  }
  b.charCodeTable = ChnDbReadU16(reader);
  b.pairTable = ChnDbReadU16(reader);
  ChnDbReadByte(reader);
  ChnDbReadU16(reader);
  ChnDbReadByte(reader);
  b.codeTable = ChnDbReadU16(reader);
  if (version > 2) {
    for (u8 j = 0; j < levels; ++j) b.levelBases[j] = ChnDbReadU32(reader);
  } else {
    // The older layout has a single 16-bit base at half its value: 300 means 600.
    b.levelBases[0] = 2u * ChnDbReadU16(reader);
  }
  ChnDbReadU16(reader);
  ChnDbReadU16(reader);
  auto levelsInto = [&](u16 t[3]) {
    t[0] = ChnDbReadByte(reader);
    t[1] = ChnDbReadByte(reader);
    t[2] = ChnDbReadU16(reader);
  };
  levelsInto(b.charLevels);
  b.charEscape = ChnDbReadU16(reader);
  levelsInto(b.codeLevels);
  b.codeEscape = ChnDbReadU16(reader);
  for (u8 j = 0; j < levels; ++j) {
    ChnDbReadU16(reader);
    b.directCounts[j] = ChnDbReadByte(reader);
    levelsInto(b.offsetLevelsA[j]);
    levelsInto(b.offsetLevelsB[j]);
  }
  u16 pairList = 0;
  if (pairs != 0) {
    ChnDbReadU16(reader);
    pairList = ChnDbReadU16(reader);
  }
  // The end of this part is noted now, because the lists read next lie elsewhere.
  const u32 end = ChnDbTell(reader, StreamSlot);
  at(g);
  // Stored sizes become running starts: 3, 5, 2 give 0, 3, 8, 10, so item i spans codeStarts[i] up
  // to codeStarts[i + 1].
  b.codeStarts[0] = 0;
  for (u8 i = 0; i < codeCount; ++i) b.codeStarts[i + 1] = static_cast<u8>(b.codeStarts[i] + ChnDbReadByte(reader));
  at(h);
  b.groupCodeStarts[0] = 0;
  for (u8 i = 0; i < groupCount; ++i)
    b.groupCodeStarts[i + 1] = static_cast<u8>(b.groupCodeStarts[i] + ChnDbReadByte(reader));
  // The group sizes take groupCount bytes, and with hasSecondTable another groupCount bytes come
  // before the codes.
  b.groupCodeTable = static_cast<u16>(h + groupCount * (1 + b.hasSecondTable));
  // One bit for each code, rounded up to whole nibbles: 9 codes need 3.
  b.escapeNibbles = static_cast<u8>((codeCount + 3) / 4);
  if (pairs != 0) {
    at(pairList);
    for (u8 i = 0; i < pairs; ++i) {
      b.pairEntries[i].firstCode = ChnDbReadU16(reader);
      b.pairEntries[i].length = ChnDbReadByte(reader);
      b.pairEntries[i].kind = ChnDbReadByte(reader);
    }
    // A pair entry takes four bytes, and the value bytes follow right behind the last one.
    b.pairByteTable = static_cast<u16>(pairList + 4 * pairs);
  }
  if (endPos != nullptr) *endPos = end;
  return ChnDbReadFailed(reader, StreamSlot) ? StatusReadFailed : StatusOk;
}

EngineStatus ChnDbLoadSubHeader(ChnDbReader* reader) {
  u32 end = 0;
  const EngineStatus status = ChnDbReadSubHeader(reader, &end);
  // On success the sequential stream stands behind the header fields; after an error the caller
  // must seek for itself.
  if (status == StatusOk) ChnDbSeek(reader, end, StreamSlot);
  return status;
}

// --- Header --------------------------------------------------------------------------

EngineStatus ChnDbCheckVersion(u16 found, u16 expected, u16 mask) {
  // Later versions pass by bits of mask: expected + 1 is tested with bit 0, expected + 16 with bit
  // 15. Older ones and those further ahead fail.
  if (found < expected || found - expected > 16) return StatusBadDbFormat;
  if (found == expected) return StatusOk;
  const int d = found - expected - 1;
  return ((mask >> d) & 1) ? StatusOk : StatusBadDbFormat;
}

// Type, format, id and structure are checked before any context field outside the reader is
// stored. A later failure leaves the context partly filled, so it must not be used unless the
// status is StatusOk.
EngineStatus ChnDbReadHeader(ChineseContext* ctx) {
  ChnDbReader* r = &ctx->dbReader;
  auto at = [&](u32 byte) { SeekKeep(r, 2 * byte, StreamSlot); };
  ClearFailed(r, StreamSlot);
  auto u16At = [&](u32 pos) {
    SeekKeep(r, pos, StreamSlot);
    return ChnDbReadU16(r);
  };
  at(48);
  const u16 headerSize = ChnDbReadU16(r);
  at(33);
  if (!ChnDbHolds(r, StreamSlot)) return StatusReadFailed;
  if (ChnDbReadByte(r) != DbTypeChinese) return StatusBadDbVersion;
  at(34);
  if (ChnDbCheckVersion(ChnDbReadU16(r), DbFormatVersion, 0) != StatusOk) return StatusBadDbFormat;
  at(40);
  const u8 idLow = ChnDbReadByte(r);
  const u8 idHigh = ChnDbReadByte(r);
  if (idLow != (r->dbId & 0xFF) || idHigh != ((r->dbId >> 8) & 0xFF)) return StatusLdbMismatch;
  at(46);
  if (ChnDbReadByte(r) != DbStructure) return StatusWrongDbType;
  static constexpr u8 positionBytes[] = {50, 54, 58, 62, 66, 70, 74, 78, 82, 86, 90, 94, 98};
  for (int i = 0; i < ChnTableCount; ++i) ctx->tablePos[i] = 0;
  for (int i = 0; i < static_cast<int>(sizeof positionBytes); ++i) {
    at(positionBytes[i]);
    ctx->tablePos[i] = ChnDbReadU32(r);
  }
  // This position and the next exist just in longer headers. Otherwise they stay 0, which
  // HasCodeTable takes as no code table.
  if (headerSize >= 106) {
    at(105);
    ctx->tablePos[ChnTableSyllableTrie] = ChnDbReadU32(r);
  }
  if (headerSize >= 110) {
    at(109);
    ctx->tablePos[ChnTableCodes] = ChnDbReadU32(r);
  }
  const u32 bopo = ctx->tablePos[ChnTableBopomofo];
  if (bopo != 0) {
    // The word at byte 2 of the table is a distance in nibbles to another word, and the data
    // begins right after that one.
    const u32 q = bopo + u16At(bopo + 4);
    ctx->bopomofoTableWord = u16At(q);
    ctx->bopomofoDataPos = q + 4;
  }
  const u32 pinyin = ctx->tablePos[ChnTablePinyin];
  if (pinyin != 0) {
    const u32 q = pinyin + u16At(pinyin + 4);
    ctx->pinyinTableWord = u16At(q);
    ctx->pinyinDataPos = q + 4;
  }
  at(102);
  const u8 specials = ChnDbReadByte(r);
  const u16 extras = ChnDbReadU16(r);
  const u16 limit = u16At(ctx->tablePos[ChnTableChars] + 8);
  ctx->charIndexLimit = limit;
  // Specials and extras close the index space: limit 7000 with 20 extras and 30 specials starts
  // the extras at 6980 and the specials at 6950.
  ctx->extraCharStart = static_cast<u16>(limit - extras);
  ctx->specialCharStart = static_cast<u16>(limit - extras - specials);
  const u32 groups = ctx->tablePos[ChnTableGroups];
  // These distances are stored in bytes and doubled into nibbles.
  ctx->phraseOffsetPos[0] = groups + 2u * u16At(groups + 8);
  ctx->phraseOffsetPos[1] = groups + 2u * u16At(groups + 12);
  SeekKeep(r, groups + 16, StreamSlot);
  const u8 groupCount = ChnDbReadByte(r);
  // groupStarts holds four banks: any other count would write past it.
  if (groupCount == 0 || groupCount > ChnMaxGroups) return StatusWrongDbType;
  ctx->groupCount = groupCount;
  // The file gives groupCount - 1 values, each lowered by one here; the last entry is
  // specialCharStart instead.
  for (u8 i = 0; i + 1 < groupCount; ++i) ctx->groupStarts[i] = static_cast<u16>(ChnDbReadU16(r) - 1);
  ctx->groupStarts[groupCount - 1] = ctx->specialCharStart;
  // A table that lies beyond the file leaves the reads above without bytes.
  if (ChnDbReadFailed(r, StreamSlot)) return StatusReadFailed;
  // Where several tables exist, Bopomofo wins over Pinyin and Pinyin over stroke.
  if (bopo != 0) {
    ctx->inputMode = ChnModeBopomofo;
  } else if (pinyin != 0) {
    ctx->inputMode = ChnModePinyin;
  } else if (ctx->tablePos[ChnTableStroke] != 0) {
    ctx->inputMode = ChnModeStroke;
  } else {
    return StatusWrongDbType;
  }
  return StatusOk;
}

// --- Checksum --------------------------------------------------------------------------

u32 ChnDbHashBytes(u32 hash, const u8* bytes, u32 n) {
  // The running value goes in and comes out, so hashing two ranges in turn equals hashing them
  // joined. The 32-bit wraparound is part of the result.
  for (u32 i = 0; i < n; ++i) hash = hash * 65599u + bytes[i];
  return hash;
}

void ChnDbHashRange(ChnDbReader* reader, u32* hash, u32 offset, u32 length) {
  // A length of ChnDbToEnd is not counted down: the loop then ends when the callback has nothing
  // more.
  while (length != 0 && reader->readCallback != nullptr) {
    const u8* window = nullptr;
    u32 windowStart = offset;
    u32 got = 0;
    if (reader->readCallback(reader->callbackArg, static_cast<u16>(reader->dbId), offset, &window, &windowStart,
                             length, &got, StreamSlot) != 0)
      break;
    // A host may report success with nothing at `offset`: that ends the range too.
    if (window == nullptr || windowStart > offset || got <= offset - windowStart) break;
    u32 n = windowStart + got - offset;
    if (length != ChnDbToEnd && n > length) n = length;
    *hash = ChnDbHashBytes(*hash, window + (offset - windowStart), n);
    offset += n;
    if (length != ChnDbToEnd) length -= n;
  }
}

EngineStatus ChnDbChecksum(ChnDbReader* reader) {
  ChnDbStream& s = Stream(reader, StreamSlot);
  EmptyWindow(s);
  ChnDbSeek(reader, 2 * 38, StreamSlot);
  if (!ChnDbHolds(reader, StreamSlot)) return StatusReadFailed;
  const u16 stored = ChnDbReadU16(reader);
  const bool failed = ChnDbReadFailed(reader, StreamSlot);
  EmptyWindow(s);
  if (failed) return StatusReadFailed;
  u32 h = 0;
  // The stored sum sits in bytes 38 and 39 and cannot cover itself, so the hash skips them.
  ChnDbHashRange(reader, &h, 0, 38);
  ChnDbHashRange(reader, &h, 40, ChnDbToEnd);
  EmptyWindow(s);
  return stored == (h & 0xFFFF) ? StatusOk : StatusDbCorrupt;
}

EngineStatus ChnDbVerify(ChineseContext* ctx, u16 id, ChnDbReadCallback callback) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature) return StatusNotInitialised;
  if (id != ChnDbIdTraditional && id != ChnDbIdFuzzy) return StatusWrongDbType;
  ChnDbReader* r = &ctx->dbReader;
  // Id, callback and base are replaced for the check and restored whatever its outcome. Base 0
  // makes the offsets count from the file start.
  const u32 savedId = r->dbId;
  const ChnDbReadCallback savedCallback = r->readCallback;
  const u32 savedBase = Current(r).basePos;
  r->dbId = id;
  r->readCallback = callback;
  Current(r).basePos = 0;
  const EngineStatus status = ChnDbChecksum(r);
  // The windows came from another callback: the attached database's reads start afresh.
  for (ChnDbStream& s : Current(r).streams) EmptyWindow(s);
  Current(r).basePos = savedBase;
  r->dbId = savedId;
  r->readCallback = savedCallback;
  return status;
}

// --- Version text -------------------------------------------------------------------------

EngineStatus ChnDbFormatVersionText(ChnDbReader* reader, u8* text) {
  if (text == nullptr) return StatusOutOfRange;
  ChnDbSeek(reader, 2 * 46, StreamSlot);
  if (!ChnDbHolds(reader, StreamSlot)) return StatusNotInitialised;
  auto byteAt = [&](u32 b) {
    SeekKeep(reader, 2 * b, StreamSlot);
    return ChnDbReadByte(reader);
  };
  // Fields in template order: T aa.bb, L cc.dd.ee, V ff.gg.hh.ii.
  static constexpr u8 fieldBytes[] = {33, 32, 40, 41, 47, 42, 43, 44, 45};
  // The nine bytes are read before text is touched, so a failed read leaves it as it was.
  u8 values[9];
  for (int i = 0; i < 9; ++i) values[i] = byteAt(fieldBytes[i]);
  if (ChnDbReadFailed(reader, StreamSlot)) return StatusNotInitialised;
  static constexpr char tmpl[] = "DB Taa.bb Lcc.dd.ee Vff.gg.hh.ii";
  static constexpr u8 fieldStarts[] = {4, 7, 11, 14, 17, 21, 24, 27, 30};
  static constexpr char hex[] = "0123456789ABCDEF";
  // The template has 32 characters and a closing zero, so text must have room for 33 bytes.
  for (int i = 0; i < 33; ++i) text[i] = static_cast<u8>(tmpl[i]);
  for (int i = 0; i < 9; ++i) {
    text[fieldStarts[i]] = static_cast<u8>(hex[values[i] >> 4]);
    text[fieldStarts[i] + 1] = static_cast<u8>(hex[values[i] & 15]);
  }
  return StatusOk;
}

// --- Write-through -------------------------------------------------------------------------

void ChnWriteThrough(ChineseContext* ctx, u8* destination, const u8* source, u32 length) {
  // A host writer, when set, does the storing itself and nothing is copied here.
  if (ctx->userDbWrite != nullptr) {
    ctx->userDbWrite(ctx->userValue, destination, source, length);
    return;
  }
  // From the last byte down: the user phrase block moves records towards its end.
  for (u32 i = length; i > 0; --i) destination[i - 1] = source[i - 1];
}

// --- Byte utilities ---------------------------------------------------------------------------

u16 ByteReadU16Le(const u8* p) {
  u16 v;
  // Copying the bytes lets p be unaligned, which a cast pointer would not.
  __builtin_memcpy(&v, p, 2);
  return v;
}

u32 ByteReadU32(const u8* p) {
  u32 v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

void ByteWriteU16Le(u8* p, u16 value) {
  // Shifting puts the low byte first on any machine.
  p[0] = static_cast<u8>(value);
  p[1] = static_cast<u8>(value >> 8);
}

void ByteWriteU32Le(u8* p, u32 value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(value >> (8 * i));
}

void ByteMove(u8* destination, const u8* source, u32 n) {
  // A destination inside the source range would overwrite bytes not yet read, so that case runs
  // from the end. When the destination lies below, the forward order is the one that keeps them.
  if (source < destination && destination < source + n) {
    for (u32 i = n; i > 0; --i) destination[i - 1] = source[i - 1];
  } else {
    for (u32 i = 0; i < n; ++i) destination[i] = source[i];
  }
}

int ByteCompare(const u8* a, const u8* b, u32 n) {
  // Bytes compare as unsigned and n 0 counts as equal. CodeBound's search depends on this being
  // the order the records are sorted in.
  for (u32 i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace qwo
