/*
 * Matches the symbols that no pushed segment has consumed against a syllable trie read through the
 * database reader, and keeps the best spellings for growing stretches of input. Entry p of the
 * spans covers the first p + 1 free symbols; it is built by joining whole spellings of an earlier
 * entry with one trie walk over the symbols behind it, so entries must be filled in rising order.
 * After an edit the entries before the first changed symbol are reused and stepping resumes there;
 * results are read from the last processed entry. One trie walk serves three modes: filling spans,
 * listing syllables at the first free symbol, and finding an exact spelling. A matcher must be
 * initialised with its context and then loaded for the input mode before it gives results.
 */
#include "chinese/chnmatcher.h"

#include "chinese/chinese.h"
#include "chinese/chnalternatives.h"
#include "chinese/chnsegments.h"

namespace qwo {
namespace {

using u64 = std::uint64_t;

constexpr u8 StreamSlot = 1;
constexpr u8 SubTrieOther = 255;
constexpr u8 SortedAlternatives = 1;
constexpr int MaxLevels = 32;
constexpr int WalkBuffer = 64;
// All 15 distance bits set: the node is the last of its siblings, yet the value still passes
// HasChildren, so its children are visited.
constexpr u32 NoSibling = 0x7FFF;
constexpr u32 MaxNodeVisits = 1u << 16;  // a damaged trie cannot keep a walk going
constexpr i32 PartialMargin = 1000;     // a partial spelling wins only by this much
constexpr u8 MaxPushLetters = 63;

ChineseContext* Owner(const SyllableMatcher* m) { return m->owner; }
bool Loaded(const SyllableMatcher* m) { return m->signature == InitSignature && m->owner != nullptr; }

// Span indexes are relative to this symbol, so whatever moves it, such as pushing a segment, makes
// the spans meaningless until processed is reset.
u8 FirstFree(const SyllableMatcher* m) { return SegStackConsumed(&m->owner->segmentStack); }
u8 SymbolTotal(const SyllableMatcher* m) { return m->owner->symbolBuffer->symbolCount; }
const SymbolEntry* Sym(const SyllableMatcher* m, u32 i) { return &m->owner->symbolBuffer->symbols[i]; }

bool IsMarker(const SyllableMatcher* m, u32 i) { return SymbolIsMarker(Sym(m, i)) != 0; }

// This decides how many entries may use several spellings per list; a sorted sub-trie allows that
// for the first two. The storage layout does not depend on it.
u8 WideEntries(const SyllableMatcher* m) { return m->sortedFlag == SortedAlternatives ? 2 : SyllWideEntries; }
u8 CapacityAt(const SyllableMatcher* m, u8 p) { return p < WideEntries(m) ? SyllWideCapacity : 1; }

// Storage slots of entry p: the first entries own 4 spellings per list, the rest 1.
u8 StorageOf(u8 p) {
  // Complete and partial slots of one entry lie side by side. With four spellings per list, entry
  // 1 starts at 8: its complete list takes slots 8 to 11 and its partial list 12 to 15.
  return p < SyllWideEntries ? static_cast<u8>(p * 2 * SyllWideCapacity)
                             : static_cast<u8>(SyllWideEntries * 2 * SyllWideCapacity + (p - SyllWideEntries) * 2);
}
u8 SlotCapacity(u8 p) { return p < SyllWideEntries ? SyllWideCapacity : 1; }

void EntryEmpty(SyllSpanEntry* e) {
  e->state = SyllStateNone;
  e->completeCount = 0;
  e->partialCount = 0;
}

// The partial list starts after the slots owned, not after the capacity in use, so offsets stay
// the same when the sorted flag lowers the capacity. The capacity does depend on that flag, which
// is why loading repeats the layout.
void EntryLayout(SyllableMatcher* m, u8 p) {
  SyllSpanEntry& e = m->spans[p];
  e.completeAt = StorageOf(p);
  e.partialAt = static_cast<u8>(e.completeAt + SlotCapacity(p));
  e.capacity = CapacityAt(m, p);
  EntryEmpty(&e);
}

u32 StripDelimiters(u8* out, const u8* codes, u32 n) { return SpellStripDelimiters(out, codes, n); }

// Inserts behind every spelling that scores at least as much; full lists drop the last.
void SpanAdd(SyllSpelling* list, u8* count, u8 capacity, i32 score, const u8* letters, u32 n) {
  if (n > SyllSpellingLetters) return;  // joined partial tails can pass the room of a spelling
  u8 at = 0;
  while (at < *count && list[at].score >= score) ++at;
  if (at >= capacity) return;
  // A full list overwrites its last slot. With capacity 4 and scores 900, 700, 700, 300, a new 700
  // gets index 3: nothing is shifted, 300 is replaced and the count stays 4.
  const u8 last = *count < capacity ? *count : static_cast<u8>(capacity - 1);
  for (u8 k = last; k > at; --k) list[k] = list[k - 1];
  list[at].score = score;
  list[at].length = static_cast<u8>(n);
  for (u32 i = 0; i < n; ++i) list[at].letters[i] = letters[i];
  if (*count < capacity) ++*count;
}

// A small work entry with its own storage (the temporary entry of one step).
struct WorkEntry {
  SyllSpanEntry entry;
  SyllSpelling lists[2 * SyllWideCapacity];
  void Reset(u8 capacity) {
    entry.completeAt = 0;
    // The partial list begins behind a full wide list whatever capacity is passed, so the two
    // cannot overlap. The spellings themselves stay uninitialised; the counts say which may be
    // read.
    entry.partialAt = SyllWideCapacity;
    entry.capacity = capacity;
    EntryEmpty(&entry);
  }
};

SyllSpelling* CompleteList(SyllSpelling* lists, const SyllSpanEntry* e) { return lists + e->completeAt; }
SyllSpelling* PartialList(SyllSpelling* lists, const SyllSpanEntry* e) { return lists + e->partialAt; }

// A spelling no longer than the explicit prefix passes. A longer one must repeat the prefix, and
// its next code must be a delimiter or start a syllable; otherwise the chosen syllable would
// silently grow by further letters.
bool PrefixCheck(const SyllableMatcher* m, const u8* buffer, u32 n) {
  const u8 k = m->explicitPrefix;
  if (k == 0 || n <= k) return true;
  for (u8 i = 0; i < k; ++i)
    if (buffer[i] != m->prefixLetters[i]) return false;
  return buffer[k] == SpellDelimiter || SpellCodeStartsSyllable(buffer[k]);
}

// Layout of an inner node: 7 bits of letter code, a flag for a syllable end, a 15-bit distance to
// the next sibling, a coarse score byte, and two more bytes with a 12-bit score when the flag is
// set. A tail node has the top bit of byte 0 set, then a sibling flag, a 14-bit string position, a
// length nibble and a 12-bit score.
u8 NodeLetterCode(const u8* node) { return node[0] & 0x7F; }
bool NodeEndsSyllable(const u8* node, u8 isTail) { return isTail || (node[1] & 0x80) != 0; }
u32 LetterDistance(const u8* node) { return static_cast<u32>((node[1] & 0x7F) << 8 | node[2]); }
// Children follow their parent directly and a node takes at least 4 bytes, so the smallest
// distance that leaves room for a child is 4 + 4 = 8. A distance of 4 or 6 just skips the node
// itself.
bool HasChildren(const u8* node, u8 isTail) { return !isTail && LetterDistance(node) > 6; }
// The nibble gives lengths from 2 to 17, which is why the tail buffers hold 17 letters.
u8 TailLength(const u8* node) { return static_cast<u8>((node[2] >> 4) + 2); }
i32 TailScore(const u8* node) { return (node[2] & 0x0F) << 8 | node[3]; }
i32 OwnScore(const u8* node) { return (node[4] & 0x0F) << 8 | node[5]; }
// Puts the byte in the upper eight bits of a 12-bit score and fills the rest with ones, the top of
// its range: 90 gives 90 * 16 + 15 = 1455. This makes it comparable with the exact 12-bit scores.
i32 CoarseScore(const u8* node) { return node[3] * 16 + 15; }

bool ReadTail(SyllableMatcher* m, const u8* node, u8* letters) {
  ChnDbReader* r = &Owner(m)->dbReader;
  const u32 at = static_cast<u32>((node[0] & 0x3F) << 8 | node[1]);
  // The string area is addressed in bytes while the reader seeks in 4-bit units, hence the
  // doubling.
  ChnDbSeek(r, (m->stringAreaPos + at) * 2, StreamSlot);
  const u8 n = TailLength(node);
  for (u8 i = 0; i < n; ++i) letters[i] = m->letterTable[ChnDbReadByte(r)];
  return !ChnDbReadFailed(r, StreamSlot);
}

// matched tells the walk whether it may go on to the children; covered is how many symbols to
// advance then. A node that fits but uses up the input can therefore report matched as false.
struct Visit {
  bool matched;
  u8 covered;
};

// What the symbols of one walk offer, found out once per symbol and letter: a walk
// asks the same of a symbol at every node it visits there.
class WalkSymbols {
 public:
  WalkSymbols(const SyllableMatcher* m, u32 first) : m_(m), first_(first) {}
  // Symbol first + pos is a delimiter or a tone.
  bool Marker(u32 pos) {
    if (pos >= Memo) return IsMarker(m_, first_ + pos);
    const u64 bit = u64{1} << pos;
    if ((markerKnown_ & bit) == 0) {
      markerKnown_ |= bit;
      if (IsMarker(m_, first_ + pos)) marker_ |= bit;
    }
    return (marker_ & bit) != 0;
  }
  // Symbol first + pos offers the letter code.
  bool Offers(u32 pos, u8 letter) {
    if (pos >= Memo) return SpellCodeInSymbol(letter, Sym(m_, first_ + pos)) != 0;
    // The two letter tables are left uninitialised by the constructor and cleared per position on
    // first use, so a short walk does not pay for all 64 positions. Reading them before this bit
    // is set would use garbage.
    if ((lettersReady_ & (u64{1} << pos)) == 0) {
      lettersReady_ |= u64{1} << pos;
      for (u64& w : known_[pos]) w = 0;
      for (u64& w : offers_[pos]) w = 0;
    }
    // The 256 possible codes are spread over four 64-bit words: code 193 is word 3, bit 1.
    const u64 bit = u64{1} << (letter % 64);
    u64& known = known_[pos][letter / 64];
    u64& offers = offers_[pos][letter / 64];
    if ((known & bit) == 0) {
      known |= bit;
      if (SpellCodeInSymbol(letter, Sym(m_, first_ + pos))) offers |= bit;
    }
    return (offers & bit) != 0;
  }
  // The letter of a node after a delimiter must start a syllable. (Syllable starts
  // are tested on the codes themselves: Bopomofo start codes are not all upper-case
  // letters when read as characters.)
  bool StartOk(u32 pos, u8 letter) { return pos == 0 || !Marker(pos - 1) || SpellCodeStartsSyllable(letter); }

