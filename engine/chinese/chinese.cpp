/*
 * Takes one Chinese input context from set-up to reading candidates: it attaches a database,
 * selects an input mode by loading that mode's table positions, turns the symbol buffer into
 * spelling interpretations and fills candidate pages from the selected one. The state sits in the
 * caller's ChineseContext. ChnInit must come first, then ChnAttachDb, since ChnCommonChecks
 * refuses a context until both have succeeded. ChnBuildCandidates must then succeed before
 * ChnGetCandidate, because ChnFreshness turns readers away while the lists are out of date.
 * Changes of mode, option or flag pass through ChnResetState, so a new build has to follow them.
 */
#include "chinese/chinese.h"

#include "chinese/chnpinyin.h"

#include "core/memory.h"
#include "stores/linguistic.h"

namespace qwo {
namespace {

constexpr u8 StreamSlot = 1;
constexpr u8 ObserverSlotChinese = 1;
constexpr u32 SubDbBias = 64;  // phonetic tables store the sub-database offset plus this
constexpr u8 MaxKeys = 15;
// Both the size of the code array in BopoKeyTableBuild and the limit passed with it, so the two
// stay equal.
constexpr u8 KeyCodesPerPage = 8;

ChnDbBlock& Block0(ChineseContext* ctx) { return ctx->dbReader.blocks[0]; }

// Leaves the stream just behind the value read; some callers go on with plain ChnDbRead calls from
// there, so no other seek may come between.
u16 U16At(ChineseContext* ctx, u32 pos) {
  ChnDbSeek(&ctx->dbReader, pos, StreamSlot);
  return ChnDbReadU16(&ctx->dbReader);
}

u8 ByteAt(ChineseContext* ctx, u32 pos) {
  ChnDbSeek(&ctx->dbReader, pos, StreamSlot);
  return ChnDbReadByte(&ctx->dbReader);
}

u32 U32At(ChineseContext* ctx, u32 pos) {
  ChnDbSeek(&ctx->dbReader, pos, StreamSlot);
  return ChnDbReadU32(&ctx->dbReader);
}

bool IsPhonetic(u32 mode) { return mode == ChnModePinyin || mode == ChnModeBopomofo; }

}  // namespace

// --- Checks ------------------------------------------------------------------------------------

EngineStatus ChnCommonChecks(const ChineseContext* ctx) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature) return StatusNotInitialised;
  // The mask keeps the index at 0 or 1 whatever currentBlock holds.
  if (ctx->dbReader.blocks[ctx->dbReader.currentBlock & 1].loadedSignature != InitSignature)
    return StatusNotInitialised;
  return StatusOk;
}

EngineStatus ChnFreshness(const ChineseContext* ctx) {
  // A moved change counter matters only while there is input: with an empty buffer no
  // interpretation depends on the user database.
  const bool userDbMoved = ctx->userDb != nullptr && CudbChangeCounter(ctx) != ctx->userDbStamp &&
                           ctx->symbolBuffer->symbolCount >= 1;
  if (userDbMoved || ctx->listsStale || ctx->inputChanged) return StatusSymbolBufferLocked;
  return StatusOk;
}

bool ChnInCodeSpace(const ChineseContext* ctx) {
  return ctx->inputMode == ChnModeStroke || ctx->inputMode == ChnModeCangjie || ctx->inputMode == ChnModeQuick;
}

// --- Pieces of the segment stack, context phrases and stroke search -------------------------------

void SegStackClear(SegmentStack* stack) {
  // Dropping the counts is enough: SegStackConsumed looks at no entry of consumed while
  // segmentCount is 0.
  stack->codeCount = 0;
  stack->segmentCount = 0;
}

// Returns the last segment's entry without adding up the earlier ones, so consumed holds running
// totals of input symbols. A count above ChnMaxSegments reads the final slot.
u8 SegStackConsumed(const SegmentStack* stack) {
  if (stack->segmentCount == 0) return 0;
  const u8 last = stack->segmentCount <= ChnMaxSegments ? stack->segmentCount - 1 : ChnMaxSegments - 1;
  return stack->consumed[last];
}

