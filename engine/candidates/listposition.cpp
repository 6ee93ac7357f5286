// The list build for the current input length: the previous word, the word ring,
// the sources in their fixed order, splits, the builder's own entries, the kept
// and best entries, the default entry and the labels the host reads.
#include "candidates/keymatch.h"
#include "candidates/ldb.h"
#include "candidates/ldbsearch.h"
#include "candidates/listbuild.h"
#include "candidates/listinsert.h"
#include "core/charprops.h"
#include "core/memory.h"
#include "stores/supplementary.h"

namespace qwo {
namespace {

u8 Source6(const SelectionEntry* e) { return e->sourceCode & SourceCodeMask; }
// Unlike the builder test in the insertion code, this one includes source 0, the typed word
// without a source of its own.
bool IsSpecialSource(u8 s) { return s == 0 || (s >= SourceDiagnostic && s <= SourceAlternative); }
bool IsRegularSource(u8 s) { return s >= 1 && s <= 19; }

// True for a key that can stand for just one character. An exact symbol passes whatever its
// character is, so callers that need punctuation or a digit test for that as well.
bool SingleCharSymbol(const SymbolEntry& s) {
  if (s.exactSymbol == 1) return true;
  if (s.groupCount != 1) return false;
  const SymbolGroup& g = s.groups[0];
  if (g.count == 1) return CharIsPunctOrDigit(g.chars[0]);
  // Two equal characters count as one choice.
  if (g.count == 2) return g.chars[0] == g.chars[1] && CharIsPunctOrDigit(g.chars[0]);
  return false;
}

// Reads the first group without checking that it has characters, so it fits symbols that
// SingleCharSymbol or a like test has accepted.
u16 TypedChar(const SymbolEntry& s) { return s.shift != 0 ? s.groups[0].altChars[0] : s.groups[0].chars[0]; }

void ZeroEntry(SelectionEntry* e) {
  ZeroBytes(e, sizeof(*e));
  e->wholeWord = EntryWholeFromWord;
}

// The exact word of the buffer's symbols; false when they have none.
bool ExactWord(LinguisticContext* ctx, SelectionEntry* e) {
  WordRecord word;
  const EngineStatus status = SymbBufGetExactWord(ctx->info->symbolBuffer, &word, ctx->charFilter, ctx->charFilterValue);
  // A too small output still counts as a word; any other failure leaves an empty entry behind, not
  // a half-filled one.
  if (status != StatusOk && status != StatusOutputTooSmall) {
    ZeroEntry(e);
    return false;
  }
  ListEntryFromWord(&word, e);
  return true;
}

// Compares unit by unit, so a difference in letter case makes two words different.
bool SameWord(const SelectionEntry* e, const WordRecord& w) {
  if (e->wordLength != w.length) return false;
  for (u16 i = 0; i < w.length && i < EntryMaxLength; ++i) {
    if (e->word[i] != w.chars[i]) return false;
  }
  return true;
}

// Gives the host a kind from the final source. Sources 11 to 18 have kinds of their own only when
// no stem precedes the word: a user word of source 12 is 1 alone and 9 after a stem.
u8 KindOf(const SelectionEntry* e, bool firstWord) {
  switch (Source6(e)) {
    case 0: return 10;
    case 11: return firstWord ? 4 : 9;
    case 12: return firstWord ? (e->isUserWord ? 1 : 2) : 9;
    case 13: case 17: return firstWord ? 2 : 9;
    case 14: return firstWord ? 3 : 9;
    case 15: case 16: return firstWord && e->substitutionLength != 0 ? 5 : 9;
    case 18: return firstWord ? 1 : 9;
    case SourcePunctuation: return 8;
    case SourcePartial: case SourcePartialStem: return 6;
    case SourceAlternative: return 7;
    default: return 9;
  }
}

u16 DefaultSlotLanguage(const LinguisticInfo* info, u8 slot) {
  return slot == 2 ? info->secondaryLanguage : info->primaryLanguage;
}

}  // namespace

// Searches backwards, so the last split at or after a wins. The length counts from a and includes
// the splitting symbol: with a = 2 and a hit at index 5 it is 4. Length 0 with SplitNone means
// there is no split.
void ListFindSplit(LinguisticContext* ctx, u16 a, u16* length, u32* kind) {
  *length = 0;
  *kind = SplitNone;
  const WordSymbInfo* b = ctx->info->symbolBuffer;
  const int n = b->symbolCount;
  if (n == 0) return;
  for (int i = n - 1; i >= a; --i) {
    const SymbolEntry& s = b->symbols[i];
    u32 k = SplitNone;
    if (s.exactLocked != 0) {
      k = SplitLocked;
    } else if (i == n - 1 && SingleCharSymbol(s)) {
      // A single-character key at the very end does not split yet; once another symbol follows, it
      // can. A locked one splits at once, because that is tested first.
      continue;
    } else if (s.exactSymbol == 1 && CharIsPunctOrDigit(s.groups[0].chars[0])) {
      k = SplitExact;
    } else if (s.symbolClass == SymbClassPunct) {
      k = SplitPunctClass;
    } else if (s.symbolClass == SymbClassAllExact) {
      k = SplitClass6;
    } else if (SingleCharSymbol(s) && CharIsPunctOrDigit(s.groups[0].chars[0])) {
      k = SplitExact;
    }
    if (k != SplitNone) {
      *kind = k;
      *length = static_cast<u16>(i + 1 - a);
      return;
    }
  }
}

// An empty buffer gives 1, so a caller that needs symbols has to check the count itself.
u8 ListSymbolsAllKind0(LinguisticContext* ctx) {
  const WordSymbInfo* b = ctx->info->symbolBuffer;
  for (int i = 0; i < b->symbolCount; ++i) {
    if (b->symbols[i].kind != 0) return 0;
  }
  return 1;
}

// Walks the slots and not the order index, so it may run before the final sort. The pointers it
// gives stay good afterwards, since sorting by index does not move entries.
void ListFindKeptAndBest(LinguisticContext* ctx, SelectionEntry** kept, SelectionEntry** best, bool* someNotDirect) {
  LinguisticInfo* info = ctx->info;
  *kept = nullptr;
  *best = nullptr;
  *someNotDirect = false;
  for (int i = 0; i < info->build.listCount; ++i) {
    SelectionEntry* e = &info->listEntries[i];
    if (e->sourceCode & SourceKept) {
      *kept = e;
    } else if (!ListIsDirectMatch(ctx, e)) {
      *someNotDirect = true;
    } else if (*best == nullptr || ListRankCompare(info, e, *best) > 0) {
      *best = e;
    }
  }
}

// A direct match has exactly one letter per symbol, is whole and free of errors, and comes from an
// ordinary source in the unshifted pass.
u8 ListIsDirectMatch(LinguisticContext* ctx, const SelectionEntry* e) {
  const LinguisticInfo* info = ctx->info;
  const WordSymbInfo* b = info->symbolBuffer;
  const int n = b->symbolCount;
  if (n < 1 || e->wordLength != n) return 0;
  if (b->symbols[n - 1].symbolClass == SymbClassAllExact) return 0;
  if (e->isCorrection != 0 || e->wholeWord == 0) return 0;
  const u8 s = Source6(e);
  // Codes 21 to 29 and 31 to 39 are the regular sources as moved by insertion passes 1 and 2, so
  // words from those passes are not direct.
  if (s == 0 || (s >= 21 && s <= 29) || (s >= 31 && s <= 39) || s == SourcePunctuation ||
      s == SourcePunctuationAlt || s == SourceTypedPunct || (s >= SourceDiagnostic && s <= SourceAlternative)) {
    return 0;
  }
  if (StrIsAllDigits(e->word, e->wordLength)) return 0;
  // With only symbols of kind 0 the earlier conditions are enough, and the letters are not
  // compared with the keys.
  if (ListSymbolsAllKind0(ctx)) return 1;
  const u16 language = DefaultSlotLanguage(info, e->languageSlot);
  for (int j = 0; j < n; ++j) {
    const SymbolEntry& sym = b->symbols[j];
    if (sym.kind == 0 || sym.kind == 3 || sym.kind == 4) continue;
    const SymbolGroup& g = sym.groups[0];
    const u16 upper = CharToUpper(e->word[j], language);
    const u16 lower = CharToLower(e->word[j], language);
    bool found = false;
    const u8 count = g.count > SymbGroupChars ? SymbGroupChars : g.count;
    // Either case is accepted: the upper-case form among the alternate characters or the
    // lower-case form among the plain ones.
    for (u8 c = 0; c < count && !found; ++c) found = g.altChars[c] == upper || g.chars[c] == lower;
    if (!found) return 0;
  }
  return 1;
}

// Rebuilds the list after the input has changed. It first secures the word of the previous
// position from the old list, then resets the list, offers words from the sources in a fixed
// order, and finally sorts and picks the default. Steps share build.stemEntry, stemMode and
// maxWordLength, so a step that offers entries sets these to its own needs beforehand.
EngineStatus ListBuildAtPosition(LinguisticContext* ctx, u8* entryCount) {
  LinguisticInfo* info = ctx->info;
  WordSymbInfo* buffer = info->symbolBuffer;
  ListBuildState& build = info->build;
  const u16 n = buffer->symbolCount;
  const u16 prev = build.builtPosition;
  const bool hasSecondary = LingHasSecondary(info);
  // Values above 2 in the low byte turn correction off: 3 becomes 0, while 1 and 2 pass through.
  const u8 cm = (info->correctionMode & 0xFF) > 2 ? 0 : static_cast<u8>(info->correctionMode & 0xFF);
  const u32 flags = info->featureFlags;

  // 1. Start.
  const bool multiTapEnd = n > 0 && n <= SymbMaxSymbols && buffer->symbols[n - 1].kind == SymbKindMultiTap;
  const bool class6End = n > 0 && n <= SymbMaxSymbols && buffer->symbols[n - 1].symbolClass == SymbClassAllExact;
  const bool exactMode = (flags & FeatureExactWord) != 0 || multiTapEnd;
  if (buffer->reselected && n > 0) buffer->shiftState = buffer->reselectShift;
  *entryCount = 0;
  build.sawLdbWord = 0;
  build.reselectFound = 0;
  build.insertsSinceSort = 0;
  build.offeredCount = 0;
  // Without input there is something to show only if next-word prediction is on.
  if (n == 0 && (flags & FeatureNextWordPrediction) == 0) {
    ListReset(ctx);
    return StatusOk;
  }
  if (n > SymbMaxSymbols) {
    ListReset(ctx);
    return StatusNotDone;
  }
  // Returns with the list as it was, but entryCount stays 0. This applies to a locked buffer that
  // has grown past the reselected word while correction is off.
  if (buffer->locked && n > 0 && n > buffer->reselectWord.length && (cm & 3) == 0) return StatusOk;
  if (prev == 0) ListReset(ctx);
  buffer->pendingCaseMode = CaseModeNone;
  if (n == 0) {
    build.buildShrunk = 0;
  } else if (n != prev) {
    // Stays as it was when the length has not changed. While it is set, step 11 asks a language
    // only if that language was noted for this position.
    build.buildShrunk = n < prev ? 1 : 0;
    if (build.buildShrunk) {
      for (u16 p = static_cast<u16>(n + 1); p <= prev && p < SymbMaxSymbols; ++p) info->positionLanguageSlot[p] = 0;
    }
  }
  build.rankByNearKeys = class6End ? 0 : multiTapEnd ? 1 : info->listDefaultMode;
  if (n > 0) info->positionStale[n - 1] = 0;
  // The old prefix is remembered only when input was deleted, which is the one case where the
  // comparison below uses it.
  const u16 oldLocked = n < prev ? build.lockedPrefixLength : 0;
  build.lockedPrefixLength = 0;
  bool lockedIs2 = false;
  // The last locked symbol decides, and it covers those before it: with the symbols at positions 1
  // and 3 locked, the prefix is 3.
  for (u16 c = n; c >= 1; --c) {
    if (buffer->symbols[c - 1].exactLocked != 0) {
      build.lockedPrefixLength = c;
      lockedIs2 = buffer->symbols[c - 1].exactLocked == 2;
      break;
    }
  }
  // The empty case is tested first because n - 1 would otherwise index before the first element.
  // The hint also ends when deletion changes the locked prefix or reaches a position with a stem.
  if (n == 0 || (n < prev && (build.lockedPrefixLength != oldLocked || build.stemSourcePosition[n - 1] != 0))) {
    buffer->lowerCaseHint = 0;
  }
  u16 stemPos = ListFindStem(ctx, 0);

  // 2. The previous word.
  SelectionEntry prevWord;
  ZeroEntry(&prevWord);
  bool havePrev = false;
  if (n == 1 && build.listPosition == 0) {
    // On the first key the previous word is the zeroed entry above: empty, but known.
    havePrev = true;
  } else if (n > 0 && build.listPosition != 0) {
    const bool lockedNear =
        buffer->symbols[n - 1].exactLocked != 0 || (n >= 2 && buffer->symbols[n - 2].exactLocked != 0);
    if (lockedNear) {
      // Near a lock the exact characters are the settled text, so the word before the newest
      // symbol is put together from them and not from the old list.
      for (u16 i = 0; i + 1 < n; ++i) prevWord.word[i] = buffer->symbols[i].exactChar;
      prevWord.wordLength = static_cast<u16>(n - 1);
      prevWord.languageSlot = buffer->symbols[n >= 2 ? n - 2 : 0].lockedLanguageSlot;
      ListStorePositionWord(ctx, &prevWord, n, 0);
      havePrev = true;
    } else if (n <= prev && ListLoadPositionWord(ctx, &prevWord, n)) {
      havePrev = true;
      if (stemPos == 0) {
        // The old list is still in place here, so its default entry can give the language; the
        // reset in step 5 comes later.
        if (info->listDefaultIndex < build.listCount) {
          prevWord.languageSlot = ListEntryAt(info, info->listDefaultIndex)->languageSlot;
        }
      } else {
        prevWord.languageSlot = build.stemLanguageSlot[stemPos - 1];
      }
    } else {
      const SelectionEntry* cur =
          build.listCount > 0 && info->listDefaultIndex <= 1 ? ListEntryAt(info, info->listDefaultIndex) : nullptr;
      // For newly added input the old default entry becomes the previous word, unless it is a
      // diagnostic entry.
      if (cur != nullptr && cur->sourceCode != SourceDiagnostic) {
        prevWord = *cur;
      } else {
        if (!ExactWord(ctx, &prevWord)) {
          for (u16 i = 0; i + 1 < n; ++i) prevWord.word[i] = '?';
        }
        // The exact word includes the newest symbol, so it is cut to the n - 1 symbols before it.
        // The question marks stand in when no exact word can be formed.
        prevWord.wordLength = static_cast<u16>(n - 1);
        prevWord.completionLength = 0;
      }
      SelectionEntry stem;
      ListLoadStem(ctx, &stem);
      if (stem.wordLength != 0) {
        CopyUnits16(prevWord.word, stem.word, stem.wordLength);
        // The stem is settled text, so the word is lengthened if it would end inside it.
        if (stem.wordLength > prevWord.wordLength) {
          prevWord.wordLength = stem.wordLength;
          prevWord.completionLength = 0;
        }
      }
      ListApplyLockedPrefix(ctx, &prevWord, 0);
      havePrev = true;
    }
  }

  // 3. Per-position state in line with the input.
  WordRingRollBack(ctx);
  ListSyncStemPositions(ctx);
  // Looked up again after the sync, so the following steps use the positions as they stand now and
  // not the value from step 1.
  stemPos = ListFindStem(ctx, 0);
  ListStorePositionWord(ctx, &prevWord, n, prev);

  // 4. Word ring.
  if (havePrev && n > prev) {
    u16 s = 0;
    u32 kind = SplitNone;
    // First looks for a split in the last two symbols only. Without a recent one, no word has just
    // ended and the ring is left alone; otherwise the whole input is searched from 0.
    ListFindSplit(ctx, n == 1 ? 0 : static_cast<u16>(n - 2), &s, &kind);
    if (kind != SplitNone) {
      const u16 st = ListStemLength(ctx, true);
      ListFindSplit(ctx, 0, &s, &kind);
      auto eligible = [&](const SelectionEntry* e) {
        const u8 src = Source6(e);
        const bool excluded = (src >= 21 && src <= 29) || src == SourcePunctuation || src == SourcePunctuationAlt ||
                              src == SourceTypedPunct || (src >= SourceDiagnostic && src <= SourceAlternative);
        // Only a complete word longer than the stem may be noted, and none from pass 1,
        // punctuation or builder entries.
        return e->completionLength == 0 && !excluded && e->wordLength > st;
      };
      // The split sits on the symbol before the newest: with n = 6 it has s = 5. If the previous
      // word does not qualify, the old list is searched for one that does.
      if (s == n - 1) {
        const SelectionEntry* noted = nullptr;
        if (eligible(&prevWord)) {
          noted = &prevWord;
        } else {
          int start = info->listDefaultIndex == NoListPosition ? 0 : info->listDefaultIndex;
          // Starts at the top instead of at the default when the first entry is an ordinary one,
          // so that an entry above the default is not passed over.
          if (start != 0 && build.listCount > 0 && !IsSpecialSource(Source6(ListEntryAt(info, 0)))) start = 0;
          for (int p = start; p < build.listCount && noted == nullptr; ++p) {
            if (eligible(ListEntryAt(info, p))) noted = ListEntryAt(info, p);
          }
        }
        if (noted != nullptr) {
          const SelectionEntry copy = *noted;
          WordRingNote(ctx, &copy, static_cast<u16>(n - 1));
        }
      } else if (prevWord.wordLength > st) {
        WordRingNote(ctx, &prevWord, static_cast<u16>(n - 1));
      }
    }
  }

  // 5. A new list.
  ListReset(ctx);
  if (n == 32 && SymbBufIsVersionSequence(buffer)) ListAddDiagnostics(ctx);
  // Set before the first offer, because ListInsertCandidate files the languages it sees under this
  // position.
  build.listPosition = static_cast<u8>(n);
  info->listTypedIndex = NoListPosition;

  // 6. The word as typed.
  if (n > 0 && (exactMode || !havePrev)) {
    SelectionEntry typed;
    ExactWord(ctx, &typed);
    // The flag alone, with source 0: when a store later offers the same word, ListMergeCandidate
    // lets that word's source and score replace these.
    typed.sourceCode = SourceKept;
    typed.score = 0xFFFF;
    typed.keyProbability = 0xFFFF;
    typed.frequency = 1;
    typed.wholeWord = 1;
    if (build.lockedPrefixLength == 0 || prev < build.lockedPrefixLength) {
      const u8 slot = build.listPosition < SymbMaxSymbols ? info->positionLanguageSlot[build.listPosition] : 0;
      // With no language noted yet, the typed word belongs to both languages if there are two.
      typed.languageSlot = slot != 0 ? slot : hasSecondary ? 3 : 1;
    } else {
      typed.languageSlot = buffer->symbols[build.lockedPrefixLength - 1].lockedLanguageSlot;
    }
    if (exactMode) {
      info->listTypedIndex = 0;
      // Stem mode and the full length keep the typed word from being relabelled as partial or cut.
      build.stemMode = 1;
      build.maxWordLength = EntryMaxLength;
      // Insertion changes the entry it is given, and typed is still needed as the previous word
      // below.
      SelectionEntry copy = typed;
      ListInsertCandidate(ctx, &copy, 0, 0);
    }
    if (!havePrev) {
      prevWord = typed;
      ListStorePositionWord(ctx, &prevWord, n, prev);
    }
  }

  // 7. - 8. The reselected word.
  const u16 offeredBefore = build.offeredCount;
  // Offered again only while the input still has the length of the reselected word and no stem
  // splits it.
  if (n > 0 && stemPos == 0 && buffer->reselectWord.length == n) {
    SelectionEntry again;
    ListEntryFromWord(&buffer->reselectWord, &again);
    again.sourceCode = SourceReselected;
    build.stemMode = (flags & FeatureStems) && n >= info->stemMinInput ? 1 : 0;
    build.maxWordLength = (flags & FeatureCompletions) && n >= info->completionMinInput ? EntryMaxLength : n;
    ListAddCandidate(ctx, &again, 0, n, 0, cm);
  }

  // 9. - 10. The position word and the stem.
  ListClipPositionWord(ctx, &prevWord);
  if (stemPos != 0) {
    ListLoadStem(ctx, &build.stemEntry);
    ListMatchStemKeys(ctx, &build.stemEntry, 0, stemPos);
  } else {
    // Only the language is set without a stem. Up to the first symbol either language is possible;
    // after that the previous word decides.
    build.stemEntry.languageSlot = n < 2 ? (hasSecondary ? 3 : 1) : prevWord.languageSlot;
  }

  // 11. The sources.
  const u16 rem = static_cast<u16>(n - stemPos);
  build.stemMode = (flags & FeatureStems) && rem >= info->stemMinInput ? 1 : 0;
  build.maxWordLength =
      rem == 0 || ((flags & FeatureCompletions) && rem >= info->completionMinInput) ? EntryMaxLength : rem;
  u8 offered = 0;
  ListAddSupplementaryCandidates(ctx, stemPos, rem, &offered, 0, SupplementaryWords, cm);
  const u8 positionSlot = build.listPosition < SymbMaxSymbols ? info->positionLanguageSlot[build.listPosition] : 0;
  // A stem known to be in the secondary language rules out this store, and the next block does the
  // same the other way round. A stem of slot 3 allows both.
  if ((info->primaryLanguage & 0xFF) != 0 && (stemPos == 0 || build.stemEntry.languageSlot != 2) &&
      (build.buildShrunk == 0 || positionSlot == 1 || positionSlot == 3)) {
    // Unless the option is set, correction is limited to the current dictionary language, so the
    // other language has to match without it.
    const u8 mode = (flags & FeatureCorrectionOption) == 0 && info->ldbLanguage != info->primaryLanguage ? 0 : cm;
    ListAddLdbCandidates(ctx, info->primaryLanguage, stemPos, rem, &offered, 0, mode);
  }
  if (hasSecondary && (stemPos == 0 || build.stemEntry.languageSlot != 1) &&
      (build.buildShrunk == 0 || positionSlot == 2 || positionSlot == 3)) {
    const u8 mode = (flags & FeatureCorrectionOption) == 0 && info->ldbLanguage != info->secondaryLanguage ? 0 : cm;
    ListAddLdbCandidates(ctx, info->secondaryLanguage, stemPos, rem, &offered, 0, mode);
  }
  ListAddSupplementaryCandidates(ctx, stemPos, rem, &offered, 0, SupplementaryPairs, cm);
  if (offered != 0) ListMarkSubstitutionTwins(ctx);

  // 12. Split.
  int newOffered = build.offeredCount - offeredBefore;
  bool punctSplit = false;
  bool class6Split = false;
  if (n > 0) {
    u16 s = 0;
    u32 k = SplitNone;
    ListFindSplit(ctx, stemPos, &s, &k);
    // The split falls on the last symbol, so punctuation has just been typed and step 13 handles
    // it instead of the split attempts below.
    if (s == rem) {
      if (k == SplitClass6) {
        class6Split = true;
      } else if (k == SplitPunctClass) {
        punctSplit = true;
      } else {
        const SymbolEntry& last = buffer->symbols[n - 1];
        punctSplit = SingleCharSymbol(last) && CharIsPunct(last.groups[0].chars[0]);
      }
    }
    if (k != SplitNone && !punctSplit && !class6Split) {
      bool settled = false;
      SelectionEntry* stem = &build.stemEntry;
      // First attempt: the stem includes the split symbol. A locked split is tried here alone,
      // even at the edges of the input.
      if ((1 < s && s < rem) || k == SplitLocked) {
        if (ListAddSplitCandidates(ctx, stemPos, s, k, stem, &prevWord, k == SplitLocked ? 3 : 0, 0, cm)) {
          settled = true;
          if (newOffered == 0 && stem->wordLength != 0) ListRecordStem(ctx, static_cast<u16>(stemPos + s), stem);
          newOffered = build.offeredCount;
        }
      }
      // Second attempt, one symbol shorter. From stem position 0 with s = 4, the first attempt
      // records its stem at 4 and this one at 3.
      if (!settled && k != SplitLocked && 1 < s && s < rem) {
        if (ListAddSplitCandidates(ctx, stemPos, s, k, stem, &prevWord, 1, 0, cm)) {
          if (newOffered == 0) {
            if (stem->wordLength != 0) ListRecordStem(ctx, static_cast<u16>(stemPos + s - 1), stem);
          } else {
            // If nothing had been offered before, the third attempt still runs; newOffered is
            // nonzero by then, so it does not record another stem.
            settled = true;
          }
          newOffered = build.offeredCount;
        }
      }
      const u16 splitIndex = static_cast<u16>(stemPos + s - 1);
      if (!settled && k != SplitLocked && s >= 1) {
        const SymbolEntry& sym = buffer->symbols[splitIndex];
        const bool oneChar = sym.groupCount == 1 && sym.groups[0].count == 1;
        if (SingleCharSymbol(sym) || sym.symbolClass == SymbClassAllExact ||
            (sym.symbolClass == SymbClassPunct && oneChar)) {
          u16 u = 0;
          // Third attempt: the split symbol is given as a definite character. Inside the locked
          // prefix that is the stored exact character, beyond it one derived from the language or
          // the key.
          if (stemPos + s > build.lockedPrefixLength) {
            if (sym.symbolClass == SymbClassAllExact) {
              u16 language = info->ldbLanguage;
              // The language comes from the stem slot one place before the split, which exists
              // only from the second symbol on.
              if (stemPos + s >= 2) {
                const u8 slot = build.stemLanguageSlot[splitIndex - 1];
                if (slot == 1) language = info->primaryLanguage;
                if (slot == 2) language = info->secondaryLanguage;
              }
              u = LingDefaultChar(ctx, static_cast<u8>(language & 0xFF));
            } else {
              u = TypedChar(sym);
            }
          } else {
            u = sym.exactChar;
          }
          if (ListAddSplitCandidates(ctx, stemPos, s, k, stem, &prevWord, 2, u, cm)) {
            if (newOffered == 0 && stem->wordLength != 0) ListRecordStem(ctx, static_cast<u16>(stemPos + s), stem);
            newOffered = build.offeredCount;
          }
        }
      }
    }
  }

  // 13. Punctuation entries.
  if ((punctSplit || class6Split) && havePrev) {
    SelectionEntry* stem = &build.stemEntry;
    if (rem > 1) {
      *stem = prevWord;
      const u16 cut = ListPositionTypedLength(ctx, n);
      // Only the typed part of the previous word may stand before the mark; its completion was not
      // entered.
      if (stem->wordLength > cut) stem->wordLength = cut;
      stem->completionLength = 0;
      ListMatchStemKeys(ctx, stem, 0, static_cast<u16>(n - 1));
      if (newOffered == 0 && stem->wordLength != 0) ListRecordStem(ctx, static_cast<u16>(n - 1), stem);
    }
    build.stemMode = 1;
    build.maxWordLength = EntryMaxLength;
    u16 languages[2] = {0, 0};
    int count = 0;
    // A whole word with a definite language offers the marks of that language only. Otherwise both
    // are used, with the current dictionary language first.
    if (stem->wholeWord != 0 && stem->languageSlot == 1) {
      languages[count++] = info->primaryLanguage;
    } else if (stem->wholeWord != 0 && stem->languageSlot == 2) {
      languages[count++] = info->secondaryLanguage;
    } else if (hasSecondary && info->ldbLanguage == info->secondaryLanguage) {
      languages[count++] = info->secondaryLanguage;
      languages[count++] = info->primaryLanguage;
    } else {
      languages[count++] = info->primaryLanguage;
      if (hasSecondary) languages[count++] = info->secondaryLanguage;
    }
    for (int li = 0; li < count; ++li) {
      const u8 language = static_cast<u8>(languages[li] & 0xFF);
      // This class of key offers the language's whole table of marks, other punctuation keys just
      // their own character.
      const int punctuation = class6Split ? LingPunctuationCount(ctx, language) : 1;
      for (int i = 0; i < punctuation; ++i) {
        SelectionEntry p;
        ZeroEntry(&p);
        p.wordLength = 1;
        p.wholeWord = 12;
        p.keyProbability = 1;
        // Falls by 1000 per mark, 65534 then 64534, so with equal key probability the scores keep
        // the table's order.
        p.frequency = static_cast<u16>(65534 - 1000 * i);
        p.sourceCode = SourcePunctuation;
        p.languageSlot = stem->languageSlot;
        if (build.listPosition < SymbMaxSymbols) info->positionLanguageSlot[build.listPosition] = stem->languageSlot;
        p.word[0] = class6Split ? LingPunctuationAt(ctx, language, static_cast<u32>(i))
                                : buffer->symbols[n - 1].groups[0].chars[0];
        // Matches the mark against the last symbol alone, and insertion then prefixes the stem.
        // Pass 3 leaves the source code as it is.
        ListAddCandidate(ctx, &p, static_cast<u16>(n - 1), 1, 3, cm);
      }
    }
  }

  // 14. The last character as an entry.
  if (n > 0 && SingleCharSymbol(buffer->symbols[n - 1])) {
    const u16 c = TypedChar(buffer->symbols[n - 1]);
    SelectionEntry last;
    // Called for up to two different stems. The index separates them: with all else equal, 0, the
    // word so far, ranks before 1, the typed characters.
    auto addLast = [&](u16 index) {
      ZeroEntry(&last);
      last.wordLength = 1;
      last.wholeWord = 12;
      last.word[0] = c;
      last.sourceCode = CharIsPunct(c) ? SourceTypedPunct : SourceTypedChar;
      last.wordIndex = index;
      build.stemMode = 1;
      build.maxWordLength = EntryMaxLength;
      ListAddCandidate(ctx, &last, static_cast<u16>(n - 1), 1, 0, cm);
    };
    SelectionEntry* stem = &build.stemEntry;
    const u16 L = build.lockedPrefixLength;
    if (L != n && ListCopyTypedPart(ctx, static_cast<u8>(n), stem, &prevWord)) addLast(0);
    if (L != n) {
      // Walks back to the start of the closing run of single-character keys. With n = 6 and
      // positions 4 to 6 being such keys, m becomes 4.
      u16 m = n;
      while (m > 1 && m > L && SingleCharSymbol(buffer->symbols[m - 2])) --m;
      bool ok = true;
      if (m == L) {
        // The run reaches the locked prefix, so the exact word cut to that prefix is the base, and
        // copying starts at the symbol after it.
        ok = ExactWord(ctx, stem) && stem->wordLength >= L;
        if (ok) stem->wordLength = L;
        ++m;
      } else {
        ok = ListLoadPositionWord(ctx, stem, m);
        if (ok) {
          stem->wordLength = static_cast<u16>(stem->wordLength - stem->completionLength);
          stem->completionLength = 0;
        }
      }
      if (ok) {
        // Stops before the last symbol, which addLast supplies. For n = 6 and m = 4 it appends the
        // symbols at indexes 3 and 4.
        for (u16 i = static_cast<u16>(m - 1); i + 2 <= n && stem->wordLength < EntryMaxLength; ++i) {
          stem->word[stem->wordLength++] = TypedChar(buffer->symbols[i]);
        }
        addLast(1);
      }
    }
  }

  // 15. Alternative characters.
  if ((flags & FeatureAutoAppend) && n > 1 && build.lockedPrefixLength != n &&
      buffer->symbols[n - 1].kind != SymbKindMultiTap) {
    SelectionEntry* stem = &build.stemEntry;
    if (ListCopyTypedPart(ctx, static_cast<u8>(n), stem, &prevWord)) {
      if (build.lockedPrefixLength != 0) {
        stem->languageSlot = buffer->symbols[build.lockedPrefixLength - 1].lockedLanguageSlot;
      }
      // An unlocked, unshifted start of this class returns to lower case, so a capital taken from
      // the previous word does not pass into the alternatives.
      if (build.lockedPrefixLength == 0 && buffer->symbols[0].symbolClass == 1 && buffer->symbols[0].shift == 0 &&
          stem->wordLength != 0 && CharIsUpperInternal(stem->word[0])) {
        stem->word[0] = CharToLower(stem->word[0], DefaultSlotLanguage(info, stem->languageSlot));
      }
      build.stemMode = 1;
      build.maxWordLength = EntryMaxLength;
      const SymbolEntry& last = buffer->symbols[n - 1];
      // These kinds stand for the whole key, so the characters of its other groups are offered
      // too; other kinds give their first group.
      const int groups = last.kind == 0 || last.kind == 3 || last.kind == 4 ? SymbMaxGroups : 1;
      int counted = 0;
      ForEachGroupChar(last, groups, [&](u16 c) {
        const bool wordChar = LdbIsWordChar(ctx, info->primaryLanguage, c) ||
                              (hasSecondary && LdbIsWordChar(ctx, info->secondaryLanguage, c));
        if (!wordChar) return;
        // Leaves room for other entries: a capacity of 10 allows 7 alternatives, and 16 is the
        // most in a larger list.
        if (counted < 16 && counted + 3 < info->listCapacity) {
          SelectionEntry alt;
          ZeroEntry(&alt);
          alt.wordLength = 1;
          alt.wholeWord = 12;
          alt.keyProbability = 1;
          // Digits get their own small code as frequency and so fall behind letters: 'a' gives
          // 65438, 'b' 65437, but '5' only 53.
          alt.frequency = CharIsDigit(c) ? c : static_cast<u16>(0xFFFF - c);
          alt.sourceCode = SourceAlternative;
          alt.word[0] = last.shift != 0 ? CharToUpper(c, info->ldbLanguage) : c;
          alt.languageSlot = hasSecondary ? 3 : stemPos == 0 ? 1 : stem->languageSlot;
          ListAddCandidate(ctx, &alt, static_cast<u16>(n - 1), 1, 3, cm);
        }
        ++counted;
      });
    }
  }

  // 16. Finish.
  if (build.listCount == 0 && !punctSplit && !class6Split) return StatusOk;
  SelectionEntry* K = nullptr;
  SelectionEntry* B = nullptr;
  bool someNotDirect = false;
  bool keptBetter = false;
  if (flags & FeatureExactWord) {
    ListFindKeptAndBest(ctx, &K, &B, &someNotDirect);
    if (K != nullptr && IsRegularSource(Source6(K))) {
      SelectionEntry* k = &info->listEntries[K - info->listEntries];
      const u8 source = Source6(k);
      // The kept flag is taken off for one comparison, so that the entry is measured by its own
      // source and not by class 1, and is put back right after.
      k->sourceCode = source;
      keptBetter = B != nullptr && ListRankCompare(info, k, B) > 0;
      k->sourceCode = static_cast<u8>(source | SourceKept);
    }
    if (B != nullptr && someNotDirect) {
      SelectionEntry* b = &info->listEntries[B - info->listEntries];
      b->sourceCode = static_cast<u8>(b->sourceCode | SourceBest);
    }
  }
  for (int i = 0; i < build.listCount; ++i) {
    SelectionEntry* e = &info->listEntries[i];
    // Entries of rank class 1 or 2 are shown as partial words; this also clears their kept and
    // best flags. It must precede the sort, which ranks by source.
    if (e->sourceCode != SourcePartial && e->rankClass <= 2) e->sourceCode = SourcePartial;
  }
  ListSortByRank(info, 0, build.listCount - 1);
  // The index is now in rank order, not in key order, so the next duplicate search must not take
  // it as sorted by key.
  build.insertsSinceSort = 0;

  auto specialAt1 = [&] { return build.listCount > 1 && IsSpecialSource(Source6(ListEntryAt(info, 1))); };
  u8 def = 0;
  // These cases come first because with one of them the top entry is the default, whatever the
  // kept and best entries are.
  if (n == 0 || build.listCount < 2 || lockedIs2 || multiTapEnd) {
    def = 0;
  } else if (specialAt1() && K != nullptr && !StrIsAllDigits(K->word, K->wordLength)) {
    def = 0;
  } else if ((flags & FeatureExactWord) == 0 || (B == nullptr && K != nullptr && IsRegularSource(Source6(K)))) {
    def = 0;
  } else if (K == nullptr || Source6(K) == 0 || IsRegularSource(Source6(ListEntryAt(info, 1)))) {
    // Second place becomes the default when the kept word did not outrank the best one, for
    // instance a typed word without a source above a dictionary word. A single typed digit gives
    // way as well.
    def = (!keptBetter || K == nullptr || (n == 1 && K->wordLength != 0 && CharIsDigit(K->word[0]))) ? 1 : 0;
  } else {
    def = 0;
  }
  info->listDefaultIndex = build.listCount == 0 ? NoListPosition : def;

  ListRefineOrder(ctx);
  if (hasSecondary) ListInterleaveLanguages(ctx, stemPos, &build.stemEntry);

  // Comes after the reordering, because the default is a list position and would otherwise point
  // at another entry.
  if (buffer->reselected && n > 0 && stemPos == 0) {
    for (u8 p = 0; p < build.listCount; ++p) {
      SelectionEntry* e = ListEntryAt(info, p);
      if (SameWord(e, buffer->reselectWord)) {
        info->listDefaultIndex = p;
        build.reselectFound = 1;
        e->substitutionLength = 0;
        break;
      }
    }
  }
  for (int i = 0; i < build.listCount; ++i) {
    SelectionEntry* e = ListEntryAt(info, i);
    // Taken last, from the final sources, so words turned into partial ones above get the kind of
    // a partial word.
    e->entryKind = KindOf(e, stemPos == 0);
  }
  *entryCount = build.listCount;
  return StatusOk;
}

}  // namespace qwo
