// Language selection from the host's side: languages, bilingual switch, read
// callback, readiness, word characters, version text, and the database the
// ldbwrite program writes at build time.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "candidates/languages.h"
#include "candidates/ldbpairs.h"
#include "ldb_host.h"

namespace qwo::test {
namespace {

// The tests bind an LdbHost to in-memory database files keyed by language id, then drive the
// language calls on its context and compare statuses and the state left in ctx and info. Order
// matters throughout: SetFile, then Install for the read callback, then LingSetLanguages, which
// loads the primary and makes it current; LdbSelectLanguage moves between the two afterwards. The
// fixture's two files differ in words, alphabet and version bytes, so a result shows which
// database it came from. Within a test the steps build on the state left by the previous ones, so
// reordering them changes what is checked.
std::vector<u8> Database(u16 language, const std::vector<std::string>& words,
                         std::array<u8, 4> version = {1, 0, 0, 0}) {
  ldbwrite::LdbWriterOptions o;
  o.language = language;
  o.contentVersion = version;
  return WriteLdb(words, o);
}

// Googletest makes a new fixture for each test, so a test starts with both files registered and
// the callback installed but no language set. Several tests check that unset state before they
// call LingSetLanguages.
class LanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.SetFile(0x0109, Database(0x0109, {"the", "and", "Zoe"}, {1, 2, 3, 4}));
    // The literal is split after \xBC because a hex escape takes as many hex digits as follow, and
    // the b and e of "ber" would be read as part of it.
    host.SetFile(0x0107, Database(0x0107, {"der", "und", "\xC3\xBC" "ber"}, {5, 6, 7, 8}));
    ASSERT_EQ(host.Install(), StatusOk);
  }
  LdbHost host;
};

TEST_F(LanguagesTest, SetLanguagesTable) {
  struct Case {
    u16 primary, secondary;
    EngineStatus expected;
    u16 primaryAfter, secondaryAfter;
  };
  // A bare 0x0009 finds the 0x0109 file, and the full id is what gets stored. A secondary of
  // 0x00FF or 0x0100 counts as none and still succeeds. In the last row the primary fails, yet the
  // secondary's 0x0107 is kept, so a failure does not mean that both fields are zero.
  const Case cases[] = {
      {0x0009, 0, StatusOk, 0x0109, 0},
      {0x0109, 0x0007, StatusOk, 0x0109, 0x0107},
      {0x0009, 0x0009, StatusSameLanguage, 0, 0},
      {0x0009, 0x00FF, StatusOk, 0x0109, 0},
      {0x0009, 0x0100, StatusOk, 0x0109, 0},
      {0, 0x0009, StatusNoPrimaryLanguage, 0, 0},
      {0x0009, 0x0005, StatusReadFailed, 0, 0},  // no file for the secondary
      {0x0005, 0x0007, StatusReadFailed, 0, 0x0107},
  };
  for (const Case& c : cases) {
    // A new host per row: an expected 0 then means the call left the field unset, not that a value
    // from an earlier row was cleared.
    LdbHost h;
    h.SetFile(0x0109, host.File(0x0109));
    h.SetFile(0x0107, host.File(0x0107));
    ASSERT_EQ(h.Install(), StatusOk);
    SCOPED_TRACE(testing::Message() << std::hex << c.primary << " " << c.secondary);
    EXPECT_EQ(LingSetLanguages(h.ctx(), c.primary, c.secondary), c.expected);
    // Readiness is all or nothing: the signature is set on success and is 0 after a failure, even
    // in the row where a secondary language was stored.
    EXPECT_EQ(h.ctx()->ldbReadySignature, c.expected == StatusOk ? InitSignature : 0);
    EXPECT_EQ(h.info()->primaryLanguage, c.primaryAfter);
    EXPECT_EQ(h.info()->secondaryLanguage, c.secondaryAfter);
    if (c.expected == StatusOk) {
      EXPECT_EQ(h.info()->ldbLanguage, c.primaryAfter) << "the primary is current";
      EXPECT_EQ(h.info()->wordLanguage, c.primaryAfter);
    }
  }
}

TEST_F(LanguagesTest, BilingualSwitch) {
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0x0107), StatusOk);
  // Puts the host by hand into the state of someone writing in the second language, so that the
  // resets below have something to undo.
  host.symbols()->secondaryActive = 1;
  host.info()->wordLanguage = 0x0107;
  ASSERT_EQ(LdbSelectLanguage(host.ctx(), 0x0107), StatusOk);

  EXPECT_EQ(LingDisableBilingual(host.ctx()), StatusOk);
  EXPECT_FALSE(host.info()->featureFlags & FeatureBilingual);
  EXPECT_EQ(host.info()->ldbLanguage, 0x0109) << "the primary database is current again";
  EXPECT_EQ(host.symbols()->secondaryActive, 0);
  EXPECT_EQ(host.info()->wordLanguage, 0x0109);

  // Disabling has just reset these two fields. They are set again because otherwise the checks
  // after enabling would pass without that call doing anything.
  host.symbols()->secondaryActive = 1;
  host.info()->wordLanguage = 0x0107;
  EXPECT_EQ(LingEnableBilingual(host.ctx()), StatusOk);
  EXPECT_TRUE(host.info()->featureFlags & FeatureBilingual);
  EXPECT_EQ(host.symbols()->secondaryActive, 0);
  EXPECT_EQ(host.info()->wordLanguage, 0x0109);

  EXPECT_EQ(LingEnableBilingual(nullptr), StatusBadParameter);
  EXPECT_EQ(LingDisableBilingual(nullptr), StatusBadParameter);
  EXPECT_EQ(LingSetLanguages(nullptr, 9, 0), StatusBadParameter);
}

