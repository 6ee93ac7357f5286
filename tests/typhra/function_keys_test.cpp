// The function keys and the sync procedures on the sample keyboards, driven by the pen and
// the platform clock: shift and caps lock, prediction, multi-tap commits on the 12-key pad,
// languages, the symbol layouts, pages and the Ext popup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FunctionProcs.h"
#include "SyncProcs.h"
#include "ime_fixture.h"
#include "kbdsentry/exports.h"
#include "platform/kernel.h"

using typhra_test::kQorImeKey;
using typhra_test::kQorKey;
using typhra_test::kTyphraKey;

namespace {

class FunctionKeysTest : public typhra_test::ImeFixture {
 protected:
  FunctionKeysTest() : ImeFixture(true) {}
  ~FunctionKeysTest() override {
    if (kbdsentry_ != nullptr) FreeLibrary(kbdsentry_);
  }

  // The panel selected and shown on the user's layout.
  void Start() {
    Make();
    mgr_->OnSelect();
    mgr_->ReceiveSipInfo();
    mgr_->OnShowing();
    // Past the layout refresh that showing and the layout change arm.
    PlatformAdvanceClock(1200);
    PlatformPumpMessages();
    Commands();
  }
  // The focused window takes engine input (it is on Kbdsentry's list).
  void TargetTakesEngineInputToo() {
    kbdsentry_ = LoadLibraryW(u"\\windows\\Kbdsentry.dll");
    ASSERT_NE(kbdsentry_, nullptr);
    auto add = reinterpret_cast<kbdsentry::AddToActivatedListFn>(
        GetProcAddressW(kbdsentry_, kbdsentry::AddToActivatedListExport));
    ASSERT_NE(add, nullptr);
    add(target_.get());
  }
  AbstractKey* KeyWithAction(ActionProc action) const {
    for (const auto& key : mgr_->GetCurrentLayout()->GetCurrentPage()->m_vKeys) {
      if (key->m_pfnAction == action) return key.get();
    }
    ADD_FAILURE() << "no such key on " << typhra_test::Narrow(Current());
    return nullptr;
  }
  // The middle of a key, in screen coordinates (the keyboard sits at 0, 220).
  static POINT Centre(const AbstractKey* key) {
    return POINT{(key->m_rcHA.left + key->m_rcHA.right) / 2, 220 + (key->m_rcHA.top + key->m_rcHA.bottom) / 2};
  }
  void Pen(UINT message, POINT p) {
    PlatformPenInput(message, p.x, p.y);
    PlatformPumpMessages();
  }
  void Tap(const AbstractKey* key) {
    ASSERT_NE(key, nullptr);
    POINT p = Centre(key);
    Pen(WM_LBUTTONDOWN, p);
    Pen(WM_LBUTTONUP, p);
  }
  void Tap(const std::u16string& id) { Tap(Key(id)); }
  // Presses the key until its lock timer fired, then lifts the pen.
  void Hold(const AbstractKey* key) {
    ASSERT_NE(key, nullptr);
    POINT p = Centre(key);
    Pen(WM_LBUTTONDOWN, p);
    PlatformAdvanceClock(GetPressDelay());
    PlatformPumpMessages();
    Pen(WM_LBUTTONUP, p);
  }
  // The state of every character key of the current page.
  std::vector<DWORD> CharStates() const {
    std::vector<DWORD> states;
    for (const auto& key : mgr_->GetCurrentLayout()->GetCurrentPage()->m_vKeys) {
      if (auto* c = dynamic_cast<CharKey*>(key.get())) states.push_back(c->m_uState);
    }
    return states;
  }
  static bool AllAre(const std::vector<DWORD>& states, DWORD value) {
    for (DWORD s : states) {
      if (s != value) return false;
    }
    return !states.empty();
  }
  bool PopupShown() const { return IsWindowVisible(mgr_->m_hExtLayout) != FALSE; }

