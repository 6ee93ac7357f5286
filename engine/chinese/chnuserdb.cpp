// The user phrase database block: the record codec and writer, activation with its
// checks, reset, the tag that ties a block to one language database, deletion and
// reading; learning with insertion in bucket order, eviction and ageing.
//
// Every write goes through ChnWriteThrough. An operation keeps a running sum of the
// summed header fields and the counted area bytes (every byte of a record, the
// marker bytes of a free run) and writes `sum` once at its end.
#include "chinese/chnuserdb.h"

#include "chinese/chinese.h"
#include "chinese/chnchars.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnspelling.h"

namespace qwo {
namespace {

// Byte offsets into the header. AtChange takes four bytes and the others two. Size, free bytes,
// threshold, starts and counts enter the stored sum; AtSum, AtChange, AtUpdate and AtTag do not,
// so writing those needs no Commit.
constexpr u32 AtSize = 0, AtSum = 2, AtChange = 4, AtUpdate = 8, AtFree = 10, AtThreshold = 12, AtTag = 14;
// Starts begin at 16 and counts at 104, which leaves room for 44 two-byte starts: 37 phonetic
// buckets followed by 7 stroke buckets.
constexpr u32 AtStart(int i) { return 16 + 2 * static_cast<u32>(i); }
constexpr u32 AtCount(int i) { return 104 + 2 * static_cast<u32>(i); }

constexpr u16 ReinforceStep = 88;
constexpr u16 AgeOnReinforce = 500, AgeAlways = 1000;
constexpr u16 AgeDivisor = 32;
constexpr u16 ThresholdFloor = 10;
constexpr int FreeGroupsPerPass = 10;
constexpr int MaxEvictPasses = 64;  // each pass at least doubles the threshold up to the ceiling
// Indexed by the origin given to CudbAddPhrase, and used when the caller passes frequency 0 for a
// new phrase.
constexpr u16 DefaultFrequency[3] = {64, 400, 60};

const u8* Bytes(const CudbHeader* h) { return reinterpret_cast<const u8*>(h); }
u8* Bytes(CudbHeader* h) { return reinterpret_cast<u8*>(h); }

// Header fields are copied in the machine's own byte order, whereas the codes and frequencies in
// the area are stored high byte first. That is why CudbActivate has to swap the header of a
// foreign block but leaves its area alone.
u16 H16(const CudbHeader* h, u32 at) {
  u16 v;
  __builtin_memcpy(&v, Bytes(h) + at, 2);
  return v;
}

u32 H32(const CudbHeader* h, u32 at) {
  u32 v;
  __builtin_memcpy(&v, Bytes(h) + at, 4);
  return v;
}

u16 Start(const CudbHeader* h, int i) { return H16(h, AtStart(i)); }
u16 Count(const CudbHeader* h, int i) { return H16(h, AtCount(i)); }

// A size not above the header gives 0 instead of wrapping to a huge unsigned length. Area divides
// by the length, so callers must rule out 0 before they use its positions.
u32 AreaLength(const CudbHeader* h) {
  const u16 size = H16(h, AtSize);
  return size > CudbHeaderSize ? size - CudbHeaderSize : 0u;
}

// The area as a circle of `length` bytes.
struct Area {
  const u8* bytes;
  u32 length;
  u32 Wrap(u32 p) const { return p % length; }
  u8 At(u32 p) const { return bytes[p % length]; }
  u16 Be16(u32 p) const { return static_cast<u16>(At(p) << 8 | At(p + 1)); }
  // Bytes from a to b going forward.
  u32 Distance(u32 a, u32 b) const { return (b + length - a % length) % length; }
};

Area AreaOf(const CudbHeader* h) { return Area{Bytes(h) + CudbHeaderSize, AreaLength(h)}; }

u32 ByteSum16(u16 v) { return (v >> 8) + (v & 0xFFu); }

// Stroke buckets run from start 37 forward to start 0 and may pass the end of the area: with s37 =
// 900 and s0 = 50, both 950 and 20 are stroke. When the two starts are equal, one group owns the
// whole circle, and the stroke counts decide which.
bool StrokeRegion(const CudbHeader* h, u32 e) {
  const u16 s0 = Start(h, 0), s37 = Start(h, CudbPhoneticBuckets);
  if (s37 > s0) return e >= s37 || e < s0;
  if (s37 < s0) return s37 <= e && e < s0;
  for (int i = CudbPhoneticBuckets; i < CudbBuckets; ++i)
    if (Count(h, i) != 0) return true;
  return false;
}

// Odd kinds are phonetic and even ones stroke. Origin 0 gives 1 or 2, origin 1 gives 5 or 6, and
// origin 2 gives 3 or 4.
int KindOf(u8 scheme, u8 origin) {
  static constexpr int kinds[3] = {1, 5, 3};
  return kinds[origin < 3 ? origin : 0] + (scheme == CudbSchemeStroke ? 1 : 0);
}

bool IsPhonetic(u8 scheme) { return scheme != CudbSchemeStroke; }

// One operation on the attached block: its writes and its running sum.
struct Tx {
  ChineseContext* ctx;
  CudbHeader* h;
  Area area;
  u32 sum;

  explicit Tx(ChineseContext* c) : ctx(c), h(c->userDb), area(AreaOf(c->userDb)), sum(H16(c->userDb, AtSum)) {}

  void Write(u32 at, const void* source, u32 n) {
    ChnWriteThrough(ctx, Bytes(h) + at, static_cast<const u8*>(source), n);
  }
  // Equal values cause no write. The difference is added in 32-bit unsigned arithmetic, so a
  // decrease wraps, but the low 16 bits that Commit stores still come out right.
  void Set16(u32 at, u16 v, bool summed) {
    const u16 old = H16(h, at);
    if (old == v) return;
    if (summed) sum += static_cast<u32>(v) - old;
    Write(at, &v, 2);
  }
  void SetStart(int i, u16 v) { Set16(AtStart(i), v, true); }
  void SetCount(int i, u16 v) { Set16(AtCount(i), v, true); }
  void SetChange(u32 v) { Write(AtChange, &v, 4); }
  void BumpChange() { SetChange(H32(h, AtChange) + 1); }
  void Commit() { Set16(AtSum, static_cast<u16>(sum), false); }