void ContextClear(ChineseContext* ctx) {
  ctx->contextLengths[0] = ctx->contextLengths[1] = ctx->contextLengths[2] = 0;
  ctx->contextFromHost = 0;
}

void StrokeCursorReset(ChineseContext* ctx) { ctx->userStrokeCursorPos = 0xFFFF; }

// --- Phonetic tables ---------------------------------------------------------------------------

EngineStatus PhoneticTablesLoad(ChineseContext* ctx) {
  const u32 bopo = ctx->tablePos[ChnTableBopomofo];
  const u32 pinyin = ctx->tablePos[ChnTablePinyin];
  u32 table = ctx->inputMode == ChnModePinyin ? pinyin : bopo;
  // The argument counts 16-bit words, so at(2) reads the offset stored 4 bytes into the table. The
  // lambda captures table by reference: reassigning table redirects the later lookups.
  auto at = [&](u32 byte) {
    const u16 v = U16At(ctx, table + 2 * byte);
    return v != 0 ? table + v : 0u;
  };
  const u16 sub = U16At(ctx, table);
  // With the table at 1000 and a stored 200, the sub-database starts at 1000 + 200 - 64 = 1136.
  ctx->phoneticSubDbPos = sub != 0 ? table + sub - SubDbBias : 0;
  ctx->syllableTablePos = at(2);
  // In Pinyin mode the sub-database and syllable table come from the Pinyin table, but the
  // remaining parts come from the Bopomofo table when there is one. This must stay below at(2) and
  // above at(4).
  if (ctx->inputMode == ChnModePinyin && bopo != 0) table = bopo;
  ctx->charToneTablePos = at(4);
  // False only for a database with a Pinyin table and no Bopomofo table. In every other case table
  // points at the Bopomofo table by now.
  if (pinyin == 0 || bopo != 0) {
    ctx->bopomofoCodeTablePos = at(6);
    ctx->bopomofoLetterTablePos = at(8);
  } else {
    ctx->bopomofoCodeTablePos = 0;
    ctx->bopomofoLetterTablePos = 0;
  }
  return StatusOk;
}

// Inverts the database's key-to-codes lists into a letter-to-key table. If a letter is listed
// under several keys, the highest key wins because it is written last.
void BopoKeyTableBuild(ChineseContext* ctx) {
  ChnDbBlock& b = Block0(ctx);
  // The code lookups below have to run relative to the phonetic sub-database; the base goes back
  // to 0 at the end for the reads that use whole-database positions.
  b.basePos = ctx->phoneticSubDbPos;
  for (u8 key = 1; key <= MaxKeys; ++key) {
    u16 codes[KeyCodesPerPage];
    u8 count = 0;
    // A key whose codes can't be read is skipped, and the table entries of its letters keep their
    // former values.
    if (ChnDbCodeRange(&ctx->dbReader, key, 1, KeyCodesPerPage, codes, &count) != StatusOk) continue;
    for (u8 i = 0; i < count; ++i) {
      const u16 c = codes[i];
      // Only Bopomofo letters have an entry: any other code would index past the table.
      if (c >= 0xC0 && c <= 0xE4) {
        // Both code ranges hold 37 letters and share the same slots: 0xC5 and 0x85 each land in
        // entry 5.
        ctx->bopomofoKeyTable[c - 0xC0] = key;
      } else if (c >= 0x80 && c <= 0xA4) {
        ctx->bopomofoKeyTable[c - 0x80] = key;
      }
    }
  }
  b.basePos = 0;
}

// --- State ------------------------------------------------------------------------------------

void ChnResetState(ChineseContext* ctx) {
  ctx->inputCodeCount = 0;
  ctx->matchCount = 0;
  ctx->initialsMiss.segments = 0;
  ctx->initialsHit.path.segments = 0;
  // With 0 here, ChnInputNeedsRebuild answers true for any non-empty buffer, which forces a full
  // analysis on the next build.
  ctx->builtSymbolCount = 0;
  ctx->failedSymbolCount = ChnNoFailedCount;
  SpellListInit(&ctx->spellingList);
  ctx->spellingList.candidates = &ctx->candidateList;
  CandListReset(&ctx->candidateList);
  ctx->strokeSearch.heldChar = 0;
  ctx->strokeSearch.heldCodeCount = 0;
  StrokeCursorReset(ctx);
  ctx->matcherActive = 0;
  ctx->alternativesPinned = 0;
  ctx->queryWord = 0;
  SyllMatcherReset(&ctx->syllableMatcher);
  SyllAltClear(&ctx->syllableMatcher);
}

