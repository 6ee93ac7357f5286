// Taps and key presses in ambiguous mode: locating the key, filling one symbol from
// one or two keyboards, string and function keys.
#include "core/charprops.h"
#include "core/kdb_internal.h"
#include "core/memory.h"

namespace qwo {

namespace {

u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

}  // namespace

EngineStatus KdbReadBlockHeader(KdbContext* ctx, u32 block, KdbBlockHeader* h) {
  u8 b[16];
  if (KdbReadBytes(ctx, block, sizeof b, b) != StatusOk) return StatusReadFailed;
  h->kind = b[0];
  for (int i = 0; i < 4; ++i) h->rect[i] = Be16(b + 1 + 2 * i);
  h->keyCount = b[9];
  h->rows = b[10];
  h->columns = b[11];
  h->cellWidth = Be16(b + 12);
  h->cellHeight = Be16(b + 14);
  return StatusOk;
}

// Later steps such as KdbBestCellOfList and KdbHitCellRecord take the grid shape from the context,
// so a block must be adopted before its cells are looked up. blockOffset is set separately, when
// the block's header is read.
void KdbAdoptBlock(KdbContext* ctx, const KdbBlockHeader& h) {
  ctx->blockKind = h.kind;
  ctx->blockRows = h.rows;
  ctx->blockColumns = h.columns;
  ctx->cellWidth = h.cellWidth;
  ctx->cellHeight = h.cellHeight;
}

// Follows two offsets, both relative to the block: with the block at 1000, a table offset of 40
// and index 3, the entry is read at 1046, and an entry of 200 gives the record at 1200. The index
// is not checked here; callers must keep it in range.
EngineStatus KdbReadTableEntry(KdbContext* ctx, u32 tableField, u32 index, u32* record) {
  u16 table = 0, entry = 0;
  if (KdbReadU16(ctx, ctx->blockOffset + tableField, &table) != StatusOk ||
      KdbReadU16(ctx, ctx->blockOffset + table + 2 * index, &entry) != StatusOk) {
    return StatusReadFailed;
  }
  *record = ctx->blockOffset + entry;
  return StatusOk;
}

// Searches the adopted grid for the cell where the list has its highest weight. The comparison is
// strict, so with weights 120 in cell 3 and 200 in cells 5 and 8 the answer is 5. If no cell
// offers the list with a weight above 0, the result is cell 0 with StatusOk.
EngineStatus KdbBestCellOfList(KdbContext* ctx, u8 list, u32* bestCell) {
  u32 cells = static_cast<u32>(ctx->blockRows) * ctx->blockColumns;
  u32 best = 0;
  *bestCell = 0;
  for (u32 cell = 0; cell < cells; ++cell) {
    u32 record = 0;
    u8 n = 0;
    u8 pairs[2 * 255];
    if (KdbReadTableEntry(ctx, KdbBlockTableB, cell, &record) != StatusOk ||
        KdbReadU8(ctx, record, &n) != StatusOk || KdbReadBytes(ctx, record + 1, 2u * n, pairs) != StatusOk) {
      return StatusReadFailed;
    }
    for (u32 p = 0; p < n; ++p) {
      if (pairs[2 * p] == list && pairs[2 * p + 1] > best) {
        best = pairs[2 * p + 1];
        *bestCell = cell;
      }
    }
  }
  return StatusOk;
}

namespace {

// Block b of the region being searched: its offset into blockOffset, its header.
EngineStatus ReadRegionBlock(KdbContext* ctx, u32 b, KdbBlockHeader* h) {
  if (KdbReadU32(ctx, ctx->regionOffset + KdbPageFirstOffset + 4 * b, &ctx->blockOffset) != StatusOk) {
    return StatusReadFailed;
  }
  return KdbReadBlockHeader(ctx, ctx->blockOffset, h);
}

void SetBox(KdbContext* ctx, const u16 rect[4]) {
  ctx->boxLeft = rect[0];
  ctx->boxTop = rect[1];
  ctx->boxRight = rect[2];
  ctx->boxBottom = rect[3];
}

// Returns 0 after a failed read as well, so the caller must look at *st before using the number.
u8 BlockKeyCount(KdbContext* ctx, EngineStatus* st) {
  u8 n = 0;
  *st = KdbReadU8(ctx, ctx->blockOffset + KdbBlockKeyCount, &n);
  return n;
}

// The KdbCharList record of list number `list` of the grid block found last.
EngineStatus CharListRecord(KdbContext* ctx, u8 list, u32* record) {
  EngineStatus st = StatusOk;
  u8 lists = BlockKeyCount(ctx, &st);
  if (st != StatusOk) return st;
  if (list >= lists) return StatusNoKeys;
  return KdbReadTableEntry(ctx, KdbBlockTableA, list, record);
}

// Fills group g from character list `list` of the grid block found last.
EngineStatus GroupFillFromList(KdbContext* ctx, SymbolGroup* g, u16 language, u8 list, u8* kind) {
  u32 record = 0;
  EngineStatus st = CharListRecord(ctx, list, &record);
  if (st != StatusOk) return st;
  u8 head[2];
  if (KdbReadBytes(ctx, record, 2, head) != StatusOk) return StatusReadFailed;
  *kind = head[0];
  u8 count = head[1];
  // Refused before the characters are read, because the local array holds KdbMaxListChars of them
  // at most.
  if (count > KdbMaxListChars) return StatusTooManyChars;
  u8 chars[2 * KdbMaxListChars];
  if (KdbReadBytes(ctx, record + 2, 2u * count, chars) != StatusOk) return StatusReadFailed;
  g->count = 0;
  for (u8 i = 0; i < count; ++i) {
    u16 c = Be16(chars + 2 * i);
    g->chars[i] = c;
    g->altChars[i] = CharToggleCase(c, language);
    g->count = static_cast<u8>(i + 1);
  }
  return StatusOk;
}

// The KdbCellKey record of the cell that offers list `list` most strongly.
EngineStatus FindCellOfList(KdbContext* ctx, u8 list, u32* cellOffset) {
  u32 cell = 0;
  EngineStatus st = KdbBestCellOfList(ctx, list, &cell);
  return st != StatusOk ? st : KdbReadTableEntry(ctx, KdbBlockTableB, cell, cellOffset);
}

// Counts the filled slot as a symbol, or expands a string key into its run.
void Commit(KdbContext* ctx, WordSymbInfo* w, u8 slot, bool isString, u16 keyCode) {
  SymbBufNotifySymbol(w, slot);
  SymbolEntry* s = &w->symbols[slot];
  if (isString) {
    // A copy is needed because the loop clears the slots, among them the one that holds this text.
    u16 text[SymbGroupChars];
    u8 n = s->groups[0].count < SymbGroupChars ? s->groups[0].count : SymbGroupChars;
    CopyUnits16(text, s->groups[0].chars, n);
    // One more than the previous symbol's run number, so two strings entered in a row have
    // different numbers.
    u16 run = slot == 0 ? 0 : static_cast<u16>(w->symbols[slot - 1].runId + 1);
    u8 added = 0;
    // Filled from the back, so the first character's slot is done last. For four characters at
    // slot 62, indexes 65 and 64 are dropped and two symbols are added.
    for (int k = n - 1; k >= 0; --k) {
      int index = slot + k;
      if (index >= SymbMaxSymbols) continue;  // beyond the 64th slot: dropped
      SymbolEntry* e = &w->symbols[index];
      SymbBufNotifySymbol(w, static_cast<u8>(index));
      ZeroBytes(e, sizeof(SymbolEntry));
      e->groups[0].chars[0] = text[k];
      e->groups[0].altChars[0] = text[k];
      e->groups[0].count = 1;
      e->groups[0].weight = 2;
      e->groupCount = 1;
      e->kind = SymbKindStringRun;
      e->runId = run;
      e->tapX = NoTapCoordinate;
      e->tapY = NoTapCoordinate;
      e->exactSymbol = 1;
      e->symbolClass = k == 0 ? KdbKindString : 0;
      w->shiftState = 0;
      ++added;
    }
    w->symbolCount = static_cast<u8>(w->symbolCount + added);
    return;
  }
  if (keyCode == 0) {
    s->layoutFamily = ctx->layoutFamily;
    // In a merge this puts back the symbol that PrepareSlot took out of the count.
    ++w->symbolCount;
    s->shift = KdbShiftFromFlags(w);
    w->shiftState = s->shift;
  }
  // Multi-tap keeps the one-shot shift while a cycle may still be open; ProcessEvent drops it once
  // none is pending.
  if ((ctx->flags & KdbFlagMultitap) == 0) w->flags &= ~SymbFlagShiftOnce;
}

// The slot a fill writes: a new one, or in merge modes 1 and 2 the last symbol,
// taken out of the count while it is rebuilt.
EngineStatus PrepareSlot(WordSymbInfo* w, u8 value, int mergeMode, SymbolEntry** slot) {
  SymbBufPrepareEdit(w, value);
  if (mergeMode != KdbMergeAppend) {
    if (w->symbolCount == 0) return StatusNotDone;
    --w->symbolCount;
  }
  // Tested after the decrement, so a merge into the 64th symbol still works with a full buffer: 64
  // becomes 63 and passes.
  if (w->symbolCount >= SymbMaxSymbols) return StatusSymbolBufferFull;
  *slot = &w->symbols[w->symbolCount];
  // KdbMergeAdd keeps the entry, since the first keyboard's groups are to be extended.
  if (mergeMode != KdbMergeAdd) ZeroBytes(*slot, sizeof(SymbolEntry));
  return StatusOk;
}

// A function key stores its code where other keys store characters. Callers must test the kind, as
// *keyCode is written for function keys alone.
EngineStatus ReadFunctionCode(KdbContext* ctx, u32 keyOffset, u8* kind, u16* keyCode) {
  if (KdbReadU8(ctx, keyOffset + KdbKeyKind, kind) != StatusOk) return StatusReadFailed;
  if (*kind == KdbKindFunction && KdbReadU16(ctx, keyOffset + KdbKeyChars, keyCode) != StatusOk) {
    return StatusReadFailed;
  }
  return StatusOk;
}

}  // namespace

u8 KdbShiftFromFlags(const WordSymbInfo* w) {
  // One-shot shift wins when caps lock is on too.
  if (w->flags & SymbFlagShiftOnce) return 1;
  if (w->flags & SymbFlagCapsLock) return 2;
  return 0;
}

// Narrows the point from region to block to cell; the first block that holds the point wins. The
// cursors it leaves in the context, such as blockOffset, hitColumn and hitRow, are the input for
// KdbKeyUnderPoint and KdbHitCellRecord.
EngineStatus KdbFindKeyAt(KdbContext* ctx, u16 x, u16 y) {
  if (x > ctx->pageRight || y > ctx->pageBottom) return StatusOutsideKeyboard;
  for (u32 r = 0; r < ctx->regionCount; ++r) {
    u16 box[4];
    if (KdbReadU32(ctx, ctx->pageOffset + KdbPageFirstOffset + 4 * r, &ctx->regionOffset) != StatusOk ||
        KdbReadRect(ctx, ctx->regionOffset, box) != StatusOk) {
      return StatusReadFailed;
    }
    SetBox(ctx, box);
    if (!KdbRectHas(box, x, y)) continue;
    if (KdbReadU8(ctx, ctx->regionOffset + KdbPageRegionCount, &ctx->blockCount) != StatusOk) {
      return StatusReadFailed;
    }
    for (u32 b = 0; b < ctx->blockCount; ++b) {
      KdbBlockHeader h;
      if (ReadRegionBlock(ctx, b, &h) != StatusOk) return StatusReadFailed;
      SetBox(ctx, h.rect);
      if (!KdbRectHas(h.rect, x, y)) continue;
      KdbAdoptBlock(ctx, h);
      // A block without a usable grid holds no reachable key.
      if (h.rows == 0 || h.columns == 0 || h.cellWidth == 0 || h.cellHeight == 0) return StatusNoKeys;
      // The division can land one past the grid when the cells do not fill the block exactly. With
      // 3 columns 33 wide, an offset of 99 gives 99 / 33 = 3, which is cut to column 2.
      u8 column = static_cast<u8>((x - h.rect[0]) / h.cellWidth);
      u8 row = static_cast<u8>((y - h.rect[1]) / h.cellHeight);
      ctx->hitColumn = column < h.columns ? column : static_cast<u8>(h.columns - 1);
      ctx->hitRow = row < h.rows ? row : static_cast<u8>(h.rows - 1);
      return StatusOk;
    }
  }
  return StatusOutsideKeyboard;
}

// The hit cell names candidate key numbers, and the rectangles of those keys are tested in list
// order until one holds the point. A point in a gap between keys gives StatusNoKeys.
EngineStatus KdbKeyUnderPoint(KdbContext* ctx, u16 x, u16 y, u32* keyOffset, u16* rect) {
  EngineStatus st = StatusOk;
  u8 keys = BlockKeyCount(ctx, &st);
  if (st != StatusOk) return st;
  // Key-list cells share table entries: cell (c, r) uses entry c * (r + 1).
  u32 entry = static_cast<u32>(ctx->hitColumn) * (ctx->hitRow + 1u);
  u32 record = 0;
  u8 n = 0;
  u8 numbers[2 * 255];
  if (KdbReadTableEntry(ctx, KdbBlockTableA, entry, &record) != StatusOk || KdbReadU8(ctx, record, &n) != StatusOk ||
      KdbReadBytes(ctx, record + 1, 2u * n, numbers) != StatusOk) {
    return StatusReadFailed;
  }
  for (u32 i = 0; i < n; ++i) {
    u16 number = Be16(numbers + 2 * i);
    if (number >= keys) continue;
    u16 offset = 0;
    u16 box[4];
    if (KdbReadU16(ctx, ctx->blockOffset + KdbBlockTableB + 2u * number, &offset) != StatusOk ||
        KdbReadRect(ctx, ctx->blockOffset + offset, box) != StatusOk) {
      return StatusReadFailed;
    }
    if (KdbRectHas(box, x, y)) {
      *keyOffset = ctx->blockOffset + offset;
      if (rect != nullptr) CopyUnits16(rect, box, 4);
      return StatusOk;
    }
  }
  return StatusNoKeys;
}

// Cells are numbered row by row: row 2, column 3 in a grid of 10 columns is cell 23. KdbFindKeyAt
// must have set the hit fields.
EngineStatus KdbHitCellRecord(KdbContext* ctx, u32* cellOffset) {
  u32 cell = static_cast<u32>(ctx->hitRow) * ctx->blockColumns + ctx->hitColumn;
  return KdbReadTableEntry(ctx, KdbBlockTableB, cell, cellOffset);
}

// Key numbers run on through the blocks of the page in table order. With blocks of 10 and 8 keys,
// number 12 is index 2 of the second block, and 18 or more gives StatusBadLength.
EngineStatus KdbLocateKeyNumber(KdbContext* ctx, u16 keyNumber, u8* index) {
  u32 base = 0;
  for (u32 r = 0; r < ctx->regionCount; ++r) {
    if (KdbReadU32(ctx, ctx->pageOffset + KdbPageFirstOffset + 4 * r, &ctx->regionOffset) != StatusOk ||
        KdbReadU8(ctx, ctx->regionOffset + KdbPageRegionCount, &ctx->blockCount) != StatusOk) {
      return StatusReadFailed;
    }
    for (u32 b = 0; b < ctx->blockCount; ++b) {
      KdbBlockHeader h;
      if (ReadRegionBlock(ctx, b, &h) != StatusOk) return StatusReadFailed;
      if (keyNumber < base + h.keyCount) {
        SetBox(ctx, h.rect);
        KdbAdoptBlock(ctx, h);
        *index = static_cast<u8>(keyNumber - base);
        return StatusOk;
      }
      base += h.keyCount;
    }
  }
  return StatusBadLength;
}

// A cell record is a count followed by (list, weight) pairs, the first pair being the cell's own
// key. Each pair becomes one group; keyOnly keeps just the first. In a merge the groups go behind
// those already there: 4 present and a cell of 5 fill groups 4 to 8 and give a count of 9.
EngineStatus KdbFillFromCell(KdbContext* ctx, SymbolEntry* s, u16 language, u32 cellOffset, int mergeMode,
                             bool keyOnly, bool tap) {
  u8 n = 0;
  if (KdbReadU8(ctx, cellOffset, &n) != StatusOk) return StatusReadFailed;
  if (n == 0) return StatusNoKeys;
  u32 take = keyOnly ? 1 : n;
  u32 first = mergeMode == KdbMergeAdd ? s->groupCount : 0;
  // A symbol holds 16 groups; a second keyboard's cell must fit after the first's.
  if (first + take > SymbMaxGroups) return StatusTooManyChars;
  // A key press also needs the last pair when only the own group is kept.
  u32 wanted = tap ? take : n;
  u8 pairs[2 * 255];
  if (KdbReadBytes(ctx, cellOffset + 1, 2 * wanted, pairs) != StatusOk) return StatusReadFailed;
  s->groupCount = static_cast<u8>(first + take);
  s->kind = keyOnly ? SymbKindSingle : SymbKindWeighted;
  for (u32 i = 0; i < take; ++i) {
    SymbolGroup* g = &s->groups[first + i];
    u8 kind = 0;
    EngineStatus st = GroupFillFromList(ctx, g, language, pairs[2 * i], &kind);
    if (st != StatusOk) return st;
    // A tap classes the symbol by the key under the pen, a key press by its last list.
    if (!tap || i == 0) s->symbolClass = kind;
    g->weight = pairs[2 * i + 1];
  }
  if (!tap && take < n) {
    // Only the own group is kept, but a key press still takes the last list's kind.
    u32 record = 0;
    EngineStatus st = CharListRecord(ctx, pairs[2 * (n - 1)], &record);
    if (st != StatusOk) return st;
    if (KdbReadU8(ctx, record, &s->symbolClass) != StatusOk) return StatusReadFailed;
  }
  // Lifts the front group to 255, the highest weight a pair byte can hold. In a merge that is the
  // first keyboard's group.
  if (tap) s->groups[0].weight = 255;
  return StatusOk;
}

// Copies the key's characters into groups, opening a new one of weight 1 when the current one is
// full. A merge goes on filling the symbol's last group instead of starting afresh. Function keys
// are refused with StatusNotDone; KdbTapFill and KdbKeyFill return before this call for them.
EngineStatus KdbFillFromKey(KdbContext* ctx, SymbolEntry* s, u16 language, u32 keyOffset, int mergeMode,
                            bool* isString) {
  u8 head[3];
  if (KdbReadBytes(ctx, keyOffset + KdbKeyKind, 3, head) != StatusOk) return StatusReadFailed;
  u8 kind = head[0], count = head[1], label = head[2];
  if (kind == KdbKindFunction) return StatusNotDone;
  s->symbolClass = kind;
  *isString = kind == KdbKindString;
  u8 chars[2 * 255];
  if (KdbReadBytes(ctx, keyOffset + KdbKeyChars, 2u * count, chars) != StatusOk) return StatusReadFailed;
  if (mergeMode != KdbMergeAdd || s->groupCount == 0) {
    s->groupCount = 1;
    s->groups[0].count = 0;
    s->groups[0].labelIndex = label;
  }
  if (s->groupCount > SymbMaxGroups) return StatusTooManyChars;
  for (u32 i = 0; i < count; ++i) {
    SymbolGroup* g = &s->groups[s->groupCount - 1];
    if (g->count >= SymbGroupChars) {
      // At most 15 groups for one key.
      if (s->groupCount + 1 >= SymbMaxGroups) return StatusTooManyChars;
      g = &s->groups[s->groupCount++];
      g->weight = 1;
      g->count = 0;
      g->labelIndex = label;
    }
    u16 c = Be16(chars + 2 * i);
    g->chars[g->count] = c;
    g->altChars[g->count] = *isString ? c : CharToggleCase(c, language);
    ++g->count;
  }
  s->kind = SymbKindSingle;
  s->keyNumber = 0;
  s->tapX = NoTapCoordinate;
  s->tapY = NoTapCoordinate;
  s->exactSymbol = 0;
  return StatusOk;
}

// Adds or merges one tap on the selected page. The key must be located and a function key dealt
// with before PrepareSlot runs, because that call edits the buffer and, in a merge, takes the last
// symbol out of the count.
EngineStatus KdbTapFill(KdbContext* ctx, WordSymbInfo* w, u16 x, u16 y, u8 value, u16* keyCode, int mergeMode,
                        bool* isString) {
  // The first keyboard's Commit may have cleared the one-shot shift; setting it again gives the
  // second keyboard's fill the same shift.
  if (ctx->entryShift) w->flags |= SymbFlagShiftOnce;
  EngineStatus st = KdbFindKeyAt(ctx, x, y);
  if (st != StatusOk) return st;
  // Kind 0 is a key list with a rectangle for each key; other kinds are treated as grids of
  // weighted cells.
  bool keyList = ctx->blockKind == 0;
  u32 record = 0;  // the key, or the grid cell
  if (keyList) {
    st = KdbKeyUnderPoint(ctx, x, y, &record, nullptr);
    if (st != StatusOk) return st;
    u8 kind = 0;
    if ((st = ReadFunctionCode(ctx, record, &kind, keyCode)) != StatusOk) return st;
    if (kind == KdbKindFunction) return StatusOk;
  }
  SymbolEntry* s = nullptr;
  if ((st = PrepareSlot(w, value, mergeMode, &s)) != StatusOk) return st;
  if (!keyList && (st = KdbHitCellRecord(ctx, &record)) != StatusOk) return st;
  bool string = false;
  st = keyList ? KdbFillFromKey(ctx, s, w->language, record, mergeMode, &string)
               : KdbFillFromCell(ctx, s, w->language, record, mergeMode, (ctx->flags & KdbFlagKeyOnly) != 0, true);
  if (st != StatusOk) return st;
  // Commit raises symbolCount, so the slot is noted first.
  u8 slot = w->symbolCount;
  Commit(ctx, w, slot, string, *keyCode);
  // Written after Commit, since a string run resets its slots to NoTapCoordinate.
  w->symbols[slot].tapX = x;
  w->symbols[slot].tapY = y;
  if (isString != nullptr) *isString = string;
  return StatusOk;
}

// Turns a page-wide key number into a block and an index. In a grid block that index is taken as a
// character list number, and the cell that weighs this list highest supplies the neighbouring
// keys.
EngineStatus KdbKeyFill(KdbContext* ctx, WordSymbInfo* w, u16 keyNumber, u8 value, u16* keyCode, int mergeMode,
                        bool* isString) {
  if (ctx->entryShift) w->flags |= SymbFlagShiftOnce;
  u8 index = 0;
  EngineStatus st = KdbLocateKeyNumber(ctx, keyNumber, &index);
  if (st != StatusOk) return st;
  bool keyList = ctx->blockKind == 0;
  u32 keyOffset = 0;
  if (keyList) {
    u16 offset = 0;
    if (KdbReadU16(ctx, ctx->blockOffset + KdbBlockTableB + 2u * index, &offset) != StatusOk) {
      return StatusReadFailed;
    }
    keyOffset = ctx->blockOffset + offset;
    u8 kind = 0;
    if ((st = ReadFunctionCode(ctx, keyOffset, &kind, keyCode)) != StatusOk) return st;
    if (kind == KdbKindFunction) return StatusOk;
  }
  SymbolEntry* s = nullptr;
  if ((st = PrepareSlot(w, value, mergeMode, &s)) != StatusOk) return st;
  bool string = false;
  if (keyList) {
    st = KdbFillFromKey(ctx, s, w->language, keyOffset, mergeMode, &string);
  } else {
    // Without cells the search below would still answer cell 0, which does not exist here.
    if (ctx->blockRows == 0 || ctx->blockColumns == 0) return StatusNoKeys;
    u32 cell = 0;
    if ((st = FindCellOfList(ctx, index, &cell)) != StatusOk) return st;
    bool keyOnly = (ctx->flags & (KdbFlagKeyOnly | KdbFlagMultitap)) != 0;
    st = KdbFillFromCell(ctx, s, w->language, cell, mergeMode, keyOnly, false);
  }
  if (st != StatusOk) return st;
  // Set after the fill because KdbFillFromKey puts 0 here.
  s->keyNumber = keyNumber;
  s->tapX = NoTapCoordinate;
  s->tapY = NoTapCoordinate;
  Commit(ctx, w, w->symbolCount, string, *keyCode);
  if (isString != nullptr) *isString = string;
  return KdbDiagnosticCheck(ctx, w);
}

// Looks for the version sequence when the word holds exactly 32 symbols, and on a match writes the
// keyboard version text into the buffer's diagnostic field.
EngineStatus KdbDiagnosticCheck(KdbContext* ctx, WordSymbInfo* w) {
  if (w->symbolCount != 32 || !SymbBufIsVersionSequence(w)) return StatusOk;
  return KdbGetVersion(ctx, w->diagnosticText, DiagnosticCapacity, &w->diagnosticLength);
}

namespace {

// Runs the last input event (the context's entry fields) through one keyboard's fill.
EngineStatus FillEvent(KdbContext* ctx, WordSymbInfo* w, u16* keyCode, int mergeMode, bool* isString) {
  if (ctx->entryKind == 0) {
    return KdbTapFill(ctx, w, ctx->entryX, ctx->entryY, ctx->entryValue, keyCode, mergeMode, isString);
  }
  return KdbKeyFill(ctx, w, ctx->entryX, ctx->entryValue, keyCode, mergeMode, isString);
}

// Builds one symbol from up to two keyboards. The active keyboard is filled first, so its groups
// lead; the other is then added with KdbMergeAdd. If the first fill fails for a reason other than
// a full buffer, the second runs on its own with the caller's merge mode.
EngineStatus AmbiguousPass(KdbContext* ctx, WordSymbInfo* w, u16* keyCode, int mergeMode) {
  EngineStatus st = StatusOk;
  if (!KdbSecondaryPresent(ctx)) {
    st = KdbSelectPage(ctx, ctx->primaryKeyboard, ctx->primaryPage, nullptr);
    return st != StatusOk ? st : FillEvent(ctx, w, keyCode, mergeMode, nullptr);
  }
  bool secondaryFirst = w->secondaryActive != 0;
  u16 firstKeyboard = secondaryFirst ? ctx->secondaryKeyboard : ctx->primaryKeyboard;
  u16 firstPage = secondaryFirst ? ctx->secondaryPage : ctx->primaryPage;
  u16 secondKeyboard = secondaryFirst ? ctx->primaryKeyboard : ctx->secondaryKeyboard;
  u16 secondPage = secondaryFirst ? ctx->primaryPage : ctx->secondaryPage;

  bool string = false;
  u8 before = w->symbolCount;
  EngineStatus first = KdbSelectPage(ctx, firstKeyboard, firstPage, nullptr);
  if (first == StatusOk) first = FillEvent(ctx, w, keyCode, mergeMode, &string);
  if (first == StatusSymbolBufferFull) return first;
  st = KdbSelectPage(ctx, secondKeyboard, secondPage, nullptr);
  if (st != StatusOk) return st;
  // A function key or a string key of the first keyboard is the whole event: merging
  // the second keyboard would reopen the symbol committed before it, or append its
  // run to the first one's. A function key is told by the symbol it did not add, as
  // its code may be 0.
  if (first == StatusOk && (*keyCode != 0 || string || w->symbolCount == before)) return StatusOk;
  if (first != StatusOk) return FillEvent(ctx, w, keyCode, mergeMode, nullptr);
  // The first keyboard's symbol stands; a function key of the second adds nothing to it.
  st = FillEvent(ctx, w, keyCode, KdbMergeAdd, nullptr);
  *keyCode = 0;
  return st;
}

// Checks the context and buffer, stores the event in the entry fields for the fills, then runs the
// active mode. Ambiguous mode is tested first, so it takes precedence if both mode flags are set.
EngineStatus ProcessEvent(KdbContext* ctx, WordSymbInfo* w, u8 entryKind, u16 x, u16 y, u8 value,
                          u16* keyCode) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (w == nullptr || w->initSignature != InitSignature || keyCode == nullptr) return StatusBadParameter;
  KdbResetHash(ctx);
  ctx->entryKind = entryKind;
  ctx->entryValue = value;
  // Noted before a fill can clear the flag; KdbTapFill and KdbKeyFill restore it from here.
  ctx->entryShift = (w->flags & SymbFlagShiftOnce) != 0 ? 1 : 0;
  ctx->entryX = x;
  if (entryKind == 0) ctx->entryY = y;
  *keyCode = 0;

