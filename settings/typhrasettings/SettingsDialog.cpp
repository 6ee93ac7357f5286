// The main list.
#include "SettingsDialog.h"

#include <iterator>
#include <new>
#include <vector>

#include "InputOptionsDialog.h"
#include "KeybdDialogs.h"
#include "SettingsRegistry.h"
#include "SettingsStrings.h"
#include "platform/text.h"
#include "vinfodex/Vinfodex.h"

namespace {

// Fills the main list and runs what its rows stand for. FillList picks one of two row tables by
// the screen's shape and stores each row's command as the row's value. OnBnClicked turns a control
// id back into a row and posts that value as WM_RUNCOMMAND, and WndProc hands it to RunCommand.
// From there a page runs modally, a program starts through the shell, or ShowVersionBox shows the
// numbers GetFileVersionWords reads from the version resource.
struct MainListRow {
  UINT title;
  UINT subtitle;  // 0: none
  // Kept beside the texts because a row's position does not identify it: languages is row 1 in
  // portrait but row 0 in landscape.
  int command;
};
const MainListRow kPortraitRows[] = {
    {1400, 1401, CommandKeyboardType}, {1402, 1403, CommandKeyboardLanguages}, {1404, 1405, CommandInputOptions},
    {1406, 1407, CommandEditor},       {1013, 1014, CommandTutorial},          {1408, 0, CommandVersion},
};
// Keyboard type and tutorial are portrait matters.
const MainListRow kLandscapeRows[] = {
    {1402, 1403, CommandKeyboardLanguages},
    {1404, 1405, CommandInputOptions},
    {1406, 1407, CommandEditor},
    {1408, 0, CommandVersion},
};

// Started through the shell; nobody waits for it or checks that it started.
void ShellStart(LPCWSTR file, LPCWSTR parameters) {
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  // No process handle is asked for, so there is none to close afterwards.
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = nullptr;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOW;
  ShellExecuteEx(&info);
}

// Dialog must take (instance, parent, listMode). The page is owned here and deleted once DoModal
// returns, so a page class must not delete itself. When memory runs out, the tap simply has no
// effect.
template <typename Dialog>
void RunListPage(HINSTANCE instance, HWND parent, int listMode, LPCWSTR sceneFile) {
  auto* page = new (std::nothrow) Dialog(instance, parent, listMode);
  if (page == nullptr) return;
  // The scenes have to be named before DoModal, which runs the page.
  page->SetSceneFiles(sceneFile, u"Scene_P", u"Scene_L");
  page->DoModal(nullptr);
  delete page;
}

}  // namespace

void StartTutorial() { ShellStart(u"\\windows\\Clipview.exe", u"\\windows\\Guidereel.swf"); }

// Menu bar 102 must already be registered; SettingsInitInstance does that before it constructs
// this dialog.
CSettingsDialog::CSettingsDialog(HINSTANCE instance, HWND parent, int listMode)
    : CListSceneDialog(instance, parent, listMode, kMenuBar) {}

// The row table depends on the screen's shape, so turning the device rebuilds the whole list.
// FillList measures the screen itself, which is why the parameters go unused.
void CSettingsDialog::OnOrientationChange(WPARAM, LPARAM) { FillList(); }

LRESULT CSettingsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kCommandDone:
      OnOK();
      return 1;
    case kCommandCancel:
    case kCommandCloseList:
      OnCancel();
      return 1;
    default:
      return CListSceneDialog::OnCommand(wParam, lParam);
  }
}

void CSettingsDialog::FillList() {
  // Without a list control there is nothing to fill.
  if (m_list == nullptr) return;
  // A refill would otherwise append a second set of rows after the old ones.
  m_list->ResetContent();
  // Strictly wider than high: 320x240 is landscape, while a square screen counts as portrait.
  const bool landscape = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
  const MainListRow* rows = landscape ? kLandscapeRows : kPortraitRows;
  const int count = static_cast<int>(landscape ? std::size(kLandscapeRows) : std::size(kPortraitRows));
  for (int n = 0; n < count; ++n) {
    WCHAR title[MAX_PATH] = {}, subtitle[MAX_PATH] = {};
    LoadSettingsString(GetGlueInstance(), rows[n].title, title, MAX_PATH);
    if (rows[n].subtitle != 0) LoadSettingsString(GetGlueInstance(), rows[n].subtitle, subtitle, MAX_PATH);
    // A null subtitle, rather than an empty one, marks a row without a second line. The index n is
    // what OnBnClicked later recovers from the control id.
    CCheckListItem* row = NewRow(n, title, rows[n].subtitle != 0 ? subtitle : nullptr);
    // The rows added so far stay usable.
    if (row == nullptr) break;
    row->SetValue(rows[n].command);
    row->ApplyNormalTextColor(FALSE);
    m_list->AddItem(row, FALSE);
  }
  m_list->SetTopIndex(0, TRUE);
}

