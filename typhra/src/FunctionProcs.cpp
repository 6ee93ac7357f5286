/*
 * Runs what happens when a function key is tapped. Each handler checks that the key has the class
 * it serves, reaches the layout and manager through the page that owns the key, and returns
 * quietly when a needed link is missing. Shift and prediction keys broadcast the next state to the
 * current layout, while language, symbol and text keys work out a layout id and share one path
 * that hides the popup, switches and refreshes. Page keys stay inside their layout and only change
 * its page.
 */
#include "FunctionProcs.h"

#include <string>
#include <vector>

#include "EngineBinding.h"
#include "ImeCommand.h"
#include "Keys.h"
#include "Layout.h"
#include "LayoutSelect.h"
#include "SipMgr.h"
#include "XmlText.h"
#include "platform/text.h"
#include "platform/window.h"

Layout* KeyLayout(const AbstractKey* key) {
  return key != nullptr && key->m_pPage != nullptr ? key->m_pPage->m_pOwner : nullptr;
}

SipMgr* KeyManager(const AbstractKey* key) {
  Layout* layout = KeyLayout(key);
  return layout != nullptr ? layout->GetOwner() : nullptr;
}

DWORD KeyLayoutType(const AbstractKey* key) {
  Layout* layout = KeyLayout(key);
  return layout != nullptr ? LayoutIdFromString(layout->m_wsID.c_str()) & kLayoutTypeMask : 0;
}

DWORD KeyStateCount(const AbstractKey* key) {
  if (auto* c = dynamic_cast<const CharKey*>(key)) return static_cast<DWORD>(c->m_vChars.size());
  if (auto* c = dynamic_cast<const CyclicKey*>(key)) return static_cast<DWORD>(c->m_vImg.size());
  return 0;
}

void HideExtPopup(SipMgr* mgr) {
  if (mgr != nullptr && mgr->m_hExtLayout != nullptr && IsWindowVisible(mgr->m_hExtLayout)) {
    ShowWindow(mgr->m_hExtLayout, SW_HIDE);
  }
}

// Visibility is sampled before the commands go out and compared again afterwards. If the popup
// changed state in between, the target has already done the toggle, and a second ShowWindow here
// would undo it. Hiding sends no commands.
void ToggleExtPopup(SipMgr* mgr) {
  if (mgr == nullptr || mgr->m_hExtLayout == nullptr) return;
  BOOL visible = IsWindowVisible(mgr->m_hExtLayout);
  if (!visible) {
    SendImeCommand(ImeCmdExtOpen);
    SendImeCommand(ImeCmdLayoutRefresh);
  }
  // The target may have acted on the commands already; then it is left as it is.
  if (IsWindowVisible(mgr->m_hExtLayout) == visible) ShowWindow(mgr->m_hExtLayout, visible ? SW_HIDE : SW_SHOW);
}

namespace {

// The manager and the next state of a cyclic key; false for any other key, a key without
// a manager and a key without states, which do nothing.
bool NextState(AbstractKey* key, SipMgr** mgr, DWORD* next) {
  // The dynamic casts accept a null key, so all three lookups run before the single test. The zero
  // count must be rejected before the modulo. With 3 states, state 1 gives 2 and state 2 wraps to
  // 0; the key's own m_uState is left unchanged.
  auto* cyclic = dynamic_cast<CyclicKey*>(key);
  *mgr = KeyManager(key);
  DWORD count = KeyStateCount(key);
  if (cyclic == nullptr || *mgr == nullptr || count == 0) return false;
  *next = (cyclic->m_uState + 1) % count;
  return true;
}

// The popup goes first so that it does not stay open over a different layout. Callers finish
// reading the key before this call.
void GotoLayoutAndRefresh(SipMgr* mgr, DWORD id) {
  HideExtPopup(mgr);
  mgr->GotoLayout(LayoutIdToString(id).c_str());
  RefreshKeyboard(mgr);
}

}  // namespace

