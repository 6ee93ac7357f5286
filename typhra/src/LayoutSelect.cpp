/*
 * Chooses the layout id to show, a type in the high byte and a language in the low byte, and
 * passes it as text to the manager's GotoLayout. The user's choice lives in the registry, type and
 * language apart, while two variables here hold the last type used in each orientation and replace
 * a stored type that does not fit the screen. ApplyImeStyle, OnSystemSettingChange and
 * ReloadSettings each work out a target from these and the layout now shown. A style or a rotation
 * may lead to a layout that is not the user's choice.
 */
#include "LayoutSelect.h"

#include <sstream>
#include <string>

#include "CharProcs.h"
#include "EngineBinding.h"
#include "Keys.h"
#include "Layout.h"
#include "Log.h"
#include "SipMgr.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

const WCHAR kTyphraKey[] = u"Software\\Vornic\\typhrasip";
const WCHAR kQorKey[] = u"Software\\Quenda\\Qor";
const WCHAR kQorImeKey[] = u"Software\\Quenda\\Qor\\Ime";

constexpr DWORD kSelectedLanguagesUnits = 256;

// The last layout type used in each orientation.
DWORD g_uPortraitLayoutType = 0x0D00;
// RememberLayoutType accepts nothing but 0x0C00 in landscape, so this keeps its starting value,
// while the portrait one can also become a 12-key type.
DWORD g_uLandscapeLayoutType = 0x0C00;

// The read's result is not checked: data starts as the fallback, which is what comes back when the
// read stores nothing.
DWORD ReadDword(HKEY root, LPCWSTR key, LPCWSTR value, DWORD fallback) {
  DWORD data = fallback;
  RegistryGetDWORD(root, key, value, &data);
  return data;
}

// A type outside this list, an unknown one included, counts as portrait wherever this is tested.
bool IsLandscapeLayoutType(DWORD type) {
  return type == 0x0C00 || type == 0x1C00 || type == 0x2200 || type == 0x3200;
}

DWORD RememberedLayoutType() {
  DWORD type = 0;
  RememberLayoutType(FALSE, &type);
  return type;
}

DWORD CurrentLayoutId(SipMgr* mgr) {
  Layout* layout = mgr->GetCurrentLayout();
  return layout != nullptr ? LayoutIdFromString(layout->m_wsID.c_str()) : 0;
}

// The prediction state wanted for a layout type under styles 0 and 12.
DWORD PredictionOfLayoutType(DWORD type) {
  switch (type) {
    case 0x0C00:
      return g_bPredictFullLandscape;
    case 0x0D00:
      return g_bPredictFullPortrait;
    case 0x0A00:
    case 0x0B00:
      return g_bPredictKeypad;
    default:
      return 0;
  }
}

void SwitchTo(SipMgr* mgr, DWORD id) {
  mgr->GotoLayout(LayoutIdToString(id).c_str());
  RefreshKeyboard(mgr);
}

// The layout a style switches to from the current one: 1 with *target set, 0 when the
// style needs no switch (the style is then applied where it stands), -1 when the style does
// not switch by itself (the user's layout may be applied instead).
int StyleTarget(SipMgr* mgr, DWORD style, DWORD id, DWORD* target) {
  DWORD type = id & kLayoutTypeMask;
  switch (style) {
    // Styles 1 and 5 target a bare type without a language: from 0x0C09, style 1 gives 0x2200, and
    // from 0x0D09 it gives 0x2100. When such a layout is already up the answer is 0, which also
    // keeps the caller from going to the user's layout.
    case 1:
      if (type == 0x2100 || type == 0x2200) return 0;
      *target = type == 0x0C00 || type == 0x1C00 || type == 0x3200 ? 0x2200 : 0x2100;
      return 1;
    case 5:
      if (type == 0x3100 || type == 0x3200) return 0;
      *target = type == 0x0C00 || type == 0x1C00 || type == 0x2200 ? 0x3200 : 0x3100;
      return 1;
    case 4:
    case 7:
    case 9: {
      DWORD user = 0;
      UpdateRegLayoutID(mgr, FALSE, &user);
      bool landscape = IsLandscapeLayoutType(type);
      // Takes the language from the user's id but the type from the orientation of the layout
      // shown: with user id 0x0A07 and a portrait layout, the target is 0x0D07.
      DWORD full = (user & kLayoutLanguageMask) | (landscape ? 0x0C00 : 0x0D00);
      // The symbol layout of the same keyboard counts as already there.
      if (id == full || id == (landscape ? 0x1C00u : 0x1D00u)) return -1;
      *target = full;
      return 1;
    }
    case 10:
      // The symbol layout follows the remembered type of the screen's orientation, not the layout
      // now shown, so a remembered 0x0D00 gives 0x1D00.
      if (IsSymbolLayoutType(type)) return 0;
      *target = SymbolLayoutForType(RememberedLayoutType());
      return 1;
    default:
      return -1;
  }
}

}  // namespace

