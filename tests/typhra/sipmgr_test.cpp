// The keyboard manager: the index file and its maps, registry settings, switching and
// evicting layouts, lifecycle codes to the root layout, the keyboard windows and geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "SipMgr.h"
#include "typhra_support.h"

using typhra_test::Device;
using typhra_test::HostCallback;
using typhra_test::HostWindow;
using typhra_test::LogStarter;
using typhra_test::KeyEvent;
using typhra_test::RecordingSync;

namespace {

// Builds keyboard managers from small index and layout files and checks what they load, whom they
// notify and where they put their windows. The fixture records each sync call to a key, so tests
// can read the order of lifecycle codes and leave events. Make writes the index and replaces the
// manager, and registry values must be set before that to count in its construction. The clock and
// screen size are fixed, which makes last-use times and window rectangles exact numbers.
const char kRootFile[] = "<Layout id=\"ROOT\" type=\"Root\" w=\"240\" h=\"100\"><Page><FuncKey sync=\"SyncSipStateProc\"/></Page></Layout>";

class SipMgrTest : public ::testing::Test {
 protected:
  // One recorder hears the root layout's function key, the other the character keys of the
  // ordinary layouts.
  SipMgrTest() : sync_(RecordingSync(u"SyncSipStateProc")), keySync_(RecordingSync(u"SyncCharProc")) {
    typhra_test::g_keyEvents = &events_;
    PlatformClockManual(5000);
    // The window rectangles expected below follow from this size: a layout 80 high starts at row
    // 240.
    PlatformSetScreenSize(240, 320);
    device_.File("Root.xml", kRootFile);
    // Each file holds a single key whose id equals the layout's, so an event shows which layout it
    // came from.
    for (const char* id : {"AAAA", "BBBB", "CCCC", "DDDD"}) {
      device_.File(std::string("L") + id + ".xml", std::string("<Layout w=\"200\" h=\"80\" sync=\"SyncCharProc\"><Page><CharKey id=\"") + id +
                                                        "\"/></Page></Layout>");
    }
  }
  ~SipMgrTest() override {
    mgr_.reset();
    typhra_test::g_keyEvents = nullptr;
    PlatformClockReal();
  }

  // The old manager is destroyed before the events are cleared, so nothing it sends on its way out
  // is counted for the new one. Pointers from an earlier call are dead afterwards.
  SipMgr* Make(const std::string& index) {
    device_.File("index.xml", index);
    mgr_.reset();
    events_.clear();
    mgr_ = std::make_unique<SipMgr>(host_.get());
    return mgr_.get();
  }
  // An index with the root layout and map entries for AAAA to DDDD.
  SipMgr* MakeMapped() {
    return Make(
        "<SipMgr><Layout file=\"Root.xml\"/>"
        "<LayoutMap id=\"AAAA\" file=\"LAAAA.xml\"/><LayoutMap id=\"BBBB\" file=\"LBBBB.xml\"/>"
        "<LayoutMap id=\"CCCC\" file=\"LCCCC.xml\"/><LayoutMap id=\"DDDD\" file=\"LDDDD.xml\"/></SipMgr>");
  }
  std::vector<std::u16string> Ids() const {
    std::vector<std::u16string> ids;
    for (const auto& layout : mgr_->m_vLayouts) ids.push_back(layout->GetID());
    return ids;
  }
  // Follows each recorded key to its layout, so call it only while the layouts that sent events
  // are still loaded.
  std::vector<DWORD> RootCodes() const {
    std::vector<DWORD> codes;
    for (const KeyEvent& e : events_) {
      if (e.key->m_pPage->m_pOwner->m_bRoot) codes.push_back(e.param);
    }
    return codes;
  }

