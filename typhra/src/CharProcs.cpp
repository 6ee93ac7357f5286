#include "CharProcs.h"

#include <string>
#include <vector>

#include "CharOutput.h"
#include "EngineBinding.h"
#include "ImeCommand.h"
#include "Keys.h"
#include "Layout.h"
#include "LayoutSelect.h"
#include "Log.h"
#include "SipMgr.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

// Every position the engine appends at is the default one.
constexpr rt::u8 kDefaultListPosition = 255;

// Timer 1 of the keyboard window runs LayoutTimerProc; timer 2 places the Ext popup again.
constexpr UINT_PTR kLayoutRefreshTimer = 1;
constexpr UINT kLayoutRefreshDelay = 300;
constexpr UINT kExtPlaceDelay = 800;

constexpr UINT kVirtualKeyDownSilent = KEYEVENTF_SILENT;
constexpr UINT kVirtualKeyUpSilent = KEYEVENTF_SILENT | KEYEVENTF_KEYUP;

constexpr int kWindowTextUnits = 255;

SipMgr* ManagerOf(const AbstractKey* key) {
  Layout* layout = key->m_pPage != nullptr ? key->m_pPage->m_pOwner : nullptr;
  return layout != nullptr ? layout->GetOwner() : nullptr;
}

IIMCallback* CallbackOf(const SipMgr* mgr) { return mgr != nullptr ? mgr->m_pCallback : nullptr; }

// The characters of the key's current state; null when the state has none.
const std::vector<DWORD>* StateChars(const std::vector<std::vector<DWORD>>& lists, DWORD state) {
  return state < lists.size() && !lists[state].empty() ? &lists[state] : nullptr;
}

// A hexadecimal number with an optional sign; 0 when none can be read.
DWORD ReadHex(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  DWORD value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                           : -1;
    if (d < 0) break;
    value = value * 16 + static_cast<DWORD>(d);
  }
  return negative ? 0u - value : value;
}

// Tells the target a string follows, then sends it; nothing without a callback.
void SendStringToHost(IIMCallback* callback, const std::u16string& text) {
  if (callback == nullptr) return;
  SendImeCommand(ImeCmdBeforeString);
  callback->SendString(text.c_str(), static_cast<DWORD>(text.size()));
}

}  // namespace

void SendCharProc(AbstractKey* key) {
  auto* charKey = dynamic_cast<CharKey*>(key);
  if (charKey == nullptr) return;
  const std::vector<DWORD>* chars = StateChars(charKey->m_vChars, charKey->m_uState);
  if (chars == nullptr) return;
  SipMgr* mgr = ManagerOf(key);
  SendCharToHost(CallbackOf(mgr), charKey->m_uState, chars->front());
  if (charKey->m_uState == 1) ClearOneShotShift(mgr);
}

void SendRegCharProc(AbstractKey* key) {
  auto* charKey = dynamic_cast<CharKey*>(key);
  if (charKey == nullptr) return;
  const std::vector<DWORD>* chars = StateChars(charKey->m_vChars, charKey->m_uState);
  if (chars == nullptr) return;
  SipMgr* mgr = ManagerOf(key);
  const DWORD c = chars->front();
  const bool target = TargetTakesEngineInput();
  // U+0385 (dialytika tonos) has no place in the engine's symbols.
  const bool engine = g_uImeQwipState == 1 && g_bEnginePathOff == 0 && c != 0x0385;
  if (engine && target) {
    // Without a module the tap has nowhere to go.
    if (g_pIInputKeyboard != nullptr) {
      const POINT point = key->m_pPage->m_ptCur;
      g_pIInputKeyboard->ProcessTap(static_cast<DWORD>(point.x) & 0xFFFF, static_cast<DWORD>(point.y) & 0xFFFF,
                                    kDefaultListPosition);
      SendImeCommand(ImeCmdInput);
    }
  } else {
    if (!target) TYPHRA_LOG(2, u"[SendRegCharProc] bImeStatus=%d", 0);
    SendCharToHost(CallbackOf(mgr), charKey->m_uState, c);
  }
  if (charKey->m_uState == 1) ClearOneShotShift(mgr);
}

