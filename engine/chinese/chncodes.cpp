/*
 * Gathers the characters whose Cangjie or Quick code fits the typed letters, lists them as
 * candidates and pushes the chosen one as a segment. An analysis takes the letters from the symbol
 * buffer, narrows the sorted code records by first letter, fills the stroke set in the spelling
 * list with exact codes ahead of the others, and inserts one spelling for the typed letters.
 * BuildCodeCandidates needs that spelling and the set, which StrokeSetPrepare sorts and scores
 * first. Set entries are stroke-table indexes, not characters, and are mapped when a candidate is
 * chosen. The table also serves the opposite way, from a character to its codes.
 */
#include "chinese/chncodes.h"

#include "chinese/chinese.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnsegments.h"
#include "chinese/chnstroke.h"

namespace qwo {
namespace {

constexpr u8 Slot = 1;
// Five letter bytes and a two-byte row make 7 bytes, so 14 nibbles.
constexpr u32 RecordNibbles = 14;
constexpr u8 ScriptExplicitLetters = 2;
// Marks a score as the user's. StrokeSetNoScore has this bit too, so that value must be ruled out
// first.
constexpr u16 UserScore = 0x8000;

bool HasCodeTable(const ChineseContext* ctx) { return ctx->tablePos[ChnTableCodes] != 0; }
bool InCodeMode(const ChineseContext* ctx) {
  return ctx->inputMode == ChnModeCangjie || ctx->inputMode == ChnModeQuick;
}

// The character of a stroke-table index: through code list B, then the character table.
u16 CharOfRow(ChineseContext* ctx, u16 row) {
  u16 i = row;
  ChnReadPhraseList(ctx, &i, row, 1, 1);
  return ChnCharOfIndex(ctx, i);
}

// The character of character-index position p.
bool CharAtPosition(ChineseContext* ctx, u32 p, u16* c) {
  // The character index holds record numbers of four nibbles ordered by character, which is what
  // lets CodeTableFind halve its range.
  const CodeTableState& t = ctx->codeTable;
  if (p >= t.recordCount) return false;
  ChnDbSeek(&ctx->dbReader, t.indexPos + 4 * p, Slot);
  const u16 r = ChnDbReadU16(&ctx->dbReader);
  CodeRecord rec;
  if (ChnDbReadFailed(&ctx->dbReader, Slot) || CodeTableRecord(ctx, r, &rec) != StatusOk) return false;
  *c = CharOfRow(ctx, rec.row);
  return true;
}

struct Letters {
  u8 l[CodeLettersMax];
  u8 count;
};

EngineStatus CodeInputLetters(ChineseContext* ctx, Letters* out) {
  const WordSymbInfo* b = ctx->symbolBuffer;
  const u32 n = b->symbolCount;
  if (n > CodeLettersMax || n == 0) return StatusNoMatch;
  if (InputScript(b) != ScriptExplicitLetters) return StatusNoMatch;
  // Unused letters are zero, as in the records of shorter codes, so an exact match can compare
  // five letters whatever the typed length.
  for (u8 i = 0; i < CodeLettersMax; ++i) out->l[i] = 0;
  for (u32 i = 0; i < n; ++i) {
    const SymbolEntry& s = b->symbols[i];
    u8 letter = 0;
    if (s.groupCount > 0) {
      const SymbolGroup& g = s.groups[0];
      for (u8 k = 0; k < g.count && k < SymbGroupChars && letter == 0; ++k)
        if (g.altChars[k] >= 'A' && g.altChars[k] <= 'Z') letter = static_cast<u8>(g.altChars[k]);
    }
    // One key without a capital among its alternatives refuses the whole input, since leaving it
    // out would make a different code.
    if (letter == 0) return StatusNoMatch;
    out->l[i] = letter;
  }
  out->count = static_cast<u8>(n);
  return StatusOk;
}

// The records whose code begins with the letter: [*first, *first + *count).
void LetterRange(ChineseContext* ctx, u8 letter, u32* first, u32* count) {
  const CodeTableState& t = ctx->codeTable;
  *first = *count = 0;
  if (letter < 'A' || letter > 'Z') return;
  const u32 k = static_cast<u32>(letter - 'A');
  // 'C' covers firstLetter[2] up to firstLetter[3]. Both are capped at recordCount, so a bad bound
  // cannot lead past the records.
  u32 a = t.firstLetter[k], e = t.firstLetter[k + 1];
  if (a > t.recordCount) a = t.recordCount;
  if (e > t.recordCount) e = t.recordCount;
  if (e <= a) return;
  *first = a;
  *count = e - a;
}

// The first record of [lo, hi) whose first n letters compare above the typed ones
// (orEqual: not below them); the table is sorted by its letters. False when a record
// cannot be read.
bool CodeBound(ChineseContext* ctx, u32 lo, u32 hi, const Letters& typed, u32 n, bool orEqual, u32* at) {
  // The value of n decides the kind of bound: five letters separate equal codes from the rest,
  // while the typed count also passes over longer codes that begin with them.
  CodeRecord rec;
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (CodeTableRecord(ctx, mid, &rec) != StatusOk) return false;
    const int c = ByteCompare(rec.letters, typed.l, n);
    if (c > 0 || (orEqual && c == 0)) hi = mid;
    else lo = mid + 1;
  }
  *at = lo;
  return true;
}

// The stroke-table index of record r; false when it cannot be read.
bool CodeTableRow(ChineseContext* ctx, u32 r, u16* row) {
  const CodeTableState& t = ctx->codeTable;
  if (r >= t.recordCount) return false;
  *row = ChnDbStreamU16At(&ctx->dbReader, t.recordsPos + RecordNibbles * r + 2 * CodeLettersMax);
  return !ChnDbReadFailed(&ctx->dbReader, Slot);
}

// The records of the typed code exactly, then those it begins, each range found by
// its bounds and only their indexes read: a first letter alone begins more codes than
// the set holds.
void CangjieCollect(ChineseContext* ctx, u32 first, u32 count, const Letters& typed) {
  StrokeCandidateSet* set = &ctx->spellingList.strokeSet;
  StrokeSetClear(set);
  const u32 end = first + count;
  u32 exactFrom = 0, exactTo = 0, prefixTo = 0;
  // For typed AB over the records A, AB, ABC, AC the bounds are 1, 2 and 3: record 1 is exact,
  // record 2 begins with the typed letters. Each search starts where the one before ended. An
  // unreadable record leaves the set empty.
  if (!CodeBound(ctx, first, end, typed, CodeLettersMax, true, &exactFrom) ||
      !CodeBound(ctx, exactFrom, end, typed, CodeLettersMax, false, &exactTo) ||
      !CodeBound(ctx, exactTo, end, typed, typed.count, false, &prefixTo))
    return;
  u16 row = 0;
  // A full set ends the collecting, so the exact records go in first.
  for (u32 r = exactFrom; r < exactTo; ++r)
    if (CodeTableRow(ctx, r, &row) && StrokeSetAdd(set, row, true) != StatusOk) return;
  for (u32 r = exactTo; r < prefixTo; ++r)
    if (CodeTableRow(ctx, r, &row) && StrokeSetAdd(set, row, false) != StatusOk) return;
}

// Two typed letters match a record by its first and last letter: A, D finds the code ABCD. One
// letter takes the whole range, with one-letter codes as the exact ones.
EngineStatus QuickCollect(ChineseContext* ctx, u32 first, u32 count, const Letters& typed) {
  StrokeCandidateSet* set = &ctx->spellingList.strokeSet;
  StrokeSetClear(set);
  if (typed.count > QuickLettersMax) return StatusNoMatch;
  CodeRecord rec;
  for (u32 r = first; r < first + count; ++r) {
    if (CodeTableRecord(ctx, r, &rec) != StatusOk) break;
    if (typed.count == 2) {
      u8 last = 0;
      // Starting at the second letter leaves last at 0 for a one-letter code, which two typed
      // letters then never match.
      for (u8 i = 1; i < CodeLettersMax; ++i)
        if (rec.letters[i] != 0) last = rec.letters[i];
      if (last != 0 && last == typed.l[1]) StrokeSetAdd(set, rec.row, true);
    } else {
      StrokeSetAdd(set, rec.row, rec.letters[1] == 0);
    }
  }
  return StatusOk;
}

void CodeAnalyse(ChineseContext* ctx, bool quick) {
  Letters typed;
  if (!HasCodeTable(ctx) || CodeInputLetters(ctx, &typed) != StatusOk) return;
  u32 first = 0, count = 0;
  LetterRange(ctx, typed.l[0], &first, &count);
  if (quick) {
    if (QuickCollect(ctx, first, count, typed) != StatusOk) return;
  } else {
    CangjieCollect(ctx, first, count, typed);
  }
  // No spelling is inserted unless some record fitted.
  if (ctx->spellingList.strokeSet.count == 0) return;
  SpellingEntry e{};
  for (u8 i = 0; i < typed.count; ++i) e.codes[i] = typed.l[i];
  e.length = typed.count;
  e.type = quick ? SpellTypeQuick : SpellTypeCangjie;
  e.kind = SpellKindPrimary;
  SpellListInsert(&ctx->spellingList, &e, SpellKindPrimary, 256, 0, 0, 0, 0, 0, 0);
}

}  // namespace

