// The list builder's memory across input lengths (stem records, position words,
// the word ring), the locked prefix and the typed case, split candidates and the
// diagnostic list.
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

// Marks a slot of positionWordOffset that holds no word. Each reader of the pool tests for it
// first, since offset 0 is an ordinary place in the pool.
constexpr u16 NoWord = 0xFFFF;

u8 SymbolCount(const LinguisticContext* ctx) { return ctx->info->symbolBuffer->symbolCount; }
// The index counts from 0 and is not checked here, while the positions in the stem records below
// count from 1. Position p therefore goes with symbol p - 1.
const SymbolEntry& Symbol(const LinguisticContext* ctx, int i) { return ctx->info->symbolBuffer->symbols[i]; }

// Only slot 2 selects the secondary language; 0, 1 and 3 fall back to the primary one.
u16 CaseLanguage(const LinguisticInfo* info, u8 slot) {
  return slot == 2 ? info->secondaryLanguage : info->primaryLanguage;
}

// Zeroing clears languageSlot too, so a caller that still needs the slot has to save it first or
// set it again afterwards.
void ZeroEntry(SelectionEntry* e) {
  ZeroBytes(e, sizeof(*e));
  e->wholeWord = EntryWholeFromWord;
}

// Appends "Y" or "N".
void PutYesNo(u16* text, u16* n, bool yes) { text[(*n)++] = yes ? 'Y' : 'N'; }
// Only the last two decimal digits are written, with a leading zero: 7 gives "07" and 125 gives
// "25".
void PutTwoDigits(u16* text, u16* n, u32 value) {
  text[(*n)++] = static_cast<u16>('0' + (value / 10) % 10);
  text[(*n)++] = static_cast<u16>('0' + value % 10);
}
void PutText(u16* text, u16* n, const char* s) {
  while (*s) text[(*n)++] = static_cast<u16>(*s++);
}

}  // namespace

// --- Diagnostic list ----------------------------------------------------------------

void ListAddTextEntry(LinguisticContext* ctx, const u16* text, u16 length, u16* running) {
  // Cuts the text into entries of at most EntryMaxLength units and offers each one to
  // CandidateScore. The caller's running number goes into wordIndex and rises by one per entry, so
  // the pieces keep their order across several calls.
  if (length == 0) return;
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  // No stem goes in front of these entries, and none is cut to the input.
  const u16 stemLength = build.stemEntry.wordLength;
  // Both build fields are shared with the real candidate search, so they are saved here and put
  // back at the end. An early return added between the two places would leave the next search
  // without its stem length and length limit.
  const u16 maxLength = build.maxWordLength;
  build.stemEntry.wordLength = 0;
  build.maxWordLength = EntryMaxLength;
  SelectionEntry e;
  ZeroEntry(&e);
  e.sourceCode = SourceDiagnostic;
  // Slot 3 is used when there are two languages, so the entry is not tied to just one of them.
  e.languageSlot = LingHasSecondary(info) ? 3 : 1;
  u16 k = 0;
  for (u16 i = 0; i < length; ++i) {
    e.word[k++] = text[i];
    if (k == EntryMaxLength) {
      e.wordLength = EntryMaxLength;
      e.wordIndex = (*running)++;
      // A copy is handed over because e goes on being filled with the next piece.
      SelectionEntry copy = e;
      CandidateScore(ctx, &copy, EntryMaxLength, 0);
      k = 0;
    }
  }
  // The rest of the text is padded with blanks up to 32 units: a tail of 20 becomes 32 long, while
  // a tail of 32 or more keeps its own length. Text that ends exactly on a full entry leaves k at
  // 0 and adds nothing here.
  if (k != 0) {
    while (k < 32) e.word[k++] = 0x20;
    e.wordLength = k;
    e.wordIndex = (*running)++;
    CandidateScore(ctx, &e, k, 0);
  }
  build.stemEntry.wordLength = stemLength;
  build.maxWordLength = maxLength;
}

