// Language database access: the read path, the header checks in their order,
// the character tables, the character look-ups and the built-in pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "lexcore/ldb.h"
#include "lexcore/stores.h"
#include "lexcore_fixture.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::U;

// The longest word, "café", has four characters, which is where the four sections expected by the
// section test come from. Its é also puts a character outside ASCII into the alphabet.
std::vector<u8> Small() { return lxt::WriteLdb({"the", "of", "and", "a", "to", "in", "café", "I"}); }

// Offsets of the character tables of a writer-built database.
u32 AlphabetCountOffset(const std::vector<u8>& f) { return LdbOffTables + 1 + 4u * f[LdbOffTables]; }
// Steps over the tables in file order: the character count, stored as two bytes with the high byte
// first, then two bytes per character, then 2 * LdbCodeCount bytes. With 20 characters the result
// is k + 2 + 40 + 2 * LdbCodeCount. The count is read from the file itself, so call this before
// damaging it.
u32 SectionOffsetsOffset(const std::vector<u8>& f) {
  const u32 k = AlphabetCountOffset(f);
  return k + 2 + 2u * ((f[k] << 8) | f[k + 1]) + 2 * LdbCodeCount;
}

// An ASDB image whose entry for `language` enables the built-in pairs in `bits`.
std::vector<u8> AsdbImage(u16 language, u16 pairs, std::vector<u8> bits) {
  // Everything outside the one entry stays zero. The entry holds the language at 0, the pair count
  // at 2 and again at 4, and the enabling bits from 6. The numbers are copied in the machine's own
  // byte order, and nothing checks that `bits` fits in the image.
  std::vector<u8> image(10240, 0);
  u8* entry = image.data() + AsdbLanguageEntries;
  std::memcpy(entry, &language, 2);
  std::memcpy(entry + 2, &pairs, 2);
  std::memcpy(entry + 4, &pairs, 2);
  std::copy(bits.begin(), bits.end(), entry + 6);
  return image;
}

TEST(LexcoreLdbHeader, ChecksInOrderWithTheirStatuses) {
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&)> damage;
    EngineStatus status;
  };
  // Rows that damage two fields at once pin the order of the checks: the expected status belongs
  // to the earlier check. For example, a wrong type together with a wrong version must report the
  // type. Rows that damage one field show which status that check gives.
  const Case cases[] = {
      {"good", [](std::vector<u8>&) {}, StatusOk},
      {"type 4", [](std::vector<u8>& f) { f[32] = 4; }, StatusWrongDbType},
      {"type before version", [](std::vector<u8>& f) { f[32] = 2, f[33] = 3; }, StatusWrongDbType},
      {"layout version 3", [](std::vector<u8>& f) { f[33] = 3; }, StatusBadDbVersion},
      {"version before format", [](std::vector<u8>& f) { f[33] = 1, f[52] = 2; }, StatusBadDbVersion},
      {"format 2", [](std::vector<u8>& f) { f[52] = 2; }, StatusBadDbFormat},
      {"format 0x0101", [](std::vector<u8>& f) { f[51] = 1; }, StatusBadDbFormat},
      {"format before language", [](std::vector<u8>& f) { f[52] = 0, f[57] = 7; }, StatusBadDbFormat},
      {"language low byte", [](std::vector<u8>& f) { f[57] = 7; }, StatusLdbMismatch},
      {"language high byte", [](std::vector<u8>& f) { f[58] = 2; }, StatusLdbMismatch},
      {"cut before the format", [](std::vector<u8>& f) { f.resize(52); }, StatusReadFailed},
      {"cut before the high byte", [](std::vector<u8>& f) { f.resize(58); }, StatusReadFailed},
      {"no sections", [](std::vector<u8>& f) { f[65] = 0; }, StatusDbCorrupt},
      {"33 sections", [](std::vector<u8>& f) { f[65] = 33; }, StatusDbCorrupt},
      {"137 alphabet characters",
       [](std::vector<u8>& f) {
         // The count is stored high byte first, so 0 and 137 give 137, one more than the 136 that
         // are accepted.
         const u32 k = AlphabetCountOffset(f);
         f[k] = 0, f[k + 1] = 137;
       },
       StatusDbCorrupt},
      {"no U+16FF",
       [](std::vector<u8>& f) {
         // Finds the marker U+16FF and turns it into U+16FC. The count and all offsets stay as
         // they were, so the missing marker is the only thing left to refuse.
         const u32 k = AlphabetCountOffset(f);
         const u32 n = (f[k] << 8) | f[k + 1];
         for (u32 i = 0; i < n; ++i)
           if (f[k + 2 + 2 * i] == 0x16 && f[k + 3 + 2 * i] == 0xFF) f[k + 3 + 2 * i] = 0xFC;
       },
       StatusDbCorrupt},
      {"sections out of order",
       [](std::vector<u8>& f) {
         // Section offsets take three bytes each. Swapping the first two makes the second smaller
         // than the first while the file keeps its size.
         const u32 o = SectionOffsetsOffset(f);
         std::swap_ranges(f.begin() + o, f.begin() + o + 3, f.begin() + o + 3);
       },
       StatusDbCorrupt},
      {"cut inside the tables", [](std::vector<u8>& f) { f.resize(AlphabetCountOffset(f) + 10); }, StatusDbCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each row, so that no state from the previous load can affect the status.
    Engine e;
    std::vector<u8> file = Small();
    c.damage(file);
    EXPECT_EQ(e.Load(file), c.status);
    EXPECT_EQ(e.s()->language, 0x109);  // the language stays set
    // The ready signature is set only when every check has passed; after a failure at any step it
    // must read 0.
    EXPECT_EQ(e.s()->ldbReady, c.status == StatusOk ? InitSignature : 0);
  }
}

