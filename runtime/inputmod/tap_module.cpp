/*
 * Puts the tap functions behind the input module interface that a host calls. Init clears ctx_,
 * opens the keyboard through a read callback that gets the address of host_, and sets loaded_
 * last. Until then the calls that change keyboard or shift, or take a tap or key, answer
 * StatusNotInitialised. Taps and keys share ctx_ with the shift and page calls and write to the
 * symbol buffer in host_.
 */
#include "inputmod/tap_module.h"

#include <cstring>
#include <new>

#include "common/status.h"

namespace rt {

TapInputModule::TapInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb,
                               void* hostLock)
    : InputModuleBase(symbols, request, kdb, hostLock) {}

TapInputModule::~TapInputModule() { Close(); }

EngineStatus TapInputModule::Init(u16 keyboardId, int shift) {
  // A second Init without a Close in between succeeds and ignores both arguments; SetKeyboard is
  // the way to change keyboards.
  if (loaded_) return StatusOk;
  std::memset(&ctx_, 0, sizeof ctx_);
  if (host_.symbols == nullptr) return StatusNotDone;
  const EngineStatus status = tap::KdbInit(&ctx_, keyboardId, 0, KdbReadForwarder, &host_);
  // Close drops the editor and leaves loaded_ at 0, so Init may be tried again.
  if (status != StatusOk) {
    Close();
    return status;
  }
  // Not loaded yet, so the shift argument has no effect; every host passes 0.
  SetShiftState(shift);
  GetSymbolEditor();
  loaded_ = 1;
  return StatusOk;
}

EngineStatus TapInputModule::Close() {
  host_.DeleteEditor();
  loaded_ = 0;
  return StatusOk;
}

u16 TapInputModule::GetKeyboardId() {
  u16 id = 0;
  if (!loaded_ || tap::KdbGetKeyboard(&ctx_, &id) != StatusOk) return 0;
  return id;
}

EngineStatus TapInputModule::SetKeyboard(u16 keyboardId) {
  if (!loaded_) return StatusNotInitialised;
  // The current page is passed on, so changing the keyboard does not return to page 0.
  return tap::KdbSetKeyboard(&ctx_, keyboardId, ctx_.reader.page);
}

int TapInputModule::GetShiftState() { return ShiftState(ctx_.flags); }

EngineStatus TapInputModule::SetShiftState(int shift) {
  if (!loaded_) return StatusNotInitialised;
  const u16 page = ctx_.reader.page;
  // 1 shifts once, 2 locks capitals, and every other value switches shift off.
  if (shift == 1) return KdbShiftOnce(&ctx_, host_.symbols, page);
  if (shift == 2) return KdbCapsLock(&ctx_, host_.symbols, page);
  return KdbShiftOff(&ctx_, host_.symbols, page);
}

u32 TapInputModule::GetKdbFlags() { return ctx_.flags; }

u16 TapInputModule::GetPage() {
  u16 page = 0;
  return KdbGetPage(&ctx_, &page) == StatusOk ? page : 0;
}

EngineStatus TapInputModule::SetPage(u16 page) { return KdbSetPage(&ctx_, page); }

EngineStatus TapInputModule::ProcessTap(u32 x, u32 y, u8 listPosition) {
  if (!loaded_) return StatusNotInitialised;
  u16 keyCode = 0;  // a function key's code does not reach the host
  return tap::KdbProcessTap(&ctx_, host_.symbols, x, y, listPosition, &keyCode, &host_.local);
}

EngineStatus TapInputModule::ProcessKey(u32 key, u8 listPosition) {
  if (!loaded_) return StatusNotInitialised;
  u16 keyCode = 0;
  return tap::KdbProcessKey(&ctx_, host_.symbols, key, listPosition, &keyCode, &host_.local);
}

EngineStatus TapInputModule::SetPredictiveState(int) { return StatusNotDone; }

EngineStatus TapInputModule::EndMultitapCycle() { return StatusNotDone; }

IInputKeyboard* NewTapInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb,
                                  void* hostLock) {
  // Null when memory runs out. The caller owns the module and must still call Init.
  return new (std::nothrow) TapInputModule(symbols, request, kdb, hostLock);
}

}  // namespace rt