 private:
  static constexpr u32 Memo = 64;
  const SyllableMatcher* m_;
  u32 first_;
  u64 markerKnown_ = 0, marker_ = 0, lettersReady_ = 0;
  u64 known_[Memo][4];
  u64 offers_[Memo][4];
};

// Tests one node at symbol pos and records a spelling when the input ends there: in the complete
// list if a syllable ends exactly at the last symbol, in the partial list if the input stops
// inside a syllable. While input remains it lets the walk descend.
Visit SpanVisit(SyllableMatcher* m, SyllWalkJob* job, WalkSymbols& syms, const u8* node, u8 isTail, u8 pos,
                u8* buffer) {
  const u32 s = job->first, n = job->count;
  bool matched = false, full = false, atEnd = false, inputEnds = false;
  u8 covered = 0;
  u8 result = 0;
  if (!isTail) {
    const u8 code = NodeLetterCode(node);
    // A node without a letter consumes no symbol, so its children are tried at the same position.
    if (code == 0) return {true, 0};
    const u8 letter = m->letterTable[code];
    if (pos >= n) return {false, 0};
    matched = syms.Offers(pos, letter) && syms.StartOk(pos, letter);
    if (matched) {
      buffer[pos] = letter;
      covered = 1;
      atEnd = pos + 1u == n;
      inputEnds = atEnd;
      full = true;
    }
  } else {
    u8 letters[17];
    if (pos >= n || !ReadTail(m, node, letters) || !syms.StartOk(pos, letters[0])) return {false, 0};
    // Bit 0 of the result is taken as the whole tail matching and bit 1 as the input running out.
    // The value 2 alone is thus a tail cut short by the end of the input, the one case in which a
    // tail becomes a partial spelling.
    result = SpellMatchSymbols(letters, TailLength(node), Sym(m, s + pos), n - pos);
    full = (result & 1) != 0;
    matched = result != 0;
    if (matched) {
      u32 len = 0;
      // The count is in symbols, not letters, because a delimiter among the symbols also takes a
      // place in the buffer. Later positions must be computed from this count.
      covered = SpellAlignToSymbols(buffer + pos, WalkBuffer - pos, &len, letters, TailLength(node), Sym(m, s + pos),
                                    n - pos);
      atEnd = pos + covered == n;
      inputEnds = (result & 2) != 0;
    }
  }
  if (!matched) return {false, 0};
  const u32 len = pos + covered;
  // The prefix is tested once the input has ended, since nothing is recorded before that, and just
  // for walks that begin at the first free symbol.
  const bool prefixOk = !job->applyPrefix || !inputEnds || PrefixCheck(m, buffer, len);
  SyllSpanEntry* e = job->entry;
  if (atEnd && full && NodeEndsSyllable(node, isTail) && prefixOk) {
    SpanAdd(CompleteList(job->lists, e), &e->completeCount, e->capacity, isTail ? TailScore(node) : OwnScore(node),
            buffer, len);
  }
  if (!inputEnds) return {true, covered};
  // An inner node that ends a syllable was already offered as complete and must not appear again
  // as partial.
  const bool ended = isTail ? atEnd && full : NodeEndsSyllable(node, isTail);
  if (!ended && (!isTail || result == 2) && prefixOk) {
    // An inner node reaching this point has no syllable flag and hence no bytes 4 and 5, so the
    // coarse score is the one it can give.
    SpanAdd(PartialList(job->lists, e), &e->partialCount, e->capacity, isTail ? TailScore(node) : CoarseScore(node),
            buffer, len);
  }
  // No symbol is left for the children, so the branch stops here even though the node fitted.
  return {false, covered};
}

// Letter order of a sorted sub-trie: syllable starts before inner letters, then by
// code; a spelling before its own continuations.
int AltCompare(const u8* a, u8 an, const u8* b, u8 bn) {
  const u8 n = an < bn ? an : bn;
  for (u8 i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // Syllable starts have the higher codes but sort first: 0xC5 comes before 0x81 although it is
    // numerically larger.
    const bool as = a[i] >= 0xC0 && a[i] <= 0xE4, bs = b[i] >= 0xC0 && b[i] <= 0xE4;
    const bool ai = a[i] >= 0x80 && a[i] <= 0xA4, bi = b[i] >= 0x80 && b[i] <= 0xA4;
    if (as && bi) return -1;
    if (ai && bs) return 1;
    return a[i] < b[i] ? -1 : 1;
  }
  return an < bn ? -1 : an > bn ? 1 : 0;
}

void AltAdd(SyllableMatcher* m, const u8* letters, u8 n, u32 score) {
  SyllAltList& list = m->alternatives;
  const u32 need = static_cast<u32>(n) + 5;
  // An entry is one length byte, four score bytes and the letters, so three letters need 8 bytes.
  // One that does not fit is dropped and the list stays unchanged.
  if (list.used + need >= SyllAltAreaSize) return;
  u32 at = list.used;
  if (m->sortedFlag == SortedAlternatives) {
    // Entries vary in length, so the insertion point is found by stepping from the start. An equal
    // spelling goes behind the one already there. Unsorted sub-tries skip this and keep the order
    // of the walk.
    at = 0;
    while (at < list.used) {
      const u8 len = list.area[at];
      if (AltCompare(letters, n, list.area + at + 5, len) < 0) break;
      at += 5u + len;
    }
    // Copies from the end downwards; going upwards would overwrite bytes that still have to be
    // moved.
    for (u32 k = list.used; k > at; --k) list.area[k - 1 + need] = list.area[k - 1];
  }
  list.area[at] = n;
  ByteWriteU32Le(list.area + at + 1, score);
  for (u8 i = 0; i < n; ++i) list.area[at + 5 + i] = letters[i];
  list.used = static_cast<u16>(list.used + need);
  ++list.count;
}

// Records a syllable wherever one ends along the input, not just at the last symbol, so the list
// holds shorter and longer readings from the same start. Tails count when they match in full;
// partial ones are refused.
Visit AltVisit(SyllableMatcher* m, SyllWalkJob* job, WalkSymbols& syms, const u8* node, u8 isTail, u8 pos,
               u8* buffer) {
  const u32 s = job->first, n = job->count;
  if (!isTail && NodeLetterCode(node) == 0) return {true, 0};
  if (pos >= n) return {false, 0};
  u8 covered = 0;
  u32 score = 0;
  if (!isTail) {
    const u8 letter = m->letterTable[NodeLetterCode(node)];
    if (!syms.Offers(pos, letter) || !syms.StartOk(pos, letter)) return {false, 0};
    buffer[pos] = letter;
    covered = 1;
    score = static_cast<u32>(CoarseScore(node));
  } else {
    u8 letters[17];
    if (!ReadTail(m, node, letters) || !syms.StartOk(pos, letters[0])) return {false, 0};
    if ((SpellMatchSymbols(letters, TailLength(node), Sym(m, s + pos), n - pos) & 1) == 0) return {false, 0};
    u32 len = 0;
    covered = SpellAlignToSymbols(buffer + pos, WalkBuffer - pos, &len, letters, TailLength(node), Sym(m, s + pos),
                                  n - pos);
    score = static_cast<u32>(TailScore(node));
  }
  if (NodeEndsSyllable(node, isTail)) {
    // The buffer carries delimiters copied from the input; they are removed so that an alternative
    // consists of letters alone.
    u8 plain[WalkBuffer];
    const u32 k = StripDelimiters(plain, buffer, pos + covered);
    AltAdd(m, plain, static_cast<u8>(k), score);
  }
  return {true, covered};
}

// Compares with the letters asked for and ignores the symbols. The request may end inside a tail:
// with 4 letters, pos 2 and a tail of 5, two letters are compared and 5 is reported, so the walk
// sees that it went past the end.
Visit ExactVisit(SyllableMatcher* m, SyllWalkJob* job, const u8* node, u8 isTail, u8 pos) {
  u8 letters[17];
  u8 count = 0;
  if (isTail) {
    if (!ReadTail(m, node, letters)) return {false, 0};
    count = TailLength(node);
  } else if (NodeLetterCode(node) != 0) {
    letters[0] = m->letterTable[NodeLetterCode(node)];
    count = 1;
  }
  const u8 remaining = static_cast<u8>(job->letterCount - pos);
  const u8 k = count < remaining ? count : remaining;
  for (u8 i = 0; i < k; ++i)
    if (letters[i] != job->letters[pos + i]) return {false, 0};
  return {true, count};
}

}  // namespace

// --- Lifecycle ---------------------------------------------------------------------------------

EngineStatus SyllMatcherInit(SyllableMatcher* m, ChineseContext* ctx) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature) return StatusNotInitialised;
  m->owner = ctx;
  m->kept0 = 0;
  m->sortedFlag = m->lookBack = m->kept1 = m->nodeAreaSize = m->kept2 = m->joinPenalty = 0;
  m->nodeAreaPos = m->stringAreaPos = 0;
  for (u8 p = 0; p < SyllSpanCount; ++p) EntryLayout(m, p);
  SyllMatcherReset(m);
  // The matcher stays unloaded after this; the signature is set by a successful SyllMatcherLoad,
  // and the functions that check Loaded refuse until then.
  m->signature = 0;
  return StatusOk;
}

