#include "InputMethod.h"

#include <memory>
#include <new>

#include "ImeCommand.h"
#include "KeyNotify.h"
#include "Log.h"
#include "SipMgr.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/text.h"

LONG g_nModuleLockCount = 0;
HINSTANCE g_hModuleInstance = nullptr;

namespace {

// Made on first use, after the logger, so it is destroyed before it: the manager's last
// lifecycle code still reaches working keys, tables and logger.
std::unique_ptr<SipMgr>& SipMgrHolder() {
  static std::unique_ptr<SipMgr> holder;
  return holder;
}

}  // namespace

SipMgr* GetSipMgr() { return SipMgrHolder().get(); }

SipMgr* CreateSipMgr(HWND sipWindow) {
  if (!SipMgrHolder()) SipMgrHolder().reset(new (std::nothrow) SipMgr(sipWindow));
  return SipMgrHolder().get();
}

void DestroySipMgr() { SipMgrHolder().reset(); }

// ---- CClassFactory ---------------------------------------------------------------------------

CClassFactory::CClassFactory(REFCLSID clsid) : m_clsid(clsid) { ++g_nModuleLockCount; }
CClassFactory::~CClassFactory() { --g_nModuleLockCount; }

HRESULT CClassFactory::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG CClassFactory::AddRef() { return ++m_cRef; }

ULONG CClassFactory::Release() {
  if (--m_cRef == 0) {
    delete this;
    return 0;
  }
  return m_cRef;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object != nullptr) *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (m_clsid != CLSID_TyphraIM) return E_FAIL;
  if (object == nullptr) return E_POINTER;
  auto* im = new (std::nothrow) CInputMethod;
  if (im == nullptr) return E_OUTOFMEMORY;
  // The new object starts at 0 references: one that QueryInterface does not hand out is
  // deleted here.
  HRESULT hr = im->QueryInterface(iid, object);
  if (FAILED(hr)) {
    im->AddRef();
    im->Release();
  }
  return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ++g_nModuleLockCount;
  } else {
    --g_nModuleLockCount;
  }
  return S_OK;
}

// ---- CInputMethod ----------------------------------------------------------------------------

CInputMethod::CInputMethod() : m_pOuter(this) {
  ++g_nModuleLockCount;
  CreateTouchEvents();
}
CInputMethod::~CInputMethod() = default;

HRESULT CInputMethod::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IInputMethod && iid != IID_IInputMethod2) return E_NOINTERFACE;
  *object = static_cast<IInputMethod2*>(this);
  AddRef();
  return S_OK;
}

ULONG CInputMethod::AddRef() { return ++m_cRef; }

ULONG CInputMethod::Release() {
  if (--m_cRef == 0) {
    --g_nModuleLockCount;
    CloseTouchEvents();
    delete this;
    return 0;
  }
  return m_cRef;
}

HRESULT CInputMethod::Select(HWND sipWindow) {
  TYPHRA_LOG(1, u"[CInputMethod::Select]");
  // A manager that cannot be made now is tried again at the next Select.
  if (SipMgr* mgr = CreateSipMgr(sipWindow)) mgr->OnSelect();
  return S_OK;
}

HRESULT CInputMethod::Deselect() {
  TYPHRA_LOG(1, u"[CInputMethod::Deselect]");
  if (SipMgr* mgr = GetSipMgr()) mgr->OnDeselect();
  EnableKeyNotify(FALSE);
  return S_OK;
}

HRESULT CInputMethod::Showing() {
  TYPHRA_LOG(1, u"[CInputMethod::Showing]");
  if (SipMgr* mgr = GetSipMgr()) mgr->OnShowing();
  StartAutoScroll(FALSE, nullptr);
  SignalTouchEvent();
  EnableKeyNotify(TRUE);
  return S_OK;
}

HRESULT CInputMethod::Hiding() {
  TYPHRA_LOG(1, u"[CInputMethod::Hiding]");
  if (SipMgr* mgr = GetSipMgr()) mgr->OnHiding();
  StartAutoScroll(FALSE, nullptr);
  SignalKeyPressEvent();
  SignalTouchEvent();
  EnableKeyNotify(FALSE);
  return S_OK;
}

HRESULT CInputMethod::GetInfo(IMINFO*) {
  TYPHRA_LOG(1, u"[CInputMethod::GetInfo]");
  // Answered through the host callback.
  if (SipMgr* mgr = GetSipMgr()) mgr->AdjustLayoutWnd();
  return S_OK;
}

