#include "lexcore/ldb_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/charprops.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_walk.h"
#include "lexcore/ldb_work.h"
#include "lexcore/sources.h"

namespace rt {
namespace {

constexpr int NoByte = -1;
// Word numbers stay below this, so a sum of run lengths can never wrap.
constexpr std::uint64_t MaxWordNumber = 0xFFFFFFF0u;
// Below this a whole buffer of plain run bytes can be added up without the check.
constexpr u32 PlainLimit = MaxWordNumber - 255u * LdbReadAheadMax;

void FinishRecording(LinguisticState* s, bool complete);

bool End(LinguisticState* s) {
  LdbDecoder& dec = s->decoder;
  dec.ended = 1;
  // A search of a sound database ends when a tested column is read to the end
  // code that closes its section (the first tested column is read to its
  // end). Anything else may have ended it before it saw every word another
  // search would see.
  FinishRecording(s, dec.atSectionEnd != 0 && dec.endColumn < s->search.length);
  // Where a damaged stream ends a search depends on which of its bytes the
  // search reads (a sparse one jumps past what a full one stops at), so once
  // damage shows, this database is searched in full from then on.
  if (dec.atSectionEnd == 0 && s->ldbWork != nullptr) s->ldbWork->damagedLoad = s->ldbLoads;
  return false;
}

u16 CasePartner(u16 c) { return CharIsUpper(c) ? CharToLower(c) : CharToUpper(c); }

bool IsMarker(u16 c) { return c == LdbCharNul || c == LdbCharEnd || c == LdbCharJump || c == LdbCharExtend; }

// --- One column's stream -------------------------------------------------------

enum class Fill { Ok, Short, Failed };

const u8* Bytes(const LinguisticState* s, const LdbStream& d) {
  return d.ahead != 0 ? s->ldbWork->readAhead[d.column] : d.chunk;
}

// Reads the chunk at the cursor so that at least n bytes are buffered. A chunk
// never reaches past its section: the host serves a file's last bytes short,
// so asking beyond them would fail. With a work area a larger piece is asked
// for, growing while the stream goes on; should the host refuse it, the chunk
// is asked for as it would be without one.
[[gnu::noinline]] Fill Refill(LinguisticState* s, LdbStream& d, u32 n) {
  const u32 at = d.chunkOffset + d.cursor;
  const u32 end = d.sectionStart + d.sectionLength;
  if (at >= end || end - at < n) return Fill::Short;
  d.chunkOffset = at;
  d.cursor = 0;
  d.chunkEnd = 0;
  d.ahead = 0;
  if (s->ldbRead == nullptr) return Fill::Failed;
  u32 got = 0;
  if (s->ldbWork != nullptr) {
    const u32 size = d.readSize != 0 ? d.readSize : LdbReadAheadFirst;
    const u32 want = std::min(size, end - at);
    u8* buffer = s->ldbWork->readAhead[d.column];
    if (want > LdbChunkSize && s->ldbRead(s, at, want, buffer, &got) == 0 && got == want) {
      d.ahead = 1;
      d.chunkEnd = static_cast<u16>(want);
      d.readSize = static_cast<u16>(std::min(2 * size, LdbReadAheadMax));
      return Fill::Ok;
    }
  }
  const u32 want = std::min(LdbChunkSize, end - at);
  if (s->ldbRead(s, at, want, d.chunk, &got) != 0 || got != want) return Fill::Failed;
  d.chunkEnd = static_cast<u16>(want);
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
  return Bytes(s, d)[d.cursor++];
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

// A jump record at `record` within the section, with its four value bytes.
// Only a jump forward within the section is kept: a damaged one is read past.
void NoteJump(LdbStream& d, u32 record, const u32 v[4]) {
  const std::uint64_t word = static_cast<std::uint64_t>(d.runEnd) + ((v[0] << 8) | v[1]);
  const std::uint64_t offset = static_cast<std::uint64_t>(record) + ((v[2] << 8) | v[3]);
  if (word <= MaxWordNumber && offset >= record + 6u && offset < d.sectionLength) {
    d.jumpWord = static_cast<u32>(word);
    d.jumpOffset = static_cast<u32>(offset);
  }
}

// The four value bytes of a jump record, after its escape and code.
bool TakeJumpValues(LinguisticState* s, LdbStream& d, u32 v[4]) {
  for (int i = 0; i < 4; ++i) {
    const int c = Take(s, d);
    if (c == NoByte) return false;
    v[i] = static_cast<u32>(c);
  }
  return true;
}

// The length byte of a run record and, when an extension record follows it,
// the high byte that extension carries.
bool TakeRunLength(LinguisticState* s, LdbStream& d, u32* length) {
  const int n = Take(s, d);
  if (n == NoByte) return false;
  *length = static_cast<u32>(n);
  const Fill more = Ensure(s, d, 2);
  if (more == Fill::Failed) return false;
  if (more == Fill::Ok && Bytes(s, d)[d.cursor] == LdbEscape && Bytes(s, d)[d.cursor + 1] == s->tables.indexExtend) {
    d.cursor = static_cast<u16>(d.cursor + 2);
    const int high = Take(s, d);
    if (high == NoByte) return false;
    *length += 256u * static_cast<u32>(high);
  }
  return true;
}

// Reads records up to and including the next run. False when the stream ends,
// a read fails or the stream is damaged.
bool ReadRun(LinguisticState* s, LdbStream& d) {
  const LdbTables& t = s->tables;
  for (;;) {
    // Every block of a stream starts with a jump record: one that is buffered
    // whole is taken straight from the buffer.
    if (d.chunkEnd - d.cursor >= 6) {
      const u8* p = Bytes(s, d) + d.cursor;
      if (p[0] == LdbEscape && p[1] == t.indexJump) {
        const u32 v[4] = {p[2], p[3], p[4], p[5]};
        NoteJump(d, Tell(d), v);
        d.cursor = static_cast<u16>(d.cursor + 6);
        continue;
      }
    }
    const int b = Take(s, d);
    if (b == NoByte) return false;
    if (b != LdbEscape) return StartRun(s, d, t.firstTable[b], t.secondTable[b]);
    const u32 record = Tell(d) - 1;
    const int x = Take(s, d);
    if (x == NoByte) return false;
    if (x == t.indexEnd) {
      // The code that closes the section: every way through the stream ends here.
      if (record + 2 == d.sectionLength) s->decoder.atSectionEnd = 1;
      return false;
    }
    if (x == t.indexJump) {
      u32 v[4];
      if (!TakeJumpValues(s, d, v)) return false;
      NoteJump(d, record, v);
      continue;
    }
    u32 length = 0;
    if (!TakeRunLength(s, d, &length)) return false;
    return StartRun(s, d, static_cast<u32>(x), length);
  }
}

// Reads plain run bytes from the buffer while w lies at or past the current
// run, up to the first byte that needs the checked path. No jump can become
// due while they are read, and below PlainLimit no sum can wrap. Four runs
// that all end before w are taken at once.
inline void ReadPlainRuns(const LinguisticState* s, LdbStream& d, u32 w) {
  const u8* bytes = Bytes(s, d);
  const u8* p = bytes + d.cursor;
  const u8* const stop = bytes + d.chunkEnd;
  const u32* plain = s->plainRun;
  u32 end = d.runEnd, last = LdbNotPlain;
  while (stop - p >= 4) {
    const u32 r0 = plain[p[0]], r1 = plain[p[1]], r2 = plain[p[2]], r3 = plain[p[3]];
    const u32 through = end + (r0 & 0xFF) + (r1 & 0xFF) + (r2 & 0xFF) + (r3 & 0xFF);
    if (((r0 | r1 | r2 | r3) & LdbNotPlain) != 0 || w < through) break;
    end = through;
    last = r3;
    p += 4;
  }
  while (p < stop) {
    const u32 run = plain[*p];
    if (run == LdbNotPlain) break;
    ++p;
    end += run & 0xFF;
    last = run;
    if (w < end) break;
  }
  if (last == LdbNotPlain) return;
  d.cursor = static_cast<u16>(p - bytes);
  d.runStart = end - (last & 0xFF);
  d.runEnd = end;
  d.runClass = static_cast<u16>(last >> 8);
}

// Moves the stream to the run that holds word w. False when the stream ends,
// a read fails or the stream is damaged.
inline bool Advance(LinguisticState* s, LdbStream& d, u32 w) {
  while (w >= d.runEnd) {
    // A jump is taken only when it leads ahead of both the current word and the
    // current reading position, so nothing is read twice.
    if (d.jumpWord != 0 && w >= d.jumpWord && d.jumpWord > static_cast<std::uint64_t>(d.runEnd) + 1 &&
        d.jumpOffset >= Tell(d)) {
      // A target inside the buffered bytes needs no new read.
      const u32 target = d.sectionStart + d.jumpOffset;
      if (target < d.chunkOffset + d.chunkEnd) {
        d.cursor = static_cast<u16>(target - d.chunkOffset);
      } else {
        d.chunkOffset = target;
        d.cursor = d.chunkEnd = 0;
      }
      d.runStart = d.runEnd = d.jumpWord;
      d.jumpWord = 0;
      continue;
    }
    if (d.runEnd < PlainLimit) {
      ReadPlainRuns(s, d, w);
      if (w < d.runEnd) break;
    }
    if (!ReadRun(s, d)) return false;
  }
  return true;
}

inline void WriteChar(LinguisticState* s, u32 col, u32 cls) {
  LdbDecoder& dec = s->decoder;
  if (dec.wordOut != nullptr && col < dec.capacity) dec.wordOut[col] = s->tables.alphabet[cls];
}

// The characters after a found word's end: nothing of the columns read for
// other words is left there, whichever columns the search happened to read.
void ClearAfter(LinguisticState* s, u32 length) {
  const LdbDecoder& dec = s->decoder;
  if (dec.wordOut != nullptr && length < dec.capacity)
    std::fill(dec.wordOut + length, dec.wordOut + dec.capacity, u16{0});
}
// Reads column col on to word w; when it cannot, the search ends.
[[gnu::noinline]] bool MoveOn(LinguisticState* s, u32 col, u32 w) {
  if (Advance(s, s->streams[col], w)) return true;
  s->decoder.endColumn = static_cast<u8>(col);
  return End(s);
}

// Moves column col to the run that holds word w and writes its character.
// False when the search has ended. Most moves go one plain run on: that one
// is read here, anything else by MoveOn.
inline bool Position(LinguisticState* s, u32 col, u32 w) {
  if (s->decoder.ended) return false;
  LdbStream& d = s->streams[col];
  if (w >= d.runEnd) {
    const bool jumpDue = d.jumpWord != 0 && w >= d.jumpWord;
    const u32 run = d.cursor < d.chunkEnd && d.runEnd < PlainLimit ? s->plainRun[Bytes(s, d)[d.cursor]] : LdbNotPlain;
    if (!jumpDue && run != LdbNotPlain && w < d.runEnd + (run & 0xFF)) {
      ++d.cursor;
      d.runStart = d.runEnd;
      d.runEnd += run & 0xFF;
      d.runClass = static_cast<u16>(run >> 8);
    } else if (!MoveOn(s, col, w)) {
      return false;
    }
  }
  WriteChar(s, col, d.runClass);
  return true;
}

enum class Skip { Found, Bound, Ended };

// Column col holds a class the table refuses at w: reads on to the first run
// whose class it allows and sets w to that run's first word (Found). With a
// bound, stops at the run that reaches it instead (Bound): no word before the
// bound is allowed then. The same as positioning the column at the end of
// each refused run in turn, only without going through Position for each.
Skip SkipRefusedRuns(LinguisticState* s, u32 col, const u8* allowed, u32 bound, u32* w) {
  LdbStream& d = s->streams[col];
  for (;;) {
    if (d.runEnd < PlainLimit) {
      const u8* bytes = Bytes(s, d);
      const u8* p = bytes + d.cursor;
      const u8* const stop = bytes + d.chunkEnd;
      const u32* plain = s->plainRun;
      u32 end = d.runEnd, last = LdbNotPlain;
      bool found = false;
      while (end < bound && p < stop) {
        const u32 run = plain[*p];
        if (run == LdbNotPlain) break;
        ++p;
        end += run & 0xFF;
        last = run;
        // An empty run never holds a word: it is passed over.
        if ((run & 0xFF) != 0 && allowed[run >> 8] != 0) {
          found = true;
          break;
        }
      }
      if (last != LdbNotPlain) {
        d.cursor = static_cast<u16>(p - bytes);
        d.runStart = end - (last & 0xFF);
        d.runEnd = end;
        d.runClass = static_cast<u16>(last >> 8);
      }
      if (found) {
        *w = d.runStart;
        WriteChar(s, col, d.runClass);
        return Skip::Found;
      }
    }
    if (d.runEnd >= bound) return Skip::Bound;
    // An escape, the end of the buffer or the limit: one run the long way.
    const u32 target = d.runEnd;
    if (!Position(s, col, target)) return Skip::Ended;
    if (allowed[d.runClass] != 0) {
      *w = target;
      return Skip::Found;
    }
  }
}

void ResetStream(LdbStream& d) {
  d.runStart = d.runEnd = 0;
  d.jumpWord = d.jumpOffset = 0;
  d.chunkOffset = d.sectionStart;
  d.cursor = d.chunkEnd = 0;
  d.runClass = 0;
  d.ahead = 0;
  d.readSize = 0;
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

// --- The candidate cache ----------------------------------------------------------

// Whether the last recorded set holds every word the prepared exact search
// can let through: made on this database load for no more positions, with
// tables that allowed at each of its positions every class allowed now.
bool LastSetCovers(const LinguisticState* s) {
  const LdbWorkArea& work = *s->ldbWork;
  const LdbCandidateSet& set = work.sets[work.last];
  const LdbSearch& q = s->search;
  const LdbTables& t = s->tables;
  if (set.complete == 0 || set.loads != s->ldbLoads || set.length > q.length) return false;
  if (work.damagedLoad == s->ldbLoads) return false;
  for (u32 p = 0; p < set.length; ++p)
    for (u32 c = 0; c < t.alphabetCount; ++c)
      if (q.allowed[p][c] != 0 && set.allowed[p][c] == 0) return false;
  return true;
}

// Decides, before the first word, whether an exact search of the list builder
// visits the last set's candidates and whether it records its own. A
// one-character search takes classes out as it goes; it records (what it
// stands for are the classes it started with) but never reads.
void BeginCandidates(LinguisticState* s) {
  LdbWorkArea* work = s->ldbWork;
  const LdbSearch& q = s->search;
  if (work == nullptr || s->searchCache == 0 || q.correction != 0 || q.columns != q.length) return;
  work->reading = q.singleChar == 0 && LastSetCovers(s) ? 1 : 0;
  work->candidateSearches += work->reading;
  work->next = 0;
  work->wordKnown = 0;
  if (q.singleChar != 0 && q.length != 1) return;
  LdbCandidateSet& set = work->sets[1 - work->last];
  set.complete = 0;
  set.loads = s->ldbLoads;
  set.length = q.length;
  std::memcpy(set.allowed, q.allowed, q.length * sizeof q.allowed[0]);
  set.count = 0;
  set.classBytes = 0;
  work->recording = 1;
  work->full = 0;
}

// Records words first .. end-1 with the classes of their first `known`
// columns. When the set runs out of room its last range reaches to the last
// word, with no column known.
void NoteCandidate(LinguisticState* s, u32 first, u32 end, u32 known, const u8* classes) {
  LdbWorkArea& work = *s->ldbWork;
  if (work.recording == 0 || work.full != 0) return;
  LdbCandidateSet& set = work.sets[1 - work.last];
  if (set.count + 2 > LdbCandidateCapacity || set.classBytes + known + 2 > LdbCandidateClassBytes) {
    end = NoWordNumber;
    known = 0;
    work.full = 1;
  }
  set.entries[set.count++] = LdbCandidate{first, end, set.classBytes};
  u8* to = set.classes + set.classBytes;
  *to++ = static_cast<u8>(known);
  std::memcpy(to, classes, known);
  set.classBytes += known + 1;
}

void FinishRecording(LinguisticState* s, bool complete) {
  LdbWorkArea* work = s->ldbWork;
  if (work == nullptr || work->recording == 0) return;
  work->recording = 0;
  work->reading = 0;
  if (!complete) return;
  work->last = static_cast<u8>(1 - work->last);
  work->sets[work->last].complete = 1;
}

// --- The exact search -------------------------------------------------------------

// The first word at or after *wp whose tested columns all hold allowed
// classes. A failing column is read on until it holds one again (every word
// it passes fails), then the other columns are tested from the first again.
bool ExactSearch(LinguisticState* s, u32* wp) {
  LdbDecoder& dec = s->decoder;
  const LdbSearch& q = s->search;
  const u32 L = q.length;
  const u32 columns = std::min<u32>(q.columns, s->tables.sectionCount);
  // A one-character search that records: the runs of the classes it took out
  // are still candidates of the next search.
  const LdbWorkArea* work = s->ldbWork;
  const u8* started = work != nullptr && work->recording != 0 && q.singleChar != 0 && L == 1
                          ? work->sets[1 - work->last].allowed[0]
                          : nullptr;
  u32 w = *wp;
  for (u32 i = 0; i < columns;) {
    const u32 col = dec.exactOrder[i];
    if (!Position(s, col, w)) return false;
    const LdbStream& d = s->streams[col];
    if (col < L && q.allowed[col][d.runClass] == 0) {
      if (started == nullptr) {
        if (SkipRefusedRuns(s, col, q.allowed[col], NoWordNumber, &w) != Skip::Found) return false;
      } else {
        do {
          if (started[d.runClass] != 0) {
            const u8 cls = static_cast<u8>(d.runClass);
            NoteCandidate(s, w, d.runEnd, 1, &cls);
          }
          if (SkipRefusedRuns(s, col, started, NoWordNumber, &w) != Skip::Found) return false;
        } while (q.allowed[col][d.runClass] == 0);
      }
      if (i != 0) {
        i = 0;
        continue;
      }
    }
    ++i;
  }
  *wp = w;
  return true;
}

enum class Test { Passed, Refused, Ended };

// The exact tests for the words of one candidate from *w on, below end: the
// known columns hold their classes for all of them, the others are read.
Test TestCandidate(LinguisticState* s, u32 end, u32 known, const u8* classes, u32* w) {
  LdbDecoder& dec = s->decoder;
  const LdbSearch& q = s->search;
  const u32 L = q.length;
  const u32 columns = std::min<u32>(q.columns, s->tables.sectionCount);
  for (u32 i = 0; i < columns;) {
    const u32 col = dec.exactOrder[i];
    if (col < known) {
      if (col < L && q.allowed[col][classes[col]] == 0) return Test::Refused;
      ++i;
      continue;
    }
    if (!Position(s, col, *w)) return Test::Ended;
    if (col < L && q.allowed[col][s->streams[col].runClass] == 0) {
      const Skip skip = SkipRefusedRuns(s, col, q.allowed[col], end, w);
      if (skip != Skip::Found) return skip == Skip::Bound ? Test::Refused : Test::Ended;
      if (i != 0) {
        i = 0;
        continue;
      }
    }
    ++i;
  }
  return Test::Passed;
}

// The exact search over the last set's candidates only: the first of them at
// or after *wp that passes. When none is left the search is over, as the full
// search would be at the end of its first column.
bool CandidateSearch(LinguisticState* s, u32* wp) {
  LdbWorkArea& work = *s->ldbWork;
  const LdbCandidateSet& set = work.sets[work.last];
  u32 w = *wp;
  while (work.next < set.count) {
    const LdbCandidate& c = set.entries[work.next];
    if (w >= c.end) {
      ++work.next;
      continue;
    }
    w = std::max(w, c.first);
    const u8* classes = set.classes + c.classes;
    const u32 known = *classes++;
    switch (TestCandidate(s, c.end, known, classes, &w)) {
      case Test::Passed:
        work.wordKnown = static_cast<u8>(known);
        work.wordClasses = classes;
        *wp = w;
        return true;
      case Test::Refused:
        ++work.next;
        break;
      case Test::Ended:
        return false;
    }
  }
  s->decoder.ended = 1;
  FinishRecording(s, true);
  return false;
}


// --- The word index ------------------------------------------------------------

// Each run byte's class and length, LdbNotPlain for the escape and for bytes that need the checks.
struct PlainRuns {
  explicit PlainRuns(const LdbTables& t) {
    for (u32 b = 0; b < 256; ++b)
      run[b] = b < LdbCodeCount && t.firstTable[b] < t.alphabetCount ? static_cast<u32>(t.firstTable[b] << 8 | t.secondTable[b])
                                                                      : LdbNotPlain;
  }
  u32 run[256];
};

enum class ScanStep { More, End, Unsound };

// Reads column col's stream record by record from its start, and hands each
// run that holds words to run(first, end, class), up to a word number at a
// time, so that the columns can be read side by side. The stream is sound as
// every search would see it when: each record lies within the section, every
// class in the alphabet, the end code as the section's last two bytes, and
// every jump record a search would take leading to the record where the
// words it names begin (so that reading on and jumping see the same runs).
class ColumnScan {
 public:
  void Start(LinguisticState* s, u32 col, const PlainRuns* plain) {
    s_ = s;
    col_ = col;
    plain_ = plain->run;
    head_ = pending_ = 0;
    total_ = 0;
    step_ = ScanStep::More;
    ResetStream(s->streams[col]);
  }
  u32 Words() const { return static_cast<u32>(total_); }

  // Reads on while the runs so far hold fewer than `until` words (the last
  // run may reach past it) or to the end code. More: `until` was reached.
  template <class Run>
  ScanStep Until(std::uint64_t until, Run run) {
    if (step_ == ScanStep::More) step_ = Read(until, run);
    return step_;
  }

 private:
  static constexpr u32 MaxPending = 16;

  template <class Run>
  ScanStep Read(std::uint64_t until, Run run) {
    LinguisticState* const s = s_;
    LdbStream& d = s->streams[col_];
    const LdbTables& t = s->tables;
    std::uint64_t total = total_;
    // Held here, not read through this: a run's cells are bytes, and a byte
    // stored could be any member.
    const u32* const plain = plain_;
    const ScanStep step = [&] {
      while (total < until) {
        const u32 at = Tell(d);
        while (pending_ != 0 && pendingOffset_[head_] <= at) {
          if (pendingOffset_[head_] != at || pendingWord_[head_] != total) return ScanStep::Unsound;
          head_ = (head_ + 1) % MaxPending;
          --pending_;
        }
        // The plain run bytes of the buffer before the next jump's target, in one go.
        if (total < PlainLimit) {
          const u8* bytes = Bytes(s, d);
          const u32 bound = pending_ != 0 ? pendingOffset_[head_] : d.sectionLength;
          const u32 stop = std::min<u32>(d.chunkEnd, d.cursor + (bound - at));
          u32 c = d.cursor;
          for (; c < stop && total < until; ++c) {
            const u32 r = plain[bytes[c]];
            if (r == LdbNotPlain) break;
            const u32 length = r & 0xFF;
            if (length != 0) run(static_cast<u32>(total), static_cast<u32>(total + length), r >> 8);
            total += length;
          }
          if (c != d.cursor) {
            d.cursor = static_cast<u16>(c);
            continue;
          }
        }
        u32 cls = 0, length = 0;
        const int b = Take(s, d);
        if (b == NoByte) return ScanStep::Unsound;
        if (b != LdbEscape) {
          cls = t.firstTable[b];
          length = t.secondTable[b];
        } else {
          const int x = Take(s, d);
          if (x == NoByte) return ScanStep::Unsound;
          if (x == t.indexEnd) return at + 2 == d.sectionLength && pending_ == 0 ? ScanStep::End : ScanStep::Unsound;
          if (x == t.indexJump) {
            u32 v[4];
            if (!TakeJumpValues(s, d, v)) return ScanStep::Unsound;
            // The jumps a search notes (NoteJump's conditions), in the order of their targets.
            const std::uint64_t word = total + ((v[0] << 8) | v[1]);
            const std::uint64_t offset = static_cast<std::uint64_t>(at) + ((v[2] << 8) | v[3]);
            if (word <= MaxWordNumber && offset >= at + 6u && offset < d.sectionLength) {
              const u32 last = (head_ + pending_ + MaxPending - 1) % MaxPending;
              if (pending_ == MaxPending || (pending_ != 0 && offset <= pendingOffset_[last])) return ScanStep::Unsound;
              const u32 slot = (head_ + pending_) % MaxPending;
              pendingWord_[slot] = static_cast<u32>(word);
              pendingOffset_[slot] = static_cast<u32>(offset);
              ++pending_;
            }
            continue;
          }
          cls = static_cast<u32>(x);
          if (!TakeRunLength(s, d, &length)) return ScanStep::Unsound;
        }
        if (cls >= t.alphabetCount || total + length > MaxWordNumber) return ScanStep::Unsound;
        if (length != 0) run(static_cast<u32>(total), static_cast<u32>(total + length), cls);
        total += length;
      }
      return ScanStep::More;
    }();
    total_ = total;
    return step;
  }

  LinguisticState* s_ = nullptr;
  u32 col_ = 0;
  const u32* plain_ = nullptr;
  u32 pendingWord_[MaxPending], pendingOffset_[MaxPending];
  u32 head_ = 0, pending_ = 0;
  std::uint64_t total_ = 0;
  ScanStep step_ = ScanStep::More;
};

// Reads columns first .. n-1 side by side, LdbIndexBlockWords words at a
// time: each block's classes (the end-of-word class included) land in
// cells[(col - first) * LdbIndexBlockWords + i] for its i-th word (the
// end-of-word class after the last word), and block(base, count) is called
// for the words base .. base+count-1. used[c]
// is set for each class a run of these columns holds. False unless each
// column is sound and holds `words` words; the caller's results then are not
// to be used.
template <class Block>
bool ScanBlocks(LinguisticState* s, u32 words, u32 first, u8* cells, bool* used, Block block) {
  const u32 n = s->tables.sectionCount;
  const PlainRuns plain(s->tables);
  ColumnScan scans[LdbMaxSections];
  // A run reaching past a block: its class for the words up to its end.
  u32 carryEnd[LdbMaxSections] = {};
  u8 carryClass[LdbMaxSections] = {};
  bool sound = n <= LdbMaxSections;
  for (u32 col = first; col < n && sound; ++col) scans[col].Start(s, col, &plain);
  for (u32 base = 0; base < words && sound; base += LdbIndexBlockWords) {
    const u32 end = std::min(words, base + LdbIndexBlockWords);
    for (u32 col = first; col < n && sound; ++col) {
      u8* const out = cells + (col - first) * LdbIndexBlockWords;
      if (carryEnd[col] > base) std::memset(out, carryClass[col], std::min(carryEnd[col], end) - base);
      if (carryEnd[col] >= end) continue;
      // The runs get what they need by value: a byte stored to a cell could
      // be any variable whose address is taken, to be read again each run.
      u32* const carryEndAt = &carryEnd[col];
      u8* const carryClassAt = &carryClass[col];
      const ScanStep step = scans[col].Until(end, [out, base, end, used, carryEndAt, carryClassAt](u32 a, u32 b, u32 cls) {
        used[cls] = true;
        // A short run is written 16 cells wide: the runs after it write over
        // the rest, or the next column's cells or the slack after the last.
        u8* const to = out + (a - base);
        if (b - a <= 16) {
          const std::uint64_t v = std::uint64_t{cls} * 0x0101010101010101u;
          std::memcpy(to, &v, 8);
          std::memcpy(to + 8, &v, 8);
        } else {
          std::memset(to, static_cast<int>(cls), std::min(b, end) - a);
        }
        if (b > end) {
          *carryEndAt = b;
          *carryClassAt = static_cast<u8>(cls);
        }
      });
      // A column that ends before the others, or whose runs reach past them.
      sound = step == ScanStep::More && carryEnd[col] <= words;
    }
    if (!sound) break;
    // The cells after the last word hold the end-of-word class, so that a
    // block can be worked out whole.
    if (end - base < LdbIndexBlockWords)
      for (u32 col = first; col < n; ++col)
        std::memset(cells + (col - first) * LdbIndexBlockWords + (end - base), static_cast<int>(s->tables.indexNul),
                    LdbIndexBlockWords - (end - base));
    block(base, end - base);
  }
  // Past the last word only the end code may follow.
  for (u32 col = first; col < n && sound; ++col)
    sound = scans[col].Until(NoWordNumber + std::uint64_t{1}, [&](u32, u32, u32) { sound = false; }) == ScanStep::End &&
            sound && scans[col].Words() == words;
  for (u32 col = 0; col < n; ++col) ResetStream(s->streams[col]);
  return sound;
}

// The class of word w in column col (the end-of-word class from its length on).
inline u32 IndexClass(const LinguisticState* s, const LdbWordIndex& x, u32 w, u32 col) {
  return LdbIndexClass(x, s->tables.indexNul, w, col);
}

// The exact search's test of a word whose class in column col is cls(col):
// every typed column holds an allowed class.
template <typename Class>
inline bool ExactFits(const LinguisticState* s, Class cls) {
  const LdbSearch& q = s->search;
  const u32 tested = std::min<u32>(std::min<u32>(q.columns, s->tables.sectionCount), q.length);
  for (u32 col = 0; col < tested; ++col)
    if (q.allowed[col][cls(col)] == 0) return false;
  return true;
}

// The correction search's tests of a word whose class in column col is
// cls(col), as CorrectionSearch makes them on the column streams.
template <typename Class>
inline bool CorrectionFits(const LinguisticState* s, Class cls) {
  const LdbDecoder& dec = s->decoder;
  const LdbSearch& q = s->search;
  const LdbTables& t = s->tables;
  const u32 n = t.sectionCount;
  const u32 L = q.length;
  const u32 nul = t.indexNul;
  // A word longer than L + a columns must begin with the typed prefix.
  if (dec.highColumn != 0 && cls(dec.highColumn) != nul) return ExactFits(s, cls);
  for (u32 i = 0; i < dec.primaryCount; ++i) {
    const u32 col = dec.correctionOrder[i];
    if (dec.lowColumn != 0 && col == dec.lowColumn && cls(col) == nul) return false;
    if (q.modeBit2 != 0 && col == 0) {
      if (q.allowed[0][cls(0)] == 0) return false;
    } else if (q.modeBit4 != 0 && col == 1 && L > 1) {
      if (q.allowed[0][cls(0)] == 0 && q.allowed[1][cls(0)] == 0) return false;
    }
  }
  if (q.modeNonZero != 0) return true;
  u32 allowance = dec.allowance;
  for (u32 i = 0; i < n && i < dec.windowCount; ++i) {
    const u32 col = dec.correctionOrder[i];
    const u32 c = cls(col);
    if (c == nul) break;
    if (q.merged[col][c] != 0) continue;
    if (allowance > 0) {
      --allowance;
    } else if (!(q.differs != 0 && (col >= L || q.allowed[col][c] != 0))) {
      return false;
    }
  }
  return true;
}

inline bool IndexExactFits(const LinguisticState* s, const LdbWordIndex& x, u32 w) {
  return ExactFits(s, [&](u32 col) { return IndexClass(s, x, w, col); });
}

bool IndexFits(const LinguisticState* s, const LdbWordIndex& x, u32 w) {
  if (s->search.correction == 0) return IndexExactFits(s, x, w);
  return CorrectionFits(s, [&](u32 col) { return IndexClass(s, x, w, col); });
}

// Word w's classes of its columns below n, the end-of-word class nul from its
// length on, read from the index at once: a gathered word is tested and judged
// from them.
inline void IndexWordClasses(const LdbWordIndex& x, u32 nul, u32 n, u32 w, u8* out) {
  const u32 k = LdbWordKey(x, w);
  const u32 length = std::min<u32>(k >> 16, n);
  std::memset(out, static_cast<int>(nul), LdbMaxSections);
  if (length > 0) out[0] = static_cast<u8>(k);
  if (length > 1) out[1] = static_cast<u8>(k >> 8);
  if (length > 2) {
    const u8* const rest = x.classes + x.rest[w] - 2;
    for (u32 col = 2; col < length; ++col) out[col] = rest[col];
  }
}

// Whether the running search may use the index: the list builder's, on the
// load the index was made on.
bool IndexUsable(const LinguisticState* s) {
  const LdbWorkArea* work = s->ldbWork;
  return work != nullptr && work->useIndex != 0 && s->searchCache != 0 && work->index.loads != 0 &&
         work->index.loads == s->ldbLoads && work->index.alphabet == s->tables.alphabetCount;
}

// Restores the order of a heap of `count` items (the lowest first) below item i.
void SiftDown(std::uint64_t* heap, u32 count, u32 i) {
  for (;;) {
    const u32 l = 2 * i + 1, r = l + 1;
    u32 low = i;
    if (l < count && heap[l] < heap[low]) low = l;
    if (r < count && heap[r] < heap[low]) low = r;
    if (low == i) return;
    std::swap(heap[i], heap[low]);
    i = low;
  }
}

void HeapDown(LdbIndexMerge& m, u32 i) { SiftDown(m.heap, m.count, i); }

// Whether the last exact search's words hold every word the prepared exact
// search can let through: made on this index for no more positions, with
// tables that allowed at each of its positions every class allowed now.
bool FoundCovers(const LinguisticState* s) {
  const LdbWordIndex& x = s->ldbWork->index;
  const LdbSearch& q = s->search;
  if (x.foundComplete == 0 || x.foundLength > q.length) return false;
  for (u32 p = 0; p < x.foundLength; ++p)
    for (u32 c = 0; c < x.alphabet; ++c)
      if (q.allowed[p][c] != 0 && x.foundAllowed[p][c] == 0) return false;
  return true;
}

// The quick tests of a scanning search: the first two classes and the length
// of a word that may fit. The full tests decide.
void PrepareQuickTests(LinguisticState* s, u32 tested) {
  LdbWorkArea& work = *s->ldbWork;
  const LdbSearch& q = s->search;
  const LdbDecoder& dec = s->decoder;
  const u32 K = work.index.alphabet;
  const u32 n = s->tables.sectionCount;
  std::memset(work.pairTest, 0, sizeof work.pairTest);
  if (q.correction == 0) {
    std::memset(work.lengthTest, 3, sizeof work.lengthTest);
    for (u32 c0 = 0; c0 < K; ++c0) {
      if (tested >= 1 && q.allowed[0][c0] == 0) continue;
      for (u32 c1 = 0; c1 < K; ++c1)
        if (tested < 2 || q.allowed[1][c1] != 0) work.pairTest[c0 | c1 << 8] = 3;
    }
    return;
  }
  const u32 L = q.length;
  // Longer than the window: beyond the highest column; else not at or below the lowest.
  for (u32 len = 0; len <= LdbMaxSections; ++len) {
    if (dec.highColumn != 0 && len > dec.highColumn)
      work.lengthTest[len] = 2;
    else
      work.lengthTest[len] = dec.lowColumn != 0 && len <= dec.lowColumn ? 0 : 1;
  }
  const bool window = q.modeNonZero == 0 && dec.allowance == 1 && n >= 2 && dec.windowCount >= 2;
  for (u32 c0 = 0; c0 < K; ++c0) {
    for (u32 c1 = 0; c1 < K; ++c1) {
      // A longer word begins with the typed prefix.
      u8 test = q.allowed[0][c0] != 0 && (tested < 2 || q.allowed[1][c1] != 0) ? 2 : 0;
      bool shortFits = true;
      if (q.modeBit2 != 0) {
        shortFits = q.allowed[0][c0] != 0;
      } else if (q.modeBit4 != 0 && L > 1) {
        shortFits = q.allowed[0][c0] != 0 || q.allowed[1][c0] != 0;
      }
      // With one miss allowed, columns 0 and 1 cannot both miss past forgiving.
      if (shortFits && window) {
        const bool miss0 = q.merged[0][c0] == 0 && !(q.differs != 0 && q.allowed[0][c0] != 0);
        const bool miss1 = q.merged[1][c1] == 0 && !(q.differs != 0 && (L <= 1 || q.allowed[1][c1] != 0));
        shortFits = !(miss0 && miss1);
      }
      if (shortFits) test |= 1;
      work.pairTest[c0 | c1 << 8] = test;
    }
  }
}

// The first position from p on (below end) of a list of word numbers in word
// order whose word is w or later; end when none. The target is mostly a few
// words on: steps doubling from p bracket it, a binary search ends it.
u32 SeekWord(const u32* list, u32 p, u32 end, u32 w) {
  u32 step = 1;
  while (p < end && list[p] < w) {
    const u32 ahead = end - p > step ? p + step : end;
    if (ahead == end || list[ahead] >= w)
      return static_cast<u32>(std::lower_bound(list + p + 1, list + ahead, w) - list);
    p = ahead;
    step *= 2;
  }
  return p;
}

// A one-character search: the lists of each allowed first class, its
// one-character words apart from its longer ones. False when they are too
// many to keep (the search scans then).
bool BeginFirstClasses(LinguisticState* s) {
  LdbWorkArea& work = *s->ldbWork;
  const LdbWordIndex& x = work.index;
  const LdbSearch& q = s->search;
  const u32 K = x.alphabet;
  const u32 nul = s->tables.indexNul;
  LdbIndexMerge& m = work.merge;
  LdbFirstClasses& f = work.firsts;
  m.count = 0;
  f.count = 0;
  for (u32 c0 = 0; c0 < K; ++c0) {
    if (q.allowed[0][c0] == 0) continue;
    LdbFirstClass& c = f.classes[f.count++];
    c.cls = static_cast<u8>(c0);
    c.one = c.oneEnd = 0;
    c.from = static_cast<u16>(m.count);
    c.heaped = 0;
    c.heapCount = 0;
    c.counting = 0;
    for (u32 c1 = 0; c1 < K; ++c1) {
      const u32 begin = x.pairStart[c0 * K + c1], end = x.pairStart[c0 * K + c1 + 1];
      if (begin == end) continue;
      if (c1 == nul) {
        c.one = begin;
        c.oneEnd = end;
        continue;
      }
      if (m.count == LdbIndexMergeMax) return false;
      m.next[m.count] = begin;
      m.end[m.count] = end;
      ++m.count;
    }
    c.to = static_cast<u16>(m.count);
  }
  std::memset(work.passOver, 0, sizeof work.passOver);
  work.firstClasses = 1;
  return true;
}

// The first word at or after `from` of a one-character search: of a first
// class still allowed, and not a longer word of a class marked to be passed
// over. Its first class is the only column the search tests.
bool FirstClassSearch(LinguisticState* s, u32 from, u32* wp) {
  LdbWorkArea& work = *s->ldbWork;
  const u32* byPair = work.index.byPair;
  LdbIndexMerge& m = work.merge;
  LdbFirstClasses& f = work.firsts;
  const LdbSearch& q = s->search;
  // A list's next word at or after `from`; a list passed over is behind.
  auto ahead = [&](u32& next, u32 end) { next = SeekWord(byPair, next, end, from); };
  // The lists of a class whose longer words are counted as they are passed
  // over are left where they stood when that began, and read only once it
  // ends: every word from there up to `upTo` was passed over then.
  auto settle = [&](LdbFirstClass& c, u32 upTo) {
    for (u32 i = c.from; i < c.to; ++i) {
      const u32 passed = SeekWord(byPair, m.next[i], m.end[i], upTo);
      work.passedAttempts += passed - m.next[i];
      m.next[i] = passed;
    }
    c.counting = 0;
    c.heaped = 0;
  };
  // The list at the top of class c's heap has moved on: it goes down to its
  // place, or out at its end.
  auto topMoved = [&](LdbFirstClass& c, u32 list) {
    std::uint64_t* const heap = m.heap + c.from;
    if (m.next[list] < m.end[list])
      heap[0] = std::uint64_t{byPair[m.next[list]]} << 32 | list;
    else
      heap[0] = heap[--c.heapCount];
    SiftDown(heap, c.heapCount, 0);
  };
  u32 best = NoWordNumber;
  LdbFirstClass* at = nullptr;
  bool longer = false;
  for (u32 k = 0; k < f.count; ++k) {
    LdbFirstClass& c = f.classes[k];
    const bool allowed = q.allowed[0][c.cls] != 0;
    const bool counted = allowed && work.passOver[c.cls] == PassOverCounted;
    if (c.counting != 0 && !counted) {
      settle(c, from);
    } else if (c.counting == 0 && counted) {
      for (u32 i = c.from; i < c.to; ++i) ahead(m.next[i], m.end[i]);
      c.counting = 1;
      c.heaped = 0;
    }
    if (!allowed) {
      c.heaped = 0;
      continue;
    }
    ahead(c.one, c.oneEnd);
    if (c.one < c.oneEnd && byPair[c.one] < best) {
      best = byPair[c.one];
      at = &c;
      longer = false;
    }
    if (work.passOver[c.cls] != 0) continue;
    // The class's longer lists by their next word, in its part of the
    // merge's heap. A list that fell behind `from` while the class was
    // passed over shows at the top, and is read on then.
    std::uint64_t* const heap = m.heap + c.from;
    if (c.heaped == 0) {
      c.heapCount = 0;
      for (u32 i = c.from; i < c.to; ++i) {
        ahead(m.next[i], m.end[i]);
        if (m.next[i] < m.end[i]) heap[c.heapCount++] = std::uint64_t{byPair[m.next[i]]} << 32 | i;
      }
      for (u32 i = c.heapCount / 2; i-- > 0;) SiftDown(heap, c.heapCount, i);
      c.heaped = 1;
    }
    while (c.heapCount != 0 && static_cast<u32>(heap[0] >> 32) < from) {
      const u32 list = static_cast<u32>(heap[0] & 0xFFFFFFFFu);
      ahead(m.next[list], m.end[list]);
      topMoved(c, list);
    }
    if (c.heapCount != 0 && static_cast<u32>(heap[0] >> 32) < best) {
      best = static_cast<u32>(heap[0] >> 32);
      at = &c;
      longer = true;
    }
  }
  if (at == nullptr) {
    for (u32 k = 0; k < f.count; ++k)
      if (f.classes[k].counting != 0) settle(f.classes[k], NoWordNumber);
    return false;
  }
  if (longer) {
    const u32 list = static_cast<u32>(m.heap[at->from] & 0xFFFFFFFFu);
    ++m.next[list];
    topMoved(*at, list);
  } else {
    ++at->one;
  }
  *wp = best;
  return true;
}

// Notes word w for the next search (the found array is read ahead of where
// it is written while narrowing). A search that lets through more words than
// the array holds notes none: it stands for no later one.
inline void Note(LdbWorkArea& work, u32 w) {
  if (work.noting == 0) return;
  if (work.noted == work.index.foundCapacity) {
    work.noting = 0;
    ++work.foundFull;
    return;
  }
  work.index.found[work.noted++] = w;
}

void HeapPush(LdbIndexMerge& m, u32 word, u32 list) {
  u32 i = m.count++;
  const std::uint64_t item = std::uint64_t{word} << 32 | list;
  while (i > 0 && m.heap[(i - 1) / 2] > item) {
    m.heap[i] = m.heap[(i - 1) / 2];
    i = (i - 1) / 2;
  }
  m.heap[i] = item;
}

// Whether a word longer than L with these first four classes is passed over
// as a tried insert that loses (LdbPassOverMarks).
inline bool Marked(const LdbPassOverMarks& k, u32 prefix) {
  for (u32 slot = LdbMarkSlot(prefix);; slot = (slot + 1) % LdbMarkSlots) {
    if (k.marked[slot] != k.generation) return false;
    if (k.prefix[slot] == prefix) return true;
  }
}
inline bool EntryMayHold(const LdbPassOverMarks& k, u32 classes, u32 length) {
  const u32 bit = LdbKeyBit(classes, length);
  return (k.entryKeys[bit >> 6] >> (bit & 63) & 1u) != 0;
}
inline u32 PrefixOf(u32 classes, u32 L) { return L >= 4 ? classes : classes & ((1u << (8 * L)) - 1); }
inline bool EntryPrefixMayHold(const LdbPassOverMarks& k, u32 prefix) {
  const u32 bit = LdbPrefixBit(prefix);
  return (k.entryPrefixes[bit >> 6] >> (bit & 63) & 1u) != 0;
}
inline bool Loses(const LdbPassOverMarks& k, u32 classes, u32 length, u32 L) {
  return !EntryMayHold(k, classes, length) && Marked(k, PrefixOf(classes, L));
}

// Whether the word at position p of a pair list fits the tested columns
// after its first two (which its list fits).
inline bool WalkFits(const LinguisticState* s, const LdbWordIndex& x, u32 p, u32 tested) {
  const LdbSearch& q = s->search;
  const u32 info = LdbPairInfo(x, p);
  if (tested > 2 && q.allowed[2][info & 0xFF] == 0) return false;
  if (tested > 3 && q.allowed[3][info >> 8 & 0xFF] == 0) return false;
  for (u32 col = 4; col < tested; ++col)
    if (q.allowed[col][IndexClass(s, x, x.byPair[p], col)] == 0) return false;
  return true;
}

// Whether the word at position p of list i is passed over as a loser (PassedOver).
inline bool WalkLoses(const LinguisticState* s, const LdbWorkArea& work, u32 i, u32 p) {
  const LdbPassOverMarks& k = work.marks;
  const u32 L = s->search.length;
  if (k.on == 0 || L > 4) return false;
  const u32 info = LdbPairInfo(work.index, p);
  const u32 length = info >> 16;
  return length > L && Loses(k, work.walk.pair[i] | (info & 0xFFFF) << 16, length, L);
}

// List i read on from its next position to the next word to offer, or to the
// horizon, and put in the heap unless it is at its end.
void WalkAdvance(LinguisticState* s, u32 i) {
  LdbWorkArea& work = *s->ldbWork;
  const LdbWordIndex& x = work.index;
  LdbIndexMerge& m = work.merge;
  LdbPairWalk& k = work.walk;
  const LdbPassOverMarks& marks = work.marks;
  const u32 L = s->search.length;
  const u32* const byPair = x.byPair;
  const u32 horizon = k.horizon;
  const u32 tested = k.tested;
  u32 p = m.next[i];
  const u32 end = m.end[i];
  u32 passed = 0;
  k.waiting[i] = 0;
  if (k.lazy == 0 || marks.on == 0 || L > 4) {
    while (p < end && byPair[p] < horizon && !WalkFits(s, x, p, tested)) ++p;
  } else {
    // The words of one prefix follow each other often: its mark is looked up
    // once for them, and whether an entry's text begins with it (only then
    // can one of them hold an entry's key).
    u32 last = NoWordNumber;
    bool marked = false, mayHold = false;
    for (; p < end && byPair[p] < horizon; ++p) {
      if (!WalkFits(s, x, p, tested)) continue;
      const u32 info = LdbPairInfo(x, p);
      const u32 length = info >> 16;
      if (length <= L) break;
      const u32 classes = k.pair[i] | (info & 0xFFFF) << 16;
      const u32 prefix = PrefixOf(classes, L);
      if (prefix != last) {
        last = prefix;
        marked = Marked(marks, prefix);
        mayHold = EntryPrefixMayHold(marks, prefix);
      }
      if (!marked || (mayHold && EntryMayHold(marks, classes, length))) break;
      ++passed;
    }
  }
  if (p < end && byPair[p] >= horizon) {
    k.waiting[i] = 1;
  } else if (p < end && (LdbPairInfo(x, p) >> 16) > 4) {
    __builtin_prefetch(&x.rest[byPair[p]]);  // to be read when the word is offered
  }
  k.pending[i] += passed;
  m.next[i] = p;
  if (p < end) HeapPush(m, byPair[p], i);
}

// The words passed over of list i up to its next are counted as tried.
inline void WalkCount(LdbWorkArea& work, u32 i) {
  work.passedAttempts += work.walk.pending[i];
  work.walk.pending[i] = 0;
  work.walk.counted[i] = work.merge.next[i];
}

// The first word at or after `from` of a walk along the pair lists (the
// search resumes from the word after the one it found last).
bool WalkSearch(LinguisticState* s, u32 from, u32* wp) {
  LdbWorkArea& work = *s->ldbWork;
  const LdbWordIndex& x = work.index;
  LdbIndexMerge& m = work.merge;
  LdbPairWalk& k = work.walk;
  if (k.delivered != LdbIndexMergeMax) {
    const u32 j = k.delivered;
    k.delivered = LdbIndexMergeMax;
    ++m.next[j];
    WalkCount(work, j);
    if (k.lazy != 0 &&
        (work.marks.on != k.marksOn || work.marks.generation != k.generation || work.marks.keys != k.keys)) {
      // The marks are new, or an entry's key is: what each list passed over
      // from `from` on is due again.
      k.marksOn = work.marks.on;
      k.generation = work.marks.generation;
      k.keys = work.marks.keys;
      m.count = 0;
      for (u32 i = 0; i < k.lists; ++i) {
        const u32 at = static_cast<u32>(std::lower_bound(x.byPair + k.counted[i], x.byPair + m.next[i], from) - x.byPair);
        u32 again = k.tested <= 2 ? m.next[i] - at : 0;
        for (u32 p = at; p < m.next[i] && k.tested > 2; ++p)
          if (WalkFits(s, x, p, k.tested)) ++again;
        k.pending[i] -= again;
        m.next[i] = at;
        WalkCount(work, i);
        WalkAdvance(s, i);
      }
    } else {
      WalkAdvance(s, j);
    }
  }
  while (m.count != 0) {
    const u32 list = static_cast<u32>(m.heap[0] & 0xFFFFFFFFu);
    if (k.waiting[list] != 0) {
      // Every list waits at the horizon: below it all they passed over is
      // counted, and the horizon moves on.
      k.horizon = k.horizon >= NoWordNumber - LdbWalkHorizonStep ? NoWordNumber : k.horizon + LdbWalkHorizonStep;
      m.count = 0;
      for (u32 i = 0; i < k.lists; ++i) {
        WalkCount(work, i);
        if (k.waiting[i] != 0) WalkAdvance(s, i);
      }
      continue;
    }
    const u32 w = static_cast<u32>(m.heap[0] >> 32);
    m.heap[0] = m.heap[--m.count];
    HeapDown(m, 0);
    if (k.lazy == 0) {
      Note(work, w);
      if (WalkLoses(s, work, list, m.next[list])) {
        ++work.passedAttempts;
        ++m.next[list];
        WalkCount(work, list);
        WalkAdvance(s, list);
        continue;
      }
    }
    if (w < from) {  // not a word the search resumes from (never the list builder's)
      ++m.next[list];
      WalkCount(work, list);
      WalkAdvance(s, list);
      continue;
    }
    WalkCount(work, list);
    k.delivered = list;
    *wp = w;
    // The next word offered is likely the next in the heap: its classes are
    // fetched while this one is tried.
    if (m.count != 0) {
      const u32 next = static_cast<u32>(m.heap[0] & 0xFFFFFFFFu);
      const u32 p = m.next[next];
      if (k.waiting[next] == 0 && (LdbPairInfo(x, p) >> 16) > 4) __builtin_prefetch(x.classes + x.rest[x.byPair[p]]);
    }
    return true;
  }
  for (u32 i = 0; i < k.lists; ++i) WalkCount(work, i);
  return false;
}

// Before the first word: an exact search reads the last exact search's
// words when they hold every word it can let through, or merges the lists of
// the class pairs its first two columns allow, whichever is shorter; every
// other search scans the words in order with quick tests first. An exact
// search that does not take classes out as it goes notes the words it lets
// through for the next.
void BeginIndexSearch(LinguisticState* s) {
  LdbWorkArea& work = *s->ldbWork;
  LdbWordIndex& x = work.index;
  const LdbSearch& q = s->search;
  const u32 K = x.alphabet;
  work.indexed = 1;
  work.walking = work.narrowing = work.noting = work.firstClasses = work.gathering = 0;
  work.judge.on = 0;
  work.scan = 0;
  work.noted = 0;
  work.passedAttempts = 0;
  work.marks.on = 0;
  ++work.indexSearches;
  const u32 tested = std::min<u32>(std::min<u32>(q.columns, s->tables.sectionCount), q.length);
  const bool exact = q.correction == 0 && q.columns == q.length;
  const bool covered = exact && FoundCovers(s);
  if (exact && q.singleChar == 0) {
    work.noting = 1;
    x.foundComplete = 0;
  }
  if (exact && q.singleChar != 0 && q.length == 1 && tested == 1 && s->tables.sectionCount >= 2 &&
      BeginFirstClasses(s))
    return;
  std::uint64_t merged = 0;
  LdbIndexMerge& m = work.merge;
  LdbPairWalk& k = work.walk;
  m.count = 0;
  k.lists = 0;
  bool mergeable = exact && tested >= 2;
  for (u32 c0 = 0; c0 < K && mergeable; ++c0) {
    if (q.allowed[0][c0] == 0) continue;
    for (u32 c1 = 0; c1 < K; ++c1) {
      const u32 pair = c0 * K + c1;
      if (q.allowed[1][c1] == 0 || x.pairStart[pair] == x.pairStart[pair + 1]) continue;
      if (k.lists == LdbIndexMergeMax) {
        mergeable = false;  // too many lists: scanned in order
        break;
      }
      m.next[k.lists] = k.counted[k.lists] = x.pairStart[pair];
      m.end[k.lists] = x.pairStart[pair + 1];
      k.pending[k.lists] = 0;
      k.pair[k.lists] = static_cast<u16>(c0 | c1 << 8);
      merged += x.pairStart[pair + 1] - x.pairStart[pair];
      ++k.lists;
    }
  }
  if (covered && (!mergeable || x.foundCount <= merged)) {
    work.narrowing = 1;
    return;
  }
  if (mergeable) {
    // Up to three symbols the words are many and the next search finds its
    // own along the lists: the passed-over ones need not be visited one by one.
    k.lazy = q.length <= 3 ? 1 : 0;
    if (k.lazy != 0) work.noting = 0;
    k.tested = tested;
    k.horizon = k.lazy != 0 ? LdbWalkFirstHorizon : NoWordNumber;
    k.delivered = LdbIndexMergeMax;
    k.marksOn = work.marks.on;
    k.generation = work.marks.generation;
    k.keys = work.marks.keys;
    for (u32 i = 0; i < k.lists; ++i) WalkAdvance(s, i);
    work.walking = 1;
    return;
  }
  if (q.correction != 0 && work.scanCorrections == 0) {
    const u32 gathered = LdbCorrectionWalk(s, x, x.found, x.foundCapacity, work.walkStartsOnly == 0, &work.walkStarts);
    if (gathered != NoWordNumber) {
      x.foundComplete = 0;  // the found array holds the walk's words now
      work.gathering = 1;
      work.judge.on = work.judge.wanted != 0 && work.offerEveryGathered == 0 ? 1 : 0;
      work.gathered = gathered;
      ++work.walkSearches;
      return;
    }
  }
  PrepareQuickTests(s, tested);
}

// The search is over: what it noted stands for its tables.
void EndIndexSearch(LinguisticState* s) {
  LdbWorkArea& work = *s->ldbWork;
  LdbWordIndex& x = work.index;
  if (work.noting == 0) return;
  const LdbSearch& q = s->search;
  x.foundCount = work.noted;
  x.foundLength = q.length;
  std::memcpy(x.foundAllowed, q.allowed, std::min<u32>(q.length, LdbMaxSections) * sizeof q.allowed[0]);
  x.foundComplete = 1;
  work.noting = 0;
}

// Whether word w, which the search lets through, is passed over as a tried
// insert that loses (LdbPassOverMarks); it is counted then.
bool PassedOver(LinguisticState* s, u32 w) {
  LdbWorkArea& work = *s->ldbWork;
  const LdbPassOverMarks& k = work.marks;
  const u32 L = s->search.length;
  if (k.on == 0 || L > 4) return false;
  const LdbWordIndex& x = work.index;
  const u32 key = LdbWordKey(x, w);
  const u32 length = key >> 16;
  if (length <= L) return false;
  const u32 classes = (key & 0xFFFF) | IndexClass(s, x, w, 2) << 16 | IndexClass(s, x, w, 3) << 24;
  if (!Loses(k, classes, length, L)) return false;
  ++work.passedAttempts;
  return true;
}

// What the list builder makes of gathered word w of these classes (those of
// its columns below the column count, IndexWordClasses), as far as the
// decoder would write it.
GatheredFate JudgeGathered(LinguisticState* s, u32 w, const u8* classes) {
  const u32 n = s->tables.sectionCount;
  const u32 limit = s->wordColumns != 0 ? std::min<u32>(s->wordColumns, n) : n;
  const u32 nul = s->tables.indexNul;
  u32 length = 0;
  while (length < limit && classes[length] != nul) ++length;
  return ListJudgeGathered(s, w, classes, length);
}

// The first word at or after `from` that the prepared search lets through.
bool IndexSearch(LinguisticState* s, u32 from, u32* wp) {
  LdbWorkArea& work = *s->ldbWork;
  const LdbWordIndex& x = work.index;
  if (work.firstClasses != 0) {
    if (FirstClassSearch(s, from, wp)) return true;
  } else if (work.narrowing != 0) {
    while (work.scan < x.foundCount) {
      const u32 w = x.found[work.scan++];
      if (w >= from && IndexFits(s, x, w)) {
        Note(work, w);
        if (PassedOver(s, w)) continue;
        *wp = w;
        return true;
      }
    }
  } else if (work.gathering != 0) {
    while (work.scan < work.gathered) {
      // The gathered words lie anywhere in the index: what the tests of
      // those a few words on read is asked for early.
      if (work.scan + 8 < work.gathered) {
        const u32 ahead = x.found[work.scan + 8];
        __builtin_prefetch(x.key + 3 * static_cast<std::size_t>(ahead));
        __builtin_prefetch(x.rest + ahead);
      }
      if (work.scan + 4 < work.gathered) __builtin_prefetch(x.classes + x.rest[x.found[work.scan + 4]]);
      const u32 w = x.found[work.scan++];
      if (w < from) continue;
      u8 classes[LdbMaxSections];
      IndexWordClasses(x, s->tables.indexNul, s->tables.sectionCount, w, classes);
      if (CorrectionFits(s, [&](u32 col) { return static_cast<u32>(classes[col]); })) {
        if (work.judge.on != 0) {
          const GatheredFate fate = JudgeGathered(s, w, classes);
          if (fate == GatheredLoses) {
            ++work.judge.lost;
            ++work.passedAttempts;
            continue;
          }
          if (fate == GatheredRefused) {
            ++work.judge.refused;
            continue;
          }
        }
        *wp = w;
        return true;
      }
    }
  } else if (work.walking != 0) {
    if (WalkSearch(s, from, wp)) return true;
  } else {
    const u8* pairTest = work.pairTest;
    const u8* lengthTest = work.lengthTest;
    for (u32 w = std::max(from, work.scan); w < x.words; ++w) {
      const u32 k = LdbWordKey(x, w);
      if ((pairTest[k & 0xFFFF] & lengthTest[k >> 16]) == 0) continue;
      if (IndexFits(s, x, w)) {
        Note(work, w);
        if (PassedOver(s, w)) continue;
        work.scan = w + 1;
        *wp = w;
        return true;
      }
    }
    work.scan = x.words;
  }
  EndIndexSearch(s);
  return false;
}

// The columns the stream search has read for the word it stops at, written
// as it writes them, then the word up to its end.
void IndexWriteWord(LinguisticState* s, u32 w) {
  LdbDecoder& dec = s->decoder;
  const LdbWordIndex& x = s->ldbWork->index;
  const LdbSearch& q = s->search;
  const u32 n = s->tables.sectionCount;
  const u32 nul = s->tables.indexNul;
  const u32 columns = std::min<u32>(q.columns, n);
  auto put = [&](u32 col) { WriteChar(s, col, IndexClass(s, x, w, col)); };
  if (q.correction == 0) {
    for (u32 i = 0; i < columns; ++i) put(dec.exactOrder[i]);
  } else {
    if (dec.highColumn != 0) put(dec.highColumn);
    if (dec.highColumn != 0 && IndexClass(s, x, w, dec.highColumn) != nul) {
      for (u32 i = 0; i < columns; ++i) put(dec.exactOrder[i]);
    } else {
      for (u32 i = 0; i < dec.primaryCount; ++i) put(dec.correctionOrder[i]);
      if (q.modeNonZero == 0) {
        for (u32 i = 0; i < n && i < dec.windowCount; ++i) {
          const u32 col = dec.correctionOrder[i];
          put(col);
          if (IndexClass(s, x, w, col) == nul) break;
        }
      }
    }
  }
  const u32 limit = s->wordColumns != 0 ? std::min<u32>(s->wordColumns, n) : n;
  u16 length = static_cast<u16>(limit);
  for (u32 col = 0; col < limit; ++col) {
    const u32 cls = IndexClass(s, x, w, col);
    WriteChar(s, col, cls);
    dec.wordClasses[col] = static_cast<u8>(cls);
    if (cls == nul) {
      length = static_cast<u16>(col);
      break;
    }
  }
  *dec.lengthOut = length;
  dec.word = w;
  ClearAfter(s, length);
}

// The word a walk along the pair lists found, from its list and the classes
// beside it there, as IndexWriteWord leaves it (whatever the columns the
// search tested, only the word up to its end remains written).
void WalkWriteWord(LinguisticState* s, u32 w) {
  LdbDecoder& dec = s->decoder;
  const LdbWorkArea& work = *s->ldbWork;
  const LdbWordIndex& x = work.index;
  const LdbPairWalk& k = work.walk;
  const u32 info = LdbPairInfo(x, work.merge.next[k.delivered]);
  const u32 first = k.pair[k.delivered] | (info & 0xFFFF) << 16;
  const u32 n = s->tables.sectionCount;
  const u32 limit = s->wordColumns != 0 ? std::min<u32>(s->wordColumns, n) : n;
  const u32 length = std::min<u32>(info >> 16, limit);
  const u8* const rest = length > 4 ? x.classes + x.rest[w] - 2 : nullptr;
  for (u32 col = 0; col < length; ++col) {
    const u32 cls = col < 4 ? first >> (8 * col) & 0xFF : rest[col];
    WriteChar(s, col, cls);
    dec.wordClasses[col] = static_cast<u8>(cls);
  }
  if (length < limit) dec.wordClasses[length] = static_cast<u8>(s->tables.indexNul);
  *dec.lengthOut = static_cast<u16>(length);
  dec.word = w;
  ClearAfter(s, length);
}

}  // namespace

// --- Search preparation ----------------------------------------------------------

u8* LdbPassOverClasses(LinguisticState* s) {
  LdbWorkArea* work = s->ldbWork;
  return work != nullptr && work->indexed != 0 && work->firstClasses != 0 ? work->passOver : nullptr;
}

LdbPassOverMarks* LdbIndexPassOver(LinguisticState* s) {
  LdbWorkArea* work = s->ldbWork;
  const LdbSearch& q = s->search;
  const bool exact = q.correction == 0 && q.columns == q.length && q.length >= 2 && q.length <= 4;
  return work != nullptr && work->indexed != 0 && work->firstClasses == 0 && exact && work->index.charsDistinct != 0
             ? &work->marks
             : nullptr;
}

void LdbNewPassOverGeneration(LdbPassOverMarks* k) {
  // Slots of another generation are empty: once the count wraps, old ones could pass for new.
  if (++k->generation == 0) {
    std::memset(k->marked, 0, sizeof k->marked);
    k->generation = 1;
  }
  k->count = 0;
  k->on = 1;
  std::memset(k->entryKeys, 0, sizeof k->entryKeys);
  std::memset(k->entryPrefixes, 0, sizeof k->entryPrefixes);
}

void LdbMarkPassOver(LdbPassOverMarks* k, u32 prefix) {
  if (k->count >= LdbMarksPerGeneration) return;
  for (u32 slot = LdbMarkSlot(prefix);; slot = (slot + 1) % LdbMarkSlots) {
    if (k->marked[slot] != k->generation) {
      k->marked[slot] = k->generation;
      k->prefix[slot] = prefix;
      ++k->count;
      return;
    }
    if (k->prefix[slot] == prefix) return;
  }
}

void LdbAddEntryText(const LinguisticState* s, LdbPassOverMarks* k, const u16* text, u32 length) {
  u32 classes = 0;
  for (u32 col = 0; col < 4; ++col)
    classes |= ((col < length ? LdbCharClass(s, text[col]) : s->tables.indexNul) & 0xFFu) << (8 * col);
  const u32 key = LdbKeyBit(classes, length), prefix = LdbPrefixBit(PrefixOf(classes, s->search.length));
  const std::uint64_t keyBit = std::uint64_t{1} << (key & 63), prefixBit = std::uint64_t{1} << (prefix & 63);
  if ((k->entryKeys[key >> 6] & keyBit) != 0 && (k->entryPrefixes[prefix >> 6] & prefixBit) != 0) return;
  k->entryKeys[key >> 6] |= keyBit;
  k->entryPrefixes[prefix >> 6] |= prefixBit;
  ++k->keys;
}

u32 LdbTakePassedAttempts(LinguisticState* s) {
  LdbWorkArea* work = s->ldbWork;
  if (work == nullptr || work->indexed == 0) return 0;
  const u32 n = work->passedAttempts;
  work->passedAttempts = 0;
  return n;
}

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
  q.matchingBits = 0;
  const u32 bits = correction & 3u;
  if (bits == 0) return;
  const i32 L = q.length;
  std::memset(q.matching, 0, sizeof q.matching);
  for (i32 p = 0; p < L && p < static_cast<i32>(LdbMaxSections); ++p) {
    for (u32 c = 0; c < LdbMaxAlphabet; ++c) {
      if (q.allowed[p][c] == 0) continue;
      q.matching[0][c] |= 1u << p;
      if (q.exact[p][c] != 0) q.matching[1][c] |= 1u << p;
    }
  }
  q.matchingBits = static_cast<u8>(bits);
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
  q.matchingBits = 0;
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
  for (u32 b = 0; b < 256; ++b) {
    const bool plain = b < LdbCodeCount && b != LdbEscape && t.firstTable[b] < t.alphabetCount;
    s->plainRun[b] = plain ? static_cast<u32>(t.firstTable[b] << 8 | t.secondTable[b]) : LdbNotPlain;
  }
  dec.allowance = static_cast<u8>(a);
  dec.windowCount = static_cast<u8>(std::min(L + a, n));
  dec.word = 0;
  dec.marker = 0;
  dec.cachedRunEnd = 0;
  dec.target = 0;
  dec.atSectionEnd = 0;
  dec.endColumn = 0;
  if (s->ldbWork != nullptr) s->ldbWork->reading = s->ldbWork->recording = s->ldbWork->indexed = 0;
  if (dec.ended) return;
  if (IndexUsable(s)) {
    // The streams would be set on the first word, each writing its character.
    for (u32 i = 0; i < n && s->ldbWork->index.words != 0; ++i)
      WriteChar(s, i, IndexClass(s, s->ldbWork->index, 0, i));
    BeginIndexSearch(s);
    LdbDecodeStream(s, 0);
    return;
  }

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
  BeginCandidates(s);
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
  // Each first character is offered once in a one-character search.
  if (q.singleChar != 0 && from > 0 && *dec.lengthOut == 1) {
    const u16 c = dec.wordClasses[0];
    if (c != t.defaultIndex) {
      q.allowed[0][c] = 0;
      q.exact[0][c] = 0;
    }
  }

  LdbWorkArea* work = s->ldbWork;
  if (work != nullptr && work->indexed != 0) {
    u32 w = 0;
    if (IndexSearch(s, from, &w)) {
      if (work->walking != 0)
        WalkWriteWord(s, w);
      else
        IndexWriteWord(s, w);
    } else {
      dec.ended = 1;
    }
    return;
  }
  const bool candidates = work != nullptr && work->reading != 0;
  u32 w = from;
  if (q.correction != 0) {
    if (!CorrectionSearch(s, &w)) return;
  } else if (!(candidates ? CandidateSearch(s, &w) : ExactSearch(s, &w))) {
    return;
  }

  // The word's length: its first column that holds the end of a word. Every
  // column before it is positioned (or known from its candidate), so wordOut
  // holds the whole word.
  const u32 known = candidates ? work->wordKnown : 0;
  const u32 limit = s->wordColumns != 0 ? std::min<u32>(s->wordColumns, n) : n;
  u16 length = static_cast<u16>(limit);
  for (u32 col = 0; col < limit; ++col) {
    u32 cls = 0;
    if (col < known) {
      cls = work->wordClasses[col];
      WriteChar(s, col, cls);
    } else {
      if (!Position(s, col, w)) return;
      cls = s->streams[col].runClass;
    }
    dec.wordClasses[col] = static_cast<u8>(cls);
    if (cls == t.indexNul) {
      length = static_cast<u16>(col);
      break;
    }
  }
  *dec.lengthOut = length;
  dec.word = w;
  ClearAfter(s, length);
  if (work != nullptr && work->recording != 0)
    NoteCandidate(s, w, w + 1, length < limit ? length + 1u : limit, dec.wordClasses);
}

// --- The word index --------------------------------------------------------------

namespace {

// The classes of columns 2 on of every word, read from the columns again, to
// where rest puts them. False unless the columns are sound and hold the
// words as the lengths have them.
bool FillFromColumns(LinguisticState* s, LdbWordIndex& x, u8* cells) {
  const u32 n = s->tables.sectionCount;
  const u8 nul = static_cast<u8>(s->tables.indexNul);
  u8* const classes = x.classes;
  const u32* const rest = x.rest;
  bool used[256] = {};
  bool consistent = true;
  const bool sound = ScanBlocks(s, x.words, 2, cells, used, [&](u32 base, u32 count) {
    u8 wrong = 0;
    for (u32 i = 0; i < count; ++i) {
      const u32 w = base + i, length = LdbWordKey(x, w) >> 16;
      // The words' classes go anywhere: those a few words on are asked for early.
      if (i + 8 < count) __builtin_prefetch(classes + rest[w + 8], 1);
      u8* const to = classes + rest[w];
      const u8* from = cells + i;
      for (u32 col = 2; col < length; ++col, from += LdbIndexBlockWords) {
        to[col - 2] = *from;
        wrong |= *from == nul;
      }
      // The word ends where its lengths said.
      if (std::max(length, 2u) < n) wrong |= *from != nul;
    }
    consistent = consistent && wrong == 0;
  });
  return sound && consistent;
}

}  // namespace

u32 LdbIndexCountWords(LinguisticState* s) {
  if (!LdbLoaded(s) || s->tables.sectionCount == 0) return 0;
  const PlainRuns plain(s->tables);
  ColumnScan scan;
  scan.Start(s, 0, &plain);
  const bool sound = scan.Until(NoWordNumber + std::uint64_t{1}, [](u32, u32, u32) {}) == ScanStep::End;
  ResetStream(s->streams[0]);
  return sound ? scan.Words() : 0;
}

bool LdbIndexMeasure(LinguisticState* s, LdbWordIndex* index, u8* cells, u8* spill, u32 spillBytes) {
  LdbWordIndex& x = *index;
  const LdbTables& t = s->tables;
  const u32 n = t.sectionCount;
  x.loads = 0;
  if (!LdbLoaded(s) || x.words == 0 || x.words > x.wordCapacity || t.alphabetCount > LdbMaxAlphabet ||
      n > LdbMaxSections || cells == nullptr)
    return false;
  const u8 nul = static_cast<u8>(t.indexNul);
  bool consistent = true;
  std::uint64_t bytes = 0;
  bool used[256] = {};
  const bool sound = ScanBlocks(s, x.words, 0, cells, used, [&](u32 base, u32 count) {
    // A word is as long as its first column with the end-of-word class (or
    // the columns); a later column without it is not sound. Eight words at a
    // time, a byte each (the high bit of a mask byte stands for the word),
    // over the whole block whatever its count.
    constexpr std::uint64_t Ones = 0x0101010101010101u, Low = 0x7F7F7F7F7F7F7F7Fu, High = 0x8080808080808080u;
    constexpr u32 Lanes = LdbIndexBlockWords / 8;
    std::uint64_t length[Lanes] = {}, later = 0;
    std::uint64_t going[Lanes];
    std::fill(going, going + Lanes, High);
    for (u32 col = 0; col < n; ++col) {
      const u8* const row = cells + col * LdbIndexBlockWords;
      for (u32 i = 0; i < Lanes; ++i) {
        std::uint64_t r = 0;
        std::memcpy(&r, row + 8 * i, 8);
        const std::uint64_t v = r ^ (Ones * nul);
        const std::uint64_t ends = ~(((v & Low) + Low) | v) & High;  // bytes equal to nul
        later |= ~going[i] & ~ends & High;
        going[i] &= ~ends;
        length[i] += going[i] >> 7;
      }
    }
    consistent = consistent && later == 0;
    u8 lengths[LdbIndexBlockWords];
    std::memcpy(lengths, length, sizeof lengths);
    const u8* const c0 = cells;
    const u8* const c1 = cells + LdbIndexBlockWords;
    for (u32 i = 0; i < count; ++i) {
      const u32 len = lengths[i], rest = len > 2 ? len - 2 : 0;
      LdbPackedSet(x.key, base + i, (len >= 1 ? c0[i] : nul) | (len >= 2 ? c1[i] : nul) << 8 | len << 16);
      // The other classes in word order, while the spill has room for them.
      if (bytes + rest <= spillBytes) {
        const u8* from = c1 + LdbIndexBlockWords + i;
        for (u32 k = 0; k < rest; ++k, from += LdbIndexBlockWords) spill[bytes + k] = *from;
      }
      bytes += rest;
    }
  });
  if (!sound || !consistent || bytes > 0xFFFFFFFFu) return false;
  x.classBytes = static_cast<u32>(bytes);
  x.charsDistinct = 1;
  for (u32 c = 0; c < t.alphabetCount; ++c)
    if (c != t.indexNul && used[c] && LdbCharClass(s, t.alphabet[c]) != c) x.charsDistinct = 0;
  return true;
}

bool LdbIndexFill(LinguisticState* s, LdbWordIndex* index, u8* cells, const u8* spill, u32 spillBytes) {
  LdbWordIndex& x = *index;
  const LdbTables& t = s->tables;
  const u32 K = t.alphabetCount;
  const u32 n = t.sectionCount;
  x.loads = 0;
  x.classesByPairs = 0;
  if (!LdbLoaded(s) || x.words == 0 || x.words > x.wordCapacity || x.classBytes > x.classCapacity ||
      K > LdbMaxAlphabet || K * K + 1 > x.pairCapacity || x.pairStart == nullptr || n > LdbMaxSections ||
      cells == nullptr)
    return false;
  // The pair lists: counted, placed, then filled in word order.
  std::memset(x.pairStart, 0, (K * K + 1) * sizeof x.pairStart[0]);
  auto pairOf = [&](u32 w) {
    const u32 key = LdbWordKey(x, w);
    return (key & 0xFF) * K + (key >> 8 & 0xFF);
  };
  std::memset(x.lengthStart, 0, sizeof x.lengthStart);
  for (u32 w = 0; w < x.words; ++w) {
    const u32 pair = pairOf(w), length = LdbWordKey(x, w) >> 16;
    if (pair >= K * K || length > n) return false;  // an end-of-word class outside the byte's reach
    ++x.pairStart[pair + 1];
    ++x.lengthStart[length + 1];
  }
  for (u32 p = 0; p < K * K; ++p) x.pairStart[p + 1] += x.pairStart[p];
  // Each word's length goes beside it in the pair lists for now, so that
  // the places below read in order.
  for (u32 w = 0; w < x.words; ++w) {
    const u32 p = x.pairStart[pairOf(w)]++;
    x.byPair[p] = w;
    LdbPackedSet(x.pairInfo, p, LdbWordKey(x, w));
  }
  for (u32 p = K * K; p > 0; --p) x.pairStart[p] = x.pairStart[p - 1];
  x.pairStart[0] = 0;
  // The classes of columns 2 on: each length's words together, and those of
  // one length by pairs, in word order within a pair (the runs the order by
  // characters sorts where they lie).
  std::uint64_t at = 0;
  for (u32 length = 0; length <= n; ++length) {
    x.lengthStart[length + 1] += x.lengthStart[length];
    x.lengthClasses[length] = static_cast<u32>(at);
    if (length > 2) at += std::uint64_t{x.lengthStart[length + 1] - x.lengthStart[length]} * (length - 2);
  }
  if (at != x.classBytes) return false;
  x.lengthClasses[n + 1] = x.classBytes;
  u32 next[LdbMaxSections + 1];
  std::memcpy(next, x.lengthClasses, sizeof next);
  for (u32 i = 0; i < x.words; ++i) {
    const u32 w = x.byPair[i], length = LdbPairInfo(x, i) >> 16;
    x.rest[w] = next[length];
    next[length] += length > 2 ? length - 2 : 0;
  }
  const u8 nul = static_cast<u8>(t.indexNul);
  u8* const classes = x.classes;
  const u32* const rest = x.rest;
  // The measure left them in word order in the spill, or the columns are read again.
  if (spill != nullptr && x.classBytes <= spillBytes) {
    const u8* from = spill;
    for (u32 w = 0; w < x.words; ++w) {
      const u32 length = LdbWordKey(x, w) >> 16, stride = length > 2 ? length - 2 : 0;
      if (w + 8 < x.words) __builtin_prefetch(classes + rest[w + 8], 1);
      std::memcpy(classes + rest[w], from, stride);
      from += stride;
    }
  } else if (!FillFromColumns(s, x, cells)) {
    return false;
  }
  // Beside each word in the pair lists its classes of columns 2 and 3 and
  // its length, read where they were just put (each length's in order).
  std::memcpy(next, x.lengthClasses, sizeof next);
  for (u32 i = 0; i < x.words; ++i) {
    const u32 length = LdbPairInfo(x, i) >> 16;
    const u8* const c = classes + next[length];
    LdbPackedSet(x.pairInfo, i, (length > 2 ? c[0] : nul) | (length > 3 ? c[1] : nul) << 8 | length << 16);
    next[length] += length > 2 ? length - 2 : 0;
  }
  x.classesByPairs = 1;
  x.alphabet = K;
  x.foundComplete = 0;
  x.loads = s->ldbLoads;
  return true;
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