  if (ctx->flags & KdbFlagAmbiguous) {
    ctx->flags &= ~KdbFlagCyclePending;
    st = AmbiguousPass(ctx, w, keyCode, KdbMergeAppend);
  } else if (ctx->flags & KdbFlagMultitap) {
    if (entryKind == 1) {
      // A different key ends the open cycle, and the one-shot shift belonged to that cycle's
      // character, so the new key starts without it.
      if ((ctx->flags & KdbFlagCyclePending) && x != ctx->cycleKey) {
        w->flags &= ~SymbFlagShiftOnce;
        ctx->entryShift = 0;
      }
      st = KdbMultitapKeyStep(ctx, w, x, value, keyCode);
    } else {
      st = KdbMultitapTapStep(ctx, w, x, y);
    }
  } else {
    return StatusNotDone;
  }
  if (st != StatusOk) return st;
  // A function key leaves the shift armed for the next character, and an open cycle still needs it
  // for the character being chosen.
  if ((ctx->flags & KdbFlagCyclePending) == 0 && *keyCode == 0) w->flags &= ~SymbFlagShiftOnce;
  st = KdbDiagnosticCheck(ctx, w);
  if (entryKind == 1 && st != StatusOk) return st;
  // The symbol hash would be taken here for the kana conversion, which is off.
  return StatusOk;
}

}  // namespace

EngineStatus KdbProcessTap(KdbContext* ctx, WordSymbInfo* symbols, u16 x, u16 y, u8 value, u16* keyCode) {
  return ProcessEvent(ctx, symbols, 0, x, y, value, keyCode);
}

EngineStatus KdbProcessKey(KdbContext* ctx, WordSymbInfo* symbols, u16 keyNumber, u8 value, u16* keyCode) {
  // The key number travels as x; the 0 for y is not stored, so entryY keeps its earlier value.
  return ProcessEvent(ctx, symbols, 1, keyNumber, 0, value, keyCode);
}

}  // namespace qwo
