/*
 * Checks, prints and builds ring images: a 12-byte header of three little-endian 16-bit words and
 * six reserved bytes, then a ring of 16-bit text units. Inspect gathers the header, the runs of
 * non-blank units and a list of problems; Dump prints that result as source lines, and Build
 * parses such lines back into bytes. The ring length comes from the byte count the caller gives,
 * not from the size word in the header, so a damaged size word cannot move a read past the image.
 * No state is kept between calls.
 */
#include "cdbcheck.h"

#include <cstdlib>
#include <sstream>

#include "store_tool.h"
#include "utf8_text.h"

namespace cdbcheck {
namespace {

// Byte offsets of the header words; the size word lies at offset 0 and has no constant. The
// reserved bytes end at 6 + 6 = 12, which is kHeaderSize, where the ring begins.
constexpr std::size_t kChangeCountAt = 2;
constexpr std::size_t kWritePosAt = 4;
constexpr std::size_t kReservedAt = 6;
constexpr std::size_t kReservedSize = 6;
// The largest even value that fits the 16-bit size word.
constexpr std::size_t kMaxImageSize = 65534;

// Takes a ring index, not a byte offset: unit 3 lies at byte 12 + 2 * 3 = 18. Nothing is wrapped
// or checked here, so callers must pass an index below the ring length.
std::uint16_t UnitAt(const std::uint8_t* image, std::size_t i) { return ReadWord(image, kHeaderSize + 2 * i); }

std::string Quote(const std::vector<std::uint16_t>& text) {
  std::string out = "\"";
  static const char digits[] = "0123456789ABCDEF";
  for (std::uint16_t u : text) {
    if (u == '"' || u == '\\') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF)) {
      out += "\\u";
      // Takes the hex digits from the top down: 0x000A gives 0, 0, 0, A.
      for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 15];
    } else {
      out += tooltext::UnitsToUtf8(&u, 1);
    }
  }
  return out + "\"";
}

// A quoted text with its escapes; false when it is not one.
bool Unquote(std::string_view in, std::vector<std::uint16_t>* out) {
  out->clear();
  if (in.size() < 2 || in.front() != '"' || in.back() != '"') return false;
  in = in.substr(1, in.size() - 2);
  std::string plain;
  // Appends the gathered bytes as units. It has to run before an escaped unit is pushed, or that
  // unit would land ahead of the text before it.
  auto flush = [&]() {
    std::u16string units;
    if (!tooltext::Utf8ToUnits(plain, units)) return false;
    out->insert(out->end(), units.begin(), units.end());
    plain.clear();
    return true;
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A bare quote inside means that the text closed before the end of the line.
    if (in[i] == '"') return false;
    if (in[i] != '\\') {
      plain += in[i];
      continue;
    }
    // Steps to the character after the backslash. A backslash at the very end fails, which also
    // catches a closing quote that was itself escaped.
    if (++i == in.size()) return false;
    if (in[i] == '"' || in[i] == '\\') {
      plain += in[i];
    } else if (in[i] == 'u') {
      // With i at the u, four more characters must follow, so i + 5 may equal the size but not
      // exceed it.
      if (i + 5 > in.size()) return false;
      const std::string hex(in.substr(i + 1, 4));
      char* end = nullptr;
      const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
      if (end != hex.c_str() + 4) return false;
      if (!flush()) return false;
      // Stored as it is, without a check for pairs, so a lone surrogate survives Quote and
      // Unquote.
      out->push_back(static_cast<std::uint16_t>(value));
      i += 4;
    } else {
      return false;
    }
  }
  // Text after the last escape is still waiting here, and bad UTF-8 in it fails the whole text.
  return flush();
}


}  // namespace

