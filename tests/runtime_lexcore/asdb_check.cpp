/*
 * Rebuilds a report from the raw bytes of a store image: a 432-byte header, then an area that is
 * walked as a ring of records. CheckAsdb copies the header into the report, compares the language
 * list with the language entries, then steps round the ring from region 0's start, with Classify
 * giving the length of each step. A region start or record size that makes walking pointless ends
 * the check early, while other problems are collected. AsdbComputeChecksum makes its own walk by
 * the same record rules and can be called alone. Header words are little-endian, characters in
 * records big-endian.
 */
#include "asdb_check.h"

#include <bit>
#include <sstream>

namespace lxt {
namespace {

// Ten language entries of 38 bytes from offset 52 end at 52 + 380 = 432, where the area begins.
constexpr std::size_t kHeader = 432;
constexpr int kRegions = 6;

std::uint16_t Word(const std::uint8_t* image, std::size_t at) {
  return static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
}

// Offsets wrap at the end of the area, so a record may begin near the end and go on at offset 0.
// length must not be zero, because At divides by it; both walks test the image size first.
struct Area {
  const std::uint8_t* bytes;
  std::size_t length;
  std::uint8_t At(std::size_t offset) const { return bytes[offset % length]; }
  char16_t Char(std::size_t offset) const { return static_cast<char16_t>((At(offset) << 8) | At(offset + 1)); }
};

enum class Kind { Pair, Free, Filler, Damaged };

// Kind and size from the top three bits of the first byte.
void Classify(const Area& a, std::size_t at, Kind* kind, std::size_t* size) {
  const unsigned b = a.At(at);
  switch (b & 0xE0) {
    case 0x80:
      *kind = Kind::Pair;
      *size = 2 * (a.At(at + 2) + a.At(at + 3)) + 4u;
      break;
    // The size has 13 bits: bytes 6D 0C give 0x0D0C, a block of 3340 bytes with its two head bytes
    // included.
    case 0x60:
      *kind = Kind::Free;
      *size = ((b & 0x1F) << 8) | a.At(at + 1);
      break;
    case 0x40:
      *kind = Kind::Filler;
      *size = 1;
      break;
    // One byte is taken as the size so that a walk can go on behind the damage.
    default:
      *kind = Kind::Damaged;
      *size = 1;
  }
}

// Shortcuts of 1 or 2 characters share region 0, lengths 3 to 6 map to regions 1 to 4, and 7 or
// more go to region 5.
int RegionOfLength(unsigned n) { return n <= 2 ? 0 : n <= 6 ? static_cast<int>(n) - 2 : 5; }

// Leaves out the checksum word at offset 2, which cannot cover itself, and bytes 8 to 19. Bitmaps
// are added byte by byte, the other fields as words.
unsigned HeaderSum(const std::uint8_t* image) {
  unsigned sum = Word(image, 0) + Word(image, 4) + Word(image, 6);
  for (int i = 0; i < kRegions; ++i) sum += Word(image, 20 + 2 * i);
  for (int i = 0; i < 10; ++i) {
    sum += Word(image, 32 + 2 * i);
    const std::size_t e = 52 + 38 * i;
    sum += Word(image, e) + Word(image, e + 2) + Word(image, e + 4);
    for (int b = 0; b < 32; ++b) sum += image[e + 6 + b];
  }
  return sum;
}

}  // namespace

std::uint16_t AsdbComputeChecksum(const std::uint8_t* image, std::size_t size, bool* valid) {
  if (valid) *valid = false;
  if (size <= kHeader) return 0;
  unsigned sum = HeaderSum(image);
  const Area a{image + kHeader, size - kHeader};
  std::size_t at = Word(image, 20), walked = 0;
  if (at >= a.length) return 0;
  bool good = true;
  while (walked < a.length) {
    Kind kind;
    std::size_t n;
    Classify(a, at, &kind, &n);
    // A size of zero would hold the walk at the same offset for ever.
    if (n == 0 || n > a.length) return 0;
    if (kind == Kind::Pair) {
      for (std::size_t i = 0; i < n; ++i) sum += a.At(at + i);
    } else if (kind == Kind::Free) {
      // Just the head bytes count, so stale data inside a free block does not change the sum.
      sum += a.At(at) + a.At(at + 1);
    } else if (kind == Kind::Filler) {
      sum += a.At(at);
    } else {
      good = false;
    }
    at = (at + n) % a.length;
    walked += n;
  }
  // A last record that overshoots leaves walked above the length, so the sum is returned but not
  // called valid.
  if (valid) *valid = good && walked == a.length;
  return static_cast<std::uint16_t>(sum);
}

AsdbReport CheckAsdb(const std::uint8_t* image, std::size_t size) {
  AsdbReport r;
  auto problem = [&r](const std::string& text) {
    if (r.problems.size() < 20) r.problems.push_back(text);
  };
  if (size < kHeader + 2 * kRegions) {
    problem("image shorter than a header");
    return r;
  }
  r.size = Word(image, 0);
  r.checksum = Word(image, 2);
  r.pairCount = Word(image, 4);
  r.freeBytes = Word(image, 6);
  if (r.size != size) problem("size word " + std::to_string(r.size) + " for " + std::to_string(size) + " bytes");
  const Area a{image + kHeader, size - kHeader};
  for (int i = 0; i < kRegions; ++i) {
    r.regionStart[i] = Word(image, 20 + 2 * i);
    if (r.regionStart[i] >= a.length) {
      problem("region " + std::to_string(i) + " starts outside the area");
      return r;
    }
  }
  for (int i = 0; i < 10; ++i) {
    r.list[i] = Word(image, 32 + 2 * i);
    const std::size_t e = 52 + 38 * i;
    AsdbLanguage& l = r.languages[i];
    l.id = Word(image, e);
    l.pairs = Word(image, e + 2);
    l.enabled = Word(image, e + 4);
    l.bits.assign(image + e + 6, image + e + 38);
    // Bits count from the lowest of byte 0, and those past the pair count are ignored: 3 pairs
    // with a first byte of 0x06 give 2, pair 0 being off.
    unsigned set = 0;
    for (unsigned k = 0; k < l.pairs && k < 256; ++k) set += (l.bits[k / 8] >> (k % 8)) & 1;
    if (l.id != 0 && set != l.enabled)
      problem("language " + std::to_string(l.id) + " counts " + std::to_string(l.enabled) + " enabled of " +
              std::to_string(set) + " set bits");
  }
  // Every language in the list owns one entry, and every entry's language is listed.
  for (int i = 0; i < 10; ++i) {
    if (r.list[i] == 0) continue;
    int owners = 0;
    for (int j = 0; j < 10; ++j) owners += r.languages[j].id == r.list[i] ? 1 : 0;
    if (owners != 1) problem("listed language " + std::to_string(r.list[i]) + " owns " + std::to_string(owners));
    for (int j = i + 1; j < 10; ++j)
      if (r.list[j] == r.list[i]) problem("language listed twice");
  }
  for (int j = 0; j < 10; ++j) {
    if (r.languages[j].id == 0) continue;
    bool listed = false;
    for (int i = 0; i < 10; ++i) listed = listed || r.list[i] == r.languages[j].id;
    if (!listed) problem("entry of language " + std::to_string(r.languages[j].id) + " is not listed");
  }

  std::size_t at = r.regionStart[0], walked = 0, pairBytes = 0, freeBytes = 0;
  int nextRegion = 0, region = 0;
  while (walked < a.length) {
    Kind kind;
    std::size_t n;
    Classify(a, at, &kind, &n);
    const std::string where = " at area offset " + std::to_string(at);
    // A region start is a marker only when it is met in order. One met out of turn, or equal to
    // another, fails the test for starts inside a record below.
    const bool marker = nextRegion < kRegions && at == r.regionStart[nextRegion];
    if (marker) {
      region = nextRegion++;
      if (kind != Kind::Filler) problem("region " + std::to_string(region) + " does not begin with a filler");
    }
    if (n == 0 || walked + n > a.length) {
      problem("record of " + std::to_string(n) + " bytes" + where + " does not tile the area");
      return r;
    }
    for (int i = 0; i < kRegions; ++i) {
      // Distance forward round the ring from this record to the region start. With a length of
      // 20048, a 14-byte record at 20040 and a start at 2 give d = 10, which lies inside the
      // record.
      const std::size_t d = (r.regionStart[i] + a.length - at) % a.length;
      if (d < n && !(d == 0 && marker && i == region)) problem("region start inside a record" + where);
    }
    switch (kind) {
      case Kind::Pair: {
        AsdbPairRecord p;
        p.offset = kHeader + at;
        p.region = region;
        const unsigned n1 = a.At(at + 2), n2 = a.At(at + 3);
        if (a.At(at) != 0x80 || a.At(at + 1) != 0) problem("pair head not 80 00" + where);
        if (n1 < 1 || n1 > 64 || n2 < 1 || n2 > 64) problem("pair lengths" + where);
        for (unsigned i = 0; i < n1; ++i) p.shortcut += a.Char(at + 4 + 2 * i);
        for (unsigned i = 0; i < n2; ++i) p.substitution += a.Char(at + 4 + 2 * (n1 + i));
        if (RegionOfLength(n1) != region) problem("pair in region " + std::to_string(region) + where);
        pairBytes += n;
        r.pairs.push_back(p);
        break;
      }
      case Kind::Free:
        if (n < 2) problem("free block of " + std::to_string(n) + where);
        freeBytes += n;
        break;
      case Kind::Filler:
        if (!marker) freeBytes += 1;
        break;
      case Kind::Damaged:
        problem("damaged byte" + where);
        break;
    }
    walked += n;
    at = (at + n) % a.length;
  }
  if (nextRegion != kRegions) problem("met " + std::to_string(nextRegion) + " region fillers in order");
  if (r.pairs.size() != r.pairCount) problem("pair count " + std::to_string(r.pairCount));
  // Pairs, free bytes and the six region fillers must fill the area exactly; stray fillers count
  // as free.
  if (freeBytes != r.freeBytes || r.freeBytes + pairBytes + kRegions != a.length)
    problem("free bytes " + std::to_string(r.freeBytes) + " but " + std::to_string(freeBytes) + " free");
  bool valid = false;
  r.computedChecksum = AsdbComputeChecksum(image, size, &valid);
  // A walk that was not valid has already reported its own problem.
  if (valid && r.computedChecksum != r.checksum) problem("checksum differs from the image's sum");
  return r;
}

std::string AsdbReport::Describe() const {
  std::ostringstream out;
  for (const auto& p : problems) out << p << '\n';
  return out.str();
}

}  // namespace lxt
