/*
 * Gathers list candidates that do not come from the language database's word search, teaches the
 * user store from committed words, and writes a chosen list entry into the symbol buffer.
 * Candidates are built in a SelectionEntry on the stack and handed to the list builder, so the
 * shared state is the build record, feature flags and languages in LinguisticInfo. Learning goes
 * from LearnWordsFromText either to LearnClassifyWord, for accepted entries, or straight to the
 * user store, for typed text. The selection half needs a current list: an outdated one is refused,
 * because its indexes may no longer fit the symbols in the buffer.
 */
#include "stores/supplementary.h"

#include "candidates/listbuild.h"
#include "candidates/listinsert.h"
#include "candidates/keymatch.h"
#include "candidates/ldbpairs.h"
#include "candidates/ldbwords.h"
#include "core/charprops.h"
#include "core/memory.h"
#include "stores/asdb.h"
#include "stores/cdb.h"
#include "stores/rudb.h"

namespace qwo {
namespace {

constexpr u16 Blank = 0x20;

// Slot 3 stands for both languages and 1 for the primary alone. Ring words and digits carry no
// language of their own, so they are credited to whatever is active.
u8 AnswerSlot(const LinguisticInfo* info) { return LingHasSecondary(info) ? 3 : 1; }

// The context ring's units counted back from the newest: logical index t is ring
// unit writePos - 1 - t (wrapping), so t runs over the whole ring once.
struct RingView {
  const LinguisticInfo* info = nullptr;
  u32 units = 0;
  u32 writePos = 0;
  // A false result means an empty ring. At must not be called then, since it divides by units.
  bool Open(const LinguisticInfo* of) {
    info = of;
    units = CdbRingLength(of);
    writePos = CdbWritePos(of);
    return units != 0;
  }
  // Adding units before subtracting keeps the unsigned arithmetic from dropping below zero. With
  // units 8 and writePos 3, t = 0 reads unit 2 and t = 3 reads (3 + 8 - 1 - 3) % 8 = 7.
  u16 At(u32 t) const { return CdbUnitAt(info, (writePos + units - 1 - t % units) % units); }
};

// One word of the ring: logical indexes newest..oldest of its units and the
// blanks between it and the newer text.
struct RingWord {
  // Logical index of the word's last letter; its first letter is at newest + length - 1, because
  // higher indexes are older text.
  u32 newest = 0;
  u32 length = 0;
  u32 blanksAfter = 0;
  bool found = false;
};

// Skips blanks from t towards older text, then measures the run behind them. For a ring ending in
// "ab cd ", t = 0 gives blanksAfter 1, newest 1 and length 2; the next read starts at newest +
// length = 3 and finds "ab".
RingWord ReadRingWord(const RingView& ring, u32 t) {
  RingWord w;
  while (t < ring.units && ring.At(t) == CdbBlank) {
    ++w.blanksAfter;
    ++t;
  }
  // Only blanks were left, so found stays false and newest and length must not be used.
  if (t >= ring.units) return w;
  w.newest = t;
  while (t < ring.units && ring.At(t) != CdbBlank) {
    ++w.length;
    ++t;
  }
  w.found = true;
  return w;
}

// A ring word compared with a lower-case word: each unit lowered under the
// languages the list works in.
bool RingWordEquals(const LinguisticInfo* info, const RingView& ring, const RingWord& w, const u16* text, u32 n) {
  if (w.length != n) return false;
  for (u32 i = 0; i < n; ++i) {
    // The i-th unit from the word's end.
    if (!CdbUnitMatches(info, ring.At(w.newest + i), text[n - 1 - i])) return false;
  }
  return true;
}

// The substitution store's and the built-in pairs' answers for an entry's word.
u16 FindShortcut(LinguisticContext* ctx, SelectionEntry* w, u8 exact, u8 copyBack) {
  // With copyBack set, the entry's word can be rewritten in the stored spelling, so a caller that
  // still needs the original letters has to copy the entry first.
  return AsdbFindShortcut(ctx, w->word, w->wordLength, exact, copyBack);
}
u16 HasPairWord(LinguisticContext* ctx, u16 language, SelectionEntry* w, u8 exact, u8 copyBack) {
  return LdbHasPairWord(ctx, language, w->word, w->wordLength, exact, copyBack);
}
// The entry's substitution when its word is a shortcut; StatusNoMoreEntries when not.
EngineStatus ShortcutOf(LinguisticContext* ctx, SelectionEntry* e) {
  return AsdbGetSubstitution(ctx, e->word, e->wordLength, e->substitution, EntryMaxLength, &e->substitutionLength);
}

bool IsUpperStart(const SelectionEntry* e) { return e->wordLength != 0 && CharIsUpper(e->word[0]); }

}  // namespace


// --- Candidates --------------------------------------------------------------------

EngineStatus ListAddSupplementaryCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, u8* offered,
                                            int pass, u32 which, u8 allowance) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  if (MatchAllowance(inputLength) == 0) allowance = 0;
  *offered = 0;
  if (info->context.contextWordCount == 0 && inputLength == 0) return StatusOk;
  // offeredCount keeps running while the list is built, so only the difference from this value
  // belongs to this call.
  const u16 before = build.offeredCount;
  const bool ordinaryLanguage = (info->ldbLanguage & 0xFF) != 0x11;
  if (which & SupplementaryWords) {
    if (ordinaryLanguage && info->context.contextWordCount != 0) CdbAddCandidates(ctx, start, inputLength, pass, allowance);
    // User words need typed input, whereas the ring and the host's word source are also asked when
    // there is none, to predict the next word.
    if (inputLength != 0) RudbAddCandidates(ctx, 0, start, inputLength, pass, allowance);
    WordSourceAddCandidates(ctx, start, inputLength, pass, allowance);
    if (ordinaryLanguage) ListAddCharCandidates(ctx, start, inputLength, pass, allowance);
  }
  // Pairs are matched against the input from its first symbol, so a search that starts further in
  // gets none.
  if ((which & SupplementaryPairs) && inputLength != 0 && start == 0) {
    if (info->featureFlags & FeatureUserPairs) AsdbAddCandidates(ctx, start, inputLength, pass, allowance);
    if ((info->ldbLanguage & 0xFF) != 0 && (info->featureFlags & FeatureLdbPairs)) {
      LdbAddPairCandidates(ctx, info->ldbLanguage, start, inputLength, pass, allowance);
    }
  }
  // The count is reported in eight bits: 300 offers come back as 255, and a counter that ended
  // lower than it began gives 0.
  const int n = build.offeredCount - before;
  *offered = static_cast<u8>(n > 255 ? 255 : n < 0 ? 0 : n);
  return StatusOk;
}