  // Area bytes, in two pieces when they pass the end of the area.
  void WriteArea(u32 pos, const u8* source, u32 n) {
    pos = area.Wrap(pos);
    const u32 first = n < area.length - pos ? n : area.length - pos;
    Write(CudbHeaderSize + pos, source, first);
    if (first < n) Write(CudbHeaderSize, source + first, n - first);
  }
  // Free runs covering `length` bytes from pos; returns the marker bytes' sum.
  u32 WriteFree(u32 pos, u32 length) {
    u32 markers = 0;
    while (length > 0) {
      // A run that would leave a single byte over is cut two bytes short: CudbMaxFreeRun + 1 bytes
      // become runs of CudbMaxFreeRun - 1 and 2. Length 0 writes nothing.
      const u32 run = length <= CudbMaxFreeRun ? length : (length - CudbMaxFreeRun >= 2 ? CudbMaxFreeRun : length - 2);
      CudbRecord r{};
      r.kind = 0;
      r.size = static_cast<u16>(run);
      // CudbWriteRecord opens a Tx of its own and never commits it, so the marker sum has to
      // travel back to the caller, who adds it to the running sum. Old bytes behind the marker
      // stay in place and do not count.
      markers += CudbWriteRecord(ctx, &r, static_cast<u16>(pos));
      pos = area.Wrap(pos + run);
      length -= run;
    }
    return markers;
  }
  // oldF must be the value now stored at pos, since the sum is adjusted by the difference of the
  // two byte sums. The bytes go out singly because the pair may straddle the end of the area.
  void WriteFrequency(u32 pos, u16 oldF, u16 newF) {
    const u8 hi = static_cast<u8>(newF >> 8), lo = static_cast<u8>(newF);
    WriteArea(pos + 1, &hi, 1);
    WriteArea(pos + 2, &lo, 1);
    sum += ByteSum16(newF) - ByteSum16(oldF);
  }
  CudbRecord Decode(u32 pos, u8 flags) const {
    CudbRecord r{};
    CudbRecordCodec(h, static_cast<u16>(pos), &r, static_cast<u8>(flags | CudbDecodeKind | CudbDecodeSize));
    return r;
  }
};

bool HasTables(const ChineseContext* ctx) { return ChnHasPinyinTable(ctx) || ChnHasBopomofoTable(ctx); }

// --- Record order ---------------------------------------------------------------------------------

// The syllable ranges of a phrase's characters, for the order of phonetic buckets.
void PhraseRanges(ChineseContext* ctx, const CudbRecord& phrase, u16* lo, u16* hi) {
  for (u8 i = 0; i < phrase.count; ++i) {
    if (CharSyllableRange(ctx, phrase.codes[i], &lo[i], &hi[i]) != 0) {
      lo[i] = phrase.codes[i];
      hi[i] = static_cast<u16>(phrase.codes[i] + 1);
    }
  }
}

// < 0: the stored record sorts before the phrase; > 0 after; 0 the same phrase.
int CompareRecord(const CudbRecord& stored, const CudbRecord& phrase, const u16* lo, const u16* hi, bool phonetic) {
  const u8 n = stored.count < phrase.count ? stored.count : phrase.count;
  if (phonetic) {
    for (u8 i = 0; i < n; ++i) {
      if (stored.codes[i] < lo[i]) return -1;
      if (stored.codes[i] >= hi[i]) return 1;
    }
    if (stored.count != phrase.count) return stored.count < phrase.count ? -1 : 1;
  }
  for (u8 i = 0; i < n; ++i)
    if (stored.codes[i] != phrase.codes[i]) return stored.codes[i] < phrase.codes[i] ? -1 : 1;
  if (stored.count != phrase.count) return stored.count < phrase.count ? -1 : 1;
  return 0;
}

// The position of the next record from pos on, free runs skipped; false when none
// lies within the area.
bool NextRecord(const Tx& t, u32* pos) {
  for (u32 covered = 0; covered < t.area.length;) {
    const CudbRecord r = t.Decode(*pos, 0);
    if (r.size == 0) return false;
    if (r.kind != 0) return true;
    covered += r.size;
    *pos = t.area.Wrap(*pos + r.size);
  }
  return false;
}

struct FindResult {
  bool found;
  u32 offset;
  u8 bucket;
};

// A binary search over record numbers. Because records vary in length, the middle one is reached
// by walking from `s`, the place just after the last record known to sort before the phrase. With
// 5 records the first probe is number 3; if it sorts before, low becomes 4 and s moves past it. If
// nothing matches, s is the insertion point. The phrase needs at least one code.
FindResult FindPhrase(Tx& t, const CudbRecord& phrase, u8 scheme) {
  const u8 b = CudbBucketOf(t.ctx, scheme, phrase.codes[0]);
  FindResult result{false, Start(t.h, b), b};
  const u16 count = Count(t.h, b);
  if (count == 0) return result;
  u16 lo[CudbMaxCodes], hi[CudbMaxCodes];
  const bool phonetic = IsPhonetic(scheme);
  if (phonetic) PhraseRanges(t.ctx, phrase, lo, hi);
  int low = 1, high = count;
  u32 s = result.offset;
  while (high >= low) {
    const int mid = (low + high) / 2;
    u32 pos = s;
    bool reached = NextRecord(t, &pos);
    for (int k = low; k < mid && reached; ++k) {
      pos = t.area.Wrap(pos + t.Decode(pos, 0).size);
      reached = NextRecord(t, &pos);
    }
    if (!reached) break;
    const CudbRecord stored = t.Decode(pos, CudbDecodeCodes);
    const int c = CompareRecord(stored, phrase, lo, hi, phonetic);
    if (c > 0) {
      high = mid - 1;
    } else if (c < 0) {
      low = mid + 1;
      s = t.area.Wrap(pos + stored.size);
    } else {
      return {true, pos, b};
    }
  }
  result.offset = s;
  return result;
}

// --- Space management --------------------------------------------------------------------------------

void MoveStarts(Tx& t, u32 from, u32 to, u32 length) {
  const u32 distance = t.area.Distance(from, to);
  for (int i = 0; i < CudbBuckets; ++i) {
    const u32 x = Start(t.h, i);
    u32 moved = x;
    if (t.area.Distance(from, x) < length) {
      moved = t.area.Wrap(x + distance);
    } else if (t.area.Distance(from + length, x) < distance) {
      moved = t.area.Wrap(to + length);
    }
    t.SetStart(i, static_cast<u16>(moved));
  }
}

// Moves `length` bytes from `from` forward to `to`, the last byte first.
void MoveBlock(Tx& t, u32 from, u32 to, u32 length) {
  MoveStarts(t, from, to, length);
  u8* area = Bytes(t.h) + CudbHeaderSize;
  u32 left = length;
  while (left > 0) {
    const u32 s = t.area.Wrap(from + left - 1), d = t.area.Wrap(to + left - 1);
    u32 piece = left;
    // Neither source nor target piece may cross the beginning of the area. Moving 10 bytes from
    // 995 to 2 in an area of 1000 copies 0..4 to 7..11 first, then 995..999 to 2..6. Working from
    // the end keeps bytes that are still to be moved from being overwritten.
    if (s + 1 < piece) piece = s + 1;
    if (d + 1 < piece) piece = d + 1;
    ChnWriteThrough(t.ctx, area + d + 1 - piece, area + s + 1 - piece, piece);
    left -= piece;
  }
}

// Gathers n free bytes at `offset` by moving the records after it forward; false
// when the free runs ahead do not hold them (only a block whose counts lie).
bool MakeRoom(Tx& t, u32 offset, u32 n) {
  u32 cur = offset, got = 0;
  for (u32 passes = 0; got < n && passes < t.area.length; ++passes) {
    struct Group {
      u32 start, length;
    } groups[FreeGroupsPerPass];
    int count = 0;
    bool inGroup = false;
    u32 pos = cur;
    for (u32 scanned = 0; got < n && scanned < t.area.length;) {
      const CudbRecord r = t.Decode(pos, 0);
      if (r.size == 0) break;
      if (r.kind != 0) {
        inGroup = false;
        if (count == FreeGroupsPerPass) break;
      } else {
        if (!inGroup) {
          if (count == FreeGroupsPerPass) break;
          groups[count++] = {pos, 0};
          inGroup = true;
        }
        CudbRecord marker = r;
        t.sum -= CudbRecordCodec(t.h, static_cast<u16>(pos), &marker, CudbDecodeSum);
        u32 take = r.size;
        // The last run may be larger than needed. With n = 7, got = 4 and a run of 10, the excess
        // is 7: three bytes are taken and a new free run of 7 is marked after them, with its
        // marker added back to the sum.
        if (got + take > n) {
          const u32 excess = got + take - n;
          take -= excess;
          t.sum += t.WriteFree(pos + take, excess);
        }
        groups[count - 1].length += take;
        got += take;
      }
      scanned += r.size;
      pos = t.area.Wrap(pos + r.size);
    }
    if (count == 0) break;  // no free space ahead: the block's counts were wrong
    // Close the gaps from the last group back; block j moves by group j and all later ones.
    u32 shift = 0;
    for (int j = count - 1; j >= 0; --j) {
      // Take a 5-byte record, 4 free bytes, a 7-byte record and 6 free bytes, with n = 10. The
      // second record moves by 6, then the first by 10, and the 10 free bytes end up in front.
      // Going from the back keeps each target clear of records that have not moved yet.
      shift += groups[j].length;
      const u32 from = j == 0 ? cur : t.area.Wrap(groups[j - 1].start + groups[j - 1].length);
      const u32 length = t.area.Distance(from, groups[j].start);
      // Free space lies right at cur, so no record moves, but starts that point into it must still
      // be pushed past it.
      if (length == 0) {
        MoveStarts(t, cur, t.area.Wrap(cur + shift), 0);
      } else {
        MoveBlock(t, from, t.area.Wrap(from + shift), length);
      }
    }
    // The next pass resumes behind the bytes already gathered. They carry no valid marker at this
    // point, so decoding must not run over them.
    cur = t.area.Wrap(offset + got);
  }
  if (got < n) return false;
  // The record written next covers this run exactly, so its marker is not summed.
  t.WriteFree(offset, n);
  return true;
}

// Kinds 5 and 6 count about double, so they outlast other records of equal frequency: 400 is
// weighed as 801. From 32000 up the result is the ceiling, which keeps the doubling within range.
u16 EffectiveFrequency(const CudbRecord& r) {
  if (r.kind != 5 && r.kind != 6) return r.frequency;
  return r.frequency >= 32000 ? CudbMaxFrequency : static_cast<u16>(2 * r.frequency + 1);
}

// Turns the least frequent records into free runs until a twentieth of the area is regained.
void Evict(Tx& t) {
  u32 need = t.area.length / 20;
  u32 threshold = H16(t.h, AtThreshold);
  u16 original[CudbBuckets], working[CudbBuckets];
  for (int i = 0; i < CudbBuckets; ++i) original[i] = working[i] = Count(t.h, i);
  u32 freeBytes = H16(t.h, AtFree);
  for (int pass = 0; pass < MaxEvictPasses; ++pass) {
    const u32 t0 = threshold;
    u32 least = CudbMaxFrequency;
    u32 hist[5] = {};
    u32 pos = Start(t.h, 0);
    int bucket = 0;
    u32 seen = 0;
    for (u32 covered = 0; covered < t.area.length;) {
      const CudbRecord r = t.Decode(pos, CudbDecodeFrequency);
      if (r.size == 0) break;
      if (r.kind != 0) {
        while (bucket < CudbBuckets - 1 && seen >= original[bucket]) {
          ++bucket;
          seen = 0;
        }
        ++seen;
        const u32 effective = EffectiveFrequency(r);
        if (effective <= t0) {
          CudbRecord whole = r;
          t.sum -= CudbRecordCodec(t.h, static_cast<u16>(pos), &whole, CudbDecodeSum);
          t.sum += t.WriteFree(pos, r.size);
          if (working[bucket] > 0) --working[bucket];
          freeBytes += r.size;
          need = r.size >= need ? 0 : need - r.size;
        } else {
          if (effective < least) least = effective;
          u32 level = t0 >= 32000 ? CudbMaxFrequency : 2 * t0;
          // hist adds up bytes cumulatively for five limits between the threshold and its double.
          // With t0 = 100 they are 120, 140, 160, 180 and 200; a 7-byte record at 150 adds 7 to
          // the last three.
          for (int k = 5; k >= 1; --k) {
            if (effective > level) break;
            hist[k - 1] += r.size;
            level -= t0 / 5;
          }
        }
      }
      covered += r.size;
      pos = t.area.Wrap(pos + r.size);
    }
    if (need == 0) {
      // The next eviction starts from the lowest effective frequency that survived, so its first
      // pass can already free something.
      threshold = least;
      break;
    }
    if (t0 >= CudbMaxFrequency) break;  // every record was at or below the ceiling
    threshold = t0 >= 32000 ? CudbMaxFrequency : 2 * t0;
    if (hist[4] >= need) {
      // Picks the lowest limit that would still free enough. With t0 = 100, need = 300 and hist =
      // {100, 250, 320, 400, 500}, the threshold drops from 200 to 180 and then 160, and stops
      // there because 250 is too little.
      for (int k = 4; k >= 1 && hist[k - 1] >= need; --k) threshold -= t0 / 5;
    }
    // No surviving record lies below `least`, so a lower threshold would waste a pass: if the
    // rarest is at 400, the next pass uses 400 and not 20.
    if (threshold < least) threshold = least;
  }
  t.Set16(AtFree, static_cast<u16>(freeBytes), true);
  t.Set16(AtThreshold, static_cast<u16>(threshold), true);
  for (int i = 0; i < CudbBuckets; ++i) t.SetCount(i, working[i]);
}

// Takes off a thirty-second, rounded up: 400 loses 13 and becomes 387. The result never falls
// below 1, because CudbWalkCheck rejects a stored frequency of 0.
u16 AgedFrequency(u16 f) {
  const u32 aged = f - (f + AgeDivisor - 1u) / AgeDivisor;
  return aged < 2 ? 1 : static_cast<u16>(aged);
}

// Works on the stored frequencies, not the effective ones. The eviction threshold ages alongside
// them, down to ThresholdFloor, so that it keeps its place relative to the records.
void Age(Tx& t) {
  u32 pos = Start(t.h, 0);
  for (u32 covered = 0; covered < t.area.length;) {
    const CudbRecord r = t.Decode(pos, CudbDecodeFrequency);
    if (r.size == 0) break;
    if (r.kind != 0) {
      const u16 g = AgedFrequency(r.frequency);
      if (g != r.frequency) t.WriteFrequency(pos, r.frequency, g);
    }
    covered += r.size;
    pos = t.area.Wrap(pos + r.size);
  }
  const u16 threshold = AgedFrequency(H16(t.h, AtThreshold));
  t.Set16(AtThreshold, threshold < ThresholdFloor ? ThresholdFloor : threshold, true);
  t.Commit();
}

void Reinforce(Tx& t, const CudbRecord& phrase, u16 given, u32 offset) {
  const CudbRecord stored = t.Decode(offset, CudbDecodeFrequency);
  // Without a given frequency a stored 64 rises to 152. A given one never lowers the record: 400
  // against 64 stores 400, and 50 against 64 leaves 64.
  u32 g = given != 0 ? (given > stored.frequency ? given : stored.frequency) : stored.frequency + ReinforceStep;
  if (g > CudbMaxFrequency) g = CudbMaxFrequency;
  // A kind 3 or 4 record met again as 5 or 6 is promoted by clearing one class bit of its lead
  // byte, for example 0xA1 to 0x81. Length and codes stay, so the record needs no move.
  if ((stored.kind == 4 && phrase.kind == 6) || (stored.kind == 3 && phrase.kind == 5)) {
    const u8 lead = t.area.At(offset);
    const u8 added = static_cast<u8>(lead & ~0x20u);
    t.WriteArea(offset, &added, 1);
    t.sum += static_cast<u32>(added) - lead;
  }
  t.WriteFrequency(offset, stored.frequency, static_cast<u16>(g));
  t.Commit();
}

bool InsertRecord(Tx& t, const CudbRecord& record, u32 offset, u8 b) {
  // Evict leaves records where they are, so the offset FindPhrase returned before it is still
  // valid here.
  if (H16(t.h, AtFree) < t.area.length / 20) Evict(t);
  const u32 s = Start(t.h, b);
  if (!MakeRoom(t, offset, record.size)) {
    t.Commit();
    return false;
  }
  const u32 m = Start(t.h, b);
  // MakeRoom carried a start at `offset` forward with the records behind it. The new record is to
  // be the bucket's first, so that start has to come back. Empty buckets just before it shared the
  // position and must follow: if 3, 4 and 5 were empty at 200 and a 7-byte record goes into 5, all
  // three return from 207 to 200, which keeps the starts in bucket order.
  if (s == offset && m != offset) {
    t.SetStart(b, static_cast<u16>(offset));
    for (int step = 1; step < CudbBuckets - 1; ++step) {
      const int j = (b - step + CudbBuckets) % CudbBuckets;
      if (Start(t.h, j) != m || Count(t.h, j) != 0) break;
      t.SetStart(j, static_cast<u16>(offset));
    }
  }
  t.sum += CudbWriteRecord(t.ctx, &record, static_cast<u16>(offset));
  t.SetCount(b, static_cast<u16>(Count(t.h, b) + 1));
  t.Set16(AtFree, static_cast<u16>(H16(t.h, AtFree) - record.size), true);
  t.Commit();
  return true;
}

// Ageing comes after 500 updates if the current one reinforced a known phrase, and after 1000 in
// any case, so a long run of new phrases delays it. The counter is not part of the sum and is
// written after Age has committed.
void CountUpdate(Tx& t, bool found) {
  u32 u = H16(t.h, AtUpdate) + 1u;
  if ((found && u >= AgeOnReinforce) || u >= AgeAlways) {
    Age(t);
    u = 0;
  }
  t.Set16(AtUpdate, static_cast<u16>(u), false);
}

// r must already hold kind and size, because the codec sums by those when asked for the sum alone.
// The record's bytes leave the sum and the free marker enters it; starts stay untouched since
// nothing moves.
void FreeRecord(Tx& t, u32 pos, const CudbRecord& r, u8 bucket) {
  CudbRecord whole = r;
  t.sum -= CudbRecordCodec(t.h, static_cast<u16>(pos), &whole, CudbDecodeSum);
  t.sum += t.WriteFree(pos, r.size);
  t.SetCount(bucket, static_cast<u16>(Count(t.h, bucket) - 1));
  t.Set16(AtFree, static_cast<u16>(H16(t.h, AtFree) + r.size), true);
  t.Commit();
  t.BumpChange();
}

// --- Reading ---------------------------------------------------------------------------------------

// The character a further code of a stored phrase stands for.
u16 CharOfStoredCode(ChineseContext* ctx, u8 scheme, u16 code) {
  if (scheme == CudbSchemeStroke) {
    u16 index = 0;
    if (ChnReadPhraseList(ctx, &index, code, 1, 1) == 0) return ChnNoChar;
    code = index;
  }
  return ChnCharOfIndex(ctx, code);
}

// Walks whole buckets instead of using FindPhrase, because the phrase is given in characters and
// one character can have several codes. The first code is compared as stored, later ones as
// characters, and the walk goes on after a hit so that further matches are deleted too.
bool DeleteMatches(ChineseContext* ctx, const ChnPhrase* phrase, u8 scheme, const u16* firsts, u8 n) {
  bool deleted = false;
  for (u8 f = 0; f < n; ++f) {
    Tx t(ctx);
    const u8 b = CudbBucketOf(ctx, scheme, firsts[f]);
    u32 pos = Start(t.h, b);
    for (u32 left = Count(t.h, b); left > 0;) {
      if (!NextRecord(t, &pos)) break;
      const CudbRecord r = t.Decode(pos, CudbDecodeCodes);
      --left;
      bool match = r.count == phrase->count && r.codes[0] == firsts[f];
      for (u8 j = 1; match && j < r.count; ++j) match = CharOfStoredCode(ctx, scheme, r.codes[j]) == phrase->chars[j];
      if (match) {
        FreeRecord(t, pos, r, b);
        deleted = true;
      }
      // This still works after a deletion, because the free run written there covers exactly
      // r.size bytes.
      pos = t.area.Wrap(pos + r.size);
    }
  }
  return deleted;
}

// The user-added phrases listed in the current mode: kind and the range walked.
struct ListRange {
  int kind;
  u32 start, end;
};

ListRange ListedRange(const ChineseContext* ctx) {
  const CudbHeader* h = ctx->userDb;
  if (ChnInCodeSpace(ctx)) return {6, Start(h, CudbPhoneticBuckets), Start(h, 0)};
  return {5, Start(h, 0), Start(h, CudbPhoneticBuckets)};
}

// The record numbered `n` (from 0) of the kind from `from` up to the range end.
bool FindNthOfKind(const Tx& t, const ListRange& range, u32 from, u32 n, u32* pos, u32* counted) {
  u32 k = 0;
  u32 p = from;
  for (u32 covered = 0; covered < t.area.length;) {
    const CudbRecord r = t.Decode(p, 0);
    if (r.size == 0) break;
    if (r.kind == range.kind) {
      if (k == n && pos != nullptr) {
        *pos = p;
        return true;
      }
      ++k;
    }
    covered += r.size;
    p = t.area.Wrap(p + r.size);
    // Tested after the step, not before it, so a range whose start equals its end is walked once
    // round instead of being taken for empty.
    if (p == range.end) break;
  }
  if (counted != nullptr) *counted = k;
  return false;
}

EngineStatus AttachedChecks(const ChineseContext* ctx) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  return ctx->userDb == nullptr ? StatusNoUserStore : StatusOk;
}

// Every record lies in the bucket of its first code, after the one before it: the
// binary search and the walks that stop at a range's end rely on it.
bool OrderCheck(ChineseContext* ctx) {
  Tx t(ctx);
  u32 pos = Start(t.h, 0);
  for (int b = 0; b < CudbBuckets; ++b) {
    const u8 scheme = b >= CudbPhoneticBuckets ? CudbSchemeStroke
                      : CudbIsBopomofoDb(ctx)  ? CudbSchemeBopomofo
                                               : CudbSchemePinyin;
    if (Count(t.h, b) != 0) pos = Start(t.h, b);
    CudbRecord previous{};
    for (u32 k = 0; k < Count(t.h, b); ++k) {
      if (!NextRecord(t, &pos)) return false;
      const CudbRecord r = t.Decode(pos, CudbDecodeCodes);
      if (CudbBucketOf(ctx, scheme, r.codes[0]) != b) return false;
      if (k > 0) {
        u16 lo[CudbMaxCodes], hi[CudbMaxCodes];
        const bool phonetic = IsPhonetic(scheme);
        if (phonetic) PhraseRanges(ctx, r, lo, hi);
        // The ranges belong to r, so `previous` plays the stored side. Equality fails as well, so
        // a phrase held twice in one bucket makes the block invalid.
        if (CompareRecord(previous, r, lo, hi, phonetic) >= 0) return false;
      }
      previous = r;
      pos = t.area.Wrap(pos + r.size);
    }
  }
  return true;
}

}  // namespace

