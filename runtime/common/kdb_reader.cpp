/*
 * Reads a keyboard database through the caller's read callback and keeps the place reached in a
 * KdbReader. The path runs from header to page, region, key and sub-key, each step storing the
 * offset the next one reads from, so they must be taken in that order. KdbInitContext comes first;
 * it checks the header, selects a page and marks the context loaded. The page and shift functions
 * rely on that mark, and changing keyboard or page moves the same shared reader.
 */
#include "common/kdb_reader.h"

#include <cstring>

#include "common/charprops.h"
#include "common/status.h"
#include "common/symbuf.h"

namespace rt {

// The callback must return 0 and report exactly count bytes; a short read is a failure too, and
// the buffer may then be partly written.
EngineStatus KdbRead(KdbReader* r, u32 offset, u32 count, u8* buffer) {
  u32 got = 0;
  if (r->readCallback == nullptr || r->readCallback(r, offset, count, buffer, &got) != 0 ||
      got != count)
    return StatusReadFailed;
  return StatusOk;
}

EngineStatus KdbReadU8(KdbReader* r, u32 offset, u8* v) { return KdbRead(r, offset, 1, v); }

// Values are stored high byte first: 0x12, 0x34 reads as 0x1234. On failure *v is left alone.
EngineStatus KdbReadU16(KdbReader* r, u32 offset, u16* v) {
  u8 b[2];
  if (KdbRead(r, offset, 2, b) != StatusOk) return StatusReadFailed;
  *v = static_cast<u16>(b[0] << 8 | b[1]);
  return StatusOk;
}

// Each of the upper bytes is widened to u32 before its shift, since a u8 becomes a signed int,
// which 0x80 << 24 would overflow.
EngineStatus KdbReadU32(KdbReader* r, u32 offset, u32* v) {
  u8 b[4];
  if (KdbRead(r, offset, 4, b) != StatusOk) return StatusReadFailed;
  *v = static_cast<u32>(b[0]) << 24 | static_cast<u32>(b[1]) << 16 | static_cast<u32>(b[2]) << 8 | b[3];
  return StatusOk;
}

EngineStatus KdbReadBox(KdbReader* r, u32 offset, KdbBox* box) {
  u8 b[8];
  if (KdbRead(r, offset, 8, b) != StatusOk) return StatusReadFailed;
  box->left = static_cast<u16>(b[0] << 8 | b[1]);
  box->top = static_cast<u16>(b[2] << 8 | b[3]);
  box->right = static_cast<u16>(b[4] << 8 | b[5]);
  box->bottom = static_cast<u16>(b[6] << 8 | b[7]);
  return StatusOk;
}

// Needs pageOffset from KdbSelectPage. A page holds an 8-byte box, the region count at 8 and
// 4-byte region offsets from 9, so region 2 is looked up at pageOffset + 17. i is not compared
// with the count here.
EngineStatus KdbReadRegion(KdbReader* r, u32 i) {
  if (KdbReadU32(r, r->pageOffset + 9 + 4 * i, &r->regionOffset) != StatusOk ||
      KdbReadBox(r, r->regionOffset, &r->regionBox) != StatusOk ||
      KdbReadU8(r, r->regionOffset + 8, &r->keyCount) != StatusOk)
    return StatusReadFailed;
  return StatusOk;
}

// A region is laid out like a page: box, key count at 8, key offsets from 9. KdbReadRegion must
// have set regionOffset.
EngineStatus KdbReadKeyOffset(KdbReader* r, u32 j) {
  return KdbReadU32(r, r->regionOffset + 9 + 4 * j, &r->keyOffset);
}

EngineStatus KdbReadKey(KdbReader* r, u32 j) {
  if (KdbReadKeyOffset(r, j) != StatusOk || KdbReadBox(r, r->keyOffset + KeyBoxAt, &r->keyBox) != StatusOk)
    return StatusReadFailed;
  return StatusOk;
}

EngineStatus KdbReadKeyGrid(KdbReader* r) {
  // One read fetches the key's fixed part, so the Key...At positions used below must stay within
  // 16 bytes.
  u8 b[16];
  if (KdbRead(r, r->keyOffset, sizeof b, b) != StatusOk) return StatusReadFailed;
  r->keyKind = b[KeyKindAt];
  r->rows = b[KeyRowsAt];
  r->columns = b[KeyColumnsAt];
  r->cellWidth = static_cast<u16>(b[KeyCellWidthAt] << 8 | b[KeyCellWidthAt + 1]);
  r->cellHeight = static_cast<u16>(b[KeyCellHeightAt] << 8 | b[KeyCellHeightAt + 1]);
  return StatusOk;
}

// The table holds 16-bit offsets relative to the key, unlike the region and key offsets, which are
// used as they stand. The 11 bytes read there are followed by the symbols that KdbFillSubKeyGroups
// takes.
EngineStatus KdbReadSubKey(KdbReader* r, u32 s, u32* offset, KdbSubKey* sub) {
  u16 rel = 0;
  u8 b[11];
  if (KdbReadU16(r, r->keyOffset + KeyTableBAt + 2 * s, &rel) != StatusOk) return StatusReadFailed;
  *offset = r->keyOffset + rel;
  if (KdbRead(r, *offset, sizeof b, b) != StatusOk) return StatusReadFailed;
  sub->box = {static_cast<u16>(b[0] << 8 | b[1]), static_cast<u16>(b[2] << 8 | b[3]),
              static_cast<u16>(b[4] << 8 | b[5]), static_cast<u16>(b[6] << 8 | b[7])};
  sub->type = b[8];
  sub->count = b[9];
  sub->flag = b[10];
  return StatusOk;
}

EngineStatus KdbFillSubKeyGroups(KdbReader* r, u32 offset, u32 n, bool upperAsStored, SymbolEntry* s) {
  u8 b[2 * MaxGroups * GroupChars];
  // Keeps both the local buffer and the group index below within bounds; s is untouched when n is
  // too large.
  if (n > MaxGroups * GroupChars) return StatusNotDone;
  if (n != 0 && KdbRead(r, offset + 11, 2 * n, b) != StatusOk) return StatusReadFailed;
  for (u32 i = 0; i < n; ++i) {
    // Units fill one group after another, GroupChars to each. They are appended at g.count, which
    // is not reset here, so the groups must come in with count 0.
    SymbolGroup& g = s->groups[i / GroupChars];
    const u16 c = static_cast<u16>(b[2 * i] << 8 | b[2 * i + 1]);
    g.lower[g.count] = c;
    g.upper[g.count] = upperAsStored ? c : CharToUpper(c);
    g.weight = 1;
    ++g.count;
  }
  return StatusOk;
}

// The first failing test decides the status. With needLoaded false a context passes even if its
// last load failed, which lets KdbSetKeyboard try again.
EngineStatus KdbCheckContext(const KdbContextBase* ctx, bool needLoaded) {
  if (ctx == nullptr) return StatusBadParameter;
  if (ctx->initSignature != InitSignature) return StatusNotInitialised;
  if (needLoaded && ctx->loadedSignature != InitSignature) return StatusNotLoaded;
  return StatusOk;
}

EngineStatus KdbReadHeader(KdbReader* r) {
  if (r->keyboardId == 0) return StatusKeyboardIdZero;
  u8 type = 0;
  u8 version = 0;
  u16 format = 0;
  u8 idLow = 0;
  u8 idHigh = 0;
  if (KdbReadU8(r, 32, &type) != StatusOk) return StatusReadFailed;
  if (type < 2) return StatusKdbMismatch;
  if (KdbReadU8(r, 33, &version) != StatusOk) return StatusReadFailed;
  if (version != 3) return StatusBadDbVersion;
  if (KdbReadU16(r, 34, &format) != StatusOk) return StatusReadFailed;
  if (format != 1) return StatusBadDbFormat;
  if (KdbReadU8(r, 44, &idLow) != StatusOk || KdbReadU8(r, 45, &idHigh) != StatusOk)
    return StatusReadFailed;
  // The id is stored low byte first, unlike the fields KdbReadU16 reads, hence the two single
  // reads: id 0x0409 needs 0x09 at 44 and 0x04 at 45.
  if (idLow != (r->keyboardId & 0xFF) || idHigh != (r->keyboardId >> 8)) return StatusKdbMismatch;
  if (KdbReadU16(r, 46, &r->pageCount) != StatusOk || KdbReadU16(r, 48, &r->headerWordA) != StatusOk ||
      KdbReadU16(r, 50, &r->headerWordB) != StatusOk ||
      KdbReadU16(r, 52, &r->pageTableOffset) != StatusOk)
    return StatusReadFailed;
  return StatusOk;
}

EngineStatus KdbSelectPage(KdbReader* r) {
  if (r->page >= r->pageCount) return StatusPageOutOfRange;
  const u32 entry = r->pageTableOffset + static_cast<u16>(4 * r->page);
  // The order matters: the first read sets the pageOffset that the other two use.
  if (KdbReadU32(r, entry, &r->pageOffset) != StatusOk ||
      KdbReadBox(r, r->pageOffset, &r->pageBox) != StatusOk ||
      KdbReadU8(r, r->pageOffset + 8, &r->regionCount) != StatusOk)
    return StatusReadFailed;
  if (r->regionCount == 0) return StatusNoKeys;
  // The counts of all keys are added up, because a page can have regions and keys and still offer
  // nothing; that also gives StatusNoKeys.
  u32 total = 0;
  const EngineStatus status = KdbWalkKeys(r, [&total](KdbReader* k) {
    u8 lists = 0;
    if (KdbReadU8(k, k->keyOffset + KeyCountAt, &lists) != StatusOk) return KdbWalkFailed;
    total += lists;
    return KdbWalkNext;
  });
  if (status != StatusOk) return status;
  return total == 0 ? StatusNoKeys : StatusOk;
}

EngineStatus KdbCheckKeyKinds(KdbReader* r, bool* mixed) {
  *mixed = false;
  return KdbWalkKeys(r, [mixed](KdbReader* k) {
    u8 kind = 0;
    if (KdbReadU8(k, k->keyOffset + KeyKindAt, &kind) != StatusOk) return KdbWalkFailed;
    *mixed = kind != 0;
    // One key of a nonzero kind settles the answer, so the walk ends there. After a failed walk
    // *mixed tells nothing.
    return *mixed ? KdbWalkStop : KdbWalkNext;
  });
}

namespace {

// Header, page and (for key input) key kinds of the reader's keyboard and page.
EngineStatus LoadKeyboard(KdbContextBase* ctx, bool keyListOnly) {
  // Cleared first, so a load that fails at any step leaves the context initialised but not loaded.
  ctx->loadedSignature = 0;
  EngineStatus status = KdbReadHeader(&ctx->reader);
  if (status == StatusOk) status = KdbSelectPage(&ctx->reader);
  if (status == StatusOk && keyListOnly) {
    bool mixed = false;
    status = KdbCheckKeyKinds(&ctx->reader, &mixed);
    if (status == StatusOk && mixed) status = StatusBadDbVersion;
  }
  if (status == StatusOk) ctx->loadedSignature = InitSignature;
  return status;
}

EngineStatus SetShift(KdbContextBase* ctx, WordSymbInfo* w, u16 page, u32 shiftFlags, u8 shiftState) {
  EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  // The pending cycle is dropped even if the page change below fails; the shift flags and
  // w->shiftState change only after it succeeds.
  ctx->flags &= ~static_cast<u32>(KdbCyclePendingFlag);
  status = KdbChangePage(ctx, page);
  if (status != StatusOk) return status;
  // Both shift bits are cleared before the new one is set, so shift-once and caps lock do not end
  // up set together.
  ctx->flags = (ctx->flags & ~static_cast<u32>(KdbShiftOnceFlag | KdbCapsLockFlag)) | shiftFlags;
  if (w != nullptr) w->shiftState = shiftState;
  return StatusOk;
}

}  // namespace

EngineStatus KdbInitContext(KdbContextBase* ctx, u16 keyboardId, u16 page, KdbReadCallback read,
                            void* userValue, bool keyListOnly) {
  if (ctx == nullptr || read == nullptr) return StatusBadParameter;
  ctx->reader.readCallback = read;
  ctx->reader.userValue = userValue;
  // Set before loading, so that after a failed load KdbSetKeyboard can still be used on this
  // context.
  ctx->initSignature = InitSignature;
  ctx->loadedSignature = 0;
  ctx->reader.keyboardId = keyboardId;
  ctx->reader.page = page;
  return LoadKeyboard(ctx, keyListOnly);
}

EngineStatus KdbSetKeyboard(KdbContextBase* ctx, u16 keyboardId, u16 page, bool keyListOnly) {
  const EngineStatus status = KdbCheckContext(ctx, false);
  if (status != StatusOk) return status;
  ctx->flags &= ~static_cast<u32>(KdbCyclePendingFlag);
  ctx->reader.keyboardId = keyboardId;
  ctx->reader.page = page;
  return LoadKeyboard(ctx, keyListOnly);
}

EngineStatus KdbSetPage(KdbContextBase* ctx, u16 page) {
  const EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  ctx->flags &= ~static_cast<u32>(KdbCyclePendingFlag);
  const u16 old = ctx->reader.page;
  ctx->reader.page = page;
  const EngineStatus selected = KdbSelectPage(&ctx->reader);
  if (selected != StatusOk) {
    ctx->reader.page = old;
    // The failed selection may have overwritten the page's offset, box and region count, so the
    // old page is read again; the caller still gets the first failure.
    KdbSelectPage(&ctx->reader);
  }
  return selected;
}

EngineStatus KdbGetPage(KdbContextBase* ctx, u16* page) {
  const EngineStatus status = KdbCheckContext(ctx, true);
  if (status != StatusOk) return status;
  ctx->flags &= ~static_cast<u32>(KdbCyclePendingFlag);
  if (page == nullptr) return StatusBadParameter;
  *page = 0;
  // The stored page can be out of range after a failed change; the caller then finds 0 in *page.
  if (ctx->reader.page >= ctx->reader.pageCount) return StatusPageOutOfRange;
  *page = ctx->reader.page;
  return StatusOk;
}

EngineStatus KdbChangePage(KdbContextBase* ctx, u16 page) {
  // Staying on the same page costs no reads. Unlike KdbSetPage, a failed change here leaves the
  // new page number in the reader.
  if (page == ctx->reader.page) return StatusOk;
  ctx->reader.page = page;
  return KdbSelectPage(&ctx->reader);
}

EngineStatus KdbShiftOff(KdbContextBase* ctx, WordSymbInfo* w, u16 page) {
  return SetShift(ctx, w, page, 0, CaseNone);
}

EngineStatus KdbShiftOnce(KdbContextBase* ctx, WordSymbInfo* w, u16 page) {
  return SetShift(ctx, w, page, KdbShiftOnceFlag, CaseShift);
}

EngineStatus KdbCapsLock(KdbContextBase* ctx, WordSymbInfo* w, u16 page) {
  return SetShift(ctx, w, page, KdbCapsLockFlag, CaseCapsLock);
}

EngineStatus KdbGetVersion(KdbReader* r, u16* text, u32 capacity, u16* length) {
  if (text == nullptr || length == nullptr) return StatusBadParameter;
  // The capacity is measured against DiagnosticChars, not against the template's 31 characters. No
  // terminator is written; *length gives the end.
  if (capacity < DiagnosticChars) return StatusBufferTooSmall;
  constexpr char kTemplate[] = "QWO KDB Taa.bb Lcc.dd.ee Vff.gg";
  constexpr u32 kLength = sizeof kTemplate - 1;
  *length = kLength;
  for (u32 i = 0; i < kLength; ++i) text[i] = static_cast<u16>(kTemplate[i]);
  // Unit position of each placeholder and the header byte it shows.
  constexpr struct {
    u32 at;
    u32 byte;
  } kFields[] = {{9, 33}, {12, 32}, {16, 44}, {19, 45}, {22, 43}, {26, 40}, {29, 41}};
  for (const auto& f : kFields) {
    u8 v = 0;
    if (KdbReadU8(r, f.byte, &v) != StatusOk) return StatusReadFailed;
    // The two digits replace a placeholder: a 3 in byte 33 turns "aa" at 9 and 10 into "03". A
    // failed read leaves the later placeholders in the text.
    ByteToHex(v, &text[f.at]);
  }
  return StatusOk;
}

EngineStatus KdbCheckVersionSequence(KdbReader* r, WordSymbInfo* w) {
  // Any other input is a success that leaves the diagnostic text as it was.
  if (!SymbBufIsVersionSequence(w)) return StatusOk;
  return KdbGetVersion(r, w->diagnosticText, DiagnosticChars, &w->diagnosticLength);
}

u8 KdbCaseFlag(const KdbContextBase* ctx) {
  return CaseFlagFromShift((ctx->flags & KdbShiftOnceFlag) != 0, (ctx->flags & KdbCapsLockFlag) != 0);
}

}  // namespace rt
