// Spellings of ambiguous phone-pad keys: the key index walk, the fuzzy key variants
// and the generation of the spelling list; the key input analysis that feeds them.
#pragma once

#include "chinese/chnphonetic.h"

namespace qwo {

inline constexpr u8 ChnNoPosition = 255;

// The key numbers of the letters the fuzzy rules name.
struct FuzzyKeys {
  u8 z, s, c, a, e, i, n, l, r, f, h, g;
};

// --- Key index ---------------------------------------------------------------------------------
// 0 when spelling j (from 1) of the keys was produced; the failing key position + 1;
// or n + 1 when the keys have fewer than j spellings. Walks on from key `resume`
// with the run positions a former walk of the same first keys saved.
u8 KeyIndexWalk(ChineseContext* ctx, const u8* keys, u8 n, u8 j, SpellingEntry* out, u32* runPositions, u8 resume,
                u8* count, u8* mark);
u8 KeyIndexChild(ChineseContext* ctx, u8 key, u8 position, u32* runPositions, u8* count);
void KeyIndexSpelling(ChineseContext* ctx, const u8* keys, u8 n, u8 j, const u32* runPositions, SpellingEntry* out,
                      u8* mark);
// Empties the decoded runs (the database or its sub-database changed).
void KeyRunCacheClear(ChineseContext* ctx);

// --- Generation ----------------------------------------------------------------------------------
void PinyinGenerateSpellings(ChineseContext* ctx, u8 phrases);
void PinyinFuzzyKeyBits(ChineseContext* ctx, u16* bits, FuzzyKeys* keys);
// Writes at most ChnMaxKeys - contextCount keys; returns the length the variants give.
u8 PinyinApplyKeyVariants(const u8* codes, u8* out, u8 contextCount, u8 n, const u8* variants, const FuzzyKeys* keys,
                          u8* firstChanged);
u8 PinyinRevertVariants(const u8* variants, SpellingEntry* s, const u8* codes, u8 n, const FuzzyKeys* keys);
u8 PinyinMatchFixedPrefix(const u8* spelling, u8 length, const SpellingEntry* fixed, u16 mask);
u8 PinyinToneMasks(u8 separateTones, const u8* codes, const SpellingEntry* s, u8 length, u8* out);
void SpellInsertMarks(ChineseContext* ctx, SpellingEntry* e);
u8 ContextSpellingKeys(ChineseContext* ctx, u8* keys, SpellingEntry* spelling, u8 n, u16* chars);
// 0 no fit, 1 fits and the spelling goes on beyond the keys, 2 fits exactly; then the
// spelling is cut to the keys and, in Pinyin mode, spelled with the typed keys' letters.
u8 PinyinMatch(ChineseContext* ctx, SpellingEntry* s, const u8* keys, u8 n, u8* toneMasks);
u8 PinyinSpellingHasPhrase(ChineseContext* ctx, const SpellingEntry* s, const u16* chars, u8 count);

u8 BopoKeyOfCode(const u8* table, u8 code);

// --- Key input of the symbol buffer ------------------------------------------------------------
struct KeyAnalysis {
  SpellingEntry fixed;  // the spelling the leading locked symbols fix (length 0: none)
  u8 keyCodes[ChnInputCodes];
  u8 keyCodeCount;
  u8 explicitLetters;
};

EngineStatus PhoneticKeyAnalyse(ChineseContext* ctx);
EngineStatus KeyAnalyseSymbols(ChineseContext* ctx, const WordSymbInfo* symbols, KeyAnalysis* out);
u8 InputScript(const WordSymbInfo* symbols);  // 0 mixed, 1 keys, 2 explicit letters
EngineStatus KeyCodesFromSymbols(ChineseContext* ctx, const WordSymbInfo* symbols, u8* codes, u8* count, u8 script);
u8 KeyCodesMarksValid(const u8* codes, u8 n);
u8 KeyCodesFoldMarks(u8* codes, u8 n);
u8 SymbolMatchesKey(ChineseContext* ctx, const SymbolEntry* symbol, u8 key);
u8 UnitInList(u16 unit, const u16* list, u8 n);
EngineStatus FixedSpellingFromSymbols(ChineseContext* ctx, const WordSymbInfo* symbols, SpellingEntry* out);
EngineStatus FixedSpellingValidate(const WordSymbInfo* symbols, u8 lastLocked, u8 pinyin);
void PhoneticAnalyseChecked(ChineseContext* ctx, const KeyAnalysis* a);
void KeyAnalysisPublish(ChineseContext* ctx, const KeyAnalysis* a);

// Flag 3 switches on the single-character table; a change resets the analysis.
EngineStatus ChnSetFlag3(ChineseContext* ctx);
EngineStatus ChnClearFlag3(ChineseContext* ctx);

// --- The phonetic spelling list ----------------------------------------------------------------
void PhoneticAnalyse(ChineseContext* ctx);
void SpellListAddInitials(ChineseContext* ctx);
void SpellListRankSingleSyllables(ChineseContext* ctx);
u8 InputHasMark(const ChineseContext* ctx, const u8* codes, u8 n, u8 which);  // which: 1 tone, 2 delimiter, 3 either

// Raises the spellings that learned user phrases fit, by their frequencies, and adds
// the spellings of composed and added user phrases that fit the typed keys.
void CudbScoreSpellings(ChineseContext* ctx);

}  // namespace qwo
