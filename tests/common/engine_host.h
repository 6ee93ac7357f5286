// The engine records a host holds to work on a user word image, as the editor holds them.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stores/linguistic.h"
#include "stores/rudb.h"

namespace store_test {

struct Engine {
  std::unique_ptr<qwo::WordSymbInfo> symbols = std::make_unique<qwo::WordSymbInfo>();
  std::unique_ptr<qwo::LinguisticInfo> info = std::make_unique<qwo::LinguisticInfo>();
  qwo::LinguisticContext ctx{};
  qwo::SelectionEntry list[32]{};

  // Registers the 20,480-byte image (an invalid one becomes an empty store).
  qwo::EngineStatus Attach(BYTE* image) {
    std::memset(symbols.get(), 0, sizeof(qwo::WordSymbInfo));
    std::memset(info.get(), 0, sizeof(qwo::LinguisticInfo));
    const qwo::EngineStatus status = qwo::LingInit(&ctx, info.get(), symbols.get(), 1, 32, list, 0);
    if (status != qwo::StatusOk) return status;
    info->primaryLanguage = 0x0109;
    return qwo::RudbRegister(&ctx, image, 20480, nullptr);
  }
  qwo::EngineStatus Add(std::u16string_view word) {
    return qwo::RudbAddWord(&ctx, reinterpret_cast<const qwo::u16*>(word.data()), static_cast<qwo::u16>(word.size()));
  }
  qwo::EngineStatus Delete(std::u16string_view word) {
    return qwo::RudbDeleteWord(&ctx, reinterpret_cast<const qwo::u16*>(word.data()),
                               static_cast<qwo::u16>(word.size()));
  }
  // Every user word in the engine's storage order, as the editor meets them.
  std::vector<std::u16string> Words() {
    std::vector<std::u16string> words;
    qwo::u16 buffer[260] = {};
    qwo::u16 length = 0;
    while (qwo::RudbNextWord(&ctx, buffer, 518, &length, 1) == qwo::StatusOk && words.size() < 1000) {
      words.emplace_back(buffer, buffer + length);
    }
    return words;
  }
  // The same, sorted: storage order is the engine's business.
  std::vector<std::u16string> SortedWords() {
    std::vector<std::u16string> words = Words();
    std::sort(words.begin(), words.end());
    return words;
  }
};

}  // namespace store_test
