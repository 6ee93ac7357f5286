/*
 * Keeps two views of the syllable matcher's results: a short list of first-syllable alternatives
 * the host can query, activate or pin, and matching entries in the spelling list. A rebuild reruns
 * the matcher, replaces the spelling entries, then offers the matcher's alternatives one by one to
 * a new list, which is sorted at the end. List entries hold a position in the matcher rather than
 * the letters, so they can only be read back through the matcher that filled them. Changing the
 * active alternative marks the candidate list stale, because the candidates depend on it.
 */
#include "chinese/chnalternatives.h"

#include "chinese/chinese.h"
#include "chinese/chnmatcher.h"
#include "chinese/chnspelling.h"

namespace qwo {
namespace {

constexpr u32 AlternativeValue = 256;  // ordering value of the matcher's and the typed entries
constexpr u8 LastSlot = ChnMaxAlternatives - 1;

bool IsPhonetic(const ChineseContext* ctx) {
  return ctx->inputMode == ChnModePinyin || ctx->inputMode == ChnModeBopomofo;
}

// The common checks, freshness and a phonetic mode, in that order.
EngineStatus PhoneticChecks(const ChineseContext* ctx) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  return IsPhonetic(ctx) ? StatusOk : StatusIllegalMode;
}

// Counts the codes that open a syllable: capitals in Pinyin, 0xC0 to 0xE4 in Bopomofo. "NiHao"
// gives 2, "Ni" gives 1; in other modes the result is 0.
u8 SyllableStarts(const ChineseContext* ctx, const u8* codes, u8 n) {
  u8 starts = 0;
  for (u8 k = 0; k < n; ++k) {
    const u8 c = codes[k];
    if ((ctx->inputMode == ChnModePinyin && c >= 'A' && c <= 'Z') ||
        (ctx->inputMode == ChnModeBopomofo && c >= 0xC0 && c <= 0xE4))
      ++starts;
  }
  return starts;
}

// Equal entries give false both ways, which is what keeps the insertion sort in AltListFinish
// stable.
bool SortsBefore(const SpellingAlternative& a, const SpellingAlternative& b, u8 mode) {
  if (mode == 1 && a.length != b.length) return a.length > b.length;
  return a.score > b.score;
}

// A delimiter counts as typed only after the first symbol, since there is nothing before the first
// one to separate.
bool IsTypedForm(u16 c, bool first) {
  return (c >= u'0' && c <= u'9') || (c >= 0x3105 && c <= 0x3129) || (c >= u'a' && c <= u'z') ||
         (c >= u'A' && c <= u'Z') || (!first && c == SpellDelimiter);
}

}  // namespace

// A failed check reads as not pinned, so BuildMatcherCandidates then takes its ordinary path.
bool ChnIsAlternativePinned(const ChineseContext* ctx) {
  return PhoneticChecks(ctx) == StatusOk && ctx->alternativesPinned != 0;
}

// --- Entry points ------------------------------------------------------------------------------

u8 ChnGetAlternativeCount(ChineseContext* ctx) {
  return PhoneticChecks(ctx) == StatusOk ? ctx->alternativeCount : 0;
}

EngineStatus ChnGetActiveAlternative(ChineseContext* ctx, u8* out) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  if ((ctx->optionByte & ChnOptionSyllableTrie) == 0 || !IsPhonetic(ctx)) return StatusIllegalMode;
  if (out == nullptr) return StatusOutOfRange;
  // With an empty list the active index is still 255, so the caller gets a status and `out` stays
  // untouched.
  if (ctx->alternativeCount == 0) return StatusNotDone;
  *out = ctx->activeAlternative;
  return StatusOk;
}

// Moves only the active mark; unlike ChnApplyAlternative it neither reruns the matcher nor changes
// the spelling list.
EngineStatus ChnSetActiveSpelling(ChineseContext* ctx, u8 i) {
  if (const EngineStatus s = PhoneticChecks(ctx); s != StatusOk) return s;
  if (i >= ctx->alternativeCount) return StatusBadLength;
  ctx->activeAlternative = i;
  CandListSetStale(&ctx->candidateList);
  return StatusOk;
}

EngineStatus ChnSetAlternativePinned(ChineseContext* ctx, u8 on) {
  if (const EngineStatus s = PhoneticChecks(ctx); s != StatusOk) return s;
  // Both pinning and unpinning need the syllable trie option and a valid active entry; the index
  // 255 of an empty list fails here.
  if ((ctx->optionByte & ChnOptionSyllableTrie) == 0 || ctx->activeAlternative >= ctx->alternativeCount)
    return StatusNothingToUndo;
  const u8 want = on != 0 ? 1 : 0;
  // Candidates are discarded only on a real change, so setting the same state again costs no new
  // search.
  if (want != ctx->alternativesPinned) {
    ctx->alternativesPinned = want;
    CandListSetStale(&ctx->candidateList);
  }
  return StatusOk;
}

