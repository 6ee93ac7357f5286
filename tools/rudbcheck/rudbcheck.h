// Independent inspector for user word database images ("QorRudb.Rdb").
//
// It reads an image the way a second implementation would, without any engine
// code, and lists every way in which the image breaks the format's invariants.
// Tests run it after every engine operation; the command-line program runs it
// on a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rudbcheck {

inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::size_t kMinImageSize = 10240;
inline constexpr int kBucketCount = 10;

enum class RecordKind { UserWord, ReorderWord, FreeByte, FreeBlock, Invalid };

// One record met by the walk from the marker of bucket 0.
struct Record {
  std::size_t offset = 0;  // image offset of its first byte
  std::size_t size = 0;    // bytes, 0 for an invalid record
  RecordKind kind = RecordKind::Invalid;
  int bucket = -1;         // bucket whose contents hold it; -1 for a marker
  bool marker = false;
  std::uint16_t frequency = 0;
  std::uint8_t language = 0;       // reorder words only
  std::vector<std::uint16_t> text; // word records only
};

struct Header {
  std::uint16_t imageSize = 0;
  std::uint16_t checksum = 0;
  std::uint16_t updateCount = 0;
  std::uint16_t userWordCount = 0;
  std::uint16_t reorderWordCount = 0;
  std::uint16_t freeBytes = 0;
  std::uint16_t reorderThreshold = 0;
  std::uint16_t bucketStart[kBucketCount] = {};
};

struct Report {
  Header header;
  std::vector<Record> records;       // in walk order, markers included
  std::vector<std::string> problems; // empty when every invariant holds
  std::uint16_t computedChecksum = 0;
  bool ok() const { return problems.empty(); }
  std::string Describe() const;      // problems, one a line
};

// Walks the image of `size` bytes and checks every invariant. Never reads
// outside [image, image + size).
Report Inspect(const std::uint8_t* image, std::size_t size);

// The bucket that holds words of `length` units.
int BucketOfLength(unsigned length);

// The 16-bit additive checksum as the format defines it, computed from scratch.
// `valid` (when given) tells whether the walk met only well-formed records.
std::uint16_t ComputeChecksum(const std::uint8_t* image, std::size_t size, bool* valid = nullptr);

// Header words are stored in the device's byte order (little-endian).
std::uint16_t ReadHeaderWord(const std::uint8_t* image, std::size_t offset);
void WriteHeaderWord(std::uint8_t* image, std::size_t offset, std::uint16_t value);

}  // namespace rudbcheck