// --- Codec and writer ---------------------------------------------------------------------------------

u16 CudbRecordCodec(const CudbHeader* block, u16 position, CudbRecord* r, u8 flags) {
  const Area a = AreaOf(block);
  if (a.length == 0) {
    r->kind = 0;
    r->size = 0;
    return 0;
  }
  const u32 pos = a.Wrap(position);
  const u8 lead = a.At(pos);
  if (flags & CudbDecodeKind) {
    if ((lead & 0x80) == 0) {
      r->kind = 0;
    } else {
      const int pair = (lead & 0x40) ? 1 : (lead & 0x20) ? 3 : 5;
      r->kind = pair + (StrokeRegion(block, pos) ? 1 : 0);
    }
  }
  if (flags & CudbDecodeSize) {
    if (r->kind != 0) {
      r->size = static_cast<u16>(((lead & 0x1F) + 1) * 2 + 3);
    } else if (lead & 0x40) {
      const u16 length = static_cast<u16>(((lead & 0x3F) << 8) + a.At(pos + 1));
      r->size = length >= 2 ? length : 0;  // a two-byte marker cannot cover less than itself
    } else {
      r->size = lead & 0x3F;
    }
  }
  if (r->kind != 0) r->count = static_cast<u8>((lead & 0x1F) + 1);
  if ((flags & CudbDecodeFrequency) && r->kind != 0) r->frequency = a.Be16(pos + 1);
  if ((flags & CudbDecodeCodes) && r->kind != 0) {
    for (u8 i = 0; i < r->count; ++i) r->codes[i] = a.Be16(pos + 3 + 2u * i);
  }
  if ((flags & CudbDecodeSum) == 0) return 0;
  u32 sum = 0;
  if (r->kind == 0) {
    // For a free run the marker alone counts: 0x41 0x10 covers 272 bytes but adds just 0x51 to the
    // sum.
    sum = lead + ((lead & 0x40) ? a.At(pos + 1) : 0u);
  } else {
    for (u32 i = 0; i < r->size; ++i) sum += a.At(pos + i);
  }
  return static_cast<u16>(sum);
}

