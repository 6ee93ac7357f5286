// The older release's language database reader (Lexcore): any file (served as the language
// its header names) is walked word by word, searched with the candidate sources and with
// whole list builds after each key, read for its version and substitution pairs; every call
// ends with a status and reads stay inside the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/charprops.h"
#include "common/symbuf.h"
#include "fuzz_support.h"
#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/ling.h"
#include "lexcore/list_builder.h"
#include "lexcore/sources.h"
#include "lexcore/stores.h"

namespace {

using namespace rt;

struct File {
  const std::uint8_t* data;
  std::size_t size;
  unsigned long reads;
};

int Read(LinguisticState* s, u32 offset, u32 count, u8* buffer, u32* got) {
  File* file = static_cast<File*>(s->userValue);
  *got = 0;
  if (++file->reads > 2000000) return 1;  // a reader that loops ends
  return fuzz::ServeBytes(file->data, file->size, offset, count, buffer, got);
}

// One ambiguous key holding chars, as the key module makes it.
void Key(WordSymbInfo* w, const char16_t* chars) {
  const u32 n = SymbolCountOf(*w);
  if (n + 1 >= MaxSymbols) return;
  SymbolEntry& e = w->symbols[n];
  e = SymbolEntry{};
  e.kind = KindAmbiguousKey;
  e.charClass = 1;
  e.changed = 1;
  for (u32 i = 0; chars[i] != 0 && i < MaxGroups * GroupChars; ++i) {
    SymbolGroup& g = e.groups[i / GroupChars];
    g.weight = 1;
    g.lower[g.count] = chars[i];
    g.upper[g.count] = CharToUpper(chars[i]);
    ++g.count;
    e.groupCount = static_cast<u8>(i / GroupChars + 1);
  }
  w->symbolCount = static_cast<u8>(n + 1);
  w->changed = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The language id sits at bytes 57 (low) and 58 (high) of the header.
  if (size < 59 || data[57] == 0) return 0;
  const u16 language = static_cast<u16>(data[58] << 8 | data[57]);
  File file{data, size, 0};
  auto state = std::make_unique<LinguisticState>();
  auto w = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionList>();
  LinguisticState* s = state.get();
  if (LingInit(s, w.get(), ListSlots, list.get(), &file) != StatusOk) return 0;
  // A substitution store that names the language, so its pairs are synchronised.
  std::vector<u8> asdb(10240, 0);
  const u16 pairs = 2;
  std::memcpy(asdb.data() + AsdbLanguageEntries, &language, 2);
  std::memcpy(asdb.data() + AsdbLanguageEntries + 2, &pairs, 2);
  asdb[AsdbLanguageEntries + 6] = 0xFF;
  s->asdb = asdb.data();
  w->maxCandidateLength = 32;
  if (LdbSetReadCallback(s, language, Read) != StatusOk) return 0;

  u16 word[EntryChars] = {}, length = 0;
  LdbPrepareSearch(s, w.get(), 0, 0, 0);
  LdbStartDecoder(s, word, &length, EntryChars);
  for (int i = 0; i < 3000 && s->decoder.ended == 0; ++i) LdbDecodeStream(s, s->decoder.word + 1);

  for (const char16_t* keys : {u"tho", u"abcdefghijklmnopqrstuvwxyz", u"ghi"}) {
    SymbBufClear(w.get());
    w->buildCount = 0;
    for (int k = 0; k < 4; ++k) {
      Key(w.get(), keys);
      u8 count = 0, defaultIndex = 0;
      ListBuild(s, w.get(), &count, &defaultIndex);
    }
    for (u8 correction : {0, 2}) ListAddLdbCandidates(s, 0, 4, PassMain, correction);
  }
  SelectionEntry the{};
  the.wordLength = 3;
  the.word[0] = u't', the.word[1] = u'h', the.word[2] = u'e';
  the.exactLength = 1;
  LdbFindWord(s, the);
  u16 text[VersionTextCapacity], n = 0, shortcut[EntryChars], substitution[EntryChars], n1 = 0, n2 = 0, index = 0;
  LdbFormatVersion(s, text, VersionTextCapacity, &n);
  for (u16 i = 0; i < 3; ++i) LdbGetPair(s, i, shortcut, &n1, substitution, &n2);
  const u16 ty[] = {u't', u'y'};
  LdbFindPair(s, ty, 2, substitution, &n2, &index);
  SymbBufClear(w.get());
  for (char16_t c : {u't', u'y'}) SymbBufAddExplicit(w.get(), c, 0, NoListPosition, &s->local);
  LdbAddPairCandidates(s, 0, 2, PassMain, 0);
  for (u16 c : {u16{u'a'}, u16{0xE9}, u16{0x0430}}) LdbIsKnownChar(s, c);
  return 0;
}
