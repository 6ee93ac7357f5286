/*
 * Turns key numbers into symbols at the end of the word buffer. KdbProcessKey checks the context
 * and picks the path by its mode flag: ambiguous mode appends one symbol with the key's
 * characters, while multi-tap mode appends that same symbol first and then rewrites it with a
 * single current character. The cycle state (lists, index, last key) stays in the KdbContext
 * between calls, and the pending flag tells whether the next press may continue it. Changing the
 * mode or ending the cycle drops that flag.
 */
#include "inputmod/key_input.h"

#include <cstring>

#include "common/charprops.h"
#include "common/status.h"

namespace rt::keys {
namespace {

constexpr u32 kPending = KdbCyclePendingFlag;

void ClearFlags(KdbContext* ctx, u32 flags) { ctx->flags &= ~flags; }

// Leaves the list alone when c is already in it or it holds CycleChars entries, so the array must
// have room for that many. The callers here ignore the result: a duplicate is simply left out.
bool AddUnique(u16* list, u8* count, u16 c) {
  for (u32 i = 0; i < *count; ++i)
    if (list[i] == c) return false;
  if (*count >= CycleChars) return false;
  list[(*count)++] = c;
  return true;
}

// Appends the symbol of key number `key`: every character of the key, 16 per
// group. A function key answers its code instead.
EngineStatus AddKeySymbol(KdbContext* ctx, u32 key, WordSymbInfo* w, u16* keyCode, u8 listPosition,
                          const SymbBufLocal* local) {
  // The keys are the sub-keys of the page's first key record.
  KdbReader* r = &ctx->reader;
  // The reads build on each other: the region gives the keyCount tested next, the key gives the
  // keyOffset at which the number of sub-keys is found.
  if (KdbReadRegion(r, 0) != StatusOk) return StatusReadFailed;
  if (r->keyCount == 0) return StatusBadLength;
  u8 keys = 0;
  if (KdbReadKey(r, 0) != StatusOk || KdbReadU8(r, r->keyOffset + KeyCountAt, &keys) != StatusOk)
    return StatusReadFailed;
  if (key >= keys) return StatusBadLength;
  u32 subKey = 0;
  KdbSubKey sub{};
  if (KdbReadSubKey(r, key, &subKey, &sub) != StatusOk) return StatusReadFailed;
  // Leaving here keeps the word buffer untouched: no symbol is added and no chosen list word is
  // taken over.
  if (sub.type == SubKeyFunction) return KdbReadU16(r, subKey + 11, keyCode);

  // Has to run before the count is taken, because taking over a list word rewrites the symbols and
  // may change their number.
  SymbBufApplyListPosition(w, listPosition, local);
  const u32 n = SymbolCountOf(*w);
  if (n + 1 > MaxSymbols) return StatusSymbolBufferFull;
  // Rounds up: with 16 characters per group, 20 characters give (20 + 15) / 16 = 2 groups.
  const u32 groups = (sub.count + GroupChars - 1) / GroupChars;
  if (groups > MaxGroups) return StatusNotDone;
  SymbolEntry s{};
  s.charClass = sub.type;
  s.groups[0].exactMark = sub.flag;
  const EngineStatus status = KdbFillSubKeyGroups(r, subKey, sub.count, false, &s);
  if (status != StatusOk) return status;
  s.caseFlag = KdbCaseFlag(ctx);
  s.kind = KindAmbiguousKey;
  s.groupCount = static_cast<u8>(groups);
  s.keyIndex = static_cast<u8>(key);
  s.explicitFlag = 0;
  s.changed = 1;
  // The entry is stored only after all database reads have succeeded, and the count is raised
  // last, so a failed read adds no half-filled symbol.
  w->symbols[n] = s;
  w->shiftState = s.caseFlag;
  w->changed = 1;
  w->symbolCount = static_cast<u8>(n + 1);
  return StatusOk;
}

// Rewrites symbol `last` as the cycle's current character with its case forms.
void WriteCycleSymbol(KdbContext* ctx, WordSymbInfo* w, u32 last, u32 key, u8 caseFlag) {
  SymbolEntry& s = w->symbols[last];
  // Wipes the groups AddKeySymbol filled with the whole key; from here on the symbol stands for
  // one character.
  std::memset(&s, 0, sizeof s);
  ctx->lastKey = static_cast<u16>(key);
  s.kind = KindMultitap;
  s.keyIndex = static_cast<u8>(key);
  s.explicitFlag = 1;
  s.changed = 1;
  s.caseFlag = caseFlag;
  s.groupCount = 1;
  s.groups[0].weight = 1;
  s.groups[0].exactMark = 0;
  w->changed = 1;
  w->shiftState = caseFlag;

  const u16 c = ctx->cycleList[ctx->cycleIndex];
  SymbolGroup* g = &s.groups[0];
  g->lower[0] = c;
  g->upper[0] = c;
  g->lower[1] = CharToLower(c);
  g->upper[1] = CharToUpper(c);
  g->count = 2;
  // rawList has no duplicates, so at most one entry equals c and adds a third pair. With 'a'
  // stored and the cycle in upper case, c is 'A', nothing matches and the count stays 2.
  for (u32 i = 0; i < ctx->rawCount; ++i) {
    if (ctx->rawList[i] != c) continue;
    if (g->count == GroupChars) {
      if (s.groupCount == MaxGroups) break;
      g = &s.groups[s.groupCount++];
      g->weight = 1;
      g->exactMark = 0;
    }
    g->lower[g->count] = CharToLower(ctx->rawList[i]);
    g->upper[g->count] = CharToUpper(ctx->rawList[i]);
    ++g->count;
  }
}

EngineStatus MultitapKey(KdbContext* ctx, u32 key, WordSymbInfo* w, u16* keyCode, u8 listPosition,
                         const SymbBufLocal* local) {
  u32 n = SymbolCountOf(*w);
  // An emptied buffer also starts a new cycle, since there is no last symbol left to rewrite.
  const bool continuing = (ctx->flags & kPending) != 0 && n != 0 && key == ctx->lastKey;
  if (continuing && ctx->rawCount == 0) return StatusOutsideKeyboard;  // nothing to cycle through
  if (!continuing) {
    // KdbProcessKey holds the one-shot shift while a cycle is pending. Moving to another key ends
    // that hold, and it must happen before AddKeySymbol reads the case flag.
    if ((ctx->flags & kPending) != 0 && key != ctx->lastKey) ClearFlags(ctx, KdbShiftOnceFlag);
    const EngineStatus status = AddKeySymbol(ctx, key, w, keyCode, listPosition, local);
    // A function key has answered its code and added no symbol, so there is no cycle to set up.
    if (status != StatusOk || *keyCode != 0) return status;

    n = SymbolCountOf(*w);
    if (n == 0) return StatusSymbolBufferEmpty;  // a peer emptied the buffer under us
    u16 raw[CycleChars] = {};
    u8 rawCount = 0;
    const SymbolEntry& s = w->symbols[n - 1];
    for (u32 g = 0; g < GroupCountOf(s) && rawCount < CycleChars; ++g)
      for (u32 i = 0; i < CharCountOf(s.groups[g]) && rawCount < CycleChars; ++i)
        AddUnique(raw, &rawCount, s.groups[g].lower[i]);
    if (rawCount == 0) {
      // A key without characters has no cycle: take its symbol back.
      SymbBufDeleteLast(w);
      return StatusOutsideKeyboard;
    }
    std::memcpy(ctx->rawList, raw, sizeof raw);
    ctx->rawCount = rawCount;
  }

  const u8 caseFlag = KdbCaseFlag(ctx);
  // A case change in mid-cycle rebuilds the list too. The filter may turn two characters into the
  // same one; AddUnique then merges them, so cycleCount can be smaller than rawCount.
  if (!continuing || caseFlag != ctx->cycleCase) {
    ctx->cycleCase = caseFlag;
    ctx->cycleCount = 0;
    for (u32 i = 0; i < ctx->rawCount; ++i) {
      u16 c = caseFlag != CaseNone ? CharToUpper(ctx->rawList[i]) : CharToLower(ctx->rawList[i]);
      SymbBufFilterChar(local, &c);
      ctx->workList[i] = c;
      AddUnique(ctx->cycleList, &ctx->cycleCount, c);
    }
  }
  // The count is not 0 here, because the first raw character always enters the emptied list. With
  // three characters the presses give index 0, 1, 2 and 0 again.
  ctx->cycleIndex = continuing ? static_cast<u8>((ctx->cycleIndex + 1u) % ctx->cycleCount) : 0;
  WriteCycleSymbol(ctx, w, n - 1, key, caseFlag);

  if (ctx->requestCallback != nullptr) {
    // Set before the call, so a callback that ends the cycle is not overruled afterwards. Key 4 is
    // reported as {1, 1, 5}.
    ctx->flags |= kPending;
    const i32 request[3] = {1, 1, static_cast<i32>(key + 1)};
    ctx->requestCallback(ctx, request);
  }
  return StatusOk;
}

// Ends a pending cycle before the page changes. If the page change fails, the cycle is gone but
// the old mode flag stays.
EngineStatus SetMode(KdbContext* ctx, u16 page, u32 modeFlag) {
  EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  ClearFlags(ctx, kPending);
  status = KdbChangePage(ctx, page);
  if (status != StatusOk) return status;
  ctx->flags = (ctx->flags & ~static_cast<u32>(KdbAmbiguousFlag | KdbMultitapFlag)) | modeFlag;
  return StatusOk;
}

}  // namespace

EngineStatus KdbInit(KdbContext* ctx, u16 keyboardId, u16 page, KdbReadCallback read,
                     KdbRequestCallback request, void* userValue) {
  if (ctx == nullptr || read == nullptr || request == nullptr) return StatusBadParameter;
  ctx->requestCallback = request;
  ctx->flags = KdbAmbiguousFlag;
  return KdbInitContext(ctx, keyboardId, page, read, userValue, true);
}

EngineStatus KdbSetKeyboard(KdbContext* ctx, u16 keyboardId, u16 page) {
  return rt::KdbSetKeyboard(ctx, keyboardId, page, true);
}

EngineStatus KdbSetAmbiguousMode(KdbContext* ctx, u16 page, WordSymbInfo*) {
  return SetMode(ctx, page, KdbAmbiguousFlag);
}

EngineStatus KdbSetMultitapMode(KdbContext* ctx, u16 page, WordSymbInfo*) {
  return SetMode(ctx, page, KdbMultitapFlag);
}

EngineStatus KdbEndMultitapCycle(KdbContext* ctx) {
  const EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  ClearFlags(ctx, kPending);
  return StatusOk;
}

EngineStatus KdbProcessKey(KdbContext* ctx, WordSymbInfo* w, u32 key, u8 listPosition, u16* keyCode,
                           const SymbBufLocal* local) {
  EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  if (w == nullptr || keyCode == nullptr) return StatusBadParameter;
  *keyCode = 0;
  if ((ctx->flags & KdbAmbiguousFlag) != 0) {
    ClearFlags(ctx, kPending);
    status = AddKeySymbol(ctx, key, w, keyCode, listPosition, local);
  } else if ((ctx->flags & KdbMultitapFlag) != 0) {
    status = MultitapKey(ctx, key, w, keyCode, listPosition, local);
  } else {
    return StatusNotDone;
  }
  if (status != StatusOk) return status;
  // While a cycle is pending the one-shot shift is kept, so that repeated presses stay in the same
  // case; otherwise the accepted key uses it up.
  if ((ctx->flags & kPending) == 0) ClearFlags(ctx, KdbShiftOnceFlag);
  return KdbCheckVersionSequence(&ctx->reader, w);
}

}  // namespace rt::keys