HRESULT CInputMethod::ReceiveSipInfo(SIPINFO*) {
  TYPHRA_LOG(1, u"[CInputMethod::ReceiveSipInfo]");
  if (SipMgr* mgr = GetSipMgr()) mgr->ReceiveSipInfo();
  return S_OK;
}

HRESULT CInputMethod::RegisterCallback(IIMCallback*) {
  TYPHRA_LOG(1, u"[CInputMethod::RegisterCallback]");
  return S_OK;
}

HRESULT CInputMethod::GetImData(DWORD, LPVOID) {
  TYPHRA_LOG(1, u"[CInputMethod::GetImData]");
  return S_OK;
}

HRESULT CInputMethod::SetImData(DWORD, LPVOID) {
  TYPHRA_LOG(1, u"[CInputMethod::SetImData]");
  return S_OK;
}

HRESULT CInputMethod::UserOptionsDlg(HWND) {
  TYPHRA_LOG(1, u"[CInputMethod::UserOptionsDlg]");
  // The settings program runs on its own; whether it started is not looked at.
  WCHAR commandLine[1] = {0};
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(u"\\Windows\\TyphraSettings.exe", commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     nullptr, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  return S_OK;
}

HRESULT CInputMethod::SetIMMActiveContext(HWND window, BOOL, DWORD, DWORD, HKL) {
  TYPHRA_LOG(1, u"[CInputMethod::SetIMMActiveContext]");
  if (SipMgr* mgr = GetSipMgr()) mgr->SetIMMActiveContext(window);
  StartAutoScroll(TRUE, window);
  return S_OK;
}

HRESULT CInputMethod::RegisterCallback2(IIMCallback2* callback) {
  TYPHRA_LOG(1, u"[CInputMethod::RegisterCallback2]");
  if (SipMgr* mgr = GetSipMgr()) mgr->RegisterCallback2(callback);
  return S_OK;
}

// ---- the library's exports -----------------------------------------------------------------

HRESULT TyphraCanUnloadNow() { return g_nModuleLockCount == 0 ? S_OK : S_FALSE; }

HRESULT TyphraGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  auto* factory = new (std::nothrow) CClassFactory(clsid);
  if (factory == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

namespace {

// Creates a key and writes its default value (REG_SZ, with the terminator).
bool WriteDefault(HKEY parent, LPCWSTR subKey, LPCWSTR value, HKEY* opened) {
  if (RegCreateKeyExW(parent, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, opened, nullptr) != ERROR_SUCCESS) {
    *opened = nullptr;
    return false;
  }
  DWORD bytes = static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(WCHAR));
  return RegSetValueExW(*opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes) == ERROR_SUCCESS;
}

}  // namespace

HRESULT TyphraRegisterServer() {
  HKEY clsidRoot = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &clsidRoot, nullptr) !=
      ERROR_SUCCESS) {
    OutputDebugStringW(u"Failed to create the CLSID key");
    return E_FAIL;
  }
  WCHAR clsidText[GUID_TEXT_LENGTH + 1];
  StringFromGUID2(CLSID_TyphraIM, clsidText, GUID_TEXT_LENGTH + 1);
  HKEY classKey = nullptr, server = nullptr, sip = nullptr, icon = nullptr;
  bool ok = WriteDefault(clsidRoot, clsidText, u"Typhra", &classKey) &&
            WriteDefault(classKey, u"InprocServer32", u"\\windows\\typhra.dll", &server) &&
            WriteDefault(classKey, u"IsSIPInputMethod", u"1", &sip) &&
            WriteDefault(classKey, u"DefaultIcon", u"\\windows\\typhra.dll,0", &icon);
  for (HKEY key : {icon, sip, server, classKey, clsidRoot}) {
    if (key != nullptr) RegCloseKey(key);
  }
  return ok ? S_OK : E_FAIL;
}

HRESULT TyphraUnregisterServer() { return S_OK; }

BOOL TyphraDllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_hModuleInstance = instance;
    DebLogRegisterZone(TYPHRA_LOG_ZONE, u"Typhra", u".\\typhra", 69);
    TYPHRA_LOG(1, u"[DllMain] hInstance=%X, dwReason=%d", HandleToUlong(instance), static_cast<int>(reason));
  } else if (reason == DLL_PROCESS_DETACH) {
    TYPHRA_LOG(1, u"[DllMain] hInstance=%X, dwReason=%d", HandleToUlong(instance), static_cast<int>(reason));
  }
  return TRUE;
}