// Walks the ring from newest to oldest, keeping the word read before (F) beside the current one
// (W). Where W equals the context word, F is what followed it and becomes a candidate. With "the
// cat sat the dog " in the ring and "the" as context, "dog" is offered first and "cat" later.
EngineStatus CdbAddCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, int pass, u8 allowance) {
  LinguisticInfo* info = ctx->info;
  const ContextWords& cw = info->context;
  RingView ring;
  if ((info->featureFlags & FeatureCdbRegistered) == 0 || !ring.Open(info)) return StatusOk;
  if (cw.contextWordCount == 0 || start != 0) return StatusOk;
  if (inputLength == 0 && (info->featureFlags & FeatureNextWordPrediction) == 0) return StatusOk;
  const u16* K = cw.contextText;
  // contextText holds two words in fixed halves: the context word first, and the one before it
  // from ContextWordMax on. Both lengths are capped so that neither read crosses its half.
  const u16* P = cw.contextText + ContextWordMax;
  const u32 kn = cw.contextWordCount > ContextWordMax ? ContextWordMax : cw.contextWordCount;
  const u32 pn = cw.contextPrevCount > ContextWordMax ? ContextWordMax : cw.contextPrevCount;
  // A context word that ends in punctuation closes its phrase, so nothing is predicted across it
  // unless the word is mostly non-letters. The count is known to be nonzero here, which makes kn -
  // 1 valid.
  if (CharIsPunct(K[kn - 1]) && !StrIsMostlyNonLetters(K, kn)) return StatusOk;

  SelectionEntry entry;
  SelectionEntry last;  // the word inserted last without input
  ZeroBytes(&last, sizeof(last));
  EngineStatus result = StatusOk;
  RingWord F;  // the word read just before W: the one that followed it
  u32 t = 0;
  while (t < ring.units) {
    const RingWord W = ReadRingWord(ring, t);
    if (!W.found) break;
    // A found word has at least one unit, so t always advances and the walk ends.
    t = W.newest + W.length;
    // F exists when W is not the newest word; W.blanksAfter separate the two. An F
    // that reaches the write position is not closed by a blank yet.
    const bool candidate = F.found && W.blanksAfter == 1 && RingWordEquals(info, ring, W, K, kn);
    if (candidate && F.length >= inputLength && F.newest != 0) {
      // A match of the word before the context word as well only sets contextFlag; a follower
      // without it is still offered.
      u8 prevMatch = 0;
      if (pn != 0) {
        const RingWord older = ReadRingWord(ring, t);
        prevMatch = older.found && older.blanksAfter == 1 && RingWordEquals(info, ring, older, P, pn) ? 1 : 0;
      }
      ZeroBytes(&entry, sizeof(entry));
      entry.wholeWord = EntryWholeFromWord;
      const u32 n0 = F.length > EntryMaxLength ? EntryMaxLength : F.length;
      u32 leading = 0;
      u32 trailing = 0;
      u32 digits = 0;
      bool sawOther = false;
      for (u32 i = 0; i < n0; ++i) {
        // The ring is read newest first, so counting down from F's oldest unit puts the letters in
        // reading order.
        const u16 unit = ring.At(F.newest + F.length - 1 - i);
        entry.word[i] = unit;
        if (i < inputLength) continue;
        if (CharIsPunct(unit)) {
          if (!sawOther && inputLength == 0) {
            ++leading;
          } else {
            ++trailing;
          }
        } else {
          sawOther = true;
          // Resetting here leaves only the final run of punctuation in trailing. In "don't," the
          // apostrophe is counted and then dropped at the "t", so just the comma remains and the
          // word is cut from 6 units to 5.
          trailing = 0;
          if (CharIsDigit(unit)) ++digits;
        }
      }
      u32 n = n0;
      bool use = true;
      if ((leading + trailing + digits) * 2 < n && n != inputLength) {
        // Without input, a mostly alphabetic follower that opens with punctuation is refused, not
        // trimmed.
        if (leading != 0) {
          use = false;
        } else {
          n -= trailing;
          if (n < inputLength) use = false;
        }
      } else if ((leading + trailing + digits) * 2 >= n) {
        // Followers made at least half of digits and punctuation, such as "2024", stay uncut; a
        // lone punctuation mark is dropped.
        if (n == 1 && CharIsPunct(entry.word[0])) use = false;
      }
      // Without completions, a follower longer than the input would append letters nobody typed,
      // so only one of equal length passes.
      if (use && (info->featureFlags & FeatureCompletions) == 0 && inputLength != 0 && n != inputLength) use = false;
      if (use && n != 0) {
        entry.wordLength = static_cast<u16>(n);
        entry.contextFlag = prevMatch;
        entry.sourceCode = SourceContextRing;
        entry.languageSlot = AnswerSlot(info);
        // The free places left in the list serve as the frequency: capacity 32 with 2 entries
        // gives 30. As the list fills, followers from older text get smaller values.
        entry.frequency = static_cast<u16>(info->listCapacity - info->build.listCount);
        entry.keyProbability = 1;
        if (inputLength != 0) {
          result = static_cast<EngineStatus>(ListAddCandidate(ctx, &entry, start, inputLength, pass, allowance));
          if (result != StatusOk) return result;
        } else if (ShortcutOf(ctx, &entry) == StatusNoMoreEntries) {
          entry.substitutionLength = 0;
          result = static_cast<EngineStatus>(CandidateScore(ctx, &entry, inputLength, pass));
          last = entry;
          const WordSymbInfo* b = info->symbolBuffer;
          // When the list holds a single entry and shift is off, a capitalised prediction is
          // entered a second time in lower case. last was saved beforehand and keeps the
          // capitalised form, which does no harm because it is compared with case folded.
          if (info->build.listCount == 1 && (info->featureFlags & FeatureFlag4000) && b->shiftState == 0 &&
              IsUpperStart(&entry)) {
            for (u16 i = 0; i < entry.wordLength; ++i) entry.word[i] = CharToLower(entry.word[i], info->ldbLanguage);
            result = static_cast<EngineStatus>(CandidateScore(ctx, &entry, inputLength, pass));
          }
        } else {
          // The follower is itself a shortcut. It is left out when its substitution begins with
          // the word inserted last, ignoring case: after "on", a shortcut for "on my way" adds
          // nothing. This is a plain prefix test, with no check for a word boundary.
          bool covered = last.wordLength != 0 && last.wordLength <= entry.substitutionLength;
          for (u16 i = 0; covered && i < last.wordLength; ++i) {
            covered = CharToLower(last.word[i], info->ldbLanguage) ==
                      CharToLower(entry.substitution[i], info->ldbLanguage);
          }
          if (!covered) {
            entry.substitutionLength = 0;
            result = static_cast<EngineStatus>(CandidateScore(ctx, &entry, inputLength, pass));
            last = entry;
          }
        }
      }
    }
    F = W;
  }
  return result;
}

