// The two exports of an input-module library, around its module factory. The
// version text carries the library's own build time.
#pragma once

#include <type_traits>

#include "inputmod/input_module.h"

// Defines the two functions a host looks up by name, so a library supplies only its factory.
// RT_EXPORT gives them C linkage, which keeps the names unmangled. The assertions compare both
// with the declared pointer types, so a changed signature stops the build. Expand it once per
// library, or the functions are defined twice; the semicolon after the use completes the last
// assertion.
#define RT_INPUT_MODULE_EXPORTS(factory)                                                                \
  RT_EXPORT rt::IInputKeyboard* CreateInputModule(rt::WordSymbInfo* symbols, rt::IRequestCallback* request, \
                                                  rt::IKdbDataCallback* kdb, void* hostLock) {          \
    return factory(symbols, request, kdb, hostLock);                                                    \
  }                                                                                                     \
  RT_EXPORT const char* GetVersion() {                                                                  \
    return "QWO CORE: V02.00.02 (Qwip IME: V01.02.00.07-" __DATE__ " " __TIME__ ")";                    \
  }                                                                                                     \
  static_assert(std::is_same_v<decltype(&CreateInputModule), rt::CreateInputModuleFn>);                \
  static_assert(std::is_same_v<decltype(&GetVersion), rt::GetVersionFn>)