  HMODULE kbdsentry_ = nullptr;
};

TEST_F(FunctionKeysTest, ShiftMakesTheNextLetterCapitalOnceAndCapsLockKeepsIt) {
  Start();
  ASSERT_EQ(Current(), u"0D09");
  auto* shift = dynamic_cast<CyclicKey*>(Key(u"Shift|SHIFT|CAPS"));
  ASSERT_NE(shift, nullptr);
  Tap(shift);
  EXPECT_EQ(shift->m_uState, 1u);
  EXPECT_EQ(g_uImeShiftState, 1u);
  EXPECT_TRUE(AllAre(CharStates(), 1));
  Tap(u"h");
  Tap(u"h");
  EXPECT_EQ(callback_.text, u"Hh");
  EXPECT_EQ(shift->m_uState, 0u);
  EXPECT_EQ(g_uImeShiftState, 0u);
  EXPECT_TRUE(AllAre(CharStates(), 0));
  // Two taps: caps lock, which letters do not clear; a third tap goes back to none.
  Tap(shift);
  Tap(shift);
  EXPECT_EQ(g_uImeShiftState, 2u);
  Tap(u"o");
  Tap(u"k");
  EXPECT_EQ(callback_.text, u"HhOK");
  EXPECT_EQ(g_uRememberedShiftState, 2u);
  Tap(shift);
  EXPECT_EQ(g_uImeShiftState, 0u);
  // Held until the lock timer fires: caps lock at once.
  Hold(shift);
  EXPECT_EQ(shift->m_uState, 2u);
  EXPECT_TRUE(AllAre(CharStates(), 2));
}

TEST_F(FunctionKeysTest, TheKeypadWithoutPredictionCommitsMultitapCharactersWhenTheirTimeIsUp) {
  SetDword(kTyphraKey, u"CurrentSIP", 0x0A00);
  SetDword(kQorImeKey, u"ContextAwareGlobal", 0);  // no prediction on 12-key pads
  TargetTakesEngineInputToo();
  Start();
  ASSERT_EQ(Current(), u"0A09");
  ASSERT_NE(g_pIInputKeyboard, nullptr);
  EXPECT_EQ(g_uImeQwipState, 0u);
  Tap(u"0002");
  Tap(u"0002");
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdMultitapInput, ImeCmdMultitapInput}));
  PlatformAdvanceClock(599);
  EXPECT_TRUE(Commands().empty());
  // The pending key is the current key: it hears the commit twice.
  PlatformAdvanceClock(1);
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdMultitapCommit, ImeCmdMultitapCommit}));
  PlatformAdvanceClock(2000);
  EXPECT_TRUE(Commands().empty());

  // Pressed on a key without a sync procedure when the time is up: one commit.
  Tap(u"0003");
  PlatformAdvanceClock(100);
  POINT del = Centre(Key(u"Del"));
  Pen(WM_LBUTTONDOWN, del);
  PlatformAdvanceClock(500);
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdMultitapInput, ImeCmdMultitapCommit}));
  Pen(WM_LBUTTONUP, del);

  // A shifted multi-tap character clears the one-shot shift when its cycle ends.
  Commands();
  Tap(u"Shift|SHIFT|CAPS");
  Tap(u"0004");
  EXPECT_TRUE(AllAre(CharStates(), 1));
  PlatformAdvanceClock(600);
  EXPECT_TRUE(AllAre(CharStates(), 0));
  EXPECT_EQ(g_uImeShiftState, 0u);
}

