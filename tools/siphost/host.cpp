/*
 * Loads the input method library, gives its keyboard a panel window and passes what the keyboard
 * sends on to the application. Load has to succeed before Start, which uses im_ and app_
 * unchecked. Start selects the input method into the panel, registers this object as its callback
 * and announces the panel's size before showing it. From then on the input method calls SetImInfo
 * and the Send methods, while show and hide requests arrive as messages posted to the panel.
 * placed_ and shown_ hold the panel's state, which PublishSipInfo turns into the system's panel
 * record.
 */
#include "host.h"

#include "app.h"
#include "output.h"
#include "platform/com.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace siphost {

namespace {

// {5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}
constexpr CLSID kTyphraClsid = {0x5E2A9C41, 0x7D3B, 0x4F08, {0xB6, 0xE1, 0x93, 0xC0, 0xA4, 0x7D, 0x2F, 0x15}};
const WCHAR kPanelClass[] = u"SipWndClass";
const WCHAR kKeyboardClass[] = u"QorSipWindowClass";
const WCHAR kExtPopupClass[] = u"QorSipWindowClassExt";
// Showing or hiding the panel is done from the panel's own message, not inside the input
// method's call that asked for it.
constexpr UINT kPanelShowMessage = WM_USER + 0x51;
// Key-state bit of a character event that carries no character (the key-up).
constexpr UINT kStateNoChar = 0x10000u;
// Only the starting height; the input method can replace it through SetImInfo.
constexpr int kDefaultPanelHeight = 100;

template <typename Fn>
Fn Bind(HMODULE module, LPCWSTR name) {
  // The step through void (*)() avoids a direct cast between unrelated function types, which
  // compilers warn about. A missing export gives null, so the caller has to check.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

std::u16string RegistryText(HKEY root, const std::u16string& key) {
  WCHAR text[MAX_PATH] = {0};
  // The null value name reads the key's default value. A failed read gives the same empty string
  // as an empty value.
  if (FAILED(RegistryGetString(root, key.c_str(), nullptr, text, MAX_PATH))) return std::u16string();
  return text;
}

}  // namespace

SipHost::~SipHost() { Stop(); }

bool SipHost::Load(std::string* error) {
  // Failures after this point leave module_ set; Stop frees the library.
  module_ = LoadLibraryW(u"\\windows\\typhra.dll");
  if (module_ == nullptr) {
    *error = "cannot load \\windows\\typhra.dll";
    return false;
  }
  auto registerServer = Bind<LPFNREGISTERSERVER>(module_, u"DllRegisterServer");
  auto getClassObject = Bind<LPFNGETCLASSOBJECT>(module_, u"DllGetClassObject");
  if (registerServer == nullptr || getClassObject == nullptr) {
    *error = "typhra lacks DllRegisterServer or DllGetClassObject";
    return false;
  }
  // Registration comes before the registry is read, because the checks below look for the class
  // keys.
  if (registerServer() != S_OK) {
    *error = "typhra's DllRegisterServer failed";
    return false;
  }
  // The host knows input methods by their class registration.
  WCHAR clsid[GUID_TEXT_LENGTH + 1];
  // The text includes the braces, so the key becomes CLSID\{5E2A9C41-...}.
  StringFromGUID2(kTyphraClsid, clsid, GUID_TEXT_LENGTH + 1);
  const std::u16string key = std::u16string(u"CLSID\\") + clsid;
  const std::u16string name = RegistryText(HKEY_CLASSES_ROOT, key);
  const std::u16string server = RegistryText(HKEY_CLASSES_ROOT, key + u"\\InprocServer32");
  if (RegistryText(HKEY_CLASSES_ROOT, key + u"\\IsSIPInputMethod") != u"1" || server.empty()) {
    *error = "typhra's class registration does not name an input method";
    return false;
  }
  RegistrySetString(HKEY_CURRENT_USER, u"ControlPanel\\Sip", u"DefaultIm", clsid);
  Out("host input method %s %s in %s", Utf16ToUtf8(clsid).c_str(), Quote(name).c_str(), Utf16ToUtf8(server).c_str());

  void* object = nullptr;
  if (getClassObject(kTyphraClsid, IID_IClassFactory, &object) != S_OK || object == nullptr) {
    *error = "typhra gives no class factory";
    return false;
  }
  auto* factory = static_cast<IClassFactory*>(object);
  object = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IInputMethod2, &object);
  // The new object holds its own reference, so the factory can go at once, whether or not the
  // creation worked.
  factory->Release();
  if (hr != S_OK || object == nullptr) {
    *error = "typhra's class factory makes no IInputMethod2";
    return false;
  }
  // The reference from CreateInstance passes to im_, and Stop releases it.
  im_ = static_cast<IInputMethod2*>(object);
  return true;
}

