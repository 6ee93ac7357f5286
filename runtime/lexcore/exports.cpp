// The two exports of Lexcore. The version text carries the library's own build time.
#include <type_traits>

#include "lexcore/dictionary.h"
#include "lexcore/lexcore.h"

RT_EXPORT rt::IDictionary* NewDictionary(rt::WordSymbInfo* symbols, rt::SelectionList* list,
                                         rt::ILdbDataCallback* ldb, void* hostLock) {
  return rt::NewDictionaryObject(symbols, list, ldb, hostLock);
}

RT_EXPORT const char* GetVersion() {
  return "QWO CORE: V02.00.02 (Qwip IME: V01.02.00.07-" __DATE__ " " __TIME__ ")";
}

static_assert(std::is_same_v<decltype(&NewDictionary), rt::NewDictionaryFn>);
static_assert(std::is_same_v<decltype(&GetVersion), rt::GetVersionFn>);
