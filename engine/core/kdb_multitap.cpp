// Multi-tap cycling and the switches between ambiguous and multi-tap input.
#include "core/charprops.h"
#include "core/kdb_internal.h"
#include "core/memory.h"

namespace qwo {

namespace {

// Multi-tap uses one keyboard: the secondary one while the word is in its language.
EngineStatus SelectMultitapPage(KdbContext* ctx, const WordSymbInfo* w) {
  // Both conditions must hold; in every other case the primary page is loaded. The selection has
  // to come before KdbFindKeyAt, KeyIdentity or KdbKeyFill, because those read whichever page is
  // current.
  if (w->secondaryActive && KdbSecondaryPresent(ctx)) {
    return KdbSelectPage(ctx, ctx->secondaryKeyboard, ctx->secondaryPage, nullptr);
  }
  return KdbSelectPage(ctx, ctx->primaryKeyboard, ctx->primaryPage, nullptr);
}

// A count of 0 gives false, so the first character always enters an empty list.
bool Contains(const u16* list, u8 count, u16 c) {
  for (u8 i = 0; i < count; ++i) {
    if (list[i] == c) return true;
  }
  return false;
}

// The character a key is known by in a cycle: a key-list key's label (or first)
// character, a grid cell's first list's first character.
EngineStatus KeyIdentity(KdbContext* ctx, u16 x, u16 y, u32* record, u16* identity) {
  u8 head[3];
  if (ctx->blockKind == 0) {
    EngineStatus st = KdbKeyUnderPoint(ctx, x, y, record, nullptr);
    if (st != StatusOk) return st;
    if (KdbReadBytes(ctx, *record + KdbKeyKind, 3, head) != StatusOk) return StatusReadFailed;
    u8 kind = head[0], count = head[1], label = head[2];
    // Tested before the kind, so a function key without characters reports StatusKeyEmpty, not
    // StatusNotDone.
    if (count == 0) return StatusKeyEmpty;
    // A function key never takes part in a cycle, even when its code equals the
    // open cycle's character.
    if (kind == KdbKindFunction) return StatusNotDone;
    // A label index outside the list falls back to the first character: with 3 characters, label 2
    // picks the third and label 5 picks index 0.
    u8 index = label < count ? label : 0;
    return KdbReadU16(ctx, *record + KdbKeyChars + 2u * index, identity);
  }
  EngineStatus st = KdbHitCellRecord(ctx, record);
  if (st != StatusOk) return st;
  u8 n = 0, list = 0;
  if (KdbReadU8(ctx, *record, &n) != StatusOk) return StatusReadFailed;
  if (n == 0) return StatusNoKeys;
  // The cell's first list number goes through the block's u16 table, whose entries are offsets
  // from the block start. List 3 has its entry at table + 6; that entry leads to a two-byte head
  // with the count second, and the characters follow it.
  u16 table = 0, entry = 0;
  if (KdbReadU8(ctx, *record + 1, &list) != StatusOk ||
      KdbReadU16(ctx, ctx->blockOffset + KdbBlockTableA, &table) != StatusOk ||
      KdbReadU16(ctx, ctx->blockOffset + table + 2u * list, &entry) != StatusOk ||
      KdbReadBytes(ctx, ctx->blockOffset + entry, 2, head) != StatusOk) {
    return StatusReadFailed;
  }
  if (head[1] > KdbMaxListChars) return StatusTooManyChars;
  if (head[1] == 0) return StatusKeyEmpty;
  return KdbReadU16(ctx, ctx->blockOffset + entry + 2, identity);
}

// Appends one chars/altChars pair to the multi-tap symbol, opening a further group
// when the current one is full.
void PutPair(SymbolEntry* s, u16 c, u16 alt) {
  // Needs groupCount to be at least 1; CycleStep sets it to 1 before the first pair.
  SymbolGroup* g = &s->groups[s->groupCount - 1];
  if (g->count >= SymbGroupChars) {
    // With every group full, further pairs are dropped silently.
    if (s->groupCount >= SymbMaxGroups) return;
    g = &s->groups[s->groupCount++];
    g->weight = 1;
    g->count = 0;
    g->labelIndex = 0;
  }
  g->chars[g->count] = c;
  g->altChars[g->count] = alt;
  ++g->count;
}

// Shows the next character of the cycle in the last symbol (which holds the key's
// characters when the key is new).
EngineStatus CycleStep(KdbContext* ctx, WordSymbInfo* w, bool newKey, u16 key) {
  // Both callers guarantee at least one symbol: a new key has just appended one, and Continues
  // refuses an empty buffer.
  u8 last = static_cast<u8>(w->symbolCount - 1);
  SymbolEntry* s = &w->symbols[last];
  u16 language = w->language;
  if (newKey) {
    // The characters must be copied out now, because the symbol is zeroed further down. A repeated
    // press skips this and works from the copy in the context.
    ctx->cycleRawCount = 0;
    u8 groups = s->groupCount < SymbMaxGroups ? s->groupCount : SymbMaxGroups;
    for (u8 g = 0; g < groups && ctx->cycleRawCount < KdbCycleCapacity; ++g) {
      const SymbolGroup& group = s->groups[g];
      u8 count = group.count < SymbGroupChars ? group.count : SymbGroupChars;
      for (u8 i = 0; i < count && ctx->cycleRawCount < KdbCycleCapacity; ++i) {
        if (!Contains(ctx->cycleRaw, ctx->cycleRawCount, group.chars[i])) {
          ctx->cycleRaw[ctx->cycleRawCount++] = group.chars[i];
        }
      }
    }
  }
  SymbBufNotifySymbol(w, last);
  u8 shift = KdbShiftFromFlags(w);
  s->shift = shift;
  w->shiftState = shift;
  // Casing depends on the shift, so the list is built again when the shift changes in mid-cycle,
  // while the index still moves on.
  if (newKey || ctx->cycleShift != shift) {
    ctx->cycleShift = shift;
    ctx->cycleCount = 0;
    for (u8 i = 0; i < ctx->cycleRawCount && i < KdbCycleCapacity; ++i) {
      u16 raw = ctx->cycleRaw[i];
      ctx->cycleCased[i] = shift != 0 ? CharToUpper(raw, language) : CharToLower(raw, language);
      // The callback gets the address of the stored character before the duplicate check, so the
      // list is built from what is stored after the call.
      if (ctx->keyEvent != nullptr) ctx->keyEvent(ctx->keyEventValue, &ctx->cycleCased[i]);
      if (!Contains(ctx->cycleList, ctx->cycleCount, ctx->cycleCased[i])) {
        // cycleCased keeps one entry per raw character, so their indexes match; cycleList holds
        // distinct ones only. Raw a, A without shift gives cased a, a and the list a.
        ctx->cycleList[ctx->cycleCount++] = ctx->cycleCased[i];
      }
    }
  }
  if (ctx->cycleCount != 0) {
    // A list of three runs 0, 1, 2, 0. The outer test keeps the modulo from dividing by zero.
    ctx->cycleIndex = newKey ? 0 : static_cast<u8>((ctx->cycleIndex + 1) % ctx->cycleCount);
  }

  ZeroBytes(s, sizeof(SymbolEntry));
  s->kind = SymbKindMultiTap;
  s->exactSymbol = 1;
  s->tapX = NoTapCoordinate;
  s->tapY = NoTapCoordinate;
  s->shift = shift;
  s->groupCount = 1;
  s->groups[0].weight = 1;
  ctx->cycleKey = key;
  if (ctx->cycleCount == 0) {
    // A key without characters has nothing to cycle through: no cycle stays open.
    ctx->flags &= ~KdbFlagCyclePending;
    return StatusOk;
  }

  u16 c = ctx->cycleList[ctx->cycleIndex < ctx->cycleCount ? ctx->cycleIndex : 0];
  // The shown character comes first, paired with itself, then its two cases, then the cases of the
  // raw characters behind it. With shift on and raw b, c, showing B gives B/B, b/B, b/B, if no
  // callback alters them.
  PutPair(s, c, c);
  PutPair(s, CharToLower(c, language), CharToUpper(c, language));
  for (u8 i = 0; i < ctx->cycleRawCount && i < KdbCycleCapacity; ++i) {
    if (ctx->cycleCased[i] == c) {
      PutPair(s, CharToLower(ctx->cycleRaw[i], language), CharToUpper(ctx->cycleRaw[i], language));
    }
  }
  ctx->flags |= KdbFlagCyclePending;
  if (ctx->request != nullptr) {
    // The key is widened before 1 is added, so 65535 becomes 65536 and does not wrap to 0.
    const u32 request[3] = {1, 1, static_cast<u32>(key) + 1};
    ctx->request(ctx, w, request);
  }
  return StatusOk;
}

// A repeated press of a key whose list holds one character closes the cycle.
bool ClosesSingleCharacterCycle(KdbContext* ctx, WordSymbInfo* w) {
  // The symbol already shown stays as it is. With the pending flag gone, the next press of this
  // key starts a new symbol.
  if (ctx->cycleCount != 1) return false;
  w->flags &= ~SymbFlagShiftOnce;
  ctx->flags &= ~KdbFlagCyclePending;
  return true;
}

// The identity is a character for taps and a key number for key presses; CycleStep stores the same
// value in cycleKey.
bool Continues(const KdbContext* ctx, const WordSymbInfo* w, u16 identity) {
  return (ctx->flags & KdbFlagCyclePending) && w->symbolCount >= 1 && identity == ctx->cycleKey;
}

// The mode flags are exchanged last, so a page selection that fails returns with the earlier mode
// still set.
EngineStatus SetMode(KdbContext* ctx, u16 primaryPage, u16 secondaryPage, bool multitap) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  ctx->flags &= ~KdbFlagCyclePending;
  KdbResetHash(ctx);
  if (primaryPage != ctx->primaryPage) {
    ctx->primaryPage = primaryPage;
    if ((st = KdbSelectPage(ctx, ctx->primaryKeyboard, primaryPage, nullptr)) != StatusOk) return st;
  }
  if (KdbSecondaryPresent(ctx) && secondaryPage != ctx->secondaryPage) {
    ctx->secondaryPage = secondaryPage;
    if ((st = KdbSelectPage(ctx, ctx->secondaryKeyboard, secondaryPage, nullptr)) != StatusOk) return st;
  }
  if (multitap) {
    ctx->flags = (ctx->flags & ~KdbFlagAmbiguous) | KdbFlagMultitap;
  } else {
    ctx->flags = (ctx->flags & ~KdbFlagMultitap) | KdbFlagAmbiguous;
  }
  return StatusOk;
}

}  // namespace

