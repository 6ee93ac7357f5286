/*
 * Builds a phrase out of chosen candidates and, on commit, turns it into learned phrases and
 * context for the next one. A selection pushes characters, their database indexes where they have
 * any, and the number of symbols covered onto the segment stack; undo pops the last push, and
 * commit learns from the stored indexes, adds them to the context and clears the stack. The
 * character and index arrays of the stack run in parallel, separators included. A finished
 * selection resets the analysis and marks the lists stale, so candidates must be brought up to
 * date before the next choice. Learning has to precede the context update, because it joins the
 * new phrase to the phrases committed before it.
 */
#include "chinese/chnsegments.h"

#include "chinese/chinese.h"
#include "chinese/chncodes.h"
#include "chinese/chnalternatives.h"
#include "chinese/chnmatcher.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnspelling.h"

namespace qwo {
namespace {

constexpr u8 SegmentPositions = ChnSegmentChars - 1;  // positions, separators included
constexpr u8 SplitCommitChars = 8;    // a longer phrase of several segments is learned segment by segment
constexpr u16 ComposedFrequency = 60;  // a phrase composed of several segments
constexpr u8 ComposedMark = 2;
constexpr u8 ContextLimit = 32;       // codes of the context phrases and a new phrase together
constexpr u8 HostContextChars = 2;    // characters before the cursor that become context
constexpr u8 SchemePinyin = 0, SchemeStroke = 1, SchemeBopomofo = 2;

bool IsPhonetic(const ChineseContext* ctx) {
  return ctx->inputMode == ChnModePinyin || ctx->inputMode == ChnModeBopomofo;
}

u8 SymbolCount(const ChineseContext* ctx) { return ctx->symbolBuffer->symbolCount; }

// Segments are pushed when the user chose one; every selection ends the same way.
EngineStatus FinishSelection(ChineseContext* ctx, EngineStatus r, u8 before, u8 left, u8* consumed) {
  // A failed selection leaves here before the reset, so the lists stay as they were and the
  // caller's consumed count is not written.
  if (r != StatusOk && r != StatusComponentChosen) return r;
  const SegmentStack& stack = ctx->segmentStack;
  const u8 now = SegStackConsumed(&stack);
  // The stack holds running totals, so the difference is what this choice covered: 3 symbols
  // before and 5 now give 2. With no segment on the stack, the symbols that were left are reported
  // instead.
  if (consumed != nullptr) *consumed = stack.segmentCount > 0 ? static_cast<u8>(now - before) : left;
  ChnResetState(ctx);
  ctx->listsStale = 1;
  // The test for at least one symbol matters when a candidate is chosen with an empty buffer: 0
  // covered of 0 symbols must not count as a completed selection.
  if (r == StatusOk && SymbolCount(ctx) >= 1 && now == SymbolCount(ctx)) return StatusSelectionComplete;
  return r;
}

// A candidate made of characters already (literal letters, digits, special characters).
EngineStatus PushLiteral(ChineseContext* ctx, u16 i, CandCodeKind kind, u8 left) {
  ChnPhrase c;
  // The caller's index counts from 0, while CandListGet is given a position that counts from 1.
  CandListGet(&ctx->candidateList, &c, static_cast<u16>(i + 1));
  if (kind != CandCodesCharacters) CandMapCodes(ctx, &c, kind);
  // Passing no indexes stores ChnNoChar for these characters, which later makes PhraseIsComplete
  // false and keeps a phrase containing them from being learned.
  return SegStackPush(&ctx->segmentStack, c.chars, nullptr, c.count, left);
}

}  // namespace

// --- The segment stack -------------------------------------------------------------------------------

EngineStatus SegStackPush(SegmentStack* s, const u16* chars, const u16* indexes, u8 n, u8 symbols) {
  // All checks come before the first write, so a refused push leaves the stack unchanged. Empty or
  // null input is refused with the same status as a full stack.
  if (s->segmentCount >= ChnMaxSegments || n == 0 || chars == nullptr) return StatusSymbolBufferFull;
  // One position is reserved for a separator even for the first segment, which needs none.
  if (s->codeCount + n + 1 > SegmentPositions) return StatusSymbolBufferFull;
  // Separators do not count as characters: segments of 2 and 3 characters give a codeCount of 6
  // with one separator, so 5 characters.
  const u32 charsBefore = s->segmentCount > 0 ? s->codeCount - (s->segmentCount - 1u) : 0;
  if (charsBefore + n > ChnSegmentMaxChars) return StatusSymbolBufferFull;
  if (s->segmentCount > 0) {
    s->chars[s->codeCount] = SpellSegmentSeparator;
    // The separator goes into both arrays at the same position, because ChnCommitPhrase finds
    // segment ends in chars and then reads charIndexes at those positions.
    s->charIndexes[s->codeCount] = SpellSegmentSeparator;
    ++s->codeCount;
  }
  for (u8 k = 0; k < n; ++k) {
    s->chars[s->codeCount + k] = chars[k];
    s->charIndexes[s->codeCount + k] = indexes != nullptr ? indexes[k] : ChnNoChar;
  }
  s->codeCount = static_cast<u8>(s->codeCount + n);
  // The consumed entries are cumulative: pushes covering 2 and then 3 symbols store 2 and 5. A pop
  // therefore needs no subtraction, as lowering segmentCount brings the earlier total back.
  const u8 earlier = s->segmentCount > 0 ? s->consumed[s->segmentCount - 1] : 0;
  s->consumed[s->segmentCount] = static_cast<u8>(earlier + symbols);
  ++s->segmentCount;
  return StatusOk;
}

EngineStatus SegStackPop(SegmentStack* s) {
  if (s->segmentCount == 0) return StatusSymbolBufferEmpty;
  // Scans back to the last separator and cuts the stack there. With 6 codes and a separator at
  // position 2, i stops at 3 and codeCount becomes 2, dropping the separator too. A single segment
  // has no separator, so i reaches 0.
  u8 i = s->codeCount < ChnSegmentChars ? s->codeCount : static_cast<u8>(ChnSegmentChars);
  while (i > 0 && s->chars[i - 1] != SpellSegmentSeparator) --i;
  s->codeCount = i > 0 ? static_cast<u8>(i - 1) : 0;
  --s->segmentCount;
  return StatusOk;
}

EngineStatus SegStackGetPhrase(const SegmentStack* s, ChnPhrase* chars, ChnPhrase* indexes) {
  // Either output may be null. On an empty stack neither is written, so callers must look at the
  // status before using them.
  if (s->segmentCount == 0) return StatusSymbolBufferEmpty;
  u8 n = 0;
  for (u8 k = 0; k < s->codeCount && k < ChnSegmentChars && n < ChnPhraseMax; ++k) {
    // Separators are left out of both outputs together, so position n of the characters and of the
    // indexes still means the same character.
    if (s->chars[k] == SpellSegmentSeparator) continue;
    if (chars != nullptr) chars->chars[n] = s->chars[k];
    if (indexes != nullptr) indexes->chars[n] = s->charIndexes[k];
    ++n;
  }
  if (chars != nullptr) chars->count = n;
  if (indexes != nullptr) indexes->count = n;
  return StatusOk;
}

bool PhraseIsComplete(const ChnPhrase* p) {
  // One literal character makes the whole phrase incomplete; an empty phrase counts as complete.
  for (u8 k = 0; k < p->count && k < ChnPhraseMax; ++k)
    if (p->chars[k] == ChnNoChar) return false;
  return true;
}

// --- Choosing a candidate ------------------------------------------------------------------------------

EngineStatus ChnSelectCandidate(ChineseContext* ctx, u16 i, ChnSpelling* spelling, u8* consumed) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  if (spelling != nullptr) spelling->count = 0;
  const CandidateList& list = ctx->candidateList;
  // A stale list still holds candidates of the former input, so an index into it is refused just
  // like one past the end.
  if (list.stale || i >= list.count) return StatusBadLength;
  const u8 before = SegStackConsumed(&ctx->segmentStack);
  const u8 n = SymbolCount(ctx);
  // When the segments already cover all symbols, left is 0 and the entry stays zeroed, since no
  // remaining symbols have a spelling to go with the candidate.
  const u8 left = n > before ? static_cast<u8>(n - before) : 0;
  SpellingEntry entry{};
  if (left > 0 && SpellListCopyEntry(&ctx->spellingList, &entry, ctx->spellingList.selected) != StatusOk) entry = {};
  EngineStatus r;
  // A pinned alternative takes priority over the selected entry: the spelling then comes from the
  // pin or from the candidate's characters, so the entry's type is not consulted.
  if (IsPhonetic(ctx) && ChnIsAlternativePinned(ctx)) return FinishSelection(ctx, ChnSelectPhonetic(ctx, i, &entry, spelling), before, left, consumed);
  switch (entry.type) {
    case SpellTypeAlphaLower:
    case SpellTypeAlphaFirstUpper:
    case SpellTypeAlphaUpper:
      r = AcceptAlphabeticCandidate(ctx, i);
      // The letters are pushed only after the alphabetic side has accepted the choice; otherwise
      // its status goes back and the stack stays unchanged.
      if (r == StatusOk) r = PushLiteral(ctx, i, CandCodesCharacters, left);
      break;
    case SpellTypeLetters:
    case SpellTypeDigits:
      r = PushLiteral(ctx, i, CandCodesCharacters, left);
      break;
    case SpellTypeKeyOneSymbols:
      r = PushLiteral(ctx, i, ChnInCodeSpace(ctx) ? CandCodesStrokeIndexes : CandCodesCharIndexes, left);
      break;
    default:
      // Entries of kind Alternative go through the syllable matcher. Other phonetic entries are
      // pushed directly, with the covered symbols worked out from the entry's own codes.
      if (IsPhonetic(ctx) && entry.kind == SpellKindAlternative &&
          (entry.type == SpellTypeBopomofo || entry.type == SpellTypePinyin)) {
        r = ChnSelectPhonetic(ctx, i, &entry, spelling);
      } else if (IsPhonetic(ctx)) {
        SpellingEntry pushed{};
        r = ChnPushPhoneticSegment(ctx, i, &pushed, &entry);
        // The spelling is handed out only after a successful push. For a literal candidate it is
        // empty, as ChnPushPhoneticSegment clears it first.
        if (r == StatusOk && spelling != nullptr) SpellEntryToChnSpelling(ctx, &pushed, spelling);
      } else if (ctx->inputMode == ChnModeCangjie || ctx->inputMode == ChnModeQuick) {
        r = ChnSelectCodeCandidate(ctx, i, nullptr);
      } else {
        r = ChnPushStrokeSegment(ctx, i, left > 0 ? &entry : nullptr);
      }
      break;
  }
  return FinishSelection(ctx, r, before, left, consumed);
}

