// The sample keyboards of the device tree: every mapped layout loads whole, carries the
// function keys the input method needs, has its images, and its key rectangles agree with
// the keyboard databases the engine reads, key for key.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "SipMgr.h"
#include "platform/files.h"
#include "typhra_support.h"

using typhra_test::Device;
using typhra_test::HostWindow;
using typhra_test::LogStarter;
using typhra_test::KeyEvent;

namespace {

// ---- the keyboard database sources -----------------------------------------------------------

struct KdbBox {
  std::string what;  // list, key, func, string
  RECT box;          // exclusive right and bottom, as key areas are
  std::string text;  // characters of list, key and string lines
  unsigned code = 0;  // func lines
  int number = -1;    // position in its key block
};

// The boxes of every page of a .kdbsrc file.
std::vector<std::vector<KdbBox>> ReadKdbSource(const std::string& name) {
  // If the file cannot be opened the result is an empty list, which the caller's check of the page
  // count catches.
  std::ifstream in(std::string(TYPHRA_SOURCE_DIR) + "/tests/data/kdb/" + name);
  std::vector<std::vector<KdbBox>> pages;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // A comment starts at a '#' outside quotes.
    bool quoted = false;
    // The quote state flips at each '"', so a key whose text is "#" keeps it, while a later '#'
    // outside the quotes still cuts the line.
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        line.resize(i);
        break;
      }
    }
    std::istringstream words(line);
    std::string what;
    words >> what;
    // Boxes go to the page opened last; a box before the first page line is dropped.
    if (what == "page") {
      pages.emplace_back();
      continue;
    }
    // Numbering starts again at 0 with each key block, not with each page.
    if (what == "keys") number = 0;
    if (what != "list" && what != "key" && what != "func" && what != "string") continue;
    KdbBox b;
    b.what = what;
    // A list line has two more words before its coordinates; they must be read off or the numbers
    // would not parse.
    if (what == "list") {
      std::string name, at;
      words >> name >> at;
    }
    LONG x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    words >> x0 >> y0 >> x1 >> y1;
    // The source names the last pixel that belongs to the box, so one is added on the right and at
    // the bottom. A box from 0 to 23 becomes left 0, right 24, which is 24 wide.
    b.box = RECT{x0, y0, x1 + 1, y1 + 1};
    // Taking the first and the last quote keeps a quote character that is itself the key's text:
    // """ gives one ".
    size_t open = line.find('"'), close = line.rfind('"');
    if (open != std::string::npos && close > open) b.text = line.substr(open + 1, close - open - 1);
    if (what == "func") {
      std::string word;
      // The stream already stands behind the coordinates. Other words are skipped until "code",
      // whose value is read as hexadecimal, so 10 means 16.
      while (words >> word) {
        if (word == "code" && words >> word) b.code = static_cast<unsigned>(std::stoul(word, nullptr, 16));
      }
    }
    // List boxes keep -1 and use up no number, so the keys after them are counted as if the list
    // were not there.
    if (what != "list") b.number = number++;
    if (!pages.empty()) pages.back().push_back(b);
  }
  return pages;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives 0 for a key that is no character key or has no characters in its first state, which no
// real character equals.
DWORD FirstChar(const AbstractKey* key) {
  auto* c = dynamic_cast<const CharKey*>(key);
  if (c == nullptr || c->m_vChars.empty() || c->m_vChars[0].empty()) return 0;
  return c->m_vChars[0][0];
}

// All four edges must match exactly; a key that is off by one pixel counts as missing.
const AbstractKey* KeyAt(const Page& page, const RECT& box) {
  for (const auto& key : page.m_vKeys) {
    if (Same(key->m_rcPA, box)) return key.get();
  }
  return nullptr;
}

// The layout key a function key of the database stands for.
std::u16string FunctionKeyId(unsigned code, bool pad) {
  // Only 0x11 depends on the kind of keyboard. A code not listed gives "?", so a new function key
  // in a database shows up as a mismatch instead of passing unnoticed.
  switch (code) {
    case 0x08:
      return u"Del";
    case 0x0D:
      return u"Enter";
    case 0x20:
      return u"space";
    case 0x10:
      return u"Shift|SHIFT|CAPS";
    case 0x11:
      return pad ? u"Page" : u"123";
    case 0x2A:
      return u"000A";
    case 0x23:
      return u"000B";
    default:
      return u"?";
  }
}

