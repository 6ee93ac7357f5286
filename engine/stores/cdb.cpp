// Context ring: registration, appends with the blanking of the word run into,
// context breaks and the two context words.
#include "stores/cdb.h"

#include "candidates/ldbpairs.h"
#include "core/charprops.h"
#include "core/memory.h"
#include "stores/asdb.h"

namespace qwo {
namespace {

u16 ReadLe16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

void WriteLe16(LinguisticContext* ctx, u8* destination, u16 value) {
  const u8 bytes[2] = {static_cast<u8>(value & 0xFF), static_cast<u8>(value >> 8)};
  CdbWrite(ctx, destination, bytes, 2);
}

bool RingOn(const LinguisticInfo* info) {
  return info->cdbImage != nullptr && (info->featureFlags & FeatureCdbRegistered) != 0;
}

// The ring index k units before i.
u32 Back(u32 i, u32 k, u32 r) { return (i + r - k % r) % r; }

void PutUnit(LinguisticContext* ctx, u32 i, u16 unit) {
  WriteLe16(ctx, ctx->info->cdbImage + CdbHeaderSize + 2 * i, unit);
}

void SetWritePos(LinguisticContext* ctx, u32 position) {
  WriteLe16(ctx, ctx->info->cdbImage + CdbWritePosAt, static_cast<u16>(position));
}

void AppendWordAndBlank(LinguisticContext* ctx, const u16* units, u32 n) {
  CdbAppend(ctx, units, n);
  if (CdbTrailingBlanks(ctx) == 0) CdbAppend(ctx, &CdbBlank, 1);
}

}  // namespace

u32 CdbRingLength(const LinguisticInfo* info) {
  return info->cdbImage ? (info->cdbSize - CdbHeaderSize) / 2 : 0;
}

u16 CdbUnitAt(const LinguisticInfo* info, u32 i) { return ReadLe16(info->cdbImage + CdbHeaderSize + 2 * i); }

// A position another party put out of range is read within the ring.
u32 CdbWritePos(const LinguisticInfo* info) {
  const u32 r = CdbRingLength(info);
  return r == 0 ? 0 : ReadLe16(info->cdbImage + CdbWritePosAt) % r;
}

bool CdbUnitMatches(const LinguisticInfo* info, u16 ringUnit, u16 lowered) {
  if (LingHasSecondary(info)) {
    return CharToLower(ringUnit, info->primaryLanguage) == lowered ||
           CharToLower(ringUnit, info->secondaryLanguage) == lowered;
  }
  return CharToLower(ringUnit, info->ldbLanguage) == lowered;
}

void CdbWrite(LinguisticContext* ctx, u8* destination, const u8* source, u32 n) {
  LingStoreWrite(ctx, ctx->cdbWrite, destination, source, n);
}

void CdbBumpCount(LinguisticContext* ctx, u16 n) {
  u8* image = ctx->info->cdbImage;
  if (!image) return;
  WriteLe16(ctx, image + CdbChangeCountAt, n == 0 ? 0 : static_cast<u16>(ReadLe16(image + CdbChangeCountAt) + n));
}

void CdbFillBlanks(LinguisticContext* ctx) {
  const u32 r = CdbRingLength(ctx->info);
  for (u32 i = 0; i < r; ++i) PutUnit(ctx, i, CdbBlank);
}

EngineStatus CdbReset(LinguisticContext* ctx) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!ctx->info->cdbImage) return StatusNoCdb;
  CdbBumpCount(ctx, 0);
  SetWritePos(ctx, 0);
  CdbFillBlanks(ctx);
  return StatusOk;
}

EngineStatus CdbRegister(LinguisticContext* ctx, u8* image, u16 size, StoreWriteCallback write) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if ((image && size == 0) || (!image && size != 0)) return StatusBadParameter;
  if (image && (size < CdbMinImageSize || size % 2 != 0)) return StatusStoreTooSmall;
  LinguisticInfo* info = ctx->info;
  EngineStatus status = StatusOk;
  if (info->cdbImage && image && (info->cdbImage != image || ReadLe16(image + CdbImageSizeAt) != size)) {
    status = StatusStoreInUse;
  }
  info->cdbImage = image;
  info->cdbSize = size;
  ctx->cdbWrite = write;
  if (image && (ReadLe16(image + CdbImageSizeAt) != size ||
                ReadLe16(image + CdbWritePosAt) >= (size - CdbHeaderSize) / 2u)) {
    WriteLe16(ctx, image + CdbImageSizeAt, size);
    CdbReset(ctx);
  }
  info->featureFlags |= FeatureCdbRegistered;
  CdbClearContextWordsChecked(ctx);
  return status;
}

void CdbAppend(LinguisticContext* ctx, const u16* units, u32 n) {
  const LinguisticInfo* info = ctx->info;
  const u32 r = CdbRingLength(info);
  if (r == 0) return;
  if (n > r) n = r;
  const u32 start = CdbWritePos(info);
  const u32 next = (start + n) % r;
  for (u32 i = 0, at = start; i < n; ++i, at = at + 1 == r ? 0 : at + 1) PutUnit(ctx, at, units[i]);
  CdbBumpCount(ctx, 1);
  // The rest of the old word the new units ran into goes, up to its blank. The
  // blanking stops where this write began, so it never eats the new units even
  // in a ring without blanks.
  for (u32 q = next; q != start && CdbUnitAt(info, q) != CdbBlank; q = q + 1 == r ? 0 : q + 1) {
    PutUnit(ctx, q, CdbBlank);
  }
  SetWritePos(ctx, next);
  CdbBumpCount(ctx, 1);
}

