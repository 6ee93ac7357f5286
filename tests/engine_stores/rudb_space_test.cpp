// User word database: frequencies, decay, insertion, eviction and compaction.
#include <algorithm>
#include <set>

#include "stores_fixture.h"

namespace qwo::test {
namespace {

// An engine with a registered image whose writes all go through a shadow writer.
struct Store {
  Engine e;
  std::vector<u8> image;
  ShadowWriter writer;
  explicit Store(u16 size = 20480) : image(size, 0) {
    writer.Attach(&e.ctx, &image);
    EXPECT_EQ(RudbRegister(&e.ctx, image.data(), size, &ShadowWriter::Write), StatusOk);
  }
  // Runs at the end of each test that holds a Store, so the final image is checked there too,
  // along with the rule that no byte bypasses the writer.
  ~Store() {
    EXPECT_TRUE(writer.InSync()) << "a byte changed without the writer";
    EXPECT_SOUND(image);
    writer.Detach(&e.ctx);
  }
  LinguisticContext* ctx() { return &e.ctx; }
  u16 header(u32 at) const { return Header(image, at); }
  u32 area() const { return static_cast<u32>(image.size()) - RudbHeaderSize; }
  u16 bucketStart(int b) const { return header(RudbBucketStartAt + 2 * b); }
};

// Fills the free block of a fresh bucket exactly with words of two lengths
// (their record sizes differ by 2), numbering the words from `first`.
void FillBucketExactly(Store& s, u32 freeBytes, unsigned shortLength, unsigned first) {
  // A user record takes 2 * length + 3 bytes, so one letter more costs two bytes. For 2043 free
  // bytes and length 2 the sizes are 7 and 9: with many = 3, 2016 bytes remain and hold 288 short
  // words.
  const u32 small = 2 * shortLength + 3, large = small + 2;
  for (u32 many = 0; many * large <= freeBytes; ++many) {
    if ((freeBytes - many * large) % small != 0) continue;
    const u32 few = (freeBytes - many * large) / small;
    // The numbers must differ from those already stored, because adding an existing word counts a
    // use and takes no space. Both lengths must also belong to the same bucket.
    for (u32 i = 0; i < few; ++i) ASSERT_EQ(Add(s.ctx(), Numbered(first++, shortLength)), StatusOk);
    for (u32 i = 0; i < many; ++i) ASSERT_EQ(Add(s.ctx(), Numbered(first++, shortLength + 1)), StatusOk);
    return;
  }
  FAIL() << "no exact fill";
}

bool BucketHasFreeRecord(const std::vector<u8>& image, int bucket) {
  for (const rudbcheck::Record& r : rudbcheck::Inspect(image.data(), image.size()).records) {
    // Markers are left out because they are present even in a full bucket. Free space comes as a
    // block with a two-byte head or as a single byte.
    if (r.bucket == bucket && !r.marker &&
        (r.kind == rudbcheck::RecordKind::FreeBlock || r.kind == rudbcheck::RecordKind::FreeByte)) {
      return true;
    }
  }
  return false;
}

TEST(RudbInsert, SplitsTheFirstFittingBlock) {
  Store s;
  ASSERT_EQ(Add(s.ctx(), u"hello"), StatusOk);
  EXPECT_EQ(s.header(RudbFreeBytesAt), 20430 - 13);
  EXPECT_EQ(s.header(RudbUserCountAt), 1);
  EXPECT_EQ(s.header(RudbUpdateCountAt), 1);
  EXPECT_EQ(AreaOffsetOf(s.image, u"hello"), 2 * 2044 + 1) << "at the start of bucket 2, after its marker";
  const auto report = rudbcheck::Inspect(s.image.data(), s.image.size());
  auto it = std::find_if(report.records.begin(), report.records.end(),
                         [](const rudbcheck::Record& r) { return r.offset == RudbHeaderSize + 2 * 2044 + 14; });
  ASSERT_NE(it, report.records.end());
  // The rest of the block starts right behind the record, at 2 * 2044 + 1 + 13 from the start of
  // the area, and is 2030 bytes long.
  EXPECT_EQ(it->size, 2043u - 13);
  EXPECT_EQ(FrequencyOf(s.image, u"hello"), 160);
}

TEST(RudbInsert, ExistingWordOnlyCountsAUse) {
  Store s;
  ASSERT_EQ(Add(s.ctx(), u"hello"), StatusOk);
  const u16 freeBytes = s.header(RudbFreeBytesAt);
  ASSERT_EQ(Add(s.ctx(), u"hello", 999), StatusOk);
  EXPECT_EQ(FrequencyOf(s.image, u"hello"), 224) << "the frequency argument is not used";
  EXPECT_EQ(s.header(RudbFreeBytesAt), freeBytes);
  EXPECT_EQ(s.header(RudbUserCountAt), 1);
  EXPECT_EQ(s.header(RudbUpdateCountAt), 2);
  ASSERT_EQ(Add(s.ctx(), u"ceiling", 63990), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"ceiling"), StatusOk);
  // 63990 + 64 would be 64054 and read as a trial word, whose frequencies begin at 64001, so
  // ordinary words stop at 64000.
  EXPECT_EQ(FrequencyOf(s.image, u"ceiling"), 64000);
  ASSERT_EQ(Add(s.ctx(), u"ceiling"), StatusOk);
  EXPECT_EQ(FrequencyOf(s.image, u"ceiling"), 64000);
}

TEST(RudbInsert, ArgumentChecks) {
  Store s;
  EXPECT_EQ(RudbInsertWord(s.ctx(), nullptr, 3, 160), StatusBadParameter);
  EXPECT_EQ(Add(s.ctx(), u"a"), StatusOutOfRange);
  EXPECT_EQ(Add(s.ctx(), u"two words"), StatusCharNotAllowed);
  EXPECT_EQ(Add(s.ctx(), std::u16string(u"ab\u0378")), StatusCharNotAllowed) << "a character without class";
  EXPECT_EQ(s.header(RudbUpdateCountAt), 0) << "refused words are not counted";
  const std::u16string longWord(70, u'x');
  ASSERT_EQ(Add(s.ctx(), longWord), StatusOk);
  EXPECT_EQ(Find(s.ctx(), std::u16string(64, u'x')), StatusOk) << "cut to 64 units";
}

TEST(RudbInsert, TrialWordBecomesOrdinaryWhenFound) {
  Store s;
  ASSERT_EQ(Add(s.ctx(), u"trial", 64005), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"quiet", 64005), StatusOk);
  SelectionEntry trial = Entry(u"trial");
  EXPECT_EQ(RudbFindRecord(s.ctx(), &trial, RudbUserWord, 1), 5);
  // A trial word that is found gets 224, the value of an ordinary word after one use, instead of
  // 64005 + 64.
  EXPECT_EQ(FrequencyOf(s.image, u"trial"), 224);
  SelectionEntry quiet = Entry(u"quiet");
  EXPECT_EQ(RudbFindRecord(s.ctx(), &quiet, RudbAnyKind, 0), 5) << "not counting";
  EXPECT_EQ(FrequencyOf(s.image, u"quiet"), 224) << "a trial word is made ordinary all the same";
  EXPECT_EQ(RudbFindRecord(s.ctx(), &quiet, RudbAnyKind, 0), 5);
  EXPECT_EQ(FrequencyOf(s.image, u"quiet"), 224) << "an ordinary word found without counting stays";
}