TEST_F(FunctionKeysTest, ThePredictionKeyTellsTheTargetAndIsRememberedByKeyboardKind) {
  SetDword(kTyphraKey, u"CurrentSIP", 0x0A00);
  Start();
  ASSERT_EQ(Current(), u"0A09");
  auto* qwip = dynamic_cast<CyclicKey*>(KeyWithAction(QwipProc));
  ASSERT_NE(qwip, nullptr);
  ASSERT_EQ(g_uImeQwipState, 1u);  // ContextAwareGlobal absent: on
  // Both pages of the pad carry a prediction key, and each one tells the target.
  Tap(qwip);
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdQwipOffByUser, ImeCmdQwipOffByUser}));
  EXPECT_EQ(g_uImeQwipState, 0u);
  EXPECT_EQ(g_bPredictKeypad, 0u);
  EXPECT_EQ(g_bPredictLandscape, 0u);
  EXPECT_EQ(g_bPredictFullPortrait, 1u);
  Tap(qwip);
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdQwipOnByUser, ImeCmdQwipOnByUser}));
  EXPECT_EQ(g_bPredictKeypad, 1u);
  // Another process sets the state: no command; 104 also keeps it.
  SendMessageW(mgr_->m_hLayout, WM_SIP_COMMAND, kSipCmdQwipSet, 0);
  EXPECT_EQ(g_uImeQwipState, 0u);
  EXPECT_EQ(g_bPredictKeypad, 1u);
  SendMessageW(mgr_->m_hLayout, WM_SIP_COMMAND, kSipCmdQwipSetKeep, 0);
  EXPECT_EQ(g_bPredictKeypad, 0u);
  EXPECT_TRUE(Commands().empty());
  // Style 4 hides the prediction key, styles 0 and 12 show it.
  for (DWORD style : {4u, 12u, 1u, 0u}) {
    mgr_->BroadcastEventToCurrent(KeyEvtStyle, style);
    EXPECT_EQ(qwip->m_bVisible != FALSE, style == 0 || style == 12) << style;
    EXPECT_EQ(qwip->m_bEnabled, qwip->m_bVisible);
  }
}

TEST_F(FunctionKeysTest, TheLanguageKeyGoesRoundTheSelectedLanguages) {
  RegistrySetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", u"9 7");
  Start();
  ASSERT_EQ(Current(), u"0D09");
  AbstractKey* lang = KeyWithAction(LangProc);
  ASSERT_NE(lang, nullptr);
  EXPECT_TRUE(lang->m_bVisible);  // lang:2L with two languages
  Tap(lang);
  EXPECT_EQ(Current(), u"0D07");
  EXPECT_EQ(GetDword(kQorKey, u"DefaultLanguage"), 0x107u);
  Tap(KeyWithAction(LangProc));
  EXPECT_EQ(Current(), u"0D09");
  EXPECT_EQ(GetDword(kQorKey, u"DefaultLanguage"), 0x109u);
  // With one language the key hides at the next style change.
  RegistrySetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", u"9");
  SetDword(kTyphraKey, u"Timestamp", 2);
  PlatformPumpMessages();
  EXPECT_EQ(g_vSelectedLanguages, (std::vector<DWORD>{9}));
  mgr_->BroadcastEventToCurrent(KeyEvtStyle, 0);
  EXPECT_FALSE(KeyWithAction(LangProc)->m_bVisible);
}

TEST_F(FunctionKeysTest, SymbolsFollowTheKeyboardKindAndTextGoesBackToTheUsersLayout) {
  Start();
  Tap(u"123");
  EXPECT_EQ(Current(), u"1D00");
  // Pages of the symbol layout turn round.
  Layout* symbols = mgr_->GetCurrentLayout();
  ASSERT_EQ(symbols->m_vPages.size(), 2u);
  Tap(u"Page");
  EXPECT_EQ(symbols->GetCurrentPage()->GetID(), u"1");
  Tap(u"Page");
  EXPECT_EQ(symbols->GetCurrentPage()->GetID(), u"0");
  Tap(u"abc");
  EXPECT_EQ(Current(), u"0D09");
  // On the 12-key pad the symbols are the 12-key ones.
  mgr_->GotoLayout(u"0A09");
  Tap(u"Sym");
  EXPECT_EQ(Current(), u"1A00");
  Tap(u"abc");
  EXPECT_EQ(Current(), u"0D09");  // the registry's layout
}

