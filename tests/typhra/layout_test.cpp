// Layouts, pages and keys read from the keyboard description files: inheritance of the key
// defaults, files that elements point to, key groups, states, areas, page switching, and
// what bad files leave behind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "Layout.h"
#include "SipMgr.h"
#include "typhra_support.h"

using typhra_test::Device;
using typhra_test::HostWindow;
using typhra_test::LogStarter;
using typhra_test::KeyEvent;
using typhra_test::RecordingSync;

namespace {

class LayoutTest : public ::testing::Test {
 protected:
  // A keyboard manager over an index that maps id AAAA to the file and has no layouts of
  // its own; the test reads the layout through GotoLayout.
  Layout* LoadMapped(const std::string& layoutFile) {
    device_.File("index.xml", "<SipMgr><LayoutMap id=\"AAAA\" file=\"" + layoutFile + "\"/></SipMgr>");
    mgr_.reset();  // one manager at a time: it registers the keyboard window classes
    mgr_ = std::make_unique<SipMgr>(host_.get());
    mgr_->GotoLayout(u"AAAA");
    return mgr_->m_vLayouts.empty() ? nullptr : mgr_->m_vLayouts.back().get();
  }
  // A keyboard manager whose index holds the text.
  SipMgr* LoadIndex(const std::string& index) {
    device_.File("index.xml", index);
    mgr_.reset();
    mgr_ = std::make_unique<SipMgr>(host_.get());
    return mgr_.get();
  }

  LogStarter log_;
  Device device_;
  HostWindow host_;
  std::unique_ptr<SipMgr> mgr_;
};

void DummyPaint(AbstractKey*, HDC, const RECT*, HBITMAP, int) {}
void DummyAction(AbstractKey*) {}
void DummyFeedback(AbstractKey*, DWORD) {}
void OtherSync(AbstractKey*, DWORD, DWORD) {}

template <typename Entry, typename Proc>
using Scoped = typhra_test::ScopedProc<Entry, Proc>;

TEST_F(LayoutTest, KeyDefaultsGoFromLayoutToPageToKey) {
  // Procedures bound to names for the test, so that keys can be told apart by them.
  Scoped<PaintProcEntry, PaintProc> paint(FindPaintProc(u"PaintCharProc"), DummyPaint);
  Scoped<ActionProcEntry, ActionProc> action(FindActionProc(u"SendCharProc"), DummyAction);
  Scoped<FeedbackProcEntry, FeedbackProc> feedback(FindFeedbackProc(u"FloatingCharProc"), DummyFeedback);
  auto sync = RecordingSync(u"SyncCharProc");
  Scoped<SyncProcEntry, SyncProc> shiftSync(FindSyncProc(u"SyncShiftProc"), OtherSync);

  Layout* layout = LoadMapped("L.xml");
  ASSERT_EQ(layout, nullptr);  // not written yet: a mapped file that is missing gives nothing
  device_.File("L.xml",
               "<Layout w=\"240\" h=\"80\" ha_adj_x=\"1\" ha_adj_y=\"2\" ha_adj_w=\"3\" ha_adj_h=\"4\" tap_mode=\"MT\""
               " lp_mode=\"Repeat\" paint=\"PaintCharProc\" action=\"SendCharProc\" feedback=\"FloatingCharProc\""
               " sync=\"SyncCharProc\">"
               "<Page id=\"plain\">"
               "  <CharKey><PA x=\"10\" y=\"10\" w=\"20\" h=\"20\"/></CharKey>"
               "  <FuncKey tap_mode=\"ST\" lp_mode=\"Bogus\" paint=\"paintcharproc\" action=\"\" sync=\"NULL\">"
               "    <PA x=\"0\" y=\"0\" w=\"10\" h=\"10\"/><HA x=\"1\" y=\"1\" w=\"2\" h=\"2\"/></FuncKey>"
               "</Page>"
               "<Page id=\"own\" ha_adj_w=\"-2\" ha_adj_h=\"\" tap_mode=\"st\" lp_mode=\"Lock\" action=\"NULL\""
               " sync=\"SyncShiftProc\">"
               "  <CharKey ha_adj_x=\"0\"><PA x=\"10\" y=\"10\" w=\"20\" h=\"20\"/></CharKey>"
               "</Page></Layout>");
  layout = LoadMapped("L.xml");
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->m_vPages.size(), 2u);
  EXPECT_EQ(layout->GetID(), u"AAAA");

