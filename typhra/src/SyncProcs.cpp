/*
 * Applies incoming key events to one key's state or visibility and passes shift and prediction
 * changes on to the IME state. Each procedure checks the class of its key and ignores keys of
 * other classes. Shift changes that concern the whole keyboard, such as caps lock, go out through
 * the manager as a KeyEvtShift broadcast rather than by setting other keys directly. Repainting is
 * only requested here, by invalidating the keyboard window or one key's rectangle.
 */
#include "SyncProcs.h"

#include <string>
#include <vector>

#include "EngineBinding.h"
#include "FunctionProcs.h"
#include "ImeCommand.h"
#include "Keys.h"
#include "Layout.h"
#include "LayoutSelect.h"
#include "SipMgr.h"
#include "platform/window.h"

namespace {

// The style that hides the shift key and locks the keyboard's case.
constexpr DWORD kStyleCapsLocked = 12;

void InvalidateKeyboard(SipMgr* mgr) {
  if (mgr != nullptr && mgr->m_hLayout != nullptr) InvalidateRect(mgr->m_hLayout, nullptr, FALSE);
}

void InvalidateKey(SipMgr* mgr, const AbstractKey* key) {
  if (mgr != nullptr && mgr->m_hLayout != nullptr) InvalidateRect(mgr->m_hLayout, &key->m_rcPA, FALSE);
}

void ShowKey(AbstractKey* key, bool shown) { key->m_bEnabled = key->m_bVisible = shown ? TRUE : FALSE; }

// What the user chose for prediction is kept per kind of keyboard and applied at the next
// layout or style change.
void RememberPrediction(DWORD layoutType) {
  // The value comes from g_uImeQwipState, so SyncQwipProc calls SetImeQwipState before this. A
  // layout of neither kind stores nothing.
  if (IsFullLayoutType(layoutType)) {
    g_bPredictFullPortrait = g_bPredictFullLandscape = g_uImeQwipState;
  } else if (IsP12LayoutType(layoutType)) {
    g_bPredictKeypad = g_bPredictLandscape = g_uImeQwipState;
  }
}

}  // namespace

void SyncCharProc(AbstractKey* key, DWORD kind, DWORD param) {
  auto* charKey = dynamic_cast<CharKey*>(key);
  if (charKey == nullptr) return;
  if (kind == KeyEvtShift) {
    // A state the key doesn't have is ignored: a key with two states keeps its current one when
    // caps lock broadcasts 2.
    if (param < KeyStateCount(key)) charKey->m_uState = param;
    return;
  }
  if (kind != KeyEvtMultitap || (param != kMultitapInterrupted && param != kMultitapCommit)) return;
  if (param == kMultitapCommit) {
    if (g_pIInputKeyboard != nullptr) g_pIInputKeyboard->EndMultitapCycle();
    SendImeCommand(ImeCmdMultitapCommit);
  }
  // Without prediction a shifted multi-tap character clears the one-shot shift once its
  // cycle ends.
  if (g_uImeQwipState == 0 && charKey->m_uState == 1) {
    // Only state 1 is reset, so caps lock (2) survives the end of a cycle. The broadcast lets the
    // other keys drop the shift too.
    SipMgr* mgr = KeyManager(key);
    if (mgr != nullptr) mgr->BroadcastEventToCurrent(KeyEvtShift, 0);
    InvalidateKeyboard(mgr);
  }
}

