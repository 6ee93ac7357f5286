/*
 * Keeps the spelling list and the candidate list as packed variable-length records in byte areas,
 * ranked by 16-bit flag words, and adds candidates from two small database tables. Spellings are
 * sorted across the whole list on insertion. Candidates are sorted within the last page alone:
 * CandListFillPage turns the last flag word into a ceiling, so that later insertions cannot rank
 * above what is already listed. Lists are discarded by marking them stale, and the next insertion
 * empties them. Records have no index, so access walks from the start, and pointers into an area
 * do not survive an insertion or removal.
 */
#include "chinese/chnlists.h"

#include "chinese/chinese.h"

namespace qwo {
namespace {

constexpr int EntryHead = 5;  // length, type, kind, 16-bit flag word
constexpr u16 FlagFloat = 0x2000;
constexpr u16 FlagNoMark12Off = 0x1000;
constexpr u16 FlagMark6 = 0x40;
constexpr u16 FlagMark14 = 0x4000;
constexpr u16 FlagMark15 = 0x8000;
constexpr u32 DuplicateWindowCodeSpace = 200;
constexpr u32 DuplicateWindowOther = 250;
constexpr u8 MaxVariants = 8;
constexpr u8 StreamSlot = 1;
constexpr u8 MatchEndLimit = 141;  // one more triple must fit into the 144 words

u16 EntryFlag(const u8* p) { return static_cast<u16>(p[3] | (p[4] << 8)); }
int EntrySize(const u8* p) { return EntryHead + p[0]; }

bool IsPlainBopomofo(u8 c) { return c >= 0x80 && c <= 0xA4; }
bool IsInitialBopomofo(u8 c) { return c >= 0xC0 && c <= 0xE4; }

u8 PageSize(const CandidateList* list) { return list->pageSize != 0 ? list->pageSize : 1; }

// A count on a page boundary is ambiguous, and committed settles it. With page size 5 and count
// 10, committed = 5 means the second page is full, while committed = 10 means a third page is
// about to start.
bool PageFull(const CandidateList* list) {
  return list->count > list->committed && list->count % PageSize(list) == 0;
}

// Byte offset of candidate k (0-based); the end of the area for k = count.
u32 CandOffset(const CandidateList* list, u32 k) {
  u32 at = 0;
  for (u32 i = 0; i < k && at < list->used; ++i) at += 1 + 2u * list->area[at];
  return at;
}

u16 CandCode(const CandidateList* list, u32 at, u32 j) {
  return static_cast<u16>(list->area[at + 1 + 2 * j] | (list->area[at + 2 + 2 * j] << 8));
}

// Moves the bytes alone; pageFlags is not touched here or in InsertCandidate, so the caller has to
// shift the flag words to match.
void RemoveCandidate(CandidateList* list, u32 k) {
  const u32 at = CandOffset(list, k);
  const u32 size = 1 + 2u * list->area[at];
  ByteMove(list->area + at, list->area + at + size, list->used - at - size);
  list->used = static_cast<u16>(list->used - size);
  --list->count;
}

void InsertCandidate(CandidateList* list, u32 k, const u16* codes, u8 n) {
  const u32 at = CandOffset(list, k);
  const u32 size = 1 + 2u * n;
  ByteMove(list->area + at + size, list->area + at, list->used - at);
  list->area[at] = n;
  for (u8 j = 0; j < n; ++j) ByteWriteU16Le(list->area + at + 1 + 2 * j, codes[j]);
  list->used = static_cast<u16>(list->used + size);
  ++list->count;
}

bool HasBothLists(const ChineseContext* ctx) {
  return ctx->tablePos[ChnTableListA] != 0 && ctx->tablePos[ChnTableListB] != 0;
}

// A code as the character it stands for, by its code kind.
u16 CharOfCode(ChineseContext* ctx, u16 code, CandCodeKind kind) {
  if (kind == CandCodesCharacters) return code;
  if (kind == CandCodesStrokeIndexes) {
    u16 index = code;
    ChnReadPhraseList(ctx, &index, code, 1, 1);
    code = index;
  }
  return ChnCharOfIndex(ctx, code);
}

// Goes from the code through one list and back through the other, which yields up to MaxVariants
// codes of the same kind as the given one. An empty first step returns 0, and the duplicate search
// then finds no match for that position.
u8 VariantSet(ChineseContext* ctx, u16 code, CandCodeKind kind, u16* out) {
  u16 first = code;
  if (kind == CandCodesStrokeIndexes) {
    if (ChnReadPhraseList(ctx, &first, code, 1, 1) == 0) return 0;
    return ChnReadPhraseList(ctx, out, first, MaxVariants, 0);
  }
  if (ChnReadPhraseList(ctx, &first, code, 1, 0) == 0) return 0;
  return ChnReadPhraseList(ctx, out, first, MaxVariants, 1);
}

// Index of the first listed candidate among [0, limit) equal to the new one, or limit.
u32 CandListFindDuplicate(ChineseContext* ctx, const CandidateList* list, const u16* codes, u8 n, CandCodeKind kind,
                          u32 limit) {
  u16 chars[ChnPhraseMax];
  for (u8 j = 0; j < n; ++j) chars[j] = CharOfCode(ctx, codes[j], kind);
  u16 variants[2][MaxVariants];
  u8 variantCount[2] = {0, 0};
  // With both lists present, the first two positions are equal if the stored code is in the
  // variant set of the new one. Later positions, and lists without variants, compare the
  // characters behind the codes.
  const bool useVariants = kind != CandCodesCharacters && HasBothLists(ctx);
  if (useVariants) {
    for (u8 j = 0; j < 2 && j < n; ++j) variantCount[j] = VariantSet(ctx, codes[j], kind, variants[j]);
  }
  const u32 window = ChnInCodeSpace(ctx) ? DuplicateWindowCodeSpace : DuplicateWindowOther;
  // Looks back over a limited number of candidates to bound the cost: with limit 300 and a window
  // of 250 the search starts at candidate 50, and an older duplicate goes unnoticed.
  const u32 from = limit > window ? limit - window : 0;
  u32 at = CandOffset(list, from);
  for (u32 k = from; k < limit; ++k) {
    const u8 len = list->area[at];
    bool equal = len == n;
    for (u8 j = 0; equal && j < n; ++j) {
      const u16 stored = CandCode(list, at, j);
      if (useVariants && j < 2) {
        bool member = false;
        for (u8 v = 0; v < variantCount[j] && !member; ++v) member = variants[j][v] == stored;
        equal = member;
      } else {
        equal = CharOfCode(ctx, stored, kind) == chars[j];
      }
    }
    if (equal) return k;
    at += 1 + 2u * len;
  }
  return limit;
}

}  // namespace

// --- Spelling list -------------------------------------------------------------------------------

void SpellListInit(SpellingList* list) {
  // The link to the candidate list is left alone, because SpellListInsert calls this and then
  // still follows it.
  list->stale = 0;
  list->count = 0;
  list->used = 0;
  list->selected = SpellNoneSelected;
}

const u8* SpellListEntryCodes(const u8* entry) { return entry + EntryHead; }
const u8* SpellListEntryNext(const u8* entry) { return entry + EntrySize(entry); }

const u8* SpellListEntryAt(const SpellingList* list, u8 n) {
  if (list->stale || n >= list->count) return nullptr;
  const u8* p = list->area;
  for (u8 k = 0; k < n; ++k) p += EntrySize(p);
  return p;
}

namespace {

void EntryOf(const u8* p, SpellingEntry* out) {
  out->length = p[0];
  out->type = p[1];
  out->kind = p[2];
  for (u8 i = 0; i < p[0]; ++i) out->codes[i] = p[EntryHead + i];
}

// Orders by the first differing code, and a prefix sorts before the longer spelling. Numeric order
// is overridden between the two Bopomofo ranges: 0xC5 comes before 0x85, although it is the larger
// number.
int CompareCodes(const u8* a, u8 an, const u8* b, u8 bn) {
  if (an == 0 || bn == 0) return an == bn ? 0 : (an == 0 ? -1 : 1);
  const u8 n = an < bn ? an : bn;
  for (u8 i = 0; i < n; ++i) {
    const u8 x = a[i], y = b[i];
    if (x == y) continue;
    // A plain Bopomofo letter sorts after a syllable-initial one.
    if (IsPlainBopomofo(x) && IsInitialBopomofo(y)) return 1;
    if (IsInitialBopomofo(x) && IsPlainBopomofo(y)) return -1;
    return x < y ? -1 : 1;
  }
  return an == bn ? 0 : (an < bn ? -1 : 1);
}

}  // namespace

EngineStatus SpellListCopyEntry(const SpellingList* list, SpellingEntry* out, u8 n) {
  const u8* p = SpellListEntryAt(list, n);
  if (p == nullptr) return StatusNotFound;
  EntryOf(p, out);
  return StatusOk;
}

int SpellingCompare(const SpellingEntry* a, const SpellingEntry* b) {
  return CompareCodes(a->codes, a->length, b->codes, b->length);
}

// Finds the smallest entry strictly greater than inout with one pass over the list, so no position
// has to be remembered between calls and the list may change in the meantime.
EngineStatus SpellListNextInOrder(const SpellingList* list, SpellingEntry* inout) {
  if (list->stale || list->count == 0) return StatusNotFound;
  const u8* best = nullptr;
  const u8* p = list->area;
  for (u8 k = 0; k < list->count; ++k, p += EntrySize(p)) {
    if (CompareCodes(p + EntryHead, p[0], inout->codes, inout->length) <= 0) continue;
    if (best == nullptr || CompareCodes(p + EntryHead, p[0], best + EntryHead, best[0]) < 0) best = p;
  }
  if (best == nullptr) return StatusNotFound;
  EntryOf(best, inout);
  return StatusOk;
}

// Compares the codes but neither type nor kind, so a spelling occupies at most one entry whatever
// its kind.
const u8* SpellListFind(const SpellingList* list, const SpellingEntry* e) {
  if (list->stale) return nullptr;
  const u8* p = list->area;
  for (u8 k = 0; k < list->count; ++k, p += EntrySize(p)) {
    if (p[0] == e->length && ByteCompare(p + EntryHead, e->codes, e->length) == 0) return p;
  }
  return nullptr;
}

void SpellListRemove(SpellingList* list, u8 n) {
  u8* p = const_cast<u8*>(SpellListEntryAt(list, n));
  if (p == nullptr) return;
  const int size = EntrySize(p);
  const u32 at = static_cast<u32>(p - list->area);
  ByteMove(p, p + size, list->used - at - static_cast<u32>(size));
  list->used = static_cast<u16>(list->used - size);
  --list->count;
}

// Packs a rank so that plain integer comparison orders entries. The float form stores the bit
// length less one in bits 7 to 11 and the leading seven bits below: 1000 has 10 bits, so it gives
// 9 << 7 | 125. Types other than Pinyin and Bopomofo ignore the value and get a word of at least
// 0xFFF0, which puts them first within their kind.
u16 SpellFlagWord(u32 value, u8 type, u8 mark6, u8 mark15, u8 mark14, u8 floatValue, u8 noMark12) {
  if (type != SpellTypeBopomofo && type != SpellTypePinyin) return static_cast<u16>(0xFFF0 | type);
  u16 word;
  if (floatValue) {
    int n = 0;
    while (n < 32 && (value >> n) != 0) ++n;
    const u32 mantissa = n > 7 ? value >> (n - 7) : value;
    word = static_cast<u16>(((static_cast<u32>(n - 1) << 7) | mantissa) | FlagFloat);
  } else {
    word = static_cast<u16>(value);
  }
  // In the float form bit 6 is the leading one of the mantissa, which the exponent already
  // implies, so the bit can carry mark6 instead.
  if (mark6) {
    word |= FlagMark6;
  } else {
    word &= static_cast<u16>(~FlagMark6);
  }
  if (mark15) word |= FlagMark15;
  if (mark14) word |= FlagMark14;
  if (!noMark12) word |= FlagNoMark12Off;
  return word;
}

// Alternatives are ranked among themselves and skipped when placing other kinds, which go by
// descending kind and then by descending flag word. On equal words the new entry goes behind the
// old one.
u8* SpellListInsertPos(SpellingList* list, u16 flagWord, u8 kind) {
  u8* p = list->area;
  u8* end = list->area + list->used;
  for (; p < end; p += EntrySize(p)) {
    const u8 k = p[2];
    if (kind == SpellKindAlternative) {
      if (k == SpellKindAlternative && EntryFlag(p) < flagWord) return p;
      continue;
    }
    if (k == SpellKindAlternative) continue;
    if (k < kind || (k == kind && EntryFlag(p) < flagWord)) return p;
  }
  return end;
}

u8 SpellingIsOneSyllable(const SpellingEntry* e) {
  for (u8 i = 1; i < e->length; ++i)
    if (SpellCodeStartsSyllable(e->codes[i])) return 0;
  return 1;
}

// Returns 0 when the entry was stored, 1 when the area has no room, and 2 when the same codes are
// already listed under another kind or with a flag word at least as high. A listed spelling can
// therefore rise but not sink.
int SpellListInsert(SpellingList* list, const SpellingEntry* e, u8 kind, u32 value, u8 mark6, u8 mark15, u8 mark14,
                    u8 floatValue, u8 noMark12, u8 accumulate) {
  if (!SpellingIsOneSyllable(e)) mark15 = 0;
  if (list->stale) {
    SpellListInit(list);
    if (list->candidates != nullptr && list->candidates->stale) CandListReset(list->candidates);
  }
  // A smaller mark6 ranks higher: 1 gives the value 31 and 3 gives 29.
  if (mark6 && !floatValue) value = 32u - mark6;
  const int size = EntryHead + e->length;
  if (list->used + size > SpellListAreaSize) return 1;
  const u8* old = SpellListFind(list, e);
  if (old != nullptr) {
    if (accumulate) {
      const u16 f = EntryFlag(old);
      const u32 m = f & 0x3F;
      const u32 ex = (f >> 7) & 0x1F;
      // Undoes the float packing and restores the implied leading bit. For 1000 the stored low
      // bits are 61 and the exponent is 9, so (61 + 64) << 3 = 1000. Values above 127 may lose low
      // bits on the way.
      value += ex >= 6 ? (m + 64) << (ex - 6) : m;
    }
    const u16 word = SpellFlagWord(value, e->type, mark6, mark15, mark14, floatValue, noMark12);
    if (old[2] != kind || EntryFlag(old) >= word) return 2;
    // The entry is taken out before the new place is looked up, because its removal shifts the
    // records behind it.
    u8 n = 0;
    for (const u8* p = list->area; p != old; p += EntrySize(p)) ++n;
    SpellListRemove(list, n);
  }
  const u16 word = SpellFlagWord(value, e->type, mark6, mark15, mark14, floatValue, noMark12);
  u8* at = SpellListInsertPos(list, word, kind);
  const u32 offset = static_cast<u32>(at - list->area);
  ByteMove(at + size, at, list->used - offset);
  at[0] = e->length;
  at[1] = e->type;
  at[2] = kind;
  ByteWriteU16Le(at + 3, word);
  for (u8 i = 0; i < e->length; ++i) at[EntryHead + i] = e->codes[i];
  list->used = static_cast<u16>(list->used + size);
  ++list->count;
  return 0;
}

// Only sets the marks; the records stay in place until an insertion clears them, which is why
// ChnMarkListsFresh can bring a list back.
void ChnMarkListsStale(ChineseContext* ctx) {
  ctx->spellingList.stale = 1;
  ctx->candidateList.stale = 1;
}

void ChnMarkListsFresh(ChineseContext* ctx, bool spelling, bool candidates) {
  if (spelling) ctx->spellingList.stale = 0;
  if (candidates) ctx->candidateList.stale = 0;
}

// --- Candidate list -----------------------------------------------------------------------------

void CandListReset(CandidateList* list) {
  // Puts the page size back to the default, so a size set earlier must be set again. The capacity
  // is left as it was, and CandListInsert, when it empties a stale list, keeps the page size too.
  list->pageSize = CandDefaultPageSize;
  list->stale = 0;
  list->ceiling = CandNoCeiling;
  list->count = 0;
  list->committed = 0;
  list->used = 0;
}

void CandListInit(CandidateList* list) {
  CandListReset(list);
  list->capacity = CandListAreaSize;
}

void CandListInitSmall(CandidateList* list) {
  CandListReset(list);
  list->capacity = CandListSmallSize;
}

void CandListSetPageSize(CandidateList* list, u8 pageSize) {
  list->pageSize = pageSize == 0 ? 1 : pageSize > CandPageSlots ? CandPageSlots : pageSize;
}

void CandListSetStale(CandidateList* list) { list->stale = 1; }
void CandListClearStale(CandidateList* list) { list->stale = 0; }

void CandListGet(const CandidateList* list, ChnPhrase* out, u16 n) {
  out->count = 0;
  if (n < 1 || n > list->count) return;
  const u32 at = CandOffset(list, n - 1u);
  const u8 len = list->area[at];
  for (u8 j = 0; j < len && j < ChnPhraseMax; ++j) out->chars[j] = CandCode(list, at, j);
  out->count = len;
}

void CandListTruncate(CandidateList* list, u16 n) {
  if (n >= list->count) return;
  list->used = static_cast<u16>(CandOffset(list, n));
  list->count = n;
  if (list->committed > n) list->committed = n;
}

int CandListAdd(ChineseContext* ctx, CandidateList* list, const u16* codes, u8 n, CandCodeKind kind, u16 flagWord,
                u8 mark15, u8 mark14, u8 scaled) {
  // Scaling comes before the marks are added so that their bits are not shifted: 800 becomes 100 |
  // 0x2000 = 0x2064.
  if (scaled) flagWord = static_cast<u16>((flagWord >> 3) | FlagFloat);
  if (mark15) flagWord |= FlagMark15;
  if (mark14) flagWord |= FlagMark14;
  // A candidate longer than the one or two matched segments drops to the lowest rank. This comes
  // last, so it wipes the marks as well.
  if ((ctx->matchCount == 1 || ctx->matchCount == 2) && n > ctx->matchCount) flagWord = 0;
  return CandListInsert(ctx, list, codes, n, kind, flagWord);
}

// Returns 1 when the candidate is refused for its length, for lack of room, for a flag word above
// the ceiling or as a duplicate. A 0 does not prove insertion: a full page also returns it when
// the flag word does not beat its last one.
int CandListInsert(ChineseContext* ctx, CandidateList* list, const u16* codes, u8 n, CandCodeKind kind,
                   u16 flagWord) {
  if (list->stale) {
    list->stale = 0;
    list->count = 0;
    list->committed = 0;
    list->ceiling = CandNoCeiling;
    list->used = 0;
  }
  // A phrase record holds 32 characters: a longer candidate could not be read out.
  if (n == 0 || n > ChnPhraseMax) return 1;
  const u32 capacity = list->capacity < CandListAreaSize ? list->capacity : CandListAreaSize;
  if (list->used + 2u * n + 1 > capacity || flagWord > list->ceiling) return 1;
  const u8 size = PageSize(list);
  const bool full = PageFull(list);
  u32 pageStart;
  if (full) {
    if (flagWord <= list->pageFlags[size - 1]) return 0;
    pageStart = list->count - size;
  } else {
    // With page size 5 and count 7 the open page starts at 5 and has two used slots.
    pageStart = list->count - list->count % size;
  }
  const u32 used = list->count - pageStart;
  u32 slot = 0;
  while (slot < used && list->pageFlags[slot] >= flagWord) ++slot;
  const u32 p = pageStart + slot;
  // On a full page the last candidate is about to be dropped, so it is left out of the duplicate
  // search.
  const u32 limit = full ? list->count - 1u : list->count;
  const u32 d = CandListFindDuplicate(ctx, list, codes, n, kind, limit);
  // A duplicate ahead of the new place ranks at least as well and wins. One at or behind it is
  // replaced, and as it then lies within the open page, d - pageStart cannot go below zero.
  if (d < p) return 1;
  u32 removedSlot;
  if (d < limit) {
    RemoveCandidate(list, d);
    removedSlot = d - pageStart;
  } else if (full) {
    RemoveCandidate(list, list->count - 1u);
    removedSlot = size - 1u;
  } else {
    removedSlot = used;
  }
  InsertCandidate(list, p, codes, n);
  // Moves the flag words between the new place and the freed slot down by one. With slot 1 and
  // removedSlot 3, slots 2 and 3 take the words of 1 and 2, and slot 4 stays.
  for (u32 s = removedSlot; s > slot; --s) list->pageFlags[s] = list->pageFlags[s - 1];
  list->pageFlags[slot] = flagWord;
  return 0;
}

EngineStatus CandListFillPage(ChineseContext* ctx, u16 i, CandBuilder builder, bool paged) {
  CandidateList* list = &ctx->candidateList;
  if (list->stale || list->count == 0) {
    builder(ctx);
    if (list->stale || list->count == 0) return StatusNoMatch;
  }
  // A further page is built just when the last one is complete. A partly filled page means the
  // previous build ran out of candidates, so i is then out of range.
  if (paged && i >= list->count && list->count % PageSize(list) == 0) builder(ctx);
  if (i >= list->count) return StatusBadLength;
  // The lowest flag word so far becomes the upper bound for later insertions. With page size 5 and
  // count 7 it is read from slot 6 % 5 = 1.
  list->ceiling = list->pageFlags[(list->count - 1u) % PageSize(list)];
  return StatusOk;
}

void CandMapCodes(ChineseContext* ctx, ChnPhrase* phrase, CandCodeKind kind) {
  if (kind == CandCodesCharacters) return;
  for (u8 j = 0; j < phrase->count && j < ChnPhraseMax; ++j) phrase->chars[j] = CharOfCode(ctx, phrase->chars[j], kind);
}

u8 CandListLastIsSingle(const CandidateList* list) {
  if (list->stale || list->count == 0) return 0;
  return list->area[CandOffset(list, list->count - 1u)] == 1 ? 1 : 0;
}

// --- Small candidate sources ---------------------------------------------------------------------

void CandAddFollowers(ChineseContext* ctx) {
  const u32 table = ctx->tablePos[ChnTableFollowers];
  if ((ctx->flagByte & ChnFlagSpecialFill) == 0 || ctx->contextLengths[0] == 0 || table == 0) return;
  const u32 total = ctx->contextLengths[0] + ctx->contextLengths[1] + ctx->contextLengths[2];
  if (total == 0 || total > ChnContextCodes) return;
  const bool codeSpace = ChnInCodeSpace(ctx);
  u16 key = ctx->contextCodes[total - 1];
  if (codeSpace) ChnReadPhraseList(ctx, &key, key, 1, 1);
  const CandCodeKind kind = codeSpace ? CandCodesStrokeIndexes : CandCodesCharIndexes;
  ChnDbReader* r = &ctx->dbReader;
  ChnDbSeek(r, table, StreamSlot);
  const u32 k = ChnDbReadU16Fast(r, StreamSlot);
  u32 j = 0;
  while (j < k && !ChnDbReadFailed(r, StreamSlot) && ChnDbReadU16Fast(r, StreamSlot) != key) ++j;
  if (j >= k || ChnDbReadFailed(r, StreamSlot)) return;
  // Positions count half-bytes: 4 for the 16-bit count, 4 for each key, 12 for each record of one
  // 16-bit word and four weight bytes. With k = 10 and j = 3 the record lies 4 + 40 + 36 = 80 past
  // the table start.
  const u32 record = table + 4 + 4 * k + 12 * j;
  ChnDbSeek(r, record, StreamSlot);
  const u16 w = ChnDbReadU16Fast(r, StreamSlot);
  u8 weights[4];
  for (u8& x : weights) x = ChnDbReadByteFast(r, StreamSlot);
  if (ChnDbReadFailed(r, StreamSlot)) return;
  for (int slot = 0; slot < 4; ++slot) {
    // Up to four characters are packed from the high nibble down, and 15 ends the row: 0x3A1F
    // yields the offsets 3, 10 and 1.
    const u16 nibble = (w >> (12 - 4 * slot)) & 0xF;
    if (nibble == 15) break;
    u16 code = static_cast<u16>(ctx->specialCharStart + nibble);
    if (codeSpace) ChnReadPhraseList(ctx, &code, code, 1, 0);
    CandListAdd(ctx, &ctx->candidateList, &code, 1, kind, weights[slot], 0, 1, 0);
  }
}

void CandAddFrequentChars(ChineseContext* ctx) {
  const u32 table = ctx->tablePos[ctx->contextLengths[0] == 0 ? ChnTableFreqAlone : ChnTableFreqContext];
  if (table == 0) return;
  const bool codeSpace = ChnInCodeSpace(ctx);
  const CandCodeKind kind = codeSpace ? CandCodesStrokeIndexes : CandCodesCharIndexes;
  ChnDbReader* r = &ctx->dbReader;
  ChnDbSeek(r, table, StreamSlot);
  const u32 k = ChnDbReadU16(r);
  if (ChnDbReadFailed(r, StreamSlot)) return;
  CandidateList* list = &ctx->candidateList;
  for (u32 j = 0; j < k; ++j) {
    if (PageFull(list)) break;
    // Seeks afresh for each entry, so the loop does not depend on where the calls further down
    // leave the reader.
    ChnDbSeek(r, table + 4 + 4 * j, StreamSlot);
    u16 code = ChnDbReadU16(r);
    if (ChnDbReadFailed(r, StreamSlot)) break;
    if (code >= ctx->specialCharStart && code < ctx->extraCharStart && (ctx->flagByte & ChnFlagSpecialFill) == 0)
      continue;
    if (codeSpace) ChnReadPhraseList(ctx, &code, code, 1, 0);
    // The rank comes from the table order: with k = 100 the first entry weighs 100, the next 99.
    // Once the page is full, later entries could not displace these.
    CandListAdd(ctx, list, &code, 1, kind, static_cast<u16>(k - j), 0, 0, 0);
  }
}

// When the input ends with the delimiter, appends one more segment with an open range to the match
// path and returns 1. Stroke mode looks at the input codes, the other modes at the spelling. A
// path already at ChnMaxSegments, or without room for another triple, is left unchanged.
u8 CandListAddDelimiterSegment(ChineseContext* ctx, const SpellingEntry* e) {
  CandidateList* list = &ctx->candidateList;
  const bool stroke = ctx->inputMode == ChnModeStroke;
  const bool endsWithDelimiter = stroke ? ctx->inputCodeCount > 0 && ctx->inputCodeCount <= ChnInputCodes &&
                                              ctx->inputCodes[ctx->inputCodeCount - 1] == SpellDelimiter
                                        : e->length > 0 && e->codes[e->length - 1] == SpellDelimiter;
  list->delimiterSegment = 0;
  if (!endsWithDelimiter) return 0;
  const u8 n = ctx->matchCount;
  const u32 end = n > 0 ? ctx->matchEnds[n - 1] : 0;
  if (n >= ChnMaxSegments || end >= MatchEndLimit) return 0;
  u32 newEnd = end;
  u16 bound;
  if (!stroke) {
    const u32 start = n >= 2 ? ctx->matchEnds[n - 2] : 0;
    if (n > 0 && start <= end) {
      // The last segment's triples {start, mid, end} become pairs {start, end}.
      u32 out = start;
      // Compacting in place is possible because out never passes t. With start 0, the triples {10,
      // 15, 20} and {30, 35, 40} become {10, 20} and {30, 40}, and the end moves from 6 to 4.
      for (u32 t = start; t + 2 < end; t += 3) {
        ctx->matchRanges[out] = ctx->matchRanges[t];
        ctx->matchRanges[out + 1] = ctx->matchRanges[t + 2];
        out += 2;
      }
      newEnd = out;
      ctx->matchEnds[n - 1] = static_cast<u8>(newEnd);
    }
    bound = ctx->specialCharStart;
  } else {
    bound = ctx->strokeSearch.levelCounts[0];
  }
  // The new segment is a single triple from 0 up to bound, so the position after the delimiter is
  // not narrowed by any key.
  ctx->matchRanges[newEnd] = 0;
  ctx->matchRanges[newEnd + 1] = 0;
  ctx->matchRanges[newEnd + 2] = bound;
  ctx->matchEnds[n] = static_cast<u8>(newEnd + 3);
  ctx->matchCount = static_cast<u8>(n + 1);
  list->delimiterSegment = 1;
  return 1;
}

}  // namespace qwo