// Fills the list with engine state in place of words: core version, database format version, the
// stored diagnostic text, then the settings as short labelled items. One running number spans all
// of them. A version that can't be read is left out and the rest still follows.
void ListAddDiagnostics(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  if ((info->ldbLanguage & 0xFF) == 0x11) return;
  u16 running = 0;
  u16 buffer[70];
  u16 count = 0;
  // The count is capped at 70, the size of the buffer, before it is used as a length.
  if (GetCoreVersion(buffer, 70, &count) == StatusOk) ListAddTextEntry(ctx, buffer, count > 70 ? 70 : count, &running);
  count = 0;
  if (LdbFormatVersion(ctx, buffer, 70, &count) == StatusOk) {
    ListAddTextEntry(ctx, buffer, count > 70 ? 70 : count, &running);
  }
  const WordSymbInfo* symbols = info->symbolBuffer;
  const u16 dl = symbols->diagnosticLength > DiagnosticCapacity ? DiagnosticCapacity : symbols->diagnosticLength;
  ListAddTextEntry(ctx, symbols->diagnosticText, dl, &running);

  const u32 f = info->featureFlags;
  u16 text[EntryMaxLength];
  u16 n = 0;
  u16 item[32];
  u16 m = 0;
  // Sends the collected items off as one text and starts the next; n has to return to 0 or the
  // same items would be sent again.
  auto flush = [&] {
    ListAddTextEntry(ctx, text, n, &running);
    n = 0;
  };
  // Moves the finished item into the text with a blank behind it. If the item and its blank no
  // longer fit, the text is flushed first, so that an item is not split between two entries.
  // Resetting m is what lets the next item start at the front of the buffer.
  auto add = [&] {
    if (n + m + 1 > EntryMaxLength) flush();
    CopyUnits16(text + n, item, m);
    n = static_cast<u16>(n + m);
    text[n++] = 0x20;
    m = 0;
  };
  PutText(item, &m, "List:");
  item[m++] = info->build.rankByNearKeys ? 'P' : 'C';
  item[m++] = '.';
  PutTwoDigits(item, &m, info->listCapacity);
  add();
  PutText(item, &m, "Bilingual:");
  PutYesNo(item, &m, LingHasSecondary(info));
  add();
  PutText(item, &m, "NWP:");
  PutYesNo(item, &m, f & FeatureNextWordPrediction);
  add();
  PutText(item, &m, "Exact:");
  PutYesNo(item, &m, f & FeatureExactWord);
  item[m++] = (f & FeatureExactWordLast) ? 'L' : 'F';
  add();
  PutText(item, &m, "AAppend:");
  PutYesNo(item, &m, f & FeatureAutoAppend);
  add();
  PutText(item, &m, "Stems:");
  PutYesNo(item, &m, f & FeatureStems);
  PutTwoDigits(item, &m, info->stemMinInput);
  add();
  PutText(item, &m, "Comps:");
  PutYesNo(item, &m, f & FeatureCompletions);
  PutTwoDigits(item, &m, info->completionMinInput);
  item[m++] = '.';
  PutTwoDigits(item, &m, info->maxCompletions);
  add();
  PutText(item, &m, "NLock:");
  PutYesNo(item, &m, symbols->flags & SymbFlagCommitAlways);
  add();
  PutText(item, &m, "PSort:");
  PutYesNo(item, &m, f & FeatureFlag80000);
  add();
  PutText(item, &m, "QUDB:");
  PutYesNo(item, &m, f & FeatureProvisionalLearning);
  add();
  PutText(item, &m, "SPC:");
  item[m++] = info->correctionMode == 0 ? 'N' : info->correctionMode == 1 ? 'E' : 'R';
  // Two characters come from searchMode: 0 gives "-U", 1 gives "2X", 2 gives "1R" and 3 gives
  // "1X". Bit 0x2 decides the digit and bit 0x1 the letter.
  item[m++] = info->searchMode == 0 ? '-' : (info->searchMode & 0x2) ? '1' : '2';
  item[m++] = info->searchMode == 0 ? 'U' : (info->searchMode & 0x1) ? 'X' : 'R';
  item[m++] = '.';
  PutTwoDigits(item, &m, info->maxCorrections);
  add();
  PutText(item, &m, "UAS:");
  PutYesNo(item, &m, f & FeatureUserPairs);
  add();
  PutText(item, &m, "LAS:");
  PutYesNo(item, &m, f & FeatureLdbPairs);
  add();
  PutText(item, &m, "OTFM:");
  PutYesNo(item, &m, ctx->charFilter != nullptr);
  add();
  PutText(item, &m, "ALS:");
  PutYesNo(item, &m, f & FeatureBilingual);
  add();
  PutText(item, &m, "DB:");
  item[m++] = (f & FeatureLdbLoaded) ? 'L' : 'l';
  item[m++] = (f & FeatureCdbRegistered) ? 'C' : 'c';
  item[m++] = (f & FeatureRudbRegistered) ? 'R' : 'r';
  item[m++] = (f & FeatureAsdbRegistered) ? 'A' : 'a';
  item[m++] = (f & FeatureWordSource) ? 'M' : 'm';
  add();
  // This item and the four after it are fixed text; no setting is read for them.
  PutText(item, &m, "DBG:?");
  add();
  PutText(item, &m, "XDBG:N");
  add();
  PutText(item, &m, "STDLIB:N");
  add();
  PutText(item, &m, "DKDB:N");
  add();
  PutText(item, &m, "DLDB:N");
  add();
  // The last items are still waiting in the text, as add flushes only when the next item doesn't
  // fit.
  if (n != 0) flush();
}

