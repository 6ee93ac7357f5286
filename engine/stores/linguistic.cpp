#include "stores/linguistic.h"

#include "core/memory.h"
#include "stores/supplementary.h"

namespace qwo {
namespace {

struct PunctuationList {
  u8 count;
  u16 chars[12];
};

constexpr PunctuationList kPunctArabic = {9, {0x2E, 0x61F, 0x21, 0x60C, 0x61B, 0x22, 0x40, 0x3A, 0x2F}};
constexpr PunctuationList kPunctCatalan = {12, {0x2E, 0xBF, 0x3F, 0xA1, 0x21, 0x2C, 0x2D, 0x27, 0x40, 0x3A, 0x2F, 0xB7}};
constexpr PunctuationList kPunctGreek = {9, {0x2E, 0x3B, 0x21, 0x2C, 0x2D, 0x27, 0x40, 0x3A, 0x2F}};
constexpr PunctuationList kPunctSpanish = {11, {0x2E, 0xBF, 0x3F, 0xA1, 0x21, 0x2C, 0x2D, 0x27, 0x40, 0x3A, 0x2F}};
constexpr PunctuationList kPunctHebrew = {10, {0x2E, 0x3F, 0x21, 0x2C, 0x2D, 0x27, 0x22, 0x40, 0x3A, 0x2F}};
constexpr PunctuationList kPunctSpaced = {10, {0x20, 0x2E, 0x3F, 0x21, 0x2C, 0x2D, 0x27, 0x40, 0x3A, 0x2F}};
constexpr PunctuationList kPunctKhmer = {7, {0x20, 0x17D4, 0x17D5, 0x17D6, 0x17D7, 0x2E, 0x17DB}};
constexpr PunctuationList kPunctEthiopic = {8, {0x1362, 0x1363, 0x3F, 0x21, 0x2F, 0x1364, 0x1365, 0x1366}};
constexpr PunctuationList kPunctArmenian = {9, {0x589, 0x55E, 0x55D, 0x55B, 0x55C, 0x2E, 0x3F, 0x21, 0x2C}};
constexpr PunctuationList kPunctUrdu = {6, {0x2E, 0x61F, 0x3A, 0x60C, 0x21, 0x61B}};
constexpr PunctuationList kPunctDefault = {9, {0x2E, 0x3F, 0x21, 0x2C, 0x2D, 0x27, 0x40, 0x3A, 0x2F}};

const PunctuationList& PunctuationFor(u8 language) {
  switch (language) {
    case 0x01: case 0x20: return kPunctArabic;
    case 0x03: return kPunctCatalan;
    case 0x08: return kPunctGreek;
    case 0x0A: case 0x55: return kPunctSpanish;
    case 0x0D: return kPunctHebrew;
    case 0x1E: case 0x2B: return kPunctSpaced;
    case 0x2C: return kPunctKhmer;
    case 0x44: return kPunctEthiopic;
    case 0x5A: return kPunctArmenian;
    case 0x75: return kPunctUrdu;
    default: return kPunctDefault;
  }
}

u16 BuiltInDefaultChar(u8 language) {
  switch (language) {
    case 0x03: case 0x08: case 0x0C: case 0x15: case 0x16: case 0x18: case 0x21: case 0x23: case 0x27:
    case 0x2D: case 0x34: case 0x35: case 0x3E: case 0x54: case 0x55: case 0x66: case 0x6B: case 0x86:
    case 0x88: case 0x89:
      return 0x2D;
    case 0x4B: return 0x964;
    case 0x1E: case 0x2B: case 0x2C: case 0x44: return 0x20;
    case 0x5A: return 0x55E;
    default: return 0x2E;
  }
}

u16 Cap(u16 length) { return length > EntryMaxLength ? EntryMaxLength : length; }

// Runs the context check, then `change` on the info; the common shape of the option setters.
template <typename Change>
EngineStatus WithInfo(LinguisticContext* ctx, Change change) {
  const EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  return change(*ctx->info);
}

EngineStatus SetFlag(LinguisticContext* ctx, u32 flag, bool on) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (on) {
      info.featureFlags |= flag;
    } else {
      info.featureFlags &= ~flag;
    }
    return StatusOk;
  });
}