// --- The code table ------------------------------------------------------------------------------

EngineStatus CodeTableRecord(ChineseContext* ctx, u32 r, CodeRecord* out) {
  const CodeTableState& t = ctx->codeTable;
  if (r >= t.recordCount) return StatusBadLength;
  ChnDbReader* reader = &ctx->dbReader;
  const u32 pos = t.recordsPos + RecordNibbles * r;
  // A record lying wholly in the window is read in place, otherwise byte by byte with refills.
  // Both ways give the same row: the bytes 0x34, 0x12 make 0x1234.
  if (const u8* p = ChnDbHeldRun(reader, pos, RecordNibbles)) {
    for (u8 i = 0; i < CodeLettersMax; ++i) out->letters[i] = p[i];
    out->row = static_cast<u16>(p[CodeLettersMax] + 256 * p[CodeLettersMax + 1]);
    return StatusOk;
  }
  ChnDbSeek(reader, pos, Slot);
  for (u8 i = 0; i < CodeLettersMax; ++i) out->letters[i] = ChnDbReadByte(reader);
  out->row = ChnDbReadU16(reader);
  return ChnDbReadFailed(reader, Slot) ? StatusBadLength : StatusOk;
}

// StatusOk does not mean found: a missing character or an unreadable record on the way leaves
// *count at 0, so callers must test the count.
EngineStatus CodeTableFind(ChineseContext* ctx, u16 c, u16* first, u16* count) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  *first = 0xFFFF;
  *count = 0;
  const u32 n = ctx->codeTable.recordCount;
  u32 lo = 0, hi = n;
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    u16 at = 0;
    if (!CharAtPosition(ctx, mid, &at)) return StatusOk;
    if (at == c) {
      // A character with several codes has neighbouring index positions, so the hit is widened
      // both ways: a hit at 12 among 11 to 13 gives first 11 and count 3.
      u32 a = mid, e = mid + 1;
      u16 x = 0;
      while (a > 0 && CharAtPosition(ctx, a - 1, &x) && x == c) --a;
      while (e < n && CharAtPosition(ctx, e, &x) && x == c) ++e;
      // The results are 16-bit, and a range that does not fit them is reported as not found.
      if (a > 0xFFFE || e - a > 0xFFFF) return StatusOk;
      *first = static_cast<u16>(a);
      *count = static_cast<u16>(e - a);
      return StatusOk;
    }
    if (c < at) hi = mid;
    else lo = mid + 1;
  }
  return StatusOk;
}

