/*
 * Runs the keyboard's layouts: it reads the index file, owns the docked window and the popup
 * window, and carries the input method's calls to the layouts. The layouts sit in m_vLayouts and
 * are addressed by four indices, root, previous, current and popup, which have to be corrected
 * whenever a layout is erased. GotoLayout and GotoExtLayout switch to a loaded layout or load it
 * from its mapped file first. Notify passes state changes to the root layout, while the SendEvent
 * methods reach just the layout on show. Size changes of the docked panel are only requested
 * through m_pCallback; ReceiveSipInfo then sizes the window.
 */
#include "SipMgr.h"

#include "ImeCommand.h"
#include "InputMethod.h"
#include "Log.h"
#include "XmlText.h"
#include "platform/text.h"

using typhra::Attribute;
using typhra::ClampToLong;
using typhra::IsEmpty;

const WCHAR kLayoutWindowClass[] = u"QorSipWindowClass";
const WCHAR kExtLayoutWindowClass[] = u"QorSipWindowClassExt";

namespace {

const WCHAR kTyphraKey[] = u"Software\\Vornic\\typhrasip";
const WCHAR kSipPanelKey[] = u"ControlPanel\\Sip";
const WCHAR kOemSettingsKey[] = u"Software\\OEM\\SweepoSettings";

// The status is checked as well as the data, so a failed read gives the fallback whatever it left
// in data.
DWORD ReadDword(HKEY root, LPCWSTR key, LPCWSTR value, DWORD fallback) {
  DWORD data = fallback;
  return SUCCEEDED(RegistryGetDWORD(root, key, value, &data)) ? data : fallback;
}

// OnShowing calls AdjustLayoutWnd only when no adjustment is already under way.
int g_nAdjustingLayoutWnd = 0;

}  // namespace

std::u16string LayoutIdToString(DWORD id) {
  WCHAR text[16];
  StringCchPrintfW(text, 16, u"%04X", id);
  return text;
}

// Reads at most four hex digits of either case and stops at the first other character: "0D09"
// gives 0x0D09, "12G4" gives 0x12, and null or empty text gives 0.
WORD LayoutIdFromString(LPCWSTR text) {
  if (text == nullptr) return 0;
  DWORD value = 0;
  for (int i = 0; i < 4 && text[i] != 0; ++i) {
    WCHAR c = text[i];
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (d < 0) break;
    value = value * 16 + static_cast<DWORD>(d);
  }
  return static_cast<WORD>(value);
}

// ---- construction ----------------------------------------------------------------------------

