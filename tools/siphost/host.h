// The soft-input-panel host: loads the input method "\windows\typhra.dll" by name as an
// in-process COM server, registers it, makes it the selected input method, creates it
// through its class factory, gives it the panel window and runs its lifecycle (select,
// callbacks, info, showing, the focused application's context; hiding and deselect at the
// end). Its callback object hands what the input method sends on to the application.
#pragma once

#include <string>

#include "platform/imagelist.h"
#include "platform/sip.h"
#include "platform/window.h"

namespace siphost {

class Application;

class SipHost final : public IIMCallback2 {
 public:
  explicit SipHost(Application* app) : app_(app) {}
  ~SipHost();
  SipHost(const SipHost&) = delete;
  SipHost& operator=(const SipHost&) = delete;

  // Loads, registers, selects and creates the input method. False with a reason.
  bool Load(std::string* error);
  // The panel window, then Select, the callbacks, GetInfo, ReceiveSipInfo, Showing and
  // the application's context.
  bool Start(std::string* error);
  // Hiding, Deselect, release and unload.
  void Stop();

  // The input method's keyboard window (a child of the panel window), or null.
  HWND Keyboard() const;
  // The input method's extension popup while it is shown, else null.
  HWND ExtPopup() const;

  // IIMCallback2
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetImInfo(IMINFO* info) override;
  HRESULT SendVirtualKey(BYTE virtualKey, DWORD flags) override;
  HRESULT SendCharEvents(UINT virtualKey, UINT keyFlags, UINT count, UINT* shiftStates, UINT* characters) override;
  HRESULT SendString(LPCWSTR text, DWORD length) override;

 private:
  static LRESULT PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static BOOL OnShowIM(DWORD flags, void* context);
  void PlacePanel(const RECT& rect);
  // The panel's state for SipGetInfo: on or off, its place and the desktop it leaves free.
  void PublishSipInfo();
  void ShowPanel(bool show);
  // Reports the panel icon the input method hands over when it changes.
  void ShowIcon(HIMAGELIST list, int index);

  Application* app_;
  HMODULE module_ = nullptr;
  IInputMethod2* im_ = nullptr;
  HWND panel_ = nullptr;
  bool classRegistered_ = false;
  bool shown_ = false;
  RECT placed_{};
  HIMAGELIST iconList_ = nullptr;
  int iconIndex_ = -1;
  int iconCount_ = -1;
};

}  // namespace siphost
