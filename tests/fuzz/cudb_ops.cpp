/*
 * Drives the Chinese user phrase block over a test database built in memory. The engine attaches
 * that database once, and Activate then hands its block to the module together with Write, which
 * checks each write against the block. Run turns bytes into phrase operations and calls back after
 * each one. Write finds the block through a global pointer, so only the engine activated last can
 * be written to.
 */
#include "cudb_ops.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "chinese/chinese.h"
#include "chnwriter.h"
#include "fuzz_support.h"

namespace cudbops {
namespace {

using namespace qwo;

// The Pinyin test database, written once from its readable source.
const std::vector<std::uint8_t>& Database() {
  // The database is built on the first call and kept for the life of the process, so the windows
  // Read hands out stay valid.
  static const std::vector<std::uint8_t> db = [] {
    std::ifstream in(TYPHRA_CHINESE_PINYIN_SOURCE);
    std::ostringstream text;
    text << in.rdbuf();
    chnwrite::ChnDbSource source;
    std::string error;
    std::vector<std::uint8_t> bytes;
    if (!chnwrite::ParseChnSource(text.str(), source, error) || !chnwrite::WriteChnDb(source, bytes, error))
      fuzz::Broken("the Pinyin test database cannot be written: " + error);
    return bytes;
  }();
  return db;
}

// The window is everything from offset to the end, whatever length was asked for; an offset at or
// past the end fails with *got at 0.
int Read(void*, u16, u32 offset, const u8** window, u32* windowStart, u32, u32* got, u8) {
  const std::vector<std::uint8_t>& db = Database();
  *got = 0;
  *window = db.data();
  *windowStart = 0;
  if (offset >= db.size()) return 1;
  *window = db.data() + offset;
  *windowStart = offset;
  *got = static_cast<u32>(db.size() - offset);
  return 0;
}

std::vector<std::uint8_t>* g_block = nullptr;

int Write(u32, u8* destination, const u8* source, u32 length) {
  u8* base = g_block->data();
  if (destination < base || destination + length > base + g_block->size() || length == 0)
    fuzz::Broken("a user phrase write outside the block");
  // memmove is needed because source may lie in the same block and overlap the destination when
  // phrases are shifted.
  std::memmove(destination, source, length);
  return 0;
}

// Characters and spelling units the operations choose from.
const char16_t kChars[] = u"中了的不八长重啊阿爱，。〇國";
const u16 kUnits[] = {'Z', 'h', 'o', 'n', 'g', 'L', 'e', 'i', 'a', 'D', 'B', 'u', 'C', 'A', 'z', 26, 27, 29, 31, 'x'};

}  // namespace

struct Engine::State {
  ChineseContext ctx;
  WordSymbInfo symbols;
};

Engine::Engine() : state_(new State), block_(kBlockSize, 0) {
  // The whole state is zeroed before ChnInit, so this must not move below it.
  std::memset(static_cast<void*>(state_.get()), 0, sizeof *state_);
  ChnInit(&state_->ctx, &state_->symbols, 0);
  if (ChnAttachDb(&state_->ctx, 225, &Read) != StatusOk) fuzz::Broken("the Pinyin test database does not attach");
}

Engine::~Engine() {
  SymbBufSetObserver(&state_->symbols, 1, nullptr, nullptr);
  // Another engine may have been activated since, and its block must stay registered.
  if (g_block == &block_) g_block = nullptr;
}

ChineseContext* Engine::ctx() { return &state_->ctx; }

EngineStatus Engine::Activate() {
  // This has to come before CudbActivate, which may already write through Write.
  g_block = &block_;
  return CudbActivate(ctx(), &Write, reinterpret_cast<CudbHeader*>(block_.data()), static_cast<u16>(block_.size()));
}

void Run(Engine& engine, const std::uint8_t* ops, std::size_t size, const std::function<void(const char*)>& after) {
  ChineseContext* ctx = engine.ctx();
  std::size_t at = 0;
  // Past the end this gives 0, so a cut-off operation still runs, with zeros for its missing
  // bytes. Run ends because each round takes at least the op byte.
  auto next = [&]() -> std::uint8_t { return at < size ? ops[at++] : 0; };
  // The terminating zero is left out, which leaves 14 characters.
  constexpr std::size_t kChar = sizeof kChars / sizeof kChars[0] - 1;
  while (at < size) {
    const std::uint8_t op = next();
    const char* name = "";
    ChnPhrase phrase{};
    switch (op % 8) {
      case 0: {
        const u8 scheme = next() % 3, origin = next() % 3;
        const u16 frequency = static_cast<u16>(next() << 8 | next());
        phrase.count = static_cast<u8>(next() % 33);
        // Adding takes character indexes, here 0 to 23, while deleting below takes the characters
        // themselves. The count of 0 to 32 includes the empty phrase.
        for (u8 i = 0; i < phrase.count; ++i) phrase.chars[i] = next() % 24;
        CudbAddPhrase(ctx, &phrase, scheme, frequency, origin);
        name = "add";
        break;
      }
      case 1:
        phrase.count = static_cast<u8>(next() % 5);
        for (u8 i = 0; i < phrase.count; ++i) phrase.chars[i] = kChars[next() % kChar];
        CudbDeletePhrase(ctx, &phrase);
        name = "delete";
        break;
      case 2: {
        ChnSpelling spelling;
        CudbGetPhrase(ctx, next() % 16, &phrase, next() % 2 ? &spelling : nullptr);
        name = "get";
        break;
      }
      case 3: {
        u16 n = 0;
        CudbCountPhrases(ctx, &n);
        name = "count";
        break;
      }
      case 4: {
        phrase.count = static_cast<u8>(next() % 5);
        for (u8 i = 0; i < phrase.count; ++i) phrase.chars[i] = kChars[next() % kChar];
        u16 units[40];
        const u8 n = next() % 40;
        for (u8 i = 0; i < n; ++i) units[i] = kUnits[next() % (sizeof kUnits / sizeof kUnits[0])];
        ChnAddUserPhrase(ctx, &phrase, units, n);
        name = "add a user phrase";
        break;
      }
      case 5:
        ChnSetInputMode(ctx, next() % 3 == 0 ? ChnModeStroke : ChnModePinyin);
        name = "mode";
        break;
      case 6: {
        u16 prefix[8];
        const u8 n = next() % 8;
        for (u8 i = 0; i < n; ++i) prefix[i] = next() % 24;
        const u8 flags = next();
        u8 exists = 0, tones = 0;
        // The list is started afresh so that it holds only what this search finds.
        CandListInit(&ctx->candidateList);
        // Flags of 11 set bits 0, 1 and 3: the first switch is on, exists is asked for, and the
        // argument after the bit 2 choice is 1.
        CudbSearch(ctx, flags & 1, prefix, n, (flags & 2) ? &exists : nullptr, (flags & 4) ? 1 : 0, (flags >> 3) & 1,
                   &tones, nullptr, (flags >> 4) & 1, &ctx->candidateList);
        name = "search";
        break;
      }
      default:
        // The block is activated again with whatever the operations so far have left in it.
        engine.Activate();
        name = "activate";
        break;
    }
    after(name);
  }
}

}  // namespace cudbops
