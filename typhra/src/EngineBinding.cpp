/*
 * Binds the on-screen keyboard to its input engine and keeps the state the key procedures share
 * with it. SyncSipStateProc receives the panel's events: creation loads the engine libraries and
 * makes the host objects, selection goes to the user's layout, and a layout change replaces the
 * input module with one built by the library for that layout type. The module holds pointers to
 * the host objects and runs code from its library, so it is released before either goes. The
 * globals stay null when a step fails, and the code that uses them tests for that.
 */
#include "EngineBinding.h"

#include <new>
#include <sstream>
#include <string>

#include "EngineHost.h"
#include "FloatingOSD.h"
#include "ImeCommand.h"
#include "Keys.h"
#include "Layout.h"
#include "LayoutSelect.h"
#include "Log.h"
#include "SipMgr.h"
#include "platform/kernel.h"
#include "platform/registry.h"

// ---- panel state -----------------------------------------------------------------------------

DWORD g_uImeShiftState = 0;
// 1 while prediction is on. SendRegCharProc passes taps to the module only then; at 0 it sends
// plain characters, while SendP12CharProc still passes key numbers but with the multitap command.
DWORD g_uImeQwipState = 0;
// The shift state OnLayoutChanged gives to the keys of an engine layout; other layouts start
// unshifted.
DWORD g_uRememberedShiftState = 0;
DWORD g_bHasKeyboard = 0;
DWORD g_bPredictKeypad = 0;
DWORD g_bPredictFullPortrait = 0;
DWORD g_bPredictLandscape = 0;
DWORD g_bPredictFullLandscape = 0;
// Nonzero makes the character procedures send characters through the host even when the target
// takes engine input.
DWORD g_bEnginePathOff = 0;
// Nonzero keeps a symbol layout up after a symbol is typed; at 0 SendMultiCharProc returns to the
// text layout.
DWORD g_bSymbolLock = 0;
DWORD g_bFeedbackEnabled = 0;
std::vector<DWORD> g_vSelectedLanguages;
DWORD g_uFloatingFontValues[FloatingFontValueCount] = {};

// ---- engine binding --------------------------------------------------------------------------

rt::IInputKeyboard* g_pIInputKeyboard = nullptr;
// Points into Kbdsentry.dll, so it is valid only while g_hKbdsentry is loaded and is cleared
// together with it.
kbdsentry::GetKeyboardTargetImeStatusFn g_pfnGetKeyboardTargetImeStatus = nullptr;
HMODULE g_hPredimod = nullptr;
HMODULE g_hStrokemod = nullptr;
HMODULE g_hKbdsentry = nullptr;
MutexHolder* g_pSharedMemoryLock = nullptr;
MutexHolder* g_pLockApi = nullptr;
RequestCallback* g_pRequestCallback = nullptr;
WordInfoBlocks* g_pWordInfoBlocks = nullptr;
KdbDataCallbackEx* g_pKdbDataCallback = nullptr;
// Lives from selection to deselection, unlike the host objects above, which last from creation to
// destruction.
ImeSipDataHolder* g_pImeSipDataHolder = nullptr;
HREGNOTIFY g_hStyleNotify = nullptr;
CFloatingOSD* g_pFloatingOSD = nullptr;

namespace {
// The display lives until the library is unloaded.
struct FloatingOSDHolder {
  ~FloatingOSDHolder() {
    delete g_pFloatingOSD;
    g_pFloatingOSD = nullptr;
  }
} g_FloatingOSDHolder;
}  // namespace