TEST_F(FunctionKeysTest, TheNavigationKeyOpensAndClosesTheExtPopup) {
  Start();
  ASSERT_FALSE(PopupShown());
  Tap(u"Nav");
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdExtOpen, ImeCmdLayoutRefresh}));
  Tap(u"Nav");
  EXPECT_FALSE(PopupShown());
  EXPECT_TRUE(Commands().empty());
  // A long press on the symbol key toggles it too, without going to the symbols.
  Hold(Key(u"123"));
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(Current(), u"0D09");
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdExtOpen, ImeCmdLayoutRefresh}));
  // The popup's own Close key.
  NavProc(Key(u"Nav"));
  EXPECT_FALSE(PopupShown());
  NavProc(Key(u"Nav"));
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdExtOpen, ImeCmdLayoutRefresh}));
  Layout* ext = mgr_->GetExtLayout();
  ASSERT_NE(ext, nullptr);
  AbstractKey* close = nullptr;
  for (const auto& key : ext->GetCurrentPage()->m_vKeys) {
    if (key->m_wsID == u"Close") close = key.get();
  }
  ASSERT_NE(close, nullptr);
  CloseProc(close);
  EXPECT_FALSE(PopupShown());
  EXPECT_TRUE(Commands().empty());
}

// Small layouts of the test's own, for what the sample keyboards do not show.
class KeyProcTest : public typhra_test::ImeFixture {
 protected:
  KeyProcTest() : ImeFixture(false) {}
  void MakeWith(const std::string& layouts) {
    std::string index = "<SipMgr>";
    size_t n = 0;
    for (size_t at = 0; (at = layouts.find("<Layout id=\"", at)) != std::string::npos; ++at) {
      std::string id = layouts.substr(at + 12, 4);
      size_t end = layouts.find("</Layout>", at) + 9;
      std::string file = "T" + std::to_string(n++) + ".xml";
      device_.File(file, layouts.substr(at, end - at));
      index += "<LayoutMap id=\"" + id + "\" file=\"" + file + "\"/>";
    }
    device_.File("index.xml", index + "</SipMgr>");
    Make();
  }
};

const char kStates3[] = "<State seq=\"0\"/><State seq=\"1\"/><State seq=\"2\"/>";
const char kStates2[] = "<State seq=\"0\"/><State seq=\"1\"/>";

TEST_F(KeyProcTest, ShiftStatesReachOnlyKeysThatHaveThem) {
  MakeWith(std::string("<Layout id=\"0D09\"><Page id=\"0\">") +
           "<CyclicKey id=\"shift\" sync=\"SyncShiftProc\">" + kStates3 + "</CyclicKey>" +
           "<CharKey id=\"c3\" sync=\"SyncCharProc\">" + kStates3 + "</CharKey>" +
           "<CharKey id=\"c2\" sync=\"SyncCharProc\">" + kStates2 + "</CharKey>" +
           "<CyclicKey id=\"shift2\" action=\"ShiftProc\" sync=\"SyncShiftProc\">" + kStates2 + "</CyclicKey>" +
           "</Page></Layout>" +
           "<Layout id=\"1D00\"><Page id=\"0\">" +
           "<CyclicKey id=\"shift\" sync=\"SyncShiftProc\">" + kStates3 + "</CyclicKey>" +
           "<CharKey id=\"c3\" sync=\"SyncCharProc\">" + kStates3 + "</CharKey></Page></Layout>");
  mgr_->GotoLayout(u"0D09");
  auto state = [&](const char16_t* id) {
    AbstractKey* key = Key(id);
    if (auto* c = dynamic_cast<CharKey*>(key)) return c->m_uState;
    return dynamic_cast<CyclicKey*>(key)->m_uState;
  };
  mgr_->BroadcastEventToCurrent(KeyEvtShift, 1);
  EXPECT_EQ(state(u"c2"), 1u);
  mgr_->BroadcastEventToCurrent(KeyEvtShift, 2);
  EXPECT_EQ(state(u"shift"), 2u);
  EXPECT_EQ(state(u"c3"), 2u);
  EXPECT_EQ(state(u"c2"), 1u);  // 2 is not one of its states
  EXPECT_EQ(state(u"shift2"), 1u);
  // A two-state shift key alternates.
  ShiftProc(Key(u"shift2"));
  EXPECT_EQ(state(u"c3"), 0u);
  EXPECT_EQ(state(u"shift2"), 0u);
  ShiftProc(Key(u"shift2"));
  EXPECT_EQ(state(u"shift2"), 1u);
  ShiftProc(Key(u"shift2"));
  EXPECT_EQ(state(u"shift2"), 0u);

  // Style 12 hides the shift key and locks the case: caps lock on a full keyboard ...
  mgr_->BroadcastEventToCurrent(KeyEvtStyle, 12);
  EXPECT_FALSE(Key(u"shift")->m_bVisible);
  EXPECT_FALSE(Key(u"shift")->m_bEnabled);
  EXPECT_EQ(state(u"c3"), 2u);
  EXPECT_EQ(g_uRememberedShiftState, 2u);
  mgr_->BroadcastEventToCurrent(KeyEvtStyle, 0);
  EXPECT_TRUE(Key(u"shift")->m_bVisible);
  // ... shift on a symbol layout, which remembers no shift state.
  mgr_->GotoLayout(u"1D00");
  mgr_->BroadcastEventToCurrent(KeyEvtStyle, 12);
  EXPECT_EQ(state(u"c3"), 1u);
  EXPECT_EQ(g_uImeShiftState, 1u);
  EXPECT_EQ(g_uRememberedShiftState, 2u);
}