// --- Locked prefix and typed case ---------------------------------------------------------

void ListApplyLockedPrefix(LinguisticContext* ctx, SelectionEntry* e, u16 first) {
  // Overwrites the start of the word with the exact characters of the locked symbols and takes
  // over the slot of the last locked one. The word's length stays as it is: with 5 locked symbols
  // and a word of 3, three characters are replaced. Without a lock, word and slot are left alone.
  const u16 L = ctx->info->build.lockedPrefixLength;
  if (L == 0) return;
  const u16 n = e->wordLength < L ? e->wordLength : L;
  for (u16 i = 0; i < n && first + i < SymbMaxSymbols; ++i) e->word[i] = Symbol(ctx, first + i).exactChar;
  e->languageSlot = Symbol(ctx, L - 1).lockedLanguageSlot;
}

// Carries the shift state of the symbols over to the characters at the same index. It depends on
// the entry's slot for the language, so it has to run after ListApplyLockedPrefix, which may
// change that slot.
void ListApplySymbolCase(LinguisticContext* ctx, SelectionEntry* e) {
  LinguisticInfo* info = ctx->info;
  const u16 language = CaseLanguage(info, e->languageSlot);
  const u16 L = info->build.lockedPrefixLength;
  // Characters beyond the typed symbols (a completion) have no symbol to follow.
  u16 top = e->wordLength < SymbolCount(ctx) ? e->wordLength : SymbolCount(ctx);
  if (top > EntryMaxLength) top = EntryMaxLength;
  // The walk stops above the locked prefix, whose characters are already exact. With 2 locked, 5
  // symbols and a word of 7, only the characters at index 4, 3 and 2 are looked at. Shift wins
  // over forceLower, and a symbol with neither leaves the character as it is.
  for (u16 i = top; i > L; --i) {
    const SymbolEntry& s = Symbol(ctx, i - 1);
    if (s.shift != 0) {
      e->word[i - 1] = CharToUpper(e->word[i - 1], language);
    } else if (s.forceLower) {
      e->word[i - 1] = CharToLower(e->word[i - 1], language);
    }
  }
}

// --- Stem records -----------------------------------------------------------------------------

void ListRecordStem(LinguisticContext* ctx, u16 p, const SelectionEntry* e) {
  // Records a stem under the 1-based position p. The characters go into one buffer shared by all
  // positions, and each position keeps only its length, slot and the symbol count at the time of
  // recording. A new stem therefore replaces the leading characters that the other records read as
  // well. Positions out of range are ignored.
  if (p == 0 || p > SymbMaxSymbols) return;
  ListBuildState& build = ctx->info->build;
  const u16 length = e->wordLength > EntryMaxLength ? EntryMaxLength : e->wordLength;
  // A source of 0 means "no record", which is what ListFindStem tests and ListDropStemsBeyond
  // writes.
  build.stemSourcePosition[p - 1] = SymbolCount(ctx);
  build.stemWordLength[p - 1] = static_cast<u8>(length);
  CopyUnits16(build.stemWord, e->word, length);
  build.stemLanguageSlot[p - 1] = e->languageSlot;
}