// On entry *length is the room in code, on success the number of letters written. n selects among
// several codes of the character, from 0.
EngineStatus ChnGetCodeOfChar(ChineseContext* ctx, u16 c, u8* code, u8* length, u8 n) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (code == nullptr || length == nullptr) return StatusOutOfRange;
  if (!HasCodeTable(ctx)) return StatusBadDbVersion;
  if (!InCodeMode(ctx)) return StatusIllegalMode;
  u16 first = 0, count = 0;
  CodeTableFind(ctx, c, &first, &count);
  // Also catches a character without codes, whose count is 0.
  if (n >= count) return StatusNotFound;
  const CodeTableState& t = ctx->codeTable;
  ChnDbSeek(&ctx->dbReader, t.indexPos + 4 * (static_cast<u32>(first) + n), Slot);
  const u16 r = ChnDbReadU16(&ctx->dbReader);
  CodeRecord rec;
  if (ChnDbReadFailed(&ctx->dbReader, Slot) || CodeTableRecord(ctx, r, &rec) != StatusOk) return StatusBadLength;
  u8 letters = 0;
  while (letters < CodeLettersMax && rec.letters[letters] != 0) ++letters;
  // Tested before the copy, so code and *length stay as they were on refusal.
  if (*length < letters) return StatusOutputTooSmall;
  for (u8 i = 0; i < letters; ++i) code[i] = rec.letters[i];
  *length = letters;
  return StatusOk;
}