// Counts leading symbols marked neither changed nor fixed. With five symbols and a mark on index 3
// the result is 3; an empty buffer gives 0.
u32 ChnUnchangedPrefix(const ChineseContext* ctx, const WordSymbInfo* buffer) {
  u32 i = 0;
  const u32 n = buffer->symbolCount < SymbMaxSymbols ? buffer->symbolCount : SymbMaxSymbols;
  while (i < n && ctx->symbolChanged[i] == 0 && ctx->symbolFixed[i] == 0) ++i;
  return i;
}

bool ChnInputNeedsRebuild(const ChineseContext* ctx, const WordSymbInfo* buffer) {
  // Stroke mode is exempt from this flag and is judged by the symbol count and marks alone.
  if (ctx->inputChanged && ctx->inputMode != ChnModeStroke) return true;
  // The earlier build still holds only if it covered the same number of symbols and none is
  // marked. Built for 4 with 5 now present, or with a mark on index 2, means a rebuild.
  return !(ctx->builtSymbolCount == buffer->symbolCount && ChnUnchangedPrefix(ctx, buffer) >= ctx->builtSymbolCount);
}

// Called once a build has succeeded; clearing earlier would hide the edits from the next
// ChnUnchangedPrefix.
void ChnClearChangeMarks(ChineseContext* ctx) {
  ctx->listsStale = 0;
  ctx->inputChanged = 0;
  const u32 n = ctx->symbolBuffer->symbolCount < SymbMaxSymbols ? ctx->symbolBuffer->symbolCount : SymbMaxSymbols;
  for (u32 i = 0; i < n; ++i) {
    ctx->symbolChanged[i] = 0;
    ctx->symbolFixed[i] = 0;
  }
}

// --- Lifecycle -------------------------------------------------------------------------------

EngineStatus ChnInit(ChineseContext* ctx, WordSymbInfo* buffer, u32 userValue) {
  if (ctx == nullptr || buffer == nullptr) return StatusOutOfRange;
  SymbBufInit(buffer);
  ctx->symbolBuffer = buffer;
  ctx->listsStale = 1;
  SymbBufSetObserver(buffer, ObserverSlotChinese, ctx, nullptr);
  ctx->userValue = userValue;
  ChnDbReaderClear(&ctx->dbReader);
  KeyRunCacheClear(ctx);
  ctx->dbReader.callbackArg = ctx;
  ctx->dbReader.initSignature = 0;
  // Stays 0 until ChnAttachDb has read a header, so ChnCommonChecks fails until then, while the
  // attach functions, which test only the reader's signature, already work.
  Block0(ctx).loadedSignature = 0;
  ctx->userDb = nullptr;
  ctx->userDbWrite = nullptr;
  ctx->inputCodeCount = 0;
  ctx->builtSymbolCount = 0;
  ctx->failedSymbolCount = ChnNoFailedCount;
  ctx->dbOptionMask = ctx->savedDbOptionMask = 0;
  ContextClear(ctx);
  ctx->keyAnalysisByte = 0;
  CandListInit(&ctx->candidateList);
  ctx->flagByte = ChnFlagsInitial;
  ctx->lingContext = nullptr;
  ctx->alphaDefaultIndex = NoListPosition;
  ctx->optionByte = ChnOptionDefault;
  ctx->featureWord = ChnFeaturesDefault;
  ctx->dbReader.initSignature = InitSignature;
  SyllMatcherInit(&ctx->syllableMatcher, ctx);
  ctx->alternativeSortMode = 1;
  ctx->queryFlag = 0;
  ChnResetState(ctx);
  SegStackClear(&ctx->segmentStack);
  return StatusOk;
}

