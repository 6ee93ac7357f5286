/*
 * Ranks candidate words and puts them into a selection list of limited size. A candidate enters
 * through ListAddCandidate, is matched against the typed symbols, gets its letter case and score,
 * and reaches ListInsertCandidate, which prefixes the stem, merges it with an equal entry or finds
 * it a slot. When the list or a quota is full, the weakest entry by ListRankCompare gives way. The
 * steps share the ListBuildState inside LinguisticInfo: counts, stem, length limits, cached
 * weakest entries and the state of the duplicate search. Entries stay in their slots while
 * listOrder gives their order, so sorting moves only index bytes.
 */
#include "candidates/listinsert.h"

#include "candidates/keymatch.h"
#include "core/charprops.h"
#include "core/memory.h"

namespace qwo {
namespace {

u8 Source(const SelectionEntry* e) { return e->sourceCode & SourceCodeMask; }
bool IsWhole(const SelectionEntry* e) { return e->wholeWord != 0; }
bool HasCompletion(const SelectionEntry* e) { return e->completionLength != 0; }
// Relies on the numeric order of the source constants: a code placed between these two ends
// becomes a builder source everywhere in the ranking and eviction below.
bool IsBuilderSource(u8 s) { return s >= SourceDiagnostic && s <= SourceAlternative; }
bool IsPunctuationSource(u8 s) { return s == SourcePunctuation || s == SourcePunctuationAlt; }

// Has no result for a tie, so callers first make sure that the two values differ.
int Sign(bool aFirst) { return aFirst ? 1 : -1; }

// --- Ordering ---------------------------------------------------------------------

// The ordering class of an entry: its source code, 1 when kept, 2 when only best;
// two entries of the same class 1 or 2 are told apart by their sources.
void Classes(const SelectionEntry* a, const SelectionEntry* b, u8* ca, u8* cb) {
  // The kept flag is tested first, so an entry with both flags is class 1. A kept entry of source
  // 14 against a plain one of source 12 compares as 1 with 12; two kept ones compare as 14 with
  // 12.
  auto cls = [](const SelectionEntry* e) -> u8 {
    if (e->sourceCode & SourceKept) return 1;
    if (e->sourceCode & SourceBest) return 2;
    return e->sourceCode;
  };
  *ca = cls(a);
  *cb = cls(b);
  if (*ca == *cb && (*ca == 1 || *ca == 2)) {
    *ca = Source(a);
    *cb = Source(b);
  }
}

// Takes a class, not just a source: the values 1 and 2 given to kept and best entries fall in the
// range too.
bool IsRegular(u8 cls) {
  const u8 s = cls & SourceCodeMask;
  return s >= 1 && s <= 19;
}

// Steps shared by the three orders; 0 = undecided.
int CompareEmpty(const SelectionEntry* a, const SelectionEntry* b) {
  if ((a->wordLength == 0) != (b->wordLength == 0)) return Sign(a->wordLength != 0);
  return 0;
}

// Decides between punctuation and unfinished words first, then between a whole word and one that
// is not whole. Two entries of equal wholeness, apart from the punctuation case, stay undecided
// for CompareRest.
int CompareWholeAndClass(const SelectionEntry* a, const SelectionEntry* b, u8 ca, u8 cb) {
  if (IsPunctuationSource(ca) && !IsWhole(b) && !IsPunctuationSource(cb)) return 1;
  if (IsPunctuationSource(cb) && !IsWhole(a) && !IsPunctuationSource(ca)) return -1;
  if (IsWhole(a) != IsWhole(b)) {
    const SelectionEntry* whole = IsWhole(a) ? a : b;
    const SelectionEntry* other = IsWhole(a) ? b : a;
    const u8 cw = IsWhole(a) ? ca : cb, co = IsWhole(a) ? cb : ca;
    bool wholeFirst;
    // A whole word outside the regular sources does not push back an unfinished word from a
    // regular one, whatever the error counts.
    if (IsRegular(co) && !IsRegular(cw)) {
      wholeFirst = false;
    } else {
      // Completion units weigh like errors. A whole word with 1 error precedes an error-free word
      // with 2 units still to type, since 2 >= 1; with 3 errors it would follow it.
      wholeFirst = other->errorCount + other->completionLength >= whole->errorCount;
    }
    // Turns the answer about the whole word into one about a: a comes first when it is the whole
    // word and that wins, or when it is the other one and the whole word loses.
    return Sign(wholeFirst == IsWhole(a));
  }
  return 0;
}

// The first difference decides, in this order: lower class, context flag, fewer errors, higher
// score, lower word index. A 0 here means that none of these tells the two apart.
int CompareRest(const SelectionEntry* a, const SelectionEntry* b, u8 ca, u8 cb, bool nearKeysBetweenErrors) {
  if (ca != cb) return Sign(ca < cb);
  if (ca == SourceContextRing && (a->contextFlag != 0) != (b->contextFlag != 0)) return Sign(a->contextFlag != 0);
  if (a->errorCount != b->errorCount) return Sign(a->errorCount < b->errorCount);
  // Used by the single-language order only. The other two orders have compared the near-key counts
  // before they come here, so they pass false.
  if (nearKeysBetweenErrors && a->errorCount != 0 && b->errorCount != 0 && a->nearKeyCount != b->nearKeyCount)
    return Sign(a->nearKeyCount < b->nearKeyCount);
  if (a->score != b->score) return Sign(a->score > b->score);
  if (a->wordIndex != b->wordIndex) return Sign(a->wordIndex < b->wordIndex);
  return 0;
}

// Only slot 2 means the secondary language; slots 0, 1 and 3 fall back to the primary one.
u16 EntryLanguage(const LinguisticInfo* info, const SelectionEntry* e) {
  return e->languageSlot == 2 ? info->secondaryLanguage : info->primaryLanguage;
}

// --- Duplicate key and search --------------------------------------------------------

// < 0 when a's key is below b's.
int KeyCompare(const SelectionEntry* a, const SelectionEntry* b) {
  // Length is compared before text, so the sorted order puts "b" before "aa". The binary search in
  // FindEqual depends on the sort using this same order.
  if (a->wordLength != b->wordLength) return a->wordLength < b->wordLength ? -1 : 1;
  const u16 n = a->wordLength < EntryMaxLength ? a->wordLength : EntryMaxLength;
  for (u16 i = 0; i < n; ++i)
    if (a->word[i] != b->word[i]) return a->word[i] < b->word[i] ? -1 : 1;
  // Rank class 3 is part of the key: such an entry equals another of class 3 with the same text,
  // but no entry of a different class.
  if ((a->rankClass == 3 || b->rankClass == 3) && a->rankClass != b->rankClass)
    return a->rankClass < b->rankClass ? -1 : 1;
  return 0;
}

u8 UsedCount(const LinguisticInfo* info) {
  const u8 cap = info->listCapacity < ListMaxCapacity ? info->listCapacity : ListMaxCapacity;
  return info->build.listCount < cap ? info->build.listCount : cap;
}

// Maps a list position to its slot. The position itself is not checked, so it must lie within
// listOrder; only the slot number read from it is.
SelectionEntry* AtPosition(LinguisticInfo* info, int position) {
  const u8 slot = info->listOrder[position];
  return slot < info->listCapacity ? &info->listEntries[slot] : nullptr;
}

// The entry with the same key as e, or null.
SelectionEntry* FindEqual(LinguisticInfo* info, const SelectionEntry* e) {
  // Small numbers of searches scan the slots; a longer run without a stored entry pays for one
  // sort and then searches by halves. ListInsertCandidate sets the counter back to 0 whenever it
  // writes a slot, because the sorted order then no longer fits.
  ListBuildState& build = info->build;
  const int count = UsedCount(info);
  // Counts searches, not insertions: values 0 to 9 give ten linear scans, the eleventh search
  // sorts and sets 11, and later ones go straight to the binary search.
  if (build.insertsSinceSort < LinearSearchesBeforeSort) {
    ++build.insertsSinceSort;
    for (int slot = 0; slot < count; ++slot)
      if (KeyCompare(&info->listEntries[slot], e) == 0) return &info->listEntries[slot];
    return nullptr;
  }
  if (build.insertsSinceSort == LinearSearchesBeforeSort) {
    // Sorts positions, so the first count places of listOrder must already name the used slots; an
    // entry missing from them would not be found by the binary search.
    if (count > 1) ListSortOrderIndex(info, 0, count - 1);
    build.insertsSinceSort = LinearSearchesBeforeSort + 1;
  }
  int low = 0, high = count;
  while (low < high) {
    const int mid = (low + high) / 2;
    SelectionEntry* m = AtPosition(info, mid);
    if (m == nullptr) return nullptr;
    const int c = KeyCompare(m, e);
    if (c == 0) return m;
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // Every key below the wanted one leaves low at the count: no equal entry there.
  if (low < count) {
    SelectionEntry* m = AtPosition(info, low);
    if (m != nullptr && KeyCompare(m, e) == 0) return m;
  }
  return nullptr;
}

// --- Counts and caches ------------------------------------------------------------

// An entry counts as a completion when it has a completion part, else as a
// correction when it is one; the same rule on every path keeps the counts true.
void Uncount(ListBuildState& build, const SelectionEntry* e) {
  if (HasCompletion(e)) {
    // The check for zero keeps the count from wrapping below zero.
    if (build.completionCount != 0) --build.completionCount;
  } else if (e->isCorrection != 0) {
    if (build.correctionCount != 0) --build.correctionCount;
  }
}
void Count(ListBuildState& build, const SelectionEntry* e) {
  if (HasCompletion(e)) {
    ++build.completionCount;
  } else if (e->isCorrection != 0) {
    ++build.correctionCount;
  }
}

// Needed before a slot is overwritten or its rank changes: a cached pointer would otherwise still
// name that slot as the weakest although its contents are different.
void ForgetCached(ListBuildState& build, const SelectionEntry* e) {
  if (build.weakestEntry == e) build.weakestEntry = nullptr;
  if (build.weakestCorrection == e) build.weakestCorrection = nullptr;
  if (build.weakestCompletion == e) build.weakestCompletion = nullptr;
}

enum class Weakest { Entry, Correction, Completion };

// The weakest eligible entry: scanned from the last used slot down, a lower
// slot replacing the held one only when the held one comes before it. Null when
// there is none (and, for the whole list, when only builder entries are left
// and the candidate is no builder entry).
SelectionEntry* FindWeakest(LinguisticInfo* info, Weakest kind, const SelectionEntry* candidate) {
  ListBuildState& build = info->build;
  SelectionEntry** cache = kind == Weakest::Entry        ? &build.weakestEntry
                           : kind == Weakest::Correction ? &build.weakestCorrection
                                                         : &build.weakestCompletion;
  // A cached answer is returned without looking at the candidate or rescanning, so the cache has
  // to be cleared through ForgetCached when its entry changes.
  if (*cache != nullptr) return *cache;
  auto eligible = [&](const SelectionEntry* e) {
    switch (kind) {
      // Correction and completion are kept apart as in Count, so a victim from one group lowers
      // the same count that the new entry raises.
      case Weakest::Correction: return e->isCorrection != 0 && !HasCompletion(e);
      case Weakest::Completion: return HasCompletion(e);
      case Weakest::Entry: return !IsBuilderSource(Source(e));
    }
    return false;
  };
  auto scan = [&](bool any) {
    SelectionEntry* held = nullptr;
    for (int slot = UsedCount(info) - 1; slot >= 0; --slot) {
      SelectionEntry* e = &info->listEntries[slot];
      if (!any && !eligible(e)) continue;
      // A positive result means that the held entry ranks ahead, so e is weaker and takes its
      // place. On a tie the held one stays, which is the entry in the higher slot.
      if (held == nullptr || ListRankCompare(info, held, e) > 0) held = e;
    }
    return held;
  };
  SelectionEntry* found = scan(false);
  // Builder entries are normally spared. Only when nothing else is left, and the candidate is a
  // builder entry itself, may one of them be chosen.
  if (found == nullptr && kind == Weakest::Entry && IsBuilderSource(Source(candidate))) found = scan(true);
  *cache = found;
  return found;
}

// The partial-word entry of a candidate with a completion part: the typed part.
// Fields the insertion does not set start at zero; wholeWord 0 keeps it from
// counting as a whole word anywhere.
void PreparePartial(const ListBuildState& build, const SelectionEntry* e, u16 stemLength, SelectionEntry* p) {
  ZeroBytes(p, sizeof(*p));
  p->wholeWord = 0;
  // The candidate has not been given its stem yet, so the stem length is added. With a stem of 4
  // and a word of 7 units, 3 of them completion, the partial word has 4 + 7 - 3 = 8 units.
  p->wordLength = static_cast<u16>(stemLength + e->wordLength - e->completionLength);
  p->isCorrection = e->isCorrection;
  p->isUserWord = e->isUserWord;
  p->score = e->score;
  p->keyProbability = e->keyProbability;
  p->frequency = e->frequency;
  p->wordIndex = e->wordIndex;
  p->languageSlot = e->languageSlot;
  p->contextFlag = e->contextFlag;
  // The stem variant needs both stem mode and a word typed without near keys; it later gets rank
  // class 5 instead of 1 or 2.
  p->sourceCode = build.stemMode != 0 && e->nearKeyCount == 0 ? SourcePartialStem : SourcePartial;
}

// Gathers the languages offered at the current position: 0 is none so far, 1 or 2 a single one, 3
// both. Slot 1 followed by slot 2 gives 3, which then stays; an entry without a slot changes
// nothing.
void NoteLanguage(LinguisticInfo* info, const SelectionEntry* e) {
  const u8 position = info->build.listPosition;
  // Positions count from 1, so 0 has no place in the array and would index below its start.
  if (position == 0 || position > SymbMaxSymbols) return;
  u8& s = info->positionLanguageSlot[position - 1];
  if (s == 0 && e->languageSlot != 0) {
    s = e->languageSlot;
  } else if (s != 3 && s != e->languageSlot && e->languageSlot != 0) {
    s = 3;
  }
}

// Gives null for a missing, empty or overlong buffer, so a caller needs just the one check.
const SymbolEntry* LastSymbol(const WordSymbInfo* buffer) {
  if (buffer == nullptr || buffer->symbolCount == 0 || buffer->symbolCount > SymbMaxSymbols) return nullptr;
  return &buffer->symbols[buffer->symbolCount - 1];
}

bool IsPunctClass(u8 symbolClass) { return symbolClass == SymbClassAllExact || symbolClass == SymbClassPunct; }

}  // namespace

// Applies the rules common to the three orders, then hands undecided pairs to the one that fits
// the languages and the near-key setting. Insertion, eviction and merging use it as their measure,
// so a change here alters what survives in a full list as well as the order shown.
int ListRankCompare(const LinguisticInfo* info, const SelectionEntry* a, const SelectionEntry* b) {
  const u8 sa = Source(a), sb = Source(b);
  const WordSymbInfo* buffer = info->symbolBuffer;
  // With a single symbol of this class, punctuation entries go ahead of the rest, except that a
  // kept entry is not overtaken by this rule.
  if (buffer != nullptr && buffer->symbolCount == 1 && buffer->symbols[0].symbolClass == SymbClassAllExact) {
    auto punctFirst = [](u8 s, const SelectionEntry* other, u8 so) {
      return IsPunctuationSource(s) && !IsPunctuationSource(so) && !(other->sourceCode & SourceKept);
    };
    if (punctFirst(sa, b, sb)) return 1;
    if (punctFirst(sb, a, sa)) return -1;
  }
  auto weakPartial = [](const SelectionEntry* e) {
    // Rank class 1 marks a partial word added outside stem mode. Together with partial words that
    // are corrections, it sinks below the other entries, even below builder entries.
    return Source(e) == SourcePartial && (e->rankClass <= 1 || e->isCorrection != 0);
  };
  if (weakPartial(a) != weakPartial(b)) return Sign(weakPartial(b));
  if (IsBuilderSource(sa) != IsBuilderSource(sb)) return Sign(IsBuilderSource(sb));
  if (IsBuilderSource(sa) && a->sourceCode != b->sourceCode) return Sign(a->sourceCode < b->sourceCode);
  if ((sa == SourcePartial) != (sb == SourcePartial)) return Sign(sb == SourcePartial);
  if (sa == SourcePartial) {
    if (a->sourceCode != b->sourceCode) return Sign(a->sourceCode < b->sourceCode);
    // Between two partial words the higher rank class wins, so one raised to 2 precedes another
    // still at 1 if both are corrections or have no other difference above.
    if (a->rankClass != b->rankClass) return Sign(a->rankClass > b->rankClass);
  }
  // Two languages take precedence over the near-key setting: rankByNearKeys has no effect once a
  // secondary language is present.
  if (LingHasSecondary(info)) return ListRankCompareBilingual(info, a, b);
  if (info->build.rankByNearKeys != 0) return ListRankCompareNearKeys(a, b);
  return ListRankCompareMono(a, b);
}

// Near-key counts matter late here, and only between two entries that both have errors.
int ListRankCompareMono(const SelectionEntry* a, const SelectionEntry* b) {
  u8 ca, cb;
  Classes(a, b, &ca, &cb);
  if (int r = CompareEmpty(a, b)) return r;
  if (int r = CompareWholeAndClass(a, b, ca, cb)) return r;
  return CompareRest(a, b, ca, cb, true);
}

// Here fewer near keys win before wholeness and class are looked at, so an unfinished word without
// near keys can precede a whole word that has one.
int ListRankCompareNearKeys(const SelectionEntry* a, const SelectionEntry* b) {
  u8 ca, cb;
  Classes(a, b, &ca, &cb);
  if (int r = CompareEmpty(a, b)) return r;
  if (a->nearKeyCount != b->nearKeyCount) return Sign(a->nearKeyCount < b->nearKeyCount);
  if (int r = CompareWholeAndClass(a, b, ca, cb)) return r;
  return CompareRest(a, b, ca, cb, false);
}

int ListRankCompareBilingual(const LinguisticInfo* info, const SelectionEntry* a, const SelectionEntry* b) {
  u8 ca, cb;
  Classes(a, b, &ca, &cb);
  if (int r = CompareEmpty(a, b)) return r;
  if (a->nearKeyCount != b->nearKeyCount) return Sign(a->nearKeyCount < b->nearKeyCount);
  if (int r = CompareWholeAndClass(a, b, ca, cb)) return r;
  const bool bilingual = (info->featureFlags & FeatureBilingual) != 0;
  // A preferred language of 0 skips the preference test, and the pair goes on to the next rule.
  const u16 preferred = bilingual ? info->wordLanguage : info->primaryLanguage;
  if (preferred != 0) {
    auto prefers = [&](const SelectionEntry* x, const SelectionEntry* y, u8 cy) {
      // An entry shared by both languages counts as being in the preferred one. The other entry
      // must belong to exactly one language, a different one, and must not have class 1, which
      // protects a kept entry from being overtaken.
      return (x->languageSlot == 3 || EntryLanguage(info, x) == preferred) &&
             (y->languageSlot == 1 || y->languageSlot == 2) && cy != 1 && EntryLanguage(info, y) != preferred;
    };
    if (prefers(a, b, cb)) return 1;
    if (prefers(b, a, ca)) return -1;
  }
  // Without a known word language the primary slot goes ahead of slots 2 and 0; slot 3 is left to
  // the later rules because it includes the primary language.
  if (!bilingual || info->wordLanguage == 0) {
    auto primaryFirst = [](const SelectionEntry* x, const SelectionEntry* y) {
      return x->languageSlot == 1 && y->languageSlot != 1 && y->languageSlot != 3;
    };
    if (primaryFirst(a, b)) return 1;
    if (primaryFirst(b, a)) return -1;
  }
  return CompareRest(a, b, ca, cb, false);
}

void ListSortOrderIndex(LinguisticInfo* info, int first, int last) {
  // Covers empty and one-element ranges as well as ends outside the list, so callers may pass
  // count - 1 even for a count of 0.
  if (first >= last || first < 0 || last >= ListMaxCapacity) return;
  u8* order = info->listOrder;
  const SelectionEntry* entries = info->listEntries;
  // Points at the entry, not at its place in listOrder; the swaps below move index bytes only, so
  // the pivot stays the same entry throughout.
  const SelectionEntry* pivot = &entries[order[(first + last) / 2]];
  int i = first, j = last;
  do {
    while (KeyCompare(&entries[order[i]], pivot) < 0 && i < last) ++i;
    while (KeyCompare(&entries[order[j]], pivot) > 0 && j > first) --j;
    // Equal positions are swapped with themselves on purpose: both ends then move on, without
    // which the loop would stand still on the pivot.
    if (i <= j) {
      const u8 t = order[i];
      order[i] = order[j];
      order[j] = t;
      ++i;
      --j;
    }
  } while (j >= i);
  if (first < j) ListSortOrderIndex(info, first, j);
  if (i < last) ListSortOrderIndex(info, i, last);
}

// Puts the first n units of the stem before the word and returns 0 with the entry untouched when
// the stem fills the whole buffer or is shorter than n.
int CandidatePrependStem(SelectionEntry* entry, const SelectionEntry* stem, u16 n) {
  if (stem->wordLength >= EntryMaxLength || stem->wordLength < n) return 0;
  u16 length = entry->wordLength < EntryMaxLength ? entry->wordLength : EntryMaxLength;
  // What does not fit is cut from the end and taken off the completion first. With room for 5
  // units after the stem, a word of 7 with 3 completion units loses 2: length 5, completion 1.
  if (n + length > EntryMaxLength) {
    const u16 overflow = static_cast<u16>(n + length - EntryMaxLength);
    length = static_cast<u16>(EntryMaxLength - n);
    entry->completionLength = overflow >= entry->completionLength ? 0 : static_cast<u16>(entry->completionLength - overflow);
  }
  // Runs from the last unit down because source and target overlap; going up would overwrite units
  // that have not been moved yet.
  for (int i = length - 1; i >= 0; --i) entry->word[i + n] = entry->word[i];
  CopyUnits16(entry->word, stem->word, n);
  entry->wordLength = static_cast<u16>(length + n);
  // The stem was matched on its own, so its errors and near keys are added to rank the joined word
  // by both parts.
  entry->errorCount = static_cast<u8>(entry->errorCount + stem->errorCount);
  entry->nearKeyCount = static_cast<u8>(entry->nearKeyCount + stem->nearKeyCount);
  return 1;
}

int CandidateScore(LinguisticContext* ctx, SelectionEntry* entry, u16 n, int pass) {
  // A frequency of 0 would make the score 0 and hide the key probability altogether.
  if (entry->frequency == 0) entry->frequency = 1;
  // Only a word without errors has a completion part. For 4 typed symbols a clean word of 7 units
  // has a completion of 3 and is not whole; with an error it has none and counts as whole.
  entry->completionLength =
      entry->errorCount != 0 || entry->wordLength < n ? 0 : static_cast<u16>(entry->wordLength - n);
  entry->wholeWord = entry->completionLength == 0 ? 1 : 0;
  // Widened before multiplying so that the product is formed in unsigned 32 bits: 60000 times
  // 60000, or 3600000000, still fits.
  entry->score = static_cast<u32>(entry->keyProbability) * entry->frequency;
  return ListInsertCandidate(ctx, entry, pass, 0);
}

// Adjusts the candidate in place, adds its typed part as a separate entry, then merges or stores a
// copy. A nested call carries a partial word that already includes the stem, so it skips the
// source shift, the prefixing, the filter and the merge. Callers that need their entry unchanged
// must pass a copy.
int ListInsertCandidate(LinguisticContext* ctx, SelectionEntry* e, int pass, u8 nested) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  const u16 L = build.stemEntry.wordLength;
  if (e->wordLength > EntryMaxLength) e->wordLength = EntryMaxLength;