// Pinyin and Bopomofo through the syllable matcher: the candidate takes the
// spelling of its syllables and covers the symbols that spelling matches.
EngineStatus ChnSelectPhonetic(ChineseContext* ctx, u16 i, const SpellingEntry* entry, ChnSpelling* spelling) {
  bool hasSeparator = false;
  for (u8 k = 0; k < entry->length; ++k) hasSeparator |= entry->codes[k] == SpellSegmentSeparator;
  const bool pinned = ChnIsAlternativePinned(ctx);
  SpellingEntry work{};
  work.type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
  work.kind = SpellKindAlternative;
  ChnPhrase c;
  CandListGet(&ctx->candidateList, &c, static_cast<u16>(i + 1));
  const u8 n = c.count;
  if (n == 0) return StatusBadLength;
  // Candidates of letters carry no character index: they are pushed as they are.
  if (!CandUnitsAreIndexes(ctx, c.chars, n)) return ChnPushPhoneticSegment(ctx, i, nullptr, entry);
  if (!pinned) {
    // The codes of the candidate's syllables: up to the boundary after n of them.
    u8 count = 0, end = entry->length;
    bool boundaryBefore = false;
    // Starts at 1 because the first code opens the first syllable. A mark or separator counts as a
    // boundary, and a start code counts only when no boundary stands right before it. For start,
    // letter, delimiter, start, letter and n = 1, end becomes 2; for n = 2 the start after the
    // delimiter is not counted again and end stays 5.
    for (u8 k = 1; k < entry->length; ++k) {
      const u8 code = entry->codes[k];
      const bool boundary = code == SpellSegmentSeparator || code == SpellDelimiter ||
                            (code >= SpellToneFirst && code <= SpellToneLast);
      bool counts = boundary;
      if (!boundary && SpellCodeStartsSyllable(code)) counts = !boundaryBefore;
      if (counts) ++count;
      if ((boundary || counts) && count == n) {
        end = k;
        break;
      }
      boundaryBefore = boundary;
    }
    // Separators join the matcher's walks and match no symbol: they go with the
    // delimiters, or a phrase over several walks could never be chosen.
    u8 k = 0;
    // The copy stops before end, so a tone closing the last wanted syllable is left out, while
    // tones of earlier syllables stay in the codes.
    for (u8 j = 0; j < end; ++j)
      if (entry->codes[j] != SpellDelimiter && entry->codes[j] != SpellSegmentSeparator) work.codes[k++] = entry->codes[j];
    work.length = k;
  } else if (n == 1) {
    SyllAlternative a;
    // For one character the pinned alternative itself supplies the letters; for several, the
    // spelling is built from the candidate's characters.
    if (const EngineStatus s = ChnFetchAlternative(ctx, ctx->activeAlternative, &a); s != StatusOk) return s;
    for (u8 k = 0; k < a.length; ++k) work.codes[k] = a.letters[k];
    work.length = a.length;
  } else {
    PhraseSpelling(ctx, c.chars, n, &work);
  }
  const EngineStatus s = SyllMatcherPushSegment(&ctx->syllableMatcher, c.chars, n, work.codes, work.length);
  if (s != StatusOk) return s;
  if (spelling != nullptr) {
    // The codes used for matching have lost their delimiters, so the reported spelling is built
    // anew from the characters. With a pin or a separator in the entry, the matched codes are
    // reported instead.
    if (!pinned && !hasSeparator) PhraseSpelling(ctx, c.chars, n, &work);
    SpellEntryToChnSpelling(ctx, &work, spelling);
  }
  return StatusOk;
}