TEST(RudbInsert, SwitchedOffStoreGainsNoDuplicates) {
  Store s;
  // Switching the source off must not hide existing words from insertion, or the second call would
  // store a duplicate.
  ASSERT_EQ(LingDisableSources(s.ctx(), FeatureRudbRegistered), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"hello"), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"hello"), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Paris", 0x09), StatusOk);
  EXPECT_EQ(s.header(RudbUserCountAt), 1);
  EXPECT_EQ(s.header(RudbReorderCountAt), 1);
  EXPECT_EQ(FrequencyOf(s.image, u"hello"), 224);
  EXPECT_EQ(FrequencyOf(s.image, u"Paris", false), 54 + 64);
}

// Ordinary values lose a 32nd, rounded down, but at least 1 until they reach 0: 31 gives 30 and
// 64000 gives 62000. Trial values from 64001 up lose 1 and stop at 64001, so decay cannot turn
// them into ordinary words.
TEST(RudbDecay, ValueTable) {
  struct Case {
    u16 in, out;
  } cases[] = {{0, 0}, {1, 0}, {31, 30}, {32, 31}, {40, 39}, {64000, 62000}, {64001, 64001},
               {64002, 64001}, {64010, 64009}, {65535, 65534}};
  for (const Case& c : cases) EXPECT_EQ(RudbDecayValue(c.in), c.out) << c.in;
}

