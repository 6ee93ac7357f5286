// The soft-input-panel host and its input-method interfaces.
//
// The host loads an input method as an in-process COM server, creates it through its class
// factory and calls IInputMethod2 on the host's window thread; the input method answers
// through the callback the host registers (IIMCallback2). SipGetInfo and SipShowIM are the
// panel functions of the platform; their state lives in the process of the host, which keeps
// it current with SipSetInfo and decides what showing and hiding the panel means.
#pragma once

#include "platform/com.h"
#include "platform/imagelist.h"
#include "platform/types.h"
#include "platform/window.h"

struct HKL__;
typedef HKL__* HKL;

// Panel state flags.
#define SIPF_OFF 0x00000000u
#define SIPF_ON 0x00000001u
#define SIPF_DOCKED 0x00000002u
#define SIPF_LOCKED 0x00000004u

struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;
  RECT rcVisibleDesktop;  // the part of the work area the panel leaves free
  RECT rcSipRect;         // the panel, in screen coordinates
  DWORD dwImDataSize;
  LPVOID pvImData;
};

// What an input method tells its host about itself.
struct IMINFO {
  DWORD cbSize;
  HIMAGELIST hImageNarrow;
  HIMAGELIST hImageWide;
  int iNarrow;
  int iWide;
  DWORD fdwFlags;
  RECT rcSipRect;
};

// Flags of IIMCallback::SendVirtualKey.
#define KEYEVENTF_KEYUP 0x0002u
#define KEYEVENTF_SILENT 0x0004u

// The host's callback.
struct IIMCallback : IUnknown {
  virtual HRESULT SetImInfo(IMINFO* info) = 0;
  virtual HRESULT SendVirtualKey(BYTE virtualKey, DWORD flags) = 0;
  // count characters, each with its key-state word.
  virtual HRESULT SendCharEvents(UINT virtualKey, UINT keyFlags, UINT count, UINT* shiftStates, UINT* characters) = 0;
  virtual HRESULT SendString(LPCWSTR text, DWORD length) = 0;

 protected:
  ~IIMCallback() = default;
};

struct IIMCallback2 : IIMCallback {
 protected:
  ~IIMCallback2() = default;
};

struct IInputMethod : IUnknown {
  virtual HRESULT Select(HWND sipWindow) = 0;
  virtual HRESULT Deselect() = 0;
  virtual HRESULT Showing() = 0;
  virtual HRESULT Hiding() = 0;
  virtual HRESULT GetInfo(IMINFO* info) = 0;
  virtual HRESULT ReceiveSipInfo(SIPINFO* info) = 0;
  virtual HRESULT RegisterCallback(IIMCallback* callback) = 0;
  virtual HRESULT GetImData(DWORD size, LPVOID data) = 0;
  virtual HRESULT SetImData(DWORD size, LPVOID data) = 0;
  virtual HRESULT UserOptionsDlg(HWND parent) = 0;

 protected:
  ~IInputMethod() = default;
};

struct IInputMethod2 : IInputMethod {
  virtual HRESULT SetIMMActiveContext(HWND window, BOOL open, DWORD conversion, DWORD sentence, HKL keyboardLayout) = 0;
  virtual HRESULT RegisterCallback2(IIMCallback2* callback) = 0;

 protected:
  ~IInputMethod2() = default;
};

// {42429666-AE04-11D0-A4F8-00AA00A749B9}
inline constexpr IID IID_IInputMethod = {0x42429666, 0xAE04, 0x11D0, {0xA4, 0xF8, 0x00, 0xAA, 0x00, 0xA7, 0x49, 0xB9}};
// {0576F2E1-AA6B-11D2-A146-0000F8757270}
inline constexpr IID IID_IInputMethod2 = {0x0576F2E1, 0xAA6B, 0x11D2, {0xA1, 0x46, 0x00, 0x00, 0xF8, 0x75, 0x72, 0x70}};

// The panel state. cbSize must be sizeof(SIPINFO). Until the host sets it, the flags are
// what SipShowIM made them, the visible desktop is the work area and the panel rectangle empty.
PLATFORM_API BOOL SipGetInfo(SIPINFO* info);
PLATFORM_API BOOL SipSetInfo(const SIPINFO* info);
// Shows (SIPF_ON) or hides (SIPF_OFF) the panel: the host's handler decides; without one
// only the SIPF_ON flag changes.
PLATFORM_API BOOL SipShowIM(DWORD flags);
typedef BOOL (*SIPSHOWIMPROC)(DWORD flags, void* context);
PLATFORM_API void PlatformSipSetShowHandler(SIPSHOWIMPROC handler, void* context);

// The window that takes keyboard input: the focus window, else the foreground window.
PLATFORM_API HWND GetForegroundKeyboardTarget();
