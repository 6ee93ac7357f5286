// Independent inspector and writer for auto-substitution store images
// ("QorAsDb.Adb"), shared by both engine releases.
//
// Inspect reads an image the way a second implementation would, without any
// engine code, and lists every way in which it breaks the format's invariants;
// tests run it after every engine operation. Write lays out an image from a
// readable description (see ParseSource), so fixtures need no opaque files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace asdbcheck {

inline constexpr std::size_t kHeaderSize = 432;
inline constexpr std::size_t kMinImageSize = 10240;
inline constexpr std::size_t kMaxImageSize = 49584;
inline constexpr int kRegions = 6;
inline constexpr int kLanguages = 10;
inline constexpr unsigned kBitmapPairs = 256;

enum class RecordKind { Pair, FreeBlock, Filler, Invalid };

// One record met by the walk from region 0's filler.
struct Record {
  std::size_t offset = 0;  // image offset of its first byte
  std::size_t size = 0;
  RecordKind kind = RecordKind::Invalid;
  int region = -1;         // the region whose contents hold it
  bool regionStart = false;
  std::u16string shortcut, substitution;  // pairs only
};

struct Language {
  std::uint16_t id = 0, pairs = 0, enabled = 0;
  std::vector<std::uint8_t> bits;  // 32 bytes
  // Whether built-in pair i is on by the bitmap (pairs past the bitmap are on).
  bool On(unsigned i) const { return i >= kBitmapPairs || ((bits[i / 8] >> (i % 8)) & 1) != 0; }
};

struct Report {
  std::uint16_t size = 0, checksum = 0, pairCount = 0, freeBytes = 0;
  std::uint16_t regionStart[kRegions] = {};
  std::uint16_t recency[kLanguages] = {};
  Language languages[kLanguages];
  std::vector<Record> records;       // in walk order, fillers included
  std::vector<Record> pairs;         // the pair records alone
  std::vector<std::string> problems; // empty when every invariant holds
  std::uint16_t computedChecksum = 0;
  bool ok() const { return problems.empty(); }
  std::string Describe() const;      // problems, one a line
};

// Walks the image of `size` bytes and checks every invariant. Never reads
// outside [image, image + size).
Report Inspect(const std::uint8_t* image, std::size_t size);

// The region that holds shortcuts of `length` units.
int RegionOfLength(unsigned length);

// The 16-bit additive checksum as the format defines it, computed from scratch;
// `valid` tells whether the walk met only well-formed records.
std::uint16_t ComputeChecksum(const std::uint8_t* image, std::size_t size, bool* valid = nullptr);

// Header words are stored in the device's byte order (little-endian).
std::uint16_t HeaderWord(const std::uint8_t* image, std::size_t offset);
void SetHeaderWord(std::uint8_t* image, std::size_t offset, std::uint16_t value);

// --- Writing -----------------------------------------------------------------
struct SourcePair {
  std::u16string shortcut, substitution;
};
struct SourceLanguage {
  std::uint16_t id = 0;
  std::uint16_t pairs = 0;
  std::vector<unsigned> off;  // built-in pairs switched off
};
struct Source {
  std::size_t size = 20480;
  std::size_t rotate = 0;  // area offset of region 0's filler
  std::vector<SourcePair> pairs;
  std::vector<SourceLanguage> languages;  // most recently used first
};

// Text, one directive a line ('#' starts a comment line, blank lines are skipped):
//   size N                      image bytes (10240..49584; default 20480)
//   rotate N                    region 0 starts at area offset N (the records wrap)
//   pair SHORTCUT<TAB>TEXT      a user pair (UTF-8)
//   language ID PAIRS [OFF...]  a language entry: its built-in pair count and the
//                               indexes of the pairs switched off; in recency order
// False with a message naming the line on bad input.
bool ParseSource(const std::string& text, Source& out, std::string& error);

// A sound image holding the source's pairs (each region's free space after its
// pairs) and language entries. False with a message when they do not fit.
bool Write(const Source& source, std::vector<std::uint8_t>& image, std::string& error);

}  // namespace asdbcheck
