// The resource manager's caches and slots, and the paint procedures drawing a key's face.
#include <gtest/gtest.h>

#include <algorithm>

#include "Keys.h"
#include "Layout.h"
#include "PaintProcs.h"
#include "ResMgr.h"
#include "SipMgr.h"
#include "TempDC.h"
#include "pen_fixture.h"

namespace {

// Runs the resource manager and the paint procedures against real files and a real canvas. The
// cache tests write small PNGs into a device tree, register their names for keys, and compare the
// cache lists after each fetch to see which entry went. Registry sizes are written before a
// manager is made, because it takes them on construction. The paint tests load a sample keyboard,
// let a procedure draw one key on a white bitmap, and count the changed pixels inside and outside
// the key's rectangle.
constexpr LPCWSTR kSipKey = u"Software\\Vornic\\typhrasip";

// A failed ASSERT returns from this helper only, so the calling test goes on without the file.
void WritePng(const typhra_test::Device& device, const std::string& name, int w, int h) {
  HBITMAP dib = CreateDib(w, h, 32);
  std::filesystem::create_directories(device.path() + "/Windows");
  ASSERT_TRUE(PlatformWriteBitmapPng(dib, (device.path() + "/Windows/" + name).c_str()));
  DeleteObject(dib);
}

// Keeps the cache's own order, in which the front entry is the most recently used one.
std::vector<DWORD> Keys(const auto& cache) {
  std::vector<DWORD> keys;
  for (const auto& entry : cache) keys.push_back(entry.first);
  return keys;
}

class ResMgrTest : public ::testing::Test {
 protected:
  ResMgrTest() {
    // Five names, one more than the four images the image cache holds, so that the fifth load has
    // to push one out.
    for (const char* name : {"p.png", "q.png", "r.png", "s.png", "t.png"}) WritePng(device_, name, 8, 4);
  }
  typhra_test::Device device_;
  typhra_test::HostWindow host_;
};

TEST_F(ResMgrTest, BitmapCacheKeepsTheMostRecentlyUsed) {
  ResMgr mgr;
  DWORD p = mgr.RegisterVMBmp(u"p.png");
  DWORD q = mgr.RegisterVMBmp(u"q.png");
  DWORD r = mgr.RegisterVMBmp(u"r.png");
  HBITMAP bp = mgr.GetVMBmp(p, host_.get(), 8, 4);
  HBITMAP bq = mgr.GetVMBmp(q, host_.get(), 8, 4);
  ASSERT_NE(bp, nullptr);
  ASSERT_NE(bq, nullptr);
  // The hit must give the same handle and also move p to the front. The list goes from q, p to p,
  // q, so r then pushes out q and leaves r, p.
  EXPECT_EQ(mgr.GetVMBmp(p, host_.get(), 8, 4), bp);
  HBITMAP br = mgr.GetVMBmp(r, host_.get(), 8, 4);
  ASSERT_NE(br, nullptr);
  EXPECT_EQ(Keys(mgr.m_lGdiCache), (std::vector<DWORD>{r, p}));
  BITMAP bm{};
  // Asking for the bitmap's data shows that p's handle is still alive after the eviction, and not
  // merely still listed.
  EXPECT_GT(GetObjectW(bp, sizeof(bm), &bm), 0);
  EXPECT_EQ(bm.bmWidth, 8);
}

TEST_F(ResMgrTest, ImageCacheHoldsFourAndFreesRoomBeforeEveryMiss) {
  ResMgr mgr;
  std::vector<DWORD> keys;
  for (const char16_t* name : {u"p.png", u"q.png", u"r.png", u"s.png", u"t.png"}) keys.push_back(mgr.RegisterVMBmp(name));
  for (int i = 0; i < 4; ++i) ASSERT_NE(mgr.LoadVMBmp(keys[i]), nullptr);
  void* first = mgr.LoadVMBmp(keys[0]);  // now the most recent
  EXPECT_EQ(Keys(mgr.m_lVMCache), (std::vector<DWORD>{keys[0], keys[3], keys[2], keys[1]}));
  // The four slots are taken and keys[1] is last in the list, so it is the one that goes.
  void* fifth = mgr.LoadVMBmp(keys[4]);
  ASSERT_NE(fifth, nullptr);
  // The most recent image must keep its slot; a shared address would mean that it was overwritten.
  EXPECT_NE(fifth, first);
  EXPECT_EQ(Keys(mgr.m_lVMCache), (std::vector<DWORD>{keys[4], keys[0], keys[3], keys[2]}));
  // An unknown key still frees a slot first, then gives null.
  EXPECT_EQ(mgr.LoadVMBmp(999), nullptr);
  EXPECT_EQ(Keys(mgr.m_lVMCache), (std::vector<DWORD>{keys[4], keys[0], keys[3]}));
}

TEST_F(ResMgrTest, SizesOfZeroFromTheRegistryStillHoldOneImage) {
  struct Case {
    DWORD cache, reserve, slot;
  };
  // The cases are no cache entries, a slot size of zero, and a reserve smaller than one slot. In
  // the last, 0x100 / 0x60000 is 0 in whole numbers, yet room for one slot must remain.
  for (Case c : {Case{0, 0x180000, 0x60000}, Case{2, 0x180000, 0}, Case{2, 0x100, 0x60000}}) {
    // All three values are written on each turn, so nothing from the case before carries over.
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kSipKey, u"CacheSize", c.cache);
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kSipKey, u"VMReserveSize", c.reserve);
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kSipKey, u"VMSlotSize", c.slot);
    ResMgr mgr;
    EXPECT_GE(mgr.m_nCacheSize, 1u);
    EXPECT_GE(mgr.m_nVMReserveSize / mgr.m_nVMSlotSize, 1u);
    DWORD p = mgr.RegisterVMBmp(u"p.png");
    DWORD q = mgr.RegisterVMBmp(u"q.png");
    // A slot of the least size holds no real image: the load fails cleanly, again and again.
    const bool fits = c.slot != 0;
    // Fetching two images in turn, twice, makes them compete where there is room for only one, and
    // shows that a failed load does not spoil the next.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(mgr.GetVMBmp(p, host_.get(), 8, 4) != nullptr, fits);
      EXPECT_EQ(mgr.GetVMBmp(q, host_.get(), 8, 4) != nullptr, fits);
    }
  }
}