// Finds the highest position with a record made at an earlier input length. With 5 symbols and
// extra 0 it looks at positions 4 down to 1 and accepts sources 1 to 4, so a stem recorded during
// the present length is passed over. With extra 1, position 5 and source 5 count too. 0 means no
// stem.
u16 ListFindStem(LinguisticContext* ctx, u8 extra) {
  const int n = SymbolCount(ctx);
  if (n == 0) return 0;
  const ListBuildState& build = ctx->info->build;
  int top = n - 1 + extra;
  if (top > SymbMaxSymbols) top = SymbMaxSymbols;
  for (int i = top; i >= 1; --i) {
    const u8 s = build.stemSourcePosition[i - 1];
    if (s != 0 && s < n + extra) return static_cast<u16>(i);
  }
  return 0;
}

u16 ListStemPosition(LinguisticContext* ctx) { return ListFindStem(ctx, 0); }

// Outside the locked prefix the recorded length counts, which may differ from the number of
// symbols. Inside it the position itself is the length, because there each symbol stands for one
// exact character. With raw set the recorded length is returned in both cases, and
// WordRingContinuation compares the two.
u16 ListStemLength(LinguisticContext* ctx, bool raw) {
  const u16 p = ListStemPosition(ctx);
  if (p == 0) return 0;
  const ListBuildState& build = ctx->info->build;
  if (!raw && p <= build.lockedPrefixLength) return p;
  return build.stemWordLength[p - 1];
}

// Rebuilds the current stem as an entry. Without a usable stem the entry stays zeroed, with length
// 0, which callers can test.
void ListLoadStem(LinguisticContext* ctx, SelectionEntry* e) {
  ZeroEntry(e);
  const u16 p = ListStemPosition(ctx);
  u16 k = ListStemLength(ctx, false);
  if (k == 0) return;
  if (k > EntryMaxLength) k = EntryMaxLength;
  const ListBuildState& build = ctx->info->build;
  CopyUnits16(e->word, build.stemWord, k);
  e->wordLength = k;
  e->sourceCode = SourceStem;
  // The slot recorded with the stem, at the position it was recorded for.
  e->languageSlot = build.stemLanguageSlot[p - 1];
  // The order matters: the locked prefix may replace the recorded slot, and the case step then
  // reads the language from that slot.
  ListApplyLockedPrefix(ctx, e, 0);
  ListApplySymbolCase(ctx, e);
}

// Drops the records made at more than limit symbols, for the indexes 0 to last inclusive. Only the
// source is cleared; length and slot stay behind but are no longer reached through ListFindStem.
void ListDropStemsBeyond(LinguisticContext* ctx, u16 limit, u16 last) {
  ListBuildState& build = ctx->info->build;
  for (u16 k = 0; k <= last && k < SymbMaxSymbols; ++k) {
    if (build.stemSourcePosition[k] > limit) build.stemSourcePosition[k] = 0;
  }
}

// Brings the records in line with the present input length, measured against builtPosition, and so
// must run before builtPosition moves on. When the input has grown from 4 to 6 symbols, the
// indexes 4 and 5 are cleared.
void ListSyncStemPositions(LinguisticContext* ctx) {
  const u16 n = SymbolCount(ctx);
  const u16 b = ctx->info->build.builtPosition;
  if (n > b) {
    ListClearPositions(ctx, b, static_cast<u16>(n - 1));
  } else if (n > 0 && b > 0) {
    // The input is shorter or unchanged. Going from 6 to 4 symbols drops each record at index 0 to
    // 5 whose source is 4 or more; the ones made at exactly 4 go too, as this length is about to
    // be built again.
    ListDropStemsBeyond(ctx, static_cast<u16>(n - 1), static_cast<u16>(b - 1));
  }
}

// --- Position words -----------------------------------------------------------------------------

void ListClipPositionWord(LinguisticContext* ctx, const SelectionEntry* e) {
  const u16 n = SymbolCount(ctx);
  ListBuildState& build = ctx->info->build;
  // Applies only to a position beyond the last built one that already has a word. The lengths are
  // then cut to those of the entry while the characters in the pool stay untouched.
  if (n == 0 || n <= build.builtPosition) return;
  if (build.positionWordOffset[n - 1] == NoWord) return;
  if (build.positionWordLength[n - 1] >= e->wordLength) {
    // With a length of 0 this position no longer offers a stem unless it lies in the locked
    // prefix.
    build.stemWordLength[n - 1] = 0;
    // The completion is held to the new word length, so that length minus completion in
    // ListPositionTypedLength can't go below zero.
    build.positionWordLength[n - 1] = static_cast<u8>(e->wordLength);
    build.positionWordCompletion[n - 1] =
        static_cast<u8>(e->completionLength > e->wordLength ? e->wordLength : e->completionLength);
  }
}

