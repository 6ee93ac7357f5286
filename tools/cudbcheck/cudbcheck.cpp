/*
 * Checks, lists and builds the image of a phrase store: a header, then an area used as a circle
 * and tiled without gaps by records and free runs, divided among buckets. Inspect walks the circle
 * once from the start of bucket 0, gathers records, counts, free bytes and checksum, and compares
 * them with the header. Dump prints its report as the directives that Build reads, and Build runs
 * Inspect on its own result to obtain the checksum. The header comes in either byte order, while
 * frequencies and codes in the area are high byte first in both.
 */
#include "cudbcheck.h"

#include <sstream>

#include "store_tool.h"

namespace cudbcheck {
namespace {

// Offsets of two header tables of 16-bit words, one word a bucket: 44 starts fill bytes 16 to 103,
// and the counts follow directly.
constexpr std::size_t kStartsAt = 16, kCountsAt = 104;
// The most a two-byte free marker can express: six bits of the lead byte and eight of the next,
// 16383.
constexpr std::size_t kMaxFreeRun = 0x3FFF;

// View of the area with offsets that wrap at its end. It owns nothing, so the image must outlive
// it, and length must not be 0, since each access divides by it.
struct Circle {
  const std::uint8_t* area;
  std::size_t length;
  std::uint8_t At(std::size_t p) const { return area[p % length]; }
  // Wraps between its two bytes as well, for a value whose high byte is the last of the area.
  std::uint16_t Be16(std::size_t p) const { return static_cast<std::uint16_t>(At(p) << 8 | At(p + 1)); }
  // Steps forward from a to b: with length 100, from 90 to 10 is 20. Equal offsets give 0, never a
  // full turn, which Inspect has to handle separately.
  std::size_t Distance(std::size_t a, std::size_t b) const { return (b + length - a % length) % length; }
};

// Here swapped means high byte first; otherwise the low byte comes first, independent of the
// machine running the tool.
std::uint16_t Word(const std::uint8_t* b, std::size_t at, bool swapped) {
  return swapped ? static_cast<std::uint16_t>(b[at] << 8 | b[at + 1])
                 : static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

void PutWord(std::uint8_t* b, std::size_t at, std::uint16_t v, bool swapped) {
  b[at + (swapped ? 1 : 0)] = static_cast<std::uint8_t>(v);
  b[at + (swapped ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
}

// Only decodes; the caller makes sure that the block is long enough, and the values are judged in
// Inspect.
Header ReadHeader(const std::uint8_t* b, bool swapped) {
  Header h;
  h.swapped = swapped;
  h.size = Word(b, 0, swapped);
  h.sum = Word(b, 2, swapped);
  h.changeCounter = swapped ? static_cast<std::uint32_t>(b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7])
                            : static_cast<std::uint32_t>(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24);
  h.updateCounter = Word(b, 8, swapped);
  h.freeBytes = Word(b, 10, swapped);
  h.threshold = Word(b, 12, swapped);
  h.tag = Word(b, 14, swapped);
  for (int i = 0; i < kBuckets; ++i) {
    h.bucketStart[i] = Word(b, kStartsAt + 2 * i, swapped);
    h.bucketCount[i] = Word(b, kCountsAt + 2 * i, swapped);
  }
  return h;
}

// Size of the record or free run at p (0 when it cannot be one) and its summed bytes.
std::size_t SizeAt(const Circle& c, std::size_t p, unsigned* summed) {
  const unsigned lead = c.At(p);
  std::size_t size;
  unsigned sum = 0;
  if (lead & 0x80) {
    // The low five bits hold the number of codes less one. Lead 0xC1 means two codes: 2 * 2 + 3 =
    // 7 bytes, the 3 being the lead and the frequency.
    size = 2 * ((lead & 0x1F) + 1) + 3;
    // A record counts into the checksum with all its bytes, a free run with its marker alone, so
    // leftover bytes inside free space do not matter.
    for (std::size_t i = 0; i < size; ++i) sum += c.At(p + i);
  } else if (lead & 0x40) {
    // The bytes 41 00 mark a run of 256. A run cannot be shorter than its own two-byte marker,
    // hence the refusal of 0 and 1.
    size = ((lead & 0x3F) << 8) + c.At(p + 1);
    if (size < 2) size = 0;
    sum = lead + c.At(p + 1);
  } else {
    // One byte marks a run of up to 63, itself included. A zero byte gives size 0, which stops the
    // walk instead of letting it stand still.
    size = lead;
    sum = lead;
  }
  if (summed) *summed = sum;
  return size;
}

// The first three words are also the kinds a "record" line accepts in Build, so they must stay in
// step.
std::string KindName(Kind k) {
  switch (k) {
    case Kind::Learned: return "learned";
    case Kind::Composed: return "composed";
    case Kind::Added: return "added";
    case Kind::Free: break;
  }
  return "free";
}

// Compares code by code, and a phrase sorts before its own extensions: {5, 7} comes before {5, 7,
// 1}.
int CompareCodes(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

// Free runs are 0; each record kind has a pair of numbers, the odd one for buckets below
// kPhoneticBuckets and the even one for the rest. A composed record is thus 3 or 4.
int Record::KindNumber() const {
  if (kind == Kind::Free) return 0;
  const int pair = kind == Kind::Learned ? 1 : kind == Kind::Composed ? 3 : 5;
  return pair + (bucket >= kPhoneticBuckets ? 1 : 0);
}

// The records of a bucket in walk order, without its free runs. The pointers lead into this
// report's own records and last only as long as those are unchanged.
std::vector<const Record*> Report::Bucket(int b) const {
  std::vector<const Record*> out;
  for (const Record& r : records)
    if (r.kind != Kind::Free && r.bucket == b) out.push_back(&r);
  return out;
}

std::string Report::Describe() const {
  std::ostringstream out;
  for (const std::string& p : problems) out << p << '\n';
  return out.str();
}

// Problems are collected rather than ending the check at the first, except where the later steps
// would have nothing firm to work on. The report then holds what was found so far.
Report Inspect(const std::uint8_t* image, std::size_t size) {
  Report report;
  constexpr std::size_t kMaxProblems = 20;
  auto problem = [&report](const std::string& text) {
    // Further problems are dropped once the list is full, so a badly damaged image still gives a
    // short answer.
    if (report.problems.size() < kMaxProblems) report.problems.push_back(text);
  };
  // The two extra bytes give the circle a length above 0, which its modulo needs.
  if (size < kHeaderSize + 2) {
    problem("block of " + std::to_string(size) + " bytes is shorter than a header");
    return report;
  }
  // The size word reveals the byte order: swapped is chosen only when the plain reading misses the
  // block's size and the swapped one hits it. If neither fits, the plain order stands and the size
  // is reported below.
  const bool swapped = Word(image, 0, false) != size && Word(image, 0, true) == size;
  report.header = ReadHeader(image, swapped);
  const Header& h = report.header;
  if (h.size != size) problem("size " + std::to_string(h.size) + " differs from the block's " + std::to_string(size));
  // A size such as 0x2020 reads the same in both orders and would leave the order undecided, so
  // its two bytes must differ.
  if (size < kMinImageSize || size > kMaxImageSize || (size & 0xFF) == (size >> 8))
    problem("block size " + std::to_string(size) + " is not 8192..65535 with two different bytes");
  const Circle c{image + kHeaderSize, size - kHeaderSize};
  for (int i = 0; i < kBuckets; ++i) {
    // Spans and the walk take each start as an offset inside the circle, so the check cannot go
    // on.
    if (h.bucketStart[i] >= c.length) {
      problem("bucketStart[" + std::to_string(i) + "] = " + std::to_string(h.bucketStart[i]) + " lies outside the area");
      return report;
    }
  }
  // What each bucket owns: from its start up to the next one's; all starts equal
  // means one bucket owns the whole circle.
  std::size_t span[kBuckets], total = 0;
  for (int i = 0; i < kBuckets; ++i) {
    // The last bucket reaches round to the start of bucket 0. An empty bucket shares its start
    // with the next one and gets span 0.
    span[i] = c.Distance(h.bucketStart[i], h.bucketStart[(i + 1) % kBuckets]);
    total += span[i];
  }
  int owner = -1;
  // With all starts equal each distance is 0, although one bucket holds the full circle. The owner
  // is the bucket with a count above 0, or bucket 0 when none has one.
  if (total == 0) {
    for (int i = 0; i < kBuckets; ++i) {
      if (h.bucketCount[i] == 0) continue;
      if (owner >= 0) problem("every bucket starts at one place but several hold records");
      owner = i;
    }
    if (owner < 0) owner = 0;
    // Starts that go round once add up to the length exactly. Out of order they add up to more: 0,
    // 50, 20 in a circle of 100 gives 50 + 70 + 80 = 200.
    span[owner] = c.length;
  } else if (total != c.length) {
    problem("bucket starts are not in circle order");
  }
  auto bucketOf = [&](std::size_t p) {
    for (int i = 0; i < kBuckets; ++i) {
      // A sole owner is tried first and matches any offset; buckets with span 0 match none.
      const int b = (owner >= 0 ? owner + i : i) % kBuckets;
      if (c.Distance(h.bucketStart[b], p) < span[b]) return b;
    }
    return -1;
  };

  // The checksum covers size, freeBytes, threshold, starts and counts, then the area. The sum word
  // itself, the tag and both counters stay out, so they can change without a new sum.
  unsigned sum = h.size + h.freeBytes + h.threshold;
  for (int i = 0; i < kBuckets; ++i) sum += h.bucketStart[i] + h.bucketCount[i];
  std::size_t counts[kBuckets] = {};
  std::size_t freeBytes = 0;
  // Offset 0 may lie in the middle of a record that wraps round the end, whereas a bucket start is
  // where a record or run begins.
  std::size_t pos = h.bucketStart[0];
  bool tiled = true;
  for (std::size_t walked = 0; walked < c.length;) {
    unsigned summed = 0;
    Record r;
    r.offset = pos;
    r.size = SizeAt(c, pos, &summed);
    auto where = [pos] { return " at area offset " + std::to_string(pos); };
    // Without a size the next record cannot be found, so the walk ends here.
    if (r.size == 0) {
      problem("invalid record or free run" + where());
      tiled = false;
      break;
    }
    // The last run must end exactly where the walk began: with 95 of 100 bytes walked, a run of 7
    // would overlap the first record.
    if (walked + r.size > c.length) {
      problem("a run of " + std::to_string(r.size) + " bytes" + where() + " passes the end of the walk");
      tiled = false;
      break;
    }
    sum += summed;
    r.bucket = bucketOf(pos);
    // Measured from the bucket's start: in a span of 40, a run of 5 bytes at 36 reaches 41 and so
    // enters the next bucket.
    if (r.bucket >= 0 && c.Distance(h.bucketStart[r.bucket], pos) + r.size > span[r.bucket])
      problem("the run" + where() + " crosses the start of bucket " + std::to_string((r.bucket + 1) % kBuckets));
    const unsigned lead = c.At(pos);
    if (lead & 0x80) {
      if ((lead & 0x60) == 0x60) problem("lead byte with both class bits" + where());
      // With both class bits set, the record is reported above and still listed as learned.
      r.kind = (lead & 0x40) ? Kind::Learned : (lead & 0x20) ? Kind::Composed : Kind::Added;
      r.frequency = c.Be16(pos + 1);
      // The bound is inclusive because the lead byte holds the count less one; the codes follow
      // the lead and the two frequency bytes.
      for (unsigned i = 0; i <= (lead & 0x1F); ++i) r.codes.push_back(c.Be16(pos + 3 + 2 * i));
      if (r.frequency == 0 || r.frequency > kMaxFrequency)
        problem("frequency " + std::to_string(r.frequency) + where() + " outside 1..64000");
      if (r.bucket >= 0) ++counts[r.bucket];
    } else {
      r.kind = Kind::Free;
      // Runs below 64 bytes have to use the one-byte marker.
      if ((lead & 0x40) && r.size < 64) problem("two-byte free marker for " + std::to_string(r.size) + " bytes" + where());
      freeBytes += r.size;
    }
    report.records.push_back(r);
    walked += r.size;
    pos = (pos + r.size) % c.length;
  }
  // Reduced to 16 bits like the header's word. After a broken walk it covers only the part that
  // was read.
  report.computedSum = static_cast<std::uint16_t>(sum);
  // Counts, free bytes, sum and order mean something only when the walk covered the full circle.
  if (!tiled) return report;
  for (int i = 0; i < kBuckets; ++i) {
    if (counts[i] != h.bucketCount[i])
      problem("bucketCount[" + std::to_string(i) + "] = " + std::to_string(h.bucketCount[i]) + " but the bucket holds " +
              std::to_string(counts[i]) + " records");
  }
  if (freeBytes != h.freeBytes)
    problem("freeBytes " + std::to_string(h.freeBytes) + " but the free runs hold " + std::to_string(freeBytes));
  if (report.computedSum != h.sum)
    problem("sum " + std::to_string(h.sum) + " but the block sums to " + std::to_string(report.computedSum));
  // Order: stroke-index buckets by their codes; no bucket holds a phrase twice.
  for (int b = 0; b < kBuckets; ++b) {
    const std::vector<const Record*> rs = report.Bucket(b);
    for (std::size_t i = 1; i < rs.size(); ++i) {
      // Neighbours may not be equal in any bucket, and from kPhoneticBuckets up they must also
      // rise: {3} after {3, 4} is reported there.
      const int cmp = CompareCodes(rs[i - 1]->codes, rs[i]->codes);
      if (cmp == 0 || (b >= kPhoneticBuckets && cmp > 0))
        problem("bucket " + std::to_string(b) + ": the record at area offset " + std::to_string(rs[i]->offset) +
                (cmp == 0 ? " repeats the one before it" : " sorts before the one before it"));
    }
    // Buckets below kPhoneticBuckets are not sorted, so equal phrases can lie far apart and all
    // pairs are compared. Direct neighbours were compared above, hence i + 2. In a sorted bucket
    // equal phrases lie side by side.
    for (std::size_t i = 0; i < rs.size() && b < kPhoneticBuckets; ++i)
      for (std::size_t j = i + 2; j < rs.size(); ++j)
        if (CompareCodes(rs[i]->codes, rs[j]->codes) == 0)
          problem("bucket " + std::to_string(b) + " holds the phrase at area offset " + std::to_string(rs[j]->offset) +
                  " twice");
  }
  return report;
}

// The start of bucket 0 becomes the "rotate" line, so a rebuilt image begins at the same place in
// the circle. No sum is printed: Build computes a new one.
std::string Dump(const Report& report) {
  const Header& h = report.header;
  std::ostringstream out;
  out << "size " << h.size << '\n';
  if (h.swapped) out << "swapped\n";
  out << "tag " << h.tag << "\nchangeCounter " << h.changeCounter << "\nupdateCounter " << h.updateCounter
      << "\nthreshold " << h.threshold << "\nrotate " << h.bucketStart[0] << '\n';
  for (const Record& r : report.records) {
    if (r.kind == Kind::Free) {
      out << "free " << r.bucket << ' ' << r.size << '\n';
      continue;
    }
    out << "record " << r.bucket << ' ' << KindName(r.kind) << ' ' << r.frequency;
    for (std::uint16_t code : r.codes) out << ' ' << code;
    out << '\n';
  }
  return out.str();
}

// Parses all lines first, then checks that everything fits, and only then lays out the image; a
// refused source leaves *image untouched. Records are written in the order given, without sorting,
// so it is Inspect that reports a wrong order or a repeated phrase.
bool Build(const std::string& source, std::vector<std::uint8_t>* image, std::string* error) {
  struct Item {
    bool free;
    std::size_t size;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Item> items[kBuckets];
  unsigned long size = 8192, tag = 0, changeCounter = 0, updateCounter = 0, threshold = 64, rotate = 0;
  // Both start one above the largest value their directives accept, which marks them as not given.
  unsigned long freeAt = kBuckets, sum = 0x10000;
  bool swapped = false;
  const bool parsed = tooltext::ForEachSourceLine(source, [&](const tooltext::SourceLine& l) {
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(l.number) + ": " + why;
      return false;
    };
    const auto& a = l.args;
    unsigned long v = 0, b = 0;
    // True only for exactly one argument that is a number within the limit.
    auto one = [&](unsigned long limit, unsigned long* out) {
      return a.size() == 1 && tooltext::ParseNumber(a[0], limit, out);
    };
    if (l.directive == "size") {
      if (!one(kMaxImageSize, &size) || size < kMinImageSize || (size & 0xFF) == (size >> 8))
        return fail("size needs 8192..65535 with two different bytes");
    } else if (l.directive == "swapped") {
      swapped = true;
    } else if (l.directive == "tag") {
      if (!one(0xFFFF, &tag)) return fail("tag needs a 16-bit number");
    } else if (l.directive == "changeCounter") {
      if (!one(0xFFFFFFFF, &changeCounter)) return fail("changeCounter needs a 32-bit number");
    } else if (l.directive == "updateCounter") {
      if (!one(0xFFFF, &updateCounter)) return fail("updateCounter needs a 16-bit number");
    } else if (l.directive == "threshold") {
      if (!one(0xFFFF, &threshold)) return fail("threshold needs a 16-bit number");
    } else if (l.directive == "rotate") {
      if (!one(0xFFFF, &rotate)) return fail("rotate needs an area offset");
    } else if (l.directive == "sum") {
      if (!one(0xFFFF, &sum)) return fail("sum needs a 16-bit number");
    } else if (l.directive == "freeat") {
      if (!one(kBuckets - 1, &freeAt)) return fail("freeat needs a bucket 0-43");
    } else if (l.directive == "free") {
      // Zero is refused because a marker of 0 is no valid run.
      if (a.size() != 2 || !tooltext::ParseNumber(a[0], kBuckets - 1, &b) ||
          !tooltext::ParseNumber(a[1], kMaxFreeRun, &v) || v == 0)
        return fail("free needs a bucket 0-43 and 1..16383 bytes");
      items[b].push_back({true, v, {}});
    } else if (l.directive == "record") {
      // Bucket, kind, frequency and at least one code.
      if (a.size() < 4 || !tooltext::ParseNumber(a[0], kBuckets - 1, &b)) return fail("record needs a bucket 0-43");
      // Each valid class has bit 0x80 set, which leaves 0 free to mean an unknown word.
      const std::uint8_t cls = a[1] == "learned" ? 0xC0 : a[1] == "composed" ? 0xA0 : a[1] == "added" ? 0x80 : 0;
      if (cls == 0) return fail("record kind is learned, composed or added");
      // Any 16-bit frequency is taken here; the narrower range 1..64000 is checked by Inspect.
      if (!tooltext::ParseNumber(a[2], 0xFFFF, &v)) return fail("record needs a frequency");
      const std::size_t n = a.size() - 3;
      if (n > 32) return fail("a record holds 1..32 codes");
      Item item{false, 3 + 2 * n, {}};
      // A learned record with three codes gets 0xC0 | 2 = 0xC2 and takes 3 + 6 = 9 bytes.
      item.bytes.push_back(static_cast<std::uint8_t>(cls | (n - 1)));
      item.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
      item.bytes.push_back(static_cast<std::uint8_t>(v));
      for (std::size_t i = 3; i < a.size(); ++i) {
        unsigned long code = 0;
        if (!tooltext::ParseNumber(a[i], 0xFFFF, &code)) return fail("code " + a[i] + " is not a 16-bit number");
        item.bytes.push_back(static_cast<std::uint8_t>(code >> 8));
        item.bytes.push_back(static_cast<std::uint8_t>(code));
      }
      // Kept by bucket, so lines of different buckets may be mixed; within a bucket the order of
      // the lines is the order in the area.
      items[b].push_back(std::move(item));
    } else {
      return fail("unknown directive " + l.directive);
    }
    return true;
  });
  if (!parsed) return false;
  const std::size_t length = size - kHeaderSize;
  // Checked after parsing, since a "size" line may follow the "rotate" line.
  if (rotate >= length) {
    *error = "rotate lies outside the area";
    return false;
  }
  std::size_t used = 0;
  for (const auto& bucket : items)
    for (const Item& item : bucket) used += item.size;
  if (used > length) {
    *error = "the records and free runs need " + std::to_string(used) + " bytes, the area has " +
             std::to_string(length);
    return false;
  }
  // The space no line uses: to one bucket, or an equal share to each (the rest to the last).
  std::size_t extra[kBuckets] = {};
  const std::size_t left = length - used;
  for (int i = 0; i < kBuckets; ++i) {
    // With 100 bytes left and no "freeat", each bucket gets 100 / 44 = 2 and the last one 100 - 43
    // * 2 = 14, so that no byte stays unassigned and the circle is fully tiled.
    if (freeAt < kBuckets) extra[i] = static_cast<int>(freeAt) == i ? left : 0;
    else extra[i] = i == kBuckets - 1 ? left - (kBuckets - 1) * (left / kBuckets) : left / kBuckets;
  }
  image->assign(size, 0);
  std::uint8_t* area = image->data() + kHeaderSize;
  std::size_t pos = rotate;
  // Wraps after each byte, so a record may begin at the end of the area and finish at its start.
  auto put = [&](std::uint8_t byte) {
    area[pos % length] = byte;
    pos = (pos + 1) % length;
  };
  auto putFree = [&](std::size_t n) {
    while (n > 0) {
      // Splits space too large for one marker without leaving a single byte over: 16384 becomes
      // 16382 and 2 rather than 16383 and 1.
      std::size_t run = n <= kMaxFreeRun ? n : (n - kMaxFreeRun >= 2 ? kMaxFreeRun : n - 2);
      const std::size_t at = pos;
      if (run <= 0x3F) {
        put(static_cast<std::uint8_t>(run));
      } else {
        put(static_cast<std::uint8_t>(0x40 | (run >> 8)));
        put(static_cast<std::uint8_t>(run));
      }
      // Counted from the marker's first byte, as put has already moved pos past the marker. The
      // bytes inside the run keep the zeros of the assign.
      pos = (at + run) % length;
      n -= run;
    }
  };
  std::uint16_t starts[kBuckets], counts[kBuckets] = {};
  std::size_t freeBytes = 0;
  for (int b = 0; b < kBuckets; ++b) {
    // A bucket that gets neither items nor space takes the same start as the next one, which
    // Inspect reads as span 0.
    starts[b] = static_cast<std::uint16_t>(pos);
    for (const Item& item : items[b]) {
      if (item.free) {
        putFree(item.size);
        freeBytes += item.size;
      } else {
        for (std::uint8_t byte : item.bytes) put(byte);
        ++counts[b];
      }
    }
    putFree(extra[b]);
    freeBytes += extra[b];
  }
  std::uint8_t* head = image->data();
  PutWord(head, 0, static_cast<std::uint16_t>(size), swapped);
  // The lowest byte goes to offset 4, or to offset 7 when swapped.
  for (int i = 0; i < 4; ++i) head[4 + (swapped ? 3 - i : i)] = static_cast<std::uint8_t>(changeCounter >> (8 * i));
  PutWord(head, 8, static_cast<std::uint16_t>(updateCounter), swapped);
  PutWord(head, 10, static_cast<std::uint16_t>(freeBytes), swapped);
  PutWord(head, 12, static_cast<std::uint16_t>(threshold), swapped);
  PutWord(head, 14, static_cast<std::uint16_t>(tag), swapped);
  for (int i = 0; i < kBuckets; ++i) {
    PutWord(head, kStartsAt + 2 * i, starts[i], swapped);
    PutWord(head, kCountsAt + 2 * i, counts[i], swapped);
  }
  // Needs the finished area and all other header words. The sum word is still 0 here, which does
  // no harm, as it takes no part in the computed sum; the problems Inspect finds are ignored.
  const std::uint16_t right = Inspect(image->data(), image->size()).computedSum;
  // A "sum" line wins over the computed value, even when the two differ.
  PutWord(head, 2, sum <= 0xFFFF ? static_cast<std::uint16_t>(sum) : right, swapped);
  return true;
}

}  // namespace cudbcheck
