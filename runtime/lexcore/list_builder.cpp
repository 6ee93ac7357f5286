/*
 * Builds the candidate list for the symbols entered so far and puts its entries in display order.
 * ListBuild works out from which symbol the standing list is out of date and runs
 * ListBuildAtPosition for the missing prefixes in ascending length, because each step takes its
 * stem from the list of the step before. A step saves that stem, clears the list, inserts
 * candidates from the searches, segment passes and punctuation, then sorts and chooses a default.
 * ListReorderTop makes the last moves. Entries stay in the slots of the selection list while the
 * buffer's order array says which slot each position shows, so positions must go through order.
 */
#include "lexcore/list_builder.h"

#include <algorithm>
#include <cstring>

#include "common/charprops.h"
#include "common/symbuf.h"
#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/ling.h"
#include "lexcore/sources.h"
#include "lexcore/word_ring.h"

namespace rt {
namespace {

constexpr u8 Unknown = 0x3F;  // '?' for a symbol without an exact form
constexpr u16 TypedScore = 65535;

// Break kinds of SymbBufFindLastBreak.
enum BreakKind : u8 { BreakNone = 0, BreakPunctChar = 1, BreakPunctKey = 2, BreakExplicit = 3, BreakLocked = 4 };
// How a segment pass joins the part after the break to the stem.
enum SegmentType : u8 { SegmentWhole = 0, SegmentBeforeBreak = 1, SegmentBreakChar = 2, SegmentLocked = 3 };

// Codes of entries that do not count as ordinary words. The build and ListReorderTop skip them
// when they look for the first real candidate or decide where the default goes.
bool IsTrailingOrTyped(u8 base) { return base == SourceTyped || base == SourceDiagnostic || base == SourceLastSymbol; }

// The modulo keeps the index inside the slot array whatever slot number was stored. The list
// pointer itself must not be null here.
SelectionEntry& SlotAt(LinguisticState* s, u32 slot) { return s->list->slots[slot % ListSlots]; }
// The entry at list position p (the order may have been written by a peer).
SelectionEntry& At(LinguisticState* s, const WordSymbInfo& w, u32 p) {
  // A position past the order array reads slot 0, so neither the position nor the slot number can
  // leave its array.
  return SlotAt(s, p < ListSlots ? w.order[p] : 0);
}

// The correction mode the builder passes on: a stored value above 2 counts as 0.
u8 CorrectionOf(const LinguisticState* s) {
  // Negative values count as 0 as well: -1 and 3 both give 0, while 2 is passed on.
  return s->correctionMode < 0 || s->correctionMode > 2 ? 0 : static_cast<u8>(s->correctionMode);
}

// An entry holding chars[0..n-1] (at most 32).
void SetWord(SelectionEntry* e, const u16* chars, u32 n) {
  // The units after the word are zeroed, so nothing of an earlier, longer word stays behind in the
  // entry.
  n = std::min(n, EntryChars);
  std::copy(chars, chars + n, e->word);
  std::fill(e->word + n, e->word + EntryChars, u16{0});
  e->wordLength = static_cast<u16>(n);
}

// The exact characters of symbols 0..n-1 (at most 32); false when a symbol has none.
bool ExactWord(LinguisticState* s, const WordSymbInfo& w, u32 n, SelectionEntry* e) {
  // When a symbol has no exact form the entry gets an empty word, not a partial one, and its other
  // fields stay as they were. The stem code relies on the false result to fill in question marks
  // instead.
  WordRecord r{};
  const bool ok = SymbBufCopyExactWord(&w, &r, 0, n, &s->local) == StatusOk;
  SetWord(e, r.chars, ok ? std::min<u32>(r.length, ExactWordChars) : 0);
  return ok;
}

// One character of a symbol: its first group's upper form when shifted.
u16 FirstChar(const SymbolEntry& sym) { return sym.caseFlag != 0 ? sym.groups[0].upper[0] : sym.groups[0].lower[0]; }

u32 Length(const SelectionEntry& e) { return WordLengthOf(e); }
// Lengths are compared first, so the n units read lie inside the entry's word. The comparison is
// unit by unit, so upper and lower case differ.
bool SameWord(const SelectionEntry& a, const u16* chars, u32 n) {
  return Length(a) == n && std::equal(chars, chars + n, a.word);
}

// Moves list position j to k (k < j); the positions between move down one.
void MoveTo(WordSymbInfo* w, u32 j, u32 k) {
  // Only slot numbers move; the entries stay where they are. With order 4 7 2 9, j = 3 and k = 1
  // the result is 4 9 7 2.
  const u8 slot = w->order[j];
  for (u32 q = j; q > k; --q) w->order[q] = w->order[q - 1];
  w->order[k] = slot;
}

// The stem as the segment search sees it: the stem cache's fields.
SelectionEntry FromCache(const StemCache& c) {
  // The cache does not hold the exact flag, so it is derived: 1 when no part of the word is a
  // completion. The word must be set before the completion is clamped, as the clamp reads its
  // length.
  SelectionEntry e{};
  e.sourceCode = c.sourceCode;
  SetWord(&e, c.chars, c.length);
  e.completionLength = std::min<u16>(c.completion, e.wordLength);
  e.exactLength = e.completionLength == 0 ? 1 : 0;
  return e;
}

void ToCache(StemCache* c, const SelectionEntry& e, u32 symbols) {
  *c = StemCache{};
  c->sourceCode = e.sourceCode;
  c->length = static_cast<u16>(Length(e));
  c->completion = std::min<u16>(e.completionLength, c->length);
  std::copy(e.word, e.word + c->length, c->chars);
  // The tag that lets a later build for the same number of symbols recognise this stem as its own.
  c->symbolCount = static_cast<u16>(symbols);
}

// A segment word may be recorded from an exact entry that is neither a
// punctuation or diagnostic entry nor a segment-pass candidate.
bool Recordable(const SelectionEntry& e) {
  const u8 code = e.sourceCode & SourceBits;
  return e.exactLength != 0 && code != 42 && code != 43 && !(code >= 21 && code <= 29) && code != SourceDiagnostic &&
         code != SourceLastSymbol;
}

// Takes the lower form even when the symbol is shifted, unlike FirstChar.
u16 LastCharOf(const SymbolEntry& sym) { return sym.groups[0].lower[0]; }

}  // namespace

// Empties the list and the counters of one build. The stem cache, the segment ring and
// listSymbolCount are left alone, because ListBuildAtPosition still needs them after its own
// reset.
void ListReset(LinguisticState* s, WordSymbInfo* w) {
  if (s->list != nullptr) std::memset(s->list->slots, 0, ListCapacityOf(*w) * sizeof(SelectionEntry));
  w->builtSymbolCount = 0;
  w->buildCount = 0;
  w->correctionCount = 0;
  w->entryCount = 0;
  w->listFlags = 0;
  w->allExplicit = 0;
  w->plainInserted = 0;
  // Address slots hold 0 in the shared block; the worst entries are found by
  // scanning the slots whenever they are needed.
  w->worstEntry = 0;
  w->worstCorrection = 0;
  std::memset(w->worstCompletion, 0, sizeof w->worstCompletion);
  std::memset(w->completionCount, 0, sizeof w->completionCount);
  w->self = 0;
  w->state = 0;
  w->entries = 0;
  w->defaultIndex = NoListPosition;
  s->symbols = w;
  // Position i shows slot i until the sort rearranges the order.
  for (u32 i = 0; i < ListSlots; ++i) w->order[i] = static_cast<u8>(i);
  std::memset(&w->stemEntry, 0, sizeof w->stemEntry);
}

// Hands out a pointer into the list, not a copy, so the entry is overwritten by the next build.
// The list must match the input: the call fails while the symbols are marked as changed or when
// their count differs from the one last built.
EngineStatus ListGetEntry(LinguisticState* s, WordSymbInfo* w, SelectionEntryPublic** out, u8 position) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (out == nullptr || w == nullptr) return StatusBadParameter;
  if (w->initSignature != InitSignature) return StatusNotInitialised;
  *out = nullptr;
  // From here on a failing call leaves a null pointer in the output; the checks above return
  // without touching it.
  if (w->changed != 0) return StatusSymbolBufferLocked;
  if (w->builtSymbolCount != w->symbolCount) return StatusNotDone;
  u32 slot = 0;
  // The position is translated to a slot through the order. The public view starts
  // PublicEntryOffset bytes inside the entry, which is why the address is shifted below.
  if (position >= EntryCountOf(*w) || !ListSlotOf(*w, position, &slot) || s->list == nullptr) return StatusBadLength;
  *out = reinterpret_cast<SelectionEntryPublic*>(reinterpret_cast<u8*>(&s->list->slots[slot]) + PublicEntryOffset);
  return StatusOk;
}