EngineStatus ChnAttachLinguisticContext(ChineseContext* ctx, LinguisticContext* lc) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature) return StatusNotInitialised;
  // Null is accepted and detaches the alphabetic context; any other value must pass its own check
  // and have a language database.
  if (lc != nullptr && (LingCheck(lc) != StatusOk || lc->ldbRead == nullptr)) return StatusOutOfRange;
  ctx->lingContext = lc;
  // The index referred to the previous context's selection list and means nothing in the new one.
  ctx->alphaDefaultIndex = NoListPosition;
  ChnResetState(ctx);
  ctx->listsStale = 1;
  return StatusOk;
}

EngineStatus ChnAttachDb(ChineseContext* ctx, u16 id, ChnDbReadCallback callback) {
  if (ctx == nullptr || ctx->dbReader.initSignature != InitSignature) return StatusNotInitialised;
  if (id != ChnDbIdTraditional && id != ChnDbIdFuzzy) return StatusWrongDbType;
  if (callback == nullptr) return StatusOutOfRange;
  ChnDbReader* r = &ctx->dbReader;
  r->readCallback = callback;
  r->dbId = id;
  r->extraBlockCount = 0;
  r->blockEntries[0].dbId = id;
  ChnDbReaderClear(r);
  KeyRunCacheClear(ctx);
  // The traditional database runs with no options; the other one gets the saved mask back.
  ctx->dbOptionMask = id == ChnDbIdTraditional ? 0 : ctx->savedDbOptionMask;
  const EngineStatus header = ChnDbReadHeader(ctx);
  if (header != StatusOk) {
    // A failed header leaves the context initialised but without a database, so another attach can
    // follow.
    Block0(ctx).loadedSignature = 0;
    SyllMatcherReset(&ctx->syllableMatcher);
    ctx->syllableMatcher.signature = 0;
    return header;
  }
  // Has to be set before the modes are tried, because ChnSetInputMode starts with ChnCommonChecks.
  Block0(ctx).loadedSignature = InitSignature;
  ctx->componentFirst = ctx->componentLast = 0;
  ctx->charCacheKey = ChnNoChar;
  // Remains the result when the database has no stroke, Pinyin or Bopomofo table, and the attach
  // is then refused.
  EngineStatus result = StatusWrongDbType;
  // Each available mode is selected in turn, which loads its table positions, and the first
  // failure stops the chain. The last one selected stays current: a database with stroke and
  // Pinyin tables ends in Pinyin mode, one with all three in Bopomofo mode.
  if (ctx->tablePos[ChnTableStroke] != 0) result = ChnSetInputMode(ctx, ChnModeStroke);
  const bool strokeFailed = ctx->tablePos[ChnTableStroke] != 0 && result != StatusOk;
  if (!strokeFailed && ctx->tablePos[ChnTablePinyin] != 0) result = ChnSetInputMode(ctx, ChnModePinyin);
  const bool failed = strokeFailed || (ctx->tablePos[ChnTablePinyin] != 0 && result != StatusOk);
  if (!failed && ctx->tablePos[ChnTableBopomofo] != 0) {
    result = ChnSetInputMode(ctx, ChnModeBopomofo);
    // Runs here because phoneticSubDbPos now belongs to the Bopomofo table just loaded.
    if (result == StatusOk && ctx->phoneticSubDbPos != 0) BopoKeyTableBuild(ctx);
  }
  if (result != StatusOk) {
    Block0(ctx).loadedSignature = 0;
    return result;
  }
  return CudbTagCheck(ctx);
}

EngineStatus ChnGetDbVersionText(ChineseContext* ctx, u16* text, u16 capacity, u16* length) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (text == nullptr || length == nullptr) return StatusBadParameter;
  if (capacity < ChnVersionTextCapacity) return StatusOutputTooSmall;
  u8 bytes[ChnVersionTextLength + 1];
  // The version text is read with base 0; the former base is put back before the status is looked
  // at, so a failure restores it too.
  const u32 savedBase = Block0(ctx).basePos;
  Block0(ctx).basePos = 0;
  const EngineStatus s = ChnDbFormatVersionText(&ctx->dbReader, bytes);
  Block0(ctx).basePos = savedBase;
  if (s != StatusOk) return StatusNotInitialised;
  for (int i = 0; i < ChnVersionTextLength; ++i) text[i] = bytes[i];
  *length = ChnVersionTextLength;
  return StatusOk;
}

