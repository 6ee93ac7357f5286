// The host side of the keyboard code for the tests: keyboard databases built with
// the writer from source text, served through a read callback that counts reads
// and can be told to fail or to deliver short pieces.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/kdb.h"
#include "core/kdb_internal.h"
#include "core/symbuf.h"
#include "kdb_writer.h"

namespace kdbtest {

using namespace qwo;
using Bytes = std::vector<u8>;

struct FakeKdbHost {
  std::map<u16, Bytes> files;  // by keyboard id
  int reads = 0;               // read calls so far
  int failAfter = -1;          // calls after this many fail (-1: never)
  u32 failFrom = std::numeric_limits<u32>::max();  // a read reaching this offset fails
  u32 maxPiece = 0;            // deliver at most this many bytes a call, still reporting success (0: all)
  u16 lastKeyboard = 0;        // keyboard of the last read
};

// The context with its host beside it; the callback finds the host through it.
struct HostedContext {
  KdbContext kdb;
  FakeKdbHost* host;
};

inline int HostRead(KdbContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
  FakeKdbHost* host = reinterpret_cast<HostedContext*>(ctx)->host;
  *got = 0;
  ++host->reads;
  host->lastKeyboard = ctx->currentKeyboard;
  if (host->failAfter >= 0 && host->reads > host->failAfter) return 1;
  if (static_cast<uint64_t>(offset) + count > host->failFrom) return 1;
  auto it = host->files.find(ctx->currentKeyboard);
  if (it == host->files.end() || offset > it->second.size()) return 1;
  u32 n = std::min<u32>(count, static_cast<u32>(it->second.size() - offset));
  if (host->maxPiece != 0) n = std::min(n, host->maxPiece);
  std::memcpy(buffer, it->second.data() + offset, n);
  *got = n;
  return 0;
}

// Builds a signed KDB from source text; an error fails the test.
inline Bytes Kdb(const std::string& source, bool strict = true) {
  kdbwrite::Keyboard keyboard;
  std::string error;
  Bytes file;
  if (!kdbwrite::ParseSource(source, &keyboard, &error) || !kdbwrite::Build(keyboard, &file, &error, strict)) {
    ADD_FAILURE() << error;
  }
  return file;
}

inline Bytes KdbFromModel(const kdbwrite::Keyboard& keyboard, bool strict = true) {
  std::string error;
  Bytes file;
  if (!kdbwrite::Build(keyboard, &file, &error, strict)) ADD_FAILURE() << error;
  return file;
}

inline kdbwrite::Keyboard Model(const std::string& source) {
  kdbwrite::Keyboard keyboard;
  std::string error;
  if (!kdbwrite::ParseSource(source, &keyboard, &error)) ADD_FAILURE() << error;
  return keyboard;
}

// A keyboard source the system ships (tests/data/kdb).
inline std::string ShippedSource(const std::string& name) {
  std::ifstream in(std::string(TYPHRA_KDB_SOURCES) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline u16 Be16(const Bytes& b, size_t at) { return static_cast<u16>((b[at] << 8) | b[at + 1]); }
inline u32 Be32(const Bytes& b, size_t at) {
  return (static_cast<u32>(b[at]) << 24) | (static_cast<u32>(b[at + 1]) << 16) | (static_cast<u32>(b[at + 2]) << 8) |
         b[at + 3];
}

// Offset of block `block` of region `region` of page `page`.
inline u32 BlockOffset(const Bytes& b, int page, int region, int block) {
  u32 p = Be32(b, Be16(b, 52) + 4 * page);
  u32 r = Be32(b, p + 9 + 4 * region);
  return Be32(b, r + 9 + 4 * block);
}

// The first line of a keyboard source.
inline std::string KeyboardLine(u16 id) {
  char line[32];
  std::snprintf(line, sizeof line, "keyboard 0x%04X\n", id);
  return line;
}

// The characters of one group.
inline std::u16string Chars(const SymbolGroup& g) { return std::u16string(g.chars, g.chars + std::min<int>(g.count, 16)); }
inline std::u16string AltChars(const SymbolGroup& g) {
  return std::u16string(g.altChars, g.altChars + std::min<int>(g.count, 16));
}

// Every group of a symbol as "chars/weight", e.g. "abc/255 d/80".
inline std::string Groups(const SymbolEntry& s) {
  std::string out;
  for (int i = 0; i < s.groupCount && i < 16; ++i) {
    if (!out.empty()) out += ' ';
    for (u16 c : Chars(s.groups[i])) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        char hex[12];
        std::snprintf(hex, sizeof hex, "<%04X>", c);
        out += hex;
      }
    }
    out += "/" + std::to_string(s.groups[i].weight);
  }
  return out;
}

// The first character of every symbol.
inline std::u16string Spelled(const WordSymbInfo& w) {
  std::u16string s;
  for (int i = 0; i < w.symbolCount; ++i) s += static_cast<char16_t>(w.symbols[i].groups[0].chars[0]);
  return s;
}

// A host with its files, a context and a word symbol buffer.
class KdbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    hosted_.host = &host_;
    symbols_ = std::make_unique<WordSymbInfo>();
    ASSERT_EQ(SymbBufInit(symbols_.get()), StatusOk);
  }

  KdbContext* ctx() { return &hosted_.kdb; }
  WordSymbInfo* w() { return symbols_.get(); }

  EngineStatus Init(u16 primary, u16 primaryPage = 0, u16 secondary = 0, u16 secondaryPage = 0,
                    KdbRequestCallback request = nullptr) {
    return KdbInit(ctx(), primary, primaryPage, secondary, secondaryPage, HostRead, request, 0);
  }

  EngineStatus Tap(u16 x, u16 y, u16* code = nullptr) {
    u16 ignored = 0;
    return KdbProcessTap(ctx(), w(), x, y, NoListIndex, code != nullptr ? code : &ignored);
  }
  EngineStatus Key(u16 key, u16* code = nullptr) {
    u16 ignored = 0;
    return KdbProcessKey(ctx(), w(), key, NoListIndex, code != nullptr ? code : &ignored);
  }
  const SymbolEntry& Last() { return w()->symbols[w()->symbolCount - 1]; }

  FakeKdbHost host_;
  HostedContext hosted_{};
  std::unique_ptr<WordSymbInfo> symbols_;
};

}  // namespace kdbtest