EngineStatus ChnGetAlternative(ChineseContext* ctx, u16 i, u16* units, u16* length) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  if (units == nullptr || length == nullptr) return StatusOutOfRange;
  if (!IsPhonetic(ctx)) return StatusIllegalMode;
  // The room is read before the length is cleared; an error after this point leaves a length of 0,
  // except for a buffer that is too small.
  const u16 capacity = *length;
  *length = 0;
  // The full 16-bit index is checked before it is narrowed below; otherwise 256 would turn into 0
  // and return the first alternative.
  if (i >= ChnGetAlternativeCount(ctx)) return StatusBadLength;
  SyllAlternative a;
  if (const EngineStatus s = ChnFetchAlternative(ctx, static_cast<u8>(i), &a); s != StatusOk) return s;
  *length = a.length;
  if (capacity < a.length) return StatusOutputTooSmall;
  for (u8 k = 0; k < a.length; ++k) {
    const u8 c = a.letters[k];
    if (ctx->inputMode == ChnModePinyin) {
      units[k] = c;
    } else if (c >= 0x80 && c <= 0xA4) {
      // The two Bopomofo code ranges go to separate character ranges, so a syllable start stays
      // distinguishable: 0x85 becomes BopomofoBase + 5, 0xC5 becomes BopomofoPrivateBase + 5.
      units[k] = static_cast<u16>(BopomofoBase + (c - 0x80));
    } else if (c >= 0xC0 && c <= 0xE4) {
      units[k] = static_cast<u16>(BopomofoPrivateBase + (c - 0xC0));
    } else {
      units[k] = 0;
    }
  }
  return StatusOk;
}

// `i` is the index in the sorted list; matcherPosition leads back to the matcher's own order.
EngineStatus ChnFetchAlternative(ChineseContext* ctx, u8 i, SyllAlternative* out) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (i >= ctx->alternativeCount) return StatusBadLength;
  return SyllAltGet(&ctx->syllableMatcher, ctx->alternatives[i].matcherPosition, out);
}

EngineStatus ChnApplyAlternative(ChineseContext* ctx, u8 i) {
  if (const EngineStatus s = PhoneticChecks(ctx); s != StatusOk) return s;
  if (i >= ctx->alternativeCount) return StatusBadLength;
  // Without an active matcher there is nothing to rebuild, so choosing an alternative only moves
  // the mark.
  if (!ctx->matcherActive) {
    ctx->activeAlternative = i;
    CandListSetStale(&ctx->candidateList);
    return StatusOk;
  }
  SyllAlternative a;
  if (const EngineStatus s = ChnFetchAlternative(ctx, i, &a); s != StatusOk) return s;
  const EngineStatus s = SyllMatcherBuild(&ctx->syllableMatcher, a.letters, a.length);
  if (s != StatusOk) return s;
  SpellingList* list = &ctx->spellingList;
  // The old entries go first, since they come from a matcher result that no longer holds. The
  // typed letters step in only when the matcher has no spelling at all.
  SpellListDropAlternatives(list);
  if (SpellListAddAlternatives(ctx, nullptr, nullptr) == 0) SpellListAddExplicit(ctx);
  ctx->activeAlternative = i;
  // Dropping alternatives may have cleared the selection, so the last entry is selected again.
  if (list->count > 0) list->selected = static_cast<u8>(list->count - 1);
  CandListSetStale(&ctx->candidateList);
  return StatusOk;
}

EngineStatus ChnRebuildSpellings(ChineseContext* ctx) {
  if (const EngineStatus s = PhoneticChecks(ctx); s != StatusOk) return s;
  SyllableMatcher* m = &ctx->syllableMatcher;
  if (!ctx->matcherActive) {
    SpellListSelectDefault(ctx);
    SyllMatcherListAlternatives(m);
    AltListBuild(ctx, nullptr, 0);
    // With the matcher inactive this only marks entry 0 and makes the candidates stale; on an
    // empty list it fails, and that status is ignored.
    ChnApplyAlternative(ctx, 0);
    return StatusOk;
  }
  // Null letters build without a fixed first syllable, which lifts a choice made earlier by
  // ChnApplyAlternative.
  const EngineStatus s = SyllMatcherBuild(m, nullptr, 0);
  // This status keeps the spelling entries and the candidates as they are; only the alternative
  // list is filled again.
  if (s == StatusNothingToUndo) {
    SyllMatcherListAlternatives(m);
    AltListBuild(ctx, nullptr, 0);
    return StatusOk;
  }
  // StatusNoFit carries on, so the typed letters can still become an entry, and is returned at the
  // end.
  if (s != StatusOk && s != StatusNoFit) return s;
  SpellListDropAlternatives(&ctx->spellingList);
  u8 prefix[SyllSpellingLetters];
  u8 prefixLength = 0;
  const u8 added = SpellListAddAlternatives(ctx, prefix, &prefixLength);
  CandListSetStale(&ctx->candidateList);
  SyllMatcherListAlternatives(m);
  // The first syllable of the first spelling becomes the active alternative. The new spelling
  // entries must already be in place, because offers are tested against the spelling list.
  AltListBuild(ctx, prefixLength > 0 ? prefix : nullptr, prefixLength);
  if (added == 0) SpellListAddExplicit(ctx);
  SpellListSelectDefault(ctx);
  return s;
}

