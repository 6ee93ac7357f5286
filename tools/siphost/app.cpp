#include "app.h"

#include "ime.h"
#include "output.h"

namespace siphost {

namespace {

// The virtual key that carries input-method commands, and the message that tells the
// window a host event is queued for it.
constexpr WPARAM kImeCommandKey = 0x18;
constexpr UINT kHostEventMessage = WM_USER + 0x50;

// Key-state bits of the host's character events.
constexpr UINT kStateShift = 0x20000000u;

const char* CommandName(DWORD command) {
  switch (command) {
    case 41: return "ImeCmdBeforeString";
    case 112: return "ImeCmdInput";
    case 113: return "ImeCmdModuleReady";
    case 114: return "ImeCmdSelect";
    case 115: return "ImeCmdDeselect";
    case 116: return "ImeCmdMultitapInput";
    case 117: return "ImeCmdMultitapCommit";
    case 119: return "ImeCmdQwipOff";
    case 120: return "ImeCmdQwipOn";
    case 122: return "ImeCmdExtOpen";
    case 123: return "ImeCmdLayoutRefresh";
    case 125: return "ImeCmdQwipOffByUser";
    case 126: return "ImeCmdQwipOnByUser";
    default: return "unknown";
  }
}

}  // namespace

Application::~Application() {
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  if (!className_.empty()) UnregisterClassW(className_.c_str(), nullptr);
}

bool Application::Create(const std::u16string& className, const RECT& area) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = className.c_str();
  if (RegisterClassW(&wc) == 0) return false;
  className_ = className;
  window_ = CreateWindowExW(0, className.c_str(), u"", WS_VISIBLE, area.left, area.top, area.right - area.left,
                            area.bottom - area.top, nullptr, nullptr, nullptr, nullptr);
  if (window_ == nullptr) return false;
  SetWindowLongPtrW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetForegroundWindow(window_);
  SetFocus(window_);
  return true;
}

void Application::Post(Event event) {
  pending_.push_back(std::move(event));
  PostMessageW(window_, kHostEventMessage, 0, 0);
}

void Application::DeliverChar(UINT virtualKey, UINT keyState, char16_t c) {
  Post(Event{Event::Char, virtualKey, keyState, std::u16string(1, c)});
}

void Application::DeliverString(const std::u16string& text) { Post(Event{Event::String, 0, 0, text}); }

void Application::DeliverVirtualKey(BYTE virtualKey, DWORD flags) {
  Post(Event{Event::VirtualKey, virtualKey, flags, std::u16string()});
}

LRESULT Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* app = reinterpret_cast<Application*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (app == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case kHostEventMessage:
      app->OnEvent();
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      app->OnKey(message, wParam, lParam);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void Application::Insert(char16_t c) {
  if (c == 0x08) {
    if (!text_.empty()) text_.pop_back();
  } else {
    text_ += c == u'\r' ? u'\n' : c;
  }
}

void Application::ShowText() { SetWindowTextW(window_, text_.c_str()); }

bool Application::Pick(int n, std::string* error) {
  if (ime_ == nullptr) {
    *error = "pick: the application has no input method";
    return false;
  }
  std::u16string word;
  if (!ime_->Pick(n, &word, error)) return false;
  text_ += word;
  ShowText();
  return true;
}

void Application::OnEvent() {
  if (pending_.empty()) return;
  Event event = std::move(pending_.front());
  pending_.pop_front();
  switch (event.kind) {
    case Event::Char: {
      char16_t c = event.text[0];
      Out("app char %s %s vk 0x%02X%s", Quote(event.text).c_str(), CodePoint(c).c_str(), event.virtualKey & 0xFF,
          (event.flags & kStateShift) != 0 ? " shift" : "");
      std::u16string word;
      bool taken = ime_ != nullptr && ime_->OnChar(c, &word);
      text_ += word;
      if (!taken) Insert(c);
      break;
    }
    case Event::String: {
      Out("app string %s", Quote(event.text).c_str());
      std::u16string word;
      if (ime_ != nullptr) ime_->Commit(&word);
      text_ += word + event.text;
      break;
    }
    case Event::VirtualKey:
      Out("app vkey 0x%02X %s%s", event.virtualKey & 0xFF, (event.flags & 0x2u) != 0 ? "up" : "down",
          (event.flags & 0x4u) != 0 ? " silent" : "");
      break;
  }
  ShowText();
}

void Application::OnKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD bits = static_cast<DWORD>(lParam);
  if (wParam == kImeCommandKey && message == WM_KEYDOWN) {
    const DWORD command = (bits >> 16) & 0xFF;
    if ((bits & ~0x00FF0000u) != 0) {
      Out("app command %lu %s (key-down lParam 0x%08lX)", static_cast<unsigned long>(command), CommandName(command),
          static_cast<unsigned long>(bits));
    } else {
      Out("app command %lu %s", static_cast<unsigned long>(command), CommandName(command));
    }
    if (openCommand_ >= 0) Out("app command %ld had no key-up", openCommand_);
    openCommand_ = static_cast<long>(command);
    if (command == 119 || command == 125) prediction_ = 0;
    if (command == 120 || command == 126) prediction_ = 1;
    if (ime_ != nullptr) ime_->OnCommand(command);
    return;
  }
  if (wParam == kImeCommandKey && message == WM_KEYUP) {
    const DWORD command = (bits >> 16) & 0xFF;
    const DWORD expected = (command << 16) | 0x80000000u;
    if (bits != expected || openCommand_ != static_cast<long>(command)) {
      Out("app command key-up lParam 0x%08lX without its key-down", static_cast<unsigned long>(bits));
    }
    openCommand_ = -1;
    return;
  }
  Out("app %s 0x%02lX lParam 0x%08lX", message == WM_CHAR ? "WM_CHAR" : message == WM_KEYDOWN ? "WM_KEYDOWN" : "WM_KEYUP",
      static_cast<unsigned long>(wParam & 0xFFFF), static_cast<unsigned long>(bits));
}

void Application::Finish() {
  std::u16string word;
  if (ime_ != nullptr && ime_->Commit(&word)) text_ += word;
  ShowText();
  Out("app text %s", Quote(text_).c_str());
}

}  // namespace siphost
