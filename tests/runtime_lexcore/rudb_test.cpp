// The user word store: registration and reset, words and their frequencies,
// decay, eviction and compaction, enumeration, damaged images, and a long
// random run checked by the independent inspector after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "lexcore/insert.h"
#include "lexcore/ldb.h"
#include "lexcore/sources.h"
#include "store_support.h"

namespace {

using namespace rt;
using lxt::Engine;
using lxt::N;
using lxt::P;

// Drives the user word store through its public calls on a 20480-byte image and compares the
// result with an independent reader of the same bytes. The fixture registers a zeroed image in an
// engine, the tests add, find, delete, decay and enumerate words, and the inspector then walks the
// raw records and header. Tests that need particular frequencies or damage write into the image
// directly and must recompute its checksum afterwards. The last part replays a seeded random mix
// of operations on a 10240-byte image and checks it after each step, once more through a host
// write callback.
constexpr u32 kSize = 20480;

// The engine keeps a pointer to the image rather than a copy, so a test can read or alter the
// bytes between two store calls and the next call works on them.
class LexcoreRudb : public testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(RudbRegister(e.s(), image.data(), kSize, nullptr), StatusOk); }
  EngineStatus Add(const std::u16string& w) { return RudbAddWord(e.s(), P(w), N(w)); }
  EngineStatus Find(const std::u16string& w) { return RudbFindWord(e.s(), P(w), N(w)); }
  EngineStatus Delete(const std::u16string& w) { return RudbDeleteWord(e.s(), P(w), N(w)); }
  u16 Header(std::size_t at) const { return lxt::HeaderWord(image, at); }
  // Every user word through the enumeration, from the start.
  std::vector<std::u16string> Enumerate() {
    // The word and its length are also the cursor: each call reads the word the previous one
    // returned and steps on from it, and a length of 0 asks for the first word.
    std::vector<std::u16string> out;
    u16 word[EntryChars];
    u8 n = 0;
    // The cap ends the loop if a faulty enumeration goes round in circles; the caller's comparison
    // then fails instead of the test hanging.
    while (out.size() < 5000) {
      const EngineStatus st = RudbNextWord(e.s(), word, &n, 1);
      if (st != StatusOk) {
        EXPECT_EQ(st, StatusNoMoreEntries);
        break;
      }
      out.emplace_back(reinterpret_cast<const char16_t*>(word), n);
    }
    return out;
  }

  // Gives stored words new frequencies, as another writer of the image would,
  // and seals the image again: frequency(user, word) is the new value, or -1.
  template <typename Frequency>
  void SetFrequencies(Frequency frequency) {
    // Records live in a ring that begins after the 40 header bytes: 20480 - 40 = 20440 bytes here.
    const u32 area = kSize - 40;
    for (const auto& r : lxt::Rudb(image).records) {
      // Other record kinds are passed over, because the two bytes written below are a frequency
      // only in a word's record.
      if (r.kind != rudbcheck::RecordKind::UserWord && r.kind != rudbcheck::RecordKind::ReorderWord) continue;
      const int f = frequency(r.kind == rudbcheck::RecordKind::UserWord, std::u16string(r.text.begin(), r.text.end()));
      if (f < 0) continue;
      // The frequency lies one and two bytes after the record's first byte, high byte first, and
      // may wrap from the end of the image to offset 40. For a record at 20478 the high byte goes
      // to 40 + 20439 = 20479 and the low byte to 40 + 20440 % 20440 = 40.
      image[40 + (r.offset - 40 + 1) % area] = static_cast<u8>(f >> 8);
      image[40 + (r.offset - 40 + 2) % area] = static_cast<u8>(f & 0xFF);
    }
    // Must come after the last frequency is written, since the checksum is taken over the changed
    // bytes; an image whose checksum does not match loses its words at the next registration.
    rudbcheck::WriteHeaderWord(image.data(), 2, rudbcheck::ComputeChecksum(image.data(), image.size()));
  }
  void SetFrequency(const std::u16string& word, u16 f) {
    // The lambda's result is an int, so 64500 stays a frequency and -1 stays "leave alone"; in 16
    // bits -1 would become 65535.
    SetFrequencies([&](bool user, const std::u16string& w) { return user && w == word ? f : -1; });
  }

  Engine e;
  std::vector<u8> image = std::vector<u8>(kSize, 0);
};