// Returns the sum of the bytes written and leaves AtSum alone; the caller has to account for it.
// Without an attached block, or for a free run of size 0, nothing is written and the result is 0.
u16 CudbWriteRecord(ChineseContext* ctx, const CudbRecord* r, u16 offset) {
  if (ctx->userDb == nullptr) return 0;
  Tx t(ctx);
  u8 bytes[3 + 2 * CudbMaxCodes];
  u32 n = 0;
  if (r->kind == 0) {
    if (r->size == 0) return 0;
    // Up to 63 bytes fit a one-byte marker. A run of 300, or 0x12C, becomes 0x41 0x2C.
    if (r->size <= 0x3F) {
      bytes[n++] = static_cast<u8>(r->size);
    } else {
      bytes[n++] = static_cast<u8>(0x40 | (r->size >> 8));
      bytes[n++] = static_cast<u8>(r->size);
    }
  } else {
    const u8 count = r->count >= 1 && r->count <= CudbMaxCodes ? r->count : 1;
    const u8 cls = r->kind <= 2 ? 0xC0 : r->kind <= 4 ? 0xA0 : 0x80;
    bytes[n++] = static_cast<u8>(cls | (count - 1));
    bytes[n++] = static_cast<u8>(r->frequency >> 8);
    bytes[n++] = static_cast<u8>(r->frequency);
    for (u8 i = 0; i < count; ++i) {
      bytes[n++] = static_cast<u8>(r->codes[i] >> 8);
      bytes[n++] = static_cast<u8>(r->codes[i]);
    }
  }
  t.WriteArea(offset, bytes, n);
  u32 sum = 0;
  for (u32 i = 0; i < n; ++i) sum += bytes[i];
  return static_cast<u16>(sum);
}

