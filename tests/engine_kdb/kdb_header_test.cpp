// Header acceptance and its cache, the integrity check and the version text.
#include "kdb_test_host.h"

namespace kdbtest {
namespace {

// Builds the smallest layout these tests need: one page whose single key block holds two 50 by 50
// keys, abc and def. The content and variant lines are set to unusual values so that VersionText
// can recognise them as V02.07 and as the last part of L09.0A.1C.
std::string PadSource(u16 id) {
  return KeyboardLine(id) + "content 2 7\nvariant 0x1C\n" +
         "page 0 0 99 49\n"
         "region 0 0 99 49\n"
         "keys 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\n"
         "key 0 0 49 49 \"abc\"\n"
         "key 50 0 99 49 \"def\"\n";
}

// Stores a good file for keyboard 0x0A09 but does not initialise the context, because some tests
// damage the file first and the integrity tests work on an uninitialised context.
class KdbHeaderTest : public KdbFixture {
 protected:
  void SetUp() override {
    KdbFixture::SetUp();
    host_.files[0x0A09] = Kdb(PadSource(0x0A09));
  }
};

struct HeaderCase {
  u32 offset;
  u8 value;
  EngineStatus expected;
};

// The file is not signed again after a byte changes, yet Init reports the specific header status
// and not StatusDbCorrupt, so the header rules stand apart from the integrity check. Byte 33 must
// be 3: both neighbours, 2 and 4, are refused.
TEST_F(KdbHeaderTest, HeaderRules) {
  const HeaderCase cases[] = {
      {32, 1, StatusKdbMismatch},  {32, 0, StatusKdbMismatch},  {32, 3, StatusOk},
      {33, 2, StatusBadDbVersion}, {33, 4, StatusBadDbVersion}, {35, 0, StatusBadDbFormat},
      {35, 2, StatusBadDbFormat},  {34, 1, StatusBadDbFormat},  {44, 0x0A, StatusKdbMismatch},
      {45, 0x09, StatusKdbMismatch}, {45, 0x0B, StatusKdbMismatch},
  };
  const Bytes good = host_.files[0x0A09];
  for (const HeaderCase& c : cases) {
    // Start from the good file each round, so that exactly one byte is under test.
    host_.files[0x0A09] = good;
    host_.files[0x0A09][c.offset] = c.value;
    EXPECT_EQ(Init(0x0A09), c.expected) << "byte " << c.offset << " = " << int(c.value);
  }
  // Id bytes swapped: the file is keyboard 0x090A.
  host_.files[0x0A09] = good;
  // The id is stored low byte first: 0x0A09 has 0x09 at 44 and 0x0A at 45. Exchanging them reads
  // as 0x090A, which is not the keyboard asked for.
  std::swap(host_.files[0x0A09][44], host_.files[0x0A09][45]);
  EXPECT_EQ(Init(0x0A09), StatusKdbMismatch);
  host_.files[0x0A09] = good;
  EXPECT_EQ(Init(0x0A09), StatusOk);
  EXPECT_EQ(Init(0), StatusLanguageIdZero);
}

TEST_F(KdbHeaderTest, FailedHeaderLeavesContextUnloaded) {
  host_.files[0x0A09][33] = 2;
  ASSERT_EQ(Init(0x0A09), StatusBadDbVersion);
  EXPECT_EQ(ctx()->flags, 0u);
  // The requested id stays in currentKeyboard even though loading failed, so this field alone does
  // not prove that a header is loaded; headerValid does.
  EXPECT_EQ(ctx()->currentKeyboard, 0x0A09);
  EXPECT_EQ(ctx()->headerValid, 0);
  EXPECT_EQ(Key(0), StatusNotLoaded);
  EXPECT_EQ(KdbSetPages(ctx(), 0, 0), StatusNotLoaded);
  // The failed id is read again on the next request.
  host_.files[0x0A09][33] = 3;
  int before = host_.reads;
  // currentKeyboard already equals this id, so a cache that compared ids without looking at
  // headerValid would wrongly answer without reading.
  EXPECT_EQ(KdbReadHeader(ctx(), 0x0A09), StatusOk);
  EXPECT_GT(host_.reads, before);
}

// The cache holds one header. Asking for 0x0D09 replaces 0x0A09, and going back costs reads again.
TEST_F(KdbHeaderTest, HeaderIsCachedPerKeyboard) {
  host_.files[0x0D09] = Kdb(PadSource(0x0D09));
  ASSERT_EQ(Init(0x0A09), StatusOk);
  int before = host_.reads;
  EXPECT_EQ(KdbReadHeader(ctx(), 0x0A09), StatusOk);
  EXPECT_EQ(host_.reads, before) << "the same keyboard again reads nothing";
  EXPECT_EQ(KdbReadHeader(ctx(), 0x0D09), StatusOk);
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D09);
  // A page belongs to the keyboard it was loaded from, so a change of keyboard must also forget
  // the current page.
  EXPECT_EQ(ctx()->currentPage, KdbNoPage);
  before = host_.reads;
  EXPECT_EQ(KdbReadHeader(ctx(), 0x0A09), StatusOk);
  EXPECT_GT(host_.reads, before) << "another keyboard in between reads the first one again";
  EXPECT_EQ(host_.lastKeyboard, 0x0A09);
}

TEST_F(KdbHeaderTest, HeaderValuesReachTheContext) {
  kdbwrite::Keyboard model = Model(PadSource(0x0A09));
  model.wordA = 0x1234;
  model.wordB = 0xBEEF;
  host_.files[0x0A09] = KdbFromModel(model);
  ASSERT_EQ(Init(0x0A09), StatusOk);
  EXPECT_EQ(ctx()->pageCount, 1);
  EXPECT_EQ(ctx()->headerWordA, 0x1234);
  EXPECT_EQ(ctx()->headerWordB, 0xBEEF);
  // The page table follows the header directly: 54 is also the shortest length that
  // TruncatedHeadersFailToRead does not expect to fail.
  EXPECT_EQ(ctx()->pageTableOffset, 54);
  EXPECT_EQ(ctx()->pageKeyCount, 2);
}

TEST_F(KdbHeaderTest, LayoutFamilyFromTheFirstKnownHeader) {
  const std::pair<u16, u16> families[] = {
      {0x0609, 1}, {0x0A09, 1}, {0x0B09, 1}, {0x0C09, 1}, {0x0709, 2}, {0x0809, 2},
      {0x0909, 2}, {0x0D09, 2}, {0x0E09, 2}, {0x0509, 0}, {0x0F09, 0}, {0x4109, 0},
  };
  for (auto [id, family] : families) {
    // These files stay in the host after the loop; the last Init of this test relies on 0x0D09 and
    // 0x4109 from here.
    host_.files[id] = Kdb(PadSource(id));
    ASSERT_EQ(Init(id), StatusOk) << std::hex << id;
    EXPECT_EQ(ctx()->layoutFamily, family) << std::hex << id;
  }
  // With two keyboards the secondary one is read first and decides.
  host_.files[0x0D07] = Kdb(PadSource(0x0D07));
  ASSERT_EQ(Init(0x0A09, 0, 0x0D07, 0), StatusOk);
  // 0x0A09 alone gives family 1, so the 2 can only come from the secondary keyboard.
  EXPECT_EQ(ctx()->layoutFamily, 2);
  // A family-0 secondary leaves it to the primary.
  ASSERT_EQ(Init(0x0D09, 0, 0x4109, 0), StatusOk);
  EXPECT_EQ(ctx()->layoutFamily, 2);
}

// Lengths 0 to 53 all give StatusReadFailed, even those that already contain the bytes checked by
// HeaderRules.
TEST_F(KdbHeaderTest, TruncatedHeadersFailToRead) {
  const Bytes good = host_.files[0x0A09];
  for (size_t length = 0; length < 54; ++length) {
    host_.files[0x0A09].assign(good.begin(), good.begin() + static_cast<long>(length));
    EXPECT_EQ(Init(0x0A09), StatusReadFailed) << length;
  }
}

TEST_F(KdbHeaderTest, SignedFilePassesIntegrity) {
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusOk);
  host_.maxPiece = 5;  // short pieces only move the reading on
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusOk);
}

