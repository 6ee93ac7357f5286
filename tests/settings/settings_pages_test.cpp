// The settings program's main list and its keyboard type and keyboard language pages, run
// modally from scripts in the test process: the rows in each orientation, commands posted
// after the tap, what Done writes (and Timestamp), and that Cancel writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KeybdDialogs.h"
#include "SettingsDialog.h"
#include "settings_support.h"

using namespace settings_test;
using scene_support::RunScripted;

namespace {

// Gives each test its own device and an owner window for the modal pages. The device is declared
// first, so it is in place before the window is created and outlasts it. The Cancel tests expect
// Timestamp to be missing without deleting it, so they rely on a device that starts without that
// value.
class SettingsPages : public ::testing::Test {
 protected:
  SettingsDevice device_;
  scene_support::CommandWindow owner_;
};

// A copy of what a list row shows, kept so that rows can still be compared after a rotation or
// once the dialog has closed. Only the presence of a subtitle is recorded, so a changed subtitle
// text does not fail a comparison.
struct Row {
  int value;
  std::u16string title;
  bool subtitle;
  bool operator==(const Row&) const = default;
};
// Reads rows by index until GetRow gives null. Call it from a script step, while the dialog is
// running and has its rows.
std::vector<Row> RowsOf(const CListSceneDialog& dialog) {
  std::vector<Row> rows;
  for (int i = 0; CCheckListItem* row = dialog.GetRow(i); ++i) {
    rows.push_back(Row{row->GetValue(), row->GetTitle()->GetText(), row->GetSubtitle() != nullptr});
  }
  return rows;
}

const std::vector<Row> kPortrait = {{0, u"Keyboard Type", true}, {1, u"Keyboard Languages", true},
                                    {2, u"Input Options", true}, {3, u"User Dictionary", true},
                                    {4, u"Tutorial", true},      {5, u"Version", false}};
// A value stays with its entry and is not its position: the first landscape row has value 1, and
// the last, at index 3, has value 5.
const std::vector<Row> kLandscape = {{1, u"Keyboard Languages", true},
                                     {2, u"Input Options", true},
                                     {3, u"User Dictionary", true},
                                     {5, u"Version", false}};

TEST_F(SettingsPages, TheMainListHasSixRowsInPortraitAndFourInLandscapeAndFollowsRotation) {
  for (bool startLandscape : {false, true}) {
    // The size has to be set before the dialog runs, as it decides which list opens. One dialog
    // then goes through two turns, so the third reading must match the first: six, four, six rows
    // from portrait and four, six, four from landscape.
    PlatformSetScreenSize(startLandscape ? 320 : 240, startLandscape ? 240 : 320);
    CSettingsDialog dialog(nullptr, owner_.hwnd(), ListModeNone);
    dialog.SetSceneFiles(u"TextInputSettings.xml", u"Scene_P", u"Scene_L");
    std::vector<std::vector<Row>> seen;
    SxScript script;
    script.Call([&] { seen.push_back(RowsOf(dialog)); });
    script.Rotate();
    script.Call([&] { seen.push_back(RowsOf(dialog)); });
    script.Rotate();
    script.Call([&] { seen.push_back(RowsOf(dialog)); });
    RunScripted(dialog, script);
    const auto& first = startLandscape ? kLandscape : kPortrait;
    const auto& second = startLandscape ? kPortrait : kLandscape;
    EXPECT_EQ(seen, (std::vector<std::vector<Row>>{first, second, first})) << "starting landscape " << startLandscape;
  }
}

TEST_F(SettingsPages, ATappedRowOpensItsPageOnlyAfterTheTapHasBeenHandled) {
  CSettingsDialog dialog(nullptr, owner_.hwnd(), ListModeNone);
  dialog.SetSceneFiles(u"TextInputSettings.xml", u"Scene_P", u"Scene_L");
  // Each flag starts at the value that fails its check below, so a script step that never ran
  // cannot pass unnoticed.
  bool openDuringPress = true, pageOpen = false, rowStillPressed = true, backOnList = false;
  SxScript script;
  script.PenDownAt(CListSceneDialog::kFirstRowId);
  // With the pen still down the list itself must be the top modal dialog; the page may come up
  // only after the pen is lifted.
  script.Call([&] { openDuringPress = SxDialog::GetTopModal() != &dialog; });
  script.PenUpAt(CListSceneDialog::kFirstRowId);
  script.Call([&] {
    pageOpen = dynamic_cast<CKeybdTypeDialog*>(SxDialog::GetTopModal()) != nullptr;
    // The list is still alive beneath the page, so its row can be read here. A page opened from
    // inside the release handling would leave the pressed flag set at this point.
    rowStillPressed = (dialog.GetRow(0)->GetStateFlags() & CCheckListItem::kPressed) != 0;
  });
  // The page is the top dialog now, so this Cancel closes the page and not the list.
  script.SoftKey(2);
  script.Call([&] { backOnList = SxDialog::GetTopModal() == &dialog; });
  RunScripted(dialog, script);
  EXPECT_FALSE(openDuringPress);
  EXPECT_TRUE(pageOpen);
  EXPECT_FALSE(rowStillPressed) << "the page opened after the row's release was done";
  EXPECT_TRUE(backOnList);
  EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt) << "Cancel writes nothing";
}

