#include "lexcore/ldb_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/charprops.h"
#include "lexcore/ldb.h"

namespace rt {
namespace {

constexpr int NoByte = -1;
// Word numbers stay below this, so a sum of run lengths can never wrap.
constexpr std::uint64_t MaxWordNumber = 0xFFFFFFF0u;

bool End(LinguisticState* s) {
  s->decoder.ended = 1;
  return false;
}

u16 CasePartner(u16 c) { return CharIsUpper(c) ? CharToLower(c) : CharToUpper(c); }

bool IsMarker(u16 c) { return c == LdbCharNul || c == LdbCharEnd || c == LdbCharJump || c == LdbCharExtend; }

// --- One column's stream -------------------------------------------------------

enum class Fill { Ok, Short, Failed };

// Reads the chunk at the cursor so that at least n bytes are buffered. A chunk
// never reaches past its section: the host serves a file's last bytes short,
// so asking beyond them would fail.
[[gnu::noinline]] Fill Refill(LinguisticState* s, LdbStream& d, u32 n) {
  const u32 at = d.chunkOffset + d.cursor;
  const u32 end = d.sectionStart + d.sectionLength;
  if (at >= end || end - at < n) return Fill::Short;
  const u32 want = std::min(LdbChunkSize, end - at);
  d.chunkOffset = at;
  d.cursor = 0;
  d.chunkEnd = 0;
  u32 got = 0;
  if (s->ldbRead == nullptr || s->ldbRead(s, at, want, d.chunk, &got) != 0 || got != want) return Fill::Failed;
  d.chunkEnd = static_cast<u8>(want);
  return Fill::Ok;
}

// At least n bytes at the cursor.
inline Fill Ensure(LinguisticState* s, LdbStream& d, u32 n) {
  if (static_cast<u32>(d.chunkEnd - d.cursor) >= n) return Fill::Ok;
  return Refill(s, d, n);
}

// The next byte; NoByte when a read failed or the section ended without its end code.
inline int Take(LinguisticState* s, LdbStream& d) {
  if (d.cursor >= d.chunkEnd && Refill(s, d, 1) != Fill::Ok) return NoByte;
  return d.chunk[d.cursor++];
}

u32 Tell(const LdbStream& d) { return d.chunkOffset + d.cursor - d.sectionStart; }

bool StartRun(LinguisticState* s, LdbStream& d, u32 cls, u32 length) {
  // A class outside the alphabet cannot index the class tables: the stream is damaged.
  if (cls >= s->tables.alphabetCount) return false;
  const std::uint64_t end = static_cast<std::uint64_t>(d.runEnd) + length;
  if (end > MaxWordNumber) return false;
  d.runStart = d.runEnd;
  d.runEnd = static_cast<u32>(end);
  d.runClass = static_cast<u16>(cls);
  return true;
}

// Reads records up to and including the next run. False when the stream ends,
// a read fails or the stream is damaged.
bool ReadRun(LinguisticState* s, LdbStream& d) {
  const LdbTables& t = s->tables;
  for (;;) {
    const int b = Take(s, d);
    if (b == NoByte) return false;
    if (b != LdbEscape) return StartRun(s, d, t.firstTable[b], t.secondTable[b]);
    const u32 record = Tell(d) - 1;
    const int x = Take(s, d);
    if (x == NoByte || x == t.indexEnd) return false;
    if (x == t.indexJump) {
      u32 v[4];
      for (u32& byte : v) {
        const int c = Take(s, d);
        if (c == NoByte) return false;
        byte = static_cast<u32>(c);
      }
      const std::uint64_t word = static_cast<std::uint64_t>(d.runEnd) + ((v[0] << 8) | v[1]);
      const std::uint64_t offset = static_cast<std::uint64_t>(record) + ((v[2] << 8) | v[3]);
      // Only a jump forward within the section is kept: a damaged one is read past.
      if (word <= MaxWordNumber && offset >= record + 6u && offset < d.sectionLength) {
        d.jumpWord = static_cast<u32>(word);
        d.jumpOffset = static_cast<u32>(offset);
      }
      continue;
    }
    const int n = Take(s, d);
    if (n == NoByte) return false;
    u32 length = static_cast<u32>(n);
    const Fill more = Ensure(s, d, 2);
    if (more == Fill::Failed) return false;
    if (more == Fill::Ok && d.chunk[d.cursor] == LdbEscape && d.chunk[d.cursor + 1] == t.indexExtend) {
      d.cursor = static_cast<u8>(d.cursor + 2);
      const int high = Take(s, d);
      if (high == NoByte) return false;
      length += 256u * static_cast<u32>(high);
    }
    return StartRun(s, d, static_cast<u32>(x), length);
  }
}

// Moves the stream to the run that holds word w. False when the stream ends,
// a read fails or the stream is damaged.
inline bool Advance(LinguisticState* s, LdbStream& d, u32 w) {
  const LdbTables& t = s->tables;
  while (w >= d.runEnd) {
    // A jump is taken only when it leads ahead of both the current word and the
    // current reading position, so nothing is read twice.
    if (d.jumpWord != 0 && w >= d.jumpWord && d.jumpWord > static_cast<std::uint64_t>(d.runEnd) + 1 &&
        d.jumpOffset >= Tell(d)) {
      // A target inside the buffered chunk needs no new read.
      const u32 target = d.sectionStart + d.jumpOffset;
      if (target < d.chunkOffset + d.chunkEnd) {
        d.cursor = static_cast<u8>(target - d.chunkOffset);
      } else {
        d.chunkOffset = target;
        d.cursor = d.chunkEnd = 0;
      }
      d.runStart = d.runEnd = d.jumpWord;
      d.jumpWord = 0;
      continue;
    }
    // Plain run bytes straight from the chunk: no jump can become due while
    // they are read, and far from the word-number limit no sum can wrap.
    u32 cursor = d.cursor;
    u32 end = d.runEnd;
    if (end < MaxWordNumber - 256 * LdbChunkSize) {
      u32 start = d.runStart, cls = d.runClass;
      while (cursor < d.chunkEnd && w >= end) {
        const u8 b = d.chunk[cursor];
        if (s->plainRunByte[b] == 0) break;
        ++cursor;
        start = end;
        end += t.secondTable[b];
        cls = t.firstTable[b];
      }
      d.cursor = static_cast<u8>(cursor);
      d.runStart = start;
      d.runEnd = end;
      d.runClass = static_cast<u16>(cls);
      if (w < end) break;
    }
    if (!ReadRun(s, d)) return false;
  }
  return true;
}

// Moves column col to the run that holds word w and writes its character.
// False when the search has ended.
inline bool Position(LinguisticState* s, u32 col, u32 w) {
  LdbDecoder& dec = s->decoder;
  if (dec.ended) return false;
  LdbStream& d = s->streams[col];
  if (w >= d.runEnd && !Advance(s, d, w)) return End(s);
  if (dec.wordOut != nullptr && col < dec.capacity) dec.wordOut[col] = s->tables.alphabet[d.runClass];
  return true;
}

void ResetStream(LdbStream& d) {
  d.runStart = d.runEnd = 0;
  d.jumpWord = d.jumpOffset = 0;
  d.chunkOffset = d.sectionStart;
  d.cursor = d.chunkEnd = 0;
  d.runClass = 0;
}

// --- Class tables ------------------------------------------------------------

void Mark(LinguisticState* s, u32 p, u16 c, u8 weight, bool exact) {
  const u16 cls = LdbCharClass(s, c);
  if (cls == s->tables.defaultIndex || cls >= LdbMaxAlphabet) return;
  LdbSearch& q = s->search;
  // The first group that offers a class gives its weight, as the groups are
  // in falling order of preference.
  if (q.allowed[p][cls] == 0) q.allowed[p][cls] = weight;
  if (exact) q.exact[p][cls] = 1;
}

void ClearClasses(LdbSearch& q) {
  std::memset(q.allowed, 0, sizeof q.allowed);
  std::memset(q.exact, 0, sizeof q.exact);
  std::memset(q.position, 0, sizeof q.position);
}

// --- The correction search -------------------------------------------------------

// Finds the first word at or after *w that the correction search lets through.
bool CorrectionSearch(LinguisticState* s, u32* wp) {
  LdbDecoder& dec = s->decoder;
  const LdbSearch& q = s->search;
  const LdbTables& t = s->tables;
  const u32 n = t.sectionCount;
  const u32 L = q.length;
  const u32 columns = std::min<u32>(q.columns, n);
  u32 w = *wp;
  for (;;) {
    // a. Does the word end within L + a columns?
    const u32 high = dec.highColumn;
    if (high != 0 && w >= dec.cachedRunEnd) {
      if (!Position(s, high, w)) return false;
      while (s->streams[high].runClass != t.indexNul && dec.target > w) {
        w = std::min(dec.target, s->streams[high].runEnd);
        if (!Position(s, high, w)) return false;
      }
      dec.marker = s->streams[high].runClass == t.indexNul;
      dec.cachedRunEnd = s->streams[high].runEnd;
    }

    bool failed = false;
    if (dec.marker == 0) {
      // b. A longer word must begin with the typed prefix.
      for (u32 i = 0; i < columns && !failed; ++i) {
        const u32 col = dec.exactOrder[i];
        if (!Position(s, col, w)) return false;
        const LdbStream& d = s->streams[col];
        if (col < L && q.allowed[col][d.runClass] == 0) {
          if (dec.cachedRunEnd < d.runEnd) {
            dec.target = d.runEnd;
            w = dec.cachedRunEnd;
          } else {
            w = d.runEnd;
          }
          failed = true;
        }
      }
      if (failed) continue;
      *wp = w;
      return true;
    }

    // c, d. The primary columns: not too short, and the first letter where the search mode wants it.
    for (u32 i = 0; i < dec.primaryCount && !failed; ++i) {
      const u32 col = dec.correctionOrder[i];
      if (!Position(s, col, w)) return false;
      const LdbStream& d = s->streams[col];
      if (dec.lowColumn != 0 && col == dec.lowColumn && d.runClass == t.indexNul) {
        w = d.runEnd;
        failed = true;
      } else if (q.modeBit2 != 0 && col == 0 && q.allowed[0][d.runClass] == 0) {
        w = d.runEnd;
        failed = true;
      } else if (q.modeBit4 != 0 && col == 1 && L > 1) {
        const LdbStream& first = s->streams[0];
        if (q.allowed[0][first.runClass] == 0 && q.allowed[1][first.runClass] == 0) {
          w = std::min(first.runEnd, d.runEnd);
          failed = true;
        }
      }
    }
    if (failed) continue;
    if (q.modeNonZero != 0) {
      *wp = w;
      return true;
    }

    // e. Search mode 0: the columns of the window may miss their merged sets
    // as often as the allowance lets them.
    u32 allowance = dec.allowance;
    u32 minEnd = NoWordNumber;
    for (u32 i = 0; i < n && i < dec.windowCount && !failed; ++i) {
      const u32 col = dec.correctionOrder[i];
      if (!Position(s, col, w)) return false;
      const LdbStream& d = s->streams[col];
      if (d.runClass == t.indexNul) break;
      if (q.merged[col][d.runClass] != 0) continue;
      minEnd = std::min(minEnd, d.runEnd);
      if (allowance > 0) {
        --allowance;
      } else if (!(q.differs != 0 && (col >= L || q.allowed[col][d.runClass] != 0))) {
        failed = true;
      }
    }
    if (failed) {
      w = minEnd;
      continue;
    }
    *wp = w;
    return true;
  }
}

}  // namespace

// --- Search preparation ----------------------------------------------------------

void LdbPrepareSearch(LinguisticState* s, const WordSymbInfo* w, u16 start, u16 L, u8 correction) {
  LdbSearch& q = s->search;
  if (L > MaxSymbols) L = MaxSymbols;
  q.length = L;
  q.singleChar = std::min<u32>(w->maxCandidateLength, EntryChars) == 1;
  q.correction = correction & 3;
  const bool on = q.correction != 0;
  const i32 mode = s->searchMode;
  q.modeBit2 = on && (mode & 2) != 0;
  q.modeBit4 = on && (mode & 4) != 0;
  q.modeNonZero = on && mode != 0;
  q.modeZero = on && mode == 0;
  ClearClasses(q);
  u8 lockedSeen = 0;
  for (u32 p = L; p-- > 0;) {
    const u32 symbol = start + p;
    if (symbol < MaxSymbols) LdbPrepareSymbolClasses(s, w->symbols[symbol], &lockedSeen, static_cast<u16>(p));
  }
  q.columns = static_cast<u8>(L);
  LdbMergeCorrectionClasses(s, correction);
}

void LdbPrepareSymbolClasses(LinguisticState* s, const SymbolEntry& symbol, u8* lockedSeen, u16 position) {
  if (position >= LdbMaxSections) return;
  LdbSearch& q = s->search;
  if (symbol.locked != 0) *lockedSeen = 1;
  if (*lockedSeen != 0) {
    // An accepted word: only its fixed character, in either case.
    q.position[position] = 2;
    Mark(s, position, symbol.exactChar, 1, true);
    Mark(s, position, CasePartner(symbol.exactChar), 1, true);
    return;
  }
  const bool everyGroupExact = symbol.kind == KindAmbiguousKey || symbol.kind == KindMultitap ||
                               symbol.kind == KindAlternatives || symbol.charClass == 6;
  for (u32 g = 0; g < GroupCountOf(symbol); ++g) {
    const SymbolGroup& group = symbol.groups[g];
    const u8 weight = group.weight != 0 ? group.weight : 1;
    const bool exact = everyGroupExact || g == 0;
    for (u32 k = 0; k < CharCountOf(group); ++k) {
      Mark(s, position, group.lower[k], weight, exact);
      Mark(s, position, group.upper[k], weight, exact);
    }
  }
  const bool single = symbol.kind == KindExplicit || symbol.kind == KindStringChar ||
                      (symbol.explicitFlag == 1 && symbol.kind != KindMultitap) || symbol.charClass == 2 ||
                      symbol.charClass == 6;
  q.position[position] = single ? 1 : 0;
}

void LdbMergeCorrectionClasses(LinguisticState* s, u8 correction) {
  LdbSearch& q = s->search;
  std::memset(q.merged, 0, sizeof q.merged);
  q.differs = 0;
  const u32 bits = correction & 3u;
  if (bits == 0) return;
  const i32 L = q.length;
  const i32 a = static_cast<i32>(Allowance(static_cast<u32>(L)));
  const i32 columns = std::min<i32>(L + a, static_cast<i32>(LdbMaxSections));
  for (i32 p = 0; p < columns; ++p) {
    i32 from = p - a, to = p + a;
    if (q.position[p] == 2) from = to = p;
    for (i32 k = std::max(from, 0); k <= to && k < L; ++k) {
      const u8* source = bits == 1 ? q.exact[k] : q.allowed[k];
      for (u32 c = 0; c < LdbMaxAlphabet; ++c) {
        q.merged[p][c] |= source[c];
        if (bits == 1 && q.exact[k][c] != q.allowed[k][c]) q.differs = 1;
      }
    }
  }
}

bool LdbPrepareWordClasses(LinguisticState* s, const SelectionEntry& word) {
  LdbSearch& q = s->search;
  const u32 n = s->tables.sectionCount;
  const u32 L = std::min<u32>(word.wordLength, EntryChars);
  q.length = static_cast<u16>(L);
  q.columns = static_cast<u8>(L < n ? L + 1 : L);
  q.correction = 0;
  q.singleChar = 0;
  q.modeBit2 = q.modeBit4 = q.modeNonZero = q.modeZero = 0;
  if (L > n || word.completionLength != 0) return false;
  ClearClasses(q);
  std::memset(q.merged, 0, sizeof q.merged);
  q.differs = 0;
  const SymbBufLocal& local = s->local;
  for (u32 p = 0; p < L; ++p) {
    const u16 c = word.word[p];
    if (local.charFilter == nullptr) {
      Mark(s, p, c, 1, true);
      Mark(s, p, CasePartner(c), 1, true);
      continue;
    }
    // The host's filter decides which database characters stand for this one.
    const u16 partner = CasePartner(c);
    for (u32 k = 0; k < s->tables.alphabetCount; ++k) {
      const u16 a = s->tables.alphabet[k];
      if (IsMarker(a)) continue;
      u16 copy = a;
      if (local.charFilter(local.charFilterValue, &copy) == 0 && (copy == c || copy == partner)) {
        Mark(s, p, a, 1, true);
        Mark(s, p, CasePartner(a), 1, true);
      }
    }
  }
  return true;
}

// --- The decoder -----------------------------------------------------------------

void LdbStartDecoder(LinguisticState* s, u16* wordOut, u16* lengthOut, u16 capacity) {
  LdbDecoder& dec = s->decoder;
  const LdbSearch& q = s->search;
  const LdbTables& t = s->tables;
  const u32 n = t.sectionCount;
  const u32 L = q.length;
  dec.wordOut = wordOut;
  dec.lengthOut = lengthOut;
  dec.capacity = capacity;
  dec.ended = capacity < n || L > n || !LdbLoaded(s) || wordOut == nullptr || lengthOut == nullptr;

  const u32 a = Allowance(L);
  dec.lowColumn = dec.highColumn = 0;
  if (q.correction != 0) {
    dec.lowColumn = static_cast<u8>(L > a ? L - a - 1 : 0);
    dec.highColumn = static_cast<u8>(L + a >= n ? 0 : L + a);
  }

  // The columns to check in the database's order, then the others. A repeated
  // kind byte is taken once and a missing one added, so a damaged order cannot
  // leave a typed position untested.
  const u32 columns = std::min<u32>(q.columns, n);
  bool taken[LdbMaxSections] = {};
  u32 k = 0;
  for (u32 i = 0; i < n && k < columns; ++i) {
    const u8 c = t.sectionKinds[i];
    if (c < columns && !taken[c]) {
      taken[c] = true;
      dec.exactOrder[k++] = c;
    }
  }
  for (u32 c = 0; c < columns; ++c)
    if (!taken[c]) dec.exactOrder[k++] = static_cast<u8>(c);
  for (u32 c = columns; c < n; ++c) dec.exactOrder[k++] = static_cast<u8>(c);

  bool listed[LdbMaxSections] = {};
  k = 0;
  auto add = [&](u32 c) {
    if (c < n && !listed[c]) {
      listed[c] = true;
      dec.correctionOrder[k++] = static_cast<u8>(c);
    }
  };
  if (q.modeBit2 != 0) {
    add(0);
  } else if (q.modeBit4 != 0) {
    add(0);
    add(1);
  }
  if (dec.lowColumn != 0) add(dec.lowColumn);
  dec.primaryCount = static_cast<u8>(k);
  for (u32 c = 0; c < n; ++c) add(c);

  // Run bytes of the escape path, and classes a damaged table puts outside the
  // alphabet, go through the checked path.
  for (u32 b = 0; b < 256; ++b)
    s->plainRunByte[b] = b < LdbCodeCount && b != LdbEscape && t.firstTable[b] < t.alphabetCount ? 1 : 0;
  dec.allowance = static_cast<u8>(a);
  dec.windowCount = static_cast<u8>(std::min(L + a, n));
  dec.word = 0;
  dec.marker = 0;
  dec.cachedRunEnd = 0;
  dec.target = 0;
  if (dec.ended) return;

  for (u32 i = 0; i < n; ++i) {
    ResetStream(s->streams[i]);
    if (!Position(s, i, 0)) return;
  }
  if (dec.highColumn != 0) {
    dec.marker = s->streams[dec.highColumn].runClass == t.indexNul;
    dec.cachedRunEnd = s->streams[dec.highColumn].runEnd;
  } else {
    dec.marker = 1;
    dec.cachedRunEnd = NoWordNumber;
  }
  dec.target = 0;
  LdbDecodeStream(s, 0);
}

void LdbDecodeStream(LinguisticState* s, u32 from) {
  LdbDecoder& dec = s->decoder;
  LdbSearch& q = s->search;
  const LdbTables& t = s->tables;
  if (dec.ended) return;
  if (!LdbLoaded(s)) {
    End(s);
    return;
  }
  const u32 n = t.sectionCount;
  const u32 L = q.length;
  // Each first character is offered once in a one-character search.
  if (q.singleChar != 0 && from > 0 && *dec.lengthOut == 1) {
    const u16 c = s->streams[0].runClass;
    if (c != t.defaultIndex) {
      q.allowed[0][c] = 0;
      q.exact[0][c] = 0;
    }
  }

  u32 w = from;
  if (q.correction == 0) {
    const u32 columns = std::min<u32>(q.columns, n);
    // The first word from w on whose tested columns all hold allowed classes.
    // A failing column is read on until it holds one again (every word it
    // passes fails), then the other columns are tested from the first again.
    for (u32 i = 0; i < columns;) {
      const u32 col = dec.exactOrder[i];
      if (!Position(s, col, w)) return;
      const LdbStream& d = s->streams[col];
      if (col < L && q.allowed[col][d.runClass] == 0) {
        const u8* allowed = q.allowed[col];
        do {
          w = d.runEnd;
          if (!Position(s, col, w)) return;
        } while (allowed[d.runClass] == 0);
        if (i != 0) {
          i = 0;
          continue;
        }
      }
      ++i;
    }
  } else if (!CorrectionSearch(s, &w)) {
    return;
  }

  // The word's length: its first column that holds the end of a word. Every
  // column before it is positioned, so wordOut holds the whole word.
  const u32 limit = s->wordColumns != 0 ? std::min<u32>(s->wordColumns, n) : n;
  u16 length = static_cast<u16>(limit);
  for (u32 col = 0; col < limit; ++col) {
    if (!Position(s, col, w)) return;
    if (s->streams[col].runClass == t.indexNul) {
      length = static_cast<u16>(col);
      break;
    }
  }
  *dec.lengthOut = length;
  dec.word = w;
}

// --- Look-ups ----------------------------------------------------------------------

EngineStatus LdbFindWord(LinguisticState* s, const SelectionEntry& word) {
  if ((s->language & 0xFF) == 0 || word.wordLength > EntryChars || !LdbLoaded(s)) return StatusNoMoreEntries;
  if (!LdbPrepareWordClasses(s, word)) return StatusNoMoreEntries;
  u16 out[EntryChars];
  u16 length = 0;
  LdbStartDecoder(s, out, &length, EntryChars);
  // The search also stops at longer words that begin with these characters:
  // only a word that ends where this one ends is the word.
  while (s->decoder.ended == 0) {
    if (length == word.wordLength) return StatusWordFound;
    LdbDecodeStream(s, s->decoder.word + 1);
  }
  return StatusNoMoreEntries;
}

EngineStatus LdbFormatVersion(LinguisticState* s, u16* buffer, u32 capacity, u16* length) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (!LdbLoaded(s)) return StatusNotLoaded;
  if (buffer == nullptr || length == nullptr) return StatusBadParameter;
  *length = 0;
  if (capacity < VersionTextCapacity) return StatusBufferTooSmall;
  u8 h[LdbOffLanguage + 2 - LdbOffDbType];
  if (const EngineStatus st = LdbReadBytes(s, LdbOffDbType, sizeof h, h)) return st;
  auto at = [&](u32 offset) { return h[offset - LdbOffDbType]; };
  const u8 fields[8] = {at(33), at(32), at(57), at(58), at(53), at(54), at(55), at(56)};
  const char16_t text[] = u"QWO LDB T__.__ L__.__ V__.__.__.__";
  u32 field = 0;
  for (u32 i = 0; i < 34; ++i) {
    if (text[i] == u'_') {
      ByteToHex(fields[field++], buffer + i);
      ++i;
    } else {
      buffer[i] = text[i];
    }
  }
  *length = 34;
  return StatusOk;
}