TEST_F(KdbHeaderTest, EverySingleByteChangeFailsIntegrity) {
  const Bytes good = host_.files[0x0A09];
  // Keeps the loops from passing on a tiny file. With at least 101 bytes, two of them skipped, 99
  // * 255 = 25245 changes are tried.
  ASSERT_GT(good.size(), 100u);
  for (size_t at = 0; at < good.size(); ++at) {
    // Bytes 38 and 39 are left out; IntegrityEdges likewise counts only bytes 0-37 of a 40-byte
    // file.
    if (at == 38 || at == 39) continue;
    for (int value = 0; value < 256; ++value) {
      if (value == good[at]) continue;
      host_.files[0x0A09] = good;
      host_.files[0x0A09][at] = static_cast<u8>(value);
      ASSERT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusDbCorrupt) << "byte " << at << " = " << value;
    }
  }
}

TEST_F(KdbHeaderTest, IntegrityEdges) {
  // A 40-byte file: only bytes 0-37 count.
  Bytes forty(host_.files[0x0A09].begin(), host_.files[0x0A09].begin() + 40);
  // Cutting the file changes what the signature covers, so it has to be signed again before it can
  // pass.
  kdbwrite::Sign(&forty);
  host_.files[0x0A09] = forty;
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusOk);
  host_.files[0x0A09].resize(39);
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusReadFailed);
  host_.files[0x0A09].clear();
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusReadFailed);
  EXPECT_EQ(KdbCheckIntegrity(nullptr, 0x0A09, HostRead), StatusBadParameter);
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, nullptr), StatusBadParameter);
}

