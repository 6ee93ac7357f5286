// The list-scene dialog.
#include "ListSceneDialog.h"

#include <algorithm>
#include <new>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

// Runs a dialog around one list of rows and keeps the rows fitted to the screen. OnInitDialog
// reads the metrics, makes the list and then calls FillList; NewRow depends on that order, as it
// needs both the metrics and m_list. LoadListMetrics works out the list rectangles for both
// orientations at once, so a rotation only picks the other one, loads its scene and lays the rows
// out again. WndProc offers messages to the handler table before the framework; row presses arrive
// there as WM_COMMAND, while clicks reach OnBnClicked, which keeps a single radio row ticked.
constexpr char16_t kListMetricsKey[] = u"Software\\Vornic\\SharedResource\\ListView";
// The room the taskbar and the soft-key bar take from the screen's height.
constexpr int kBarsHeight = 104;

// Messages the dialog handles itself, before the framework.
struct ListSceneMessage {
  UINT message;
  LRESULT (CListSceneDialog::*handler)(WPARAM, LPARAM);
};
// OnCommand is virtual, so the pointer in this table calls a derived dialog's override.
const ListSceneMessage ListSceneMessageMap[] = {
    {WM_SETTINGCHANGE, &CListSceneDialog::OnSettingChange},
    {WM_COMMAND, &CListSceneDialog::OnCommand},
};

// A value that cannot be read counts as 0. The cast keeps negative metrics: 0xFFFFFFFF becomes -1.
std::int32_t ReadMetric(LPCWSTR name) {
  DWORD value = 0;
  if (RegistryGetDWORD(HKEY_LOCAL_MACHINE, kListMetricsKey, name, &value) != S_OK) return 0;
  return static_cast<std::int32_t>(value);
}

// A square screen is not landscape, which agrees with the portrait scene chosen for orientation 0.
bool Landscape() { return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN); }

}  // namespace

CListSceneDialog::CListSceneDialog(HINSTANCE instance, HWND parent, int listMode, int menuBarId)
    : SxSceneDialog(instance, parent), m_listMode(listMode), m_menuBarId(menuBarId) {}

// The list is taken out of the dialog before it is deleted, so the dialog keeps no pointer to a
// freed control.
CListSceneDialog::~CListSceneDialog() {
  if (m_list != nullptr) RemoveControl(m_list);
  delete m_list;
  m_list = nullptr;
}

void CListSceneDialog::OnOrientationChange(WPARAM, LPARAM) {}

// Longer names are cut to MAX_PATH - 1 characters and still end in a null. OnInitDialog reads
// them, so they must be set before the dialog opens.
void CListSceneDialog::SetSceneFiles(LPCWSTR sceneFile, LPCWSTR portraitScene, LPCWSTR landscapeScene) {
  if (sceneFile == nullptr || portraitScene == nullptr || landscapeScene == nullptr) return;
  StringCchCopyW(m_sceneFile, MAX_PATH, sceneFile);
  StringCchCopyW(m_portraitScene, MAX_PATH, portraitScene);
  StringCchCopyW(m_landscapeScene, MAX_PATH, landscapeScene);
}

// 240 x 320 gives 1, 320 x 240 gives -1 and 240 x 240 gives 0.
int CListSceneDialog::ScreenOrientation() {
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  return height > width ? 1 : width > height ? -1 : 0;
}

BOOL CListSceneDialog::OnInitDialog() {
  SetMenuBarData(m_menuBarId, 1);
  SetScreenMode(0);
  SetSkinFilename(m_sceneFile);
  m_orientation = ScreenOrientation();
  SetSceneName(m_orientation == -1 ? m_landscapeScene : m_portraitScene);
  SxSceneDialog::OnInitDialog();
  // The order matters: CreateList uses the rectangles and background colour read here, and
  // FillList needs the list and the row height.
  LoadListMetrics();
  CreateList();
  FillList();
  EnableScrolling(FALSE);
  UpdateScene();
  return 1;
}