EngineStatus LdbFindPair(LinguisticState* s, const u16* word, u16 length, u16* substitution, u16* substitutionLength,
                         u16* index) {
  if ((s->language & 0xFF) == 0 || s->pairs.present == 0 || word == nullptr) return StatusNoMoreEntries;
  u32 at = s->pairs.first;
  for (u32 i = 0; i < s->pairs.count && at <= s->pairs.end; ++i) {
    LdbPairRecord pair{};
    if (!LdbReadPairHead(s, at, &pair)) return StatusNoMoreEntries;
    if (pair.shortcutLength == length && pair.fits) {
      u16 shortcut[EntryChars], text[EntryChars];
      if (LdbReadPairTexts(s, at, pair, shortcut, text) != StatusOk) return StatusNoMoreEntries;
      u32 k = 0;
      while (k < length && CharToLower(shortcut[k]) == CharToLower(word[k])) ++k;
      if (k == length) {
        if (index != nullptr) *index = static_cast<u16>(i);
        if (substitution != nullptr && substitutionLength != nullptr) {
          std::memcpy(substitution, text, pair.substitutionLength * sizeof(u16));
          *substitutionLength = pair.substitutionLength;
        }
        return StatusOk;
      }
    }
    at = pair.next;
  }
  return StatusNoMoreEntries;
}

u16 LdbHasPairWord(LinguisticState* s, u16* word, u16 length, bool exactCase, bool copy) {
  if (s->asdb == nullptr || word == nullptr || length == 0 || length > EntryChars) return 0;
  // Without a language or a pair block no pair holds the word.
  if ((s->language & 0xFF) == 0 || s->pairs.present == 0) return 0;
  u32 at = s->pairs.first;
  for (u32 i = 0; i < s->pairs.count && at <= s->pairs.end; ++i) {
    LdbPairRecord pair{};
    if (!LdbReadPairHead(s, at, &pair)) return 0;
    if (pair.shortcutLength == length && pair.fits) {
      u16 shortcut[EntryChars], text[EntryChars];
      if (LdbReadPairTexts(s, at, pair, shortcut, text) != StatusOk) return 0;
      u32 k = 0;
      while (k < length && (exactCase ? shortcut[k] == word[k] : CharToLower(shortcut[k]) == CharToLower(word[k])))
        ++k;
      if (k == length) {
        if (copy) std::memcpy(word, shortcut, length * sizeof(u16));
        return length;
      }
    }
    at = pair.next;
  }
  return 0;
}

}  // namespace rt