TEST(LexcoreLdbHeader, ShortOrFailedReadsFailTheHeader) {
  {
    // Answering a 2-byte request with 1 byte fails the format step.
    Engine e;
    e.ldb().maxDelivery = 1;
    EXPECT_EQ(e.Load(Small()), StatusReadFailed);
  }
  {
    Engine e;
    // No read succeeds at all here, whereas the case above delivers data but too little of it.
    e.ldb().failAfter = 0;
    EXPECT_EQ(e.Load(Small()), StatusReadFailed);
  }
  {
    // An alphabet count above 136 is refused before the alphabet is read.
    Engine e;
    std::vector<u8> file = Small();
    const u32 k = AlphabetCountOffset(file);
    // Only the low byte is changed. That is enough because this small alphabet has fewer than 256
    // characters, so the high byte is already 0.
    file[k + 1] = 137;
    e.ldb().logReads = true;
    EXPECT_EQ(e.Load(file), StatusDbCorrupt);
    // The count occupies the bytes k and k + 1, so a read that ends at k + 2 or earlier has not
    // touched the alphabet.
    for (const auto& [offset, count] : e.ldb().reads) EXPECT_LE(offset + count, k + 2u);
  }
}

TEST(LexcoreLdbLanguage, SelectionAsksForTheLanguageWithItsVariant) {
  Engine e;
  e.ldb().logReads = true;
  ASSERT_EQ(e.Load(Small()), StatusOk);
  for (u16 asked : e.ldb().languages) EXPECT_EQ(asked, 0x109);
  EXPECT_EQ(e.s()->language, 0x109);

  // A variant is asked for as it is, and needs its own high byte in the file.
  e.ldb().Set(0x209, Small());
  // The file was written for 0x109, so its high byte does not match although the low byte, 9,
  // does. The refused language still becomes the current one, but without the ready signature.
  EXPECT_EQ(LdbSelectLanguage(e.s(), 0x209), StatusLdbMismatch);
  EXPECT_EQ(e.s()->language, 0x209);
  EXPECT_EQ(e.s()->ldbReady, 0);
  // Plain 9 leads back to the file held under 0x109, so a failed selection does not prevent a
  // later good one.
  EXPECT_EQ(LdbSelectLanguage(e.s(), 9), StatusOk);
  EXPECT_EQ(e.s()->ldbReady, InitSignature);

  // Language 0: no language and no read.
  e.ldb().reads.clear();
  // The log was emptied just before, so any entry found below would come from this call.
  EXPECT_EQ(LdbSelectLanguage(e.s(), 0), StatusNotLoaded);
  EXPECT_EQ(e.s()->language, NoLanguage);
  EXPECT_TRUE(e.ldb().reads.empty());
  // A language the host has no file for.
  EXPECT_EQ(LdbSelectLanguage(e.s(), 7), StatusReadFailed);
}