// Every box of the database page has the layout key of the same rectangle and meaning, and
// every layout key inside the database's panel has a box.
void ExpectAgreement(const Page& page, const std::vector<KdbBox>& boxes, bool pad) {
  for (const KdbBox& b : boxes) {
    SCOPED_TRACE(b.what + " " + b.text + " at " + std::to_string(b.box.left) + "," + std::to_string(b.box.top));
    const AbstractKey* key = KeyAt(page, b.box);
    // A missing key ends the comparison of this page, since the checks below use the pointer. The
    // trace above names the box that was not found.
    ASSERT_NE(key, nullptr);
    if (b.what == "func") {
      EXPECT_EQ(key->m_wsID, FunctionKeyId(b.code, pad));
    } else {
      std::u16string text = Utf8ToUtf16(b.text);
      // Only the first character counts, since a database line may list several for one key.
      EXPECT_EQ(FirstChar(key), static_cast<DWORD>(text[0]));
      if (pad) {
        WCHAR id[8];
        // The id is the position as four upper-case hexadecimal digits: box 1 must be key 0001,
        // and box 10 would be 000A.
        StringCchPrintfW(id, 8, u"%04X", b.number);
        EXPECT_EQ(key->m_wsID, id);  // the key number the engine is given
      }
    }
  }
  for (const auto& key : page.m_vKeys) {
    // Keys from row 80 down lie below the database's panel, and keys without width take no room,
    // so neither kind needs a box.
    if (key->m_rcPA.top >= 80 || key->m_rcPA.right <= key->m_rcPA.left) continue;
    bool found = false;
    for (const KdbBox& b : boxes) found = found || Same(b.box, key->m_rcPA);
    EXPECT_TRUE(found) << typhra_test::Narrow(key->m_wsID);
  }
}

// ---- the fixture ---------------------------------------------------------------------------

class SampleKeyboardsTest : public ::testing::Test {
 protected:
  SampleKeyboardsTest() : device_(true) {}

  LogStarter log_;
  Device device_;
  HostWindow host_;
};

TEST_F(SampleKeyboardsTest, TheIndexAndTheRootLoadAndEveryMappedLayoutReadsCleanly) {
  auto rootSync = typhra_test::RecordingSync(u"SyncSipStateProc");
  std::vector<KeyEvent> events;
  // The root's key is told of its creation while the manager is being built, so recording must be
  // on before that.
  typhra_test::g_keyEvents = &events;
  testing_support::StderrCapture capture;
  auto mgr = std::make_unique<SipMgr>(host_.get());
  // Only the root is read at the start; the mapped layouts are read when they are first gone to.
  ASSERT_EQ(mgr->m_vLayouts.size(), 1u);
  const Layout& root = *mgr->m_vLayouts[0];
  EXPECT_TRUE(root.m_bRoot);
  ASSERT_EQ(events.size(), 2u);  // created and settings changed, to the root's function key
  EXPECT_EQ(events[0].key, root.m_vPages[0]->m_vKeys[0].get());
  EXPECT_EQ(mgr->GetParam(u"CharAreaPctg"), u"70");
  EXPECT_EQ(mgr->GetParam(u"LongPressCharAreaPctg"), u"40");
  // The nine keyboards in the table below and the popup layout 4100.
  EXPECT_EQ(mgr->m_mapLayoutFiles.size(), 10u);

  struct Expected {
    const char16_t* id;
    LONG width;
    LONG height;
    size_t pages;
  } expected[] = {{u"0D09", 240, 100, 1}, {u"0D07", 240, 100, 1}, {u"0A09", 240, 100, 2}, {u"0A07", 240, 100, 2},
                  {u"1D00", 240, 100, 2}, {u"1A00", 240, 100, 2}, {u"0C09", 320, 100, 1}, {u"0C07", 320, 100, 1},
                  {u"1C00", 320, 100, 2}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(typhra_test::Narrow(e.id));
    ASSERT_EQ(mgr->GotoLayout(e.id), 1);
    const Layout& layout = *mgr->GetCurrentLayout();
    // GotoLayout also gives 1 for an id it does not know, so the id of the current layout is what
    // proves the switch.
    EXPECT_EQ(layout.GetID(), e.id);
    EXPECT_EQ(layout.m_nWidth, e.width);
    EXPECT_EQ(layout.m_nHeight, e.height);
    EXPECT_EQ(layout.m_vPages.size(), e.pages);
    for (const auto& page : layout.m_vPages) EXPECT_GT(page->m_vKeys.size(), 10u);
  }
  // The popup layout is held beside the current keyboard and does not replace it.
  ASSERT_EQ(mgr->GotoExtLayout(u"4100"), 1);
  EXPECT_TRUE(mgr->GetExtLayout()->m_bExt);
  EXPECT_EQ(mgr->GetExtLayout()->m_nHeight, 40);
  for (const auto& key : mgr->GetExtLayout()->m_vPages[0]->m_vKeys) EXPECT_TRUE(key->m_bExt);
  // No file failed to read (the windows' first messages, before they know the manager, are
  // the only warnings).
  std::string log = capture.Stop();
  // The manager's messages about files it could not read carry this text, so its absence means
  // that each file used here was read.
  EXPECT_EQ(log.find("wsFile="), std::string::npos) << log;
  // The vector is local, so the global pointer to it is cleared before the test ends.
  typhra_test::g_keyEvents = nullptr;
}