// Tells how many characters of the word at index m - 1 were typed and not completed. For m = 6, a
// word of 8 with a completion of 3 gives 5. Where no word is stored, or where the position or the
// word lies within the locked prefix, the answer is the index itself, one character per symbol.
u16 ListPositionTypedLength(LinguisticContext* ctx, u16 m) {
  if (m == 0 || m > SymbMaxSymbols) return 0;
  const ListBuildState& build = ctx->info->build;
  const u16 k = static_cast<u16>(m - 1);
  const u16 L = build.lockedPrefixLength;
  const u16 length = build.positionWordLength[k];
  if (build.positionWordOffset[k] == NoWord || k <= L || length <= L) return k;
  const u16 completion = build.positionWordCompletion[k];
  return completion > length ? 0 : static_cast<u16>(length - completion);
}

// Loads the word stored at index m - 1 and puts the locked characters and typed case on it again,
// since the pool holds it as it was stored. On false the entry has been zeroed.
bool ListLoadPositionWord(LinguisticContext* ctx, SelectionEntry* e, u16 m) {
  ZeroEntry(e);
  if (m == 0 || m > SymbMaxSymbols) return false;
  const ListBuildState& build = ctx->info->build;
  const u16 k = static_cast<u16>(m - 1);
  if (build.positionWordOffset[k] == NoWord) return false;
  const u16 L = build.lockedPrefixLength;
  const u16 length = build.positionWordLength[k];
  if (k > L && length > L) {
    e->wordLength = length;
    e->completionLength = build.positionWordCompletion[k] > length ? length : build.positionWordCompletion[k];
    CopyUnits16(e->word, build.positionWordPool + build.positionWordOffset[k], length);
    if (L != 0) ListApplyLockedPrefix(ctx, e, 0);
    ListApplySymbolCase(ctx, e);
  } else {
    // Position or word doesn't reach past the locked prefix, so the word is made from the locked
    // symbols alone: with k = 5 and 3 locked it gets 3 characters, with k = 2 it gets 2. The
    // length must be set first, because ListApplyLockedPrefix fills only up to it.
    e->wordLength = k < L ? k : L;
    ListApplyLockedPrefix(ctx, e, 0);
    ListApplySymbolCase(ctx, e);
  }
  return true;
}

// Copies the source entry cut to the typed length of position m. A source shorter than that gives
// false and leaves e untouched.
bool ListCopyTypedPart(LinguisticContext* ctx, u8 m, SelectionEntry* e, const SelectionEntry* source) {
  const u16 w = ListPositionTypedLength(ctx, m);
  if (source->wordLength < w) return false;
  *e = *source;
  if (e->wordLength > w) {
    const u16 d = static_cast<u16>(e->wordLength - w);
    // The characters cut off come out of the completion first. Cutting a word of 9 to 5 removes 4,
    // so a completion of 6 becomes 2 and one of 3 becomes 0.
    e->completionLength = d >= e->completionLength ? 0 : static_cast<u16>(e->completionLength - d);
    e->wordLength = w;
  }
  e->errorCount = 0;
  e->nearKeyCount = 0;
  return true;
}

// --- Word ring ------------------------------------------------------------------------------------