// The area of 20440 bytes is split evenly, so bucket b starts at 2044 x b, counted from the end of
// the header. The free count begins at 20430, ten bytes less than the area.
TEST_F(LexcoreRudb, FreshImage) {
  EXPECT_EQ(Header(0), kSize);
  EXPECT_EQ(Header(RudbFreeBytesAt), 20430);
  EXPECT_EQ(Header(RudbThresholdAt), 54);
  EXPECT_EQ(Header(RudbUserCountAt), 0);
  for (u32 b = 0; b < RudbBucketCount; ++b) EXPECT_EQ(Header(20 + 2 * b), 2044 * b) << b;
  EXPECT_RUDB_SOUND(image);
  // Starts at a wrong value so that the check below proves the call wrote the zero.
  u16 count = 9;
  EXPECT_EQ(RudbWordCount(e.s(), &count), StatusOk);
  EXPECT_EQ(count, 0);
}

// Refused arguments must leave both the engine and the buffer as they were. The limits are probed
// just outside: 10239 is one byte below the smallest size, and 70000 does not fit in the 16-bit
// size word, whose largest value is 65535.
TEST_F(LexcoreRudb, RegistrationArguments) {
  Engine other;
  std::vector<u8> small(10239), big(70000);
  EXPECT_EQ(RudbRegister(other.s(), small.data(), 10239, nullptr), StatusStoreTooSmall);
  EXPECT_EQ(RudbRegister(other.s(), small.data(), 0, nullptr), StatusBadParameter);
  EXPECT_EQ(RudbRegister(other.s(), nullptr, 10240, nullptr), StatusBadParameter);
  EXPECT_EQ(RudbRegister(other.s(), big.data(), 70000, nullptr), StatusOutOfRange);  // the size word holds 16 bits
  EXPECT_EQ(other.s()->rudb, nullptr);
  // The refusal comes before the first write: a buffer that was turned down is still all zeros.
  EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](u8 b) { return b == 0; }));
  EXPECT_EQ(RudbRegister(nullptr, image.data(), kSize, nullptr), StatusBadParameter);

  // Registering again: the same image keeps its words; another one is taken with 28.
  ASSERT_EQ(Add(u"hello"), StatusOk);
  EXPECT_EQ(RudbRegister(e.s(), image.data(), kSize, nullptr), StatusOk);
  EXPECT_EQ(Find(u"hello"), StatusOk);
  std::vector<u8> second(12000);
  // The status only reports that a store was already registered. The new image has replaced it all
  // the same, as the pointer and the lost "hello" show.
  EXPECT_EQ(RudbRegister(e.s(), second.data(), 12000, nullptr), StatusStoreInUse);
  EXPECT_EQ(e.s()->rudb, second.data());
  EXPECT_EQ(Find(u"hello"), StatusNoMoreEntries);
  // A null image with size 0 unregisters the store, whereas null with a size, as above, is a bad
  // parameter.
  EXPECT_EQ(RudbRegister(e.s(), nullptr, 0, nullptr), StatusOk);
  EXPECT_EQ(Find(u"hello"), StatusNoUserStore);
}

TEST_F(LexcoreRudb, WordsAndTheirChecks) {
  EXPECT_EQ(Add(u"hello"), StatusOk);
  // A new user word starts at 160 and each further use adds 64, hence 224 after the second add.
  EXPECT_EQ(lxt::RudbFrequency(image, u"hello"), 160);
  EXPECT_EQ(Add(u"hello"), StatusOk);  // a second use, not a second record
  EXPECT_EQ(lxt::RudbFrequency(image, u"hello"), 224);
  EXPECT_EQ(lxt::RudbWords(image), std::vector<std::u16string>{u"hello"});
  // A user record takes 3 bytes (length and frequency) plus 2 for each character: 3 + 2 x 5 = 13
  // for "hello". The second add took no more room.
  EXPECT_EQ(Header(RudbFreeBytesAt), 20430 - 13);

  // Adding cuts an overlong word to 32 characters, but finding does not: the cut form is found,
  // and asking for all 40 is out of range.
  const std::u16string forty(40, u'q');
  EXPECT_EQ(Add(forty), StatusOk);
  EXPECT_EQ(Find(forty.substr(0, 32)), StatusOk);  // cut to 32
  EXPECT_EQ(Add(u"x"), StatusOutOfRange);
  EXPECT_EQ(Add(u"two words"), StatusCharNotAllowed);
  EXPECT_EQ(RudbAddWord(e.s(), nullptr, 3), StatusBadParameter);

  EXPECT_EQ(Find(u"Hello"), StatusNoMoreEntries);  // case matters
  EXPECT_EQ(Find(u"h"), StatusOutOfRange);
  EXPECT_EQ(Find(forty), StatusOutOfRange);
  EXPECT_EQ(Delete(u""), StatusOutOfRange);
  EXPECT_EQ(Delete(u"Hello"), StatusNoMoreEntries);
  EXPECT_EQ(Delete(u"hello"), StatusOk);
  EXPECT_EQ(Find(u"hello"), StatusNoMoreEntries);
  u16 count = 0;
  EXPECT_EQ(RudbWordCount(e.s(), &count), StatusOk);
  // The one word left is the cut run of q's; the refused adds stored nothing.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(RudbWordCount(e.s(), nullptr), StatusBadParameter);
  EXPECT_RUDB_SOUND(image);

  // A reorder word is not a user word: it is neither counted, found nor deleted as one.
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"There")), StatusOk);
  // Reorder words are stored in small letters, so "There" and "THERE" meet in one record and its
  // frequency goes from 54 to 54 + 64 = 118. User words keep their case.
  EXPECT_EQ(lxt::RudbWords(image, false), std::vector<std::u16string>{u"there"});
  EXPECT_EQ(lxt::RudbFrequency(image, u"there", false), 54);
  EXPECT_EQ(Find(u"there"), StatusNoMoreEntries);
  EXPECT_EQ(Delete(u"there"), StatusNoMoreEntries);
  EXPECT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"THERE")), StatusOk);  // the same word, once more used
  EXPECT_EQ(lxt::RudbFrequency(image, u"there", false), 118);
  EXPECT_EQ(RudbDeleteReorderWord(e.s(), P(u"There"), 5), StatusOk);
  EXPECT_EQ(RudbDeleteReorderWord(e.s(), P(u"There"), 5), StatusNoMoreEntries);
  EXPECT_RUDB_SOUND(image);

  Engine none;
  EXPECT_EQ(RudbAddWord(none.s(), P(u"ab"), 2), StatusNoUserStore);
  EXPECT_EQ(RudbDeleteAllWords(none.s()), StatusNoUserStore);
  EXPECT_EQ(RudbWordCount(none.s(), &count), StatusNoUserStore);
  // Without a store this call answers differently from the user word calls, which report that
  // there is none.
  EXPECT_EQ(RudbAddReorderWord(none.s(), lxt::Record(u"ab")), StatusNotDone);
}