TEST_F(KeyProcTest, KeysWithoutStatesOrLayoutsWithoutPagesDoNothing) {
  auto events = typhra_test::RecordingSync(u"SyncPropProc");
  std::vector<typhra_test::KeyEvent> seen;
  typhra_test::g_keyEvents = &seen;
  MakeWith(
      "<Layout id=\"0D09\"><Page id=\"0\">"
      "<CyclicKey id=\"shift\" action=\"ShiftProc\" sync=\"SyncPropProc\"/>"
      "<CyclicKey id=\"qwip\" action=\"QwipProc\" sync=\"SyncPropProc\"/>"
      "</Page></Layout>");
  mgr_->GotoLayout(u"0D09");
  seen.clear();
  ShiftProc(Key(u"shift"));
  QwipProc(Key(u"qwip"));
  EXPECT_TRUE(seen.empty());
  typhra_test::g_keyEvents = nullptr;
  // A page key whose layout has no pages.
  Layout layout(mgr_.get(), u"0D09");
  Page page(&layout);
  FuncKey key(&page);
  key.m_wsProp = u"pg:1";
  PgProc(&key);
  EXPECT_EQ(layout.m_nCurPage, 0u);
  // Keys of other classes are left alone.
  CharKey text(&page);
  ShiftProc(&text);
  PgProc(&text);
  LangProc(&text);
}

TEST_F(KeyProcTest, PageKeysWrapRoundByTheirStep) {
  std::string pages;
  for (int p = 0; p < 3; ++p) {
    pages += "<Page id=\"" + std::to_string(p) + "\">";
    for (const char* step : {"1", "-1", "-7", "0", "x"}) {
      pages += std::string("<FuncKey id=\"") + step + "\" tap_mode=\"ST\" action=\"PgProc\"><Prop>pg:" + step +
               "</Prop></FuncKey>";
    }
    pages += "</Page>";
  }
  MakeWith("<Layout id=\"1D00\">" + pages + "</Layout>");
  mgr_->GotoLayout(u"1D00");
  Layout* layout = mgr_->GetCurrentLayout();
  struct Case {
    DWORD from;
    const char16_t* key;
    DWORD to;
  };
  const Case cases[] = {
      {2, u"1", 0}, {0, u"1", 1}, {0, u"-1", 2}, {1, u"-1", 0}, {0, u"-7", 2}, {2, u"-7", 1}, {1, u"0", 1},
      {2, u"x", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.from << " step " << typhra_test::Narrow(c.key));
    layout->GotoPage(std::u16string(1, static_cast<char16_t>(u'0' + c.from)).c_str());
    AbstractKey* key = nullptr;
    for (const auto& k : layout->GetCurrentPage()->m_vKeys) {
      if (k->m_wsID == c.key) key = k.get();
    }
    ASSERT_NE(key, nullptr);
    PgProc(key);
    EXPECT_EQ(layout->m_nCurPage, c.to);
  }
}