TEST(LexcoreLdbLanguage, ReadCallbackRules) {
  Engine e;
  ASSERT_EQ(e.Load(Small()), StatusOk);
  // A language without a callback is refused and changes nothing but the ready signature.
  EXPECT_EQ(LdbSetReadCallback(e.s(), 9, nullptr), StatusOutOfRange);
  // The old callback is still in place, but the database no longer counts as ready.
  EXPECT_EQ(e.s()->ldbRead, &lxt::MemoryLdb::ReadFor);
  EXPECT_EQ(e.s()->ldbReady, 0);
  // Language 0 with a null callback is accepted as a way to unload: the status is StatusNotLoaded,
  // yet callback and language are both cleared.
  EXPECT_EQ(LdbSetReadCallback(e.s(), 0, nullptr), StatusNotLoaded);
  EXPECT_EQ(e.s()->ldbRead, nullptr);
  EXPECT_EQ(e.s()->language, NoLanguage);
  EXPECT_EQ(LdbSelectLanguage(e.s(), 9), StatusNotLoaded);  // no callback now
  EXPECT_EQ(LdbSetReadCallback(nullptr, 9, &lxt::MemoryLdb::ReadFor), StatusBadParameter);
  // A zeroed state was never initialised. Both entry points must refuse it, with a different
  // status from the one for a null state pointer.
  LinguisticState blank{};
  EXPECT_EQ(LdbSetReadCallback(&blank, 9, &lxt::MemoryLdb::ReadFor), StatusNotInitialised);
  EXPECT_EQ(LdbSelectLanguage(&blank, 9), StatusNotInitialised);
}

TEST(LexcoreLdbTables, AlphabetMapAndHighCharacters) {
  // Cyrillic letters are the high characters; the markers are not counted among them.
  Engine e;
  ASSERT_EQ(e.Load(lxt::WriteLdb({"да", "я", "the", "é"})), StatusOk);
  const LdbTables& t = e.s()->tables;
  // The three are а, д and я. The é is U+00E9 and does not count as high.
  EXPECT_EQ(t.highCount, 3);
  EXPECT_EQ(t.highMin, 0x0430);  // а
  EXPECT_EQ(t.highMax, 0x044F);  // я
  EXPECT_EQ(t.alphabet[t.indexNul], 0x0000);
  EXPECT_EQ(t.alphabet[t.indexEnd], 0x16FD);
  EXPECT_EQ(t.alphabet[t.indexJump], 0x16FE);
  EXPECT_EQ(t.alphabet[t.indexExtend], 0x16FF);
  EXPECT_EQ(t.defaultIndex, t.indexEnd);
  EXPECT_EQ(t.charIndex[0], t.indexNul);  // U+0000 has its map entry
  EXPECT_EQ(t.alphabet[t.charIndex[u'h']], u'h');
  // No loaded word contains x, so it shares the default index with every other unknown character.
  EXPECT_EQ(t.charIndex[u'x'], t.defaultIndex);
  EXPECT_EQ(t.alphabet[LdbFindCharIndex(e.s(), 0x0434)], 0x0434);
  EXPECT_EQ(LdbFindCharIndex(e.s(), 0x0435), t.defaultIndex);
  EXPECT_EQ(LdbCharClass(e.s(), 0x16FE), t.defaultIndex);  // outside the high range

  struct Case {
    u16 c;
    bool known;
  };
  // Being known is exact: T is unknown although t is in the words, and 5 is known although no word
  // has a digit. U+0440 lies between highMin and highMax but is absent, U+0451 lies past highMax,
  // and U+16FD is a marker.
  for (const Case& c : {Case{u't', true}, Case{u'T', false}, Case{0xE9, true}, Case{u'x', false}, Case{u'5', true},
                        Case{0x0434, true}, Case{0x0440, false}, Case{0x0451, false}, Case{0x16FD, false}})
    EXPECT_EQ(LdbIsKnownChar(e.s(), c.c), c.known) << c.c;

  // Without a database: digits and the small Latin letters.
  Engine none;
  EXPECT_FALSE(LdbIsKnownChar(none.s(), u'A'));
  EXPECT_TRUE(LdbIsKnownChar(none.s(), u'a'));
  EXPECT_TRUE(LdbIsKnownChar(none.s(), u'5'));
  EXPECT_FALSE(LdbIsKnownChar(none.s(), 0xE9));
}

TEST(LexcoreLdbTables, SectionsGetTheirStreams) {
  Engine e;
  ASSERT_EQ(e.Load(Small()), StatusOk);
  const LdbTables& t = e.s()->tables;
  ASSERT_EQ(t.sectionCount, 4);  // "café"
  for (u32 i = 0; i < t.sectionCount; ++i) {
    // The offsets table has one entry more than there are sections, so the length of section i is
    // offset i + 1 minus offset i, for the last section too.
    EXPECT_EQ(e.s()->streams[i].sectionStart, t.sectionOffsets[i]);
    EXPECT_EQ(e.s()->streams[i].sectionLength, t.sectionOffsets[i + 1] - t.sectionOffsets[i]);
  }
  EXPECT_EQ(t.sectionOffsets[t.sectionCount], e.ldb().File(0x109).size());  // no blocks after the sections
}