  Page& plain = *layout->m_vPages[0];
  EXPECT_EQ(plain.m_nHaAdjX, 1);
  EXPECT_EQ(plain.m_nHaAdjH, 4);
  EXPECT_EQ(plain.m_uTapMode, TapMulti);
  EXPECT_EQ(plain.m_uLpMode, LpRepeat);
  EXPECT_EQ(plain.m_pPaint, FindPaintProc(u"PaintCharProc"));
  EXPECT_EQ(plain.m_pSync, FindSyncProc(u"SyncCharProc"));
  ASSERT_EQ(plain.m_vKeys.size(), 2u);
  const AbstractKey& inherits = *plain.m_vKeys[0];
  EXPECT_EQ(inherits.m_uTapMode, TapMulti);
  EXPECT_EQ(inherits.m_uLpMode, LpRepeat);
  EXPECT_EQ(inherits.m_pfnPaint, &DummyPaint);
  EXPECT_EQ(inherits.m_pfnAction, &DummyAction);
  EXPECT_EQ(inherits.m_pfnFeedback, &DummyFeedback);
  EXPECT_EQ(inherits.m_pfnSync, &typhra_test::RecordKeyEvent);
  // The paint area moved by (1, 2) and grown by 3 at the sides and 4 at top and bottom.
  EXPECT_EQ(inherits.m_rcHA.left, 8);
  EXPECT_EQ(inherits.m_rcHA.top, 8);
  EXPECT_EQ(inherits.m_rcHA.right, 34);
  EXPECT_EQ(inherits.m_rcHA.bottom, 36);
  const AbstractKey& own = *plain.m_vKeys[1];
  EXPECT_EQ(own.m_uTapMode, TapSingle);
  EXPECT_EQ(own.m_uLpMode, LpNull);        // an unknown mode is 0, not the page's
  EXPECT_EQ(own.m_pfnPaint, nullptr);      // names match case included
  EXPECT_EQ(own.m_pfnAction, &DummyAction);  // empty takes the page's
  EXPECT_EQ(own.m_pfnSync, nullptr);       // "NULL" is no procedure
  EXPECT_EQ(own.m_rcHA.left, 1);           // a hit area of its own ignores the adjustments
  EXPECT_EQ(own.m_rcHA.right, 3);

  Page& ownPage = *layout->m_vPages[1];
  EXPECT_EQ(ownPage.m_nHaAdjW, -2);
  EXPECT_EQ(ownPage.m_nHaAdjH, 4);      // empty: the layout's
  EXPECT_EQ(ownPage.m_uTapMode, TapNull);  // values are compared exactly: "st" is no mode
  EXPECT_EQ(ownPage.m_uLpMode, LpLock);
  EXPECT_EQ(ownPage.m_pAction, FindActionProc(u"NULL"));
  const AbstractKey& narrow = *ownPage.m_vKeys[0];
  EXPECT_EQ(narrow.m_pfnAction, nullptr);
  EXPECT_EQ(narrow.m_pfnSync, &OtherSync);
  EXPECT_EQ(narrow.m_pfnPaint, &DummyPaint);
  EXPECT_EQ(narrow.m_rcHA.left, 12);  // x adjustment 0, 2 narrower on each side
  EXPECT_EQ(narrow.m_rcHA.right, 28);
  EXPECT_EQ(narrow.m_rcHA.top, 8);
}