  // Counts offers, including ones dropped below; the list build compares this number before and
  // after a source to learn whether it produced something.
  ++build.offeredCount;
  if (Source(e) == SourceLdbWord) build.sawLdbWord = 1;
  NoteLanguage(info, e);
  e->isCorrection = e->errorCount != 0;

  // Room after the stem.
  if (L != 0) {
    if (L >= EntryMaxLength) return InsertRefused;
    // A correction that does not fit after the stem is dropped instead of cut, unlike a whole
    // word, which stays but loses its whole mark.
    if (e->isCorrection && e->wordLength > EntryMaxLength - L) return 0;
    if (IsWhole(e) && e->wordLength > EntryMaxLength - L) e->wholeWord = 0;
  }
  // Cuts a word to the allowed length when completions are off. With a limit of 4, a word of 7
  // with 3 completion units becomes 4 units without completion, and the next step treats it as
  // partial. Corrections keep their length.
  if (e->wordLength > build.maxWordLength && !e->isCorrection) {
    e->wordLength = build.maxWordLength;
    e->completionLength = 0;
  }
  // The locked prefix is settled input, so a word that would end inside it cannot be offered.
  if (L + e->wordLength < build.lockedPrefixLength) return 0;
  if (!IsWhole(e) && !HasCompletion(e)) {
    // Replaces just the source bits, so the kept and best flags survive.
    if (build.stemMode == 0) e->sourceCode = static_cast<u8>((e->sourceCode & ~SourceCodeMask) | SourcePartial);
    e->substitutionLength = 0;
  }
  // Read before the stem is prefixed, because CandidatePrependStem may cut the completion down to
  // 0 and the typed part would then be lost.
  const bool partialWanted = HasCompletion(e);
  SelectionEntry partial;
  if (partialWanted) PreparePartial(build, e, L, &partial);
  if (nested == 0) {
    // Shifts the regular codes 11 to 19 by pass: 12 becomes 22 in pass 1 and 32 in pass 2, while
    // other passes leave it. The higher code ranks later through the class comparison.
    if (pass == 1 && e->sourceCode >= 11 && e->sourceCode <= 19) e->sourceCode = static_cast<u8>(e->sourceCode + 10);
    if (pass == 2 && e->sourceCode >= 11 && e->sourceCode <= 19) e->sourceCode = static_cast<u8>(e->sourceCode + 20);
  }
  if (L != 0 && nested == 0) CandidatePrependStem(e, &build.stemEntry, L);
  // Taken after the stem is joined, so errors in the stem count here, whereas isCorrection above
  // speaks of the word's own errors.
  e->insertedWithErrors = e->errorCount != 0;

