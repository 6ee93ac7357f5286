// Learning from the list: the word the user accepted, in the parts the
// segment records show, and the words of text the user committed.
#include <algorithm>

#include "common/charprops.h"
#include "lexcore/list_builder.h"
#include "lexcore/stores.h"

namespace rt {
namespace {

// The status a caller sees of a run of learning steps: the last failure, where
// a word the stores may not hold counts as done.
void NoteFailure(EngineStatus st, EngineStatus* result) {
  if (st != StatusOk && st != StatusCharNotAllowed) *result = st;
}

// Ends the context: the ring gets its separator and no word follows on.
void CloseContext(LinguisticState* s) {
  CdbEnsureSeparator(s);
  s->contextLength = 0;
}

}  // namespace

EngineStatus ListLearnWord(LinguisticState* s, const u16* chars, u16 length, u8 fromText, u8 sourceCode) {
  if (s == nullptr) return StatusBadParameter;
  if (s->initSignature != InitSignature) return StatusNotInitialised;
  if (length == 0) return StatusOk;
  if (chars == nullptr) return StatusBadParameter;
  const u32 n = std::min<u32>(length, EntryChars);
  if (StrHasSpaceOrUnknown(chars, n)) {
    CloseContext(s);
    return StatusCharNotAllowed;
  }
  SelectionEntry record{};
  record.sourceCode = sourceCode;
  record.wordLength = static_cast<u16>(n);
  std::copy(chars, chars + n, record.word);
  return LearnAcceptedWords(s, record, fromText);
}

EngineStatus ListAcceptEntry(LinguisticState* s, WordSymbInfo* w, u8 position) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (w == nullptr) return StatusBadParameter;
  if (w->initSignature != InitSignature) return StatusNotInitialised;
  u32 slot = 0;
  if (position >= EntryCountOf(*w) || !ListSlotOf(*w, position, &slot) || s->list == nullptr) return StatusBadLength;
  const SelectionEntry e = s->list->slots[slot];
  const u32 length = WordLengthOf(e);
  const u32 n = SymbolCountOf(*w);

  EngineStatus result = StatusOk;
  if ((position == 0 && (w->listFlags & 0x2) == 0) || n == 0) {
    NoteFailure(ListLearnWord(s, e.word, static_cast<u16>(length), 0, e.sourceCode), &result);
    return result;
  }
  // A word built over recorded prefixes is learned prefix by prefix.
  u32 from = 0;
  for (u32 i = 1; i <= n; ++i) {
    i32 end = -1;
    if (i == n)
      end = static_cast<i32>(length);
    else if (w->prefixMark[i - 1] > i)
      end = static_cast<i32>(i) + w->prefixOffset[i - 1];
    if (end <= static_cast<i32>(from) || end > static_cast<i32>(length)) continue;
    NoteFailure(ListLearnWord(s, e.word + from, static_cast<u16>(end - static_cast<i32>(from)), 0, e.sourceCode),
                &result);
    from = static_cast<u32>(end);
  }
  return result;
}

EngineStatus ListNoteText(LinguisticState* s, const u16* text, u16 length) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (text == nullptr) return StatusBadParameter;
  if (length == 0) return StatusBadLength;
  u32 runStart = 0, separators = 0;
  bool inRun = false;
  auto learn = [&](u32 from, u32 end) -> EngineStatus {
    if (end - from > EntryChars) return StatusBadLength;
    return ListLearnWord(s, text + from, static_cast<u16>(end - from), 1, 0);
  };
  for (u32 i = 0; i < length; ++i) {
    const int cls = CharClassIndex(text[i]);
    if (cls >= 1 && cls <= 3) {
      if (!inRun) runStart = i;
      inRun = true;
      separators = 0;
      if (i + 1 == length)
        if (const EngineStatus st = learn(runStart, length)) return st;
      continue;
    }
    if (inRun) {
      inRun = false;
      if (const EngineStatus st = learn(runStart, i)) return st;
    }
    // Two separators in a row end the context.
    if (++separators == 2) CloseContext(s);
  }
  return StatusOk;
}

}  // namespace rt