// --- Sums and checks --------------------------------------------------------------------------------

u16 CudbSumCheck(const CudbHeader* block) {
  u32 sum = H16(block, AtSize) + H16(block, AtFree) + H16(block, AtThreshold);
  for (int i = 0; i < CudbBuckets; ++i) sum += Start(block, i) + Count(block, i);
  const Area a = AreaOf(block);
  if (a.length == 0 || Start(block, 0) >= a.length) return static_cast<u16>(sum);
  u32 pos = Start(block, 0);
  for (u32 covered = 0; covered < a.length;) {
    CudbRecord r{};
    const u16 s = CudbRecordCodec(block, static_cast<u16>(pos), &r,
                                  CudbDecodeKind | CudbDecodeSize | CudbDecodeSum);
    if (r.size == 0) break;
    sum += s;
    covered += r.size;
    pos = a.Wrap(pos + r.size);
  }
  return static_cast<u16>(sum);
}

bool CudbWalkCheck(const CudbHeader* block, u16 size) {
  if (block == nullptr || H16(block, AtSize) != size || size <= CudbHeaderSize) return false;
  const Area a = AreaOf(block);
  // A start outside the area would send every walk past the block.
  for (int i = 0; i < CudbBuckets; ++i)
    if (Start(block, i) >= a.length) return false;
  bool allEqual = true;
  for (int i = 1; i < CudbBuckets; ++i) allEqual = allEqual && Start(block, i) == Start(block, 0);
  u32 pos = Start(block, 0);
  u32 remaining = a.length;
  u32 freeLeft = H16(block, AtFree);
  int bucket = 0;
  u32 seen = 0;
  bool loose = false;  // one bucket owns the whole circle: every start is the same
  // Called where a new bucket may begin. It steps over as many buckets as start here, checking
  // each finished one's count, and so passes empty buckets in a row. If all starts are equal and
  // bucket 4 holds 12 records, buckets 0 to 3 pass with zero and 4 mismatches, so 4 is taken as
  // owner of the circle.
  auto advance = [&] {
    while (!loose && bucket < CudbBuckets - 1 && pos == Start(block, bucket + 1)) {
      if (seen != Count(block, bucket)) {
        if (!allEqual) return false;
        loose = true;
        break;
      }
      ++bucket;
      seen = 0;
    }
    return true;
  };
  while (remaining > 0) {
    if (!advance()) return false;
    CudbRecord r{};
    CudbRecordCodec(block, static_cast<u16>(pos), &r, CudbDecodeKind | CudbDecodeSize);
    // A size of 0 would never advance, and one above `remaining` would run back over the walk's
    // own beginning.
    if (r.size == 0 || r.size > remaining) return false;
    // No bucket may begin inside a record or free run.
    if (!loose && bucket < CudbBuckets - 1) {
      const u32 d = a.Distance(pos, Start(block, bucket + 1));
      if (d > 0 && d < r.size) return false;
    }
    if (r.kind != 0) {
      // What no writer stores: a frequency outside 1..64000, both class bits.
      CudbRecordCodec(block, static_cast<u16>(pos), &r, CudbDecodeFrequency);
      if (r.frequency == 0 || r.frequency > CudbMaxFrequency || (a.At(pos) & 0x60) == 0x60) return false;
      ++seen;
    } else {
      if (r.size > freeLeft) return false;
      freeLeft -= r.size;
    }
    remaining -= r.size;
    pos = a.Wrap(pos + r.size);
  }
  // Empty buckets at the end share the position the walk has come back to, so they are passed
  // here.
  if (!advance()) return false;
  if (freeLeft != 0 || pos != Start(block, 0)) return false;
  if (loose) {
    for (int i = 0; i < CudbBuckets; ++i)
      if (i != bucket && Count(block, i) != 0) return false;
  } else if (bucket != CudbBuckets - 1) {
    return false;
  }
  if (seen != Count(block, bucket)) return false;
  return H16(block, AtSum) == CudbSumCheck(block);
}

