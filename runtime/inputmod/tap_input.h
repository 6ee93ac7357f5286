// Tap input of Strokemod: a pen tap at keyboard coordinates, or a key number,
// becomes one symbol (or a string key's run of symbols) of the buffer.
#pragma once

#include "common/kdb_reader.h"
#include "common/symbuf.h"

namespace rt::tap {

struct KdbContext : KdbContextBase {};

EngineStatus KdbInit(KdbContext* ctx, u16 keyboardId, u16 page, KdbReadCallback read, void* userValue);
EngineStatus KdbSetKeyboard(KdbContext* ctx, u16 keyboardId, u16 page);
EngineStatus KdbGetKeyboard(KdbContext* ctx, u16* keyboardId);
// *keyCode is a function key's code (no symbol written), else 0.
EngineStatus KdbProcessTap(KdbContext* ctx, WordSymbInfo* w, u32 x, u32 y, u8 listPosition,
                           u16* keyCode, const SymbBufLocal* local);
EngineStatus KdbProcessKey(KdbContext* ctx, WordSymbInfo* w, u32 keyNumber, u8 listPosition,
                           u16* keyCode, const SymbBufLocal* local);

}  // namespace rt::tap