SipMgr::SipMgr(HWND sipWindow) : m_hSipWnd(sipWindow) {
  WCHAR indexFile[256] = {0};
  if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"IndexFile", indexFile, 256)) || indexFile[0] == 0) {
    StringCchCopyW(indexFile, 256, u"index.xml");
  }
  // The index comes before the windows and the notifications below, so the layouts are in place
  // when SipCreated goes out at the end.
  if (CJXMLNode* index = LoadIndexFile(indexFile)) {
    ParseIndex(index);
    delete index;
  }

  m_nMenuBarPortrait = static_cast<LONG>(ReadDword(HKEY_CURRENT_USER, kSipPanelKey, u"DefaultMenuBarHeight", 0));
  m_nMenuBarLandscape = static_cast<LONG>(ReadDword(HKEY_CURRENT_USER, kSipPanelKey, u"MenuBarHeight", 0));
  m_dwPenAdjX = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"MouseCoordAdjX", 0);
  m_dwPenAdjY = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"MouseCoordAdjY", 0);
  m_nLayoutLimit = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"MaxLayoutSize", 16);

  WNDCLASSW wc{};
  wc.lpfnWndProc = LayoutWndProc;
  wc.hInstance = g_hModuleInstance;
  wc.lpszClassName = kLayoutWindowClass;
  if (RegisterClassW(&wc) != 0) {
    // WS_EX_NOACTIVATE keeps a tap on the keyboard from taking activation away from the window
    // being typed into. The size stays zero until ReceiveSipInfo.
    m_hLayout = CreateWindowExW(WS_EX_NOACTIVATE, kLayoutWindowClass, u"", WS_CHILD, 0, 0, 0, 0, sipWindow, nullptr,
                                g_hModuleInstance, nullptr);
    if (m_hLayout != nullptr) {
      // Set only after creation, so the window procedure gets its first messages while the user
      // data is still null.
      SetWindowLongPtrW(m_hLayout, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
      ShowWindow(m_hLayout, SW_SHOW);
    }
  }
  TYPHRA_LOG(1, u"[SipMgr::SipMgr] m_hLayout=%X", HandleToUlong(m_hLayout));
  wc.lpfnWndProc = ExtLayoutWndProc;
  wc.lpszClassName = kExtLayoutWindowClass;
  if (RegisterClassW(&wc) != 0) {
    // m_hLayout becomes the owner of this popup, so it has to exist first. The popup is created
    // hidden.
    m_hExtLayout = CreateWindowExW(WS_EX_NOACTIVATE, kExtLayoutWindowClass, u"", WS_POPUP, 0, 0, 0, 0, m_hLayout,
                                   nullptr, g_hModuleInstance, nullptr);
    if (m_hExtLayout != nullptr) SetWindowLongPtrW(m_hExtLayout, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  TYPHRA_LOG(1, u"[SipMgr::SipMgr] m_hExtLayout=%X", HandleToUlong(m_hExtLayout));
  m_hImageList = ImageList_Create(32, 32, ILC_MASK, 1, 1);
  TYPHRA_LOG(1, u"[SipMgr::SipMgr] m_hImageList=%X", HandleToUlong(m_hImageList));

  // Changes to these two values arrive as messages at m_hLayout, which is why they are registered
  // after the window is made.
  RegistryNotifyWindow(HKEY_LOCAL_MACHINE, kTyphraKey, u"Timestamp", m_hLayout, WM_SIP_SETTINGSCHANGED, 0, nullptr,
                       &m_hTimestampNotify);
  RegistryNotifyWindow(HKEY_LOCAL_MACHINE, kOemSettingsKey, u"ApVibrationOn", m_hLayout, WM_SIP_VIBRATIONCHANGED, 0,
                       nullptr, &m_hVibrationNotify);

  Notify(0, SipCreated);
  // Besides telling the root layout, this makes Notify read the click and vibration settings for
  // the first time.
  Notify(0, SettingsChanged);
}

SipMgr::~SipMgr() {
  // Sent first, while the layouts and windows that may react to it still exist.
  Notify(0, SipDestroyed);
  // The notifications close before the window they post to is destroyed. The popup goes before its
  // owner, and the classes after both windows, since a class with a living window cannot be
  // unregistered. The layouts go last, so they are still there while DestroyWindow sends its
  // messages.
  if (m_hTimestampNotify != nullptr) RegistryCloseNotification(m_hTimestampNotify);
  if (m_hVibrationNotify != nullptr) RegistryCloseNotification(m_hVibrationNotify);
  if (m_hImageList != nullptr) ImageList_Destroy(m_hImageList);
  if (m_hExtLayout != nullptr) DestroyWindow(m_hExtLayout);
  if (m_hLayout != nullptr) DestroyWindow(m_hLayout);
  UnregisterClassW(kExtLayoutWindowClass, g_hModuleInstance);
  UnregisterClassW(kLayoutWindowClass, g_hModuleInstance);
  DeleteAllLayouts();
}

// The caller owns the returned tree and deletes it; null means there is nothing to parse.
CJXMLNode* SipMgr::LoadIndexFile(const std::u16string& name) {
  return LoadDescriptionFile(name.c_str(), u"SipMgr", u"SipMgr::LoadIndexFile");
}

void SipMgr::ParseIndex(CJXMLNode* root) {
  m_wsClickSound = Attribute(root, u"snd");
  m_nVibrationLevel = typhra::DecimalOrZero(Attribute(root, u"vib_lvl"));

  // The first entry of a key wins.
  CJXMLNode* child = nullptr;
  for (BOOL more = root->FindFirstChild(u"Param", &child); more; more = root->FindNextChild(u"Param", &child)) {
    LPCWSTR key = Attribute(child, u"key"), value = Attribute(child, u"val");
    // emplace leaves an existing entry alone, which is what makes the first one win; the layout
    // map below works the same way.
    if (!IsEmpty(key) && !IsEmpty(value)) m_mapParams.emplace(key, value);
  }
  for (BOOL more = root->FindFirstChild(u"Layout", &child); more; more = root->FindNextChild(u"Layout", &child)) {
    // These layouts are described in the index itself. Unless a LayoutMap entry also names a file
    // for them, RemoveLRULayout never drops them.
    m_vLayouts.push_back(std::make_unique<Layout>(this, u""));
    m_vLayouts.back()->Load(child);
  }
  for (BOOL more = root->FindFirstChild(u"LayoutMap", &child); more;
       more = root->FindNextChild(u"LayoutMap", &child)) {
    LPCWSTR id = Attribute(child, u"id"), file = Attribute(child, u"file");
    if (!IsEmpty(id) && !IsEmpty(file)) m_mapLayoutFiles.emplace(id, file);
  }
}

// ---- lifecycle and events ------------------------------------------------------------------

namespace {

// The keyboard windows carry the layout and page they show as their text ("0D09 0"), so a
// host or test can tell what is on screen without the input method's model.
void NameLayoutWindow(HWND window, const Layout* layout) {
  if (window == nullptr || layout == nullptr) return;
  const Page* page = layout->GetCurrentPage();
  // A layout without a current page gives its id followed by a single space.
  std::u16string name = layout->GetID() + u" " + (page != nullptr ? page->GetID() : std::u16string());
  SetWindowTextW(window, name.c_str());
}

}  // namespace

void SipMgr::Notify(DWORD kind, DWORD code) {
  // Read before the broadcast below, so the layouts already find the new values when the event
  // reaches them.
  if (code == SettingsChanged) ReadFeedbackSettings();
  if (code == LayoutChanged || code == PageChanged) NameLayoutWindow(m_hLayout, GetCurrentLayout());
  // A window timer repeats until it is killed, so the event it stands for ends it here; the same
  // holds for the style timer.
  if (code == ImmContextChanged && m_hLayout != nullptr) KillTimer(m_hLayout, kImmContextTimer);
  if (code == StyleChanged && m_hLayout != nullptr) KillTimer(m_hLayout, kStyleTimer);
  size_t count = m_vLayouts.size();
  for (size_t i = 0; i < count; ++i) {
    // Searches round from the last known root: with 3 layouts and m_nRootLayout 1 the order is 1,
    // 2, 0. The first root found is remembered and is the only one to get the event. An empty list
    // skips the loop, so there is no division by zero.
    size_t k = (m_nRootLayout + i) % count;
    if (!m_vLayouts[k]->m_bRoot) continue;
    m_nRootLayout = static_cast<DWORD>(k);
    m_vLayouts[k]->BroadcastEvent(kind, code);
    return;
  }
}

void SipMgr::ReadFeedbackSettings() {
  m_bClickSound = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"ClickSoundEnabled", 0) == 1;
  // 0xFFFFFFFF stands for a missing value. The keyboard's own setting wins when present, so 0
  // turns vibration off even if ApVibrationOn is 1; only exactly 1 turns it on.
  DWORD vibration = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"VibrationEnabled", 0xFFFFFFFFu);
  if (vibration == 0xFFFFFFFFu) {
    m_bVibration = ReadDword(HKEY_LOCAL_MACHINE, kOemSettingsKey, u"ApVibrationOn", 0) == 1;
  } else {
    m_bVibration = vibration == 1;
  }
}