// --- Tag, bucket rule, reset -------------------------------------------------------------------------

bool CudbIsBopomofoDb(const ChineseContext* ctx) { return ChnHasBopomofoTable(ctx) || !ChnHasPinyinTable(ctx); }

u16 CudbTagOfDb(ChineseContext* ctx) {
  const u8 version = static_cast<u8>(ChnDbReadAt(&ctx->dbReader, 1, 45, 1));
  const u8 id = static_cast<u8>(ChnDbReadAt(&ctx->dbReader, 1, 40, 1));
  // Packs the high half of one database byte, the low bit of another as bit 3, and the bopomofo
  // flag as bit 0: 0x23 and 5 with bopomofo give 0x29.
  return static_cast<u16>(((version & 0xF0) | ((id & 1) << 3)) + (CudbIsBopomofoDb(ctx) ? 1 : 0));
}

u8 CudbBucketOf(ChineseContext* ctx, u8 scheme, u16 code) {
  if (scheme == CudbSchemeStroke) {
    const u16 n = ChnDbReadAt(&ctx->dbReader, 2, ctx->tablePos[ChnTableListB] / 2, 1);
    // Codes are split into seven even ranges: with n = 700, code 250 lands in the third stroke
    // bucket. The last bucket takes the remainder, and with n below 7 the step is 0 and everything
    // goes there.
    const u32 step = n / 7u;
    u8 b = CudbPhoneticBuckets;
    for (u32 k = 1; k <= 6; ++k)
      if (k * step <= code) ++b;
    return b;
  }
  u8 letters[ChnMaxSyllableLetters + 2];
  u8 count = 0;
  CharSpelling(ctx, code, letters, &count, scheme == CudbSchemeBopomofo ? 1 : 0);
  if (count == 0) return 0;
  // A damaged table can name any letter: the bucket stays inside the phonetic region.
  if (scheme == CudbSchemeBopomofo) {
    const u8 v = BopoLetterCode(ctx, static_cast<u8>(letters[0] & 0x3F));
    return v == 0 ? 0 : v - 1u < CudbPhoneticBuckets ? static_cast<u8>(v - 1) : CudbPhoneticBuckets - 1;
  }
  const u8 l = letters[0];
  if (l >= 'A' && l <= 'Z') return static_cast<u8>(l - 'A');
  if (l >= 'a' && l <= 'z') return static_cast<u8>(l - 'a');
  return 0;
}

