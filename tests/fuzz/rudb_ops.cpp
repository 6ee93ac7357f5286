/*
 * Turns a byte string into calls on the user word store. Engine builds a zeroed linguistic context
 * and registers the caller's image with it; Run then decodes one operation at a time, applies it
 * to a context and reports its name through the callback, where a caller can inspect the image.
 */
#include "rudb_ops.h"

#include <cstring>

#include "stores/rudb.h"

namespace rudbops {

using namespace qwo;

Engine::Engine(std::uint8_t* image, std::uint16_t size, StoreWriteCallback write)
    : symbols_(std::make_unique<WordSymbInfo>()), info_(std::make_unique<LinguisticInfo>()) {
  // Both structures are cleared before LingInit receives them, and the store is registered last,
  // on the initialised context.
  std::memset(static_cast<void*>(symbols_.get()), 0, sizeof(WordSymbInfo));
  std::memset(static_cast<void*>(info_.get()), 0, sizeof(LinguisticInfo));
  LingInit(&ctx_, info_.get(), symbols_.get(), 1, 32, list_, 0);
  info_->primaryLanguage = 0x0109;
  RudbRegister(&ctx_, image, size, write);
}

void Run(LinguisticContext* ctx, const std::uint8_t* ops, std::size_t size,
         const std::function<void(const char*)>& after) {
  // Indexed by the operation value, so the order has to match the enumerators.
  static const char* const kNames[OpCount] = {"add",  "add reorder", "find",  "delete",
                                              "delete reorder", "walk", "decay", "delete all"};
  std::size_t at = 0;
  while (at < size) {
    const Op op = static_cast<Op>(ops[at++] % OpCount);
    u16 word[24];
    u16 n = 0;
    // Relies on the enumerators that take a word having values up to DeleteReorder; the others use
    // no further bytes.
    if (op <= DeleteReorder) {
      if (at >= size) break;
      // Gives 1 to 24, exactly the array's size: a byte of 23 asks for 24 letters and 24 asks for
      // 1. If the input ends early, the shorter word is used, but one with no letters ends the run
      // without a callback.
      const u16 wanted = static_cast<u16>(1 + ops[at++] % 24);
      while (n < wanted && at < size) {
        const std::uint8_t b = ops[at++];
        word[n++] = b == 255 ? u16{0xE9} : static_cast<u16>(u'a' + b % 26);
      }
      if (n == 0) break;
    }
    switch (op) {
      case Add:
        RudbAddWord(ctx, word, n);
        break;
      case AddReorder: {
        SelectionEntry entry{};
        entry.wordLength = n;
        std::memcpy(entry.word, word, n * sizeof(u16));
        entry.languageSlot = 1;
        RudbAddReorderWord(ctx, &entry, RudbFreqReorderWord, 9, 1, 0);
        break;
      }
      case Find:
        RudbFindWord(ctx, word, n);
        break;
      case Delete:
        RudbDeleteWord(ctx, word, n);
        break;
      case DeleteReorder:
        RudbDeleteReorderWord(ctx, word, n);
        break;
      case Walk: {
        u16 buffer[70];
        u16 length = 0;
        // Every third call passes false, and the walk stops at the first status other than
        // StatusOk or after 40 calls.
        for (int i = 0; i < 40 && RudbNextWord(ctx, buffer, 70, &length, i % 3 != 2) == StatusOk; ++i) {
        }
        break;
      }
      case Decay:
        RudbDecayAll(ctx);
        break;
      case DeleteAll:
        RudbDeleteAllWords(ctx);
        break;
      case OpCount:
        break;
    }
    after(kNames[op]);
  }
}

}  // namespace rudbops