// The spans need no clearing: entries at or beyond processed are rewritten by Step before they are
// read.
void SyllMatcherReset(SyllableMatcher* m) {
  m->processed = 0;
  m->explicitPrefix = 0;
  m->alternatives.count = 0;
  m->alternatives.used = 0;
}

// Besides emptying the list this resets the context's fields that refer to it, so that no active
// or pinned alternative outlives its entry.
void SyllAltClear(SyllableMatcher* m) {
  m->alternatives.count = 0;
  m->alternatives.used = 0;
  if (ChineseContext* ctx = m->owner) {
    ctx->activeAlternative = 255;
    ctx->alternativeCount = 0;
    ctx->alternativesPinned = 0;
  }
}

EngineStatus SyllMatcherLoad(SyllableMatcher* m) {
  SyllMatcherReset(m);
  // Cleared before anything can fail, so an unsuccessful load leaves the matcher refusing work
  // instead of using a half-changed setup.
  m->signature = 0;
  ChineseContext* ctx = m->owner;
  if (ChnCommonChecks(ctx) != StatusOk) return StatusNotInitialised;
  const u32 table = ctx->tablePos[ChnTableSyllableTrie];
  if (table == 0) return StatusIllegalMode;
  const u8 wanted = ctx->inputMode == ChnModePinyin ? 0 : ctx->inputMode == ChnModeBopomofo ? 1 : SubTrieOther;
  ChnDbReader* r = &ctx->dbReader;
  ChnDbSeek(r, table, StreamSlot);
  const u8 count = ChnDbReadByte(r);
  u32 offset = 0;
  bool found = false;
  // The table starts with a directory of kind bytes, each followed by a 32-bit offset; the first
  // entry of the wanted kind is taken.
  for (u8 i = 0; i < count && !found; ++i) {
    const u8 kind = ChnDbReadByte(r);
    const u32 o = ChnDbReadU32(r);
    if (ChnDbReadFailed(r, StreamSlot)) return StatusReadFailed;
    if (kind == wanted) {
      offset = o;
      found = true;
    }
  }
  if (!found) return StatusIllegalMode;
  // Positions are 4-bit units in 32 bits: a sub-trie beyond them is not there.
  if (offset > 0x3FFFFFFF - table / 2) return StatusIllegalMode;
  // The table position is in 4-bit units but the offset is in bytes, so the offset is doubled here
  // and the table position halved further down.
  ChnDbSeek(r, table + 2 * offset, StreamSlot);
  m->kept0 = ChnDbReadU16(r);
  m->sortedFlag = ChnDbReadByte(r);
  m->lookBack = ChnDbReadByte(r);
  m->kept1 = ChnDbReadU32(r);
  m->nodeAreaSize = ChnDbReadU32(r);
  m->kept2 = ChnDbReadU32(r);
  m->joinPenalty = ChnDbReadU32(r);
  if (ChnDbReadFailed(r, StreamSlot)) return StatusReadFailed;
  // The header fields just read take 2 + 1 + 1 + 4 * 4 = 20 bytes, and the nodes begin right
  // behind them.
  m->nodeAreaPos = table / 2 + offset + 20;
  if (m->nodeAreaSize > 0x3FFFFFFF - m->nodeAreaPos) return StatusIllegalMode;
  m->stringAreaPos = m->nodeAreaPos + m->nodeAreaSize;
  // Letters map to themselves except in the Bopomofo sub-trie. Its codes lie above 0x7F and would
  // not fit the 7 bits of a node, so stored values from 33 become 0x80 onwards and those from 81
  // become 0xC0 onwards, the syllable starts.
  for (int c = 0; c < 256; ++c) m->letterTable[c] = static_cast<u8>(c);
  if (wanted == 1) {
    for (int j = 0; j < 38; ++j) {
      m->letterTable[33 + j] = static_cast<u8>(0x80 + j);
      m->letterTable[81 + j] = static_cast<u8>(0xC0 + j);
    }
  }
  // Done again because the capacities depend on the sorted flag that was just read.
  for (u8 p = 0; p < SyllSpanCount; ++p) EntryLayout(m, p);
  m->signature = InitSignature;
  return StatusOk;
}

