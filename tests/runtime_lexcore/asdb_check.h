// Checks auto-substitution store images without Lexcore's own store code, so a
// fault there cannot hide itself: walks an image and lists every invariant of
// its layout that it breaks. Never reads outside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lxt {

struct AsdbPairRecord {
  std::size_t offset = 0;  // image offset of its first byte
  int region = -1;
  std::u16string shortcut, substitution;
};

struct AsdbLanguage {
  std::uint16_t id = 0, pairs = 0, enabled = 0;
  std::vector<std::uint8_t> bits;  // 32 bytes
};

struct AsdbReport {
  std::uint16_t size = 0, checksum = 0, pairCount = 0, freeBytes = 0;
  std::uint16_t regionStart[6] = {};
  std::uint16_t list[10] = {};
  AsdbLanguage languages[10];
  std::vector<AsdbPairRecord> pairs;
  std::vector<std::string> problems;
  std::uint16_t computedChecksum = 0;
  bool ok() const { return problems.empty(); }
  std::string Describe() const;
};

AsdbReport CheckAsdb(const std::uint8_t* image, std::size_t size);

// The image's checksum recomputed from its bytes alone; `valid` tells whether
// the walk met only well-formed records.
std::uint16_t AsdbComputeChecksum(const std::uint8_t* image, std::size_t size, bool* valid = nullptr);

}  // namespace lxt