// Sets a frequency behind the store's back, looks the word up with the bump on and reads the value
// back. 63990 + 64 would be 64054 and is held at 64000, while 64500 is left as it is and not
// pulled down to the ceiling.
TEST_F(LexcoreRudb, FrequencyStepsStopAtTheCeiling) {
  ASSERT_EQ(Add(u"often"), StatusOk);
  const SelectionEntry often = lxt::Record(u"often");
  struct Case {
    u16 before, after;
  };
  // A use adds 64 up to 64,000; at or above it (a newer release's trial word) nothing changes.
  for (const Case c : {Case{160, 224}, Case{63990, 64000}, Case{64000, 64000}, Case{64500, 64500}, Case{0, 64}}) {
    SetFrequency(u"often", c.before);
    // A hit returns 5, the length of "often"; the lookups that match nothing return 0.
    EXPECT_EQ(RudbFindRecord(e.s(), often, 1, true), 5);
    EXPECT_EQ(lxt::RudbFrequency(image, u"often"), c.after) << c.before;
    EXPECT_RUDB_SOUND(image);
  }
  // A lookup without the bump, of another kind, or of a length outside 2..32 changes nothing.
  SetFrequency(u"often", 300);
  EXPECT_EQ(RudbFindRecord(e.s(), often, 0, false), 5);
  EXPECT_EQ(RudbFindRecord(e.s(), often, 2, true), 0);
  EXPECT_EQ(RudbFindRecord(e.s(), lxt::Record(u"o"), 1, true), 0);
  // Read once after all three lookups: had one of them bumped the word, it would be 364.
  EXPECT_EQ(lxt::RudbFrequency(image, u"often"), 300);
}

// Adding "alpha" counts as one update and adding the reorder word as none, so 1 + 998 gives 999.
// One more reaches 1000, which decays both kinds of word and the threshold and sets the counter
// back to 0.
TEST_F(LexcoreRudb, DecayEveryThousandUpdates) {
  ASSERT_EQ(Add(u"alpha"), StatusOk);  // update 1
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"beta")), StatusOk);
  RudbCountUpdates(e.s(), 998);  // 999 updates
  EXPECT_EQ(lxt::RudbFrequency(image, u"alpha"), 160);
  EXPECT_EQ(Header(RudbUpdateCountAt), 999);
  RudbCountUpdates(e.s(), 1);
  // The step is a 32nd of the value: 160 loses 5 and becomes 155, and 54 loses 1 and becomes 53.
  EXPECT_EQ(lxt::RudbFrequency(image, u"alpha"), 155);
  EXPECT_EQ(lxt::RudbFrequency(image, u"beta", false), 53);
  EXPECT_EQ(Header(RudbThresholdAt), 53);
  EXPECT_EQ(Header(RudbUpdateCountAt), 0);
  EXPECT_RUDB_SOUND(image);
  // Below 32 a value loses one at a time and stops at 0.
  for (int i = 0; i < 200; ++i) RudbDecayAll(e.s());
  EXPECT_EQ(lxt::RudbFrequency(image, u"alpha"), 0);
  EXPECT_EQ(Header(RudbThresholdAt), 0);
  RudbCountUpdates(e.s(), 5);
  // A call with 0 leaves the counter at 0, although 5 was passed just before.
  RudbCountUpdates(e.s(), 0);
  EXPECT_EQ(Header(RudbUpdateCountAt), 0);
  EXPECT_RUDB_SOUND(image);
}