EngineStatus ListAddCharCandidates(LinguisticContext* ctx, u16 start, u16 inputLength, int pass, u8 allowance) {
  if (inputLength != 1) return StatusOk;
  LinguisticInfo* info = ctx->info;
  const SymbolEntry& symbol = info->symbolBuffer->symbols[start];
  // The offset tells the passes apart and SourceCodeBase removes it again: a digit in pass 2 gets
  // 19 + 20 = 39, which maps back to 19.
  const u8 base = pass == 1 ? 10 : pass == 2 ? 20 : 0;
  SelectionEntry entry;
  u16 index = 0;
  ForEachGroupChar(symbol, SymbMaxGroups, [&](u16 unit) {
    if (unit >= 256 || !CharIsDigit(unit)) return;
    ZeroBytes(&entry, sizeof(entry));
    entry.wholeWord = EntryWholeFromWord;
    entry.wordLength = 1;
    entry.word[0] = unit;
    entry.sourceCode = static_cast<u8>(SourceSingleChar + base);
    entry.wordIndex = index++;
    entry.languageSlot = AnswerSlot(info);
    ListAddCandidate(ctx, &entry, start, 1, pass, allowance);
  });
  // The key's letter is read from groups[0], so a symbol without groups has to stop here.
  if (symbol.groupCount == 0) return StatusOk;
  const u16 letter = symbol.shift != 0 ? symbol.groups[0].altChars[0] : symbol.groups[0].chars[0];
  if ((symbol.kind == 1 || symbol.kind == 7) && !CharIsPunctOrDigit(letter)) {
    ZeroBytes(&entry, sizeof(entry));
    entry.wholeWord = EntryWholeFromWord;
    entry.wordLength = 1;
    entry.word[0] = letter;
    entry.sourceCode = static_cast<u8>(SourceLdbWord + base);
    entry.wordIndex = 0xEEEE;
    // Slot 0 names no language; if this entry is chosen, ListNoteWordLanguage falls back to the
    // primary one.
    entry.languageSlot = 0;
    ListAddCandidate(ctx, &entry, start, 1, pass, allowance);
  }
  return StatusOk;
}