void CListSceneDialog::LoadListMetrics() {
  m_rowWidth = GetSystemMetrics(SM_CXSCREEN);
  // One pixel more than the stored height: 36 gives 37, and the divider takes the bottom pixel.
  // When the value is missing, rows are 1 high.
  m_rowHeight = ReadMetric(u"list_SelectorColumnHeight") + 1;
  m_leftPadding = ReadMetric(u"list_left_padding");
  m_rightPadding = ReadMetric(u"list_right_padding");
  m_checkboxRightMargin = ReadMetric(u"list_checkbox_right_margin");
  m_radioRightMargin = ReadMetric(u"list_radiobtn_right_margin");
  m_contentTopPadding = ReadMetric(u"list_content_top_padding");
  m_subContentTopPadding = ReadMetric(u"list_sub_content_top_padding");
  // Every mode except radio takes the check box margin, so titles keep that room even in a list
  // without marks.
  m_markRightMargin = m_listMode == ListModeRadio ? m_radioRightMargin : m_checkboxRightMargin;
  LoadSceneStyle();
  if (const char16_t* mark = CCheckListItem::MarkImage(m_listMode)) {
    // Starts from the current size, since GetImageSize leaves it alone when the image cannot be
    // loaded.
    SIZE size{m_markWidth, m_markHeight};
    GetImageSize(mark, 6, &size);
    m_markWidth = size.cx;
    m_markHeight = size.cy;
  }
  // Sorting the two sides makes the result independent of how the screen is turned now. With a 240
  // x 320 screen and title bars 24 high, the landscape list is 240 - 24 - 104 = 112 high and the
  // portrait list 320 - 24 - 104 = 192.
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  int shorter = std::min(width, height), longer = std::max(width, height);
  GetImageSize(u"\\windows\\common_l_bg_titlebar_v1.png", 1, &m_landscapeTitleBar);
  m_landscapeListRect = RECT{0, 0, m_landscapeTitleBar.cx, shorter - m_landscapeTitleBar.cy - kBarsHeight};
  GetImageSize(u"\\windows\\common_bg_titlebar_v1.png", 1, &m_portraitTitleBar);
  m_portraitListRect = RECT{0, 0, m_portraitTitleBar.cx, longer - m_portraitTitleBar.cy - kBarsHeight};
}

void CListSceneDialog::GetImageSize(LPCWSTR path, int frames, SIZE* size) {
  if (path == nullptr || path[0] == 0 || size == nullptr) return;
  SxPictureInfo info{};
  info.frames = static_cast<BYTE>(frames);
  IxBitmap* bitmap = nullptr;
  if (SxImageManager::s_ImgManager.LoadImageW(path, 1, &info, &bitmap) != S_OK || bitmap == nullptr) return;
  // At least 1, so the division below cannot be by zero. A strip 132 wide with 6 frames gives a
  // width of 22.
  int count = std::max(1, bitmap->GetFrameCount());
  *size = SIZE{bitmap->GetWidth() / count, bitmap->GetHeight()};
  // Only the size is wanted, so the image is given back at once.
  SxImageManager::s_ImgManager.ReleaseImage(bitmap);
}

// Reads from the scene that is loaded now, so after a rotation it has to follow LoadScene.
void CListSceneDialog::LoadSceneStyle() {
  HFONT titleFont = nullptr, subtitleFont = nullptr;
  COLORREF c0 = 0, c1 = 0, c3 = 0;
  GetFont(5, &titleFont);
  GetFont(3, &subtitleFont);
  GetColor(0, &c0);
  GetColor(1, &c1);
  GetColor(3, &c3);
  CCheckListItem::SetSharedStyle(titleFont, subtitleFont, c0, c1, 0, c3);
  GetColor(4, &m_listBackground);
}

void CListSceneDialog::CreateList() {
  m_list = new (std::nothrow) SxListView(this, this);
  // A failed allocation leaves m_list null; NewRow, GetRow and the layout methods test for that.
  if (m_list == nullptr) return;
  const RECT& rect = Landscape() ? m_landscapeListRect : m_portraitListRect;
  if (m_list->Create(0x10000020u, rect, GetGlueWnd(), kListId)) {
    m_list->SetBkgColor(m_listBackground);
    AddControl(m_list);
  }
}

CheckListMetrics CListSceneDialog::GetRowMetrics() const {
  return CheckListMetrics{m_leftPadding,          m_rightPadding,    m_contentTopPadding, m_subContentTopPadding,
                          m_markRightMargin,      m_markWidth,       m_markHeight};
}

CCheckListItem* CListSceneDialog::NewRow(int n, LPCWSTR title, LPCWSTR subtitle) {
  if (m_list == nullptr) return nullptr;
  // With a row height of 37, row 2 spans 74 to 111 and has the id 10002.
  RECT row{0, n * m_rowHeight, m_rowWidth, (n + 1) * m_rowHeight};
  CheckListMetrics m = GetRowMetrics();
  RECT titleRect = subtitle != nullptr ? CCheckListItem::TitleRect(row, m) : CCheckListItem::TitleOnlyRect(row, m);
  RECT subtitleRect = subtitle != nullptr ? CCheckListItem::SubtitleRect(row, m) : RECT{};
  RECT markRect = m_listMode != ListModeNone ? CCheckListItem::MarkRect(row, m) : RECT{};
  auto* item = new (std::nothrow) CCheckListItem(m_list->AsIxHostListener(), m_list->AsIxControlNotifyListener());
  if (item == nullptr) return nullptr;
  // The list mode doubles as the mark type, so the values of ListMode and the cases in MarkImage
  // must stay in step.
  if (!item->CreateRow(title, subtitle, titleRect, subtitleRect, markRect, m_listMode, 0x10000000u, row, GetGlueWnd(),
                       kFirstRowId + n)) {
    delete item;
    return nullptr;
  }
  return item;
}