// --- The alternative list ---------------------------------------------------------------------------

void AltListStart(ChineseContext* ctx, AltListBuildState* state, const u8* given, u8 n) {
  // 255 means none active yet; AltListOffer relies on it to accept only the first match with the
  // given codes.
  ctx->activeAlternative = 255;
  ctx->alternativeCount = 0;
  state->given = given;
  state->givenLength = given != nullptr ? n : 0;
  state->lastSkipped = false;
}

void AltListOffer(ChineseContext* ctx, AltListBuildState* state, u8 position, const u8* codes, u8 length,
                  u32 value) {
  u8& count = ctx->alternativeCount;
  if (SyllableStarts(ctx, codes, length) >= 2) {
    // An alternative of several syllables gets no entry but extends the group of the last one
    // added. A single at position 4 followed by two longer ones ends with repeats 3, and
    // BuildPinned then reads positions 4, 5 and 6.
    if (!state->lastSkipped && count > 0) ++ctx->alternatives[count - 1].repeats;
    return;
  }
  if (SpellListFindCovering(&ctx->spellingList, codes, length)) {
    // The flag stops longer alternatives that follow a skipped single from being counted in the
    // previous entry's group, which would break its run of consecutive positions.
    state->lastSkipped = true;
    return;
  }
  const bool given = state->given != nullptr && ctx->activeAlternative == 255 && state->givenLength == length &&
                     ByteCompare(state->given, codes, length) == 0;
  // The list holds 32 entries; past them only the given spelling still gets a place,
  // the last one's.
  if (count >= ChnMaxAlternatives && !given) {
    state->lastSkipped = true;
    return;
  }
  // In a full list the given spelling overwrites the last entry and the count stays the same.
  const u8 k = count < ChnMaxAlternatives ? count : LastSlot;
  SpellingAlternative& a = ctx->alternatives[k];
  a = {k, position, length, 1, value};
  if (given) {
    ctx->activeAlternative = k;
    a.score = ChnAlternativeGiven;
  }
  if (count < ChnMaxAlternatives) ++count;
  state->lastSkipped = false;
}

void AltListFinish(ChineseContext* ctx) {
  const u8 n = ctx->alternativeCount;
  const u8 mode = ctx->alternativeSortMode;
  if (mode <= 1) {
    // Sorting moves entries, so the active one is remembered by its creation index, which is
    // unique in the list, and looked up again afterwards.
    const u8 activeCreation = ctx->activeAlternative < n ? ctx->alternatives[ctx->activeAlternative].creationIndex : 255;
    for (u8 i = 1; i < n; ++i) {
      const SpellingAlternative a = ctx->alternatives[i];
      u8 j = i;
      // Stable insertion sort: in mode 0, scores 5, 9, 9 become 9, 9, 5 with the two nines in
      // their old order. Modes above 1 keep the matcher's order.
      for (; j > 0 && SortsBefore(a, ctx->alternatives[j - 1], mode); --j) ctx->alternatives[j] = ctx->alternatives[j - 1];
      ctx->alternatives[j] = a;
    }
    if (activeCreation != 255)
      for (u8 i = 0; i < n; ++i)
        if (ctx->alternatives[i].creationIndex == activeCreation) ctx->activeAlternative = i;
  }
  if (ctx->activeAlternative == 255 && n > 0) ctx->activeAlternative = 0;
}

void AltListBuild(ChineseContext* ctx, const u8* codes, u8 n) {
  const SyllableMatcher* m = &ctx->syllableMatcher;
  AltListBuildState state;
  AltListStart(ctx, &state, codes, n);
  const u8 count = SyllAltCount(m);
  for (u8 p = 0; p < count; ++p) {
    SyllAlternative a;
    if (SyllAltGet(m, p, &a) != StatusOk) break;
    AltListOffer(ctx, &state, p, a.letters, a.length, a.score);
  }
  AltListFinish(ctx);
}

// --- Entries of the matcher and of the typed letters ---------------------------------------------------