  // Case of the completion.
  const WordSymbInfo* buffer = info->symbolBuffer;
  const u16 language = EntryLanguage(info, e);
  if (buffer != nullptr && e->wordLength != 0) {
    // Completion as long as the word means that nothing of it was typed and no stem stands before
    // it; only then does a single shift capitalise its first letter.
    if (e->completionLength == e->wordLength && buffer->shiftState == 1) {
      e->word[0] = CharToUpper(e->word[0], language);
    } else if (buffer->shiftState == 2) {
      // Touches the untyped end alone: for 7 units with a completion of 3, units 4 to 6 become
      // upper case. The smaller value keeps the start index from going below zero.
      const u16 c = e->completionLength < e->wordLength ? e->completionLength : e->wordLength;
      for (u16 i = static_cast<u16>(e->wordLength - c); i < e->wordLength; ++i)
        e->word[i] = CharToUpper(e->word[i], language);
    }
  }
  if (nested == 0 && ctx->charFilter != nullptr) {
    const int r = ListEntryFilterChars(ctx, e);
    // A kept entry passes even when the filter objects. Partial words are not filtered again,
    // since they are copied from a word that got through here.
    if ((r == 1 || r == StatusKeyEmpty) && !(e->sourceCode & SourceKept)) return InsertRefused;
  }