u8 SpellEntrySyllableEnd(const SpellingEntry* e, u8 n) {
  // Returns the position where syllable n + 1 starts. With starts at 0, 2 and 5, n = 2 gives 5;
  // when there are no more than n syllables, the result is the full length.
  u8 starts = 0;
  for (u8 k = 0; k < e->length; ++k) {
    if (!SpellCodeStartsSyllable(e->codes[k])) continue;
    if (starts == n) return k;
    ++starts;
  }
  return e->length;
}

u8 CandUnitsAreIndexes(const ChineseContext* ctx, const u16* units, u8 n) {
  // Units below the limit are database indexes, and one unit at or above it makes the whole
  // candidate literal. The limit depends on the code space in use, so it must be read at the time
  // of the call.
  const u16 limit = ChnInCodeSpace(ctx) ? ctx->strokeSearch.levelCounts[0] : ctx->specialCharStart;
  for (u8 k = 0; k < n; ++k)
    if (units[k] >= limit) return 0;
  return 1;
}

EngineStatus ChnPushPhoneticSegment(ChineseContext* ctx, u16 i, SpellingEntry* out, const SpellingEntry* selected) {
  ChnPhrase c;
  CandListGet(&ctx->candidateList, &c, static_cast<u16>(i + 1));
  if (c.count == 0) return StatusBadLength;
  const u8 before = SegStackConsumed(&ctx->segmentStack);
  const u8 n = SymbolCount(ctx);
  const u8 uncovered = n > before ? static_cast<u8>(n - before) : 0;
  SpellingEntry local{};
  SpellingEntry* spelling = out != nullptr ? out : &local;
  // Cleared before the literal case returns, so the caller gets an empty spelling there and not
  // old contents.
  spelling->length = spelling->type = spelling->kind = 0;
  if (!CandUnitsAreIndexes(ctx, c.chars, c.count)) {
    // Literal units are characters already and carry no database index.
    return SegStackPush(&ctx->segmentStack, c.chars, nullptr, c.count, uncovered);
  }
  u8 covered = uncovered;
  if (selected->type == SpellTypeBopomofo || selected->type == SpellTypePinyin) {
    // The codes of the entry describe the symbols after those already covered, hence the offset by
    // before. A delimiter or tone right after the last syllable is taken along: with before = 2
    // and p = 3, a tone at symbol 5 makes the segment cover 4 symbols, and the next one starts at
    // 6.
    u32 p = SpellEntrySyllableEnd(selected, c.count);
    const u32 at = before + p;
    if (at < n) {
      const SymbolEntry* s = &ctx->symbolBuffer->symbols[at];
      if (SymbolIsDelimiter(s) || SymbolIsTone(s)) ++p;
    }
    // An entry may be longer than the symbols left, so its length can lower the covered count but
    // not raise it.
    if (p < covered) covered = static_cast<u8>(p);
  }
  PhraseSpelling(ctx, c.chars, c.count, spelling);
  u16 indexes[ChnPhraseMax];
  // The indexes must be saved, and the spelling built, before CandMapCodes replaces the units of c
  // with characters in place.
  for (u8 k = 0; k < c.count; ++k) indexes[k] = c.chars[k];
  CandMapCodes(ctx, &c, CandCodesCharIndexes);
  return SegStackPush(&ctx->segmentStack, c.chars, indexes, c.count, covered);
}