void SipMgr::SendEventToLayout(DWORD kind, DWORD param) {
  if (Layout* layout = GetCurrentLayout()) layout->OnEvent(kind, param);
}

void SipMgr::SendEventToExtLayout(DWORD kind, DWORD param) {
  if (Layout* layout = GetExtLayout()) layout->OnEvent(kind, param);
}

void SipMgr::BroadcastEvent(DWORD kind, DWORD param) {
  // Goes by index and reads the size anew each round, so the loop stays valid if a handler adds a
  // layout and the vector moves its storage.
  for (size_t i = 0; i < m_vLayouts.size(); ++i) m_vLayouts[i]->BroadcastEvent(kind, param);
}

void SipMgr::BroadcastEventToCurrent(DWORD kind, DWORD param) {
  if (Layout* layout = GetCurrentLayout()) layout->BroadcastEvent(kind, param);
}

// ---- switching layouts -----------------------------------------------------------------------

namespace {
// Gives the index of the first layout with this id, or ~0u when there is none. A null id is looked
// up as the empty string.
DWORD FindLayout(const std::vector<std::unique_ptr<Layout>>& layouts, LPCWSTR id) {
  std::u16string_view wanted = id != nullptr ? id : u"";
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (layouts[i]->m_wsID == wanted) return static_cast<DWORD>(i);
  }
  return ~0u;
}
}  // namespace