// Brings the list up to date with as few builds as it can. With 3 symbols built, 5 present and
// none changed, it builds for 4 and then for 5. After a deletion no prefix is missing, and just
// the final build runs.
EngineStatus ListBuild(LinguisticState* s, WordSymbInfo* w, u8* entryCount, u8* defaultIndex) {
  if (s == nullptr || w == nullptr || entryCount == nullptr || defaultIndex == nullptr) return StatusBadParameter;
  if (s->initSignature != InitSignature || w->initSignature != InitSignature) return StatusNotInitialised;
  if (s->list == nullptr) return StatusBadParameter;
  const u32 n = w->symbolCount;
  u32 built = w->listSymbolCount;
  // The loops below index the symbol array up to n, so a longer input is turned away before the
  // first of them.
  if (n > MaxSymbols) {
    ListReset(s, w);
    *entryCount = 0;
    *defaultIndex = NoListPosition;
    return StatusNotDone;
  }

  // ListGetEntry refuses to read while this flag is set.
  w->changed = 0;
  // A list made for another language is useless from the first symbol on, so all symbols are
  // marked as changed. Clearing changed2 keeps the loop further down from cancelling these marks.
  if (w->listLanguage != s->language) {
    for (u32 i = 0; i < n; ++i) {
      w->symbols[i].changed = 1;
      w->symbols[i].changed2 = 0;
    }
    w->listLanguage = s->language;
  }
  // Symbols taken over from a list word up to the first locked one are not new input.
  u32 firstLocked = 0;
  // The position is counted from 1, with 0 for none. A locked symbol at index 2 gives 3, so
  // symbols 0 to 2 with changed2 set lose their changed mark and later ones keep it.
  for (u32 i = 0; i < n && firstLocked == 0; ++i)
    if (w->symbols[i].locked != 0) firstLocked = i + 1;
  for (u32 i = 0; i < n; ++i) {
    SymbolEntry& sym = w->symbols[i];
    if (sym.changed2 == 0) continue;
    sym.changed2 = 0;
    if (i < firstLocked) sym.changed = 0;
  }

  // A build for k symbols: the builds below read the symbol count.
  auto buildAt = [&](u32 k) {
    // ListBuildAtPosition takes the length from the buffer, so the count is shortened for the call
    // and must be put back afterwards.
    const u8 saved = w->symbolCount;
    w->symbolCount = static_cast<u8>(k);
    const EngineStatus st = ListBuildAtPosition(s, w, entryCount);
    w->symbolCount = saved;
    return st;
  };

  u32 f = n;
  for (u32 i = 0; i < n && f == n; ++i)
    if (w->symbols[i].changed != 0) f = i;
  // A change at or beyond the built length needs no step back, since those symbols are built below
  // anyway. With 4 built, 5 present and symbol 2 changed, the list is rebuilt for 2 symbols, then
  // for 3, 4 and 5.
  if (f < n && f < built) {
    if (f == 0) {
      w->listSymbolCount = 0;
      w->resetSegments = 1;
      built = 0;
    } else {
      // Puts the list back to the last unchanged prefix. Without it the next build would take its
      // stem from a list that still reflects the old symbols.
      buildAt(f);
      built = f;
      w->listSymbolCount = static_cast<u8>(f);
    }
  }

  // Every shorter prefix not built yet; a prefix without candidates ends the build.
  for (u32 k = built + 1; k < n; ++k) {
    const EngineStatus st = buildAt(k);
    // Updated after each step, so that the next build sees itself as one symbol longer than the
    // list and refreshes its stem cache and positions.
    w->listSymbolCount = static_cast<u8>(k);
    // An empty list offers no default entry to serve as the next stem, so longer prefixes are not
    // tried.
    if (st != StatusOk || w->entryCount == 0) {
      w->defaultIndex = NoListPosition;
      *defaultIndex = NoListPosition;
      return st != StatusOk ? st : StatusNoMoreEntries;
    }
  }

  const EngineStatus st = ListBuildAtPosition(s, w, entryCount);
  w->listSymbolCount = static_cast<u8>(n);
  // Worked out after the build because ListReset clears listFlags during it.
  const bool typedList = n > 0 && ((s->flags & FlagTypedWord) != 0 || w->symbols[n - 1].kind == KindMultitap);
  w->listFlags = typedList ? (w->listFlags | 0x1u) : (w->listFlags & ~0x1u);
  *defaultIndex = w->defaultIndex;
  return w->entryCount == 0 ? StatusNoMoreEntries : st;
}