namespace {

const WCHAR kQorImeKey[] = u"Software\\Quenda\\Qor\\Ime";
const WCHAR kShellKey[] = u"Software\\Microsoft\\Shell";

constexpr DWORD kExtLayoutId = 0x4100;

// The fallback is put in data before the read and the call's result is ignored, so a read that
// writes nothing yields the fallback.
DWORD ReadDword(HKEY root, LPCWSTR key, LPCWSTR value, DWORD fallback) {
  DWORD data = fallback;
  RegistryGetDWORD(root, key, value, &data);
  return data;
}

DWORD ReadStyle() { return ReadDword(HKEY_LOCAL_MACHINE, kQorImeKey, u"CurrentQORStyle", 0); }

// The styles under which the style itself picks the layout.
DWORD SwitchesByStyle(DWORD style) {
  return style == 1 || style == 4 || style == 5 || style == 7 || style == 9 ? 1 : 0;
}

// A decimal number at the start of the text (after white space); false when it holds none.
bool ReadDecimal(const std::u16string& text, DWORD* value) {
  std::string narrow;
  // The stream works on narrow characters. A unit outside ASCII becomes '?', which ends the
  // number: "12" followed by such a unit gives 12, and one in front makes the read fail.
  for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  std::istringstream in(narrow);
  int number = 0;
  // A number that does not fit an int fails here too, and the caller's value stays untouched. A
  // negative one passes and wraps: "-1" is stored as 0xFFFFFFFF.
  if (!(in >> number)) return false;
  *value = static_cast<DWORD>(number);
  return true;
}

// The index file's parameters that size the key texts and the floating display's fonts,
// in pairs that count only when both are given; read only when there is a display.
void ReadPanelParams(SipMgr* mgr) {
  struct Pair {
    LPCWSTR first;
    LPCWSTR second;
    DWORD* a;
    DWORD* b;
    int font = 0;  // the display's font the pair sets, 0 for none
  };
  DWORD* f = g_uFloatingFontValues;
  const Pair pairs[] = {
      {u"CharAreaPctg", u"LongPressCharAreaPctg", &g_uCharAreaPctg, &g_uLongPressCharAreaPctg},
      {u"FloatingFontHt", u"FloatingFontWt", &f[FloatingFontHt], &f[FloatingFontWt], 1},
      {u"FloatingFontHt2", u"FloatingFontWt2", &f[FloatingFontHt2], &f[FloatingFontWt2], 2},
      {u"FloatingFontHt3", u"FloatingFontWt3", &f[FloatingFontHt3], &f[FloatingFontWt3], 3},
      {u"FloatingFontHtAlt", u"FloatingFontWtAlt", &f[FloatingFontHtAlt], &f[FloatingFontWtAlt]},
      {u"FloatingFontHtAlt2", u"FloatingFontWtAlt2", &f[FloatingFontHtAlt2], &f[FloatingFontWtAlt2]},
      {u"FloatingFontHtAlt3", u"FloatingFontWtAlt3", &f[FloatingFontHtAlt3], &f[FloatingFontWtAlt3]},
  };
  for (const Pair& pair : pairs) {
    const std::u16string first = mgr->GetParam(pair.first), second = mgr->GetParam(pair.second);
    // One text without the other changes neither value.
    if (first.empty() || second.empty()) continue;
    if (pair.a == &g_uCharAreaPctg) {
      // Percentages of a key's height: the paint procedures scale by them, so anything
      // outside 0-100 would overflow there; such a text leaves the value as it was.
      DWORD a = *pair.a, b = *pair.b;
      // Each percentage is checked on its own: "120" with "40" keeps the old first value and sets
      // the second to 40. A negative number wraps to a huge DWORD and is refused by the same test.
      if (ReadDecimal(first, &a) && a <= 100) *pair.a = a;
      if (ReadDecimal(second, &b) && b <= 100) *pair.b = b;
      continue;
    }
    // No range applies to font values. A height of "-24" is stored as 0xFFFFFFE8 and becomes -24
    // again in the cast to LONG below. An unreadable text leaves the earlier value, which is then
    // passed on to SetFont.
    ReadDecimal(first, pair.a);
    ReadDecimal(second, pair.b);
    if (pair.font != 0) {
      g_pFloatingOSD->SetFont(pair.font, static_cast<LONG>(*pair.a), static_cast<LONG>(*pair.b), nullptr);
    }
  }
}

// Takes the pointer by reference so that the global itself becomes null, which is what lets a
// later creation make the object again.
template <typename T>
void DeleteAndNull(T*& pointer) {
  delete pointer;
  pointer = nullptr;
}

// A failed load leaves the handle null, so the next creation event tries again; a loaded library
// is not loaded twice, which matches the single FreeLibrary in FreeEngineLibrary.
void LoadEngineLibrary(HMODULE* handle, LPCWSTR path) {
  if (*handle == nullptr) *handle = LoadLibraryW(path);
}

void FreeEngineLibrary(HMODULE* handle) {
  if (*handle != nullptr) FreeLibrary(*handle);
  *handle = nullptr;
}

// Without memory the holder stays null. The mutex is opened by name on each run, also for a holder
// that already exists.
void OpenMutexHolder(MutexHolder** holder, LPCWSTR name) {
  if (*holder == nullptr) *holder = new (std::nothrow) MutexHolder;
  if (*holder != nullptr) OpenNamedMutex(*holder, name);
}

// The holder's destructor gives back what it took and closes the handle.
void CloseMutexHolder(MutexHolder** holder) { DeleteAndNull(*holder); }

// Binds the libraries and makes the host objects; a second run (two keys naming this
// procedure) keeps what the first one made.
void OnSipCreated(SipMgr* mgr) {
  if (g_hStyleNotify == nullptr) {
    RegistryNotifyWindow(HKEY_LOCAL_MACHINE, kQorImeKey, u"CurrentQORStyle", mgr->m_hLayout, WM_SIP_STYLECHANGED, 0,
                         nullptr, &g_hStyleNotify);
  }
  LoadEngineLibrary(&g_hPredimod, u"\\windows\\Predimod.dll");
  LoadEngineLibrary(&g_hStrokemod, u"\\windows\\Strokemod.dll");
  LoadEngineLibrary(&g_hKbdsentry, u"\\windows\\Kbdsentry.dll");
  if (g_hKbdsentry != nullptr && g_pfnGetKeyboardTargetImeStatus == nullptr) {
    g_pfnGetKeyboardTargetImeStatus = reinterpret_cast<kbdsentry::GetKeyboardTargetImeStatusFn>(
        GetProcAddressW(g_hKbdsentry, kbdsentry::GetKeyboardTargetImeStatusExport));
  }
  OpenMutexHolder(&g_pSharedMemoryLock, kSharedMemoryLockName);
  OpenMutexHolder(&g_pLockApi, kLockApiName);
  if (g_pRequestCallback == nullptr) g_pRequestCallback = new (std::nothrow) RequestCallback;
  // The blocks are given the shared memory holder, so it has to be made before them.
  if (g_pWordInfoBlocks == nullptr) g_pWordInfoBlocks = new (std::nothrow) WordInfoBlocks(g_pSharedMemoryLock);
  if (g_pKdbDataCallback == nullptr) g_pKdbDataCallback = new (std::nothrow) KdbDataCallbackEx;

  if (g_pFloatingOSD == nullptr) {
    BOOL created = FALSE;
    g_pFloatingOSD = new (std::nothrow) CFloatingOSD(nullptr, &created);
    // The constructor reports failure through created, so an object can exist without a usable
    // display. It is deleted so that a non-null g_pFloatingOSD means a working one.
    if (g_pFloatingOSD != nullptr && !created) {
      TYPHRA_LOG(2, u"[SyncSipStateProc] bCreate=%d", static_cast<int>(created));
      DeleteAndNull(g_pFloatingOSD);
    }
  }
  if (g_pFloatingOSD != nullptr) ReadPanelParams(mgr);

  const DWORD hasKeyboard = ReadDword(HKEY_CURRENT_USER, kShellKey, u"HasKeyboard", 0);
  const DWORD contextAware = ReadDword(HKEY_LOCAL_MACHINE, kQorImeKey, u"ContextAwareGlobal", 1);
  // Only the value 1 counts as a keyboard, whereas any nonzero ContextAwareGlobal turns prediction
  // on, as does a missing one. With HasKeyboard 1 and ContextAwareGlobal 1, g_bPredictKeypad is 1
  // but g_bPredictLandscape is 0.
  g_bHasKeyboard = hasKeyboard == 1 ? 1 : 0;
  g_bPredictKeypad = contextAware != 0 ? 1 : 0;
  g_bPredictLandscape = g_bHasKeyboard ? 0 : g_bPredictKeypad;
}

// Leaves the floating display and the data holder alone: the first lasts until unload, the second
// until deselection, and ResetImeState deletes both itself.
void OnSipDestroyed() {
  // The module points at the callbacks and blocks below and its code lives in its library:
  // it goes first.
  ReleaseInputModule();
  if (g_hStyleNotify != nullptr) RegistryCloseNotification(g_hStyleNotify);
  g_hStyleNotify = nullptr;
  CloseMutexHolder(&g_pSharedMemoryLock);
  CloseMutexHolder(&g_pLockApi);
  DeleteAndNull(g_pRequestCallback);
  CloseWordInfoBlocks(g_pWordInfoBlocks);
  DeleteAndNull(g_pWordInfoBlocks);
  DeleteAndNull(g_pKdbDataCallback);
  FreeEngineLibrary(&g_hPredimod);
  FreeEngineLibrary(&g_hStrokemod);
  FreeEngineLibrary(&g_hKbdsentry);
  g_pfnGetKeyboardTargetImeStatus = nullptr;
}

void OnSipSelected(SipMgr* mgr) {
  if (g_pImeSipDataHolder == nullptr) g_pImeSipDataHolder = new (std::nothrow) ImeSipDataHolder;
  // The holder gets the keyboard window before the select command goes out, and the layouts are
  // chosen after it.
  if (g_pImeSipDataHolder != nullptr) g_pImeSipDataHolder->SetWindow(mgr->m_hLayout);
  SendImeCommand(ImeCmdSelect);
  DWORD id = 0;
  UpdateRegLayoutID(mgr, FALSE, &id);
  mgr->GotoLayout(LayoutIdToString(id).c_str());
  mgr->GotoExtLayout(LayoutIdToString(kExtLayoutId).c_str());
}

// The deselect command is sent while the data holder still exists; only then is the holder cut
// from its window, detached and deleted. Libraries and host objects stay for the next selection.
void OnSipDeselected() {
  ReleaseInputModule();
  SendImeCommand(ImeCmdDeselect);
  if (g_pImeSipDataHolder != nullptr) {
    g_pImeSipDataHolder->SetWindow(nullptr);
    g_pImeSipDataHolder->Detach();
    DeleteAndNull(g_pImeSipDataHolder);
  }
}

// Each layout gets a fresh module. The old one goes first, even if no current layout is found, so
// g_pIInputKeyboard never refers to the module of an earlier layout.
void OnLayoutChanged(SipMgr* mgr) {
  ReleaseInputModule();
  Layout* layout = mgr->GetCurrentLayout();
  if (layout == nullptr) return;
  const WORD id = LayoutIdFromString(layout->m_wsID.c_str());
  DWORD type = id & kLayoutTypeMask;
  RememberLayoutType(TRUE, &type);
  if (IsSymbolLayoutType(type)) layout->GotoPage(u"0");

  // Types 0x0A00 and 0x0B00 use Predimod, all others Strokemod. Both libraries export the same
  // factory name.
  HMODULE library = IsP12LayoutType(type) ? g_hPredimod : g_hStrokemod;
  rt::WordSymbInfo* symbols = OpenWordInfoBlocks(g_pWordInfoBlocks) ? g_pWordInfoBlocks->Symbols() : nullptr;
  auto create = library != nullptr
                    ? reinterpret_cast<rt::CreateInputModuleFn>(GetProcAddressW(library, u"CreateInputModule"))
                    : nullptr;
  // The two callbacks are required. The symbols and the lock are not tested and may be passed as
  // null, for instance when the word blocks cannot be opened.
  if (create != nullptr && g_pRequestCallback != nullptr && g_pKdbDataCallback != nullptr) {
    g_pIInputKeyboard = create(symbols, g_pRequestCallback, g_pKdbDataCallback, g_pLockApi);
  }
  if (g_pIInputKeyboard != nullptr) {
    // A module whose database could not be read stays current; its operations then fail.
    g_pIInputKeyboard->Init(id, 0);
    SendImeCommand(ImeCmdModuleReady);
  } else {
    TYPHRA_LOG(2, u"[SyncSipStateProc] g_pIInputKeyboard=%X", 0u);
  }
  mgr->BroadcastEventToCurrent(KeyEvtShift, IsEngineLayoutType(type) ? g_uRememberedShiftState : 0);
  TYPHRA_LOG(1, u"[SyncSipStateProc] uLayoutID=%s", layout->m_wsID.c_str());
  const DWORD style = ReadStyle();
  ApplyImeStyle(mgr, style, 1, 0, SwitchesByStyle(style), 1);
}

}  // namespace

