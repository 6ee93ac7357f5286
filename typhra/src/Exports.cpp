// The library's exports: the in-process server entry points and the loader's entry point.
#include "InputMethod.h"

#define TYPHRA_EXPORT extern "C" __attribute__((visibility("default")))

TYPHRA_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return TyphraDllMain(instance, reason, reserved);
}

TYPHRA_EXPORT HRESULT DllCanUnloadNow() { return TyphraCanUnloadNow(); }

TYPHRA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return TyphraGetClassObject(clsid, iid, object);
}

TYPHRA_EXPORT HRESULT DllRegisterServer() { return TyphraRegisterServer(); }

TYPHRA_EXPORT HRESULT DllUnregisterServer() { return TyphraUnregisterServer(); }
