/*
 * Keeps recently entered words in a small set of slots and decides whether the next word should
 * begin with a capital. Saving copies a word's text and a snapshot of its symbols into two
 * parallel rings held in the buffer, at the same start position, and frees the slots whose words
 * it overwrites. The capital check is separate from that history: it asks the host for the text
 * before the cursor, scans it backwards and records the outcome in the buffer.
 */
#include "core/history.h"

#include <algorithm>
#include <iterator>

#include "core/charprops.h"
#include "core/memory.h"

namespace qwo {

namespace {

constexpr u16 kOpeningMarks[] = {0x0022, 0x0028, 0x005B, 0x007B, 0x00BF, 0x00A1, 0x17D9};

constexpr u16 kSentenceEnds[] = {0x002E, 0x003F, 0x0021, 0x037E, 0x061F, 0x06D4, 0x0964, 0x0965,
                                 0x0DF4, 0x0E5A, 0x0E5B, 0x0F0D, 0x0F0E, 0x104A, 0x104B, 0x10FB,
                                 0x1362, 0x1366, 0x1367, 0x1368, 0x17D4, 0x17D5, 0x17DA};

// The language whose sentences may also end in a semicolon.
constexpr u16 kSemicolonLanguage = 8;

// Text and symbols share one start position, so a word reserves the longer of the two: 3 symbols
// that produced 5 letters occupy 5 places.
int Span(const WordHistoryEntry& h) { return std::max<int>(h.textLength, h.symbolCount); }

}  // namespace

bool IsOpeningMark(u16 c) { return std::find(std::begin(kOpeningMarks), std::end(kOpeningMarks), c) != std::end(kOpeningMarks); }

// The buffer matters only for the semicolon, so null is accepted and simply rules that mark out.
bool IsSentenceEnd(const WordSymbInfo* buffer, u16 c) {
  if (std::find(std::begin(kSentenceEnds), std::end(kSentenceEnds), c) != std::end(kSentenceEnds)) return true;
  return c == 0x003B && buffer != nullptr && (buffer->language & 0xFF) == kSemicolonLanguage;
}

void SymbBufSaveHistory(WordSymbInfo* buffer, const u16* text, u16 length) {
  if (buffer == nullptr || text == nullptr || buffer->symbolCount == 0) return;
  if (length > WordMaxLength || buffer->symbolCount > SymbMaxSymbols) return;

  int index = buffer->historyIndex % HistorySlots;
  // A new word moves on only if the current slot is in use. Clearing the flag makes further saves
  // of the same word overwrite its slot.
  if (buffer->newWord != 0) {
    if (buffer->history[index].start != HistorySlotFree) index = (index + 1) % HistorySlots;
    buffer->newWord = 0;
  }
  buffer->historyIndex = static_cast<u16>(index);

  const int n = std::max<int>(buffer->symbolCount, length);
  const WordHistoryEntry& previous = buffer->history[(index + HistorySlots - 1) % HistorySlots];
  // The word goes right behind the one in the slot before: a start of 10 with a span of 6 gives
  // 16. If it would not fit before the end of the ring, it starts at 0.
  int start = previous.start == HistorySlotFree ? 0 : previous.start + Span(previous);
  if (start + n > HistoryRingSize) start = 0;

  // A word never wraps around the rings, so it takes over the positions of the
  // words it lands on.
  for (WordHistoryEntry& h : buffer->history) {
    if (h.start == HistorySlotFree) continue;
    const int first = h.start;
    const int last = h.start + Span(h) - 1;
    const bool firstInside = first >= start && first < start + n;
    const bool lastInside = last >= start && last < start + n;
    // This pass must run before the new slot is filled in, or the word would find itself inside
    // its own range and be freed.
    if (firstInside || lastInside) h.start = HistorySlotFree;
  }

  WordHistoryEntry& slot = buffer->history[index];
  slot.start = static_cast<u16>(start);
  slot.shiftState = buffer->reselected != 0 ? buffer->reselectShift : buffer->shiftState;
  slot.textLength = length;
  CopyUnits16(&buffer->historyText[start], text, length);
  slot.symbolCount = buffer->symbolCount;
  for (int i = 0; i < buffer->symbolCount; ++i) {
    const SymbolEntry& s = buffer->symbols[i];
    SymbolSnapshot& snap = buffer->historySymbols[start + i];
    snap.kind = s.kind;
    snap.exactLocked = s.exactLocked;
    snap.shift = s.shift;
    snap.forceLower = s.forceLower;
    snap.runId = static_cast<u16>(s.runId & 0xFF);
    snap.keyNumber = s.keyNumber;
    snap.tapX = s.tapX;
    snap.tapY = s.tapY;
    snap.firstChar = s.groups[0].chars[0];
  }
}

namespace {

// Decides from the text before the cursor (last unit next to the cursor) whether the
// next word starts a sentence.
bool StartsSentence(const WordSymbInfo* buffer, const u16* text, int count) {
  // No text before the cursor counts as the start of a sentence.
  if (count == 0) return true;
  int blanks = 0;
  int marks = 0;
  int others = 0;
  bool openingPassed = false;
  for (int i = count - 1; i >= 0; --i) {
    const u16 c = text[i];
    if (CharIsSpace(c)) {
      // Once a mark has been passed beyond the blanks, another blank ends the search: only marks
      // directly attached to each other are looked through.
      if (others != 0) return false;
      ++blanks;
      if (blanks + marks == count) return true;
      continue;
    }
    const bool sentenceEnd = IsSentenceEnd(buffer, c);
    // Both tests are needed, because some sentence ends, such as U+0F0D, have no character class.
    if (!CharIsPunct(c) && !sentenceEnd) return false;
    ++others;
    if (blanks == 0) {
      // One opening mark may touch the cursor, so "Hi. (" still starts a sentence. A full stop
      // directly at the cursor does not.
      if (!IsOpeningMark(c) || openingPassed) return false;
      if (count == 1) return true;
      openingPassed = true;
      ++marks;
      --others;
    } else if (sentenceEnd) {
      // Closing marks in between were skipped, so a full stop, a quote and a blank also lead here.
      return true;
    }
  }
  return false;
}

}  // namespace

EngineStatus SymbBufCheckAutoCap(WordSymbInfo* buffer, u8* capitalise, PrecedingTextCallback textBefore,
                                 u32 userValue) {
  if (buffer == nullptr || capitalise == nullptr || textBefore == nullptr || buffer->initSignature != InitSignature) {
    return StatusBadParameter;
  }
  *capitalise = 0;
  const bool capsLock = (buffer->flags & SymbFlagCapsLock) != 0;
  // With capitals locked or more than one symbol entered, the host is not asked and the answer
  // stays 0.
  if (buffer->symbolCount > 1 || capsLock) return StatusOk;

  u16 text[PrecedingTextMax] = {};
  u16 count = 0;
  const int status = textBefore(userValue, PrecedingTextMax, text, &count);
  if (status != 0) return static_cast<EngineStatus>(status);
  // The host may not claim more than it was given room for.
  count = std::min(count, PrecedingTextMax);

  if (StartsSentence(buffer, text, count)) {
    *capitalise = 1;
    buffer->autoCapState = 1;
  } else if (count > 0 && buffer->symbolCount == 0 && buffer->pendingCaseMode == CaseModeNone) {
    // With no blank before the cursor, the next input continues a word, so lower case is
    // suggested.
    buffer->lowerCaseHint = CharIsSpace(text[count - 1]) ? 0 : 1;
  }
  return StatusOk;
}

}  // namespace qwo