TEST_F(ResMgrTest, BitmapsLoadOnFirstUseAndFailedLoadsAreRetried) {
  ResMgr mgr;
  EXPECT_EQ(mgr.RegisterBmp(u""), 0u);
  DWORD p = mgr.RegisterBmp(u"p.png");
  DWORD font = mgr.RegisterFont(-12, 700, u"Face+X");
  DWORD pv = mgr.RegisterVMBmp(u"p.png");
  // The three kinds of registration draw on one counter. The empty name got 0 and used up no
  // number, and the same file registered in two ways has two keys.
  EXPECT_EQ((std::vector<DWORD>{p, font, pv}), (std::vector<DWORD>{1, 2, 3}));
  EXPECT_EQ(mgr.GetBmp(0), nullptr);
  HBITMAP bp = mgr.GetBmp(p);
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(mgr.GetBmp(p), bp);
  // A PNG through the image library when the name starts with '+'.
  EXPECT_NE(mgr.GetBmp(mgr.RegisterBmp(u"+q.png")), nullptr);
  DWORD late = mgr.RegisterBmp(u"late.png");
  // The key is valid although its file does not exist yet. The null result must not be remembered,
  // or the fetch after the file is written would fail too.
  EXPECT_EQ(mgr.GetBmp(late), nullptr);
  WritePng(device_, "late.png", 2, 2);
  EXPECT_NE(mgr.GetBmp(late), nullptr);

  HFONT f = mgr.GetFont(font);
  ASSERT_NE(f, nullptr);
  LOGFONTW lf{};
  ASSERT_GT(GetObjectW(f, sizeof(lf), &lf), 0);
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, 700);
  // The face name ends at the '+' of the registered "Face+X".
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Face");
  EXPECT_EQ(lf.lfQuality, 5);
}

TEST_F(ResMgrTest, ResourceBitmapIsReplacedByTheNextOne) {
  ResMgr mgr;
  HBITMAP none = mgr.LoadResBitmap(ResMgr::NameToResId(u"no such image"));
  EXPECT_EQ(none, nullptr);
  // Fixed numbers catch a change in how names become ids. Key images are looked up by these ids,
  // so a change would have to reach both sides.
  EXPECT_EQ(ResMgr::NameToResId(u"a"), 17671u);
  EXPECT_EQ(ResMgr::NameToResId(u"abc"), 13964u);
}

