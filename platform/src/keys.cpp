// Hardware keys and typed text as they reach programs, the translation of key-downs into
// characters, and the input method's composition (of which there is never one).
#include "controls_internal.h"
#include "internal.h"
#include "window_internal.h"

namespace platform {
namespace {

// The character a key-down produces, 0 for none (the phone's star and pound keys, VK_F8
// and VK_F9, produce none).
WCHAR KeyCharacter(WPARAM key) {
  if (key >= '0' && key <= '9') return static_cast<WCHAR>(key);
  if (key >= 'A' && key <= 'Z') return static_cast<WCHAR>(key - 'A' + 'a');
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return static_cast<WCHAR>('0' + (key - VK_NUMPAD0));
  switch (key) {
    case VK_SPACE:
      return u' ';
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_RETURN:
      return 13;
    case VK_ESCAPE:
      return 27;
    case VK_MULTIPLY:
      return u'*';
    case VK_ADD:
      return u'+';
    case VK_SUBTRACT:
      return u'-';
    case VK_DECIMAL:
      return u'.';
    case VK_DIVIDE:
      return u'/';
    default:
      return 0;
  }
}

// A key's character is taken before anything queued after the key: posted to the front of
// the window's queue, as input that follows the key is read after posted messages.
BOOL PostCharacterFirst(HWND window, WCHAR character, LPARAM keyData) {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  auto target = FindWindowLocked(window);
  if (!target || target->destroying || !target->queue->alive) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  target->queue->posted.push_front(MSG{window, WM_CHAR, character, keyData, static_cast<DWORD>(Ticks64()), {}});
  target->queue->wake.notify_all();
  return TRUE;
}

HWND KeyboardTarget() {
  HWND target = GetFocus();
  return target != nullptr ? target : GetForegroundWindow();
}

}  // namespace
}  // namespace platform

using namespace platform;

BOOL PlatformKeyEvent(BYTE virtualKey, DWORD flags, LPARAM keyData) {
  bool up = (flags & KEYEVENTF_KEYUP) != 0;
  if (keyData == 0) keyData = up ? static_cast<LPARAM>(0xC0000001u) : 1;
  if (MenusTakeKey(virtualKey, up, keyData)) return TRUE;
  HWND target = KeyboardTarget();
  if (target == nullptr) return FALSE;
  return PostMessageW(target, up ? WM_KEYUP : WM_KEYDOWN, virtualKey, keyData);
}

void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR) {
  bool up = (flags & KEYEVENTF_KEYUP) != 0;
  DWORD data = (static_cast<DWORD>(scanCode) << 16) | (up ? 0xC0000001u : 1u);
  PlatformKeyEvent(virtualKey, flags, static_cast<LPARAM>(data));
}

BOOL PlatformTypeText(LPCWSTR text) {
  HWND target = KeyboardTarget();
  if (target == nullptr || text == nullptr) return FALSE;
  for (const WCHAR* c = text; *c != 0; ++c) PostMessageW(target, WM_CHAR, *c, 1);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || msg->message != WM_KEYDOWN || msg->hwnd == nullptr) return FALSE;
  WCHAR c = KeyCharacter(msg->wParam);
  if (c == 0) return FALSE;
  return PostCharacterFirst(msg->hwnd, c, msg->lParam);
}

HIMC ImmGetContext(HWND window) {
  return IsWindow(window) ? reinterpret_cast<HIMC>(static_cast<std::uintptr_t>(1)) : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC context) { return context != nullptr ? TRUE : FALSE; }

BOOL ImmNotifyIME(HIMC context, DWORD, DWORD, DWORD) { return context != nullptr ? TRUE : FALSE; }