TEST(RudbDecay, ThousandthUpdateDecaysEverything) {
  Store s;
  const struct {
    const char16_t* word;
    u16 frequency, decayed;
  } words[] = {{u"forty", 40, 39}, {u"thirtyone", 31, 30}, {u"ceiling", 64000, 62000},
               {u"lasttrial", 64001, 64001}, {u"newtrial", 64010, 64009}};
  for (const auto& w : words) ASSERT_EQ(Add(s.ctx(), w.word, w.frequency), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Zero", 0x09, 0), StatusOk);
  while (s.header(RudbUpdateCountAt) < 999) RudbCountUpdates(s.ctx(), 1);
  EXPECT_EQ(FrequencyOf(s.image, u"forty"), 40);
  RudbCountUpdates(s.ctx(), 1);
  EXPECT_EQ(s.header(RudbUpdateCountAt), 0);
  for (const auto& w : words) EXPECT_EQ(FrequencyOf(s.image, w.word), w.decayed) << std::string(w.word, w.word + 4);
  // Zero must stay zero; subtracting 1 would wrap to 65535, a trial value.
  EXPECT_EQ(FrequencyOf(s.image, u"Zero", false), 0);
  EXPECT_EQ(s.header(RudbThresholdAt), 53);
}

// Fills a small image with user words until fewer than A / 20 bytes are free.
void FillUntilLow(Store& s, u16 frequencyBase, unsigned first) {
  // For a 10240-byte image this is 10200 / 20 = 510 bytes.
  const u32 low = s.area() / 20;
  for (unsigned i = 0; s.header(RudbFreeBytesAt) >= low; ++i) {
    // Lengths run from 4 to 12 and spread the words over several buckets. The frequency rises with
    // each word, so the earliest words are the weakest.
    ASSERT_EQ(Add(s.ctx(), Numbered(first + i, 4 + i % 9), static_cast<u16>(frequencyBase + i)), StatusOk);
    ASSERT_LT(i, 2000u);
  }
}

TEST(RudbEvict, WeakestWordsGoFirst) {
  Store s(10240);
  ASSERT_EQ(Add(s.ctx(), u"trialone", 64005), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"trialtwo", 64010), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"fifty", 50), StatusOk);
  ASSERT_EQ(Add(s.ctx(), u"sixty", 60), StatusOk);
  ASSERT_EQ(AddReorder(s.ctx(), u"Weak", 0x09, 20), StatusOk);
  // This word goes as well as "Weak": once "fifty" and "sixty" are gone, the lowest user frequency
  // is at least 1000, and twice that outranks 300.
  ASSERT_EQ(AddReorder(s.ctx(), u"Strong", 0x09, 300), StatusOk);
  FillUntilLow(s, 1000, 0);
  const std::vector<StoredWord> before = Words(s.image);
  s.e.info->rudbCursor = 77;

  ASSERT_EQ(Add(s.ctx(), u"finalword"), StatusOk);
  EXPECT_EQ(s.e.info->rudbCursor, 0u);
  // The 21 bytes of "finalword" were taken after the eviction, so they are added back before
  // comparing with the target of 10200 / 8 + 10 = 1285.
  EXPECT_GE(s.header(RudbFreeBytesAt) + 21u, 10200u / 8 + 10) << "evicted up to the target";
  EXPECT_EQ(s.header(RudbThresholdAt), 54);
  for (const char16_t* gone : {u"trialone", u"trialtwo", u"fifty", u"sixty"}) EXPECT_EQ(Find(s.ctx(), gone), 4);
  EXPECT_EQ(s.header(RudbReorderCountAt), 0);
  EXPECT_EQ(Find(s.ctx(), u"finalword"), StatusOk);
  // Among the filler words the evicted ones are exactly the lowest frequencies.
  u16 highestEvicted = 0, lowestKept = 0xFFFF;
  const std::vector<StoredWord> after = Words(s.image);
  for (const StoredWord& w : before) {
    if (!w.user || w.frequency < 1000 || w.frequency > 64000) continue;
    const bool kept = std::find(after.begin(), after.end(), w) != after.end();
    (kept ? lowestKept : highestEvicted) =
        kept ? std::min(lowestKept, w.frequency) : std::max(highestEvicted, w.frequency);
  }
  EXPECT_GT(highestEvicted, 1000) << "filler words were evicted";
  EXPECT_LT(highestEvicted, lowestKept);
}

