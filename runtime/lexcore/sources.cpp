#include "lexcore/sources.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/match.h"
#include "lexcore/stores.h"

namespace rt {
namespace {

inline constexpr u16 PairFrequency = 16383;
inline constexpr u16 WordSourceRequest = 2;

u8 AttemptsSince(const WordSymbInfo& w, u16 before) {
  return static_cast<u8>(std::min<u32>(static_cast<u16>(w.insertCount - before), 255));
}

// A candidate may be shorter than the input only when corrections are on.
u32 MinimumLength(u32 L, u8 correction) { return correction != 0 ? L - Allowance(L) : L; }

// Clears what the previous word left in the work entry; its word and length
// are the decoder's.
void ClearMatchFields(SelectionEntry& e) {
  const u16 length = e.wordLength;
  std::memset(static_cast<void*>(&e), 0, offsetof(SelectionEntry, word));
  std::memset(static_cast<void*>(e.substitution), 0, sizeof e - offsetof(SelectionEntry, substitution));
  e.wordLength = length;
}

// Whether the word index may pass over the longer words of a search of two
// to four symbols that begin with the classes of one that lost: their scores
// fall in word order and nothing else about them is compared (no entry has
// corrections to weigh their completions against), their texts go in as the
// database holds them (so only an entry of the same key can take one as a
// merge) and nothing but the list's limits can refuse them.
bool PassOverLosers(const LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction) {
  const WordSymbInfo& w = *s->symbols;
  if (L < 2 || L > 4 || correction != 0 || pass != PassMain || s->search.correction != 0 || s->wordColumns != 0 ||
      w.stemEntry.wordLength != 0 || s->local.charFilter != nullptr || w.shiftState == CaseCapsLock ||
      w.maxCandidateLength < EntryChars || start + L > MaxSymbols)
    return false;
  for (u32 i = start; i < start + L; ++i)
    if (w.symbols[i].caseFlag != 0 || w.symbols[i].locked != 0) return false;
  return true;
}

}  // namespace

EngineStatus ListAddSupplementaryCandidates(LinguisticState* s, u16 start, u16 L, u8* added, u8 pass, u8 mask,
                                            u8 correction) {
  if (L < 3) correction = 0;
  if (added != nullptr) *added = 0;
  WordSymbInfo* w = s->symbols;
  if (w == nullptr || (L == 0 && s->contextLength == 0)) return StatusOk;
  const u16 before = w->insertCount;
  if ((mask & SourcesStores) != 0) {
    if (s->contextLength != 0) CdbAddCandidates(s, start, L, pass, correction);
    if (L > 0) RudbAddCandidates(s, 0, start, L, pass, correction);
    WordSourceAddCandidates(s, start, L, pass, correction);
  }
  // Pairs are offered only for a range that starts at the first symbol.
  if ((mask & SourcesPairs) != 0 && L > 0 && start == 0) {
    if ((s->flags & FlagUserPairs) != 0) AsdbAddCandidates(s, start, L, pass, correction);
    if ((s->language & 0xFF) != 0 && (s->flags & FlagLdbPairs) != 0) LdbAddPairCandidates(s, start, L, pass, correction);
  }
  if (added != nullptr) *added = AttemptsSince(*w, before);
  return StatusOk;
}

void ListGatherLdbCandidates(LinguisticState* s, u16 start, u16 L, u8* added, u8 pass, u8 correction) {
  if (added != nullptr) *added = 0;
  WordSymbInfo* w = s->symbols;
  if (w == nullptr) return;
  const u16 before = w->insertCount;
  if (L > 0 && LdbLoaded(s)) ListAddLdbCandidates(s, start, L, pass, correction);
  if (added != nullptr) *added = AttemptsSince(*w, before);
}

u16 LdbWordFrequency(u32 word, u32 L, bool oneCharacter, u16* bound) {
  const std::uint64_t rank = static_cast<std::uint64_t>(word) + 1;
  if (L != 1) return static_cast<u16>(65535 / rank);
  u16 f = static_cast<u16>(65280 / rank + 255);
  if (oneCharacter) {
    if (f >= *bound && *bound != 0) f = static_cast<u16>(*bound - 1);
    *bound = f;
  }
  return f;
}

void ListAddLdbCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction) {
  if (L < 3) correction = 0;
  const u8 code = pass == PassSegment1 ? 27 : pass == PassSegment2 ? 37 : SourceLdb;
  if (L == 0 || s->symbols == nullptr) return;
  LdbPrepareSearch(s, s->symbols, start, L, correction);
  SelectionEntry& work = s->work;
  work = SelectionEntry{};
  // Characters past the matcher's reach (L plus the allowance) that the list
  // then cuts off are never looked at: a longer word only needs to show as longer.
  const u32 kept = std::max<u32>(L + Allowance(L), std::min<u32>(s->symbols->maxCandidateLength, EntryChars)) + 1;
  s->wordColumns = static_cast<u8>(kept < EntryChars ? kept : 0);
  s->searchCache = 1;
  LdbStartDecoder(s, work.word, &work.wordLength, EntryChars);
  // Kept with the search work area, so that a build without it shows the same lists.
  s->worst.enabled = s->ldbWork != nullptr ? 1 : 0;
  s->worst.known = 0;
  u16 bound = 0xFFFF;
  // A one-character list cuts every longer word to its first character, so
  // the longer words of one first class all make the same entry, each less
  // frequent than the one before. Once one of them has gone in or merged, the
  // next only merges again without changing anything, as long as that slot
  // stays as it was (no other slot can take the same word while it holds
  // it): it is passed over. Kept with the work area, so that a build without
  // it shows the same lists. The word index also passes over the longer
  // words of a class whose last one changed nothing (it lost to the list's
  // entries, or was refused), while no slot changes: each after it would
  // only do as that one did, and those tried are counted.
  const bool passOver = s->search.singleChar != 0 && L == 1 && s->wordColumns == 2 &&
                        s->tables.sectionCount >= 2 && s->ldbWork != nullptr;
  struct Made {
    i8 slot;
    u32 version;
    u8 unchanged;  // the last longer word changed no slot ...
    u8 tried;      // ... was tried as an insert ...
    u32 changes;   // ... when the slots had changed this often
  };
  Made made[LdbMaxAlphabet];
  if (passOver)
    for (Made& m : made) m = Made{-1, 0, 0, 0, 0};
  const SlotVersions& versions = s->versions;
  // Every change to a slot raises its version by one: their sum counts the changes.
  auto changes = [&] {
    u32 sum = 0;
    for (const u32 v : versions.slot) sum += v;
    return sum;
  };
  WordSymbInfo* const symbols = s->symbols;
  LdbPassOverMarks* const marks = PassOverLosers(s, start, L, pass, correction) ? LdbIndexPassOver(s) : nullptr;
  u32 marksSeen = 0;  // the slots' changes when the entries' keys were taken
  while (s->decoder.ended == 0) {
    const bool longer = passOver && work.wordLength == 2;
    Made* const m = longer ? &made[s->decoder.wordClasses[0] % LdbMaxAlphabet] : nullptr;
    if (m != nullptr && m->slot >= 0 && versions.slot[m->slot] == m->version) {
      LdbDecodeStream(s, s->decoder.word + 1);
      continue;
    }
    ClearMatchFields(work);
    work.sourceCode = code;
    if (m != nullptr) m->unchanged = 0;
    bool lost = false;    // a longer word tried that changed no slot
    bool filled = false;  // the word took a free slot and changed no other
    if (LdbMatchCandidates(s, &work, 0, L, correction) == StatusOk) {
      SelectionEntry copy = work;
      CandidateApplyInputCase(s, &copy, start, L);
      copy.frequency = LdbWordFrequency(s->decoder.word, L, copy.wordLength == 1, &bound);
      const u16 attempts = symbols->insertCount;
      const u32 built = BuildCountOf(*symbols);
      CandidateScore(s, &copy, L, pass);
      lost = work.wordLength > L && symbols->insertCount != attempts && versions.last < 0;
      filled = BuildCountOf(*symbols) == built + 1 && versions.last == static_cast<int>(built);
      if (m != nullptr) {
        m->slot = versions.last;
        if (m->slot >= 0) m->version = versions.slot[m->slot];
        m->unchanged = m->slot < 0 ? 1 : 0;
        m->tried = symbols->insertCount != attempts ? 1 : 0;
        m->changes = changes();
      }
    }
    if (u8* const marks = passOver ? LdbPassOverClasses(s) : nullptr) {
      const u32 now = changes();
      for (u32 c = 0; c < s->tables.alphabetCount && c < LdbMaxAlphabet; ++c) {
        const Made& k = made[c];
        u8 mark = PassOverNone;
        if (k.slot >= 0 && versions.slot[k.slot] == k.version)
          mark = PassOverSilent;
        else if (k.unchanged != 0 && k.changes == now)
          mark = k.tried != 0 ? PassOverCounted : PassOverSilent;
        marks[c] = mark;
      }
    }
    if (marks != nullptr) {
      // Marks stand while no slot changes: a change starts a new generation
      // with the keys of the entries' texts as they are now. A word that
      // took a free slot leaves them standing, with its text's key added:
      // while slots are free a longer word loses only to the completions of
      // its kind at their limit, and the word in the free slot is none of
      // them (a completion of that kind would have replaced one).
      const u32 now = changes();
      const SelectionList& list = *s->list;
      auto key = [&](u32 i) {
        const u32 n = WordLengthOf(list.slots[i]);
        if (n > L) LdbAddEntryKey(marks, LdbTextKeyBit(s, list.slots[i].word, n));
      };
      if (marks->on == 0 || (now != marksSeen && !(filled && now == marksSeen + 1))) {
        LdbNewPassOverGeneration(marks);
        for (u32 i = 0; i < BuildCountOf(*symbols); ++i) key(i);
      } else if (now != marksSeen) {
        key(static_cast<u32>(versions.last));
      }
      marksSeen = now;
      if (lost) {
        u32 prefix = 0;
        for (u32 col = 0; col < L; ++col) prefix |= static_cast<u32>(s->decoder.wordClasses[col]) << (8 * col);
        LdbMarkPassOver(marks, prefix);
      }
    }
    LdbDecodeStream(s, s->decoder.word + 1);
    symbols->insertCount = static_cast<u16>(symbols->insertCount + LdbTakePassedAttempts(s));
  }
  s->wordColumns = 0;
  s->searchCache = 0;
  s->worst.enabled = 0;
}