// --- Nodes and the walk ----------------------------------------------------------------------

u8 SyllTrieReadNode(SyllableMatcher* m, u32 offset, u8* bytes, u8* size) {
  *size = 0;
  // Failure is reported through a size of 0; the return value is 0 for an inner node as well, so
  // callers must test the size first.
  if (offset >= m->nodeAreaSize || m->nodeAreaSize - offset < 4) return 0;
  ChnDbReader* r = &Owner(m)->dbReader;
  const u32 pos = (m->nodeAreaPos + offset) * 2;
  // Straight from the window when it holds the bytes; the stream ends where the
  // reads one byte at a time leave it.
  if (const u8* p = ChnDbHeldRun(r, pos, 8)) {
    for (int i = 0; i < 4; ++i) bytes[i] = p[i];
  } else {
    ChnDbSeek(r, pos, StreamSlot);
    for (int i = 0; i < 4; ++i) bytes[i] = ChnDbReadByte(r);
  }
  const u8 tail = (bytes[0] & 0x80) != 0 ? 1 : 0;
  u8 n = 4;
  if (!tail && (bytes[1] & 0x80) != 0) {
    if (m->nodeAreaSize - offset < 6) return 0;
    // Twelve 4-bit units are the six bytes of a node with its own score. If they are not held, the
    // stream already stands at byte 4 and the remaining two are read from there.
    if (const u8* p = ChnDbReadFailed(r, StreamSlot) ? nullptr : ChnDbHeldRun(r, pos, 12)) {
      bytes[4] = p[4];
      bytes[5] = p[5];
    } else {
      bytes[4] = ChnDbReadByte(r);
      bytes[5] = ChnDbReadByte(r);
    }
    n = 6;
  }
  if (ChnDbReadFailed(r, StreamSlot)) return 0;
  *size = n;
  return tail;
}