// The expected order comes from the inspector's walk of the records, so the test does not depend
// on how words of one length are arranged. The reorder word "zz" must not turn up, which leaves
// five.
TEST_F(LexcoreRudb, EnumerationInAreaOrder) {
  for (const char16_t* w : {u"longer", u"ab", u"abc", u"abcd", u"x1"}) ASSERT_EQ(Add(w), StatusOk);
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"zz")), StatusOk);
  const std::vector<std::u16string> order = Enumerate();
  EXPECT_EQ(order, lxt::RudbWords(image));  // the store's order: buckets by length
  EXPECT_EQ(order.front().size(), 2u);
  EXPECT_EQ(order.back(), u"longer");
  EXPECT_EQ(order.size(), 5u);

  // Backwards from the last word; a stale cursor restarts at the first word with 35.
  u16 word[EntryChars];
  u8 n = 0;
  ASSERT_EQ(RudbNextWord(e.s(), word, &n, 0), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(word), n), u"longer");
  ASSERT_EQ(RudbNextWord(e.s(), word, &n, 0), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(word), n), order[3]);
  // Removes the word the cursor stands on. The next call cannot find its place, says so, and still
  // fills in the first word, so a caller can carry on from there.
  ASSERT_EQ(Delete(order[3]), StatusOk);
  EXPECT_EQ(RudbNextWord(e.s(), word, &n, 1), StatusNotFound);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(word), n), order[0]);
  // One more than the longest word, so the cursor's length is refused before it is looked up.
  n = 33;
  EXPECT_EQ(RudbNextWord(e.s(), word, &n, 1), StatusOutOfRange);
  EXPECT_EQ(RudbNextWord(e.s(), nullptr, &n, 1), StatusBadParameter);
  ASSERT_EQ(RudbDeleteAllWords(e.s()), StatusOk);
  n = 0;
  EXPECT_EQ(RudbNextWord(e.s(), word, &n, 1), StatusNoMoreEntries);
  EXPECT_TRUE(lxt::RudbWords(image, false).empty());  // a reset empties the reorder words too
}

// Fills the store with user words of 15 characters and reorder words of 10
// until the next insertion finds it low, then gives them the frequencies asked.
void Fill(LexcoreRudb& t, std::vector<std::u16string>* users, std::vector<std::u16string>* reorders) {
  // The seed is fixed, so each call fills the store with the same words.
  std::mt19937 rng(7);
  auto word = [&rng](u32 n) {
    std::u16string w;
    for (u32 k = 0; k < n; ++k) w += static_cast<char16_t>(u'a' + rng() % 26);
    return w;
  };
  const u32 low = (kSize - 40) / 20;
  // Low means below a twentieth of the area, 20440 / 20 = 1022 bytes. A pass uses 33 bytes for the
  // user word (3 + 2 x 15) and 24 for the reorder word, and needs 1022 + 90 = 1112 free to begin,
  // so the loop ends with 1055 to 1111 free and no add in it has met a low store.
  while (t.Header(RudbFreeBytesAt) >= low + 33 + 24 + 33) {
    users->push_back(word(15));
    ASSERT_EQ(t.Add(users->back()), StatusOk);
    reorders->push_back(word(10));
    ASSERT_EQ(RudbAddReorderWord(t.e.s(), lxt::Record(reorders->back())), StatusOk);
  }
}