TEST_F(LayoutTest, AnElementThatPointsToAFileKeepsNothingOfItsOwn) {
  device_.File("Root.xml", "<Layout id=\"FILE\" type=\"Root\" w=\"10\" h=\"5\"><Page id=\"f\"/></Layout>");
  device_.File("Other.xml", "<Layout id=\"OTHR\" w=\"7\"><Page id=\"o\"/></Layout>");
  SipMgr* mgr = LoadIndex(
      "<SipMgr>"
      "<Layout file=\"Root.xml\" id=\"MINE\" type=\"Ext\" w=\"99\" img=\"x.png\" tap_mode=\"MT\"><Page id=\"p\"/></Layout>"
      "<Layout file=\"Chain.xml\"/>"
      "<LayoutMap id=\"BBBB\" file=\"Other.xml\"/>"
      "</SipMgr>");
  device_.File("Chain.xml", "<Layout file=\"Other.xml\" w=\"1\"/>");
  ASSERT_EQ(mgr->m_vLayouts.size(), 2u);
  const Layout& root = *mgr->m_vLayouts[0];
  EXPECT_EQ(root.GetID(), u"FILE");  // an inline layout takes the file's id
  EXPECT_TRUE(root.m_bRoot);
  EXPECT_FALSE(root.m_bExt);
  EXPECT_EQ(root.m_nWidth, 10);
  EXPECT_EQ(root.m_nImgKey, 0u);
  EXPECT_EQ(root.m_uTapMode, TapNull);
  ASSERT_EQ(root.m_vPages.size(), 1u);
  EXPECT_EQ(root.m_vPages[0]->GetID(), u"f");
  // Chain.xml was written after the index was read: the layout stays, empty.
  EXPECT_TRUE(mgr->m_vLayouts[1]->GetID().empty());
  EXPECT_TRUE(mgr->m_vLayouts[1]->m_vPages.empty());

  // A layout made for an id keeps that id whatever the file says.
  ASSERT_EQ(mgr->GotoLayout(u"BBBB"), 1);
  EXPECT_EQ(mgr->GetCurrentLayout()->GetID(), u"BBBB");
  EXPECT_EQ(mgr->GetCurrentLayout()->m_nWidth, 7);
}

TEST_F(LayoutTest, ImagesAndFontsBelongToTheLayout) {
  Layout* layout = LoadMapped("L.xml");
  ASSERT_EQ(layout, nullptr);
  device_.File("L.xml",
               "<Layout icon=\"i.png\" img=\"bg.png\" inv_img=\"bgInv.png\" font_ht=\"-12\" font_wt=\"400\""
               " font_face=\"Tahoma\" font_face3=\"Tahoma\" font_ht_alt2=\"-9\" font_face_alt2=\"Serif\">"
               "<Page img=\"page.png\" font_face=\"Page\"><CharKey img=\"key.png\"/></Page></Layout>");
  layout = LoadMapped("L.xml");
  ASSERT_NE(layout, nullptr);
  ResMgr& res = mgr_->m_ResMgr;
  EXPECT_EQ(res.BmpName(layout->m_nIconKey), u"i.png");
  EXPECT_EQ(res.VMBmpName(layout->m_nImgKey), u"bg.png");
  EXPECT_EQ(res.VMBmpName(layout->m_nInvImgKey), u"bgInv.png");
  EXPECT_EQ(res.FontText(layout->m_nFontKeys[FontMain]), u"-12+400+Tahoma");
  EXPECT_EQ(res.FontText(layout->m_nFontKeys[Font3]), u"0+0+Tahoma");  // missing numbers count as 0
  EXPECT_EQ(res.FontText(layout->m_nFontKeys[FontAlt2]), u"-9+0+Serif");
  EXPECT_EQ(layout->m_nFontKeys[Font2], 0u);  // no face, no font
  // Nothing of the page or key was registered: six keys in all.
  EXPECT_EQ(res.m_nNextKey, 7u);
}

