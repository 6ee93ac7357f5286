/*
 * Shows a bubble for the key under the pen and sends what the user picks after a long press. Each
 * key procedure receives a feedback code: press and slide show or refresh the bubble while
 * feedback is on, and a release takes it down. For keys with a chooser, the lock code replaces the
 * bubble with it, and the lock release reads the choice, sends it and then clears the display.
 * Keys without one share ShowBubbleFor. The display object may be null, so each route tests it
 * before drawing.
 */
#include "FeedbackProcs.h"

#include <string>
#include <vector>

#include "CharOutput.h"
#include "CharProcs.h"
#include "EngineBinding.h"
#include "FloatingOSD.h"
#include "FunctionProcs.h"
#include "ImeCommand.h"
#include "Keys.h"
#include "Layout.h"
#include "LayoutSelect.h"
#include "LocId2Lang.h"
#include "PaintProcs.h"
#include "SipMgr.h"
#include "XmlText.h"
#include "platform/text.h"

namespace {

LPCWSTR OrNull(const std::u16string& text) { return text.empty() ? nullptr : text.c_str(); }

// The key's rectangle (its paint area unless one is given) on the screen. A key of the Ext
// popup lies in the popup's client area, so each key is converted from its own window.
RECT ScreenRect(const AbstractKey* key, const RECT* rect) {
  RECT out = rect != nullptr ? *rect : key->m_rcPA;
  KeyRectToScreen(key->GetLayoutWnd(), &out, &out);
  return out;
}

// The page's filtered pen point on the screen, where the chooser's row is placed.
POINT ScreenPen(const AbstractKey* key) {
  POINT point = key->m_pPage != nullptr ? key->m_pPage->m_ptCur : POINT{};
  if (HWND window = key->GetLayoutWnd()) ClientToScreen(window, &point);
  return point;
}

IIMCallback* CallbackOf(const AbstractKey* key) {
  SipMgr* mgr = KeyManager(key);
  return mgr != nullptr ? mgr->m_pCallback : nullptr;
}

HBITMAP BubbleBitmap(const AbstractKey* key, const std::u16string& name) {
  SipMgr* mgr = KeyManager(key);
  return mgr != nullptr ? mgr->m_ResMgr.GetBmp(mgr->m_ResMgr.RegisterBmp(name)) : nullptr;
}

void ShowOrUpdate(DWORD code, const RECT& rect, LPCWSTR text, LPCWSTR text2, HBITMAP image) {
  // Callers pass only FbPress or FbSlide, and have already checked that g_pFloatingOSD is not
  // null.
  if (code == FbPress) {
    g_pFloatingOSD->ShowBubble(&rect, text, text2, image);
  } else {
    g_pFloatingOSD->UpdateBubble(&rect, text, text2, image);
  }
}

// The bubble of a key whose long press does nothing.
void ShowBubbleFor(AbstractKey* key, DWORD code, LPCWSTR text, HBITMAP image, const RECT* rect) {
  switch (code) {
    case FbPress:
    case FbSlide:
      if (g_bFeedbackEnabled) ShowOrUpdate(code, ScreenRect(key, rect), text, nullptr, image);
      break;
    case FbRelease:
    case FbLockRelease:
      // Not tied to g_bFeedbackEnabled, so a bubble still goes away if feedback was switched off
      // while it was up.
      g_pFloatingOSD->Release();
      break;
    default:
      break;
  }
}

void ShowTextBubble(AbstractKey* key, DWORD code, const std::u16string& text, const RECT* rect) {
  if (g_pFloatingOSD == nullptr) return;
  ShowBubbleFor(key, code, OrNull(text), nullptr, rect);
}

void ShowImageBubble(AbstractKey* key, DWORD code, const std::u16string& name, const RECT* rect) {
  if (g_pFloatingOSD == nullptr) return;
  HBITMAP image = BubbleBitmap(key, name);
  ShowBubbleFor(key, code, nullptr, image, rect);
}

WORD KeyLayoutId(const AbstractKey* key) {
  Layout* layout = KeyLayout(key);
  return layout != nullptr ? LayoutIdFromString(layout->m_wsID.c_str()) : 0;
}

// A value read as hexadecimal; 0 when it does not start with a digit.
DWORD HexOrZero(const std::u16string& text) {
  // Reading stops at the first character that is not a hexadecimal digit. "20AC" builds up as 2,
  // 32, 522, 8364.
  DWORD value = 0;
  for (char16_t c : text) {
    const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (d < 0) break;
    value = value * 16 + static_cast<DWORD>(d);
  }
  return value;
}

bool IsFontPairSet(FloatingFontValue height, FloatingFontValue weight) {
  return g_uFloatingFontValues[height] != 0 && g_uFloatingFontValues[weight] != 0;
}

void SetFontFromPair(FloatingFontValue height, FloatingFontValue weight) {
  // A zero in either half means the pair is not set, and the display then keeps the font it has.
  if (IsFontPairSet(height, weight)) {
    g_pFloatingOSD->SetFont(1, static_cast<LONG>(g_uFloatingFontValues[height]),
                            static_cast<LONG>(g_uFloatingFontValues[weight]), nullptr);
  }
}

}  // namespace

