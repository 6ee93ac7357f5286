// typhra-demo: prints the engine's core version text and the exact word that a
// symbol buffer filled from the given text spells.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/memory.h"
#include "core/symbuf.h"
#include "utf8_text.h"

namespace {

using namespace qwo;

// Runs one text through the engine's symbol buffer and back. main prints the core version,
// converts the argument from UTF-8 to 16-bit units, copies them into a WordRecord, loads that into
// the buffer and asks for the exact word. A failing step ends the program with status 1, so the
// two result lines appear only after the whole chain has worked.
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
  std::printf("Core version: %s\n", tooltext::UnitsToUtf8(version, versionLength).c_str());

  const std::string text = argc > 1 ? argv[1] : "hello";
  std::u16string units;
  if (!tooltext::Utf8ToUnits(text, units)) {
    std::fprintf(stderr, "typhra-demo: the text is not UTF-8 of 16-bit characters\n");
    return 1;
  }
  // Has to come before the copy into word.chars below, which has no bound of its own. The limit
  // counts 16-bit units, not UTF-8 bytes, so a two-byte letter counts as 1.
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
  // No status of the call above is looked at; success is judged by one symbol for each unit, 5 for
  // "hello".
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
  std::printf("Exact word: %s\n", tooltext::UnitsToUtf8(exact.chars, exact.length).c_str());
  return 0;
}