TEST_F(LayoutTest, ExtensionLayoutsRegisterTheirImagesAsPlainBitmaps) {
  device_.File("E.xml", "<Layout type=\"Ext\" img=\"e.png\" inv_img=\"\"/>");
  Layout* layout = LoadMapped("E.xml");
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->m_bExt);
  EXPECT_EQ(mgr_->m_ResMgr.BmpName(layout->m_nImgKey), u"e.png");
  EXPECT_EQ(layout->m_nInvImgKey, 0u);
}

TEST_F(LayoutTest, KeyGroupsFollowTheKeysOfThePageAndNest) {
  device_.File("G1.xml",
               "<KeyGroup><FuncKey id=\"g1\"/><KeyGroup file=\"G2.xml\"/><FuncKey id=\"g1b\"/></KeyGroup>");
  device_.File("G2.xml", "<KeyGroup tap_mode=\"MT\"><CharKey id=\"g2\"/></KeyGroup>");
  device_.File("Lower.xml", "<keygroup><FuncKey id=\"lower\"/></keygroup>");
  Layout* layout = LoadMapped("L.xml");
  ASSERT_EQ(layout, nullptr);
  device_.File("L.xml",
               "<Layout><Page id=\"0\" tap_mode=\"ST\">"
               "<keygroup file=\"G1.xml\"/><CharKey id=\"a\"/><charkey id=\"not a key\"/>"
               "<KeyGroup file=\"Lower.xml\"/><KeyGroup/><InfoKey id=\"info\"/><CyclicKey id=\"c\"/>"
               "</Page></Layout>");
  testing_support::StderrCapture capture;
  layout = LoadMapped("L.xml");
  std::string log = capture.Stop();
  EXPECT_NE(log.find("[Page::Load] wsFile=\\windows\\Lower.xml, wsRoot=keygroup"), std::string::npos) << log;
  ASSERT_NE(layout, nullptr);
  const Page& page = *layout->m_vPages[0];
  std::vector<std::u16string> ids;
  for (const auto& key : page.m_vKeys) ids.push_back(key->m_wsID);
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"a", u"info", u"c", u"g1", u"g1b", u"g2"}));
  // A group's own attributes are not page defaults: its key keeps the page's tap mode.
  EXPECT_EQ(page.m_vKeys[5]->m_uTapMode, TapSingle);
  EXPECT_EQ(page.GetID(), u"0");
  EXPECT_FALSE(page.m_vKeys[1]->m_bEnabled);  // InfoKeys can never be hit
  EXPECT_NE(dynamic_cast<CyclicKey*>(page.m_vKeys[2].get()), nullptr);
}

TEST_F(LayoutTest, FilesThatPointOnWithoutEndStopAndSayWhere) {
  // Layout files pointing in a circle, a key group that includes itself.
  device_.File("A.xml", "<Layout file=\"B.xml\"/>");
  device_.File("B.xml", "<Layout file=\"A.xml\"/>");
  device_.File("Self.xml", "<KeyGroup><FuncKey id=\"k\"/><KeyGroup file=\"Self.xml\"/></KeyGroup>");
  device_.File("C.xml", "<Layout w=\"3\"><Page><KeyGroup file=\"Self.xml\"/></Page></Layout>");
  testing_support::StderrCapture capture;
  SipMgr* mgr = LoadIndex(
      "<SipMgr><Layout file=\"A.xml\"/><LayoutMap id=\"CCCC\" file=\"C.xml\"/></SipMgr>");
  ASSERT_EQ(mgr->m_vLayouts.size(), 1u);
  EXPECT_TRUE(mgr->m_vLayouts[0]->m_vPages.empty());
  ASSERT_EQ(mgr->GotoLayout(u"CCCC"), 1);
  const Layout& c = *mgr->GetCurrentLayout();
  EXPECT_EQ(c.m_nWidth, 3);
  // The page itself, then eight levels of the group: one key from each level.
  EXPECT_EQ(c.m_vPages[0]->m_vKeys.size(), 8u);
  std::string log = capture.Stop();
  EXPECT_NE(log.find("[Layout::Load] nDepth=8, wsFile=A.xml"), std::string::npos) << log;
  EXPECT_NE(log.find("[Page::Load] nDepth=8, wsFile=Self.xml"), std::string::npos) << log;
}

