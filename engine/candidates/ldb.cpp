/*
 * Reads a language database through the host's callback, checks its header and turns its character
 * tables into the lookups the engine uses. Selecting a language sets the current id, clears the
 * tables' valid flag, checks the header against that id and installs the tables. The integrity
 * check, the version text and the word character test may switch the language or callback for a
 * while, then select the earlier language again. They all share the one LdbState in the context's
 * info, so one set of tables is current at a time and ldbTablesValid tells whether it may be used.
 */
#include "candidates/ldb.h"

#include "candidates/ldbindex.h"
#include "stores/asdb.h"
#include "core/charprops.h"
#include "core/memory.h"

namespace qwo {
namespace {

constexpr u16 NoIndex = 0xFFFF;
constexpr u32 HashMultiplier = 65599;

// Follows ctx and ctx->info without a test, so a caller must have established both first.
LdbTables& Tables(LinguisticContext* ctx) { return ctx->info->ldb.tables; }

// End of word is left out on purpose: it keeps its place in the lookup tables, so character 0 maps
// to ldbEndOfWordIndex.
bool IsMarker(u16 c) { return c == LdbCharEndOfSection || c == LdbCharSkipRecord || c == LdbCharRunExtension; }

// Sequential reader over the character tables; a failed read gives 0, as the
// format's readers do.
struct TableReader {
  // The position moves on even after a failed read, so errors surface only through the values: a
  // section count read as 0, for example, is refused as a corrupt database, not as a read failure.
  LinguisticContext* ctx;
  u32 pos;
  u8 U8() { return LdbReadU8(ctx, pos++); }
  u16 U16() {
    const u16 v = LdbReadU16(ctx, pos);
    pos += 2;
    return v;
  }
  u32 U24() {
    const u32 v = LdbReadU24(ctx, pos);
    pos += 3;
    return v;
  }
};

// Makes the language current again that an operation switched away from for a while.
void SelectAgain(LinguisticContext* ctx, bool remembered, u16 language) {
  // Costs a full load of header and tables through the callback. Its status is dropped; a load
  // that fails shows in ldbTablesValid staying 0.
  if (remembered) LdbSelectLanguage(ctx, language);
}

}  // namespace

EngineStatus LdbReadBytes(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer) {
  u32 got = 0;
  // A short delivery counts as a failure, so callers never take a partly filled buffer for data.
  if (ctx->ldbRead(ctx, offset, count, buffer, &got) != 0 || got != count) return StatusReadFailed;
  return StatusOk;
}

u8 LdbReadU8(LinguisticContext* ctx, u32 offset) {
  u8 b = 0;
  return LdbReadBytes(ctx, offset, 1, &b) == StatusOk ? b : 0;
}

u16 LdbReadU16(LinguisticContext* ctx, u32 offset) {
  u16 v = 0;
  return LdbReadU16At(ctx, offset, &v) == StatusOk ? v : 0;
}

u32 LdbReadU24(LinguisticContext* ctx, u32 offset) {
  u8 b[3] = {};
  if (LdbReadBytes(ctx, offset, 3, b) != StatusOk) return 0;
  // High byte first: the bytes 01 02 03 give 0x010203.
  return (static_cast<u32>(b[0]) << 16) | (static_cast<u32>(b[1]) << 8) | b[2];
}

EngineStatus LdbReadU16At(LinguisticContext* ctx, u32 offset, u16* out) {
  u8 b[2] = {};
  if (LdbReadBytes(ctx, offset, 2, b) != StatusOk) return StatusReadFailed;
  *out = static_cast<u16>((b[0] << 8) | b[1]);
  return StatusOk;
}

EngineStatus LdbSetReadCallback(LinguisticContext* ctx, LdbReadCallback callback) {
  if (const EngineStatus s = LingCheck(ctx)) return s;
  // Withdraws readiness, so LdbCheckReady answers StatusNotLoaded until the signature is set
  // again.
  ctx->ldbReadySignature = 0;
  // Tables read through the previous callback may not describe the new one's file.
  ctx->info->ldb.ldbTablesValid = 0;
  // Frees the indexes of all this context's languages, not just the current one, since each was
  // built from the earlier callback's bytes.
  LdbReleaseIndex(ctx);
  // Refused only after the reset above: the earlier callback stays installed, but a language has
  // to be selected again before its tables can be used.
  if (callback == nullptr) return StatusOutOfRange;
  ctx->ldbRead = callback;
  return StatusOk;
}

EngineStatus LdbSelectLanguage(LinguisticContext* ctx, u16 language) {
  if (const EngineStatus s = LingCheck(ctx)) return s;
  LinguisticInfo* info = ctx->info;
  if ((language & 0xFF) == 0 || ctx->ldbRead == nullptr) return StatusNotLoaded;
  // The symbol buffer receives the id as passed, while ldbLanguage ends up normalised: 0x09
  // becomes 0x109. This must precede LdbLoadHeader, which compares both bytes of ldbLanguage with
  // the header. When the load fails, the new id stays current with no valid tables.
  info->ldbLanguage = language;
  if (info->symbolBuffer != nullptr) info->symbolBuffer->language = language;
  info->ldbLanguage = LdbNormaliseLanguage(language);
  // The tables in use belong to another database now, whatever the load gives.
  info->ldb.ldbTablesValid = 0;
  if (const EngineStatus s = LdbLoadHeader(ctx)) return s;
  const u16 saved = ctx->ldbReadySignature;
  // The signature is raised for this one call and then put back, so selecting a language does not
  // by itself make the context ready.
  ctx->ldbReadySignature = InitSignature;
  AsdbSyncLdbPairs(ctx, language, 0);
  ctx->ldbReadySignature = saved;
  return StatusOk;
}

EngineStatus LdbCheckFormatWord(LinguisticContext* ctx) {
  u16 format = 0;
  // Uses the reader that returns a status, because LdbReadU16 would turn a failed read into 0 and
  // report a bad format instead.
  if (LdbReadU16At(ctx, LdbOffFormat, &format) != StatusOk) return StatusReadFailed;
  return format == LdbFormat ? StatusOk : StatusBadDbFormat;
}

// The first check that fails decides the status. FeatureLdbLoaded is only ever set here, not
// cleared on failure, so it must be tested together with ldbTablesValid.
EngineStatus LdbLoadHeader(LinguisticContext* ctx) {
  LinguisticInfo* info = ctx->info;
  u8 b = 0;
  if (LdbReadBytes(ctx, LdbOffDbType, 1, &b) != StatusOk) return StatusReadFailed;
  if (b != LdbDbType) return StatusWrongDbType;
  if (LdbReadBytes(ctx, LdbOffLayoutVersion, 1, &b) != StatusOk) return StatusReadFailed;
  if (b != LdbLayoutVersion) return StatusBadDbVersion;
  if (const EngineStatus s = LdbCheckFormatWord(ctx)) return s;
  if (LdbReadBytes(ctx, LdbOffLanguageLow, 1, &b) != StatusOk) return StatusReadFailed;
  if (b != (info->ldbLanguage & 0xFF)) return StatusLdbMismatch;
  if (LdbReadBytes(ctx, LdbOffLanguageHigh, 1, &b) != StatusOk) return StatusReadFailed;
  if (b != (info->ldbLanguage >> 8)) return StatusLdbMismatch;
  if (const EngineStatus s = LdbReadCharTables(ctx, LdbOffTables)) return s;
  info->featureFlags |= FeatureLdbLoaded;
  return StatusOk;
}

EngineStatus LdbReadCharTables(LinguisticContext* ctx, u32 offset) {
  // Everything is read and checked in a local copy; the tables in use change
  // only when the whole set is sound.
  LdbTables t;
  ZeroBytes(&t, sizeof t);
  TableReader in{ctx, offset};

  const u8 n = in.U8();
  // The count sizes the loops below that fill fixed arrays, so it is bounded before any of them
  // runs; the alphabet size is treated the same way.
  if (n == 0 || n > LdbMaxSections) return StatusDbCorrupt;
  t.ldbSectionCount = n;
  for (int i = 0; i < n; ++i) t.ldbSectionOrder[i] = in.U8();
  // Passes over three bytes per section unread. With offset 65 and two sections, the alphabet size
  // is then read at 65 + 1 + 2 + 6 = 74.
  in.pos += 3u * n;

  const u16 size = in.U16();
  if (size > LdbMaxAlphabet) return StatusDbCorrupt;
  t.ldbAlphabetSize = size;
  for (int i = 0; i < size; ++i) t.ldbAlphabet[i] = in.U16();

  for (int b = 0; b < LdbCodeTableSize; ++b) t.ldbCodeChar[b] = in.U8();
  t.ldbCodeChar[255] = 255;
  for (int b = 0; b < LdbCodeTableSize; ++b) t.ldbCodeCount[b] = in.U8();
  // One offset more than there are sections, since section i ends where i + 1 starts: 100, 250,
  // 400 describe two sections of 150 bytes each.
  for (int i = 0; i <= n; ++i) t.ldbSectionOffset[i] = in.U24();

  // NoIndex means not found yet. All four special characters must occur in the alphabet, as the
  // decoding of words and runs relies on their indexes.
  t.ldbEndOfWordIndex = t.ldbEndCode = t.ldbSkipCode = t.ldbExtendCode = NoIndex;
  for (u16 i = 0; i < size; ++i) {
    switch (t.ldbAlphabet[i]) {
      case LdbCharEndOfWord: t.ldbEndOfWordIndex = i; break;
      case LdbCharEndOfSection: t.ldbEndCode = i; break;
      case LdbCharSkipRecord: t.ldbSkipCode = i; break;
      case LdbCharRunExtension: t.ldbExtendCode = i; break;
      default: break;
    }
  }
  if (t.ldbEndOfWordIndex == NoIndex || t.ldbEndCode == NoIndex || t.ldbSkipCode == NoIndex ||
      t.ldbExtendCode == NoIndex)
    return StatusDbCorrupt;

  // The end code doubles as the answer for a character the alphabet lacks. The byte table is
  // filled with it first, so only characters found below get another index.
  t.ldbNoCharIndex = t.ldbEndCode;
  t.ldbHasUpperCase = 0;
  FillBytes(t.ldbCharIndex, 256, t.ldbEndCode & 0xFF);
  t.ldbWideCharCount = 0;
  // Starts as an empty range, so the first wide character sets both ends. LdbCharIndex uses the
  // range to avoid scanning the alphabet for characters outside it.
  t.ldbWideCharMin = 0xFFFF;
  t.ldbWideCharMax = 0;
  for (u16 i = 0; i < size; ++i) {
    const u16 c = t.ldbAlphabet[i];
    if (IsMarker(c)) continue;
    u8 cls = 0;
    CharClassify(c, &cls);
    // Character 0 is the end of word and is exempt from classification; any other character of
    // unknown class rejects the file.
    if (c != 0 && cls == CharClassUnknown) return StatusBadDbFormat;
    if (CharIsUpperInternal(c)) t.ldbHasUpperCase = 1;
    if (c < 256) {
      t.ldbCharIndex[c] = static_cast<u8>(i);
    } else {
      ++t.ldbWideCharCount;
      if (c < t.ldbWideCharMin) t.ldbWideCharMin = c;
      if (c > t.ldbWideCharMax) t.ldbWideCharMax = c;
    }
  }
  // A section that ends before it starts cannot be read. Tested last, so every
  // file refused for its alphabet keeps that status.
  for (int i = 0; i < n; ++i)
    if (t.ldbSectionOffset[i + 1] < t.ldbSectionOffset[i]) return StatusDbCorrupt;

  // Nothing below can fail, so tables and cursors change together, and the valid flag is set last.
  LdbState& ldb = ctx->info->ldb;
  ldb.tables = t;
  for (int i = 0; i < n; ++i) {
    SectionCursor& c = ldb.sectionCursor[i];
    c.sectionStart = t.ldbSectionOffset[i];
    c.sectionLength = t.ldbSectionOffset[i + 1] - t.ldbSectionOffset[i];
    c.bufferEnd = LdbWindowSize;
  }
  ldb.ldbTablesValid = 1;
  return StatusOk;
}

// Carries the hash in and out through *hash, so separate ranges chain into one value. From 0, the
// bytes 1 and 2 give 1, then 2 + 65599 = 65601, whose low 16 bits are 65. Unlike LdbReadBytes it
// accepts short deliveries, and a failed or empty read simply ends the range.
void LdbHashRange(LinguisticContext* ctx, u32* hash, u32 offset, u32 count) {
  u8 buffer[256];
  u32 h = *hash;
  while (count != 0) {
    const u32 want = count < sizeof buffer ? count : static_cast<u32>(sizeof buffer);
    u32 got = 0;
    if (ctx->ldbRead(ctx, offset, want, buffer, &got) != 0 || got == 0) break;
    // A callback that reports more than was asked for must not carry the loop past the buffer or
    // make count wrap around.
    if (got > want) got = want;
    for (u32 i = 0; i < got; ++i) h = buffer[i] + h * HashMultiplier;
    offset += got;
    count -= got;
  }
  *hash = h;
}

EngineStatus LdbVerifyIntegrity(LinguisticContext* ctx, u16 language, LdbReadCallback callback) {
  if (ctx == nullptr || callback == nullptr) return StatusBadParameter;
  if (ctx->initSignature != InitSignature) return StatusNotInitialised;
  if ((language & 0xFF) == 0) return StatusLdbMismatch;
  LinguisticInfo* info = ctx->info;
  if (info == nullptr) return StatusBadParameter;
  if (info->initSignature != InitSignature) return StatusNotInitialised;

  const u16 rememberedLanguage = info->ldbLanguage;
  const LdbReadCallback rememberedRead = ctx->ldbRead;
  info->ldbLanguage = language;
  if (info->symbolBuffer != nullptr) info->symbolBuffer->language = language;
  ctx->ldbRead = callback;
  info->ldbLanguage = LdbNormaliseLanguage(language);
  info->ldb.ldbTablesValid = 0;

  u16 stored = 0;
  EngineStatus result = LdbReadU16At(ctx, LdbOffHash, &stored);
  if (result == StatusOk) {
    u32 h = 0;
    // Covers bytes 0 to 62 and then everything from 65 on, leaving out the two bytes that hold the
    // stored hash. The huge count makes the second range run until the callback delivers nothing
    // more.
    LdbHashRange(ctx, &h, 0, LdbOffHash);
    LdbHashRange(ctx, &h, LdbOffTables, 0xFFFFFFFF);
    result = stored == (h & 0xFFFF) ? StatusOk : StatusDbCorrupt;
  }

  // The callback has to be put back before the language is selected, because the selection reads
  // through it. Without an earlier callback no language is current afterwards.
  info->ldbLanguage = 0;
  ctx->ldbRead = rememberedRead;
  if (rememberedRead != nullptr) LdbSelectLanguage(ctx, rememberedLanguage);
  return result;
}

EngineStatus LdbCheckReady(LinguisticContext* ctx) {
  if (ctx == nullptr) return StatusBadParameter;
  if (ctx->initSignature != InitSignature) return StatusNotInitialised;
  if (ctx->info == nullptr) return StatusBadParameter;
  if (ctx->info->initSignature != InitSignature) return StatusNotInitialised;
  if (ctx->ldbReadySignature != InitSignature) return StatusNotLoaded;
  return StatusOk;
}

EngineStatus LdbFormatVersion(LinguisticContext* ctx, u16* buffer, u16 length, u16* count) {
  if (const EngineStatus s = LdbCheckReady(ctx)) return s;
  if (buffer == nullptr || count == nullptr) return StatusBadParameter;
  if (length < LdbVersionMinLength) return StatusBufferTooSmall;

  static const char kTemplate[] = "QWO LDB Taa.bb Lcc.dd Vff.gg.hh.ii Taa.bb Lcc.dd Vff.gg.hh.ii";
  static constexpr u32 kFields[8] = {LdbOffLayoutVersion, LdbOffDbType, LdbOffLanguageLow, LdbOffLanguageHigh,
                                     LdbOffContentVersion, LdbOffContentVersion + 1, LdbOffContentVersion + 2,
                                     LdbOffContentVersion + 3};
  // Positions of the two-digit fields in the template; the secondary block repeats them 27 further
  // on, so 9 becomes 36.
  static constexpr u16 kPrimaryAt[8] = {9, 12, 16, 19, 23, 26, 29, 32};
  constexpr u16 kSecondaryShift = 27;
  *count = 34;
  // The secondary placeholders are copied even when there is no secondary database, and no
  // terminator is written, so *count alone tells where the text ends: 34 or 61.
  for (int i = 0; kTemplate[i] != '\0'; ++i) buffer[i] = static_cast<u16>(kTemplate[i]);

  LinguisticInfo* info = ctx->info;
  const u16 remembered = info->ldbLanguage;
  // Writes the eight header values of the current database at `shift` past the primary positions.
  auto writeValues = [&](u16 shift) {
    for (int i = 0; i < 8; ++i) {
      u8 b = 0;
      if (LdbReadBytes(ctx, kFields[i], 1, &b) != StatusOk) return false;
      ByteToHex(b, buffer + kPrimaryAt[i] + shift);
    }
    return true;
  };
  // A failed read ends the text; the language current before is made current again.
  auto readFailed = [&]() {
    if (info->ldbLanguage != remembered) LdbSelectLanguage(ctx, remembered);
    return StatusReadFailed;
  };

  EngineStatus result = StatusOk;
  if (info->ldbLanguage != info->primaryLanguage) result = LdbSelectLanguage(ctx, info->primaryLanguage);
  if (result == StatusOk && !writeValues(0)) return readFailed();
  if (LingHasSecondary(info)) {
    result = LdbSelectLanguage(ctx, info->secondaryLanguage);
    if (result == StatusOk) {
      *count = 61;
      if (!writeValues(kSecondaryShift)) return readFailed();
    }
  }
  // ldbLanguage changes before the load is tried, so this comparison also catches a switch whose
  // load failed.
  if (info->ldbLanguage != remembered) LdbSelectLanguage(ctx, remembered);
  return result;
}

u16 LdbFindCharIndex(LinguisticContext* ctx, u16 character) {
  const LdbTables& t = Tables(ctx);
  if (!ctx->info->ldb.ldbTablesValid) return t.ldbNoCharIndex;
  for (u16 i = 0; i < t.ldbAlphabetSize; ++i)
    if (t.ldbAlphabet[i] == character) return i;
  return t.ldbNoCharIndex;
}

// Characters below 256 cost one table access; wider ones need the linear scan, and only when they
// fall inside the range the alphabet covers.
u16 LdbCharIndex(LinguisticContext* ctx, u16 character) {
  const LdbTables& t = Tables(ctx);
  if (!ctx->info->ldb.ldbTablesValid) return t.ldbNoCharIndex;
  if (character < 256) return t.ldbCharIndex[character];
  if (t.ldbWideCharCount != 0 && character >= t.ldbWideCharMin && character <= t.ldbWideCharMax)
    return LdbFindCharIndex(ctx, character);
  return t.ldbNoCharIndex;
}

bool LdbIsWordChar(LinguisticContext* ctx, u16 language, u16 character) {
  // Digits count as word characters in every language, even without a usable context.
  if (character >= '0' && character <= '9') return true;
  const bool lowerAscii = character >= 'a' && character <= 'z';
  if (LingCheck(ctx) != StatusOk) return lowerAscii;
  LinguisticInfo* info = ctx->info;
  const bool switched = language != info->ldbLanguage;
  const u16 remembered = info->ldbLanguage;
  if (switched) LdbSelectLanguage(ctx, language);
  // The fallback when the database cannot be consulted: only a to z pass. A switch whose load
  // fails ends here too, as it leaves the tables invalid.
  bool result = lowerAscii;
  if (ctx->ldbReadySignature == InitSignature && (info->featureFlags & FeatureLdbLoaded) &&
      info->ldb.ldbTablesValid)
    result = LdbCharIndex(ctx, character) != Tables(ctx).ldbNoCharIndex;
  // Comes after the lookup, because selecting the earlier language replaces the tables the result
  // is taken from.
  SelectAgain(ctx, switched, remembered);
  return result;
}

}  // namespace qwo