TEST_F(KeyProcTest, KeysShowByTheirStyleAndLanguageProperties) {
  MakeWith(
      "<Layout id=\"0D09\"><Page id=\"0\">"
      "<FuncKey id=\"any\" sync=\"SyncPropProc\"/>"
      "<FuncKey id=\"s6\" sync=\"SyncPropProc\"><Prop>style:6</Prop></FuncKey>"
      "<FuncKey id=\"bad\" sync=\"SyncPropProc\"><Prop>style:zz</Prop></FuncKey>"
      "<CharKey id=\"two\" sync=\"SyncPropProc\"><Prop>lang:2L</Prop></CharKey>"
      "<CyclicKey id=\"one\" sync=\"SyncPropProc\"><Prop>lang:1L style:1</Prop></CyclicKey>"
      "</Page></Layout>");
  mgr_->GotoLayout(u"0D09");
  struct Case {
    DWORD style;
    size_t languages;
    const char* shown;  // the ids shown, in key order
  };
  const Case cases[] = {
      {0, 1, "any bad one"}, {1, 1, "any s6 bad"}, {2, 1, "any s6 bad"}, {3, 1, "any bad"},
      {0, 2, "any bad two"}, {32, 2, ""}, {0x105, 2, "any bad two"}, {0x120, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << ", " << c.languages << " languages");
    g_vSelectedLanguages.assign(c.languages, 9);
    mgr_->BroadcastEventToCurrent(KeyEvtStyle, c.style);
    std::string shown;
    for (const auto& key : mgr_->GetCurrentLayout()->GetCurrentPage()->m_vKeys) {
      EXPECT_EQ(key->m_bEnabled, key->m_bVisible);
      if (key->m_bVisible) shown += (shown.empty() ? "" : " ") + typhra_test::Narrow(key->m_wsID);
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(KeyProcTest, EveryPredictionKeyOfTheLayoutTellsTheTarget) {
  SetDword(kQorKey, u"PredictionMode", 0);
  MakeWith(std::string("<Layout id=\"0D09\"><Page id=\"0\">") +
           "<CyclicKey id=\"q1\" action=\"QwipProc\" sync=\"SyncQwipProc\">" + kStates2 + "</CyclicKey>" +
           "<CyclicKey id=\"q2\" sync=\"SyncQwipProc\">" + kStates2 + "</CyclicKey>" + "</Page></Layout>");
  mgr_->GotoLayout(u"0D09");
  Commands();
  ASSERT_EQ(g_bPredictFullPortrait, 0u);
  QwipProc(Key(u"q1"));
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdQwipOnByUser, ImeCmdQwipOnByUser}));
  EXPECT_EQ(g_bPredictFullPortrait, 1u);
  EXPECT_EQ(g_bPredictFullLandscape, 1u);
  EXPECT_EQ(g_bPredictKeypad, 0u);
  // A state the keys do not have changes nothing.
  mgr_->BroadcastEventToCurrent(KeyEvtQwipSync, 2);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(g_uImeQwipState, 1u);
  mgr_->BroadcastEventToCurrent(KeyEvtQwipSync, 0);
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdQwipOff, ImeCmdQwipOff}));
  EXPECT_EQ(g_bPredictFullPortrait, 1u);  // only the user's choice is remembered
}

}  // namespace
