// The keyboard context: one or two keyboards, their compatibility, page selection.
#include "kdb_test_host.h"

namespace kdbtest {
namespace {

// Page 0: two keys side by side; page 1: one big key.
std::string TwoPages(u16 id, const char* pageOneKind = "1") {
  // Page 0 is 100 by 50 units with two 50-wide keys, page 1 is 200 by 100 with a single key. Key
  // count, size and letters all differ, so a tap or a key count shows which page is in force.
  // pageOneKind goes into page 1's only key, so two files can be made to differ on that page
  // alone.
  return KeyboardLine(id) +
         "page 0 0 99 49\n"
         "region 0 0 99 49\n"
         "keys 0 0 99 49 rows 1 cols 2 cellw 50 cellh 50\n"
         "key 0 0 49 49 \"abc\"\n"
         "key 50 0 99 49 \"def\"\n"
         "page 0 0 199 99\n"
         "region 0 0 199 99\n"
         "keys 0 0 199 99 rows 1 cols 1 cellw 200 cellh 100\n"
         "key 0 0 199 99 kind " + pageOneKind + " \"xyz\"\n";
}

// The two keyboards get the same layout and differ only in id, so they pass the compatibility
// test. A test that needs a mismatch replaces an entry in host_.files before it calls Init.
class KdbContextTest : public KdbFixture {
 protected:
  void SetUp() override {
    KdbFixture::SetUp();
    host_.files[0x0D09] = Kdb(TwoPages(0x0D09));
    host_.files[0x0D07] = Kdb(TwoPages(0x0D07));
  }
  std::u16string TapChars(u16 x, u16 y) {
    u8 before = w()->symbolCount;
    if (Tap(x, y) != StatusOk || w()->symbolCount != before + 1) return u"<none>";
    return Chars(Last().groups[0]);
  }
  // After a refused page change of two keyboards: both are on page 0 again.
  void ExpectBothOnPageZero() {
    // 9 is no page of these keyboards, so reading 0 afterwards proves that the call wrote both
    // values.
    u16 primary = 9, secondary = 9;
    ASSERT_EQ(KdbGetPages(ctx(), &primary, &secondary), StatusOk);
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(secondary, 0);
    // x 60 lies in the second key of page 0 (50 to 99), and each keyboard adds its own "def". On
    // page 1's geometry the same point would hit the "xyz" key.
    EXPECT_EQ(TapChars(60, 10), u"defdef");
  }
};

TEST_F(KdbContextTest, ChecksComeInOrder) {
  EXPECT_EQ(KdbSetPages(nullptr, 0, 0), StatusBadParameter);
  EXPECT_EQ(KdbSetPages(ctx(), 0, 0), StatusNotInitialised);
  EXPECT_EQ(KdbInit(nullptr, 0x0D09, 0, 0, 0, HostRead, nullptr, 0), StatusBadParameter);
  EXPECT_EQ(KdbInit(ctx(), 0x0D09, 0, 0, 0, nullptr, nullptr, 0), StatusBadParameter);
  host_.files.erase(0x0D09);
  EXPECT_EQ(Init(0x0D09), StatusReadFailed);
  // A failed read still leaves the context initialised, so the calls below report StatusNotLoaded
  // and no longer StatusNotInitialised.
  EXPECT_EQ(ctx()->initSignature, InitSignature);
  EXPECT_EQ(KdbSetPages(ctx(), 0, 0), StatusNotLoaded);
  u16 a = 0, b = 0;
  EXPECT_EQ(KdbGetKeyboards(ctx(), &a, &b), StatusNotLoaded);
}

TEST_F(KdbContextTest, InitStartsAmbiguousOnThePrimaryKeyboard) {
  ASSERT_EQ(KdbInit(ctx(), 0x0D09, 1, 0, 0, HostRead, nullptr, 77), StatusOk);
  EXPECT_EQ(ctx()->flags, KdbFlagAmbiguous);
  EXPECT_EQ(ctx()->loadedSignature, InitSignature);
  EXPECT_EQ(ctx()->userValue, 77u);
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D09);
  EXPECT_EQ(ctx()->currentPage, 1);
  // 199 is page 1's right edge; page 0 ends at 99.
  EXPECT_EQ(ctx()->pageRight, 199);
  u16 primary = 0, secondary = 9;
  ASSERT_EQ(KdbGetKeyboards(ctx(), &primary, &secondary), StatusOk);
  EXPECT_EQ(primary, 0x0D09);
  EXPECT_EQ(secondary, 0);
  u16 page = 9;
  ASSERT_EQ(KdbGetPages(ctx(), &page, nullptr), StatusOk);
  EXPECT_EQ(page, 1);
}

TEST_F(KdbContextTest, SecondaryKeyboardRules) {
  // Page 3 is asked for with a secondary id of 0, so there is no keyboard it could apply to.
  EXPECT_EQ(Init(0x0D09, 0, 0, 3), StatusNoSecondaryKeyboard);
  // A secondary id without a language is ignored.
  ASSERT_EQ(Init(0x0D09, 0, 0x0100, 0), StatusOk);
  EXPECT_EQ(host_.lastKeyboard, 0x0D09);
  u16 primary = 0;
  EXPECT_EQ(KdbGetKeyboards(ctx(), &primary, nullptr), StatusOk);
  // The same keyboard twice needs no compatibility test.
  EXPECT_EQ(Init(0x0D09, 0, 0x0D09, 1), StatusOk);
  ASSERT_EQ(Init(0x0D09, 1, 0x0D07, 1), StatusOk);
  u16 secondary = 0;
  // The secondary pointer may be null only while there is no secondary keyboard; the same call
  // passed above.
  EXPECT_EQ(KdbGetKeyboards(ctx(), &primary, nullptr), StatusBadParameter);
  ASSERT_EQ(KdbGetKeyboards(ctx(), &primary, &secondary), StatusOk);
  EXPECT_EQ(secondary, 0x0D07);
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D09) << "the primary keyboard is loaded last";
}

