// The newer release's language database reader: any file (served as the language its header
// names) is selected, checked, read for its version, searched for words, walked word by
// word and searched for the candidates of typed keys, with and without correction; every
// call ends with a status and reads stay inside the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "candidates/languages.h"
#include "candidates/ldbindex.h"
#include "candidates/ldbsearch.h"
#include "candidates/listbuild.h"
#include "candidates/listinsert.h"
#include "candidates/ldb.h"
#include "candidates/ldbwords.h"
#include "fuzz_support.h"
#include "stores/linguistic.h"

namespace {

using namespace qwo;

// The context has to stay the first member: the reader is handed only the context pointer, and
// Read casts it back to reach the file bytes and the counter.
struct Bound {
  LinguisticContext ctx;
  const std::uint8_t* data;
  std::size_t size;
  unsigned long reads;
};

int Read(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
  static_assert(offsetof(Bound, ctx) == 0);
  Bound* bound = reinterpret_cast<Bound*>(ctx);
  // A reader that loops over a damaged file is reported as a failure here instead of hanging. The
  // count runs on from selection through the word walk; the target sets it back to zero before
  // each candidate search, each list build and the integrity check, so those have the full
  // allowance.
  if (++bound->reads > 400000) fuzz::Broken("more than 400,000 reads of one database");
  return fuzz::ServeBytes(bound->data, bound->size, offset, count, buffer, got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Besides making the two language bytes readable, this keeps the subtraction in the key count
  // below from wrapping.
  if (size <= LdbOffLanguageHigh) return 0;
  const u16 language = static_cast<u16>(data[LdbOffLanguageHigh] << 8 | data[LdbOffLanguageLow]);
  auto bound = std::make_unique<Bound>();
  std::memset(static_cast<void*>(bound.get()), 0, sizeof(Bound));
  bound->data = data;
  bound->size = size;
  auto info = std::make_unique<LinguisticInfo>();
  auto symbols = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionEntry[]>(32);
  std::memset(static_cast<void*>(info.get()), 0, sizeof(LinguisticInfo));
  std::memset(static_cast<void*>(symbols.get()), 0, sizeof(WordSymbInfo));
  LinguisticContext* ctx = &bound->ctx;
  if (LingInit(ctx, info.get(), symbols.get(), 1, 32, list.get(), 0) != StatusOk) fuzz::Broken("LingInit failed");
  LdbSetReadCallback(ctx, Read);
  const EngineStatus selected = LingSetLanguages(ctx, language, 0);
  // These lookups run even when the language was refused, and the last word is empty, so a length
  // of 0 is tried too.
  for (const std::u16string& word : {std::u16string(u"the"), std::u16string(u"caf\u00e9"), std::u16string(u"US"),
                                     std::u16string(u"internationalization"), std::u16string()}) {
    SelectionEntry entry{};
    entry.wordLength = static_cast<u16>(word.size());
    entry.wholeWord = EntryWholeFromWord;
    std::memcpy(entry.word, word.data(), word.size() * sizeof(u16));
    u8 exact = 0, lower = 0;
    LdbFindWord(ctx, language, &entry, &exact, &lower, 1);
  }
  if (selected == StatusOk) {
    SelectionEntry entry{};
    if (LdbPrepareSearch(ctx, &entry) == StatusOk) {
      u16 output[64];
      u16 length = 0;
      LdbStartDecoder(ctx, output, &length, 64);
      // The word cap ends the walk on a file whose decoder never reports that it is exhausted.
      for (int words = 0; words < 20000 && !info->ldb.decoder.decodeExhausted; ++words) LdbDecodeStream(ctx);
    }
    // Keys from the input's last bytes: each a letter with one neighbour, so the
    // correction modes have near keys to work with.
    SymbBufClear(symbols.get());
    // The last byte asks for 1 to 12 keys (30 gives 7), limited to the number of bytes after the
    // language field. The loop reads backwards from the byte before the last, and this limit keeps
    // its lowest index at LdbOffLanguageHigh.
    const std::size_t keys = std::min<std::size_t>(size - LdbOffLanguageHigh - 1, 1 + data[size - 1] % 12);
    for (std::size_t k = 0; k < keys; ++k) {
      const u8 b = data[size - 2 - k];
      // A byte of 30 gives 'e' (30 % 26 = 4) with 'b' (30 / 26 = 1) as its lighter neighbour; a
      // byte of 0 gives 'a' for both.
      const u16 chars[2] = {static_cast<u16>('a' + b % 26), static_cast<u16>('a' + (b / 26) % 26)};
      const u8 weights[2] = {255, 127};
      SymbBufAddAlternatives(symbols.get(), chars, weights, 2, 0, NoListIndex);
    }
    // This pass asks the database for candidates directly, while the next one goes through
    // ListBuild with the same keys and modes.
    for (u8 mode : {u8{0}, u8{2}}) {
      bound->reads = 0;
      ListReset(ctx);
      info->build.maxWordLength = 64;
      info->featureFlags |= FeatureCompletions;
      u8 offered = 0;
      ListAddLdbCandidates(ctx, language, 0, symbols->symbolCount, &offered, 0, mode);
      if (info->build.listCount > 32) fuzz::Broken("a candidate list longer than its capacity");
    }
    for (u8 mode : {u8{0}, u8{2}}) {
      bound->reads = 0;
      LingSetCorrectionMode(ctx, mode, 0);
      SymbBufNotifyReset(symbols.get());
      u8 count = 0;
      u8 defaultIndex = 0;
      const EngineStatus built = ListBuild(ctx, &count, &defaultIndex);
      if (count > 32) fuzz::Broken("a built list longer than its capacity");
      // An empty list with StatusOk stops here as well, since no index is below a count of 0. The
      // accept call that follows therefore always gets an index inside the list.
      if (built == StatusOk && defaultIndex >= count) fuzz::Broken("a default entry outside the list");
      if (built == StatusOk) ListAcceptEntry(ctx, defaultIndex);
    }
  }
  u16 text[70];
  u16 count = 0;
  LdbFormatVersion(ctx, text, 70, &count);
  // The limit is tighter than the 70 units of the buffer, so a text that fits the buffer can still
  // fail.
  if (count > 61) fuzz::Broken("a version text longer than its format");
  bound->reads = 0;
  LdbVerifyIntegrity(ctx, language, ctx->ldbRead);
  LdbIsWordChar(ctx, language, 'e');
  LdbReleaseIndex(ctx);
  return 0;
}