EngineStatus ChnSetInputMode(ChineseContext* ctx, u32 mode) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (mode > ChnModeQuick) return StatusOutOfRange;
  // The reset comes before the test for the mode's table. A mode the database lacks therefore
  // keeps the old inputMode but still loses the current input state and lists.
  ChnResetState(ctx);
  SegStackClear(&ctx->segmentStack);
  ctx->flagByte &= static_cast<u8>(~ChnFlagExplicitLetters);
  EngineStatus result = StatusIllegalMode;
  if ((mode == ChnModePinyin && ctx->tablePos[ChnTablePinyin] != 0) ||
      (mode == ChnModeBopomofo && ctx->tablePos[ChnTableBopomofo] != 0)) {
    // Must precede PhoneticTablesLoad, which chooses its table by inputMode.
    ctx->inputMode = mode;
    if (const EngineStatus s = PhoneticTablesLoad(ctx); s != StatusOk) return s;
    if (ctx->phoneticSubDbPos != 0) {
      // The sub-header is loaded relative to the sub-database, and the key-run cache is emptied
      // with it so that no run from another sub-database is reused.
      Block0(ctx).basePos = ctx->phoneticSubDbPos;
      ChnDbLoadSubHeader(&ctx->dbReader);
      KeyRunCacheClear(ctx);
      Block0(ctx).basePos = 0;
    }
    result = StatusOk;
  } else if (mode == ChnModeStroke && ctx->tablePos[ChnTableStroke] != 0) {
    ctx->inputMode = mode;
    StrokeSearch& s = ctx->strokeSearch;
    const u32 t = ctx->tablePos[ChnTableStroke];
    ChnDbReader* r = &ctx->dbReader;
    // Reads run on from the seek: two bytes at t + 2 and t + 3, then a 16-bit value at t + 4. The
    // second group is laid out the same way from t + 10.
    ChnDbSeek(r, t + 2, StreamSlot);
    s.thresholdsA[0] = ChnDbReadByte(r);
    s.thresholdsA[1] = ChnDbReadByte(r);
    s.thresholdsA2 = ChnDbReadU16(r);
    ChnDbSeek(r, t + 10, StreamSlot);
    s.thresholdsB[0] = ChnDbReadByte(r);
    s.thresholdsB[1] = ChnDbReadByte(r);
    s.thresholdsB2 = ChnDbReadU16(r);
    s.levelCounts[0] = U16At(ctx, t + 26);
    s.levelStarts[0] = 0;
    // Offsets nest: this one counts from the stroke table, those read through x count from the
    // component area. With t = 500 and 40 stored at 530, x is 540.
    const u32 x = t + U16At(ctx, t + 30);
    s.componentArea = x;
    s.rootNode = t + U16At(ctx, t + 34);
    s.levelPos[0] = s.rootNode;
    ctx->componentFirst = U16At(ctx, x + 4);
    ctx->componentLast = U16At(ctx, x + 8);
    for (int i = 0; i < 3; ++i) s.componentPositions[i] = x + U16At(ctx, x + 12 + 4 * static_cast<u32>(i));
    s.heldChar = 0;
    s.heldCodeCount = 0;
    // Gives 3, 6, 9 and so on, one end for each possible segment.
    for (int i = 0; i < ChnMaxSegments; ++i) ctx->matchEnds[i] = static_cast<u8>(3 * (i + 1));
    result = StatusOk;
  } else if ((mode == ChnModeCangjie || mode == ChnModeQuick) && ctx->tablePos[ChnTableCodes] != 0) {
    ctx->inputMode = mode;
    CodeTableState& c = ctx->codeTable;
    const u32 t = ctx->tablePos[ChnTableCodes];
    c.byte0 = ByteAt(ctx, t);
    c.byte1 = ChnDbReadByte(&ctx->dbReader);
    // Leaves the stream at t + 12, where the 27 first-letter words begin; a read placed between
    // these two lines would shift them all.
    c.recordCount = U32At(ctx, t + 8);
    for (int k = 0; k < 27; ++k) c.firstLetter[k] = ChnDbReadU16(&ctx->dbReader);
    c.recordsPos = t + 2 * 62;
    // Records take 7 words each and start 124 bytes into the table. With 100 records the index
    // lies at t + 124 + 1400 = t + 1524.
    c.indexPos = t + 2 * (62 + 7 * c.recordCount);
    result = StatusOk;
  }
  if (result != StatusOk) return StatusIllegalMode;
  ChnClearContext(ctx);
  // Follows ChnClearContext because that call resets the syllable matcher.
  if (IsPhonetic(mode) && ctx->tablePos[ChnTableSyllableTrie] != 0) SyllMatcherLoad(&ctx->syllableMatcher);
  return StatusOk;
}