TEST_F(KdbContextTest, LanguagelessSecondaryIsLoadedButAbsent) {
  EXPECT_EQ(Init(0x0D09, 0, 0x0DFF, 0), StatusReadFailed) << "its database must exist";
  host_.files[0x0DFF] = Kdb(TwoPages(0x0DFF));
  ASSERT_EQ(Init(0x0D09, 0, 0x0DFF, 0), StatusOk);
  u16 primary = 0;
  EXPECT_EQ(KdbGetKeyboards(ctx(), &primary, nullptr), StatusOk);
  EXPECT_EQ(TapChars(10, 10), u"abc");
  EXPECT_EQ(Last().groupCount, 1) << "no second keyboard merged";
}

TEST_F(KdbContextTest, IncompatibleKeyboardsStayUnloaded) {
  struct Case {
    const char* what;
    std::string secondary;
  };
  // The extra line lands in page 1's key block, the last one in the text, so that page has two
  // keys against the primary's one.
  std::string oneMoreKey = TwoPages(0x0D07) + "key 0 0 9 9 \"q\"\n";
  kdbwrite::Keyboard threePages = Model(TwoPages(0x0D07));
  // The third page is a copy of page 0. Pages 0 and 1 still match the primary, which leaves the
  // page count as the only difference.
  threePages.pages.push_back(threePages.pages[0]);
  const Case cases[] = {
      {"a key's kind", TwoPages(0x0D07, "6")},
      {"the key count", oneMoreKey},
  };
  for (const Case& c : cases) {
    host_.files[0x0D07] = Kdb(c.secondary);
    // Both cases differ on page 1 only, so both keyboards must start there for the mismatch to be
    // seen.
    EXPECT_EQ(Init(0x0D09, 1, 0x0D07, 1), StatusKeyboardsIncompatible) << c.what;
    EXPECT_EQ(Key(0), StatusNotLoaded) << c.what;
  }
  host_.files[0x0D07] = KdbFromModel(threePages);
  EXPECT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusKeyboardsIncompatible) << "the page count";
  // Kinds only count on the page in use.
  host_.files[0x0D07] = Kdb(TwoPages(0x0D07, "6"));
  EXPECT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
}

TEST_F(KdbContextTest, UnreadableFingerprintIsAReadFailure) {
  // Page 1's key offset points past the end of both files: the page selects (it reads
  // only key counts) but its key kinds cannot be summed. Two failed sums must not
  // pass for equal ones.
  for (u16 id : {0x0D09, 0x0D07}) {
    // The reference matters: the bytes must change in the host's stored file, not in a copy.
    Bytes& file = host_.files[id];
    u32 block = BlockOffset(file, 1, 0, 0);
    // Both bytes of the key offset become 0xFF, giving 65535 in either byte order.
    file[block + 18] = file[block + 19] = 0xFF;
  }
  EXPECT_EQ(Init(0x0D09, 1, 0x0D07, 1), StatusReadFailed);
  EXPECT_EQ(Key(0), StatusNotLoaded);
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  // A page change runs the same test as Init. Page 0 is undamaged, so both keyboards can return to
  // it.
  EXPECT_EQ(KdbSetPages(ctx(), 1, 1), StatusReadFailed);
  ExpectBothOnPageZero();
}

TEST_F(KdbContextTest, SelectingTheCurrentPageReadsNothing) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  int before = host_.reads;
  u16 keys = 0;
  EXPECT_EQ(KdbSelectPage(ctx(), 0x0D09, 0, &keys), StatusOk);
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(host_.reads, before);
  EXPECT_EQ(KdbSelectPage(ctx(), 0x0D09, 1, &keys), StatusOk);
  EXPECT_EQ(keys, 1);
  EXPECT_GT(host_.reads, before);
  EXPECT_EQ(KdbSelectPage(ctx(), 0x0D09, 2, &keys), StatusPageOutOfRange);
  // A refused selection leaves no current page, so the next one cannot be answered from the cache.
  EXPECT_EQ(ctx()->currentPage, KdbNoPage);
}

