// Damaged and cut databases through every reader of the language database:
// each must end in a status or a shorter result, never outside its buffers
// (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <cstring>

#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/sources.h"
#include "lexcore/stores.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;
using lxt::Engine;

// Small on purpose, since EveryByteChanged runs all readers four times per byte, yet it holds
// pairs, an extra block and a non-ASCII letter.
std::vector<u8> Sample() {
  ldbwrite::LdbWriterOptions o;
  o.skipStride = 12;
  o.pairs = {{u"brb", u"be right back"}, {u"ty", u"thank you"}};
  o.extraBlocks = {{5, {1, 2, 3}}};
  return lxt::WriteLdb({"the", "of", "and", "to", "tie", "toe", "thanks", "be", "right", "back", "café"}, o);
}

// Runs every reader over whatever the damaged file holds.
void Exercise(const std::vector<u8>& file) {
  Engine e;
  std::vector<u8> image(10240, 0);
  const u16 language = 0x109, pairs = 2;
  std::memcpy(image.data() + AsdbLanguageEntries, &language, 2);
  std::memcpy(image.data() + AsdbLanguageEntries + 2, &pairs, 2);
  image[AsdbLanguageEntries + 6] = 0xFF;
  // Must be set before Load: without a substitution store image the pair block is not taken up,
  // and the pair look-ups below would find nothing to read.
  e.s()->asdb = image.data();
  e.w()->maxCandidateLength = 32;
  if (e.Load(file) != StatusOk) return;

  u16 word[EntryChars] = {}, length = 0;
  // A search of length 0 rules out no word, so the decoder walks the columns in full.
  LdbPrepareSearch(e.s(), e.w(), 0, 0, 0);
  LdbStartDecoder(e.s(), word, &length, EntryChars);
  // A damaged run length can claim up to 65,535 words, so the cap keeps each file quick.
  for (int i = 0; i < 3000 && e.s()->decoder.ended == 0; ++i) {
    ASSERT_LE(length, e.s()->tables.sectionCount);
    LdbDecodeStream(e.s(), e.s()->decoder.word + 1);
  }
  for (const char16_t* keys : {u"tho", u"abcdefghijklmnopqrstuvwxyz"}) {
    e.Clear();
    e.w()->buildCount = 0;
    for (int k = 0; k < 4; ++k) e.Key(keys);
    // 0 runs the exact search, 2 the correction search.
    for (u8 correction : {0, 2}) ListAddLdbCandidates(e.s(), 0, 4, PassMain, correction);
  }
  SelectionEntry the = lxt::Entry(u"the");
  LdbFindWord(e.s(), the);
  u16 text[VersionTextCapacity], n = 0, shortcut[EntryChars], substitution[EntryChars], n1 = 0, n2 = 0, index = 0;
  LdbFormatVersion(e.s(), text, VersionTextCapacity, &n);
  // Index 2 is one past the sample's two pairs.
  for (u16 i = 0; i < 3; ++i) LdbGetPair(e.s(), i, shortcut, &n1, substitution, &n2);
  const u16 ty[] = {u't', u'y'};
  LdbFindPair(e.s(), ty, 2, substitution, &n2, &index);
  e.Clear();
  e.Type(u"ty");
  LdbAddPairCandidates(e.s(), 0, 2, PassMain, 0);
  for (u16 c : {u16{u'a'}, u16{0xE9}, u16{0x0430}}) LdbIsKnownChar(e.s(), c);
}

TEST(LexcoreLdbDamage, EveryByteChanged) {
  const std::vector<u8> good = Sample();
  for (std::size_t i = 32; i < good.size(); ++i) {
    // A byte 0x41 becomes 0x00, 0xFF, 0x14 and 0x42; 0xFF + 1 wraps to 0x00.
    for (u8 value : {u8{0x00}, u8{0xFF}, static_cast<u8>(good[i] ^ 0x55), static_cast<u8>(good[i] + 1)}) {
      std::vector<u8> file = good;
      file[i] = value;
      SCOPED_TRACE(testing::Message() << "byte " << i << " = " << int(value));
      Exercise(file);
      // A failed ASSERT leaves only Exercise, so the loop has to stop itself.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(LexcoreLdbDamage, EveryLength) {
  const std::vector<u8> good = Sample();
  // Runs from the empty file to one byte short of whole.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "cut to " << n);
    Exercise(std::vector<u8>(good.begin(), good.begin() + static_cast<long>(n)));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