// Only switches to a layout already loaded; 0 tells GotoLayoutIn that it has to be read from its
// file.
int SipMgr::SwitchLayout(LPCWSTR id) {
  DWORD found = FindLayout(m_vLayouts, id);
  if (found == ~0u) return 0;
  m_vLayouts[found]->m_dwLastUse = GetTickCount();
  // Has to go out before m_nCurLayout changes, because it is sent to whichever layout is current
  // and the old one must let go of its key.
  SendEventToLayout(KeyEvtSip, KeyLeave);
  m_nPrevLayout = m_nCurLayout;
  m_nCurLayout = found;
  // Comes after the index change, so the window text set by Notify names the new layout. The
  // panel's new size is requested last.
  Notify(0, LayoutChanged);
  AdjustLayoutWnd();
  return 1;
}

// The popup's counterpart of SwitchLayout: it keeps no previous layout and sends no LayoutChanged,
// so it sets the window text itself. It places the popup but does not show it.
int SipMgr::SwitchExtLayout(LPCWSTR id) {
  DWORD found = FindLayout(m_vLayouts, id);
  if (found == ~0u) return 0;
  m_vLayouts[found]->m_dwLastUse = GetTickCount();
  SendEventToExtLayout(KeyEvtSip, KeyLeave);
  m_nExtLayout = found;
  NameLayoutWindow(m_hExtLayout, GetExtLayout());
  AdjustExtLayoutWnd(nullptr);
  return 1;
}

int SipMgr::GotoLayout(LPCWSTR id) { return GotoLayoutIn(id, false); }
int SipMgr::GotoExtLayout(LPCWSTR id) { return GotoLayoutIn(id, true); }

int SipMgr::GotoLayoutIn(LPCWSTR id, bool ext) {
  if ((ext ? SwitchExtLayout(id) : SwitchLayout(id)) == 1) return 1;
  if (ext) {
    TYPHRA_LOG(1, u"[SipMgr::GotoExtLayout] wsLayoutID=%s", id);
  } else {
    TYPHRA_LOG(1, u"[SipMgr::GotoLayout] wsLayoutID=%s", id);
  }
  // Room is made before the new layout is added: at a limit of 16, a list of 16 drops to 15 and
  // grows back to 16.
  RemoveLRULayout();
  std::u16string file = GetLayoutFile(id != nullptr ? id : u"");
  if (file.empty()) return 1;
  if (CJXMLNode* tree = LoadDescriptionFile(file.c_str(), u"Layout", ext ? u"SipMgr::GotoExtLayout" : u"SipMgr::GotoLayout")) {
    m_vLayouts.push_back(std::make_unique<Layout>(this, id != nullptr ? id : u""));
    m_vLayouts.back()->Load(tree);
    // The tree is gone right after Load, so a layout must not keep pointers into it.
    delete tree;
  }
  // The second try finds the layout just added; if its file could not be read, nothing was added
  // and the result is 0.
  return ext ? SwitchExtLayout(id) : SwitchLayout(id);
}

void SipMgr::RemoveLRULayout() {
  if (m_vLayouts.size() < m_nLayoutLimit) return;
  DWORD oldest = 0xFFFFFFFFu;
  size_t victim = m_vLayouts.size();
  for (size_t i = 0; i < m_vLayouts.size(); ++i) {
    // The four layouts in use are never candidates, so none of the indices can point at the erased
    // one.
    if (i == m_nRootLayout || i == m_nPrevLayout || i == m_nCurLayout || i == m_nExtLayout) continue;
    const Layout& layout = *m_vLayouts[i];
    // Only layouts that can be read again from their file.
    if (GetLayoutFile(layout.m_wsID).empty()) continue;
    if (layout.m_dwLastUse < oldest) {
      oldest = layout.m_dwLastUse;
      victim = i;
    }
  }
  // No candidate means nothing is erased, and the list may then grow past the limit.
  if (victim == m_vLayouts.size()) return;
  TYPHRA_LOG(1, u"[SipMgr::RemoveLRULayout] pLRULayout->GetID()=%s", m_vLayouts[victim]->m_wsID.c_str());
  // Erasing destroys the layout, so any pointer to it is dead from here on.
  m_vLayouts.erase(m_vLayouts.begin() + static_cast<std::ptrdiff_t>(victim));
  for (DWORD* index : {&m_nRootLayout, &m_nPrevLayout, &m_nCurLayout, &m_nExtLayout}) {
    // Layouts behind the erased one move down by one: with victim 3, index 5 becomes 4 and index 2
    // stays.
    if (*index > victim) --*index;
  }
}

