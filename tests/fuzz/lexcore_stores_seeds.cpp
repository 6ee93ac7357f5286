// Writes seed inputs of the Lexcore store fuzz target into a folder: a user word image, a
// substitution image and a context ring the engine itself filled (empty, and with words,
// pairs and context), each followed by a few operations in the target's coding.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lexcore/ling.h"
#include "lexcore/stores.h"

namespace {

using namespace rt;

void Write(LinguisticState*, u8* lastDestination, const u8* lastSource, u32 n) {
  for (u32 i = 0; i < n; ++i) *(lastDestination - i) = *(lastSource - i);
}

std::u16string Word(int i) {
  std::u16string word;
  for (int k = 0; k < 1 + i % 9; ++k) word += static_cast<char16_t>(u'a' + (i * 7 + k * 3) % 26);
  return word;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: lexcore_stores_seeds FOLDER\n", stderr);
    return 2;
  }
  // Operations in the target's coding: op, length - 1, letters ('a' + value).
  const std::vector<std::uint8_t> tail = {0, 3, 1, 2, 3, 4, 6, 5, 1, 1, 1, 2, 2, 2, 8, 1, 1, 1, 11, 2, 19, 7, 14,
                                          10, 4, 0, 1, 2, 3, 4, 9, 0, 0, 5, 0, 0, 12, 0, 0};
  for (int filled = 0; filled < 2; ++filled) {
    std::vector<u8> words(10240, 0), pairs(AsdbMinSize, 0), ring(CdbMinSize, 0);
    auto state = std::make_unique<LinguisticState>();
    auto w = std::make_unique<WordSymbInfo>();
    auto list = std::make_unique<SelectionList>();
    LinguisticState* s = state.get();
    LingInit(s, w.get(), ListSlots, list.get(), nullptr);
    RudbRegister(s, words.data(), static_cast<u32>(words.size()), Write);
    AsdbRegister(s, pairs.data(), static_cast<u16>(pairs.size()), Write);
    CdbRegister(s, ring.data(), static_cast<u16>(ring.size()), Write);
    AsdbEnableUserPairs(s);
    for (int i = 0; filled && i < 60; ++i) {
      const std::u16string word = Word(i), other = Word(i + 100);
      const auto* chars = reinterpret_cast<const u16*>(word.data());
      RudbAddWord(s, chars, static_cast<u16>(word.size()));
      if (i % 3 == 0) {
        AsdbAddPair(s, chars, reinterpret_cast<const u16*>(other.data()), static_cast<u16>(word.size()),
                    static_cast<u16>(other.size()));
      }
      if (i % 5 == 0) CdbSetContextWords(s, chars, static_cast<u16>(word.size()));
    }
    std::ofstream out(std::string(argv[1]) + (filled ? "/filled" : "/empty"), std::ios::binary | std::ios::trunc);
    for (const std::vector<u8>* image : {&words, &pairs, &ring}) {
      out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
    }
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    if (!out.flush()) return 1;
  }
  return 0;
}