void SyncShiftProc(AbstractKey* key, DWORD kind, DWORD param) {
  auto* cyclic = dynamic_cast<CyclicKey*>(key);
  if (cyclic == nullptr) return;
  SipMgr* mgr = KeyManager(key);
  DWORD type = KeyLayoutType(key);
  if (kind == KeyEvtShift) {
    if (param >= KeyStateCount(key)) return;
    cyclic->m_uState = param;
    SetImeShiftState(param);
    // Must follow SetImeShiftState, as it copies the global and not param.
    if (IsEngineLayoutType(type)) g_uRememberedShiftState = g_uImeShiftState;
  } else if (kind == KeyEvtTimer && param == kTimerLock) {
    // Held until the lock timer fired: caps lock.
    if (mgr != nullptr) mgr->BroadcastEventToCurrent(KeyEvtShift, 2);
    InvalidateKeyboard(mgr);
  } else if (kind == KeyEvtStyle) {
    if (param == kStyleCapsLocked) {
      ShowKey(key, false);
      // Symbol layouts have no caps-lock state: their keys take the shifted one.
      if (mgr != nullptr) mgr->BroadcastEventToCurrent(KeyEvtShift, IsSymbolLayoutType(type) ? 1 : 2);
      InvalidateKeyboard(mgr);
    } else {
      ShowKey(key, true);
      InvalidateKey(mgr, key);
    }
  }
}

void SyncQwipProc(AbstractKey* key, DWORD kind, DWORD param) {
  auto* cyclic = dynamic_cast<CyclicKey*>(key);
  if (cyclic == nullptr) return;
  SipMgr* mgr = KeyManager(key);
  switch (kind) {
    // All four kinds set the key and the IME state; toggle and set-keep also remember the choice
    // for this kind of keyboard, while sync and plain set leave the remembered choice alone.
    case KeyEvtQwipSync:
    case KeyEvtQwipToggle:
    case KeyEvtQwipSet:
    case KeyEvtQwipSetKeep:
      if (param >= KeyStateCount(key)) return;
      cyclic->m_uState = param;
      if (kind == KeyEvtQwipSync) {
        SetImeQwipState(param, 1, 0);
      } else if (kind == KeyEvtQwipToggle) {
        SetImeQwipState(param, 1, 1);
        RememberPrediction(KeyLayoutType(key));
      } else {
        SetImeQwipState(param, 0, 0);
        if (kind == KeyEvtQwipSetKeep) RememberPrediction(KeyLayoutType(key));
        InvalidateKey(mgr, key);
      }
      return;
    case KeyEvtStyle:
      ShowKey(key, param == 0 || param == kStyleCapsLocked);
      InvalidateKey(mgr, key);
      return;
    default:
      return;
  }
}

void SyncPropProc(AbstractKey* key, DWORD kind, DWORD param) {
  if (kind != KeyEvtStyle) return;
  if (dynamic_cast<CharKey*>(key) == nullptr && dynamic_cast<CyclicKey*>(key) == nullptr &&
      dynamic_cast<FuncKey*>(key) == nullptr) {
    return;
  }
  std::u16string lang = key->GetProp(u"lang");
  std::u16string style = key->GetProp(u"style");
  // lang:2L keys are for two or more selected languages, other lang keys for fewer.
  bool byLanguage = lang.empty() || (lang == u"2L") == (g_vSelectedLanguages.size() >= 2);
  std::vector<DWORD> mask = ReadHexNumbers(style);
  // The first number is a bit mask with one bit per style: 0x1001 shows the key for styles 0 and
  // 12. Without a number the key suits styles 0 to 31.
  DWORD styles = mask.empty() ? 0xFFFFFFFFu : mask[0];
  DWORD low = param & 0xFF;
  // Only the low byte of param is the style. Values from 32 up have no bit in the mask and hide
  // the key, even one without a style property.
  bool byStyle = low < 32 && (styles >> (param & 31) & 1) != 0;
  ShowKey(key, byLanguage && byStyle);
  InvalidateKey(KeyManager(key), key);
}

void SyncNavProc(AbstractKey* key, DWORD kind, DWORD param) {
  if (dynamic_cast<FuncKey*>(key) == nullptr) return;
  // The lock timer firing means the key was held, which opens or closes the popup.
  if (kind == KeyEvtTimer && param == kTimerLock) ToggleExtPopup(KeyManager(key));
}