// Converted to UTF-8 so that a narrow stream can parse it: "9 a 7" gives 9, 10, 7, while "9 zz 7"
// gives only 9.
std::vector<DWORD> ReadHexNumbers(std::u16string_view text) {
  std::istringstream in(Utf16ToUtf8(text));
  in >> std::hex;
  std::vector<DWORD> numbers;
  unsigned long value = 0;
  while (in >> value) numbers.push_back(static_cast<DWORD>(value));
  return numbers;
}

DWORD SymbolLayoutForType(DWORD type) { return type == 0x0D00 ? 0x1D00 : type == 0x0C00 ? 0x1C00 : 0x1A00; }

bool IsFullLayoutType(DWORD type) { return type == 0x0C00 || type == 0x0D00; }
bool IsEngineLayoutType(DWORD type) { return IsP12LayoutType(type) || IsFullLayoutType(type); }
bool IsSymbolLayoutType(DWORD type) {
  return type == 0x1A00 || type == 0x1B00 || type == 0x1C00 || type == 0x1D00;
}

// A square screen counts as landscape.
bool IsPortraitScreen() { return GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN); }

void RefreshKeyboard(SipMgr* mgr) {
  if (mgr == nullptr || mgr->m_hLayout == nullptr) return;
  InvalidateRect(mgr->m_hLayout, nullptr, FALSE);
  UpdateWindow(mgr->m_hLayout);
}

// ---- the registry's layout ---------------------------------------------------------------

void RememberLayoutType(BOOL remember, DWORD* type) {
  if (type == nullptr) return;
  bool portrait = IsPortraitScreen();
  // Expects a bare type when remembering: 0x0C07 is not kept in landscape because of its language
  // byte. A type the orientation does not take is ignored without a sign to the caller.
  if (!remember) {
    *type = portrait ? g_uPortraitLayoutType : g_uLandscapeLayoutType;
  } else if (portrait && (IsP12LayoutType(*type) || *type == 0x0D00)) {
    g_uPortraitLayoutType = *type;
  } else if (!portrait && *type == 0x0C00) {
    g_uLandscapeLayoutType = *type;
  }
}

void UpdateRegLayoutType(BOOL write, DWORD* type) {
  if (type == nullptr) return;
  if (write) {
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kTyphraKey, u"CurrentSIP", *type & kLayoutTypeMask);
    return;
  }
  *type = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"CurrentSIP", 0x0D00) & kLayoutTypeMask;
  // Equal answers mean a misfit: a stored 0x0D00 on a landscape screen is false on both sides and
  // becomes the remembered 0x0C00. Reading can therefore write to the registry, so that later
  // reads agree.
  if (IsLandscapeLayoutType(*type) == IsPortraitScreen()) {
    TYPHRA_LOG(2, u"[UpdateRegLayoutType] bUpdate=%d", 1);
    RememberLayoutType(FALSE, type);
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kTyphraKey, u"CurrentSIP", *type & kLayoutTypeMask);
  }
}