// --- Taking segments back ------------------------------------------------------------------------------

EngineStatus ChnResetMatch(ChineseContext* ctx) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (ctx->segmentStack.segmentCount == 0) return StatusNothingToUndo;
  SegStackClear(&ctx->segmentStack);
  ChnResetState(ctx);
  ctx->listsStale = 1;
  // The matcher keeps state of its own for the chosen segments, so clearing the stack alone would
  // leave the two out of step.
  SyllMatcherReset(&ctx->syllableMatcher);
  return StatusOk;
}

EngineStatus ChnUndoSegment(ChineseContext* ctx) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  SegmentStack& stack = ctx->segmentStack;
  if (stack.segmentCount == 0) return StatusNothingToUndo;
  const u8 before = SegStackConsumed(&stack);
  SegStackPop(&stack);
  const u8 after = SegStackConsumed(&stack);
  // The symbols the popped segment covered are open again and are flagged as changed. Going from 5
  // covered symbols to 3 flags symbols 3 and 4.
  for (u32 j = after; j < before && j < SymbMaxSymbols; ++j) ctx->symbolChanged[j] = 1;
  ctx->inputChanged = 1;
  return StatusOk;
}

// --- The composed phrase -----------------------------------------------------------------------------------

EngineStatus ChnGetComposedPhrase(ChineseContext* ctx, ChnPhrase* phrase, ChnSpelling* spelling, u8* consumed) {
  // The outputs are emptied before the checks, so a caller that ignores an error status finds no
  // old phrase.
  if (phrase != nullptr) phrase->count = 0;
  if (spelling != nullptr) spelling->count = 0;
  if (consumed != nullptr) *consumed = 0;
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  ChnPhrase indexes;
  if (const EngineStatus s = SegStackGetPhrase(&ctx->segmentStack, phrase, &indexes); s != StatusOk) return s;
  if (consumed != nullptr) *consumed = SegStackConsumed(&ctx->segmentStack);
  // The phrase and the consumed count are already valid here. Without database indexes for all
  // characters no spelling can be looked up, so it stays empty and the call still succeeds.
  if (spelling == nullptr || !IsPhonetic(ctx) || !PhraseIsComplete(&indexes)) return StatusOk;
  const u8 bopomofo = ctx->inputMode == ChnModeBopomofo ? 1 : 0;
  u8 n = 0;
  for (u8 k = 0; k < indexes.count; ++k) {
    u8 letters[ChnMaxSyllableLetters + 2];
    u8 count = 0;
    // A spelling covering just some of the characters would mislead the caller, so one failed
    // lookup or an overflow empties it altogether.
    if (CharSpelling(ctx, indexes.chars[k], letters, &count, bopomofo) != StatusOk || count == 0 ||
        n + count > ChnSpellingMax) {
      spelling->count = 0;
      return StatusOk;
    }
    for (u8 j = 0; j < count && j < sizeof letters; ++j) spelling->units[n++] = SpellCodeToUnit(ctx, letters[j]);
  }
  spelling->count = n;
  return StatusOk;
}