// ---- keyboard type -------------------------------------------------------------------------

struct TypeRun {
  std::vector<int> checks;
  int result = 0;
};
// Runs the page modally and notes the ticks before the caller's steps, so checks shows the page as
// opened and the effect of a tap is seen only in the registry. The steps must end with the soft
// key that closes the page.
TypeRun RunTypePage(HWND owner, const std::function<void(SxScript&)>& steps) {
  CKeybdTypeDialog page(nullptr, owner, ListModeRadio);
  page.SetSceneFiles(u"Keybd_Type.xml", u"Scene_P", u"Scene_L");
  TypeRun run;
  SxScript script;
  script.Call([&] {
    for (int i = 0; CCheckListItem* row = page.GetRow(i); ++i) run.checks.push_back(row->GetCheck());
  });
  steps(script);
  run.result = RunScripted(page, script);
  return run;
}

TEST_F(SettingsPages, TheKeyboardTypePageTicksTheStoredTypeAndDoneWritesTheTickedOneAndTimestamp) {
  struct Case {
    // No value here means that CurrentSIP is missing from the registry; in written it means that
    // Done leaves CurrentSIP as it was.
    std::optional<DWORD> stored;
    std::vector<int> checks;
    int tap;  // row index to tap, -1 none
    std::optional<DWORD> written;
  } cases[] = {
      {0x0C00, {0, 0, 1}, -1, 0x0D00},  // the landscape full keyboard shows and saves as the full keyboard
      {0x0D00, {0, 0, 1}, -1, 0x0D00},
      {0x0A00, {1, 0, 0}, 1, 0x0B00},
      {0x0B00, {0, 1, 0}, 1, 0x0B00},  // a ticked radio row stays ticked when tapped
      {std::nullopt, {0, 0, 0}, 0, 0x0A00},
      {0x0D09, {0, 0, 0}, -1, std::nullopt},  // not a keyboard type: nothing ticked, nothing written
      {std::nullopt, {0, 0, 0}, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    // The cases share one device, so both values are removed first. Otherwise a "missing" case
    // would find the type saved by the case before it, and an old Timestamp could hide a Done that
    // wrote none.
    Delete(kTyphraSipKey, u"CurrentSIP");
    Delete(kTyphraSipKey, u"Timestamp");
    if (c.stored) SetDword(kTyphraSipKey, u"CurrentSIP", *c.stored);
    // The clock stands at 5000 when the page opens and the script's wait of 25 moves it to 5025. A
    // Timestamp of 5025 therefore shows that the time is taken at Done and not at opening.
    PlatformClockManual(5000);
    TypeRun run = RunTypePage(owner_.hwnd(), [&](SxScript& s) {
      if (c.tap >= 0) s.TapAt(CListSceneDialog::kFirstRowId + c.tap);
      s.Wait(25);
      s.SoftKey(1);
    });
    std::string what = c.stored ? std::to_string(*c.stored) : std::string("missing");
    EXPECT_EQ(run.result, IDOK) << what;
    EXPECT_EQ(run.checks, c.checks) << what;
    // Where nothing is to be written, the stored value is expected back: 0x0D09 stays 0x0D09 and a
    // missing value stays missing. Timestamp is still written in both cases.
    EXPECT_EQ(Dword(kTyphraSipKey, u"CurrentSIP"), c.written ? c.written : c.stored) << what;
    EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::optional<DWORD>(5025)) << "every Done, " << what;
  }
}