TEST_F(LanguagesTest, ReadCallbackAndReadiness) {
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  EXPECT_EQ(LdbCheckReady(host.ctx()), StatusOk);
  const LdbReadCallback read = host.ctx()->ldbRead;
  // The rejected call still has an effect: it clears the readiness signature, so the database
  // cannot be used although the old callback is still in place.
  EXPECT_EQ(LdbSetReadCallback(host.ctx(), nullptr), StatusOutOfRange);
  EXPECT_EQ(host.ctx()->ldbReadySignature, 0);
  EXPECT_EQ(host.ctx()->ldbRead, read) << "a null callback is not stored";
  EXPECT_EQ(LdbCheckReady(host.ctx()), StatusNotLoaded);
  u8 exact = 0, lower = 0;
  // The same unready state has two names: LdbCheckReady reports StatusNotLoaded, a lookup
  // StatusNotInitialised.
  EXPECT_EQ(host.Find(0x0109, u"the", &exact, &lower), StatusNotInitialised);
  EXPECT_EQ(LdbCheckReady(nullptr), StatusBadParameter);

  ASSERT_EQ(host.Install(), StatusOk);
  EXPECT_EQ(host.Find(0x0109, u"the", &exact, &lower), StatusNotInitialised) << "languages must be set again";
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  EXPECT_EQ(host.Find(0x0109, u"the", &exact, &lower), StatusWordFound);
}

TEST_F(LanguagesTest, WordCharacters) {
  EXPECT_TRUE(LdbIsWordChar(host.ctx(), 0x0109, '5')) << "digits, with no database selected";
  EXPECT_FALSE(LdbIsWordChar(host.ctx(), 0x0109, 'Q')) << "languages not set: a..z only";
  EXPECT_TRUE(LdbIsWordChar(host.ctx(), 0x0109, 'q'));

  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0x0107), StatusOk);
  // The alphabet of a loaded database decides, and it holds just the characters of its words: Z
  // comes from "Zoe", while q occurs in none of "the", "and", "Zoe" and is refused, though it was
  // accepted before the languages were set.
  EXPECT_TRUE(LdbIsWordChar(host.ctx(), 0x0109, 'Z'));
  EXPECT_FALSE(LdbIsWordChar(host.ctx(), 0x0109, 'q'));
  EXPECT_FALSE(LdbIsWordChar(host.ctx(), 0x0109, 0x00FC));
  EXPECT_TRUE(LdbIsWordChar(host.ctx(), 0x0107, 0x00FC)) << "the other language's alphabet";
  EXPECT_EQ(host.info()->ldbLanguage, 0x0109) << "and back";
  EXPECT_TRUE(LdbIsWordChar(host.ctx(), 0x0107, '0'));
}

TEST_F(LanguagesTest, VersionText) {
  u16 text[80];
  u16 count = 0;
  EXPECT_EQ(LdbFormatVersion(host.ctx(), text, 80, &count), StatusNotLoaded);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  // The capacity must cover the full two-language text and its margin: 69 is refused and 70
  // accepted, even though one language yields 34 characters.
  EXPECT_EQ(LdbFormatVersion(host.ctx(), text, 69, &count), StatusBufferTooSmall);
  EXPECT_EQ(LdbFormatVersion(host.ctx(), nullptr, 80, &count), StatusBadParameter);
  EXPECT_EQ(LdbFormatVersion(host.ctx(), text, 80, nullptr), StatusBadParameter);
  ASSERT_EQ(LdbFormatVersion(host.ctx(), text, 70, &count), StatusOk);
  ASSERT_EQ(count, 34);
  // Compares 61 characters although count is 34: with one language the second half of the template
  // stays in the buffer as letters, so callers must stop at count. The language prints low byte
  // first, 0x0109 as L09.01.
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), 61),
            u"QWO LDB T02.03 L09.01 V01.02.03.04 Taa.bb Lcc.dd Vff.gg.hh.ii");

  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0x0107), StatusOk);
  // Makes the secondary current first. Formatting has to visit both databases, and the check on
  // ldbLanguage shows that it returns to this one and not simply to the primary.
  ASSERT_EQ(LdbSelectLanguage(host.ctx(), 0x0107), StatusOk);
  ASSERT_EQ(LdbFormatVersion(host.ctx(), text, 70, &count), StatusOk);
  ASSERT_EQ(count, 61);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), 61),
            u"QWO LDB T02.03 L09.01 V01.02.03.04 T02.03 L07.01 V05.06.07.08");
  EXPECT_EQ(host.info()->ldbLanguage, 0x0107) << "the language current before";

  // A secondary that no longer loads is reported; the primary part is written.
  host.File(0x0107)[32] = 4;
  EXPECT_EQ(LdbFormatVersion(host.ctx(), text, 70, &count), StatusWrongDbType);
  EXPECT_EQ(count, 34);
}