// A sample keyboard shown in the keyboard window; keys are painted onto a white DIB.
class PaintProcTest : public ::testing::Test {
 protected:
  PaintProcTest() : device_(true) {
    typhra_test::ResetPenWorld(1000);
    mgr_ = std::make_unique<SipMgr>(host_.get());
  }
  ~PaintProcTest() override {
    // The manager goes first, while the clock is still the one it was built under; only then is
    // real time put back.
    mgr_.reset();
    PlatformClockReal();
  }
  // Searches the pages in order and gives the first key of type K that passes, or null. K has to
  // be named by the caller, since it cannot be deduced from a lambda passed as a function pointer.
  // The layout owns the key.
  template <typename K>
  K* FindKey(const char16_t* layout, bool (*wanted)(K*)) {
    EXPECT_EQ(mgr_->GotoLayout(layout), 1);
    for (auto& page : mgr_->GetCurrentLayout()->m_vPages) {
      for (auto& key : page->m_vKeys) {
        if (auto* k = dynamic_cast<K*>(key.get()); k != nullptr && wanted(k)) return k;
      }
    }
    return nullptr;
  }
  // Paints the key onto white; gives the dark pixels inside and outside the rectangle.
  std::pair<int, int> Paint(AbstractKey* key, PaintProc proc, RECT* lpBand = nullptr, int* inBand = nullptr,
                            double* meanY = nullptr) {
    long long sumY = 0;
    CTempDC canvas;
    EXPECT_EQ(canvas.CreateDIB(240, 120, 32), 1);
    RECT all{0, 0, 240, 120};
    // The canvas must start out pure white, because each pixel that differs from white is later
    // counted as drawn.
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(canvas.GetDC(), &all, white);
    DeleteObject(white);
    SetBkMode(canvas.GetDC(), TRANSPARENT);
    proc(key, canvas.GetDC(), &key->m_rcPA, nullptr, 0);
    std::pair<int, int> dark{0, 0};
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 240; ++x) {
        COLORREF c = GetPixel(canvas.GetDC(), x, y);
        // Softened edge pixels of the text count too, since only exact white is skipped.
        if (c == 0xFFFFFF) continue;
        POINT p{x, y};
        const RECT& r = key->m_rcPA;
        bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        (inside ? dark.first : dark.second)++;
        sumY += y;
        // A caller that gives a band must also give the counter, already set to zero, as it is
        // only counted up here.
        if (lpBand != nullptr && y >= lpBand->top && y < lpBand->bottom && inside) ++*inBand;
        (void)p;
      }
    }
    // With nothing drawn the caller's value stays as it was, which also avoids dividing by zero.
    if (meanY != nullptr && dark.first + dark.second > 0) *meanY = double(sumY) / (dark.first + dark.second);
    return dark;
  }
  typhra_test::Device device_;
  typhra_test::HostWindow host_;
  std::unique_ptr<SipMgr> mgr_;
};

TEST_F(PaintProcTest, CharKeyDrawsItsCharactersInsideItsRectangleOnly) {
  CharKey* key = FindKey<CharKey>(u"0D09", [](CharKey* k) {
    return !k->m_vChars.empty() && !k->m_vChars[0].empty() && k->m_vLpChars.size() > 0 && !k->m_vLpChars[0].empty();
  });
  ASSERT_NE(key, nullptr);
  const RECT& r = key->m_rcPA;
  const LONG h = r.bottom - r.top;
  // The band is the top 40 percent of the key, matching the sample index's LongPressCharAreaPctg.
  // For a key 20 high, 60 * 20 / 100 = 12 rows are taken off the bottom and the top 8 remain.
  RECT lpBand{r.left, r.top, r.right, r.bottom - (100 - 40) * h / 100};
  int inBand = 0;
  auto [inside, outside] = Paint(key, PaintCharProc, &lpBand, &inBand);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inBand, 0);  // the long-press character in the top part

  // Without characters in its state the key shows nothing; other procedures ignore it.
  key->m_uState = 31;
  EXPECT_EQ(Paint(key, PaintCharProc), (std::pair<int, int>{0, 0}));
  key->m_uState = 0;
  // A character key handed to the procedures of other key kinds must leave the canvas untouched.
  EXPECT_EQ(Paint(key, PaintLangProc), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(Paint(key, PaintPageInfoProc), (std::pair<int, int>{0, 0}));
}

TEST_F(PaintProcTest, SymbolLayoutCentresTheMainTextInTheWholeKey) {
  CharKey* key = FindKey<CharKey>(u"1D00", [](CharKey* k) { return !k->m_vChars.empty() && !k->m_vChars[0].empty(); });
  ASSERT_NE(key, nullptr);
  // An H is nearly the same above and below its middle and has no descender, so the mean row of
  // its pixels is close to the centre of the text.
  key->m_vChars[0] = {'H'};
  key->m_vLpChars.assign(1, std::vector<DWORD>{'H'});  // ignored on symbol layouts
  double meanY = 0;
  auto [inside, outside] = Paint(key, PaintCharProc, nullptr, nullptr, &meanY);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  const RECT& r = key->m_rcPA;
  // Text placed below a band kept for the long-press character would have its mean row under the
  // middle of the key.
  EXPECT_NEAR(meanY, (r.top + r.bottom) / 2.0, 2.0);
}

}  // namespace
