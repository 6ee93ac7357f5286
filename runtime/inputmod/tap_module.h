// Strokemod's input module: tap coordinates on a full keyboard.
#pragma once

#include "inputmod/module_host.h"
#include "inputmod/tap_input.h"

namespace rt {

// Adds one keyboard context to the host data of InputModuleBase. After Close the same object can
// be initialised again, and destroying it closes it.
class TapInputModule final : public InputModuleBase {
 public:
  TapInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb, void* hostLock);
  ~TapInputModule() override;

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
  // No prediction or multitap cycle is kept here: this and EndMultitapCycle answer StatusNotDone
  // whether loaded or not.
  EngineStatus SetPredictiveState(int state) override;
  EngineStatus EndMultitapCycle() override;

 private:
  // Starts zeroed, so GetKdbFlags reads 0 before Init; Init clears it again when the module is
  // reopened.
  tap::KdbContext ctx_{};
};

IInputKeyboard* NewTapInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb,
                                  void* hostLock);

}  // namespace rt