void UpdateRegDefaultLanguage(BOOL write, DWORD* language) {
  if (language == nullptr) return;
  if (write) {
    // The language is stored with 0x100 added, 7 as 0x107, and the read below masks that off
    // again.
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kQorKey, u"DefaultLanguage", (*language & kLayoutLanguageMask) | 0x100);
    return;
  }
  *language = ReadDword(HKEY_LOCAL_MACHINE, kQorKey, u"DefaultLanguage", 9) & kLayoutLanguageMask;
}

void UpdateRegLayoutID(SipMgr* mgr, BOOL write, DWORD* id) {
  if (id == nullptr) return;
  if (write) {
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, kTyphraKey, u"CurrentSIP", *id & kLayoutTypeMask);
    DWORD language = *id & kLayoutLanguageMask;
    UpdateRegDefaultLanguage(TRUE, &language);
    return;
  }
  // Both halves are read through their own functions, so the type is already fitted to the
  // orientation: 0x0D00 and 9 give 0x0D09. An id without a layout file is still returned.
  DWORD type = 0, language = 0;
  UpdateRegLayoutType(FALSE, &type);
  UpdateRegDefaultLanguage(FALSE, &language);
  *id = type | language;
  std::u16string text = LayoutIdToString(*id);
  if (mgr != nullptr && mgr->GetLayoutFile(text).empty()) {
    TYPHRA_LOG(2, u"[UpdateRegLayoutID] wsLayoutID=%s", text.c_str());
  }
}

// ---- style, orientation and settings -------------------------------------------------------

void ApplyImeStyle(SipMgr* mgr, DWORD style, DWORD sync, DWORD applyRegLayout, DWORD switchByStyle,
                   DWORD startTimer) {
  if (mgr == nullptr || mgr->GetCurrentLayout() == nullptr) return;
  DWORD id = CurrentLayoutId(mgr);
  DWORD type = id & kLayoutTypeMask;
  // Done before the switches below, as each of them returns early.
  if (startTimer && mgr->m_hLayout != nullptr) {
    StartLayoutRefreshTimer(mgr->m_hLayout);
  }

  // A switch ends the call: the new layout's LayoutChanged applies the style there.
  int byStyle = -1;
  if (switchByStyle) {
    DWORD target = 0;
    byStyle = StyleTarget(mgr, style, id, &target);
    if (byStyle == 1) {
      SwitchTo(mgr, target);
      return;
    }
  }
  // Reached with -1 only; a 0 from StyleTarget means the style's own layout is up and must stay.
  if (byStyle == -1 && applyRegLayout) {
    DWORD user = 0;
    UpdateRegLayoutID(mgr, FALSE, &user);
    if (user != id) {
      SwitchTo(mgr, user);
      return;
    }
  }

  // Engine layouts hear the prediction state through their keys, and it is 0 for styles other than
  // 0 and 12. Other layouts have no such broadcast, so the state is cleared directly.
  if (sync) {
    if (IsEngineLayoutType(type)) {
      DWORD state = style == 0 || style == 12 ? PredictionOfLayoutType(type) : 0;
      mgr->BroadcastEventToCurrent(KeyEvtQwipSync, state);
    } else {
      SetImeQwipState(0, 1, 0);
    }
  }
  // Set before the style event so that keys handling it see the new value.
  g_bEnginePathOff = style == 4 ? 1 : 0;
  mgr->BroadcastEventToCurrent(KeyEvtStyle, style);
}