void WordRingNote(LinguisticContext* ctx, const SelectionEntry* e, u16 a) {
  // Notes the word reached at position a. The current record is extended while the new word
  // continues it, and otherwise the ring moves on to a fresh record. What changed is stored per
  // symbol count, so that WordRingRollBack can undo it when symbols are deleted.
  if (a == 0) return;
  ListBuildState& build = ctx->info->build;
  WordRingRecord* R = &build.wordRing[build.wordRingIndex % WordRingRecords];
  const u16 length = e->wordLength > EntryMaxLength ? EntryMaxLength : e->wordLength;
  // l tells what happens to the record: 0 extends it, 1 starts the next one, 2 fills the current
  // one because it is empty.
  int l = 0;
  int dl = 0;
  int dc = 0;
  int dp = 0;
  if (!R->used || R->length == 0) {
    l = 2;
  } else if (R->length > length) {
    l = 1;
  } else {
    // Only the typed part has to agree. The completion behind it may differ, as it is overwritten
    // below.
    const u16 typed = R->completion > R->length ? 0 : static_cast<u16>(R->length - R->completion);
    for (u16 i = 0; i < typed && l == 0; ++i) {
      if (R->word[i] != e->word[i]) l = 1;
    }
    if (l == 0) {
      dl = length - R->length;
      dc = e->completionLength - R->completion;
      dp = a - R->position;
      if (dl == 0 && dc == 0 && dp == 0) return;
    }
  }
  if (l == 1) {
    build.wordRingIndex = static_cast<u8>((build.wordRingIndex + 1) % WordRingRecords);
    // The oldest record is reused once the ring is full, so it is zeroed before anything is read
    // from it.
    R = &build.wordRing[build.wordRingIndex];
    ZeroBytes(R, sizeof(*R));
  }
  if (l != 0) {
    // A record filled from empty takes the full values as its delta, so undoing it brings the
    // length back to 0.
    dl = length;
    dc = e->completionLength;
    dp = a;
  }
  // The typed part already matches, so copying starts behind it; a freshly zeroed record gives 0
  // and the whole word is copied. Example: a record of length 4 at position 4 without completion
  // takes a word of 6 with completion 1 at position 5. Units 4 and 5 are copied and the deltas are
  // 2, 1 and 1.
  const u16 k = R->completion > R->length ? 0 : static_cast<u16>(R->length - R->completion);
  for (u16 i = k; i < length; ++i) R->word[i] = e->word[i];
  R->used = 1;
  R->length = length;
  R->completion = e->completionLength > length ? length : e->completionLength;
  R->position = a;
  const u16 n = SymbolCount(ctx);
  if (n == 0 || n > SymbMaxSymbols) return;
  WordRingDelta& d = build.wordRingDelta[n - 1];
  // Set only when the ring advanced. Filling an empty record in place must not move the index back
  // on undo.
  d.newRecord = l == 1 ? 1 : 0;
  d.lengthDelta = static_cast<i8>(dl);
  d.completionDelta = static_cast<i8>(dc);
  d.positionDelta = static_cast<u8>(dp);
}

void WordRingRollBack(LinguisticContext* ctx) {
  ListBuildState& build = ctx->info->build;
  const u16 b = build.builtPosition;
  const u16 n = SymbolCount(ctx);
  // With nothing built, or a reset pending, there are no deltas to undo and all positions are
  // started afresh.
  if (b == 0 || build.stemResetPending) {
    ListResetPositions(ctx);
    return;
  }
  if (b <= n) return;
  // Deltas are undone from the newest to the oldest, from builtPosition down to just above the
  // present symbol count: going from 6 to 4 undoes 6, then 5. This must happen before
  // builtPosition is updated. The order matters because a delta applies to the record that was
  // current when it was noted.
  for (u16 i = b; i > n; --i) {
    const WordRingDelta& d = build.wordRingDelta[i - 1];
    WordRingRecord& R = build.wordRing[build.wordRingIndex % WordRingRecords];
    if (d.newRecord) {
      R.used = 0;
      // Releases the record and makes the one before it current again; below index 0 the ring
      // wraps to its last record.
      build.wordRingIndex = static_cast<u8>(build.wordRingIndex == 0 ? WordRingRecords - 1 : build.wordRingIndex - 1);
    } else if (R.used) {
      // Undo in the record's own widths; a length that would go below 0 empties it.
      const int length = R.length - d.lengthDelta;
      const int completion = R.completion - d.completionDelta;
      R.length = static_cast<u16>(length < 0 ? 0 : length > EntryMaxLength ? EntryMaxLength : length);
      R.completion = static_cast<u16>(completion < 0 ? 0 : completion > R.length ? R.length : completion);
      R.position = static_cast<u16>(R.position - d.positionDelta);
      if (R.length == 0) R.used = 0;
    }
  }
}