void SendP12CharProc(AbstractKey* key) {
  auto* charKey = dynamic_cast<CharKey*>(key);
  if (charKey == nullptr) return;
  SipMgr* mgr = ManagerOf(key);
  const bool target = TargetTakesEngineInput();
  if (g_bEnginePathOff == 0 && target) {
    if (g_pIInputKeyboard != nullptr) {
      g_pIInputKeyboard->ProcessKey(LayoutIdFromString(key->m_wsID.c_str()), kDefaultListPosition);
      SendImeCommand(g_uImeQwipState == 1 ? ImeCmdInput : ImeCmdMultitapInput);
    }
  } else {
    if (!target) TYPHRA_LOG(2, u"[SendP12CharProc] bImeStatus=%d", 0);
    // The key's digit: the first long-press character; a key whose one character is its
    // own ("0", "*", "#") has no long-press character and sends that.
    const std::vector<DWORD>* lp = StateChars(charKey->m_vLpChars, charKey->m_uState);
    if (lp == nullptr) lp = StateChars(charKey->m_vChars, charKey->m_uState);
    if (lp != nullptr) SendCharToHost(CallbackOf(mgr), charKey->m_uState, lp->front());
  }
  // With prediction off the pad's keys cycle, and the commit of the cycle clears the shift.
  if (g_uImeQwipState == 1 && charKey->m_uState == 1) ClearOneShotShift(mgr);
}

void SendMultiCharProc(AbstractKey* key) {
  auto* charKey = dynamic_cast<CharKey*>(key);
  if (charKey == nullptr) return;
  const std::vector<DWORD>* state = StateChars(charKey->m_vChars, charKey->m_uState);
  if (state == nullptr) return;
  const std::vector<DWORD> chars = *state;
  SipMgr* mgr = ManagerOf(key);
  IIMCallback* callback = CallbackOf(mgr);
  if (chars.size() > 1) {
    std::u16string text;
    for (DWORD c : chars) text.push_back(static_cast<char16_t>(c & 0xFFFF));
    SendStringToHost(callback, text);
  } else {
    SendCharToHost(callback, charKey->m_uState, chars.front());
  }
  const bool digit = chars.size() == 1 && chars.front() >= u'0' && chars.front() <= u'9';
  if (g_bSymbolLock != 0 || digit || mgr == nullptr) return;
  // A symbol was typed: back to the user's text layout (digits keep the symbols up).
  ReturnToTextLayout(mgr);
}

void ClearOneShotShift(SipMgr* mgr) {
  if (mgr == nullptr) return;
  mgr->BroadcastEventToCurrent(KeyEvtShift, 0);
  if (mgr->m_hLayout != nullptr) InvalidateRect(mgr->m_hLayout, nullptr, FALSE);
}

void ReturnToTextLayout(SipMgr* mgr) {
  if (mgr == nullptr) return;
  DWORD id = 0;
  UpdateRegLayoutID(mgr, FALSE, &id);
  Sleep(0);
  mgr->GotoLayout(LayoutIdToString(id).c_str());
  if (mgr->m_hLayout != nullptr) {
    InvalidateRect(mgr->m_hLayout, nullptr, FALSE);
    UpdateWindow(mgr->m_hLayout);
  }
}

void SendPropProc(AbstractKey* key) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr && dynamic_cast<FuncKey*>(key) == nullptr) return;
  const std::u16string value = key->GetProp(u"ch");
  if (value.empty()) return;
  const DWORD n = ReadHex(value);
  SipMgr* mgr = ManagerOf(key);
  IIMCallback* callback = CallbackOf(mgr);
  if (value.front() != u'+') {
    SendCharToHost(callback, 0, n);
    return;
  }
  if (callback != nullptr) {
    callback->SendVirtualKey(static_cast<BYTE>(n & 0xFF), kVirtualKeyDownSilent);
    callback->SendVirtualKey(static_cast<BYTE>(n & 0xFF), kVirtualKeyUpSilent);
  }
  // A key of the Ext popup changes what the target shows: it is told to refresh soon.
  if (key->m_pPage != nullptr && key->m_pPage->m_pOwner->m_bExt && mgr != nullptr && mgr->m_hLayout != nullptr) {
    StartLayoutRefreshTimer(mgr->m_hLayout);
  }
}

void StartLayoutRefreshTimer(HWND keyboardWindow) {
  SetTimer(keyboardWindow, kLayoutRefreshTimer, kLayoutRefreshDelay, LayoutTimerProc);
}

void UrlLProc(AbstractKey* key) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr) return;
  SipMgr* mgr = ManagerOf(key);
  SendStringToHost(CallbackOf(mgr), TextLacksFinalDot(mgr != nullptr ? mgr->m_hImmTarget : nullptr) ? u".com" : u"com");
}

void LayoutTimerProc(HWND window, UINT, UINT_PTR timerId, DWORD) {
  KillTimer(window, timerId);
  SetTimer(window, kExtPlaceTimer, kExtPlaceDelay, nullptr);
  SendImeCommand(ImeCmdLayoutRefresh);
}

bool TextLacksFinalDot(HWND window) {
  WCHAR text[kWindowTextUnits] = {0};
  if (window != nullptr) GetWindowTextW(window, text, kWindowTextUnits);
  const int length = lstrlenW(text);
  return text[length > 0 ? length - 1 : 0] != u'.';
}