// Gives the byte distance to the next sibling, or 0 when there is none. Tails are 4 bytes long and
// have no children, so their sibling follows directly and one flag bit is enough.
u32 SyllNodeNextSibling(const u8* node, u8 isTail) {
  if (isTail) return (node[0] & 0x40) != 0 ? 4 : 0;
  const u32 d = LetterDistance(node);
  return d == NoSibling ? 0 : d;
}

// Walks depth first without recursion: the stack keeps the offset and position of each parent, and
// the buffer holds the letters of the current path. Siblings overwrite the buffer from pos
// onwards, so the part before pos stays valid for them.
void SyllTrieWalk(SyllableMatcher* m, SyllWalkJob* job) {
  struct Level {
    u32 offset;
    u8 consumed;
  };
  Level stack[MaxLevels];
  int depth = 0;
  u8 buffer[WalkBuffer] = {};
  u32 offset = 0;
  u8 pos = 0;
  u8 node[6];
  u8 size = 0;
  const bool symbols = job->mode != SyllWalkExact;
  WalkSymbols syms(m, job->first);
  for (u32 visits = 0; visits < MaxNodeVisits; ++visits) {
    // A marker in the input is consumed before the node is read, without moving in the trie. The
    // saved positions therefore lie behind it, and siblings do not meet it again. A marker at the
    // very start leaves nothing to match.
    if (symbols && pos < job->count && syms.Marker(pos)) {
      if (pos == 0) return;
      buffer[pos++] = SpellDelimiter;
      continue;
    }
    const u8 tail = SyllTrieReadNode(m, offset, node, &size);
    if (size == 0) return;
    Visit v{};
    switch (job->mode) {
      case SyllWalkSpan:
        v = SpanVisit(m, job, syms, node, tail, pos, buffer);
        break;
      case SyllWalkAlternatives:
        v = AltVisit(m, job, syms, node, tail, pos, buffer);
        break;
      default:
        v = ExactVisit(m, job, node, tail, pos);
        if (v.matched && pos + v.covered >= job->letterCount) {
          job->foundNode = offset;
          job->foundLetters = static_cast<u8>(job->letterCount - pos);
          // Set when a syllable ends exactly with the last letter asked for; a request that stops
          // inside a tail finds the node but leaves this 0.
          job->foundEndsSyllable = NodeEndsSyllable(node, tail) && pos + v.covered == job->letterCount ? 1 : 0;
          job->foundScore = tail ? TailScore(node) : (node[1] & 0x80) != 0 ? OwnScore(node) : 0;
          return;
        }
        break;
    }
    if (v.matched && HasChildren(node, tail) && depth < MaxLevels && pos + v.covered <= WalkBuffer) {
      stack[depth++] = {offset, pos};
      // The first child lies directly behind its parent, whose size is 4 or 6 bytes.
      offset += size;
      pos = static_cast<u8>(pos + v.covered);
      continue;
    }
    // Climb to the next sibling of this node or of the nearest parent that has one.
    u32 next = 0;
    u8 isTail = tail;
    for (;;) {
      // The node at offset 0 is the root of the walk; returning to it means all its children were
      // tried.
      if (offset == 0) return;
      next = SyllNodeNextSibling(node, isTail);
      if (next != 0) break;
      if (depth == 0) return;
      --depth;
      offset = stack[depth].offset;
      pos = stack[depth].consumed;
      // Climbing reads the parent again because its bytes were overwritten by its children, and
      // its sibling distance is needed now.
      isTail = SyllTrieReadNode(m, offset, node, &size);
      if (size == 0) return;
    }
    offset += next;
  }
}

// --- Spans ----------------------------------------------------------------------------------

