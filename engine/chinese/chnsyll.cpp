// Syllables of the phonetic tables: packing, the sorted syllable tables, the
// characters a syllable stands for, the spelling of a character, and the match path
// a spelling gives.
//
// A syllable table holds records sorted by their code (3 bytes, high first; 4
// bytes in a database with both tables, whose code is then compared shifted left
// by 8), then one 16-bit first character index per record and one that ends the
// last record's characters.
#include "chinese/chnphonetic.h"

#include "chinese/chinese.h"

namespace qwo {
namespace {

// Maps between spelled syllables and ranges of character indexes. Letters are packed into a
// bit-field code, a masked binary search finds the records with that code or prefix, and the index
// words behind the records give the character range; CharSpelling goes the opposite way.
// ChnPhraseLookup and InitialsMatchPath apply this to a whole input and leave the ranges in
// ctx->matchRanges, with cumulative ends in matchEnds. In a combined database Pinyin is first
// translated into Bopomofo record numbers, called items here, whose ranges are then used. Table
// reads share the position of ctx->dbReader.
constexpr u8 StreamSlot = 1;
constexpr u8 KeyCodesPerPage = 8;
constexpr u32 BopoSlotMask = 0x3F;

bool IsTone(u8 c) { return c >= SpellToneFirst && c <= SpellToneLast; }
bool IsUpper(u8 c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(u8 c) { return c >= 'a' && c <= 'z'; }
// A Bopomofo letter has two forms that differ in bit 0x40: 0xC0-0xE4 starts a syllable, 0x80-0xA4
// is the same letter elsewhere. BopoSlotMask drops that bit, so both forms select one table slot.
bool IsBopoInitial(u8 c) { return c >= 0xC0 && c <= 0xE4; }
bool IsBopoPlain(u8 c) { return c >= 0x80 && c <= 0xA4; }

// pos counts 4-bit units, so callers step by 2 per byte and by 4 per 16-bit word.
u8 ReadByteAt(ChineseContext* ctx, u32 pos) {
  ChnDbSeek(&ctx->dbReader, pos, StreamSlot);
  return ChnDbReadByte(&ctx->dbReader);
}

u16 ReadU16At(ChineseContext* ctx, u32 pos) {
  ChnDbSeek(&ctx->dbReader, pos, StreamSlot);
  return ChnDbReadU16(&ctx->dbReader);
}

struct SyllTable {
  u32 data;    // 4-bit position of record 0
  u16 count;
  u8 stride;   // 4-bit units per record
};

SyllTable TableOf(ChineseContext* ctx, bool bopomofo) {
  SyllTable t;
  t.data = bopomofo ? ctx->bopomofoDataPos : ctx->pinyinDataPos;
  t.count = bopomofo ? ctx->bopomofoTableWord : ctx->pinyinTableWord;
  // A missing table counts as empty, so searches fail without reading a record.
  if (t.data == 0) t.count = 0;
  t.stride = ChnIsCombined(ctx) ? 8 : 6;
  return t;
}

// The record as read: 3 bytes, or 4 in a combined database (then the full 32 bits).
u32 RecordValue(ChineseContext* ctx, const SyllTable& t, u32 r) {
  u32 v = 0;
  if (const u8* p = ChnDbHeldRun(&ctx->dbReader, t.data + t.stride * r, t.stride)) {
    for (u8 i = 0; i < t.stride / 2; ++i) v = (v << 8) | p[i];
    return v;
  }
  ChnDbSeek(&ctx->dbReader, t.data + t.stride * r, StreamSlot);
  for (u8 i = 0; i < t.stride / 2; ++i) v = (v << 8) | ChnDbReadByte(&ctx->dbReader);
  return v;
}

// The code a search compares: the first 3 bytes, shifted left by 8 in 4-byte records.
u32 RecordCode(ChineseContext* ctx, const SyllTable& t, u32 r) {
  const u32 v = RecordValue(ctx, t, r);
  // The low byte is no part of the code. Bit 8 stays in although it belongs to the 9-bit record
  // number that ends a combined record; the search masks leave it out and SyllableRange clears it.
  return t.stride == 8 ? v & 0xFFFFFF00u : v;
}

// The index words follow the last record. r may equal the count: that word ends the last record's
// characters, so first + 1 and an exclusive end can be looked up without a special case.
u16 IndexEntry(ChineseContext* ctx, const SyllTable& t, u32 r) {
  return ReadU16At(ctx, t.data + t.stride * t.count + 4 * r);
}

u8 WithoutMark(const u8* letters, u8 n) {
  return n > 0 && (IsTone(letters[n - 1]) || letters[n - 1] == SpellDelimiter) ? n - 1 : n;
}

}  // namespace

bool ChnHasBopomofoTable(const ChineseContext* ctx) { return ctx->tablePos[ChnTableBopomofo] != 0; }
bool ChnHasPinyinTable(const ChineseContext* ctx) { return ctx->tablePos[ChnTablePinyin] != 0; }
bool ChnIsCombined(const ChineseContext* ctx) { return ChnHasBopomofoTable(ctx) && ChnHasPinyinTable(ctx); }
u16 ChnOptionMask(const ChineseContext* ctx) {
  return (ctx->dbReader.dbId & 0xFFFF) == ChnDbIdTraditional ? 0 : ctx->dbOptionMask;
}

bool ChnIsMatcherActive(const ChineseContext* ctx) {
  if (ChnCommonChecks(ctx) != StatusOk) return false;
  if (ctx->inputMode != ChnModePinyin && ctx->inputMode != ChnModeBopomofo) return false;
  return ctx->matcherActive != 0;
}

bool ChnIsContinuation(const ChineseContext* ctx) {
  if ((ctx->flagByte & ChnFlag0) == 0 || ctx->matchCount != 1) return false;
  const bool trailingDelimiter =
      ctx->inputCodeCount > 0 && ctx->inputCodes[ctx->inputCodeCount - 1] == SpellDelimiter;
  return !trailingDelimiter || ctx->candidateList.delimiterSegment != 0;
}

// --- Packing --------------------------------------------------------------------------------

u32 PinyinPackSyllable(const u8* l, u8 n, u32* code, u8 shift) {
  auto fail = [&] {
    *code = ChnNoSyllableCode;
    return 0x7FFFFu;
  };
  if (n == 0 || !(IsUpper(l[0]) || IsLower(l[0]))) return fail();
  for (u8 i = 1; i < n; ++i)
    if (!IsLower(l[i])) return fail();
  auto letter = [](u8 c) { return static_cast<u32>((c | 0x20) - 'a' + 1); };
  u32 v = letter(l[0]) << 19;
  // A single letter leaves the class out of the mask, so Z also finds the syllables with Zh.
  u32 mask = n == 1 ? 0xF80000u : 0xFE0000u;
  u8 i = 1;
  if (n > 1) {
    if (l[1] == 'h') {
      v |= 1u << 17;
      ++i;
    } else if (l[1] > 'h') {
      v |= 1u << 18;
    }
  }
  static constexpr u8 shifts[] = {12, 7, 2};
  for (u8 f = 0; f < 3 && i < n; ++f, ++i) {
    v |= letter(l[i]) << shifts[f];
    mask |= 0x1Fu << shifts[f];
  }
  // After three fields a single g is left to fit, as in Zhuang: h in the class, u, a and n in the
  // fields, g in bit 1. Other remainders are rejected.
  if (i < n) {
    if (l[i] != 'g' || i + 1 != n) return fail();
    v |= 2;
    mask |= 2;
  }
  if (shift) {
    v <<= 8;
    mask <<= 8;
  }
  *code = v;
  return mask;
}

// Reverses PinyinPackSyllable for an unshifted code and writes the first letter in upper case,
// which marks the syllable start. The buffer needs room for 6 letters; a first field outside 1-26
// gives count 0.
void PinyinUnpackSyllable(ChineseContext*, u32 code, u8* letters, u8* count) {
  u8 n = 0;
  const u32 first = (code >> 19) & 0x1F;
  if (first == 0 || first > 26) {
    *count = 0;
    return;
  }
  letters[n++] = static_cast<u8>('A' + first - 1);
  if (code & (1u << 17)) letters[n++] = 'h';
  static constexpr u8 shifts[] = {12, 7, 2};
  for (u8 s : shifts) {
    const u32 f = (code >> s) & 0x1F;
    if (f != 0 && f <= 26) letters[n++] = static_cast<u8>('a' + f - 1);
  }
  if (code & 2) letters[n++] = 'g';
  *count = n;
}

// Builds three 6-bit slots, first letter highest, translating letters through the database's code
// table. Unused slots are zero in code and mask: one letter in a database without Pinyin has mask
// 0xFC0000 and matches its syllables as a prefix.
u32 BopoPackSyllable(ChineseContext* ctx, const u8* letters, u8 n, u32* packed) {
  const u8 shift = ChnIsCombined(ctx) ? 14 : 6;
  if (n == 0 || n > 3 || ctx->bopomofoCodeTablePos == 0) {
    *packed = ChnNoSyllableCode;
    return 0x3FFFFu << shift;
  }
  u32 v = 0;
  u32 mask = 0;
  for (u8 i = 0; i < 3; ++i) {
    v <<= 6;
    mask <<= 6;
    if (i < n) {
      v |= ReadByteAt(ctx, ctx->bopomofoCodeTablePos + 2 * (letters[i] & BopoSlotMask)) & BopoSlotMask;
      mask |= BopoSlotMask;
    }
  }
  *packed = v << shift;
  return mask << shift;
}

void BopoUnpackSyllable(ChineseContext* ctx, u32 packed, u8* letters, u8* count) {
  const u32 v = packed >> (ChnIsCombined(ctx) ? 14 : 6);
  u8 n = 0;
  for (int slot = 0; slot < 3; ++slot) {
    const u32 c = (v >> (12 - 6 * slot)) & BopoSlotMask;
    // Slot values count from 1, and 0 is an empty slot. Letters after the first lose bit 0x40, so
    // that just the first one marks a syllable start.
    if (c == 0) continue;
    u8 letter = ReadByteAt(ctx, ctx->bopomofoLetterTablePos + 2 * (c - 1));
    if (n > 0) letter = static_cast<u8>(letter & ~0x40);
    letters[n++] = letter;
  }
  *count = n;
}

// --- Table search ---------------------------------------------------------------------------------

u8 SyllableTableSearch(ChineseContext* ctx, u8 bopomofoTable, u8 wantLast, u32 v, u32 mask, u16* first, u16* end) {
  const SyllTable t = TableOf(ctx, bopomofoTable != 0);
  // The first record whose masked code is not below v: masks cover the high fields
  // of a code, so masked codes ascend with the records.
  u32 lo = 0, hi = t.count;
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    if ((RecordCode(ctx, t, mid) & mask) < v) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= t.count || (RecordCode(ctx, t, lo) & mask) != v) return 1;
  *first = static_cast<u16>(lo);
  if (wantLast) {
    u32 a = lo, b = t.count;
    while (a < b) {
      const u32 mid = (a + b) / 2;
      if ((RecordCode(ctx, t, mid) & mask) <= v) a = mid + 1;
      else b = mid;
    }
    *end = static_cast<u16>(a);
  } else {
    *end = static_cast<u16>(lo + 1);
  }
  return 0;
}

// Gives character-index bounds: start to second holds the exactly matching syllable, start to
// third with final also the syllables it begins. For Ba, second is where the next record's
// characters start, and third is where those of Bai, Ban and the like end. With no exact record
// second equals start. Returns 1 for no match.
u8 SyllableRange(ChineseContext* ctx, const u8* letters, u8 n, u8 final, u16* start, u16* second, u16* third) {
  n = WithoutMark(letters, n);
  if (n == 0) return 1;
  u32 code = 0, mask = 0;
  bool bopo = false;
  if (IsBopoInitial(letters[0]) || IsBopoPlain(letters[0])) {
    if (!ChnHasBopomofoTable(ctx)) return 1;
    mask = BopoPackSyllable(ctx, letters, n, &code);
    bopo = true;
  } else {
    // Pinyin of a combined database is refused here; its ranges come from PinyinToBopoItems.
    if (!ChnHasPinyinTable(ctx) || ChnHasBopomofoTable(ctx)) return 1;
    mask = PinyinPackSyllable(letters, n, &code, 0);
  }
  u16 first = 0, end = 0;
  if (SyllableTableSearch(ctx, bopo, final, code, mask, &first, &end) != 0) return 1;
  const SyllTable t = TableOf(ctx, bopo);
  u32 found = RecordCode(ctx, t, first);
  if (bopo && t.stride == 8) found &= ~0x100u;  // the Pinyin record number's high bit
  // Testing the first record is enough: untyped fields are zero in the exact syllable, so it sorts
  // before its longer forms.
  const bool exact = found == code;
  *start = IndexEntry(ctx, t, first);
  *second = exact ? IndexEntry(ctx, t, first + 1u) : *start;
  if (third != nullptr) {
    if (final) {
      *third = IndexEntry(ctx, t, end);
    } else if (exact) {
      *third = *second;
    } else {
      return 1;
    }
  }
  return 0;
}

// The result is inverted: 0 means the syllable exists, 1 that it does not. With explicit letters
// the answer comes from ChnPhraseLookup, which overwrites the match path in ctx.
u8 PinyinSyllableExists(ChineseContext* ctx, const u8* letters, u8 n, u8 final) {
  if (n == 0) return 1;
  const bool pinyin = ctx->inputMode == ChnModePinyin;
  if (pinyin && ChnIsCombined(ctx)) {
    if (n >= 7) return 1;
    u16 exact[ChnMaxItems + 2], alt[ChnMaxItems + 2];
    u8 exactLen[ChnMaxItems + 2], altLen[ChnMaxItems + 2];
    return PinyinToBopoItems(ctx, letters, n, final, exact, exactLen, alt, altLen);
  }
  if ((!pinyin && n > 3) || (pinyin && n > ChnMaxSyllableLetters)) return 1;
  if (ctx->flagByte & ChnFlagExplicitLetters) {
    SpellingEntry e{};
    const u8 ends[1] = {n};
    SpellFromLetters(ctx, letters, &e, ends, 1);
    // The added tone closes the syllable, so that ChnPhraseLookup does not accept a mere prefix.
    if (!final) e.codes[e.length++] = SpellToneFirst;
    u8 masks[ChnMaxSegments];
    ChnPhraseLookup(ctx, &e, masks, e.length);
    return ctx->matchEnds[0] == 0 ? 1 : 0;
  }
  u16 a, b;
  return SyllableRange(ctx, letters, n, final, &a, &b, nullptr);
}

// Writes a variant to out and returns its length, or 0 when the rule does not apply. Types 0-2 add
// or remove the h (Zang and Zhang), 3-5 swap two initials, 9 copies the spelling unchanged. out
// needs room for n + 1 letters.
u8 PinyinFuzzyInitials(u8 type, const u8* l, u8* out, u8 n) {
  if (n == 0) return 0;
  auto copy = [&] {
    for (u8 i = 0; i < n; ++i) out[i] = l[i];
  };
  switch (type) {
    case 0:
    case 1:
    case 2: {
      static constexpr u8 initials[] = {'Z', 'C', 'S'};
      if (l[0] != initials[type] || n < 2) return 0;
      out[0] = l[0];
      if (l[1] == 'h') {
        for (u8 i = 2; i < n; ++i) out[i - 1] = l[i];
        return n - 1;
      }
      out[1] = 'h';
      for (u8 i = 1; i < n; ++i) out[i + 1] = l[i];
      return n + 1;
    }
    case 3:
    case 4:
    case 5: {
      static constexpr u8 pairs[3][2] = {{'N', 'L'}, {'R', 'L'}, {'F', 'H'}};
      const u8* p = pairs[type - 3];
      if (l[0] != p[0] && l[0] != p[1]) return 0;
      copy();
      out[0] = l[0] == p[0] ? p[1] : p[0];
      return n;
    }
    case 9:
      copy();
      return n;
    default:
      return 0;
  }
}

u8 SpellingToneMasks(const u8* s, u8 count, u8* out) {
  int n = 0;
  for (u8 i = 0; i < count; ++i) {
    if (SpellCodeStartsSyllable(s[i])) {
      if (n == ChnMaxSegments) break;  // the match path has room for 32 syllables
      out[n++] = 0;
    } else if (IsTone(s[i]) && n > 0) {
      out[n - 1] = static_cast<u8>(1u << (s[i] - SpellToneFirst));
    }
  }
  return static_cast<u8>(n);
}

u8 SpellingSyllableCount(const SpellingEntry* e) {
  u8 n = 0;
  if (e->type == SpellTypeBopomofo || e->type == SpellTypePinyin) {
    for (u8 i = 0; i < e->length; ++i) {
      const u8 c = e->codes[i];
      const bool initial = e->type == SpellTypeBopomofo ? IsBopoInitial(c) : IsUpper(c);
      const u8 before = i > 0 ? e->codes[i - 1] : 0;
      const bool afterMark = i > 0 && (IsTone(before) || before == SpellDelimiter || before == SpellSegmentSeparator);
      if (initial || afterMark) ++n;
    }
  } else if (e->type == SpellTypeStroke) {
    // Counting starts behind the 4-byte head of a stroke entry, whose bytes could equal the
    // delimiter by chance.
    for (u8 i = 4; i < e->length; ++i)
      if (e->codes[i] == SpellDelimiter) ++n;
    if (e->length > 4 && e->codes[e->length - 1] != SpellDelimiter) ++n;
  }
  return n;
}

// ends holds the exclusive end of each syllable in letters. "bangzhu" with ends {4, 7} becomes
// "BangZhu" in Pinyin mode, so the boundaries survive without separators. Type and kind are left
// to the caller.
void SpellFromLetters(ChineseContext* ctx, const u8* letters, SpellingEntry* e, const u8* ends, u8 m) {
  const bool pinyin = ctx->inputMode == ChnModePinyin;
  u8 n = 0, from = 0;
  for (u8 j = 0; j < m; ++j) {
    for (u8 i = from; i < ends[j] && n < ChnSpellingMax; ++i) {
      u8 c = letters[i];
      if (i == from) c = pinyin ? static_cast<u8>(IsLower(c) ? c - 32 : c) : static_cast<u8>(c | 0x40);
      e->codes[n++] = c;
    }
    from = ends[j];
  }
  e->length = n;
}

// --- Spellings of characters -----------------------------------------------------------------------

EngineStatus CharSpelling(ChineseContext* ctx, u16 index, u8* letters, u8* count, u8 bopomofo) {
  *count = 0;
  const bool bopoTable = ChnHasBopomofoTable(ctx);
  const SyllTable t = TableOf(ctx, bopoTable);
  if (t.count == 0) return StatusOk;
  u32 lo = 0, hi = t.count;
  // Narrows to the last record whose first character index is not above index; entry 0 is taken
  // without a test.
  while (lo < hi - 1) {
    const u32 mid = (lo + hi) / 2;
    if (index < IndexEntry(ctx, t, mid)) hi = mid;
    else lo = mid;
  }
  const u32 value = RecordValue(ctx, t, lo);
  if (bopoTable && (bopomofo || !ChnHasPinyinTable(ctx))) {
    BopoUnpackSyllable(ctx, value, letters, count);
  } else if (bopoTable) {
    const SyllTable p = TableOf(ctx, false);
    // A combined Bopomofo record names its Pinyin record in the low 9 bits. The Pinyin code lies 8
    // bits up, and masking bit 0 drops the top bit of that record's own item number.
    const u32 number = value & 0x1FF;
    if (number >= p.count) return StatusOk;
    PinyinUnpackSyllable(ctx, (RecordValue(ctx, p, number) >> 8) & 0xFFFFFE, letters, count);
  } else {
    PinyinUnpackSyllable(ctx, value, letters, count);
  }
  return StatusOk;
}

u8 CharSyllableRange(ChineseContext* ctx, u16 index, u16* start, u16* end) {
  const SyllTable t = TableOf(ctx, ChnHasBopomofoTable(ctx));
  if (t.count == 0) return 1;
  u32 lo = 0, hi = t.count;
  while (lo < hi - 1) {
    const u32 mid = (lo + hi) / 2;
    if (index < IndexEntry(ctx, t, mid)) hi = mid;
    else lo = mid;
  }
  *start = IndexEntry(ctx, t, lo);
  *end = IndexEntry(ctx, t, lo + 1);
  // The search above ends at some record for every index, so the bounds still have to be checked.
  return *start <= index && index < *end ? 0 : 1;
}

u8 BopoLetterCode(ChineseContext* ctx, u8 letter) {
  if (ctx->bopomofoCodeTablePos == 0) return 0;
  return ReadByteAt(ctx, ctx->bopomofoCodeTablePos + 2 * (letter & BopoSlotMask));
}

bool PhraseSpelling(ChineseContext* ctx, const u16* indexes, u8 count, SpellingEntry* out) {
  out->length = 0;
  const bool bopo = ctx->inputMode != ChnModePinyin;
  for (u8 i = 0; i < count; ++i) {
    u8 letters[8];
    u8 n = 0;
    CharSpelling(ctx, indexes[i], letters, &n, bopo);
    for (u8 k = 0; k < n && out->length < ChnSpellingMax; ++k) out->codes[out->length++] = letters[k];
  }
  out->type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
  const bool active = ChnIsMatcherActive(ctx);
  out->kind = active ? SpellKindAlternative : SpellKindPrimary;
  return active;
}

namespace {

// The index in [lo, hi) whose character is c, or ChnNoChar.
u16 ScanCharTable(ChineseContext* ctx, u16 c, u16 lo, u16 hi) {
  if (hi > ctx->charIndexLimit) hi = ctx->charIndexLimit;  // a damaged syllable index reads no further
  if (lo >= hi) return ChnNoChar;
  u16 found[255];
  // The scan takes a byte position, hence the halving; the characters start 6 bytes into the
  // table, 2 bytes each. The first hit is used if c occurs again in the range.
  const u32 table = ctx->tablePos[ChnTableChars] / 2;
  const u8 n = ChnDbScanPairs(&ctx->dbReader, table + 6 + 2u * lo, lo, hi, c, found);
  return n != 0 ? found[0] : ChnNoChar;
}

}  // namespace

// A character can have several indexes, one per syllable it is listed under, and the spelling
// selects among them. A spelling that is just a prefix of a syllable gives ChnNoChar.
u16 CharIndexBySpelling(ChineseContext* ctx, u16 c, const u8* letters, u8 k) {
  k = WithoutMark(letters, k);
  if (k == 0) return ChnNoChar;
  if (ctx->inputMode == ChnModePinyin && ChnIsCombined(ctx)) {
    // The syllable stands for Bopomofo items; its characters lie in their runs.
    u16 exact[ChnMaxItems + 2], alt[ChnMaxItems + 2];
    u8 exactLen[ChnMaxItems + 2], altLen[ChnMaxItems + 2];
    if (PinyinToBopoItems(ctx, letters, k, 0, exact, exactLen, alt, altLen) != 0) return ChnNoChar;
    for (int i = 0; exact[i] != ChnItemEnd; ++i) {
      u16 s = 0, e = 0;
      ItemRunRange(ctx, exact[i], exactLen[i], &s, &e);
      const u16 x = ScanCharTable(ctx, c, s, e);
      if (x != ChnNoChar) return x;
    }
    return ChnNoChar;
  }
  u16 s = 0, second = 0;
  if (SyllableRange(ctx, letters, k, 0, &s, &second, nullptr) != 0) return ChnNoChar;
  return ScanCharTable(ctx, c, s, second);
}

// --- Pinyin of a combined database -----------------------------------------------------------------

void ItemRunsCompress(u16* items, u8* lengths) {
  int n = 0;
  while (n < ChnMaxItems + 1 && items[n] != ChnItemEnd) ++n;
  for (int i = 1; i < n; ++i) {
    const u16 v = items[i];
    int j = i;
    for (; j > 0 && items[j - 1] > v; --j) items[j] = items[j - 1];
    items[j] = v;
  }
  int runs = 0;
  for (int i = 0; i < n;) {
    const u16 first = items[i];
    int len = 1;
    int k = i + 1;
    // A duplicate is below first + len and is skipped without lengthening the run. len stops at
    // 254, and a longer run continues as a new one.
    for (; k < n && items[k] <= first + len && len < 254; ++k) {
      if (items[k] == first + len) ++len;
    }
    items[runs] = first;
    lengths[runs] = static_cast<u8>(len);
    ++runs;
    i = k;
  }
  items[runs] = ChnItemEnd;
  lengths[runs] = ChnLengthEnd;
}

// Replaces the first ChnEscapeItem by two 12-bit items packed in the 3 bytes behind the Pinyin
// records: the bytes 12 34 56 in hex give 0x123 and 0x456. The second goes to the end of the list,
// so ItemRunsCompress has to sort afterwards.
void ItemEscapeExpand(ChineseContext* ctx, u16* items) {
  int n = 0;
  while (n < ChnMaxItems && items[n] != ChnItemEnd) ++n;
  for (int i = 0; i < n; ++i) {
    if (items[i] != ChnEscapeItem) continue;
    const SyllTable p = TableOf(ctx, false);
    ChnDbSeek(&ctx->dbReader, p.data + p.stride * p.count, StreamSlot);
    const u8 c0 = ChnDbReadByte(&ctx->dbReader);
    const u8 c1 = ChnDbReadByte(&ctx->dbReader);
    const u8 c2 = ChnDbReadByte(&ctx->dbReader);
    items[i] = static_cast<u16>(((c0 << 4) & 0xFFF) | (c1 >> 4));
    if (n < ChnMaxItems) {
      items[n++] = static_cast<u16>(((c1 << 8) & 0xFFF) | c2);
      items[n] = ChnItemEnd;
    }
    return;
  }
}

void ItemRunRange(ChineseContext* ctx, u16 item, u8 count, u16* start, u16* end) {
  const SyllTable b = TableOf(ctx, true);
  *start = IndexEntry(ctx, b, item);
  *end = IndexEntry(ctx, b, static_cast<u32>(item) + count);
}

// Translates a Pinyin syllable into runs of Bopomofo record numbers. The exact lists take the
// first record when it has nothing beyond the typed letters; the alt lists take the longer
// syllables when withAlt is set. Returns 1 for no match, or for a mere prefix without withAlt.
u8 PinyinToBopoItems(ChineseContext* ctx, const u8* letters, u8 n, u8 withAlt, u16* exactRuns, u8* exactLengths,
                     u16* altRuns, u8* altLengths) {
  exactRuns[0] = altRuns[0] = ChnItemEnd;
  exactLengths[0] = altLengths[0] = ChnLengthEnd;
  u32 code = 0;
  const u32 mask = PinyinPackSyllable(letters, n, &code, 1);
  u16 first = 0, end = 0;
  if (SyllableTableSearch(ctx, 0, withAlt, code, mask, &first, &end) != 0) return 1;
  const SyllTable p = TableOf(ctx, false);
  auto itemOf = [&](u32 r, u32* key) {
    const u32 v = RecordValue(ctx, p, r);
    *key = v & 0xFFFFFE00u;
    return static_cast<u16>(v & 0x1FF);
  };
  u32 key = 0;
  const u16 item = itemOf(first, &key);
  int ne = 0, na = 0;
  // Bits outside the mask are fields that were not typed; if they are zero, the record is the
  // syllable itself.
  if ((key & ~mask) == 0) {
    exactRuns[ne++] = item;
  } else {
    if (!withAlt) return 1;
    altRuns[na++] = item;
  }
  if (withAlt) {
    // The limit leaves one place for the item that ItemEscapeExpand may add.
    for (u32 r = first + 1u; r < end && na < ChnMaxItems - 1; ++r) altRuns[na++] = itemOf(r, &key);
  }
  exactRuns[ne] = ChnItemEnd;
  altRuns[na] = ChnItemEnd;
  ItemEscapeExpand(ctx, exactRuns);
  ItemRunsCompress(exactRuns, exactLengths);
  ItemEscapeExpand(ctx, altRuns);
  ItemRunsCompress(altRuns, altLengths);
  return 0;
}

// --- Match path ----------------------------------------------------------------------------------

u8 MatchAddSyllable(ChineseContext* ctx, const u8* codes, u8 k, u8 withAlt, u8 triples, u8* segmentEnd) {
  k = WithoutMark(codes, k);
  u16 exact[ChnMaxItems + 2], alt[ChnMaxItems + 2];
  u8 exactLen[ChnMaxItems + 2], altLen[ChnMaxItems + 2];
  if (PinyinToBopoItems(ctx, codes, k, withAlt, exact, exactLen, alt, altLen) != 0) return 0;
  auto append = [&](const u16* runs, const u8* lengths, bool secondary) {
    for (int i = 0; runs[i] != ChnItemEnd; ++i) {
      if (*segmentEnd > ChnMatchWords - 3) return false;
      u16 s = 0, e = 0;
      ItemRunRange(ctx, runs[i], lengths[i], &s, &e);
      u16* w = ctx->matchRanges + *segmentEnd;
      *w++ = s;
      if (triples) *w++ = secondary ? s : e;
      *w++ = e;
      *segmentEnd = static_cast<u8>(*segmentEnd + (triples ? 3 : 2));
    }
    return true;
  };
  if (!append(exact, exactLen, false)) return 1;
  if (withAlt && !append(alt, altLen, true)) return 1;
  return 0;
}

// Splits the first c codes into syllables and writes the ranges of each. matchEnds[i] is the
// cumulative end of syllable i, whose words begin at matchEnds[i - 1]. The last syllable has three
// words per range, the others two. Returns the number finished, which is below the syllable count
// when the words run out.
u8 ChnPhraseLookup(ChineseContext* ctx, const SpellingEntry* e, u8* toneMasks, u8 c) {
  if (c > e->length) c = e->length;
  const u8 syllables = SpellingToneMasks(e->codes, c, toneMasks);
  ctx->matchCount = syllables;
  ctx->matchEnds[0] = 0;
  const bool combinedPinyin = ctx->inputMode == ChnModePinyin && ChnIsCombined(ctx);
  const bool explicitLetters = (ctx->flagByte & ChnFlagExplicitLetters) != 0;
  const bool matcher = ChnIsMatcherActive(ctx);
  u8 pos = 0;
  while (pos < c && !SpellCodeStartsSyllable(e->codes[pos])) ++pos;
  u8 done = 0;
  for (u8 i = 0; i < syllables && pos < c; ++i) {
    u8& end = ctx->matchEnds[i];
    const u8 segStart = i > 0 ? ctx->matchEnds[i - 1] : 0;
    end = segStart;
    u8 next = pos + 1;
    while (next < c && !SpellCodeStartsSyllable(e->codes[next])) ++next;
    const u8* syl = e->codes + pos;
    const u8 full = next - pos;
    const u8 lastCode = syl[full - 1];
    const bool tone = IsTone(lastCode);
    u8 m = WithoutMark(syl, full);
    const bool last = next >= c || i + 1 == syllables;
    const bool remain = !last;
    bool prefix = false;
    u16 mask = ChnOptionMask(ctx);
    // With fuzzy finals, an and ang count as one. Ban searched as a prefix also finds Bang, and
    // Bang is cut to Ban first, so both spellings give the same range.
    if (!combinedPinyin && (mask & FuzzyFinals) && m >= 2) {
      auto vowelRule = [&](u8 v) {
        if (v == 'a' || v == 'A') return (mask & FuzzyAng) != 0;
        if (v == 'i') return (mask & FuzzyIng) != 0;
        if (v == 'e' || v == 'E') return (mask & FuzzyEng) != 0;
        return false;
      };
      if (syl[m - 1] == 'n' && vowelRule(syl[m - 2])) {
        prefix = true;
      } else if (m >= 3 && syl[m - 1] == 'g' && syl[m - 2] == 'n' && vowelRule(syl[m - 3])) {
        prefix = true;
        --m;
      }
    }
    mask = static_cast<u16>(mask & ~FuzzyFinals);
    bool final;
    // An unfinished last syllable is matched as a prefix; a tone, delimiter or separator closes
    // it. With explicit letters and no matcher a delimiter works the other way round and lets a
    // shortened syllable stand for its longer forms.
    if (!explicitLetters || matcher) {
      final = !remain && !tone && lastCode != SpellDelimiter && lastCode != SpellSegmentSeparator;
    } else {
      final = (!remain && !tone) || lastCode == SpellDelimiter;
    }
    if (prefix) final = true;
    if (combinedPinyin) {
      if (MatchAddSyllable(ctx, syl, full, final, last, &end) != 0) break;
    } else {
      bool full144 = false;
      // Bit t of the option mask enables fuzzy rule t; 9 is the typed spelling itself and needs no
      // bit.
      for (u8 t = 0; t <= 9 && !full144; ++t) {
        if (t != 9 && (mask & (1u << t)) == 0) continue;
        u8 variant[ChnMaxSyllableLetters + 2];
        const u8 v = m <= ChnMaxSyllableLetters ? PinyinFuzzyInitials(t, syl, variant, m) : 0;
        if (end + 3 > ChnMatchWords) {
          full144 = true;
          break;
        }
        if (v < 1 || v > ChnMaxSyllableLetters) continue;
        const bool widen = (final && remain) || prefix;
        const bool wantThird = last || widen;
        u16 s = 0, second = 0, third = 0;
        if (SyllableRange(ctx, variant, v, final, &s, &second, wantThird ? &third : nullptr) != 0) continue;
        // An inner syllable has no third word, and fuzzy finals count as exact, so the prefix end
        // takes the place of the exact end.
        if (widen) second = third;
        ctx->matchRanges[end++] = s;
        ctx->matchRanges[end++] = second;
        if (last) ctx->matchRanges[end++] = third;
      }
      // The variants of one syllable in ascending order of their first word.
      const u8 stride = last ? 3 : 2;
      for (u32 a = segStart + stride; a + stride <= end; a += stride) {
        for (u32 b = a; b > segStart && ctx->matchRanges[b - stride] > ctx->matchRanges[b]; b -= stride) {
          for (u8 w = 0; w < stride; ++w) {
            const u16 tmp = ctx->matchRanges[b + w];
            ctx->matchRanges[b + w] = ctx->matchRanges[b - stride + w];
            ctx->matchRanges[b - stride + w] = tmp;
          }
        }
      }
      if (full144) break;
    }
    // A syllable broken off for lack of room does not get here, so matchCount covers finished
    // ones.
    ++done;
    pos = next;
    if (i + 1 < ChnMaxSegments) ctx->matchEnds[i + 1] = end;
  }
  ctx->matchCount = done;
  return done;
}

// Reads each input code as a key with several letters and adds the syllables beginning with them.
// Full and partial matches are not told apart, so the last key's triple holds the end twice.
u8 MatchAddInitials(ChineseContext* ctx) {
  ctx->matchEnds[0] = 0;
  const u8 keys = ctx->inputCodeCount < ChnMaxSegments ? ctx->inputCodeCount : ChnMaxSegments;
  u8 end = 0;
  for (u8 i = 0; i < keys; ++i) {
    const bool last = i + 1 == keys;
    const u8 words = last ? 3 : 2;
    u16 letters[KeyCodesPerPage];
    u8 count = 0;
    const EngineStatus st = [&] {
      SubDbScope scope(ctx);
      return ChnDbCodeRange(&ctx->dbReader, ctx->inputCodes[i] & 0x1F, 1, KeyCodesPerPage, letters, &count);
    }();
    if (st != StatusOk) count = 0;
    for (u8 k = 0; k < count; ++k) {
      if (!IsUpper(static_cast<u8>(letters[k])) || letters[k] > 0xFF) continue;
      const u8 l = static_cast<u8>(letters[k] + 32);
      u16 exact[ChnMaxItems + 2], alt[ChnMaxItems + 2];
      u8 exactLen[ChnMaxItems + 2], altLen[ChnMaxItems + 2];
      if (PinyinToBopoItems(ctx, &l, 1, 1, exact, exactLen, alt, altLen) != 0) continue;
      for (int list = 0; list < 2; ++list) {
        const u16* runs = list == 0 ? exact : alt;
        const u8* lens = list == 0 ? exactLen : altLen;
        for (int r = 0; runs[r] != ChnItemEnd; ++r) {
          if (end + words > ChnMatchWords) {
            ctx->matchEnds[i] = end;
            ctx->matchCount = i;
            return i;
          }
          u16 s = 0, e = 0;
          ItemRunRange(ctx, runs[r], lens[r], &s, &e);
          ctx->matchRanges[end++] = s;
          if (last) ctx->matchRanges[end++] = e;
          ctx->matchRanges[end++] = e;
        }
      }
    }
    ctx->matchEnds[i] = end;
  }
  ctx->matchCount = keys;
  return keys;
}

void InitialsMatchPath(ChineseContext* ctx) {
  if (ctx->inputMode == ChnModePinyin && ChnIsCombined(ctx)) {
    MatchAddInitials(ctx);
    return;
  }
  ctx->matchEnds[0] = 0;
  const u16 mask = ChnOptionMask(ctx);
  const u8 keys = ctx->inputCodeCount < ChnMaxSegments ? ctx->inputCodeCount : ChnMaxSegments;
  u8 end = 0;
  u8 processed = 0;
  for (u8 i = 0; i < keys; ++i) {
    const bool last = i + 1 == keys;
    const u8 words = last ? 3 : 2;
    const u8 key = ctx->inputCodes[i] & 0x1F;
    u16 letters[KeyCodesPerPage];
    u8 count = 0;
    const EngineStatus st = [&] {
      SubDbScope scope(ctx);
      return ChnDbCodeRange(&ctx->dbReader, key, 1, KeyCodesPerPage, letters, &count);
    }();
    if (st != StatusOk) count = 0;
    const u8 segStart = end;
    bool stop = false;
    auto add = [&](u8 letter, bool merge) {
      if (end + words > ChnMatchWords) {
        stop = true;
        return;
      }
      u16 s = 0, second = 0, third = 0;
      if (SyllableRange(ctx, &letter, 1, 1, &s, &second, &third) != 0) return;
      // A range that starts where the previous letter's ends is joined to it: [10,20) and [20,35)
      // become [10,35), which saves match words. On the last key the exact end moves along.
      if (merge && end > segStart && ctx->matchRanges[end - 1] == s) {
        ctx->matchRanges[end - 1] = third;
        if (last) ctx->matchRanges[end - 2] = third;
        return;
      }
      ctx->matchRanges[end++] = s;
      if (last) ctx->matchRanges[end++] = third;
      ctx->matchRanges[end++] = third;
    };
    for (u8 k = 0; k < count && !stop; ++k) {
      if (letters[k] > 0xFF || !SpellCodeStartsSyllable(static_cast<u8>(letters[k]))) continue;
      add(static_cast<u8>(letters[k]), true);
    }
    struct Fuzzy {
      u8 key;
      u16 option;
      u8 letter;
    };
    // Fuzzy rules give a key letters from other keys: with F and H treated alike, key 3 also takes
    // H and key 4 takes F. They are added as separate ranges, without joining.
    static constexpr Fuzzy fuzzy[] = {{3, FuzzyFH, 'H'}, {4, FuzzyFH, 'F'}, {5, FuzzyNL, 'N'},
                                      {5, FuzzyRL, 'R'}, {6, FuzzyNL, 'L'}, {7, FuzzyRL, 'L'}};
    for (const Fuzzy& f : fuzzy) {
      if (stop || f.key != key || (mask & f.option) == 0) continue;
      add(f.letter, false);
    }
    // A key whose ranges did not fit is left out of matchCount.
    if (stop) break;
    ctx->matchEnds[i] = end;
    ++processed;
  }
  ctx->matchCount = processed;
}

}  // namespace qwo