  LogStarter log_;
  Device device_;
  HostWindow host_;
  typhra_test::ScopedProc<SyncProcEntry, SyncProc> sync_;
  typhra_test::ScopedProc<SyncProcEntry, SyncProc> keySync_;
  std::vector<KeyEvent> events_;
  std::unique_ptr<SipMgr> mgr_;
};

TEST_F(SipMgrTest, TheFirstEntryOfAKeyWinsAndIdsMatchExactly) {
  // The two files differ only in width, so the width tells which one was read.
  device_.File("First.xml", "<Layout w=\"1\"/>");
  device_.File("Second.xml", "<Layout w=\"2\"/>");
  SipMgr* mgr = Make(
      "<SipMgr snd=\"click.wav\" vib_lvl=\"x3\">"
      "<LayoutMap id=\"0D09\" file=\"First.xml\"/>"
      "<Param key=\"CharAreaPctg\" val=\"55\"/><Param key=\"CharAreaPctg\" val=\"60\"/>"
      "<Param key=\"Empty\" val=\"\"/><param key=\"Lower\" val=\"1\"/>"
      "<LayoutMap id=\"0D09\" file=\"Second.xml\"/><LayoutMap id=\"0a09\" file=\"Second.xml\"/>"
      "<LayoutMap id=\"\" file=\"Second.xml\"/></SipMgr>");
  EXPECT_EQ(mgr->m_wsClickSound, u"click.wav");
  EXPECT_EQ(mgr->m_nVibrationLevel, 0);  // not a number
  EXPECT_EQ(mgr->GetParam(u"CharAreaPctg"), u"55");
  EXPECT_EQ(mgr->GetParam(u"Lower"), u"1");  // element names ignore case
  EXPECT_EQ(mgr->m_mapParams.count(u"Empty"), 0u);
  // Only 0D09 and 0a09 are left: the second 0D09 loses to the first, and an entry with an empty id
  // is not taken.
  EXPECT_EQ(mgr->m_mapLayoutFiles.size(), 2u);
  EXPECT_EQ(mgr->GetLayoutFile(u"0D09"), u"First.xml");
  ASSERT_EQ(mgr->GotoLayout(u"0D09"), 1);
  EXPECT_EQ(mgr->GetCurrentLayout()->m_nWidth, 1);
  // 0a09 is written in lower case: 0A09 is never found, and nothing changes.
  EXPECT_EQ(mgr->GotoLayout(u"0A09"), 1);
  EXPECT_EQ(mgr->GetCurrentLayout()->GetID(), u"0D09");
  EXPECT_EQ(LayoutIdToString(0x0D09), u"0D09");
  EXPECT_EQ(LayoutIdToString(0x4100), u"4100");
  EXPECT_EQ(LayoutIdToString(0x9), u"0009");
  // Turning an id into a number accepts either case and stops at the first character that is no
  // hex digit, unlike the lookup by text above.
  EXPECT_EQ(LayoutIdFromString(u"0a09"), 0x0A09);
  EXPECT_EQ(LayoutIdFromString(u"000Bxyz"), 0x000B);
  EXPECT_EQ(LayoutIdFromString(u"zzzz"), 0);
}

TEST_F(SipMgrTest, AMissingOrBadIndexLeavesAnEmptyManagerThatDoesNothing) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
  } cases[] = {{"missing", nullptr}, {"malformed", "<SipMgr><Layout file=\"Root.xml\""}, {"other root", "<sipmgr/>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the case before must be gone, or the "missing" case could find one.
    std::remove((device_.path() + "/Windows/index.xml").c_str());
    if (c.text != nullptr) device_.File("index.xml", c.text);
    testing_support::StderrCapture capture;
    mgr_.reset();
    mgr_ = std::make_unique<SipMgr>(host_.get());
    std::string log = capture.Stop();
    EXPECT_NE(log.find("[SipMgr::LoadIndexFile] wsFile=\\windows\\index.xml"), std::string::npos) << log;
    EXPECT_TRUE(mgr_->m_vLayouts.empty());
    EXPECT_TRUE(mgr_->m_mapParams.empty());
    // With nothing loaded, going to an unknown layout still counts as success and changes nothing.
    EXPECT_EQ(mgr_->GotoLayout(u"AAAA"), 1);
    HostCallback callback;
    mgr_->RegisterCallback2(&callback);
    // These calls must each cope without a current, popup or root layout, and must not report a
    // size to the host.
    mgr_->OnSelect();
    mgr_->OnShowing();
    mgr_->AdjustLayoutWnd();
    mgr_->ReceiveSipInfo();
    mgr_->AdjustExtLayoutWnd(nullptr);
    mgr_->SendEventToLayout(KeyEvtSip, KeyLeave);
    mgr_->OnHiding();
    mgr_->OnDeselect();
    EXPECT_TRUE(callback.infos.empty());
    EXPECT_NE(mgr_->m_hLayout, nullptr);  // the windows are made all the same
  }
}