TEST_F(SampleKeyboardsTest, KeyRectanglesAgreeWithTheKeyboardDatabases) {
  auto mgr = std::make_unique<SipMgr>(host_.get());
  struct Pair {
    const char16_t* layout;
    const char* source;
    bool pad;
  } pairs[] = {{u"0D09", "en_qwerty_0d09.kdbsrc", false},
               {u"0D07", "de_qwertz_0d07.kdbsrc", false},
               {u"0A09", "en_pad12_0a09.kdbsrc", true},
               {u"0A07", "de_pad12_0a07.kdbsrc", true}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.source);
    auto pages = ReadKdbSource(p.source);
    ASSERT_GE(pages.size(), 2u);
    ASSERT_EQ(mgr->GotoLayout(p.layout), 1);
    const Layout& layout = *mgr->GetCurrentLayout();
    // The first pages are compared for each pair, with the key ids checked against the box numbers
    // only on the pads.
    ExpectAgreement(*layout.m_vPages[0], pages[0], p.pad);
    // The pad's digit page is the database's digit page.
    if (p.pad) ExpectAgreement(*layout.m_vPages[1], pages[2], true);
  }
}

// Marker procedures, one per name (their bodies differ, so none can be folded into another).
int g_marked = 0;
// Each number makes a function of its own with its own address, so a key's procedure pointer can
// be traced back to the name it was looked up by.
template <int N>
void MarkAction(AbstractKey*) {
  g_marked = N;
}
template <int N>
void MarkSync(AbstractKey*, DWORD, DWORD) {
  g_marked = N;
}

TEST_F(SampleKeyboardsTest, TheKeyboardsCarryTheFunctionKeysTheInputMethodNeeds) {
  using ActionScope = typhra_test::ScopedProc<ActionProcEntry, ActionProc>;
  using SyncScope = typhra_test::ScopedProc<SyncProcEntry, SyncProc>;
  // The numbers carry no meaning beyond being different; the map's names are what the tests
  // compare.
  const std::map<std::u16string, ActionProc> actionMarks = {
      {u"ShiftProc", MarkAction<1>},         {u"QwipProc", MarkAction<2>},        {u"LangProc", MarkAction<3>},
      {u"SymProc", MarkAction<4>},           {u"TxtProc", MarkAction<5>},         {u"PgProc", MarkAction<6>},
      {u"NavProc", MarkAction<7>},           {u"CloseProc", MarkAction<8>},       {u"SendRegCharProc", MarkAction<9>},
      {u"SendP12CharProc", MarkAction<10>},  {u"SendMultiCharProc", MarkAction<11>}, {u"SendPropProc", MarkAction<12>},
      {u"UrlLProc", MarkAction<13>},         {u"SendCharProc", MarkAction<14>}};
  const std::map<std::u16string, SyncProc> syncMarks = {{u"SyncShiftProc", MarkSync<1>}, {u"SyncQwipProc", MarkSync<2>},
                                                        {u"SyncNavProc", MarkSync<3>},   {u"SyncPropProc", MarkSync<4>},
                                                        {u"SyncCharProc", MarkSync<5>}};
  // The markers have to be in place before the manager is made, because keys take over the
  // procedure pointer when their layout is read. Being declared earlier, they also outlive the
  // manager.
  std::vector<std::unique_ptr<ActionScope>> actionScopes;
  for (const auto& [name, mark] : actionMarks) actionScopes.push_back(std::make_unique<ActionScope>(FindActionProc(name.c_str()), mark));
  std::vector<std::unique_ptr<SyncScope>> syncScopes;
  for (const auto& [name, mark] : syncMarks) syncScopes.push_back(std::make_unique<SyncScope>(FindSyncProc(name.c_str()), mark));

  auto mgr = std::make_unique<SipMgr>(host_.get());
  // The procedure names that keys of a layout carry.
  auto namesOf = [&](const Layout& layout) {
    // A set records that a procedure occurs, not how many keys use it. A key whose procedure has
    // no marker adds nothing.
    std::set<std::u16string> names;
    for (const auto& page : layout.m_vPages) {
      for (const auto& key : page->m_vKeys) {
        for (const auto& [name, mark] : actionMarks) {
          if (key->m_pfnAction == mark) names.insert(name);
        }
        for (const auto& [name, mark] : syncMarks) {
          if (key->m_pfnSync == mark) names.insert(name);
        }
      }
    }
    return names;
  };
  using Names = std::set<std::u16string>;
  // The sets are compared for equality, so a procedure too many fails just as a missing one does.
  const Names full = {u"ShiftProc",     u"QwipProc",     u"LangProc",    u"SymProc",      u"NavProc",
                      u"UrlLProc",      u"SendRegCharProc", u"SendPropProc", u"SyncShiftProc", u"SyncQwipProc",
                      u"SyncNavProc",   u"SyncPropProc", u"SyncCharProc"};
  // The pad has paging and its own character procedures where the full keyboard has navigation,
  // the URL key and SendRegCharProc. It therefore has no SyncNavProc either.
  const Names pad = {u"ShiftProc",    u"QwipProc",     u"LangProc",     u"SymProc",      u"PgProc",
                     u"SendP12CharProc", u"SendCharProc", u"SendPropProc", u"SyncShiftProc", u"SyncQwipProc",
                     u"SyncPropProc", u"SyncCharProc"};
  for (const char16_t* id : {u"0D09", u"0D07"}) {
    mgr->GotoLayout(id);
    EXPECT_EQ(namesOf(*mgr->GetCurrentLayout()), full) << typhra_test::Narrow(id);
  }
  for (const char16_t* id : {u"0A09", u"0A07"}) {
    mgr->GotoLayout(id);
    const Layout& layout = *mgr->GetCurrentLayout();
    EXPECT_EQ(namesOf(layout), pad) << typhra_test::Narrow(id);
    // The letter keys cycle: they are multi-tap keys.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(layout.m_vPages[0]->m_vKeys[static_cast<size_t>(k)]->m_uTapMode, TapMulti);
  }
  mgr->GotoLayout(u"1D00");
  EXPECT_EQ(namesOf(*mgr->GetCurrentLayout()),
            (Names{u"TxtProc", u"PgProc", u"SendMultiCharProc", u"SendPropProc"}));
  mgr->GotoExtLayout(u"4100");
  EXPECT_EQ(namesOf(*mgr->GetExtLayout()), (Names{u"CloseProc", u"SendPropProc"}));
}