std::vector<u8> WithPairs(std::vector<ldbwrite::LdbPair> pairs, std::vector<ldbwrite::LdbBlock> extra = {}) {
  ldbwrite::LdbWriterOptions options;
  options.pairs = std::move(pairs);
  options.extraBlocks = std::move(extra);
  return lxt::WriteLdb({"be", "right", "back", "on", "my", "way"}, options);
}

std::vector<ldbwrite::LdbPair> DataPairs() {
  std::vector<ldbwrite::LdbPair> pairs;
  std::string error;
  // EXPECT is needed here because the ASSERT macros return without a value, which a function
  // returning a vector cannot do.
  EXPECT_TRUE(ldbwrite::ParsePairList(lxt::ReadDataFile("pairs.txt"), pairs, error)) << error;
  return pairs;
}

TEST(LexcoreLdbPairs, BlockIsFoundOnlyWithAnImage) {
  {
    Engine e;
    ASSERT_EQ(e.Load(WithPairs(DataPairs())), StatusOk);
    EXPECT_EQ(e.s()->pairs.present, 0);  // the pairs belong to the substitution store
  }
  Engine e;
  // The engine is given a raw pointer into this vector, so the vector must stay alive and
  // unresized while the engine uses it. The pointer is set before Load, since loading is when the
  // pairs block is looked up.
  std::vector<u8> image = AsdbImage(0x109, 3, {0xFF});
  e.s()->asdb = image.data();
  // An unrelated block in the same file, to show that its presence does not disturb finding the
  // pairs.
  ldbwrite::LdbBlock other{5, std::vector<u8>(9, 0xEE)};
  ASSERT_EQ(e.Load(WithPairs(DataPairs(), {other})), StatusOk);
  ASSERT_EQ(e.s()->pairs.present, 1);
  EXPECT_EQ(e.s()->pairs.count, 3);
  EXPECT_EQ(e.s()->pairs.byte5, 9);  // the writer's language byte

  u16 shortcut[32], substitution[32], n1 = 0, n2 = 0;
  const char* expected[][2] = {{"brb", "be right back"}, {"omw", "on my way"}, {"ty", "thank you"}};
  for (u16 i = 0; i < 3; ++i) {
    ASSERT_EQ(LdbGetPair(e.s(), i, shortcut, &n1, substitution, &n2), StatusOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(shortcut), n1), U(expected[i][0]));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(substitution), n2), U(expected[i][1]));
  }
  // Indexes run from 0 to count - 1, so 3 is the first one past the end.
  EXPECT_EQ(LdbGetPair(e.s(), 3, shortcut, &n1, substitution, &n2), StatusNoMoreEntries);
  EXPECT_EQ(LdbGetPair(e.s(), 0, nullptr, &n1, substitution, &n2), StatusBadParameter);

  // A failed selection forgets the block: its offsets belong to the other file.
  e.ldb().Set(0x107, {1, 2, 3});
  EXPECT_EQ(LdbSelectLanguage(e.s(), 7), StatusReadFailed);
  EXPECT_EQ(e.s()->pairs.present, 0);
  EXPECT_EQ(LdbGetPair(e.s(), 0, shortcut, &n1, substitution, &n2), StatusNoMoreEntries);
}

TEST(LexcoreLdbPairs, PairsLongerThanAListWordAreNotHandedOut) {
  Engine e;
  std::vector<u8> image = AsdbImage(0x109, 3, {0xFF});
  e.s()->asdb = image.data();
  // Forty characters exceed the 32 that the buffers below can hold.
  const std::u16string forty(40, u'x');
  ASSERT_EQ(e.Load(WithPairs({{u"ok", u"okay"}, {u"long", forty}, {u"k", u"kilo"}})), StatusOk);
  u16 shortcut[32], substitution[32], n1 = 0, n2 = 0;
  // A pair that is too long is reported for its own index and does not end the list: index 2 can
  // still be read.
  EXPECT_EQ(LdbGetPair(e.s(), 1, shortcut, &n1, substitution, &n2), StatusBufferTooSmall);
  ASSERT_EQ(LdbGetPair(e.s(), 2, shortcut, &n1, substitution, &n2), StatusOk);  // skipped by its lengths
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(substitution), n2), u"kilo");
}

}  // namespace