TEST_F(LayoutTest, StatesLinkAfterAllAreReadAndBadStatesArePassedOver) {
  device_.File("L.xml",
               "<Layout><Page>"
               "<CharKey id=\"k\">"
               "  <State seq=\"4\" link=\"3\"/>"
               "  <State seq=\"1\" link=\"0\"/>"
               "  <State seq=\"0\"><Char>61 41 zz 62</Char><LP_Char>E0 e1</LP_Char><char>63</char></State>"
               "  <State seq=\"3\" link=\"1\"/>"
               "  <State seq=\"99999999\"><Char>64</Char></State>"
               "  <State seq=\"-1\"><Char>64</Char></State>"
               "  <State seq=\"2\" link=\"x\"/>"
               "</CharKey>"
               "<CyclicKey><State seq=\"0\" img=\"Shift 2\" inv_img=\"ShiftInv\"/><State seq=\"1\" link=\"0\"/></CyclicKey>"
               "<FuncKey><Prop>ch:41 pg:1</Prop><PA x=\"2000000000\" y=\"1\" w=\"2000000000\" h=\"q\"/></FuncKey>"
               "</Page></Layout>");
  Layout* layout = LoadMapped("L.xml");
  ASSERT_NE(layout, nullptr);
  auto* key = dynamic_cast<CharKey*>(layout->m_vPages[0]->m_vKeys[0].get());
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->m_vChars.size(), 5u);
  ASSERT_EQ(key->m_vLpChars.size(), 5u);
  EXPECT_EQ(key->m_vChars[0], (std::vector<DWORD>{0x61, 0x41}));  // stops at the first word that is no number
  EXPECT_EQ(key->m_vLpChars[0], (std::vector<DWORD>{0xE0, 0xE1}));
  EXPECT_EQ(key->m_vChars[1], key->m_vChars[0]);  // the link was written before its state
  EXPECT_EQ(key->m_vChars[3], key->m_vChars[0]);
  EXPECT_TRUE(key->m_vChars[4].empty());           // its link came later in the document
  EXPECT_EQ(key->m_vChars[2], key->m_vChars[0]);   // an unreadable link counts as 0

  auto* cyclic = dynamic_cast<CyclicKey*>(layout->m_vPages[0]->m_vKeys[1].get());
  ASSERT_NE(cyclic, nullptr);
  ASSERT_EQ(cyclic->m_vImg.size(), 2u);
  EXPECT_EQ(cyclic->m_vImg[0].resId, ResMgr::NameToResId(u"Shift"));
  EXPECT_EQ(cyclic->m_vImg[0].cell, 2u);
  EXPECT_EQ(cyclic->m_vInvImg[0].cell, 0u);
  EXPECT_EQ(cyclic->m_vImg[1].resId, cyclic->m_vImg[0].resId);

  const AbstractKey& func = *layout->m_vPages[0]->m_vKeys[2];
  EXPECT_EQ(func.m_wsProp, u"ch:41 pg:1");
  EXPECT_EQ(func.m_rcPA.left, 2000000000);
  EXPECT_EQ(func.m_rcPA.right, 2147483647);  // no overflow: the sum stops at the largest value
  EXPECT_EQ(func.m_rcPA.bottom, 1);          // a height that is not a number is 0
}