// Each case starts from a reset store, fills it, sets the frequencies and then makes one add that
// must evict. Exactly one kind may lose words, and the user word raised to 5000 has to survive
// either way.
TEST_F(LexcoreRudb, EvictionTakesTheWeakerKindFirst) {
  struct Case {
    u16 userFrequency, reorderFrequency;
    bool usersGo;
  };
  // Threshold 54 against the least user word: 54 > 2 x 20 evicts user words;
  // 54 <= 2 x 160 evicts the reorder words at or below 54.
  for (const Case c : {Case{20, 45, true}, Case{160, 54, false}}) {
    SCOPED_TRACE(c.userFrequency);
    ASSERT_EQ(RudbDeleteAllWords(e.s()), StatusOk);
    std::vector<std::u16string> users, reorders;
    Fill(*this, &users, &reorders);
    // One strong user word among them.
    SetFrequencies([&](bool user, const std::u16string& w) {
      return user ? (w == users[3] ? 5000 : c.userFrequency) : c.reorderFrequency;
    });
    u16 n = 0;
    // Brings the free count just under 1022 with words of 3 + 2 x 7 = 17 bytes. From 1055 to 1111
    // that takes two to six, so the last letter stays well within the alphabet.
    while (Header(RudbFreeBytesAt) >= (kSize - 40) / 20) {
      ASSERT_EQ(Add(u"filler" + std::u16string(1, static_cast<char16_t>(u'a' + n++))), StatusOk);
    }
    // This is the add that finds the store low and has to evict first.
    ASSERT_EQ(Add(u"freshword"), StatusOk);
    // Evicted down to an eighth of the area free, plus the margin, before the insertion.
    EXPECT_GE(Header(RudbFreeBytesAt) + 21u, (kSize - 40) / 8 + 10);
    EXPECT_EQ(Find(u"freshword"), StatusOk);
    EXPECT_EQ(Find(users[3]), StatusOk);
    const std::size_t usersLeft = lxt::RudbWords(image).size(), reordersLeft = lxt::RudbWords(image, false).size();
    if (c.usersGo) {
      EXPECT_LT(usersLeft, users.size());
      EXPECT_EQ(reordersLeft, reorders.size());
    } else {
      // No user word went: those of the fill, the n fillers and "freshword" are all there.
      EXPECT_EQ(usersLeft, users.size() + n + 1);
      EXPECT_LT(reordersLeft, reorders.size());
    }
    EXPECT_EQ(Header(RudbThresholdAt), 54);
    EXPECT_RUDB_SOUND(image);
  }
}

TEST_F(LexcoreRudb, SavedImageComesBackWithItsWords) {
  for (const char16_t* w : {u"Zanzibar", u"qwerty", u"xy", u"Kwame's"}) ASSERT_EQ(Add(w), StatusOk);
  ASSERT_EQ(Add(u"qwerty"), StatusOk);
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"because")), StatusOk);
  const std::vector<u8> file = image;  // what the host writes back
  Engine again;
  std::vector<u8> loaded = file;
  ASSERT_EQ(RudbRegister(again.s(), loaded.data(), kSize, nullptr), StatusOk);
  // Registering a sound image must not write to it, not even to count or reseal.
  EXPECT_EQ(loaded, file);  // kept as it was
  EXPECT_EQ(RudbFindWord(again.s(), P(u"Zanzibar"), 8), StatusOk);
  EXPECT_EQ(lxt::RudbFrequency(loaded, u"qwerty"), 224);
  EXPECT_EQ(lxt::RudbWords(loaded, false), std::vector<std::u16string>{u"because"});
  EXPECT_EQ(RudbAddWord(again.s(), P(u"more"), 4), StatusOk);
  EXPECT_RUDB_SOUND(loaded);
}

// Seals an image after a test changed it, as a writer that keeps the checksum would.
void Seal(std::vector<u8>& image) {
  rudbcheck::WriteHeaderWord(image.data(), 2, rudbcheck::ComputeChecksum(image.data(), image.size()));
}

TEST_F(LexcoreRudb, DamagedImagesAreReset) {
  for (const char16_t* w : {u"alpha", u"beta", u"gamma", u"delta", u"epsilonic"}) ASSERT_EQ(Add(w), StatusOk);
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"the")), StatusOk);
  const std::vector<u8> good = image;
  const rudbcheck::Report report = lxt::Rudb(good);
  std::size_t alpha = 0;
  for (const auto& r : report.records)
    if (std::u16string(r.text.begin(), r.text.end()) == u"alpha") alpha = r.offset;
  // Zero can stand for "not found", because records begin after the 40 header bytes.
  ASSERT_NE(alpha, 0u);
  // One way to spoil a good image. With seal set the checksum is made right again, so the
  // structural checks have to notice the damage by themselves; the checksum case leaves it wrong
  // on purpose.
  struct Damage {
    const char* what;
    void (*apply)(std::vector<u8>&, std::size_t alpha);
    bool seal;
  };
  const Damage damages[] = {
      {"a bucket start outside the area", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 22, 0xFFFF); },
       true},
      {"bucket 0 starts outside the area", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 20, 20440); },
       true},
      {"a bucket start inside a record",
       [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 24, lxt::HeaderWord(i, 24) + 3); }, true},
      {"bucket starts out of order",
       [](std::vector<u8>& i, std::size_t) {
         const u16 a = lxt::HeaderWord(i, 24);
         lxt::SetHeaderWord(i, 24, lxt::HeaderWord(i, 26));
         lxt::SetHeaderWord(i, 26, a);
       },
       true},
      {"the checksum", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 2, lxt::HeaderWord(i, 2) + 1); },
       false},
      {"the size word", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 0, 20478); }, true},
      {"the user word count", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 6, 9); }, true},
      {"the free bytes", [](std::vector<u8>& i, std::size_t) { lxt::SetHeaderWord(i, 10, 100); }, true},
      {"a free block of no bytes", [](std::vector<u8>& i, std::size_t a) {
         // The record of "alpha" is 3 + 2 x 5 = 13 bytes long, so this is the head of the block
         // behind it. A walk that steps by the block's size would never get past a size of 0.
         i[a + 13] = 0x80;
         i[a + 14] = 0x00;
       }, true},
      {"a word moved to another bucket's length", [](std::vector<u8>& i, std::size_t a) { i[a] = 4; }, true},
      {"a record running past the end of the walk", [](std::vector<u8>& i, std::size_t a) { i[a] = 0x7F; }, true},
      {"a free head no writer writes", [](std::vector<u8>& i, std::size_t a) { i[a + 13] |= 0x20; }, true},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<u8> damaged = good;
    d.apply(damaged, alpha);
    if (d.seal) Seal(damaged);
    Engine other;
    // A damaged image is not refused: registration succeeds and leaves an empty store, with the
    // 20430 free bytes of a fresh one, that takes words at once.
    ASSERT_EQ(RudbRegister(other.s(), damaged.data(), kSize, nullptr), StatusOk);
    EXPECT_RUDB_SOUND(damaged);
    EXPECT_TRUE(lxt::RudbWords(damaged).empty());
    EXPECT_EQ(lxt::HeaderWord(damaged, RudbFreeBytesAt), 20430);
    EXPECT_EQ(RudbAddWord(other.s(), P(u"after"), 5), StatusOk);
  }
}