EngineStatus SetRange16(LinguisticContext* ctx, u16 n, u16 LinguisticInfo::*field) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (n < 1 || n > 64) return StatusOutOfRange;
    info.*field = n;
    return StatusOk;
  });
}

EngineStatus SetGroupingFlag(LinguisticContext* ctx, bool on) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    WordSymbInfo* buffer = info.symbolBuffer;
    if (buffer->locked && buffer->symbolCount != 0) return StatusSymbolBufferLocked;
    if (on) {
      info.featureFlags |= FeatureFlag80000;
    } else {
      info.featureFlags &= ~FeatureFlag80000;
    }
    SymbBufNotifyChanged(buffer);
    return StatusOk;
  });
}

EngineStatus SetLdbPairs(LinguisticContext* ctx, bool on) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (on) {
      info.featureFlags |= FeatureLdbPairs;
    } else {
      info.featureFlags &= ~FeatureLdbPairs;
    }
    info.asdbCursor = 0;
    info.asdbCursorPart = 0;
    return StatusOk;
  });
}

}  // namespace

// --- Set-up and checks -------------------------------------------------------

EngineStatus LingInit(LinguisticContext* ctx, LinguisticInfo* info, WordSymbInfo* symbols, u8 force, u8 capacity,
                      SelectionEntry* list, u32 userValue) {
  EngineStatus status = CheckTypeWidths();
  if (status != StatusOk) return status;
  if (!ctx || !info) return StatusBadParameter;
  status = LingInfoInit(info, symbols, force, capacity, list);
  if (status != StatusOk) return status;
  ZeroBytes(ctx, sizeof(*ctx));
  ctx->userValue = userValue;
  ctx->info = info;
  ctx->initSignature = InitSignature;
  ctx->ldbReadySignature = 0;
  ListReset(ctx);
  return StatusOk;
}

EngineStatus LingInfoInit(LinguisticInfo* info, WordSymbInfo* symbols, u8 force, u8 capacity, SelectionEntry* list) {
  if (!info) return StatusBadParameter;
  if (force == 0 && info->initSignature == InitSignature) return StatusOk;
  if (!list || !symbols) return StatusBadParameter;
  if (capacity == 0 || capacity > ListMaxCapacity) return StatusOutOfRange;

  ZeroBytes(info, sizeof(*info));
  info->rudbImage = nullptr;
  info->cdbImage = nullptr;
  info->asdbImage = nullptr;
  info->symbolBuffer = symbols;
  SymbBufInit(symbols);
  // Before every edit the hook turns a highlighted list entry into the symbols.
  const EngineStatus status = SymbBufSetObserver(symbols, 0, info, &ListOnSymbolEdit);
  if (status != StatusOk) return status;

  info->listCapacity = capacity;
  info->listEntries = list;
  info->build.builtPrimaryLanguage = 0;
  info->build.builtSecondaryLanguage = 0;
  info->featureFlags = FeatureDefaults;
  info->listDefaultMode = 1;
  info->stemMinInput = 2;
  info->completionMinInput = 2;
  info->maxCompletions = capacity / 2;
  info->customPunctuationCount = 0;
  info->context.contextWordCount = 0;
  info->context.contextPrevCount = 0;
  info->correctionMode = 1;
  info->maxCorrections = 5;
  info->searchMode = 0;
  info->build.stemResetPending = 1;
  info->scanLimit1 = 2;
  info->scanLimit2 = 2;
  info->wordLanguage = 0;
  info->ldbLanguage = 0;
  info->initSignature = InitSignature;
  return StatusOk;
}

