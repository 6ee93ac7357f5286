/*
 * Keeps the selection list in step with the symbol buffer and learns from what the host takes from
 * it. ListBuild replays the input length by length through ListBuildAtPosition, restarting at the
 * first stale position. The host can then read an entry with ListGetEntry or accept one with
 * ListAcceptEntry, which feeds its words through ListNoteWord into learning, as committed text is
 * too. All of it works on ctx->info: the build state holds what is remembered per input position,
 * and listOrder maps list positions to array slots, so ordering moves indexes and not entries.
 */
#include "candidates/listbuild.h"

#include "candidates/ldb.h"
#include "candidates/listinsert.h"
#include "core/charprops.h"
#include "core/history.h"
#include "core/memory.h"
#include "stores/cdb.h"
#include "stores/rudb.h"
#include "stores/supplementary.h"

namespace qwo {
namespace {

bool BufferUsable(const WordSymbInfo* b) { return b != nullptr && b->initSignature == InitSignature; }

// The slot of the language an entry stands for.
u8 SlotOfAnswer(const LinguisticInfo* info) {
  // Without a secondary language the answer is slot 1; otherwise the language now selected in the
  // database decides.
  return LingHasSecondary(info) && info->ldbLanguage == info->secondaryLanguage ? 2 : 1;
}

void MarkLanguage(LinguisticInfo* info, const SelectionEntry* e) {
  if (!LingHasSecondary(info) || (info->featureFlags & FeatureBilingual) == 0) return;
  // Slot 3 fits both languages, so the database's current language settles it. In monolingual use
  // the buffer's flag is left as it was.
  const bool secondary = e->languageSlot == 2 || (e->languageSlot == 3 && info->ldbLanguage == info->secondaryLanguage);
  info->symbolBuffer->secondaryActive = secondary ? 1 : 0;
}

// Rank order for the sort: equal ranks keep the lower array slot first.
int RankBySlot(const LinguisticInfo* info, u8 a, u8 b) {
  // A positive result puts a before b. The slot tie-break makes the order total, which
  // ListSortByRank needs because its partitioning does not keep equal entries in place.
  const int c = ListRankCompare(info, &info->listEntries[a], &info->listEntries[b]);
  if (c != 0) return c;
  return a < b ? 1 : a > b ? -1 : 0;
}

}  // namespace

// --- Completion modes and flags -------------------------------------------------

EngineStatus ListSetCompletionMode(LinguisticContext* ctx, u32 mode) {
  const EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  LinguisticInfo* info = ctx->info;
  if (!BufferUsable(info->symbolBuffer)) return StatusBadParameter;
  u32& f = info->featureFlags;
  switch (mode) {
    // Only the main bit is cleared. Leftover sub-mode bits do no harm, since ListGetCompletionMode
    // tests the main bit first. The other modes clear the sub-mode bit they don't use, so at most
    // one of the two is set while the main bit is on.
    case 0: f &= ~FeatureExactWord; break;
    case 1: f = (f | FeatureExactWord) & ~(FeatureExactWordLast | FeatureExactWordMode3); break;
    case 2: f = (f | FeatureExactWord | FeatureExactWordLast) & ~FeatureExactWordMode3; break;
    case 3: f = (f | FeatureExactWord | FeatureExactWordMode3) & ~FeatureExactWordLast; break;
    default: return StatusOutOfRange;
  }
  // Reached only for a valid mode; an unknown one has already returned with the flags unchanged.
  SymbBufNotifyChanged(info->symbolBuffer);
  return StatusOk;
}

EngineStatus ListGetCompletionMode(LinguisticContext* ctx, u32* mode) {
  const EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  if (mode == nullptr) return StatusBadParameter;
  const u32 f = ctx->info->featureFlags;
  if ((f & FeatureExactWord) == 0) {
    *mode = 0;
  } else if (f & FeatureExactWordLast) {
    *mode = 2;
  } else if (f & FeatureExactWordMode3) {
    *mode = 3;
  } else {
    *mode = 1;
  }
  return StatusOk;
}

EngineStatus ListSetFlag80(LinguisticContext* ctx) {
  const EngineStatus status = LingCheck(ctx);
  if (status == StatusOk) ctx->info->featureFlags |= FeatureAutoAppend;
  return status;
}

EngineStatus ListClearFlag80(LinguisticContext* ctx) {
  const EngineStatus status = LingCheck(ctx);
  if (status == StatusOk) ctx->info->featureFlags &= ~FeatureAutoAppend;
  return status;
}

// --- The build driver ----------------------------------------------------------------

EngineStatus ListBuild(LinguisticContext* ctx, u8* entryCount, u8* defaultIndex) {
  EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  if (entryCount == nullptr || defaultIndex == nullptr) return StatusBadParameter;
  LinguisticInfo* info = ctx->info;
  WordSymbInfo* buffer = info->symbolBuffer;
  if (!BufferUsable(buffer)) return StatusBadParameter;
  ListBuildState& build = info->build;
  // The per-position arrays end at SymbMaxSymbols, so longer input gets an empty list instead of a
  // build.
  if (buffer->symbolCount > SymbMaxSymbols) {
    ListReset(ctx);
    return StatusNotDone;
  }
  const u8 count = buffer->symbolCount;

  // A full rebuild drops all remembered positions and then declares the whole input built. Unless
  // a position is stale, the loop over intermediate lengths has nothing to do and one build at
  // full length follows.
  if (info->listRebuildAll) {
    info->listRebuildAll = 0;
    ListResetPositions(ctx);
    ListReset(ctx);
    build.buildShrunk = 0;
    build.correctionActive = 0;
    build.builtPosition = count;
    build.listPosition = count;
    if (buffer->reselectWord.length != 0 && count != 0) {
      SelectionEntry entry;
      ListEntryFromWord(&buffer->reselectWord, &entry);
      const u16 length = entry.wordLength;
      // Seeds each position from the second on with the part of the reselected word that precedes
      // it. For a five-unit word and five symbols, positions 2 to 5 get its first 1, 2, 3 and 4
      // units. A completion longer than its piece is dropped.
      for (u16 i = 1; i < count; ++i) {
        SelectionEntry piece = entry;
        piece.wordLength = i < length ? i : length;
        if (piece.completionLength > piece.wordLength) piece.completionLength = 0;
        ListStorePositionWord(ctx, &piece, static_cast<u16>(i + 1), 0);
      }
    }
  }

  u8 prev = build.builtPosition;
  info->listOutdated = 0;
  // Once switched on, correction stays active across later builds until the input starts again
  // from nothing or a full rebuild clears it.
  if (prev == 0) build.correctionActive = 0;
  if ((info->correctionMode & 3) != 0) build.correctionActive = 1;

  // Results for other languages are worthless, so every position becomes stale. The position locks
  // go too, or the loop further down could take the stale mark away again.
  if (info->primaryLanguage != build.builtPrimaryLanguage || info->secondaryLanguage != build.builtSecondaryLanguage) {
    for (u8 i = 0; i < count; ++i) {
      info->positionStale[i] = 1;
      info->positionLocked[i] = 0;
    }
    build.builtPrimaryLanguage = info->primaryLanguage;
    build.builtSecondaryLanguage = info->secondaryLanguage;
  }

  // Counts from 1, with 0 meaning no locked symbol. Stale marks are withdrawn only for locked
  // positions up to and including the first locked symbol; every position lock is used up here
  // either way.
  u8 firstLocked = 0;
  for (u8 c = 1; c <= count; ++c) {
    if (buffer->symbols[c - 1].exactLocked != 0) {
      firstLocked = c;
      break;
    }
  }
  for (u8 i = 0; i < count; ++i) {
    if (info->positionLocked[i] == 0) continue;
    info->positionLocked[i] = 0;
    if (i < firstLocked) info->positionStale[i] = 0;
  }

  // j ends as the number of leading positions that are still good, which is also the longest input
  // length whose result can be kept.
  u8 j = 0;
  while (j < count && info->positionStale[j] == 0) ++j;
  if (j < count && j < prev) {
    if (j == 0) {
      prev = 0;
      build.builtPosition = 0;
      build.stemResetPending = 1;
    } else {
      // Goes back to the last good length by building there with a shortened buffer. With 5
      // symbols, 4 of them built and index 2 stale, this builds length 2, the loop below lengths 3
      // and 4, and the last call length 5.
      u8 ignored = 0;
      buffer->symbolCount = j;
      ListBuildAtPosition(ctx, &ignored);
      buffer->symbolCount = count;
      prev = j;
      build.builtPosition = j;
    }
  }

  // Each length builds on what the shorter ones left behind, so none may be skipped.
  // ListBuildAtPosition takes its length from symbolCount, which is why the count is lowered here
  // and must be restored on every way out.
  for (u16 i = static_cast<u16>(prev + 1); i < count; ++i) {
    u8 built = 0;
    buffer->symbolCount = static_cast<u8>(i);
    status = ListBuildAtPosition(ctx, &built);
    build.builtPosition = static_cast<u8>(i);
    if (status != StatusOk || built == 0) {
      buffer->symbolCount = count;
      info->listDefaultIndex = NoListPosition;
      *entryCount = 0;
      *defaultIndex = NoListPosition;
      return status != StatusOk ? status : StatusNoMoreEntries;
    }
  }

  buffer->symbolCount = count;
  // Only this build, at full length, supplies the count and default index the host sees on
  // success.
  status = ListBuildAtPosition(ctx, entryCount);
  build.builtPosition = count;
  *defaultIndex = info->listDefaultIndex;
  if (status == StatusOk && build.listCount == 0) status = StatusNoMoreEntries;

  // The request is cleared before the retry. If the build did not find the reselected word, the
  // symbols are set from its text and the list is built again. The word is copied first because it
  // lives in the buffer being rewritten, and is put back afterwards.
  if (buffer->locked) {
    buffer->locked = 0;
    if (build.reselectFound == 0) {
      const WordRecord word = buffer->reselectWord;
      SymbBufSetFromText(buffer, &word);
      buffer->reselectWord = word;
      buffer->reselected = 1;
      return ListBuild(ctx, entryCount, defaultIndex);
    }
  }
  return status;
}

// --- Reading and accepting entries -----------------------------------------------------

EngineStatus ListGetEntry(LinguisticContext* ctx, SelectionEntry** out, u8 position) {
  const EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  if (out == nullptr) return StatusBadParameter;
  *out = nullptr;
  LinguisticInfo* info = ctx->info;
  // An outdated list, or one built for another input length, is refused. The pointer handed out
  // goes into the list array itself, so it is good only until the list next changes.
  if (info->listOutdated) return StatusSymbolBufferLocked;
  if (!BufferUsable(info->symbolBuffer)) return StatusBadParameter;
  if (info->build.listPosition != info->symbolBuffer->symbolCount) return StatusNotDone;
  if (position >= info->build.listCount) return StatusBadLength;
  *out = ListEntryAt(info, position);
  return StatusOk;
}

EngineStatus ListAcceptEntry(LinguisticContext* ctx, u8 position) {
  EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  LinguisticInfo* info = ctx->info;
  if (info->listOutdated) return StatusSymbolBufferLocked;
  if (position >= info->build.listCount) return StatusBadLength;
  WordSymbInfo* buffer = info->symbolBuffer;
  if (!BufferUsable(buffer)) return StatusBadParameter;
  // The entry is copied: learning may evict and rewrite list slots.
  const SelectionEntry e = *ListEntryAt(info, position);
  const u16 length = e.wordLength > EntryMaxLength ? EntryMaxLength : e.wordLength;

  // History and the count-down come before learning, while `position` still refers to the list the
  // host chose from.
  SymbBufSaveHistory(buffer, e.word, length);
  RudbCountDown(ctx, position);

  status = StatusOk;
  const u8 n = buffer->symbolCount;
  // The typed word is learned whole, unless the build flagged that it also met a whole word. Other
  // entries are learned in pieces cut at the recorded stem ends.
  if (n == 0 || (position == info->listTypedIndex && (info->build.buildFlags & BuildKeptMetWhole) == 0)) {
    status = ListNoteWord(ctx, e.word, length, e.languageSlot, 0, e.sourceCode);
    MarkLanguage(info, &e);
  } else {
    u16 done = 0;
    for (u16 i = 1; i <= n && done < length; ++i) {
      // The end is 0 where no stem is recorded, so that position is skipped. With a stem end of 4
      // in an eight-unit word, units 0 to 3 are noted as one word and 4 to 7 as another.
      const u16 end = i == n ? length : ListStemEndAt(ctx, i);
      if (end <= done) continue;
      const u16 len = static_cast<u16>((end < length ? end : length) - done);
      // Leading punctuation is peeled off one unit at a time and each remainder is noted as well:
      // a mark followed by two letters is noted whole, then as the two letters. Single units are
      // not noted.
      for (u16 k = 0; k + 1 < len; ++k) {
        const EngineStatus r = ListNoteWord(ctx, e.word + done + k, static_cast<u16>(len - k), e.languageSlot, 0,
                                            e.sourceCode);
        // A failed piece does not stop the remaining ones; the last real error is what gets
        // returned.
        if (r != StatusOk && r != StatusCharNotAllowed) status = r;
        MarkLanguage(info, &e);
        if (!CharIsPunct(e.word[done + k])) break;
      }
      done = static_cast<u16>(done + len);
    }
  }
  if (status == StatusCharNotAllowed) status = StatusOk;

  ListNoteWordLanguage(info, e.languageSlot);
  // Learning may have shifted the current word language, so the database is switched to follow it.
  if (LingHasSecondary(info) && (info->featureFlags & FeatureBilingual) && info->wordLanguage != info->ldbLanguage) {
    LdbSelectLanguage(ctx, info->wordLanguage);
  }
  return status;
}

// --- Noting committed text -------------------------------------------------------------

EngineStatus ListNoteWord(LinguisticContext* ctx, const u16* text, u16 length, u8 slot, int mode, u8 source) {
  if (ctx->initSignature != InitSignature) return StatusNotInitialised;
  if (length == 0) return StatusOk;
  LinguisticInfo* info = ctx->info;
  if (length > EntryMaxLength) length = EntryMaxLength;
  // Text that is no single word breaks the context, so the next word is not tied to the words
  // before it.
  if (StrHasSpaceOrUnknown(text, length)) {
    CdbClearContextWords(ctx);
    return StatusCharNotAllowed;
  }
  SelectionEntry entry;
  // Zeroed first, so that every field not set below reads as absent.
  ZeroBytes(&entry, sizeof(entry));
  entry.wholeWord = EntryWholeFromWord;
  entry.wordLength = length;
  CopyUnits16(entry.word, text, length);
  entry.sourceCode = source;
  // Only mode 0 trusts the caller's slot; otherwise it follows the database language, and the 0
  // passed for committed text is ignored.
  entry.languageSlot = mode == 0 ? slot : SlotOfAnswer(info);
  return LearnWordsFromText(ctx, &entry, mode);
}

EngineStatus ListNoteWordApi(LinguisticContext* ctx, const u16* text, u16 length) {
  const EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  if (text == nullptr) return StatusBadParameter;
  if (length == 0 || length > EntryMaxLength) return StatusBadLength;
  // Runs before the learning, which may rewrite the list entries this search reads.
  ListNoteShortcutWords(ctx, text, length);
  return ListNoteWord(ctx, text, length, 0, 1, 0);
}

void ListNoteShortcutWords(LinguisticContext* ctx, const u16* text, u16 length) {
  // Looks for list entries whose substitution equals the text, ignoring case, and reports each one
  // found. `length` must not be 0, or entries without a substitution would match; both callers
  // rule that out.
  LinguisticInfo* info = ctx->info;
  if (info->build.listCount == 0 || info->listRebuildAll) return;
  for (u8 p = 0; p < info->build.listCount; ++p) {
    const SelectionEntry* e = ListEntryAt(info, p);
    if (e->substitutionLength != length) continue;
    bool same = true;
    for (u16 i = 0; i < length && same; ++i) {
      same = CharToLower(e->substitution[i], info->ldbLanguage) == CharToLower(text[i], info->ldbLanguage);
    }
    if (same) {
      SelectionEntry shortcut = *e;  // the ring may rewrite the units it is given
      CdbNoteShortcutWord(ctx, &shortcut);
    }
  }
}

EngineStatus ListNoteText(LinguisticContext* ctx, const u16* text, u16 length) {
  EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  if (text == nullptr) return StatusBadParameter;
  if (length == 0) return StatusBadLength;
  ListNoteShortcutWords(ctx, text, length);
  status = StatusOk;
  u16 wordStart = 0;
  u16 separators = 0;
  // Runs one step past the text so that the end closes the last word like a separator.
  for (u16 i = 0; i <= length; ++i) {
    const bool end = i == length;
    const u8 cls = end ? 0 : CharClassIndex(text[i]);
    const bool separator = end || cls == 0 || cls == 7;
    if (!separator) {
      separators = 0;
      continue;
    }
    if (i > wordStart) {
      const u16 n = static_cast<u16>(i - wordStart);
      // Words before an overlong or refused one stay noted; the rest of the text is dropped.
      if (n > EntryMaxLength) return StatusBadLength;
      status = ListNoteWord(ctx, text + wordStart, n, 0, 1, 0);
      if (status != StatusOk) return status;
    }
    wordStart = static_cast<u16>(i + 1);
    if (end) break;
    ++separators;
    // One separator keeps the context between two words, a second in a row breaks it. The end of
    // the text is not counted.
    if (separators == 2) CdbClearContextWords(ctx);
  }
  return status;
}

EngineStatus WordStripPunctuation(SelectionEntry* w) {
  const u16 length = w->wordLength > EntryMaxLength ? EntryMaxLength : w->wordLength;
  int digits = 0;
  int punct = 0;
  for (u16 i = 0; i < length; ++i) {
    if (CharIsDigit(w->word[i])) ++digits;
    if (CharIsPunct(w->word[i])) ++punct;
  }
  // Strips only words where other units outnumber digits and punctuation together. Two marks
  // around three letters are removed, but around two letters they stay. This also means the word
  // can never become empty.
  if (punct == 0 || digits + punct >= length - digits - punct) return StatusNothingToUndo;
  u16 lead = 0;
  while (lead < length && CharIsPunct(w->word[lead])) ++lead;
  if (lead != 0) {
    for (u16 i = lead; i < length; ++i) w->word[i - lead] = w->word[i];
  }
  u16 n = static_cast<u16>(length - lead);
  while (n > 0 && CharIsPunct(w->word[n - 1])) {
    --n;
    // The completion is the tail of the word, so only units cut from the end shorten it.
    if (w->completionLength > 0) --w->completionLength;
  }
  const bool changed = n != w->wordLength;
  w->wordLength = n;
  return changed ? StatusOk : StatusNothingToUndo;
}

// --- Per-position state ------------------------------------------------------------------

void ListResetPositions(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  build.wordRingIndex = 0;
  ZeroBytes(build.wordRing, sizeof(build.wordRing));
  const u8 n = info->symbolBuffer->symbolCount;
  // With an empty buffer, n - 1 would wrap and be clamped to the last position, clearing all of
  // them.
  if (n != 0) ListClearPositions(ctx, 0, static_cast<u16>(n - 1));
  build.stemResetPending = 0;
}

void ListClearPositions(LinguisticContext* ctx, u16 first, u16 last) {
  ListBuildState& build = ctx->info->build;
  if (last >= SymbMaxSymbols) last = SymbMaxSymbols - 1;
  for (u16 k = first; k <= last; ++k) {
    build.wordRingDelta[k] = WordRingDelta{};
    build.stemSourcePosition[k] = 0;
    build.stemWordLength[k] = 0;
    // An offset of 0xFFFF marks a position without a stored word; 0 is a real place in the pool.
    build.positionWordOffset[k] = 0xFFFF;
    build.positionWordLength[k] = 0;
    build.positionWordCompletion[k] = 0;
  }
  for (u16 k = 0; k <= last; ++k) {
    // Source positions count from 1, so a value above `first` names a cleared position or a later
    // one. A stem must not outlive the position it grew from.
    if (build.stemSourcePosition[k] > first) build.stemSourcePosition[k] = 0;
  }
}

u8 ListHasStemAt(LinguisticContext* ctx, u16 p) {
  const LinguisticInfo* info = ctx->info;
  const u8 n = info->symbolBuffer->symbolCount;
  if (n == 0 || p == 0 || p > SymbMaxSymbols) return 0;
  // p counts from 1. The source must lie before the current input length, so the answer changes
  // while ListBuild shortens the buffer.
  const u8 s = info->build.stemSourcePosition[p - 1];
  return s != 0 && s < n ? 1 : 0;
}

u16 ListStemEndAt(LinguisticContext* ctx, u16 p) {
  if (ListHasStemAt(ctx, p) == 0) return 0;
  const ListBuildState& build = ctx->info->build;
  // Inside the locked prefix each symbol stands for exactly one unit, so the end is the position
  // itself.
  if (p <= build.lockedPrefixLength) return p;
  return build.stemWordLength[p - 1];
}

void ListStorePositionWord(LinguisticContext* ctx, const SelectionEntry* w, u16 n, u16 previous) {
  ListBuildState& build = ctx->info->build;
  if (n == 0 || n > SymbMaxSymbols) return;
  const u16 k = static_cast<u16>(n - 1);
  // Positions up to `previous` belong to an earlier build and keep the word they already have.
  if (n <= previous && build.positionWordOffset[k] != 0xFFFF) return;
  const u16 b = w->wordLength;
  const u16 c = w->completionLength;
  const u16 sl = build.positionWordLength[k];
  const u16 sc = build.positionWordCompletion[k];
  u16 length = 0;
  u16 completion = 0;
  // Nothing usable is remembered, so the new word sets the lengths. For an earlier position it is
  // cut to the units before it: a six-unit word at n = 4 leaves 3 units and no completion.
  if (sl == 0 || sl < sc) {
    length = b;
    completion = c;
    if (n <= previous && b >= n) {
      length = static_cast<u16>(n - 1);
      completion = 0;
    }
  } else if (b < sl) {
    length = b;
    // The remembered typed part, sl - sc, is kept and the completion takes the shortening. With 8
    // units stored, 3 of them completion, a six-unit word gets completion 1 and a four-unit word
    // 0.
    completion = b < sl - sc ? 0 : static_cast<u16>(b - (sl - sc));
  } else {
    // A word at least as long is cut to the remembered length, so a position never grows while its
    // lengths are known.
    length = sl;
    completion = sc;
  }
  if (length == 0 || length > EntryMaxLength) {
    build.positionWordOffset[k] = 0xFFFF;
    build.positionWordLength[k] = 0;
    build.positionWordCompletion[k] = 0;
    return;
  }
  if (completion > length) completion = length;

  // The pool lets words with a common beginning share units. The claim is the half-open range
  // whose content may change; units shared with a neighbour stay outside it.
  u16 offset = 0;
  u16 claimFrom = 0;
  u16 claimTo = length;
  if (n > 1) {
    int j = static_cast<int>(n) - 2;
    while (j > 0 && build.positionWordOffset[j] == 0xFFFF) --j;
    // If an earlier position shares the place with a longer word, that one is used. Text put after
    // the shorter word would run over the longer one's tail.
    for (int i = 0; i < j; ++i) {
      if (build.positionWordOffset[i] == build.positionWordOffset[j] &&
          build.positionWordLength[i] > build.positionWordLength[j]) {
        j = i;
        break;
      }
    }
    if (build.positionWordOffset[j] != 0xFFFF) {
      const u16 oj = build.positionWordOffset[j];
      const u16 lj = build.positionWordLength[j];
      const u16 common = length < lj ? length : lj;
      bool agree = true;
      for (u16 i = 0; i < common && agree; ++i) agree = build.positionWordPool[oj + i] == w->word[i];
      if (!agree) {
        // The words differ, so the new one goes right behind its neighbour.
        offset = static_cast<u16>(oj + lj);
        claimFrom = offset;
        claimTo = static_cast<u16>(offset + length);
      } else if (length > lj) {
        // An extension claims just its tail: a three-unit word at 10 extended to four units claims
        // unit 13 only.
        offset = oj;
        claimFrom = static_cast<u16>(oj + lj);
        claimTo = static_cast<u16>(oj + length);
      } else {
        offset = oj;
        claimFrom = claimTo = 0;
      }
    }
  }
  // The pool is used as a ring: a word that would run past the end starts again at 0 and claims
  // its full length.
  if (offset + length > PositionWordPoolSize) {
    offset = 0;
    claimFrom = 0;
    claimTo = length;
  }
  // Any other word whose text overlaps the units written now loses its place, so
  // that no stored word ever reads back another word's characters.
  if (claimTo > claimFrom) {
    for (u16 i = 0; i < SymbMaxSymbols; ++i) {
      if (i == k || build.positionWordOffset[i] == 0xFFFF) continue;
      const u16 o = build.positionWordOffset[i];
      const u16 e = static_cast<u16>(o + build.positionWordLength[i]);
      // Only the offset is lost. Length and completion stay and still shape the next word stored
      // at that position.
      if (o < claimTo && e > claimFrom) build.positionWordOffset[i] = 0xFFFF;
    }
  }
  build.positionWordOffset[k] = offset;
  build.positionWordLength[k] = static_cast<u8>(length);
  build.positionWordCompletion[k] = static_cast<u8>(completion);
  // Copies shared units too, which is harmless because they were found equal.
  CopyUnits16(build.positionWordPool + offset, w->word, length);
}

// --- Order index ---------------------------------------------------------------------------

void ListRaiseEntry(LinguisticContext* ctx, u8 a, u8 b) {
  LinguisticInfo* info = ctx->info;
  if (b + 1 >= ListMaxCapacity || a > b) return;
  const u8 slot = info->listOrder[b + 1];
  // Runs from the top down so that each slot is read before it is overwritten. With a = 1 and b =
  // 3, order 0 1 2 3 4 becomes 0 4 1 2 3.
  for (int q = b + 1; q > a; --q) info->listOrder[q] = info->listOrder[q - 1];
  info->listOrder[a] = slot;
}

void ListSortByRank(LinguisticInfo* info, int first, int last) {
  while (last > first) {
    // The pivot is held as a slot number, not a list position, so it stays the same entry while
    // positions are swapped.
    const u8 pivot = info->listOrder[(first + last) / 2];
    int i = first;
    int j = last;
    while (i <= j) {
      while (i < last && RankBySlot(info, info->listOrder[i], pivot) > 0) ++i;
      while (j > first && RankBySlot(info, info->listOrder[j], pivot) < 0) --j;
      // Equal indexes swap with themselves but still step apart, which is what ends the loop.
      if (i <= j) {
        const u8 t = info->listOrder[i];
        info->listOrder[i] = info->listOrder[j];
        info->listOrder[j] = t;
        ++i;
        --j;
      }
    }
    // The smaller side recursively, the larger one in the loop: the depth stays small.
    if (j - first < last - i) {
      ListSortByRank(info, first, j);
      first = i;
    } else {
      ListSortByRank(info, i, last);
      last = j;
    }
  }
}

void ListInterleaveLanguages(LinguisticContext* ctx, u16 stemPosition, const SelectionEntry* stem) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  if (build.listPosition == 0 || build.listCount == 0) return;
  u8 s = 0;
  // Picks the leading language: the stem's own slot, or the current word language when there is no
  // stem or it fits both.
  if (stemPosition == 0 || stem->languageSlot == 3) {
    s = (info->featureFlags & FeatureBilingual) && info->wordLanguage != 0 &&
                info->wordLanguage == info->secondaryLanguage
            ? 2
            : 1;
  } else {
    s = stem->languageSlot;
  }
  // Entries from these sources neither count as leading words nor get raised.
  auto special = [](u8 src) { return src == 0 || (src >= SourceDiagnostic && src <= SourceAlternative); };
  int t = info->listDefaultIndex == NoListPosition ? 0 : info->listDefaultIndex;
  int passed = 0;
  // Passes over at most scanLimit1 plain words of the leading language, starting at the default
  // entry, and stops at the first entry of another kind.
  while (t < build.listCount - 1 && passed < info->scanLimit1) {
    const SelectionEntry* e = ListEntryAt(info, t);
    const u8 src = e->sourceCode & SourceCodeMask;
    if (!((e->languageSlot == s || e->languageSlot == 3) && !special(src) && e->nearKeyCount == 0 &&
          e->completionLength == 0)) {
      break;
    }
    ++t;
    ++passed;
  }
  // Swaps the slots: 1 gives 2 and 2 gives 1.
  const u8 o = static_cast<u8>((s % 2) + 1);
  int raised = 0;
  int target = t;
  for (int p = t; p < build.listCount - 1 && raised < info->scanLimit2; ++p) {
    const SelectionEntry* e = ListEntryAt(info, p);
    const u8 src = e->sourceCode & SourceCodeMask;
    if ((e->languageSlot == o || e->languageSlot == 3) && !special(src) && src != SourcePunctuation &&
        src != SourcePunctuationAlt && e->nearKeyCount == 0 && e->completionLength == 0) {
      // With limits 2 and 1, the order A1 A2 A3 B1 X becomes A1 A2 B1 A3 X. The entries shifted
      // down to make room were already examined, so going on with p + 1 misses none.
      if (p > target) ListRaiseEntry(ctx, static_cast<u8>(target), static_cast<u8>(p - 1));
      ++target;
      ++raised;
    }
  }
}

}  // namespace qwo