  // The typed part of a longer word as an entry of its own.
  if (partialWanted && (build.sawLdbWord == 0 || build.stemMode != 0) &&
      (Source(&partial) != SourcePartial || build.listCount < info->listCapacity) && partial.wordLength >= 1 &&
      partial.wordLength <= EntryMaxLength && partial.wordLength <= e->wordLength) {
    // Copied only now, when the word has its stem, its final case and the filter's consent, so the
    // partial entry agrees with the longer one.
    CopyUnits16(partial.word, e->word, partial.wordLength);
    SelectionEntry* found = FindEqual(info, &partial);
    if (found == nullptr) {
      // Class 1 makes it a weak partial word that ranks last; class 2 in stem mode and 5 for the
      // stem variant lift it above that rule.
      partial.rankClass = Source(&partial) == SourcePartialStem ? 5 : build.stemMode != 0 ? 2 : 1;
      ListInsertCandidate(ctx, &partial, pass, 1);
    } else if (found->rankClass <= 1 && (Source(&partial) != SourcePartial || build.stemMode != 0)) {
      found->rankClass = 2;
    }
  }

  if (e->substitutionLength == e->wordLength && e->wordLength != 0) {
    // Drops a word whose substitution is the word itself. The partial entry inserted above stays
    // in the list even then.
    bool same = true;
    for (u16 i = 0; i < e->wordLength && same; ++i) same = e->substitution[i] == e->word[i];
    if (same) return 0;
  }
  if (nested == 0) {
    // Has to come before placement even when there is no duplicate, because it also sets the rank
    // class that the eviction compares. A nonzero result means that an existing entry took the
    // candidate in.
    const int r = ListMergeCandidate(ctx, e);
    if (r != 0) return r;
  }
  if (const SymbolEntry* last = LastSymbol(buffer);
      last != nullptr && e->isCorrection && e->wordLength != 0 && CharIsPunct(e->word[e->wordLength - 1]) &&
      IsPunctClass(last->symbolClass)) {
    // Takes the offer back, so that a correction ending in punctuation after a punctuation key
    // does not look like a result to the list build.
    --build.offeredCount;
    return 0;
  }
  NoteLanguage(info, e);

