// KDB reads, header acceptance with its cache, the integrity hash and the version text.
#include "core/kdb_internal.h"
#include "core/memory.h"

namespace qwo {

// A zero count succeeds without calling the host, which lets callers read empty lists. The host
// serves ctx->currentKeyboard, so that field must name the wanted keyboard first. After a failure
// out may hold partial data.
EngineStatus KdbReadBytes(KdbContext* ctx, u32 offset, u32 count, u8* out) {
  if (count == 0) return StatusOk;
  u32 got = 0;
  if (ctx->read(ctx, offset, count, out, &got) != 0 || got != count) return StatusReadFailed;
  return StatusOk;
}

EngineStatus KdbReadU8(KdbContext* ctx, u32 offset, u8* out) { return KdbReadBytes(ctx, offset, 1, out); }

// KDB numbers are stored high byte first: bytes 0x01 0x2C give 300. A failed read leaves *out as
// it was.
EngineStatus KdbReadU16(KdbContext* ctx, u32 offset, u16* out) {
  u8 b[2];
  EngineStatus st = KdbReadBytes(ctx, offset, 2, b);
  if (st == StatusOk) *out = static_cast<u16>((b[0] << 8) | b[1]);
  return st;
}

EngineStatus KdbReadU32(KdbContext* ctx, u32 offset, u32* out) {
  u8 b[4];
  EngineStatus st = KdbReadBytes(ctx, offset, 4, b);
  if (st == StatusOk) {
    *out = (static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) | (static_cast<u32>(b[2]) << 8) | b[3];
  }
  return st;
}

EngineStatus KdbReadRect(KdbContext* ctx, u32 offset, u16 rect[4]) {
  u8 b[8];
  EngineStatus st = KdbReadBytes(ctx, offset, 8, b);
  if (st != StatusOk) return st;
  for (int i = 0; i < 4; ++i) rect[i] = static_cast<u16>((b[2 * i] << 8) | b[2 * i + 1]);
  return StatusOk;
}

EngineStatus KdbCheckContext(const KdbContext* ctx, bool needLoaded) {
  if (ctx == nullptr) return StatusBadParameter;
  if (ctx->initSignature != InitSignature) return StatusNotInitialised;
  if (needLoaded && ctx->loadedSignature != InitSignature) return StatusNotLoaded;
  return StatusOk;
}

// The low byte decides: 0x0709 counts as present, 0x0700 and 0x07FF do not.
bool KdbSecondaryPresent(const KdbContext* ctx) {
  u8 low = static_cast<u8>(ctx->secondaryKeyboard & 0xFF);
  return ctx->secondaryKeyboard != 0 && low != 0 && low != 0xFF;
}

void KdbResetHash(KdbContext* ctx) {
  // The kana hooks that would also be told are never installed in this build.
  ctx->symbolHash = 0;
}

namespace {

// Family 0 means undecided and lets a later header choose. Keyboard 0x0A09 has high byte 10 and
// gives family 1, 0x0709 gives 2, 0x0509 gives 0.
u16 FamilyOf(u8 idHigh) {
  switch (idHigh) {
    case 6: case 10: case 11: case 12: return 1;
    case 7: case 8: case 9: case 13: case 14: return 2;
    default: return 0;
  }
}

}  // namespace

// Accepts a header step by step and caches it through headerValid. Since validity is dropped
// before the first read and set after the last, a refused or unreadable header is read again on
// the next call.
EngineStatus KdbReadHeader(KdbContext* ctx, u16 keyboard) {
  if (keyboard == 0) return StatusLanguageIdZero;
  if (keyboard == ctx->currentKeyboard && ctx->headerValid) return StatusOk;
  // Set ahead of the reads because the host callback picks the database by this field.
  ctx->currentKeyboard = keyboard;
  ctx->headerValid = 0;
  // The loaded geometry belonged to the previous header, so KdbSelectPage must read the page
  // again.
  ctx->currentPage = KdbNoPage;

  u8 b = 0;
  u16 w = 0;
  if (KdbReadU8(ctx, KdbHdrType, &b) != StatusOk) return StatusReadFailed;
  if (b < 2) return StatusKdbMismatch;
  if (KdbReadU8(ctx, KdbHdrLayoutVersion, &b) != StatusOk) return StatusReadFailed;
  if (b != 3) return StatusBadDbVersion;
  if (KdbReadU16(ctx, KdbHdrFormat, &w) != StatusOk) return StatusReadFailed;
  if (w != 1) return StatusBadDbFormat;
  if (KdbReadU8(ctx, KdbHdrIdLow, &b) != StatusOk) return StatusReadFailed;
  if (b != (keyboard & 0xFF)) return StatusKdbMismatch;
  u8 high = 0;
  if (KdbReadU8(ctx, KdbHdrIdHigh, &high) != StatusOk) return StatusReadFailed;
  if (high != (keyboard >> 8)) return StatusKdbMismatch;

  if (KdbReadU16(ctx, KdbHdrPageCount, &ctx->pageCount) != StatusOk ||
      KdbReadU16(ctx, KdbHdrWordA, &ctx->headerWordA) != StatusOk ||
      KdbReadU16(ctx, KdbHdrWordB, &ctx->headerWordB) != StatusOk ||
      KdbReadU16(ctx, KdbHdrPageTable, &ctx->pageTableOffset) != StatusOk) {
    return StatusReadFailed;
  }
  // The first header with a known family decides; a secondary keyboard is read first.
  if (ctx->layoutFamily == 0) ctx->layoutFamily = FamilyOf(high);
  ctx->headerValid = 1;
  return StatusOk;
}

namespace {

constexpr u32 HashPiece = 32;

// Hashes from offset on, at most limit bytes (0 = to the end of the file). A failed
// or empty read ends the range; a short one moves on by what it delivered.
u32 HashRange(KdbContext* ctx, u32 offset, u32 limit, u32 h) {
  u8 piece[HashPiece];
  u32 done = 0;
  while (limit == 0 || done < limit) {
    u32 want = HashPiece;
    if (limit != 0 && limit - done < want) want = limit - done;
    u32 got = 0;
    // A count above want is refused, as the hash loop would otherwise run past the end of piece.
    if (ctx->read(ctx, offset + done, want, piece, &got) != 0 || got == 0 || got > want) break;
    // h wraps modulo 2^32 and carries over between calls, so two ranges hash like one joined
    // string. Bytes 1, 2 from h = 0 give 1, then 2 + 65599 = 65601.
    for (u32 i = 0; i < got; ++i) h = piece[i] + h * 65599u;
    done += got;
  }
  return h;
}

}  // namespace

// Borrows the context by swapping in the given callback and keyboard, and puts both back at the
// end. An early return after the swap would leave the cached header fields paired with the wrong
// keyboard.
EngineStatus KdbCheckIntegrity(KdbContext* ctx, u16 keyboard, KdbReadCallback read) {
  if (ctx == nullptr || read == nullptr) return StatusBadParameter;
  KdbReadCallback savedRead = ctx->read;
  u16 savedKeyboard = ctx->currentKeyboard;
  ctx->read = read;
  ctx->currentKeyboard = keyboard;

  EngineStatus st = StatusOk;
  u16 stored = 0;
  if (KdbReadU16(ctx, KdbHdrChecksum, &stored) != StatusOk) {
    st = StatusReadFailed;
  } else {
    u32 h = HashRange(ctx, 0, KdbHdrChecksum, 0);
    h = HashRange(ctx, KdbHdrChecksum + 2, 0, h);
    // The low 16 bits alone are compared: h = 0x00021234 matches a stored 0x1234.
    if ((h & 0xFFFF) != stored) st = StatusDbCorrupt;
  }
  ctx->read = savedRead;
  ctx->currentKeyboard = savedKeyboard;
  return st;
}

namespace {

// Positions in VersionFields count from 0 in this text: T is at 8, so aa begins at 9. Changing the
// text means changing those positions too.
constexpr char VersionTemplate[] = "QWO KDB Taa.bb Lcc.dd.ee Vff.gg Taa.bb Lcc.dd.ee Vff.gg";
constexpr u16 VersionTemplateLength = sizeof(VersionTemplate) - 1;  // 55
constexpr u16 VersionOneKeyboard = 31;
constexpr u16 VersionSecondSet = 24;  // the second keyboard's positions follow 24 units later

// Header bytes in the order their hex digits appear, with the first unit of each.
struct VersionField {
  u32 headerByte;
  u16 position;
};
constexpr VersionField VersionFields[] = {
    {KdbHdrLayoutVersion, 9}, {KdbHdrType, 12},         {KdbHdrIdLow, 16},         {KdbHdrIdHigh, 19},
    {KdbHdrVariant, 22},      {KdbHdrContentMajor, 26}, {KdbHdrContentMinor, 29},
};

// Reads from the current keyboard, so its header must be loaded first. With shift 24 the bb digits
// go to 12 + 24 = 36.
EngineStatus WriteVersionFields(KdbContext* ctx, u16* text, u16 shift) {
  for (const VersionField& f : VersionFields) {
    u8 b = 0;
    if (KdbReadU8(ctx, f.headerByte, &b) != StatusOk) return StatusReadFailed;
    ByteToHex(b, text + f.position + shift);
  }
  return StatusOk;
}

}  // namespace

static_assert(VersionTemplateLength == 55);

// Loads each keyboard's header in turn, and a switch of keyboard discards the page geometry, so
// later work has to go through KdbSelectPage again. The text gets no terminating zero; *length
// tells where it ends.
EngineStatus KdbGetVersion(KdbContext* ctx, u16* text, u16 capacity, u16* length) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (text == nullptr || length == nullptr) return StatusBadParameter;
  if (capacity < KdbVersionCapacity) return StatusBufferTooSmall;
  u16 remembered = ctx->currentKeyboard;

  *length = VersionOneKeyboard;
  for (u16 i = 0; i < VersionTemplateLength; ++i) text[i] = static_cast<u8>(VersionTemplate[i]);

  st = KdbReadHeader(ctx, ctx->primaryKeyboard);
  if (st != StatusOk) return st;
  st = WriteVersionFields(ctx, text, 0);
  if (st != StatusOk) return st;

  if (KdbSecondaryPresent(ctx)) {
    st = KdbReadHeader(ctx, ctx->secondaryKeyboard);
    if (st != StatusOk) return st;
    *length = VersionTemplateLength;
    st = WriteVersionFields(ctx, text, VersionSecondSet);
    if (st != StatusOk) return st;
  }
  (void)KdbReadHeader(ctx, remembered);
  return StatusOk;
}

}  // namespace qwo