EngineStatus ChnCommitPhrase(ChineseContext* ctx) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  SegmentStack& stack = ctx->segmentStack;
  ChnPhrase indexes;
  if (const EngineStatus s = SegStackGetPhrase(&stack, nullptr, &indexes); s != StatusOk) return s;
  if (!PhraseIsComplete(&indexes)) {
    // Literal characters have no index to learn or to keep as context. The older context goes too,
    // so that the next phrase is not joined to words that no longer stand directly before it.
    ContextClear(ctx);
    SegStackClear(&stack);
    return StatusOk;
  }
  const u8 kind = ChnInCodeSpace(ctx) ? SchemeStroke
                  : ctx->tablePos[ChnTableBopomofo] != 0 ? SchemeBopomofo
                                                          : SchemePinyin;
  // Two segments with 9 characters together are learned as two phrases; with 8 they become one
  // phrase with frequency 60 and mark 2.
  if (stack.segmentCount >= 2 && indexes.count > SplitCommitChars) {
    u8 from = 0;
    // Runs one step past the last code, so the last segment, which has no separator after it, is
    // closed like the others.
    for (u8 k = 0; k <= stack.codeCount && k <= ChnSegmentChars; ++k) {
      if (k < stack.codeCount && stack.chars[k] != SpellSegmentSeparator) continue;
      ChnPhrase segment{};
      for (u8 j = from; j < k; ++j) segment.chars[segment.count++] = stack.charIndexes[j];
      from = static_cast<u8>(k + 1);
      if (segment.count == 0) continue;
      // Learning comes first, so the segment is tried against the context before it; then it
      // becomes context itself for the segment that follows.
      ChnLearnPhrase(ctx, &segment, kind, 0, 0);
      ContextAddPhrase(ctx, &segment);
    }
  } else {
    const bool composed = stack.segmentCount >= 2;
    ChnLearnPhrase(ctx, &indexes, kind, composed ? ComposedFrequency : 0, composed ? ComposedMark : 0);
    ContextAddPhrase(ctx, &indexes);
  }
  SegStackClear(&stack);
  return StatusOk;
}

