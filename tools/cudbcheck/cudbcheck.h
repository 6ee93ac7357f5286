// Independent inspector and writer for Chinese user phrase database blocks.
//
// Inspect reads a block the way a second implementation would, without any engine
// code, and lists every way in which it breaks the format's invariants; tests run it
// after every engine operation. Build lays out a block from a readable source, and
// Dump prints a sound block as a source that Build turns into the same header,
// records and free runs.
//
// Source form, one directive a line ('#' starts a comment line):
//   size 8192                 block bytes (8192..65535, its two bytes different)
//   swapped                   the header in the other byte order
//   tag 17 | changeCounter 5 | updateCounter 0 | threshold 64
//   rotate N                  area offset at which bucket 0 begins (the records wrap)
//   record B learned|composed|added FREQ CODE...   a record of bucket B (0-43), in order
//   free B N                  a free run of N bytes at this point of bucket B
//   freeat B                  the space no line uses goes to bucket B (default: every
//                             bucket an equal share after its lines)
//   sum N                     the stored sum (a damaged block; default the right one)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cudbcheck {

inline constexpr std::size_t kHeaderSize = 192;
inline constexpr std::size_t kMinImageSize = 8192;
inline constexpr std::size_t kMaxImageSize = 65535;
inline constexpr int kBuckets = 44;
inline constexpr int kPhoneticBuckets = 37;
inline constexpr std::uint16_t kMaxFrequency = 64000;

enum class Kind { Free, Learned, Composed, Added };

struct Record {
  std::size_t offset = 0;  // area offset of its first byte
  std::size_t size = 0;
  Kind kind = Kind::Free;
  int bucket = -1;
  std::uint16_t frequency = 0;
  std::vector<std::uint16_t> codes;
  // The engine's kind number: 1/2 learned, 3/4 composed, 5/6 added (even in
  // the stroke-index buckets 37-43), 0 free.
  int KindNumber() const;
};

struct Header {
  bool swapped = false;  // written in the other byte order
  std::uint16_t size = 0, sum = 0, updateCounter = 0, freeBytes = 0, threshold = 0, tag = 0;
  std::uint32_t changeCounter = 0;
  std::uint16_t bucketStart[kBuckets] = {};
  std::uint16_t bucketCount[kBuckets] = {};
};

struct Report {
  Header header;
  std::vector<Record> records;        // walk order from bucket 0's start, free runs included
  std::vector<std::string> problems;  // empty when every invariant holds
  std::uint16_t computedSum = 0;
  bool ok() const { return problems.empty(); }
  std::string Describe() const;  // problems, one a line
  // The records (not free runs) of bucket b in order.
  std::vector<const Record*> Bucket(int b) const;
};

// Checks the block of `size` bytes; never reads outside [image, image + size).
Report Inspect(const std::uint8_t* image, std::size_t size);

// A sound block as a source (see above).
std::string Dump(const Report& report);

// A block from a source; false with the line and reason in *error.
bool Build(const std::string& source, std::vector<std::uint8_t>* image, std::string* error);

}  // namespace cudbcheck