void SipMgr::DeleteAllLayouts() { m_vLayouts.clear(); }

// Empty for an unmapped id, which RemoveLRULayout takes as a layout it could not load again.
std::u16string SipMgr::GetLayoutFile(const std::u16string& id) const {
  auto it = m_mapLayoutFiles.find(id);
  return it == m_mapLayoutFiles.end() ? std::u16string() : it->second;
}

std::u16string SipMgr::GetParam(const std::u16string& key) const {
  auto it = m_mapParams.find(key);
  return it == m_mapParams.end() ? std::u16string() : it->second;
}

// ---- the input method's operations -----------------------------------------------------------

void SipMgr::HideExtLayout() {
  if (m_hExtLayout != nullptr && IsWindowVisible(m_hExtLayout)) ShowWindow(m_hExtLayout, SW_HIDE);
}

void SipMgr::OnSelect() { Notify(0, SipSelected); }

void SipMgr::OnDeselect() {
  HideExtLayout();
  if (m_hLayout != nullptr) MoveWindow(m_hLayout, 0, 0, 0, 0, TRUE);
  // The callback is dropped only after the event, so receivers can still use it. From then on
  // AdjustLayoutWnd does nothing until RegisterCallback2 supplies another one.
  Notify(0, SipDeselected);
  m_pCallback = nullptr;
}

void SipMgr::OnShowing() {
  RECT sip{}, work{};
  if (m_hSipWnd != nullptr) GetWindowRect(m_hSipWnd, &sip);
  CalcWorkArea(&work);
  // The panel belongs at the left edge and on the bottom of the work area. The bottom counts only
  // when the work area starts below 0: with work.top 26 and work.bottom 748, a panel ending at 800
  // is placed again.
  if (sip.left != 0 || (work.top != 0 && sip.bottom != work.bottom)) {
    TYPHRA_LOG(2, u"[SipMgr::OnShowing] rcSip.left=%d, rcSip.top=%d, rcSip.right=%d, rcSip.bottom=%d", sip.left,
               sip.top, sip.right, sip.bottom);
    TYPHRA_LOG(2, u"[SipMgr::OnShowing] rcWorkArea.left=%d, rcWorkArea.top=%d, rcWorkArea.right=%d, rcWorkArea.bottom=%d",
               work.left, work.top, work.right, work.bottom);
    if (g_nAdjustingLayoutWnd++ == 0) AdjustLayoutWnd();
    g_nAdjustingLayoutWnd = 0;
  }
  Notify(0, SipShowing);
}

void SipMgr::OnHiding() {
  // Gives up the pen capture first, so a window about to disappear no longer draws the pen's
  // messages to itself.
  ReleaseCapture();
  HideExtLayout();
  // Both layouts let go of their keys before SipHiding is announced.
  SendEventToLayout(KeyEvtSip, KeyLeave);
  SendEventToExtLayout(KeyEvtSip, KeyLeave);
  Notify(0, SipHiding);
}

void SipMgr::SetIMMActiveContext(HWND window) {
  m_hImmTarget = window;
  if (m_hLayout != nullptr && !IsBlacklisted(window, BlacklistBookEdit)) {
    // Setting a timer with the same id again restarts it, so quick changes of the target lead to
    // one event, 200 ms after the last. For a window on the blacklist the target is stored but no
    // timer starts.
    SetTimer(m_hLayout, kImmContextTimer, 200, nullptr);
  }
}

void SipMgr::RegisterCallback2(IIMCallback2* callback) { m_pCallback = callback; }

// ---- geometry --------------------------------------------------------------------------------

void SipMgr::CalcWorkArea(RECT* rect) const {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A work area narrower than its bottom coordinate counts as portrait, a square one as landscape.
  // At 480 x 800 with a portrait cut of 52 the bottom becomes 748.
  LONG cut = work.right < work.bottom ? m_nMenuBarPortrait : m_nMenuBarLandscape;
  work.bottom = ClampToLong(static_cast<long long>(work.bottom) - cut);
  TYPHRA_LOG(1, u"[SipMgr::CalcWorkArea] rcWorkArea.left=%d, rcWorkArea.top=%d, rcWorkArea.right=%d, rcWorkArea.bottom=%d",
             work.left, work.top, work.right, work.bottom);
  *rect = work;
}

