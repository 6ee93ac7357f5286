// The keyboard code run backwards: the key that produces a character, the rectangle
// of the key under a point, and the symbols of a committed word rebuilt for
// re-editing, from the word history or from the keyboard.
#include "core/charprops.h"
#include "core/kdb_internal.h"
#include "core/memory.h"

namespace qwo {

namespace {

constexpr u16 NoKey = 0xFFFF;

// --- Key search ----------------------------------------------------------------

// What one page search is after and what it has found so far.
struct CharSearch {
  u16 character;
  bool firstOnly;
  u8* inGrid;
  u16* keyNumber;
  u16* rect;
};

enum class BlockSearch { Searched, Definite, ReadFailed };

u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

// Rectangle of list i of the grid block adopted last: the cell that offers it most
// strongly.
EngineStatus GridKeyRect(KdbContext* ctx, const KdbBlockHeader& h, u8 list, u16 rect[4]) {
  u32 cell = 0;
  EngineStatus st = KdbBestCellOfList(ctx, list, &cell);
  if (st != StatusOk) return st;
  u32 column = h.columns != 0 ? cell % h.columns : 0;
  u32 row = h.columns != 0 ? cell / h.columns : 0;
  rect[0] = static_cast<u16>(h.rect[0] + h.cellWidth * column);
  rect[1] = static_cast<u16>(h.rect[1] + h.cellHeight * row);
  rect[2] = static_cast<u16>(h.rect[0] + h.cellWidth * (column + 1));
  rect[3] = static_cast<u16>(h.rect[1] + h.cellHeight * (row + 1));
  return StatusOk;
}

BlockSearch SearchGrid(KdbContext* ctx, const KdbBlockHeader& h, u16 base, CharSearch* q) {
  for (u32 i = 0; i < h.keyCount; ++i) {
    u32 record = 0;
    u8 head[2];
    if (KdbReadTableEntry(ctx, KdbBlockTableA, i, &record) != StatusOk ||
        KdbReadBytes(ctx, record, 2, head) != StatusOk) {
      return BlockSearch::ReadFailed;
    }
    u8 count = q->firstOnly && head[1] > 1 ? 1 : head[1];
    u8 chars[2 * 255];
    if (KdbReadBytes(ctx, record + 2, 2u * count, chars) != StatusOk) return BlockSearch::ReadFailed;
    for (u32 j = 0; j < count; ++j) {
      if (Be16(chars + 2 * j) != q->character || (j != 0 && *q->keyNumber != NoKey)) continue;
      *q->keyNumber = static_cast<u16>(base + i);
      *q->inGrid = 1;
      if (GridKeyRect(ctx, h, static_cast<u8>(i), q->rect) != StatusOk) return BlockSearch::ReadFailed;
      if (j == 0) return BlockSearch::Definite;
      break;
    }
  }
  return BlockSearch::Searched;
}

BlockSearch SearchKeyList(KdbContext* ctx, const KdbBlockHeader& h, u16 base, CharSearch* q) {
  for (u32 d = 0; d < h.keyCount; ++d) {
    u16 offset = 0;
    u8 head[3];
    if (KdbReadU16(ctx, ctx->blockOffset + KdbBlockTableB + 2 * d, &offset) != StatusOk) {
      return BlockSearch::ReadFailed;
    }
    u32 key = ctx->blockOffset + offset;
    if (KdbReadBytes(ctx, key + KdbKeyKind, 3, head) != StatusOk) return BlockSearch::ReadFailed;
    u8 kind = head[0], count = head[1], label = head[2];
    if (kind == KdbKindString || count == 0) continue;
    if (q->firstOnly) count = 1;
    u8 chars[2 * 255];
    if (KdbReadBytes(ctx, key + KdbKeyChars, 2u * count, chars) != StatusOk) return BlockSearch::ReadFailed;
    // The scan goes on past a secondary match so that the key's label, later in
    // the same key, still makes it the definite one.
    for (u32 j = 0; j < count; ++j) {
      if (Be16(chars + 2 * j) != q->character || (j != label && *q->keyNumber != NoKey)) continue;
      if (KdbReadRect(ctx, key, q->rect) != StatusOk) return BlockSearch::ReadFailed;
      *q->keyNumber = static_cast<u16>(base + d);
      *q->inGrid = 0;
      if (j == label) return BlockSearch::Definite;
    }
  }
  return BlockSearch::Searched;
}

// The page of the keyboard whose header is loaded.
u16 CurrentKeyboardPage(const KdbContext* ctx) {
  return ctx->currentKeyboard == ctx->primaryKeyboard ? ctx->primaryPage : ctx->secondaryPage;
}

}  // namespace

EngineStatus KdbLocateChar(KdbContext* ctx, u16 character, u16 keyboard, u16 page, u8* inGrid, u16* keyNumber,
                           u16 rect[4], u8 firstOnly) {
  if (inGrid == nullptr || keyNumber == nullptr || rect == nullptr) return StatusBadParameter;
  EngineStatus st = KdbSelectPage(ctx, keyboard, page, nullptr);
  if (st != StatusOk) return st;
  *keyNumber = NoKey;
  *inGrid = 0;
  ZeroBytes(rect, 4 * sizeof(u16));
  CharSearch q{character, firstOnly != 0, inGrid, keyNumber, rect};

  u32 base = 0;
  bool unreadBlock = false;
  for (u32 r = 0; r < ctx->regionCount; ++r) {
    if (KdbReadU32(ctx, ctx->pageOffset + KdbPageFirstOffset + 4 * r, &ctx->regionOffset) != StatusOk ||
        KdbReadU8(ctx, ctx->regionOffset + KdbPageRegionCount, &ctx->blockCount) != StatusOk) {
      return StatusReadFailed;
    }
    bool abandoned = false;
    for (u32 b = 0; b < ctx->blockCount; ++b) {
      KdbBlockHeader h;
      if (KdbReadU32(ctx, ctx->regionOffset + KdbPageFirstOffset + 4 * b, &ctx->blockOffset) != StatusOk ||
          KdbReadBlockHeader(ctx, ctx->blockOffset, &h) != StatusOk) {
        return StatusReadFailed;
      }
      // A block that cannot be read gives up the rest of its region, whose keys are
      // still counted so that the numbers of the keys after them stay right.
      if (!abandoned) {
        KdbAdoptBlock(ctx, h);
        u16 first = static_cast<u16>(base);
        BlockSearch found = h.kind == 0 ? SearchKeyList(ctx, h, first, &q) : SearchGrid(ctx, h, first, &q);
        if (found == BlockSearch::Definite) return StatusOk;
        if (found == BlockSearch::ReadFailed) abandoned = unreadBlock = true;
      }
      base += h.keyCount;
    }
  }
  if (*keyNumber != NoKey) return StatusOk;
  // Not found where the database could be read is no proof that no key has it.
  return unreadBlock ? StatusReadFailed : StatusNoKeys;
}

// --- Characters and points -------------------------------------------------------

EngineStatus KdbProcessChar(KdbContext* ctx, WordSymbInfo* w, u16 character, u8 value, u16* keyCode, u8 firstOnly) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (w == nullptr || w->initSignature != InitSignature || keyCode == nullptr) return StatusBadParameter;
  if (ctx->flags & KdbFlagMultitap) return StatusIllegalMode;
  *keyCode = 0;
  const u16 lower = CharToLower(character, w->language);
  const u16 upper = CharToUpper(character, w->language);
  u8 inGrid = 0;
  u16 key = NoKey;
  u16 rect[4];
  auto locate = [&](u16 keyboard, u16 page) {
    EngineStatus found = KdbLocateChar(ctx, lower, keyboard, page, &inGrid, &key, rect, firstOnly);
    if (found != StatusOk && upper != lower) {
      found = KdbLocateChar(ctx, upper, keyboard, page, &inGrid, &key, rect, firstOnly);
    }
    return found;
  };
  st = locate(ctx->primaryKeyboard, ctx->primaryPage);
  if (st != StatusOk && KdbSecondaryPresent(ctx)) st = locate(ctx->secondaryKeyboard, ctx->secondaryPage);
  if (st != StatusOk) return st;
  return KdbProcessKey(ctx, w, key, value, keyCode);
}

