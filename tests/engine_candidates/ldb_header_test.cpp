// Header and character tables: the load rules, the language id rule, what a
// failed load leaves behind, and the integrity hash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "candidates/languages.h"
#include "ldb_host.h"

namespace qwo::test {
namespace {

using ldbwrite::LdbLayout;

// The order matters: Enumerate must return the words exactly as listed here. Zoe brings the only
// capital letter, which the tests of LdbIsWordChar rely on.
const std::vector<std::string> kWords = {"the", "of", "and", "a", "Zoe", "caf\xC3\xA9", "to"};

ldbwrite::LdbWriterOptions Options() {
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  o.alphabetOrder = ldbwrite::AlphabetOrder::CodePoint;  // the markers come last
  return o;
}

// Finds the section offsets behind two tables of variable length: n entries of 4 bytes, then a
// big-endian count k and k entries of 2 bytes. With n = 2 and k = 10, k is read from bytes 74 and
// 75 and the result is 65 + 1 + 8 + 2 + 20 + 510 = 606.
std::size_t OffsetTable(const std::vector<u8>& b) {
  const std::size_t n = b[65];
  const std::size_t k = static_cast<std::size_t>((b[65 + 1 + 4 * n] << 8) | b[65 + 2 + 4 * n]);
  return 65 + 1 + 4 * n + 2 + 2 * k + 510;
}

// Changes the alphabet only; the coded sections keep the indices they were planned with, so this
// suits cases where the load is refused.
void RemoveChar(LdbLayout& l, u16 c) { std::erase(l.alphabet, c); }

// Section 1 starts one byte before section 0 does.
void StartSecondSectionEarly(std::vector<u8>& b) {
  // Offsets are three bytes, high byte first, and section 1 follows section 0 directly. If section
  // 0 starts at 0x000300, section 1 gets 0x0002FF, stored as 00 02 FF.
  const std::size_t at = OffsetTable(b);
  const u32 first = (static_cast<u32>(b[at]) << 16) | (b[at + 1] << 8) | b[at + 2];
  const u32 second = first - 1;
  b[at + 3] = static_cast<u8>(second >> 16);
  b[at + 4] = static_cast<u8>(second >> 8);
  b[at + 5] = static_cast<u8>(second);
}

// A case damages the database at either of two stages: layoutEdit changes the plan before the
// writer runs, byteEdit the finished file, for damage such as a cut that a plan cannot express. A
// null function leaves its stage alone.
struct HeaderCase {
  const char* name;
  std::function<void(LdbLayout&)> layoutEdit;
  std::function<void(std::vector<u8>&)> byteEdit;
  EngineStatus expected;
};

// Limits are tested in pairs, the last accepted value and the first refused one (32 and 33
// sections, 136 and 137 characters). The case with two kinds of damage fixes which status wins:
// the unclassified character is reported, not the section offsets.
TEST(LdbHeader, LoadRules) {
  const HeaderCase cases[] = {
      {"as written", nullptr, nullptr, StatusOk},
      {"database type 4", [](LdbLayout& l) { l.dbType = 4; }, nullptr, StatusWrongDbType},
      {"layout version 3", [](LdbLayout& l) { l.layoutVersion = 3; }, nullptr, StatusBadDbVersion},
      {"format word 2", [](LdbLayout& l) { l.format = 2; }, nullptr, StatusBadDbFormat},
      {"language low byte", [](LdbLayout& l) { l.language = 0x0107; }, nullptr, StatusLdbMismatch},
      {"language high byte", [](LdbLayout& l) { l.language = 0x0209; }, nullptr, StatusLdbMismatch},
      {"no sections", [](LdbLayout& l) { l.sections.clear(), l.sectionOrder.clear(); }, nullptr, StatusDbCorrupt},
      {"33 sections",
       [](LdbLayout& l) {
         while (l.sections.size() < 33) {
           // The order entry comes first because the size before the push is the new section's
           // index: with 4 sections present, 4 is entered and the section then becomes number 4.
           l.sectionOrder.push_back(static_cast<u8>(l.sections.size()));
           l.sections.push_back({0xFF, 0});
         }
       },
       nullptr, StatusDbCorrupt},
      {"32 sections",
       [](LdbLayout& l) {
         // Extra sections of end-of-word runs: index of U+0000 is 0 in code-point order.
         while (l.sections.size() < 32) {
           l.sectionOrder.push_back(static_cast<u8>(l.sections.size()));
           // This case loads, so its words are enumerated too. Each added section therefore has to
           // cover all seven words with the end-of-word character and add no letter; the last byte
           // is the index of U+16FD.
           l.sections.push_back({0xFF, 0, static_cast<u8>(kWords.size()), 0xFF,
                                 static_cast<u8>(std::find(l.alphabet.begin(), l.alphabet.end(), 0x16FD) -
                                                 l.alphabet.begin())});
         }
       },
       nullptr, StatusOk},
      {"alphabet of 136",
       [](LdbLayout& l) {
         // Appending leaves the indices of the existing characters as they were, so the coded
         // words still decode to the same list.
         for (u16 c = 0x0100; l.alphabet.size() < 136; ++c) l.alphabet.push_back(c);
       },
       nullptr, StatusOk},
      {"alphabet of 137",
       [](LdbLayout& l) {
         for (u16 c = 0x0100; l.alphabet.size() < 137; ++c) l.alphabet.push_back(c);
       },
       nullptr, StatusDbCorrupt},
      {"without U+0000", [](LdbLayout& l) { RemoveChar(l, 0x0000); }, nullptr, StatusDbCorrupt},
      {"without U+16FD", [](LdbLayout& l) { RemoveChar(l, 0x16FD); }, nullptr, StatusDbCorrupt},
      {"without U+16FE", [](LdbLayout& l) { RemoveChar(l, 0x16FE); }, nullptr, StatusDbCorrupt},
      {"without U+16FF", [](LdbLayout& l) { RemoveChar(l, 0x16FF); }, nullptr, StatusDbCorrupt},
      {"an unclassified character", [](LdbLayout& l) { l.alphabet.push_back(0x10A0); }, nullptr,
       StatusBadDbFormat},
      {"a section that ends before it starts", nullptr, StartSecondSectionEarly, StatusDbCorrupt},
      {"an unclassified character and a section that ends before it starts",
       [](LdbLayout& l) { l.alphabet.push_back(0x10A0); }, StartSecondSectionEarly, StatusBadDbFormat},
      {"cut inside the header", nullptr, [](std::vector<u8>& b) { b.resize(52); }, StatusReadFailed},
      {"cut inside the tables", nullptr, [](std::vector<u8>& b) { b.resize(80); }, StatusDbCorrupt},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Planned anew for each case, so that edits do not add up.
    LdbLayout layout = PlanLdb(kWords, Options());
    if (c.layoutEdit) c.layoutEdit(layout);
    std::vector<u8> bytes = BuildLdb(layout);
    if (c.byteEdit) c.byteEdit(bytes);
    LdbHost host;
    host.SetFile(0x0109, bytes);
    ASSERT_EQ(host.Install(), StatusOk);
    EXPECT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), c.expected);
    // With a new host for each case no earlier load can show through, so signature, feature bit
    // and table flag must agree. After an earlier good load they need not, as
    // FailedLoadLeavesNoTablesInUse shows.
    const bool loaded = c.expected == StatusOk;
    EXPECT_EQ(host.ctx()->ldbReadySignature, loaded ? InitSignature : 0);
    EXPECT_EQ((host.info()->featureFlags & FeatureLdbLoaded) != 0, loaded);
    EXPECT_EQ(host.info()->ldb.ldbTablesValid, loaded ? 1 : 0);
    if (loaded) {
      EXPECT_EQ(ToUtf8(host.Enumerate()), kWords);
    }
  }
}

