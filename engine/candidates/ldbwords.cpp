#include "candidates/ldbwords.h"

#include <cstdint>

#include "candidates/ldb.h"
#include "core/charprops.h"
#include "core/memory.h"

namespace qwo {
namespace {

constexpr int NoByte = -1;
constexpr u32 MaxWordNumber = 0xFFFFFFFE;  // keeps LdbNoWord free and every sum below it

// --- The window of one section ------------------------------------------------
// Bytes past the section's end, or that the host did not deliver, are not
// section data: reading one ends the enumeration, as the end code would.

void Fetch(LinguisticContext* ctx, SectionCursor* c) {
  c->readPos = 0;
  c->bufferFill = 0;
  const u32 end = c->sectionStart + c->sectionLength;
  if (c->bufferOffset >= end || ctx->ldbRead == nullptr) return;
  const u32 left = end - c->bufferOffset;
  const u32 want = left < LdbWindowSize ? left : static_cast<u32>(LdbWindowSize);
  u32 got = 0;
  if (ctx->ldbRead(ctx, c->bufferOffset, want, c->buffer, &got) != 0) return;
  c->bufferFill = static_cast<u8>(got < want ? got : want);
}

int Peek(LinguisticContext* ctx, SectionCursor* c) {
  if (c->readPos >= c->bufferEnd) {
    c->bufferOffset += c->bufferEnd;
    Fetch(ctx, c);
  }
  return c->readPos < c->bufferFill ? c->buffer[c->readPos] : NoByte;
}

int Take(LinguisticContext* ctx, SectionCursor* c) {
  const int b = Peek(ctx, c);
  if (b != NoByte) ++c->readPos;
  return b;
}

// Undoes the last Take, fetching the window one byte earlier when it has moved on.
void PutBack(LinguisticContext* ctx, SectionCursor* c) {
  if (c->readPos > 0) {
    --c->readPos;
    return;
  }
  c->bufferOffset -= 1;
  Fetch(ctx, c);
}

u32 Tell(const SectionCursor* c) { return c->bufferOffset + c->readPos; }

// Adds n words to a word number; false when the sum would leave the range.
bool AddWords(u32& to, u32 from, std::uint64_t n) {
  const std::uint64_t sum = static_cast<std::uint64_t>(from) + n;
  if (sum > MaxWordNumber) return false;
  to = static_cast<u32>(sum);
  return true;
}

LdbState& State(LinguisticContext* ctx) { return ctx->info->ldb; }

void Exhaust(LinguisticContext* ctx) { State(ctx).decoder.decodeExhausted = 1; }

// Positions section s on word t unless its current run already holds t.
// False when the enumeration ended.
bool Position(LinguisticContext* ctx, u8 s, u32 t) {
  LdbState& ldb = State(ctx);
  SectionCursor* c = &ldb.sectionCursor[s];
  if (t >= c->runEnd) LdbSeekStream(ctx, c, s, t);
  return !ldb.decoder.decodeExhausted;
}

void Mark(LinguisticContext* ctx, int position, u16 x) {
  LdbState& ldb = State(ctx);
  if (x == ldb.tables.ldbNoCharIndex || x >= ldb.tables.ldbAlphabetSize) return;
  LdbBitmapSet(ldb.search.searchBitmap[position], x);
  LdbBitmapSet(ldb.search.searchBitmapExact[position], x);
  if (position < LdbWeightPositions) ldb.search.searchWeight[position][x] = 1;
}

// Completes the accepted word t from position `from` on: finds its end of word,
// writes the remaining characters and hands the word out.
void Deliver(LinguisticContext* ctx, u32 t, u8 from) {
  LdbState& ldb = State(ctx);
  const LdbTables& tables = ldb.tables;
  u16 length = tables.ldbSectionCount;
  for (u8 i = from; i < tables.ldbSectionCount; ++i) {
    if (!Position(ctx, i, t)) return;
    if (ldb.sectionCursor[i].runChar == tables.ldbEndOfWordIndex) {
      length = i;
      break;
    }
  }
  *ldb.decoder.decodeLength = length;
  ldb.decoder.decodeWordNumber = t;
}

// --- The correction search ------------------------------------------------------
// Words that may differ from the input by length, by up to c characters, or that
// continue beyond it. Every rejection moves t to the end of a run that already
// decides the outcome; the length caches spare the bisection and the test of
// section n + c while t stays below their ends.

u32 Min(u32 a, u32 b) { return a < b ? a : b; }
u32 Max(u32 a, u32 b) { return a > b ? a : b; }

void DecodeCorrection(LinguisticContext* ctx) {
  LdbState& ldb = State(ctx);
  const LdbTables& tables = ldb.tables;
  LdbDecoderState& dec = ldb.decoder;
  const LdbSearchState& search = ldb.search;
  const SectionCursor* cursor = ldb.sectionCursor;
  const u8 N = tables.ldbSectionCount;
  const int n = search.searchLength;
  const u16 endOfWord = tables.ldbEndOfWordIndex;
  auto holdsEnd = [&](u8 s) { return cursor[s].runChar == endOfWord; };
  auto end = [&](u8 s) { return cursor[s].runEnd; };
  auto allows = [&](const u8* row, u8 s) { return LdbBitmapHas(row, cursor[s].runChar); };

  u32 t = dec.decodeWordNumber + 1;
  u8 W = dec.withinMaxLength;
  u32 WE = dec.withinMaxLengthEnd, LS = dec.longWordSkipEnd;
  const u8 S1 = dec.minLengthSection, S2 = dec.maxLengthSection;
  auto accept = [&](u8 from) {
    dec.withinMaxLength = W;
    dec.withinMaxLengthEnd = WE;
    dec.longWordSkipEnd = LS;
    Deliver(ctx, t, from);
  };

  for (;;) {
    // Too short: the end of word lies before n - c.
    if (!Position(ctx, S1, t)) return;
    if (holdsEnd(S1)) {
      t = end(S1);
      continue;
    }

    // Length class: at most n + c characters (W = 1) or longer, up to WE.
    if (t >= WE) {
      const u32 t0 = t;
      while (t >= end(S2)) {
        if (!Position(ctx, S2, t)) return;
        if (LS > t && !holdsEnd(S2)) t = LS < end(S2) ? LS : end(S2);
      }
      W = holdsEnd(S2);
      WE = end(S2);
      if (W == 1 && t != t0) continue;
    }

    if (W == 0) {
      // A word longer than n + c can only be a completion: its first positions
      // must all match. A run that reaches past WE sends t to WE, where the length
      // class is found again, and is remembered in LS.
      u8 i = 0;
      bool moved = false;
      while (i < dec.checkCount) {
        const u8 s = dec.checkOrder[i];
        if (!Position(ctx, s, t)) return;
        if (allows(search.searchBitmap[s], s)) {
          ++i;
        } else if (WE < end(s)) {
          t = WE;
          LS = end(s);
          moved = true;
          break;
        } else {
          t = end(s);
          i = 0;
        }
      }
      if (moved) continue;
      return accept(dec.checkCount);
    }

    // Window test for a word of n - c .. n + c characters.
    u8 len = dec.cachedLength;
    u32 B = dec.cachedLengthEnd;
    u32 E1 = B, E2 = B;
    if (search.searchFirstCharCheck != 0) {
      if (!Position(ctx, 0, t)) return;
      if (!allows(search.correctionBitmap[0][0], 0)) {
        u32 skip = end(0);
        if (search.searchFirstCharExact == 0 || search.searchExactFallback == 0) {
          t = skip;
          continue;
        }
        bool failed = false;
        for (int k = n - 1; k >= 0; --k) {
          const u8 s = static_cast<u8>(k);
          if (!Position(ctx, s, t)) return;
          if (!allows(search.searchBitmap[s], s)) {
            skip = Min(skip, end(s));
            failed = true;
            break;
          }
        }
        if (failed) {
          t = skip;
          continue;
        }
      }
    }
    if (t >= B) {
      u8 lo = search.searchMinLength, hi = search.searchMaxColumn;
      while (lo < hi) {
        const u8 mid = static_cast<u8>((lo + hi) / 2);
        if (!Position(ctx, mid, t)) return;
        if (holdsEnd(mid)) {
          hi = static_cast<u8>(mid - 1);
        } else {
          lo = static_cast<u8>(mid + 1);
        }
      }
      if (lo < N) {
        if (!Position(ctx, lo, t)) return;
        len = holdsEnd(lo) ? lo : static_cast<u8>(lo + 1);
      } else {
        len = N;  // the word fills every section; there is no section N
      }
      if (len < N) {
        if (!Position(ctx, len, t)) return;
        E2 = end(len);
      } else {
        E2 = LdbNoWord;
      }
      if (!Position(ctx, static_cast<u8>(len - 1), t)) return;
      E1 = end(static_cast<u8>(len - 1));
      B = Min(E1, E2);
      dec.cachedLength = len;
      dec.cachedLengthEnd = B;
    }

    // Mismatches against the correction set for this length; each character a
    // shorter word lacks counts as one.
    u32 skip = LdbNoWord;
    int set = len - search.searchSetBase;
    if (set < 0 || set >= LdbCorrectionSets || len == 0 || len > LdbMaxSections) {
      // Outside the sets the preparer made: the whole run of this length is passed over.
      t = B;
      continue;
    }
    int budget = search.searchAllowance;
    if (len < n) budget -= n - len;
    bool failed = false;
    for (int k = len - 1; k >= 0; --k) {
      const u8 s = static_cast<u8>(k);
      if (!Position(ctx, s, t)) return;
      if (!allows(search.correctionBitmap[set][s], s)) {
        --budget;
        skip = Min(skip, end(s));
        if (budget < 0) {
          failed = true;
          break;
        }
      }
    }
    if (failed && search.searchExactFallback != 0) {
      // Every position matching the plain bitmap accepts the word all the same.
      u32 Q = 0;
      for (int k = len - 1; k >= 0; --k) {
        const u8 s = static_cast<u8>(k);
        if (!Position(ctx, s, t)) return;
        if (!allows(search.searchBitmap[s], s)) {
          Q = Max(Q, end(s));
          if (Q >= skip) break;
        }
      }
      if (Q == 0) {
        failed = false;
      } else {
        skip = Min(skip, Q);
      }
    }
    if (!failed) return accept(len);

    if (skip <= B) {
      t = skip;
      continue;
    }
    if (E1 >= E2) {
      t = B;
      continue;
    }
    // The words after this run of section len - 1 may still have this length:
    // grow the range while they do, up to E2 or the skip.
    bool grown = false;
    const u8 last = static_cast<u8>(len - 1);
    for (;;) {
      if (E1 >= end(last) && !Position(ctx, last, E1)) return;
      if (holdsEnd(last)) break;
      grown = true;
      E1 = end(last);
      if (E1 >= E2 || E1 >= skip) break;
    }
    if (!grown) {
      t = B;
    } else {
      B = Min(E1, E2);
      dec.cachedLengthEnd = B;
      t = Min(skip, B);
    }
  }
}

}  // namespace

void LdbSeekStream(LinguisticContext* ctx, SectionCursor* cursor, u16 section, u32 target) {
  LdbState& ldb = State(ctx);
  const LdbTables& t = ldb.tables;
  LdbDecoderState& dec = ldb.decoder;
  u32 r0 = cursor->runStart, r1 = cursor->runEnd, r2 = cursor->skipWord;
  u16 x = cursor->runChar;
  for (;;) {
    if (target < r1 && r0 != r1) break;
    r0 = r1;
    // A skip record is followed only forward of the current reading position,
    // so a damaged one cannot send the cursor round in a loop.
    if (target >= r2 && static_cast<std::uint64_t>(r0) + 1 < r2 && cursor->skipOffset >= Tell(cursor)) {
      r0 = r1 = r2;
      cursor->bufferOffset = cursor->skipOffset;
      Fetch(ctx, cursor);
      continue;
    }
    const int b = Take(ctx, cursor);
    if (b == NoByte) return Exhaust(ctx);
    if (b != LdbEscapeByte) {
      x = t.ldbCodeChar[b];
      if (x >= t.ldbAlphabetSize || !AddWords(r1, r0, t.ldbCodeCount[b])) return Exhaust(ctx);
      const int b2 = Peek(ctx, cursor);
      if (b2 != NoByte && b2 != LdbEscapeByte && t.ldbCodeChar[b2] == x) {
        Take(ctx, cursor);
        if (!AddWords(r1, r1, t.ldbCodeCount[b2])) return Exhaust(ctx);
      }
      continue;
    }
    const u32 recordOffset = Tell(cursor) - 1;
    const int c = Take(ctx, cursor);
    if (c == NoByte) return Exhaust(ctx);
    if (c == t.ldbSkipCode) {
      int v[4];
      for (int& byte : v)
        if ((byte = Take(ctx, cursor)) == NoByte) return Exhaust(ctx);
      if (!AddWords(r2, r0, static_cast<u32>((v[0] << 8) | v[1]))) return Exhaust(ctx);
      cursor->skipOffset = recordOffset + static_cast<u32>((v[2] << 8) | v[3]);
    } else if (c == t.ldbEndCode) {
      return Exhaust(ctx);
    } else {
      x = static_cast<u16>(c);
      const int n = Take(ctx, cursor);
      if (x >= t.ldbAlphabetSize || n == NoByte || !AddWords(r1, r0, static_cast<u32>(n))) return Exhaust(ctx);
      if (Peek(ctx, cursor) == LdbEscapeByte) {
        Take(ctx, cursor);
        if (Peek(ctx, cursor) == t.ldbExtendCode) {
          Take(ctx, cursor);
          const int h = Take(ctx, cursor);
          if (h == NoByte || !AddWords(r1, r1, 256u * static_cast<u32>(h))) return Exhaust(ctx);
        } else {
          PutBack(ctx, cursor);
        }
      }
    }
  }
  if (dec.decodeOutput != nullptr && section < dec.decodeCapacity) dec.decodeOutput[section] = t.ldbAlphabet[x];
  cursor->runChar = x;
  cursor->runStart = r0;
  cursor->runEnd = r1;
  cursor->skipWord = r2;
}

bool LdbPlanDecoder(LinguisticContext* ctx) {
  LdbState& ldb = State(ctx);
  const LdbTables& t = ldb.tables;
  LdbDecoderState& dec = ldb.decoder;
  const LdbSearchState& search = ldb.search;
  const u8 n = t.ldbSectionCount;
  bool nothing = !ldb.ldbTablesValid || search.searchLength > n;

  dec.minLengthSection = 0;
  dec.maxLengthSection = 0;
  if (search.searchCorrection != 0) {
    const int len = search.searchLength;
    const int allowance = len < 9 ? len / 3 : 3;
    int minSection = len < allowance ? 0 : len - allowance;
    if (minSection != 0) --minSection;
    dec.minLengthSection = static_cast<u8>(minSection);
    dec.maxLengthSection = len + allowance >= n ? 0 : static_cast<u8>(len + allowance);
    // The length bisection reads sections searchMinLength..searchMaxColumn: a state
    // that would send it outside the database's sections delivers nothing.
    if (search.searchMinLength == 0 || search.searchMinLength > n || search.searchMaxColumn >= n) nothing = true;
  }
  dec.cachedLength = 0;
  dec.cachedLengthEnd = 0;

  // Sections in test order: the first checkCount of the file's order, then the rest.
  // Repeated order bytes are taken once and missing ones added, so a damaged order
  // cannot leave a position untested.
  const u8 checkCount = search.searchColumns < n ? search.searchColumns : n;
  dec.checkCount = checkCount;
  bool taken[LdbMaxSections] = {};
  int k = 0;
  for (int i = 0; i < n && k < checkCount; ++i) {
    const u8 s = t.ldbSectionOrder[i];
    if (s < checkCount && !taken[s]) {
      taken[s] = true;
      dec.checkOrder[k++] = s;
    }
  }
  for (u8 s = 0; s < checkCount; ++s)
    if (!taken[s]) dec.checkOrder[k++] = s;
  for (u8 s = checkCount; s < n; ++s) dec.checkOrder[k++] = s;
  return nothing;
}

void LdbStartDecoder(LinguisticContext* ctx, u16* output, u16* length, u16 capacity) {
  LdbState& ldb = State(ctx);
  const LdbTables& t = ldb.tables;
  LdbDecoderState& dec = ldb.decoder;
  const u8 n = t.ldbSectionCount;
  dec.decodeOutput = output;
  dec.decodeLength = length;
  dec.decodeCapacity = capacity;
  const bool nothing = LdbPlanDecoder(ctx);
  dec.decodeExhausted = nothing || output == nullptr || length == nullptr || capacity < n;

  for (u8 i = 0; i < n && ldb.ldbTablesValid; ++i) {
    SectionCursor* c = &ldb.sectionCursor[i];
    c->runChar = 0;
    c->runStart = c->runEnd = c->skipWord = c->skipOffset = 0;
    c->bufferEnd = LdbWindowSize;
    c->bufferOffset = c->sectionStart;
    Fetch(ctx, c);
    if (!dec.decodeExhausted) LdbSeekStream(ctx, c, i, 0);
  }

  if (dec.maxLengthSection != 0) {
    const SectionCursor& c = ldb.sectionCursor[dec.maxLengthSection];
    dec.withinMaxLength = c.runChar == t.ldbEndOfWordIndex;
    dec.withinMaxLengthEnd = c.runEnd;
  } else {
    dec.withinMaxLength = 1;
    dec.withinMaxLengthEnd = 0xFFFFFFFF;
  }
  dec.longWordSkipEnd = 0;

  if (dec.decodeExhausted) return;
  dec.decodeWordNumber = LdbNoWord;
  *length = 0;
  LdbDecodeStream(ctx);
}

void LdbDecodeStream(LinguisticContext* ctx) {
  LdbState& ldb = State(ctx);
  const LdbTables& tables = ldb.tables;
  LdbDecoderState& dec = ldb.decoder;
  LdbSearchState& search = ldb.search;
  if (dec.decodeExhausted) return;
  if (!ldb.ldbTablesValid) return Exhaust(ctx);
  if (search.searchCorrection != 0) return DecodeCorrection(ctx);
  u32 t = dec.decodeWordNumber + 1;

  if (search.searchSingleChar != 0 && *dec.decodeLength == 1) {
    const u16 x = ldb.sectionCursor[0].runChar;
    if (x != tables.ldbNoCharIndex) {
      LdbBitmapClear(search.searchBitmap[0], x);
      LdbBitmapClear(search.searchBitmapExact[0], x);
      search.searchWeight[0][x] = 0;
    }
  }

  u8 i = 0;
  while (i < dec.checkCount) {
    const u8 s = dec.checkOrder[i];
    if (!Position(ctx, s, t)) return;
    const SectionCursor& c = ldb.sectionCursor[s];
    if (LdbBitmapHas(search.searchBitmap[s], c.runChar)) {
      ++i;
    } else {
      t = c.runEnd;
      i = 0;
    }
  }

  Deliver(ctx, t, i);
}

EngineStatus LdbPrepareSearch(LinguisticContext* ctx, const SelectionEntry* entry) {
  LdbState& ldb = State(ctx);
  const LdbTables& t = ldb.tables;
  LdbSearchState& search = ldb.search;
  const u16 w = entry->wordLength;
  const u8 n = t.ldbSectionCount;
  search.searchLength = w < LdbMaxSections ? w : LdbMaxSections;
  search.searchCorrection = 0;
  search.searchSingleChar = 0;
  search.searchColumns = static_cast<u8>(search.searchLength + (search.searchLength < n && w != 0 ? 1 : 0));
  if (!ldb.ldbTablesValid || w > n || w > EntryMaxLength || entry->completionLength != 0) return StatusNotDone;

  for (int row = 0; row < LdbMaxSections; ++row)
    FillBytes(search.searchBitmap[row], LdbBitmapBytes, row < search.searchColumns ? 0 : 0xFF);
  ZeroBytes(search.searchBitmapExact, sizeof search.searchBitmapExact);
  ZeroBytes(search.searchPositionFlag, sizeof search.searchPositionFlag);
  ZeroBytes(search.searchWeight, sizeof search.searchWeight);
  ZeroBytes(search.correctionBitmap, sizeof search.correctionBitmap);

  const u16 language = ctx->info->ldbLanguage;
  for (int i = 0; i < w && i < LdbMaxSections; ++i) {
    const u16 c = entry->word[i];
    if (ctx->charFilter != nullptr) {
      const u16 toggled = CharToggleCase(c, language);
      for (u16 k = 0; k < t.ldbAlphabetSize; ++k) {
        const u16 a = t.ldbAlphabet[k];
        if (a == LdbCharEndOfWord || a == LdbCharEndOfSection || a == LdbCharSkipRecord ||
            a == LdbCharRunExtension)
          continue;
        u16 copy = a;
        if (ctx->charFilter(ctx->charFilterValue, &copy) == 0 && (copy == c || copy == toggled)) {
          Mark(ctx, i, LdbCharIndex(ctx, a));
          Mark(ctx, i, LdbCharIndex(ctx, CharToggleCase(a, language)));
        }
      }
    } else {
      Mark(ctx, i, LdbCharIndex(ctx, c));
      Mark(ctx, i, LdbCharIndex(ctx, CharToggleCase(c, language)));
    }
  }
  if (search.searchLength < n && w != 0 && search.searchLength < LdbMaxSections)
    Mark(ctx, search.searchLength, LdbCharIndex(ctx, LdbCharEndOfWord));
  return StatusOk;
}

EngineStatus LdbFindWord(LinguisticContext* ctx, u16 language, SelectionEntry* entry, u8* exactMatch,
                         u8* lowerCaseMatch, u8 copyCase) {
  if (entry == nullptr || exactMatch == nullptr || lowerCaseMatch == nullptr) return StatusBadParameter;
  *exactMatch = 0;
  *lowerCaseMatch = 0;
  if (const EngineStatus s = LingCheck(ctx)) return s;
  if (ctx->ldbReadySignature != InitSignature) return StatusNotInitialised;
  LinguisticInfo* info = ctx->info;
  if ((language & 0xFF) == 0 || !(info->featureFlags & FeatureLdbLoaded)) return StatusNoMoreEntries;
  if (entry->wordLength > LdbMaxSections) return StatusNoMoreEntries;

  const bool switched = language != info->ldbLanguage;
  const u16 remembered = info->ldbLanguage;
  if (switched) LdbSelectLanguage(ctx, language);
  auto done = [&](EngineStatus result) {
    if (switched) LdbSelectLanguage(ctx, remembered);
    return result;
  };
  // After a failed load no table describes the database the callback serves.
  if (!info->ldb.ldbTablesValid) return done(StatusNoMoreEntries);
  if (const EngineStatus s = LdbPrepareSearch(ctx, entry)) return done(s);

  u16 output[EntryMaxLength];
  u16 length = 0;
  LdbStartDecoder(ctx, output, &length, EntryMaxLength);
  EngineStatus result = StatusNoMoreEntries;
  while (!info->ldb.decoder.decodeExhausted) {
    u8 exact = 1, lower = 1;
    for (u16 k = 0; k < entry->wordLength; ++k) {
      const u16 d = output[k];
      if (entry->word[k] != d) exact = 0;
      if (CharIsUpperInternal(d)) lower = 0;
      if (copyCase) entry->word[k] = d;
    }
    if (lower) *lowerCaseMatch = 1;
    if (exact) *exactMatch = 1;
    result = StatusWordFound;
    LdbDecodeStream(ctx);
  }
  return done(result);
}

}  // namespace qwo