void LingStoreWrite(LinguisticContext* ctx, StoreWriteCallback write, u8* destination, const u8* source, u32 n) {
  if (n == 0) return;
  if (write) {
    write(ctx, destination + n - 1, source + n - 1, n);
    return;
  }
  for (u32 i = n; i-- > 0;) destination[i] = source[i];
}

EngineStatus LingCheck(const LinguisticContext* ctx) {
  if (!ctx) return StatusBadParameter;
  if (ctx->initSignature != InitSignature) return StatusNotInitialised;
  if (!ctx->info) return StatusBadParameter;
  if (ctx->info->initSignature != InitSignature) return StatusNotInitialised;
  return StatusOk;
}

EngineStatus LingInfoCheck(const LinguisticInfo* info) {
  if (!info) return StatusBadParameter;
  if (info->initSignature != InitSignature) return StatusNotInitialised;
  return StatusOk;
}

// --- Words between records ---------------------------------------------------

void ListReset(LinguisticContext* ctx) {
  if (!ctx || !ctx->info) return;
  LinguisticInfo* info = ctx->info;
  const u8 capacity = info->listCapacity > ListMaxCapacity ? ListMaxCapacity : info->listCapacity;
  if (info->listEntries) ZeroBytes(info->listEntries, sizeof(SelectionEntry) * capacity);
  ListBuildState& build = info->build;
  build.listPosition = 0;
  build.listCount = 0;
  build.correctionCount = 0;
  build.completionCount = 0;
  build.buildFlags = 0;
  build.weakestEntry = nullptr;
  build.weakestCorrection = nullptr;
  build.weakestCompletion = nullptr;
  info->listDefaultIndex = NoListPosition;
  for (u8 i = 0; i < capacity; ++i) info->listOrder[i] = i;
  ZeroBytes(&build.stemEntry, sizeof(build.stemEntry));
  build.stemEntry.wholeWord = EntryWholeFromWord;
}

void ListEntryFromWord(const WordRecord* word, SelectionEntry* entry) {
  ZeroBytes(entry, sizeof(*entry));
  entry->wholeWord = EntryWholeFromWord;
  const u16 length = Cap(word->length);
  CopyUnits16(entry->word, word->chars, length);
  entry->wordLength = length;
  entry->completionLength = word->extraLength;
}

void WordRecordCopy(const SelectionEntry* entry, WordRecord* word) {
  const u16 length = Cap(entry->wordLength);
  CopyUnits16(word->chars, entry->word, length);
  word->length = length;
  word->extraLength = entry->completionLength;
}

int ListEntryFilterChars(const LinguisticContext* ctx, SelectionEntry* entry) {
  if (!ctx->charFilter) return 0;
  const u16 wordLength = Cap(entry->wordLength);
  for (u16 i = 0; i < wordLength; ++i) {
    const int r = ctx->charFilter(ctx->charFilterValue, &entry->word[i]);
    if (r != 0) return r;
  }
  const u16 substitutionLength = Cap(entry->substitutionLength);
  for (u16 i = 0; i < substitutionLength; ++i) {
    const int r = ctx->charFilter(ctx->charFilterValue, &entry->substitution[i]);
    if (r != 0) return r;
  }
  return 0;
}

// --- Punctuation and default character ---------------------------------------

u16 LingDefaultChar(const LinguisticContext* ctx, u8 language) {
  const u16 custom = ctx->info->customDefaultChar;
  return custom != 0 ? custom : BuiltInDefaultChar(language);
}

u8 LingPunctuationCount(const LinguisticContext* ctx, u8 language) {
  const u8 custom = ctx->info->customPunctuationCount;
  return custom != 0 ? custom : PunctuationFor(language).count;
}

u16 LingPunctuationAt(const LinguisticContext* ctx, u8 language, u32 index) {
  const LinguisticInfo* info = ctx->info;
  if (info->customPunctuationCount != 0) {
    return index < info->customPunctuationCount ? info->customPunctuation[index] : info->customPunctuation[0];
  }
  const PunctuationList& list = PunctuationFor(language);
  return index < list.count ? list.chars[index] : list.chars[0];
}