// Builds the list for exactly symbolCount symbols. The stem S and the segment word to record are
// read from the standing list, so both must be taken before the main ListReset. After it come the
// typed sequence, the searches, the segment passes and the single characters, and at last the
// ranking, which expects the insertions to be finished.
EngineStatus ListBuildAtPosition(LinguisticState* s, WordSymbInfo* w, u8* entryCount) {
  const u32 n = w->symbolCount;
  const u32 built = w->listSymbolCount;
  const bool lastMultitap = n > 0 && n <= MaxSymbols && w->symbols[n - 1].kind == KindMultitap;
  const bool typedMode = (s->flags & FlagTypedWord) != 0 || lastMultitap;
  const u8 correction = CorrectionOf(s);
  *entryCount = 0;
  w->insertCount = 0;

  // With prediction on, an empty input goes on and is searched with zero symbols.
  if (n == 0 && (s->flags & FlagPrediction) == 0) {
    ListReset(s, w);
    return StatusOk;
  }
  if (n > MaxSymbols) {
    ListReset(s, w);
    return StatusNotDone;
  }
  if (built == 0) ListReset(s, w);
  // Remembers whether the input shrank: 5 built and 4 present gives 1, 3 built and 4 present gives
  // 0. A rebuild of the same length keeps the earlier answer, which ListReorderTop reads at its
  // end.
  if (n == 0)
    w->symbolsRemoved = 0;
  else if (built != n)
    w->symbolsRemoved = built > n ? 1 : 0;
  w->compareMode = lastMultitap ? 1u : static_cast<u32>(s->listDefaultMode);
  // The last symbol is covered by this build. If the mark stayed, the next ListBuild would step
  // back to it for no reason.
  if (n > 0) w->symbols[n - 1].changed = 0;

  // The stem candidate S: what the input before the last symbol stands for.
  SelectionEntry S{};
  bool haveStem = false;
  // The first symbol of a fresh list has nothing before it, and the empty word counts as a valid
  // stem.
  if (n == 1 && w->builtSymbolCount == 0) {
    haveStem = true;
  } else if (n == 0 || w->builtSymbolCount == 0) {
    haveStem = false;
  } else if (n > 1 && w->symbols[n - 2].locked != 0) {
    // A locked symbol before the last one settles the word: the stem is the exact characters of
    // all symbols but the last. It is cached at once, because the general caching further down
    // runs only when the input grows.
    for (u32 i = 0; i + 1 < n; ++i) S.word[i] = w->symbols[i].exactChar;
    S.wordLength = static_cast<u16>(n - 1);
    S.exactLength = 1;
    ToCache(&w->stemCache, S, n);
    haveStem = true;
  } else if (built >= n && w->stemCache.symbolCount == n) {
    // The standing list is for this length or a longer one, so its default entry already covers
    // the last symbol and cannot be the stem. The cached stem is used instead, provided its tag
    // equals n.
    S = FromCache(w->stemCache);
    haveStem = true;
  } else {
    const u32 d = w->defaultIndex;
    // The list's default entry is the stem when it sits at position 0 or 1, lies inside the list
    // and is no diagnostic text. Otherwise the stem falls back to the exact characters typed.
    if (EntryCountOf(*w) > 0 && (d == 0 || d == 1) && d < EntryCountOf(*w) &&
        (At(s, *w, d).sourceCode & SourceBits) != SourceDiagnostic) {
      S = At(s, *w, d);
    } else {
      // The word is read for n symbols and then cut to n - 1, as the last symbol is not part of
      // the stem. If a symbol has no exact form, 4 symbols give a stem of three question marks.
      if (!ExactWord(s, *w, n, &S)) std::fill(S.word, S.word + EntryChars, u16{Unknown});
      S.wordLength = static_cast<u16>(n - 1);
      std::fill(S.word + n - 1, S.word + EntryChars, u16{0});
      S.completionLength = 0;
      S.exactLength = 1;
    }
    const u32 m = ListPrefixLength(*w);
    // The recorded prefix overrules the start of the stem. A 3-unit prefix replaces the first 3
    // units of a 5-unit stem and leaves its length at 5; a prefix longer than the stem becomes the
    // whole stem and an exact word.
    if (m > 0) {
      std::copy(w->prefixChars, w->prefixChars + m, S.word);
      if (m > Length(S)) {
        S.wordLength = static_cast<u16>(m);
        S.completionLength = 0;
        S.exactLength = 1;
      }
    }
    haveStem = true;
  }

  ListRollBackSegments(w);
  // Growing input stores the stem under the tag n, so that a later build for n symbols, after a
  // deletion for instance, can take it back.
  if (built < n) ToCache(&w->stemCache, S, n);
  if (n > built) ListResetPositions(w, built, n - 1);

  // A break just before the last symbol, or the last symbol itself: the word
  // before it becomes a segment word.
  if (haveStem && n > built) {
    u16 count = 0;
    u8 kind = BreakNone;
    // The first scan looks at the last two symbols only; the second, from 0, turns the hit into an
    // absolute position. With 6 symbols and a break at index 4 the second count is 5, lastBreak is
    // 4 and 4 + 2 == 6 means the break stands just before the last symbol. A break at index 5
    // takes the other branch.
    SymbBufFindLastBreak(w, static_cast<u16>(n >= 2 ? n - 2 : 0), &count, &kind);
    if (count != 0) {
      SymbBufFindLastBreak(w, 0, &count, &kind);
      const u32 lastBreak = count - 1u;
      if (lastBreak + 2 == n) {
        const SelectionEntry* record = Recordable(S) ? &S : nullptr;
        // The stem cannot serve, so the first recordable entry of the old list is taken instead.
        // When a typed or trailing entry is on top, the search starts at the default position.
        // This depends on the list not having been reset yet.
        if (record == nullptr) {
          const u32 entries = EntryCountOf(*w);
          u32 from = 0;
          if (entries > 0 && IsTrailingOrTyped(At(s, *w, 0).sourceCode & SourceBits)) from = w->defaultIndex;
          for (u32 p = from; p < entries && record == nullptr; ++p)
            if (Recordable(At(s, *w, p))) record = &At(s, *w, p);
        }
        if (record != nullptr) {
          const SelectionEntry copy = *record;
          ListRingRecord(w, copy, n - 1);
        }
      } else if (lastBreak + 1 == n) {
        ListRingRecord(w, S, n - 1);
      }
    }
  }

  // Diagnostic texts are held to the candidate length too.
  w->maxCandidateLength = EntryChars;
  // The entries of the previous list are gone after this call; S and the stem cache are copies and
  // survive.
  ListReset(s, w);
  // The diagnostics take three entries, hence the capacity test.
  if (SymbBufIsVersionSequence(w) && ListCapacityOf(*w) >= 3) ListAddDiagnostics(s, w);

  u32 lastLocked = 0;
  bool allExplicit = true;
  for (u32 i = 0; i < n; ++i) {
    // Counted from 1, so 0 means no locked symbol and a value of n means the last one is locked.
    if (w->symbols[i].locked != 0) lastLocked = i + 1;
    if (w->symbols[i].explicitFlag != 1) allExplicit = false;
  }
  w->allExplicit = allExplicit ? 1 : 0;
  w->builtSymbolCount = static_cast<u8>(n);
  const u32 u = ListSegmentStart(*w);

  // The typed sequence itself.
  if (n > 0 && (typedMode || !haveStem)) {
    // The exact typed characters, given the highest score and the typed rank. They enter the list
    // only in typed mode; otherwise they just stand in for S when no stem was found.
    SelectionEntry T{};
    ExactWord(s, *w, n, &T);
    T.frequency = 1;
    T.exactLength = 1;
    T.sourceCode = RankTyped;
    T.score = TypedScore;
    T.keyProbability = TypedScore;
    if (typedMode) {
      w->maxCandidateLength = EntryChars;
      ListInsertCandidate(s, &T, PassMain);
    }
    if (!haveStem) S = T;
  }

  if (n > 0 && n > built) {
    const u32 p = n - 1;
    const i32 length = static_cast<i32>(Length(S));
    w->prefixOffset[p] = 0;
    // The difference between the stem's typed part and the symbol count, so n + stemTyped gives
    // back the stem's length without its completion. For 4 symbols and a 5-unit stem with a 2-unit
    // completion, stemTyped is -1 and stemSpan is 1.
    w->stemTyped[p] = static_cast<i8>(length - static_cast<i32>(n) - static_cast<i32>(S.completionLength));
    w->stemSpan[p] = static_cast<i8>(length - static_cast<i32>(n));
    // Two counts in one byte: errors, capped at 15, in the high half and alternative keys in the
    // low half. 2 errors and 3 alternative keys give 35.
    w->stemErrors[p] = static_cast<u8>(std::min<u32>(S.errorCount, 15) * 16 + (S.altKeyCount & 15));
  }
  if (n > 0 && n < built && w->segmentRing[w->ringIndex % RingSlots].used == 0) ListRingRecord(w, S, n);

  // The searches below cover only the symbols from u on; the recorded prefix goes into stemEntry
  // to supply the characters before them.
  if (u > 0) {
    const u32 m = ListPrefixLength(*w);
    w->stemEntry = SelectionEntry{};
    if (m > 0) {
      SetWord(&w->stemEntry, w->prefixChars, m);
      w->stemEntry.sourceCode = SourceRing;
    }
  }

  // The main search over the symbols after the last recorded prefix.
  if (!(u > 0 && allExplicit)) {
    const u32 L = n - u;
    const bool completions = (s->flags & FlagCompletion) != 0 && L >= s->completionMinLength;
    // Without completions a candidate may be no longer than the symbols searched. For 5 symbols
    // with 2 in the prefix, L is 3, and a completion minimum of 4 sets the limit to 3. With
    // nothing to match, L = 0, the full entry length is allowed.
    w->maxCandidateLength = static_cast<u16>(L > 0 && !completions ? L : EntryChars);
    u8 added = 0;
    ListAddSupplementaryCandidates(s, static_cast<u16>(u), static_cast<u16>(L), &added, PassMain, SourcesStores,
                                   correction);
    ListGatherLdbCandidates(s, static_cast<u16>(u), static_cast<u16>(L), &added, PassMain, correction);
    ListAddSupplementaryCandidates(s, static_cast<u16>(u), static_cast<u16>(L), &added, PassMain, SourcesPairs,
                                   correction);
  }

  i32 held = BuildCountOf(*w);
  // The typed sequence takes up one entry, so it is left out of the count. Zero then means that
  // nothing else has been put in the list.
  if (n > 0 && (s->flags & FlagTypedWord) != 0 && held > 0) --held;

  // The part after the last break, with the part before it as the stem.
  bool punctList = false, singlePunct = false;
  if (n > 0) {
    u16 K = 0;
    u8 H = BreakNone;
    // K counts from u and is 1 for the first symbol after the prefix. It equals rest exactly when
    // the break is the last symbol; such a break with punctuation is answered by the punctuation
    // entries below, not by a segment pass.
    SymbBufFindLastBreak(w, static_cast<u16>(u), &K, &H);
    const u32 rest = n - u;
    const SymbolEntry& last = w->symbols[n - 1];
    if (K == rest && K > 0) {
      if (H == BreakPunctKey)
        punctList = true;
      else if (H == BreakPunctChar)
        singlePunct = true;
      else if ((H == BreakExplicit || H == BreakLocked) && last.explicitFlag == 1 && CharIsPunct(LastCharOf(last)))
        singlePunct = true;
    }
    if (H != BreakNone && !punctList && !singlePunct) {
      bool tryNext = true;
      const bool inside = K > 1 && K < rest;
      // Fixes the split as a prefix only if the list held nothing before the pass. That is why
      // held is refreshed after this call and not ahead of it.
      auto recorded = [&](u32 p) {
        if (held == 0 && w->plainInserted == 0 && w->stemEntry.wordLength != 0) ListRecordPrefix(w, p, w->stemEntry);
      };
      if (inside || H == BreakLocked) {
        if (ListBuildSegment(s, w, static_cast<u16>(u), K, H, S, H == BreakLocked ? SegmentLocked : SegmentWhole, 0,
                             typedMode, correction)) {
          recorded(u + K);
          tryNext = false;
          held = BuildCountOf(*w);
        }
      }
      if (tryNext && H != BreakLocked && inside) {
        // Here the break symbol opens the second part, so the prefix ends one symbol earlier, at u
        // + K - 1. If held and plainInserted are both 0, tryNext stays set and the pass with the
        // break's character runs too.
        if (ListBuildSegment(s, w, static_cast<u16>(u), K, H, S, SegmentBeforeBreak, 0, typedMode, correction)) {
          if (held == 0 && w->plainInserted == 0) {
            if (w->stemEntry.wordLength != 0) ListRecordPrefix(w, u + K - 1, w->stemEntry);
          } else {
            tryNext = false;
          }
          held = BuildCountOf(*w);
        }
      }
      const SymbolEntry& B = w->symbols[u + K - 1];
      const bool breakChar = B.explicitFlag == 1 || B.charClass == 6 ||
                             (B.charClass == 2 && B.groupCount == 1 && B.groups[0].count == 1);
      if (tryNext && H != BreakLocked && breakChar) {
        u16 value = 0;
        // lastLocked counts from 1 and the break is symbol u + K in that count, so the test is
        // true when the break or a later symbol is locked. The character is then already settled
        // and is taken as it is.
        if (lastLocked >= u + K)
          value = B.exactChar;
        else if (B.charClass == 6)
          value = LingDefaultPunctuation(s);
        else
          value = FirstChar(B);
        if (ListBuildSegment(s, w, static_cast<u16>(u), K, H, S, SegmentBreakChar, value, typedMode, correction)) {
          recorded(u + K);
          held = BuildCountOf(*w);
        }
      }
    }
  }

  // A punctuation key or character last: the language's punctuation after the stem.
  if ((punctList || singlePunct) && haveStem) {
    if (n - u > 1) {
      // Gives the length of the stem without its completion, as stored in stemTyped. The clamp
      // keeps it within the word, and the completion is dropped because punctuation follows what
      // was typed.
      const i32 typed = static_cast<i32>(n) + w->stemTyped[n - 1];
      w->stemEntry = S;
      w->stemEntry.wordLength = static_cast<u16>(std::clamp<i32>(typed, 0, static_cast<i32>(Length(S))));
      w->stemEntry.completionLength = 0;
      if (held == 0 && w->stemEntry.wordLength != 0) ListRecordPrefix(w, n - 1, w->stemEntry);
    }
    w->maxCandidateLength = EntryChars;
    const int count = punctList ? LingPunctuationCount(s) : 1;
    for (int i = 0; i < count; ++i) {
      SelectionEntry e{};
      e.keyProbability = 1;
      // Falling values keep the language's own order: 65534, 64534, 63534 and so on.
      e.frequency = static_cast<u16>(65534 - 1000 * i);
      e.score = e.frequency;
      e.sourceCode = SourcePunctuation;
      e.exactLength = 1;
      e.word[0] = punctList ? LingPunctuationAt(s, static_cast<u32>(i)) : LastCharOf(w->symbols[n - 1]);
      e.wordLength = 1;
      ListInsertCandidate(s, &e, PassSingle);
    }
  }

  // An explicit last character on its own after the stem.
  if (!typedMode && n > 0 && w->symbols[n - 1].explicitFlag == 1 && ListMakeStem(*w, n, &w->stemEntry, S)) {
    // ListMakeStem in the condition has already written stemEntry, to which this single character
    // belongs.
    w->maxCandidateLength = EntryChars;
    SelectionEntry e{};
    e.sourceCode = SourceLastSymbol;
    e.exactLength = 1;
    e.word[0] = FirstChar(w->symbols[n - 1]);
    e.wordLength = 1;
    ListInsertCandidate(s, &e, PassMain);
  }

  // Each alternative of the last key after the stem.
  const SymbolEntry& last = w->symbols[n > 0 ? n - 1 : 0];
  // For an empty input the reference above points at symbol 0 merely to be valid; the test n > 1
  // keeps it from being used.
  if ((s->flags & FlagKeyAlternatives) != 0 && n > 1 && lastLocked != n && last.kind != KindMultitap &&
      ListMakeStem(*w, n, &w->stemEntry, S)) {
    w->maxCandidateLength = EntryChars;
    const bool allGroups =
        last.kind == KindAmbiguousKey || last.kind == KindMultitap || last.kind == KindAlternatives;
    // Other key kinds offer the characters of their first group only.
    const u32 groups = allGroups ? GroupCountOf(last) : std::min<u32>(GroupCountOf(last), 1);
    u32 accepted = 0;
    const u32 capacity = ListCapacityOf(*w);
    for (u32 g = 0; g < groups; ++g) {
      const SymbolGroup& group = last.groups[g];
      for (u32 k = 0; k < CharCountOf(group); ++k) {
        const u16 c = group.lower[k];
        if (!LdbIsKnownChar(s, c)) continue;
        // At most 16 characters are inserted, and the limit also falls with the list's capacity: a
        // capacity of 10 admits 7, since 6 + 3 is below 10 and 7 + 3 is not. Characters unknown to
        // the language were skipped before and do not count.
        if (accepted < 16 && accepted + 3 < capacity) {
          SelectionEntry e{};
          e.keyProbability = 1;
          // Lower character codes get higher values, 65438 for 'a' and 65437 for 'b'. Digits keep
          // this frequency but score 0.
          e.frequency = static_cast<u16>(65535 - c);
          e.score = CharIsDigit(c) ? 0 : e.frequency;
          e.sourceCode = SourceLastSymbol;
          e.exactLength = 1;
          e.word[0] = last.caseFlag != 0 ? CharToUpper(c) : c;
          e.wordLength = 1;
          ListInsertCandidate(s, &e, PassSingle);
        }
        ++accepted;
      }
    }
  }

  if (BuildCountOf(*w) == 0 && !punctList && !singlePunct) {
    w->entryCount = 0;
    return StatusOk;
  }

  // Typed-word mode: the best entry that agrees with the keys exactly.
  const u32 count = BuildCountOf(*w);
  SelectionList& list = *s->list;
  int typed = -1, best = -1;
  bool typedFirst = false;
  if ((s->flags & FlagTypedWord) != 0) {
    for (u32 i = 0; i < count && typed < 0; ++i)
      if ((list.slots[i].sourceCode & RankTyped) != 0) typed = static_cast<int>(i);
    bool fits[ListSlots] = {};
    for (u32 i = 0; i < count; ++i) {
      if (static_cast<int>(i) == typed) continue;
      fits[i] = CandidateFitsKeys(s, list.slots[i]) != 0;
      // A nonzero result of ListCompareEntries means that the first argument ranks before the
      // second, so best ends as the top-ranked fitting entry.
      if (fits[i] && (best < 0 || ListCompareEntries(s, list.slots[i], list.slots[best]) != 0))
        best = static_cast<int>(i);
    }
    bool someFail = false;
    for (u32 i = 0; i < count; ++i)
      if (static_cast<int>(i) != typed && static_cast<int>(i) != best && !fits[i]) someFail = true;
    if (typed >= 0 && best >= 0) {
      const u8 base = BaseCode(list.slots[typed].sourceCode);
      if (base >= 1 && base <= 19) {
        // The comparison uses a copy without the typed rank, to learn whether the typed word would
        // come first on the strength of its source alone. The entry in the list keeps its rank.
        SelectionEntry plain = list.slots[typed];
        plain.sourceCode = static_cast<u8>(plain.sourceCode & ~RankTyped);
        typedFirst = ListCompareEntries(s, plain, list.slots[best]) != 0;
      }
    }
    // Marked only if another entry fails to fit the keys. The mark is set after the comparison
    // above, which thus sees the entry without it.
    if (best >= 0 && someFail) list.slots[best].sourceCode |= RankBest;
  }

  // Pairs that did not fit exactly and unconfirmed reorder words are demoted.
  for (u32 i = 0; i < count; ++i)
    if (list.slots[i].confirmLevel <= 1) list.slots[i].sourceCode = SourceDemoted;

  // A stable exchange sort of the order.
  for (u32 k = count > 1 ? count - 1 : 0; k-- > 0;) {
    // Swaps neighbours only when the later one ranks first, so equal entries keep their order.
    // Only slot numbers move, which keeps the slot indexes in typed and best valid afterwards.
    for (u32 j = 0; j <= k; ++j) {
      if (ListCompareEntries(s, SlotAt(s, w->order[j + 1]), SlotAt(s, w->order[j])) != 0)
        std::swap(w->order[j], w->order[j + 1]);
    }
  }

  // In typed-word mode the second entry is the default unless one of the tests below keeps it on
  // the first: the second is no ordinary word, no entry fits the keys, or the typed word wins by
  // its own source. A typed word made of digits only is exempt from two of these tests.
  bool defaultSecond = n > 0 && count >= 2 && !lastMultitap && (s->flags & FlagTypedWord) != 0;
  if (defaultSecond) {
    const u8 second = BaseCode(At(s, *w, 1).sourceCode);
    const bool haveTyped = typed >= 0;
    const SelectionEntry* T = haveTyped ? &list.slots[typed] : nullptr;
    const u8 typedBase = haveTyped ? BaseCode(T->sourceCode) : 0;
    const bool typedDigits = haveTyped && StrIsAllDigits(T->word, Length(*T));
    if (IsTrailingOrTyped(second) && haveTyped && !typedDigits) defaultSecond = false;
    if (best < 0 && haveTyped && typedBase >= 1 && typedBase <= 19) defaultSecond = false;
    if (haveTyped && typedBase != 0 && (IsTrailingOrTyped(second) || second >= 20)) defaultSecond = false;
    if (typedFirst && !typedDigits) defaultSecond = false;
  }
  w->defaultIndex = defaultSecond ? 1 : 0;

  ListReorderTop(s, w);
  // Read after ListReorderTop, which can remove entries and lower the count.
  w->entryCount = static_cast<u8>(BuildCountOf(*w));
  *entryCount = w->entryCount;
  return StatusOk;
}

