// The older release's user stores (Lexcore): a user word image and a substitution image
// from outside (the input's first 10,240 bytes each) and a context ring (the next 1,600)
// are registered, then the rest of the input drives word, pair and context operations and
// list builds over them. The independent inspectors check both images after registration
// and after every operation, and every write the engine makes through the host stays
// inside one image.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asdbcheck.h"
#include "common/symbuf.h"
#include "fuzz_support.h"
#include "lexcore/ling.h"
#include "lexcore/list_builder.h"
#include "lexcore/stores.h"
#include "rudbcheck.h"

namespace {

using namespace rt;

// The buffers Write may touch. They are locals of the target, so the list is filled before
// registration, which is given Write, and emptied before they go out of scope.
std::vector<std::vector<u8>*> g_images;

// The engine passes the last byte of each range, so the image is found by that address and the
// start is checked by counting back. A write of 4 bytes ending at offset 2 has room for only 3,
// leaves the loop and stops the program.
void Write(LinguisticState*, u8* lastDestination, const u8* lastSource, u32 n) {
  for (std::vector<u8>* image : g_images) {
    u8* base = image->data();
    if (lastDestination >= base && lastDestination < base + image->size()) {
      if (n == 0 || static_cast<std::size_t>(lastDestination - base) + 1 < n) break;
      for (u32 i = 0; i < n; ++i) *(lastDestination - i) = *(lastSource - i);
      return;
    }
  }
  fuzz::Broken("a store write outside its image");
}

// Inspects the word and pair images only; the context ring has no inspector here and is guarded
// just by the bounds test in Write.
void Check(const std::vector<u8>& words, const std::vector<u8>& pairs, const char* after) {
  const rudbcheck::Report r = rudbcheck::Inspect(words.data(), words.size());
  if (!r.ok()) fuzz::Broken(std::string("an unsound user word image after ") + after + ":\n" + r.Describe());
  const asdbcheck::Report a = asdbcheck::Inspect(pairs.data(), pairs.size());
  if (!a.ok()) fuzz::Broken(std::string("an unsound substitution image after ") + after + ":\n" + a.Describe());
}

// Takes the next bytes off the input by moving the caller's data and size, so the order of calls
// fixes the input's layout. Short input leaves zeros at the end: with 11,000 bytes, the word image
// takes 10,240 and the next image starts with the remaining 760.
std::vector<u8> Image(const std::uint8_t*& data, std::size_t& size, std::size_t bytes) {
  std::vector<u8> image(bytes, 0);
  const std::size_t n = std::min(size, bytes);
  std::memcpy(image.data(), data, n);
  data += n;
  size -= n;
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<u8> words = Image(data, size, 10240), pairs = Image(data, size, AsdbMinSize),
                  ring = Image(data, size, CdbMinSize);
  g_images = {&words, &pairs, &ring};
  auto state = std::make_unique<LinguisticState>();
  auto w = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionList>();
  LinguisticState* s = state.get();
  if (LingInit(s, w.get(), ListSlots, list.get(), nullptr) != StatusOk) fuzz::Broken("LingInit failed");
  w->maxCandidateLength = 32;
  RudbRegister(s, words.data(), static_cast<u32>(words.size()), Write);
  AsdbRegister(s, pairs.data(), static_cast<u16>(pairs.size()), Write);
  CdbRegister(s, ring.data(), static_cast<u16>(ring.size()), Write);
  AsdbEnableUserPairs(s);
  // The images hold arbitrary input, so this check requires registration itself to leave them
  // sound, whether it keeps or replaces their content.
  Check(words, pairs, "registration");

  // The position of a name is its operation number in the switch, and the seed writer uses the
  // same numbers. Inserting a name in the middle would change what existing inputs do.
  static const char* const kNames[] = {"add word",  "delete word", "find word", "add reorder word",
                                       "delete reorder word", "walk words", "add pair", "delete pair",
                                       "substitution", "walk pairs", "context", "list build", "decay"};
  constexpr std::size_t kOps = sizeof kNames / sizeof kNames[0];
  std::size_t at = 0;
  // An operation needs its number and its length byte, so a single byte left at the end is
  // ignored.
  while (at + 1 < size) {
    const std::size_t op = data[at++] % kOps;
    // Gives 1 to 20 letters, within the 24 of the array: a byte of 45 gives 6. The word comes out
    // shorter if the input ends first.
    const u16 n = static_cast<u16>(1 + data[at++] % 20);
    u16 word[24];
    u16 length = 0;
    while (length < n && at < size) {
      const std::uint8_t b = data[at++];
      // Bytes 255 and 254 bring in a letter outside ASCII and a space; the others wrap round the
      // alphabet, so 30 gives 'e'.
      word[length++] = b == 255 ? u16{0xE9} : b == 254 ? u16{u' '} : static_cast<u16>(u'a' + b % 26);
    }
    SelectionEntry record{};
    std::copy(word, word + length, record.word);
    record.wordLength = length;
    switch (op) {
      case 0: RudbAddWord(s, word, length); break;
      case 1: RudbDeleteWord(s, word, length); break;
      case 2: RudbFindWord(s, word, length); break;
      case 3: RudbAddReorderWord(s, record); break;
      case 4: RudbDeleteReorderWord(s, word, length); break;
      case 5: {
        u16 out[EntryChars];
        u8 got = 0;
        // Every fourth call passes false for the last argument, and the cap of 30 ends a walk that
        // keeps returning StatusOk.
        for (int i = 0; i < 30 && RudbNextWord(s, out, &got, i % 4 != 3) == StatusOk; ++i) {
        }
        break;
      }
      case 6: {
        const u16 cut = static_cast<u16>(std::max<u16>(1, length / 3));
        AsdbAddPair(s, word, word + cut, cut, static_cast<u16>(length - cut));
        break;
      }
      case 7: AsdbDeletePair(s, word, length); break;
      case 8: {
        u16 out[256];
        u16 got = 0;
        AsdbGetSubstitution(s, word, length, out, &got);
        break;
      }
      case 9: {
        u16 shortcut[256], substitution[256], a = 0, b = 0;
        for (int i = 0; i < 30 && AsdbGetPair(s, shortcut, &a, substitution, &b, i % 4 != 3) == StatusOk; ++i) {
        }
        break;
      }
      case 10:
        CdbSetContextWords(s, word, length);
        CdbLearnWord(s, &record);
        CdbCloseWord(s);
        break;
      // Types the word as explicit symbols into an emptied buffer, builds a list from them and
      // accepts the first entry if there is one, so the stores also change through normal
      // selection.
      case 11: {
        SymbBufClear(w.get());
        for (u16 i = 0; i < length; ++i) SymbBufAddExplicit(w.get(), word[i], 0, NoListPosition, &s->local);
        u8 count = 0, defaultIndex = 0;
        ListBuild(s, w.get(), &count, &defaultIndex);
        if (count > 0) ListAcceptEntry(s, w.get(), 0);
        break;
      }
      // Only 12 gets here, since the modulo leaves 0 to 12; a byte of 25 is one that does.
      default: RudbDecayAll(s); break;
    }
    // Checking after each operation makes the message name the first one that left an image
    // unsound.
    Check(words, pairs, kNames[op]);
  }
  g_images.clear();
  return 0;
}