bool IsP12LayoutType(DWORD type) { return type == 0x0A00 || type == 0x0B00; }

// False while the Kbdsentry function is not bound; the character procedures then fall back to
// sending characters through the host.
bool TargetTakesEngineInput() {
  return g_pfnGetKeyboardTargetImeStatus != nullptr && g_pfnGetKeyboardTargetImeStatus() != 0;
}

// Destruction, deselection and layout change all come here, in whatever order they happen; the
// null test makes a repeated release do nothing. The module is closed before it is deleted.
void ReleaseInputModule() {
  if (g_pIInputKeyboard == nullptr) return;
  g_pIInputKeyboard->Close();
  delete g_pIInputKeyboard;
  g_pIInputKeyboard = nullptr;
}

// Answers only a FuncKey receiving KeyEvtSip, with param naming the event. The manager is found
// through the key's page and layout; if a link is null, the event is dropped, whichever it is.
void SyncSipStateProc(AbstractKey* key, DWORD kind, DWORD param) {
  if (dynamic_cast<FuncKey*>(key) == nullptr || kind != KeyEvtSip) return;
  Layout* layout = key->m_pPage != nullptr ? key->m_pPage->m_pOwner : nullptr;
  SipMgr* mgr = layout != nullptr ? layout->GetOwner() : nullptr;
  if (mgr == nullptr) return;
  switch (param) {
    case SipCreated:
      OnSipCreated(mgr);
      break;
    case SipDestroyed:
      OnSipDestroyed();
      break;
    case SipSelected:
      OnSipSelected(mgr);
      break;
    case SipDeselected:
      OnSipDeselected();
      break;
    case SipShowing: {
      const DWORD style = ReadStyle();
      ApplyImeStyle(mgr, style, 0, 0, SwitchesByStyle(style), 1);
      break;
    }
    case SipHiding:
      mgr->BroadcastEvent(KeyEvtShift, 0);
      if (g_pFloatingOSD != nullptr) g_pFloatingOSD->Suspend();
      break;
    case ImmContextChanged:
      ApplyImeStyle(mgr, ReadStyle(), 0, 1, 1, 0);
      break;
    case LayoutChanged:
      OnLayoutChanged(mgr);
      break;
    case StyleChanged:
      ApplyImeStyle(mgr, ReadStyle(), 1, 1, 1, 1);
      break;
    case SystemSettingChange:
      OnSystemSettingChange(mgr);
      break;
    case SettingsChanged:
      ReloadSettings(mgr);
      break;
    case LayoutReload: {
      DWORD id = 0;
      UpdateRegLayoutID(mgr, FALSE, &id);
      mgr->GotoLayout(LayoutIdToString(id).c_str());
      break;
    }
    default:
      break;
  }
}