namespace {

// Takes exactly one of the three listed values; other combinations of bits are refused. Setting
// what is already set, or clearing what is already clear, keeps the current lists.
EngineStatus ChangeOption(ChineseContext* ctx, u32 value, bool set) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (value != ChnOptionTableAnalysis && value != ChnOptionSyllableTrie && value != ChnOptionDefault)
    return StatusOutOfRange;
  const u8 next = set ? static_cast<u8>(ctx->optionByte | value) : static_cast<u8>(ctx->optionByte & ~value);
  if (next != ctx->optionByte) {
    ChnResetState(ctx);
    ctx->listsStale = 1;
  }
  ctx->optionByte = next;
  return StatusOk;
}

EngineStatus ChangeFlag1(ChineseContext* ctx, bool set) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  // An unchanged flag returns before the reset, so repeating the call costs no rebuild.
  if (((ctx->flagByte & ChnFlagSpecialFill) != 0) == set) return StatusOk;
  ChnResetState(ctx);
  ctx->listsStale = 1;
  if (set) {
    ctx->flagByte |= ChnFlagSpecialFill;
  } else {
    ctx->flagByte &= static_cast<u8>(~ChnFlagSpecialFill);
  }
  return StatusOk;
}

}  // namespace

EngineStatus ChnSetOption(ChineseContext* ctx, u32 value) { return ChangeOption(ctx, value, true); }
EngineStatus ChnClearOption(ChineseContext* ctx, u32 value) { return ChangeOption(ctx, value, false); }
EngineStatus ChnSetFlag1(ChineseContext* ctx) { return ChangeFlag1(ctx, true); }
EngineStatus ChnClearFlag1(ChineseContext* ctx) { return ChangeFlag1(ctx, false); }

// Answers 0 for an unusable context as well. ChnResetState clears queryWord but not queryFlag, so
// the answer falls to 0 after a reset.
u32 ChnQueryState(ChineseContext* ctx) {
  if (ChnCommonChecks(ctx) != StatusOk) return 0;
  return ctx->queryWord == 1 && ctx->queryFlag != 0 ? 1 : 0;
}

EngineStatus ChnClearContext(ChineseContext* ctx) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  ChnResetState(ctx);
  ctx->listsStale = 1;
  ContextClear(ctx);
  return StatusOk;
}

EngineStatus ChnGetSelectedSpellingIndex(ChineseContext* ctx, u8* out) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  if (out == nullptr) return StatusOutOfRange;
  const SpellingList& list = ctx->spellingList;
  // No interpretation exists, so the selected index would have no entry behind it; out is left
  // untouched.
  if (list.stale || list.count == 0) return StatusNotFound;
  *out = list.selected;
  return StatusOk;
}

// --- Building --------------------------------------------------------------------------------