// Gets the characters that the remembered word has beyond the stem and up to position a + m. With
// the stem at position 4 and of length 5, a = 4 and m = 3, a record at position 7 with 9 typed
// characters yields units 5 to 8. On false, out is zeroed, its slot included, so the caller has to
// restore the slot.
bool WordRingContinuation(LinguisticContext* ctx, SelectionEntry* out, u16 a, u16 m, bool allowIncomplete) {
  const ListBuildState& build = ctx->info->build;
  const WordRingRecord& R = build.wordRing[build.wordRingIndex % WordRingRecords];
  const u16 p = ListStemPosition(ctx);
  const u16 s = ListStemLength(ctx, false);
  ZeroEntry(out);
  if (!R.used || (!allowIncomplete && R.completion != 0)) return false;
  // A stem whose recorded length differs from its length in the locked prefix can't serve as an
  // offset into the ring word.
  if (ListStemLength(ctx, true) != s || a < p) return false;
  const u16 d = static_cast<u16>(a - p);
  // The record must end exactly where the wanted part ends; a word noted at another position would
  // give the wrong characters.
  if (p + d + m != R.position) return false;
  if (R.length <= R.completion + s + d) return false;
  const u16 from = static_cast<u16>(s + d);
  const u16 to = static_cast<u16>(R.length - R.completion);
  if (to > EntryMaxLength) return false;
  CopyUnits16(out->word, R.word + from, to - from);
  out->wordLength = static_cast<u16>(to - from);
  out->keyProbability = 1;
  out->frequency = 1;
  out->sourceCode = SourceStem;
  return true;
}

// --- Stem matching and split candidates --------------------------------------------------------

void ListMatchStemKeys(LinguisticContext* ctx, SelectionEntry* e, u16 first, u16 count) {
  LinguisticInfo* info = ctx->info;
  // A failed match gets 50 for both counts, so it doesn't pass for a match without errors. When
  // correction is off, errorCount is set to 0 whatever the match gave, while nearKeyCount stays.
  if (CandidateMatchKeys(ctx, e, first, count, static_cast<u8>(info->correctionMode & 0xFF)) != StatusOk) {
    e->errorCount = 50;
    e->nearKeyCount = 50;
  }
  if (info->build.correctionActive == 0) e->errorCount = 0;
}