bool SipHost::Start(std::string* error) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PanelProc;
  wc.lpszClassName = kPanelClass;
  if (RegisterClassW(&wc) == 0) {
    *error = "cannot register the panel window class";
    return false;
  }
  // Tells Stop that there is a class to unregister. Start undoes nothing itself when it fails, so
  // Stop has to follow.
  classRegistered_ = true;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // Shown once the input method has placed its keyboard in it, which paints it whole.
  panel_ = CreateWindowExW(0, kPanelClass, u"", 0, 0, height - kDefaultPanelHeight, width,
                           kDefaultPanelHeight, nullptr, nullptr, nullptr, nullptr);
  if (panel_ == nullptr) {
    *error = "cannot create the panel window";
    return false;
  }
  SetWindowLongPtrW(panel_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  PlatformSipSetShowHandler(OnShowIM, this);
  // The window already covers this rectangle. The call is needed to record it in placed_ and
  // publish it, since SipGetInfo below reads it back.
  PlacePanel(RECT{0, height - kDefaultPanelHeight, width, height});

  im_->Select(panel_);
  // The callbacks can lead to SetImInfo, which moves panel_, so the window has to exist by now.
  im_->RegisterCallback(this);
  im_->RegisterCallback2(this);
  IMINFO info{};
  info.cbSize = sizeof info;
  im_->GetInfo(&info);
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  SipGetInfo(&sip);
  im_->ReceiveSipInfo(&sip);
  // Set before publishing, because PublishSipInfo derives both the on flag and the visible area
  // from it.
  shown_ = true;
  PublishSipInfo();
  im_->Showing();
  ShowWindow(panel_, SW_SHOW);
  im_->SetIMMActiveContext(app_->Window(), TRUE, 0, 0, nullptr);
  // Lets messages posted so far be handled before the keyboard window is looked for.
  PlatformPumpMessages();
  if (Keyboard() == nullptr) {
    *error = "the input method made no keyboard window";
    return false;
  }
  return true;
}

// The order matters: the input method's code lives in module_, so its object is released and the
// panel with its child windows destroyed before the library is freed. Every step checks or resets
// its state, so a second call, such as the destructor's, does no harm.
void SipHost::Stop() {
  if (im_ != nullptr) {
    if (shown_) im_->Hiding();
    shown_ = false;
    im_->Deselect();
    PlatformPumpMessages();
    im_->Release();
    im_ = nullptr;
  }
  // The handler holds a pointer to this object, so it is removed before the object can go away.
  PlatformSipSetShowHandler(nullptr, nullptr);
  if (panel_ != nullptr && IsWindow(panel_)) DestroyWindow(panel_);
  panel_ = nullptr;
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  if (classRegistered_) UnregisterClassW(kPanelClass, nullptr);
  classRegistered_ = false;
}

HWND SipHost::Keyboard() const {
  if (panel_ == nullptr) return nullptr;
  // Looks among the panel's direct children on each call instead of keeping a handle that could go
  // stale. The class name is compared without regard to case.
  for (HWND child = GetWindow(panel_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[64] = {0};
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, kKeyboardClass) == 0) return child;
  }
  return nullptr;
}

HWND SipHost::ExtPopup() const {
  HWND popup = FindWindowW(kExtPopupClass, nullptr);
  // A popup that exists but is hidden counts as none.
  return popup != nullptr && IsWindowVisible(popup) ? popup : nullptr;
}

void SipHost::PlacePanel(const RECT& rect) {
  // Without this check, each SetImInfo that repeats the same rectangle would move, publish and log
  // the panel again.
  if (EqualRect(&rect, &placed_)) return;
  // Updated before the window moves, so anything that runs during the move, and PublishSipInfo
  // after it, sees the new place.
  placed_ = rect;
  MoveWindow(panel_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  PublishSipInfo();
  Out("host panel %ld,%ld %ldx%ld", static_cast<long>(rect.left), static_cast<long>(rect.top),
      static_cast<long>(rect.right - rect.left), static_cast<long>(rect.bottom - rect.top));
}

void SipHost::PublishSipInfo() {
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  sip.fdwFlags = (shown_ ? SIPF_ON : SIPF_OFF) | SIPF_DOCKED;
  sip.rcSipRect = placed_;
  // On a screen 320 high with the panel's top at 220, the visible area ends at 220 while the panel
  // is shown and at 320 while it is hidden.
  sip.rcVisibleDesktop = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), shown_ ? placed_.top : GetSystemMetrics(SM_CYSCREEN)};
  SipSetInfo(&sip);
  // The application's list stands just above the panel.
  app_->Refresh();
}

