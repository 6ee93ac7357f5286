/*
 * Finds shortcut and substitution pairs in the language database and offers them, along with words
 * from a host callback, to the candidate list. LdbReadPairBlock fills the pair fields in the
 * context's info, and the pair lookups rely on them, so it has to run first for the selected
 * database. Records vary in length, so a pair is reached by stepping from the first record, and
 * its place in that walk is its number. Both candidate builders fill a fresh entry per word, pass
 * it to ListAddCandidate and stop at the first nonzero result.
 */
#include "candidates/ldbpairs.h"

#include "candidates/keymatch.h"
#include "candidates/ldb.h"
#include "candidates/listinsert.h"
#include "core/charprops.h"
#include "core/memory.h"
#include "stores/asdb.h"

namespace qwo {
namespace {

constexpr u16 PairMaxText = 64;
constexpr u8 WordSourceKind = 2;

// One pair record of the database at file offset `at`.
struct PairRecord {
  LinguisticContext* ctx;
  u32 at;
  // The accessors read the database anew on each call and cache nothing, so moving `at` moves the
  // whole record.
  u16 ShortcutLength() const { return LdbReadU8(ctx, at); }
  u32 ShortcutAt() const { return at + 1; }
  // Units take two bytes each. A record at 100 with three shortcut units has them at 101 to 106
  // and the second length at 107; with five substitution units the next record starts at 118.
  u32 SubstitutionLengthAt() const { return at + 1 + 2u * ShortcutLength(); }
  u16 SubstitutionLength() const { return LdbReadU8(ctx, SubstitutionLengthAt()); }
  u32 SubstitutionAt() const { return SubstitutionLengthAt() + 1; }
  u32 Next() const { return SubstitutionAt() + 2u * SubstitutionLength(); }
  bool Fits() const { return ShortcutLength() <= PairMaxText && SubstitutionLength() <= PairMaxText; }
  u16 ShortcutUnit(u16 x) const { return LdbReadU16(ctx, ShortcutAt() + 2u * x); }
};

bool ServesLanguage(const LdbPairInfo& pairs, u16 language) {
  // Only the low byte of the language is compared, and zero is refused because a cleared block
  // also has language 0.
  return (language & 0xFF) != 0 && pairs.ldbPairPresent && (language & 0xFF) == pairs.ldbPairLanguage;
}

// Calls visit(record, number) for the records of the block, at most `count` of
// them and none that starts beyond the end offset; visit returns false to stop.
template <typename Visit>
void WalkPairs(LinguisticContext* ctx, Visit visit) {
  const LdbPairInfo& pairs = ctx->info->ldb.pairs;
  PairRecord r{ctx, pairs.ldbPairStart};
  // A record that starts exactly at the end offset is still visited.
  for (u16 i = 0; i < pairs.ldbPairCount && r.at <= pairs.ldbPairEnd; ++i) {
    if (!visit(r, i)) return;
    r.at = r.Next();
  }
}

// Makes `language` current for a while when it is not; Restore selects the
// remembered one again.
struct LanguageSwitch {
  LinguisticContext* ctx;
  u16 remembered;
  bool switched;
  LanguageSwitch(LinguisticContext* c, u16 language) : ctx(c), remembered(c->info->ldbLanguage) {
    switched = language != remembered;
    if (switched) LdbSelectLanguage(ctx, language);
  }
  void Restore() {
    if (switched) LdbSelectLanguage(ctx, remembered);
    switched = false;
  }
};

int MinimumLength(u16 n, u8 mode) {
  if (mode == 0) return n;
  const int m = n - MatchAllowance(n);
  return m < 0 ? 0 : m;
}

}  // namespace

void LdbReadPairBlock(LinguisticContext* ctx) {
  LdbState& ldb = ctx->info->ldb;
  // Clearing before the table check leaves no pairs of an earlier database behind when the tables
  // are not valid.
  ZeroBytes(&ldb.pairs, sizeof ldb.pairs);
  if (!ldb.ldbTablesValid) return;
  u32 count = LdbReadU8(ctx, LdbOffBlockCount);
  // Up to this database type the low two bits of the byte do not belong to the count: 13 gives 3
  // blocks.
  if (LdbReadU8(ctx, LdbOffDbType) <= LdbDbType) count >>= 2;
  // The entry one past the last section's offset is where the block list begins.
  u32 offset = ldb.tables.ldbSectionOffset[ldb.tables.ldbSectionCount];
  for (u32 k = 0; k < count; ++k) {
    if (LdbReadU8(ctx, offset) == LdbPairBlockKind) {
      LdbPairInfo& p = ldb.pairs;
      p.ldbPairPresent = 1;
      p.ldbPairByte4 = LdbReadU8(ctx, offset + 4);
      p.ldbPairLanguage = LdbReadU8(ctx, offset + 5);
      p.ldbPairStart = LdbReadU24(ctx, offset + 6);
      p.ldbPairEnd = LdbReadU24(ctx, offset + 9);
      p.ldbPairCount = LdbReadU16(ctx, offset + 12);
      return;
    }
    // The length is added to the block's own start, so it covers the kind byte and the length
    // field too.
    offset += LdbReadU24(ctx, offset + 1);
  }
}

LdbPairRead LdbReadPair(LinguisticContext* ctx, u16 language, u16 index, u16* shortcut, u16* shortcutLength,
                        u16* substitution, u16* substitutionLength) {
  const LdbPairInfo& pairs = ctx->info->ldb.pairs;
  if (!ServesLanguage(pairs, language)) return LdbPairRead::NoBlock;
  // The walk goes by the end offset alone; a record it reaches is read even when
  // it starts beyond that offset.
  PairRecord r{ctx, pairs.ldbPairStart};
  u16 i = 0;
  for (; i < index && r.at <= pairs.ldbPairEnd; ++i) r.at = r.Next();
  // With start 100, end 120 and 18-byte records, index 2 is read at 136, but index 3 stops with i
  // at 2 and is unreachable.
  if (i != index) return LdbPairRead::Unreachable;
  if (!r.Fits()) return LdbPairRead::Oversize;
  *shortcutLength = r.ShortcutLength();
  LdbReadU16Array(ctx, shortcut, r.ShortcutAt(), *shortcutLength);
  *substitutionLength = r.SubstitutionLength();
  LdbReadU16Array(ctx, substitution, r.SubstitutionAt(), *substitutionLength);
  return LdbPairRead::Delivered;
}

EngineStatus LdbGetPair(LinguisticContext* ctx, u16 language, u16 index, u16* shortcut, u16* shortcutLength,
                        u16* substitution, u16* substitutionLength) {
  // Unreachable and oversize pairs also give StatusOk with the outputs untouched, so a caller has
  // to preset the lengths to notice them.
  return LdbReadPair(ctx, language, index, shortcut, shortcutLength, substitution, substitutionLength) ==
                 LdbPairRead::NoBlock
             ? StatusNoMoreEntries
             : StatusOk;
}

EngineStatus LdbReadU16Array(LinguisticContext* ctx, u16* out, u32 offset, u16 count) {
  for (u16 i = 0; i < count; ++i) out[i] = LdbReadU16(ctx, offset + 2u * i);
  return StatusOk;
}

EngineStatus LdbFindPair(LinguisticContext* ctx, u16 language, const u16* shortcut, u16 length, u16* substitution,
                         u16* substitutionLength, u16* index) {
  if (!ServesLanguage(ctx->info->ldb.pairs, language)) return StatusNoMoreEntries;
  EngineStatus result = StatusNoMoreEntries;
  WalkPairs(ctx, [&](const PairRecord& r, u16 i) {
    // Returning true moves on to the next record, so a skipped one still uses up its number.
    if (r.ShortcutLength() != length || !r.Fits()) return true;
    for (u16 x = 0; x < length; ++x) {
      if (CharToLower(shortcut[x], language) != CharToLower(r.ShortcutUnit(x), language)) return true;
    }
    *index = i;
    if (substitution && substitutionLength) {
      *substitutionLength = r.SubstitutionLength();
      LdbReadU16Array(ctx, substitution, r.SubstitutionAt(), *substitutionLength);
    }
    result = StatusOk;
    return false;
  });
  return result;
}

u16 LdbHasPairWord(LinguisticContext* ctx, u16 language, u16* word, u16 length, u8 exactCase, u8 copyBack) {
  LinguisticInfo* info = ctx->info;
  const u32 needed = FeatureLdbPairs | FeatureAsdbRegistered;
  if ((info->featureFlags & needed) != needed || length < 1 || length > PairMaxText || (language & 0xFF) == 0) return 0;
  // Made after the early return above, so that no exit skips Restore.
  LanguageSwitch selection(ctx, language);
  u16 result = 0;
  // The selected database's block is tested here, after the switch. An absent block has language
  // 0, which the guard has already ruled out.
  if ((language & 0xFF) == info->ldb.pairs.ldbPairLanguage) {
    WalkPairs(ctx, [&](const PairRecord& r, u16) {
      if (r.ShortcutLength() != length || !r.Fits()) return true;
      for (u16 x = 0; x < length; ++x) {
        u16 v = r.ShortcutUnit(x);
        // The filter changes only the local copy; copyBack below writes the units as stored,
        // unfiltered.
        if (ctx->charFilter) ctx->charFilter(ctx->charFilterValue, &v);
        const bool same = exactCase ? word[x] == v : word[x] == v || CharToggleCase(word[x], language) == v;
        if (!same) return true;
      }
      if (copyBack) LdbReadU16Array(ctx, word, r.ShortcutAt(), length);
      result = length;
      return false;
    });
  }
  selection.Restore();
  return result;
}

EngineStatus LdbAddPairCandidates(LinguisticContext* ctx, u16 language, u16 start, u16 n, int pass, u8 mode) {
  LinguisticInfo* info = ctx->info;
  if ((language & 0xFF) == 0 || !(info->featureFlags & FeatureAsdbRegistered) ||
      !ServesLanguage(info->ldb.pairs, language)) {
    return StatusNoMoreEntries;
  }
  if (n == 0) return StatusOk;
  LanguageSwitch selection(ctx, language);
  const int m = MinimumLength(n, mode);
  int r = 0;
  WalkPairs(ctx, [&](const PairRecord& record, u16 i) {
    SelectionEntry entry;
    ZeroBytes(&entry, sizeof entry);
    entry.wholeWord = EntryWholeFromWord;
    // The number passed is the place in the walk, so disabled and oversize pairs do not shift the
    // ones after them.
    if (!AsdbLdbPairEnabled(ctx, language, i) || !record.Fits()) return true;
    entry.frequency = 0x3FFF;
    entry.wordIndex = i;
    entry.keyProbability = 1;
    entry.sourceCode = SourceLdbPair;
    entry.languageSlot = language == info->primaryLanguage ? 1 : language == info->secondaryLanguage ? 2 : 0;
    entry.wordLength = record.ShortcutLength();
    LdbReadU16Array(ctx, entry.word, record.ShortcutAt(), entry.wordLength);
    entry.substitutionLength = record.SubstitutionLength();
    LdbReadU16Array(ctx, entry.substitution, record.SubstitutionAt(), entry.substitutionLength);
    // A shortcut shorter than the input less the allowed corrections is skipped before it reaches
    // the list.
    if (entry.wordLength < m) return true;
    // Only the shortcut is lowered; the substitution keeps its stored case.
    if (start != 0) {
      for (u16 x = 0; x < entry.wordLength; ++x) entry.word[x] = CharToLower(entry.word[x], language);
    }
    r = ListAddCandidate(ctx, &entry, start, n, pass, mode);
    return r == 0;
  });
  selection.Restore();
  return static_cast<EngineStatus>(r);
}

EngineStatus WordSourceAddCandidates(LinguisticContext* ctx, u16 start, u16 n, int pass, u8 mode) {
  LinguisticInfo* info = ctx->info;
  if (n == 0 || !ctx->wordSource || !(ctx->wordSourceRegistered & 1) || !(info->featureFlags & FeatureWordSource)) {
    return StatusOk;
  }
  // The cookie starts at zero and is handed back by address on each call, so the source can keep
  // its position there.
  u32 cookie = 0;
  const int m = MinimumLength(n, mode);
  for (;;) {
    SelectionEntry entry;
    ZeroBytes(&entry, sizeof entry);
    entry.wholeWord = EntryWholeFromWord;
    if (ctx->wordSource(ctx, WordSourceKind, static_cast<u16>(m), PairMaxText, entry.word, &entry, &cookie) != 0) {
      return StatusOk;
    }
    // Too short for the input, or longer than an entry holds: ask for the next word.
    if (entry.wordLength < m || entry.wordLength > PairMaxText || entry.substitutionLength > PairMaxText) continue;
    entry.sourceCode = SourceHostWord;
    // The frequency is the room left in the list, so it falls as the list fills: capacity 50 with
    // 10 entries gives 40.
    entry.frequency = static_cast<u16>(info->listCapacity - info->build.listCount);
    entry.keyProbability = 1;
    entry.languageSlot = LingHasSecondary(info) ? 3 : 1;
    if (start != 0) {
      for (u16 x = 0; x < entry.wordLength; ++x) entry.word[x] = CharToLower(entry.word[x], info->ldbLanguage);
    }
    const int r = ListAddCandidate(ctx, &entry, start, n, pass, mode);
    if (r != 0) return static_cast<EngineStatus>(r);
  }
}

EngineStatus WordSourceRegister(LinguisticContext* ctx, WordSourceCallback callback) {
  if (const EngineStatus s = LingCheck(ctx)) return s;
  // A null callback is refused before anything is written, so an earlier registration stays in
  // force.
  if (!callback) return StatusBadParameter;
  ctx->wordSource = callback;
  ctx->wordSourceRegistered = 1;
  ctx->info->featureFlags |= FeatureWordSource;
  return StatusOk;
}

EngineStatus WordSourceUnregister(LinguisticContext* ctx) {
  if (const EngineStatus s = LingCheck(ctx)) return s;
  // WordSourceAddCandidates tests the callback, this bit and the feature flag, and all three are
  // withdrawn together.
  ctx->wordSourceRegistered = 0;
  ctx->wordSource = nullptr;
  ctx->info->featureFlags &= ~FeatureWordSource;
  return StatusOk;
}

}  // namespace qwo