// --- Learning ----------------------------------------------------------------------

bool LearnIsKnownWord(LinguisticContext* ctx, const SelectionEntry* w) {
  LinguisticInfo* info = ctx->info;
  // The lookups take a writable entry, so each starts from a fresh copy and a changed probe cannot
  // affect the next search.
  SelectionEntry probe = *w;
  u8 exact = 0;
  u8 lower = 0;
  if (LdbFindWord(ctx, info->primaryLanguage, &probe, &exact, &lower, 0) == StatusWordFound) return true;
  if (LingHasSecondary(info)) {
    probe = *w;
    if (LdbFindWord(ctx, info->secondaryLanguage, &probe, &exact, &lower, 0) == StatusWordFound) return true;
  }
  probe = *w;
  return RudbFindRecord(ctx, &probe, RudbAnyKind, 0) != 0;
}

EngineStatus LearnWordsFromText(LinguisticContext* ctx, const SelectionEntry* text, int mode) {
  LinguisticInfo* info = ctx->info;
  const u16 length = text->wordLength > EntryMaxLength ? EntryMaxLength : text->wordLength;
  EngineStatus result = StatusOk;
  SelectionEntry word;
  u16 i = 0;
  while (i < length) {
    while (i < length && (text->word[i] == Blank || text->word[i] == 0)) ++i;
    const u16 from = i;
    while (i < length && text->word[i] != Blank && text->word[i] != 0) ++i;
    const u16 n = static_cast<u16>(i - from);
    if (n == 0) continue;
    ZeroBytes(&word, sizeof(word));
    word.wholeWord = EntryWholeFromWord;
    word.wordLength = n;
    CopyUnits16(word.word, text->word + from, n);
    word.sourceCode = text->sourceCode;
    word.languageSlot = text->languageSlot;
    if (mode == 0) {
      if (n < 2) continue;
      switch (text->languageSlot) {
        case 1: result = LearnClassifyWord(ctx, &word, 1, 0); break;
        case 2:
          if (LingHasSecondary(info)) result = LearnClassifyWord(ctx, &word, 0, 0);
          break;
        case 3: {
          // Copied before the first pass, because LearnClassifyWord may strip or respell the entry
          // it is given.
          SelectionEntry second = word;
          result = LearnClassifyWord(ctx, &word, 1, 0);
          if (LingHasSecondary(info)) result = LearnClassifyWord(ctx, &second, 0, 1);
          break;
        }
        default: break;
      }
      continue;
    }
    // Runs ahead of the length and known-word tests and before stripping, so short and familiar
    // words are noted too, with their punctuation.
    CdbNoteWordIfOn(ctx, &word);
    bool learn = n >= 2;
    if (learn && LearnIsKnownWord(ctx, &word)) learn = false;
    // The word is tried as written first and stripped only if unknown. Stripping changes it in
    // place, so the shorter form is what gets inserted below.
    if (learn && WordStripPunctuation(&word) != StatusNothingToUndo && LearnIsKnownWord(ctx, &word)) learn = false;
    // Stripping can leave a single unit, as "(a)" becomes "a", so the minimum length is tested
    // again.
    if (learn && word.wordLength < 2) learn = false;
    if (learn) {
      const u16 frequency =
          (info->featureFlags & FeatureProvisionalLearning) ? RudbFreqTrialWord : RudbFreqUserWord;
      result = RudbInsertWord(ctx, word.word, word.wordLength, frequency);
      if (result != StatusOk) learn = false;
    }
    if (!learn) RudbCountUpdates(ctx, 1);
  }
  return result;
}