// Both corners are copied before *out is written, so rect and out may be the same object, as they
// are in ScreenRect.
void KeyRectToScreen(HWND window, const RECT* rect, RECT* out) {
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  *out = RECT{a.x, a.y, b.x, b.y};
}

void FloatingPropProc(AbstractKey* key, DWORD code) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr && dynamic_cast<FuncKey*>(key) == nullptr) return;
  const std::u16string value = key->GetProp(u"vf");
  if (value.empty()) return;
  // The property has two forms: with a leading '+' it is the stem of an image name, so "+VF_Spc"
  // loads "+VF_Spc.png"; otherwise it is a hexadecimal character code, so "20AC" shows the euro
  // sign.
  if (value.front() != u'+') {
    ShowTextBubble(key, code, std::u16string(1, static_cast<char16_t>(HexOrZero(value) & 0xFFFF)), nullptr);
  } else {
    ShowImageBubble(key, code, value + u".png", nullptr);
  }
}

void FloatingShiftProc(AbstractKey* key, DWORD code) {
  auto* cyclic = dynamic_cast<CyclicKey*>(key);
  if (cyclic == nullptr) return;
  static const char16_t* const kImages[3] = {u"+VF_Unshifted.png", u"+VF_Shifted.png", u"+VF_CapsLock.png"};
  // The test keeps the state inside the table, whose order must follow the shift states 0, 1 and
  // 2. Another state shows nothing.
  if (cyclic->m_uState < 3) ShowImageBubble(key, code, kImages[cyclic->m_uState], nullptr);
}

void FloatingQwipProc(AbstractKey* key, DWORD code) {
  auto* cyclic = dynamic_cast<CyclicKey*>(key);
  if (cyclic == nullptr) return;
  static const char16_t* const kImages[2] = {u"+VF_ABC.png", u"+VF_QWO.png"};
  if (cyclic->m_uState < 2) ShowImageBubble(key, code, kImages[cyclic->m_uState], nullptr);
}

void FloatingLangProc(AbstractKey* key, DWORD code) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr && dynamic_cast<FuncKey*>(key) == nullptr) return;
  const RECT rect = key->m_rcPA;
  // Only the low byte of the layout id selects the language, so 0x0409 is looked up as 0x09.
  ShowTextBubble(key, code, u" " + g_LocId2Lang.LocId2LangAbbr(KeyLayoutId(key) & 0xFF), &rect);
}

void FloatingPageKeyProc(AbstractKey* key, DWORD code) {
  if (dynamic_cast<FuncKey*>(key) == nullptr) return;
  Layout* layout = KeyLayout(key);
  const LONG page = key->m_pPage != nullptr ? typhra::DecimalOrZero(key->m_pPage->GetID().c_str()) : 0;
  WCHAR text[32];
  // Page ids count from 0 and the display from 1: id "0" in a layout of three pages reads "1/3".
  StringCchPrintfW(text, 32, u"%d/%d", static_cast<int>(page) + 1,
                   layout != nullptr ? static_cast<int>(layout->m_vPages.size()) : 0);
  ShowTextBubble(key, code, text, nullptr);
}

void FloatingCharProc(AbstractKey* key, DWORD code) {
  auto* charKey = dynamic_cast<CharKey*>(key);
  if (charKey == nullptr || g_pFloatingOSD == nullptr) return;
  const DWORD state = charKey->m_uState;
  static const std::vector<DWORD> kNone;
  // A state beyond the end of either table counts as an empty list, so a key without long-press
  // characters for this state has nothing that could be sent later.
  const std::vector<DWORD>& chars = state < charKey->m_vChars.size() ? charKey->m_vChars[state] : kNone;
  const std::vector<DWORD>& lp = state < charKey->m_vLpChars.size() ? charKey->m_vLpChars[state] : kNone;
  const DWORD type = KeyLayoutType(key);
  switch (code) {
    case FbPress:
    case FbSlide: {
      if (!g_bFeedbackEnabled) return;
      const std::u16string text = CharUnits(chars, 4);
      // The second text, taken from the long-press list, appears only on 12-key layouts and only
      // for keys whose id is longer than one character.
      const bool pad = IsP12LayoutType(type) && key->m_wsID.size() > 1;
      const std::u16string second = pad ? CharUnits(lp, 1) : std::u16string();
      ShowOrUpdate(code, ScreenRect(key, nullptr), OrNull(text), OrNull(second), nullptr);
      return;
    }
    case FbLock: {
      g_pFloatingOSD->Release();
      const RECT rect = ScreenRect(key, nullptr);
      // The chooser is filled from lp in order, and the lock release uses the choice as an index
      // into lp again. The key's m_uState therefore has to stay the same between the two codes.
      g_pFloatingOSD->ShowAccentChooser(&rect, CharUnits(lp, lp.size()).c_str());
      return;
    }
    case FbRelease:
      g_pFloatingOSD->Release();
      return;
    case FbLockRelease: {
      const int i = g_pFloatingOSD->GetAccentChoice();
      // A negative choice or one past the list sends nothing, but the display is still released
      // below.
      if (i >= 0 && static_cast<size_t>(i) < lp.size()) {
        // The chosen character goes straight to the application, whatever the prediction.
        SipMgr* mgr = KeyManager(key);
        SendCharToHost(CallbackOf(key), state, lp[i]);
        // State 1 is a shift for one character and ends once that character is sent; caps lock,
        // state 2, stays on.
        if (state == 1 && IsEngineLayoutType(type)) ClearOneShotShift(mgr);
        // Without symbol lock, one chosen symbol is enough to leave the symbol layout.
        if (g_bSymbolLock == 0 && IsSymbolLayoutType(type)) ReturnToTextLayout(mgr);
      }
      g_pFloatingOSD->Release();
      return;
    }
    case FbLockMove:
      g_pFloatingOSD->TrackPen(ScreenPen(key));
      return;
    default:
      return;
  }
}