// --- The candidate set ---------------------------------------------------------------------------

void StrokeSetClear(StrokeCandidateSet* set) { set->exactCount = set->count = 0; }

// Exact entries fill [0, exactCount) and the rest follow. With exactCount 2 and count 5, an exact
// code moves entries 2 to 4 up by one and lands at 2.
EngineStatus StrokeSetAdd(StrokeCandidateSet* set, u16 code, bool exact) {
  if (set->count >= StrokeSetCapacity) return StatusSymbolBufferFull;
  if (set->exactCount > set->count) set->exactCount = set->count;
  if (exact) {
    for (u32 k = set->count; k > set->exactCount; --k) set->entries[k] = set->entries[k - 1];
    set->entries[set->exactCount] = {code, StrokeSetNoScore};
    ++set->exactCount;
  } else {
    set->entries[set->count] = {code, StrokeSetNoScore};
  }
  ++set->count;
  return StatusOk;
}

// Two passes of a counting sort, the low byte of the codes first, then the high one
// (each pass keeps the order of the one before), through a copy on the stack.
EngineStatus StrokeSetSort(StrokeCandidate* e, u32 n) {
  // The stack copy has the size of a full set, so a longer run would overflow it.
  if (n > static_cast<u32>(StrokeSetCapacity)) return StatusOutOfRange;
  if (n < 2) return StatusOk;
  StrokeCandidate copy[StrokeSetCapacity];
  StrokeCandidate* from = e;
  StrokeCandidate* to = copy;
  for (u32 shift = 0; shift < 16; shift += 8) {
    u32 starts[257] = {};
    // Counting one place up turns the running sums into the start of each byte's entries. For
    // 0x0201, 0x0102 the low-byte pass keeps the order and the high-byte pass swaps them.
    for (u32 k = 0; k < n; ++k) ++starts[((from[k].code >> shift) & 0xFF) + 1];
    for (u32 b = 1; b < 257; ++b) starts[b] += starts[b - 1];
    for (u32 k = 0; k < n; ++k) to[starts[(from[k].code >> shift) & 0xFF]++] = from[k];
    StrokeCandidate* t = from;
    from = to;
    to = t;
  }
  return StatusOk;  // the second pass wrote back into e
}

int StrokeSetFind(const StrokeCandidateSet* set, u16 code) {
  // Searches the part behind the exact entries alone and needs it sorted, so a call before
  // StrokeSetPrepare can miss a code.
  u32 lo = set->exactCount, hi = set->count;
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    if (set->entries[mid].code == code) return static_cast<int>(mid);
    if (code < set->entries[mid].code) hi = mid;
    else lo = mid + 1;
  }
  return -1;
}

void StrokeSetPrepare(ChineseContext* ctx) {
  StrokeCandidateSet* set = &ctx->spellingList.strokeSet;
  // The first entry's score tells whether this has run already: the loop below leaves no entry at
  // StrokeSetNoScore, so a second call does nothing.
  if (set->count == 0 || set->entries[0].score != StrokeSetNoScore) return;
  if (set->exactCount < set->count) StrokeSetSort(set->entries + set->exactCount, set->count - set->exactCount);
  StrokeSetMergeUser(ctx);
  for (u32 k = 0; k < set->count; ++k) {
    // An entry scored from the user's characters keeps its score. The others get a byte, at most
    // 255, which cannot be taken for a user score.
    if (set->entries[k].score != StrokeSetNoScore) continue;
    u16 index = set->entries[k].code;
    ChnReadPhraseList(ctx, &index, index, 1, 1);
    set->entries[k].score = ChnIndexByte(ctx, index);
  }
}

