#include "lexcore/insert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/charprops.h"
#include "lexcore/ling.h"

namespace rt {
namespace {

bool IsTrailing(u8 code) {  // codes 45 and 46 come after all others
  const u8 b = code & SourceBits;
  return b == SourceDiagnostic || b == SourceLastSymbol;
}

bool InSegment2(u8 value) {
  const u8 b = value & SourceBits;
  return b >= 31 && b <= 39;
}

u32 MatchClass(const WordSymbInfo& w, const SelectionEntry& e) {
  return w.compareMode != 0 ? std::min<u32>(e.altKeyCount, 7) : 0;
}

u32 LengthOf(const SelectionEntry& e) { return WordLengthOf(e); }

// Words in a list differ mostly in their first characters: a plain loop beats
// a library compare there.
bool SameChars(const u16* a, const u16* b, u32 n) {
  for (u32 i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The entry's part in the list's counters of corrections and completions.
void CountIn(WordSymbInfo& w, const SelectionEntry& e) {
  if (e.errorCount != 0 && w.correctionCount < 255) ++w.correctionCount;
  const u32 c = MatchClass(w, e);
  if (e.exactLength == 0 && w.completionCount[c] < 255) ++w.completionCount[c];
}

void CountOut(WordSymbInfo& w, const SelectionEntry& e) {
  if (e.errorCount != 0 && w.correctionCount > 0) --w.correctionCount;
  const u32 c = MatchClass(w, e);
  if (e.exactLength == 0 && w.completionCount[c] > 0) --w.completionCount[c];
}

// Whether two entries fare the same against any other: the same in every
// field the order of entries, the kinds of slots the list's limits count and
// the counts themselves look at. Their texts and the rest may differ.
bool SameRank(const SelectionEntry& a, const SelectionEntry& b) {
  return a.sourceCode == b.sourceCode && a.score == b.score && a.errorCount == b.errorCount &&
         a.altKeyCount == b.altKeyCount && a.exactLength == b.exactLength &&
         a.completionLength == b.completionLength && (a.wordLength == 0) == (b.wordLength == 0);
}

// Every change to the list's slots goes through here. One that leaves the
// slot's rank as it was (SameRank) leaves the worst slots as they are.
void Changing(LinguisticState* s, u32 slot, bool ranked) {
  SlotVersions& v = s->versions;
  v.last = static_cast<i8>(slot);
  ++v.slot[slot % ListSlots];
  ++v.changes;
  if (ranked) {
    s->worst.known = 0;
    ++v.rankChanges;
  }
}

// What a merge may change: the fields before the slot's word (its word it
// leaves as it is), its substitution, and the list's counters of corrections
// and completions.
struct MergedState {
  SelectionEntry head;  // the fields before the word only
  u8 correctionCount;
  u8 completionCount[sizeof WordSymbInfo{}.completionCount];

  static constexpr std::size_t HeadBytes = offsetof(SelectionEntry, word);
  MergedState(const SelectionEntry& e, const WordSymbInfo& w) : correctionCount(w.correctionCount) {
    std::memcpy(static_cast<void*>(&head), &e, HeadBytes);
    std::memcpy(completionCount, w.completionCount, sizeof completionCount);
  }
  bool SameHead(const SelectionEntry& e) const { return std::memcmp(&head, &e, HeadBytes) == 0; }
  bool SameCounts(const WordSymbInfo& w) const {
    return correctionCount == w.correctionCount &&
           std::memcmp(completionCount, w.completionCount, sizeof completionCount) == 0;
  }
};

// The lowest-ranked slot below `built` that `pick` accepts, scanning from the
// last slot down; on a tie the later slot stays the worst. -1 when none.
// While a search keeps them, the answer for a kind is remembered until the
// list changes (a kind past WorstKinds is never kept).
template <typename Pick>
int FindWorst(LinguisticState* s, u32 built, u32 kind, Pick pick) {
  WorstSlots& kept = s->worst;
  const bool keep = kept.enabled != 0 && kind < WorstKinds;
  const u16 bit = keep ? static_cast<u16>(1u << kind) : 0;
  if (keep && (kept.known & bit) != 0) return kept.slot[kind];
  const SelectionList& list = *s->list;
  int worst = -1;
  for (u32 i = built; i-- > 0;) {
    if (!pick(list.slots[i])) continue;
    if (worst < 0 || ListCompareEntries(s, list.slots[worst], list.slots[i]) != 0) worst = static_cast<int>(i);
  }
  if (keep) {
    kept.known |= bit;
    kept.slot[kind] = static_cast<i8>(worst);
  }
  return worst;
}

void Replace(LinguisticState* s, int slot, const SelectionEntry& e) {
  WordSymbInfo& w = *s->symbols;
  SelectionEntry& old = s->list->slots[slot];
  // Of the same rank, the entry leaves the counts as they were.
  Changing(s, static_cast<u32>(slot), !SameRank(old, e));
  CountOut(w, old);
  CountIn(w, e);
  old = e;
}

// Takes a worst slot's place unless the worst comes strictly before the entry.
void ReplaceUnlessBetter(LinguisticState* s, int worst, const SelectionEntry& e) {
  if (ListCompareEntries(s, s->list->slots[worst], e) == 0) Replace(s, worst, e);
}

// Where an entry that merges with no entry goes under the list's limits:
// nowhere, into the free slot, in place of a slot unless that one comes
// strictly before it, or in place of a slot whatever it holds.
struct Placement {
  enum Kind : u8 { Refuse, Fill, Compete, Take } kind;
  int slot;
};

Placement PlaceOf(LinguisticState* s, const SelectionEntry& e) {
  const WordSymbInfo& w = *s->symbols;
  const u32 capacity = ListCapacityOf(w);
  const u32 built = BuildCountOf(w);
  const u32 cls = MatchClass(w, e);
  if (e.errorCount != 0 && w.correctionCount >= s->maxCorrections) {
    const int worst = FindWorst(s, built, WorstCorrected, [](const SelectionEntry& x) { return x.errorCount != 0; });
    if (worst >= 0) return {Placement::Compete, worst};
  } else if (e.exactLength == 0 && w.completionCount[cls] >= s->maxCompletions) {
    const int worst = FindWorst(s, built, WorstCompletion + cls, [&](const SelectionEntry& x) {
      return x.exactLength == 0 && x.errorCount == 0 && MatchClass(w, x) == cls;
    });
    if (worst >= 0) return {Placement::Compete, worst};
  }
  if (built < capacity) return {Placement::Fill, static_cast<int>(built)};
  // The list is full: diagnostic and last-symbol entries are kept before others.
  const int worst = FindWorst(s, built, WorstAny, [](const SelectionEntry& x) { return !IsTrailing(x.sourceCode); });
  if (worst < 0) {
    if (!IsTrailing(e.sourceCode)) return {Placement::Refuse, -1};
    const int any = FindWorst(s, built, WorstKinds, [](const SelectionEntry&) { return true; });
    return any >= 0 ? Placement{Placement::Take, any} : Placement{Placement::Refuse, -1};
  }
  return {IsTrailing(e.sourceCode) ? Placement::Take : Placement::Compete, worst};
}

void Upper(u16* c) { *c = CharToUpper(*c); }

void OrderValues(const SelectionEntry& a, const SelectionEntry& b, u8* va, u8* vb) {
  auto value = [](u8 code) -> u8 {
    if ((code & RankTyped) != 0) return 1;
    if ((code & RankBest) != 0) return 2;
    return code;
  };
  *va = value(a.sourceCode);
  *vb = value(b.sourceCode);
  if (*va == *vb && (*va == 1 || *va == 2)) {
    *va = a.sourceCode & SourceBits;
    *vb = b.sourceCode & SourceBits;
  }
}

// The tests both orders share after their own first rules: punctuation before
// completions, exact before completion, then order value and error count.
// -1 when they leave the pair undecided.
int SharedTests(const SelectionEntry& a, const SelectionEntry& b, u8 va, u8 vb) {
  const u8 ba = va & SourceBits, bb = vb & SourceBits;
  const bool ea = a.exactLength != 0, eb = b.exactLength != 0;
  if ((ba == 42 || ba == 43) && !eb) return 1;
  if ((bb == 42 || bb == 43) && !ea) return 0;
  if (ea && !eb) {
    if (InSegment2(ba) && !InSegment2(bb)) return 0;
    return b.completionLength + b.errorCount < a.errorCount ? 0 : 1;
  }
  if (eb && !ea) {
    if (InSegment2(bb) && !InSegment2(ba)) return 1;
    return a.completionLength + a.errorCount < b.errorCount ? 1 : 0;
  }
  if (va != vb) return va < vb ? 1 : 0;
  if (a.errorCount != b.errorCount) return a.errorCount < b.errorCount ? 1 : 0;
  return -1;
}

int EmptyTest(const SelectionEntry& a, const SelectionEntry& b) {
  if (a.wordLength == 0) return 0;
  if (b.wordLength == 0) return 1;
  return -1;
}

}  // namespace

u8 BaseCode(u8 sourceCode) {
  const u8 b = sourceCode & SourceBits;
  if (b >= 21 && b <= 29) return static_cast<u8>(b - 18);
  if (b >= 31 && b <= 39) return static_cast<u8>(b - 28);
  return b;
}

u32 ListCapacityOf(const WordSymbInfo& w) { return std::min<u32>(w.capacity, ListSlots); }
u32 BuildCountOf(const WordSymbInfo& w) { return std::min<u32>(w.buildCount, ListCapacityOf(w)); }

EngineStatus CandidateScore(LinguisticState* s, SelectionEntry* e, u16 inputLength, u8 passKind) {
  if (e->frequency == 0) e->frequency = 1;
  e->completionLength =
      (e->errorCount == 0 && e->wordLength >= inputLength) ? static_cast<u16>(e->wordLength - inputLength) : 0;
  e->score = static_cast<u32>(e->frequency) * e->keyProbability;
  e->exactLength = e->completionLength == 0 ? 1 : 0;
  return ListInsertCandidate(s, e, passKind);
}

namespace {

// The steps of an insert, shared with ListPrepareAttempt, are kept in line
// in the insert itself, which every source calls for every word.
// The entry's fields as the list takes it, before the stem and its case.
[[gnu::always_inline]] inline void PrepareForList(const WordSymbInfo& w, SelectionEntry* e, u8 passKind) {
  if (e->wordLength > EntryChars) e->wordLength = EntryChars;
  if (e->substitutionLength > EntryChars) e->substitutionLength = EntryChars;
  if (e->wordLength > w.maxCandidateLength && e->errorCount == 0) {
    e->wordLength = w.maxCandidateLength;
    e->completionLength = 0;
  }
  if (e->exactLength == 0 && e->completionLength == 0) e->substitutionLength = 0;
  e->corrected = e->errorCount != 0 ? 1 : 0;
  const u8 bits = e->sourceCode & SourceBits;
  if (bits >= 3 && bits <= 9) {
    if (passKind == PassSegment1) e->sourceCode = static_cast<u8>(e->sourceCode + 18);
    if (passKind == PassSegment2) e->sourceCode = static_cast<u8>(e->sourceCode + 28);
  }
}

// The case the user typed: one-shot shift or caps lock.
[[gnu::always_inline]] inline void ApplyShiftState(const WordSymbInfo& w, SelectionEntry* e) {
  const u32 length = LengthOf(*e);
  const u32 completion = std::min<u32>(e->completionLength, length);
  if (completion != 0) {
    if (completion == length && w.shiftState == CaseShift) {
      Upper(&e->word[0]);
    } else if (w.shiftState == CaseCapsLock) {
      for (u32 i = length - completion; i < length; ++i) Upper(&e->word[i]);
    }
  }
  if (e->substitutionLength != 0 && completion == length) {
    if (w.shiftState == CaseCapsLock) {
      for (u32 i = 0; i < e->substitutionLength; ++i) Upper(&e->substitution[i]);
    } else if (w.shiftState == CaseShift) {
      Upper(&e->substitution[0]);
    }
  }
}

// A word that ends in punctuation is no correction for a final symbol of
// these classes: it is not even tried.
[[gnu::always_inline]] inline bool PunctuationRefused(const WordSymbInfo& w, const SelectionEntry& e) {
  const u32 length = LengthOf(e);
  const u32 symbols = SymbolCountOf(w);
  if (e.errorCount == 0 || length == 0 || !CharIsPunct(e.word[length - 1]) || symbols == 0) return false;
  const u8 cls = w.symbols[symbols - 1].charClass;
  return cls == 2 || cls == 6;
}

// The slot that holds the entry's text, or -1.
[[gnu::always_inline]] inline int SlotHolding(const LinguisticState* s, const SelectionEntry& e) {
  const u32 built = BuildCountOf(*s->symbols);
  const u32 length = LengthOf(e);
  for (u32 i = 0; i < built; ++i) {
    const SelectionEntry& x = s->list->slots[i];
    if (x.wordLength == e.wordLength && SameChars(e.word, x.word, length)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

EngineStatus ListInsertCandidate(LinguisticState* s, SelectionEntry* e, u8 passKind) {
  WordSymbInfo* w = s->symbols;
  if (w == nullptr || s->list == nullptr) return StatusBadParameter;
  s->versions.last = -1;
  PrepareForList(*w, e, passKind);

  const SelectionEntry& stem = w->stemEntry;
  if (stem.wordLength != 0) {
    if (ListPrependStem(e, stem, stem.wordLength) == 0) return StatusNotDone;
  } else if ((e->sourceCode & RankTyped) == 0) {
    w->plainInserted = 1;
  }

  ApplyShiftState(*w, e);
  if (s->local.charFilter != nullptr) {
    const int refused = ListEntryFilterChars(s, e);
    if (refused == 1 || refused == 47) return StatusNotDone;
  }
  const u32 length = LengthOf(*e);
  if (e->wordLength == e->substitutionLength && std::equal(e->word, e->word + length, e->substitution)) return StatusOk;
  if (ListMergeCandidate(s, e) == StatusWordFound) return StatusWordFound;
  if (PunctuationRefused(*w, *e)) return StatusOk;
  ++w->insertCount;

  const Placement place = PlaceOf(s, *e);
  switch (place.kind) {
    case Placement::Fill:
      Changing(s, static_cast<u32>(place.slot), true);
      s->list->slots[place.slot] = *e;
      w->buildCount = static_cast<u8>(place.slot + 1);
      CountIn(*w, *e);
      break;
    case Placement::Compete: ReplaceUnlessBetter(s, place.slot, *e); break;
    case Placement::Take: Replace(s, place.slot, *e); break;
    case Placement::Refuse: break;
  }
  return StatusOk;
}

bool ListPlacementChanges(LinguisticState* s, const SelectionEntry& e) {
  if (s->symbols == nullptr || s->list == nullptr) return false;
  const Placement place = PlaceOf(s, e);
  switch (place.kind) {
    case Placement::Fill:
    case Placement::Take: return true;
    case Placement::Compete: return ListCompareEntries(s, s->list->slots[place.slot], e) == 0;
    case Placement::Refuse: break;
  }
  return false;
}

bool ListPrepareAttempt(const LinguisticState* s, SelectionEntry* e, u16 inputLength, u8 passKind) {
  const WordSymbInfo* w = s->symbols;
  if (w == nullptr || s->list == nullptr || w->stemEntry.wordLength != 0 || s->local.charFilter != nullptr) return false;
  if (e->frequency == 0) e->frequency = 1;
  e->completionLength =
      (e->errorCount == 0 && e->wordLength >= inputLength) ? static_cast<u16>(e->wordLength - inputLength) : 0;
  e->score = static_cast<u32>(e->frequency) * e->keyProbability;
  e->exactLength = e->completionLength == 0 ? 1 : 0;
  PrepareForList(*w, e, passKind);
  ApplyShiftState(*w, e);
  const u32 length = LengthOf(*e);
  if (e->wordLength == e->substitutionLength && std::equal(e->word, e->word + length, e->substitution)) return false;
  return !PunctuationRefused(*w, *e);
}

bool ListHoldsText(const LinguisticState* s, const SelectionEntry& e) { return SlotHolding(s, e) >= 0; }

std::uint64_t ListLeastChangingScore(LinguisticState* s, SelectionEntry e) {
  const Placement place = PlaceOf(s, e);
  switch (place.kind) {
    case Placement::Fill:
    case Placement::Take: return 0;
    case Placement::Refuse: return ListNeverChanges;
    case Placement::Compete: break;
  }
  // The order of entries is decided on the score last, a higher one coming
  // first: the slot's entry stays while its score is higher.
  const SelectionEntry& x = s->list->slots[place.slot];
  e.score = ~u32{0};
  if (ListCompareEntries(s, x, e) != 0) return ListNeverChanges;
  e.score = 0;
  if (ListCompareEntries(s, x, e) == 0) return 0;
  return x.score;
}

EngineStatus ListMergeCandidate(LinguisticState* s, SelectionEntry* e) {
  WordSymbInfo* w = s->symbols;
  switch (BaseCode(e->sourceCode)) {
    case SourceContext:
    case SourceLdbTrailing:
    case SourceHost:
    case SourceLdb:
      e->confirmLevel = 9;
      break;
    case SourceUserStore:
      e->confirmLevel = e->userWord != 0 ? 9 : 0;
      break;
    case SourceUserPair:
    case SourceLdbPair:
      if ((e->completionLength != 0 || e->errorCount != 0) && SymbolCountOf(*w) > 0) {
        e->sourceCode = static_cast<u8>((e->sourceCode & ~SourceBits) | SourceDemoted);
        e->confirmLevel = 1;
      } else {
        e->confirmLevel = 2;
      }
      break;
    default:
      e->confirmLevel = 8;
      break;
  }

  const u32 length = LengthOf(*e);
  const int at = SlotHolding(s, *e);
  if (at < 0) return StatusOk;
  SelectionEntry& x = s->list->slots[at];
  const MergedState before(x, *w);

  if (e->exactLength == 0) e->altKeyCount = x.altKeyCount;
  const u8 code = e->sourceCode & SourceBits;
  const bool real = code != SourceTyped && code != SourceDiagnostic && code != SourceLastSymbol;
  if ((x.sourceCode & RankTyped) != 0) {
    // The typed sequence is also a word some source knows.
    if (e->exactLength != 0 && real && code < 20) w->listFlags |= 0x2;
    const bool punctuationOk = (code != 42 && code != 43) ||
                               (length > 0 && e->word[length - 1] == LingPunctuationAt(s, 0));
    if (e->exactLength != 0 && !StrIsAllDigits(e->word, length) && real && punctuationOk) {
      if ((x.sourceCode & SourceBits) == 0 || ListCompareEntries(s, *e, x) != 0) {
        x.score = e->score;
        x.keyProbability = e->keyProbability;
        x.frequency = e->frequency;
        x.sourceCode = static_cast<u8>(e->sourceCode | RankTyped);
      }
    }
  } else if (ListCompareEntries(s, *e, x) != 0) {
    CountOut(*w, x);
    x.sourceCode = e->sourceCode;
    x.keyProbability = e->keyProbability;
    x.frequency = e->frequency;
    x.score = e->score;
    x.errorCount = e->errorCount;
    x.altKeyCount = e->altKeyCount;
    x.corrected = e->corrected;
    if (e->exactLength != 0) x.exactLength = 1;
    if (e->completionLength != x.completionLength && e->completionLength == 0) {
      x.completionLength = 0;
      x.wordLength = e->wordLength;
    }
    CountIn(*w, x);
  }
  x.confirmLevel = std::max(x.confirmLevel, e->confirmLevel);
  if (e->userWord != 0) x.userWord = e->userWord;
  bool substituted = false;
  if (e->substitutionLength != 0 || x.substitutionLength == 0) {
    x.substitutionLength = e->substitutionLength;
    if (!std::equal(e->substitution, e->substitution + EntryChars, x.substitution)) {
      std::copy(e->substitution, e->substitution + EntryChars, x.substitution);
      substituted = true;
    }
  }
  // A merge that leaves the slot as it was is no change: what was worked out
  // from the list as it is (the worst slots, the searches' pass-over marks)
  // still holds.
  if (!before.SameCounts(*w))
    Changing(s, static_cast<u32>(at), true);
  else if (substituted || !before.SameHead(x))
    Changing(s, static_cast<u32>(at), !SameRank(before.head, x));
  else
    s->versions.last = static_cast<i8>(at);
  return StatusWordFound;
}

int ListCompareEntries(const LinguisticState* s, const SelectionEntry& a, const SelectionEntry& b) {
  const bool ta = IsTrailing(a.sourceCode), tb = IsTrailing(b.sourceCode);
  if (ta != tb) return tb ? 1 : 0;
  if (ta && a.sourceCode != b.sourceCode) return a.sourceCode < b.sourceCode ? 1 : 0;
  const bool da = (a.sourceCode & SourceBits) == SourceDemoted, db = (b.sourceCode & SourceBits) == SourceDemoted;
  if (da != db) return db ? 1 : 0;
  if (da && a.sourceCode != b.sourceCode) return a.sourceCode < b.sourceCode ? 1 : 0;
  const bool byScore = s->symbols == nullptr || s->symbols->compareMode == 0;
  return byScore ? ListCompareByScore(a, b) : ListCompareByKeyMatches(a, b);
}

int ListCompareByScore(const SelectionEntry& a, const SelectionEntry& b) {
  u8 va = 0, vb = 0;
  OrderValues(a, b, &va, &vb);
  if (const int r = EmptyTest(a, b); r >= 0) return r;
  if (const int r = SharedTests(a, b, va, vb); r >= 0) return r;
  if (a.errorCount != 0 && a.altKeyCount != b.altKeyCount) return a.altKeyCount < b.altKeyCount ? 1 : 0;
  return a.score > b.score ? 1 : 0;
}

int ListCompareByKeyMatches(const SelectionEntry& a, const SelectionEntry& b) {
  u8 va = 0, vb = 0;
  OrderValues(a, b, &va, &vb);
  if (const int r = EmptyTest(a, b); r >= 0) return r;
  if (a.altKeyCount != b.altKeyCount) return a.altKeyCount < b.altKeyCount ? 1 : 0;
  if (const int r = SharedTests(a, b, va, vb); r >= 0) return r;
  return a.score > b.score ? 1 : 0;
}

int ListPrependStem(SelectionEntry* e, const SelectionEntry& stem, u16 m) {
  if (stem.wordLength >= EntryChars || stem.wordLength < m) return 0;
  u32 length = LengthOf(*e);
  // Characters pushed past the end of the word are lost, and so is their part
  // of the completion.
  const u32 dropped = length + m > EntryChars ? length + m - EntryChars : 0;
  length -= dropped;
  e->completionLength = static_cast<u16>(e->completionLength > dropped ? e->completionLength - dropped : 0);
  for (u32 i = length; i-- > 0;) e->word[i + m] = e->word[i];
  for (u32 i = 0; i < m; ++i) e->word[i] = stem.word[i];
  e->wordLength = static_cast<u16>(length + m);
  return 1;
}

int ListEntryFilterChars(const LinguisticState* s, SelectionEntry* e) {
  const SymbBufLocal& local = s->local;
  if (local.charFilter == nullptr) return 0;
  for (u32 i = 0; i < LengthOf(*e); ++i)
    if (const int r = local.charFilter(local.charFilterValue, &e->word[i])) return r;
  const u32 n = std::min<u32>(e->substitutionLength, EntryChars);
  for (u32 i = 0; i < n; ++i)
    if (const int r = local.charFilter(local.charFilterValue, &e->substitution[i])) return r;
  return 0;
}

int CandidateFitsKeys(const LinguisticState* s, const SelectionEntry& e) {
  const u32 length = LengthOf(e);
  if (e.errorCount != 0 || StrIsAllDigits(e.word, length)) return 0;
  const WordSymbInfo& w = *s->symbols;
  const u32 n = SymbolCountOf(w);
  bool allKeys = true;
  for (u32 i = 0; i < n; ++i) allKeys = allKeys && w.symbols[i].kind == KindAmbiguousKey;
  if (allKeys) return 1;
  const u8 code = e.sourceCode & SourceBits;
  if (e.exactLength == 0 || (code >= 21 && code <= 29) || (code >= 31 && code <= 39) || code == SourceLastSymbol)
    return 0;
  for (u32 j = 0; j < length && j < n; ++j) {
    const SymbolEntry& sym = w.symbols[j];
    if (j == 0 && sym.charClass == 6) return 0;
    if (sym.kind == KindAmbiguousKey || sym.kind == KindMultitap || sym.kind == KindAlternatives) continue;
    const SymbolGroup& g = sym.groups[0];
    const u16 upper = CharToUpper(e.word[j]), lower = CharToLower(e.word[j]);
    bool held = false;
    for (u32 k = 0; k < CharCountOf(g) && !held; ++k) held = g.upper[k] == upper || g.lower[k] == lower;
    if (!held) return 0;
  }
  return 1;
}

}  // namespace rt