  // Placement.
  SelectionEntry* victim = nullptr;
  const bool full = build.listCount >= info->listCapacity;
  // A full quota evicts within its own group even if the list has free slots, which keeps the
  // corrections or completions at their limit.
  if (e->isCorrection && !HasCompletion(e) && build.correctionCount >= info->maxCorrections) {
    victim = FindWeakest(info, Weakest::Correction, e);
  } else if (HasCompletion(e) && build.completionCount >= info->maxCompletions) {
    victim = FindWeakest(info, Weakest::Completion, e);
  } else if (!full) {
    info->listEntries[build.listCount] = *e;
    ++build.listCount;
    Count(build, e);
    // The new slot is not in key order yet, so the next duplicate searches must scan linearly
    // again.
    build.insertsSinceSort = 0;
    return 0;
  } else {
    victim = FindWeakest(info, Weakest::Entry, e);
  }
  if (victim == nullptr) return 0;
  // A builder entry ranks behind regular ones and would lose the comparison below, so in a full
  // list it takes the slot of a regular victim without being compared.
  if (full && IsBuilderSource(Source(e)) && !IsBuilderSource(Source(victim))) {
    if (Source(e) == SourcePartialStem) {
      // The stem variant may push out only a completion; if the list has none, it is dropped.
      victim = FindWeakest(info, Weakest::Completion, e);
      if (victim == nullptr) return 0;
    }
  } else if (ListRankCompare(info, victim, e) > 0) {
    // The victim stays only if it ranks ahead; on a tie the new entry replaces it.
    return 0;
  }
  // Counts and caches are settled while the victim still holds its old contents, which the
  // assignment below overwrites.
  Uncount(build, victim);
  Count(build, e);
  ForgetCached(build, victim);
  *victim = *e;
  build.insertsSinceSort = 0;
  return 0;
}

// Sets the candidate's rank class from its source, then looks for an entry with the same text and
// folds the two into that slot. It returns 0 when there is no equal entry, leaving storage to the
// caller. The text of the existing entry is not changed, so the sorted duplicate index keeps its
// order.
int ListMergeCandidate(LinguisticContext* ctx, SelectionEntry* e) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  const WordSymbInfo* buffer = info->symbolBuffer;