// --- Options -----------------------------------------------------------------

EngineStatus LingSetStemMinInput(LinguisticContext* ctx, u16 n) {
  return SetRange16(ctx, n, &LinguisticInfo::stemMinInput);
}
EngineStatus LingSetCompletionMinInput(LinguisticContext* ctx, u16 n) {
  return SetRange16(ctx, n, &LinguisticInfo::completionMinInput);
}
EngineStatus LingSetMaxCompletions(LinguisticContext* ctx, u16 n) {
  return SetRange16(ctx, n, &LinguisticInfo::maxCompletions);
}
EngineStatus LingSetMaxCorrections(LinguisticContext* ctx, u16 n) {
  return SetRange16(ctx, n, &LinguisticInfo::maxCorrections);
}

EngineStatus LingSetCorrectionMode(LinguisticContext* ctx, u32 mode, u8 option) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (mode > 2) return StatusOutOfRange;
    if (option != 0 && mode == 0) return StatusIllegalMode;
    info.correctionMode = mode;
    if (option != 0) {
      info.featureFlags |= FeatureCorrectionOption;
    } else {
      info.featureFlags &= ~FeatureCorrectionOption;
    }
    return StatusOk;
  });
}

EngineStatus LingSetSearchMode(LinguisticContext* ctx, u32 mode) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (mode == 1 || mode > 5) return StatusOutOfRange;
    info.searchMode = mode;
    return StatusOk;
  });
}

EngineStatus LingSetListDefaultMode(LinguisticContext* ctx, u32 mode) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (mode > 1) return StatusOutOfRange;
    info.listDefaultMode = mode;
    return StatusOk;
  });
}

EngineStatus LingEnableStems(LinguisticContext* ctx) { return SetFlag(ctx, FeatureStems, true); }
EngineStatus LingDisableStems(LinguisticContext* ctx) { return SetFlag(ctx, FeatureStems, false); }
EngineStatus LingEnableWordCompletion(LinguisticContext* ctx) { return SetFlag(ctx, FeatureCompletions, true); }
EngineStatus LingDisableWordCompletion(LinguisticContext* ctx) { return SetFlag(ctx, FeatureCompletions, false); }
EngineStatus LingEnableNextWordPrediction(LinguisticContext* ctx) {
  return SetFlag(ctx, FeatureNextWordPrediction, true);
}
EngineStatus LingDisableNextWordPrediction(LinguisticContext* ctx) {
  return SetFlag(ctx, FeatureNextWordPrediction, false);
}
EngineStatus LingEnableProvisionalLearning(LinguisticContext* ctx) {
  return SetFlag(ctx, FeatureProvisionalLearning, true);
}
EngineStatus LingDisableProvisionalLearning(LinguisticContext* ctx) {
  return SetFlag(ctx, FeatureProvisionalLearning, false);
}
EngineStatus LingSetFlag4000(LinguisticContext* ctx) { return SetFlag(ctx, FeatureFlag4000, true); }
EngineStatus LingClearFlag4000(LinguisticContext* ctx) { return SetFlag(ctx, FeatureFlag4000, false); }
EngineStatus LingSetFlag8000(LinguisticContext* ctx) { return SetFlag(ctx, FeatureFlag8000, true); }
EngineStatus LingClearFlag8000(LinguisticContext* ctx) { return SetFlag(ctx, FeatureFlag8000, false); }
EngineStatus LingSetFlag80000(LinguisticContext* ctx) { return SetGroupingFlag(ctx, true); }
EngineStatus LingClearFlag80000(LinguisticContext* ctx) { return SetGroupingFlag(ctx, false); }

EngineStatus AsdbEnableUserPairs(LinguisticContext* ctx) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (!info.asdbImage) return StatusNoAsdb;
    info.featureFlags |= FeatureUserPairs;
    info.asdbCursor = 0;
    info.asdbCursorPart = 0;
    return StatusOk;
  });
}