// Splits the symbols from start on at the break, turns the first part into a stem and searches the
// second part behind it. The stem is left in w->stemEntry, which the caller may record as a
// prefix; it can be overwritten even when the result is false.
bool ListBuildSegment(LinguisticState* s, WordSymbInfo* w, u16 start, u16 K, u8 breakKind, const SelectionEntry& S,
                      u8 passType, u16 value, bool typedMode, u8 correction) {
  const u32 n = SymbolCountOf(*w);
  if (n == 0 || K == 0 || start + K > n) return false;
  // g symbols go to the stem and h symbols from next on are searched. For start 0, 7 symbols and K
  // = 3 this is g 3, h 4, next 3. The pass before the break has g 2, h 5, next 2, and the pass
  // with the break's character has g 2, h 4, next 3, with value standing for the break.
  u32 g = K, h = n - start - K, next = start + K;
  if (passType == SegmentBeforeBreak) {
    g = K - 1u;
    h = n - start - K + 1u;
    next = start + K - 1u;
  } else if (passType == SegmentBreakChar) {
    g = K - 1u;
  }

  SelectionEntry stem{};
  if (g > 0) {
    if (breakKind == BreakLocked) {
      for (u32 i = 0; i < g && i < EntryChars; ++i) stem.word[i] = w->symbols[start + i].exactChar;
      stem.wordLength = static_cast<u16>(std::min(g, EntryChars));
      stem.sourceCode = SourceRing;
    } else if (!ListRingEntry(*w, start, g, passType == SegmentBeforeBreak || passType == SegmentBreakChar, &stem)) {
      // With no recorded word for the first part, only these two passes in typed mode may go on,
      // using a stem made up from the input.
      if ((passType != SegmentBeforeBreak && passType != SegmentBreakChar) || !typedMode) return false;
      stem = SelectionEntry{};
      stem.sourceCode = SourceRing;
      if (g == 1 && w->symbols[start].charClass == 6) {
        stem.word[0] = LingDefaultPunctuation(s);
        stem.wordLength = 1;
      } else {
        const u32 m = ListPrefixLength(*w);
        // The part is cut out of S behind the recorded prefix, so S must reach that far: a prefix
        // of 3 and g = 4 need 7 units and take units 3 to 6.
        if (Length(S) < m + g) return false;
        SetWord(&stem, S.word + m, g);
      }
    }
  }
  w->stemEntry = stem;

  if (h > 0) {
    // The break's character is appended before the earlier prefix is put in front, so it ends up
    // between the first part and the words found for the second.
    if (passType == SegmentBreakChar && w->stemEntry.wordLength < EntryChars)
      w->stemEntry.word[w->stemEntry.wordLength++] = value;
    if (start > 0 && ListPrependStem(&w->stemEntry, S, static_cast<u16>(ListPrefixLength(*w))) == 0) return false;
    const bool completions = (s->flags & FlagCompletion) != 0 && h >= s->completionMinLength;
    w->maxCandidateLength = static_cast<u16>(completions ? EntryChars : h);
    const u8 pass = passType == SegmentLocked ? PassSegment2 : PassSegment1;
    u8 stores = 0, words = 0, pairs = 0;
    ListAddSupplementaryCandidates(s, static_cast<u16>(next), static_cast<u16>(h), &stores, pass, SourcesStores,
                                   correction);
    ListGatherLdbCandidates(s, static_cast<u16>(next), static_cast<u16>(h), &words, pass, correction);
    ListAddSupplementaryCandidates(s, static_cast<u16>(next), static_cast<u16>(h), &pairs, pass, SourcesPairs,
                                   correction);
    return stores != 0 || words != 0 || pairs != 0;
  }

  // Nothing after the break: the stem (with the break's character) as a word of its own.
  if (passType == SegmentBreakChar) {
    if (w->stemEntry.wordLength >= EntryChars) return false;
    // The break is the last symbol, so the first part plus its character is the whole text.
    w->stemEntry.word[w->stemEntry.wordLength++] = value;
  } else if (passType != SegmentLocked || typedMode) {
    return false;
  }
  w->maxCandidateLength = EntryChars;
  // The entry's own word is empty because the text is already in stemEntry.
  SelectionEntry e{};
  e.sourceCode = SourceLdb;
  e.exactLength = 1;
  ListInsertCandidate(s, &e, passType == SegmentBreakChar ? PassSegment1 : PassSegment2);
  return true;
}