namespace {

// Copies as many spellings as the target can hold. The lists are sorted by score, so going from
// capacity 4 to capacity 1 keeps the best one.
void CopyEntry(SyllableMatcher* m, u8 from, u8 to) {
  const SyllSpanEntry& a = m->spans[from];
  SyllSpanEntry& b = m->spans[to];
  const u8 cc = a.completeCount < b.capacity ? a.completeCount : b.capacity;
  const u8 pc = a.partialCount < b.capacity ? a.partialCount : b.capacity;
  for (u8 i = 0; i < cc; ++i) m->storage[b.completeAt + i] = m->storage[a.completeAt + i];
  for (u8 i = 0; i < pc; ++i) m->storage[b.partialAt + i] = m->storage[a.partialAt + i];
  b.completeCount = cc;
  b.partialCount = pc;
  b.state = a.state;
}

void AddStripped(SyllSpelling* list, u8* count, u8 capacity, i32 score, const u8* letters, u32 n) {
  u8 plain[SyllSpellingLetters + 1];
  if (n > SyllSpellingLetters) return;
  const u32 k = StripDelimiters(plain, letters, n);
  SpanAdd(list, count, capacity, score, plain, k);
}

void AddJoined(SyllableMatcher* m, SyllSpelling* list, u8* count, u8 capacity, const SyllSpelling& head,
               const SyllSpelling& tail) {
  u8 joined[2 * SyllSpellingLetters + 1];
  u32 n = 0;
  for (u8 i = 0; i < head.length; ++i) joined[n++] = head.letters[i];
  joined[n++] = SpellSegmentSeparator;
  n += StripDelimiters(joined + n, tail.letters, tail.length);
  // Each join costs the penalty read from the sub-trie header: with a penalty of 300, scores 1200
  // and 900 give 1800. SpanAdd drops a result that is too long for a spelling.
  SpanAdd(list, count, capacity, head.score + tail.score - static_cast<i32>(m->joinPenalty), joined, n);
}

// Turns the finds of a walk that started at symbol k into spellings of entry p. For k = 0 they
// already cover the whole span; otherwise each is appended to whole spellings of entry k - 1.
void Merge(SyllableMatcher* m, u8 k, WorkEntry& t, u8 p) {
  SyllSpanEntry& e = m->spans[p];
  SyllSpelling* complete = m->storage + e.completeAt;
  SyllSpelling* partial = m->storage + e.partialAt;
  const SyllSpelling* tc = t.lists + t.entry.completeAt;
  const SyllSpelling* tp = t.lists + t.entry.partialAt;
  if (k == 0) {
    for (u8 i = 0; i < t.entry.completeCount; ++i)
      AddStripped(complete, &e.completeCount, e.capacity, tc[i].score, tc[i].letters, tc[i].length);
    for (u8 i = 0; i < t.entry.partialCount; ++i)
      AddStripped(partial, &e.partialCount, e.capacity, tp[i].score, tp[i].letters, tp[i].length);
    return;
  }
  const SyllSpanEntry& before = m->spans[k - 1];
  const SyllSpelling* head = m->storage + before.completeAt;
  for (int pass = 0; pass < 2; ++pass) {
    const SyllSpelling* tl = pass == 0 ? tc : tp;
    const u8 tn = pass == 0 ? t.entry.completeCount : t.entry.partialCount;
    SyllSpelling* into = pass == 0 ? complete : partial;
    u8* count = pass == 0 ? &e.completeCount : &e.partialCount;
    // Pairs are tried by the sum of their indexes: for d = 1, head 1 with tail 0, then head 0 with
    // tail 1. Both lists fall in score, so a pair with a sum of at least the capacity has that
    // many pairs scoring no lower and cannot be needed. Capacity 4 gives at most 10 pairs.
    for (u8 d = 0; d < t.entry.capacity; ++d) {
      for (u8 f = 0; f <= d; ++f) {
        if (d - f < before.completeCount && f < tn) AddJoined(m, into, count, e.capacity, head[d - f], tl[f]);
      }
    }
  }
}

void Step(SyllableMatcher* m) {
  const u8 p = m->processed;
  if (p >= SyllSpanCount) return;
  const u32 first = FirstFree(m);
  const u32 at = first + p;
  SyllSpanEntry& e = m->spans[p];
  if (IsMarker(m, at)) {
    // A single marker behind a whole spelling passes that entry on, so the next syllable can join
    // to it. A leading marker, a second one in a row, or one after a partial syllable leaves the
    // entry empty.
    if (p > 0 && !IsMarker(m, at - 1) && m->spans[p - 1].state == SyllStateComplete) {
      CopyEntry(m, static_cast<u8>(p - 1), p);
    } else {
      EntryEmpty(&e);
    }
    ++m->processed;
    return;
  }
  EntryEmpty(&e);
  // An entry without a spelling also ends everything behind it: later symbols are counted as
  // processed but get no result.
  if (p > 0 && m->spans[p - 1].state == SyllStateNone) {
    ++m->processed;
    return;
  }
  // Walks start inside the look-back window, where the entry before holds whole spellings.
  u8 start = p;
  // Markers do not count towards the window, so each one moves the start one symbol further back.
  // With p = 7, a look-back of 6 and no markers, the start is 2.
  for (u32 counted = 0;; --start) {
    if (!IsMarker(m, first + start)) ++counted;
    if (counted == m->lookBack || start == 0) break;
  }
  WorkEntry t;
  for (u8 k = start; k <= p; ++k) {
    // A new syllable may begin at k if everything before it is spelled in whole syllables; a
    // partial entry cannot be continued by another syllable.
    if (k > 0 && m->spans[k - 1].state != SyllStateComplete) continue;
    t.Reset(CapacityAt(m, p));
    SyllWalkJob job{};
    job.mode = SyllWalkSpan;
    job.first = static_cast<u8>(first + k);
    job.count = static_cast<u8>(p - k + 1);
    job.entry = &t.entry;
    job.lists = t.lists;
    // Later starts need no check, because they build on entries that already contain the prefix.
    job.applyPrefix = k == 0 ? 1 : 0;
    SyllTrieWalk(m, &job);
    Merge(m, k, t, p);
  }
  if (e.completeCount > 0) {
    e.state = SyllStateComplete;
  } else if (e.partialCount > 0) {
    SyllSpelling* complete = m->storage + e.completeAt;
    const SyllSpelling* partial = m->storage + e.partialAt;
    // Partial spellings are copied to the complete list so that readers of a partial entry need
    // one list. The state still marks it as partial, which keeps later syllables from joining to
    // it.
    for (u8 i = 0; i < e.partialCount; ++i)
      SpanAdd(complete, &e.completeCount, e.capacity, partial[i].score, partial[i].letters, partial[i].length);
    e.state = SyllStatePartial;
  } else {
    e.state = SyllStateNone;
  }
  ++m->processed;
}

u32 LastState(const SyllableMatcher* m) {
  return m->processed == 0 ? SyllStateNone : m->spans[m->processed - 1].state;
}

// The end is an index into the symbol buffer, not a span index.
void StepTo(SyllableMatcher* m, u32 end) {
  const u32 first = FirstFree(m);
  while (first + m->processed < end && m->processed < SyllSpanCount) Step(m);
}

u8 SyllUnchangedCount(const SyllableMatcher* m) {
  const ChineseContext* ctx = m->owner;
  const u8 n = SymbolTotal(m) < SymbMaxSymbols ? SymbolTotal(m) : SymbMaxSymbols;
  u8 u = 0;
  while (u < n && ctx->symbolChanged[u] == 0) ++u;
  return u;
}

}  // namespace

u32 SyllMatcherRestart(SyllableMatcher* m, u8 toEnd) {
  const u32 total = SymbolTotal(m);
  const u32 first = FirstFree(m);
  u32 end = total;
  // Keeps the matcher's earlier reach: with first 2, 3 processed and 8 symbols, the restart stops
  // before symbol 5.
  if (!toEnd && first + m->processed < total) end = first + m->processed;
  m->explicitPrefix = 0;
  m->processed = 0;
  StepTo(m, end);
  return LastState(m);
}

u32 SyllMatcherUpdate(SyllableMatcher* m) {
  if (!Loaded(m) || SymbolTotal(m) > SyllSpanCount) return SyllStateNone;
  u32 u = SyllUnchangedCount(m);
  u32 c = FirstFree(m);
  // The kept spans do not reach all unchanged symbols, as after a reset or a pushed segment, so
  // everything is built again.
  if (c + m->processed < u) return SyllMatcherRestart(m, 1);
  if (u < c) {
    // A change inside the consumed symbols invalidates the pushed segments; they are dropped and
    // matching starts again from symbol 0.
    SegStackClear(&m->owner->segmentStack);
    c = 0;
    m->explicitPrefix = 0;
    u = 0;
  } else if (u < c + m->explicitPrefix) {
    // A change inside the chosen prefix cancels the choice, and all free symbols are matched
    // afresh.
    m->explicitPrefix = 0;
    u = c;
  }
  // Entries before the first change are kept: with 2 symbols consumed and 5 unchanged, three
  // entries remain and stepping goes on at the fourth.
  m->processed = static_cast<u8>(u - c);
  StepTo(m, SymbolTotal(m));
  return LastState(m);
}

