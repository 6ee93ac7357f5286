// Predimod's input module: key numbers of a 12-key pad, ambiguous or multi-tap.
#pragma once

#include "inputmod/key_input.h"
#include "inputmod/module_host.h"

namespace rt {

// Implements IInputKeyboard for key numbers by joining the host objects and loaded_ state of
// InputModuleBase with a keyboard context of its own, which Init has to fill before the keyboard
// calls can work.
class KeyInputModule final : public InputModuleBase {
 public:
  KeyInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb, void* hostLock);
  ~KeyInputModule() override;

  EngineStatus Init(u16 keyboardId, int shift) override;
  EngineStatus Close() override;
  u16 GetKeyboardId() override;
  EngineStatus SetKeyboard(u16 keyboardId) override;
  int GetShiftState() override;
  EngineStatus SetShiftState(int shift) override;
  u32 GetKdbFlags() override;
  u16 GetPage() override;
  EngineStatus SetPage(u16 page) override;
  EngineStatus ProcessTap(u32 x, u32 y, u8 listPosition) override;
  EngineStatus ProcessKey(u32 key, u8 listPosition) override;
  EngineStatus SetPredictiveState(int state) override;
  EngineStatus EndMultitapCycle() override;

 private:
  // Refers back to host_ through the callbacks' userValue, so a copied module would still reach
  // the host data of the original.
  keys::KdbContext ctx_{};
};

IInputKeyboard* NewKeyInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb,
                                  void* hostLock);

}  // namespace rt
