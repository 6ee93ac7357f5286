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

// The bit of a text in LdbGatherJudge::texts, from its length and its first and last characters.
u32 TextBit(const SelectionEntry& e) {
  const u32 n = std::min<u32>(e.wordLength, EntryChars);
  const u32 first = n != 0 ? e.word[0] : 0, last = n != 0 ? e.word[n - 1] : 0;
  return ((e.wordLength * 0x9E3779B1u) ^ (first * 0x85EBCA77u) ^ (last * 0xC2B2AE3Du)) >> 24;
}

// A new generation of the judgement's memory: what it kept stands for no list.
void NewJudgeGeneration(LinguisticState* s, LdbGatherJudge* judge) {
  if (++judge->generation == 0) {
    std::memset(judge->kindGeneration, 0, sizeof judge->kindGeneration);
    for (auto& k : judge->losing) k.generation = 0;
    judge->generation = 1;
  }
  judge->changes = s->versions.changes;
  std::memset(judge->texts, 0, sizeof judge->texts);
  const WordSymbInfo& w = *s->symbols;
  judge->open = BuildCountOf(w) < ListCapacityOf(w) && w.correctionCount < s->maxCorrections ? 1 : 0;
  for (const u8 count : w.completionCount)
    if (count >= s->maxCompletions) judge->open = 0;
  for (u32 i = 0; i < BuildCountOf(w); ++i) {
    const u32 bit = TextBit(s->list->slots[i]);
    judge->texts[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
}

// Whether an entry of the list may hold the entry's text (when not, none does).
bool MayHoldText(const LdbGatherJudge& judge, const SelectionEntry& e) {
  const u32 bit = TextBit(e);
  return ((judge.texts[bit >> 6] >> (bit & 63)) & 1u) != 0;
}

// ListLeastChangingScore of a prepared entry, kept for its kind while the list stays as it is.
std::uint64_t LeastChangingScore(LinguisticState* s, LdbGatherJudge* judge, const SelectionEntry& e) {
  u32 kind = LdbJudgeKinds;
  if (e.errorCount >= 1 && e.errorCount <= 3 && e.altKeyCount < 8 && e.exactLength == 1 && e.completionLength == 0)
    kind = (e.errorCount - 1u) * 8 + e.altKeyCount;
  else if (e.errorCount == 0 && e.altKeyCount < 8 && e.completionLength < 32 && (e.exactLength == 0 || e.exactLength == 1))
    kind = 3 * 8 + (static_cast<u32>(e.exactLength) * 32 + e.completionLength) * 8 + e.altKeyCount;
  if (kind < LdbJudgeKinds && judge->kindGeneration[kind] == judge->generation) return judge->least[kind];
  const std::uint64_t least = ListLeastChangingScore(s, e);
  if (kind < LdbJudgeKinds) {
    judge->kindGeneration[kind] = judge->generation;
    judge->least[kind] = least;
  }
  return least;
}

// The fewest alternatives (1-7; 8 when none of them) with which a prepared
// entry that has none would lose, kept for a correction of 1 to 3 edits.
// It may leave e's altKeyCount changed.
u8 FewestLosing(LinguisticState* s, LdbGatherJudge* judge, SelectionEntry* e) {
  const bool kept = e->errorCount >= 1 && e->errorCount <= 3 && e->exactLength == 1 && e->completionLength == 0;
  LdbGatherJudge::Losing* const k = kept ? &judge->losing[e->errorCount - 1] : nullptr;
  if (k != nullptr && k->generation == judge->generation && k->score == e->score) return k->fewest;
  u8 losing = 1;
  for (; losing < 8; ++losing) {
    e->altKeyCount = losing;
    if (e->score < LeastChangingScore(s, judge, *e)) break;
  }
  if (k != nullptr) *k = LdbGatherJudge::Losing{judge->generation, e->score, losing};
  return losing;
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
  if (L != 1) return rank > 65535 ? 0 : static_cast<u16>(65535u / static_cast<u32>(rank));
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
  // Kept with the search work area, so that a build without it shows the same lists.
  s->worst.enabled = s->ldbWork != nullptr ? 1 : 0;
  s->worst.known = 0;
  // A correction search's gathered words are judged before they are written
  // (ListJudgeGathered); only a stem or the host's filter could refuse what
  // the list would take, and their words are offered one by one.
  WordSymbInfo* const symbols = s->symbols;
  LdbWorkArea* const area = s->ldbWork;
  if (area != nullptr) area->judge.wanted = 0;
  if (area != nullptr && correction != 0 && symbols->stemEntry.wordLength == 0 && s->local.charFilter == nullptr) {
    LdbGatherJudge& judge = area->judge;
    judge.wanted = 1;
    judge.start = start;
    judge.length = L;
    judge.pass = pass;
    judge.correction = correction;
    judge.code = code;
    judge.cased = symbols->shiftState == CaseCapsLock ? 1 : 0;
    for (u32 i = start; i < start + L && i < MaxSymbols; ++i)
      if (symbols->symbols[i].caseFlag != 0 || symbols->symbols[i].locked != 0) judge.cased = 1;
    // What it kept was for another search's entries.
    NewJudgeGeneration(s, &judge);
  }
  auto takePassed = [&] {
    // Each stands for an attempt that changed nothing.
    if (const u32 passed = LdbTakePassedAttempts(s)) {
      symbols->insertCount = static_cast<u16>(symbols->insertCount + passed);
      if (symbols->stemEntry.wordLength == 0) symbols->plainInserted = 1;
      s->versions.last = -1;
    }
  };
  LdbStartDecoder(s, work.word, &work.wordLength, EntryChars);
  takePassed();
  u16 bound = 0xFFFF;
  // A one-character list cuts every longer word to its first character, so
  // the longer words of one first class all make the same entry, each less
  // frequent than the one before. Once one of them has gone in or merged, the
  // next only merges again without changing anything, as long as that slot
  // stays as it was (no other slot can take the same word while it holds
  // it): it is passed over. Kept with the work area, so that a build without
  // it shows the same lists. The word index also passes over the longer
  // words of a class whose last one changed nothing (it lost to the list's
  // entries, or was refused), while the list stays as it is: each after it
  // would only do as that one did, and those tried are counted. A change
  // that keeps its slot's rank (another text of the same rank) leaves them
  // doing so, unless the text is the one they go in with.
  const bool passOver = s->search.singleChar != 0 && L == 1 && s->wordColumns == 2 &&
                        s->tables.sectionCount >= 2 && s->ldbWork != nullptr;
  struct Made {
    i8 slot;
    u32 version;
    u8 unchanged;  // the last longer word changed no slot ...
    u8 tried;      // ... was tried as an insert ...
    u16 text;      // ... as this one character (0: another text) ...
    u32 changes;   // ... and stands for the list as it was after this many changes
    u8 listed;     // in madeClasses
  };
  Made made[LdbMaxAlphabet];
  u8 madeClasses[LdbMaxAlphabet];  // the classes a longer word was offered of
  u32 madeCount = 0;
  const SlotVersions& versions = s->versions;
  u32 changesSeen = versions.changes, ranksSeen = versions.rankChanges;
  if (passOver)
    for (Made& m : made) m = Made{-1, 0, 0, 0, 0, 0, 0};
  const SelectionList& list = *s->list;
  LdbPassOverMarks* const marks = PassOverLosers(s, start, L, pass, correction) ? LdbIndexPassOver(s) : nullptr;
  // The best word that lost of each key-match count among those whose
  // prefixes are marked: the others of a count fare as it does against any
  // slot, only worse, so while it still loses to the list as it is, so do all.
  constexpr u32 LoserKinds = 8;
  SelectionEntry losers[LoserKinds];
  u32 loserCount = 0;
  bool losersKnown = true;
  while (s->decoder.ended == 0) {
    const bool longer = passOver && work.wordLength == 2;
    Made* const m = longer ? &made[s->decoder.wordClasses[0] % LdbMaxAlphabet] : nullptr;
    if (m != nullptr && m->slot >= 0 && versions.slot[m->slot] == m->version) {
      LdbDecodeStream(s, s->decoder.word + 1);
      continue;
    }
    ClearMatchFields(work);
    work.sourceCode = code;
    if (m != nullptr) {
      if (m->listed == 0) {
        m->listed = 1;
        madeClasses[madeCount++] = static_cast<u8>(s->decoder.wordClasses[0] % LdbMaxAlphabet);
      }
      m->unchanged = 0;
    }
    SelectionEntry copy;  // the word as it was offered to the list
    bool lost = false;    // a longer word tried that changed no slot
    bool filled = false;  // the word took a free slot and changed no other
    if (LdbMatchCandidates(s, &work, 0, L, correction) == StatusOk) {
      copy = work;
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
        m->text = copy.wordLength == 1 && copy.word[0] != 0 ? copy.word[0] : 0;
        m->changes = versions.changes;
      }
    }
    if (u8* const marks = passOver ? LdbPassOverClasses(s) : nullptr) {
      const u32 now = versions.changes;
      if (now == changesSeen + 1 && versions.rankChanges == ranksSeen && versions.last >= 0) {
        const SelectionEntry& x = list.slots[versions.last];
        for (u32 i = 0; i < madeCount; ++i) {
          Made& k = made[madeClasses[i]];
          if (k.unchanged != 0 && k.changes == changesSeen && k.text != 0 && !(x.wordLength == 1 && x.word[0] == k.text))
            k.changes = now;
        }
      }
      changesSeen = now;
      ranksSeen = versions.rankChanges;
      for (u32 i = 0; i < madeCount; ++i) {
        const u32 c = madeClasses[i];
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
      const u32 now = versions.changes;
      auto key = [&](u32 i) {
        const u32 n = WordLengthOf(list.slots[i]);
        if (n > L) LdbAddEntryText(s, marks, list.slots[i].word, n);
      };
      // So does one that keeps its slot's rank, and any other after which
      // the best words that lost still lose: the words that lost still lose,
      // unless one merges into the new text, whose key is added.
      const bool one = marks->on != 0 && now == changesSeen + 1 && versions.last >= 0;
      bool kept = one && (filled || versions.rankChanges == ranksSeen);
      if (one && !kept && losersKnown) {
        kept = true;
        for (u32 i = 0; i < loserCount && kept; ++i) kept = !ListPlacementChanges(s, losers[i]);
      }
      if (marks->on == 0 || (now != changesSeen && !kept)) {
        LdbNewPassOverGeneration(marks);
        for (u32 i = 0; i < BuildCountOf(*symbols); ++i) key(i);
        loserCount = 0;
        losersKnown = true;
      } else if (now != changesSeen) {
        key(static_cast<u32>(versions.last));
      }
      changesSeen = now;
      ranksSeen = versions.rankChanges;
      if (lost) {
        u32 prefix = 0;
        for (u32 col = 0; col < L; ++col) prefix |= static_cast<u32>(s->decoder.wordClasses[col]) << (8 * col);
        LdbMarkPassOver(marks, prefix);
        u32 kind = 0;
        while (kind < loserCount && losers[kind].altKeyCount != copy.altKeyCount) ++kind;
        if (kind == loserCount && loserCount < LoserKinds) losers[loserCount++] = copy;
        else if (kind == loserCount) losersKnown = false;
        else if (ListCompareEntries(s, copy, losers[kind]) != 0) losers[kind] = copy;
      }
    }
    LdbDecodeStream(s, s->decoder.word + 1);
    takePassed();
  }
  if (s->ldbWork != nullptr) s->ldbWork->judge.wanted = 0;
  s->wordColumns = 0;
  s->searchCache = 0;
  s->worst.enabled = 0;
}

GatheredFate ListJudgeGathered(LinguisticState* s, u32 word, const u8* classes, u32 length) {
  LdbGatherJudge& judge = s->ldbWork->judge;
  if (length == 0 || length > EntryChars || s->symbols == nullptr || s->list == nullptr) return GatheredOffered;
  if (judge.changes != s->versions.changes) NewJudgeGeneration(s, &judge);
  // While every kind of entry still has room, the list takes whatever it is offered.
  if (judge.open != 0) return GatheredOffered;
  // The entry as the decoder and the matcher would leave it for the list:
  // first without counting a correction's alternatives, as if it had none.
  // Only the fields up to the word are cleared: its substitution is never
  // read, as its length stays 0.
  SelectionEntry e;
  static constexpr SelectionEntry Cleared{};
  std::memcpy(static_cast<void*>(&e), &Cleared, offsetof(SelectionEntry, substitution));
  e.sourceCode = judge.code;
  e.wordLength = static_cast<u16>(length);
  for (u32 i = 0; i < length; ++i) e.word[i] = s->tables.alphabet[classes[i]];
  bool known = false;
  LdbRankMasks masks;
  const EngineStatus st = LdbMatchRank(s, classes, &e, judge.length, judge.correction, false, &known, &masks);
  if (st == StatusNoFit) return GatheredRefused;
  if (st != StatusOk) return GatheredOffered;
  // Without case flags, locked symbols or caps lock it only sets what the scoring sets again.
  if (judge.cased != 0) CandidateApplyInputCase(s, &e, judge.start, judge.length);
  u16 bound = 0xFFFF;
  e.frequency = LdbWordFrequency(word, judge.length, e.wordLength == 1, &bound);
  // A correction's product is not worked out: no probability is higher.
  if (!known) e.keyProbability = 0xFFFF;
  if (!ListPrepareAttempt(s, &e, judge.length, judge.pass)) return GatheredOffered;
  std::uint64_t least = LeastChangingScore(s, &judge, e);
  if (e.score >= least && !known) {
    // Only when that could change the list are they counted, and no further
    // than the fewest with which it would lose (more lose too).
    const u8 losing = FewestLosing(s, &judge, &e);
    e.altKeyCount =
        LdbRankAlternatives(s, classes, e, judge.length, judge.correction, losing < 8 ? losing : 255, &masks);
    // With fewer than that it changes a slot, with that many it does not:
    // the counts up to it were asked for on the way (for this word, or one
    // of the same edits and score while the list stayed as it is).
    if (e.altKeyCount < losing) return GatheredOffered;
    least = e.altKeyCount == losing && losing < 8 ? ListNeverChanges : LeastChangingScore(s, &judge, e);
  }
  if (e.score >= least || (MayHoldText(judge, e) && ListHoldsText(s, e))) return GatheredOffered;
  return GatheredLoses;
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