u32 CudbChangeCounter(const ChineseContext* ctx) {
  return ctx->userDb != nullptr ? H32(ctx->userDb, AtChange) : 0;
}

// On a mismatch the block is detached without a write to it, so its phrases remain for the
// database they belong to.
EngineStatus CudbTagCheck(ChineseContext* ctx) {
  if (ctx->userDb == nullptr) return StatusOk;
  if (H16(ctx->userDb, AtTag) == CudbTagOfDb(ctx)) return StatusOk;
  ctx->userDb = nullptr;
  return StatusNoUserStore;
}

// Leaves the size alone and expects it to be right. Fields are set unsummed because CudbSumCheck
// recomputes the sum at the end, once header and area are complete.
EngineStatus CudbReset(ChineseContext* ctx) {
  if (const EngineStatus s = AttachedChecks(ctx); s != StatusOk) return s;
  Tx t(ctx);
  const u32 length = t.area.length;
  t.Set16(AtFree, static_cast<u16>(length), false);
  t.Set16(AtThreshold, CudbResetThreshold, false);
  t.BumpChange();
  t.Set16(AtUpdate, 0, false);
  const bool bopomofo = CudbIsBopomofoDb(ctx);
  // Free space is spread over the buckets so that room lies near each of them. A pinyin area of
  // 3310 bytes gives shares of 100; buckets 26 to 36 get none and the last takes the remaining
  // 110.
  const u32 share = length / ((bopomofo ? 37u : 26u) + 7u);
  u32 pos = 0;
  for (int i = 0; i < CudbBuckets; ++i) {
    t.Set16(AtCount(i), 0, false);
    t.Set16(AtStart(i), static_cast<u16>(pos), false);
    u32 bucketLength = share;
    if (i == CudbBuckets - 1) bucketLength = length - pos;
    else if (i >= 26 && i < CudbPhoneticBuckets && !bopomofo) bucketLength = 0;
    t.WriteFree(pos, bucketLength);
    pos += bucketLength;
  }
  t.Set16(AtSum, CudbSumCheck(t.h), false);
  t.Set16(AtTag, CudbTagOfDb(ctx), false);
  return StatusOk;
}

// --- Entry points ------------------------------------------------------------------------------------

EngineStatus CudbActivate(ChineseContext* ctx, ChnStoreWriteCallback write, CudbHeader* block, u16 size) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (block == nullptr) return StatusOutOfRange;
  // Equal size bytes, as in 0x1010, are refused because such a size reads the same in both byte
  // orders and a foreign block could not be recognised.
  if (size < CudbMinSize || (size & 0xFF) == (size >> 8)) return StatusStoreTooSmall;
  ctx->userDb = block;
  ctx->userDbWrite = write;
  const u16 swapped = static_cast<u16>(size << 8 | size >> 8);
  if (H16(block, AtSize) == swapped) {
    u8 header[CudbHeaderSize];
    const u8* old = Bytes(block);
    for (u32 i = 0; i < CudbHeaderSize; i += 2) {
      header[i] = old[i + 1];
      header[i + 1] = old[i];
    }
    // The pairwise swap is wrong for the four-byte change counter, so its bytes are reversed from
    // the old header. The sum needs no new calculation, since the field values themselves are
    // unchanged.
    for (u32 i = 0; i < 4; ++i) header[AtChange + i] = old[AtChange + 3 - i];
    ChnWriteThrough(ctx, Bytes(block), header, CudbHeaderSize);
  }
  u32 total = 0;
  for (int i = 0; i < CudbBuckets; ++i) total += Count(block, i);
  // A freshly reset block fails this too, having no records, and is reset again.
  bool valid = H16(block, AtSize) == size && H16(block, AtFree) < size - CudbHeaderSize && total != 0 &&
               CudbWalkCheck(block, size);
  EngineStatus result = StatusOk;
  if (valid) {
    result = CudbTagCheck(ctx);
  }
  // A block of this database must also hold its records where the searches look.
  if (valid && result == StatusOk && !OrderCheck(ctx)) valid = false;
  if (!valid) {
    // The size goes in first, because CudbReset derives the area from it.
    ChnWriteThrough(ctx, Bytes(block) + AtSize, reinterpret_cast<const u8*>(&size), 2);
    const u32 zero = 0;
    ChnWriteThrough(ctx, Bytes(block) + AtChange, reinterpret_cast<const u8*>(&zero), 4);
    result = CudbReset(ctx);
  }
  ChnResetState(ctx);
  ctx->listsStale = 1;
  const u32 change = H32(block, AtChange);
  // One less than the current counter, so both stamps differ from it and readers see the store as
  // changed. The block is read directly, since the tag check may have cleared userDb.
  ctx->userDbStamp = ctx->userDbReadStamp = change - 1;
  return result;
}

