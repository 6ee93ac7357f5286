/*
 * Turns a byte string into calls on a registered context ring and reports each call by name once
 * it has returned, so that a caller can check the ring between operations.
 */
#include "cdb_ops.h"

#include <cstring>

#include "stores/cdb.h"

namespace cdbops {

using namespace qwo;

void Run(LinguisticContext* ctx, const std::uint8_t* ops, std::size_t size,
         const std::function<void(const char*)>& after) {
  static const char* const kNames[OpCount] = {"note", "note shortcut", "end context", "set context",
                                              "reset", "read last"};
  std::size_t at = 0;
  while (at < size) {
    const Op op = static_cast<Op>(ops[at++] % OpCount);
    u16 text[80];
    u16 n = 0;
    if (op == Note || op == NoteShortcut || op == SetContext) {
      // Input that ends before the length byte, or before the first unit, ends the run without a
      // call to after.
      if (at >= size) break;
      const u16 wanted = static_cast<u16>(1 + ops[at++] % 80);
      while (n < wanted && at < size) {
        const std::uint8_t b = ops[at++];
        text[n++] = b == 254 ? u16{0x20} : b == 255 ? u16{0xC9} : static_cast<u16>(u'a' + b % 26);
      }
      if (n == 0) break;
    }
    SelectionEntry entry{};
    entry.wordLength = n;
    // text holds up to 80 units but entry.word takes 64: a word of 70 is cut here, while
    // SetContext passes all 70.
    std::memcpy(entry.word, text, (n < 64 ? n : 64) * sizeof(u16));
    entry.languageSlot = static_cast<u8>(1 + n % 2);
    switch (op) {
      case Note: CdbNoteWordIfOn(ctx, &entry); break;
      case NoteShortcut: CdbNoteShortcutWord(ctx, &entry); break;
      case EndContext: CdbClearContextWordsChecked(ctx); break;
      case SetContext: CdbSetContextWords(ctx, text, n); break;
      case Reset: CdbReset(ctx); break;
      case ReadLast: CdbReadLastWord(ctx, &entry); break;
      case OpCount: break;
    }
    after(kNames[op]);
  }
}

}  // namespace cdbops