EngineStatus KdbGetKeyInfo(KdbContext* ctx, u16 x, u16 y, u16 rect[4]) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (rect == nullptr) return StatusBadParameter;
  ZeroBytes(rect, 4 * sizeof(u16));
  // Normally the page of the last event is loaded; after a failed selection its
  // geometry may be half overwritten, so the current keyboard's page is read again.
  if (ctx->currentPage == KdbNoPage) {
    st = KdbSelectPage(ctx, ctx->currentKeyboard, CurrentKeyboardPage(ctx), nullptr);
    if (st != StatusOk) return st;
  }
  st = KdbFindKeyAt(ctx, x, y);
  if (st != StatusOk) return st;
  if (ctx->blockKind != 0) return StatusNoKeys;  // only key-list keys have rectangles
  u32 key = 0;
  u16 box[4];
  u8 kind = 0;
  if ((st = KdbKeyUnderPoint(ctx, x, y, &key, box)) != StatusOk) return st;
  if (KdbReadU8(ctx, key + KdbKeyKind, &kind) != StatusOk) return StatusReadFailed;
  if (kind == KdbKindNoRect) return StatusNoKeys;
  CopyUnits16(rect, box, 4);
  return StatusOk;
}

// --- Word rebuilding ---------------------------------------------------------------

namespace {

// Takes the last symbol out again (a function key's symbol has no place in a word).
void DropLastSymbol(WordSymbInfo* w) {
  --w->symbolCount;
  ZeroBytes(&w->symbols[w->symbolCount], sizeof(SymbolEntry));
  SymbBufNotifyChanged(w);
}

// One key press or tap of a rebuild added exactly the symbol at `index`, and it is
// not a function key's.
bool AddedOneKeySymbol(WordSymbInfo* w, EngineStatus st, u16 keyCode, u8 index) {
  if (st != StatusOk || keyCode != 0 || w->symbolCount != index + 1) return false;
  return w->symbols[index].symbolClass != KdbKindFunction;
}

bool HistoryHoldsWord(const WordSymbInfo* w, const WordHistoryEntry& h, const u16* word, u16 length) {
  if (h.textLength != length || h.start >= HistoryRingSize || HistoryRingSize - h.start < length) return false;
  for (u16 i = 0; i < length; ++i) {
    if (w->historyText[h.start + i] != word[i]) return false;
  }
  return true;
}

// The newest history entry that holds the word, or null; the search stops at the
// first free slot.
const WordHistoryEntry* FindInHistory(const WordSymbInfo* w, const u16* word, u16 length) {
  int index = w->historyIndex % HistorySlots;
  for (int n = 0; n < HistorySlots; ++n) {
    const WordHistoryEntry& h = w->history[index];
    if (h.start == HistorySlotFree) return nullptr;
    if (HistoryHoldsWord(w, h, word, length)) return &h;
    index = (index + HistorySlots - 1) % HistorySlots;
  }
  return nullptr;
}

// Looks every character up on the keyboard; those no key gives become explicit.
EngineStatus RebuildFromKeyboard(KdbContext* ctx, WordSymbInfo* w, const u16* word, u16 length) {
  SymbBufClear(w);
  for (u16 i = 0; i < length; ++i) {
    const u16 c = word[i];
    const u8 index = static_cast<u8>(i);
    u8 inGrid = 0;
    u16 key = NoKey;
    u16 rect[4];
    bool added = false;
    const u16 keyboard = ctx->currentKeyboard;
    if (KdbLocateChar(ctx, CharToLower(c, w->language), keyboard, CurrentKeyboardPage(ctx), &inGrid, &key, rect,
                      0) == StatusOk) {
      u16 keyCode = 0;
      EngineStatus st = KdbProcessKey(ctx, w, key, NoListIndex, &keyCode);
      added = AddedOneKeySymbol(w, st, keyCode, index);
      while (!added && w->symbolCount > index) DropLastSymbol(w);
    }
    if (!added) {
      EngineStatus st = SymbBufAddExplicit(w, c, 0, NoListIndex);
      if (st != StatusOk) return st;
    }
    w->symbols[index].shift = CharIsUpperInternal(c) ? 1 : 0;
  }
  return StatusOk;
}

}  // namespace