// Adjusts the sorted list in four steps that build on each other. It expects defaultIndex to be
// set already and may change it, and it may shrink buildCount. Positions are resolved through the
// order at each use, so after a move the same position names another entry.
void ListReorderTop(LinguisticState* s, WordSymbInfo* w) {
  const u32 n = SymbolCountOf(*w);
  if (n == 0) return;
  u32 count = BuildCountOf(*w);
  auto E = [&](u32 p) -> SelectionEntry& { return At(s, *w, p); };
  auto base = [&](u32 p) { return BaseCode(E(p).sourceCode); };
  auto weak = [](u8 b) { return b == 5 || b == 6 || b == 8; };

  // 1. Within the first run of same-length dictionary entries, the two top
  // places go to entries of the stronger sources and without corrections.
  u32 i = 0;
  while (i < count && ((E(i).sourceCode & RankTyped) != 0 || IsTrailingOrTyped(base(i)))) ++i;
  if (i < count) {
    u32 end = i;
    while (end + 1 < count && E(end + 1).exactLength == E(i).exactLength && !IsTrailingOrTyped(base(end + 1))) ++end;
    if (i < end) {
      // A weak entry in one of the two top places gives way to the first later entry of a stronger
      // source that needs no more alternative keys. With equal key counts, sources 5, 6, 1 become
      // 1, 5, 6.
      for (u32 k = i; k <= i + 1 && k <= end; ++k) {
        const u8 b = base(k);
        if (!(b == 5 || b == 6 || (b == 8 && E(k).confirmLevel < 9))) continue;
        for (u32 j = k + 1; j <= end; ++j) {
          if (!weak(base(j)) && E(j).altKeyCount <= E(k).altKeyCount) {
            MoveTo(w, j, k);
            break;
          }
        }
      }
      for (u32 k = i; k <= i + 1 && k <= end; ++k) {
        if (E(k).errorCount == 0) continue;
        for (u32 j = k + 1; j <= end; ++j) {
          // To replace an entry with corrections, the other must have none and strictly fewer
          // alternative keys.
          if (E(j).errorCount == 0 && E(j).altKeyCount < E(k).altKeyCount && !weak(base(j))) {
            MoveTo(w, j, k);
            break;
          }
        }
      }
    }
  }

  // 2. The word a substitution names follows the entry that has it.
  for (u32 k = 0; k + 1 < count; ++k) {
    const SelectionEntry& holder = E(k);
    const u32 m = std::min<u32>(holder.substitutionLength, EntryChars);
    if (m == 0) continue;
    u16 sub[EntryChars];
    // The name is copied because the search below compares it with other entries while the order
    // may change.
    std::copy(holder.substitution, holder.substitution + m, sub);
    const bool typedTop = (holder.sourceCode & RankTyped) != 0 || BaseCode(holder.sourceCode) == SourceTyped;
    for (u32 j = k + 1; j < count; ++j) {
      if (E(j).exactLength == 0 || !SameWord(E(j), sub, m)) continue;
      // A typed word on top that is also the default stays first; the word it names moves to
      // position 1 and becomes the default.
      if (k == 0 && w->defaultIndex == 0 && typedTop) {
        w->defaultIndex = 1;
        MoveTo(w, j, 1);
      } else {
        // The named word takes position k and the entry that names it drops to k + 1.
        MoveTo(w, j, k);
      }
      break;
    }
  }

  // 3. Demoted entries lose their completions and substitutions; those left
  // with corrections, unconfirmed or equal to another entry go.
  i32 first = -1, lastDemoted = -1;
  for (u32 p = 0; p < count; ++p) {
    if ((E(p).sourceCode & SourceBits) != SourceDemoted) continue;
    if (first < 0) first = static_cast<i32>(p);
    lastDemoted = static_cast<i32>(p);
  }
  // The loop header does not advance p: after a removal the next entry has moved into the same
  // position and must be examined too.
  for (i32 p = first; p >= 0 && p <= lastDemoted && static_cast<u32>(p) < count;) {
    SelectionEntry& e = E(static_cast<u32>(p));
    if ((e.sourceCode & SourceBits) != SourceDemoted) {
      ++p;
      continue;
    }
    // Cuts the word back to its typed part: 8 units with a completion of 3 leave 5. The duplicate
    // test has to come after this, since the cut can make two words equal.
    const u32 completion = std::min<u32>(e.completionLength, Length(e));
    e.wordLength = static_cast<u16>(Length(e) - completion);
    e.completionLength = 0;
    e.substitutionLength = 0;
    bool duplicate = false;
    for (u32 q = 0; q < count && !duplicate; ++q)
      duplicate = q != static_cast<u32>(p) && SameWord(E(q), e.word, Length(e));
    if (e.errorCount == 0 && e.confirmLevel != 0 && !duplicate) {
      ++p;
      continue;
    }
    const u8 slot = w->order[p];
    s->list->slots[slot % ListSlots] = SelectionEntry{};
    for (u32 q = static_cast<u32>(p); q + 1 < count; ++q) w->order[q] = w->order[q + 1];
    // The freed slot goes behind the remaining ones, so the order still names each slot once.
    // Removing position 1 from 3 0 2 1 gives 3 2 1 0 with a count of 3. The used slots are then no
    // longer the first ones, so they must be reached through the order.
    w->order[count - 1] = slot;
    --count;
    --lastDemoted;
    w->buildCount = static_cast<u8>(count);
    // With one entry left a default of 1 would point past the end of the list.
    if (count == 1) w->defaultIndex = 0;
    // With nothing left there is no default entry either.
    if (count == 0) w->defaultIndex = NoListPosition;
  }

  // 4. After a deletion the substitutions no longer follow the input.
  if (w->symbolsRemoved != 0)
    for (u32 p = 0; p < count; ++p) E(p).substitutionLength = 0;
}

}  // namespace rt