void CSettingsDialog::OnBnClicked(int id) {
  // Control ids run from kFirstRowId in row order. In landscape, id kFirstRowId gives row 0, whose
  // value is CommandKeyboardLanguages. An id without a row is ignored.
  if (CCheckListItem* row = GetRow(id - kFirstRowId)) {
    PostMessageW(GetSafeHwnd(), WM_RUNCOMMAND, static_cast<WPARAM>(row->GetValue()), 0);
  }
}

LRESULT CSettingsDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RUNCOMMAND) {
    RunCommand(static_cast<int>(wParam));
    return 1;
  }
  return CListSceneDialog::WndProc(message, wParam, lParam);
}

// The three pages block until they are closed, whereas the editor and the tutorial are only
// started. An unknown command does nothing.
void CSettingsDialog::RunCommand(int command) {
  switch (command) {
    case CommandKeyboardType:
      RunListPage<CKeybdTypeDialog>(GetGlueInstance(), GetSafeHwnd(), ListModeRadio, u"Keybd_Type.xml");
      break;
    case CommandKeyboardLanguages:
      RunListPage<CKeybdLangDialog>(GetGlueInstance(), GetSafeHwnd(), ListModeCheck, u"Keybd_Lang.xml");
      break;
    case CommandInputOptions:
      if (auto* page = new (std::nothrow) CInputOptionsDialog(GetGlueInstance(), GetSafeHwnd())) {
        page->DoModal(nullptr);
        delete page;
      }
      break;
    case CommandEditor:
      ShellStart(u"Lexipad.exe", nullptr);
      break;
    case CommandTutorial:
      StartTutorial();
      break;
    case CommandVersion:
      ShowVersionBox();
      break;
    default:
      break;
  }
}

void CSettingsDialog::ShowVersionBox() {
  IVornicVerInfo2* box = GetIVornicVerInfo2();
  if (box == nullptr) return;
  WCHAR title[MAX_PATH] = {};
  LoadSettingsString(GetGlueInstance(), settings_strings::kVersionBoxTitle, title, MAX_PATH);
  box->SetTitle(title);
  WORD major = 0, minor = 0, high = 0, low = 0;
  GetFileVersionWords(1, &major, &minor);
  box->SetVersion(major, minor);
  GetFileVersionWords(2, &high, &low);
  WCHAR text[32] = {};
  // Two 16-bit numbers need at most "65535.65535", 11 characters and the terminator.
  StringCchPrintfW(text, 32, u"%d.%d", static_cast<int>(high), static_cast<int>(low));
  box->SetVersionText(text);
  box->SetYears(2003, 2009);
  // A locked device shows the box on its own.
  DWORD locked = settings_registry::ReadDwordOr(settings_registry::kStateKey, u"Lock", 0);
  box->Show(locked == 0 ? GetSafeHwnd() : nullptr);
  // Handing it back does not free it.
  ReleaseIVornicVerInfo2(box);
  delete box;
}

bool GetFileVersionWords(int which, WORD* high, WORD* low) {
  // Checked before anything is read, and the outputs are assigned only at the very end, so every
  // failure leaves them as the caller set them.
  if ((which != 1 && which != 2) || high == nullptr || low == nullptr) return false;
  const char16_t* file = u"\\Windows\\typhra.dll";
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file, &handle);
  if (size == 0) return false;
  std::vector<BYTE> buffer;
  // Running out of memory is reported like any other unreadable version instead of escaping as an
  // exception.
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!GetFileVersionInfoW(file, handle, size, buffer.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The path "\\" asks for the root block, the fixed file info. The pointer it gives lies inside
  // buffer, so it must not outlive it.
  if (!VerQueryValueW(buffer.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  // Each half packs two numbers: 0x00010002 gives high 1 and low 2.
  DWORD word = which == 1 ? info->dwFileVersionMS : info->dwFileVersionLS;
  *high = HIWORD(word);
  *low = LOWORD(word);
  return true;
}