u32 CdbTrailingBlanks(LinguisticContext* ctx) {
  const LinguisticInfo* info = ctx->info;
  const u32 r = CdbRingLength(info);
  if (r == 0) return 0;
  const u32 position = CdbWritePos(info);
  u32 blanks = 0;
  while (blanks < 2 && CdbUnitAt(info, Back(position, blanks + 1, r)) == CdbBlank) ++blanks;
  return blanks;
}

void CdbEndContext(LinguisticContext* ctx) {
  if (!RingOn(ctx->info)) return;
  while (CdbTrailingBlanks(ctx) < 2) CdbAppend(ctx, &CdbBlank, 1);
}

void CdbClearContextWords(LinguisticContext* ctx) {
  CdbEndContext(ctx);
  ctx->info->context.contextWordCount = 0;
  ctx->info->context.contextPrevCount = 0;
}

EngineStatus CdbClearContextWordsChecked(LinguisticContext* ctx) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  CdbClearContextWords(ctx);
  return StatusOk;
}

bool CdbEndsWithWord(LinguisticContext* ctx, const u16* units, u32 n) {
  const LinguisticInfo* info = ctx->info;
  const u32 r = CdbRingLength(info);
  if (r == 0 || n + 1 > r) return false;
  const u32 position = CdbWritePos(info);
  if (CdbUnitAt(info, Back(position, 1, r)) != CdbBlank) return false;
  for (u32 k = 0; k < n; ++k) {
    if (!CdbUnitMatches(info, CdbUnitAt(info, Back(position, 2 + k, r)), units[n - 1 - k])) return false;
  }
  return true;
}

void CdbNoteWord(LinguisticContext* ctx, SelectionEntry* word) {
  LinguisticInfo* info = ctx->info;
  ContextWords& context = info->context;
  const u16 n = word->wordLength > EntryMaxLength ? EntryMaxLength : word->wordLength;
  if (n == 0) return;
  if (context.contextWordCount != 0 && !CdbEndsWithWord(ctx, context.contextText, context.contextWordCount)) {
    AppendWordAndBlank(ctx, context.contextText, context.contextWordCount);
  }
  // A user shortcut or a built-in pair word is kept in its stored form.
  if (AsdbFindShortcut(ctx, word->word, n, 0, 1) == 0 &&
      LdbHasPairWord(ctx, info->primaryLanguage, word->word, n, 0, 1) == 0 && LingHasSecondary(info)) {
    LdbHasPairWord(ctx, info->secondaryLanguage, word->word, n, 0, 1);
  }
  AppendWordAndBlank(ctx, word->word, n);
  if (context.contextWordCount != 0) {
    CopyUnits16(context.contextText + ContextWordMax, context.contextText, context.contextWordCount);
    context.contextPrevCount = context.contextWordCount;
  }
  const u16 language = word->languageSlot == 2 ? info->secondaryLanguage : info->primaryLanguage;
  for (u16 i = 0; i < n; ++i) context.contextText[i] = CharToLower(word->word[i], language);
  context.contextWordCount = static_cast<u8>(n);
}

void CdbNoteWordIfOn(LinguisticContext* ctx, SelectionEntry* word) {
  if (RingOn(ctx->info)) CdbNoteWord(ctx, word);
}

void CdbReadLastWord(LinguisticContext* ctx, SelectionEntry* word) {
  word->wordLength = 0;
  const LinguisticInfo* info = ctx->info;
  const u32 r = CdbRingLength(info);
  if (r == 0) return;
  const u32 position = CdbWritePos(info);
  if (CdbUnitAt(info, Back(position, 1, r)) != CdbBlank) return;
  u32 n = 0;
  while (n < EntryMaxLength && n + 1 < r && CdbUnitAt(info, Back(position, n + 2, r)) != CdbBlank) ++n;
  for (u32 k = 0; k < n; ++k) word->word[n - 1 - k] = CdbUnitAt(info, Back(position, 2 + k, r));
  word->wordLength = static_cast<u16>(n);
}

void CdbNoteShortcutWord(LinguisticContext* ctx, SelectionEntry* entry) {
  if (!RingOn(ctx->info)) return;
  SelectionEntry last;
  ZeroBytes(&last, sizeof last);
  CdbReadLastWord(ctx, &last);
  if (last.wordLength == 0) return;
  CdbNoteWord(ctx, entry);
  CdbClearContextWordsChecked(ctx);
  CdbNoteWord(ctx, &last);
}

EngineStatus CdbSetContextWords(LinguisticContext* ctx, const u16* text, u32 count) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!text) return StatusBadParameter;
  LinguisticInfo* info = ctx->info;
  ContextWords& context = info->context;
  context.contextWordCount = 0;
  context.contextPrevCount = 0;
  u32 n = 0;
  bool skipping = false;
  for (u32 i = 0; i < count; ++i) {
    const u16 unit = text[i];
    if (CharIsSpace(unit)) {
      skipping = false;
      if (n == 0) {
        context.contextWordCount = 0;
        context.contextPrevCount = 0;
      } else if (i + 1 < count) {
        CopyUnits16(context.contextText + ContextWordMax, context.contextText, static_cast<int>(n));
        context.contextPrevCount = static_cast<u8>(n);
        n = 0;
      }
    } else if (skipping) {
      continue;
    } else if (n == ContextWordMax) {
      context.contextWordCount = 0;
      context.contextPrevCount = 0;
      n = 0;
      skipping = true;
    } else {
      context.contextText[n++] = CharToLower(unit, info->ldbLanguage);
      context.contextWordCount = static_cast<u8>(n);
    }
  }
  return StatusOk;
}

}  // namespace qwo