TEST_F(SipMgrTest, TheIndexFileNameComesFromTheRegistry) {
  device_.File("other.xml", "<SipMgr><Param key=\"which\" val=\"other\"/></SipMgr>");
  RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"IndexFile", u"other.xml");
  EXPECT_EQ(Make("<SipMgr><Param key=\"which\" val=\"index\"/></SipMgr>")->GetParam(u"which"), u"other");
  // An empty value counts as none, so the default index.xml is read again.
  RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"IndexFile", u"");
  EXPECT_EQ(Make("<SipMgr><Param key=\"which\" val=\"index\"/></SipMgr>")->GetParam(u"which"), u"index");
}

TEST_F(SipMgrTest, SwitchingSendsLeaveAndLayoutChangedAndTellsTheHost) {
  SipMgr* mgr = MakeMapped();
  // Both codes are sent during construction, before any layout is gone to.
  EXPECT_EQ(RootCodes(), (std::vector<DWORD>{SipCreated, SettingsChanged}));
  HostCallback callback;
  mgr->RegisterCallback2(&callback);
  ASSERT_EQ(mgr->GotoLayout(u"AAAA"), 1);
  AbstractKey* aKey = mgr->GetCurrentLayout()->m_vPages[0]->m_vKeys[0].get();
  ASSERT_EQ(callback.infos.size(), 1u);
  EXPECT_EQ(callback.infos[0].rcSipRect.top, 240);  // work area bottom 320 less the layout's 80
  EXPECT_EQ(callback.infos[0].rcSipRect.right, 200);
  EXPECT_EQ(callback.infos[0].cbSize, sizeof(IMINFO));

  // Going to the current layout again still leaves it, switches and stamps it.
  events_.clear();
  // Moves the clock from 5000 to 5010, so a fresh stamp can be told from the first one.
  PlatformClockAdvance(10);
  ASSERT_EQ(mgr->GotoLayout(u"AAAA"), 1);
  // The layout being left hears first, then the root.
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].key, aKey);
  EXPECT_EQ(events_[0].param, KeyLeave);
  EXPECT_EQ(events_[1].param, static_cast<DWORD>(LayoutChanged));
  EXPECT_EQ(mgr->GetCurrentLayout()->m_dwLastUse, 5010u);
  EXPECT_EQ(mgr->m_nPrevLayout, mgr->m_nCurLayout);

  // A mapped file that gives no layout: 0, nothing changes.
  device_.File("Broken.xml", "<Layout><Page>");
  // The map holds file names only; the file itself is read when the layout is gone to, so the
  // damage shows no earlier.
  mgr->m_mapLayoutFiles[u"EEEE"] = u"Broken.xml";
  testing_support::StderrCapture capture;
  EXPECT_EQ(mgr->GotoLayout(u"EEEE"), 0);
  EXPECT_NE(capture.Stop().find("[SipMgr::GotoLayout] wsFile=\\windows\\Broken.xml"), std::string::npos);
  EXPECT_EQ(mgr->GetCurrentLayout()->GetID(), u"AAAA");
  // SwitchLayout only looks among the loaded layouts and gives 0 for an unknown id, where
  // GotoLayout gives 1 for an id without a map entry.
  EXPECT_EQ(mgr->SwitchLayout(u"NONE"), 0);
}

