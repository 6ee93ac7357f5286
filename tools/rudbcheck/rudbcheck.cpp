/*
 * Checks an image made of a little-endian header and a ring of variable-length records whose own
 * 16-bit values are big-endian. Inspect validates the header first, then walks once around the
 * ring from the marker of bucket 0, gathering records and totals to compare with the header.
 * ComputeChecksum makes a separate walk with the same Classify, so both agree on where records
 * begin. Problems are collected as text in the report rather than ending the check at the first
 * one, unless the walk cannot go on.
 */
#include "rudbcheck.h"

#include <sstream>

namespace rudbcheck {
namespace {

// Byte offsets of the 16-bit header words. The ten bucket starts fill bytes 20 to 39, right up to
// the record area.
constexpr std::size_t kImageSizeAt = 0;
constexpr std::size_t kChecksumAt = 2;
constexpr std::size_t kUpdateCountAt = 4;
constexpr std::size_t kUserCountAt = 6;
constexpr std::size_t kReorderCountAt = 8;
constexpr std::size_t kFreeBytesAt = 10;
constexpr std::size_t kThresholdAt = 12;
constexpr std::size_t kBucketStartAt = 20;

// The record area seen as a ring of `length` bytes starting at image offset 40.
struct Ring {
  // Points into the caller's image and owns nothing. Every read wraps, so a record may cross the
  // end of the area: with a length of 10200, Be16(10199) joins byte 10199 and byte 0. The length
  // must not be zero, which both users ensure by checking the image size first.
  const std::uint8_t* area;
  std::size_t length;
  std::uint8_t At(std::size_t offset) const { return area[offset % length]; }
  std::uint16_t Be16(std::size_t offset) const {
    return static_cast<std::uint16_t>((At(offset) << 8) | At(offset + 1));
  }
};

// Kind and size of the record whose first byte is at `offset`; size 0 = invalid.
void Classify(const Ring& ring, std::size_t offset, RecordKind* kind, std::size_t* size) {
  // A user word has a length byte, two frequency bytes and two per unit, so 0x05 means 13 bytes. A
  // reorder word adds a language byte and keeps its length in the low six bits, so 0xC5 means 14.
  // A free block has a 13-bit size: 0x81 0x2C is 300. The head 0x80 0x00 gives a free block of
  // size 0, so callers must test the size and not just the kind.
  const unsigned b = ring.At(offset);
  if (b < 0x80) {
    *kind = RecordKind::UserWord;
    *size = 2 * b + 3;
  } else if (b >= 0xC0) {
    *kind = RecordKind::ReorderWord;
    *size = 2 * (b & 0x3F) + 4;
  } else if (b == 0xA0) {
    *kind = RecordKind::FreeByte;
    *size = 1;
  } else if (b < 0xA0) {
    *kind = RecordKind::FreeBlock;
    *size = ((b & 0x1F) << 8) + ring.At(offset + 1);
  } else {
    *kind = RecordKind::Invalid;
    *size = 0;
  }
}

std::string Hex(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

// Does no size check; the image must hold a full header.
Header ReadHeader(const std::uint8_t* image) {
  Header h;
  h.imageSize = ReadHeaderWord(image, kImageSizeAt);
  h.checksum = ReadHeaderWord(image, kChecksumAt);
  h.updateCount = ReadHeaderWord(image, kUpdateCountAt);
  h.userWordCount = ReadHeaderWord(image, kUserCountAt);
  h.reorderWordCount = ReadHeaderWord(image, kReorderCountAt);
  h.freeBytes = ReadHeaderWord(image, kFreeBytesAt);
  h.reorderThreshold = ReadHeaderWord(image, kThresholdAt);
  // These offsets count from the start of the record area, not of the image.
  for (int i = 0; i < kBucketCount; ++i) h.bucketStart[i] = ReadHeaderWord(image, kBucketStartAt + 2 * i);
  return h;
}

}  // namespace

// Joining single bytes makes the result independent of alignment and host byte order: 0x34 0x12
// reads as 0x1234.
std::uint16_t ReadHeaderWord(const std::uint8_t* image, std::size_t offset) {
  return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void WriteHeaderWord(std::uint8_t* image, std::size_t offset, std::uint16_t value) {
  image[offset] = static_cast<std::uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Lengths 4 to 8 have a bucket each, so 7 gives bucket 4. Longer ones share: 9 and 10 in 6, 11 and
// 12 in 7, 13 to 15 in 8, the rest in 9.
int BucketOfLength(unsigned length) {
  if (length <= 3) return 0;
  if (length <= 8) return static_cast<int>(length) - 3;
  if (length <= 10) return 6;
  if (length <= 12) return 7;
  if (length <= 15) return 8;
  return 9;
}

std::uint16_t ComputeChecksum(const std::uint8_t* image, std::size_t size, bool* valid) {
  if (valid) *valid = false;
  if (size <= kHeaderSize) return 0;
  const Header h = ReadHeader(image);
  // The checksum cannot include itself, and updateCount is left out too, so a change of that
  // counter alone leaves the sum as it was.
  unsigned sum = h.imageSize + h.userWordCount + h.reorderWordCount + h.freeBytes + h.reorderThreshold;
  for (std::uint16_t start : h.bucketStart) sum += start;
  const Ring ring{image + kHeaderSize, size - kHeaderSize};
  // One less than the stored value can never equal it, even when 0 wraps to 65535, so a caller
  // that ignores valid still sees a mismatch.
  if (h.bucketStart[0] >= ring.length) return static_cast<std::uint16_t>(h.checksum - 1);
  std::size_t offset = h.bucketStart[0];
  std::size_t walked = 0;
  while (walked < ring.length) {
    RecordKind kind;
    std::size_t bytes;
    Classify(ring, offset, &kind, &bytes);
    // A size of 0 would keep the walk from ever advancing. The limit of 131 is a user word of 64
    // units: 2 * 64 + 3.
    const bool bad = bytes == 0 || (kind == RecordKind::UserWord && bytes > 131) ||
                     (kind == RecordKind::ReorderWord && bytes > 132) ||
                     (kind == RecordKind::FreeBlock && bytes > ring.length);
    if (bad) return static_cast<std::uint16_t>(h.checksum - 1);
    // Only the two head bytes of a free block count, so leftover data inside it does not affect
    // the sum.
    const std::size_t counted = kind == RecordKind::FreeBlock ? 2 : bytes;
    for (std::size_t i = 0; i < counted; ++i) sum += ring.At(offset + i);
    offset = (offset + bytes) % ring.length;
    walked += bytes;
  }
  if (valid) *valid = true;
  return static_cast<std::uint16_t>(sum);
}

Report Inspect(const std::uint8_t* image, std::size_t size) {
  Report report;
  // A badly damaged image would list every record; the first problems tell enough.
  constexpr std::size_t kMaxProblems = 20;
  // Holds at most 21 entries: twenty problems and one closing note. Later calls add nothing.
  auto problem = [&report](const std::string& text) {
    if (report.problems.size() < kMaxProblems) {
      report.problems.push_back(text);
    } else if (report.problems.size() == kMaxProblems) {
      report.problems.push_back("... further problems not listed");
    }
  };
  // The least that can be examined is a header and one marker byte per bucket. This also keeps the
  // ring length above zero.
  if (size < kHeaderSize + kBucketCount) {
    problem("image of " + std::to_string(size) + " bytes is shorter than a header");
    return report;
  }
  report.header = ReadHeader(image);
  const Header& h = report.header;
  // A mismatch does not end the check; the walk uses the real size.
  if (h.imageSize != size) {
    problem("imageSize " + std::to_string(h.imageSize) + " differs from the image's " + std::to_string(size) +
            " bytes");
  }
  if (size < kMinImageSize || size > 65535) problem("image size " + std::to_string(size) + " outside 10240..65535");

  const Ring ring{image + kHeaderSize, size - kHeaderSize};
  bool startsUsable = true;
  for (int i = 0; i < kBucketCount; ++i) {
    if (h.bucketStart[i] >= ring.length) {
      problem("bucketStart[" + std::to_string(i) + "] = " + std::to_string(h.bucketStart[i]) +
              " lies outside the record area");
      startsUsable = false;
    }
  }
  // The walk starts from these offsets and the distance formula below assumes them to be inside
  // the ring.
  if (!startsUsable) return report;

  std::size_t offset = h.bucketStart[0];
  std::size_t walked = 0;
  int nextMarker = 0;
  int bucket = 0;
  unsigned users = 0, reorders = 0, freeBytes = 0;
  bool tiled = true;
  // Progress is measured in bytes walked because the offset wraps to the start. The second
  // condition leaves once the problem list is full.
  while (walked < ring.length && report.problems.size() <= kMaxProblems) {
    Record record;
    record.offset = kHeaderSize + offset;
    Classify(ring, offset, &record.kind, &record.size);
    // A marker must start here exactly when its turn has come.
    if (nextMarker < kBucketCount && offset == h.bucketStart[nextMarker]) {
      record.marker = true;
      // Words that follow belong to this bucket until the next marker is met in turn.
      bucket = nextMarker++;
      if (ring.At(offset) != 0xA0) {
        problem("marker of bucket " + std::to_string(bucket) + " holds " + Hex(ring.At(offset)) +
                " instead of 0xA0");
      }
    } else {
      // A start that is met before or after its turn is reported but does not change the current
      // bucket.
      for (int j = 0; j < kBucketCount; ++j) {
        if (offset == h.bucketStart[j]) {
          problem("marker of bucket " + std::to_string(j) + " met out of bucket order at area offset " +
                  std::to_string(offset));
        }
      }
    }
    record.bucket = record.marker ? -1 : bucket;
    auto where = [offset] { return " at area offset " + std::to_string(offset); };
    if (record.size == 0) {
      problem("invalid record head " + Hex(ring.At(offset)) + where());
      tiled = false;
      break;
    }
    // The last record must end exactly where the walk began. With 10195 of 10200 bytes walked, a
    // record of 13 would run into the first marker.
    if (walked + record.size > ring.length) {
      problem("record of " + std::to_string(record.size) + " bytes" + where() + " runs past the end of the walk");
      tiled = false;
      break;
    }
    for (int j = 0; j < kBucketCount; ++j) {
      // Forward distance from the record to the marker around the ring. In a ring of 10200, a
      // start of 3 seen from offset 10195 is 8 bytes ahead, so a record of 13 bytes would cover
      // it. Zero means the record begins at the marker, which was handled above.
      const std::size_t d = (h.bucketStart[j] + ring.length - offset) % ring.length;
      if (d > 0 && d < record.size) {
        problem("marker of bucket " + std::to_string(j) + " lies inside the record" + where());
      }
    }
    switch (record.kind) {
      case RecordKind::UserWord:
      case RecordKind::ReorderWord: {
        const bool user = record.kind == RecordKind::UserWord;
        const unsigned n = user ? ring.At(offset) : (ring.At(offset) & 0x3F);
        // The head can encode lengths outside these ranges. Such a word is reported, yet still
        // stored and counted, since its size is known and the walk can go on.
        if (user ? (n < 2 || n > 64) : (n < 1 || n > 63)) {
          problem(std::string(user ? "user" : "reorder") + " word of length " + std::to_string(n) + where());
        }
        record.frequency = ring.Be16(offset + 1);
        // The extra byte of a reorder word is its language, which sits between frequency and text.
        const std::size_t textAt = offset + (user ? 3 : 4);
        if (!user) record.language = ring.At(offset + 3);
        for (unsigned i = 0; i < n; ++i) record.text.push_back(ring.Be16(textAt + 2 * i));
        if (BucketOfLength(n) != bucket) {
          problem("word of length " + std::to_string(n) + where() + " lies in bucket " + std::to_string(bucket) +
                  " instead of " + std::to_string(BucketOfLength(n)));
        }
        (user ? users : reorders) += 1;
        break;
      }
      case RecordKind::FreeBlock:
        // The head alone takes two bytes, so a block of size 1 cannot hold it. Size 0 was stopped
        // above.
        if (record.size < 2) problem("free block of size " + std::to_string(record.size) + where());
        freeBytes += static_cast<unsigned>(record.size);
        break;
      case RecordKind::FreeByte:
        // A marker has the same byte value as a free byte but is not available space.
        if (!record.marker) freeBytes += 1;
        break;
      case RecordKind::Invalid:
        break;
    }
    walked += record.size;
    offset = (offset + record.size) % ring.length;
    report.records.push_back(std::move(record));
  }
  // After a broken walk the totals are partial, and comparing them would only add misleading
  // messages. If the loop stopped at the problem limit, tiled is still true, but the full list
  // drops these messages.
  if (tiled) {
    if (nextMarker != kBucketCount) {
      problem("the walk met " + std::to_string(nextMarker) + " of the ten bucket markers in order");
    }
    if (users != h.userWordCount) {
      problem("userWordCount " + std::to_string(h.userWordCount) + " but " + std::to_string(users) +
              " user-word records");
    }
    if (reorders != h.reorderWordCount) {
      problem("reorderWordCount " + std::to_string(h.reorderWordCount) + " but " + std::to_string(reorders) +
              " reorder-word records");
    }
    if (freeBytes != h.freeBytes) {
      problem("freeBytes " + std::to_string(h.freeBytes) + " but the free records hold " +
              std::to_string(freeBytes));
    }
  }
  bool walkValid = false;
  report.computedChecksum = ComputeChecksum(image, size, &walkValid);
  // Without a valid walk the returned value is no real sum, so it is not compared.
  if (walkValid && report.computedChecksum != h.checksum) {
    problem("checksum " + std::to_string(h.checksum) + " but the image sums to " +
            std::to_string(report.computedChecksum));
  }
  return report;
}

// One problem per line; an empty string when there are none.
std::string Report::Describe() const {
  std::ostringstream out;
  for (const std::string& p : problems) out << p << '\n';
  return out.str();
}

}  // namespace rudbcheck