EngineStatus LdbAddPairCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction) {
  if ((s->language & 0xFF) == 0 || s->pairs.present == 0) return StatusNoMoreEntries;
  if (L == 0 || s->pairs.count == 0) return StatusOk;
  const u32 minimum = MinimumLength(L, correction);
  u32 at = s->pairs.first;
  for (u32 i = 0; i < s->pairs.count && at <= s->pairs.end; ++i) {
    LdbPairRecord pair{};
    if (!LdbReadPairHead(s, at, &pair)) return StatusOk;
    // A text longer than this release's 32-unit words is never offered.
    if (pair.fits && AsdbLdbPairEnabled(s, s->language, static_cast<u16>(i))) {
      SelectionEntry e{};
      if (LdbReadPairTexts(s, at, pair, e.word, e.substitution) != StatusOk) return StatusOk;
      e.sourceCode = SourceLdbPair;
      e.frequency = PairFrequency;
      e.keyProbability = 1;
      e.wordLength = pair.shortcutLength;
      e.substitutionLength = pair.substitutionLength;
      if (e.wordLength >= minimum) {
        if (const EngineStatus st = ListAddCandidate(s, &e, start, L, pass, correction)) return st;
      }
    }
    at = pair.next;
  }
  return StatusOk;
}

EngineStatus WordSourceAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction) {
  if (L == 0 || (s->wordSourceMarker & 3) != 3 || s->wordSource == nullptr || s->symbols == nullptr)
    return StatusOk;
  const u16 minimum = static_cast<u16>(MinimumLength(L, correction));
  u32 cursor = 0;
  SelectionEntry e{};
  while (s->wordSource(s, WordSourceRequest, minimum, EntryChars, e.word, &e.wordLength, &cursor) == 0) {
    // A length beyond the word's capacity cannot have been delivered: not a word.
    if (e.wordLength >= minimum && e.wordLength <= EntryChars) {
      const WordSymbInfo& w = *s->symbols;
      e.sourceCode = SourceHost;
      e.frequency = static_cast<u16>(ListCapacityOf(w) - BuildCountOf(w));
      e.keyProbability = 1;
      ListAddCandidate(s, &e, start, L, pass, correction);
    }
    e = SelectionEntry{};
  }
  return StatusOk;
}

EngineStatus WordSourceRegister(LinguisticState* s, WordSourceCallback callback) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (callback == nullptr) return StatusBadParameter;
  s->wordSourceMarker = 3;
  s->wordSource = callback;
  return StatusOk;
}

EngineStatus WordSourceUnregister(LinguisticState* s) {
  if (const EngineStatus st = LingCheck(s)) return st;
  s->wordSourceMarker = 0;
  s->wordSource = nullptr;
  return StatusOk;
}

}  // namespace rt