TEST_F(SipMgrTest, TheLeastRecentlyUsedFileLayoutGoesWhenTheLimitIsReached) {
  // The limit is read when the manager is made, so it has to be written first.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"MaxLayoutSize", 2);
  SipMgr* mgr = MakeMapped();
  EXPECT_EQ(mgr->m_nLayoutLimit, 2u);
  mgr->GotoLayout(u"AAAA");
  // The root and the current layout are protected: nothing can go, so a third one comes.
  mgr->GotoLayout(u"BBBB");
  EXPECT_EQ(Ids(), (std::vector<std::u16string>{u"ROOT", u"AAAA", u"BBBB"}));

  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"MaxLayoutSize", 4);
  mgr = MakeMapped();
  mgr->GotoLayout(u"AAAA");
  mgr->GotoLayout(u"BBBB");
  mgr->GotoLayout(u"CCCC");
  mgr->GotoLayout(u"CCCC");  // previous = current: AAAA and BBBB can go, both used at 5000
  // The root, AAAA, BBBB and CCCC make four, which is the limit, so one must go before DDDD comes
  // in. The root and CCCC are protected, and AAAA and BBBB have the same last use.
  mgr->GotoLayout(u"DDDD");
  EXPECT_EQ(Ids(), (std::vector<std::u16string>{u"ROOT", u"BBBB", u"CCCC", u"DDDD"}));  // the lower index went
  EXPECT_EQ(mgr->GetCurrentLayout()->GetID(), u"DDDD");
  // AAAA stood at index 1, so CCCC moved from 3 to 2 when it went. The remembered indexes have to
  // move along, or they would name the wrong layout.
  EXPECT_EQ(mgr->LayoutAt(mgr->m_nPrevLayout)->GetID(), u"CCCC");
  EXPECT_EQ(mgr->GetRootLayout()->GetID(), u"ROOT");

  // An unmapped id at the limit still evicts one, and then changes nothing.
  // Back to BBBB: DDDD becomes previous, CCCC (used longest ago) the one that can go.
  PlatformClockAdvance(1);
  mgr->GotoLayout(u"BBBB");
  // Room is made before the id is looked up, so CCCC is lost although nothing takes its place.
  EXPECT_EQ(mgr->GotoLayout(u"ZZZZ"), 1);
  EXPECT_EQ(Ids(), (std::vector<std::u16string>{u"ROOT", u"BBBB", u"DDDD"}));
  EXPECT_EQ(mgr->GetCurrentLayout()->GetID(), u"BBBB");
}

TEST_F(SipMgrTest, LayoutsWithoutAMapEntryAreNeverEvicted) {
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"MaxLayoutSize", 2);
  SipMgr* mgr = Make(
      "<SipMgr><Layout file=\"Root.xml\"/><Layout file=\"LAAAA.xml\"/><Layout file=\"LBBBB.xml\"/>"
      "<LayoutMap id=\"CCCC\" file=\"LCCCC.xml\"/></SipMgr>");
  ASSERT_EQ(mgr->m_vLayouts.size(), 3u);
  mgr->GotoLayout(u"CCCC");
  mgr->GotoLayout(u"CCCC");
  // The limit of 2 is exceeded because AAAA and BBBB came straight from the index. Without a map
  // entry they could not be read again once dropped.
  EXPECT_EQ(mgr->m_vLayouts.size(), 4u);
}

TEST_F(SipMgrTest, LifecycleCodesGoToTheFirstRootFromTheRememberedOne) {
  device_.File("Root2.xml", "<Layout id=\"RT2\" type=\"Root\"><Page><FuncKey sync=\"SyncSipStateProc\"/></Page></Layout>");
  device_.File("Plain.xml", "<Layout id=\"PLN\" type=\"root\"><Page><FuncKey sync=\"SyncSipStateProc\"/></Page></Layout>");
  // The indexes are 0 for PLN, 1 for ROOT and 2 for RT2.
  SipMgr* mgr = Make("<SipMgr><Layout file=\"Plain.xml\"/><Layout file=\"Root.xml\"/><Layout file=\"Root2.xml\"/></SipMgr>");
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].key->m_pPage->m_pOwner->GetID(), u"ROOT");  // "root" is no root type
  EXPECT_EQ(mgr->m_nRootLayout, 1u);
  // The search for a root starts at the remembered index, so RT2 is reached although ROOT stands
  // before it.
  mgr->m_nRootLayout = 2;
  events_.clear();
  mgr->OnSelect();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].key->m_pPage->m_pOwner->GetID(), u"RT2");
  EXPECT_EQ(events_[0].param, static_cast<DWORD>(SipSelected));
  EXPECT_EQ(events_[0].kind, static_cast<DWORD>(KeyEvtSip));
}

TEST_F(SipMgrTest, FeedbackSettingsAreReadAtSettingsChanged) {
  struct Case {
    DWORD click;
    DWORD vibration;  // 0xFFFFFFFF: absent
    DWORD ap;
    BOOL clickOn, vibrationOn;
  } cases[] = {{1, 0xFFFFFFFFu, 1, TRUE, TRUE}, {2, 0xFFFFFFFFu, 0, FALSE, FALSE}, {0, 0, 1, FALSE, FALSE},
               {0, 1, 0, FALSE, TRUE}};
  for (const Case& c : cases) {
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"ClickSoundEnabled", c.click);
    if (c.vibration == 0xFFFFFFFFu) {
      HKEY key = nullptr;
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", 0, KEY_ALL_ACCESS, &key);
      // Values stay in the registry from one turn to the next, so an absent value must really be
      // deleted.
      RegDeleteValueW(key, u"VibrationEnabled");
      RegCloseKey(key);
    } else {
      RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"VibrationEnabled", c.vibration);
    }
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\OEM\\SweepoSettings", u"ApVibrationOn", c.ap);
    // A new manager sends itself SettingsChanged while it is built, which is when these values are
    // read.
    SipMgr* mgr = MakeMapped();
    EXPECT_EQ(mgr->m_bClickSound, c.clickOn);
    EXPECT_EQ(mgr->m_bVibration, c.vibrationOn);
  }
}