// --- Learning and the context phrases ------------------------------------------------------------------

void ChnLearnPhrase(ChineseContext* ctx, const ChnPhrase* phrase, u8 kind, u16 frequency, u8 mark) {
  // Without a user phrase block there is nothing to learn into.
  if (ctx->userDb == nullptr || phrase->count == 0 || phrase->count > ChnPhraseMax) return;
  // Tries the longest context first and drops the oldest phrase each round. With context phrases
  // of 2 and 3 codes and a new phrase of 2, the joined lengths are 7 and then 5. The first joined
  // phrase that a database already knows is stored; if none is known, the new phrase is learned
  // alone.
  const u8 m = ContextPhraseCount(ctx);
  const CandCodeKind codes = kind == SchemeStroke ? CandCodesStrokeIndexes : CandCodesCharIndexes;
  u8 offset = 0;
  for (u8 s = 0; s < m; ++s) {
    // The context phrases from s on that fit 32 codes together with the phrase.
    u8 length = 0;
    for (u8 j = s; j < m && length + ctx->contextLengths[j] + phrase->count <= ChnPhraseMax; ++j)
      length = static_cast<u8>(length + ctx->contextLengths[j]);
    if (length > 0) {
      ChnPhrase joined{};
      for (u8 k = 0; k < length; ++k) joined.chars[joined.count++] = ctx->contextCodes[offset + k];
      for (u8 k = 0; k < phrase->count; ++k) joined.chars[joined.count++] = phrase->chars[k];
      u8 found = 0;
      // The searches share matchCount with the current analysis. It is zero while they run and
      // must be put back before either way out, or the caller's matches would be lost.
      const u8 saved = ctx->matchCount;
      ctx->matchCount = 0;
      PhraseSearch(ctx, codes, 0, &found, 0, nullptr, nullptr, joined.chars, joined.count, 1, nullptr,
                   &ctx->candidateList);
      if (!found)
        CudbSearch(ctx, 0, joined.chars, joined.count, &found, codes, 0, nullptr, nullptr, 1, &ctx->candidateList);
      ctx->matchCount = saved;
      if (found) {
        CudbAddPhrase(ctx, &joined, kind, frequency, mark);
        return;
      }
    }
    offset = static_cast<u8>(offset + ctx->contextLengths[s]);
  }
  CudbAddPhrase(ctx, phrase, kind, frequency, mark);
}

