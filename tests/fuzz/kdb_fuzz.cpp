// The newer release's keyboard database reader: any file (served as the keyboard its header
// names) is checked, read for its version, and tapped and keyed on every page in ambiguous
// and multi-tap mode; in ambiguous mode characters are also pressed as their keys, key
// rectangles asked for, and the tapped word rebuilt from the history and from the keys.
// Every call ends with a status and reads stay inside the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/history.h"
#include "core/kdb.h"
#include "core/kdb_internal.h"
#include "core/symbuf.h"
#include "fuzz_support.h"

namespace {

using namespace qwo;

struct Hosted {
  KdbContext kdb;
  const std::uint8_t* data;
  std::size_t size;
  unsigned reads;
};

int Read(KdbContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
  Hosted* host = reinterpret_cast<Hosted*>(ctx);
  *got = 0;
  if (++host->reads > 200000) return 1;  // a reader that loops ends
  return fuzz::ServeBytes(host->data, host->size, offset, count, buffer, got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= KdbHdrIdHigh) return 0;
  const u16 keyboard = static_cast<u16>(data[KdbHdrIdHigh] << 8 | data[KdbHdrIdLow]);
  auto host = std::make_unique<Hosted>();
  std::memset(static_cast<void*>(host.get()), 0, sizeof(Hosted));
  host->data = data;
  host->size = size;
  auto symbols = std::make_unique<WordSymbInfo>();
  SymbBufInit(symbols.get());
  KdbContext* ctx = &host->kdb;
  KdbCheckIntegrity(ctx, keyboard, Read);
  if (KdbInit(ctx, keyboard, 0, 0, 0, Read, nullptr, 0) != StatusOk) return 0;
  u16 text[80];
  u16 length = 0;
  KdbGetVersion(ctx, text, 80, &length);
  for (u16 page = 0; page < 4; ++page) {
    for (int multitap = 0; multitap < 2; ++multitap) {
      if (KdbSetPages(ctx, page, 0) != StatusOk) break;
      multitap ? KdbSetMultitapMode(ctx, page, 0) : KdbSetAmbiguousMode(ctx, page, 0);
      u16 code = 0;
      for (u16 y = 0; y < 340; y += 29) {
        for (u16 x = 0; x < 260; x += 23) {
          KdbProcessTap(ctx, symbols.get(), x, y, NoListIndex, &code);
          if (symbols->symbolCount >= SymbMaxSymbols - 1) SymbBufClear(symbols.get());
        }
      }
      if (!multitap) {
        u16 rect[4];
        for (u16 y = 0; y < 340; y += 29) {
          for (u16 x = 0; x < 260; x += 23) KdbGetKeyInfo(ctx, x, y, rect);
        }
        static const u16 word[] = {'a', 'Z', '5', '.', 0x00E4, 0x20AC};
        for (u16 c : word) KdbProcessChar(ctx, symbols.get(), c, NoListIndex, &code, 0);
        KdbProcessChar(ctx, symbols.get(), 'e', NoListIndex, &code, 1);
        SymbBufSaveHistory(symbols.get(), word, 6);
        SymbBufClear(symbols.get());
        KdbSetSymbolsFromWord(ctx, symbols.get(), word, 6);
        KdbSetSymbolsFromWord(ctx, symbols.get(), word + 1, 5);
        KdbConvertKana(ctx, symbols.get());
        SymbBufClear(symbols.get());
      }
      for (u16 key = 0; key < 48; ++key) {
        KdbProcessKey(ctx, symbols.get(), key, NoListIndex, &code);
        KdbProcessKey(ctx, symbols.get(), key, NoListIndex, &code);
        if (symbols->symbolCount >= SymbMaxSymbols - 1) SymbBufClear(symbols.get());
      }
      u16 list[32];
      u16 count = 0;
      u8 index = 0;
      KdbGetMultitapList(ctx, list, 32, &count, &index);
      KdbEndMultitapCycle(ctx, symbols.get());
    }
  }
  return 0;
}