// Runs the store's operations over whatever a changed image holds.
void Exercise(std::vector<u8>& image) {
  Engine e;
  ASSERT_EQ(RudbRegister(e.s(), image.data(), static_cast<u32>(image.size()), nullptr), StatusOk);
  EXPECT_RUDB_SOUND(image);
  // A failed expectation does not end the function, so this keeps the operations below from
  // running on an image already known to be unsound.
  if (testing::Test::HasFailure()) return;
  RudbAddWord(e.s(), P(u"incoming"), 8);
  RudbAddReorderWord(e.s(), lxt::Record(u"beta"));
  u16 word[EntryChars];
  u8 n = 0;
  // Bounded, since the changed image decides how many words there are to list.
  for (int i = 0; i < 20 && RudbNextWord(e.s(), word, &n, 1) == StatusOk; ++i) {
  }
  e.w()->maxCandidateLength = 32;
  // Two keys that each stand for all 26 letters let nearly any stored word match, so the candidate
  // search reads most of the records.
  e.Key(u"abcdefghijklmnopqrstuvwxyz");
  e.Key(u"abcdefghijklmnopqrstuvwxyz");
  RudbAddCandidates(e.s(), 0, 0, 2, PassMain, 0);
  RudbDeleteWord(e.s(), P(u"gamma"), 5);
  // Together with the add above this makes at least 1000 updates, so the decay also runs over the
  // changed image.
  RudbCountUpdates(e.s(), 999);
  EXPECT_RUDB_SOUND(image);
}

TEST_F(LexcoreRudb, EveryHeaderByteAndManyRecordBytesChanged) {
  for (const char16_t* w : {u"alpha", u"beta", u"gamma", u"delta", u"epsilonic", u"zeta"}) ASSERT_EQ(Add(w), StatusOk);
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"the")), StatusOk);
  const std::vector<u8> good = image;
  std::vector<std::size_t> positions;
  // All 40 header bytes are tried, then up to six bytes at the start of each record: the length,
  // the frequency and the first text bytes.
  for (std::size_t i = 0; i < 40; ++i) positions.push_back(i);
  for (const auto& r : lxt::Rudb(good).records)
    for (std::size_t k = 0; k < std::min<std::size_t>(r.size, 6); ++k) positions.push_back(r.offset + k);
  // Each changed image is sealed again, as otherwise the checksum alone could turn it away and the
  // operations would never meet the change.
  lxt::SweepBytes(good, positions, Seal, [&](std::vector<u8>& changed) { Exercise(changed); });
}