bool ListAddSplitCandidates(LinguisticContext* ctx, u16 a, u16 b, u32 kind, SelectionEntry* stem,
                            const SelectionEntry* prevWord, int type, u16 splitChar, u8 option) {
  // Divides the input into a symbols before, a middle part and a rest, builds a stem from the
  // first two and searches for words that fit the rest. The result says whether anything was
  // offered. It changes stemMode, maxWordLength and stemEntry in the shared build state and does
  // not restore them.
  LinguisticInfo* info = ctx->info;
  ListBuildState& build = info->build;
  const int n = SymbolCount(ctx);
  if (n == 0) return false;
  const u8 slot = stem->languageSlot;
  ZeroEntry(stem);
  stem->languageSlot = slot;

  int m = 0;
  int r = 0;
  int restStart = 0;
  int t = 0;
  int pass = 1;
  // m is the middle part, r the rest and t the number of symbols the stem covers. For 9 symbols
  // with a = 3 and b = 3, type 0 gives m 3 and r 3 from symbol 6. Type 1 gives m 2 and r 4 from
  // symbol 5, handing the last middle symbol to the rest. Type 2 gives m 2 and r 3 from symbol 6,
  // with splitChar in place of symbol 5. Other types divide like type 0 but use pass 2.
  switch (type) {
    case 0: m = b; r = n - a - b; restStart = a + b; t = a + b; break;
    case 1: m = b - 1; r = n - a - b + 1; restStart = a + b - 1; t = a + b - 1; break;
    case 2: m = b - 1; r = n - a - b; restStart = a + b; t = a + b; break;
    default: m = b; r = n - a - b; restStart = a + b; t = a + b; pass = 2; break;
  }
  if (r < 0 || m < 0) return false;

  bool exactStem = false;
  if (m > 0) {
    if (kind == SplitLocked) {
      const int length = a + m > EntryMaxLength ? EntryMaxLength : a + m;
      // The locked characters cover the part before as well as the middle, so exactStem keeps the
      // previous word from being put in front a second time.
      for (int i = 0; i < length; ++i) stem->word[i] = Symbol(ctx, i).exactChar;
      stem->wordLength = static_cast<u16>(length);
      stem->completionLength = 0;
      exactStem = true;
    } else if (!WordRingContinuation(ctx, stem, a, static_cast<u16>(m), type == 1 || type == 2)) {
      // Types 1 and 2 can do without the ring and take the middle from the previous word; for the
      // others a missing continuation ends the attempt.
      if (type != 1 && type != 2) return false;
      ZeroEntry(stem);
      stem->languageSlot = slot;
      if (m == 1 && Symbol(ctx, a).symbolClass == SymbClassAllExact) {
        stem->word[0] = LingDefaultChar(ctx, static_cast<u8>(info->ldbLanguage & 0xFF));
        stem->wordLength = 1;
      } else {
        const u16 h = ListStemLength(ctx, false);
        // The previous word must have m characters behind its first h, or there is nothing to
        // copy.
        if (h + m > prevWord->wordLength || m > EntryMaxLength) return false;
        CopyUnits16(stem->word, prevWord->word + h, m);
        stem->wordLength = static_cast<u16>(m);
      }
      stem->completionLength = 0;
    }
    // WordRingContinuation zeroed the entry, so the saved slot is set once more.
    stem->languageSlot = slot;
  }

  const u16 h = ListStemLength(ctx, false);
  if (r > 0) {
    if (type == 2) {
      if (stem->wordLength >= EntryMaxLength) return false;
      stem->word[stem->wordLength++] = splitChar;
    }
    if (a > 0 && !exactStem) {
      // The previous word's first h characters go in front of the middle part.
      if (CandidatePrependStem(stem, prevWord, h) == 0) return false;
    }
    // Stems and completions are allowed by the length of the rest alone, not of the whole input.
    // With a rest of 3 and completionMinInput 4, words are held to 3 characters.
    build.stemMode = (info->featureFlags & FeatureStems) && r >= info->stemMinInput ? 1 : 0;
    build.maxWordLength =
        (info->featureFlags & FeatureCompletions) && r >= info->completionMinInput ? EntryMaxLength : static_cast<u16>(r);
    ListApplyLockedPrefix(ctx, stem, 0);
    ListMatchStemKeys(ctx, stem, 0, static_cast<u16>(t));
    // The copy is taken after the locked prefix and the key match, so that the stem in the build
    // state carries the final characters and error counts.
    build.stemEntry = *stem;
    u8 offered = 0;
    bool added = false;
    ListAddSupplementaryCandidates(ctx, static_cast<u16>(restStart), static_cast<u16>(r), &offered, pass,
                                   SupplementaryWords, option);
    added = added || offered != 0;
    auto ldb = [&](u16 language, u8 avoidSlot) {
      if (language == 0 || (language & 0xFF) == 0) return;
      // A stem in one language is not continued with words of the other: slot 2 keeps the primary
      // language out and slot 1 the secondary. Slots 0 and 3 let both through, and so does a split
      // without any symbols in front.
      if (restStart != 0 && stem->languageSlot == avoidSlot) return;
      const u8 mode = (info->featureFlags & FeatureCorrectionOption) == 0 && info->ldbLanguage != language ? 0 : option;
      u8 got = 0;
      ListAddLdbCandidates(ctx, language, static_cast<u16>(restStart), static_cast<u16>(r), &got, pass, mode);
      added = added || got != 0;
    };
    ldb(info->primaryLanguage, 2);
    if (LingHasSecondary(info)) ldb(info->secondaryLanguage, 1);
    ListAddSupplementaryCandidates(ctx, static_cast<u16>(restStart), static_cast<u16>(r), &offered, pass,
                                   SupplementaryPairs, option);
    added = added || offered != 0;
    return added;
  }

  // No symbols are left for a second word. Types 0 and 1 have nothing to offer then; the others
  // make a candidate of the stem itself.
  if (type == 0 || type == 1) return false;
  bool prefixed = true;
  if (a > 0 && !exactStem) prefixed = CandidatePrependStem(stem, prevWord, h) != 0;
  SelectionEntry empty;
  ZeroBytes(&empty, sizeof(empty));
  // The inserted word is empty, as all the characters are in stemEntry.
  empty.wholeWord = 1;
  empty.sourceCode = SourceLdbWord;
  if (type == 2) {
    if (!prefixed || stem->wordLength >= EntryMaxLength) return false;
    stem->word[stem->wordLength++] = splitChar;
  }
  ListMatchStemKeys(ctx, stem, 0, static_cast<u16>(t));
  build.stemMode = 1;
  build.maxWordLength = EntryMaxLength;
  build.stemEntry = *stem;
  ListInsertCandidate(ctx, &empty, type == 2 ? 1 : 2, 0);
  return true;
}

}  // namespace qwo
