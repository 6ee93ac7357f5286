// The phonetic input of the symbol buffer: which script the symbols are in, one key
// code per symbol not yet consumed (with the tone or delimiter typed after a key
// folded into it), the spelling the locked leading symbols fix, and the analysis
// that turns the key codes into the spelling list.
//
// A symbol's key type is read from its kind: symbols made from a key (one or several
// weighted groups) are keys (1); explicit, multi-tap and string-run characters are
// explicit characters (2); a symbol that is only a tone or the delimiter is neither,
// so that marks follow keys and letters alike.
#include "chinese/chnpinyin.h"

#include "chinese/chinese.h"

namespace qwo {
namespace {

constexpr u8 KeyLettersPerPage = 8;
// Mark value of a folded delimiter. It fills the top three bits of a key code, 7 << 5 = 224, which
// is the bound InputHasMark tests for.
constexpr u8 MarkDelimiter = 7;
constexpr u16 BopoLast = BopomofoBase + BopomofoLetters - 1;           // ㄩ
constexpr u16 BopoPrivateLast = BopomofoPrivateBase + BopomofoLetters - 1;

// ScriptMixed makes KeyAnalyseSymbols reject the input. ScriptLetters is also the answer for a
// buffer that is empty or holds nothing but marks.
enum Script : u8 { ScriptMixed = 0, ScriptKeys = 1, ScriptLetters = 2 };

bool IsBopoLetter(u16 c) { return c >= BopomofoBase && c <= BopoLast; }
bool IsBopoPrivate(u16 c) { return c >= BopomofoPrivateBase && c <= BopoPrivateLast; }
bool IsLatin(u16 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsToneCode(u16 c) { return c >= SpellToneFirst && c <= SpellToneLast; }
bool IsMarkCode(u16 c) { return IsToneCode(c) || c == SpellDelimiter || c == SpellSegmentSeparator; }
u16 Lower(u16 c) { return c >= 'A' && c <= 'Z' ? static_cast<u16>(c + 32) : c; }

const SymbolGroup& FirstGroup(const SymbolEntry& s) { return s.groups[0]; }
u8 FormCount(const SymbolEntry& s) {
  return s.groupCount == 0 ? 0 : FirstGroup(s).count < SymbGroupChars ? FirstGroup(s).count : SymbGroupChars;
}

u8 KeyType(const SymbolEntry& s) {
  // A tone or delimiter symbol belongs to either script.
  if (FormCount(s) == 1 && FirstGroup(s).chars[0] >= SpellDelimiter && FirstGroup(s).chars[0] <= SpellToneLast) return 0;
  switch (s.kind) {
    case SymbKindSingle:
    case SymbKindWeighted:
      return 1;
    case SymbKindExplicit:
    case SymbKindMultiTap:
    case SymbKindStringRun:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

u8 InputScript(const WordSymbInfo* symbols) {
  bool keys = false, letters = false;
  const u8 n = symbols->symbolCount < SymbMaxSymbols ? symbols->symbolCount : SymbMaxSymbols;
  for (u8 i = 0; i < n; ++i) {
    const SymbolEntry& s = symbols->symbols[i];
    const u8 type = KeyType(s);
    // A symbol with a single form that is a letter counts as a letter even if it was made from a
    // key, since one form leaves nothing ambiguous.
    bool isLetter = type == 2;
    if (!isLetter && FormCount(s) == 1) {
      const u16 c = FirstGroup(s).chars[0];
      isLetter = IsBopoLetter(c) || IsBopoPrivate(c) || IsLatin(c);
    }
    if (isLetter) {
      if (keys) return ScriptMixed;
      letters = true;
    } else if (type == 1) {
      if (letters) return ScriptMixed;
      keys = true;
    }
  }
  return keys && !letters ? ScriptKeys : ScriptLetters;
}

u8 UnitInList(u16 unit, const u16* list, u8 n) {
  for (u8 i = 0; i < n; ++i)
    if (list[i] == unit) return 1;
  return 0;
}

// Compares two sets in both directions: the symbol must offer the letters on the key and no letter
// beyond them. Tones among the forms are ignored, and modes other than Pinyin and Bopomofo accept
// any symbol. A failed database read counts as no match.
u8 SymbolMatchesKey(ChineseContext* ctx, const SymbolEntry* symbol, u8 key) {
  u16 letters[KeyLettersPerPage];
  u8 count = 0;
  {
    SubDbScope scope(ctx);
    if (ChnDbCodeRange(&ctx->dbReader, key, 1, KeyLettersPerPage, letters, &count) != StatusOk) return 0;
  }
  const u8 n = FormCount(*symbol);
  const u16* forms = FirstGroup(*symbol).chars;
  if (ctx->inputMode == ChnModeBopomofo) {
    for (u8 i = 0; i < count; ++i) {
      const u16 c = letters[i];
      // Plain codes (0x80 on) and syllable-initial codes (0xC0 on) differ just in the high bits,
      // so the low six give the letter: 0x85 and 0xC5 both become BopomofoBase + 5.
      if ((c >= 0x80 && c <= 0xA4) || (c >= 0xC0 && c <= 0xE4)) letters[i] = static_cast<u16>(BopomofoBase + (c & 0x3F));
      if (!UnitInList(letters[i], forms, n)) return 0;
    }
    for (u8 i = 0; i < n; ++i) {
      u16 f = forms[i];
      if (IsBopoPrivate(f)) f = static_cast<u16>(f - BopomofoPrivateBase + BopomofoBase);
      if (IsBopoLetter(f) && !UnitInList(f, letters, count)) return 0;
    }
    return 1;
  }
  if (ctx->inputMode == ChnModePinyin) {
    u16 keyLower[KeyLettersPerPage];
    for (u8 i = 0; i < count; ++i) keyLower[i] = Lower(letters[i]);
    u16 formLower[SymbGroupChars];
    for (u8 i = 0; i < n; ++i) formLower[i] = Lower(forms[i]);
    for (u8 i = 0; i < count; ++i)
      if (IsLatin(keyLower[i]) && !UnitInList(keyLower[i], formLower, n)) return 0;
    for (u8 i = 0; i < n; ++i)
      if (IsLatin(formLower[i]) && !UnitInList(formLower[i], keyLower, count)) return 0;
  }
  return 1;
}

EngineStatus KeyCodesFromSymbols(ChineseContext* ctx, const WordSymbInfo* symbols, u8* codes, u8* count, u8 script) {
  *count = 0;
  const bool bopomofo = ctx->inputMode == ChnModeBopomofo;
  const u8 n = symbols->symbolCount < SymbMaxSymbols ? symbols->symbolCount : SymbMaxSymbols;
  for (u8 i = SegStackConsumed(&ctx->segmentStack); i < n; ++i) {
    if (*count >= ChnInputCodes) return StatusNoMatch;
    const SymbolEntry& s = symbols->symbols[i];
    const u8 forms = FormCount(s);
    u16 form = 0;
    bool found = false;
    // The first form that is a letter of the input mode, a tone or the delimiter stands for the
    // symbol. Outside Pinyin and Bopomofo no letter qualifies, so a symbol holding just letters
    // ends in StatusNoMatch.
    for (u8 k = 0; k < forms && !found; ++k) {
      const u16 c = FirstGroup(s).chars[k];
      const bool letter = bopomofo ? IsBopoLetter(c) : ctx->inputMode == ChnModePinyin && IsLatin(c);
      if (letter || IsToneCode(c) || c == SpellDelimiter) {
        form = c;
        found = true;
      }
    }
    if (!found) return StatusNoMatch;
    const bool isLetter = IsBopoLetter(form) || IsLatin(form);
    u8 code;
    if (isLetter && script == ScriptKeys) {
      if (IsBopoLetter(form)) {
        code = BopoKeyOfCode(ctx->bopomofoKeyTable, static_cast<u8>(0x80 + (form - BopomofoBase)));
      } else {
        SubDbScope scope(ctx);
        // Adding 1 leaves 0 free to mean no key: a lookup result of -1 becomes 0 and is refused
        // below.
        code = static_cast<u8>(ChnKeyOfChar(&ctx->dbReader, form) + 1);
      }
      // The code was derived from one form, so the whole set of forms is now held against the key
      // before the code is accepted.
      if (code == 0 || !SymbolMatchesKey(ctx, &s, code)) return StatusNoMatch;
    } else if (IsBopoLetter(form)) {
      code = static_cast<u8>(0x80 + (form - BopomofoBase));
    } else {
      code = static_cast<u8>(Lower(form));
    }
    codes[(*count)++] = code;
  }
  return StatusOk;
}

// Guards KeyCodesFoldMarks, which needs a code in front of a mark and has room for one mark per
// code.
u8 KeyCodesMarksValid(const u8* codes, u8 n) {
  if (n == 0) return 1;
  if (IsMarkCode(codes[0])) return 0;
  for (u8 i = 1; i < n; ++i)
    if (IsMarkCode(codes[i]) && IsMarkCode(codes[i - 1])) return 0;
  return 1;
}

// Rewrites the codes in place, which works because out never passes i. The key keeps the low five
// bits and the mark takes the upper three: key code 3 followed by the delimiter becomes 3 | 224 =
// 227, one code instead of two.
u8 KeyCodesFoldMarks(u8* codes, u8 n) {
  u8 out = 0;
  for (u8 i = 0; i < n; ++i) {
    const u8 c = codes[i];
    if (out > 0 && (c == SpellDelimiter || IsToneCode(c))) {
      const u8 mark = c == SpellDelimiter ? MarkDelimiter : static_cast<u8>(c - SpellDelimiter);
      codes[out - 1] = static_cast<u8>((codes[out - 1] & 0x1F) | (mark << 5));
    } else {
      codes[out++] = c;
    }
  }
  return out;
}

// Accepts the symbols up to lastLocked as one syllable: the first must be an initial (upper case
// in Pinyin, the private range in Bopomofo), no second initial may follow, and the number of
// letters is limited. Tones and delimiters do not count as letters.
EngineStatus FixedSpellingValidate(const WordSymbInfo* symbols, u8 lastLocked, u8 pinyin) {
  const SymbolEntry* s = symbols->symbols;
  const u16 first = s[0].exactChar;
  if (!(IsBopoPrivate(first) || (first >= 'A' && first <= 'Z'))) return StatusNoMatch;
  u8 initials = 0, letters = 0;
  for (u8 i = 0; i <= lastLocked; ++i) {
    const u16 c = s[i].exactChar;
    const u16 asAlternative = IsBopoPrivate(c) ? static_cast<u16>(c - BopomofoPrivateBase + BopomofoBase) : c;
    if (!SymbolHasChar(asAlternative, &s[i]) && !SymbolHasChar(c, &s[i])) return StatusNoMatch;
    if (c == SpellDelimiter || IsToneCode(c)) continue;
    const bool initial = pinyin ? (c >= 'A' && c <= 'Z') : IsBopoPrivate(c);
    const bool plain = pinyin ? (c >= 'a' && c <= 'z') : IsBopoLetter(c);
    if (initial) {
      if (++initials > 1) return StatusNoMatch;
      letters = 1;
    } else if (plain) {
      ++letters;
    } else {
      return StatusNoMatch;
    }
    if (letters > (pinyin ? ChnMaxSyllableLetters : 3)) return StatusNoMatch;
  }
  return StatusOk;
}

// The fixed spelling runs from the first symbol to the last tone. Without a tone the result is
// StatusOk with length 0, so locked letters alone are validated but fix nothing.
EngineStatus FixedSpellingFromSymbols(ChineseContext* ctx, const WordSymbInfo* symbols, SpellingEntry* out) {
  out->length = 0;
  if (ctx->inputMode != ChnModePinyin && ctx->inputMode != ChnModeBopomofo) return StatusNoMatch;
  const u8 n = symbols->symbolCount < SymbMaxSymbols ? symbols->symbolCount : SymbMaxSymbols;
  int tone = -1, locked = -1;
  for (u8 i = 0; i < n; ++i) {
    const SymbolEntry& s = symbols->symbols[i];
    if (FormCount(s) > 0 && IsToneCode(FirstGroup(s).chars[0])) tone = i;
    if (s.exactLocked) locked = i;
    // locked cannot exceed i here, so a tone at i gets through only if that symbol is itself
    // locked. A tone at 2 with the last lock at 1 fails.
    if (tone > locked) return StatusNoMatch;
  }
  if (locked >= 0 &&
      FixedSpellingValidate(symbols, static_cast<u8>(locked), ctx->inputMode == ChnModePinyin) != StatusOk)
    return StatusNoMatch;
  for (int i = 0; i <= tone && i < ChnSpellingMax; ++i)
    out->codes[out->length++] = UnitToSpellCode(ctx, symbols->symbols[i].exactChar);
  out->type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
  out->kind = SpellKindPrimary;
  return StatusOk;
}

// On failure the analysis holds no codes and no fixed spelling. The input codes in the context are
// not written here but by KeyAnalysisPublish, after the analysis has succeeded.
EngineStatus KeyAnalyseSymbols(ChineseContext* ctx, const WordSymbInfo* symbols, KeyAnalysis* out) {
  out->keyCodeCount = 0;
  out->fixed.length = 0;
  out->explicitLetters = 0;
  const u8 script = InputScript(symbols);
  auto fail = [&] {
    out->keyCodeCount = 0;
    out->fixed.length = 0;
    return StatusNoMatch;
  };
  if (script == ScriptMixed || (script == ScriptKeys && ctx->phoneticSubDbPos == 0)) return fail();
  out->explicitLetters = script == ScriptLetters;
  u8 n = 0;
  if (KeyCodesFromSymbols(ctx, symbols, out->keyCodes, &n, script) != StatusOk) return fail();
  if (!KeyCodesMarksValid(out->keyCodes, n)) return fail();
  // Folding must follow the mark check, since it would overwrite the first of two marks in a row.
  // Explicit letters keep marks as separate codes, because a letter code such as 0x85 needs the
  // upper bits itself.
  if (script == ScriptKeys) n = KeyCodesFoldMarks(out->keyCodes, n);
  out->keyCodeCount = n;
  if (FixedSpellingFromSymbols(ctx, symbols, &out->fixed) != StatusOk) return fail();
  return StatusOk;
}

void KeyAnalysisPublish(ChineseContext* ctx, const KeyAnalysis* a) {
  for (u8 i = 0; i < a->keyCodeCount; ++i) ctx->inputCodes[i] = a->keyCodes[i];
  ctx->inputCodeCount = a->keyCodeCount;
  ctx->fixedSpelling = a->fixed;
  if (a->explicitLetters) {
    ctx->flagByte |= ChnFlagExplicitLetters;
  } else {
    ctx->flagByte = static_cast<u8>(ctx->flagByte & ~ChnFlagExplicitLetters);
  }
}

// Does nothing while the segment stack holds a segment. Otherwise the codes are published even if
// the fixed spelling then matches no phrase; in that case just the building of the spelling list
// is skipped.
void PhoneticAnalyseChecked(ChineseContext* ctx, const KeyAnalysis* a) {
  if (ctx->segmentStack.segmentCount != 0) return;
  KeyAnalysisPublish(ctx, a);
  if (ctx->fixedSpelling.length != 0) {
    u8 tones[ChnMaxSegments];
    const u8 done = ChnPhraseLookup(ctx, &ctx->fixedSpelling, tones, ctx->fixedSpelling.length);
    // An end equal to the one before it means a segment without ranges, so the spelling cannot
    // match. For the first segment that is an end of 0.
    if (done == 0 || ctx->matchEnds[0] == 0) return;
    for (u8 i = 1; i < done; ++i)
      if (ctx->matchEnds[i] == ctx->matchEnds[i - 1]) return;
    u8 found = 0;
    PhraseSearchAll(ctx, 0, tones, &found);
    if (!found) return;
  }
  PhoneticAnalyse(ctx);
}

EngineStatus PhoneticKeyAnalyse(ChineseContext* ctx) {
  KeyAnalysis a;
  const EngineStatus s = KeyAnalyseSymbols(ctx, ctx->symbolBuffer, &a);
  if (s == StatusOk && (ctx->optionByte & ChnOptionTableAnalysis)) PhoneticAnalyseChecked(ctx, &a);
  return s;
}

// --- The spelling list of phonetic input ---------------------------------------------------------

u8 InputHasMark(const ChineseContext* ctx, const u8* codes, u8 n, u8 which) {
  const bool phonetic = ctx->inputMode == ChnModePinyin || ctx->inputMode == ChnModeBopomofo;
  for (u8 i = 0; i < n; ++i) {
    const u8 c = codes[i];
    u8 kind = 0;  // 1 tone, 2 delimiter
    if (ctx->flagByte & ChnFlagExplicitLetters) {
      kind = c == SpellDelimiter ? 2 : IsToneCode(c) ? 1 : 0;
    } else if (phonetic) {
      // Folded codes carry the mark in the top three bits: 227 >> 5 = 7 is a delimiter, 35 >> 5 =
      // 1 a tone, 3 >> 5 = 0 an unmarked key.
      kind = c >= 224 ? 2 : (c >> 5) != 0 ? 1 : 0;
    } else {
      kind = c == SpellDelimiter ? 2 : 0;
    }
    // which is a bit mask: 1 asks for tones, 2 for delimiters, 3 for either.
    if (kind != 0 && (which & kind)) return 1;
  }
  return 0;
}

// Offers the input codes as a spelling made of initials, once the phrase search has confirmed a
// match. Needs at least two codes, none with a tone.
void SpellListAddInitials(ChineseContext* ctx) {
  if ((ctx->featureWord & 8) == 0 || (ctx->flagByte & ChnFlag3)) return;
  const u8 n = ctx->inputCodeCount;
  if (n < 2 || n > ChnMaxSegments || InputHasMark(ctx, ctx->inputCodes, n, 1)) return;
  InitialsMatchPath(ctx);
  if (ctx->matchCount == 0) return;
  u8 found = 0;
  PhraseSearchAll(ctx, 1, nullptr, &found);
  if (!found) return;
  SpellingEntry e{};
  SpellEntryMakeInitials(&e, ctx->inputCodes, ctx->inputCodeCount);
  SpellListInsert(&ctx->spellingList, &e, SpellKindPrimary, 0, 0, 0, 0, 0, 0, 0);
}

void SpellListRankSingleSyllables(ChineseContext* ctx) {
  if ((ctx->flagByte & ChnFlag3) == 0) return;
  SingleCharCacheEntry cache[SingleCharCacheEntries];
  SingleCharCacheBuild(ctx, cache, SingleCharCacheEntries, CandCodesCharIndexes);
  SpellingEntry e{};
  e.length = 0;
  // The walk goes by code order and not by position, so an entry that moves when it is reinserted
  // is neither skipped nor visited twice. The empty spelling sorts before the others and so serves
  // as the start.
  while (SpellListNextInOrder(&ctx->spellingList, &e) == StatusOk) {
    if (!SpellingIsOneSyllable(&e)) continue;
    u8 tones[ChnMaxSegments];
    ChnPhraseLookup(ctx, &e, tones, e.length);
    u8 primary = 0;
    const u8 w = SyllAddSingleChars(ctx, CandCodesCharIndexes, 1, cache, tones, &primary, 0);
    // Inserting codes that are already listed re-ranks them. The set mark14 lifts the syllable
    // above entries of its kind whose flag words lack the top two bits.
    if (w != 0) SpellListInsert(&ctx->spellingList, &e, SpellKindPrimary, w, 0, primary, 1, 0, 0, 0);
  }
}

namespace {
EngineStatus ChangeFlag3(ChineseContext* ctx, bool set) {
  if (const EngineStatus s = ChnCommonChecks(ctx); s != StatusOk) return s;
  if (((ctx->flagByte & ChnFlag3) != 0) == set) return StatusOk;
  ChnResetState(ctx);
  ctx->listsStale = 1;
  ctx->flagByte = static_cast<u8>(set ? ctx->flagByte | ChnFlag3 : ctx->flagByte & ~ChnFlag3);
  return StatusOk;
}
}  // namespace

EngineStatus ChnSetFlag3(ChineseContext* ctx) { return ChangeFlag3(ctx, true); }
EngineStatus ChnClearFlag3(ChineseContext* ctx) { return ChangeFlag3(ctx, false); }

void PhoneticAnalyse(ChineseContext* ctx) {
  if (ctx->flagByte & ChnFlagExplicitLetters) {
    SpellListAddDelimited(ctx, ctx->inputCodes, ctx->inputCodeCount);
    return;
  }
  const u8 symbols = ctx->symbolBuffer->symbolCount;
  // Once an input has failed at some length, inputs as long or longer are skipped: after a failure
  // at 4 symbols, 5 are not tried but 3 are.
  if (ctx->failedSymbolCount <= symbols) return;
  // Runs for 2, 1 and 0. The exit test follows the call because the unsigned counter would wrap
  // from 0 to 255.
  for (u8 phrases = 2;; --phrases) {
    PinyinGenerateSpellings(ctx, phrases);
    if (phrases == 0) break;
  }
  SpellListRankSingleSyllables(ctx);
  CudbScoreSpellings(ctx);
  SpellListAddInitials(ctx);
  // A list that is still stale has had no insertion, since SpellListInsert clears the mark, so it
  // counts as empty here.
  if (ctx->spellingList.stale || ctx->spellingList.count == 0) ctx->failedSymbolCount = symbols;
}

}  // namespace qwo