LRESULT (*g_keyboardProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
std::vector<UINT>* g_keyboardMessages = nullptr;
// Notes each message and passes it on to the window's own procedure, so the keyboard behaves as
// usual while it is watched. Setting the list pointer to null stops the noting.
LRESULT WatchKeyboard(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (g_keyboardMessages != nullptr) g_keyboardMessages->push_back(m);
  return g_keyboardProc(w, m, wp, lp);
}

TEST_F(SipMgrTest, TheWindowsAndWatchedValuesAreSetUp) {
  SipMgr* mgr = MakeMapped();
  ASSERT_NE(mgr->m_hLayout, nullptr);
  ASSERT_NE(mgr->m_hExtLayout, nullptr);
  EXPECT_EQ(GetParent(mgr->m_hLayout), host_.get());
  EXPECT_TRUE(IsWindowVisible(mgr->m_hLayout));
  EXPECT_FALSE(IsWindowVisible(mgr->m_hExtLayout));
  // The popup is a window of its own and no child of the host, so it can stand above the keyboard
  // outside the host's area.
  EXPECT_NE(GetWindowLongW(mgr->m_hExtLayout, GWL_STYLE) & WS_POPUP, 0);
  EXPECT_NE(GetWindowLongW(mgr->m_hLayout, GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);
  // Both windows carry the manager in their user data.
  EXPECT_EQ(GetWindowLongPtrW(mgr->m_hLayout, GWL_USERDATA), reinterpret_cast<LONG_PTR>(mgr));
  EXPECT_EQ(GetWindowLongPtrW(mgr->m_hExtLayout, GWL_USERDATA), reinterpret_cast<LONG_PTR>(mgr));
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(mgr->m_hImageList, &cx, &cy));  // for the SIP icon
  EXPECT_EQ(cx, 32);
  EXPECT_EQ(cy, 32);
  WCHAR name[64];
  GetClassNameW(mgr->m_hLayout, name, 64);
  EXPECT_EQ(std::u16string(name), u"QorSipWindowClass");
  GetClassNameW(mgr->m_hExtLayout, name, 64);
  EXPECT_EQ(std::u16string(name), u"QorSipWindowClassExt");

  std::vector<UINT> messages;
  g_keyboardMessages = &messages;
  g_keyboardProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(mgr->m_hLayout, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(WatchKeyboard)));
  // Each write to a watched value must reach the keyboard window as one message once the queue is
  // pumped.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Timestamp", 1);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\OEM\\SweepoSettings", u"ApVibrationOn", 1);
  PlatformPumpMessages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), WM_SIP_SETTINGSCHANGED), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), WM_SIP_VIBRATIONCHANGED), 1);
  // The host's window goes first (with the keyboard windows); the manager's destructor copes.
  HWND layout = mgr->m_hLayout;
  // The destruction below sends more messages to the watched window, and they are not part of the
  // counts.
  g_keyboardMessages = nullptr;
  DestroyWindow(host_.get());
  EXPECT_FALSE(IsWindow(layout));
  mgr_.reset();
  EXPECT_FALSE(IsWindow(layout));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"QorSipWindowClass";
  // A class name can be registered only while it is free, so success shows that the manager gave
  // it up.
  EXPECT_NE(RegisterClassW(&wc), 0);  // the manager unregistered its classes
  // Frees the name again for the managers of later tests.
  UnregisterClassW(u"QorSipWindowClass", nullptr);
}