EngineStatus KdbMultitapTapStep(KdbContext* ctx, WordSymbInfo* w, u16 x, u16 y) {
  // A full buffer passes here because its last symbol may still be cycled; only a new key is
  // turned away below.
  if (w->symbolCount > SymbMaxSymbols) return StatusSymbolBufferFull;
  EngineStatus st = SelectMultitapPage(ctx, w);
  if (st != StatusOk) return st;
  if ((st = KdbFindKeyAt(ctx, x, y)) != StatusOk) return st;
  u32 record = 0;
  u16 identity = 0;
  if ((st = KeyIdentity(ctx, x, y, &record, &identity)) != StatusOk) return st;

  bool newKey = !Continues(ctx, w, identity);
  if (newKey) {
    // Moving to another key uses up the one-shot shift of the open cycle. With no cycle open the
    // shift is kept, so it applies to the symbol about to be added.
    if ((ctx->flags & KdbFlagCyclePending) && identity != ctx->cycleKey) w->flags &= ~SymbFlagShiftOnce;
    if (w->symbolCount >= SymbMaxSymbols) return StatusSymbolBufferFull;
    // The slot past the end is filled first and counted only on success, so a failed fill leaves
    // symbolCount unchanged.
    SymbolEntry* s = &w->symbols[w->symbolCount];
    ZeroBytes(s, sizeof(SymbolEntry));
    bool string = false;
    st = ctx->blockKind == 0 ? KdbFillFromKey(ctx, s, w->language, record, KdbMergeAppend, &string)
                             : KdbFillFromCell(ctx, s, w->language, record, KdbMergeAppend, true, true);
    if (st != StatusOk) return st;
    ++w->symbolCount;
  } else if (ClosesSingleCharacterCycle(ctx, w)) {
    return StatusOk;
  }
  return CycleStep(ctx, w, newKey, identity);
}

