/*
 * Turns raw bytes of a language database into checked character tables, stream start positions and
 * built-in text pairs. Bytes are fetched through the callback held in the state, and multi-byte
 * values are put together high byte first. Choosing a language first drops what was loaded, then
 * tests the header against that language, then parses the tables and sets one stream per section
 * to its start. The database is marked ready only after all of that succeeds, and the pair sync
 * follows. Pair look-ups rely on the block position kept in the state and walk the variable-length
 * records from its first one.
 */
#include "lexcore/ldb.h"

#include <cstring>

#include "lexcore/stores.h"

namespace rt {
namespace {

// Earlier bytes move up as later ones arrive: 0x12, 0x34 gives 0x1234. More than four bytes would
// push the first ones out of the result.
u32 BigEndian(const u8* p, u32 n) {
  u32 v = 0;
  for (u32 i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Bytes of a table that the tables loader reads; a failed read leaves zeros.
void ReadOrZero(LinguisticState* s, u32 offset, u32 count, u8* buffer) {
  if (LdbReadBytes(s, offset, count, buffer) != StatusOk) std::memset(buffer, 0, count);
}

// Forgets the loaded database: its tables and its pair block are unusable
// until the next successful load.
void Unload(LinguisticState* s) {
  s->ldbReady = 0;
  s->pairs = LdbPairBlock{};
  ++s->ldbLoads;  // what was found in the old one says nothing about the next
}

}  // namespace

EngineStatus LdbReadBytes(LinguisticState* s, u32 offset, u32 count, u8* buffer) {
  // An empty read succeeds without a callback and leaves the buffer untouched, so a pair with an
  // empty text still reads as good.
  if (count == 0) return StatusOk;
  if (s->ldbRead == nullptr) return StatusReadFailed;
  u32 got = 0;
  if (s->ldbRead(s, offset, count, buffer, &got) != 0 || got != count) return StatusReadFailed;
  return StatusOk;
}

u8 LdbReadU8(LinguisticState* s, u32 offset) {
  u8 b[1];
  return LdbReadBytes(s, offset, 1, b) == StatusOk ? b[0] : 0;
}

u16 LdbReadU16(LinguisticState* s, u32 offset) {
  u8 b[2];
  return LdbReadBytes(s, offset, 2, b) == StatusOk ? static_cast<u16>(BigEndian(b, 2)) : 0;
}

u32 LdbReadU24(LinguisticState* s, u32 offset) {
  u8 b[3];
  return LdbReadBytes(s, offset, 3, b) == StatusOk ? BigEndian(b, 3) : 0;
}

// Works in pieces of at most 256 values: n = 300 reads 512 bytes, then 88 bytes at offset + 512. A
// failed piece zeroes its own values only, and the status does not show it.
EngineStatus LdbReadU16Array(LinguisticState* s, u16* out, u32 offset, u16 n) {
  // One read for the whole array; when it fails every value reads as 0.
  u8 bytes[2 * 256];
  for (u32 done = 0; done < n;) {
    const u32 k = (n - done) < 256 ? (n - done) : 256;
    ReadOrZero(s, offset + 2 * done, 2 * k, bytes);
    for (u32 i = 0; i < k; ++i) out[done + i] = static_cast<u16>(BigEndian(bytes + 2 * i, 2));
    done += k;
  }
  return StatusOk;
}

// The cheap identity fields are tested before any table is parsed, and the first mismatch decides
// the status. The state's language must already be set, since both of its bytes are compared with
// the file's.
EngineStatus LdbLoadHeader(LinguisticState* s) {
  u8 b[2];
  if (LdbReadBytes(s, LdbOffDbType, 1, b) != StatusOk) return StatusReadFailed;
  if (b[0] != 3) return StatusWrongDbType;
  if (LdbReadBytes(s, LdbOffLayoutVersion, 1, b) != StatusOk) return StatusReadFailed;
  if (b[0] != 2) return StatusBadDbVersion;
  if (LdbReadBytes(s, LdbOffFormat, 2, b) != StatusOk) return StatusReadFailed;
  if (BigEndian(b, 2) != 1) return StatusBadDbFormat;
  if (LdbReadBytes(s, LdbOffLanguage, 1, b) != StatusOk) return StatusReadFailed;
  if (b[0] != (s->language & 0xFF)) return StatusLdbMismatch;
  if (LdbReadBytes(s, LdbOffLanguage + 1, 1, b) != StatusOk) return StatusReadFailed;
  if (b[0] != (s->language >> 8)) return StatusLdbMismatch;
  return LdbReadCharTables(s, LdbOffTables);
}

EngineStatus LdbReadCharTables(LinguisticState* s, u32 offset) {
  // Parsed aside and taken over only when the whole set is good.
  LdbTables t{};
  u32 p = offset;
  const u8 n = LdbReadU8(s, p);
  if (n == 0 || n > LdbMaxSections) return StatusDbCorrupt;
  t.sectionCount = n;
  p += 1;
  ReadOrZero(s, p, n, t.sectionKinds);
  p += 4u * n;  // the kinds, then three bytes per section that nothing reads
  const u16 k = LdbReadU16(s, p);
  // Tested before the array read, which writes k values into the table.
  if (k > LdbMaxAlphabet) return StatusDbCorrupt;
  t.alphabetCount = k;
  p += 2;
  LdbReadU16Array(s, t.alphabet, p, k);
  p += 2u * k;
  ReadOrZero(s, p, LdbCodeCount, t.firstTable);
  p += LdbCodeCount;
  ReadOrZero(s, p, LdbCodeCount, t.secondTable);
  p += LdbCodeCount;
  u8 offsets[3 * (LdbMaxSections + 1)];
  // One offset more than there are sections: entry i + 1 ends section i, and the last entry is
  // where the block table starts.
  ReadOrZero(s, p, 3u * (n + 1), offsets);
  for (u32 i = 0; i <= n; ++i) t.sectionOffsets[i] = BigEndian(offsets + 3 * i, 3);

  // Each marker's position has to be found. An alphabet whose read failed is all zeros, so it can
  // supply the nul marker at most and the set is refused below.
  t.indexNul = t.indexEnd = t.indexJump = t.indexExtend = NoIndex;
  for (u16 i = 0; i < k; ++i) {
    switch (t.alphabet[i]) {
      case LdbCharNul: t.indexNul = i; break;
      case LdbCharEnd: t.indexEnd = i; break;
      case LdbCharJump: t.indexJump = i; break;
      case LdbCharExtend: t.indexExtend = i; break;
      default: break;
    }
  }
  if (t.indexNul == NoIndex || t.indexEnd == NoIndex || t.indexJump == NoIndex || t.indexExtend == NoIndex)
    return StatusDbCorrupt;
  // A section that ended before it began would be read as a huge one.
  for (u32 i = 0; i < n; ++i)
    if (t.sectionOffsets[i] > t.sectionOffsets[i + 1]) return StatusDbCorrupt;

  // The end marker's index doubles as "not in the alphabet", so the byte table is filled with it
  // before real characters are entered.
  t.defaultIndex = t.indexEnd;
  std::memset(t.charIndex, static_cast<u8>(t.defaultIndex), sizeof t.charIndex);
  t.highCount = 0;
  t.highMin = 0xFFFF;
  t.highMax = 0;
  for (u16 i = 0; i < k; ++i) {
    const u16 c = t.alphabet[i];
    // These three markers stay out of the look-up tables; nul does not, so character 0 keeps its
    // own class.
    if (c == LdbCharEnd || c == LdbCharJump || c == LdbCharExtend) continue;
    if (c < 256) {
      t.charIndex[c] = static_cast<u8>(i);
    } else {
      ++t.highCount;
      // The bounds let a look-up turn away most characters from 256 up without scanning the
      // alphabet.
      if (c < t.highMin) t.highMin = c;
      if (c > t.highMax) t.highMax = c;
    }
  }

  s->tables = t;
  for (u32 i = 0; i < n; ++i) {
    LdbStream& d = s->streams[i];
    d = LdbStream{};
    d.column = static_cast<u8>(i);
    d.sectionStart = t.sectionOffsets[i];
    // Cannot wrap, because the offsets were found to ascend: 1000 and 1600 give a length of 600.
    d.sectionLength = t.sectionOffsets[i + 1] - t.sectionOffsets[i];
    d.chunkOffset = d.sectionStart;
    d.cursor = d.chunkEnd = 0;  // nothing buffered
  }
  return StatusOk;
}

u16 LdbFindCharIndex(const LinguisticState* s, u16 c) {
  const LdbTables& t = s->tables;
  for (u16 i = 0; i < t.alphabetCount; ++i)
    if (t.alphabet[i] == c) return i;
  return t.defaultIndex;
}

u16 LdbCharClass(const LinguisticState* s, u16 c) {
  const LdbTables& t = s->tables;
  if (c < 256) return t.charIndex[c];
  if (t.highCount != 0 && c >= t.highMin && c <= t.highMax) return LdbFindCharIndex(s, c);
  return t.defaultIndex;
}

// Digits count as known with or without a database; with none loaded, only a to z join them.
bool LdbIsKnownChar(const LinguisticState* s, u16 c) {
  if (c >= u'0' && c <= u'9') return true;
  if (!LdbLoaded(s)) return c >= u'a' && c <= u'z';
  const LdbTables& t = s->tables;
  if (c < 256) return t.charIndex[c] != t.defaultIndex;
  return t.highCount != 0 && c >= t.highMin && c <= t.highMax && LdbFindCharIndex(s, c) != t.defaultIndex;
}

// The second length lies behind the first text, so it takes two reads. With offset 100 and lengths
// 3 and 5, the second length is at 107 and the next pair at 118. That position is set even for a
// pair too long to hand out, so a walk can step over it.
bool LdbReadPairHead(LinguisticState* s, u32 offset, LdbPairRecord* pair) {
  u8 b[1];
  if (LdbReadBytes(s, offset, 1, b) != StatusOk) return false;
  pair->shortcutLength = b[0];
  if (LdbReadBytes(s, offset + 1 + 2u * pair->shortcutLength, 1, b) != StatusOk) return false;
  pair->substitutionLength = b[0];
  pair->next = offset + 2 + 2u * (pair->shortcutLength + pair->substitutionLength);
  pair->fits = pair->shortcutLength <= EntryChars && pair->substitutionLength <= EntryChars;
  return true;
}

EngineStatus LdbReadPairTexts(LinguisticState* s, u32 offset, const LdbPairRecord& pair, u16* shortcut,
                              u16* substitution) {
  // Guards the local buffer and the caller's arrays, which are sized for EntryChars units.
  if (!pair.fits) return StatusBufferTooSmall;
  u8 bytes[2 * EntryChars];
  if (LdbReadBytes(s, offset + 1, 2u * pair.shortcutLength, bytes) != StatusOk) return StatusReadFailed;
  for (u32 i = 0; i < pair.shortcutLength; ++i) shortcut[i] = static_cast<u16>(BigEndian(bytes + 2 * i, 2));
  const u32 at = offset + 2 + 2u * pair.shortcutLength;
  if (LdbReadBytes(s, at, 2u * pair.substitutionLength, bytes) != StatusOk) return StatusReadFailed;
  for (u32 i = 0; i < pair.substitutionLength; ++i) substitution[i] = static_cast<u16>(BigEndian(bytes + 2 * i, 2));
  return StatusOk;
}

// Records vary in size, so reaching pair `index` means reading the lengths of every pair before
// it. The two output lengths are written only on success.
EngineStatus LdbGetPair(LinguisticState* s, u16 index, u16* shortcut, u16* shortcutLength, u16* substitution,
                        u16* substitutionLength) {
  if ((s->language & 0xFF) == 0 || s->pairs.present == 0) return StatusNoMoreEntries;
  if (shortcut == nullptr || shortcutLength == nullptr || substitution == nullptr || substitutionLength == nullptr)
    return StatusBadParameter;
  u32 at = s->pairs.first;
  LdbPairRecord pair{};
  for (u32 i = 0; i < index; ++i) {
    if (!LdbReadPairHead(s, at, &pair)) return StatusReadFailed;
    at = pair.next;
    if (at > s->pairs.end) return StatusNoMoreEntries;  // past the block: no such pair
  }
  if (!LdbReadPairHead(s, at, &pair)) return StatusReadFailed;
  // This release's words hold 32 units; a longer text cannot be handed out.
  if (const EngineStatus st = LdbReadPairTexts(s, at, pair, shortcut, substitution)) return st;
  *shortcutLength = pair.shortcutLength;
  *substitutionLength = pair.substitutionLength;
  return StatusOk;
}

// Unloading comes first, so a failure at any later step leaves no database ready.
EngineStatus LdbSelectLanguage(LinguisticState* s, u16 language) {
  if (const EngineStatus st = LingCheck(s)) return st;
  Unload(s);
  if ((language & 0xFF) == 0 || s->ldbRead == nullptr) {
    s->language = NoLanguage;
    return StatusNotLoaded;
  }
  // A language given without a high byte gets 1 there: 0x09 becomes 0x109, and the header must
  // then hold 0x09 followed by 0x01.
  s->language = (language & 0xFF00) == 0 ? static_cast<u16>(language + 0x100) : language;
  if (const EngineStatus st = LdbLoadHeader(s)) return st;
  s->ldbReady = InitSignature;
  AsdbSyncLdbPairs(s, 0);
  return StatusOk;
}

EngineStatus LdbSetReadCallback(LinguisticState* s, u16 language, LdbReadCallback callback) {
  if (const EngineStatus st = LingCheck(s)) return st;
  Unload(s);
  // The old callback is kept here, but the database is already unloaded. Language 0 with a null
  // callback passes on and ends as StatusNotLoaded.
  if ((language & 0xFF) != 0 && callback == nullptr) return StatusOutOfRange;
  s->ldbRead = callback;
  return LdbSelectLanguage(s, language);
}

// The block is cleared first, so each early return leaves it absent.
void LdbFindPairBlock(LinguisticState* s) {
  s->pairs = LdbPairBlock{};
  if (!LdbLoaded(s)) return;
  u8 head[14];
  if (LdbReadBytes(s, LdbOffDbType, 1, head) != StatusOk) return;
  const u8 type = head[0];
  if (LdbReadBytes(s, LdbOffBlockCount, 1, head) != StatusOk) return;
  // For types below 4 the byte is four times the number of blocks: 8 means two.
  const u32 blocks = type < 4 ? head[0] / 4u : head[0];
  u32 at = s->tables.sectionOffsets[s->tables.sectionCount];
  for (u32 b = 0; b < blocks; ++b) {
    if (LdbReadBytes(s, at, 4, head) != StatusOk) return;
    if (head[0] != 2) {
      // The three bytes after the kind give the distance from this block's start to the next
      // one's.
      at += BigEndian(head + 1, 3);
      continue;
    }
    if (LdbReadBytes(s, at, 14, head) != StatusOk) return;
    s->pairs.present = 1;
    s->pairs.byte4 = head[4];
    s->pairs.byte5 = head[5];
    // Both positions are used as file offsets, not as distances from the block.
    s->pairs.first = BigEndian(head + 6, 3);
    s->pairs.end = BigEndian(head + 9, 3);
    s->pairs.count = static_cast<u16>(BigEndian(head + 12, 2));
    return;
  }
}

}  // namespace rt