TEST_F(LanguagesTest, VersionTextReadFailureLeavesTheLanguageCurrentBefore) {
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0x0107), StatusOk);
  ASSERT_EQ(LdbSelectLanguage(host.ctx(), 0x0107), StatusOk);
  // Selecting reads no content-version byte, the text does.
  host.failReadsAt = 53;
  u16 text[70];
  u16 count = 0;
  EXPECT_EQ(LdbFormatVersion(host.ctx(), text, 70, &count), StatusReadFailed);
  EXPECT_EQ(host.info()->ldbLanguage, 0x0107);
  // The tables must belong to the restored language too. The enumeration below proves it by
  // reading the German words without another select.
  EXPECT_EQ(host.info()->ldb.ldbTablesValid, 1);
  host.failReadsAt = 0xFFFFFFFF;
  EXPECT_EQ(ToUtf8(host.Enumerate()), (std::vector<std::string>{"der", "und", "\xC3\xBC" "ber"}));
}

TEST(LdbToolOutput, SmallDatabaseFromTheWordList) {
  std::ifstream in(TYPHRA_SMALL_LDB, std::ios::binary);
  ASSERT_TRUE(in) << TYPHRA_SMALL_LDB;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> words;
  std::string error;
  // The expected words come from parsing the list itself, so the database is checked against its
  // source and not against a copy kept here.
  ASSERT_TRUE(ldbwrite::ParseWordList(ReadDataFile("small.txt"), words, error)) << error;

  LdbHost host;
  host.SetFile(0x0109, bytes);
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0009, 0), StatusOk);
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0009, host.ctx()->ldbRead), StatusOk);
  u16 text[70];
  u16 count = 0;
  ASSERT_EQ(LdbFormatVersion(host.ctx(), text, 70, &count), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text), count), u"QWO LDB T02.03 L09.01 V01.02.03.04");
  EXPECT_EQ(host.Enumerate(), words);

  const LdbPairInfo& pairs = host.info()->ldb.pairs;
  EXPECT_EQ(pairs.ldbPairPresent, 1);
  EXPECT_EQ(pairs.ldbPairLanguage, 0x09);
  EXPECT_EQ(pairs.ldbPairCount, 3);
  // A pair record opens with the length of its shortcut, 3 for "brb", and the UTF-16 characters
  // follow from the next byte.
  EXPECT_EQ(LdbReadU8(host.ctx(), pairs.ldbPairStart), 3) << "\"brb\"";
  EXPECT_EQ(LdbReadU16(host.ctx(), pairs.ldbPairStart + 1), u'b');
}

TEST(LdbPairBlock, FoundAfterOtherBlocksAndClearedWithout) {
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  // Two unrelated blocks, one of 40 bytes and one empty, so finding the pairs means stepping over
  // blocks by their size, including size zero.
  o.extraBlocks = {{5, std::vector<u8>(40, 2)}, {9, {}}};
  o.pairs = {{u"omw", u"on my way"}};
  LdbHost host;
  host.SetFile(0x0109, WriteLdb({"on", "my", "way"}, o));
  // The options are reused for the second file; without clearing them it would carry the pair as
  // well and the final checks would fail.
  o.extraBlocks.clear();
  o.pairs.clear();
  o.language = 0x0107;
  host.SetFile(0x0107, WriteLdb({"auf"}, o));
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  // A reference into the host's info, so after the language switch below the same name shows the
  // new database's values.
  const LdbPairInfo& p = host.info()->ldb.pairs;
  EXPECT_EQ(p.ldbPairPresent, 1);
  EXPECT_EQ(p.ldbPairCount, 1);
  // The end offset is where the last record starts, not one past it, so a walk over the records
  // must include it.
  EXPECT_EQ(p.ldbPairStart, p.ldbPairEnd) << "one record";
  // One length byte and three 2-byte characters of "omw" put the next length at 1 + 3 * 2 = 7; "on
  // my way" has 9 characters.
  EXPECT_EQ(LdbReadU8(host.ctx(), p.ldbPairStart + 7), 9) << "substitution length";
  ASSERT_EQ(LdbSelectLanguage(host.ctx(), 0x0107), StatusOk);
  EXPECT_EQ(p.ldbPairPresent, 0);
  EXPECT_EQ(p.ldbPairCount, 0);
}

}  // namespace
}  // namespace qwo::test