void SipHost::ShowPanel(bool show) {
  // im_ is null once Stop has released it, so a request handled later does nothing.
  if (show == shown_ || im_ == nullptr) return;
  shown_ = show;
  PublishSipInfo();
  Out("host panel %s", show ? "shown" : "hidden");
  if (show) {
    ShowWindow(panel_, SW_SHOW);
    im_->Showing();
  } else {
    // The input method is told while its window is still on screen, and only then is the panel
    // hidden.
    im_->Hiding();
    ShowWindow(panel_, SW_HIDE);
  }
}

BOOL SipHost::OnShowIM(DWORD flags, void* context) {
  auto* host = static_cast<SipHost*>(context);
  // TRUE means that the request was queued, not that the panel has changed yet.
  return host->panel_ != nullptr && PostMessageW(host->panel_, kPanelShowMessage, flags, 0);
}

LRESULT SipHost::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<SipHost*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (host != nullptr && message == kPanelShowMessage) {
    host->ShowPanel((wParam & SIPF_ON) != 0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HRESULT SipHost::QueryInterface(REFIID, void** object) {
  if (object != nullptr) *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT SipHost::SetImInfo(IMINFO* info) {
  if (info == nullptr) return E_POINTER;
  // A panel of another size is announced to the input method, which sizes its keyboard
  // window to it (a rotated screen's keyboard is wider).
  const RECT before = placed_;
  // An empty rectangle leaves the panel where it is, so the input method can change just its icon.
  if (!IsRectEmpty(&info->rcSipRect)) PlacePanel(info->rcSipRect);
  if (im_ != nullptr && !EqualRect(&before, &placed_)) {
    SIPINFO sip{};
    sip.cbSize = sizeof sip;
    SipGetInfo(&sip);
    im_->ReceiveSipInfo(&sip);
    // The keyboard window grows without repainting itself: the panel host shows it anew.
    if (HWND keyboard = Keyboard()) InvalidateRect(keyboard, nullptr, FALSE);
  }
  ShowIcon(info->hImageNarrow, info->iNarrow);
  return S_OK;
}

void SipHost::ShowIcon(HIMAGELIST list, int index) {
  const int count = list != nullptr ? ImageList_GetImageCount(list) : 0;
  // The count is compared too, because a list can gain or lose images while its handle and the
  // index stay the same.
  if (list == iconList_ && index == iconIndex_ && count == iconCount_) return;
  iconList_ = list;
  iconIndex_ = index;
  iconCount_ = count;
  int width = 0, height = 0;
  if (list == nullptr || !ImageList_GetIconSize(list, &width, &height)) {
    Out("host icon none");
    return;
  }
  // What the taskbar would show: the image drawn over a background it does not use.
  const COLORREF background = RGB(255, 0, 255);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(dc, surface);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  const BOOL drawn = ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
  int pixels = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels += GetPixel(dc, x, y) != background ? 1 : 0;
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  Out("host icon %dx%d, image %d of %d, %d pixels drawn%s", width, height, index, count, pixels,
      drawn ? "" : " (the image cannot be drawn)");
}

HRESULT SipHost::SendVirtualKey(BYTE virtualKey, DWORD flags) {
  app_->DeliverVirtualKey(virtualKey, flags);
  return S_OK;
}

HRESULT SipHost::SendCharEvents(UINT virtualKey, UINT, UINT count, UINT* shiftStates, UINT* characters) {
  if (count > 0 && (shiftStates == nullptr || characters == nullptr)) return E_POINTER;
  // Entry i of both arrays describes one event. With states {0, 0x10000} only the first character
  // is delivered.
  for (UINT i = 0; i < count; ++i) {
    // Each character reaches the application once, with its key-down.
    if ((shiftStates[i] & kStateNoChar) != 0) continue;
    app_->DeliverChar(virtualKey, shiftStates[i], static_cast<char16_t>(characters[i]));
  }
  return S_OK;
}

HRESULT SipHost::SendString(LPCWSTR text, DWORD length) {
  if (text == nullptr && length > 0) return E_POINTER;
  // The length decides how much is copied, so the text needs no terminating null. Null with length
  // 0 becomes an empty string, which is still queued and makes the application commit the word
  // being typed.
  app_->DeliverString(std::u16string(text != nullptr ? text : u"", length));
  return S_OK;
}

}  // namespace siphost