  switch (SourceCodeBase(e->sourceCode)) {
    case SourceContextRing:
    case SourceLdbLowered:
    case SourceHostWord:
    case SourceLdbWord: e->rankClass = 6; break;
    case SourceUserStore: e->rankClass = e->isUserWord != 0 ? 6 : 1; break;
    case SourceUserPair:
    case SourceLdbPair:
      // A word pair that is only partly typed or typed with errors is lowered to a partial word of
      // class 2; fully typed, or with no input yet, it keeps its source and gets 4.
      if ((HasCompletion(e) || e->isCorrection != 0) && buffer != nullptr && buffer->symbolCount != 0) {
        e->rankClass = 2;
        e->sourceCode = static_cast<u8>((e->sourceCode & ~SourceCodeMask) | SourcePartial);
      } else {
        e->rankClass = 4;
      }
      break;
    case SourcePartial: e->rankClass = build.stemMode != 0 ? 2 : 1; break;
    default: e->rankClass = 5; break;
  }

  SelectionEntry* p = FindEqual(info, e);
  if (p == nullptr) return 0;

  const u8 d = p->languageSlot, o = e->languageSlot;
  const bool sameWhole = IsWhole(p) == IsWhole(e);
  // Two different languages for one text usually become slot 3: an entry of class 6 in slot 1 met
  // by one in slot 2 ends in 3. Against an entry of class 5 the one of another class decides the
  // slot, and an alternative character does not widen it.
  if (d != 0 && o != 0 && d != o) {
    if (sameWhole && !(p->rankClass != 5 && e->rankClass == 5)) {
      if (p->rankClass == 5 && e->rankClass != 5) {
        p->languageSlot = o;
      } else if (e->sourceCode != SourceAlternative) {
        p->languageSlot = 3;
      }
    }
    if (!IsWhole(p) && IsWhole(e)) p->languageSlot = o;
  } else if (d == 0 && o != 0 && sameWhole && (p->rankClass == 5 || e->rankClass != 5)) {
    p->languageSlot = o;
  }
  if (!IsWhole(e)) e->nearKeyCount = p->nearKeyCount;
  // The text has already been reached without errors, so the candidate takes over those error
  // figures. Otherwise the copy below could turn a clean entry into a correction.
  if (p->isCorrection == 0 && e->isCorrection != 0) {
    e->isCorrection = p->isCorrection;
    e->errorCount = p->errorCount;
    e->nearKeyCount = p->nearKeyCount;
    e->insertedWithErrors = p->insertedWithErrors;
  }