// --- Analyses, builder and choice -----------------------------------------------------------------

EngineStatus CangjieAnalyse(ChineseContext* ctx) {
  CodeAnalyse(ctx, false);
  return StatusOk;
}

EngineStatus QuickAnalyse(ChineseContext* ctx) {
  CodeAnalyse(ctx, true);
  return StatusOk;
}

EngineStatus BuildCodeCandidates(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  const SpellingList& spellings = ctx->spellingList;
  if (!spellings.stale && spellings.count > 0) {
    SpellingEntry e;
    // The copy itself is not used further; it makes sure the selected spelling exists before
    // candidates are added.
    if (SpellListCopyEntry(&spellings, &e, spellings.selected) != StatusOk) return StatusOk;
    StrokeSetPrepare(ctx);
    const StrokeCandidateSet& set = ctx->spellingList.strokeSet;
    for (u32 k = 0; k < set.exactCount && k < set.count; ++k)
      CandListAdd(ctx, list, &set.entries[k].code, 1, CandCodesStrokeIndexes, set.entries[k].score, 1, 0, 0);
    for (u32 k = set.exactCount; k < set.count; ++k) {
      const u16 score = set.entries[k].score;
      // The shift drops the mark and doubles the rest: 0x8005 becomes 0x000A.
      if (score & UserScore) {
        CandListAdd(ctx, list, &set.entries[k].code, 1, CandCodesStrokeIndexes, static_cast<u16>(score << 1), 0, 0,
                    1);
      } else {
        CandListAdd(ctx, list, &set.entries[k].code, 1, CandCodesStrokeIndexes, score, 0, 0, 0);
      }
    }
  } else {
    // Nothing typed after a commit: what continues the committed phrases, then the
    // followers and the frequent characters.
    ctx->matchCount = 0;
    const u8 phrases = ContextPhraseCount(ctx);
    for (u8 k = 0; k < phrases; ++k) {
      u8 total = 0;
      const u8 offset = ContextFrom(ctx, k, &total);
      // The codes from offset up to total are searched, and an empty tail ends the loop.
      if (offset >= total) break;
      const u16* context = ctx->contextCodes + offset;
      const u8 n = static_cast<u8>(total - offset);
      StrokeSearchRanges(ctx, context, n, nullptr);
    }
    CandAddFollowers(ctx);
    // Frequent characters come in just when the list is stale, empty or still has room on its
    // page.
    if (list->stale || list->count == 0 || PageLeftOpen(list)) FillWithFrequentChars(ctx, CandCodesStrokeIndexes);
  }
  list->committed = list->count;
  return StatusOk;
}

EngineStatus ChnSelectCodeCandidate(ChineseContext* ctx, u16 i, SpellingEntry* out) {
  ChnPhrase c;
  // CandListGet counts from 1, the caller from 0.
  CandListGet(&ctx->candidateList, &c, static_cast<u16>(i + 1));
  if (c.count == 0) return StatusBadLength;
  if (out != nullptr) {
    out->type = ctx->inputMode == ChnModeQuick ? SpellTypeQuick : SpellTypeCangjie;
    out->kind = SpellKindPrimary;
  }
  // The unmapped units are copied before CandMapCodes is handed c. They go along with the segment
  // when CandUnitsAreIndexes accepts them.
  u16 rows[ChnPhraseMax];
  for (u8 k = 0; k < c.count; ++k) rows[k] = c.chars[k];
  const bool keep = CandUnitsAreIndexes(ctx, rows, c.count) != 0;
  CandMapCodes(ctx, &c, CandCodesStrokeIndexes);
  const u32 symbols = ctx->symbolBuffer->symbolCount;
  // The symbol count is passed in one byte, hence the cap at 255.
  return SegStackPush(&ctx->segmentStack, c.chars, keep ? rows : nullptr, c.count,
                      static_cast<u8>(symbols < 255 ? symbols : 255));
}

}  // namespace qwo
