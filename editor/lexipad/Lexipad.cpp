// Start-up and main window of the editor.
#include "Lexipad.h"

#include <new>

#include "UserDictDialog.h"
#include "platform/gdi.h"
#include "platform/menus.h"
#include "platform/text.h"
#include "scenix/Scenix.h"

namespace {

struct EditorString {
  UINT id;
  const char16_t* text;
};
// Looked up by id in LoadEditorString; an id without a row here reads as an empty string.
const EditorString kStrings[] = {
    {kStringTitle, u"User Dictionary"},
    {kStringOk, u"Delete"},
    {kStringCancel, u"Cancel"},
};

// Nothing is handled here, so destroying this window posts no quit message; the loop in EditorMain
// ends through the one EditorInitInstance posts.
LRESULT EditorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// The running instance and the dialog it shows (a popup it owns) come forward.
void BringForward(HWND running) {
  SetForegroundWindow(running);
  // Walks the top-level windows from the front of the z-order and stops at the first visible one
  // owned by the running window; without such a popup only the main window comes forward.
  for (HWND h = GetWindow(running, GW_HWNDFIRST); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h != running && GetWindow(h, GW_OWNER) == running && IsWindowVisible(h)) {
      SetForegroundWindow(h);
      break;
    }
  }
}

}  // namespace

void RegisterEditorSoftKeys(HINSTANCE instance) {
  WCHAR ok[32] = {}, cancel[32] = {};
  LoadEditorString(instance, kStringOk, ok, 32);
  LoadEditorString(instance, kStringCancel, cancel, 32);
  const SxSoftKey keys[2] = {{CUserDictDialog::kCommandOk, ok}, {CUserDictDialog::kCommandCancel, cancel}};
  SxRegisterMenuBar(CUserDictDialog::kMenuBar, keys, 2);
}

int LoadEditorString(HINSTANCE, UINT id, LPWSTR buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  for (const EditorString& s : kStrings) {
    if (s.id != id) continue;
    // A text that is too long is cut and still terminated, so measuring the buffer gives the
    // length really copied: capacity 5 turns Delete into Dele and returns 4.
    StringCchCopyW(buffer, static_cast<size_t>(capacity), s.text);
    return lstrlenW(buffer);
  }
  buffer[0] = 0;
  return 0;
}

ATOM RegisterEditorClass(HINSTANCE instance, LPCWSTR className) {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &EditorWndProc;
  wc.hInstance = instance;
  wc.hIcon = nullptr;  // the platform has no icon resources
  wc.hCursor = nullptr;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = className;
  return RegisterClassW(&wc);
}

bool EditorInitInstance(HINSTANCE instance) {
  WCHAR className[32] = {};
  StringCchCopyW(className, 32, kEditorClassName);
  SHInitExtraControls();
  WCHAR title[kTitleChars + 1] = {};
  LoadEditorString(instance, kStringTitle, title, kTitleChars + 1);

  // The search must come before this instance creates its own window, which has the same class and
  // title and could be found instead.
  if (HWND running = FindWindowW(className, title)) {
    BringForward(running);
    return false;
  }
  if (RegisterEditorClass(instance, className) == 0) return false;
  HWND window = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return false;

  SxSetStringLoader(&LoadEditorString);
  RegisterEditorSoftKeys(instance);
  if (auto* dialog = new (std::nothrow) CUserDictDialog(instance, window)) {
    dialog->SetSceneFiles(u"Lexipad.xml", u"Lexipad_P", u"Lexipad_L");
    dialog->DoModal(nullptr);
    delete dialog;  // closes the dictionary: the image reaches the file if it changed
  }
  // Posted even when the dialog could not be allocated: the result is true either way, and
  // EditorMain then enters a loop that needs a quit message to end.
  PostQuitMessage(0);
  return true;
}

int EditorMain(HINSTANCE instance) {
  // No quit message has been posted on this path, so entering the loop could wait forever.
  if (!EditorInitInstance(instance)) return 0;
  MSG msg{};
  while (SxGetMessage(&msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