  // A kept entry holds its place and its flag; a whole candidate can at most give it a better
  // source and score.
  if (p->sourceCode & SourceKept) {
    const u8 h = Source(e);
    if (IsWhole(e) && h >= 1 && h <= 18) build.buildFlags |= BuildKeptMetWhole;
    // A single digit does not change the kept entry unless it is the reselected word.
    if (IsWhole(e) && (h == SourceReselected || e->wordLength != 1 || !CharIsDigit(e->word[0]))) {
      // With the flag on both sides the class comparison falls back to the sources; without it the
      // kept entry would win by class 1 alone.
      e->sourceCode |= SourceKept;
      bool takeOver = !(h == 0 || IsBuilderSource(h));
      if (takeOver && IsPunctuationSource(h)) {
        // Punctuation takes over only when it ends in the mark at index 0 for the current
        // language, not with other marks from the table.
        takeOver = e->wordLength != 0 &&
                   e->word[e->wordLength - 1] == LingPunctuationAt(ctx, static_cast<u8>(info->ldbLanguage), 0);
      }
      // Source 0 is the word as typed, with no store behind it, so it gives way without being
      // compared.
      if (takeOver && (Source(p) == 0 || ListRankCompare(info, e, p) > 0)) {
        p->score = e->score;
        p->keyProbability = e->keyProbability;
        p->frequency = e->frequency;
        p->wordIndex = e->wordIndex;
        p->sourceCode = static_cast<u8>(h | SourceKept);
      }
    }
  } else if (ListRankCompare(info, e, p) > 0) {
    if (IsWhole(p) && !IsWhole(e)) {
      // The same text is already known as a whole word, so the candidate is treated as whole
      // before its fields are copied.
      e->wholeWord = 1;
      e->completionLength = 0;
    }
    // Uncounted with the old fields and counted again with the new ones, because the copy can move
    // the entry from one group to another.
    Uncount(build, p);
    ForgetCached(build, p);
    p->sourceCode = e->sourceCode;
    p->keyProbability = e->keyProbability;
    p->frequency = e->frequency;
    p->wordIndex = e->wordIndex;
    p->score = e->score;
    p->errorCount = e->errorCount;
    p->nearKeyCount = e->nearKeyCount;
    p->isCorrection = e->isCorrection;
    p->insertedWithErrors = e->insertedWithErrors;
    if (IsWhole(e)) p->wholeWord = e->wholeWord;
    if (HasCompletion(p) && !HasCompletion(e)) p->completionLength = 0;
    Count(build, p);
  }

  if (e->rankClass > p->rankClass) p->rankClass = e->rankClass;
  if (e->isUserWord != 0) p->isUserWord = 1;
  // A substitution the entry already has is replaced only if the candidate brings one; an empty
  // one does not erase it.
  if (p->substitutionLength == 0 || e->substitutionLength != 0) {
    p->substitutionLength = e->substitutionLength;
    CopyUnits16(p->substitution, e->substitution,
                e->substitutionLength < EntryMaxLength ? e->substitutionLength : EntryMaxLength);
  }
  const u8 ps = Source(p);
  // Removes the substitution for source 0, builder entries and codes from 20 up, which include the
  // regular sources shifted by pass 1 or 2.
  if (ps == 0 || IsBuilderSource(ps) || ps >= 20) p->substitutionLength = 0;
  return StatusWordFound;
}

// Returns 0 whether or not the word was stored, so callers read the outcome from the build counts.
// The range first to first + n - 1 names the symbols that the word itself has to match, without
// its stem.
int ListAddCandidate(LinguisticContext* ctx, SelectionEntry* entry, u16 first, u16 n, int pass, u8 mode) {
  // Mode 0 wants at least one unit per symbol. Other modes let the word be shorter by
  // MatchAllowance, since a correction may lack letters.
  const int shortest = mode == 0 ? n : n - MatchAllowance(n);
  if (entry->wordLength < shortest) return 0;
  u8 matched = 0;
  CandidateMatchPair(ctx, entry, first, static_cast<u8>(n), &matched, mode);
  if (matched) CandidateScore(ctx, entry, n, pass);
  return 0;
}

