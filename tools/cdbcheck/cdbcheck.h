// Independent inspector and writer for context ring images ("QorCdb.Cdb").
//
// It reads an image the way a second implementation would, without any engine
// code, and lists every way in which it breaks the shape the engine keeps. It
// also prints an image as a readable source and writes an image from one, so
// tests and people can see and make rings.
//
// Source form, one item a line ('#' starts a comment):
//   size 3200            bytes of the image (even, 14..65534; default 3200)
//   sizeWord 3000        the size word when it is to differ from size (a damaged image)
//   changeCount 8        default 0
//   writePos 12          ring index of the next unit; default 0
//   reserved 000000000000  the six reserved header bytes in hex; default 0
//   word 0 "hello"       units from ring index 0 on (wrapping at the end of the
//                        ring); every unit no word sets is a blank. Texts are
//                        UTF-8 with the escapes \" \\ and \uXXXX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cdbcheck {

inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kMinImageSize = 1600;
inline constexpr std::size_t kMaxWordLength = 64;
inline constexpr std::uint16_t kBlank = 0x20;

struct Header {
  std::uint16_t imageSize = 0;
  std::uint16_t changeCount = 0;
  std::uint16_t writePos = 0;
};

// A run of units that are not blanks, at its first ring index. A run that
// crosses the end of the ring is two runs here (one ends at R - 1, one starts at 0).
struct Run {
  std::size_t index = 0;
  std::vector<std::uint16_t> text;
};

struct Report {
  Header header;
  std::size_t ringLength = 0;          // R, from the image's bytes
  std::vector<Run> runs;               // in ring order
  std::vector<std::string> problems;   // empty when every invariant holds
  bool ok() const { return problems.empty(); }
  std::string Describe() const;        // problems, one a line
};

// Checks the image of `size` bytes; never reads outside [image, image + size).
Report Inspect(const std::uint8_t* image, std::size_t size);

// The ring's text from the write position on (oldest first): words joined by
// one blank, each break of context (two or more blanks) shown as " | ".
std::string ReadingText(const std::uint8_t* image, std::size_t size);

// A sound image's bytes as a source that Build turns back into the same bytes.
std::string Dump(const std::uint8_t* image, std::size_t size);

// An image from a source; false with the line and reason in *error.
bool Build(std::string_view source, std::vector<std::uint8_t>* image, std::string* error);

std::uint16_t ReadWord(const std::uint8_t* image, std::size_t offset);  // little-endian
void WriteWord(std::uint8_t* image, std::size_t offset, std::uint16_t value);

}  // namespace cdbcheck