EngineStatus ChnBuildCandidates(ChineseContext* ctx, u32* count) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (count != nullptr) *count = 0;
  if ((ctx->optionByte & (ChnOptionTableAnalysis | ChnOptionSyllableTrie)) == 0) return StatusIllegalMode;
  WordSymbInfo* buffer = ctx->symbolBuffer;
  const u32 n = buffer->symbolCount;
  if (n >= ChnMaxInputSymbols) return StatusNoMatch;
  // Interpretations may rest on user entries that have since changed, so everything is started
  // over, including segments already selected.
  if (ctx->userDb != nullptr && CudbChangeCounter(ctx) != ctx->userDbStamp && n > 0) {
    ChnResetState(ctx);
    SegStackClear(&ctx->segmentStack);
  }
  // Noted before the lists are marked stale, so that a build without a result can hand this to
  // ChnMarkListsFresh.
  const bool candidatesShown = !ctx->candidateList.stale && ctx->candidateList.count > 0;
  const bool spellingsShown = !ctx->spellingList.stale && ctx->spellingList.count > 0;
  // These two modes carry no selected segments into a build, so d is 0 for them and the selection
  // never counts as complete.
  if (ctx->inputMode == ChnModeCangjie || ctx->inputMode == ChnModeQuick) SegStackClear(&ctx->segmentStack);
  u32 d = SegStackConsumed(&ctx->segmentStack);
  const u32 u = ChnUnchangedPrefix(ctx, buffer);
  // An edit inside the consumed part invalidates the selections: with 3 symbols consumed and a
  // mark on index 1, u is 1 and the stack is emptied. Edits behind that part leave it alone.
  if (u < d) {
    SegStackClear(&ctx->segmentStack);
    d = 0;
    if (IsPhonetic(ctx->inputMode) && (ctx->optionByte & ChnOptionSyllableTrie))
      SyllMatcherReset(&ctx->syllableMatcher);
  }
  // The remembered count holds only while that many leading symbols are untouched: with 4
  // remembered and u at 2 it is forgotten.
  if (u < ctx->failedSymbolCount) ctx->failedSymbolCount = ChnNoFailedCount;
  if (n == 0) {
    ChnResetState(ctx);
    SegStackClear(&ctx->segmentStack);
  } else {
    // Selections already cover the whole input, so nothing is left to interpret. The change marks
    // stay set on this path.
    if (d == n) return StatusSelectionComplete;
    if (ChnInputNeedsRebuild(ctx, buffer)) {
      ChnMarkListsStale(ctx);
      SyllAltClear(&ctx->syllableMatcher);
      switch (ctx->inputMode) {
        case ChnModePinyin:
        case ChnModeBopomofo: {
          // The analysis has to run with the matcher switched off; the former setting is restored
          // right after it.
          const u8 active = ctx->matcherActive;
          ctx->matcherActive = 0;
          PhoneticKeyAnalyse(ctx);
          ctx->matcherActive = active;
          break;
        }
        case ChnModeStroke:
          StrokeAnalyse(ctx);
          break;
        case ChnModeCangjie:
          CangjieAnalyse(ctx);
          break;
        default:
          QuickAnalyse(ctx);
          break;
      }
      SpellListAddExtras(ctx);
      if (ctx->optionByte & ChnOptionSyllableTrie) SyllMatcherRefresh(ctx);
    }
  }
  const SpellingList& list = ctx->spellingList;
  // Empty input counts as success too, though it has no interpretations to offer.
  if ((!list.stale && list.count > 0) || n == 0) {
    ChnClearChangeMarks(ctx);
    ctx->builtSymbolCount = static_cast<u8>(n);
    // Brings the stamp level with the counter; otherwise ChnFreshness would reject the lists just
    // built.
    if (ctx->userDb != nullptr) ctx->userDbStamp = CudbChangeCounter(ctx);
    if (count != nullptr) *count = list.stale ? 0 : list.count;
    SpellListSelectDefault(ctx);
    return StatusOk;
  }
  ChnMarkListsFresh(ctx, spellingsShown, candidatesShown);
  // Keeps ChnFreshness refusing reads until a build succeeds. The change marks are not cleared
  // here either, so the next build still sees the edits.
  ctx->listsStale = 1;
  return StatusNoMatch;
}

// Adds a consecutive run of codes from specialCharStart. The value passed with each falls as the
// run goes on, 3, 2, 1 for three characters. committed is raised before each addition and once
// more at the end, so on return it equals count.
EngineStatus ChnAddSpecialChars(ChineseContext* ctx) {
  CandidateList* list = &ctx->candidateList;
  const u8 k = ChnSpecialCharCount(ctx);
  const bool codeSpace = ChnInCodeSpace(ctx);
  const CandCodeKind kind = codeSpace ? CandCodesStrokeIndexes : CandCodesCharIndexes;
  for (u8 j = 0; j < k; ++j) {
    list->committed = list->count;
    u16 code = static_cast<u16>(ctx->specialCharStart + j);
    if (codeSpace) {
      u16 first = code;
      // Outside the phonetic modes the candidate needs a stroke index; if the lookup does not
      // yield exactly one, the original code is used.
      if (ChnReadPhraseList(ctx, &first, code, 1, 0) == 1) code = first;
    }
    CandListAdd(ctx, list, &code, 1, kind, static_cast<u16>(k - j), 0, 0, 0);
  }
  list->committed = list->count;
  return StatusOk;
}