int CandidateMatchPair(LinguisticContext* ctx, SelectionEntry* e, u16 first, u8 n, u8* matched, u8 mode) {
  *matched = 0;
  if (CandidateMatchKeys(ctx, e, first, n, mode) != StatusOk) return 0;
  // The substitution is tried only when the word itself needed errors and the substitution is one
  // word without spaces or unknown units.
  if (e->substitutionLength != 0 && e->substitutionLength <= EntryMaxLength &&
      !StrHasSpaceOrUnknown(e->substitution, e->substitutionLength) && e->errorCount != 0) {
    SelectionEntry probe;
    ZeroBytes(&probe, sizeof probe);
    probe.wholeWord = EntryWholeFromWord;
    probe.sourceCode = e->sourceCode;
    probe.wordLength = e->substitutionLength;
    CopyUnits16(probe.word, e->substitution, e->substitutionLength);
    if (CandidateMatchKeys(ctx, &probe, first, n, mode) == StatusOk &&
        (probe.errorCount < e->errorCount ||
         (probe.errorCount == e->errorCount && probe.nearKeyCount < e->nearKeyCount))) {
      // The substitution fits the keys better: it becomes the candidate itself.
      *e = probe;
    }
  }
  *matched = 1;
  // Runs after the choice, because the completion length and the letter case depend on the word
  // and error count that were picked.
  CandidatePostProcess(ctx, e, first, n);
  return 0;
}

// Gives the candidate the letter case of the typed symbols. It also writes caseLowered and
// lowerCaseHint in the shared buffer, so the words handled earlier influence how later ones are
// cased.
void CandidatePostProcess(LinguisticContext* ctx, SelectionEntry* e, u16 first, u16 n) {
  LinguisticInfo* info = ctx->info;
  WordSymbInfo* buffer = info->symbolBuffer;
  const u16 language = EntryLanguage(info, e);
  e->completionLength = e->errorCount != 0 || e->wordLength < n ? 0 : static_cast<u16>(e->wordLength - n);
  if (buffer == nullptr) return;
  auto symbol = [&](int j) -> SymbolEntry* {
    // Symbol numbers are relative to the word, so the stem's symbols are skipped; past the end of
    // the buffer the result is null.
    const int index = first + j;
    return index < buffer->symbolCount && index < SymbMaxSymbols ? &buffer->symbols[index] : nullptr;
  };

  // How the symbols were typed: all upper case, all lower case, or mixed.
  bool allUpper = true, allLower = true;
  int upper = 0;
  for (int j = 0; j < n; ++j) {
    const SymbolEntry* s = symbol(j);
    if (s == nullptr) break;
    if (IsPunctClass(s->symbolClass)) continue;
    if (s->shift != 0) {
      ++upper;
      allLower = false;
      // A shift beyond the locked prefix shows that lower case is not wanted throughout. With no
      // locked prefix, a capital at index 0 leaves the hint alone, while one at index 1 clears it.
      if (j > info->build.lockedPrefixLength) buffer->lowerCaseHint = 0;
    } else if (s->forceLower != 0 || s->caseLowered != 0) {
      allUpper = false;
    } else {
      // A symbol with neither shift nor a lower-case mark makes the word mixed, and the remaining
      // symbols are not examined.
      allUpper = allLower = false;
      break;
    }
  }
  // One shifted letter is an initial capital; it takes two to read the input as upper case.
  if (upper <= 1) allUpper = false;

  const int typed = n < e->wordLength ? n : e->wordLength;
  bool locked = false;
  // Goes backwards so that a locked symbol also covers the symbols before it: with index 3 locked,
  // indexes 0 to 3 take their exact characters.
  for (int k = typed - 1; k >= 0; --k) {
    SymbolEntry* s = symbol(k);
    if (s == nullptr) continue;
    if (s->exactLocked != 0) locked = true;
    if (locked) {
      if (s->exactChar != 0) e->word[k] = s->exactChar;
      s->caseLowered = 0;
    } else if (IsPunctClass(s->symbolClass)) {
      // punctuation keeps its unit
    } else if (allUpper || s->shift != 0) {
      e->word[k] = CharToUpper(e->word[k], language);
      s->caseLowered = 0;
    } else if (s->forceLower != 0 || s->caseLowered != 0) {
      e->word[k] = CharToLower(e->word[k], language);
    } else if (buffer->lowerCaseHint != 0) {
      e->word[k] = CharToLower(e->word[k], language);
      // Remembered in the symbol, so later words get the same lower-case letter here even if the
      // hint has been cleared meanwhile.
      s->caseLowered = 1;
    }
  }
  // The untyped end has no symbols of its own, so it follows the overall case, the shift state or
  // the hint.
  for (int k = n; k < e->wordLength; ++k) {
    if (allUpper || buffer->shiftState == 2) {
      e->word[k] = CharToUpper(e->word[k], language);
    } else if (buffer->lowerCaseHint != 0) {
      e->word[k] = CharToLower(e->word[k], language);
    }
  }
  const u16 m = e->substitutionLength < EntryMaxLength ? e->substitutionLength : EntryMaxLength;
  if (allUpper) {
    for (u16 k = 0; k < m; ++k) e->substitution[k] = CharToUpper(e->substitution[k], language);
  } else if (allLower) {
    for (u16 k = 0; k < m; ++k) e->substitution[k] = CharToLower(e->substitution[k], language);
  } else if (m != 0) {
    // With mixed input the substitution gets a capital first letter if the first symbol was
    // shifted; its other letters stay as stored.
    const SymbolEntry* s = symbol(0);
    if (s != nullptr && s->shift != 0 && !IsPunctClass(s->symbolClass))
      e->substitution[0] = CharToUpper(e->substitution[0], language);
  }
}

}  // namespace qwo