// A failure part way through is not reported as StatusReadFailed, unlike a file shorter than 40
// bytes. The hash simply covers less data and no longer matches.
TEST_F(KdbHeaderTest, ReadFailureEndsTheHashQuietly) {
  host_.failFrom = static_cast<u32>(host_.files[0x0A09].size() / 2);  // the rest cannot be read: a short hash
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusDbCorrupt);
}

// Serves as a recognisable address. It delivers no bytes, so a passing check must have read
// through HostRead.
int OtherRead(KdbContext*, u32, u32, u8*, u32*) { return 1; }

TEST_F(KdbHeaderTest, IntegrityRestoresTheContext) {
  host_.files[0x0D09] = Kdb(PadSource(0x0D09));
  // An uninitialised context only lends its callback slot and keyboard.
  ctx()->read = OtherRead;
  ctx()->currentKeyboard = 0x0D09;
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusOk);
  EXPECT_EQ(ctx()->read, &OtherRead);
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D09);
  // Damages a byte behind the 54-byte header, to show that the failing path restores the callback
  // and keyboard as well.
  host_.files[0x0A09][60] ^= 1;
  EXPECT_EQ(KdbCheckIntegrity(ctx(), 0x0A09, HostRead), StatusDbCorrupt);
  EXPECT_EQ(ctx()->read, &OtherRead);
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D09);
}

std::u16string Text(const u16* text, u16 length) { return std::u16string(text, text + length); }

TEST_F(KdbHeaderTest, VersionText) {
  host_.files[0x0D07] = Kdb(PadSource(0x0D07));
  u16 text[80] = {};
  u16 length = 0;
  ASSERT_EQ(Init(0x0A09), StatusOk);
  // The required capacity is fixed at 70, although the texts here are 31 or 55 characters long.
  EXPECT_EQ(KdbGetVersion(ctx(), text, 69, &length), StatusBufferTooSmall);
  ASSERT_EQ(KdbGetVersion(ctx(), text, 70, &length), StatusOk);
  EXPECT_EQ(length, 31);
  EXPECT_EQ(Text(text, 31), u"QWO KDB T03.02 L09.0A.1C V02.07");
  // With one keyboard the second half of the template stays in the buffer behind the reported
  // length, so a caller must go by length and not by what the buffer holds.
  EXPECT_EQ(Text(text, 55), u"QWO KDB T03.02 L09.0A.1C V02.07 Taa.bb Lcc.dd.ee Vff.gg");

  ASSERT_EQ(Init(0x0A09, 0, 0x0D07, 0), StatusOk);
  ASSERT_EQ(KdbGetVersion(ctx(), text, 70, &length), StatusOk);
  EXPECT_EQ(length, 55);
  EXPECT_EQ(Text(text, 55), u"QWO KDB T03.02 L09.0A.1C V02.07 T03.02 L07.0D.1C V02.07");
  EXPECT_EQ(ctx()->currentKeyboard, 0x0A09) << "the keyboard current before is loaded again";

  EXPECT_EQ(KdbGetVersion(ctx(), nullptr, 70, &length), StatusBadParameter);
  EXPECT_EQ(KdbGetVersion(ctx(), text, 70, nullptr), StatusBadParameter);
  host_.failAfter = host_.reads + 2;
  // Makes the current keyboard's header count as unread, so that the version text needs fresh
  // reads and runs into the limit set above.
  ctx()->headerValid = 0;
  EXPECT_EQ(KdbGetVersion(ctx(), text, 70, &length), StatusReadFailed);
}

}  // namespace
}  // namespace kdbtest
