// What both input modules keep of their host and how they reach it.
#pragma once

#include "common/kdb_reader.h"
#include "common/symbuf.h"
#include "inputmod/input_module.h"
#include "inputmod/symbol_editor.h"

namespace rt {

// The four objects the host handed to CreateInputModule, and the symbol editor
// made over the host's buffer.
struct ModuleHost {
  WordSymbInfo* symbols = nullptr;
  void* hostLock = nullptr;  // only carried
  IRequestCallback* request = nullptr;
  IKdbDataCallback* kdb = nullptr;
  // Process-local companions of the shared buffer; a module has no selection
  // list and no character filter of its own.
  SymbBufLocal local;
  SymbolEditor* editor = nullptr;

  // Made on first use and kept; null when it cannot be made (tried again next time).
  ISymbolEditor* Editor();
  void DeleteEditor();
};

// What both module objects share: the host's objects, the symbol editor and
// whether a keyboard is loaded.
class InputModuleBase : public IInputKeyboard {
 public:
  ISymbolEditor* GetSymbolEditor() final { return host_.Editor(); }

 protected:
  InputModuleBase(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb, void* hostLock) {
    host_.symbols = symbols;
    host_.hostLock = hostLock;
    host_.request = request;
    host_.kdb = kdb;
  }
  // 1 one-shot shift, 2 caps lock, else 0; 0 while nothing is loaded.
  int ShiftState(u32 kdbFlags) const;

  ModuleHost host_;
  u8 loaded_ = 0;
};

// The reader callback: reads through the host's IKdbDataCallback for the
// reader's keyboard. userValue is the ModuleHost.
int KdbReadForwarder(KdbReader* reader, u32 offset, u32 count, u8* buffer, u32* got);

}  // namespace rt
