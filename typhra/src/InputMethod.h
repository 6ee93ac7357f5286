// The input method as an in-process COM server: the module's lock count and instance, the
// one keyboard manager, the class factory and the input-method object.
#pragma once

#include "platform/com.h"
#include "platform/sip.h"

class SipMgr;

// {5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}
inline constexpr CLSID CLSID_TyphraIM = {0x5E2A9C41, 0x7D3B, 0x4F08, {0xB6, 0xE1, 0x93, 0xC0, 0xA4, 0x7D, 0x2F, 0x15}};

// Live factories and input methods plus server locks; the library can unload at 0.
extern LONG g_nModuleLockCount;
// The library's instance handle, kept at process attach; the window classes carry it.
extern HINSTANCE g_hModuleInstance;

// The keyboard manager, or null before the first Select made it.
SipMgr* GetSipMgr();
// Makes the keyboard manager for the first Select; null when it cannot be made.
SipMgr* CreateSipMgr(HWND sipWindow);
// Deletes it (at unload, or for a test that starts again).
void DestroySipMgr();

class CClassFactory : public IClassFactory {
 public:
  explicit CClassFactory(REFCLSID clsid);
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;
  virtual ~CClassFactory();

 private:
  ULONG m_cRef = 1;
  CLSID m_clsid;
};

class CInputMethod : public IInputMethod2 {
 public:
  CInputMethod();
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Select(HWND sipWindow) override;
  HRESULT Deselect() override;
  HRESULT Showing() override;
  HRESULT Hiding() override;
  HRESULT GetInfo(IMINFO* info) override;
  HRESULT ReceiveSipInfo(SIPINFO* info) override;
  HRESULT RegisterCallback(IIMCallback* callback) override;
  HRESULT GetImData(DWORD size, LPVOID data) override;
  HRESULT SetImData(DWORD size, LPVOID data) override;
  HRESULT UserOptionsDlg(HWND parent) override;
  HRESULT SetIMMActiveContext(HWND window, BOOL open, DWORD conversion, DWORD sentence, HKL keyboardLayout) override;
  HRESULT RegisterCallback2(IIMCallback2* callback) override;
  virtual ~CInputMethod();

 private:
  ULONG m_cRef = 0;
  IUnknown* m_pOuter;  // always this object: aggregation is refused
};

// The bodies of the library's exports (the library itself only exports them).
HRESULT TyphraCanUnloadNow();
HRESULT TyphraGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT TyphraRegisterServer();
HRESULT TyphraUnregisterServer();
BOOL TyphraDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
