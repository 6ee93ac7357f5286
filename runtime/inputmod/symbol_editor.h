// The symbol editor an input module hands its host.
#pragma once

#include "common/symbuf.h"
#include "inputmod/input_module.h"

namespace rt {

// Implements ISymbolEditor directly on the host's word buffer: the constructor only stores the
// pointers, and an edit changes the shared symbols in place, without a copy to commit afterwards.
class SymbolEditor final : public ISymbolEditor {
 public:
  SymbolEditor(WordSymbInfo* symbols, void* hostLock, const SymbBufLocal* local)
      : hostLock_(hostLock), symbols_(symbols), local_(local) {}

  EngineStatus DeleteLast() override;
  EngineStatus Clear() override;
  EngineStatus AddExplicit(u16 c, u8 caseFlag, u8 listPosition) override;
  EngineStatus AddAlternatives(const u16* chars, const u8* weights, u32 n, u8 caseFlag,
                               u8 listPosition) override;
  EngineStatus GetExactWord(WordRecord* word) override;
  EngineStatus SelectListEntry(u8 position) override;
  u8 GetSymbolCount() override;
  bool IsUpperLetter(u16 c) override;
  bool IsGraphicChar(u16 c) override;
  bool IsPunct(u16 c) override;
  bool IsSpace(u16 c) override;
  bool IsDigit(u16 c) override;
  bool IsPunctOrDigit(u16 c) override;
  bool IsKnownChar(u16 c) override;
  u16 ToUpper(u16 c) override;
  u16 ToLower(u16 c) override;

 private:
  void* hostLock_;  // only carried
  // Not owned and may be null; the edits check it on each call.
  WordSymbInfo* symbols_;
  // Points into the ModuleHost that made the editor, so the editor must not outlive that object.
  const SymbBufLocal* local_;
};

}  // namespace rt