TEST_F(SettingsPages, TheKeyboardTypePagesCancelWritesNothing) {
  SetDword(kTyphraSipKey, u"CurrentSIP", 0x0A00);
  TypeRun run = RunTypePage(owner_.hwnd(), [](SxScript& s) {
    // Row 2 stands for 0x0D00, so a Cancel that saved the tick would replace the stored 0x0A00.
    s.TapAt(CListSceneDialog::kFirstRowId + 2);
    s.SoftKey(2);
  });
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_EQ(Dword(kTyphraSipKey, u"CurrentSIP"), std::optional<DWORD>(0x0A00));
  EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
}

// ---- keyboard languages --------------------------------------------------------------------

TEST(LanguageLists, ReadHexadecimalIdsUntilAPartIsNotOne) {
  // Parts are split at white space, and leading zeros or a 0x prefix are accepted. Reading stops
  // at the first bad character or a value too large for a 16-bit LANGID, keeping what came before:
  // "409x 40c" gives 0x409 and loses 40c.
  struct Case {
    const char16_t* text;
    std::vector<LANGID> ids;
  } cases[] = {
      {u"409 40c 419", {0x409, 0x40C, 0x419}},
      {u"  0409\t40C\n0x0407 ", {0x409, 0x40C, 0x407}},
      {u"409 zz 40c", {0x409}},
      {u"409x 40c", {0x409}},
      {u"409 12345 40c", {0x409}},  // not a language id
      {u"0000000000409", {0x409}},
      {u"", {}},
      {u"g", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLanguageList(c.text), c.ids) << Narrow(c.text);
  // Ids are written in lower case without a prefix or padding, so a list that is read and written
  // again may change its text but not its ids.
  EXPECT_EQ(FormatLanguageList({0x409, 0x40C, 0x419, 0x7}), u"409 40c 419 7");
  EXPECT_EQ(FormatLanguageList({}), u"");
}

struct LangRow {
  int value;
  std::u16string name;
  int check;
  bool enabled;
  bool operator==(const LangRow&) const = default;
};
// Lets GoogleTest print a row readably when a comparison fails, with the id in hexadecimal as in
// the registry lists. A disabled row is marked; an enabled one has no mark.
std::ostream& operator<<(std::ostream& out, const LangRow& r) {
  return out << std::hex << r.value << " " << Narrow(r.name) << " " << r.check << (r.enabled ? "" : " disabled");
}

// Stores six available languages before the test body runs. Their order fixes the row indexes the
// tests tap: 0 English, 1 German, 2 Russian, 3 French, 4 Greek, 5 the unnamed 4ff. Changing the
// list means changing those indexes too.
class LanguagePage : public SettingsPages {
 protected:
  LanguagePage() { SetString(kTyphraSipKey, u"AvailableLanguages", u"409 407 419 40c 408 4ff"); }

  static std::vector<LangRow> Rows(const CListSceneDialog& page) {
    std::vector<LangRow> rows;
    for (int i = 0; CCheckListItem* row = page.GetRow(i); ++i) {
      rows.push_back(LangRow{row->GetValue(), row->GetTitle()->GetText(), row->GetCheck(), row->IsEnabled() != 0});
    }
    return rows;
  }
  // Runs the page: rows as opened, the steps, rows before closing; gives the result.
  int Run(const std::function<void(SxScript&)>& steps, std::vector<LangRow>* opened, std::vector<LangRow>* closing) {
    CKeybdLangDialog page(nullptr, owner_.hwnd(), ListModeCheck);
    page.SetSceneFiles(u"Keybd_Lang.xml", u"Scene_P", u"Scene_L");
    SxScript script;
    // Assigns instead of appending, so a test can pass the same vectors to several runs.
    script.Call([&] { *opened = Rows(page); });
    steps(script);
    script.Call([&] { *closing = Rows(page); });
    // Done is pressed here, after the closing rows are read, so the caller's steps must leave the
    // page open.
    script.SoftKey(1);
    return RunScripted(page, script);
  }
  static int RowId(int index) { return CListSceneDialog::kFirstRowId + index; }
};

TEST_F(LanguagePage, RowsFollowTheAvailableLanguagesWithTheDefaultTickedAndDisabled) {
  // The selection leaves out the default 409 and lists 40c before 407. The rows still tick English
  // and keep the order of the available languages.
  SetString(kTyphraSipKey, u"SelectedLanguages", u"40c 407 416");
  SetDword(kTyphraSipKey, u"DefaultLanguage", 0x409);
  std::vector<LangRow> opened, closing;
  Run([](SxScript&) {}, &opened, &closing);
  EXPECT_EQ(opened, (std::vector<LangRow>{{0x409, u"English (United States)", 1, false},
                                          {0x407, u"German (Germany)", 1, true},
                                          {0x419, u"Russian", 0, true},
                                          {0x40C, u"French (France)", 1, true},
                                          {0x408, u"Greek", 0, true},
                                          {0x4FF, u"", 0, true}}))
      << "the selected 416 is not available and gets no row";
}

TEST_F(LanguagePage, TheLastCountedLanguageCannotBeUntickedUntilAnotherIsTicked) {
  SetString(kTyphraSipKey, u"SelectedLanguages", u"409 419");
  std::vector<LangRow> opened, closing;
  std::vector<std::vector<int>> checks;
  std::vector<std::vector<bool>> enabled;
  CKeybdLangDialog* page = nullptr;
  // Adds a script step and reads nothing yet. The rows are read when the script reaches that step,
  // so each snapshot shows the effect of the taps queued before it.
  auto snapshot = [&](SxScript& s) {
    s.Call([&] {
      page = static_cast<CKeybdLangDialog*>(SxDialog::GetTopModal());
      std::vector<int> c;
      std::vector<bool> e;
      for (const LangRow& r : Rows(*page)) {
        c.push_back(r.check);
        e.push_back(r.enabled);
      }
      checks.push_back(c);
      enabled.push_back(e);
    });
  };
  Run(
      [&](SxScript& s) {
        s.TapAt(RowId(0));  // English is the default: disabled, the tap does nothing
        snapshot(s);
        s.TapAt(RowId(3));  // French ticked: English may go now
        snapshot(s);
        s.TapAt(RowId(0));  // English unticked: French is the last counted one
        snapshot(s);
        s.TapAt(RowId(3));  // refused
        s.TapAt(RowId(2));  // Russian does not count: French stays locked
        s.TapAt(RowId(4));  // Greek neither
        snapshot(s);
        s.TapAt(RowId(5));  // a language without a name counts
        snapshot(s);
      },
      &opened, &closing);
  // Rows: 409 407 419 40c 408 4ff.
  EXPECT_EQ(checks, (std::vector<std::vector<int>>{{1, 0, 1, 0, 0, 0},
                                                   {1, 0, 1, 1, 0, 0},
                                                   {0, 0, 1, 1, 0, 0},
                                                   {0, 0, 0, 1, 1, 0},
                                                   {0, 0, 0, 1, 1, 1}}));
  // A row is locked while it is the only counted language ticked. The lock starts on English, goes
  // once French is ticked too, moves to French when English is unticked, and goes again when 4ff
  // is ticked. Russian and Greek change nothing.
  EXPECT_EQ(enabled, (std::vector<std::vector<bool>>{{false, true, true, true, true, true},
                                                     {true, true, true, true, true, true},
                                                     {true, true, true, false, true, true},
                                                     {true, true, true, false, true, true},
                                                     {true, true, true, true, true, true}}));
  // Two counted languages: no default.
  EXPECT_EQ(String(kTyphraSipKey, u"SelectedLanguages"), std::optional<std::u16string>(u"40c 408 4ff"));
  EXPECT_EQ(Dword(kTyphraSipKey, u"DefaultLanguage"), std::optional<DWORD>(0));
  EXPECT_NE(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
}

// The default is the counted language when exactly one is ticked, and 0 otherwise: "409 419 408"
// gives 0x409, "409 407" has two and gives 0, and "419" has none and gives 0.
TEST_F(LanguagePage, DoneWritesTheOneCountedLanguageAsTheDefaultAndCancelWritesNothing) {
  struct Case {
    const char16_t* selected;
    std::vector<int> taps;
    const char16_t* written;
    DWORD defaultLanguage;
  } cases[] = {
      {u"409", {}, u"409", 0x409},
      {u"409 419 408", {}, u"409 419 408", 0x409},  // Russian and Greek do not count
      {u"409 407", {}, u"409 407", 0},
      {u"409 419", {0}, u"419", 0},  // only Russian left once English is unticked
      {u"409 419 408", {0}, u"419 408", 0},
      {u"", {}, u"409", 0x409},  // the default row is ticked whatever the selection says
  };
  for (const Case& c : cases) {
    // Done in the case before rewrote both the selection and the default, so each case sets both
    // again.
    SetString(kTyphraSipKey, u"SelectedLanguages", c.selected);
    // With a selection the default is English only when it is selected.
    SetDword(kTyphraSipKey, u"DefaultLanguage", c.taps.empty() ? 0x409 : 0);
    std::vector<LangRow> opened, closing;
    int result = Run(
        [&](SxScript& s) {
          // The cases with taps store a default of 0, so English opens unlocked though it is the
          // only counted language ticked, and the tap can untick it. With English as the default
          // its row would be disabled and the tap ignored.
          for (int t : c.taps) s.TapAt(RowId(t));
        },
        &opened, &closing);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(String(kTyphraSipKey, u"SelectedLanguages"), std::optional<std::u16string>(c.written))
        << Narrow(c.selected);
    EXPECT_EQ(Dword(kTyphraSipKey, u"DefaultLanguage"), std::optional<DWORD>(c.defaultLanguage)) << Narrow(c.selected);
  }

  // The runs above left a Timestamp. It is deleted so that finding none at the end proves that
  // Cancel wrote none.
  Delete(kTyphraSipKey, u"Timestamp");
  SetString(kTyphraSipKey, u"SelectedLanguages", u"409");
  // The page is built here and not through Run, which closes with Done. Saving the tapped German
  // row would have changed the selection to "409 407".
  CKeybdLangDialog page(nullptr, owner_.hwnd(), ListModeCheck);
  page.SetSceneFiles(u"Keybd_Lang.xml", u"Scene_P", u"Scene_L");
  SxScript script;
  script.TapAt(RowId(1));
  script.SoftKey(2);
  EXPECT_EQ(RunScripted(page, script), IDCANCEL);
  EXPECT_EQ(String(kTyphraSipKey, u"SelectedLanguages"), std::optional<std::u16string>(u"409"));
  EXPECT_EQ(Dword(kTyphraSipKey, u"Timestamp"), std::nullopt);
}

TEST_F(LanguagePage, MissingValuesGiveNoRowsAndEnglishAsTheDefault) {
  Delete(kTyphraSipKey, u"AvailableLanguages");
  std::vector<LangRow> opened, closing;
  Run([](SxScript&) {}, &opened, &closing);
  EXPECT_TRUE(opened.empty());
  // With no rows there is nothing ticked, yet Done still writes both values: an empty selection
  // and a default of 0.
  EXPECT_EQ(String(kTyphraSipKey, u"SelectedLanguages"), std::optional<std::u16string>(u""));
  EXPECT_EQ(Dword(kTyphraSipKey, u"DefaultLanguage"), std::optional<DWORD>(0));

  // A missing default is English.
  SetString(kTyphraSipKey, u"AvailableLanguages", u"407 409");
  // The first run stored 0, which is not the same as missing: 0 means no default, while a missing
  // value stands for English. Without this line the English row would open unticked.
  Delete(kTyphraSipKey, u"DefaultLanguage");
  Delete(kTyphraSipKey, u"SelectedLanguages");
  Run([](SxScript&) {}, &opened, &closing);
  EXPECT_EQ(opened, (std::vector<LangRow>{{0x407, u"German (Germany)", 0, true},
                                          {0x409, u"English (United States)", 1, false}}));
}

}  // namespace