EngineStatus SyllMatcherBuild(SyllableMatcher* m, const u8* letters, u8 n) {
  if (!Loaded(m)) return StatusNotInitialised;
  const u32 first = FirstFree(m);
  // Null letters withdraw the explicit prefix and rebuild the same stretch without it; if nothing
  // has been processed, dropping the prefix is enough.
  if (letters == nullptr) {
    if (m->explicitPrefix == 0) return StatusNothingToUndo;
    if (SymbolTotal(m) == 0 || m->processed == 0) {
      m->explicitPrefix = 0;
      m->processed = 0;
      return StatusOk;
    }
    return SyllMatcherRestart(m, 0) == SyllStateNone ? StatusNoFit : StatusOk;
  }
  if (n == 0 || n > SyllSpellingLetters) return StatusNoMatch;
  if ((SpellMatchSymbols(letters, n, Sym(m, first), m->processed) & 1) == 0) return StatusNoMatch;
  SyllWalkJob job{};
  job.mode = SyllWalkExact;
  job.letters = letters;
  job.letterCount = n;
  job.foundNode = 0xFFFFFFFF;
  SyllTrieWalk(m, &job);
  // The letters must lead to a node and end a syllable there, so the beginning of a longer
  // syllable is refused.
  if (job.foundNode == 0xFFFFFFFF || !job.foundEndsSyllable) return StatusNoMatch;
  // The spelling at its symbols: a delimiter inside it takes a symbol of its own.
  u8 aligned[SyllSpanCount];
  u32 len = 0;
  const u8 covered = SpellAlignToSymbols(aligned, SyllSpanCount, &len, letters, n, Sym(m, first), m->processed);
  if (covered == 0 || len != covered) return StatusNoMatch;
  const u8 old = m->processed;
  // Emptying all entries under the prefix keeps later syllables from starting inside it; just its
  // last entry then receives the single chosen spelling.
  for (u8 p = 0; p < covered; ++p) EntryEmpty(&m->spans[p]);
  SyllSpanEntry& e = m->spans[covered - 1];
  e.completeCount = 0;
  SpanAdd(m->storage + e.completeAt, &e.completeCount, e.capacity, job.foundScore, letters, n);
  e.state = SyllStateComplete;
  // The aligned form is stored, delimiters included, because PrefixCheck compares it with a walk
  // buffer that has them too.
  for (u8 i = 0; i < covered; ++i) m->prefixLetters[i] = aligned[i];
  m->explicitPrefix = covered;
  m->processed = covered;
  // Stops where the matcher stood before, so choosing a prefix does not take in further symbols.
  StepTo(m, first + old);
  return StatusOk;
}

u8 SyllMatcherResultCount(const SyllableMatcher* m) {
  if (m->processed == 0) return 0;
  const SyllSpanEntry& e = m->spans[m->processed - 1];
  const SymbolEntry* last = Sym(m, FirstFree(m) + m->processed - 1u);
  // After a delimiter the syllable before it is finished, so partial spellings are not offered.
  if (SymbolIsDelimiter(last)) return e.state == SyllStateComplete ? e.completeCount : 0;
  if (e.state == SyllStatePartial) return e.completeCount;
  const u32 n = static_cast<u32>(e.completeCount) + e.partialCount;
  // Both lists are offered together but limited to the capacity: 3 complete and 2 partial with
  // capacity 4 give 4 results.
  return static_cast<u8>(n < e.capacity ? n : e.capacity);
}

u8 SyllMatcherGetResult(const SyllableMatcher* m, u8 i, SyllSpelling* out) {
  if (i >= SyllMatcherResultCount(m)) return 0;
  const SyllSpanEntry& e = m->spans[m->processed - 1];
  const SyllSpelling* complete = m->storage + e.completeAt;
  const SyllSpelling* partial = m->storage + e.partialAt;
  if (e.state == SyllStatePartial) {
    *out = complete[i];
    return SyllResultPartial;
  }
  const SymbolEntry* last = Sym(m, FirstFree(m) + m->processed - 1u);
  if (SymbolIsDelimiter(last)) {
    *out = complete[i];
    return SyllResultComplete;
  }
  u8 c = 0, q = 0;
  // Merges the two sorted lists on the fly and stops at result i. The range check above ensures
  // that it is reached before both lists run out.
  for (u8 k = 0;; ++k) {
    bool takePartial;
    if (c >= e.completeCount) {
      takePartial = true;
    } else if (q >= e.partialCount) {
      takePartial = false;
    } else {
      // With a complete score of 1500, a partial 2600 goes first since 2600 - 1000 is at least
      // 1500, while a partial 2400 has to wait.
      takePartial = partial[q].score - PartialMargin >= complete[c].score;
    }
    if (k == i) {
      *out = takePartial ? partial[q] : complete[c];
      return takePartial ? SyllResultPartial : SyllResultComplete;
    }
    if (takePartial) {
      ++q;
    } else {
      ++c;
    }
  }
}

// --- Alternatives -----------------------------------------------------------------------------


void SyllMatcherListAlternatives(SyllableMatcher* m) {
  if (!Loaded(m)) return;
  m->alternatives.count = 0;
  m->alternatives.used = 0;
  const u32 first = FirstFree(m), total = SymbolTotal(m);
  if (first >= total) return;
  SyllWalkJob job{};
  job.mode = SyllWalkAlternatives;
  job.first = static_cast<u8>(first);
  job.count = static_cast<u8>(total - first < SyllSpanCount ? total - first : SyllSpanCount);
  SyllTrieWalk(m, &job);
}

u8 SyllAltCount(const SyllableMatcher* m) { return Loaded(m) ? m->alternatives.count : 0; }

EngineStatus SyllAltGet(const SyllableMatcher* m, u8 i, SyllAlternative* out) {
  if (!Loaded(m)) return StatusNotInitialised;
  const SyllAltList& list = m->alternatives;
  if (i >= list.count) return StatusBadLength;
  u32 at = 0;
  // Entries have no index, so reaching number i means adding up the lengths of all entries before
  // it.
  for (u8 k = 0; k < i; ++k) at += 5u + list.area[at];
  out->length = list.area[at];
  const u8* v = list.area + at + 1;
  // The top byte is widened before the shift, as shifting it as a signed int could run into the
  // sign bit.
  out->score = static_cast<u32>(v[0] | v[1] << 8 | v[2] << 16) | static_cast<u32>(v[3]) << 24;
  for (u8 k = 0; k < out->length && k < SyllAltLetters; ++k) out->letters[k] = list.area[at + 5 + k];
  return StatusOk;
}