// 2 x the lowest user frequency is compared in 32 bits: at 40,000 it is 80,000,
// which outranks a reorder threshold of 30,000, so reorder words go first.
TEST(RudbEvict, HighUserFrequenciesStillLetReorderWordsGoFirst) {
  Store s(10240);
  for (unsigned i = 0; i < 20; ++i) ASSERT_EQ(AddReorder(s.ctx(), Numbered(5000 + i, 8), 0x09, 30000), StatusOk);
  // In 16 bits, 2 * 40000 would wrap to 14464 and fall below 30000, and user words would go first.
  FillUntilLow(s, 40000, 0);
  ASSERT_EQ(Add(s.ctx(), u"finalword", 40000), StatusOk);
  EXPECT_EQ(s.header(RudbReorderCountAt), 0);
  EXPECT_EQ(s.header(RudbThresholdAt), 54) << "brought back to at most 54";
}

// A host that damages the header after registration must not make room-making
// walk for ever: once nothing can be evicted any more the insertion ends.
TEST(RudbEvict, HeaderDamagedAfterRegistrationEnds) {
  Engine e;
  std::vector<u8> image(20480, 0);
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), 20480, nullptr), StatusOk);
  for (const char* w : {"alpha", "beta", "gamma"}) ASSERT_EQ(Add(&e.ctx, U(w)), StatusOk);
  // A free count of 30 makes the insertion look for room, although the area is nearly empty.
  rudbcheck::WriteHeaderWord(image.data(), RudbFreeBytesAt, 30);
  // Three words are stored but 50 are claimed, so evicting them all does not bring the count to 0
  // and a loop cannot wait for that.
  rudbcheck::WriteHeaderWord(image.data(), RudbUserCountAt, 50);
  const EngineStatus status = Add(&e.ctx, u"delta");
  EXPECT_TRUE(status == StatusOk || status == StatusNotDone) << status;
  EXPECT_EQ(Find(&e.ctx, u"alpha"), StatusNoMoreEntries) << "evicted while making room";
}