// Low byte first: the bytes 80 0C give 0x0C80, which is 3200. Both offset and offset + 1 must lie
// in the image; the caller has to see to that.
std::uint16_t ReadWord(const std::uint8_t* image, std::size_t offset) {
  return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void WriteWord(std::uint8_t* image, std::size_t offset, std::uint16_t value) {
  image[offset] = static_cast<std::uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Collects problems instead of stopping at the first. It returns early in two cases: the image is
// too short to hold a ring, or writePos cannot be used as an index.
Report Inspect(const std::uint8_t* image, std::size_t size) {
  Report report;
  auto problem = [&report](const std::string& text) { report.problems.push_back(text); };
  // Passing this test guarantees r >= 1, which the modulo by r further down needs.
  if (size < kHeaderSize + 2) {
    problem("image of " + std::to_string(size) + " bytes is shorter than a header and one unit");
    return report;
  }
  const Header h{ReadWord(image, 0), ReadWord(image, kChangeCountAt), ReadWord(image, kWritePosAt)};
  report.header = h;
  // 3200 bytes give (3200 - 12) / 2 = 1594 units. The division drops an odd last byte.
  const std::size_t r = (size - kHeaderSize) / 2;
  report.ringLength = r;
  if (h.imageSize != size) {
    problem("imageSize " + std::to_string(h.imageSize) + " differs from the image's " + std::to_string(size) +
            " bytes");
  }
  if (size < kMinImageSize || size > kMaxImageSize || size % 2 != 0) {
    problem("image size " + std::to_string(size) + " is not an even number in 1600..65534");
  }
  if (h.changeCount % 2 != 0) problem("changeCount " + std::to_string(h.changeCount) + " is odd");

  // The loop has no step of its own: a blank moves i by one, and a run moves it to the next blank
  // or to r.
  for (std::size_t i = 0; i < r;) {
    if (UnitAt(image, i) == kBlank) {
      ++i;
      continue;
    }
    Run run{i, {}};
    for (; i < r && UnitAt(image, i) != kBlank; ++i) run.text.push_back(UnitAt(image, i));
    report.runs.push_back(std::move(run));
  }
  // Words, with a run across the end of the ring counted as one.
  std::vector<std::pair<std::size_t, std::size_t>> words;  // first index, length
  for (const Run& run : report.runs) words.push_back({run.index, run.text.size()});
  // The first and last runs are one word when they touch both ends of the ring. With r = 1594, a
  // run of 3 at 1591 and a run of 2 at 0 become a word of 5 at 1591. Two runs are required, or a
  // single run that fills the ring would be joined to itself.
  if (words.size() >= 2 && words.front().first == 0 && words.back().first + words.back().second == r) {
    words.back().second += words.front().second;
    words.erase(words.begin());
  }
  for (const auto& [index, length] : words) {
    if (length > kMaxWordLength) {
      problem("word of " + std::to_string(length) + " units at ring index " + std::to_string(index) +
              " is longer than 64");
    }
  }

  // The checks below read the ring at writePos, so a position outside it ends the inspection.
  if (h.writePos >= r) {
    problem("writePos " + std::to_string(h.writePos) + " lies outside the ring of " + std::to_string(r) + " units");
    return report;
  }
  // Adding r before subtracting 1 lets writePos 0 wrap to r - 1, the last unit, instead of
  // underflowing.
  if (UnitAt(image, (h.writePos + r - 1) % r) != kBlank) {
    problem("the unit before writePos " + std::to_string(h.writePos) + " is not a blank");
  }
  if (UnitAt(image, h.writePos) != kBlank) {
    problem("the unit at writePos " + std::to_string(h.writePos) + " is the rest of a word cut by the last write");
  }
  return report;
}

std::string ReadingText(const std::uint8_t* image, std::size_t size) {
  if (size < kHeaderSize + 2) return {};
  const std::size_t r = (size - kHeaderSize) / 2;
  // The modulo lets a damaged position still give text without reading outside the ring.
  const std::size_t start = ReadWord(image, kWritePosAt) % r;
  std::vector<std::uint16_t> text;
  std::size_t blanks = 0;
  for (std::size_t k = 0; k < r; ++k) {
    const std::uint16_t u = UnitAt(image, (start + k) % r);
    if (u == kBlank) {
      ++blanks;
      continue;
    }
    // Separators are added only when the next text unit arrives, so blanks at either end vanish.
    // One blank between a and b prints as a b, two or more as a | b.
    if (!text.empty() && blanks == 1) text.push_back(kBlank);
    if (!text.empty() && blanks >= 2) text.insert(text.end(), {kBlank, '|', kBlank});
    blanks = 0;
    text.push_back(u);
  }
  return tooltext::UnitsToUtf8(text.data(), text.size());
}

// Puts header items before the words because Build refuses them in the other order. sizeWord and
// reserved appear only when they differ from what Build assumes without them.
std::string Dump(const std::uint8_t* image, std::size_t size) {
  std::ostringstream out;
  const Report report = Inspect(image, size);
  if (size < kHeaderSize + 2) return out.str();
  out << "size " << size << '\n';
  if (report.header.imageSize != size) out << "sizeWord " << report.header.imageSize << '\n';
  out << "changeCount " << report.header.changeCount << '\n';
  out << "writePos " << report.header.writePos << '\n';
  bool reserved = false;
  for (std::size_t i = 0; i < kReservedSize; ++i) reserved = reserved || image[kReservedAt + i] != 0;
  if (reserved) {
    static const char digits[] = "0123456789ABCDEF";
    out << "reserved ";
    for (std::size_t i = 0; i < kReservedSize; ++i) {
      out << digits[image[kReservedAt + i] >> 4] << digits[image[kReservedAt + i] & 15];
    }
    out << '\n';
  }
  out << "# text: " << ReadingText(image, size) << '\n';
  // A word across the end of the ring comes out as its two runs, each at the index where its units
  // lie.
  for (const Run& run : report.runs) out << "word " << run.index << ' ' << Quote(run.text) << '\n';
  return out.str();
}

// Parses the whole source before it touches *image, so a bad line leaves the image as it was. A
// word index outside the ring is found only later, when *image has already been filled.
bool Build(std::string_view source, std::vector<std::uint8_t>* image, std::string* error) {
  unsigned long size = 3200, changeCount = 0, writePos = 0;
  // -1 means that no sizeWord line was given; the header then takes the real size.
  long sizeWord = -1;
  std::uint8_t reserved[kReservedSize] = {};
  std::vector<std::pair<unsigned long, std::vector<std::uint16_t>>> words;
  bool sawWord = false;
  std::size_t lineNumber = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (!source.empty()) {
    ++lineNumber;
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    // The last line may lack a newline; the rest is then empty and the loop ends.
    source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (key == "word") {
      const std::size_t gap = rest.find(' ');
      unsigned long index;
      if (gap == std::string_view::npos || !tooltext::ParseNumber(std::string(rest.substr(0, gap)), 65535, &index)) {
        return fail("word needs a ring index and a quoted text");
      }
      std::vector<std::uint16_t> text;
      if (!Unquote(rest.substr(gap + 1), &text)) return fail("not a quoted text: " + std::string(rest.substr(gap + 1)));
      words.push_back({index, std::move(text)});
      sawWord = true;
    } else if (sawWord && (key == "size" || key == "sizeWord" || key == "changeCount" || key == "writePos" || key == "reserved")) {
      return fail("header items come before the words");
    } else if (key == "size") {
      // Accepts sizes from 14 on, below the 1600 that Inspect asks for, so a source can describe
      // an image that Inspect complains about.
      if (!tooltext::ParseNumber(std::string(rest), kMaxImageSize, &size) || size < kHeaderSize + 2 || size % 2 != 0) {
        return fail("size must be an even number in 14..65534");
      }
    } else if (key == "sizeWord") {
      unsigned long value;
      if (!tooltext::ParseNumber(std::string(rest), 65535, &value)) return fail("sizeWord must be a number in 0..65535");
      sizeWord = static_cast<long>(value);
    } else if (key == "changeCount") {
      if (!tooltext::ParseNumber(std::string(rest), 65535, &changeCount)) return fail("changeCount must be a number in 0..65535");
    } else if (key == "writePos") {
      if (!tooltext::ParseNumber(std::string(rest), 65535, &writePos)) return fail("writePos must be a number in 0..65535");
    } else if (key == "reserved") {
      if (rest.size() != 2 * kReservedSize) return fail("reserved takes 12 hex digits");
      for (std::size_t i = 0; i < kReservedSize; ++i) {
        unsigned long byte;
        // Each pair of digits is parsed as a number of its own: 0A becomes 0x0A, which is 10.
        if (!tooltext::ParseNumber("0x" + std::string(rest.substr(2 * i, 2)), 255, &byte)) {
          return fail("reserved takes 12 hex digits");
        }
        reserved[i] = static_cast<std::uint8_t>(byte);
      }
    } else {
      return fail("unknown item " + std::string(key));
    }
  }
  const std::size_t r = (size - kHeaderSize) / 2;
  image->assign(size, 0);
  WriteWord(image->data(), 0, static_cast<std::uint16_t>(sizeWord < 0 ? static_cast<long>(size) : sizeWord));
  WriteWord(image->data(), kChangeCountAt, static_cast<std::uint16_t>(changeCount));
  WriteWord(image->data(), kWritePosAt, static_cast<std::uint16_t>(writePos));
  for (std::size_t i = 0; i < kReservedSize; ++i) (*image)[kReservedAt + i] = reserved[i];
  // The ring starts as blanks, not as the zeros from assign, because Inspect would count a zero
  // unit as text.
  for (std::size_t i = 0; i < r; ++i) WriteWord(image->data(), kHeaderSize + 2 * i, kBlank);
  // Words are written in source order, so a later one overwrites the units it shares with an
  // earlier one.
  for (const auto& [index, text] : words) {
    if (index >= r) {
      *error = "word at ring index " + std::to_string(index) + " lies outside the ring of " + std::to_string(r) +
               " units";
      return false;
    }
    // Wraps at the end: with r = 1594, five units at index 1591 fill 1591 to 1593, then 0 and 1.
    for (std::size_t k = 0; k < text.size(); ++k) WriteWord(image->data(), kHeaderSize + 2 * ((index + k) % r), text[k]);
  }
  return true;
}

// Gives an empty string when there are no problems.
std::string Report::Describe() const {
  std::ostringstream out;
  for (const std::string& p : problems) out << p << '\n';
  return out.str();
}

}  // namespace cdbcheck
