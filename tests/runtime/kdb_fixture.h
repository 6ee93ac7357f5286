// Keyboards for the input-module tests, built with the keyboard database writer,
// and an in-memory host reader for them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "inputmod/input_module.h"
#include "kdb_writer.h"

namespace rtt {

using rt::u16;
using rt::u32;
using rt::u8;

// Serves keyboard databases from memory by id, as a host does from its files.
class MemoryKdb : public rt::IKdbDataCallback {
 public:
  void Add(u16 id, std::vector<u8> bytes) { files_[id] = std::move(bytes); }
  int Read(u16 id, u32 offset, u32 count, u8* buffer, u32* got) override;
  int reads = 0;

 private:
  std::map<u16, std::vector<u8>> files_;
};

// A host request object that counts what it is told.
class CountingRequest : public rt::IRequestCallback {
 public:
  rt::i32 OnRequest(void*, const rt::i32 request[3]) override {
    ++calls;
    last[0] = request[0], last[1] = request[1], last[2] = request[2];
    return 0;
  }
  int calls = 0;
  rt::i32 last[3] = {0, 0, 0};
};

kdbwrite::Rect R(u16 l, u16 t, u16 r, u16 b);
std::vector<uint16_t> U(const std::u16string& s);
kdbwrite::Key CharKey(kdbwrite::Rect at, const std::u16string& chars, uint8_t kind = kdbwrite::KindOrdinary,
                      uint8_t label = 0);
kdbwrite::Key FuncKey(kdbwrite::Rect at, u16 code);
std::vector<u8> Build(const kdbwrite::Keyboard& kb, bool strict = true);

// Full tap keyboard 0x0D09, one page 300 x 200:
//  region 0 (0 0 299 99):
//   key-list block 0 0 149 99, 3 x 2 cells of 50: "abc" | function 0x0D | string "com"
//                                                  20 characters (kind 6) | "x" without exact form | (no key)
//   grid block 150 0 299 99, 3 x 2 cells of 50, lists d e f / g h i; every cell offers its
//   own list with weight 200 and the list to its right (or left, in the last column)
//   with weight 90 + column. Each list holds its letter and a digit; list f is of kind 3.
//  region 1 (0 100 299 199): key-list block 0 100 99 199 with one key "z".
// Key numbers: 0-4 the key-list keys, 5-10 the lists d-i, 11 "z".
inline constexpr u16 TapBoardId = 0x0D09;
kdbwrite::Keyboard TapBoard();

// 12-key pad 0x0A09: one key-list block of 3 x 4 keys of 80 x 80 on each page:
//  key 0 ".,1", 1 "abc", 2 twenty letters (kind 6), 3 function 0x08, 4 "def", 5 no characters.
// Further pages hold upper-case letters on key 1 ("XYZ").
inline constexpr u16 PadId = 0x0A09;
kdbwrite::Keyboard Pad(int pages = 1);

// A zeroed word symbol buffer, as a host's new shared block is.
std::unique_ptr<rt::WordSymbInfo> NewBuffer();

// The first lower-case form of each symbol.
std::u16string FirstChars(const rt::WordSymbInfo& w);
// The lower-case characters of one group.
std::u16string Lower(const rt::SymbolGroup& g);

// Offsets of the first block of page 0, region 0 in a file built by the writer.
u32 FirstBlockOffset(const std::vector<u8>& file);
// Appends a cell-candidate record {n, keys...} for the block at blockOffset and
// returns its offset relative to the block.
u16 AppendCandidates(std::vector<u8>* file, u32 blockOffset, const std::vector<u16>& keys);
void Put16(std::vector<u8>* file, u32 at, u16 v);
u16 Get16(const std::vector<u8>& file, u32 at);

}  // namespace rtt
