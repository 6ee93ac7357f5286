// The keyboard manager: one per process, made by the first Select of the input method and
// kept until the library is unloaded. It reads the index file and the registry settings,
// owns the loaded layouts, the two keyboard windows and the resource manager, switches
// layouts by id (loading layout files on demand, evicting the least recently used), and
// passes the panel's lifecycle to the keys of the root layout.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout.h"
#include "ResMgr.h"
#include "platform/registry.h"
#include "platform/sip.h"
#include "platform/window.h"

// Lifecycle codes Notify hands to the keys of the root layout as KeyEvtSip events.
enum SipNotifyCode : DWORD {
  SipCreated = 0,
  SipDestroyed = 1,
  SipSelected = 2,
  SipDeselected = 3,
  SipShowing = 4,
  SipHiding = 5,
  ImmContextChanged = 6,
  LayoutChanged = 7,
  PageChanged = 8,
  StyleChanged = 9,
  SystemSettingChange = 10,
  SettingsChanged = 11,
  LayoutReload = 12,
};

// Messages of the keyboard window (also sent by other processes and the registry).
constexpr UINT WM_SIP_COMMAND = 1025;
constexpr UINT WM_SIP_LBUTTONDOWN = 1026;
constexpr UINT WM_SIP_LBUTTONUP = 1027;
constexpr UINT WM_SIP_SETSTYLE = 27240;
constexpr UINT WM_SIP_STYLECHANGED = 27241;
constexpr UINT WM_SIP_SETTINGSCHANGED = 27242;
constexpr UINT WM_SIP_VIBRATIONCHANGED = 27243;

// Timers of the keyboard window that the manager itself sets or kills (the keys' own
// timers 5 to 7 are in Keys.h).
constexpr UINT_PTR kAvoidPlaceTimer = 1;
constexpr UINT_PTR kExtPlaceTimer = 2;
constexpr UINT_PTR kImmContextTimer = 3;
constexpr UINT_PTR kStyleTimer = 4;

// Commands of WM_SIP_COMMAND (wParam).
constexpr WPARAM kSipCmdQwipSet = 100;
constexpr WPARAM kSipCmdLayoutReload = 101;
constexpr WPARAM kSipCmdQwipSetKeep = 104;
constexpr WPARAM kSipCmdHideExt = 105;
constexpr WPARAM kSipCmdHideExt2 = 106;
constexpr WPARAM kSipCmdAvoidNow = 107;
constexpr WPARAM kSipCmdAvoidLater = 108;

extern const WCHAR kLayoutWindowClass[];
extern const WCHAR kExtLayoutWindowClass[];

// Layout ids as text: upper-case hexadecimal, at least four digits (0x0D09 is "0D09").
std::u16string LayoutIdToString(DWORD id);
// The first four characters read as hexadecimal; 0 when they do not start with a digit.
WORD LayoutIdFromString(LPCWSTR text);

class SipMgr {
 public:
  explicit SipMgr(HWND sipWindow);
  virtual ~SipMgr();
  SipMgr(const SipMgr&) = delete;
  SipMgr& operator=(const SipMgr&) = delete;

  void Notify(DWORD kind, DWORD code);
  void ReadFeedbackSettings();
  void SendEventToLayout(DWORD kind, DWORD param);
  void SendEventToExtLayout(DWORD kind, DWORD param);
  void BroadcastEvent(DWORD kind, DWORD param);
  void BroadcastEventToCurrent(DWORD kind, DWORD param);
  // 1 when a loaded layout has the id and is now current, else 0.
  int SwitchLayout(LPCWSTR id);
  int SwitchExtLayout(LPCWSTR id);
  // Loads the mapped layout file when the id is not loaded; 0 when the file gave no layout
  // of that id, 1 otherwise (also for an id without a map entry, which changes nothing).
  int GotoLayout(LPCWSTR id);
  int GotoExtLayout(LPCWSTR id);
  void RemoveLRULayout();
  void DeleteAllLayouts();
  std::u16string GetLayoutFile(const std::u16string& id) const;
  std::u16string GetParam(const std::u16string& key) const;

  void OnSelect();
  void OnDeselect();
  void OnShowing();
  void OnHiding();
  void SetIMMActiveContext(HWND window);
  void RegisterCallback2(IIMCallback2* callback);

  // The click sound of a key press, when it is on: the index file's sound under \windows\.
  void PlayClickSound();
  void PlaySoundFile(LPCWSTR path);

  // Geometry: the work area less the menu bar, the host told where the keyboard is, the
  // keyboard window sized to its layout, the extension popup placed above the keyboard.
  void CalcWorkArea(RECT* rect) const;
  void AdjustLayoutWnd();
  void ReceiveSipInfo();
  void AdjustExtLayoutWnd(const RECT* avoid);

  Layout* GetCurrentLayout() const { return LayoutAt(m_nCurLayout); }
  Layout* GetExtLayout() const { return LayoutAt(m_nExtLayout); }
  Layout* GetRootLayout() const { return LayoutAt(m_nRootLayout); }
  Layout* LayoutAt(DWORD index) const {
    return index < m_vLayouts.size() ? m_vLayouts[index].get() : nullptr;
  }

  static LRESULT LayoutWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static LRESULT ExtLayoutWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  BOOL m_bClickSound = FALSE;
  BOOL m_bVibration = FALSE;
  LONG m_nVibrationLevel = 0;
  DWORD m_nRootLayout = 0;
  DWORD m_nPrevLayout = 0;
  DWORD m_nCurLayout = 0;
  DWORD m_nExtLayout = 0;
  LONG m_nMenuBarPortrait = 0;
  LONG m_nMenuBarLandscape = 0;
  DWORD m_dwPenAdjX = 0;
  DWORD m_dwPenAdjY = 0;
  DWORD m_nLayoutLimit = 16;
  HWND m_hLayout = nullptr;
  HWND m_hExtLayout = nullptr;
  HWND m_hImmTarget = nullptr;
  HIMAGELIST m_hImageList = nullptr;
  HREGNOTIFY m_hTimestampNotify = nullptr;
  HREGNOTIFY m_hVibrationNotify = nullptr;
  POINT m_ptLastPen{};
  std::u16string m_wsClickSound;
  std::vector<std::unique_ptr<Layout>> m_vLayouts;
  std::map<std::u16string, std::u16string> m_mapLayoutFiles;
  std::map<std::u16string, std::u16string> m_mapParams;
  HWND m_hSipWnd = nullptr;
  ResMgr m_ResMgr;
  IIMCallback2* m_pCallback = nullptr;

 private:
  // The index file's tree, or null when it is missing, unreadable or has another root.
  CJXMLNode* LoadIndexFile(const std::u16string& name);
  void ParseIndex(CJXMLNode* root);
  int GotoLayoutIn(LPCWSTR id, bool ext);
  void HideExtLayout();

  // The two windows' message handling: what both windows do (log, off-screen paint of
  // their layout, pen messages with the window's pen-down flag, the keys' timers), then
  // what only the keyboard window takes (its own timers, commands, registry messages).
  static LRESULT WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ext);
  LRESULT OnLayoutMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void PaintWindow(HWND window, Layout* layout, LPCWSTR procName);
  void OnPen(HWND window, Layout* layout, BOOL* penDown, UINT message, WPARAM wParam, LPARAM lParam,
             LPCWSTR procName);
  void OnKeyTimer(HWND window, Layout* layout, UINT_PTR id);
  void OnLayoutTimer(HWND window, UINT_PTR id);
  void OnCommand(WPARAM command, LPARAM lParam);
};