// Picks a builder from the type of the selected interpretation, lets it fill the list as far as
// entry i, then converts that entry. builder and kind must be changed together, since CandMapCodes
// reads the codes according to kind.
EngineStatus ChnGetCandidate(ChineseContext* ctx, u16 i, ChnPhrase* out) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (const EngineStatus s = ChnFreshness(ctx); s != StatusOk) return s;
  if (out == nullptr) return StatusOutOfRange;
  SpellingEntry entry{};
  if (ctx->symbolBuffer->symbolCount >= 1) {
    SpellListCopyEntry(&ctx->spellingList, &entry, ctx->spellingList.selected);
  } else {
    // With no input there is no spelling entry, so one is made up from the mode; Bopomofo shares
    // the Pinyin type.
    entry.type = ctx->inputMode == ChnModeStroke    ? SpellTypeStroke
                 : ctx->inputMode == ChnModeCangjie ? SpellTypeCangjie
                 : ctx->inputMode == ChnModeQuick   ? SpellTypeQuick
                                                    : SpellTypePinyin;
    entry.kind = 0;
  }
  // These defaults serve Pinyin entries, which fall through to the default case below.
  CandBuilder builder = BuildPhoneticCandidates;
  CandCodeKind kind = CandCodesCharIndexes;
  bool paged = true;
  switch (entry.type) {
    case SpellTypeInitials:
      // The initials become the input first, and the default phonetic builder then works from
      // them.
      UseEntryAsInput(ctx, &entry);
      break;
    case SpellTypeStroke:
      StrokeInputFromEntry(ctx, &entry);
      builder = BuildStrokeCandidates;
      kind = CandCodesStrokeIndexes;
      break;
    case SpellTypeLetters:
    case SpellTypeDigits:
      builder = BuildLiteralCandidate;
      kind = CandCodesCharacters;
      // Typed letters and digits are built without paging, like the special characters and the
      // alphabetic words below.
      paged = false;
      break;
    case SpellTypeKeyOneSymbols:
      builder = ChnAddSpecialChars;
      kind = ChnInCodeSpace(ctx) ? CandCodesStrokeIndexes : CandCodesCharIndexes;
      paged = false;
      break;
    case SpellTypeAlphaLower:
    case SpellTypeAlphaFirstUpper:
    case SpellTypeAlphaUpper:
      builder = BuildAlphabeticCandidates;
      kind = CandCodesCharacters;
      paged = false;
      break;
    case SpellTypeCangjie:
    case SpellTypeQuick:
      builder = BuildCodeCandidates;
      kind = CandCodesStrokeIndexes;
      break;
    default:
      break;
  }
  // Comes after the switch because it overrides its choice: a pinned alternative wins over any
  // entry type, and otherwise an alternative entry goes to the matcher if it is Pinyin, letters or
  // digits.
  if (IsPhonetic(ctx->inputMode)) {
    if (ChnIsAlternativePinned(ctx)) {
      builder = BuildMatcherCandidates;
      kind = CandCodesCharIndexes;
      paged = true;
    } else if (entry.kind == SpellKindAlternative &&
               (entry.type == SpellTypePinyin || entry.type == SpellTypeLetters || entry.type == SpellTypeDigits)) {
      builder = BuildMatcherCandidates;
      // Letter and digit alternatives are held as plain characters, Pinyin ones as character
      // indexes.
      kind = entry.type == SpellTypePinyin ? CandCodesCharIndexes : CandCodesCharacters;
      paged = true;
    }
  }
  const EngineStatus s = CandListFillPage(ctx, i, builder, paged);
  if (s != StatusOk) return s;
  // CandListGet counts from 1 while i counts from 0, so the first candidate is asked for as 1.
  CandListGet(&ctx->candidateList, out, static_cast<u16>(i + 1));
  CandMapCodes(ctx, out, kind);
  return StatusOk;
}

}  // namespace qwo