TEST(RudbCompact, FullBucketTakesRoomFromTheNext) {
  Store s;
  FillBucketExactly(s, 2043, 2, 0);
  ASSERT_FALSE(BucketHasFreeRecord(s.image, 0));
  const std::vector<StoredWord> before = Words(s.image);
  // Bucket 0 is full with 288 words of two units and three of three. The new record needs 7 bytes,
  // which come from the free block of bucket 1.
  ASSERT_EQ(Add(s.ctx(), Numbered(650, 2)), StatusOk);
  EXPECT_EQ(s.bucketStart(1), 2044 + 7) << "the next marker moved forward by the record size";
  EXPECT_EQ(AreaOffsetOf(s.image, Numbered(650, 2)), 2044) << "at the end of its own bucket";
  for (int b = 2; b < 10; ++b) EXPECT_EQ(s.bucketStart(b), b * 2044);
  // The other buckets are empty, so the new word at the end of bucket 0 is also last in walk
  // order, and no sorting is needed.
  std::vector<StoredWord> expected = before;
  expected.push_back({true, Numbered(650, 2), 160, 0});
  EXPECT_EQ(Words(s.image), expected);
}

TEST(RudbCompact, AcrossTheSeam) {
  Store s;
  // 33 words of 16 units and 24 of 17 fill bucket 9: 33 * 35 + 24 * 37 = 2043.
  FillBucketExactly(s, 2043, 16, 0);    // bucket 9 ends at the last byte of the image
  FillBucketExactly(s, 2043, 13, 100);  // bucket 8
  ASSERT_FALSE(BucketHasFreeRecord(s.image, 8));
  ASSERT_FALSE(BucketHasFreeRecord(s.image, 9));
  std::vector<StoredWord> before = Words(s.image);
  const size_t seamMovesBefore = s.writer.seamMoves();
  s.e.info->rudbCursor = 99;

  // The record needs 29 bytes and buckets 8 and 9 have none, so the room comes from bucket 0 on
  // the other side of the seam. The markers of buckets 9 and 0 each move 29 bytes.
  ASSERT_EQ(Add(s.ctx(), Numbered(900, 13)), StatusOk);
  EXPECT_GT(s.writer.seamMoves(), seamMovesBefore) << "records at the end moved to the start";
  EXPECT_EQ(s.bucketStart(9), 9 * 2044 + 29);
  EXPECT_EQ(s.bucketStart(0), 29) << "the marker of bucket 0 wrapped to the start";
  EXPECT_EQ(s.e.info->rudbCursor, 0u) << "moving records clears the enumeration cursor";
  const rudbcheck::Report report = rudbcheck::Inspect(s.image.data(), s.image.size());
  EXPECT_EQ(report.computedChecksum, s.header(RudbChecksumAt));
  const bool straddles = std::any_of(report.records.begin(), report.records.end(), [&](const rudbcheck::Record& r) {
    return r.offset + r.size > s.image.size();
  });
  EXPECT_TRUE(straddles) << "a bucket-9 record now runs across the end of the image";
  std::vector<StoredWord> after = Words(s.image);
  before.push_back({true, Numbered(900, 13), 160, 0});
  auto byText = [](const StoredWord& a, const StoredWord& b) { return a.text < b.text; };
  // The new word lands in the middle of the walk, not at the end as in before. The texts are
  // distinct, so sorting by text makes the lists comparable.
  std::sort(before.begin(), before.end(), byText);
  std::sort(after.begin(), after.end(), byText);
  EXPECT_EQ(after, before) << "every record intact";
}

// An image whose record area the test lays out by hand, registered with a shadow writer.
struct HandBuilt {
  std::vector<u8> image = std::vector<u8>(20480, 0);
  Engine e;
  ShadowWriter writer;
  HandBuilt() {
    // A separate engine lays down the header and the ten markers, so that the image is still new
    // to e when Register runs.
    Engine builder;
    EXPECT_EQ(RudbRegister(&builder.ctx, image.data(), 20480, nullptr), StatusOk);
  }
  // Positions assume the bucket starts of a fresh image, so records must be written before an
  // insertion moves a marker.
  RecordWriter At(int bucket) { return RecordWriter{image, RudbHeaderSize + bucket * 2044u + 1}; }
  void Register() {
    // Must follow the last record: without matching counters and checksum, registration would
    // reset the image and lose the layout.
    SettleHeader(image);
    ASSERT_TRUE(rudbcheck::Inspect(image.data(), image.size()).ok());
    writer.Attach(&e.ctx, &image);
    const u16 users = Header(image, RudbUserCountAt);
    ASSERT_EQ(RudbRegister(&e.ctx, image.data(), 20480, &ShadowWriter::Write), StatusOk);
    ASSERT_EQ(Header(image, RudbUserCountAt), users) << "kept";
  }
  ~HandBuilt() {
    EXPECT_SOUND(image);
    EXPECT_TRUE(writer.InSync());
    writer.Detach(&e.ctx);
  }
};