void ShiftProc(AbstractKey* key) {
  SipMgr* mgr = nullptr;
  DWORD next = 0;
  if (!NextState(key, &mgr, &next)) return;
  // Shift can alter every key, so the whole layout window is invalidated, without erasing, and is
  // painted when its next paint message arrives.
  mgr->BroadcastEventToCurrent(KeyEvtShift, next);
  if (mgr->m_hLayout != nullptr) InvalidateRect(mgr->m_hLayout, nullptr, FALSE);
}

void QwipProc(AbstractKey* key) {
  SipMgr* mgr = nullptr;
  DWORD next = 0;
  if (!NextState(key, &mgr, &next)) return;
  mgr->BroadcastEventToCurrent(KeyEvtQwipToggle, next);
  if (mgr->m_hLayout != nullptr) {
    // Only this key's rectangle is invalidated, and UpdateWindow paints it at once instead of
    // waiting for the queue.
    InvalidateRect(mgr->m_hLayout, &key->m_rcPA, FALSE);
    UpdateWindow(mgr->m_hLayout);
  }
}

void LangProc(AbstractKey* key) {
  if (dynamic_cast<CyclicKey*>(key) == nullptr && dynamic_cast<FuncKey*>(key) == nullptr) return;
  SipMgr* mgr = KeyManager(key);
  const std::vector<DWORD>& languages = g_vSelectedLanguages;
  if (mgr == nullptr || languages.empty()) return;
  // KeyLayout cannot be null here, because a manager was found through it.
  DWORD id = LayoutIdFromString(KeyLayout(key)->m_wsID.c_str());
  size_t i = 0;
  while (i < languages.size() && languages[i] != (id & kLayoutLanguageMask)) ++i;
  // A language that is not in the list moves to the first one.
  DWORD language = languages[i == languages.size() ? 0 : (i + 1) % languages.size()];
  UpdateRegDefaultLanguage(TRUE, &language);
  // The layout type is kept and only the language part is replaced. In a list of three, index 1
  // moves to 2 and index 2 back to 0.
  GotoLayoutAndRefresh(mgr, (id & kLayoutTypeMask) | (language & kLayoutLanguageMask));
}

void SymProc(AbstractKey* key) {
  SipMgr* mgr = KeyManager(key);
  if (dynamic_cast<FuncKey*>(key) == nullptr || mgr == nullptr) return;
  DWORD remembered = 0;
  RememberLayoutType(FALSE, &remembered);
  GotoLayoutAndRefresh(mgr, SymbolLayoutForType(remembered));
}

void TxtProc(AbstractKey* key) {
  SipMgr* mgr = KeyManager(key);
  if (dynamic_cast<FuncKey*>(key) == nullptr || mgr == nullptr) return;
  DWORD id = 0;
  UpdateRegLayoutID(mgr, FALSE, &id);
  GotoLayoutAndRefresh(mgr, id);
}

void NavProc(AbstractKey* key) {
  if (dynamic_cast<FuncKey*>(key) != nullptr) ToggleExtPopup(KeyManager(key));
}

void PgProc(AbstractKey* key) {
  Layout* layout = KeyLayout(key);
  if (dynamic_cast<FuncKey*>(key) == nullptr || layout == nullptr) return;
  // A layout without pages has nowhere to turn to.
  long long count = static_cast<long long>(layout->m_vPages.size());
  if (count == 0) return;
  // Page ids are read as decimal numbers and the target is written back as one, so pages need the
  // ids 0 to count - 1. With 3 pages, page 0 and step -1 give (-1 + 3) % 3 = 2; page 1 and step 7
  // give 8 % 3 = 2.
  long long current = typhra::DecimalOrZero(key->m_pPage->m_wsID.c_str());
  long long step = typhra::DecimalOrZero(key->GetProp(u"pg").c_str());
  // Steps of any size wrap round the pages in either direction.
  long long next = ((current + step) % count + count) % count;
  WCHAR text[16];
  StringCchPrintfW(text, 16, u"%u", static_cast<DWORD>(next));
  layout->GotoPage(text);
  RefreshKeyboard(KeyManager(key));
}

void CloseProc(AbstractKey* key) {
  if (dynamic_cast<FuncKey*>(key) != nullptr) HideExtPopup(KeyManager(key));
}
