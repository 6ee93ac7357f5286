// Pinyin and Bopomofo spellings of ambiguous keys: the walk of the database's key
// index, the fuzzy key variants, the checks a spelling found must pass, and the
// generation that puts the good ones into the spelling list.
//
// Key codes: bits 0-4 the key number, bits 5-7 the mark typed after the key (1-6 a
// tone, 7 a delimiter). The key index is read in the phonetic sub-database (block
// base phoneticSubDbPos): per level a mask of the continuing keys, then per such key
// its run of codes (link = low byte, letter choice = high byte, syllable-end mark =
// the flag bit) and the offset of its next level. Links are below 32, so a run holds
// at most 32 spellings.
#include "chinese/chnpinyin.h"

#include "chinese/chinese.h"
#include "chinese/chnsegments.h"

namespace qwo {
namespace {

constexpr u8 StreamSlot = 1;
constexpr u8 TableSlot = 0;  // the slot the code table's entries are read through
constexpr u8 RunLimit = 32;
constexpr u8 LinkDivisor = 32;
constexpr u8 MarkDelimiter = 7;
// Stands for "no key before this one" when KeyIndexSpelling turns the first choice into a letter.
constexpr u8 NoPair = 255;

u8 KeyNumber(u8 code) { return code & 0x1F; }
u8 MarkOf(u8 code) { return code >> 5; }
bool IsTone(u8 c) { return c >= SpellToneFirst && c <= SpellToneLast; }
// Case matters: 'A' and 'E' are accepted beside their lower-case forms, but 'I' is not, and IsZcs
// takes capitals only.
bool IsVowelBeforeN(u8 c) { return c == 'a' || c == 'A' || c == 'e' || c == 'E' || c == 'i'; }
bool IsZcs(u8 c) { return c == 'Z' || c == 'C' || c == 'S'; }

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0b1011 takes 3 passes.
u32 PopCount(u32 v) {
  u32 n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

// Skips the code runs and offset codes of `siblings` later keys of a level.
void SkipSiblings(ChnDbReader* r, u8 siblings) {
  for (u8 i = 0; i < siblings && !ChnDbReadFailed(r, StreamSlot); ++i) {
    ChnDbSkipCodes(r);
    ChnDbReadOffset(r, 0, 0);
  }
}

// Expects the stream just after a run, at that key's offset. A non-zero offset says where the next
// level is; zero means the next level follows the later siblings of the same level, so those must
// be skipped to reach it.
void KeyIndexNextLevel(ChnDbReader* r, u8 siblings) {
  const u32 offset = ChnDbReadOffset(r, 0, 1);
  if (offset != 0) {
    ChnDbSeek(r, offset, StreamSlot);
  } else {
    SkipSiblings(r, siblings);
  }
}

// The run at `pos` of the stream decoded whole, from the cache or read now and
// kept; nullptr when the stream already met a failed read, a read of the run
// fails or the run is longer than an entry holds: the caller then reads the
// stream itself, as without a cache.
const KeyRun* DecodedRun(ChineseContext* ctx, u32 pos, u8 level) {
  ChnDbReader* r = &ctx->dbReader;
  if (ChnDbReadFailed(r, StreamSlot) || level >= KeyRunLevels) return nullptr;
  const u8 block = r->currentBlock & 1;
  // The + 1 keeps 0 free to mean an empty entry, so a run at position 0 can still be told from an
  // unused one.
  const u32 at = r->blocks[block].basePos + pos + 1;
  KeyRun* ways = ctx->keyRuns.entries[level];
  u8& recent = ctx->keyRuns.recent[level];
  for (u8 w = 0; w < KeyRunWays; ++w) {
    if (ways[w].at == at && ways[w].block == block) {
      recent = w;
      return &ways[w];
    }
  }
  // The entry after the one used last is overwritten, so with more than one way the run just used
  // survives a miss.
  recent = static_cast<u8>((recent + 1) % KeyRunWays);
  KeyRun& e = ways[recent];
  // Emptied before the first record is overwritten: giving up halfway must not leave the old
  // position standing over a mix of old and new records.
  e.at = 0;
  ChnDbSeek(r, pos, StreamSlot);
  if (!ChnDbHolds(r, StreamSlot)) return nullptr;
  // Given up: the stream back at the run's start with no failed read, as it came.
  auto giveUp = [&]() -> const KeyRun* {
    ChnDbSeek(r, pos, StreamSlot);
    r->blocks[block].streams[StreamSlot].readFailed = 0;
    return nullptr;
  };
  ChnCodeRecord rec{};
  u32 low = 0, high = 0;
  u8 leading = 0;
  bool counting = true;
  for (u8 i = 0; i < KeyRunRecords; ++i) {
    const u8 end = ChnDbReadCode(r, &rec, &low, &high, LinkDivisor);
    // A code-table entry that could not be read decodes as 0; such a run must not be kept.
    if (ChnDbReadFailed(r, StreamSlot) || ChnDbReadFailed(r, TableSlot)) return giveUp();
    const u32 nibbles = ChnDbTell(r, StreamSlot) - pos;
    // The ends are stored as bytes relative to the run's start, so a run reaching further than 255
    // cannot be kept.
    if (nibbles > 255) return giveUp();
    e.low[i] = rec.low;
    e.high[i] = rec.high;
    e.flag[i] = rec.flag;
    e.endNibbles[i] = static_cast<u8>(nibbles);
    // Counts the records ahead of the first link of 32 or more; later ones stay out even when
    // their link is small. Links 3, 7, 40, 5 give leading = 2 while records = 4.
    if (counting && rec.low < RunLimit) {
      ++leading;
    } else {
      counting = false;
    }
    if (end != 0) {
      e.records = static_cast<u8>(i + 1);
      e.leading = leading;
      e.block = block;
      // Written last, since a non-zero position is what makes the entry valid for the lookup
      // above.
      e.at = at;
      return &e;
    }
  }
  return giveUp();
}

// The spellings of the run of key position `level` at the stream's position, the
// stream left after it.
u8 RunCount(ChineseContext* ctx, u8 level) {
  ChnDbReader* r = &ctx->dbReader;
  const u32 pos = ChnDbTell(r, StreamSlot);
  if (const KeyRun* run = DecodedRun(ctx, pos, level)) {
    // A cached run was not read from the stream, or was left wherever an earlier use put it, so
    // the stream is moved past the last record by hand. KeyIndexNextLevel relies on being there.
    ChnDbSeek(r, pos + run->endNibbles[run->records - 1], StreamSlot);
    return run->leading;
  }
  // The limit goes in as the ceiling and comes back as the number of spellings.
  u32 limit = RunLimit;
  ChnDbReadCodeRun(r, &limit, LinkDivisor);
  return static_cast<u8>(limit);
}

}  // namespace

// Zeroing the positions is enough, because a lookup compares them with values of at least 1; the
// records themselves may stay.
void KeyRunCacheClear(ChineseContext* ctx) {
  for (KeyRun(&level)[KeyRunWays] : ctx->keyRuns.entries)
    for (KeyRun& e : level) e.at = 0;
}

// --- Key index ------------------------------------------------------------------------------

u8 KeyIndexChild(ChineseContext* ctx, u8 key, u8 position, u32* runPositions, u8* count) {
  // Expects the stream at the mask of a level. Siblings before the key are skipped, and the number
  // after it is kept for KeyIndexNextLevel. With mask 0b10110 and key 3 (bit 2), one sibling (bit
  // 1) is skipped and one (bit 4) is remembered.
  ChnDbReader* r = &ctx->dbReader;
  const u16 mask = ChnDbReadCharCode(r);
  const u8 bit = static_cast<u8>(key - 1);
  // The range tests come before the shift: key 0 wraps to bit 255, and a mask has 16 bits.
  if (key == 0 || bit >= 16 || ((mask >> bit) & 1) == 0 || ChnDbReadFailed(r, StreamSlot)) return 0;
  SkipSiblings(r, static_cast<u8>(PopCount(mask & ((1u << bit) - 1))));
  ctx->keyIndexSiblings[position + 1] = static_cast<u8>(PopCount(static_cast<u32>(mask) >> (bit + 1)));
  // Kept so that KeyIndexSpelling can trace links back through the runs and a later walk can
  // resume here.
  runPositions[position] = ChnDbTell(r, StreamSlot);
  *count = RunCount(ctx, position);
  return ChnDbReadFailed(r, StreamSlot) ? 0 : 1;
}

void KeyIndexSpelling(ChineseContext* ctx, const u8* keys, u8 n, u8 j, const u32* runPositions, SpellingEntry* out,
                      u8* mark) {
  // Works in two passes. The first goes from the last key to the first, as a record's link is the
  // index of its record in the previous key's run: j = 2 takes record 1 of the last run, and if
  // its link is 4, record 4 of the run before. The second goes forward, because turning a choice
  // into a letter needs the key and choice before it.
  ChnDbReader* r = &ctx->dbReader;
  const ChnDbBlock& b = r->blocks[0];
  u8 choices[ChnMaxKeys + 2];
  u8 wanted = static_cast<u8>(j - 1);
  // The record each run links to, read where the cache holds the run; the stream
  // ends where reading the last run up to its record leaves it.
  u32 streamEnd = 0;
  bool streamEndSet = false;
  for (int k = n - 1; k >= 0; --k) {
    if (const KeyRun* run = DecodedRun(ctx, runPositions[k], static_cast<u8>(k))) {
      // An index past the end falls back to the last record, just as the uncached loop below stops
      // at the record with the end mark.
      const u8 i = wanted < run->records ? wanted : static_cast<u8>(run->records - 1);
      choices[k] = run->high[i];
      // The caller's mark belongs to the whole spelling, so it is taken from the last key's run
      // alone.
      if (k == n - 1) *mark = run->flag[i];
      wanted = run->low[i];
      streamEnd = runPositions[k] + run->endNibbles[i];
      streamEndSet = true;
      continue;
    }
    // Reading uncached leaves the stream in the right place by itself; a position noted for a
    // cached run of a later key must not replace it.
    streamEndSet = false;
    ChnDbSeek(r, runPositions[k], StreamSlot);
    ChnCodeRecord rec{};
    u32 low = 0, high = 0;
    for (u8 i = 0;; ++i) {
      const u8 end = ChnDbReadCode(r, &rec, &low, &high, LinkDivisor);
      if (i == wanted || end != 0 || ChnDbReadFailed(r, StreamSlot)) break;
    }
    choices[k] = rec.high;
    if (k == n - 1) *mark = rec.flag;
    wanted = rec.low;
  }
  if (streamEndSet) ChnDbSeek(r, streamEnd, StreamSlot);
  u8 previousKey = NoPair, previousChoice = 0;
  for (u8 k = 0; k < n; ++k) {
    const u8 key = static_cast<u8>(KeyNumber(keys[k]) - 1);
    const u8 choice = ChnDbPairCode(r, key, choices[k], previousKey, previousChoice);
    u8 letter = 0;
    // A key outside the table yields letter 0 instead of an index beyond codeStarts.
    if (key < ChnMaxCodes && key < r->blockEntries[0].codeCount)
      letter = static_cast<u8>(ChnDbReadAt(r, 1, b.codeDataStart + (b.codeStarts[key] + choice) * 2u, 1));
    out->codes[k] = letter;
    previousKey = key;
    previousChoice = choice;
  }
  out->length = n;
}

u8 KeyIndexWalk(ChineseContext* ctx, const u8* keys, u8 n, u8 j, SpellingEntry* out, u32* runPositions, u8 resume,
                u8* count, u8* mark) {
  // Returns 0 on success, the 1-based number of the first key that has no continuation, or n + 1
  // when the keys are walked but spelling j does not exist. resume is how many leading keys are
  // unchanged since an earlier walk; their runPositions and keyIndexSiblings must still be valid.
  // With resume = 2 and n = 4 the second key's run is counted again and the walk goes on with the
  // third key.
  SubDbScope scope(ctx);
  ChnDbReader* r = &ctx->dbReader;
  *count = 0;
  *mark = 0;
  if (n == 0 || n > ChnMaxKeys + 1) return n + 1;
  if (resume > n) resume = n;
  if (resume == 0) {
    ChnDbSeek(r, r->blocks[0].levelBases[0], StreamSlot);
  } else {
    ChnDbSeek(r, runPositions[resume - 1], StreamSlot);
    *count = RunCount(ctx, static_cast<u8>(resume - 1));
    // RunCount has just left the stream behind the run, where this key's offset is; the sibling
    // count is the one KeyIndexChild stored when it walked key number resume.
    if (resume < n) KeyIndexNextLevel(r, ctx->keyIndexSiblings[resume]);
  }
  for (u8 k = resume; k < n; ++k) {
    if (!KeyIndexChild(ctx, KeyNumber(keys[k]), k, runPositions, count)) return k + 1;
    if (k + 1 < n) KeyIndexNextLevel(r, ctx->keyIndexSiblings[k + 1]);
  }
  // Spellings are numbered from 1, so j = 0 is refused along with numbers beyond the run.
  if (*count < j || j == 0) return n + 1;
  KeyIndexSpelling(ctx, keys, n, j, runPositions, out, mark);
  return 0;
}

// --- Key variants ----------------------------------------------------------------------------

void PinyinFuzzyKeyBits(ChineseContext* ctx, u16* bits, FuzzyKeys* k) {
  {
    SubDbScope scope(ctx);
    ChnDbReader* r = &ctx->dbReader;
    // Key numbers start at 1 here, as in the key codes, hence the + 1.
    auto key = [&](u8 letter) { return static_cast<u8>(ChnKeyOfChar(r, letter) + 1); };
    k->z = key('z');
    k->s = key('s');
    k->c = key('c');
    k->a = key('a');
    k->e = key('e');
    k->i = key('i');
    k->n = key('n');
    k->l = key('l');
    k->r = key('r');
    k->f = key('f');
    k->h = key('h');
    k->g = key('g');
  }
  const u16 mask = ChnOptionMask(ctx);
  const u8 n = ctx->inputCodeCount;
  for (u8 i = 0; i < n; ++i) {
    const u8 key = KeyNumber(ctx->inputCodes[i]);
    const u8 before = i > 0 ? KeyNumber(ctx->inputCodes[i - 1]) : 0;
    // Bit v - 1 offers variant v of PinyinApplyKeyVariants for this key. A key of 'l' with both
    // FuzzyRL and FuzzyNL set gets 0x010 and 0x040, that is variants 5 and 7.
    u16 b = 0;
    if (i + 1 < n && ((key == k->z && (mask & FuzzyZh)) || (key == k->s && (mask & FuzzySh)) ||
                      (key == k->c && (mask & FuzzyCh))))
      b |= 0x001;
    if (i > 0 && key == k->n &&
        ((before == k->a && (mask & FuzzyAng)) || (before == k->e && (mask & FuzzyEng)) ||
         (before == k->i && (mask & FuzzyIng))))
      b |= 0x002;
    // Dropping an h or g is offered only after a key that could have gained one, so the keys must
    // be handled from left to right.
    if (i > 0 && (bits[i - 1] & 0x001) && key == k->h) b |= 0x004;
    if (i > 0 && (bits[i - 1] & 0x002) && key == k->g) b |= 0x008;
    if (key == k->l && (mask & FuzzyRL)) b |= 0x010;
    if ((key == k->n && (mask & FuzzyNL)) || (key == k->r && (mask & FuzzyRL))) b |= 0x020;
    if (key == k->l && (mask & FuzzyNL)) b |= 0x040;
    if (key == k->h && (mask & FuzzyFH)) b |= 0x080;
    if (key == k->f && (mask & FuzzyFH)) b |= 0x100;
    bits[i] = b;
  }
}

// Writes the keys to search for: variants 1 and 2 add an h or g key, 3 and 4 drop the typed one, 5
// to 9 swap a key. firstChanged comes in as a 1-based typed key and goes out as the number of
// written keys before it. With variants {1, 0} and firstChanged 2 it becomes 2, since the first
// key wrote two.
u8 PinyinApplyKeyVariants(const u8* codes, u8* out, u8 contextCount, u8 n, const u8* variants, const FuzzyKeys* k,
                          u8* firstChanged) {
  const u32 room = contextCount < ChnMaxKeys ? ChnMaxKeys - contextCount : 0;
  u32 v = 0;
  u8 place = 0;
  auto put = [&](u8 code) {
    // Counting goes on after the room is used up, so the caller can tell from the result that the
    // keys did not fit.
    if (v < room) out[v] = code;
    ++v;
  };
  for (u8 i = 0; i < n; ++i) {
    if (i + 1 == *firstChanged) place = static_cast<u8>(v);
    const u8 code = codes[i];
    const u8 marks = code & 0xE0;
    switch (variants[i]) {
      case 1:
      case 2:
        // The mark moves to the added key, because it has to stay behind the last key of the
        // sound: z with mark 2 becomes plain z, then h with mark 2.
        put(KeyNumber(code));
        put(static_cast<u8>((variants[i] == 1 ? k->h : k->g) | marks));
        break;
      case 3:
      case 4:
        // The key is dropped but its mark is not: it passes to the key written before it.
        if (v > 0 && v - 1 < room) out[v - 1] = static_cast<u8>(KeyNumber(out[v - 1]) | marks);
        break;
      case 5: put(static_cast<u8>(k->r | marks)); break;
      case 6: put(static_cast<u8>(k->l | marks)); break;
      case 7: put(static_cast<u8>(k->n | marks)); break;
      case 8: put(static_cast<u8>(k->f | marks)); break;
      case 9: put(static_cast<u8>(k->h | marks)); break;
      default: put(code); break;
    }
  }
  *firstChanged = place;
  // Held at 255 rather than wrapped, so a count that is too large never looks small.
  return v < 255 ? static_cast<u8>(v) : 255;
}

// Undoes the variants in a spelling found for the varied keys, giving one letter per typed key
// again. Typed z, a with variant 1 turns "Zha" into "Za"; typed z, h, a with variant 3 on the h
// turns "Za" into "Zha". Returns 0, with the spelling untouched, when its letters do not have the
// form the variant calls for; this matters because keys are ambiguous and the walk also finds
// other letters.
u8 PinyinRevertVariants(const u8* variants, SpellingEntry* s, const u8* codes, u8 n, const FuzzyKeys* k) {
  u8 written[ChnSpellingMax];
  u32 x = 0;
  const u32 len = s->length;
  auto at = [&](u32 i) -> u8 { return i < len ? s->codes[i] : 0; };
  for (u8 i = 0; i < n; ++i) {
    const u8 c = at(x);
    switch (variants[i]) {
      case 0:
        if (x >= len) return 0;
        written[i] = c;
        ++x;
        break;
      case 1:
        if (!IsZcs(c) || at(x + 1) != 'h') return 0;
        written[i] = c;
        x += 2;
        break;
      case 2:
        if (c != 'n' || at(x + 1) != 'g' || x == 0 || !IsVowelBeforeN(at(x - 1))) return 0;
        written[i] = c;
        x += 2;
        break;
      case 3:
        // The letter is restored without consuming any of the spelling, so x stays. A spelling
        // that has an 'h' here already is refused.
        if (x == 0 || !IsZcs(at(x - 1)) || c == 'h') return 0;
        written[i] = 'h';
        break;
      case 4:
        if (x < 2 || !IsVowelBeforeN(at(x - 2)) || at(x - 1) != 'n' || c == 'g') return 0;
        written[i] = 'g';
        break;
      case 5:
        if (c != 'R') return 0;
        written[i] = 'L';
        ++x;
        break;
      case 6: {
        if (c != 'L') return 0;
        // Variant 6 serves both r and n keys, so the typed key decides which letter comes back.
        const u8 key = KeyNumber(codes[i]);
        if (key == k->r) {
          written[i] = 'R';
        } else if (key == k->n) {
          written[i] = 'N';
        } else {
          return 0;
        }
        ++x;
        break;
      }
      case 7:
        if (c != 'N' || at(x + 1) == 'g') return 0;
        written[i] = 'L';
        ++x;
        break;
      case 8:
        if (c != 'F') return 0;
        written[i] = 'H';
        ++x;
        break;
      case 9:
        if (c != 'H') return 0;
        written[i] = 'F';
        ++x;
        break;
      default:
        return 0;
    }
  }
  // Letters left over mean the spelling does not correspond to the typed keys.
  if (x != len) return 0;
  for (u8 i = 0; i < n; ++i) s->codes[i] = written[i];
  s->length = n;
  return 1;
}

// --- Checks ----------------------------------------------------------------------------------

u8 PinyinMatchFixedPrefix(const u8* s, u8 len, const SpellingEntry* f, u16 mask) {
  // Returns how many codes of s the fixed spelling covers, or ChnNoPosition. Tones in the fixed
  // spelling are passed over. With FuzzyZh, fixed "Zha" against "Za" followed by a new syllable
  // gives 2: Z matches, the h is skipped, a matches.
  if (f->length == 0) return 0;
  u32 x = 0;
  u32 i = 0;
  auto fuzzyEqual = [&](u8 a, u8 b) {
    auto pair = [&](u8 p, u8 q) { return (a == p && b == q) || (a == q && b == p); };
    return ((mask & FuzzyNL) && pair('N', 'L')) || ((mask & FuzzyRL) && pair('R', 'L')) ||
           ((mask & FuzzyFH) && pair('F', 'H'));
  };
  while (i < f->length) {
    const u8 fc = f->codes[i];
    if (IsTone(fc)) {
      ++i;
      continue;
    }
    const u8 sc = x < len ? s[x] : 0;
    // Tested before plain equality, which would consume the n alone and then fail on a g that one
    // side has and the other lacks.
    if (i > 0 && fc == 'n' && sc == 'n' && (mask & FuzzyFinals)) {
      ++i;
      ++x;
      if (i < f->length && f->codes[i] == 'g') ++i;
      if (x < len && s[x] == 'g') ++x;
      continue;
    }
    if (x < len && fc == sc) {
      ++i;
      ++x;
      continue;
    }
    // Comes after the equality test, so an h present on both sides is matched as a pair and just a
    // one-sided h is skipped.
    if (i > 0 && (mask & (FuzzyZh | FuzzyCh | FuzzySh))) {
      if (fc == 'h' && sc != 'h') {
        ++i;
        continue;
      }
      if (sc == 'h' && fc != 'h') {
        ++x;
        continue;
      }
    }
    if (x < len && fuzzyEqual(fc, sc)) {
      ++i;
      ++x;
      continue;
    }
    return ChnNoPosition;
  }
  if (x > len) return ChnNoPosition;
  // The covered part must end where a syllable of s ends; otherwise the fixed spelling would cut a
  // syllable in two.
  if (x < len && !SpellCodeStartsSyllable(s[x])) return ChnNoPosition;
  return static_cast<u8>(x);
}

// Builds one mask per syllable, with 0 for a syllable typed without a tone: mark 3 gives 0x04.
// codes and s->codes must run in parallel, one key per letter. If a syllable carries several
// tones, the last one stands.
u8 PinyinToneMasks(u8 separateTones, const u8* codes, const SpellingEntry* s, u8 len, u8* out) {
  if (len == 0) return 0;
  const u8 first = s->codes[0];
  // Without a letter that opens a syllable at the start there is nothing to hang the first tone
  // on.
  if ((first >= 'a' && first <= 'z') || (first >= 0x80 && first <= 0xA4)) return 0;
  int n = 0;
  for (u8 i = 0; i < len; ++i) {
    if (SpellCodeStartsSyllable(s->codes[i])) {
      if (n == ChnMaxSegments) break;
      out[n++] = 0;
    }
    if (n == 0) continue;
    const u8 code = codes[i];
    const u8 mark = MarkOf(code);
    if (separateTones && IsTone(code)) {
      out[n - 1] = static_cast<u8>(1u << (code - SpellToneFirst));
    } else if (mark >= 1 && mark <= 6) {
      out[n - 1] = static_cast<u8>(1u << (mark - 1));
    }
  }
  return static_cast<u8>(n);
}

// Pairs letter i with typed key i, so variants must be undone first. Mark 7 becomes SpellDelimiter
// and marks 1 to 6 become the codes just above it. Letters or marks beyond ChnSpellingMax are cut
// off.
void SpellInsertMarks(ChineseContext* ctx, SpellingEntry* e) {
  if (ctx->flagByte & ChnFlagExplicitLetters) return;
  u8 out[ChnSpellingMax];
  u32 n = 0;
  for (u8 i = 0; i < e->length; ++i) {
    if (n < ChnSpellingMax) out[n++] = e->codes[i];
    const u8 mark = i < ctx->inputCodeCount ? MarkOf(ctx->inputCodes[i]) : 0;
    if (mark == 0 || n >= ChnSpellingMax) continue;
    out[n++] = mark == MarkDelimiter ? SpellDelimiter : static_cast<u8>(SpellDelimiter + mark);
  }
  for (u32 i = 0; i < n; ++i) e->codes[i] = out[i];
  e->length = static_cast<u8>(n);
}

// Fills keys and spelling in step, one key per letter, from the characters of the preceding
// phrases. A return of 0 can leave a partly filled spelling behind, so callers must go by the
// returned count.
u8 ContextSpellingKeys(ChineseContext* ctx, u8* keys, SpellingEntry* spelling, u8 n, u16* chars) {
  spelling->length = 0;
  if (n == 0) return 0;
  const u16* start = nullptr;
  const u8 count = ContextGetPhrases(ctx, &start, n);
  if (count == 0 || count >= 6) return 0;
  const bool bopo = ctx->inputMode != ChnModePinyin;
  for (u8 i = 0; i < count; ++i) {
    chars[i] = start[i];
    u8 letters[8];
    u8 m = 0;
    CharSpelling(ctx, start[i], letters, &m, bopo);
    if (m == 0) return 0;
    for (u8 k = 0; k < m; ++k) {
      if (spelling->length >= ChnMaxKeys) return 0;
      u8 key = 0;
      if (bopo) {
        key = BopoKeyOfCode(ctx->bopomofoKeyTable, letters[k]);
      } else {
        // The key comes from the phonetic sub-database, numbered from 1 to agree with
        // BopoKeyOfCode and the typed codes.
        SubDbScope scope(ctx);
        key = static_cast<u8>(ChnKeyOfChar(&ctx->dbReader, letters[k]) + 1);
      }
      keys[spelling->length] = key;
      spelling->codes[spelling->length++] = letters[k];
    }
  }
  return count;
}

u8 PinyinSpellingHasPhrase(ChineseContext* ctx, const SpellingEntry* s, const u16* chars, u8 count) {
  u8 masks[ChnMaxSegments];
  const u8 done = ChnPhraseLookup(ctx, s, masks, s->length);
  if (done == 0) return 0;
  // matchEnds holds running ends, so an end equal to the one before it means the last segment
  // matched nothing: ends {4, 4} give 0 without a search.
  const u8 before = done > 1 ? ctx->matchEnds[done - 2] : 0;
  if (ctx->matchEnds[done - 1] == before) return 0;
  u8 exists = 0;
  PhraseSearch(ctx, CandCodesCharIndexes, 1, &exists, 0, nullptr, nullptr, count != 0 ? chars : nullptr, count, 0,
               nullptr, &ctx->candidateList);
  return exists;
}

namespace {

// keys holds q context keys followed by v variant keys, and runPositions runs parallel to it. Both
// outlive a single walk, which is what lets the next one resume.
struct Generation {
  ChineseContext* ctx;
  u8 keys[ChnMaxKeys + 2];
  u32 runPositions[ChnMaxKeys + 2];
  SpellingEntry contextSpelling;
  u16 contextChars[8];
  u8 contextCount;  // c
  u8 q;             // context keys
  u8 v;             // variant keys
  FuzzyKeys fuzzy;
  // One digit per typed key, 0 for unchanged or 1 to 9 for a variant; together they form the
  // counter PinyinGenerateSpellings steps through.
  u8 variants[ChnInputCodes];
};

// Does some key after the keys continue the walk with a spelling that is
// `s` followed by a new syllable?
bool NextKeyStartsSyllable(Generation& g, const SpellingEntry& full) {
  // Puts a trial key behind the current ones and walks just that key by resuming at n. Entries
  // before n in keys and runPositions stay as they were, so the caller's own walk can go on
  // afterwards.
  ChineseContext* ctx = g.ctx;
  const u8 n = static_cast<u8>(g.q + g.v);
  const u8 lastKey = ctx->inputMode == ChnModePinyin ? 9 : 10;
  for (u8 key = 1; key <= lastKey; ++key) {
    g.keys[n] = key;
    u8 count = 0, mark = 0;
    SpellingEntry probe{};
    if (KeyIndexWalk(ctx, g.keys, n + 1, 1, &probe, g.runPositions, n, &count, &mark) != 0) continue;
    for (u8 j = 1; j <= count; ++j) {
      // All n + 1 keys are walked by now, so further spellings are picked from the last run
      // without another descent.
      if (j > 1 && KeyIndexWalk(ctx, g.keys, n + 1, j, &probe, g.runPositions, n + 1, &count, &mark) != 0) break;
      bool same = true;
      for (u8 i = 0; i < n && same; ++i) same = probe.codes[i] == full.codes[i];
      if (same && SpellCodeStartsSyllable(probe.codes[n])) return true;
    }
  }
  return false;
}

bool CheckSpelling(Generation& g, SpellingEntry* s, u8 walkMark) {
  ChineseContext* ctx = g.ctx;
  // Kept before the context letters are cut off, because NextKeyStartsSyllable compares spellings
  // that include them.
  const SpellingEntry full = *s;
  // The walk follows keys, and the same keys can yield other letters than those of the context.
  for (u8 i = 0; i < g.q; ++i)
    if (s->codes[i] != g.contextSpelling.codes[i]) return false;
  if (g.q >= s->length || !SpellCodeStartsSyllable(s->codes[g.q])) return false;
  if (PinyinMatchFixedPrefix(s->codes + g.q, static_cast<u8>(s->length - g.q), &ctx->fixedSpelling,
                             ChnOptionMask(ctx)) == ChnNoPosition)
    return false;
  // From here on s holds just the letters of the typed part, still in varied form; the caller
  // undoes the variants in it. Later checks use the reverted copy, whose letters line up with
  // inputCodes.
  for (u8 i = g.q; i < s->length; ++i) s->codes[i - g.q] = s->codes[i];
  s->length = static_cast<u8>(s->length - g.q);
  SpellingEntry copy = *s;
  const u8 k = ctx->inputCodeCount;
  if (!PinyinRevertVariants(g.variants, &copy, ctx->inputCodes, k, &g.fuzzy)) return false;
  // A marked key closes its syllable, so the next letter has to open one. The last letter has no
  // successor and is left out.
  for (u8 m = 0; m + 1 < copy.length; ++m)
    if (MarkOf(ctx->inputCodes[m]) != 0 && !SpellCodeStartsSyllable(copy.codes[m + 1])) return false;
  // With a delimiter typed last and no syllable-end mark from the index, the end of the syllable
  // still has to be proven by the checks below. A fixed spelling or context turns them off.
  if (k > 0 && MarkOf(ctx->inputCodes[k - 1]) == MarkDelimiter && ctx->fixedSpelling.length == 0 &&
      g.contextCount == 0 && !walkMark) {
    u8 last = 0, syllables = 0;
    for (u8 i = 0; i < copy.length; ++i) {
      if (SpellCodeStartsSyllable(copy.codes[i])) {
        last = i;
        ++syllables;
      }
    }
    if (PinyinSyllableExists(ctx, copy.codes + last, static_cast<u8>(copy.length - last), 0) != 0) return false;
    // The trial needs room for one more key; with the keys already at ChnMaxKeys it is not made.
    if (syllables > 1 && g.q + g.v < ChnMaxKeys && !NextKeyStartsSyllable(g, full)) return false;
  }
  return true;
}

}  // namespace

// Runs through all combinations of key variants like an odometer, the rightmost digit fastest, and
// walks the index for each. The unvaried keys come last, once the digits have all returned to 0;
// with no fuzzy option set they are the single pass. For typed z, h with bits {0x001, 0x004} the
// order is {0, 3}, {1, 0}, {0, 0}.
void PinyinGenerateSpellings(ChineseContext* ctx, u8 phrases) {
  if (ctx->phoneticSubDbPos == 0) return;
  Generation g{};
  g.ctx = ctx;
  const u8 k = ctx->inputCodeCount < ChnInputCodes ? ctx->inputCodeCount : ChnInputCodes;
  if (k == 0) return;
  const u16 mask = ChnOptionMask(ctx);
  const u8 type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
  const u8 kind = ChnIsMatcherActive(ctx) ? SpellKindAlternative : SpellKindPrimary;
  g.contextCount = ContextSpellingKeys(ctx, g.keys, &g.contextSpelling, phrases, g.contextChars);
  // Context was asked for but could not be spelled, so nothing is generated rather than spellings
  // that ignore it.
  if (phrases > 0 && g.contextCount == 0) return;
  g.q = g.contextSpelling.length;
  if (g.q + k > ChnMaxKeys) return;
  u16 bits[ChnInputCodes] = {};
  if (mask != 0) PinyinFuzzyKeyBits(ctx, bits, &g.fuzzy);
  u8 resume = 0;
  u8 advance = k;
  bool lastPass = false;
  while (!lastPass) {
    u8 changed = 1;
    u8 odometer = 0;
    if (mask == 0) {
      lastPass = true;
    } else {
      bool found = false;
      for (int pos = advance; pos >= 1 && !found; --pos) {
        const u8 idx = static_cast<u8>(pos - 1);
        for (u8 v = static_cast<u8>(g.variants[idx] + 1); v <= 9; ++v) {
          if ((bits[idx] & (1u << (v - 1))) == 0) continue;
          // Adding a g and dropping the typed one, or the same with h below, gives the unvaried
          // keys again and would repeat their spellings.
          if (idx > 0 && v == 4 && g.variants[idx - 1] == 2) continue;
          if (idx > 0 && v == 3 && g.variants[idx - 1] == 1) continue;
          g.variants[idx] = v;
          changed = static_cast<u8>(pos);
          odometer = static_cast<u8>(pos);
          found = true;
          break;
        }
        // No higher variant for this key: its digit returns to 0 and the carry goes to the key on
        // its left.
        if (!found) g.variants[idx] = 0;
      }
      if (!found) {
        changed = 1;
        lastPass = true;
      }
    }
    const u8 v = PinyinApplyKeyVariants(ctx->inputCodes, g.keys + g.q, g.q, k, g.variants, &g.fuzzy, &changed);
    if (g.q + v > ChnMaxKeys) {
      // Variant keys that do not fit: this combination is skipped.
      advance = k;
      continue;
    }
    g.v = v;
    const u8 place = mask == 0 ? 1 : changed;
    // The walk may keep no more keys than the previous combination shares with this one. It is
    // lowered but never raised, as an earlier failed walk may have reached fewer.
    if (g.q + place < resume) resume = static_cast<u8>(g.q + place);
    const u8 n = static_cast<u8>(g.q + v);
    u8 r = 0;
    u8 count = 0;
    for (u8 j = 1;; ++j) {
      SpellingEntry s{};
      u8 mark = 0;
      r = KeyIndexWalk(ctx, g.keys, n, j, &s, g.runPositions, resume, &count, &mark);
      if (r != 0) {
        // The walk got as far as the key before the failing one, so that many run positions are
        // good.
        resume = static_cast<u8>(r - 1);
        // The context keys themselves lead nowhere in the index, and no variant of the typed keys
        // can change that.
        if (r <= g.q) return;
        break;
      }
      resume = n;
      // The order matters: CheckSpelling cuts off the context, the revert restores one letter per
      // typed key, and SpellInsertMarks depends on that pairing.
      if (CheckSpelling(g, &s, mark) && PinyinRevertVariants(g.variants, &s, ctx->inputCodes, k, &g.fuzzy)) {
        SpellInsertMarks(ctx, &s);
        s.type = type;
        s.kind = kind;
        // With a fixed spelling or context, a spelling is listed only if a phrase exists for it.
        if ((ctx->fixedSpelling.length == 0 && g.contextCount == 0) ||
            PinyinSpellingHasPhrase(ctx, &s, g.contextChars, g.contextCount) != 0)
          SpellListInsert(&ctx->spellingList, &s, kind, 0, j, mark, 0, 0, odometer, 0);
      }
      if (j >= count) break;
    }
    if (lastPass) break;
    if (r == 0 || r > n) {
      advance = k;
    } else {
      // The walk failed at key r, so combinations that differ only behind it would fail too. r is
      // mapped back to a typed key, as added keys shift it right and dropped ones left: with
      // variants {1, 0, 0} and no context, failing key 3 is typed key 2; with {0, 3, 0}, failing
      // key 2 is typed key 3.
      int p = r - g.q;
      for (int m = 0; m < p && m < k; ++m) {
        if (g.variants[m] == 1 || g.variants[m] == 2) {
          // If the failing key is the base key itself, its added h or g lies behind it and shifts
          // nothing.
          if (m != p - 1) --p;
        } else if (g.variants[m] == 3 || g.variants[m] == 4) {
          ++p;
        }
      }
      if (p < 1) p = 1;
      if (p > k) p = k;
      // The digits behind the failing key restart at 0, and the next step of the counter begins at
      // that key.
      for (int m = p; m < k; ++m) g.variants[m] = 0;
      advance = static_cast<u8>(p);
    }
  }
}

// --- A stored spelling against the typed keys ------------------------------------------------------

u8 PinyinMatch(ChineseContext* ctx, SpellingEntry* s, const u8* keys, u8 n, u8* toneMasks) {
  // Returns 0 for no match, 1 when the keys cover just the start of the spelling and 2 when they
  // cover all of it. On a match s is cut to n codes, in Pinyin rewritten to the letters as typed;
  // on 0 it is unchanged.
  const u16 mask = ChnOptionMask(ctx);
  const u8 len = s->length;
  if (PinyinMatchFixedPrefix(s->codes, len, &ctx->fixedSpelling, mask) == ChnNoPosition) return 0;
  u8 x = 0;
  if (ctx->inputMode != ChnModePinyin) {
    if (len < n) return 0;
    for (u8 i = 0; i < n; ++i) {
      if (BopoKeyOfCode(ctx->bopomofoKeyTable, s->codes[i]) != KeyNumber(keys[i])) return 0;
      // A mark closes the syllable, so the next code must lie in 0xC0-0xE4, the range of codes
      // that open one.
      if (MarkOf(keys[i]) != 0 && i + 1 < len && !(s->codes[i + 1] >= 0xC0 && s->codes[i + 1] <= 0xE4)) return 0;
    }
    x = n;
  } else {
    FuzzyKeys k{};
    auto keyOf = [&](u8 letter) {
      SubDbScope scope(ctx);
      return static_cast<u8>(ChnKeyOfChar(&ctx->dbReader, letter) + 1);
    };
    k.n = keyOf('n');
    k.l = keyOf('l');
    k.r = keyOf('r');
    k.f = keyOf('f');
    k.h = keyOf('h');
    k.g = keyOf('g');
    auto vowelRule = [&](u8 v) {
      if (v == 'a' || v == 'A') return (mask & FuzzyAng) != 0;
      if (v == 'e' || v == 'E') return (mask & FuzzyEng) != 0;
      if (v == 'i') return (mask & FuzzyIng) != 0;
      return false;
    };
    auto zcsRule = [&](u8 c) {
      return (c == 'Z' && (mask & FuzzyZh)) || (c == 'C' && (mask & FuzzyCh)) || (c == 'S' && (mask & FuzzySh));
    };
    u8 written[ChnSpellingMax];
    // A point where an h or g may be missing on one side. retry is the point still open and is
    // used once; last outlives it, so that the same point is not set again after going back, which
    // would loop forever.
    struct Retry {
      u8 letter = 0;  // 0: none
      u8 key = 0;
      u8 cursor = 0;
    } retry, last;
    u8 i = 0;
    while (i < n) {
      const u8 key = KeyNumber(keys[i]);
      // Typed z, a against "Zha": the point is set at key 1, cursor 1; 'h' does not fit the a key,
      // so matching goes back, skips the 'h' and matches 'a', giving "Za". Typed z, h, a against
      // "Za" instead writes the typed h and leaves the cursor on 'a'.
      if (x > 0 && zcsRule(s->codes[x - 1])) {
        if (!(last.letter == 'h' && (last.key + 1 == i || last.key == i))) retry = last = {'h', i, x};
      } else if (i > 1 && x > 1 && s->codes[x - 1] == 'n' && vowelRule(s->codes[x - 2])) {
        if (!(last.letter == 'g' && (last.key + 1 == i || last.key == i))) retry = last = {'g', i, x};
      }
      bool ok = false;
      if (x < len) {
        const u8 c = s->codes[x];
        const bool marked = MarkOf(keys[i]) != 0 && x + 1 < len;
        if (marked && !(s->codes[x + 1] >= 'A' && s->codes[x + 1] <= 'Z')) {
          // A marked n key may stand for "ng" under the finals rule; both letters are consumed,
          // since the g would otherwise follow the mark inside a syllable.
          if (c == 'n' && key == k.n && x > 0 && vowelRule(s->codes[x - 1]) && s->codes[x + 1] == 'g') {
            written[i++] = 'n';
            x = static_cast<u8>(x + 2);
            continue;
          }
        } else {
          const u8 own = keyOf(c);
          const bool gFollows = i + 1 < n && x + 1 < len && s->codes[x + 1] == 'g';
          if (own == key) {
            written[i] = c;
            ok = true;
          } else if ((mask & FuzzyNL) && (key == k.n || key == k.l) && (c == 'L' || c == 'N') && !gFollows) {
            // The letter written is the typed one, not the stored one: a stored 'L' reached by the
            // n key is recorded as 'N'.
            written[i] = c == 'L' ? 'N' : 'L';
            ok = true;
          } else if ((mask & FuzzyRL) && (key == k.r || key == k.l) && (c == 'L' || c == 'R')) {
            written[i] = c == 'L' ? 'R' : 'L';
            ok = true;
          } else if ((mask & FuzzyFH) && (key == k.f || key == k.h) && (c == 'F' || c == 'H')) {
            written[i] = c == 'F' ? 'H' : 'F';
            ok = true;
          }
        }
      }
      if (ok) {
        ++x;
        ++i;
        continue;
      }
      // Back to the remembered point: the keys lack a letter of the spelling, or the
      // spelling lacks one the keys have.
      if (retry.letter == 0) return 0;
      const Retry r = retry;
      retry = {};
      i = r.key;
      x = r.cursor;
      if (x < len && s->codes[x] == r.letter) {
        ++x;
        continue;
      }
      const u8 rkey = KeyNumber(keys[i]);
      // A typed h or g may be surplus, but not across a mark: the h itself must be unmarked, and
      // for g the n before it, as a mark there has already closed the syllable.
      const bool hOk = r.letter == 'h' && rkey == k.h && MarkOf(keys[i]) == 0;
      const bool gOk = r.letter == 'g' && rkey == k.g && i > 0 && MarkOf(keys[i - 1]) == 0;
      if (!hOk && !gOk) return 0;
      written[i++] = r.letter;
    }
    for (u8 j = 0; j < n; ++j) s->codes[j] = written[j];
  }
  const u8 result = x == len ? 2 : 1;
  s->length = n;
  if (toneMasks != nullptr) {
    // Done after the rewrite, since PinyinToneMasks needs the letters and keys to run in parallel.
    // A null toneMasks leaves matchCount as it was.
    ctx->matchCount = PinyinToneMasks((ctx->flagByte & ChnFlagExplicitLetters) != 0, keys, s, n, toneMasks);
  }
  return result;
}

// --- Bopomofo keys --------------------------------------------------------------------------------

u8 BopoKeyOfCode(const u8* table, u8 code) {
  // Both ranges share one table of 37 keys, so 0xC1 and 0x81 give the same key. Other codes give
  // 0, which KeyIndexChild refuses as a key.
  if (code >= 0xC0 && code <= 0xE4) return table[code - 0xC0];
  if (code >= 0x80 && code <= 0xA4) return table[code - 0x80];
  return 0;
}

}  // namespace qwo