EngineStatus KdbMultitapKeyStep(KdbContext* ctx, WordSymbInfo* w, u16 keyNumber, u8 value, u16* keyCode) {
  if (w->symbolCount > SymbMaxSymbols) return StatusSymbolBufferFull;
  EngineStatus st = SelectMultitapPage(ctx, w);
  if (st != StatusOk) return st;
  bool newKey = !Continues(ctx, w, keyNumber);
  // Set before CycleStep reads the shift flags, and before a single-character cycle closes and
  // clears it again.
  if (ctx->entryShift) w->flags |= SymbFlagShiftOnce;
  if (newKey) {
    u8 before = w->symbolCount;
    // A nonzero key code is handed back to the caller without starting a cycle.
    st = KdbKeyFill(ctx, w, keyNumber, value, keyCode, KdbMergeAppend, nullptr);
    if (st != StatusOk || *keyCode != 0) return st;
    // A string key without characters added no symbol to cycle on.
    if (w->symbolCount == before) return StatusKeyEmpty;
  } else if (ClosesSingleCharacterCycle(ctx, w)) {
    return StatusOk;
  }
  return CycleStep(ctx, w, newKey, keyNumber);
}

EngineStatus KdbSetAmbiguousMode(KdbContext* ctx, u16 primaryPage, u16 secondaryPage) {
  return SetMode(ctx, primaryPage, secondaryPage, false);
}