// Reports the icon, flags and rectangle the current layout needs; it does not move the window
// itself. Without a callback or a current layout there is nobody to tell or nothing to report.
void SipMgr::AdjustLayoutWnd() {
  Layout* layout = GetCurrentLayout();
  if (m_pCallback == nullptr || layout == nullptr) return;
  IMINFO info{};
  info.cbSize = sizeof info;
  if (m_hImageList == nullptr) {
    TYPHRA_LOG(2, u"[SipMgr::AdjustLayoutWnd] m_hImageList=%X", HandleToUlong(m_hImageList));
  } else {
    // The list holds the current layout's icon alone; black is its transparent colour.
    if (HBITMAP icon = layout->GetIconBmp()) {
      // Index -1 empties the whole list, so the new icon gets index 0, the one reported below.
      ImageList_Remove(m_hImageList, -1);
      ImageList_AddMasked(m_hImageList, icon, RGB(0, 0, 0));
    }
    if (ImageList_GetImageCount(m_hImageList) > 0) {
      info.hImageNarrow = info.hImageWide = m_hImageList;
      info.iNarrow = info.iWide = 0;
    } else {
      TYPHRA_LOG(2, u"[SipMgr::AdjustLayoutWnd] imiSip.hImageNarrow=%X, imiSip.hImageWide=%X",
                 HandleToUlong(info.hImageNarrow), HandleToUlong(info.hImageWide));
    }
  }
  SIPINFO sip{};
  // SipGetInfo needs the structure size filled in beforehand. The flags it returns are passed back
  // as they are, so the report does not change the panel's state.
  sip.cbSize = sizeof sip;
  if (SipGetInfo(&sip)) info.fdwFlags = sip.fdwFlags;
  RECT work{};
  CalcWorkArea(&work);
  // Stands on the bottom of the work area: with bottom 748 and a layout 240 high, the top is 508.
  info.rcSipRect = RECT{0, ClampToLong(static_cast<long long>(work.bottom) - layout->m_nHeight), layout->m_nWidth,
                        work.bottom};
  m_pCallback->SetImInfo(&info);
}

void SipMgr::ReceiveSipInfo() {
  Layout* layout = GetCurrentLayout();
  if (layout == nullptr || m_hLayout == nullptr) return;
  // The window is a child of the panel's window, so it sits at 0, 0 there and takes the layout's
  // size.
  MoveWindow(m_hLayout, 0, 0, layout->m_nWidth, layout->m_nHeight, FALSE);
}

// Puts the popup directly above the docked layout, or higher up when it would cover the rectangle
// to avoid; null means there is none. The window is only moved, not shown.
void SipMgr::AdjustExtLayoutWnd(const RECT* avoid) {
  Layout* current = GetCurrentLayout();
  Layout* ext = GetExtLayout();
  if (current == nullptr || ext == nullptr) return;
  RECT above{};
  CalcWorkArea(&above);
  above.bottom = ClampToLong(static_cast<long long>(above.bottom) - current->m_nHeight);
  // With the work area ending at 748, a docked layout 240 high and a popup 100 high, above.bottom
  // is 508 and the popup spans 408 to 508.
  RECT popup{0, ClampToLong(static_cast<long long>(above.bottom) - ext->m_nHeight), ext->m_nWidth, above.bottom};
  RECT meet{};
  if (avoid != nullptr && IntersectRect(&meet, avoid, &popup)) {
    long long h = static_cast<long long>(avoid->bottom) - avoid->top;
    long long top = avoid->top;
    // Leaves a gap of twice the avoided height: for 420 to 450, h is 30, so the popup spans 260 to
    // 360 and ends 60 above it.
    RECT alternative{0, ClampToLong(top - ext->m_nHeight - 2 * h), ext->m_nWidth, ClampToLong(top - 2 * h)};
    RECT both{};
    UnionRect(&both, &alternative, &above);
    // The union equals the free area only when the alternative lies wholly inside it; otherwise
    // the popup keeps its first place, even over the avoided rectangle.
    if (EqualRect(&both, &above)) popup = alternative;
  }
  if (m_hExtLayout != nullptr) MoveWindow(m_hExtLayout, 0, popup.top, ext->m_nWidth, ext->m_nHeight, FALSE);
}
