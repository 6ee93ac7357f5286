// Which layout is shown: the text-input style, the screen orientation, the user's layout in
// the registry and the input settings the settings program writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ime_fixture.h"

using typhra_test::kQorImeKey;
using typhra_test::kQorKey;
using typhra_test::kTyphraKey;
using typhra_test::KeyEvent;

namespace {

const char* const kLayoutIds[] = {"0D09", "0D07", "0C09", "0A09", "0A07", "2100", "2200",
                                  "3100", "3200", "1A00", "1C00", "1D00", "4100"};

// One small layout per id, each with a probe key whose sync procedure records what the
// layout's keys are told; with root, the real root layout that binds the engine.
class LayoutSelectTest : public typhra_test::ImeFixture {
 protected:
  LayoutSelectTest() : ImeFixture(false), probe_(typhra_test::RecordingSync(u"SyncNavProc")) {
    typhra_test::g_keyEvents = &events_;
    device_.File("Root.xml",
                 "<Layout id=\"0000\" type=\"Root\" w=\"240\" h=\"100\"><Page id=\"0\">"
                 "<FuncKey id=\"SipState\" tap_mode=\"NULL\" sync=\"SyncSipStateProc\"/></Page></Layout>");
    for (const char* id : kLayoutIds) {
      device_.File(std::string("L") + id + ".xml",
                   std::string("<Layout id=\"") + id + "\" w=\"240\" h=\"100\"><Page id=\"0\">"
                       "<FuncKey id=\"probe\" sync=\"SyncNavProc\"><PA x=\"0\" y=\"0\" w=\"40\" h=\"20\"/></FuncKey>"
                       "</Page></Layout>");
    }
  }
  ~LayoutSelectTest() override { typhra_test::g_keyEvents = nullptr; }

  // An index mapping every id of kLayoutIds except those in missing.
  SipMgr* MakeIndex(bool root, const std::vector<std::string>& missing = {}) {
    std::string index = "<SipMgr>";
    if (root) index += "<Layout file=\"Root.xml\"/>";
    for (const char* id : kLayoutIds) {
      bool skip = false;
      for (const std::string& m : missing) skip = skip || m == id;
      if (!skip) index += std::string("<LayoutMap id=\"") + id + "\" file=\"L" + id + ".xml\"/>";
    }
    device_.File("index.xml", index + "</SipMgr>");
    SipMgr* mgr = Make();
    events_.clear();
    return mgr;
  }
  void UserLayout(DWORD id) {
    SetDword(kTyphraKey, u"CurrentSIP", id & 0xFF00);
    SetDword(kQorKey, u"DefaultLanguage", (id & 0xFF) | 0x100);
  }
  void Goto(const std::u16string& id) {
    mgr_->GotoLayout(id.c_str());
    ASSERT_EQ(Current(), id);
    events_.clear();
    Commands();
  }
  // What the probe keys were told, as kind:param.
  std::vector<std::string> Told() {
    std::vector<std::string> told;
    for (const KeyEvent& e : events_) {
      if (e.kind == KeyEvtQwipSync || e.kind == KeyEvtStyle) {
        told.push_back(std::to_string(e.kind) + ":" + std::to_string(e.param));
      }
    }
    events_.clear();
    return told;
  }