EngineStatus KdbSetMultitapMode(KdbContext* ctx, u16 primaryPage, u16 secondaryPage) {
  return SetMode(ctx, primaryPage, secondaryPage, true);
}

// Only flags change; the symbols stay. This lets the same key be pressed again for a second
// letter, since Continues now fails.
EngineStatus KdbEndMultitapCycle(KdbContext* ctx, WordSymbInfo* symbols) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (symbols == nullptr || symbols->initSignature != InitSignature) return StatusBadParameter;
  symbols->flags &= ~SymbFlagShiftOnce;
  ctx->flags &= ~KdbFlagCyclePending;
  return StatusOk;
}

// KdbSetSymbolsFromWord carries this flag through its rebuild while it sets the input mode aside.
EngineStatus KdbOptionOn(KdbContext* ctx) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st == StatusOk) ctx->flags |= KdbFlagKeyOnly;
  return st;
}

EngineStatus KdbOptionOff(KdbContext* ctx) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st == StatusOk) ctx->flags &= ~KdbFlagKeyOnly;
  return st;
}

// A null callback switches the calls off. A change shows only when CycleStep next builds its list,
// on a new key or another shift.
EngineStatus KdbSetKeyEventCallback(KdbContext* ctx, KdbKeyEventCallback callback, u32 value) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  ctx->keyEvent = callback;
  ctx->keyEventValue = value;
  return StatusOk;
}

EngineStatus KdbGetMultitapList(KdbContext* ctx, u16* list, u16 capacity, u16* count, u8* index) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (list == nullptr || count == nullptr || index == nullptr) return StatusBadParameter;
  // Room for the largest possible list is demanded even when the current one is shorter, so
  // success does not depend on the key pressed.
  if (capacity < KdbCycleCapacity) return StatusOutputTooSmall;
  // KdbEndMultitapCycle leaves the list and index in place, so a nonzero count does not prove that
  // a cycle is open.
  u8 n = ctx->cycleCount < KdbCycleCapacity ? ctx->cycleCount : KdbCycleCapacity;
  *count = n;
  CopyUnits16(list, ctx->cycleList, n);
  *index = ctx->cycleIndex;
  return StatusOk;
}

}  // namespace qwo
