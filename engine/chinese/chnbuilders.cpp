#include "chinese/chinese.h"
#include "chinese/chnmatcher.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnsegments.h"
#include "chinese/chnspelling.h"

namespace qwo {
namespace {

constexpr u8 MaxTailSymbols = 32;  // longer input gets no single-character tail

u8 PageSizeOf(const CandidateList* list) { return list->pageSize != 0 ? list->pageSize : 1; }

}  // namespace

// This pass left the page open: it added nothing, or stopped inside a page.
bool PageLeftOpen(const CandidateList* list) {
  return list->count <= list->committed || list->count % PageSizeOf(list) != 0;
}

namespace {

bool ListEmpty(const CandidateList* list) { return list->stale || list->count == 0; }

// The last segment of the match path holds no character range.
bool LastSegmentEmpty(const ChineseContext* ctx) {
  const u8 n = ctx->matchCount;
  if (n == 0) return true;
  const u8 start = n >= 2 ? ctx->matchEnds[n - 2] : 0;
  return ctx->matchEnds[n - 1] <= start;
}

}  // namespace

// Offset in contextCodes of context phrase k, and the codes from there to the end.
u8 ContextFrom(const ChineseContext* ctx, u8 k, u8* total) {
  u8 offset = 0, sum = 0;
  for (u8 j = 0; j < 2 && ctx->contextLengths[j] != 0; ++j) {
    if (j < k) offset = static_cast<u8>(offset + ctx->contextLengths[j]);
    sum = static_cast<u8>(sum + ctx->contextLengths[j]);
  }
  *total = sum > ChnContextCodes ? static_cast<u8>(ChnContextCodes) : sum;
  return offset;
}

u8 ContextPhraseCount(const ChineseContext* ctx) {
  u8 m = 0;
  while (m < 2 && ctx->contextLengths[m] != 0) ++m;
  return m;
}

namespace {

void SearchBoth(ChineseContext* ctx, const u16* prefix, u8 n, const u8* toneFilter, u8* found) {
  CudbSearch(ctx, 1, prefix, n, found, CandCodesCharIndexes, 0, nullptr, toneFilter, 0, &ctx->candidateList);
  if (found != nullptr && *found) return;
  PhraseSearch(ctx, CandCodesCharIndexes, 1, found, 0, nullptr, toneFilter, prefix, n, 0, nullptr,
               &ctx->candidateList);
}

// Phrases that continue the context, from the whole context down to its last phrase.
void SearchWithContexts(ChineseContext* ctx, const u8* toneFilter, u8* found) {
  const u8 phrases = ContextPhraseCount(ctx);
  for (u8 k = 0; k < phrases; ++k) {
    u8 total = 0;
    const u8 offset = ContextFrom(ctx, k, &total);
    if (offset >= total) return;
    SearchBoth(ctx, ctx->contextCodes + offset, static_cast<u8>(total - offset), toneFilter, found);
    if (found != nullptr && *found) return;
  }
}

}  // namespace

// The single characters of the first syllable fill an open page below what it holds.
void OpenPageForSingles(CandidateList* list) {
  if (CandListLastIsSingle(list)) return;
  list->ceiling = CandNoCeiling;
  const u8 open = static_cast<u8>(list->count % PageSizeOf(list));
  for (u8 k = 0; k < open && k < CandPageSlots; ++k) list->pageFlags[k] = 0xFFFF;
}

// --- Phrase search sequence --------------------------------------------------------------------

namespace {

// The search for a phrase along the initials' match path allows completions, so a
// phrase that fits n segments also answers the search over its first m: when the
// database held none for m segments, it holds none for a path that begins with
// the same m. Each keystroke adds a segment, and a search that finds nothing walks
// every list the first key allows; the miss is remembered (until the state is
// reset) and such paths are answered from it. Likewise the first characters a
// search found nothing under before its hit hold nothing for a path that begins
// with its m segments either: the search of such a path starts at the hit. Only
// all-primary paths of two segments or more are remembered, as the initials give
// them.
u8 SegmentPairs(const ChineseContext* ctx, u8 k, u16* out) {
  const u8 from = k == 0 ? 0 : ctx->matchEnds[k - 1];
  const u8 to = ctx->matchEnds[k];
  const bool triples = k + 1 == ctx->matchCount;
  const u8 stride = triples ? 3 : 2;
  if (to < from || to > ChnMatchWords || (to - from) % stride != 0) return 0xFF;
  u8 n = 0;
  for (u8 w = from; w < to; w += stride) {
    const u16 lo = ctx->matchRanges[w], hi = ctx->matchRanges[w + stride - 1];
    if (triples && ctx->matchRanges[w + 1] != hi) return 0xFF;  // secondary matches
    out[n++] = lo;
    out[n++] = hi;
  }
  return n;
}

// The path begins with the remembered one's segments.
bool PathExtends(const ChineseContext* ctx, const InitialsPath& m) {
  if (m.segments == 0 || ctx->matchCount < m.segments) return false;
  u16 pairs[ChnMatchWords];
  for (u8 k = 0; k < m.segments; ++k) {
    const u8 from = k == 0 ? 0 : m.ends[k - 1];
    const u8 n = SegmentPairs(ctx, k, pairs);
    if (n == 0xFF || n != m.ends[k] - from) return false;
    for (u8 i = 0; i < n; ++i)
      if (pairs[i] != m.pairs[from + i]) return false;
  }
  return true;
}

void PathNote(const ChineseContext* ctx, InitialsPath& m) {
  m.segments = 0;
  if (ctx->matchCount < 2 || ctx->matchCount > ChnMaxSegments) return;
  u8 end = 0;
  for (u8 k = 0; k < ctx->matchCount; ++k) {
    u16 pairs[ChnMatchWords];
    const u8 n = SegmentPairs(ctx, k, pairs);
    if (n == 0xFF || end + n > ChnMatchWords) return;
    for (u8 i = 0; i < n; ++i) m.pairs[end + i] = pairs[i];
    end = static_cast<u8>(end + n);
    m.ends[k] = end;
  }
  m.segments = ctx->matchCount;
}

}  // namespace

void PhraseSearchAll(ChineseContext* ctx, u8 initials, const u8* toneFilter, u8* found) {
  const u8* filter = initials ? nullptr : toneFilter;
  if (found != nullptr) *found = 0;
  CudbSearch(ctx, 1, nullptr, 0, found, CandCodesCharIndexes, 0, nullptr, filter, 0, &ctx->candidateList);
  if (found != nullptr && *found) return;
  SearchWithContexts(ctx, filter, found);
  if (found != nullptr && *found) return;
  const bool remember = initials && found != nullptr;
  if (remember && PathExtends(ctx, ctx->initialsMiss)) return;
  InitialsHit& hit = ctx->initialsHit;
  PhraseScan scan{0, 0};
  if (remember && PathExtends(ctx, hit.path)) scan = hit.at;
  PhraseSearch(ctx, CandCodesCharIndexes, 1, found, 0, nullptr, filter, nullptr, 0, 0, nullptr, &ctx->candidateList,
               remember ? &scan : nullptr);
  if (!remember) return;
  if (*found) {
    PathNote(ctx, hit.path);
    hit.at = scan;
  } else {
    PathNote(ctx, ctx->initialsMiss);
  }
}

// --- Phonetic builder --------------------------------------------------------------------------

void SpellEntryFirstSyllable(SpellingEntry* e) {
  u8 from = 1;
  bool (*cut)(u8) = nullptr;
  switch (e->type) {
    case SpellTypeBopomofo:
      cut = [](u8 c) { return c >= 0xC0 && c <= 0xE4; };
      break;
    case SpellTypePinyin:
      cut = [](u8 c) { return c >= 'A' && c <= 'Z'; };
      break;
    case SpellTypeStroke:
      from = 4;
      cut = [](u8 c) { return c == SpellDelimiter; };
      break;
    default:
      return;
  }
  for (u8 k = from; k < e->length; ++k) {
    if (cut(e->codes[k])) {
      e->length = k;
      return;
    }
  }
}

void UseEntryAsInput(ChineseContext* ctx, const SpellingEntry* e) {
  const u8 n = e->length < ChnInputCodes ? e->length : static_cast<u8>(ChnInputCodes);
  for (u8 k = 0; k < n; ++k) ctx->inputCodes[k] = e->codes[k];
  ctx->inputCodeCount = n;
}

void SpellEntryMakeInitials(SpellingEntry* out, const u8* codes, u8 n) {
  const u8 m = n < ChnSpellingMax ? n : static_cast<u8>(ChnSpellingMax);
  for (u8 k = 0; k < m; ++k) out->codes[k] = codes[k];
  out->length = m;
  out->type = SpellTypeInitials;
  out->kind = SpellKindPrimary;
}

EngineStatus BuildPhoneticCandidates(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  const SpellingList& spellings = ctx->spellingList;
  if (spellings.stale || spellings.count == 0) {
    // Nothing typed: what continues the committed text, then the followers and the
    // frequent characters.
    ctx->matchCount = 0;
    SearchWithContexts(ctx, nullptr, nullptr);
    CandAddFollowers(ctx);
    if (ListEmpty(list) || PageLeftOpen(list)) {
      FillWithFrequentChars(ctx, CandCodesCharIndexes);
    }
    list->committed = list->count;
    return StatusOk;
  }
  SpellingEntry e;
  if (SpellListCopyEntry(&spellings, &e, spellings.selected) != StatusOk) return StatusOk;
  const bool initials = e.type == SpellTypeInitials;
  u8 tones[ChnMaxSegments + 1] = {};
  auto lookup = [&]() {
    if (initials) {
      InitialsMatchPath(ctx);
      return true;
    }
    ChnPhraseLookup(ctx, &e, tones, e.length);
    if (LastSegmentEmpty(ctx)) return false;
    const u8 before = ctx->matchCount;
    if (CandListAddDelimiterSegment(ctx, &e) && before < ChnMaxSegments) tones[before] = 0;
    return true;
  };
  if (!lookup()) return StatusOk;
  if (initials || ctx->matchCount == 1 || !CandListLastIsSingle(list)) {
    PhraseSearchAll(ctx, initials ? 1 : 0, tones, nullptr);
    if (ListEmpty(list) && list->delimiterSegment) {
      list->delimiterSegment = 0;
      --ctx->matchCount;
      ChnPhraseLookup(ctx, &e, tones, e.length);
      PhraseSearchAll(ctx, 0, tones, nullptr);
    }
  }
  if (PageLeftOpen(list) && !initials && SpellingSyllableCount(&e) > 1 &&
      (ctx->optionByte & ChnOptionSyllableTrie) != 0 && ctx->symbolBuffer->symbolCount <= MaxTailSymbols) {
    SpellEntryFirstSyllable(&e);
    ChnPhraseLookup(ctx, &e, tones, e.length);
    OpenPageForSingles(list);
    PhraseSearchAll(ctx, 0, tones, nullptr);
  }
  list->committed = list->count;
  return StatusOk;
}

// --- Literal builder ---------------------------------------------------------------------------

EngineStatus BuildLiteralCandidate(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  if (list->stale || list->count == 0) {
    SpellingEntry e;
    if (SpellListCopyEntry(&ctx->spellingList, &e, ctx->spellingList.selected) == StatusOk) {
      // The letters as text: a delimiter or a Bopomofo code widened to a unit would be
      // a control character in the host's text.
      u16 units[ChnPhraseMax];
      const u8 n = SpellLettersAsText(ctx, &e, units);
      CandListAdd(ctx, list, units, n, CandCodesCharacters, 0xFFFF, 1, 0, 0);
    }
  }
  list->committed = list->count;
  return StatusOk;
}

// --- Candidates of one spelling ----------------------------------------------------------------

void AddSpellingCandidates(ChineseContext* ctx, SpellingEntry* e, CandidateList* list, u8 mode) {
  if (e->type == SpellTypeBopomofo || e->type == SpellTypePinyin) {
    u8 tones[ChnMaxSegments + 1] = {};
    ChnPhraseLookup(ctx, e, tones, e->length);
    const u8 before = ctx->matchCount;
    if (mode == 1 && CandListAddDelimiterSegment(ctx, e) && before < ChnMaxSegments) tones[before] = 0;
    const u8 longer = mode == 1 ? 1 : 0;
    PhraseSearch(ctx, CandCodesCharIndexes, longer, nullptr, 0, nullptr, tones, nullptr, 0, 0, nullptr, list);
    CudbSearch(ctx, longer, nullptr, 0, nullptr, CandCodesCharIndexes, 0, nullptr, tones, 0, list);
    return;
  }
  if (!ListEmpty(list)) return;
  u16 units[ChnPhraseMax];
  const u8 n = SpellLettersAsText(ctx, e, units);
  CandListInsert(ctx, list, units, n, CandCodesCharacters, 0xFFFF);
}

// --- Matcher builder -------------------------------------------------------------------------

namespace {

constexpr u8 PinnedPageSize = 5;     // candidates of one other alternative of the group
constexpr u16 WeakCandidate = 131;   // the pinned pass ends before a candidate this weak
constexpr u16 PinnedMark = 0xF000;

u8 PhoneticType(const ChineseContext* ctx) {
  return ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
}

// Matcher alternative `position` as a kind-4 spelling of the mode's script.
bool AlternativeEntry(ChineseContext* ctx, u32 position, SpellingEntry* e) {
  SyllAlternative a;
  if (position > 255 || SyllAltGet(&ctx->syllableMatcher, static_cast<u8>(position), &a) != StatusOk) return false;
  for (u8 k = 0; k < a.length; ++k) e->codes[k] = a.letters[k];
  e->length = a.length;
  e->type = PhoneticType(ctx);
  e->kind = SpellKindAlternative;
  return true;
}

// The flag words of the open part of the page: the next pass may fill it.
void OpenPage(CandidateList* list) {
  list->ceiling = CandNoCeiling;
  const u8 open = static_cast<u8>(list->count % PageSizeOf(list));
  for (u8 k = 0; k < open && k < CandPageSlots; ++k) list->pageFlags[k] = 0xFFFF;
}

// Pinned: a few candidates of each of the active group's longer alternatives, cut at
// the first weak one, then those of its first alternative.
void BuildPinned(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  if (ctx->activeAlternative >= ctx->alternativeCount) return;
  const SpellingAlternative group = ctx->alternatives[ctx->activeAlternative];
  SpellingEntry e{};
  if (ListEmpty(list)) {
    const u16 mask = ctx->dbOptionMask;
    const u8 pageSize = list->pageSize;
    ctx->dbOptionMask = 0;
    if (pageSize > PinnedPageSize) CandListSetPageSize(list, PinnedPageSize);
    const u8 localPage = PageSizeOf(list) < PinnedPageSize ? PageSizeOf(list) : PinnedPageSize;
    bool failed = false;
    for (u8 j = 1; j < group.repeats; ++j) {
      if (!AlternativeEntry(ctx, group.matcherPosition + j, &e)) {
        failed = true;
        break;
      }
      CandidateList local;
      CandListInitSmall(&local);
      CandListSetPageSize(&local, localPage);
      AddSpellingCandidates(ctx, &e, &local, 2);
      if (local.stale) continue;
      for (u16 k = 0; k < local.count && k < CandPageSlots; ++k) {
        ChnPhrase c;
        CandListGet(&local, &c, static_cast<u16>(k + 1));
        const u16 flag = static_cast<u16>((local.pageFlags[k] & 0x0FFF) | PinnedMark);
        CandListInsert(ctx, list, c.chars, c.count, CandCodesCharIndexes, flag);
      }
    }
    if (!failed && !ListEmpty(list) && list->count > 1) {
      for (u16 k = 1; k < list->count && k < CandPageSlots; ++k) {
        if ((list->pageFlags[k] & 0x0FFF) < WeakCandidate) {
          CandListTruncate(list, k);
          break;
        }
      }
    }
    list->pageSize = pageSize;
    ctx->dbOptionMask = mask;
    if (failed) return;
  }
  if (!AlternativeEntry(ctx, group.matcherPosition, &e)) return;
  AddSpellingCandidates(ctx, &e, list, 2);
}

}  // namespace

void AddComposedCandidate(ChineseContext* ctx, SpellingEntry* e) {
  SyllSpelling first;
  const u8 answer = SyllMatcherGetResult(&ctx->syllableMatcher, 0, &first);
  ctx->queryWord = answer;
  if (answer != SyllResultComplete) return;
  u16 text[ChnPhraseMax];
  u8 n = 0;
  u8 start = 0;
  for (u8 k = 0; k <= e->length; ++k) {
    if (k < e->length && e->codes[k] != SpellSegmentSeparator) continue;
    if (k > start) {
      SpellingEntry part{};
      for (u8 j = start; j < k; ++j) part.codes[part.length++] = e->codes[j];
      part.type = PhoneticType(ctx);
      part.kind = SpellKindAlternative;
      CandidateList local;
      CandListInitSmall(&local);
      CandListSetPageSize(&local, 1);
      AddSpellingCandidates(ctx, &part, &local, 2);
      ChnPhrase c;
      CandListGet(&local, &c, 1);
      if (local.stale || c.count == 0) return;  // a part without a phrase: no composed candidate
      for (u8 j = 0; j < c.count && n < ChnPhraseMax; ++j) text[n++] = c.chars[j];
    }
    start = static_cast<u8>(k + 1);
  }
  if (n > 0) CandListInsert(ctx, &ctx->candidateList, text, n, CandCodesCharIndexes, 0xFFFF);
}

EngineStatus BuildMatcherCandidates(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  if (ChnIsAlternativePinned(ctx)) {
    BuildPinned(ctx);
    list->committed = list->count;
    return StatusOk;
  }
  SpellingEntry e;
  if (SpellListCopyEntry(&ctx->spellingList, &e, ctx->spellingList.selected) != StatusOk) return StatusOk;
  if (ctx->queryFlag) AddComposedCandidate(ctx, &e);
  // Syllables of separate walks: the candidates of the first run of them.
  u8 mode = 1;
  for (u8 k = 0; k < e.length; ++k) {
    if (e.codes[k] == SpellSegmentSeparator) {
      e.length = k;
      mode = 2;
      break;
    }
  }
  AddSpellingCandidates(ctx, &e, list, mode);
  if (mode == 1 && list->delimiterSegment && (ListEmpty(list) || list->count == list->committed)) {
    list->delimiterSegment = 0;
    if (e.length > 0) --e.length;
    AddSpellingCandidates(ctx, &e, list, 2);
  }
  if (PageLeftOpen(list)) {
    SpellEntryFirstSyllable(&e);
    OpenPage(list);
    AddSpellingCandidates(ctx, &e, list, 2);
  }
  list->committed = list->count;
  return StatusOk;
}

}  // namespace qwo
