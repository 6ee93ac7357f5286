// siphost's view of the sample keyboards: keys found by their labels on the full keyboard
// and the 12-key pad, and the presses that type a character.
#include <gtest/gtest.h>

#include <filesystem>

#include "keymap.h"
#include "support.h"

namespace {

using siphost::FindKey;
using siphost::KeyInfo;
using siphost::LayoutKeys;
using siphost::ReadLayoutKeys;
using siphost::StrokesFor;

// Each test gets a fresh fixture and so a device tree of its own, which lets a test remove or
// overwrite index.xml without touching the sample tree or the other tests.
class SiphostKeymap : public ::testing::Test {
 protected:
  SiphostKeymap() {
    // Without the recursive option only the files directly in Windows would be copied, not those
    // in its subdirectories.
    std::filesystem::copy(std::filesystem::path(TYPHRA_DEVICE_DIR) / "Windows",
                          std::filesystem::path(device_.path()) / "Windows", std::filesystem::copy_options::recursive);
  }
  // Gives back a value, which gtest's ASSERT macros do not allow, so a failed read is recorded
  // with its reason and the layout is returned all the same.
  LayoutKeys Read(const std::u16string& id) {
    LayoutKeys layout;
    std::string error;
    EXPECT_TRUE(ReadLayoutKeys(id, &layout, &error)) << error;
    EXPECT_FALSE(layout.pages.empty());
    return layout;
  }
  testing_support::TempDevice device_;
};

// A label that finds no key becomes "(none)", so the tables below can list misses beside hits and
// no null key is read.
std::string IdOf(const KeyInfo* key) { return key != nullptr ? testing_support::Narrow(key->id) : "(none)"; }

TEST_F(SiphostKeymap, LabelsFindTheKeysOfTheFullKeyboard) {
  LayoutKeys full = Read(u"0D09");
  EXPECT_EQ(full.width, 240);
  EXPECT_EQ(full.height, 100);
  const auto& page = full.pages[0];
  const KeyInfo* h = FindKey(page, u"h");
  ASSERT_NE(h, nullptr);
  // The key spans 132 to 156 across and 20 to 40 down, so its centre is (132+156)/2 = 144 and
  // (20+40)/2 = 30.
  EXPECT_EQ(h->Centre().x, 144);
  EXPECT_EQ(h->Centre().y, 30);
  EXPECT_EQ(h->Chars(1), u"H");
  // Ids, id parts, characters and id parts in any case; key groups' keys included.
  struct Case {
    const char16_t* label;
    const char* id;
  };
  // "Shift" and "CAPS" are parts of one id, split at the bars, and give the same key. "del" and
  // "Q" match only when case is ignored.
  for (const Case& c : {Case{u"space", "space"}, Case{u"Shift", "Shift|SHIFT|CAPS"}, Case{u"CAPS", "Shift|SHIFT|CAPS"},
                        Case{u"Predict", "abc|Predict"}, Case{u"del", "Del"}, Case{u"Nav", "Nav"}, Case{u"Q", "q"},
                        Case{u"zz", "(none)"}}) {
    EXPECT_EQ(IdOf(FindKey(page, c.label)), c.id) << testing_support::Narrow(c.label);
  }
  const KeyInfo* space = FindKey(page, u"space");
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->PropChar(), 0x20u);
}

TEST_F(SiphostKeymap, LabelsFindTheKeysOfThe12KeyPad) {
  LayoutKeys pad = Read(u"0A09");
  ASSERT_EQ(pad.pages.size(), 2u);
  const auto& page = pad.pages[0];
  struct Case {
    const char16_t* label;
    const char* id;
  };
  // One key answers to several labels here: its id 0003, the single letters g and h, and the whole
  // group ghi. "abc" is also an id part, and gives the key that carries it.
  for (const Case& c : {Case{u"0003", "0003"}, Case{u"h", "0003"}, Case{u"g", "0003"}, Case{u"ghi", "0003"},
                        Case{u"def", "0002"}, Case{u"abc", "abc|Predict"}, Case{u".", "0000"}, Case{u"?", "0000"}, Case{u"Page", "Page"},
                        Case{u"Predict", "abc|Predict"}}) {
    EXPECT_EQ(IdOf(FindKey(page, c.label)), c.id) << testing_support::Narrow(c.label);
  }
  // The root layout's key of the index is no key of a layout page.
  LayoutKeys layout;
  std::string error;
  // Called directly, since Read would record this expected refusal as a failure.
  EXPECT_FALSE(ReadLayoutKeys(u"0B09", &layout, &error));
  EXPECT_EQ(error, "the index maps no layout 0B09");
}

TEST_F(SiphostKeymap, StrokesTypeCharactersWithShiftAndMultiTap) {
  LayoutKeys full = Read(u"0D09");
  auto strokes = StrokesFor(full.pages[0], u'h', false);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(IdOf(strokes[0].key), "h");
  strokes = StrokesFor(full.pages[0], u'H', false);
  // The order matters: Shift has to come before the letter it raises.
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(IdOf(strokes[0].key), "Shift|SHIFT|CAPS");
  EXPECT_EQ(IdOf(strokes[1].key), "h");
  strokes = StrokesFor(full.pages[0], u' ', false);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(IdOf(strokes[0].key), "space");
  // A character that no key types gives an empty list, not a stroke without a key.
  EXPECT_TRUE(StrokesFor(full.pages[0], u'\x263A', false).empty());

  LayoutKeys pad = Read(u"0A09");
  strokes = StrokesFor(pad.pages[0], u'i', true);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(IdOf(strokes[0].key), "0003");
  // i is the third letter of ghi, hence three taps. With the last argument false, the same key is
  // pressed once, whatever the letter's place.
  EXPECT_EQ(strokes[0].taps, 3);
  EXPECT_EQ(StrokesFor(pad.pages[0], u'i', false)[0].taps, 1);
}

TEST_F(SiphostKeymap, AMissingOrForeignIndexIsReported) {
  std::filesystem::remove(std::filesystem::path(device_.path()) / "Windows" / "index.xml");
  LayoutKeys layout;
  std::string error;
  EXPECT_FALSE(ReadLayoutKeys(u"0D09", &layout, &error));
  EXPECT_EQ(error, "cannot read \\windows\\index.xml");
  // The file can be read now and even names the wanted layout, but its root element is not the
  // index's, so the reason must change from the one above.
  device_.Write("Windows/index.xml", "<Layout id=\"0D09\"/>");
  EXPECT_FALSE(ReadLayoutKeys(u"0D09", &layout, &error));
  EXPECT_EQ(error, "\\windows\\index.xml is no SipMgr file");
}

}  // namespace
