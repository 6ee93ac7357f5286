/*
 * Keeps the words of recent segments in a ring of slots inside WordSymbInfo, so that deleted
 * symbols can be taken back without rebuilding the ring. ListRingRecord extends the current slot
 * or opens the next, and stores the change in ringUndo under the last symbol; ListRollBackSegments
 * applies those changes in reverse. ListRecordPrefix marks where a segment starts, and
 * ListRingEntry uses that mark to cut a candidate out of the current slot.
 */
#include "lexcore/word_ring.h"

#include <algorithm>
#include <cstring>

#include "lexcore/insert.h"

namespace rt {
namespace {

constexpr u8 RingSourceCode = 41;

u32 Count(const WordSymbInfo& w) { return SymbolCountOf(w); }

SegmentWord& CurrentSlot(WordSymbInfo* w) {
  if (w->ringIndex >= RingSlots) w->ringIndex = 0;
  return w->segmentRing[w->ringIndex];
}

const SegmentWord& CurrentSlot(const WordSymbInfo& w) { return w.segmentRing[w.ringIndex % RingSlots]; }

u32 LengthOf(const SegmentWord& slot) { return std::min<u32>(slot.length, EntryChars); }
// The part of a segment word that was typed: its length less its completion.
u32 TypedOf(const SegmentWord& slot) {
  // Length 7 with completion 3 gives 4; a completion longer than the word gives 0 instead of
  // wrapping.
  const u32 length = LengthOf(slot);
  return length - std::min<u32>(slot.completion, length);
}

i8 Delta(i32 v) { return static_cast<i8>(std::clamp(v, -128, 127)); }

}  // namespace

void ListResetPositions(WordSymbInfo* w, u32 from, u32 to) {
  to = std::min(to, MaxSymbols - 1);
  for (u32 p = from; p <= to; ++p) {
    w->ringUndo[p] = RingUndo{};
    w->prefixMark[p] = 0;
    w->prefixOffset[p] = 0;
    w->stemTyped[p] = -1;
    w->stemSpan[p] = -1;
    w->stemErrors[p] = 0;
  }
  // Starts at 0 because a mark before the reset range can hold a symbol count above `to`; lower
  // marks stay.
  for (u32 p = 0; p <= to; ++p)
    if (w->prefixMark[p] > to) w->prefixMark[p] = 0;
}

// The latest marked start wins. A mark counts only once more symbols exist than when it was set:
// one recorded at 6 symbols takes effect at the 7th.
u32 ListSegmentStart(const WordSymbInfo& w) {
  const u32 n = Count(w);
  for (u32 p = n; p-- > 1;)
    if (w.prefixMark[p - 1] != 0 && w.prefixMark[p - 1] < n) return p;
  return 0;
}

u32 ListPrefixLength(const WordSymbInfo& w) {
  const u32 p = ListSegmentStart(w);
  if (p == 0) return 0;
  return static_cast<u32>(std::clamp<i32>(static_cast<i32>(p) + w.prefixOffset[p - 1], 0, EntryChars));
}

void ListRecordPrefix(WordSymbInfo* w, u32 p, const SelectionEntry& entry) {
  if (p == 0 || p > MaxSymbols) return;
  const u32 length = WordLengthOf(entry);
  w->prefixMark[p - 1] = static_cast<u8>(Count(*w));
  // Stored relative to p, so ListPrefixLength can add it back: a 6-character prefix at p = 4
  // stores 2.
  w->prefixOffset[p - 1] = Delta(static_cast<i32>(length) - static_cast<i32>(p));
  std::memset(w->prefixChars, 0, sizeof w->prefixChars);
  std::copy(entry.word, entry.word + length, w->prefixChars);
}

bool ListMakeStem(const WordSymbInfo& w, u32 p, SelectionEntry* stem, const SelectionEntry& S) {
  if (p > MaxSymbols) return false;
  const i32 b = p == 0 ? 0 : static_cast<i32>(p) + w.stemTyped[p - 1];
  const u32 length = WordLengthOf(S);
  if (b < 0 || length < static_cast<u32>(b)) return false;
  *stem = S;
  // The cut comes off the completion first: length 8, completion 3 and b = 6 cut 2 characters and
  // leave a completion of 1.
  const u32 cut = length - static_cast<u32>(b);
  stem->wordLength = static_cast<u16>(b);
  stem->completionLength = static_cast<u16>(S.completionLength > cut ? S.completionLength - cut : 0);
  stem->errorCount = 0;
  stem->altKeyCount = 0;
  return true;
}

void ListRingRecord(WordSymbInfo* w, const SelectionEntry& entry, u32 pos) {
  const u32 n = Count(*w);
  if (pos == 0 || n == 0) return;
  const u32 length = WordLengthOf(entry);
  const u32 completion = std::min<u32>(entry.completionLength, length);
  SegmentWord* slot = &CurrentSlot(w);

  // 0: the slot's word goes on in the entry; 1: a new slot; 2: the slot was free.
  int state = 0;
  i32 lengthDelta = 0, completionDelta = 0, symbolDelta = 0;
  u32 keep = 0;  // characters of the slot that stay
  if (slot->used == 0 || slot->length == 0) {
    state = 2;
  } else if (LengthOf(*slot) > length) {
    state = 1;
  } else {
    // Only the typed part must match, so a changed completion still continues the slot. The length
    // test above keeps this comparison within the entry's word.
    keep = TypedOf(*slot);
    if (!std::equal(slot->chars, slot->chars + keep, entry.word)) {
      state = 1;
    } else {
      lengthDelta = static_cast<i32>(length) - static_cast<i32>(LengthOf(*slot));
      completionDelta = static_cast<i32>(completion) - static_cast<i32>(std::min<u32>(slot->completion, EntryChars));
      symbolDelta = static_cast<i32>(pos) - static_cast<i32>(slot->symbolCount);
      // Returning here keeps the undo entry already stored for this symbol from being overwritten
      // with zeros.
      if (lengthDelta == 0 && completionDelta == 0 && symbolDelta == 0) return;
    }
  }
  if (state != 0) {
    if (state == 1) {
      w->ringIndex = static_cast<u8>((w->ringIndex + 1) % RingSlots);
      slot = &w->segmentRing[w->ringIndex];
    }
    *slot = SegmentWord{};
    keep = 0;
    // Measured from an empty slot, so undoing them brings the length back to 0, which frees a slot
    // filled in state 2.
    lengthDelta = static_cast<i32>(length);
    completionDelta = static_cast<i32>(completion);
    symbolDelta = static_cast<i32>(pos);
  }
  std::copy(entry.word + keep, entry.word + length, slot->chars + keep);
  slot->used = 1;
  slot->length = static_cast<u16>(length);
  slot->completion = static_cast<u16>(completion);
  slot->symbolCount = static_cast<u16>(pos);
  w->ringUndo[n - 1] = RingUndo{static_cast<u8>(state == 1 ? 1 : 0), Delta(lengthDelta), Delta(completionDelta),
                                Delta(symbolDelta)};
}

bool ListRingEntry(const WordSymbInfo& w, u32 start, u32 length, bool allowCompletion, SelectionEntry* out) {
  const SegmentWord& slot = CurrentSlot(w);
  if (slot.used == 0 || (slot.completion != 0 && !allowCompletion)) return false;
  const u32 segmentStart = ListSegmentStart(w);
  if (start < segmentStart || slot.symbolCount != start + length) return false;
  // Past the segment start each symbol counts as one character: prefix 6, segment start 4 and
  // start 5 give 7.
  const u32 from = ListPrefixLength(w) + start - segmentStart;
  const u32 to = TypedOf(slot);
  if (from >= to) return false;
  *out = SelectionEntry{};
  std::copy(slot.chars + from, slot.chars + to, out->word);
  out->wordLength = static_cast<u16>(to - from);
  out->sourceCode = RingSourceCode;
  out->frequency = 1;
  out->keyProbability = 1;
  out->exactLength = 1;
  return true;
}

void ListRollBackSegments(WordSymbInfo* w) {
  const u32 n = Count(*w);
  if (w->listSymbolCount == 0 || w->resetSegments != 0) {
    w->ringIndex = 0;
    w->stemCache.symbolCount = 0;
    std::memset(w->segmentRing, 0, sizeof w->segmentRing);
    if (n > 0) ListResetPositions(w, 0, n - 1);
    w->resetSegments = 0;
    return;
  }
  // Newest first, since each delta is relative to the state before it: 7 listed symbols and 5 left
  // undo indexes 6, then 5. listSymbolCount is not changed here, so a second call before it is
  // updated would subtract the deltas again.
  for (u32 p = std::min<u32>(w->listSymbolCount, MaxSymbols); p-- > n;) {
    const RingUndo& undo = w->ringUndo[p];
    SegmentWord& slot = CurrentSlot(w);
    if (undo.newSlot != 0) {
      slot.used = 0;
      // The previous slot was left untouched when the new one opened, so stepping back is enough
      // to restore it.
      w->ringIndex = static_cast<u8>(w->ringIndex == 0 ? RingSlots - 1 : w->ringIndex - 1);
    } else if (slot.used != 0) {
      auto less = [](u16 v, i8 d) { return static_cast<u16>(std::clamp<i32>(v - d, 0, EntryChars)); };
      slot.length = less(static_cast<u16>(LengthOf(slot)), undo.lengthDelta);
      slot.completion = less(std::min<u16>(slot.completion, EntryChars), undo.completionDelta);
      slot.symbolCount = static_cast<u16>(std::clamp<i32>(slot.symbolCount - undo.symbolDelta, 0, MaxSymbols));
      if (slot.length == 0) slot.used = 0;
    }
  }
}

}  // namespace rt