EngineStatus AsdbDisableUserPairs(LinguisticContext* ctx) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    info.featureFlags &= ~FeatureUserPairs;
    info.asdbCursor = 0;
    info.asdbCursorPart = 0;
    return info.asdbImage ? StatusOk : StatusNoAsdb;
  });
}

EngineStatus AsdbEnableLdbPairs(LinguisticContext* ctx) { return SetLdbPairs(ctx, true); }
EngineStatus AsdbDisableLdbPairs(LinguisticContext* ctx) { return SetLdbPairs(ctx, false); }

EngineStatus LingEnableSources(LinguisticContext* ctx, u32 mask) {
  return SetFlag(ctx, mask & FeatureSourceMask, true);
}
EngineStatus LingDisableSources(LinguisticContext* ctx, u32 mask) {
  return SetFlag(ctx, mask & FeatureSourceMask, false);
}

EngineStatus LingSetScanLimit1(LinguisticContext* ctx, u8 n) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    info.scanLimit1 = n;
    return StatusOk;
  });
}

EngineStatus LingSetScanLimit2(LinguisticContext* ctx, u8 n) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    info.scanLimit2 = n;
    return StatusOk;
  });
}

EngineStatus LingSetCharFilter(LinguisticContext* ctx, CharFilterCallback filter, u32 value) {
  const EngineStatus status = LingCheck(ctx);
  if (status != StatusOk) return status;
  ctx->charFilter = filter;
  ctx->charFilterValue = value;
  return StatusOk;
}

EngineStatus LingSetCustomPunctuation(LinguisticContext* ctx, const u16* list, u8 n) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (!list) return StatusBadParameter;
    if (n == 0 || n > CustomPunctuationMax) return StatusStoreTooSmall;
    CopyUnits16(info.customPunctuation, list, n);
    info.customPunctuationCount = n;
    return StatusOk;
  });
}

EngineStatus LingClearCustomPunctuation(LinguisticContext* ctx) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    info.customPunctuationCount = 0;
    return StatusOk;
  });
}

EngineStatus LingSetCustomDefaultChar(LinguisticContext* ctx, u16 c) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (c == 0) return StatusBadParameter;
    info.customDefaultChar = c;
    return StatusOk;
  });
}

EngineStatus LingClearCustomDefaultChar(LinguisticContext* ctx) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    info.customDefaultChar = 0;
    return StatusOk;
  });
}

EngineStatus LingGetPunctuationList(LinguisticContext* ctx, u8 language, u16* out, u32 capacity, u8* count,
                                    u8* builtIn) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (!out || !count || !builtIn) return StatusBadParameter;
    if (capacity < CustomPunctuationMax) return StatusOutputTooSmall;
    *count = LingPunctuationCount(ctx, language);
    for (u32 i = 0; i < *count; ++i) out[i] = LingPunctuationAt(ctx, language, i);
    *builtIn = info.customPunctuationCount == 0 ? 1 : 0;
    return StatusOk;
  });
}

EngineStatus LingGetDefaultChar(LinguisticContext* ctx, u8 language, u16* out, u8* builtIn) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (!out || !builtIn) return StatusBadParameter;
    *out = LingDefaultChar(ctx, language);
    *builtIn = info.customDefaultChar == 0 ? 1 : 0;
    return StatusOk;
  });
}

EngineStatus LingGetLanguages(LinguisticContext* ctx, u16* primary, u16* secondary) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (!primary) return StatusBadParameter;
    if (!secondary && (info.secondaryLanguage & 0xFF) != 0) return StatusBadParameter;
    *primary = info.primaryLanguage;
    if (secondary) *secondary = info.secondaryLanguage;
    return StatusOk;
  });
}

EngineStatus LingGetCurrentLanguage(LinguisticContext* ctx, u16* out) {
  return WithInfo(ctx, [&](LinguisticInfo& info) {
    if (!out) return StatusBadParameter;
    *out = info.ldbLanguage;
    return StatusOk;
  });
}

}  // namespace qwo