  typhra_test::ScopedProc<SyncProcEntry, SyncProc> probe_;
  std::vector<KeyEvent> events_;
};

TEST_F(LayoutSelectTest, TheStyleChoosesTheLayoutByTypeOrientationAndTheUsersLayout) {
  struct Case {
    DWORD style;
    bool landscape;
    DWORD portraitMemory;  // remembered portrait type
    DWORD user;            // the registry's layout
    DWORD applyRegLayout;
    const char16_t* from;
    const char16_t* expected;  // the from layout: no switch, the style applies there
  };
  const Case cases[] = {
      {1, false, 0x0D00, 0x0D09, 0, u"0D09", u"2100"},
      {1, false, 0x0D00, 0x0D09, 0, u"0A09", u"2100"},
      {1, false, 0x0D00, 0x0D09, 0, u"3100", u"2100"},
      {1, true, 0x0D00, 0x0D09, 0, u"0C09", u"2200"},
      {1, true, 0x0D00, 0x0D09, 0, u"1C00", u"2200"},
      {1, true, 0x0D00, 0x0D09, 0, u"3200", u"2200"},
      {1, false, 0x0D00, 0x0D09, 1, u"2100", u"2100"},
      {1, true, 0x0D00, 0x0D09, 1, u"2200", u"2200"},
      {5, true, 0x0D00, 0x0D09, 0, u"2200", u"3200"},
      {5, true, 0x0D00, 0x0D09, 0, u"0C09", u"3200"},
      {5, false, 0x0D00, 0x0D09, 0, u"0D09", u"3100"},
      {5, false, 0x0D00, 0x0D09, 0, u"2100", u"3100"},
      {5, false, 0x0D00, 0x0D09, 1, u"3100", u"3100"},
      // The full keyboard in the user's language; its symbol layout counts as reached.
      {4, false, 0x0D00, 0x0A09, 0, u"0A09", u"0D09"},
      {7, false, 0x0D00, 0x0A07, 0, u"2100", u"0D07"},
      {9, false, 0x0D00, 0x0A09, 0, u"1D00", u"1D00"},
      {4, true, 0x0D00, 0x0D09, 0, u"2200", u"0C09"},
      {4, true, 0x0D00, 0x0D09, 0, u"1C00", u"1C00"},
      // Reached: the user's layout may then apply.
      {9, false, 0x0D00, 0x0A09, 1, u"0D09", u"0A09"},
      // The symbol layout of the orientation's remembered keyboard.
      {10, false, 0x0D00, 0x0D09, 0, u"0D09", u"1D00"},
      {10, false, 0x0A00, 0x0A09, 0, u"0A09", u"1A00"},
      {10, true, 0x0D00, 0x0D09, 0, u"0D09", u"1C00"},
      {10, false, 0x0D00, 0x0D09, 1, u"1A00", u"1A00"},
      // Styles that do not switch by themselves.
      {0, false, 0x0D00, 0x0A09, 1, u"0D09", u"0A09"},
      {12, false, 0x0D00, 0x0A09, 0, u"0D09", u"0D09"},
      {3, false, 0x0D00, 0x0D07, 1, u"2100", u"0D07"},
      {3, false, 0x0D00, 0x0D07, 0, u"2100", u"2100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " from " << typhra_test::Narrow(c.from)
                                    << (c.landscape ? " landscape" : " portrait"));
    Portrait();
    DWORD memory = c.portraitMemory;
    RememberLayoutType(TRUE, &memory);
    if (c.landscape) Landscape();
    UserLayout(c.user);
    MakeIndex(false);
    Goto(c.from);
    ApplyImeStyle(mgr_.get(), c.style, 0, c.applyRegLayout, 1, 0);
    EXPECT_EQ(Current(), c.expected);
    // Without a root layout no LayoutChanged re-applies the style: a switch ends the call,
    // else the style reaches the keys where they stand.
    std::vector<std::string> expectedTold;
    if (std::u16string(c.from) == c.expected) expectedTold.push_back("8:" + std::to_string(c.style));
    EXPECT_EQ(Told(), expectedTold);
  }
}

TEST_F(LayoutSelectTest, WithoutASwitchTheKeysLearnThePredictionStateOfTheLayoutType) {
  MakeIndex(false);
  g_bPredictFullPortrait = 1;
  g_bPredictFullLandscape = 0;
  g_bPredictKeypad = 0;
  Goto(u"0D09");
  ApplyImeStyle(mgr_.get(), 0, 1, 0, 1, 0);
  EXPECT_EQ(Told(), (std::vector<std::string>{"2:1", "8:0"}));
  EXPECT_EQ(g_bEnginePathOff, 0u);
  // Other styles want prediction off; style 4 also keeps characters away from the engine.
  ApplyImeStyle(mgr_.get(), 4, 1, 0, 0, 0);
  EXPECT_EQ(Told(), (std::vector<std::string>{"2:0", "8:4"}));
  EXPECT_EQ(g_bEnginePathOff, 1u);
  Goto(u"0A09");
  ApplyImeStyle(mgr_.get(), 12, 1, 0, 1, 0);
  EXPECT_EQ(Told(), (std::vector<std::string>{"2:0", "8:12"}));
  EXPECT_EQ(g_bEnginePathOff, 0u);
  // Without sync only the style is told.
  ApplyImeStyle(mgr_.get(), 0, 0, 0, 1, 0);
  EXPECT_EQ(Told(), (std::vector<std::string>{"8:0"}));
  EXPECT_TRUE(Commands().empty());
  // A layout outside the engine has prediction switched off with command 119.
  Goto(u"2100");
  ApplyImeStyle(mgr_.get(), 0, 1, 0, 1, 0);
  EXPECT_EQ(Told(), (std::vector<std::string>{"8:0"}));
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdQwipOff}));
  EXPECT_EQ(g_uImeQwipState, 0u);
}

