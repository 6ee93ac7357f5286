// typhra-demo: prints the engine's core version text and the exact word that a
// symbol buffer filled from the given text spells.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/memory.h"
#include "core/symbuf.h"

namespace {

using namespace qwo;

// Decodes UTF-8 into 16-bit units (characters beyond the 16-bit range are refused).
bool Utf8ToUnits(const std::string& in, std::u16string* out) {
  for (size_t i = 0; i < in.size();) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    int extra = 0;
    unsigned value = 0;
    if (b < 0x80) {
      value = b;
    } else if ((b & 0xE0) == 0xC0) {
      value = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      value = b & 0x0F;
      extra = 2;
    } else {
      return false;
    }
    if (i + extra >= in.size()) return false;  // truncated sequence
    for (int k = 1; k <= extra; ++k) {
      const unsigned char c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      value = (value << 6) | (c & 0x3F);
    }
    out->push_back(static_cast<char16_t>(value));
    i += 1 + extra;
  }
  return true;
}

std::string UnitsToUtf8(const u16* units, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const unsigned u = units[i];
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

void Usage() {
  std::printf(
      "usage: typhra-demo [TEXT]\n"
      "Prints the engine's core version text, fills a word symbol buffer with TEXT\n"
      "(default \"hello\", at most 64 characters, no blanks) and prints the exact word it spells.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage();
    return 0;
  }
  if (argc > 2) {
    Usage();
    return 2;
  }

  u16 version[70];
  u16 versionLength = 0;
  if (GetCoreVersion(version, 70, &versionLength) != StatusOk) {
    std::fprintf(stderr, "typhra-demo: no core version text\n");
    return 1;
  }
  std::printf("Core version: %s\n", UnitsToUtf8(version, versionLength).c_str());

  const std::string text = argc > 1 ? argv[1] : "hello";
  std::u16string units;
  if (!Utf8ToUnits(text, &units)) {
    std::fprintf(stderr, "typhra-demo: the text is not UTF-8 of 16-bit characters\n");
    return 1;
  }
  if (units.empty() || units.size() > static_cast<size_t>(WordMaxLength)) {
    std::fprintf(stderr, "typhra-demo: the text must have 1 to %d characters\n", WordMaxLength);
    return 1;
  }

  auto buffer = std::make_unique<WordSymbInfo>();
  SymbBufInit(buffer.get());
  WordRecord word{};
  word.length = static_cast<u16>(units.size());
  for (size_t i = 0; i < units.size(); ++i) word.chars[i] = units[i];
  SymbBufSetFromText(buffer.get(), &word);
  if (buffer->symbolCount != units.size()) {
    std::fprintf(stderr, "typhra-demo: the symbol buffer refused the text\n");
    return 1;
  }

  WordRecord exact{};
  const EngineStatus status = SymbBufGetExactWord(buffer.get(), &exact, nullptr, 0);
  if (status != StatusOk) {
    std::fprintf(stderr, "typhra-demo: no exact word (status %d)\n", static_cast<int>(status));
    return 1;
  }
  std::printf("Symbols: %d\n", buffer->symbolCount);
  std::printf("Exact word: %s\n", UnitsToUtf8(exact.chars, exact.length).c_str());
  return 0;
}