EngineStatus LearnClassifyWord(LinguisticContext* ctx, SelectionEntry* w, u8 primary, u8 secondPass) {
  LinguisticInfo* info = ctx->info;
  const u16 L = primary ? info->primaryLanguage : info->secondaryLanguage;
  const u8 src = w->sourceCode & SourceCodeMask;
  u8 exact = 0;
  u8 lowerCase = 0;
  // The search works on a copy so that w keeps the user's own spelling for the later branches.
  SelectionEntry probe = *w;
  const EngineStatus r = LdbFindWord(ctx, L, &probe, &exact, &lowerCase, 0);
  const u8 language = static_cast<u8>(L & 0xFF);
  // Shortcuts do not depend on the language, so the second pass, made for the secondary language,
  // does not treat them as pairs again.
  const bool userPair = src == SourceUserPair && !secondPass;
  const bool ldbPair = src == SourceLdbPair;

  if (r != StatusWordFound && !userPair && !ldbPair) {
    if (src == SourceUserStore) {
      u16 isPair = secondPass ? 0 : FindShortcut(ctx, w, 0, 1);
      if (isPair == 0) isPair = HasPairWord(ctx, L, w, 0, 1);
      if (isPair != 0) {
        SelectionEntry found = *w;
        // A reorder word is added only when the user store has no record of any kind for this
        // spelling.
        if (RudbFindRecord(ctx, &found, RudbAnyKind, 1) == 0) return RudbAddReorderWord(ctx, w, RudbFreqReorderWord, language, 1, 0);
        return StatusOk;
      }
    }
    if (!secondPass) {
      SelectionEntry found = *w;
      if (RudbFindRecord(ctx, &found, RudbUserWord, 1) != 0) return StatusOk;
    }
    // Last resort for a word the database lacks: without its outer punctuation it may be found,
    // and then the stripped form is recorded.
    if (WordStripPunctuation(w) != StatusNothingToUndo) {
      probe = *w;
      if (LdbFindWord(ctx, L, &probe, &exact, &lowerCase, 0) == StatusWordFound) {
        return RudbAddReorderWord(ctx, w, RudbFreqReorderWord, language, exact, lowerCase);
      }
    }
    return StatusOk;
  }
  if ((r == StatusWordFound && exact) || userPair || ldbPair) {
    bool pairFound = false;
    if (src == SourceUserPair) pairFound = FindShortcut(ctx, w, 0, 1) != 0;
    if (src == SourceLdbPair) pairFound = HasPairWord(ctx, L, w, 0, 1) != 0;
    // The source code only claims that the entry came from a pair. Unless the pair is found again,
    // or the database has the exact word, nothing is recorded.
    if ((r == StatusWordFound && exact) || pairFound) {
      return RudbAddReorderWord(ctx, w, RudbFreqReorderWord, language, 1, lowerCase);
    }
    return StatusOk;
  }
  // Found only in another letter case.
  SelectionEntry found = *w;
  if (RudbFindRecord(ctx, &found, RudbUserWord, 1) == 0 || secondPass) {
    if (lowerCase) return RudbAddReorderWord(ctx, w, RudbFreqReorderWord, language, 0, 1);
    if (LdbFindWord(ctx, L, w, &exact, &lowerCase, 1) == StatusWordFound) {
      return RudbAddReorderWord(ctx, w, RudbFreqReorderWord, language, 0, 0);
    }
  }
  return StatusOk;
}