// A bucket packed with words and single free bytes: one pass moves at most ten
// runs, so gathering the room takes several passes.
TEST(RudbCompact, SeveralPassesGatherScatteredBytes) {
  HandBuilt h;
  RecordWriter w = h.At(6);
  // 92 * (21 + 1) + 19 = 2043 fills the bucket. It has 111 free bytes, but even the last single
  // byte and the block behind it make just 20 in a row, and the new word needs 21.
  for (unsigned i = 0; i < 92; ++i) {
    w.UserWord(Numbered(i, 9));
    w.FreeByte();
  }
  w.FreeBlock(19);
  ASSERT_EQ(w.at, RudbHeaderSize + 7 * 2044u);
  h.Register();
  const u16 freeBefore = Header(h.image, RudbFreeBytesAt);
  ASSERT_EQ(Add(&h.e.ctx, Numbered(500, 9)), StatusOk);
  EXPECT_EQ(AreaOffsetOf(h.image, Numbered(500, 9)), 6 * 2044 + 22) << "where the first free byte was";
  EXPECT_EQ(Header(h.image, RudbFreeBytesAt), freeBefore - 21);
  for (unsigned i = 0; i < 92; ++i) EXPECT_EQ(Find(&h.e.ctx, Numbered(i, 9)), StatusOk) << i;
}

// A pass that ends short of the room still moves the markers inside its runs, by
// the free bytes gathered behind them only.
TEST(RudbCompact, ShortPassMovesMarkersByWhatItGathered) {
  HandBuilt h;
  RecordWriter w = h.At(6);
  for (unsigned i = 0; i < 3; ++i) {
    w.UserWord(Numbered(i, 9));
    w.FreeByte();
  }
  // 3 * 22 + 81 * 21 + 12 * 23 = 2043, so bucket 6 offers three free bytes and the other 18 must
  // come from bucket 7.
  for (unsigned i = 0; i < 81; ++i) w.UserWord(Numbered(100 + i, 9));
  for (unsigned i = 0; i < 12; ++i) w.UserWord(Numbered(200 + i, 10));
  ASSERT_EQ(w.at, RudbHeaderSize + 7 * 2044u) << "bucket 6 holds no free block";
  RecordWriter next = h.At(7);
  for (unsigned i = 0; i < 20; ++i) {
    next.UserWord(Numbered(300 + i, 11));
    next.FreeByte();
  }
  next.FreeBlock(2043 - 20 * 26);
  h.Register();

  ASSERT_EQ(Add(&h.e.ctx, Numbered(500, 9)), StatusOk);
  EXPECT_EQ(AreaOffsetOf(h.image, Numbered(500, 9)), 6 * 2044 + 22);
  // 21 bytes were needed and bucket 7 gave up 18 single free bytes for them.
  EXPECT_EQ(Header(h.image, RudbBucketStartAt + 14), 7 * 2044 + 18);
  // Bucket 7 supplied enough, so the marker behind it stays.
  EXPECT_EQ(Header(h.image, RudbBucketStartAt + 16), 8 * 2044);
  for (unsigned i : {0u, 2u, 150u, 211u, 300u, 319u}) {
    const unsigned length = i < 200 ? 9 : i < 300 ? 10 : 11;
    EXPECT_EQ(Find(&h.e.ctx, Numbered(i, length)), StatusOk) << i;
  }
}

}  // namespace
}  // namespace qwo::test
