// The input method with the prediction engine bound, as its host drives it on the sample
// device: the input modules and Kbdsentry loaded by name, characters reaching the
// application through the host or taps reaching the tap module, the commands the focused
// window receives, the published keyboard window and the word symbol buffer seen by a
// second process, a module for each layout type, and what is left after deselection and
// after the keyboard manager is gone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "FloatingOSD.h"
#include "LayoutSelect.h"
#include "binding_fixture.h"
#include "kbdsentry/exports.h"
#include "platform/kernel.h"

using binding_test::CharEvent;
using binding_test::CharPair;

namespace {

// The file of the shared library that holds the object's code (its virtual table).
std::string LibraryOf(const void* object) {
  Dl_info info{};
  if (object == nullptr || dladdr(*static_cast<void* const*>(object), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  return info.dli_fname;
}

bool StillMapped(const std::string& file) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

bool Contains(const std::vector<DWORD>& list, DWORD value) {
  for (DWORD v : list) {
    if (v == value) return true;
  }
  return false;
}

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : device_(true) {
    binding_test::CopySampleRegistry(device_);
    typhra_test::ResetPenWorld(100000);
    ResetImeState();
    ResetImeCommandState();
    DWORD portrait = 0x0D00;
    RememberLayoutType(TRUE, &portrait);
    im_ = new CInputMethod;
    im_->AddRef();
  }
  ~PanelTest() override {
    DestroySipMgr();
    im_->Release();
    ResetImeState();
    ResetImeCommandState();
    PlatformClockReal();
  }

  // What a host does to bring the panel up.
  void Select() {
    ASSERT_EQ(im_->Select(host_.get()), S_OK);
    im_->RegisterCallback2(&recorder_);
    im_->ReceiveSipInfo(nullptr);
    im_->Showing();
    PlatformPumpMessages();
    // The layout-refresh timer the selection started.
    PlatformAdvanceClock(1200);
  }
  SipMgr* Mgr() const { return GetSipMgr(); }
  std::vector<DWORD> Commands() { return app_.Commands(); }
  void Activate() { app_.Activate(); }
  void Tap(const std::u16string& id) {
    Layout* layout = Mgr()->GetCurrentLayout();
    ASSERT_NE(layout, nullptr);
    for (const auto& key : layout->GetCurrentPage()->m_vKeys) {
      if (key->m_wsID != id) continue;
      POINT p{(key->m_rcHA.left + key->m_rcHA.right) / 2, 220 + (key->m_rcHA.top + key->m_rcHA.bottom) / 2};
      PlatformPenInput(WM_LBUTTONDOWN, p.x, p.y);
      PlatformPumpMessages();
      PlatformPenInput(WM_LBUTTONUP, p.x, p.y);
      PlatformPumpMessages();
      // Past the quick-tap window, so every tap is a plain one.
      PlatformAdvanceClock(700);
      return;
    }
    ADD_FAILURE() << "no key " << typhra_test::Narrow(id);
  }
  void TapHello() {
    for (const char16_t* id : {u"h", u"e", u"l", u"l", u"o"}) Tap(id);
  }
  std::u16string Current() const {
    Layout* layout = Mgr() != nullptr ? Mgr()->GetCurrentLayout() : nullptr;
    return layout != nullptr ? layout->GetID() : u"";
  }

  typhra_test::LogStarter logStarter_;
  typhra_test::Device device_;
  typhra_test::HostWindow host_;
  binding_test::App app_;
  CInputMethod* im_ = nullptr;
  binding_test::HostRecorder recorder_;
};

TEST_F(PanelTest, SelectingBindsTheEngineAndTellsTheApplication) {
  Select();
  EXPECT_NE(g_hPredimod, nullptr);
  EXPECT_NE(g_hStrokemod, nullptr);
  EXPECT_NE(g_hKbdsentry, nullptr);
  EXPECT_NE(g_pfnGetKeyboardTargetImeStatus, nullptr);
  EXPECT_EQ(Current(), u"0D09");
  ASSERT_NE(g_pIInputKeyboard, nullptr);
  EXPECT_NE(LibraryOf(g_pIInputKeyboard).find("libStrokemod"), std::string::npos);
  // The module was set up for the layout: it read the layout's keyboard database.
  EXPECT_EQ(g_pIInputKeyboard->GetKeyboardId(), 0x0D09);
  // The user's languages were applied when the manager was made, so a module was ready
  // before the selection; the selection makes a new one.
  std::vector<DWORD> commands = Commands();
  auto select = std::find(commands.begin(), commands.end(), static_cast<DWORD>(ImeCmdSelect));
  ASSERT_NE(select, commands.end());
  EXPECT_NE(std::find(select, commands.end(), static_cast<DWORD>(ImeCmdModuleReady)), commands.end());
}

TEST_F(PanelTest, ATargetOutsideTheActivatedListGetsCharactersThroughTheHost) {
  Select();
  ASSERT_EQ(g_uImeQwipState, 1u) << "prediction is on by default";
  Commands();
  testing_support::StderrCapture capture;
  TapHello();
  std::vector<CharEvent> expected;
  for (auto [vk, c] : {std::pair{0x48u, u'h'}, {0x45u, u'e'}, {0x4Cu, u'l'}, {0x4Cu, u'l'}, {0x4Fu, u'o'}}) {
    for (const CharEvent& e : CharPair(vk, c)) expected.push_back(e);
  }
  EXPECT_EQ(recorder_.events, expected);
  EXPECT_EQ(recorder_.Text(), u"hello");
  EXPECT_FALSE(Contains(Commands(), ImeCmdInput));
  const std::string log = capture.Stop();
  size_t warnings = 0;
  for (size_t at = log.find("[SendRegCharProc] bImeStatus=0"); at != std::string::npos;
       at = log.find("[SendRegCharProc] bImeStatus=0", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 5u);
}

TEST_F(PanelTest, AnActivatedTargetGetsTapsInTheWordSymbolBufferAndOneCommandEach) {
  Activate();
  Select();
  Commands();
  TapHello();
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_EQ(Commands(), (std::vector<DWORD>(5, ImeCmdInput)));

  // The application side reads the taps from the shared block in its own process.
  EXPECT_EQ(testing_support::RunInChild([] {
              SharedMemBlock block;
              if (block.Open(sizeof(rt::WordSymbInfo), kWordSymbInfoName) != SharedMemBlock::StateExisting) return 1;
              const auto* symbols = reinterpret_cast<const rt::WordSymbInfo*>(block.Data());
              if (symbols->symbolCount != 5) return 10 + symbols->symbolCount;
              const char16_t word[] = u"hello";
              for (int i = 0; i < 5; ++i) {
                // A tap symbol: the key under the pen leads its alternatives.
                const rt::SymbolEntry& e = symbols->symbols[i];
                if (e.kind != 1 || e.groupCount < 1 || e.groups[0].lower[0] != word[i]) return 20 + i;
              }
              return 0;
            }),
            0);
}

TEST_F(PanelTest, DeselectReleasesTheModulePostsItsCommandAndWithdrawsTheWindow) {
  Select();
  const DWORD published = HandleToUlong(Mgr()->m_hLayout);
  auto readPublished = [] {
    return testing_support::RunInChild([] {
      SharedMemBlock block;
      if (block.Open(sizeof(ImeSipData), kImeSipDataName) != SharedMemBlock::StateExisting) return 255;
      const auto* record = reinterpret_cast<const ImeSipData*>(block.Data());
      if (record->size != sizeof(ImeSipData)) return 254;
      return record->window == 0 ? 0 : 1;
    });
  };
  ASSERT_NE(published, 0u);
  // The record lives in this process while the panel is selected.
  ASSERT_NE(g_pImeSipDataHolder, nullptr);
  EXPECT_EQ(g_pImeSipDataHolder->Record()->window, published);
  EXPECT_EQ(readPublished(), 1);
  Commands();

  // Another process keeps the block open across the deselection, so the cleared window is
  // seen there.
  testing_support::Pipe toChild, fromChild;
  testing_support::Child reader([&] {
    SharedMemBlock block;
    if (block.Open(sizeof(ImeSipData), kImeSipDataName) != SharedMemBlock::StateExisting) return 255;
    const auto* record = reinterpret_cast<const ImeSipData*>(block.Data());
    const DWORD before = record->window;
    fromChild.Send('r');
    if (toChild.Receive() != 'd') return 253;
    return before != 0 && record->window == 0 ? 0 : 1;
  });
  ASSERT_EQ(fromChild.Receive(), 'r');
  ASSERT_EQ(im_->Deselect(), S_OK);
  toChild.Send('d');
  EXPECT_EQ(reader.Join(), 0);

  EXPECT_EQ(Commands(), std::vector<DWORD>{ImeCmdDeselect});
  EXPECT_EQ(g_pIInputKeyboard, nullptr);
  EXPECT_EQ(g_pImeSipDataHolder, nullptr);
  // The libraries stay bound for the next selection.
  EXPECT_NE(g_hStrokemod, nullptr);

  Select();
  EXPECT_NE(g_pIInputKeyboard, nullptr);
  EXPECT_TRUE(Contains(Commands(), ImeCmdSelect));
  EXPECT_EQ(readPublished(), 1);
}

TEST_F(PanelTest, EveryLayoutChangeMakesTheModuleOfItsLayoutType) {
  Select();
  struct Case {
    const char16_t* id;
    const char* library;
    WORD keyboard;  // what the module's database gives; 0 where the device has none
  } cases[] = {
      {u"0A09", "libPredimod", 0x0A09},
      {u"0D09", "libStrokemod", 0x0D09},
      {u"0A07", "libPredimod", 0x0A07},
      {u"4100", "libStrokemod", 0},
      {u"1D00", "libStrokemod", 0},
      {u"0D07", "libStrokemod", 0x0D07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(typhra_test::Narrow(c.id));
    Commands();
    ASSERT_EQ(Mgr()->GotoLayout(c.id), 1);
    ASSERT_EQ(Current(), c.id);
    ASSERT_NE(g_pIInputKeyboard, nullptr);
    EXPECT_NE(LibraryOf(g_pIInputKeyboard).find(c.library), std::string::npos) << LibraryOf(g_pIInputKeyboard);
    EXPECT_EQ(g_pIInputKeyboard->GetKeyboardId(), c.keyboard);
    EXPECT_TRUE(Contains(Commands(), ImeCmdModuleReady));
  }
}

TEST_F(PanelTest, ASymbolLayoutStartsAgainOnItsFirstPage) {
  Select();
  ASSERT_EQ(Mgr()->GotoLayout(u"1D00"), 1);
  Layout* symbols = Mgr()->GetCurrentLayout();
  symbols->GotoPage(u"1");
  ASSERT_EQ(symbols->GetCurrentPage()->GetID(), u"1");
  ASSERT_EQ(Mgr()->GotoLayout(u"0D09"), 1);
  ASSERT_EQ(Mgr()->GotoLayout(u"1D00"), 1);
  EXPECT_EQ(Mgr()->GetCurrentLayout()->GetCurrentPage()->GetID(), u"0");
}

TEST_F(PanelTest, TheManagersEndReleasesTheModuleBeforeItsLibrary) {
  Select();
  ASSERT_NE(g_pIInputKeyboard, nullptr);
  const std::string strokemod = LibraryOf(g_pIInputKeyboard);
  ASSERT_TRUE(StillMapped(strokemod));
  DestroySipMgr();
  EXPECT_EQ(g_pIInputKeyboard, nullptr);
  EXPECT_EQ(g_hStrokemod, nullptr);
  EXPECT_EQ(g_hPredimod, nullptr);
  EXPECT_EQ(g_hKbdsentry, nullptr);
  EXPECT_EQ(g_pfnGetKeyboardTargetImeStatus, nullptr);
  EXPECT_EQ(g_pWordInfoBlocks, nullptr);
  EXPECT_FALSE(StillMapped(strokemod));
}

TEST_F(PanelTest, AWordSymbolBlockTooSmallLeavesAModuleThatTakesNoTaps) {
  // Another party holds a block of the name that is too small for the buffer.
  SharedMemBlock peer;
  ASSERT_EQ(peer.Open(100, kWordSymbInfoName), SharedMemBlock::StateNew);
  Activate();
  Select();
  // The module is made without a buffer; its set-up fails and it stays current.
  ASSERT_NE(g_pIInputKeyboard, nullptr);
  EXPECT_EQ(g_pIInputKeyboard->GetKeyboardId(), 0);
  EXPECT_TRUE(Contains(Commands(), ImeCmdModuleReady));
  // Taps still go to it and nowhere else, and the application still hears of them.
  Tap(u"h");
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_EQ(Commands(), std::vector<DWORD>{ImeCmdInput});
}

}  // namespace

namespace {

// A keyboard manager over an index of the test's own.
class BindingSetupTest : public ::testing::Test {
 protected:
  BindingSetupTest() {
    typhra_test::ResetPenWorld(100000);
    ResetImeState();
    device_.File("Full.xml",
                 "<Layout id=\"0D09\" w=\"240\" h=\"100\"><Page id=\"0\">"
                 "<CharKey id=\"a\"><PA x=\"0\" y=\"0\" w=\"40\" h=\"20\"/></CharKey></Page></Layout>");
  }
  ~BindingSetupTest() override {
    mgr_.reset();
    ResetImeState();
    PlatformClockReal();
  }
  // An index with these parameters and a root layout of keys that bind the engine.
  void Make(const std::string& params, int bindingKeys = 1) {
    std::string keys;
    for (int i = 0; i < bindingKeys; ++i) {
      keys += "<FuncKey id=\"s" + std::to_string(i) + "\" sync=\"SyncSipStateProc\"/>";
    }
    device_.File("index.xml", "<SipMgr>" + params + "<Layout type=\"Root\" w=\"10\" h=\"10\"><Page>" + keys +
                                  "</Page></Layout><LayoutMap id=\"0D09\" file=\"Full.xml\"/></SipMgr>");
    mgr_ = std::make_unique<SipMgr>(host_.get());
  }
  std::vector<DWORD> Commands() { return app_.Commands(); }

  typhra_test::LogStarter logStarter_;
  typhra_test::Device device_;
  typhra_test::HostWindow host_;
  binding_test::App app_;
  std::unique_ptr<SipMgr> mgr_;
};

TEST_F(BindingSetupTest, IndexParametersCountOnlyInCompletePairs) {
  device_.FloatingImages();
  Make("<Param key=\"CharAreaPctg\" val=\"55\"/>"
       "<Param key=\"FloatingFontHt\" val=\"-20\"/>"
       "<Param key=\"FloatingFontHt2\" val=\"  12px\"/><Param key=\"FloatingFontWt2\" val=\"heavy\"/>"
       "<Param key=\"FloatingFontHtAlt3\" val=\"-9\"/><Param key=\"FloatingFontWtAlt3\" val=\"300\"/>");
  EXPECT_EQ(g_uCharAreaPctg, 70u);
  EXPECT_EQ(g_uLongPressCharAreaPctg, 40u);
  EXPECT_EQ(g_uFloatingFontValues[FloatingFontHt], 0u);
  EXPECT_EQ(g_uFloatingFontValues[FloatingFontWt], 0u);
  // A text is read up to what cannot belong to the number; one without a number changes
  // nothing.
  EXPECT_EQ(g_uFloatingFontValues[FloatingFontHt2], 12u);
  EXPECT_EQ(g_uFloatingFontValues[FloatingFontWt2], 0u);
  EXPECT_EQ(static_cast<int>(g_uFloatingFontValues[FloatingFontHtAlt3]), -9);
  EXPECT_EQ(g_uFloatingFontValues[FloatingFontWtAlt3], 300u);

  mgr_.reset();
  ResetImeState();
  Make("<Param key=\"CharAreaPctg\" val=\"55\"/><Param key=\"LongPressCharAreaPctg\" val=\"35\"/>");
  EXPECT_EQ(g_uCharAreaPctg, 55u);
  EXPECT_EQ(g_uLongPressCharAreaPctg, 35u);

  // Percentages outside 0-100 would overflow the key-text scaling: they are not taken.
  mgr_.reset();
  ResetImeState();
  Make("<Param key=\"CharAreaPctg\" val=\"2000000000\"/><Param key=\"LongPressCharAreaPctg\" val=\"-5\"/>");
  EXPECT_EQ(g_uCharAreaPctg, 70u);
  EXPECT_EQ(g_uLongPressCharAreaPctg, 40u);
}

TEST_F(BindingSetupTest, TheParametersAreReadOnlyWithAFloatingDisplay) {
  const std::string params =
      "<Param key=\"CharAreaPctg\" val=\"55\"/><Param key=\"LongPressCharAreaPctg\" val=\"35\"/>"
      "<Param key=\"FloatingFontHt\" val=\"-20\"/><Param key=\"FloatingFontWt\" val=\"700\"/>";
  device_.FloatingImages();
  Make(params);
  ASSERT_NE(g_pFloatingOSD, nullptr);
  EXPECT_EQ(g_pFloatingOSD->Mode(), 0);  // no overlay library on this machine: a window
  EXPECT_EQ(g_uCharAreaPctg, 55u);
  EXPECT_EQ(static_cast<int>(g_uFloatingFontValues[FloatingFontHt]), -20);
  // Hiding the panel keeps the display.
  mgr_->Notify(KeyEvtSip, SipHiding);
  EXPECT_NE(g_pFloatingOSD, nullptr);

  // A display that cannot be built (an image missing) is not kept, and nothing is read.
  mgr_.reset();
  ResetImeState();
  device_.FloatingImages(false);
  device_.File("VF_Hint_1.png", "not a picture");
  Make(params);
  EXPECT_EQ(g_pFloatingOSD, nullptr);
  EXPECT_EQ(g_uCharAreaPctg, 70u);
  EXPECT_EQ(g_uLongPressCharAreaPctg, 40u);
  EXPECT_EQ(g_uFloatingFontValues[FloatingFontHt], 0u);
  mgr_->Notify(KeyEvtSip, SipHiding);  // nothing to suspend
}

TEST_F(BindingSetupTest, AHardwareKeyboardTurnsLandscapePredictionOff) {
  struct Case {
    int hasKeyboard;   // -1: missing
    int contextAware;  // -1: missing
    DWORD keypad, landscape, hardware;
  } cases[] = {
      {-1, -1, 1, 1, 0}, {1, 1, 1, 0, 1}, {0, 0, 0, 0, 0}, {2, 5, 1, 1, 0}, {1, 0, 0, 0, 1},
  };
  device_.File("index.xml",
               "<SipMgr><Layout type=\"Root\" w=\"10\" h=\"10\"><Page><FuncKey id=\"s\" sync=\"SyncSipStateProc\"/>"
               "</Page></Layout></SipMgr>");
  auto set = [](HKEY root, LPCWSTR key, LPCWSTR name, int value) {
    if (value >= 0) {
      RegistrySetDWORD(root, key, name, static_cast<DWORD>(value));
      return;
    }
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueW(opened, name);
    RegCloseKey(opened);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hasKeyboard << " " << c.contextAware);
    set(HKEY_CURRENT_USER, u"Software\\Microsoft\\Shell", u"HasKeyboard", c.hasKeyboard);
    set(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"ContextAwareGlobal", c.contextAware);
    {
      SipMgr mgr(host_.get());
      EXPECT_EQ(g_bHasKeyboard, c.hardware);
      EXPECT_EQ(g_bPredictKeypad, c.keypad);
      EXPECT_EQ(g_bPredictLandscape, c.landscape);
    }
    ResetImeState();
  }
}

TEST_F(BindingSetupTest, TwoBindingKeysLeaveOneModuleAndOneHoldOnEachLibrary) {
  Make("", 2);
  ASSERT_NE(g_hStrokemod, nullptr);
  Commands();
  ASSERT_EQ(mgr_->GotoLayout(u"0D09"), 1);
  ASSERT_NE(g_pIInputKeyboard, nullptr);
  // Each run makes a module; the second run releases the first one's.
  std::vector<DWORD> commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), static_cast<DWORD>(ImeCmdModuleReady)), 2);
  const std::string strokemod = LibraryOf(g_pIInputKeyboard);
  mgr_.reset();
  EXPECT_EQ(g_pIInputKeyboard, nullptr);
  EXPECT_FALSE(StillMapped(strokemod));
}

}  // namespace

namespace {

TEST_F(BindingSetupTest, AChangedTextInputStyleReachesTheKeyboardWindow) {
  Make("");
  ASSERT_NE(g_hStyleNotify, nullptr);
  PlatformPumpMessages();
  KillTimer(mgr_->m_hLayout, kStyleTimer);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"CurrentQORStyle", 3);
  PlatformPumpMessages();
  // The keyboard window answers the change with its style timer.
  EXPECT_TRUE(KillTimer(mgr_->m_hLayout, kStyleTimer));
  mgr_.reset();
  EXPECT_EQ(g_hStyleNotify, nullptr);
}

}  // namespace
