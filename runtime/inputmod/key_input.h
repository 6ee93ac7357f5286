// Key input of Predimod: a key number becomes one symbol holding every
// character of the key (ambiguous mode), or steps through the key's characters
// on repeated presses (multi-tap mode).
#pragma once

#include "common/kdb_reader.h"
#include "common/symbuf.h"

namespace rt::keys {

struct KdbContext;

// Told while a multi-tap cycle is pending; request = {1, 1, key number + 1}.
using KdbRequestCallback = int (*)(KdbContext* ctx, const i32 request[3]);

inline constexpr u32 CycleChars = 32;

struct KdbContext : KdbContextBase {
  KdbRequestCallback requestCallback;
  u8 cycleCase;   // the case cycleList was made for
  u8 cycleIndex;  // position of the current character in cycleList
  u8 cycleCount;
  u8 rawCount;
  u16 lastKey;  // the key of the current cycle
  u16 cycleList[CycleChars];  // the characters a press steps through
  u16 rawList[CycleChars];    // the key's characters as stored, without duplicates
  u16 workList[CycleChars];   // raw characters in the cycle case, filtered
};

EngineStatus KdbInit(KdbContext* ctx, u16 keyboardId, u16 page, KdbReadCallback read,
                     KdbRequestCallback request, void* userValue);
EngineStatus KdbSetKeyboard(KdbContext* ctx, u16 keyboardId, u16 page);
EngineStatus KdbSetAmbiguousMode(KdbContext* ctx, u16 page, WordSymbInfo* w);
EngineStatus KdbSetMultitapMode(KdbContext* ctx, u16 page, WordSymbInfo* w);
EngineStatus KdbEndMultitapCycle(KdbContext* ctx);
// *keyCode is a function key's code (no symbol written), else 0.
EngineStatus KdbProcessKey(KdbContext* ctx, WordSymbInfo* w, u32 key, u8 listPosition, u16* keyCode,
                           const SymbBufLocal* local);

}  // namespace rt::keys
