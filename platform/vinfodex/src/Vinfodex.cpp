// The version box: a modal dialog of the scene framework with one soft key.
#include "vinfodex/Vinfodex.h"

#include <algorithm>
#include <new>
#include <set>

#include "platform/gdi.h"
#include "platform/text.h"
#include "scenix/SxScene.h"

namespace {

// A menu bar id of its own among the programs' bars.
constexpr int kMenuBar = 32100;

// A heap object that is never deleted, so references to it stay valid until the process ends.
std::vector<VinfodexShownBox>& Shown() {
  static auto* shown = new std::vector<VinfodexShownBox>;
  return *shown;
}

// Only the addresses are kept and compared; nothing here owns or dereferences the objects.
std::set<const IVornicVerInfo2*>& Outstanding() {
  static auto* outstanding = new std::set<const IVornicVerInfo2*>;
  return *outstanding;
}

class CVersionBox : public SxDialog {
 public:
  CVersionBox(HWND owner, const VinfodexShownBox& content) : SxDialog(nullptr, owner), m_content(content) {
    SetMenuBarData(kMenuBar, 0);
  }

  BOOL OnInitDialog() override {
    // The window and its owner are known only once the dialog exists, so both are filled in before
    // the copy is recorded.
    m_content.window = GetSafeHwnd();
    m_content.owner = GetWindow(GetSafeHwnd(), GW_OWNER);
    Shown().push_back(m_content);
    return TRUE;
  }

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The soft key registered in Show carries IDOK as its id, so pressing it arrives here as a
    // command and closes the box.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      OnOK();
      return 0;
    }
    if (message != WM_PAINT) return SxDialog::WndProc(message, wParam, lParam);
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint also validate the window; without the pair WM_PAINT would keep
    // coming.
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (dc != nullptr) Draw(dc);
    EndPaint(m_hWnd, &ps);
    return 0;
  }

 private:
  void Draw(HDC dc) const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT band{client.left, client.top, client.right, client.top + 28};
    HBRUSH dark = CreateSolidBrush(RGB(40, 70, 130));
    FillRect(dc, &band, dark);
    // The created brush has to be deleted after each paint, while the stock brush above must not
    // be.
    DeleteObject(dark);
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, m_content.title.c_str(), -1, &band, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
    WCHAR line[3][128] = {};
    // Each line holds 127 characters and a terminator; longer text is cut.
    StringCchPrintfW(line[0], 128, u"Version %d.%d", m_content.major, m_content.minor);
    StringCchPrintfW(line[1], 128, u"Build %s", m_content.versionText.c_str());
    StringCchPrintfW(line[2], 128, u"Copyright %d-%d", m_content.firstYear, m_content.lastYear);
    ::SetTextColor(dc, RGB(30, 30, 36));
    for (int i = 0; i < 3; ++i) {
      // Lines are 20 high and 22 apart: with client.top 0 the band ends at 28, so they span 44-64,
      // 66-86 and 88-108.
      RECT r{client.left + 8, band.bottom + 16 + i * 22, client.right - 8, band.bottom + 36 + i * 22};
      DrawTextW(dc, line[i], -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
    }
    DrawSoftKeyBar(dc, client);
  }

  VinfodexShownBox m_content;
};

class VersionInfo : public IVornicVerInfo2 {
 public:
  // A null title becomes an empty one, as a string cannot be assigned from null.
  void SetTitle(LPCWSTR title) override { m_content.title = title != nullptr ? title : u""; }
  void SetVersion(int major, int minor) override {
    m_content.major = major;
    m_content.minor = minor;
  }
  void SetVersionText(LPCWSTR text) override { m_content.versionText = text != nullptr ? text : u""; }
  void SetYears(int first, int last) override {
    m_content.firstYear = first;
    m_content.lastYear = last;
  }
  int Show(HWND owner) override {
    // An object handed back is no longer in the set, so it shows nothing.
    if (Outstanding().count(this) == 0) return -1;
    const SxSoftKey key{IDOK, u"OK"};
    // The bar is registered before the box is built, because the box's constructor refers to it by
    // id.
    SxRegisterMenuBar(kMenuBar, &key, 1);
    CVersionBox box(owner, m_content);
    return box.DoModal(owner);
  }

 private:
  VinfodexShownBox m_content;
};

}  // namespace

IVornicVerInfo2* GetIVornicVerInfo2() {
  auto* info = new (std::nothrow) VersionInfo;
  // Deleting an object does not take it out of the set, so it has to be handed back first.
  if (info != nullptr) Outstanding().insert(info);
  return info;
}

// Null, or an object already handed back, is not in the set, and erasing it changes nothing.
void ReleaseIVornicVerInfo2(IVornicVerInfo2* info) { Outstanding().erase(info); }

const std::vector<VinfodexShownBox>& VinfodexShownBoxes() { return Shown(); }
void VinfodexClearShownBoxes() { Shown().clear(); }
int VinfodexOutstandingObjects() { return static_cast<int>(Outstanding().size()); }