void FloatingP12SpcProc(AbstractKey* key, DWORD code) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr && dynamic_cast<FuncKey*>(key) == nullptr) return;
  if (g_pFloatingOSD == nullptr) return;
  switch (code) {
    case FbPress:
    case FbSlide:
      if (g_bFeedbackEnabled) ShowOrUpdate(code, ScreenRect(key, nullptr), nullptr, nullptr, BubbleBitmap(key, u"+VF_Spc.png"));
      return;
    case FbLock: {
      g_pFloatingOSD->Release();
      const RECT rect = ScreenRect(key, nullptr);
      g_pFloatingOSD->ShowAccentChooser(&rect, u"0");
      return;
    }
    case FbRelease:
      g_pFloatingOSD->Release();
      return;
    case FbLockRelease:
      // The chooser holds the single item "0", so index 0 is the only choice that sends a
      // character.
      if (g_pFloatingOSD->GetAccentChoice() == 0) SendCharToHost(CallbackOf(key), 0, u'0');
      g_pFloatingOSD->Release();
      return;
    default:
      return;
  }
}

void FloatingUrlLProc(AbstractKey* key, DWORD code) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr || g_pFloatingOSD == nullptr) return;
  const std::u16string url = g_LocId2Lang.LocId2LangUrl(KeyLayoutId(key) & 0xFF);
  // Rebuilt at each code, so the order must come out the same when the chooser is shown and when
  // its choice is read. On a 12-key layout "0" comes first and ".com" is choice 1; elsewhere
  // ".com" is choice 0 and the language's own ending is choice 3.
  std::vector<std::u16string> list;
  if (IsP12LayoutType(KeyLayoutType(key))) list.push_back(u"0");
  for (const char16_t* ending : {u".com", u".net", u".org"}) list.push_back(ending);
  list.push_back(url);
  switch (code) {
    case FbPress:
    case FbSlide:
      if (g_bFeedbackEnabled) ShowOrUpdate(code, ScreenRect(key, nullptr), u".com", nullptr, nullptr);
      return;
    case FbLock: {
      // The alternative font is set before the chooser is shown; the lock release puts the usual
      // pair back.
      SetFontFromPair(FloatingFontHtAlt, FloatingFontWtAlt);
      g_pFloatingOSD->Release();
      std::vector<LPCWSTR> strings;
      // These pointers borrow the text held in list, so list must not be changed before the
      // chooser call has returned.
      for (const std::u16string& s : list) strings.push_back(s.c_str());
      const RECT rect = ScreenRect(key, nullptr);
      g_pFloatingOSD->ShowStringChooser(&rect, static_cast<int>(strings.size()), strings.data());
      return;
    }
    case FbRelease:
      g_pFloatingOSD->Release();
      return;
    case FbLockRelease: {
      const int i = g_pFloatingOSD->GetStringChoice();
      // The language's ending may be empty; choosing it then sends nothing.
      if (i >= 0 && static_cast<size_t>(i) < list.size() && !list[i].empty()) {
        const std::u16string& s = list[i];
        IIMCallback* callback = CallbackOf(key);
        if (s.front() == u'.') {
          SipMgr* mgr = KeyManager(key);
          // If the target's text already ends with a dot, the ending loses its own: after
          // "example." the choice ".com" goes out as "com", which avoids a double dot.
          const std::u16string text = TextLacksFinalDot(mgr != nullptr ? mgr->m_hImmTarget : nullptr) ? s : s.substr(1);
          if (callback != nullptr) {
            SendImeCommand(ImeCmdBeforeString);
            callback->SendString(text.c_str(), static_cast<DWORD>(text.size()));
          }
        } else {
          // An entry without a leading dot goes out as its first character alone, which for "0" is
          // the whole entry.
          SendCharToHost(callback, 0, s.front());
        }
      }
      // Placed after the choice is handled, so the usual font returns even when nothing was
      // chosen.
      SetFontFromPair(FloatingFontHt, FloatingFontWt);
      g_pFloatingOSD->Release();
      return;
    }
    case FbLockMove:
      g_pFloatingOSD->TrackPen(ScreenPen(key));
      return;
    default:
      return;
  }
}
