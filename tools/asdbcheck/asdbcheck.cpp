/*
 * Decodes and encodes store images whose bytes after the header form a ring of variable-length
 * records. Classify tells a record's kind and size from its first bytes, and both Inspect and
 * ComputeChecksum step with it from region 0's start until the ring is covered. ParseSource turns
 * text into a Source, which Write lays out region by region and finishes by storing the checksum.
 * Inspect gathers its findings in a Report and goes on after a problem, except where a size or a
 * region start makes further reading meaningless. No state is kept between calls.
 */
#include "asdbcheck.h"

#include <sstream>

#include "store_tool.h"
#include "utf8_text.h"

namespace asdbcheck {
namespace {

// Byte offsets of the header fields. Six region words from 20 end at 32, ten recency words end at
// 52, and ten 38-byte entries end at 432, which is kHeaderSize, so a change to one count or size
// moves what follows.
constexpr std::size_t kChecksumAt = 2;
constexpr std::size_t kPairCountAt = 4;
constexpr std::size_t kFreeBytesAt = 6;
constexpr std::size_t kRegionStartAt = 20;
constexpr std::size_t kRecencyAt = 32;
constexpr std::size_t kEntriesAt = 52;
constexpr std::size_t kEntrySize = 38;
constexpr unsigned kMaxText = 64;
// A free block's size has 13 bits, five in its first byte and eight in its second, so 0x1FFF is
// the largest.
constexpr std::size_t kMaxFreeBlock = 8191;

std::size_t EntryAt(int i) { return kEntriesAt + kEntrySize * static_cast<std::size_t>(i); }

// The record area read as a ring: offsets are taken modulo the length, so a record that begins
// near the end continues at offset 0. The length must not be zero; both users check the image size
// before they build one.
struct Area {
  const std::uint8_t* bytes;
  std::size_t length;
  std::uint8_t At(std::size_t offset) const { return bytes[offset % length]; }
  // Text units in records are stored high byte first, unlike the header words. Each byte wraps on
  // its own, so a unit may straddle the end of the area.
  char16_t Char(std::size_t offset) const { return static_cast<char16_t>((At(offset) << 8) | At(offset + 1)); }
};

// Kind and size from the top three bits of the first byte; an invalid byte is one byte.
void Classify(const Area& a, std::size_t at, RecordKind* kind, std::size_t* size) {
  const unsigned b = a.At(at);
  // Only the top three bits choose the kind, so 0x85 passes as a pair here and Inspect tests the
  // exact head itself. The bytes 60 00 give a free block of size 0, which callers must refuse
  // before stepping.
  switch (b & 0xE0) {
    // Two head bytes, two length bytes and two bytes for each unit: lengths 2 and 3 give 2 * 5 + 4
    // = 14.
    case 0x80:
      *kind = RecordKind::Pair;
      *size = 2 * (a.At(at + 2) + a.At(at + 3)) + 4u;
      break;
    case 0x60:
      *kind = RecordKind::FreeBlock;
      *size = ((b & 0x1F) << 8) | a.At(at + 1);
      break;
    case 0x40:
      *kind = RecordKind::Filler;
      *size = 1;
      break;
    default:
      *kind = RecordKind::Invalid;
      *size = 1;
  }
}

// The header's part of the checksum. The checksum word at 2 is left out because it cannot include
// itself, and so are bytes 8 to 19. The bitmaps are added byte by byte, the other fields as words.
unsigned HeaderSum(const std::uint8_t* image) {
  unsigned sum = HeaderWord(image, 0) + HeaderWord(image, kPairCountAt) + HeaderWord(image, kFreeBytesAt);
  for (int i = 0; i < kRegions; ++i) sum += HeaderWord(image, kRegionStartAt + 2 * i);
  for (int i = 0; i < kLanguages; ++i) {
    sum += HeaderWord(image, kRecencyAt + 2 * i);
    const std::size_t e = EntryAt(i);
    sum += HeaderWord(image, e) + HeaderWord(image, e + 2) + HeaderWord(image, e + 4);
    for (int b = 0; b < 32; ++b) sum += image[e + 6 + b];
  }
  return sum;
}

}  // namespace

std::uint16_t HeaderWord(const std::uint8_t* image, std::size_t offset) {
  return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void SetHeaderWord(std::uint8_t* image, std::size_t offset, std::uint16_t value) {
  image[offset] = static_cast<std::uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Lengths up to 2 share region 0, lengths 3 to 6 have regions 1 to 4, and 7 or more go to region
// 5.
int RegionOfLength(unsigned n) { return n <= 2 ? 0 : n <= 6 ? static_cast<int>(n) - 2 : 5; }

// Sums in a wider integer and keeps the low 16 bits. A walk that cannot go on returns 0, which
// could also be a real sum, so only *valid tells the two apart.
std::uint16_t ComputeChecksum(const std::uint8_t* image, std::size_t size, bool* valid) {
  if (valid) *valid = false;
  if (size <= kHeaderSize) return 0;
  unsigned sum = HeaderSum(image);
  const Area a{image + kHeaderSize, size - kHeaderSize};
  std::size_t at = HeaderWord(image, kRegionStartAt), walked = 0;
  if (at >= a.length) return 0;
  bool good = true;
  while (walked < a.length) {
    RecordKind kind;
    std::size_t n;
    Classify(a, at, &kind, &n);
    // A size of 0 would never advance the walk, and one larger than the area would add some bytes
    // twice.
    if (n == 0 || n > a.length) return 0;
    if (kind == RecordKind::Pair) {
      for (std::size_t i = 0; i < n; ++i) sum += a.At(at + i);
    } else if (kind == RecordKind::FreeBlock) {
      // Only the two size bytes of a free block count, so leftover bytes inside it do not affect
      // the checksum.
      sum += a.At(at) + a.At(at + 1);
    } else if (kind == RecordKind::Filler) {
      sum += a.At(at);
    } else {
      good = false;
    }
    at = (at + n) % a.length;
    walked += n;
  }
  // The last record may run past the point where the walk began; walked then exceeds the length
  // and the sum is not valid.
  if (valid) *valid = good && walked == a.length;
  return static_cast<std::uint16_t>(sum);
}

Report Inspect(const std::uint8_t* image, std::size_t size) {
  Report r;
  // A badly damaged image would list every record; the first problems tell enough.
  auto problem = [&r](const std::string& text) {
    if (r.problems.size() < 20) r.problems.push_back(text);
  };
  // Past this test the area has at least 12 bytes, so the modulo arithmetic has a nonzero divisor
  // and the header can be read in full. The format's own size limits are only reported below, and
  // the walk still runs.
  if (size < kHeaderSize + 2 * kRegions) {
    problem("image of " + std::to_string(size) + " bytes is shorter than a header");
    return r;
  }
  r.size = HeaderWord(image, 0);
  r.checksum = HeaderWord(image, kChecksumAt);
  r.pairCount = HeaderWord(image, kPairCountAt);
  r.freeBytes = HeaderWord(image, kFreeBytesAt);
  if (r.size != size) problem("size word " + std::to_string(r.size) + " for " + std::to_string(size) + " bytes");
  if (size < kMinImageSize || size > kMaxImageSize) {
    problem("image size " + std::to_string(size) + " outside " + std::to_string(kMinImageSize) + ".." +
            std::to_string(kMaxImageSize));
  }
  const Area a{image + kHeaderSize, size - kHeaderSize};
  for (int i = 0; i < kRegions; ++i) {
    r.regionStart[i] = HeaderWord(image, kRegionStartAt + 2 * i);
    // The walk begins at region 0's start, and the distance calculation in it needs every start to
    // be inside the area, so a bad one ends the inspection.
    if (r.regionStart[i] >= a.length) {
      problem("region " + std::to_string(i) + " starts outside the area");
      return r;
    }
  }
  for (int i = 0; i < kLanguages; ++i) {
    r.recency[i] = HeaderWord(image, kRecencyAt + 2 * i);
    const std::size_t e = EntryAt(i);
    Language& l = r.languages[i];
    l.id = HeaderWord(image, e);
    l.pairs = HeaderWord(image, e + 2);
    l.enabled = HeaderWord(image, e + 4);
    l.bits.assign(image + e + 6, image + e + 38);
    unsigned on = 0;
    // Pairs past the 256 bits count as on: 300 pairs with two bits off give 298. An entry with id
    // 0 is unused and its count is not compared.
    for (unsigned k = 0; k < l.pairs; ++k) on += l.On(k) ? 1 : 0;
    if (l.id != 0 && on != l.enabled)
      problem("language " + std::to_string(l.id) + " counts " + std::to_string(l.enabled) + " enabled of " +
              std::to_string(on) + " on");
  }
  // Every language in the list owns one entry, and every entry's language is listed.
  for (int i = 0; i < kLanguages; ++i) {
    if (r.recency[i] == 0) continue;
    int owners = 0;
    for (int j = 0; j < kLanguages; ++j) owners += r.languages[j].id == r.recency[i] ? 1 : 0;
    if (owners != 1) problem("listed language " + std::to_string(r.recency[i]) + " owns " + std::to_string(owners));
    for (int j = i + 1; j < kLanguages; ++j)
      if (r.recency[j] == r.recency[i]) problem("language listed twice");
  }
  for (int j = 0; j < kLanguages; ++j) {
    if (r.languages[j].id == 0) continue;
    bool listed = false;
    for (int i = 0; i < kLanguages; ++i) listed = listed || r.recency[i] == r.languages[j].id;
    if (!listed) problem("entry of language " + std::to_string(r.languages[j].id) + " is not listed");
  }

  std::size_t at = r.regionStart[0], walked = 0, pairBytes = 0, freeBytes = 0;
  int nextRegion = 0, region = 0;
  while (walked < a.length) {
    Record rec;
    rec.offset = kHeaderSize + at;
    Classify(a, at, &rec.kind, &rec.size);
    const std::size_t n = rec.size;
    const std::string where = " at area offset " + std::to_string(at);
    // Region starts must be met in index order. One that is passed over leaves nextRegion behind,
    // so later starts do not match either and the count after the loop shows it.
    const bool start = nextRegion < kRegions && at == r.regionStart[nextRegion];
    if (start) {
      region = nextRegion++;
      if (rec.kind != RecordKind::Filler) problem("region " + std::to_string(region) + " does not begin with a filler");
    }
    rec.region = region;
    rec.regionStart = start;
    if (n == 0 || walked + n > a.length) {
      problem("record of " + std::to_string(n) + " bytes" + where + " does not tile the area");
      return r;
    }
    for (int i = 0; i < kRegions; ++i) {
      // Distance forward around the ring from this record to the start of region i. In an area of
      // 20048 bytes, a 14-byte record at 20040 and a start at 3 give 11, which is less than 14, so
      // the start lies inside the record.
      const std::size_t d = (r.regionStart[i] + a.length - at) % a.length;
      if (d < n && !(d == 0 && start && i == region)) problem("region start inside a record" + where);
    }
    switch (rec.kind) {
      case RecordKind::Pair: {
        const unsigned n1 = a.At(at + 2), n2 = a.At(at + 3);
        if (a.At(at) != 0x80 || a.At(at + 1) != 0) problem("pair head not 80 00" + where);
        if (n1 < 1 || n1 > kMaxText || n2 < 1 || n2 > kMaxText) problem("pair lengths" + where);
        // The shortcut's units follow the four head bytes and the substitution's units follow the
        // shortcut without a gap.
        for (unsigned i = 0; i < n1; ++i) rec.shortcut += a.Char(at + 4 + 2 * i);
        for (unsigned i = 0; i < n2; ++i) rec.substitution += a.Char(at + 4 + 2 * (n1 + i));
        if (RegionOfLength(n1) != region) problem("pair in region " + std::to_string(region) + where);
        pairBytes += n;
        r.pairs.push_back(rec);
        break;
      }
      case RecordKind::FreeBlock:
        if (n < 2) problem("free block of " + std::to_string(n) + where);
        freeBytes += n;
        break;
      case RecordKind::Filler:
        // A filler away from a region start is a single free byte, too small for a two-byte block
        // head. The six region fillers are not free space.
        if (!start) freeBytes += 1;
        break;
      case RecordKind::Invalid:
        problem("damaged byte" + where);
        break;
    }
    walked += n;
    at = (at + n) % a.length;
    r.records.push_back(std::move(rec));
  }
  if (nextRegion != kRegions) problem("met " + std::to_string(nextRegion) + " region fillers in order");
  if (r.pairs.size() != r.pairCount) {
    problem("pair count " + std::to_string(r.pairCount) + " but " + std::to_string(r.pairs.size()) + " pair records");
  }
  // Two checks in one: the header must agree with the free bytes walked, and free bytes, pairs and
  // the six region fillers must add up to the whole area.
  if (freeBytes != r.freeBytes || r.freeBytes + pairBytes + kRegions != a.length)
    problem("free bytes " + std::to_string(r.freeBytes) + " but " + std::to_string(freeBytes) + " free");
  bool valid = false;
  r.computedChecksum = ComputeChecksum(image, size, &valid);
  // Without a valid walk the sum means nothing, and the damage that spoiled it is already among
  // the problems.
  if (valid && r.computedChecksum != r.checksum) {
    problem("checksum " + std::to_string(r.checksum) + " but the image sums to " + std::to_string(r.computedChecksum));
  }
  return r;
}

std::string Report::Describe() const {
  std::ostringstream out;
  for (const auto& p : problems) out << p << '\n';
  return out.str();
}

bool ParseSource(const std::string& text, Source& out, std::string& error) {
  out = Source{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first blank separates the directive, and for a pair only the first tab splits the
    // rest, so shortcuts may hold blanks and substitutions both blanks and tabs.
    const std::size_t blank = line.find(' ');
    const std::string directive = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (directive == "pair") {
      const std::size_t tab = rest.find('\t');
      if (tab == std::string::npos) return fail("a pair needs SHORTCUT<TAB>SUBSTITUTION");
      SourcePair p;
      if (!tooltext::Utf8ToUnits(rest.substr(0, tab), p.shortcut) ||
          !tooltext::Utf8ToUnits(rest.substr(tab + 1), p.substitution)) {
        return fail("not UTF-8 text of the basic plane");
      }
      if (p.shortcut.empty() || p.shortcut.size() > kMaxText || p.substitution.empty() ||
          p.substitution.size() > kMaxText) {
        return fail("shortcut and substitution need 1..64 units each");
      }
      for (const SourcePair& q : out.pairs) {
        if (q.shortcut == p.shortcut) return fail("shortcut given twice");
      }
      out.pairs.push_back(std::move(p));
      continue;
    }
    std::istringstream words(rest);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    unsigned long v = 0;
    if (directive == "size") {
      if (args.size() != 1 || !tooltext::ParseNumber(args[0], kMaxImageSize, &v) || v < kMinImageSize) {
        return fail("size needs a number from " + std::to_string(kMinImageSize) + " to " +
                    std::to_string(kMaxImageSize));
      }
      out.size = v;
    } else if (directive == "rotate") {
      if (args.size() != 1 || !tooltext::ParseNumber(args[0], 0xFFFF, &v)) return fail("rotate needs a number");
      out.rotate = v;
    } else if (directive == "language") {
      SourceLanguage l;
      // Id 0 is refused because it marks an unused entry in the image.
      if (args.size() < 2 || !tooltext::ParseNumber(args[0], 0xFF, &v) || v == 0) return fail("language needs an id 1..255");
      l.id = static_cast<std::uint16_t>(v);
      if (!tooltext::ParseNumber(args[1], 0xFFFF, &v)) return fail("language needs its built-in pair count");
      l.pairs = static_cast<std::uint16_t>(v);
      for (std::size_t i = 2; i < args.size(); ++i) {
        // A pair can be switched off only if it exists and has a bit, so for 300 pairs the highest
        // index is 255.
        if (!tooltext::ParseNumber(args[i], 0xFFFF, &v) || v >= l.pairs || v >= kBitmapPairs) {
          return fail("switched-off pair " + args[i] + " is not one of the first " +
                      std::to_string(l.pairs < kBitmapPairs ? l.pairs : kBitmapPairs) + " pairs");
        }
        l.off.push_back(static_cast<unsigned>(v));
      }
      for (const SourceLanguage& m : out.languages) {
        if (m.id == l.id) return fail("language given twice");
      }
      if (out.languages.size() == kLanguages) return fail("more than ten languages");
      out.languages.push_back(std::move(l));
    } else {
      return fail("unknown directive \"" + directive + "\"");
    }
  }
  return true;
}

bool Write(const Source& source, std::vector<std::uint8_t>& image, std::string& error) {
  if (source.size < kMinImageSize || source.size > kMaxImageSize) {
    error = "image size outside " + std::to_string(kMinImageSize) + ".." + std::to_string(kMaxImageSize);
    return false;
  }
  const std::size_t area = source.size - kHeaderSize;
  std::vector<std::uint8_t> content[kRegions];
  std::size_t used = 0;
  // Each region begins with its filler even when it holds no pairs, so at least six bytes of the
  // area are used.
  for (int i = 0; i < kRegions; ++i) content[i].push_back(0x40);
  for (const SourcePair& p : source.pairs) {
    std::vector<std::uint8_t>& c = content[RegionOfLength(static_cast<unsigned>(p.shortcut.size()))];
    c.push_back(0x80);
    c.push_back(0x00);
    c.push_back(static_cast<std::uint8_t>(p.shortcut.size()));
    c.push_back(static_cast<std::uint8_t>(p.substitution.size()));
    for (const std::u16string* t : {&p.shortcut, &p.substitution}) {
      for (char16_t u : *t) {
        c.push_back(static_cast<std::uint8_t>(u >> 8));
        c.push_back(static_cast<std::uint8_t>(u & 0xFF));
      }
    }
  }
  for (const auto& c : content) used += c.size();
  if (used > area) {
    error = "the pairs take " + std::to_string(used) + " bytes of a " + std::to_string(area) + "-byte area";
    return false;
  }
  image.assign(source.size, 0);
  // Shared out evenly with the remainder going to the last region. With no pairs in the default
  // size, 20048 - 6 = 20042 bytes give five shares of 3340 and a last one of 3342.
  const std::size_t freeTotal = area - used;
  std::size_t at = source.rotate % area;
  std::uint8_t* a = image.data() + kHeaderSize;
  for (int i = 0; i < kRegions; ++i) {
    SetHeaderWord(image.data(), kRegionStartAt + 2 * i, static_cast<std::uint16_t>(at));
    for (std::uint8_t b : content[i]) {
      a[at] = b;
      at = (at + 1) % area;
    }
    // Each region's share of the free space after its pairs, as a reset lays it out.
    std::size_t free = i < kRegions - 1 ? freeTotal / kRegions : freeTotal - (kRegions - 1) * (freeTotal / kRegions);
    while (free > 0) {
      std::size_t block = free < kMaxFreeBlock ? free : kMaxFreeBlock;
      // Avoids leaving a single byte over: a share of 8192 becomes blocks of 8190 and 2 instead of
      // 8191 and 1.
      if (free - block == 1) --block;
      if (block == 1) {
        a[at] = 0x40;
      } else {
        // A block of 3340 bytes (0x0D0C) is written as 6D 0C. The second byte wraps, as the head
        // may sit on the last byte of the area.
        a[at] = static_cast<std::uint8_t>(0x60 + (block >> 8));
        a[(at + 1) % area] = static_cast<std::uint8_t>(block & 0xFF);
      }
      at = (at + block) % area;
      free -= block;
    }
  }
  SetHeaderWord(image.data(), 0, static_cast<std::uint16_t>(source.size));
  SetHeaderWord(image.data(), kPairCountAt, static_cast<std::uint16_t>(source.pairs.size()));
  SetHeaderWord(image.data(), kFreeBytesAt, static_cast<std::uint16_t>(freeTotal));
  for (std::size_t i = 0; i < source.languages.size(); ++i) {
    const SourceLanguage& l = source.languages[i];
    SetHeaderWord(image.data(), kRecencyAt + 2 * i, l.id);
    const std::size_t e = EntryAt(static_cast<int>(i));
    unsigned enabled = l.pairs;
    for (unsigned k = 0; k < l.pairs && k < kBitmapPairs; ++k) image[e + 6 + k / 8] |= 1u << (k % 8);
    for (unsigned k : l.off) {
      // The count drops only while the bit is still set, so an index listed twice is subtracted
      // once.
      if (image[e + 6 + k / 8] & (1u << (k % 8))) --enabled;
      image[e + 6 + k / 8] &= static_cast<std::uint8_t>(~(1u << (k % 8)));
    }
    SetHeaderWord(image.data(), e, l.id);
    SetHeaderWord(image.data(), e + 2, l.pairs);
    SetHeaderWord(image.data(), e + 4, static_cast<std::uint16_t>(enabled));
  }
  // Comes last because the sum covers the header words, entries and records written above.
  SetHeaderWord(image.data(), kChecksumAt, ComputeChecksum(image.data(), image.size()));
  return true;
}

}  // namespace asdbcheck