TEST_F(SipMgrTest, SelectShowHideAndDeselect) {
  SipMgr* mgr = MakeMapped();
  mgr->GotoLayout(u"AAAA");
  mgr->GotoExtLayout(u"BBBB");
  HostCallback callback;
  mgr->RegisterCallback2(&callback);
  // Shown by hand, so that hiding the keyboard has a visible popup to close.
  ShowWindow(mgr->m_hExtLayout, SW_SHOW);
  SetCapture(mgr->m_hLayout);
  events_.clear();

  mgr->OnHiding();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(IsWindowVisible(mgr->m_hExtLayout));
  std::vector<DWORD> params;
  for (const KeyEvent& e : events_) params.push_back(e.param);
  // The current layout and the popup layout are each left before the root hears of the hiding.
  EXPECT_EQ(params, (std::vector<DWORD>{KeyLeave, KeyLeave, SipHiding}));

  // Showing adjusts only when the host's window is not where the work area says.
  callback.infos.clear();
  mgr->OnShowing();
  EXPECT_TRUE(callback.infos.empty());
  // The layout belongs at the left edge with its top at row 240, so both the 5 and the 220 are
  // wrong, and the host must be told once.
  MoveWindow(host_.get(), 5, 220, 240, 100, FALSE);
  mgr->OnShowing();
  EXPECT_EQ(callback.infos.size(), 1u);
  EXPECT_EQ(RootCodes().back(), static_cast<DWORD>(SipShowing));

  mgr->ReceiveSipInfo();
  RECT r{};
  GetWindowRect(mgr->m_hLayout, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 80);

  ShowWindow(mgr->m_hExtLayout, SW_SHOW);
  mgr->OnDeselect();
  EXPECT_FALSE(IsWindowVisible(mgr->m_hExtLayout));
  GetWindowRect(mgr->m_hLayout, &r);
  // Deselecting shrinks the keyboard window to no width instead of destroying it, so it can be
  // selected again.
  EXPECT_EQ(r.right - r.left, 0);
  // The manager lets go of the host's callback here, so the host may drop it afterwards.
  EXPECT_EQ(mgr->m_pCallback, nullptr);
  EXPECT_EQ(RootCodes().back(), static_cast<DWORD>(SipDeselected));
  mgr->OnSelect();
  EXPECT_EQ(RootCodes().back(), static_cast<DWORD>(SipSelected));
}

TEST_F(SipMgrTest, TheWorkAreaLosesTheMenuBarAndThePopupAvoidsItsRectangle) {
  RegistrySetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Sip", u"DefaultMenuBarHeight", 26);
  RegistrySetDWORD(HKEY_CURRENT_USER, u"ControlPanel\\Sip", u"MenuBarHeight", 20);
  // A layout without pages is enough, since only its size matters here.
  device_.File("Ext.xml", "<Layout type=\"Ext\" w=\"240\" h=\"40\"/>");
  SipMgr* mgr = MakeMapped();
  // Added to the map directly, because the index made above has no entry for it.
  mgr->m_mapLayoutFiles[u"4100"] = u"Ext.xml";
  mgr->GotoLayout(u"AAAA");  // 200 x 80
  RECT work{};
  mgr->CalcWorkArea(&work);
  EXPECT_EQ(work.bottom, 294);  // portrait: 320 - 26
  // The bar's height is chosen by the shape of the screen at the time of the call, so turning the
  // screen needs no new manager.
  PlatformSetScreenSize(320, 240);
  mgr->CalcWorkArea(&work);
  EXPECT_EQ(work.bottom, 220);  // landscape: 240 - 20
  PlatformSetScreenSize(240, 320);

  mgr->GotoExtLayout(u"4100");
  RECT r{};
  GetWindowRect(mgr->m_hExtLayout, &r);
  EXPECT_EQ(r.top, 294 - 80 - 40);  // right above the keyboard
  EXPECT_EQ(r.right, 240);
  struct Case {
    RECT avoid;
    LONG top;
  } cases[] = {
      {{0, 300, 1, 310}, 174},  // does not meet the popup: stays
      {{0, 180, 1, 190}, 120},  // meets it: moves above by twice the avoid height
      {{0, 175, 1, 265}, 174},  // the alternative would leave the area: stays
  };
  for (const Case& c : cases) {
    // Each call starts again from the usual place, rows 174 to 214, and not from the last result.
    // For the second rectangle the new top is 180 - 40 - 2 * 10 = 120. For the third it would be
    // 175 - 40 - 2 * 90 = -45, above the screen, so the popup stays at 174 although the two
    // overlap.
    mgr->AdjustExtLayoutWnd(&c.avoid);
    GetWindowRect(mgr->m_hExtLayout, &r);
    EXPECT_EQ(r.top, c.top);
  }
}

}  // namespace