TEST(LdbHeader, TablesDescribeTheAlphabet) {
  LdbHost host;
  host.SetFile(0x0109, WriteLdb({"ab", "\xD0\x96", "\xCE\xB1", "Q"}, Options()));  // Ж, α
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  const LdbTables& t = host.info()->ldb.tables;
  EXPECT_EQ(t.ldbSectionCount, 2);
  EXPECT_EQ(t.ldbAlphabetSize, 9);  // U+0000, Q, a, b, α, Ж and the three markers
  // Only α and Ж count as wide. The markers stay out although their codes are higher, or the
  // maximum would be 0x16FF instead of 0x0416.
  EXPECT_EQ(t.ldbWideCharCount, 2);
  EXPECT_EQ(t.ldbWideCharMin, 0x03B1);
  EXPECT_EQ(t.ldbWideCharMax, 0x0416);
  EXPECT_EQ(t.ldbHasUpperCase, 1);
  EXPECT_EQ(t.ldbCodeChar[255], 255);
  EXPECT_EQ(t.ldbAlphabet[t.ldbEndOfWordIndex], 0x0000);
  EXPECT_EQ(t.ldbAlphabet[t.ldbEndCode], 0x16FD);
  // A character that is not in the alphabet gets the index of the end marker, which no letter can
  // have.
  EXPECT_EQ(t.ldbNoCharIndex, t.ldbEndCode);
  EXPECT_EQ(t.ldbAlphabet[LdbCharIndex(host.ctx(), u'b')], u'b');
  EXPECT_EQ(t.ldbAlphabet[LdbCharIndex(host.ctx(), 0x0416)], 0x0416);
  EXPECT_EQ(LdbCharIndex(host.ctx(), u'z'), t.ldbNoCharIndex);
  EXPECT_EQ(LdbCharIndex(host.ctx(), 0x03B2), t.ldbNoCharIndex) << "inside the wide range, not in the alphabet";
  EXPECT_EQ(LdbCharIndex(host.ctx(), 0x0500), t.ldbNoCharIndex) << "outside the wide range";
  EXPECT_EQ(LdbCharIndex(host.ctx(), 0x16FE), t.ldbNoCharIndex) << "markers are not characters";
}

