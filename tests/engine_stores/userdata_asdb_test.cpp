// User-data stream over both stores: the substitution store's language entries
// and pairs as golden records, a resumed export over every stage, the round trip
// into empty stores, and the import's handling of bad entries and pairs; the
// context ring keeping a noted shortcut in its stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asdb_fixture.h"
#include "cdbcheck.h"
#include "rudbcheck.h"
#include "stores/cdb.h"
#include "stores/rudb.h"
#include "stores/userdata.h"
#include "stream_fixture.h"

namespace qwo::test {
namespace {

// Both stores on one context: the substitution store through the shadow writer,
// the user word store copied by the engine itself.
struct Stores {
  AsdbHost asdb;
  Bytes rudb = Bytes(RudbMinImageSize, 0);

  // User pairs are switched on last, with the store already registered; with them off, an import
  // would count each pair as rejected.
  explicit Stores(const std::string& asdbSource = "size 10240\n") {
    EXPECT_EQ(asdb.RegisterSource(asdbSource), StatusOk);
    EXPECT_EQ(RudbRegister(ctx(), rudb.data(), RudbMinImageSize, nullptr), StatusOk);
    EXPECT_EQ(AsdbEnableUserPairs(ctx()), StatusOk);
  }
  LinguisticContext* ctx() { return asdb.ctx(); }
  void AddWord(const std::u16string& w, u16 frequency) {
    ASSERT_EQ(RudbInsertWord(ctx(), P(w), N(w), frequency), StatusOk);
  }
  struct Result {
    EngineStatus status;
    u16 imported, rejected;
  };
  // Imports from memory: with no callback, the handle argument is the address of the stream's
  // first byte. The counts are returned beside the status, because rejected entries and pairs
  // still leave it at StatusOk.
  Result Import(const Bytes& stream) {
    Result r{};
    r.status = UserDataImport(ctx(), const_cast<u8*>(stream.data()), static_cast<u32>(stream.size()), nullptr,
                              &r.imported, &r.rejected);
    return r;
  }
  u32 Records() {
    u32 bytes = 0, records = 0;
    EXPECT_EQ(UserDataExportSize(ctx(), &bytes, &records), StatusOk);
    return records;
  }
};

// As a macro it reports a failure at the line of the test that uses it. The do/while makes it one
// statement and gives rudbReport_ a scope of its own.
#define EXPECT_BOTH_SOUND(stores)                                                               \
  do {                                                                                          \
    EXPECT_ASDB_SOUND((stores).asdb);                                                           \
    const rudbcheck::Report rudbReport_ = rudbcheck::Inspect((stores).rudb.data(), RudbMinImageSize); \
    EXPECT_TRUE(rudbReport_.ok()) << rudbReport_.Describe();                                    \
  } while (0)

// Pairs in three regions (one past 255 built-in pairs' bitmap), two languages
// with pairs switched off, region 0 near the end of the area so records wrap.
const char* const kMixedSource =
    "size 10240\n"
    "rotate 9700\n"
    "pair im\tI'm\n"
    "pair u\tyou\n"
    "pair brb\tbe right back\n"
    "pair caf\u00e9s\tcoffee \u20ac houses\n"
    "pair omw\ton my way\n"
    "pair thx\tthank you\n"
    "pair lengthyshortcut\tsomething much longer than the shortcut itself\n"
    "language 9 40 3 17\n"
    "language 7 300 0 255\n"
    "language 12 5\n";

// Distinct lower-case words of 2..10 units.
void FillWords(Stores& s) {
  // Writes i * 11 in base 26 into the last units. The largest value, 59 * 11 = 649, is below 26 *
  // 26 = 676, so two digits tell the words apart and those of two units stay distinct. For i = 59
  // the length is 2 + 59 % 9 = 7 and the word "aaaaayz".
  for (unsigned i = 0; i < 60; ++i) {
    std::u16string w(2 + i % 9, u'a');
    for (unsigned k = 0, v = i * 11; k < 3 && k < w.size(); ++k, v /= 26) w[w.size() - 1 - k] = static_cast<char16_t>(u'a' + v % 26);
    s.AddWord(w, static_cast<u16>(120 + 7 * i));
  }
}

// A record is a tag, a two-byte length with the high byte first, and fields framed the same way.
// The entry states 0x28 = 40 pairs and 0x26 = 38 enabled; its fields take 5 + 5 + 5 + 35 = 50 =
// 0x32 bytes.
TEST(UserDataAsdb, GoldenEntryAndPair) {
  Stores s("size 10240\npair im\tI'm\nlanguage 9 40 3 17\n");
  Bytes bits(32, 0);
  // Forty pairs fill five whole bytes and the other 27 stay zero. Pair p is bit p % 8 of byte p /
  // 8, lowest bit first, so pair 17 is bit 1 of byte 2.
  for (int b = 0; b < 5; ++b) bits[b] = 0xFF;
  bits[0] = 0xF7;  // pair 3 off
  bits[2] = 0xFD;  // pair 17 off
  EXPECT_EQ(ExportAll(s.ctx(), 256),
            Concat({Hex("05 00 32 · 01 00 02 00 09 · 02 00 02 00 28 · 03 00 02 00 26 · 04 00 20"), bits,
                    Hex("06 00 15 · 01 00 02 00 02 · 02 00 02 69 6D · 03 00 02 00 03 · 04 00 03 49 27 6D")}));
}

TEST(UserDataAsdb, ResumedEqualsOneCallOverEveryStage) {
  Stores s(kMixedSource);
  FillWords(s);
  const Bytes whole = ExportAll(s.ctx(), 1 << 16);
  u32 size = 0, records = 0;
  ASSERT_EQ(UserDataExportSize(s.ctx(), &size, &records), StatusOk);
  EXPECT_EQ(whole.size(), size);
  EXPECT_EQ(records, 60u + 3 + 7);
  // The flags gather over all three capacities, since one capacity alone need not cut the stream
  // at either place.
  bool entries = false, pastSeam = false;
  const u32 area = 10240 - AsdbHeaderSize;
  // Pair positions count from the start of region 0, not of the area, so a sum that reaches the
  // area's size means the record lies beyond the wrap.
  const u32 region0 = s.asdb.Header(AsdbRegionStartAt);
  for (const u32 capacity : {256u, 300u, 403u}) {
    std::vector<UserDataExportState> resumes;
    EXPECT_EQ(ExportAll(s.ctx(), capacity, &resumes), whole) << capacity;
    for (const UserDataExportState& r : resumes) {
      entries = entries || r.phase == 2;
      pastSeam = pastSeam || (r.phase == 3 && region0 + r.position >= area);
    }
  }
  EXPECT_TRUE(entries) << "no call ended among the language entries";
  EXPECT_TRUE(pastSeam) << "no call resumed at a pair past the seam";

  // Resume positions out of range.
  Bytes buffer(256);
  u32 written = 0;
  u16 n = 0;
  UserDataExportState state{2, 10};
  EXPECT_EQ(UserDataExport(s.ctx(), buffer.data(), 256, &written, nullptr, &state, &n), StatusOutOfRange);
  state = {3, static_cast<u16>(area)};
  EXPECT_EQ(UserDataExport(s.ctx(), buffer.data(), 256, &written, nullptr, &state, &n), StatusOutOfRange);
}

TEST(UserDataAsdb, RoundTripIntoEmptyStoresAndASecondImportChangesNothing) {
  Stores source(kMixedSource);
  FillWords(source);
  const u32 records = source.Records();
  const Bytes stream = ExportAll(source.ctx(), 512);

  Stores target;
  ASSERT_EQ(target.asdb.Report().languages[0].id, 0);  // an empty language-entry table
  const Stores::Result first = target.Import(stream);
  EXPECT_EQ(first.status, StatusOk);
  EXPECT_EQ(first.imported, records);
  EXPECT_EQ(first.rejected, 0);
  EXPECT_BOTH_SOUND(target);
  EXPECT_EQ(ExportAll(target.ctx(), 512), stream);

  // Copies of both images. Equality after the second import says more than equal exports would: no
  // frequency rose and no record was moved or added.
  const Bytes asdbBefore = target.asdb.image, rudbBefore = target.rudb;
  const Stores::Result second = target.Import(stream);
  EXPECT_EQ(second.status, StatusOk);
  EXPECT_EQ(second.imported, records);  // pairs already there count as imported
  EXPECT_EQ(second.rejected, 0);
  EXPECT_EQ(target.asdb.image, asdbBefore);
  EXPECT_EQ(target.rudb, rudbBefore);
}

Bytes Entry(u16 language, u16 pairs, u16 enabled, const Bytes& bits) {
  return Framed(StreamTagLanguageEntry, Concat({Framed(1, U16(language)), Framed(2, U16(pairs)),
                                                Framed(3, U16(enabled)), Framed(4, bits)}));
}
Bytes Pair(std::string_view shortcut, std::string_view substitution) {
  return Framed(StreamTagPair, Concat({Framed(1, U16(static_cast<u16>(shortcut.size()))), Framed(2, Ascii(shortcut)),
                                       Framed(3, U16(static_cast<u16>(substitution.size()))),
                                       Framed(4, Ascii(substitution))}));
}

TEST(UserDataAsdb, EntriesAndPairsAcceptedAndRejected) {
  const Bytes full(32, 0xFF);
  // In the case with two pair counts for language 9 the first entry (40) is accepted and only the
  // second (41) rejected. A pair sent twice counts as two imported, though one pair is stored.
  struct Case {
    const char* what;
    Bytes stream;
    u16 imported, rejected;
  } cases[] = {
      {"entry", Entry(9, 40, 40, full), 1, 0},
      {"entry of language 0", Entry(0, 40, 40, full), 0, 1},
      {"entry without pairs", Entry(9, 0, 0, full), 0, 1},
      {"entry without bits",
       Framed(StreamTagLanguageEntry, Concat({Framed(1, U16(9)), Framed(2, U16(40)), Framed(3, U16(40))})), 0, 1},
      {"entry with 33 bitmap bytes", Entry(9, 40, 40, Bytes(33, 0xFF)), 0, 1},
      {"entry whose language has another pair count", Concat({Entry(9, 40, 40, full), Entry(9, 41, 41, full)}), 1,
       1},
      {"pair", Pair("im", "I'm"), 1, 0},
      {"pair twice", Concat({Pair("im", "I'm"), Pair("IM", "I am")}), 2, 0},
      {"pair with a space in its shortcut", Pair("i m", "I'm"), 0, 1},
      {"pair without substitution", Framed(StreamTagPair, Concat({Framed(1, U16(2)), Framed(2, Ascii("im"))})), 0, 1},
      {"pair of 65 units", Pair(std::string(65, 'a'), "x"), 0, 1},
  };
  for (const Case& c : cases) {
    Stores s;
    const Stores::Result r = s.Import(c.stream);
    EXPECT_EQ(r.status, StatusOk) << c.what;
    EXPECT_EQ(r.imported, c.imported) << c.what;
    EXPECT_EQ(r.rejected, c.rejected) << c.what;
    EXPECT_BOTH_SOUND(s);
  }
  // The second "im" found the first (any case): the pair is unchanged.
  Stores twice;
  twice.Import(Concat({Pair("im", "I'm"), Pair("IM", "I am")}));
  EXPECT_EQ(twice.asdb.Lookup(u"im"), u"I'm");

  // Without user pairs switched on, or without a store, pairs are rejected.
  Stores off;
  ASSERT_EQ(AsdbDisableUserPairs(off.ctx()), StatusOk);
  EXPECT_EQ(off.Import(Pair("im", "I'm")).rejected, 1);
  AsdbHost bare;
  // Starting at 9 shows that the import sets both counts itself, the 0 included.
  u16 imported = 9, rejected = 9;
  const Bytes stream = Concat({Pair("im", "I'm"), Entry(9, 40, 40, full)});
  EXPECT_EQ(UserDataImport(bare.ctx(), const_cast<u8*>(stream.data()), static_cast<u32>(stream.size()), nullptr,
                           &imported, &rejected),
            StatusOk);
  EXPECT_EQ(imported, 0);
  EXPECT_EQ(rejected, 2);
}

TEST(UserDataAsdb, ShortBitmapsKeepTheirPairsOnAndCountsFollowTheBits) {
  Stores s;
  // 8 bitmap bytes, all off, for 100 pairs, with an enabled count that disagrees.
  ASSERT_EQ(s.Import(Entry(9, 100, 77, Bytes(8, 0x00))).imported, 1);
  // The bitmap covers 8 * 8 = 64 pairs, all off. The remaining 100 - 64 = 36 are on by default, so
  // 36 is stored and the 77 from the stream is ignored.
  const asdbcheck::Language& l = s.asdb.Report().languages[0];
  EXPECT_EQ(l.id, 9);
  EXPECT_EQ(l.pairs, 100);
  EXPECT_EQ(l.enabled, 36);  // pairs 64..99 stay on
  EXPECT_EQ(l.bits[7], 0x00);
  EXPECT_EQ(l.bits[8], 0xFF);
  // Pairs past the bitmap's 256 count as on.
  Stores big;
  // Only pair 0 is off, which leaves 255 on within the bitmap. The 300 - 256 = 44 pairs beyond it
  // make 255 + 44 = 299, not the 300 stated in the entry.
  Bytes bits(32, 0xFF);
  bits[0] = 0xFE;
  ASSERT_EQ(big.Import(Entry(7, 300, 300, bits)).imported, 1);
  EXPECT_EQ(big.asdb.Report().languages[0].enabled, 299);
  EXPECT_BOTH_SOUND(s);
  EXPECT_BOTH_SOUND(big);
}

// The ring takes its spelling from a pair whose shortcut matches in any case: "BRB" from the user
// pair, "IM" from the language database. "Ok" matches neither and keeps its capital.
TEST(CdbStoredForm, ShortcutsAndBuiltInPairWordsAreNotedAsStored) {
  AsdbHost h;
  h.AddDatabase(0x0109, {{"im", "I'm"}});
  h.Select(0x0109);
  ASSERT_EQ(h.Register(), StatusOk);
  ASSERT_EQ(AsdbEnableUserPairs(h.ctx()), StatusOk);
  ASSERT_EQ(AsdbEnableLdbPairs(h.ctx()), StatusOk);
  ASSERT_EQ(h.Add(u"brb", u"be right back"), StatusOk);
  Bytes ring(3200, 0);
  ASSERT_EQ(CdbRegister(h.ctx(), ring.data(), 3200, nullptr), StatusOk);
  for (const std::u16string word : {u"BRB", u"IM", u"Ok"}) {
    SelectionEntry e{};
    e.wordLength = N(word);
    std::copy(word.begin(), word.end(), e.word);
    e.languageSlot = 1;
    CdbNoteWordIfOn(h.ctx(), &e);
  }
  EXPECT_EQ(cdbcheck::ReadingText(ring.data(), ring.size()), "brb im Ok");
}

}  // namespace
}  // namespace qwo::test