// Maps the shown type to its counterpart in the new orientation. A layout that already fits, or
// has no counterpart, returns early and leaves state and registry alone. For example, 0x0C09
// turned to portrait with 0x0A00 remembered and language 7 ends at 0x0A07.
void OnSystemSettingChange(SipMgr* mgr) {
  if (mgr == nullptr || mgr->GetCurrentLayout() == nullptr) return;
  DWORD type = CurrentLayoutId(mgr) & kLayoutTypeMask;
  DWORD remembered = RememberedLayoutType();
  bool portrait = IsPortraitScreen();
  DWORD next = 0;
  if (portrait) {
    switch (type) {
      case 0x0C00:
        next = remembered;
        break;
      case 0x1C00:
        next = remembered == 0x0D00 ? 0x1D00 : 0x1A00;
        break;
      case 0x2200:
        next = 0x2100;
        break;
      case 0x3200:
        next = 0x3100;
        break;
      default:
        return;
    }
  } else {
    switch (type) {
      case 0x0A00:
      case 0x0B00:
      case 0x0D00:
        next = remembered;
        break;
      case 0x1A00:
      case 0x1B00:
      case 0x1D00:
        next = 0x1C00;
        break;
      case 0x2100:
        next = 0x2200;
        break;
      case 0x3100:
        next = 0x3200;
        break;
      default:
        return;
    }
  }

  DWORD state = 0;
  if (portrait) {
    state = type == 0x0C00 && remembered == 0x0D00 ? g_bPredictFullPortrait : g_bPredictKeypad;
  } else {
    // A hardware keyboard takes over prediction in landscape.
    if (g_bHasKeyboard) g_bPredictLandscape = 0;
    state = next == 0x0C00 ? g_bPredictFullLandscape : g_bPredictLandscape;
  }
  SetImeQwipState(state, 1, 1);
  if (!portrait && g_bHasKeyboard) RegistrySetDWORD(HKEY_LOCAL_MACHINE, kQorImeKey, u"ContextAwareGlobal", 0);

  DWORD id = next;
  // Only engine layouts carry a language in their id; symbol and other layouts are looked up by
  // type alone.
  if (IsEngineLayoutType(next)) {
    DWORD language = 0;
    UpdateRegDefaultLanguage(FALSE, &language);
    id |= language;
  }
  mgr->GotoLayout(LayoutIdToString(id).c_str());
  // Stores the remembered type rather than the one shown, so going to symbol layout 0x1C00 leaves
  // 0x0C00 as the user's type.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kTyphraKey, u"CurrentSIP", RememberedLayoutType() & kLayoutTypeMask);
}

void ReloadSettings(SipMgr* mgr) {
  // Only the value 1 switches these two on, whereas prediction below is on for any value but 0 and
  // when none is stored.
  g_bSymbolLock = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"SymbolLockEnabled", 0) == 1 ? 1 : 0;
  g_bFeedbackEnabled = ReadDword(HKEY_LOCAL_MACHINE, kTyphraKey, u"FeedbackEnabled", 0) == 1 ? 1 : 0;
  DWORD prediction = ReadDword(HKEY_LOCAL_MACHINE, kQorKey, u"PredictionMode", 1) != 0 ? 1 : 0;
  g_bPredictFullPortrait = prediction;
  g_bPredictFullLandscape = prediction;

  WCHAR text[kSelectedLanguagesUnits] = {0};
  if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, kTyphraKey, u"SelectedLanguages", text, kSelectedLanguagesUnits))) {
    text[0] = 0;
  }
  g_vSelectedLanguages.clear();
  // Only the low byte counts, so "0409 0407" selects languages 9 and 7. An empty list ends the
  // reload with the layout unchanged.
  for (DWORD number : ReadHexNumbers(text)) g_vSelectedLanguages.push_back(number & kLayoutLanguageMask);
  if (g_vSelectedLanguages.empty()) return;

  DWORD user = 0;
  UpdateRegLayoutID(mgr, FALSE, &user);
  // With 9 and 7 selected, a user id of 0x0D07 stays as it is, while 0x0D0C finds no match, so 9
  // is stored and 0x0D09 shown.
  size_t i = 0;
  while (i < g_vSelectedLanguages.size() && g_vSelectedLanguages[i] != (user & kLayoutLanguageMask)) ++i;
  if (i == g_vSelectedLanguages.size()) {
    // The stored language becomes the first selected one.
    i = 0;
    DWORD first = g_vSelectedLanguages[0];
    UpdateRegDefaultLanguage(TRUE, &first);
  }
  mgr->GotoLayout(LayoutIdToString((user & kLayoutTypeMask) | g_vSelectedLanguages[i]).c_str());
  RefreshKeyboard(mgr);
}