void SyllAltRebuild(ChineseContext* ctx, const u8* letters, u8 n) {
  SyllMatcherListAlternatives(&ctx->syllableMatcher);
  AltListBuild(ctx, letters, n);
}

// --- The driver --------------------------------------------------------------------------------

bool SyllSymbolsUsable(const ChineseContext* ctx) {
  // Each free symbol needs at least one character that can take part in a spelling: Bopomofo, the
  // equally long range from 0xF205, Latin letters, digits or the delimiter. One symbol without any
  // makes the whole input unusable; no free symbols count as usable.
  const WordSymbInfo* b = ctx->symbolBuffer;
  auto usable = [](u16 c) {
    return (c >= 0x3105 && c <= 0x3129) || (c >= 0xF205 && c <= 0xF229) || (c >= u'A' && c <= u'Z') ||
           (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == SpellDelimiter;
  };
  for (u32 i = SegStackConsumed(&ctx->segmentStack); i < b->symbolCount && i < SymbMaxSymbols; ++i) {
    const SymbolEntry& s = b->symbols[i];
    bool any = false;
    const u8 groups = s.groupCount < SymbMaxGroups ? s.groupCount : SymbMaxGroups;
    for (u8 g = 0; g < groups && !any; ++g) {
      const u8 n = s.groups[g].count < SymbGroupChars ? s.groups[g].count : SymbGroupChars;
      for (u8 k = 0; k < n && !any; ++k) any = usable(s.groups[g].chars[k]) || usable(s.groups[g].altChars[k]);
    }
    if (!any) return false;
  }
  return true;
}

u8 SyllMatcherSync(ChineseContext* ctx) {
  SyllableMatcher* m = &ctx->syllableMatcher;
  // With a match, the spellings go to the spelling list and the alternatives are rebuilt around
  // the prefix this yields. Without one, alternatives and prefix are dropped and the explicit
  // entries are tried. Either way the result is the count the adding function returned.
  if (SyllMatcherUpdate(m) != SyllStateNone) {
    u8 prefix[SyllSpellingLetters];
    u8 prefixLength = 0;
    const u8 n = SpellListAddAlternatives(ctx, prefix, &prefixLength);
    SyllAltRebuild(ctx, prefixLength > 0 ? prefix : nullptr, prefixLength);
    return n;
  }
  SyllAltClear(m);
  m->explicitPrefix = 0;
  return SpellListAddExplicit(ctx);
}

void SyllMatcherRefresh(ChineseContext* ctx) {
  const WordSymbInfo* b = ctx->symbolBuffer;
  if (b->symbolCount > SyllSpanCount) return;
  if (ctx->inputMode != ChnModePinyin && ctx->inputMode != ChnModeBopomofo) return;
  const bool usable = SyllSymbolsUsable(ctx);
  // If the spelling list already has a phonetic entry, the matcher is brought up to date but adds
  // no spellings, and the work is limited to refreshing the alternatives.
  if (SpellListHasPhoneticEntry(&ctx->spellingList)) {
    SyllMatcherUpdate(&ctx->syllableMatcher);
    ctx->matcherActive = 0;
    if (!usable) {
      ctx->syllableMatcher.alternatives.count = 0;
      ctx->syllableMatcher.alternatives.used = 0;
      ctx->alternativesPinned = 0;
      return;
    }
    // The first syllable of the first spelling of the mode's script picks the active
    // alternative.
    const u8 type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
    SpellingEntry e{};
    for (u8 k = 0; SpellListCopyEntry(&ctx->spellingList, &e, k) == StatusOk; ++k) {
      if (e.type != type || e.length == 0) continue;
      // The first code belongs to the syllable whatever it is; the syllable then runs up to the
      // next start, delimiter, separator or tone.
      u8 n = 1;
      while (n < e.length && !SpellCodeStartsSyllable(e.codes[n]) && e.codes[n] != SpellDelimiter &&
             e.codes[n] != SpellSegmentSeparator && !(e.codes[n] >= SpellToneFirst && e.codes[n] <= SpellToneLast))
        ++n;
      SyllAltRebuild(ctx, e.codes, n);
      return;
    }
    SyllAltRebuild(ctx, nullptr, 0);
    return;
  }
  if (usable) ctx->matcherActive = SyllMatcherSync(ctx) >= 1 ? 1 : 0;
}

// --- Pushing a chosen phrase ------------------------------------------------------------------

EngineStatus SyllMatcherPushSegment(SyllableMatcher* m, const u16* indexes, u8 n, const u8* letters, u8 nLetters) {
  if (!Loaded(m)) return StatusNotInitialised;
  ChineseContext* ctx = m->owner;
  const u32 first = FirstFree(m), total = SymbolTotal(m);
  if (n == 0 || n > ChnPhraseMax || nLetters == 0) return StatusNoMatch;
  // The letters must match within the symbols already processed, so a phrase cannot claim input
  // the matcher has not reached.
  if ((SpellMatchSymbols(letters, nLetters, Sym(m, first), m->processed) & 1) == 0) return StatusNoMatch;
  u8 copy[MaxPushLetters];
  u32 len = 0;
  u32 k = SpellAlignToSymbols(copy, MaxPushLetters, &len, letters, nLetters, Sym(m, first), total - first);
  // One marker behind the phrase is consumed with it: if the letters cover 3 symbols and the
  // fourth is a delimiter, 4 are taken. Left in place, it would lead the next span and give an
  // empty entry.
  if (first + k < total && SymbolIsMarker(Sym(m, first + k))) ++k;
  u16 chars[ChnPhraseMax];
  for (u8 i = 0; i < n; ++i) chars[i] = ChnCharOfIndex(ctx, indexes[i]);
  const EngineStatus s = SegStackPush(&ctx->segmentStack, chars, indexes, n, static_cast<u8>(k));
  // A successful push moves the first free symbol, so the spans no longer fit and must be built
  // again by an update or restart. If the push fails, the matcher keeps its state.
  if (s == StatusOk) {
    m->explicitPrefix = 0;
    m->processed = 0;
  }
  return s;
}

}  // namespace qwo