TEST_F(LayoutTest, TruncatedAndDamagedFilesNeverCrashTheReader) {
  std::ifstream in(std::string(TYPHRA_DEVICE_DIR) + "/Windows/QorLayout0A09.xml", std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 1000u);
  device_.File("QorKeysPad.xml", "<KeyGroup><FuncKey><PA x=\"1\" y=\"2\" w=\"3\" h=\"4\"/></FuncKey></KeyGroup>");
  device_.File("QorKeysPadRow4.xml", "<KeyGroup/>");
  unsigned seed = 12345;
  for (size_t cut = 0; cut <= whole.size(); cut += 97) {
    std::string text = whole.substr(0, cut);
    // Every other round also damages a few bytes.
    if (cut % 2 == 1) {
      for (int i = 0; i < 4 && !text.empty(); ++i) {
        seed = seed * 1103515245u + 12345u;
        text[seed % text.size()] = static_cast<char>(seed >> 24);
      }
    }
    device_.File("L.xml", text);
    Layout* layout = LoadMapped("L.xml");
    if (layout == nullptr) continue;
    for (const auto& page : layout->m_vPages) {
      for (const auto& key : page->m_vKeys) {
        if (auto* c = dynamic_cast<CharKey*>(key.get())) {
          EXPECT_EQ(c->m_vChars.size(), c->m_vLpChars.size());
          EXPECT_LE(c->m_vChars.size(), static_cast<size_t>(kMaxKeyStates));
        }
      }
    }
  }
}

TEST_F(LayoutTest, GotoPageSwitchesByIdAndTellsTheRootOnlyForKeyboards) {
  auto rootSync = RecordingSync(u"SyncSipStateProc");
  auto keySync = RecordingSync(u"SyncCharProc");
  std::vector<KeyEvent> events;
  typhra_test::g_keyEvents = &events;
  device_.File("R.xml", "<Layout id=\"ROOT\" type=\"Root\"><Page><FuncKey sync=\"SyncSipStateProc\"/></Page></Layout>");
  device_.File("K.xml",
               "<Layout sync=\"SyncCharProc\"><Page id=\"0\"><CharKey/></Page><Page id=\"1\"/><Page id=\"2\"/></Layout>");
  device_.File("E.xml", "<Layout type=\"Ext\" sync=\"SyncCharProc\"><Page id=\"0\"/><Page id=\"1\"/></Layout>");
  SipMgr* mgr = LoadIndex(
      "<SipMgr><Layout file=\"R.xml\"/><LayoutMap id=\"KKKK\" file=\"K.xml\"/><LayoutMap id=\"EEEE\" file=\"E.xml\"/>"
      "</SipMgr>");
  mgr->GotoLayout(u"KKKK");
  mgr->GotoExtLayout(u"EEEE");
  Layout* keyboard = mgr->GetCurrentLayout();
  Layout* ext = mgr->GetExtLayout();
  ASSERT_EQ(keyboard->GetID(), u"KKKK");
  ASSERT_EQ(ext->GetID(), u"EEEE");
  AbstractKey* key = keyboard->m_vPages[0]->m_vKeys[0].get();

  events.clear();
  keyboard->GotoPage(u"9");  // no such page: nothing at all
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(keyboard->m_nCurPage, 0u);

  keyboard->GotoPage(u"2");
  EXPECT_EQ(keyboard->m_nCurPage, 2u);
  EXPECT_EQ(keyboard->m_nPrevPage, 0u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, key);  // the key under the pen hears that its page goes
  EXPECT_EQ(events[0].param, KeyLeave);
  EXPECT_EQ(events[1].param, static_cast<DWORD>(PageChanged));
  EXPECT_EQ(events[1].kind, static_cast<DWORD>(KeyEvtSip));

  events.clear();
  ext->GotoPage(u"1");
  EXPECT_EQ(ext->m_nCurPage, 1u);
  EXPECT_TRUE(events.empty());  // extension layouts tell nobody
  typhra_test::g_keyEvents = nullptr;
}

}  // namespace
