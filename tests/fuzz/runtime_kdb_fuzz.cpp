// The older release's keyboard database reader, through both input modules' input code:
// any file (served as the keyboard its header names) is read for its version, tapped on
// every page and keyed in ambiguous and multi-tap mode; reads stay inside the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/kdb_reader.h"
#include "common/symbuf.h"
#include "fuzz_support.h"
#include "inputmod/key_input.h"
#include "inputmod/tap_input.h"

namespace {

using namespace rt;

struct File {
  const std::uint8_t* data;
  std::size_t size;
  unsigned reads;
};

int Read(KdbReader* reader, u32 offset, u32 count, u8* buffer, u32* got) {
  File* file = static_cast<File*>(reader->userValue);
  *got = 0;
  if (++file->reads > 200000) return 1;  // a reader that loops ends
  return fuzz::ServeBytes(file->data, file->size, offset, count, buffer, got);
}

int NoRequest(keys::KdbContext*, const i32*) { return 0; }

void Full(WordSymbInfo* w) {
  if (w->symbolCount >= MaxSymbols - 2) SymbBufClear(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The keyboard id sits at bytes 44 (language) and 45 (layout type) of the header.
  if (size < 46) return 0;
  const u16 keyboard = static_cast<u16>(data[45] << 8 | data[44]);
  File file{data, size, 0};
  auto w = std::make_unique<WordSymbInfo>();
  u16 code = 0;

  tap::KdbContext tapContext{};
  if (tap::KdbInit(&tapContext, keyboard, 0, Read, &file) == StatusOk) {
    u16 text[64];
    u16 length = 0;
    KdbGetVersion(&tapContext.reader, text, 64, &length);
    for (u16 page = 0; page < 4; ++page) {
      if (page > 0 && tap::KdbSetKeyboard(&tapContext, keyboard, page) != StatusOk) break;
      for (u32 y = 0; y < 340; y += 29) {
        for (u32 x = 0; x < 260; x += 23) {
          tap::KdbProcessTap(&tapContext, w.get(), x, y, NoListPosition, &code, nullptr);
          Full(w.get());
        }
      }
      for (u32 key = 0; key < 48; ++key) {
        tap::KdbProcessKey(&tapContext, w.get(), key, NoListPosition, &code, nullptr);
        Full(w.get());
      }
    }
  }

  SymbBufClear(w.get());
  file.reads = 0;
  keys::KdbContext keyContext{};
  if (keys::KdbInit(&keyContext, keyboard, 0, Read, NoRequest, &file) == StatusOk) {
    for (u16 page = 0; page < 4; ++page) {
      for (int multitap = 0; multitap < 2; ++multitap) {
        const EngineStatus mode = multitap ? keys::KdbSetMultitapMode(&keyContext, page, w.get())
                                           : keys::KdbSetAmbiguousMode(&keyContext, page, w.get());
        if (mode != StatusOk) continue;
        for (u32 key = 0; key < 48; ++key) {
          keys::KdbProcessKey(&keyContext, w.get(), key, NoListPosition, &code, nullptr);
          keys::KdbProcessKey(&keyContext, w.get(), key, NoListPosition, &code, nullptr);
          Full(w.get());
        }
        keys::KdbEndMultitapCycle(&keyContext);
      }
    }
  }
  return 0;
}