EngineStatus KdbRebuildFromHistory(KdbContext* ctx, WordSymbInfo* w, const WordHistoryEntry& entry) {
  SymbBufClear(w);
  const u16 count = entry.symbolCount;
  // The buffer holds 64 symbols, and a word never runs past the end of the rings.
  if (count == 0 || count > SymbMaxSymbols || entry.start >= HistoryRingSize ||
      HistoryRingSize - entry.start < count) {
    return StatusNotDone;
  }
  for (u16 i = 0; i < count; ++i) {
    const SymbolSnapshot& r = w->historySymbols[entry.start + i];
    // Units past the committed text belong to older words: no exact character there.
    const u16 t = i < entry.textLength ? w->historyText[entry.start + i] : 0;
    const u8 index = static_cast<u8>(i);
    const bool keySymbol = r.kind < 2;
    if (keySymbol) {
      u16 keyCode = 0;
      EngineStatus st = r.tapX == NoTapCoordinate || r.tapY == NoTapCoordinate
                            ? KdbProcessKey(ctx, w, r.keyNumber, NoListIndex, &keyCode)
                            : KdbProcessTap(ctx, w, r.tapX, r.tapY, NoListIndex, &keyCode);
      if (!AddedOneKeySymbol(w, st, keyCode, index)) return StatusNotDone;
    } else if (SymbBufAddExplicit(w, r.firstChar, 0, NoListIndex) != StatusOk) {
      return StatusNotDone;
    }
    SymbolEntry& s = w->symbols[index];
    s.exactChar = t;
    s.tapX = r.tapX;
    s.tapY = r.tapY;
    s.keyNumber = r.keyNumber;
    s.runId = r.runId;
    s.exactLocked = r.exactLocked;
    s.kind = r.kind;
    s.shift = r.shift;
    s.forceLower = r.forceLower;
    if (keySymbol) continue;
    SymbolGroup& g = s.groups[0];
    g.chars[0] = r.firstChar;
    if (r.kind != SymbKindStringRun && g.count < SymbGroupChars) {
      g.chars[g.count] = CharToLower(r.firstChar, w->language);
      g.altChars[g.count] = CharToUpper(g.altChars[0], w->language);
      if (g.chars[g.count] != g.chars[0] || g.altChars[g.count] != g.altChars[0]) ++g.count;
    }
  }
  if (w->symbolCount != count) return StatusNotDone;
  w->shiftState = entry.shiftState;
  w->reselectShift = entry.shiftState;
  return StatusOk;
}