TEST_F(LexcoreRudb, StoreWordsAreCandidates) {
  e.w()->maxCandidateLength = 32;
  ASSERT_EQ(e.Load(lxt::WriteLdb({"the", "of"})), StatusOk);
  ASSERT_EQ(Add(u"hex"), StatusOk);
  ASSERT_EQ(Add(u"gel"), StatusOk);
  ASSERT_EQ(Add(u"hexagon"), StatusOk);
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"idea")), StatusOk);
  // A reorder word keeps the language current when it was added, so the switch has to come before
  // this add and be undone after it.
  e.s()->language = 0x107;  // a reorder word of another language
  ASSERT_EQ(RudbAddReorderWord(e.s(), lxt::Record(u"ich")), StatusOk);
  e.s()->language = 0x109;
  e.Key(u"ghi");
  e.Key(u"def");
  e.Key(u"wxyz");
  // The keys spell h-e-x, so "hex" and the longer "hexagon" fit. "gel" fails at the third key,
  // which has no l, and "idea" fails there too, having an e.
  EXPECT_EQ(RudbAddCandidates(e.s(), 0, 0, 3, PassMain, 0), StatusOk);
  std::vector<std::u16string> slots = e.Slots();
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<std::u16string>{u"hex", u"hexagon"}));
  const SelectionEntry* hex = e.Slot(u"hex");
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->sourceCode, 4);
  EXPECT_EQ(hex->userWord, 1);
  EXPECT_EQ(hex->frequency, 160);

  e.Clear();
  e.w()->buildCount = 0;
  e.Key(u"ghi");
  e.Key(u"abc");
  EXPECT_EQ(RudbAddCandidates(e.s(), 0, 0, 2, PassMain, 0), StatusOk);
  // The keys ghi and abc do fit "ic", so it is the language that keeps "ich" out.
  EXPECT_EQ(e.Slot(u"ich"), nullptr);  // another language's reorder word
  e.Clear();
  e.w()->buildCount = 0;
  e.Key(u"ghi");
  e.Key(u"def");
  // The 2 limits the search to reorder words. "hex" fits these two keys as well and must still be
  // missing.
  EXPECT_EQ(RudbAddCandidates(e.s(), 2, 0, 2, PassMain, 0), StatusOk);  // reorder words only
  const SelectionEntry* idea = e.Slot(u"idea");
  ASSERT_NE(idea, nullptr);
  EXPECT_EQ(idea->userWord, 0);
  EXPECT_EQ(idea->frequency, 54);
  EXPECT_EQ(e.Slot(u"hex"), nullptr);
}

// The host's write callback: copies the bytes that end at the given addresses,
// after checking that they lie inside the image.
struct Writes {
  u8* begin = nullptr;
  u8* end = nullptr;
  std::uint64_t calls = 0;
  bool outside = false;
};
void CopyWrite(LinguisticState* s, u8* lastDestination, const u8* lastSource, u32 n) {
  // The callback gets only the engine's state, so the record of its calls is reached through the
  // database reader kept there, whose userData the run sets before registering.
  auto* w = static_cast<Writes*>(static_cast<lxt::MemoryLdb*>(s->userValue)->userData);
  ++w->calls;
  // Both addresses name the last byte, so the first is lastDestination + 1 - n: for n = 3 ending
  // at byte 9 it is byte 7. A bad range is noted and not copied, and the run checks the flag at
  // its end.
  if (n == 0 || lastDestination + 1 - n < w->begin || lastDestination >= w->end) {
    w->outside = true;
    return;
  }
  // Source and destination may overlap when records shift within the image, which memmove allows.
  std::memmove(lastDestination + 1 - n, lastSource + 1 - n, n);
}

std::u16string RandomWord(std::mt19937& rng) {
  // Mostly short words, some long ones so that the long buckets overflow.
  static const u32 lengths[] = {2, 3, 3, 4, 5, 5, 6, 7, 8, 9, 11, 13, 16, 20, 25, 32};
  const u32 n = lengths[rng() % 16];
  std::u16string w;
  // Six letters give just 36 words of two characters, so short words come up again and exercise
  // the repeated use of a stored word.
  for (u32 k = 0; k < n; ++k) w += static_cast<char16_t>(u'a' + rng() % 6);
  return w;
}