TEST_F(SampleKeyboardsTest, EveryImageALayoutNamesWasDrawn) {
  auto mgr = std::make_unique<SipMgr>(host_.get());
  // Maps the id made from each strip's file name back to the name. Layout images refer to strips
  // by id only, so the ids are computed here in the same way.
  std::map<DWORD, std::u16string> strips;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(u"\\Windows\\Keyskin\\*.png", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The first file has already been found by FindFirstFileW, so the body runs once before the next
  // one is asked for.
  do {
    std::u16string name(found.cFileName);
    // The last four characters are ".png", which the search pattern guarantees; ids are made from
    // the name without it.
    strips[ResMgr::NameToResId(name.substr(0, name.size() - 4))] = name;
  } while (FindNextFileW(find, &found));
  FindClose(find);

  for (const char16_t* id : {u"0D09", u"0D07", u"0A09", u"0A07", u"1D00", u"4100"}) {
    SCOPED_TRACE(typhra_test::Narrow(id));
    ASSERT_EQ(mgr->GotoLayout(id), 1);
    // A newly read layout is put at the end of the list, and no id occurs twice in this loop, so
    // the last entry is the one just opened. This also finds the popup layout.
    const Layout& layout = *mgr->LayoutAt(static_cast<DWORD>(mgr->m_vLayouts.size() - 1));
    const ResMgr& res = mgr->m_ResMgr;
    for (DWORD key : {layout.m_nImgKey, layout.m_nInvImgKey}) {
      // Popup layouts register their images as plain bitmaps and the others as VM bitmaps, so the
      // key must be looked up in the matching table.
      std::u16string name = layout.m_bExt ? res.BmpName(key) : res.VMBmpName(key);
      ASSERT_FALSE(name.empty());
      EXPECT_NE(GetFileAttributesW((u"\\Windows\\" + name).c_str()), INVALID_FILE_ATTRIBUTES) << typhra_test::Narrow(name);
    }
    if (!layout.m_bExt) {
      EXPECT_NE(GetFileAttributesW((u"\\Windows\\" + res.BmpName(layout.m_nIconKey)).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    for (const auto& page : layout.m_vPages) {
      for (const auto& key : page->m_vKeys) {
        auto* cyclic = dynamic_cast<const CyclicKey*>(key.get());
        if (cyclic == nullptr) continue;
        // The inverted images are a list of their own, and a strip can be missing from one list
        // only.
        for (const std::vector<KeyImage>* images : {&cyclic->m_vImg, &cyclic->m_vInvImg}) {
          for (const KeyImage& image : *images) EXPECT_EQ(strips.count(image.resId), 1u);
        }
      }
    }
  }
}

}  // namespace