EngineStatus KdbSetSymbolsFromWord(KdbContext* ctx, WordSymbInfo* w, const u16* word, u16 length) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (w == nullptr || word == nullptr || w->initSignature != InitSignature) return StatusBadParameter;
  if (length == 0 || length > WordMaxLength) return StatusBadLength;

  ctx->flags &= ~KdbFlagCyclePending;
  KdbResetHash(ctx);
  const u32 savedFlags = ctx->flags;
  ctx->flags = (ctx->flags & KdbFlagKeyOnly) | KdbFlagAmbiguous;

  const WordHistoryEntry* found = FindInHistory(w, word, length);
  const WordHistoryEntry entry = found != nullptr ? *found : WordHistoryEntry{};
  if (found == nullptr || KdbRebuildFromHistory(ctx, w, entry) != StatusOk) {
    st = RebuildFromKeyboard(ctx, w, word, length);
    if (st != StatusOk) {
      ctx->flags = savedFlags;
      SymbBufClear(w);
      return st;
    }
  }
  for (u8 i = 0; i < w->symbolCount; ++i) SymbBufClearPrimaryMark(w, i);
  SymbBufNotifyReset(w);

  ZeroBytes(&w->reselectWord, sizeof w->reselectWord);
  w->reselectWord.length = length;
  CopyUnits16(w->reselectWord.chars, word, length);
  w->reselected = 1;
  w->locked = 1;
  ctx->flags = savedFlags;
  return StatusOk;
}

EngineStatus KdbConvertKana(KdbContext* ctx, WordSymbInfo* w) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (w == nullptr || w->initSignature != InitSignature) return StatusBadParameter;
  if (w->symbolCount == 0) return StatusOk;
  ctx->flags &= ~KdbFlagCyclePending;
  // The conversion would step the kana mode through hooks that this build never installs.
  return StatusNotDone;
}

}  // namespace qwo