// A long random run on the smallest image: every step leaves an image the
// inspector accepts, and the run must have evicted and compacted.
std::vector<u8> RandomRun(u32 seed, bool callback) {
  Engine e;
  std::vector<u8> image(10240, 0);
  Writes writes{image.data(), image.data() + image.size()};
  e.ldb().userData = &writes;
  EXPECT_EQ(RudbRegister(e.s(), image.data(), 10240, callback ? &CopyWrite : nullptr), StatusOk);
  std::mt19937 rng(seed);
  u32 evictions = 0, moves = 0, compactionsAcrossTheSeam = 0;
  auto wordsOf = [](const rudbcheck::Report& r, rudbcheck::RecordKind kind) {
    std::vector<std::u16string> out;
    for (const auto& record : r.records)
      if (record.kind == kind) out.emplace_back(record.text.begin(), record.text.end());
    return out;
  };
  rudbcheck::Report report = lxt::Rudb(image);
  for (int step = 0; step < 2500; ++step) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
    const rudbcheck::Header before = report.header;
    // Of 100 draws, 55 add a random word, 10 add a stored one again, 15 delete, 12 add a reorder
    // word, 4 count updates and 4 delete a reorder word. With no user words stored, the second
    // group falls through to the deletions.
    const u32 op = rng() % 100;
    const std::vector<std::u16string> words = wordsOf(report, rudbcheck::RecordKind::UserWord);
    u32 deleted = 0;
    if (op < 55) {
      const std::u16string w = RandomWord(rng);
      EXPECT_EQ(RudbAddWord(e.s(), P(w), N(w)), StatusOk);
      // The new word has to be there even when its own insertion forced an eviction.
      EXPECT_EQ(RudbFindWord(e.s(), P(w), N(w)), StatusOk);
    } else if (op < 65 && !words.empty()) {
      const std::u16string& w = words[rng() % words.size()];
      EXPECT_EQ(RudbAddWord(e.s(), P(w), N(w)), StatusOk);
    } else if (op < 80) {
      if (!words.empty() && rng() % 4 != 0) {
        const std::u16string w = words[rng() % words.size()];
        EXPECT_EQ(RudbDeleteWord(e.s(), P(w), N(w)), StatusOk);
        EXPECT_EQ(RudbFindWord(e.s(), P(w), N(w)), StatusNoMoreEntries);
        deleted = 1;
      } else {
        // Random words use the letters a to f, so a word starting with "zz" is never stored. The
        // prefix can make it 34 characters long, hence the cut of the length to 32.
        const std::u16string w = u"zz" + RandomWord(rng);
        EXPECT_EQ(RudbDeleteWord(e.s(), P(w), std::min<u16>(N(w), 32)), StatusNoMoreEntries);
      }
    } else if (op < 92) {
      EXPECT_EQ(RudbAddReorderWord(e.s(), lxt::Record(RandomWord(rng))), StatusOk);
    } else if (op < 96) {
      RudbCountUpdates(e.s(), rng() % 500);
    } else {
      const std::vector<std::u16string> reorders = wordsOf(report, rudbcheck::RecordKind::ReorderWord);
      if (!reorders.empty()) {
        const std::u16string& w = reorders[rng() % reorders.size()];
        EXPECT_EQ(RudbDeleteReorderWord(e.s(), P(w), N(w)), StatusOk);
      }
    }
    report = lxt::Rudb(image);
    EXPECT_TRUE(report.ok()) << report.Describe();
    u16 count = 0;
    EXPECT_EQ(RudbWordCount(e.s(), &count), StatusOk);
    EXPECT_EQ(count, report.header.userWordCount);
    // A step that deletes a word lowers the count by one by itself, so that one is added back; a
    // count still lower than before means that words were evicted.
    if (report.header.userWordCount + deleted < before.userWordCount) ++evictions;
    bool moved = false, seam = false;
    for (u32 b = 0; b < RudbBucketCount; ++b) {
      moved = moved || before.bucketStart[b] != report.header.bucketStart[b];
      // Bucket 0's marker moving means the last bucket took room across the end of the image.
      seam = seam || (b == 0 && before.bucketStart[0] != report.header.bucketStart[0]);
    }
    moves += moved ? 1 : 0;
    compactionsAcrossTheSeam += seam ? 1 : 0;
    if (step % 250 == 0) {
      std::vector<std::u16string> listed;
      u16 word[EntryChars];
      u8 n = 0;
      // The enumeration is compared with the inspector's walk every 250 steps, and the limit keeps
      // a cursor that loops from hanging the run.
      while (RudbNextWord(e.s(), word, &n, 1) == StatusOk && listed.size() < 2000)
        listed.emplace_back(reinterpret_cast<char16_t*>(word), n);
      EXPECT_EQ(listed, wordsOf(report, rudbcheck::RecordKind::UserWord));
    }
    if (testing::Test::HasFailure()) break;
  }
  // The run is long enough to evict and compact many times, also across the end of the image.
  EXPECT_GE(evictions, 10u);
  EXPECT_GE(moves, 100u);
  EXPECT_GE(compactionsAcrossTheSeam, 20u);
  EXPECT_FALSE(writes.outside);
  if (callback) {
    EXPECT_GT(writes.calls, 0u);
  }
  return image;
}

TEST(LexcoreRudbRandom, AddDeleteLearnDecay) {
  for (u32 seed : {1u, 2u}) {
    const std::vector<u8> copied = RandomRun(seed, false);
    // Stops at the first failing seed, since the image of a broken run is no use for the
    // comparison below.
    if (testing::Test::HasFailure()) return;
    // Through the host's callback the same run leaves the same bytes.
    if (seed == 1) {
      // Both runs draw from the same seed, so the operations are the same and a difference in the
      // bytes can only come from writing through the callback.
      EXPECT_EQ(RandomRun(seed, true), copied);
    }
  }
}

}  // namespace