// Null also when the item is of another class than CCheckListItem.
CCheckListItem* CListSceneDialog::GetRow(int index) const {
  return m_list != nullptr ? dynamic_cast<CCheckListItem*>(m_list->GetItem(index)) : nullptr;
}

LRESULT CListSceneDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const ListSceneMessage& entry : ListSceneMessageMap) {
    if (entry.message == message) {
      // A nonzero result ends the message here; zero lets the framework handle it as well.
      if ((this->*entry.handler)(wParam, lParam) != 0) return 0;
      break;
    }
  }
  return SxSceneDialog::WndProc(message, wParam, lParam);
}

LRESULT CListSceneDialog::OnSettingChange(WPARAM wParam, LPARAM lParam) {
  if (wParam == kRotationSetting) {
    OnOrientationChange(wParam, lParam);
    ReloadScene();
    RestoreTopIndex();
  }
  // Zero for a rotation too, so the framework still sees each setting change.
  return 0;
}

void CListSceneDialog::ReloadScene() {
  int orientation = ScreenOrientation();
  // Repeated messages for the same orientation do no work.
  if (orientation == m_orientation) return;
  if (Landscape()) {
    LoadScene(m_sceneFile, m_landscapeScene, FALSE, FALSE);
    LoadSceneStyle();
    RelayoutItems(m_landscapeListRect);
  } else {
    LoadScene(m_sceneFile, m_portraitScene, FALSE, FALSE);
    // Comes before RelayoutItems, which gives the rows the shared fonts set here.
    LoadSceneStyle();
    RelayoutItems(m_portraitListRect);
  }
  m_orientation = orientation;
}

void CListSceneDialog::RelayoutItems(const RECT& listRect) {
  if (m_list == nullptr) return;
  m_list->SetPos(listRect, FALSE, TRUE);
  for (int i = 0; SxListViewItem* item = m_list->GetItem(i); ++i) {
    RECT pos;
    item->GetPos(&pos);
    // Only the right edge moves: from 240 to 320 wide, row 2 stays at 74 to 111. SetPos has to
    // precede Relayout, which reads the row's position back.
    pos.right = listRect.right;
    item->SetPos(pos, FALSE, TRUE);
    if (auto* row = dynamic_cast<CCheckListItem*>(item)) {
      row->Relayout(m_leftPadding, m_rightPadding, m_contentTopPadding, m_subContentTopPadding, m_markRightMargin,
                    m_markWidth, m_markHeight);
    }
  }
}

void CListSceneDialog::RestoreTopIndex() {
  if (m_list != nullptr) m_list->SetTopIndex(m_list->GetTopIndex(), FALSE);
}

// An override must pass on the commands it does not handle, or row presses no longer reach the
// divider rule below.
LRESULT CListSceneDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  WORD command = LOWORD(wParam);
  if (command != kRowReleased && command != kRowPressed) return 0;
  int id = static_cast<int>(static_cast<LONG>(lParam));
  // The row above the pressed one hides its divider while the press lasts.
  if (CCheckListItem* above = GetRow(id - kFirstRowId - 1)) above->HideDivider(wParam == kRowPressed);
  return 1;
}

void CListSceneDialog::OnBnClicked(int id) {
  CCheckListItem* row = GetRow(id - kFirstRowId);
  // The clicked row has already updated its mark, so an unticked one here means there is nothing
  // to clear.
  if (row == nullptr || row->GetCheck() == 0 || row->GetMarkType() != ListModeRadio) return;
  for (int i = 0; SxListViewItem* item = m_list->GetItem(i); ++i) {
    auto* other = dynamic_cast<CCheckListItem*>(item);
    if (other != nullptr && other != row) other->SetCheck(0);
  }
}

void CListSceneDialog::OnApply() {}

void CListSceneDialog::OnOK() {
  // Runs before the base handles OK, while the rows can still be read. OnCancel never calls it.
  OnApply();
  SxSceneDialog::OnOK();
}

void CListSceneDialog::OnCancel() { SxSceneDialog::OnCancel(); }
