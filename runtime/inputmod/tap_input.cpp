/*
 * Turns a tap position or a key number into symbols of the word buffer. Both entry points move the
 * reader to a key, whose keyKind then picks the source: kind 0 has sub-keys with boxes, other
 * kinds have a grid of cells that name weighted character lists. A function sub-key ends the call
 * with its code; otherwise MakeRoom takes over a chosen list word, and AddAndCommit builds the
 * symbol and appends it. The steps share the reader's current key, row and column, so their order
 * matters.
 */
#include "inputmod/tap_input.h"

#include "common/charprops.h"
#include "common/status.h"

namespace rt::tap {
namespace {

// A grid that cannot place a point: there is no key to find in it.
bool DegenerateGrid(const KdbReader& r) {
  // The cell sizes are divisors in KdbProcessTap, and rows - 1 and columns - 1 are its upper
  // limits, so a zero in any of them has to be turned away first.
  return r.rows == 0 || r.columns == 0 || r.cellWidth == 0 || r.cellHeight == 0;
}

// Database words have the high byte first: bytes 0x12, 0x34 give 0x1234.
u16 Word(const u8* b) { return static_cast<u16>(b[0] << 8 | b[1]); }

// The sub-key of the key under the cursor whose box holds the point, among the
// candidates of the cell the point lies in.
EngineStatus FindSubKeyAt(KdbReader* r, u32 x, u32 y, u32* subKey, KdbSubKey* sub) {
  // The cell table of a key-list key is indexed by (row + 1) x column.
  const u32 index = (r->row + 1u) * r->column;
  u16 table = 0;
  u16 cell = 0;
  u8 n = 0;
  // Two offsets are followed, both relative to the key: the table's own, then the cell's entry in
  // it. A cell is a count byte followed by two-byte sub-key numbers.
  if (KdbReadU16(r, r->keyOffset + KeyTableAAt, &table) != StatusOk ||
      KdbReadU16(r, r->keyOffset + table + 2 * index, &cell) != StatusOk ||
      KdbReadU8(r, r->keyOffset + cell, &n) != StatusOk)
    return StatusReadFailed;
  if (n == 0) return StatusNoKeys;
  // Sized for the largest count a byte can hold, so n needs no further check.
  u8 numbers[2 * 255];
  if (KdbRead(r, r->keyOffset + cell + 1, 2 * n, numbers) != StatusOk) return StatusReadFailed;
  for (u32 i = 0; i < n; ++i) {
    KdbSubKey candidate{};
    u32 offset = 0;
    if (KdbReadSubKey(r, Word(&numbers[2 * i]), &offset, &candidate) != StatusOk)
      return StatusReadFailed;
    // The first hit in stored order wins where boxes overlap, and the outputs are written only
    // then.
    if (candidate.box.Contains(x, y)) {
      *subKey = offset;
      *sub = candidate;
      return StatusOk;
    }
  }
  return StatusNoKeys;
}

EngineStatus AddSubKeySymbol(KdbReader* r, u32 subKey, const KdbSubKey& sub, SymbolEntry* s,
                             bool* isString) {
  if (sub.type == SubKeyFunction) return StatusNotDone;
  s->charClass = sub.type;
  *isString = sub.type == SubKeyString;
  // Only punctuation may spread over several groups; other types have to fit into one.
  if (sub.count > GroupChars && sub.type != SubKeyPunctuation) return StatusNotDone;
  const u32 groups = (sub.count + GroupChars - 1) / GroupChars;
  if (groups > MaxGroups) return StatusNotDone;
  s->groups[0].exactMark = sub.flag;
  const EngineStatus status = KdbFillSubKeyGroups(r, subKey, sub.count, *isString, s);
  if (status != StatusOk) return status;
  s->kind = KindTap;
  s->groupCount = static_cast<u8>(groups);
  s->keyIndex = 0;
  // A symbol with a single group counts as explicit, one with several groups does not.
  s->explicitFlag = groups <= 1 ? 1 : 0;
  return StatusOk;
}

// Character list `list` of the key under the cursor into g.
EngineStatus ReadCharList(KdbReader* r, u32 list, SymbolGroup* g, u8* type) {
  u16 table = 0;
  u16 rel = 0;
  u8 head[2];
  if (KdbReadU16(r, r->keyOffset + KeyTableAAt, &table) != StatusOk ||
      KdbReadU16(r, r->keyOffset + table + 2 * list, &rel) != StatusOk ||
      KdbRead(r, r->keyOffset + rel, 2, head) != StatusOk)
    return StatusReadFailed;
  *type = head[0];
  g->count = head[1];
  // Checked before the characters are read, because both the local buffer and the group hold
  // GroupChars entries.
  if (g->count > GroupChars) return StatusTooManyChars;
  u8 chars[2 * GroupChars];
  if (g->count != 0 && KdbRead(r, r->keyOffset + rel + 2, 2 * g->count, chars) != StatusOk)
    return StatusReadFailed;
  // Only one form of each character is stored; the upper form is derived from it.
  for (u32 i = 0; i < g->count; ++i) {
    g->lower[i] = Word(&chars[2 * i]);
    g->upper[i] = CharToUpper(g->lower[i]);
  }
  return StatusOk;
}

// Reads the pairs {list, weight} of probability cell `index`.
EngineStatus ReadCell(KdbReader* r, u32 index, u8 pairs[2 * 255], u8* n) {
  u16 table = 0;
  u16 rel = 0;
  // An empty cell is a success with *n at 0, and pairs is then left unwritten. The callers have to
  // look at *n first.
  if (KdbReadU16(r, r->keyOffset + KeyTableBAt, &table) != StatusOk ||
      KdbReadU16(r, r->keyOffset + table + 2 * index, &rel) != StatusOk ||
      KdbReadU8(r, r->keyOffset + rel, n) != StatusOk ||
      (*n != 0 && KdbRead(r, r->keyOffset + rel + 1, 2 * *n, pairs) != StatusOk))
    return StatusReadFailed;
  return StatusOk;
}

// Fills s with the lists of probability cell `index`. For a tap the pen's own
// list ranks first whatever its weight and gives the class; for a key number
// every list's type is written and the weights stay.
EngineStatus FillFromCell(KdbReader* r, u32 index, bool tapped, SymbolEntry* s) {
  u8 pairs[2 * 255];
  u8 n = 0;
  if (ReadCell(r, index, pairs, &n) != StatusOk) return StatusReadFailed;
  if (n == 0) return StatusNoKeys;
  if (n > MaxGroups) return StatusNotDone;  // a symbol holds 16 groups
  s->groupCount = n;
  for (u32 i = 0; i < n; ++i) {
    u8 type = 0;
    const EngineStatus status = ReadCharList(r, pairs[2 * i], &s->groups[i], &type);
    if (status != StatusOk) return status;
    if (!tapped || i == 0) s->charClass = type;
    s->groups[i].weight = pairs[2 * i + 1];
  }
  // Comes after the loop, which has just stored the cell's own weight there. Pairs {4, 90} and {5,
  // 120} end up with weights 255 and 120, so list 4 leads.
  if (tapped) s->groups[0].weight = 255;
  return StatusOk;
}

EngineStatus AddCellSymbol(KdbReader* r, SymbolEntry* s) {
  // Cells are numbered row by row: row 2, column 3 in a grid of 10 columns is cell 2 * 10 + 3 =
  // 23.
  return FillFromCell(r, r->row * r->columns + r->column, true, s);
}

// The cell that offers `list` with the greatest weight stands for the key.
EngineStatus AddCellSymbolByIndex(KdbReader* r, u32 list, SymbolEntry* s) {
  s->explicitFlag = 0;
  if (r->rows == 0 || r->columns == 0) return StatusOutsideKeyboard;
  // Starts below zero so that a weight of 0 can still be chosen. The strict comparison keeps the
  // earliest cell when weights are equal.
  int best = -1;
  u32 bestRow = 0;
  u32 bestColumn = 0;
  for (u32 row = 0; row < r->rows; ++row) {
    for (u32 column = 0; column < r->columns; ++column) {
      u8 pairs[2 * 255];
      u8 n = 0;
      if (ReadCell(r, row * r->columns + column, pairs, &n) != StatusOk) return StatusReadFailed;
      for (u32 i = 0; i < n; ++i) {
        if (pairs[2 * i] == list && pairs[2 * i + 1] > best) {
          best = pairs[2 * i + 1];
          bestRow = row;
          bestColumn = column;
        }
      }
    }
  }
  r->row = static_cast<u8>(bestRow);
  r->column = static_cast<u8>(bestColumn);
  return FillFromCell(r, bestRow * r->columns + bestColumn, false, s);
}

// Writes the new symbol s (or a string key's run) after the last one.
EngineStatus CommitSymbol(KdbContext* ctx, WordSymbInfo* w, SymbolEntry& s, bool isString) {
  const u32 n = SymbolCountOf(*w);
  if (n >= MaxSymbols) return StatusSymbolBufferFull;
  s.changed = 1;
  w->changed = 1;
  if (isString) {
    // Each character of the text becomes a symbol; what does not fit is dropped.
    const u32 m = CharCountOf(s.groups[0]);
    // A copy is needed because for k == 1 the loop writes into s itself, which holds the text.
    const SymbolGroup text = s.groups[0];
    u32 written = 0;
    // Runs from the last character to the first, so s is changed last. A text of three fills n +
    // 2, n + 1 and n; positions beyond the buffer are skipped, which keeps the beginning of the
    // text.
    for (u32 k = m; k >= 1; --k) {
      const u32 at = n + k - 1;
      if (at >= MaxSymbols) continue;
      SymbolEntry run{};
      SymbolEntry& t = (k == 1) ? s : run;
      t.kind = KindStringChar;
      t.groupCount = 1;
      t.keyIndex = static_cast<u8>(k - 1);
      t.caseFlag = CaseNone;
      t.explicitFlag = 1;
      t.changed = 1;
      t.groups[0].count = 1;
      t.groups[0].weight = 2;
      t.groups[0].lower[0] = t.groups[0].upper[0] = text.lower[k - 1];
      if (k != 1) w->symbols[at] = run;
      w->shiftState = CaseNone;
      ++written;
    }
    if (m != 0) {
      // s now stands for the first character alone, so the remaining characters of the text are
      // cleared from its group.
      for (u32 i = 1; i < m; ++i) s.groups[0].lower[i] = s.groups[0].upper[i] = 0;
      w->symbols[n] = s;
    }
    // Counts only what was stored; an empty text leaves the number of symbols as it was.
    w->symbolCount = static_cast<u8>(n + written);
  } else {
    s.kind = KindTap;
    s.caseFlag = KdbCaseFlag(ctx);
    w->shiftState = s.caseFlag;
    w->symbols[n] = s;
    w->symbolCount = static_cast<u8>(n + 1);
  }
  // Only a committed symbol uses up the one-shot shift. Function keys return before this point and
  // keep it.
  ctx->flags &= ~static_cast<u32>(KdbShiftOnceFlag);
  return StatusOk;
}

// Common start of a tap or key: context and arguments.
EngineStatus CheckInput(KdbContext* ctx, WordSymbInfo* w, u16* keyCode) {
  const EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  if (w == nullptr || keyCode == nullptr) return StatusBadParameter;
  *keyCode = 0;
  return StatusOk;
}

// Room for one more symbol, after a chosen list word was taken over.
EngineStatus MakeRoom(WordSymbInfo* w, bool full, u8 listPosition, const SymbBufLocal* local) {
  // `full` was measured before any change, so a full buffer is refused with its symbols intact.
  // The count is tested again below because the word taken over may be longer than the symbols it
  // replaces.
  if (full) return StatusSymbolBufferFull;
  SymbBufApplyListPosition(w, listPosition, local);
  return SymbolCountOf(*w) + 1 > MaxSymbols ? StatusSymbolBufferFull : StatusOk;
}

// A function key answers its code and writes nothing.
EngineStatus ReadFunctionCode(KdbReader* r, u32 subKey, u16* keyCode) {
  return KdbReadU16(r, subKey + 11, keyCode);
}

// Builds and commits the symbol of the key under the cursor.
EngineStatus AddAndCommit(KdbContext* ctx, WordSymbInfo* w, u32 subKey, const KdbSubKey& sub,
                          bool byNumber, u32 list) {
  KdbReader* r = &ctx->reader;
  SymbolEntry s{};
  bool isString = false;
  EngineStatus status = StatusOk;
  // Kind 0 uses the sub-key already found by the caller. For the other kinds a tap takes the cell
  // at the reader's row and column, while a key number searches for the best cell of its list.
  if (r->keyKind == 0)
    status = AddSubKeySymbol(r, subKey, sub, &s, &isString);
  else
    status = byNumber ? AddCellSymbolByIndex(r, list, &s) : AddCellSymbol(r, &s);
  if (status != StatusOk) return status;
  status = CommitSymbol(ctx, w, s, isString);
  if (status != StatusOk) return status;
  return KdbCheckVersionSequence(r, w);
}

}  // namespace

EngineStatus KdbInit(KdbContext* ctx, u16 keyboardId, u16 page, KdbReadCallback read, void* userValue) {
  if (ctx == nullptr || read == nullptr) return StatusBadParameter;
  const EngineStatus status = KdbInitContext(ctx, keyboardId, page, read, userValue, false);
  // Written after KdbInitContext, so the context starts without shift or caps lock whatever that
  // call left in the flags.
  ctx->flags = 0;
  return status;
}

EngineStatus KdbSetKeyboard(KdbContext* ctx, u16 keyboardId, u16 page) {
  return rt::KdbSetKeyboard(ctx, keyboardId, page, false);
}

EngineStatus KdbGetKeyboard(KdbContext* ctx, u16* keyboardId) {
  const EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  if (keyboardId == nullptr) return StatusBadParameter;
  *keyboardId = ctx->reader.keyboardId;
  return StatusOk;
}

EngineStatus KdbProcessTap(KdbContext* ctx, WordSymbInfo* w, u32 x, u32 y, u8 listPosition,
                           u16* keyCode, const SymbBufLocal* local) {
  EngineStatus status = CheckInput(ctx, w, keyCode);
  if (status != StatusOk) return status;
  const bool full = SymbolCountOf(*w) + 1 > MaxSymbols;
  KdbReader* r = &ctx->reader;
  // Tests only the far edges of the page; the near edges are left to the region and key boxes
  // below.
  if (x > r->pageBox.right || y > r->pageBox.bottom || r->regionCount == 0)
    return StatusOutsideKeyboard;

  bool found = false;
  // Both loops stop at the first key that holds the point, because another read would move the
  // reader away from it.
  for (u32 i = 0; i < r->regionCount && !found; ++i) {
    if (KdbReadRegion(r, i) != StatusOk) return StatusReadFailed;
    if (!r->regionBox.Contains(x, y)) continue;
    for (u32 j = 0; j < r->keyCount && !found; ++j) {
      if (KdbReadKey(r, j) != StatusOk) return StatusReadFailed;
      found = r->keyBox.Contains(x, y);
    }
  }
  if (!found) return StatusOutsideKeyboard;
  if (KdbReadKeyGrid(r) != StatusOk) return StatusReadFailed;
  if (DegenerateGrid(*r)) return StatusOutsideKeyboard;
  // With the key's left edge at 100 and cells 20 wide, x = 175 gives 75 / 20 = column 3. The limit
  // puts a point on the far edge, or in a remainder of the width, into the last column; the box
  // test above keeps the subtraction from wrapping.
  r->column = static_cast<u8>(std::min<u32>((x - r->keyBox.left) / r->cellWidth, r->columns - 1u));
  r->row = static_cast<u8>(std::min<u32>((y - r->keyBox.top) / r->cellHeight, r->rows - 1u));

  u32 subKey = 0;
  KdbSubKey sub{};
  if (r->keyKind == 0) {
    status = FindSubKeyAt(r, x, y, &subKey, &sub);
    if (status != StatusOk) return status;
    // Decided before MakeRoom, so a function key works with a full buffer and does not take over a
    // list word.
    if (sub.type == SubKeyFunction) return ReadFunctionCode(r, subKey, keyCode);
  }
  status = MakeRoom(w, full, listPosition, local);
  if (status != StatusOk) return status;
  return AddAndCommit(ctx, w, subKey, sub, false, 0);
}

EngineStatus KdbProcessKey(KdbContext* ctx, WordSymbInfo* w, u32 keyNumber, u8 listPosition,
                           u16* keyCode, const SymbBufLocal* local) {
  EngineStatus status = CheckInput(ctx, w, keyCode);
  if (status != StatusOk) return status;
  const bool full = SymbolCountOf(*w) + 1 > MaxSymbols;
  KdbReader* r = &ctx->reader;

  // Key numbers run over the character lists of the page's keys in order.
  bool found = false;
  u32 listIndex = 0;
  u32 total = 0;
  // With keys of 3 and 4 lists, number 5 is not below 3, so total becomes 3; 5 is below 3 + 4,
  // which gives list 2 of the second key. total never exceeds keyNumber when the difference is
  // taken.
  status = KdbWalkKeys(r, [&](KdbReader* k) {
    u8 lists = 0;
    if (KdbReadU8(k, k->keyOffset + KeyCountAt, &lists) != StatusOk) return KdbWalkFailed;
    found = keyNumber < total + lists;
    if (found) listIndex = keyNumber - total;
    total += lists;
    return found ? KdbWalkStop : KdbWalkNext;
  });
  if (status != StatusOk) return status;
  // The number lies at or beyond the sum of all lists on the page.
  if (!found) return StatusBadLength;
  // The walk stopped on the wanted key, and the search over its cells needs the rows and columns.
  // No point is placed here, so the grid is not tested for zero sizes as it is for a tap.
  if (KdbReadKeyGrid(r) != StatusOk) return StatusReadFailed;

  u32 subKey = 0;
  KdbSubKey sub{};
  if (r->keyKind == 0) {
    if (KdbReadSubKey(r, listIndex, &subKey, &sub) != StatusOk) return StatusReadFailed;
    if (sub.type == SubKeyFunction) return ReadFunctionCode(r, subKey, keyCode);
  }
  status = MakeRoom(w, full, listPosition, local);
  if (status != StatusOk) return status;
  return AddAndCommit(ctx, w, subKey, sub, true, listIndex);
}

}  // namespace rt::tap