// An id whose high byte is 0 gets 1 there: 0x0009 becomes 0x0109, while 0x0409 stays. The header
// is compared with the completed id, so a file that stores 0x0009 is refused even when 0x0009 was
// asked for.
TEST(LdbHeader, LanguageIdGetsItsVariantByte) {
  struct Case {
    u16 stored;
    u16 asked;
    EngineStatus expected;
    u16 current;
  };
  const Case cases[] = {
      {0x0109, 0x0009, StatusOk, 0x0109},
      {0x0109, 0x0109, StatusOk, 0x0109},
      {0x0409, 0x0409, StatusOk, 0x0409},
      {0x0009, 0x0009, StatusLdbMismatch, 0x0109},  // a file must carry the variant byte
  };
  for (const Case& c : cases) {
    LdbLayout layout = PlanLdb(kWords, Options());
    layout.language = c.stored;
    LdbHost host;
    // The callback looks files up by the engine's current language, so the file goes under the
    // completed id, not under the one asked for.
    host.SetFile(c.current, BuildLdb(layout));
    ASSERT_EQ(host.Install(), StatusOk);
    EXPECT_EQ(LdbSelectLanguage(host.ctx(), c.asked), c.expected) << std::hex << c.stored << " " << c.asked;
    EXPECT_EQ(host.info()->ldbLanguage, c.current);
    EXPECT_EQ(host.symbols()->language, c.asked) << "the symbol buffer gets the id as asked";
  }
  LdbHost host;
  ASSERT_EQ(host.Install(), StatusOk);
  EXPECT_EQ(LdbSelectLanguage(host.ctx(), 0x0100), StatusNotLoaded);
  EXPECT_EQ(host.info()->ldbLanguage, 0) << "nothing changes for an id without a language";
}

TEST(LdbHeader, FailedLoadLeavesNoTablesInUse) {
  LdbHost host;
  host.SetFile(0x0109, WriteLdb(kWords, Options()));
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  LdbTables before;
  // Copied as raw bytes because the check below is a memcmp, which compares padding as well.
  std::memcpy(&before, &host.info()->ldb.tables, sizeof before);

  struct Damage {
    const char* name;
    std::function<void(LdbLayout&)> edit;
    EngineStatus expected;
  };
  const Damage damages[] = {
      {"format word", [](LdbLayout& l) { l.format = 2; }, StatusBadDbFormat},
      {"alphabet too long", [](LdbLayout& l) { l.alphabet.resize(200, 'x'); }, StatusDbCorrupt},
      {"no run extension", [](LdbLayout& l) { RemoveChar(l, 0x16FF); }, StatusDbCorrupt},
      {"unclassified", [](LdbLayout& l) { l.alphabet.push_back(0x10A0); }, StatusBadDbFormat},
  };
  // The host is kept from case to case, so from the second case on a failed load follows a failed
  // load, and the tables must still equal those of the first good one.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // The same language's file, damaged: another language would also do.
    LdbLayout layout = PlanLdb({"zz", "yy"}, Options());
    // The words differ from kWords, so tables taken over from this file would show in the
    // comparison below.
    d.edit(layout);
    host.SetFile(0x0109, BuildLdb(layout));
    EXPECT_EQ(LdbSelectLanguage(host.ctx(), 0x0109), d.expected);
    EXPECT_EQ(host.info()->ldbLanguage, 0x0109);
    EXPECT_TRUE(host.info()->featureFlags & FeatureLdbLoaded) << "the earlier load's bit stays";
    EXPECT_EQ(std::memcmp(&before, &host.info()->ldb.tables, sizeof before), 0) << "nothing half-read is kept";
    EXPECT_EQ(host.info()->ldb.ldbTablesValid, 0);

    // No lookup reads word sections through tables that do not describe the file.
    host.logReads = true;
    // Emptied for each case, so that reads logged in one are not reported again in the next.
    host.log.clear();
    // Starts at a nonzero value, so that the 0 checked below proves the lookup has written it.
    u8 exact = 9, lower = 9;
    EXPECT_EQ(host.Find(0x0109, u"the", &exact, &lower), StatusNoMoreEntries);
    EXPECT_EQ(exact, 0);
    EXPECT_TRUE(host.log.empty()) << "no read at all";
    EXPECT_TRUE(host.Enumerate().empty());
    EXPECT_TRUE(host.log.empty());
    // The letter t is in the alphabet of the tables still in memory, yet it is not found:
    // ldbTablesValid decides, not the table contents.
    EXPECT_EQ(LdbCharIndex(host.ctx(), 't'), before.ldbNoCharIndex);
    EXPECT_EQ(LdbFindCharIndex(host.ctx(), 't'), before.ldbNoCharIndex);
    // No word contains q and one contains Z, so these two answers cannot come from the old
    // alphabet. Z is a word character again after the good load below.
    EXPECT_TRUE(LdbIsWordChar(host.ctx(), 0x0109, 'q'));
    EXPECT_FALSE(LdbIsWordChar(host.ctx(), 0x0109, 'Z')) << "as without a database";
    // Switched off before the next load, which has to read.
    host.logReads = false;
  }
  // Loading a sound file again brings everything back.
  host.SetFile(0x0109, WriteLdb(kWords, Options()));
  EXPECT_EQ(LdbSelectLanguage(host.ctx(), 0x0109), StatusOk);
  EXPECT_EQ(ToUtf8(host.Enumerate()), kWords);
  EXPECT_TRUE(LdbIsWordChar(host.ctx(), 0x0109, 'Z'));
}

