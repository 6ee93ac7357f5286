/*
 * Puts the host's IInputKeyboard interface over the key-input functions. KeyInputModule owns one
 * KdbContext, and two forwarders turn the context's plain callbacks into calls on the host's
 * objects. Init has to succeed first, as it sets loaded_; until then the keyboard calls answer
 * StatusNotInitialised or 0. After that ProcessKey hands the context, the host's symbol buffer and
 * the process-local pointers to KdbProcessKey.
 */
#include "inputmod/key_module.h"

#include <cstring>
#include <new>

#include "common/status.h"

namespace rt {
namespace {

// Reaches the host's request object from the reader context of the module.
int KdbRequestForwarder(keys::KdbContext* ctx, const i32 request[3]) {
  // userValue is the address of host_ that Init passed to KdbInit; the read forwarder relies on
  // the same pointer.
  const auto* host = static_cast<const ModuleHost*>(ctx ? ctx->reader.userValue : nullptr);
  if (host == nullptr || host->request == nullptr) return StatusNotDone;
  return host->request->OnRequest(ctx, request);
}

}  // namespace

KeyInputModule::KeyInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb,
                               void* hostLock)
    : InputModuleBase(symbols, request, kdb, hostLock) {}

KeyInputModule::~KeyInputModule() { Close(); }

EngineStatus KeyInputModule::Init(u16 keyboardId, int shift) {
  // A second Init on a loaded module ignores both arguments; SetKeyboard and SetShiftState change
  // them.
  if (loaded_) return StatusOk;
  std::memset(&ctx_, 0, sizeof ctx_);
  if (host_.symbols == nullptr) return StatusNotDone;
  const EngineStatus status =
      keys::KdbInit(&ctx_, keyboardId, 0, KdbReadForwarder, KdbRequestForwarder, &host_);
  if (status != StatusOk) {
    Close();
    return status;
  }
  // Makes the editor early. The result may be ignored, since a failed creation is tried again at
  // the next request.
  GetSymbolEditor();
  // Must precede SetShiftState, which refuses to work while loaded_ is 0.
  loaded_ = 1;
  SetShiftState(shift);
  return StatusOk;
}

// The module stays loaded: the keyboard remains usable after the editor is gone.
EngineStatus KeyInputModule::Close() {
  host_.DeleteEditor();
  return StatusOk;
}

u16 KeyInputModule::GetKeyboardId() { return loaded_ ? ctx_.reader.keyboardId : 0; }

EngineStatus KeyInputModule::SetKeyboard(u16 keyboardId) {
  if (!loaded_) return StatusNotInitialised;
  return keys::KdbSetKeyboard(&ctx_, keyboardId, 0);
}

int KeyInputModule::GetShiftState() { return ShiftState(ctx_.flags); }

EngineStatus KeyInputModule::SetShiftState(int shift) {
  if (!loaded_) return StatusNotInitialised;
  const u16 page = ctx_.reader.page;
  switch (shift) {
    case 0: return KdbShiftOff(&ctx_, host_.symbols, page);
    case 1: return KdbShiftOnce(&ctx_, host_.symbols, page);
    case 2: return KdbCapsLock(&ctx_, host_.symbols, page);
    // Other values leave the shift state as it is and still count as success.
    default: return StatusOk;
  }
}

u32 KeyInputModule::GetKdbFlags() { return loaded_ ? ctx_.flags : 0; }

u16 KeyInputModule::GetPage() {
  u16 page = 0;
  if (!loaded_ || KdbGetPage(&ctx_, &page) != StatusOk) return 0;
  return page;
}

EngineStatus KeyInputModule::SetPage(u16 page) {
  return loaded_ ? KdbSetPage(&ctx_, page) : StatusNotInitialised;
}

EngineStatus KeyInputModule::ProcessTap(u32, u32, u8) {
  // This module works with key numbers only, so a tap is accepted and has no effect.
  return loaded_ ? StatusOk : StatusNotInitialised;
}

EngineStatus KeyInputModule::ProcessKey(u32 key, u8 listPosition) {
  if (!loaded_) return StatusNotInitialised;
  u16 keyCode = 0;
  return keys::KdbProcessKey(&ctx_, host_.symbols, key, listPosition, &keyCode, &host_.local);
}

EngineStatus KeyInputModule::SetPredictiveState(int state) {
  if (!loaded_) return StatusNotInitialised;
  // Multi-tap uses page 1 unless the keyboard has exactly one page; ambiguous mode uses page 0.
  if (state == 0)
    return keys::KdbSetMultitapMode(&ctx_, ctx_.reader.pageCount == 1 ? 0 : 1, host_.symbols);
  if (state == 1) return keys::KdbSetAmbiguousMode(&ctx_, 0, host_.symbols);
  return StatusNotDone;
}

EngineStatus KeyInputModule::EndMultitapCycle() {
  return loaded_ ? keys::KdbEndMultitapCycle(&ctx_) : StatusNotInitialised;
}

IInputKeyboard* NewKeyInputModule(WordSymbInfo* symbols, IRequestCallback* request, IKdbDataCallback* kdb,
                                  void* hostLock) {
  // Gives null when memory runs out instead of throwing across the library's C export.
  return new (std::nothrow) KeyInputModule(symbols, request, kdb, hostLock);
}

}  // namespace rt