u8 SpellListAddAlternatives(ChineseContext* ctx, u8* prefix, u8* prefixLength) {
  const SyllableMatcher* m = &ctx->syllableMatcher;
  // Symbols already consumed by segments are passed over; the matcher's letters are merged with
  // the symbols from here on.
  const u8 first = SegStackConsumed(&ctx->segmentStack);
  const u8 n = SyllMatcherResultCount(m);
  if (prefixLength != nullptr) *prefixLength = 0;
  for (u8 i = 0; i < n; ++i) {
    SyllSpelling s;
    if (SyllMatcherGetResult(m, i, &s) == 0) break;
    if (i == 0 && prefix != nullptr && s.length > 0) {
      u8 k = 1;
      prefix[0] = s.letters[0];
      // The syllable runs until a code that is not a lower-case letter or a Bopomofo code of 0x80
      // to 0xA4: "NiHao" gives "Ni", length 2.
      while (k < s.length && ((s.letters[k] >= 'a' && s.letters[k] <= 'z') || (s.letters[k] >= 0x80 && s.letters[k] <= 0xA4))) {
        prefix[k] = s.letters[k];
        ++k;
      }
      if (prefixLength != nullptr) *prefixLength = k;
    }
    if (SpellListFindCovering(&ctx->spellingList, s.letters, s.length)) continue;
    SpellingEntry e{};
    e.length = static_cast<u8>(
        SpellMergeSymbols(e.codes, s.letters, s.length, &ctx->symbolBuffer->symbols[first], m->processed));
    e.type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : ctx->inputMode == ChnModeBopomofo ? SpellTypeBopomofo
                                                                                                   : SpellTypeConverted;
    e.kind = SpellKindAlternative;
    SpellListInsert(&ctx->spellingList, &e, SpellKindAlternative, AlternativeValue, 0, 0, 0, 0, 0, 0);
  }
  // Covered spellings are counted too, so 0 means the matcher had no result, not that nothing was
  // inserted.
  return n;
}


// Builds one entry from the first typed form in each unconsumed symbol's first group; a group
// holding 2, a, b gives 2. Input beyond ChnSpellingMax symbols is cut off.
u8 SpellListAddExplicit(ChineseContext* ctx) {
  const WordSymbInfo* b = ctx->symbolBuffer;
  const u8 first = SegStackConsumed(&ctx->segmentStack);
  ChnSpelling letters{};
  for (u32 i = first; i < b->symbolCount && letters.count < ChnSpellingMax; ++i) {
    const SymbolEntry& s = b->symbols[i];
    u16 form = 0;
    if (s.groupCount > 0) {
      const SymbolGroup& g = s.groups[0];
      for (u8 k = 0; k < g.count && k < SymbGroupChars && form == 0; ++k)
        if (IsTypedForm(g.chars[k], i == first)) form = g.chars[k];
    }
    // One symbol without a typed form cancels the whole entry, as the letters would no longer
    // match the input.
    if (form == 0) return 0;
    letters.units[letters.count++] = form;
  }
  if (letters.count == 0) return 0;
  SpellingEntry e{};
  ChnSpellingToEntry(ctx, &letters, &e);
  e.type = SpellTypeLetters;
  e.kind = SpellKindAlternative;
  SpellListInsert(&ctx->spellingList, &e, SpellKindAlternative, AlternativeValue, 0, 0, 0, 0, 0, 0);
  return 1;
}

// Cuts the list at its first alternative entry, so everything behind it goes too: primary,
// primary, alternative, alternative leaves 2. Without such an entry the list and its selection
// stay unchanged.
void SpellListDropAlternatives(SpellingList* list) {
  if (list->stale) return;
  for (u8 k = 0; k < list->count; ++k) {
    const u8* p = SpellListEntryAt(list, k);
    if (p == nullptr || p[2] != SpellKindAlternative) continue;
    // Entries lie one after another in the area, so this entry's offset is the space still in use.
    list->used = static_cast<u16>(p - list->area);
    list->count = k;
    list->selected = SpellNoneSelected;
    return;
  }
}

// Only primary entries count, so what the matcher or the typed letters added does not. Despite the
// name, stroke, Cangjie and Quick entries also qualify; a stale list or a failed read gives false.
bool SpellListHasPhoneticEntry(const SpellingList* list) {
  if (list->stale) return false;
  for (u8 k = 0; k < list->count; ++k) {
    SpellingEntry e;
    if (SpellListCopyEntry(list, &e, k) != StatusOk) return false;
    if (e.kind != SpellKindPrimary) continue;
    if (e.type == SpellTypeBopomofo || e.type == SpellTypePinyin || e.type == SpellTypeStroke ||
        e.type == SpellTypeCangjie || e.type == SpellTypeQuick)
      return true;
  }
  return false;
}

}  // namespace qwo
