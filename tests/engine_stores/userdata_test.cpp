// User-data stream over the user word store: golden records, resumed exports,
// round trips and the import's handling of bad records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stores/userdata.h"
#include "stores_fixture.h"
#include "stream_fixture.h"

namespace qwo::test {
namespace {

// A registered user word store of `size` bytes with a shadow writer.
struct Store {
  Engine e;
  Bytes image;
  ShadowWriter writer;
  explicit Store(u16 size = RudbMinImageSize) : image(size, 0) {
    // The callback is a plain function that finds the image through this attachment, so it has to
    // be in place before registration, which may already write to the zeroed image.
    writer.Attach(&e.ctx, &image);
    EXPECT_EQ(RudbRegister(&e.ctx, image.data(), size, &ShadowWriter::Write), StatusOk);
  }
  ~Store() { writer.Detach(&e.ctx); }
  LinguisticContext* ctx() { return &e.ctx; }

  struct Result {
    EngineStatus status;
    u16 imported, rejected;
  };
  // With a callback the handle is handed on to it; without one it is the address of the bytes. A
  // null handle falls back to the stream's own memory, and the length is taken from the stream in
  // both cases.
  Result Import(const Bytes& stream, UserDataStreamCallback callback = nullptr, void* handle = nullptr) {
    Result r{};
    r.status = UserDataImport(ctx(), handle ? handle : const_cast<u8*>(stream.data()),
                              static_cast<u32>(stream.size()), callback, &r.imported, &r.rejected);
    return r;
  }
};

EngineStatus AddUser(LinguisticContext* ctx, std::u16string_view w, u16 f) { return Add(ctx, w, f); }

// A mixed store: user words of several lengths and frequencies (one counting
// down), reorder words in two languages (one spelling in both), non-ASCII text.
void FillMixed(LinguisticContext* ctx, unsigned users) {
  for (unsigned i = 0; i < users; ++i) {
    ASSERT_EQ(AddUser(ctx, Numbered(i * 7, 2 + i % 14), static_cast<u16>(100 + 13 * i)), StatusOk);
  }
  ASSERT_EQ(AddUser(ctx, u"caf\u00e9", 64010), StatusOk);
  ASSERT_EQ(AddUser(ctx, u"\u20acuro\u0e01", 500), StatusOk);
  // 64 units is the longest word an import accepts; in the stream each of these units takes two
  // bytes.
  ASSERT_EQ(AddUser(ctx, std::u16string(64, u'\u00fc'), 700), StatusOk);
  ASSERT_EQ(AddReorder(ctx, u"Paris", 9, 300), StatusOk);
  ASSERT_EQ(AddReorder(ctx, u"Paris", 12, 90), StatusOk);
  ASSERT_EQ(AddReorder(ctx, u"Stra\u00dfe", 7, 54), StatusOk);
  ASSERT_EQ(AddReorder(ctx, u"\xD83D\xDE00ok", 9, 60), StatusOk);
}

TEST(UserDataExport, GoldenUserWord) {
  Store store;
  ASSERT_EQ(AddUser(store.ctx(), u"ab", 160), StatusOk);
  u32 bytes = 0, records = 0;
  ASSERT_EQ(UserDataExportSize(store.ctx(), &bytes, &records), StatusOk);
  EXPECT_EQ(bytes, 256u);  // never less than the smallest capacity an export takes
  EXPECT_EQ(records, 1u);
  Bytes buffer(256, 0xEE);
  UserDataExportState state{};
  u32 written = 0;
  u16 n = 0;
  ASSERT_EQ(UserDataExport(store.ctx(), buffer.data(), 256, &written, nullptr, &state, &n), StatusOk);
  EXPECT_EQ(n, 1);
  buffer.resize(written);
  // Three fields of 5 bytes give the record length 0x0F, and the 3 bytes of head bring the output
  // to 18, far below the 256 that the size call reports.
  EXPECT_EQ(buffer, Hex("03 00 0F · 01 00 02 00 02 · 02 00 02 00 A0 · 03 00 02 61 62"));
}

// The length field counts UTF-16 units, the text field holds bytes: three units give 4, 7 and 7
// bytes here. Each surrogate becomes a three-byte sequence of its own (ED A0 BD, ED B8 80) instead
// of the pair being joined into four bytes. A reorder word's length is one byte wide, a user
// word's two.
TEST(UserDataExport, EncodesEachUnitAlone) {
  Store store;
  ASSERT_EQ(AddReorder(store.ctx(), u"Zo\u00eb", 7, 300), StatusOk);
  ASSERT_EQ(AddUser(store.ctx(), u"\u20ac\u0e01a", 160), StatusOk);
  ASSERT_EQ(AddReorder(store.ctx(), u"\xD83D\xDE00x", 7, 54), StatusOk);
  // All three words have three units: bucket 0, in the order they were stored.
  EXPECT_EQ(ExportAll(store.ctx(), 256),
            Concat({Hex("04 00 15 · 01 00 01 03 · 02 00 02 01 2C · 03 00 02 00 07 · 04 00 04 5A 6F C3 AB"),
                    Hex("03 00 14 · 01 00 02 00 03 · 02 00 02 00 A0 · 03 00 07 E2 82 AC E0 B8 81 61"),
                    Hex("04 00 18 · 01 00 01 03 · 02 00 02 00 36 · 03 00 02 00 07 · 04 00 07 ED A0 BD ED B8 80 78")}));
}

TEST(UserDataExport, RefusesBadCalls) {
  Store store;
  ASSERT_EQ(AddUser(store.ctx(), u"ab", 160), StatusOk);
  Bytes buffer(300, 0xEE);
  // The starting values 99 and 0xEE make it visible that a refused export zeroes both counts and
  // leaves the buffer alone.
  u32 written = 99;
  u16 n = 99;
  struct Case {
    const char* what;
    u32 capacity;
    UserDataExportState state;
    EngineStatus status;
  } cases[] = {
      {"capacity 255", 255, {0, 0}, StatusOutputTooSmall},
      {"phase 4", 256, {4, 0}, StatusNotDone},
      {"position at the area's end", 256, {1, static_cast<u16>(RudbMinImageSize - RudbHeaderSize)}, StatusOutOfRange},
  };
  for (Case c : cases) {
    EXPECT_EQ(UserDataExport(store.ctx(), buffer.data(), c.capacity, &written, nullptr, &c.state, &n), c.status)
        << c.what;
    EXPECT_EQ(written, 0u) << c.what;
    EXPECT_EQ(n, 0) << c.what;
    EXPECT_EQ(buffer[0], 0xEE) << c.what;
  }
  UserDataExportState state{};
  EXPECT_EQ(UserDataExport(store.ctx(), nullptr, 256, &written, nullptr, &state, &n), StatusBadParameter);
  EXPECT_EQ(UserDataExport(store.ctx(), buffer.data(), 256, nullptr, nullptr, &state, &n), StatusBadParameter);
  EXPECT_EQ(UserDataExport(store.ctx(), buffer.data(), 256, &written, nullptr, nullptr, &n), StatusBadParameter);
  EXPECT_EQ(UserDataExport(store.ctx(), buffer.data(), 256, &written, nullptr, &state, nullptr), StatusBadParameter);
  EXPECT_EQ(UserDataExportSize(store.ctx(), nullptr, nullptr), StatusBadParameter);
  u16 a, b;
  EXPECT_EQ(UserDataImport(store.ctx(), nullptr, 3, nullptr, &a, &b), StatusBadParameter);
  LinguisticContext blank{};
  EXPECT_EQ(UserDataExport(&blank, buffer.data(), 256, &written, nullptr, &state, &n), StatusNotInitialised);
}

// The minimum of 256 bytes applies only when there is something to export: an empty store reports
// 0. Starting from 1 shows that the zeros come from the call.
TEST(UserDataExport, EmptyStoresGiveNothing) {
  Store store;
  u32 bytes = 1, records = 1;
  ASSERT_EQ(UserDataExportSize(store.ctx(), &bytes, &records), StatusOk);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(records, 0u);
  EXPECT_TRUE(ExportAll(store.ctx(), 256).empty());
  Engine bare;  // no store registered at all
  ASSERT_EQ(UserDataExportSize(&bare.ctx, &bytes, &records), StatusOk);
  EXPECT_EQ(records, 0u);
}

TEST(UserDataExport, ResumedEqualsOneCall) {
  for (const bool rotated : {false, true}) {
    Store store;
    FillMixed(store.ctx(), 150);
    if (rotated) {
      // The seam far from bucket 0's marker, as compaction leaves it: most
      // records lie past the end of the area, counted from the marker.
      RotateArea(store.image, static_cast<u32>(store.image.size() - RudbHeaderSize - 300));
      // RotateArea changed the bytes behind the engine, so the store is registered again. An image
      // that registration did not accept would be reset, which the word count below would show.
      ASSERT_EQ(RudbRegister(store.ctx(), store.image.data(), RudbMinImageSize, &ShadowWriter::Write), StatusOk);
      ASSERT_GT(Words(store.image).size(), 150u);  // kept, not reset
    }
    u32 size = 0, records = 0;
    ASSERT_EQ(UserDataExportSize(store.ctx(), &size, &records), StatusOk);
    const Bytes whole = ExportAll(store.ctx(), 1 << 20);
    EXPECT_EQ(whole.size(), size);
    for (const u32 capacity : {256u, 403u, 1000u}) {
      std::vector<UserDataExportState> resumes;
      EXPECT_EQ(ExportAll(store.ctx(), capacity, &resumes), whole) << capacity << (rotated ? " rotated" : "");
      if (rotated) {
        // The marker is an offset into the whole image, header included, hence the comparison with
        // image.size(). Positions run on from it without wrapping, so a sum at or past the end
        // belongs to a record found again near the start of the area.
        const u32 marker = RudbHeaderSize + Header(store.image, RudbBucketStartAt);
        bool pastSeam = false;
        for (const UserDataExportState& s : resumes) pastSeam = pastSeam || marker + s.position >= store.image.size();
        EXPECT_TRUE(pastSeam) << "no call resumed at a record past the seam";
      }
    }
  }
}

// Each record has 3 + 5 + 5 + 3 = 16 bytes besides its text. With 3 to 6 units in each, 3,500
// records take at least 56,000 + 15,750 = 71,750 bytes, so sizes and output offsets need more than
// 16 bits although the store itself stays below 64 KiB.
TEST(UserDataExport, StreamsBeyond64KiB) {
  Store store(65534);
  for (unsigned i = 0; i < 3500; ++i) ASSERT_EQ(AddUser(store.ctx(), Numbered(i, 3 + i % 4), 160), StatusOk);
  u32 size = 0, records = 0;
  ASSERT_EQ(UserDataExportSize(store.ctx(), &size, &records), StatusOk);
  ASSERT_GT(size, 65535u);
  const Bytes whole = ExportAll(store.ctx(), 1 << 20);
  EXPECT_EQ(whole.size(), size);
  EXPECT_EQ(ExportAll(store.ctx(), 4096), whole);
  // The first record is still at the start: nothing wrapped onto it.
  EXPECT_EQ(whole[0], StreamTagUserWord);
}

// The target is checked at three levels: the inspector accepts the image, its words equal the
// source's, and its export repeats the stream byte for byte. The second import meets each word
// with the frequency it already has, which must not count as another use.
TEST(UserDataImport, RoundTripAndSecondImportChangesNothing) {
  Store source;
  FillMixed(source.ctx(), 120);
  u32 size = 0, records = 0;
  ASSERT_EQ(UserDataExportSize(source.ctx(), &size, &records), StatusOk);
  const Bytes stream = ExportAll(source.ctx(), 512);

  Store target;
  const Store::Result first = target.Import(stream);
  EXPECT_EQ(first.status, StatusOk);
  EXPECT_EQ(first.imported, records);
  EXPECT_EQ(first.rejected, 0);
  EXPECT_SOUND(target.image);
  EXPECT_TRUE(target.writer.InSync());
  EXPECT_EQ(Words(target.image), Words(source.image));
  EXPECT_EQ(ExportAll(target.ctx(), 512), stream);

  const Bytes before = target.image;
  const Store::Result second = target.Import(stream);
  EXPECT_EQ(second.status, StatusOk);
  EXPECT_EQ(second.imported, records);
  EXPECT_EQ(second.rejected, 0);
  EXPECT_EQ(target.image, before);
}

// `n` is the length the record claims, whatever the text holds, so a test can make the two
// disagree. A negative frequency leaves field 2 out, which differs from sending 0: a new word then
// gets 256.
Bytes UserWordRecord(std::string_view text, u16 n, int frequency = -1) {
  Bytes value = Framed(1, U16(n));
  if (frequency >= 0) value = Concat({value, Framed(2, U16(static_cast<u16>(frequency)))});
  return Framed(StreamTagUserWord, Concat({value, Framed(3, Ascii(text))}));
}
// The length comes as raw bytes so that its width can be wrong: {2} is the single byte a reorder
// word needs, U16(2) the two bytes that get it rejected.
Bytes ReorderRecord(Bytes lengthField, u16 frequency, u16 language, std::string_view text) {
  return Framed(StreamTagReorderWord, Concat({Framed(1, lengthField), Framed(2, U16(frequency)),
                                              Framed(3, U16(language)), Framed(4, Ascii(text))}));
}

TEST(UserDataImport, RecordsAcceptedAndRejected) {
  const Bytes ab = UserWordRecord("ab", 2, 160);
  // One bad field rejects its whole record, and the import goes on with the next. A plain word has
  // its text in field 4 and counts as a use when it is already stored: 500 from the first record
  // plus 64 for the second gives 564. A new plain word without a frequency gets 0, where a user
  // word gets 256.
  struct Case {
    const char* what;
    Bytes stream;
    // A record cut off by the end of the stream counts as rejected, but two stray bytes, too few
    // for a head of three, count as nothing.
    u16 imported, rejected;
    std::u16string word;  // expected in the store afterwards with `frequency` (-1: absent)
    int frequency;
  } cases[] = {
      {"user word without frequency", UserWordRecord("ab", 2), 1, 0, u"ab", 256},
      {"plain word without frequency",
       Framed(StreamTagPlainWord, Concat({Framed(1, U16(2)), Framed(4, Ascii("ab"))})), 1, 0, u"ab", 0},
      {"plain word twice: one more use",
       Concat({Framed(StreamTagPlainWord, Concat({Framed(1, U16(2)), Framed(2, U16(500)), Framed(4, Ascii("ab"))})),
               Framed(StreamTagPlainWord, Concat({Framed(1, U16(2)), Framed(4, Ascii("ab"))}))}),
       2, 0, u"ab", 564},
      {"unknown field skipped", Framed(3, Concat({Framed(7, Ascii("xyz")), Framed(1, U16(2)), Framed(3, Ascii("ab"))})),
       1, 0, u"ab", 256},
      {"stream ends inside a record", Concat({ab, Bytes(ab.begin(), ab.begin() + 10)}), 1, 1, u"ab", 160},
      {"unknown record tag", Concat({Framed(9, Ascii("whatever")), ab}), 1, 1, u"ab", 160},
      {"bytes too few for a record head are left", Concat({ab, Hex("03 00")}), 1, 0, u"ab", 160},
      {"four-byte sequence", Framed(3, Concat({Framed(1, U16(1)), Framed(3, Hex("F0 9F 98 80"))})), 0, 1, u"", -1},
      // The lead byte C3 wants one byte more than its field has: the next record's
      // tag must not complete it (that would store "aC").
      {"sequence cut by the field's end", Concat({Framed(3, Concat({Framed(1, U16(2)), Framed(3, Hex("61 C3"))})), ab}),
       1, 1, u"aC", -1},
      {"text before its length", Framed(3, Concat({Framed(3, Ascii("ab")), Framed(1, U16(2))})), 0, 1, u"ab", -1},
      {"length after its text", Framed(3, Concat({Framed(1, U16(2)), Framed(3, Ascii("ab")), Framed(1, U16(2))})), 0,
       1, u"ab", -1},
      {"length over 64", Framed(3, Concat({Framed(1, U16(65)), Framed(3, Ascii(std::string(65, 'a')))})), 0, 1,
       std::u16string(65, u'a'), -1},
      {"field tag 0", Framed(3, Concat({Framed(0, U16(2)), Framed(1, U16(2)), Framed(3, Ascii("ab"))})), 0, 1, u"ab",
       -1},
      {"field runs past its record", Framed(3, Concat({Framed(1, U16(2)), Hex("03 00 09 61 62")})), 0, 1, u"ab", -1},
      {"frequency of the wrong length", Framed(3, Concat({Framed(1, U16(2)), Framed(2, Hex("00 00 A0")),
                                                          Framed(3, Ascii("ab"))})),
       0, 1, u"ab", -1},
      {"fewer units than its length", UserWordRecord("ab", 3, 160), 0, 1, u"ab", -1},
      {"more units than its length", UserWordRecord("abc", 2, 160), 0, 1, u"ab", -1},
      {"word with a space", UserWordRecord("a b", 3, 160), 0, 1, u"a b", -1},
      {"no text", Framed(3, Concat({Framed(1, U16(2)), Framed(2, U16(160))})), 0, 1, u"", -1},
      {"reorder word", ReorderRecord({2}, 900, 9, "ok"), 1, 0, u"", -1},
      {"reorder word with a 2-byte length", ReorderRecord(U16(2), 900, 9, "ok"), 0, 1, u"", -1},
      {"reorder word of language 0", ReorderRecord({2}, 900, 0, "ok"), 0, 1, u"", -1},
      {"reorder word of frequency 0", ReorderRecord({2}, 0, 9, "ok"), 0, 1, u"", -1},
  };
  for (const Case& c : cases) {
    Store store;
    const Store::Result r = store.Import(c.stream);
    EXPECT_EQ(r.status, StatusOk) << c.what;
    EXPECT_EQ(r.imported, c.imported) << c.what;
    EXPECT_EQ(r.rejected, c.rejected) << c.what;
    // An empty expected word skips the lookup. The reorder cases rely on that, because this form
    // of FrequencyOf looks for user words; their stored record is checked after the loop.
    if (!c.word.empty()) {
      EXPECT_EQ(FrequencyOf(store.image, c.word), c.frequency) << c.what;
    }
    EXPECT_SOUND(store.image);
  }
  Store store;
  ASSERT_EQ(store.Import(ReorderRecord({2}, 900, 9, "ok")).imported, 1);
  EXPECT_EQ(Words(store.image), (std::vector<StoredWord>{{false, u"ok", 900, 9}}));
}

// A missing store is no error of the stream: the status stays StatusOk and one record of each word
// kind is counted as rejected.
TEST(UserDataImport, WithoutAStoreEveryWordIsRejected) {
  Engine bare;
  const Bytes stream = Concat({UserWordRecord("ab", 2, 160), ReorderRecord({2}, 900, 9, "ok"),
                               Framed(StreamTagPlainWord, Concat({Framed(1, U16(2)), Framed(4, Ascii("ab"))}))});
  u16 imported = 9, rejected = 9;
  EXPECT_EQ(UserDataImport(&bare.ctx, const_cast<u8*>(stream.data()), static_cast<u32>(stream.size()), nullptr,
                           &imported, &rejected),
            StatusOk);
  EXPECT_EQ(imported, 0);
  EXPECT_EQ(rejected, 3);
}

TEST(UserDataImport, MergesFrequencies) {
  // Between two ordinary frequencies, or two that count down such as 64005 and 64010, the larger
  // wins. Between the kinds the ordinary one wins from either side: a stored 300 stays against
  // 64010, and a stored 64010 gives way to 500 or even to 0. The record counts as imported even
  // when the stored value stays.
  struct Case {
    u16 stored, imported, result;
  } users[] = {
      {160, 300, 300},     {300, 160, 300},     {300, 64010, 300}, {64010, 500, 500},
      {64005, 64010, 64010}, {64010, 64005, 64010}, {64010, 0, 0},   // stored as 0, not counted as a use
  };
  for (const Case& c : users) {
    Store store;
    ASSERT_EQ(AddUser(store.ctx(), u"ab", c.stored), StatusOk);
    EXPECT_EQ(store.Import(UserWordRecord("ab", 2, c.imported)).imported, 1);
    EXPECT_EQ(FrequencyOf(store.image, u"ab"), c.result) << c.stored << " <- " << c.imported;
    EXPECT_SOUND(store.image);
  }
  Store store;
  ASSERT_EQ(AddReorder(store.ctx(), u"ok", 9, 100), StatusOk);
  // A lower frequency leaves the stored 100 in place yet counts as imported; the 200 below
  // replaces it. The false passed to FrequencyOf asks for the reorder word.
  EXPECT_EQ(store.Import(ReorderRecord({2}, 50, 9, "ok")).imported, 1);
  EXPECT_EQ(FrequencyOf(store.image, u"ok", false), 100);
  EXPECT_EQ(store.Import(ReorderRecord({2}, 200, 9, "ok")).imported, 1);
  EXPECT_EQ(FrequencyOf(store.image, u"ok", false), 200);
  // The same spelling in another language is a record of its own.
  EXPECT_EQ(store.Import(ReorderRecord({2}, 70, 12, "ok")).imported, 1);
  EXPECT_EQ(Words(store.image), (std::vector<StoredWord>{{false, u"ok", 200, 9}, {false, u"ok", 70, 12}}));
  EXPECT_SOUND(store.image);
}

TEST(UserDataImport, StreamsBeyond64KiB) {
  // One skipped record of 65,535 value bytes, then a word past the 16-bit range.
  const Bytes stream = Concat({Framed(9, Bytes(65535, 0x41)), UserWordRecord("ab", 2, 160)});
  Store store;
  const Store::Result r = store.Import(stream);
  EXPECT_EQ(r.status, StatusOk);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.rejected, 1);
  EXPECT_EQ(FrequencyOf(store.image, u"ab"), 160);
}

// A host stream behind a callback: reads and writes at handle + offset, and
// fails the call numbered `failAt` (1-based) with `failure`.
struct CallbackStream {
  // Static because the callbacks receive only the handle, which is the stream's address. The
  // values are shared between runs, so Arm has to come before each run whose calls are to be
  // numbered from 1.
  static inline int calls = 0;
  static inline int failAt = 0;
  static inline int failure = 0;
  static int Call(u8* bytes, u16 count, void* stream, u32 offset, bool writing) {
    // Counting starts at 1, so a failAt of 0 never fails. The failing call returns before the copy
    // and moves no bytes.
    if (++calls == failAt) return failure;
    u8* at = static_cast<u8*>(stream) + offset;
    if (writing) {
      std::memcpy(at, bytes, count);
    } else {
      std::memcpy(bytes, at, count);
    }
    return 0;
  }
  static int Write(u8* bytes, u16 count, void* stream, u32 offset) { return Call(bytes, count, stream, offset, true); }
  static int Read(u8* bytes, u16 count, void* stream, u32 offset) { return Call(bytes, count, stream, offset, false); }
  static void Arm(int at, int status) {
    calls = 0;
    failAt = at;
    failure = status;
  }
};

TEST(UserDataStream, ThroughACallback) {
  Store source;
  FillMixed(source.ctx(), 20);
  const Bytes whole = ExportAll(source.ctx(), 1 << 16);
  Bytes buffer(1 << 16, 0);
  UserDataExportState state{};
  u32 written = 0;
  u16 n = 0;
  CallbackStream::Arm(0, 0);
  ASSERT_EQ(UserDataExport(source.ctx(), buffer.data(), 1 << 16, &written, &CallbackStream::Write, &state, &n),
            StatusOk);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + written), whole);

  // A failing write: its status comes back, the bytes count the record it failed
  // on and the records do not.
  CallbackStream::Arm(3, 7);
  // The finished export moved the state on, so it is cleared to begin at the first record again.
  state = {};
  EXPECT_EQ(UserDataExport(source.ctx(), buffer.data(), 1 << 16, &written, &CallbackStream::Write, &state, &n),
            static_cast<EngineStatus>(7));
  EXPECT_EQ(n, 2);
  u32 three = 0;
  // Walks the first three records by their heads: `three` is both the sum so far and the offset of
  // the next head. A head with length 0x000F adds 3 + 15 = 18.
  for (int i = 0; i < 3; ++i) three += 3 + ((whole[three + 1] << 8) | whole[three + 2]);
  EXPECT_EQ(written, three);

  Bytes stream = whole;
  Store target;
  CallbackStream::Arm(0, 0);
  Store::Result r = target.Import(stream, &CallbackStream::Read, stream.data());
  u32 size = 0, records = 0;
  ASSERT_EQ(UserDataExportSize(source.ctx(), &size, &records), StatusOk);
  EXPECT_EQ(r.imported, records);
  EXPECT_EQ(Words(target.image), Words(source.image));

  // A failure on a record's head ends the import with it; one inside a record
  // rejects that record only, unless it is 1.
  const Bytes two = Concat({UserWordRecord("ab", 2, 160), UserWordRecord("cd", 2, 160)});
  // Call 1 reads the first record's head, call 2 reads inside that record. When call 2 fails with
  // 7 the record's length is already known, so the import steps over "ab" and still stores "cd".
  // Status 1 at the same place ends the import with StatusNotDone and raises neither count.
  struct Case {
    int failAt, status;
    EngineStatus result;
    u16 imported, rejected;
  } cases[] = {{1, 7, static_cast<EngineStatus>(7), 0, 0}, {2, 7, StatusOk, 1, 1}, {2, 1, StatusNotDone, 0, 0}};
  for (const Case& c : cases) {
    Store store;
    // The assignment may move the memory, so the handle is taken from stream.data() only after it.
    stream = two;
    CallbackStream::Arm(c.failAt, c.status);
    r = store.Import(stream, &CallbackStream::Read, stream.data());
    EXPECT_EQ(r.status, c.result) << c.failAt << ' ' << c.status;
    EXPECT_EQ(r.imported, c.imported) << c.failAt << ' ' << c.status;
    EXPECT_EQ(r.rejected, c.rejected) << c.failAt << ' ' << c.status;
  }
  // The settings are static, so an armed failure would otherwise carry over to the next user of
  // CallbackStream.
  CallbackStream::Arm(0, 0);
}

}  // namespace
}  // namespace qwo::test
