// What a host sees of the input modules Strokemod (tap coordinates) and
// Predimod (key numbers): the two exports, the module and symbol-editor
// interfaces, and the two host interfaces a module calls back. A host loads a
// module library by name and reaches it only through these.
#pragma once

#include "common/records.h"
#include "common/types.h"

namespace rt {

// Direct edits of the word symbol buffer and character tests.
class ISymbolEditor {
 public:
  virtual ~ISymbolEditor() = default;
  virtual EngineStatus DeleteLast() = 0;
  virtual EngineStatus Clear() = 0;
  virtual EngineStatus AddExplicit(u16 c, u8 caseFlag, u8 listPosition) = 0;
  virtual EngineStatus AddAlternatives(const u16* chars, const u8* weights, u32 n, u8 caseFlag,
                                       u8 listPosition) = 0;
  virtual EngineStatus GetExactWord(WordRecord* word) = 0;
  virtual EngineStatus SelectListEntry(u8 position) = 0;
  virtual u8 GetSymbolCount() = 0;
  virtual bool IsUpperLetter(u16 c) = 0;
  virtual bool IsGraphicChar(u16 c) = 0;
  virtual bool IsPunct(u16 c) = 0;
  virtual bool IsSpace(u16 c) = 0;
  virtual bool IsDigit(u16 c) = 0;
  virtual bool IsPunctOrDigit(u16 c) = 0;
  virtual bool IsKnownChar(u16 c) = 0;
  virtual u16 ToUpper(u16 c) = 0;
  virtual u16 ToLower(u16 c) = 0;
};

// The input module a host gets from CreateInputModule.
class IInputKeyboard {
 public:
  virtual ~IInputKeyboard() = default;
  virtual EngineStatus Init(u16 keyboardId, int shift) = 0;
  virtual EngineStatus Close() = 0;
  virtual u16 GetKeyboardId() = 0;
  virtual EngineStatus SetKeyboard(u16 keyboardId) = 0;
  virtual int GetShiftState() = 0;
  virtual EngineStatus SetShiftState(int shift) = 0;
  virtual u32 GetKdbFlags() = 0;
  virtual u16 GetPage() = 0;
  virtual EngineStatus SetPage(u16 page) = 0;
  virtual EngineStatus ProcessTap(u32 x, u32 y, u8 listPosition) = 0;
  virtual EngineStatus ProcessKey(u32 key, u8 listPosition) = 0;
  // 0 multi-tap, 1 ambiguous (key input only).
  virtual EngineStatus SetPredictiveState(int state) = 0;
  virtual EngineStatus EndMultitapCycle() = 0;
  virtual ISymbolEditor* GetSymbolEditor() = 0;
};

// Host object told while a multi-tap cycle is pending. The module never
// deletes it.
class IRequestCallback {
 public:
  // request: {1, 1, key number + 1}. The result is not used.
  virtual i32 OnRequest(void* kdbContext, const i32 request[3]) = 0;

 protected:
  ~IRequestCallback() = default;
};

// The host's keyboard-database reader.
class IKdbDataCallback {
 public:
  virtual ~IKdbDataCallback() = default;
  // 0 with *got == count is success.
  virtual int Read(u16 keyboardId, u32 offset, u32 count, u8* buffer, u32* got) = 0;
};

// The exports of Strokemod and Predimod, looked up by these names.
inline constexpr char CreateInputModuleExport[] = "CreateInputModule";
inline constexpr char GetVersionExport[] = "GetVersion";
using CreateInputModuleFn = IInputKeyboard* (*)(WordSymbInfo* symbols, IRequestCallback* request,
                                               IKdbDataCallback* kdb, void* hostLock);
using GetVersionFn = const char* (*)();

}  // namespace rt

#define RT_EXPORT extern "C" __attribute__((visibility("default")))
