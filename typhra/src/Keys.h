// Keys: the leaves of the keyboard model, read from the key elements CharKey, CyclicKey,
// FuncKey and InfoKey of a page or key group. A key holds its areas, modes, properties,
// states and the four procedures its element (or its page) names. It draws and sends
// nothing itself: it decides when its procedures run (pressed and normal look, feedback,
// action, multi-tap cycles, auto-repeat and long press with their timers).
#pragma once

#include <string>
#include <vector>

#include "KeyProcs.h"
#include "platform/types.h"
#include "xml/cjxml.h"

class Page;

// Tap modes and long-press modes of layouts, pages and keys.
enum TapMode : DWORD { TapNull = 0, TapSingle = 1, TapMulti = 2 };
enum LongPressMode : DWORD { LpNull = 0, LpRepeat = 1, LpLock = 2 };

// "NULL", "ST", "MT" / "NULL", "Repeat", "Lock", compared exactly; false for any other text.
bool ParseTapMode(LPCWSTR text, DWORD* mode);
bool ParseLongPressMode(LPCWSTR text, DWORD* mode);

// States a CharKey or CyclicKey may have; State elements beyond them are passed over.
constexpr DWORD kMaxKeyStates = 32;

// Timers the keys set on the window of their layout; the window turns each tick into an
// event for the current key of that layout.
constexpr UINT_PTR kMultitapTimer = 5;  // KeyEvtMultitap, param 1
constexpr UINT_PTR kLockTimer = 6;      // KeyEvtTimer, param 2
constexpr UINT_PTR kRepeatTimer = 7;    // KeyEvtTimer, param 0
constexpr UINT kMultitapTimeout = 600;

// Params of KeyEvtTimer and KeyEvtMultitap.
constexpr DWORD kTimerRepeatTick = 0;
constexpr DWORD kTimerLock = 2;
constexpr DWORD kMultitapInterrupted = 0;
constexpr DWORD kMultitapCommit = 1;

class AbstractKey {
 public:
  explicit AbstractKey(Page* page);
  virtual ~AbstractKey();
  AbstractKey(const AbstractKey&) = delete;
  AbstractKey& operator=(const AbstractKey&) = delete;

  // Every event ends with the key's sync procedure.
  virtual void OnEvent(DWORD kind, DWORD param);
  // Reads the element; null leaves the defaults.
  virtual void Load(CJXMLNode* element);
  // What a tap does: ends another key's multi-tap cycle, runs the action procedure and,
  // for a multi-tap key, makes this key the pending one.
  virtual void DoAction();
  // pen 1: the pen touches the key (fresh 0 when it slid here from a key that also has
  // feedback); pen 0 only paints.
  virtual void OnPress(DWORD pen, DWORD fresh, HDC dc) = 0;
  // pen 1: a real release (hide 1 closes the feedback); pen 0: the page's paint pass.
  virtual void OnRelease(DWORD pen, DWORD hide, HDC dc) = 0;

  // The value of a name:value word of the Prop text; empty when there is none.
  std::u16string GetProp(const std::u16string& name) const;
  // Whether the point lies in the hit area grown by the hit margin (only for keys that can
  // be hit at all).
  static bool HitTestNear(const AbstractKey* key, POINT point);
  bool IsHitCandidate() const { return m_bEnabled && m_uTapMode != TapNull; }
  // The window of the key's layout: the popup for the extension layout, else the keyboard
  // window; null when the key has no manager.
  HWND GetLayoutWnd() const;

  BOOL m_bEnabled = TRUE;
  BOOL m_bVisible = TRUE;
  BOOL m_bExt = FALSE;
  DWORD m_uTapMode = TapNull;
  DWORD m_uLpMode = LpNull;
  RECT m_rcPA{};
  RECT m_rcHA{};
  std::u16string m_wsID;
  std::u16string m_wsProp;
  Page* const m_pPage;
  PaintProc m_pfnPaint = nullptr;
  ActionProc m_pfnAction = nullptr;
  FeedbackProc m_pfnFeedback = nullptr;
  SyncProc m_pfnSync = nullptr;

 protected:
  // The steps every pen press and release share: the popup closes unless this is one of its
  // keys, the feedback procedure learns what happened, and the long-press timers start or
  // stop.
  void HideExtPopup(DWORD pen) const;
  void PressFeedbackAndTimers(DWORD pen, DWORD fresh);
  void ReleaseFeedbackAndTimers(DWORD pen, DWORD hide);
  // The normal and pressed background of the key's layout (null when none is loaded).
  HBITMAP LayoutImage(bool pressed) const;
  void Paint(HDC dc, HBITMAP bitmap, int sourceX);
  void PlainPress(DWORD pen, DWORD fresh, HDC dc);
  void PlainRelease(DWORD pen, DWORD hide, HDC dc);
};

class CharKey : public AbstractKey {
 public:
  explicit CharKey(Page* page);
  void Load(CJXMLNode* element) override;
  void OnPress(DWORD pen, DWORD fresh, HDC dc) override;
  void OnRelease(DWORD pen, DWORD hide, HDC dc) override;

  DWORD m_uState = 0;
  std::vector<std::vector<DWORD>> m_vChars;
  std::vector<std::vector<DWORD>> m_vLpChars;
};

// One state's image of a cyclic key: a resource id and the cell of its horizontal strip.
struct KeyImage {
  DWORD resId = 0;
  DWORD cell = 0;
};

class CyclicKey : public AbstractKey {
 public:
  explicit CyclicKey(Page* page);
  void Load(CJXMLNode* element) override;
  // The state's pressed or normal strip cell; the look is left alone when the state has no
  // image entry.
  void OnPress(DWORD pen, DWORD fresh, HDC dc) override;
  void OnRelease(DWORD pen, DWORD hide, HDC dc) override;

  DWORD m_uState = 0;
  std::vector<KeyImage> m_vImg;
  std::vector<KeyImage> m_vInvImg;
};

// Pressed and released as a character key is.
class FuncKey : public AbstractKey {
 public:
  explicit FuncKey(Page* page);
  void OnPress(DWORD pen, DWORD fresh, HDC dc) override;
  void OnRelease(DWORD pen, DWORD hide, HDC dc) override;
};

// Shows a value; it can never be hit. Its release only repaints it.
class InfoKey : public AbstractKey {
 public:
  explicit InfoKey(Page* page);
  void OnPress(DWORD pen, DWORD fresh, HDC dc) override;
  void OnRelease(DWORD pen, DWORD hide, HDC dc) override;
};

// The pending multi-tap key (none: null) and the step into the auto-repeat periods; one of
// each for all keys, on the host's window thread.
extern AbstractKey* g_pMultitapKey;
extern DWORD g_uRepeatStep;

// The delay before the first auto-repeat tick or the lock event: shorter while the user
// taps fast (five taps within 2.5 s).
DWORD GetPressDelay();

// A new key of the class an element name gives exactly, or null for any other name.
AbstractKey* CreateKey(LPCWSTR elementName, Page* page);
