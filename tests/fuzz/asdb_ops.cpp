/*
 * Turns a string of bytes into calls on a substitution store, so that one input stands for one
 * sequence of operations. Engine sets up a context, serves it a small language database from
 * memory through a read callback, and registers the store directly on the caller's image, which
 * must stay alive and in place meanwhile. Run takes one byte per operation, plus more for a
 * shortcut or a text length, and calls `after` once an operation has finished; input that runs out
 * early ends it without that call.
 */
#include "asdb_ops.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "candidates/languages.h"
#include "candidates/ldb.h"
#include "ldbwriter.h"
#include "stores/asdb.h"

namespace asdbops {

using namespace qwo;

namespace {

const std::vector<std::uint8_t>& PairDatabase() {
  // Built on first use and kept for the whole run, so the pointer each Engine holds stays valid.
  static const std::vector<std::uint8_t> bytes = [] {
    ldbwrite::LdbWriterOptions o;
    o.language = 0x0109;
    o.pairs = {{u"brb", u"be right back"}, {u"im", u"I'm"}, {u"omw", u"on my way"}, {u"ty", u"thank you"}};
    std::vector<std::uint8_t> out;
    std::string error;
    if (!ldbwrite::WriteLdb({u"a", u"in", u"on"}, o, out, error)) {
      std::fprintf(stderr, "the pair database: %s\n", error.c_str());
      std::abort();
    }
    return out;
  }();
  return bytes;
}

}  // namespace

int Engine::Read(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
  static_assert(offsetof(Bound, ctx) == 0);
  // The context is the first member of Bound, so its address is also that of the Bound with the
  // database pointer.
  const std::vector<std::uint8_t>& ldb = *reinterpret_cast<Bound*>(ctx)->ldb;
  *got = 0;
  if (offset > ldb.size()) return 1;
  // Compares with what is left, as offset + count could overflow. With 100 bytes, offset 90 and
  // count 20, it delivers 10 and succeeds.
  const std::size_t n = count < ldb.size() - offset ? count : ldb.size() - offset;
  if (n != 0) std::memcpy(buffer, ldb.data() + offset, n);
  *got = static_cast<u32>(n);
  return 0;
}

Engine::Engine(std::uint8_t* image, std::uint16_t size, StoreWriteCallback write)
    : symbols_(std::make_unique<WordSymbInfo>()), info_(std::make_unique<LinguisticInfo>()) {
  std::memset(static_cast<void*>(symbols_.get()), 0, sizeof(WordSymbInfo));
  std::memset(static_cast<void*>(info_.get()), 0, sizeof(LinguisticInfo));
  LingInit(ctx(), info_.get(), symbols_.get(), 1, 32, list_, 0);
  bound_.ldb = &PairDatabase();
  LdbSetReadCallback(ctx(), &Engine::Read);
  LingSetLanguages(ctx(), 0x0009, 0);
  AsdbRegister(ctx(), image, size, write);
}

void Run(LinguisticContext* ctx, const std::uint8_t* ops, std::size_t size,
         const std::function<void(const char*)>& after) {
  // Indexed by Op, so the names must follow the enumerators' order.
  static const char* const kNames[OpCount] = {"add",    "delete",         "lookup",        "walk", "count",
                                              "select", "user pairs off", "built-in off", "reset"};
  std::size_t at = 0;
  while (at < size) {
    const Op op = static_cast<Op>(ops[at++] % OpCount);
    u16 word[12];
    u16 n = 0;
    // Relies on the operations that need a shortcut coming first in Op.
    if (op <= Lookup) {
      if (at >= size) break;
      const u16 wanted = static_cast<u16>(1 + ops[at++] % 12);
      while (n < wanted && at < size) {
        const std::uint8_t b = ops[at++];
        // Letters come from the remainder, so 27 gives 'b'; 255 and 254 are set apart for a space
        // and a capital.
        word[n++] = b == 255 ? u16{' '} : b == 254 ? u16{'A'} : static_cast<u16>(u'a' + b % 26);
      }
      if (n == 0) break;
    }
    switch (op) {
      case Add: {
        if (at >= size) return;
        u16 text[64];
        const u16 length = static_cast<u16>(1 + ops[at++] % 64);
        for (u16 i = 0; i < length; ++i) text[i] = u'x';
        AsdbAddPair(ctx, word, text, n, length);
        break;
      }
      case Delete:
        AsdbDeletePair(ctx, word, n);
        break;
      case Lookup: {
        u16 out[64];
        u16 length = 0;
        AsdbGetSubstitution(ctx, word, n, out, 64, &length);
        break;
      }
      case Walk: {
        u16 shortcut[64], text[64];
        u16 sl = 0, tl = 0;
        for (int i = 0; i < 40 && AsdbGetPair(ctx, shortcut, 64, &sl, text, 64, &tl, i % 3 != 2) == StatusOk; ++i) {
        }
        break;
      }
      case Count: {
        u16 count = 0;
        AsdbCount(ctx, &count);
        break;
      }
      case Select:
        LdbSelectLanguage(ctx, 0x0009);
        break;
      case UserOff:
        if (ctx->info->featureFlags & FeatureUserPairs) {
          AsdbDisableUserPairs(ctx);
        } else {
          AsdbEnableUserPairs(ctx);
        }
        break;
      case LdbOff:
        if (ctx->info->featureFlags & FeatureLdbPairs) {
          AsdbDisableLdbPairs(ctx);
        } else {
          AsdbEnableLdbPairs(ctx);
        }
        break;
      case Reset:
        AsdbReset(ctx);
        break;
      case OpCount:
        break;
    }
    after(kNames[op]);
  }
}

}  // namespace asdbops