// Accepts 0 to 2 and passes the state on to the current module, if there is one. A larger value
// changes nothing, and the log line then shows the state that was kept.
void SetImeShiftState(DWORD state) {
  if (state <= 2) {
    g_uImeShiftState = state;
    if (g_pIInputKeyboard != nullptr) g_pIInputKeyboard->SetShiftState(static_cast<int>(state));
  }
  TYPHRA_LOG(1, u"[SetImeShiftState] g_uImeShiftState=%d", static_cast<int>(g_uImeShiftState));
}

// Accepts 0 and 1. bIssueImeCmd decides whether the target is told at all; bUserCmd only picks
// which on or off command is sent, so it has no effect without the first.
void SetImeQwipState(DWORD state, DWORD bIssueImeCmd, DWORD bUserCmd) {
  if (state <= 1) {
    g_uImeQwipState = state;
    if (g_pIInputKeyboard != nullptr) g_pIInputKeyboard->SetPredictiveState(static_cast<int>(state));
    if (bIssueImeCmd) {
      if (state == 1) {
        SendImeCommand(bUserCmd ? ImeCmdQwipOnByUser : ImeCmdQwipOn);
      } else {
        SendImeCommand(bUserCmd ? ImeCmdQwipOffByUser : ImeCmdQwipOff);
      }
    }
  }
  TYPHRA_LOG(1, u"[SetImeQwipState] g_uImeQwipState=%d, bIssueImeCmd=%d, bUserCmd=%d",
             static_cast<int>(g_uImeQwipState), static_cast<int>(bIssueImeCmd), static_cast<int>(bUserCmd));
}

void ResetImeState() {
  OnSipDestroyed();
  DeleteAndNull(g_pImeSipDataHolder);
  DeleteAndNull(g_pFloatingOSD);
  g_uImeShiftState = g_uImeQwipState = g_uRememberedShiftState = 0;
  g_bHasKeyboard = g_bPredictKeypad = g_bPredictFullPortrait = g_bPredictLandscape = g_bPredictFullLandscape = 0;
  g_bEnginePathOff = g_bSymbolLock = g_bFeedbackEnabled = 0;
  g_vSelectedLanguages.clear();
  // The key text percentages go back to 70 and 40 rather than 0, because ReadPanelParams replaces
  // them only when the index file gives readable values up to 100.
  g_uCharAreaPctg = 70;
  g_uLongPressCharAreaPctg = 40;
  for (DWORD& value : g_uFloatingFontValues) value = 0;
}