EngineStatus CudbGetPhrase(ChineseContext* ctx, u16 n, ChnPhrase* out, ChnSpelling* spelling) {
  if (const EngineStatus s = AttachedChecks(ctx); s != StatusOk) return s;
  if (out == nullptr) return StatusOutOfRange;
  const u32 change = CudbChangeCounter(ctx);
  // A change in the store is reported, yet the phrase is still delivered and the stamp renewed, so
  // the next call reads on normally. n = 0 begins a new listing and raises no such status.
  const EngineStatus status = ctx->userDbReadStamp != change && n != 0 ? StatusStoreChanged : StatusOk;
  const Tx t(ctx);
  const ListRange range = ListedRange(ctx);
  const u32 span = t.area.Distance(range.start, range.end);
  const u32 into = t.area.Distance(range.start, ctx->userDbReadPos);
  u32 from = range.start, wanted = n;
  // Continues from the last phrase read instead of from the start: after number 4, number 5 is one
  // record of the kind further on. The saved position must lie inside the current range, as the
  // mode may have changed in between.
  if (status == StatusOk && into > 0 && (span == 0 || into < span) && ctx->userDbReadPos < t.area.length &&
      n > ctx->userDbReadIndex) {
    from = ctx->userDbReadPos;
    wanted = n - ctx->userDbReadIndex;
  }
  u32 pos = 0;
  if (!FindNthOfKind(t, range, from, wanted, &pos, nullptr)) return StatusBadLength;
  ctx->userDbReadIndex = n;
  ctx->userDbReadPos = static_cast<u16>(pos);
  ctx->userDbReadStamp = change;
  const CudbRecord r = t.Decode(pos, CudbDecodeCodes);
  out->count = r.count;
  for (u8 i = 0; i < r.count; ++i) out->chars[i] = r.codes[i];
  const bool codeSpace = ChnInCodeSpace(ctx);
  if (spelling != nullptr) {
    spelling->count = 0;
    if (!codeSpace) {
      // The characters still hold stored codes here; CandMapCodes converts them at the end, so the
      // spelling has to be taken first.
      SpellingEntry e{};
      PhraseSpelling(ctx, out->chars, out->count, &e);
      SpellEntryToChnSpelling(ctx, &e, spelling);
    }
  }
  CandMapCodes(ctx, out, codeSpace ? CandCodesStrokeIndexes : CandCodesCharIndexes);
  return status;
}

EngineStatus CudbCountPhrases(ChineseContext* ctx, u16* out) {
  if (const EngineStatus s = AttachedChecks(ctx); s != StatusOk) return s;
  if (out == nullptr) return StatusOutOfRange;
  const Tx t(ctx);
  const ListRange range = ListedRange(ctx);
  u32 counted = 0;
  FindNthOfKind(t, range, range.start, 0xFFFFFFFF, nullptr, &counted);
  *out = static_cast<u16>(counted);
  return StatusOk;
}

EngineStatus CudbDeletePhrase(ChineseContext* ctx, const ChnPhrase* phrase) {
  if (const EngineStatus s = AttachedChecks(ctx); s != StatusOk) return s;
  if (phrase == nullptr || phrase->count == 0 || phrase->count > CudbMaxCodes) return StatusOutOfRange;
  u16 indexes[ChnCharCacheSize];
  u8 k = 0;
  // Gathers the indexes of the first character until ChnNoChar, since the phrase may be stored
  // under any of them, each with its own bucket.
  while (k < ChnCharCacheSize) {
    const u16 v = ChnCharIndex(ctx, phrase->chars[0], k);
    if (v == ChnNoChar) break;
    indexes[k++] = v;
  }
  if (k == 0) return StatusOutOfRange;
  bool deleted = false;
  if (indexes[0] < ctx->specialCharStart && HasTables(ctx)) {
    deleted = DeleteMatches(ctx, phrase, ChnHasBopomofoTable(ctx) ? CudbSchemeBopomofo : CudbSchemePinyin, indexes, k);
  }
  if (ctx->tablePos[ChnTableStroke] != 0) {
    u16 strokes[ChnCharCacheSize];
    const u8 m = ChnReadPhraseList(ctx, strokes, indexes[0], ChnCharCacheSize, 0);
    // The call stands before `|| deleted` so that stroke records are deleted even when a phonetic
    // one already was.
    deleted = DeleteMatches(ctx, phrase, CudbSchemeStroke, strokes, m) || deleted;
  }
  return deleted ? StatusOk : StatusNotFound;
}

// --- Learning -----------------------------------------------------------------------------------------

void CudbAddPhrase(ChineseContext* ctx, const ChnPhrase* phrase, u8 scheme, u16 frequency, u8 origin) {
  if (ctx->userDb == nullptr || phrase == nullptr || phrase->count == 0 || phrase->count > CudbMaxCodes) return;
  if (scheme > CudbSchemeBopomofo || origin > CudbComposed) return;
  if (IsPhonetic(scheme)) {
    for (u8 i = 0; i < phrase->count; ++i)
      if (phrase->chars[i] >= ctx->extraCharStart && phrase->chars[i] < ctx->charIndexLimit) return;
  }
  CudbRecord record{};
  record.kind = KindOf(scheme, origin);
  record.count = phrase->count;
  record.size = static_cast<u16>(2 * phrase->count + 3);
  record.frequency = frequency != 0 ? frequency : DefaultFrequency[origin];
  if (record.frequency > CudbMaxFrequency) record.frequency = CudbMaxFrequency;
  for (u8 i = 0; i < phrase->count; ++i) record.codes[i] = phrase->chars[i];
  Tx t(ctx);
  const FindResult f = FindPhrase(t, record, scheme);
  if (f.found) {
    // The caller's own frequency is passed, not the default filled into the record, so that 0
    // still means one reinforcement step.
    Reinforce(t, record, frequency, f.offset);
  } else {
    if (InsertRecord(t, record, f.offset, f.bucket)) t.BumpChange();
  }
  CountUpdate(t, f.found);
}

}  // namespace qwo