// --- A chosen entry into the symbol buffer ------------------------------------------

void ListOnSymbolEdit(void* observer) {
  LinguisticInfo* info = static_cast<LinguisticInfo*>(observer);
  WordSymbInfo* buffer = info->symbolBuffer;
  if (buffer == nullptr || buffer->symbolCount == 0 || info->listOutdated) return;
  const u8 pending = buffer->pendingListIndex;
  // The default entry is not copied, as only a pending choice that differs from it needs writing
  // into the buffer.
  if (pending == NoListIndex || pending == info->listDefaultIndex) return;
  const SymbolEntry& last = buffer->symbols[buffer->symbolCount - 1];
  if ((buffer->flags & SymbFlagCommitAlways) == 0 && last.symbolClass != 6 && last.symbolClass != SymbClassPunct) {
    // Unless the buffer always commits, the newest symbol must be a punctuation class or an exact
    // symbol with one punctuation character; an ordinary letter leaves the pending choice alone.
    const bool explicitPunct = last.exactSymbol == 1 && last.groupCount == 1 && last.groups[0].count == 1 &&
                               CharIsPunct(last.groups[0].chars[0]);
    if (!explicitPunct) return;
  }
  ListCopyEntryToSymbols(info, pending);
}

EngineStatus ListCopyEntryToSymbols(LinguisticInfo* info, u8 index) {
  if (info->listOutdated) return StatusSymbolBufferLocked;
  if (index >= info->build.listCount) return StatusBadLength;
  WordSymbInfo* buffer = info->symbolBuffer;
  if (buffer->symbolCount < info->build.listPosition) return StatusNotDone;
  const SelectionEntry* entry = ListEntryAt(info, index);
  WordRecord record;
  WordRecordCopy(entry, &record);
  // The table is indexed by word length, so a word that fills all 64 units is not noted.
  if (entry->wordLength < EntryMaxLength) info->positionLanguageSlot[entry->wordLength] = entry->languageSlot;
  const EngineStatus status = SymbBufSetWord(buffer, &record, entry->languageSlot);
  if (status != StatusOk) return status;
  if (buffer->shiftState == 0 && buffer->lowerCaseHint != 1) buffer->lowerCaseHint = buffer->symbolCount;
  if (index == info->listTypedIndex && buffer->symbolCount != 0) buffer->symbols[buffer->symbolCount - 1].exactLocked = 2;
  // Reached only once the buffer has accepted the word, so a refused selection leaves the word
  // language unchanged.
  ListNoteWordLanguage(info, entry->languageSlot);
  return status;
}

void ListNoteWordLanguage(LinguisticInfo* info, u8 languageSlot) {
  // A word of both languages decides nothing: it keeps a language already noted and falls back to
  // the primary one only when none is set.
  if (languageSlot == 3) {
    if (info->wordLanguage == 0) info->wordLanguage = info->primaryLanguage;
  } else if (languageSlot == 2) {
    info->wordLanguage = info->secondaryLanguage;
  } else {
    info->wordLanguage = info->primaryLanguage;
  }
}

EngineStatus LingSelectListEntry(LinguisticContext* ctx, u8 index) {
  // The context has to be checked before ctx->info is read.
  const EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  return ListCopyEntryToSymbols(ctx->info, index);
}

}  // namespace qwo