TEST_F(LayoutSelectTest, ASwitchToAnUnmappedLayoutEndsTheCallWithoutApplyingTheStyle) {
  MakeIndex(false, {"2100"});
  Goto(u"0D09");
  ApplyImeStyle(mgr_.get(), 1, 1, 0, 1, 0);
  EXPECT_EQ(Current(), u"0D09");
  EXPECT_TRUE(Told().empty());
  // The user's layout without a map entry is logged and kept as the current one.
  UserLayout(0x0E09);
  testing_support::StderrCapture capture;
  ApplyImeStyle(mgr_.get(), 0, 1, 1, 1, 0);
  std::string log = capture.Stop();
  EXPECT_NE(log.find("[UpdateRegLayoutID] wsLayoutID=0E09"), std::string::npos) << log;
  EXPECT_EQ(Current(), u"0D09");
  EXPECT_TRUE(Told().empty());
}

TEST_F(LayoutSelectTest, TheStartTimerRefreshesTheTargetsLayout300msLater) {
  MakeIndex(false);
  Goto(u"0D09");
  ApplyImeStyle(mgr_.get(), 0, 0, 0, 0, 1);
  PlatformAdvanceClock(299);
  EXPECT_TRUE(Commands().empty());
  PlatformAdvanceClock(1);
  EXPECT_EQ(Commands(), (std::vector<DWORD>{ImeCmdLayoutRefresh}));
  PlatformAdvanceClock(2000);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(LayoutSelectTest, TheOrientationChangesTheLayoutTypeAndThePredictionState) {
  struct Case {
    bool landscape;
    bool hardwareKeyboard;
    DWORD portraitMemory;
    const char16_t* from;
    const char16_t* expected;  // null: nothing happens
    DWORD command;
  };
  // Prediction flags that tell the four apart: full portrait and landscape on, keypad and
  // full landscape off.
  const Case cases[] = {
      {false, false, 0x0D00, u"0C09", u"0D09", ImeCmdQwipOnByUser},
      {false, false, 0x0A00, u"0C09", u"0A09", ImeCmdQwipOffByUser},
      {false, false, 0x0D00, u"1C00", u"1D00", ImeCmdQwipOffByUser},
      {false, false, 0x0A00, u"1C00", u"1A00", ImeCmdQwipOffByUser},
      {false, false, 0x0D00, u"2200", u"2100", ImeCmdQwipOffByUser},
      {false, false, 0x0D00, u"3200", u"3100", ImeCmdQwipOffByUser},
      {false, false, 0x0D00, u"0D09", nullptr, 0},
      {true, false, 0x0D00, u"0D09", u"0C09", ImeCmdQwipOffByUser},
      {true, false, 0x0D00, u"0A09", u"0C09", ImeCmdQwipOffByUser},
      {true, false, 0x0D00, u"1D00", u"1C00", ImeCmdQwipOnByUser},
      {true, false, 0x0D00, u"2100", u"2200", ImeCmdQwipOnByUser},
      {true, false, 0x0D00, u"3100", u"3200", ImeCmdQwipOnByUser},
      {true, true, 0x0D00, u"2100", u"2200", ImeCmdQwipOffByUser},
      {true, false, 0x0D00, u"4100", nullptr, 0},
      {true, false, 0x0D00, u"0C09", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << typhra_test::Narrow(c.from) << (c.landscape ? " to landscape" : " to portrait")
                                    << (c.hardwareKeyboard ? " with a keyboard" : ""));
    Portrait();
    DWORD memory = c.portraitMemory;
    RememberLayoutType(TRUE, &memory);
    UserLayout(0x0D09);
    SetDword(kQorImeKey, u"ContextAwareGlobal", 1);
    MakeIndex(false);
    Goto(c.from);
    g_bPredictFullPortrait = 1;
    g_bPredictLandscape = 1;
    g_bPredictKeypad = 0;
    g_bPredictFullLandscape = 0;
    g_bHasKeyboard = c.hardwareKeyboard ? 1 : 0;
    if (c.landscape) Landscape();
    OnSystemSettingChange(mgr_.get());
    if (c.expected == nullptr) {
      EXPECT_EQ(Current(), c.from);
      EXPECT_TRUE(Commands().empty());
      EXPECT_EQ(GetDword(kTyphraKey, u"CurrentSIP"), 0x0D00u);
      continue;
    }
    EXPECT_EQ(Current(), c.expected);
    EXPECT_EQ(Commands(), (std::vector<DWORD>{c.command}));
    // The registry keeps the orientation's remembered type (landscape: 0C00 until a
    // landscape layout is remembered).
    EXPECT_EQ(GetDword(kTyphraKey, u"CurrentSIP"), c.landscape ? 0x0C00u : c.portraitMemory);
    EXPECT_EQ(GetDword(kQorImeKey, u"ContextAwareGlobal"), c.hardwareKeyboard ? 0u : 1u);
    EXPECT_EQ(g_bPredictLandscape, c.hardwareKeyboard ? 0u : 1u);
  }
}

TEST_F(LayoutSelectTest, TheRegistrysLayoutIsMadeToFitTheOrientation) {
  MakeIndex(false);
  // Missing values: the portrait full keyboard in English.
  DWORD id = 0;
  UpdateRegLayoutID(mgr_.get(), FALSE, &id);
  EXPECT_EQ(id, 0x0D09u);
  // A portrait type read in landscape becomes the landscape memory, also in the registry.
  SetDword(kTyphraKey, u"CurrentSIP", 0x0D00);
  Landscape();
  testing_support::StderrCapture capture;
  DWORD type = 0;
  UpdateRegLayoutType(FALSE, &type);
  std::string log = capture.Stop();
  EXPECT_EQ(type, 0x0C00u);
  EXPECT_EQ(GetDword(kTyphraKey, u"CurrentSIP"), 0x0C00u);
  EXPECT_NE(log.find("[UpdateRegLayoutType] bUpdate=1"), std::string::npos) << log;
  // Back in portrait the landscape type gives way to the portrait memory.
  Portrait();
  DWORD keypad = 0x0A00;
  RememberLayoutType(TRUE, &keypad);
  UpdateRegLayoutType(FALSE, &type);
  EXPECT_EQ(type, 0x0A00u);
  EXPECT_EQ(GetDword(kTyphraKey, u"CurrentSIP"), 0x0A00u);
  // Only the type byte is stored and read; the language is stored with 0x100.
  SetDword(kTyphraKey, u"CurrentSIP", 0x0D37);
  UpdateRegLayoutType(FALSE, &type);
  EXPECT_EQ(type, 0x0D00u);
  SetDword(kQorKey, u"DefaultLanguage", 0x109);
  DWORD language = 0;
  UpdateRegDefaultLanguage(FALSE, &language);
  EXPECT_EQ(language, 0x09u);
  id = 0x12A07;
  UpdateRegLayoutID(mgr_.get(), TRUE, &id);
  EXPECT_EQ(GetDword(kTyphraKey, u"CurrentSIP"), 0x2A00u);
  EXPECT_EQ(GetDword(kQorKey, u"DefaultLanguage"), 0x107u);
}

TEST_F(LayoutSelectTest, EachOrientationRemembersOnlyItsOwnKeyboardTypes) {
  struct Case {
    bool landscape;
    DWORD type;
    bool kept;
  };
  const Case cases[] = {
      {false, 0x0A00, true}, {false, 0x0B00, true}, {false, 0x0D00, true}, {false, 0x0C00, false},
      {false, 0x1D00, false}, {true, 0x0C00, true}, {true, 0x0A00, false}, {true, 0x0D00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << (c.landscape ? " landscape" : " portrait"));
    Portrait();
    DWORD start = 0x0B00;
    RememberLayoutType(TRUE, &start);
    if (c.landscape) Landscape();
    DWORD before = 0;
    RememberLayoutType(FALSE, &before);
    DWORD type = c.type;
    RememberLayoutType(TRUE, &type);
    DWORD after = 0;
    RememberLayoutType(FALSE, &after);
    EXPECT_EQ(after, c.kept ? c.type : before);
  }
  // The orientations keep their memories apart.
  Portrait();
  DWORD portrait = 0;
  RememberLayoutType(FALSE, &portrait);
  EXPECT_EQ(portrait, 0x0B00u);
}

TEST_F(LayoutSelectTest, ReloadingTheSettingsReadsTheFlagsAndTheSelectedLanguages) {
  MakeIndex(false);
  Goto(u"0A09");
  SetDword(kTyphraKey, u"SymbolLockEnabled", 1);
  SetDword(kTyphraKey, u"FeedbackEnabled", 2);  // only 1 means on
  SetDword(kQorKey, u"PredictionMode", 0);
  SetDword(kTyphraKey, u"CurrentSIP", 0x0D00);
  SetDword(kQorKey, u"DefaultLanguage", 0x10);
  RegistrySetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", u" 9\t7 c");
  ReloadSettings(mgr_.get());
  EXPECT_EQ(g_bSymbolLock, 1u);
  EXPECT_EQ(g_bFeedbackEnabled, 0u);
  EXPECT_EQ(g_bPredictFullPortrait, 0u);
  EXPECT_EQ(g_bPredictFullLandscape, 0u);
  EXPECT_EQ(g_vSelectedLanguages, (std::vector<DWORD>{0x09, 0x07, 0x0C}));
  // The stored language is not selected: the first selected one takes its place.
  EXPECT_EQ(GetDword(kQorKey, u"DefaultLanguage"), 0x109u);
  EXPECT_EQ(Current(), u"0D09");

  // A selected stored language stays; numbers stop at the first one that cannot be read.
  SetDword(kQorKey, u"DefaultLanguage", 0x107);
  RegistrySetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", u"109 7 x9 c");
  DeleteValue(kTyphraKey, u"SymbolLockEnabled");
  DeleteValue(kQorKey, u"PredictionMode");
  ReloadSettings(mgr_.get());
  EXPECT_EQ(g_vSelectedLanguages, (std::vector<DWORD>{0x09, 0x07}));
  EXPECT_EQ(GetDword(kQorKey, u"DefaultLanguage"), 0x107u);
  EXPECT_EQ(Current(), u"0D07");
  EXPECT_EQ(g_bSymbolLock, 0u);
  EXPECT_EQ(g_bPredictFullPortrait, 1u);  // PredictionMode absent: on

  // A text with no number leaves the list empty and the layout as it is.
  RegistrySetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", u"none");
  ReloadSettings(mgr_.get());
  EXPECT_TRUE(g_vSelectedLanguages.empty());
  EXPECT_EQ(Current(), u"0D07");
}

// With the root layout the engine binding re-applies the style at every layout change.
TEST_F(LayoutSelectTest, ShowingUnderStyle1SwitchesToItsLayoutWherePredictionGoesOff) {
  MakeIndex(true);
  mgr_->OnSelect();
  ASSERT_EQ(Current(), u"0D09");
  // The style changes while the panel is hidden; it is applied when the panel shows.
  SetDword(kQorImeKey, u"CurrentQORStyle", 1);
  Told();
  Commands();
  mgr_->OnShowing();
  EXPECT_EQ(Current(), u"2100");
  // The inner LayoutChanged finds nothing to switch: off, and the style reaches the keys.
  std::vector<DWORD> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), ImeCmdQwipOff), commands.end());
  EXPECT_EQ(Told(), (std::vector<std::string>{"8:1"}));
  EXPECT_EQ(g_uImeQwipState, 0u);
}