TEST(LdbIntegrity, EveryByteButTheHashCounts) {
  const std::vector<u8> good = WriteLdb(kWords, Options());
  LdbHost host;
  host.SetFile(0x0109, good);
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  ASSERT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0109, host.ctx()->ldbRead), StatusOk);
  for (std::size_t i = 0; i < good.size(); ++i) {
    // Bytes 63 and 64 hold the stored hash itself.
    if (i == 63 || i == 64) continue;
    std::vector<u8> bad = good;
    bad[i] ^= 0x01;
    // The damaged file goes under 0x0107 while 0x0109 stays selected, so the end of the test can
    // check that verification puts the earlier language back.
    host.SetFile(0x0107, bad);
    EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0107, host.ctx()->ldbRead), StatusDbCorrupt) << "byte " << i;
  }
  std::vector<u8> longer = good;
  // The added byte is 0, so the check must notice the greater length even where the extra content
  // is zero.
  longer.push_back(0);
  host.SetFile(0x0107, longer);
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0107, host.ctx()->ldbRead), StatusDbCorrupt) << "a byte added";
  // 64 bytes keep the first hash byte, at 63, and lose the second, at 64. That is a failed read,
  // not a hash that differs.
  host.SetFile(0x0107, std::vector<u8>(good.begin(), good.begin() + 64));
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0107, host.ctx()->ldbRead), StatusReadFailed) << "hash cut";

  // The language selected before is current again, its tables in use.
  EXPECT_EQ(host.info()->ldbLanguage, 0x0109);
  EXPECT_EQ(host.info()->ldb.ldbTablesValid, 1);
  EXPECT_EQ(ToUtf8(host.Enumerate()), kWords);
}

TEST(LdbIntegrity, ArgumentsAndTheLanguageLeftCurrent) {
  LdbHost host;
  host.SetFile(0x0109, WriteLdb(kWords, Options()));
  EXPECT_EQ(LdbVerifyIntegrity(nullptr, 0x0109, host.ctx()->ldbRead), StatusBadParameter);
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0109, nullptr), StatusBadParameter);
  ASSERT_EQ(host.Install(), StatusOk);
  // Kept in a variable because the context's own callback is cleared further down, while
  // verification takes the callback as an argument.
  const LdbReadCallback read = host.ctx()->ldbRead;
  // An id with low byte 0 names no language. Verification answers with a mismatch here, where
  // LdbSelectLanguage gives StatusNotLoaded.
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0200, read), StatusLdbMismatch);
  host.ctx()->initSignature = 0;
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0109, read), StatusNotInitialised);
  host.ctx()->initSignature = InitSignature;

  // Without a callback installed beforehand no language is left current.
  host.ctx()->ldbRead = nullptr;
  // The id is completed here too: 0x0009 reaches the file stored under 0x0109. The callback passed
  // in serves this call only, and the context's own stays null.
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0009, read), StatusOk);
  EXPECT_EQ(host.info()->ldbLanguage, 0);
  EXPECT_EQ(host.ctx()->ldbRead, nullptr);
}

}  // namespace
}  // namespace qwo::test
