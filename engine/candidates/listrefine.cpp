// The finished list tidied before the host reads it: plain words ahead of pairs,
// host words and corrections near the top, substitutions that only name another
// entry, partial duplicates, the lower-case companion of a capitalised default,
// the completion modes that move the typed word, and prefix groups.
#include "candidates/listbuild.h"
#include "core/charprops.h"
#include "core/memory.h"

namespace qwo {
namespace {

// The index is a position in the list, not a storage slot: listOrder maps one to the other, so a
// given position can name a different entry after any move or removal.
SelectionEntry* E(LinguisticInfo* info, int i) { return ListEntryAt(info, i); }
u8 Source6(const SelectionEntry* e) { return e->sourceCode & SourceCodeMask; }
// A source code of 0 counts as not ordinary, as does the whole range from SourceDiagnostic to
// SourceAlternative.
bool Ordinary(const SelectionEntry* e) {
  const u8 s = Source6(e);
  return s != 0 && !(s >= SourceDiagnostic && s <= SourceAlternative);
}
bool WeakSource(const SelectionEntry* e) {
  const u8 s = SourceCodeBase(e->sourceCode);
  return s == SourceLdbLowered || s == SourceHostWord || s == SourceLdbPair;
}
bool SameUnits(const u16* a, const u16* b, u16 n) {
  for (u16 i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
// Works in one direction only: q's whole word must equal w's substitution. The EntryMaxLength test
// keeps the comparison within the stored units. Callers skip an empty substitution first, since it
// would match an empty word.
bool WordIsSubstitutionOf(const SelectionEntry* q, const SelectionEntry* w) {
  return q->wordLength == w->substitutionLength && w->substitutionLength <= EntryMaxLength &&
         SameUnits(q->word, w->substitution, w->substitutionLength);
}
// Moves the entry at position k up to position j (j < k).
void MoveUp(LinguisticContext* ctx, int k, int j) {
  // A k at or above j in the list does nothing, so callers may pass an entry that is already in
  // place.
  if (k > j) ListRaiseEntry(ctx, static_cast<u8>(j), static_cast<u8>(k - 1));
}
// The new source code is what PartialWords later collects, and rank class 1 makes both
// substitution passes skip the entry from here on.
void Demote(SelectionEntry* w) {
  w->sourceCode = SourcePartial;
  w->rankClass = 1;
}

// Works on one run: from the first ordinary entry without SourceKept through the following
// ordinary entries with the same wholeWord value. Only the first two places of that run are
// improved, and nothing is moved across its ends.
void NearTopOrder(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  const int count = info->build.listCount;
  int i = 0;
  while (i < count && !(Ordinary(E(info, i)) && (E(info, i)->sourceCode & SourceKept) == 0)) ++i;
  if (i >= count) return;
  int e = i;
  while (e + 1 < count && Ordinary(E(info, e + 1)) && E(info, e + 1)->wholeWord == E(info, i)->wholeWord) ++e;
  if (e <= i) return;
  for (int j = i; j <= i + 1 && j <= e; ++j) {
    const SelectionEntry* ej = E(info, j);
    // A pair of rank class 6 or more may hold a top place, but the search below still uses plain
    // WeakSource, so such a pair is never the one raised.
    const bool weak = WeakSource(ej) && !(SourceCodeBase(ej->sourceCode) == SourceLdbPair && ej->rankClass >= 6);
    if (!weak) continue;
    for (int k = j + 1; k <= e; ++k) {
      const SelectionEntry* ek = E(info, k);
      // The replacement may not have more near keys than the entry it passes: a weak entry with 1
      // keeps its place against a stronger one with 2. The displaced entry drops one place and, if
      // that is i + 1, is tested again in the next round.
      if (!WeakSource(ek) && ek->nearKeyCount <= ej->nearKeyCount) {
        MoveUp(ctx, k, j);
        break;
      }
    }
  }
  // Runs after the weak-source pass and refuses weak replacements, so it does not undo that work.
  // The count must be strictly lower here, so a correction keeps its place on a tie.
  for (int j = i; j <= i + 1 && j <= e; ++j) {
    const SelectionEntry* ej = E(info, j);
    if (!ej->isCorrection) continue;
    for (int k = j + 1; k <= e; ++k) {
      const SelectionEntry* ek = E(info, k);
      if (!ek->isCorrection && ek->nearKeyCount < ej->nearKeyCount && !WeakSource(ek)) {
        MoveUp(ctx, k, j);
        break;
      }
    }
  }
}

// Looks for a w whose substitution is already listed as the word of another entry q. The q entry
// is brought up to w's place, and w then loses either its substitution or, by demotion, its
// standing as a full entry.
void SubstitutionTwins(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  int guard = 0;  // each re-examination follows a move of a later entry; bounded all the same
  for (int x = 0; x < info->build.listCount && guard < 4 * ListMaxCapacity; ++x, ++guard) {
    SelectionEntry* w = E(info, x);
    if (w->substitutionLength == 0 || w->rankClass <= 1) continue;
    int y = -1;
    for (int p = 0; p < info->build.listCount; ++p) {
      const SelectionEntry* q = E(info, p);
      if (p != x && q->rankClass >= 4 && WordIsSubstitutionOf(q, w)) {
        y = p;
        break;
      }
    }
    // Rank class 3 is the mark left by ListMarkSubstitutionTwins. If the twin can no longer be
    // found, a marked entry is demoted; other entries keep their substitution.
    if (y < 0) {
      if (w->rankClass == 3) Demote(w);
      continue;
    }
    const u8 wSource = Source6(w);
    bool again = false;
    // A kept or source-less first entry stays at the top. The default passes to position 1 and the
    // twin is brought there, unless it already stands there.
    if (x == 0 && info->listDefaultIndex == 0 && ((w->sourceCode & SourceKept) || wSource == 0)) {
      info->listDefaultIndex = 1;
      if (y > 1) MoveUp(ctx, y, 1);
    } else {
      if (y > x) {
        // Read before the move, because afterwards position y holds a different entry.
        const bool qHasSubstitution = E(info, y)->substitutionLength != 0;
        MoveUp(ctx, y, x);
        // The raised twin now occupies x, which pushed w down by one.
        w = E(info, x + 1);
        again = qHasSubstitution;
      }
    }
    if (w->rankClass <= 4) Demote(w);
    w->substitutionLength = 0;
    // The twin now at x has a substitution of its own and has not been examined there, so the loop
    // increment is cancelled. Otherwise the next step reaches w, which is skipped because its
    // substitution is gone.
    if (again) --x;
  }
}

// When two entries offer the same substitution, one keeps it. With equal ones at 0 and 1, both of
// rank class 5, the pass at 0 clears entry 1, which is then skipped in its own turn. A cleared
// entry of rank class 4 is also demoted.
void EqualSubstitutions(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  for (int x = 0; x < info->build.listCount; ++x) {
    const SelectionEntry* w = E(info, x);
    if (w->substitutionLength == 0 || w->rankClass <= 1 || w->sourceCode == SourcePartial) continue;
    for (int p = 0; p < info->build.listCount; ++p) {
      SelectionEntry* q = E(info, p);
      if (p == x || q->rankClass < 4 || q->substitutionLength != w->substitutionLength ||
          !SameUnits(q->substitution, w->substitution, w->substitutionLength)) {
        continue;
      }
      q->substitutionLength = 0;
      if (q->rankClass <= 4) Demote(q);
      break;
    }
  }
}

// Cuts partial entries back to their uncompleted part, then removes the ones that are weak or
// repeat another word. Positions f to l enclose all the partial entries, and m counts those not
// yet removed.
void PartialWords(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  int f = -1;
  int l = -1;
  for (int p = 0; p < info->build.listCount; ++p) {
    if (E(info, p)->sourceCode == SourcePartial) {
      if (f < 0) f = p;
      l = p;
    }
  }
  if (f < 0) return;
  int m = 0;
  // Stays true only if the list holds nothing but partial entries that are corrections or of rank
  // class 1 or less. In that case they are not dropped for weakness, only as duplicates, so the
  // list is not emptied.
  bool allWeak = true;
  for (int p = 0; p < info->build.listCount; ++p) {
    SelectionEntry* q = E(info, p);
    if (q->sourceCode != SourcePartial) {
      allWeak = false;
      continue;
    }
    if (!(q->isCorrection || q->rankClass <= 1)) allWeak = false;
    if (p < f || p > l) continue;
    // A word of 7 units with 3 completed becomes 4. A completion longer than the word gives 0
    // instead of wrapping the unsigned length.
    q->wordLength = q->completionLength > q->wordLength ? 0 : static_cast<u16>(q->wordLength - q->completionLength);
    q->completionLength = 0;
    q->substitutionLength = 0;
    ++m;
  }
  for (int x = 0; x < info->build.listCount && m > 0; ++x) {
    for (int y = f; y <= l && m > 0; ++y) {
      const SelectionEntry* q = E(info, y);
      if (q->sourceCode != SourcePartial) continue;
      bool remove = false;
      if (!allWeak && (q->isCorrection || q->rankClass < 2)) {
        remove = true;
      } else if (y != x) {
        const SelectionEntry* ex = E(info, x);
        remove = ex->wordLength == q->wordLength && SameUnits(ex->word, q->word, q->wordLength);
      }
      if (!remove) continue;
      ListRemoveEntry(ctx, static_cast<u8>(y));
      --m;
      // Removal closes the gap, so the last partial moves up one. An x beyond the gap steps back
      // to stay on the same entry, and y steps back so that the entry that slid into its place is
      // tested too.
      --l;
      if (x > y) --x;
      --y;
    }
  }
}

// Applies when the first symbol was typed without shift but the default starts with a capital. The
// lower-case form is placed directly after the default, either by raising an entry that already
// has it or by building one from the default.
void LowerCaseCompanion(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  const WordSymbInfo* buffer = info->symbolBuffer;
  if ((info->featureFlags & FeatureFlag4000) == 0 || build.lockedPrefixLength != 0) return;
  if (buffer->symbolCount == 0 || buffer->symbols[0].shift != 0) return;
  if (info->listDefaultIndex >= build.listCount) return;
  const SelectionEntry* D = E(info, info->listDefaultIndex);
  if (D->wordLength == 0 || !CharIsUpper(D->word[0]) || Source6(D) == SourceDiagnostic) return;
  const u16 language = D->languageSlot == 2 ? info->secondaryLanguage : info->primaryLanguage;
  u16 lowered[EntryMaxLength];
  const u16 length = D->wordLength > EntryMaxLength ? EntryMaxLength : D->wordLength;
  for (u16 i = 0; i < length; ++i) lowered[i] = CharToLower(D->word[i], language);
  for (int p = 0; p < build.listCount; ++p) {
    const SelectionEntry* q = E(info, p);
    if (q->wordLength == length && SameUnits(q->word, lowered, length)) {
      // A match before the default or right after it is left where it is.
      if (p > info->listDefaultIndex + 1 && info->listDefaultIndex + 2 < build.listCount) {
        MoveUp(ctx, p, info->listDefaultIndex + 1);
      }
      return;
    }
  }
  // Taken by value before any removal or move, so the companion is built from the default as it
  // was at this point.
  const SelectionEntry copy = *D;
  if (build.listCount >= info->listCapacity) {
    // Room comes only from an entry after the default that the builder did not
    // add itself; without one the companion is left out.
    int victim = -1;
    for (int p = build.listCount - 1; p > info->listDefaultIndex; --p) {
      const u8 s = Source6(E(info, p));
      if (!(s >= SourceDiagnostic && s <= SourceAlternative)) {
        victim = p;
        break;
      }
    }
    if (victim < 0) return;
    ListRemoveEntry(ctx, static_cast<u8>(victim));
  }
  const int count = build.listCount;
  int slot = -1;
  // Finds the lowest storage slot that no listed position uses. With listOrder 2, 0, 3 the result
  // is 1.
  for (int s = 0; s < info->listCapacity && slot < 0; ++s) {
    bool used = false;
    for (int p = 0; p < count && !used; ++p) used = info->listOrder[p] == s;
    if (!used) slot = s;
  }
  if (slot < 0 || count >= info->listCapacity) return;
  info->listOrder[count] = static_cast<u8>(slot);
  build.listCount = static_cast<u8>(count + 1);
  // The new entry was appended at position count. With the default at 0 of four entries it goes
  // from 4 to 1; with the default at 3 it already stands right after it and no move is needed.
  if (info->listDefaultIndex + 2 < build.listCount) MoveUp(ctx, count, info->listDefaultIndex + 1);
  SelectionEntry* target = E(info, info->listDefaultIndex + 1);
  *target = copy;
  const u16 targetLanguage = target->languageSlot == 2 ? info->secondaryLanguage : info->primaryLanguage;
  // All other fields stay as copied from the default; only the word and its substitution change
  // case.
  for (u16 i = 0; i < length; ++i) target->word[i] = CharToLower(target->word[i], targetLanguage);
  const u16 sl = target->substitutionLength > EntryMaxLength ? EntryMaxLength : target->substitutionLength;
  for (u16 i = 0; i < sl; ++i) target->substitution[i] = CharToLower(target->substitution[i], targetLanguage);
}

}  // namespace

// Clears the entry and closes the gap in listOrder; the other entries stay in their slots. The
// fields must be cleared first, while position i still leads to this entry. A position past the
// end is ignored.
void ListRemoveEntry(LinguisticContext* ctx, u8 i) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  if (i >= build.listCount) return;
  SelectionEntry* e = E(info, i);
  e->sourceCode = 0;
  e->word[0] = 0;
  e->wordLength = 0;
  e->completionLength = 0;
  e->substitutionLength = 0;
  for (int p = i; p + 1 < build.listCount; ++p) info->listOrder[p] = info->listOrder[p + 1];
  --build.listCount;
  // The default and the typed word keep pointing at the same entries.
  if (info->listDefaultIndex != NoListPosition && i < info->listDefaultIndex) --info->listDefaultIndex;
  // Removing the typed word itself leaves no typed position. Removing the default, by contrast,
  // leaves its index unchanged, so it then names the following entry, or one past the end until
  // ListRefineOrder clamps it.
  if (info->listTypedIndex != NoListPosition) {
    if (i < info->listTypedIndex) {
      --info->listTypedIndex;
    } else if (i == info->listTypedIndex) {
      info->listTypedIndex = NoListPosition;
    }
  }
  // A sole remaining entry becomes the default even if there was none before.
  if (build.listCount == 1) info->listDefaultIndex = 0;
}

// The two positions count differently: a starts at 1, last at 0. With order 5, 2, 7, 4, a = 1 and
// last = 3, the result is 2, 7, 4, 5. The default and typed indexes are not touched, so the caller
// must adjust them.
void ListMoveEntryToEnd(LinguisticContext* ctx, u8 a, u8 last) {
  LinguisticInfo* info = ctx->info;
  if (a == 0 || a > last || last >= ListMaxCapacity) return;
  const u8 slot = info->listOrder[a - 1];
  for (int p = a - 1; p < last; ++p) info->listOrder[p] = info->listOrder[p + 1];
  info->listOrder[last] = slot;
}

void ListMarkSubstitutionTwins(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  for (int i = 0; i < info->build.listCount; ++i) {
    SelectionEntry* w = E(info, i);
    if (w->substitutionLength == 0) continue;
    for (int j = 0; j < info->build.listCount; ++j) {
      const SelectionEntry* q = E(info, j);
      if (j != i && q->rankClass >= 4 && WordIsSubstitutionOf(q, w)) {
        // Lower classes are lifted to 3 as well. An entry marked here falls below the 4 required
        // of a twin, so it cannot serve as one for entries examined later.
        if (w->rankClass <= 4) w->rankClass = 3;
        break;
      }
    }
  }
}

// Splits the list into runs and, within each run, gathers entries that agree on the first n units
// behind a head that carries the group size. Members get size 0. Groups follow the order in which
// their heads first appear.
void ListGroupByPrefix(LinguisticContext* ctx, WordSymbInfo* buffer) {
  LinguisticInfo* info = ctx->info;
  const int count = info->build.listCount;
  const u16 n = buffer->symbolCount;
  auto breaks = [&](const SelectionEntry* e) {
    const u8 s = e->sourceCode;
    return e->wholeWord != 0 || s == SourceContextRing || s == SourceUserStore;
  };
  // Case is ignored, and units past the end of a word count as 0, so a word shorter than the typed
  // length does not match a longer one that merely begins with it. With n = 0 everything matches
  // and a run becomes one group.
  auto samePrefix = [&](const SelectionEntry* a, const SelectionEntry* b) {
    for (u16 i = 0; i < n && i < EntryMaxLength; ++i) {
      const u16 ca = i < a->wordLength ? a->word[i] : 0;
      const u16 cb = i < b->wordLength ? b->word[i] : 0;
      if (CharToLower(ca, info->primaryLanguage) != CharToLower(cb, info->primaryLanguage)) return false;
    }
    return true;
  };
  int j = 0;
  while (j < count) {
    SelectionEntry* p = E(info, j);
    p->groupHead = 1;
    p->groupSize = 1;
    ++j;
    if (breaks(p)) continue;
    int runEnd = j;  // one past the run
    while (runEnd < count) {
      const SelectionEntry* q = E(info, runEnd);
      if (breaks(q) || (info->build.rankByNearKeys != 0 && q->nearKeyCount != p->nearKeyCount)) break;
      ++runEnd;
    }
    // A run of one is already a complete group; the outer loop goes on with the entry that ended
    // it.
    if (runEnd - j + 1 < 2) continue;
    int m = j;
    SelectionEntry* h = p;
    while (true) {
      // Positions before m are settled, so moves never shift the head. For two typed symbols, cat,
      // cot, car, cop becomes cat, car, cot, cop: car is raised to position 1, then cot heads the
      // rest, and both groups have size 2.
      for (int t = m; t < runEnd; ++t) {
        SelectionEntry* q = E(info, t);
        if (!samePrefix(q, h)) continue;
        q->groupHead = 0;
        q->groupSize = 0;
        ++h->groupSize;
        MoveUp(ctx, t, m);
        ++m;
      }
      if (m >= runEnd) break;
      h = E(info, m);
      h->groupHead = 1;
      h->groupSize = 1;
      ++m;
    }
    j = runEnd;
  }
}

// The order of passes matters: the substitution passes demote entries that PartialWords then trims
// or removes, and grouping comes last because later moves would pull members away from their
// heads. With no typed symbols only the grouping can run.
void ListRefineOrder(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  if (info->symbolBuffer->symbolCount != 0) {
    NearTopOrder(ctx);
    SubstitutionTwins(ctx);
    EqualSubstitutions(ctx);
    PartialWords(ctx);
    if (build.buildShrunk) {
      for (int p = 0; p < build.listCount; ++p) E(info, p)->substitutionLength = 0;
    }
    // The removals above must not leave the default or typed position past the list.
    if (build.listCount == 0) {
      info->listDefaultIndex = NoListPosition;
    } else if (info->listDefaultIndex != NoListPosition && info->listDefaultIndex >= build.listCount) {
      info->listDefaultIndex = static_cast<u8>(build.listCount - 1);
    }
    if (info->listTypedIndex != NoListPosition && info->listTypedIndex >= build.listCount) {
      info->listTypedIndex = NoListPosition;
    }
    LowerCaseCompanion(ctx);
    const u32 f = info->featureFlags;
    if ((f & FeatureExactWord) && (f & FeatureExactWordLast) && info->listDefaultIndex != 0 &&
        info->listDefaultIndex != NoListPosition && build.listCount > 1) {
      // The first entry goes to the end and the others move up, so the default index drops by one
      // to stay on its entry. With four entries and the default at 1, the default becomes 0 and
      // the typed index 3.
      ListMoveEntryToEnd(ctx, 1, static_cast<u8>(build.listCount - 1));
      --info->listDefaultIndex;
      info->listTypedIndex = static_cast<u8>(build.listCount - 1);
    } else if ((f & FeatureExactWord) && (f & FeatureExactWordMode3) && info->listDefaultIndex != 0 &&
               info->listTypedIndex != NoListPosition) {
      // Here nothing moves; the default is simply pointed at the typed word.
      info->listDefaultIndex = info->listTypedIndex;
    }
  }
  if (info->featureFlags & FeatureFlag80000) ListGroupByPrefix(ctx, info->symbolBuffer);
}

}  // namespace qwo