TEST_F(LayoutSelectTest, Style4AfterAContextChangeEndsOnTheFullKeyboardAfterVisitingTheUsersLayout) {
  SetDword(kQorImeKey, u"CurrentQORStyle", 4);
  UserLayout(0x0A09);
  MakeIndex(true);
  mgr_->OnSelect();
  // The user's 12-key pad is left for the full keyboard in its language at once.
  EXPECT_EQ(Current(), u"0D09");
  EXPECT_EQ(g_bEnginePathOff, 1u);
  std::vector<std::u16string> visited;
  events_.clear();
  mgr_->SetIMMActiveContext(target_.get());
  PlatformAdvanceClock(200);
  PlatformPumpMessages();
  for (const KeyEvent& e : events_) {
    std::u16string id = e.key->m_pPage->m_pOwner->GetID();
    if (e.kind == KeyEvtSip && e.param == KeyLeave) visited.push_back(id);
  }
  EXPECT_EQ(Current(), u"0D09");
  EXPECT_EQ(g_bEnginePathOff, 1u);
  // 0D09 is left for 0A09, which is left again for 0D09.
  EXPECT_EQ(visited, (std::vector<std::u16string>{u"0D09", u"0A09"}));
}

TEST_F(LayoutSelectTest, ATimestampChangeReReadsTheInputSettings) {
  MakeIndex(true);
  mgr_->OnSelect();
  ASSERT_EQ(Current(), u"0D09");
  SetDword(kTyphraKey, u"FeedbackEnabled", 1);
  SetDword(kTyphraKey, u"SymbolLockEnabled", 1);
  SetDword(kQorKey, u"PredictionMode", 0);
  RegistrySetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", u"7 9");
  PlatformPumpMessages();
  // The settings program writes its values first: nothing is read until the time stamp.
  EXPECT_EQ(g_bFeedbackEnabled, 0u);
  EXPECT_TRUE(g_vSelectedLanguages.empty());
  SetDword(kTyphraKey, u"Timestamp", 12345);
  PlatformPumpMessages();
  EXPECT_EQ(g_bFeedbackEnabled, 1u);
  EXPECT_EQ(g_bSymbolLock, 1u);
  EXPECT_EQ(g_bPredictFullPortrait, 0u);
  EXPECT_EQ(g_vSelectedLanguages, (std::vector<DWORD>{7, 9}));
  // English is selected, so the layout stays English.
  EXPECT_EQ(Current(), u"0D09");
  RegistrySetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", u"7");
  SetDword(kTyphraKey, u"Timestamp", 12346);
  PlatformPumpMessages();
  EXPECT_EQ(Current(), u"0D07");
  EXPECT_EQ(GetDword(kQorKey, u"DefaultLanguage"), 0x107u);
}

}  // namespace