void ContextAddPhrase(ChineseContext* ctx, const ChnPhrase* phrase) {
  // Context set by the host is replaced as a whole and not mixed with committed phrases.
  if (ctx->contextFromHost) ContextClear(ctx);
  const u8 n = phrase->count;
  if (n >= ContextLimit) {
    ContextClear(ctx);
    return;
  }
  const u8 m = ContextPhraseCount(ctx);
  u8 kept = 0;
  if (m > 0) {
    // At most two phrases remain after this call: the newest earlier one, if it fits, and the new
    // one. With lengths 2 and 3 and a new phrase of 4, codes 2 to 4 move to 0 to 2 and the lengths
    // become 3, 4, 0. The upward copy is right for overlapping places, as the target does not lie
    // above the source.
    const u8 last = ctx->contextLengths[m - 1];
    if (last + n < ContextLimit) {
      const u8 start = m == 2 ? ctx->contextLengths[0] : 0;
      for (u8 k = 0; k < last; ++k) ctx->contextCodes[k] = ctx->contextCodes[start + k];
      kept = last;
    }
  }
  for (u8 k = 0; k < n; ++k) ctx->contextCodes[kept + k] = phrase->chars[k];
  u8 slot = 0;
  if (kept > 0) ctx->contextLengths[slot++] = kept;
  ctx->contextLengths[slot++] = n;
  while (slot < 3) ctx->contextLengths[slot++] = 0;
  ctx->contextFromHost = 0;
}

u8 ContextGetPhrases(ChineseContext* ctx, const u16** start, u8 n) {
  const u8 m = ContextPhraseCount(ctx);
  // With n = 0 or fewer than n phrases stored, the result is 0 and the start pointer is not
  // written.
  if (n == 0 || m < n) return 0;
  u8 first = 0;
  for (u8 k = 0; k < m - n; ++k) first = static_cast<u8>(first + ctx->contextLengths[k]);
  u8 total = 0;
  for (u8 k = static_cast<u8>(m - n); k < m; ++k) total = static_cast<u8>(total + ctx->contextLengths[k]);
  // Points into the context itself, so it holds only until the context changes. With lengths 2 and
  // 3, n = 1 starts at code 2 and returns 3.
  if (start != nullptr) *start = ctx->contextCodes + first;
  return total;
}

EngineStatus ChnSetContextChars(ChineseContext* ctx, const u16* chars, u32 count) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (count == 0) return ChnClearContext(ctx);
  // Checked before the old context is cleared, so this error leaves it intact. A count of 0 was
  // handled above, where a null pointer is allowed.
  if (chars == nullptr) return StatusOutOfRange;
  ChnClearContext(ctx);
  ctx->contextFromHost = 1;
  // Keeps the last two characters: of 5, those at 3 and 4.
  const u32 first = count > HostContextChars ? count - HostContextChars : 0;
  u8 kept = 0;
  for (u32 k = first; k < count; ++k) {
    u16 code = ChnNoChar;
    const u16 c = chars[k];
    if (!ChnIsSpecialChar(ctx, c)) {
      code = ChnCharIndex(ctx, c, 0);
      if (code != ChnNoChar) {
        // In the code space the character index has to be translated to the one the phrase lists
        // use; anything but exactly one result makes the character unknown.
        if (ChnInCodeSpace(ctx)) {
          u16 v = code;
          code = ChnReadPhraseList(ctx, &v, code, 1, 0) == 1 ? v : ChnNoChar;
        } else if (code >= ctx->extraCharStart && code < ctx->charIndexLimit) {
          code = ChnNoChar;
        }
      }
    }
    if (code == ChnNoChar) {
      kept = 0;  // an unknown character ends the context before it
      continue;
    }
    ctx->contextCodes[kept] = code;
    ctx->contextLengths[kept] = 1;
    ++kept;
  }
  // The zero length ends the list. Each kept character is a phrase of length 1, so two characters
  // give the lengths 1, 1, 0.
  ctx->contextLengths[kept] = 0;
  ChnResetState(ctx);
  ctx->listsStale = 1;
  return StatusOk;
}

}  // namespace qwo
