#include "lexcore/match.h"

#include <algorithm>

#include "common/charprops.h"
#include "lexcore/insert.h"

namespace rt {
namespace {

u16 CasePartner(u16 c) { return CharIsUpper(c) ? CharToLower(c) : CharToUpper(c); }

u32 Factor(u32 weight) { return std::max<u32>(1, weight * 15 / 255); }

bool CompletionsAllowed(const LinguisticState* s, u32 L) {
  return (s->flags & FlagCompletion) != 0 && L >= s->completionMinLength;
}

// The correction pass: the banded edit distance between the word and the
// symbols. Not built yet; it answers as the pass does when it refuses a word,
// with the result the exact pass left.
EngineStatus CorrectionPass(EngineStatus resultSoFar) { return resultSoFar; }

// Matches the word against L symbols: first position by position, where
// codeAt(p, &weight) gives the match code and weight of word position p on
// symbol position p; then, where it is due, the correction pass.
template <typename CodeAt>
EngineStatus MatchWord(const LinguisticState* s, SelectionEntry* e, u16 L, u8 correction, CodeAt codeAt) {
  const u32 W = WordLengthOf(*e);
  const u32 a = Allowance(L);
  if (W + a < L) return StatusNoFit;
  EngineStatus result = StatusNoFit;
  if (W >= L) {
    u32 later = 0, product = 1;
    bool all = true;
    for (u32 p = 0; p < L && all; ++p) {
      u32 weight = 0;
      const u8 code = codeAt(p, &weight);
      if (code == MatchNone) {
        all = false;
      } else {
        if (code == MatchLater) ++later;
        if (p < 8) product *= Factor(weight);
      }
    }
    if (!all) {
      if (W > L + a) return StatusNoFit;
    } else {
      e->errorCount = 0;
      e->altKeyCount = static_cast<u8>(later);
      e->keyProbability = ScaleProbability(product, L);
      // A word a little longer than the input while completions are not
      // allowed also goes through the correction pass.
      if (CompletionsAllowed(s, L) || (correction & 3) == 0 || W <= L || W > L + a) return StatusOk;
      result = StatusOk;
    }
  }
  if ((correction & 3) == 0) return result;
  return CorrectionPass(result);
}

}  // namespace

u16 ScaleProbability(u32 product, u32 L) {
  u32 v = product;
  if (L > 8)
    v = product >> 16;
  else if (L > 4)
    v = product >> (4 * (L - 4));
  if (v == 0) v = 1;
  return static_cast<u16>(std::min<u32>(v, 0xFFFF));
}

void CandidateMatchChar(const LinguisticState* s, u16 symbol, u16 c, bool firstGroupOnly, u8* code, u8* weight,
                        u8* singleValued) {
  *weight = 204;
  *code = MatchNone;
  *singleValued = 0;
  const WordSymbInfo& w = *s->symbols;
  const u32 n = SymbolCountOf(w);
  if (symbol >= n) return;
  const SymbolEntry& sym = w.symbols[symbol];
  *singleValued = (sym.kind == KindExplicit || sym.kind == KindStringChar ||
                   (sym.explicitFlag == 1 && sym.kind != KindMultitap) || sym.charClass == 2 || sym.charClass == 6)
                      ? 1
                      : 0;
  const bool multiGroup = sym.charClass != 6 && sym.kind != KindAmbiguousKey && sym.kind != KindMultitap &&
                          sym.kind != KindAlternatives;
  bool locked = false;
  for (u32 i = symbol; i < n && !locked; ++i) locked = w.symbols[i].locked != 0;
  if (locked) {
    *singleValued = 2;
    if (c == sym.exactChar || c == CasePartner(sym.exactChar)) {
      *code = MatchFirst;
      *weight = 1;
    }
    return;
  }
  u32 groups = GroupCountOf(sym);
  if (firstGroupOnly && multiGroup) groups = std::min<u32>(groups, 1);
  u8 current = MatchFirst;
  for (u32 g = 0; g < groups; ++g) {
    const SymbolGroup& group = sym.groups[g];
    for (u32 k = 0; k < CharCountOf(group); ++k) {
      if (c == group.lower[k] || c == group.upper[k]) {
        *code = current;
        *weight = group.weight;
        return;
      }
    }
    if (multiGroup) current = MatchLater;
  }
}

EngineStatus CandidateMatchKeys(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, u8 correction) {
  return MatchWord(s, e, L, correction, [&](u32 p, u32* weight) {
    u8 code = 0, w = 0, single = 0;
    CandidateMatchChar(s, static_cast<u16>(start + p), e->word[p], false, &code, &w, &single);
    *weight = w;
    return code;
  });
}

EngineStatus CandidateMatchPair(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, bool* matched,
                                u8 correction) {
  if (CandidateMatchKeys(s, e, start, L, correction) != StatusOk) {
    *matched = false;
    return StatusOk;
  }
  const u32 n = e->substitutionLength;
  if (n != 0 && n <= EntryChars && e->errorCount != 0 && !StrHasSpaceOrUnknown(e->substitution, n)) {
    // A typed shortcut that misspells its expansion is offered as the expansion.
    SelectionEntry t = *e;
    std::copy(e->substitution, e->substitution + n, t.word);
    t.wordLength = static_cast<u16>(n);
    t.substitutionLength = 0;
    if (CandidateMatchKeys(s, &t, start, L, correction) == StatusOk &&
        (t.errorCount < e->errorCount || (t.errorCount == e->errorCount && t.altKeyCount < e->altKeyCount))) {
      t.completionLength = 0;
      *e = t;
    }
  }
  *matched = true;
  CandidateApplyInputCase(s, e, start, L);
  return StatusOk;
}

EngineStatus ListAddCandidate(LinguisticState* s, SelectionEntry* e, u16 start, u16 L, u8 pass, u8 correction) {
  const u32 minimum = (correction & 3) != 0 ? L - Allowance(L) : L;
  if (e->wordLength < minimum) return StatusOk;
  bool matched = false;
  CandidateMatchPair(s, e, start, L, &matched, correction);
  if (matched) CandidateScore(s, e, L, pass);
  return StatusOk;
}

void CandidateApplyInputCase(const LinguisticState* s, SelectionEntry* e, u16 start, u16 L) {
  const WordSymbInfo& w = *s->symbols;
  const u32 W = WordLengthOf(*e);
  e->completionLength = (e->errorCount == 0 && W >= L) ? static_cast<u16>(W - L) : 0;
  bool lockedSeen = false;
  i32 converted = 0;
  for (u32 i = L; i-- > 0;) {
    const u32 symbol = start + i;
    if (symbol >= MaxSymbols || i >= EntryChars) continue;
    const SymbolEntry& sym = w.symbols[symbol];
    if (sym.locked != 0) lockedSeen = true;
    if (sym.caseFlag != 0) {
      e->word[i] = CharToUpper(e->word[i]);
      ++converted;
    } else if (lockedSeen) {
      e->word[i] = sym.exactChar;
    }
  }
  i32 k = -1;
  if (e->errorCount != 0 && w.shiftState == CaseCapsLock) {
    for (u32 i = L; i < W; ++i) e->word[i] = CharToUpper(e->word[i]);
    k = W > L ? static_cast<i32>(L) - 1 : static_cast<i32>(W) - 1;
  }
  const u32 n = std::min<u32>(e->substitutionLength, EntryChars);
  if (n == 0) return;
  if (static_cast<i32>(start) + static_cast<i32>(L) - 1 - converted == k) {
    for (u32 i = 0; i < n; ++i) e->substitution[i] = CharToUpper(e->substitution[i]);
  } else if (start < MaxSymbols && w.symbols[start].caseFlag != 0) {
    e->substitution[0] = CharToUpper(e->substitution[0]);
  }
}

EngineStatus LdbMatchCandidates(LinguisticState* s, SelectionEntry* e, u32 /*unused*/, u16 L, u8 correction) {
  const LdbSearch& q = s->search;
  return MatchWord(s, e, L, correction, [&](u32 p, u32* weight) {
    // The class of the word's character here is the class of its column's current run.
    if (p >= LdbMaxSections) return MatchNone;
    const u16 cls = s->streams[p].runClass;
    *weight = q.allowed[p][cls];
    if (*weight == 0) return MatchNone;
    return q.exact[p][cls] != 0 ? MatchFirst : MatchLater;
  });
}

}  // namespace rt