TEST_F(KdbContextTest, PageWithoutKeys) {
  kdbwrite::Keyboard model = Model(TwoPages(0x0D09));
  // The page itself remains in the file, so selecting it gives StatusNoKeys and not
  // StatusPageOutOfRange.
  model.pages[1].regions[0].blocks[0].keys.clear();
  host_.files[0x0D09] = KdbFromModel(model, false);
  EXPECT_EQ(Init(0x0D09, 1), StatusNoKeys);
  ASSERT_EQ(Init(0x0D09, 0), StatusOk);
  EXPECT_EQ(KdbSetPages(ctx(), 1, 0), StatusNoKeys);
  // The failed selection read page 1's geometry; page 0 is in force again all the same.
  EXPECT_EQ(TapChars(10, 10), u"abc");
  EXPECT_EQ(TapChars(60, 10), u"def");
  u16 page = 9;
  ASSERT_EQ(KdbGetPages(ctx(), &page, nullptr), StatusOk);
  EXPECT_EQ(page, 0);
}

TEST_F(KdbContextTest, FailedModeSwitchDoesNotLeaveStaleGeometry) {
  kdbwrite::Keyboard model = Model(TwoPages(0x0D09));
  model.pages[1].regions[0].blocks[0].keys.clear();
  host_.files[0x0D09] = KdbFromModel(model, false);
  ASSERT_EQ(Init(0x0D09, 0), StatusOk);
  EXPECT_EQ(KdbSetMultitapMode(ctx(), 1, 0), StatusNoKeys);
  // Unlike KdbSetPages, a failed mode switch does not put the old page back; only the mode flag
  // stays unset.
  EXPECT_EQ(ctx()->primaryPage, 1) << "the new page value stays stored";
  EXPECT_EQ(ctx()->flags & KdbFlagMultitap, 0u);
  // Back to page 0: the selection must read page 0 again, not trust the cache.
  ASSERT_EQ(KdbSetAmbiguousMode(ctx(), 0, 0), StatusOk);
  EXPECT_EQ(TapChars(60, 10), u"def");
}

TEST_F(KdbContextTest, SetPagesOutOfRangeKeepsTheOldPages) {
  ASSERT_EQ(Init(0x0D09, 1, 0x0D07, 1), StatusOk);
  EXPECT_EQ(KdbSetPages(ctx(), 2, 0), StatusPageOutOfRange);
  // The primary is handled first: it moves from 1 to 0, then page 2 is refused for the secondary,
  // which stays on 1.
  EXPECT_EQ(KdbSetPages(ctx(), 0, 2), StatusPageOutOfRange);
  u16 primary = 9, secondary = 9;
  ASSERT_EQ(KdbGetPages(ctx(), &primary, &secondary), StatusOk);
  EXPECT_EQ(primary, 0) << "a secondary failure keeps the primary keyboard's new page";
  EXPECT_EQ(secondary, 1);
  ASSERT_EQ(KdbSetPages(ctx(), 1, 1), StatusOk);
  EXPECT_EQ(ctx()->currentKeyboard, 0x0D07) << "the secondary keyboard is current afterwards";
  // The point 150, 60 lies outside page 0 (99 by 49), so a hit proves that page 1's geometry is in
  // force.
  EXPECT_EQ(TapChars(150, 60), u"xyzxyz");

  ASSERT_EQ(Init(0x0D09), StatusOk);
  EXPECT_EQ(KdbSetPages(ctx(), 1, 1), StatusNoSecondaryKeyboard);
}

TEST_F(KdbContextTest, SetPagesRefusesIncompatiblePages) {
  host_.files[0x0D07] = Kdb(TwoPages(0x0D07, "6"));
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  // Page 1's key is of kind 1 in one file and 6 in the other; Init passed because page 0 is alike
  // in both.
  EXPECT_EQ(KdbSetPages(ctx(), 1, 1), StatusKeyboardsIncompatible);
  ExpectBothOnPageZero();
}

TEST_F(KdbContextTest, GetPagesJudgesByTheCurrentKeyboard) {
  // A primary keyboard without a language skips the compatibility test.
  kdbwrite::Keyboard single = Model(TwoPages(0x0D00));
  single.pages.pop_back();
  host_.files[0x0D00] = KdbFromModel(single);
  ASSERT_EQ(Init(0x0D00, 0, 0x0D07, 1), StatusOk);
  u16 primary = 9, secondary = 9;
  // The primary is loaded last and so is current. It has one page, so the secondary's page 1 is
  // out of range by its count, although 0x0D07 itself has two pages. The primary's page is written
  // before the failure.
  EXPECT_EQ(KdbGetPages(ctx(), &primary, &secondary), StatusPageOutOfRange);
  EXPECT_EQ(primary, 0);
  EXPECT_EQ(KdbGetPages(ctx(), &primary, nullptr), StatusBadParameter);
}

}  // namespace
}  // namespace kdbtest
