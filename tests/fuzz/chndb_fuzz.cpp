// The Chinese database reader: any file (attached as the id its header names) is verified,
// attached, read for its version, switched through every input mode, and its character
// tables, code lists, key groups, sub-database codes and lists are read, and a phrase is
// composed and committed through the builders (and the single-character table offered
// after it); every call ends
// with a status and every read stays inside the windows the host handed out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "chinese/chinese.h"
#include "chinese/chncodes.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnsegments.h"
#include "chinese/chnstroke.h"
#include "fuzz_support.h"

namespace {

using namespace qwo;

// The engine is handed only the address of ctx, and Read casts its argument back to a Bound, so
// ctx has to stay the first member.
struct Bound {
  ChineseContext ctx;
  const std::uint8_t* data;
  std::size_t size;
  unsigned long reads;
};

// Windows of at most 30 bytes, so that reads cross window ends.
int Read(void* arg, u16, u32 offset, const u8** window, u32* windowStart, u32, u32* got, u8) {
  Bound* bound = static_cast<Bound*>(arg);
  // The count is set back to 0 before each larger stage, so the limit applies to one stage at a
  // time and turns an endless walk through the tables into a reported failure.
  if (++bound->reads > 2000000) fuzz::Broken("more than 2,000,000 reads of one database");
  *got = 0;
  *window = bound->data;
  *windowStart = 0;
  // An offset at or past the end fails with *got at 0, and the window then points at the start of
  // the data so that it is still a valid pointer.
  if (offset >= bound->size) return 1;
  *window = bound->data + offset;
  *windowStart = offset;
  // The length asked for is ignored. With 100 bytes of data, offset 10 gets 30 bytes and offset 80
  // gets the last 20.
  const std::size_t left = bound->size - offset;
  *got = static_cast<u32>(left < 30 ? left : 30);
  return 0;
}

// The host's order over the phonetic builders: an interpretation as the analysis would
// give it, its candidates page by page, a selection, the composed phrase with its
// spelling, the commit, and then what follows the commit; delimited input split into
// syllables on the way.
void ComposeAndCommit(ChineseContext* ctx, WordSymbInfo* symbols, Bound* bound) {
  bound->reads = 0;
  SymbBufClear(symbols);
  // Seven symbols are typed in lower case, while the interpretation below holds the same letters
  // with a capital at the start of each syllable.
  for (const char* c = "zhongle"; *c; ++c) SymbBufAddExplicit(symbols, static_cast<u8>(*c), 0, 255);
  SpellingList& list = ctx->spellingList;
  SpellListInit(&list);
  SpellingEntry e{};
  for (const char* c = "ZhongLe"; *c; ++c) e.codes[e.length++] = static_cast<u8>(*c);
  e.type = ctx->inputMode == ChnModePinyin ? SpellTypePinyin : SpellTypeBopomofo;
  e.kind = SpellKindPrimary;
  SpellListInsert(&list, &e, SpellKindPrimary, 100, 0, 0, 0, 0, 0, 0);
  // The interpretation just inserted is made the selected one before any candidate is asked for,
  // and the candidate list is emptied and marked stale so that nothing from an earlier mode is
  // served.
  list.selected = 0;
  CandListReset(&ctx->candidateList);
  CandListSetStale(&ctx->candidateList);
  ChnClearChangeMarks(ctx);
  ChnPhrase phrase;
  u16 shown = 0;
  // Reading stops at the first status other than StatusOk or after 30 candidates, so shown is the
  // number that were really delivered.
  while (shown < 30 && ChnGetCandidate(ctx, shown, &phrase) == StatusOk) {
    if (phrase.count == 0 || phrase.count > ChnPhraseMax) fuzz::Broken("a candidate of no or too many characters");
    ++shown;
  }
  ChnSpelling spelling;
  u8 consumed = 0;
  // The last candidate delivered is chosen. The test of shown comes first because 0 - 1 would wrap
  // to index 65535. Statuses up to StatusSelectionComplete count as a selection made.
  if (shown > 0 && ChnSelectCandidate(ctx, static_cast<u16>(shown - 1), &spelling, &consumed) <= StatusSelectionComplete) {
    if (consumed > symbols->symbolCount) fuzz::Broken("a selection covering more symbols than typed");
    if (ChnGetComposedPhrase(ctx, &phrase, &spelling, &consumed) == StatusOk &&
        (phrase.count > ChnPhraseMax || spelling.count > ChnSpellingMax))
      fuzz::Broken("a composed phrase beyond its record");
    ChnCommitPhrase(ctx);
  }
  SymbBufClear(symbols);
  // No symbols are left at this point, so these candidates rest on the phrase just committed and
  // not on typed input.
  u32 count = 0;
  ChnBuildCandidates(ctx, &count);
  for (u16 i = 0; i < 20 && ChnGetCandidate(ctx, i, &phrase) == StatusOk; ++i) {
  }
  // The single-character table in their place, and a character found under its syllable.
  ChnSetFlag3(ctx);
  ChnBuildCandidates(ctx, &count);
  for (u16 i = 0; i < 20 && ChnGetCandidate(ctx, i, &phrase) == StatusOk; ++i) {
  }
  // The flag is cleared again before the remaining calls, so the single-character table does not
  // stay in place for the modes that follow.
  ChnClearFlag3(ctx);
  // Five codes of e are passed, which is "Zhong", the first syllable only.
  CharIndexBySpelling(ctx, ChnCharOfIndex(ctx, 0), e.codes, 5);
  ChnSpelling chars;
  ChnGetCharSpelling(ctx, ChnCharOfIndex(ctx, 1), 0, 1, &chars);
  // Code 26 separates "zhong" from "lebu", so one part is a single syllable and the other has to
  // be split into two.
  const u8 delimited[] = {'z', 'h', 'o', 'n', 'g', 26, 'l', 'e', 'b', 'u'};
  for (u8 k = 0; k < sizeof delimited; ++k) ctx->inputCodes[k] = delimited[k];
  ctx->inputCodeCount = sizeof delimited;
  // The flag is raised for this one call and lowered right after it; the input codes are then
  // dropped and the state reset, since the next mode reuses the same context.
  ctx->flagByte |= ChnFlagExplicitLetters;
  SpellListAddDelimited(ctx, ctx->inputCodes, ctx->inputCodeCount);
  ctx->flagByte &= static_cast<u8>(~ChnFlagExplicitLetters);
  ctx->inputCodeCount = 0;
  ChnResetState(ctx);
}

// Stroke, Cangjie and Quick input typed as symbols, the candidates read, one chosen and
// committed; the keys come from the input's first bytes so the tree walk varies too.
void TypeInCodeMode(ChineseContext* ctx, WordSymbInfo* symbols, Bound* bound, const std::uint8_t* data,
                    std::size_t size) {
  bound->reads = 0;
  SymbBufClear(symbols);
  // Between 1 and 12 symbols are typed: a size of 30 gives 30 % 12 + 1 = 7.
  const std::size_t n = size % 12 + 1;
  for (std::size_t i = 0; i < n; ++i) {
    // Bytes are taken from the end of the input backwards, and 1 stands in when the input is
    // shorter than n.
    const u8 b = i < size ? data[size - 1 - i] : 1;
    u16 unit;
    if (ctx->inputMode == ChnModeStroke) {
      // Byte 16 gives 26 (16 % 9 is 7), byte 17 gives componentFirst + 1 (17 % 9 is 8, 17 % 4 is
      // 1), and byte 10 gives stroke 10 % 6 + 1 = 5. Strokes thus stay within 1 to 6.
      unit = b % 9 == 7 ? 26 : b % 9 == 8 ? static_cast<u16>(ctx->componentFirst + b % 4) : static_cast<u16>(b % 6 + 1);
    } else {
      unit = static_cast<u16>('a' + b % 26);
    }
    SymbBufAddExplicit(symbols, unit, 0, 255);
  }
  u32 count = 0;
  ChnBuildCandidates(ctx, &count);
  ChnPhrase phrase;
  u16 shown = 0;
  while (shown < 30 && ChnGetCandidate(ctx, shown, &phrase) == StatusOk) {
    if (phrase.count == 0 || phrase.count > ChnPhraseMax) fuzz::Broken("a candidate of no or too many characters");
    ++shown;
  }
  u8 consumed = 0;
  // Here the first candidate is chosen, and without a spelling record, unlike in ComposeAndCommit.
  if (shown > 0 && ChnSelectCandidate(ctx, 0, nullptr, &consumed) <= StatusSelectionComplete) {
    if (consumed > symbols->symbolCount) fuzz::Broken("a selection covering more symbols than typed");
    ChnCommitPhrase(ctx);
  }
  for (u16 i = 0; i < 16; ++i) {
    u8 codes[ChnInputCodes];
    // length goes in as the capacity and comes back as the length used, so it has to be set anew
    // before each call; the second call below offers only 5 of the bytes in codes.
    u8 length = ChnInputCodes;
    if (ChnGetStrokeSpelling(ctx, ChnCharOfIndex(ctx, i), codes, &length, 0) == StatusOk && length > ChnInputCodes)
      fuzz::Broken("a stroke spelling longer than its capacity");
    length = 5;
    if (ChnGetCodeOfChar(ctx, ChnCharOfIndex(ctx, i), codes, &length, 0) == StatusOk && length > 5)
      fuzz::Broken("a code longer than five letters");
  }
  SymbBufClear(symbols);
  ChnResetState(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  u16 id = ChnDbIdFuzzy;
  // The id is taken from bytes 40 and 41, low byte first, and only if it is one of the two known
  // ids; a shorter input or another value keeps ChnDbIdFuzzy.
  if (size > 41 && data[41] == 0 && (data[40] == ChnDbIdTraditional || data[40] == ChnDbIdFuzzy)) id = data[40];
  auto bound = std::make_unique<Bound>();
  std::memset(static_cast<void*>(bound.get()), 0, sizeof(Bound));
  bound->data = data;
  bound->size = size;
  auto symbols = std::make_unique<WordSymbInfo>();
  std::memset(static_cast<void*>(symbols.get()), 0, sizeof(WordSymbInfo));
  ChineseContext* ctx = &bound->ctx;
  if (ChnInit(ctx, symbols.get(), 0) != StatusOk) fuzz::Broken("ChnInit failed");
  // The result is ignored on purpose of coverage alone: attaching is tried whether or not the file
  // verifies, and it decides by its own status.
  ChnDbVerify(ctx, id, Read);
  if (ChnAttachDb(ctx, id, Read) == StatusOk) {
    u16 text[70];
    u16 length = 0;
    if (ChnGetDbVersionText(ctx, text, 70, &length) == StatusOk && length != 32)
      fuzz::Broken("a version text of another length than 32");
    for (u32 mode = 0; mode <= ChnModeQuick; ++mode) {
      // A mode that cannot be set for this database is skipped, so the code below runs only in a
      // mode that was accepted.
      if (ChnSetInputMode(ctx, mode) != StatusOk) continue;
      bound->reads = 0;
      // Indexes run 8 past the limit so that out-of-range ones are tried too: a limit of 100 gives
      // 108, and one of 5000 gives 300.
      const u32 indexes = ctx->charIndexLimit < 300 ? ctx->charIndexLimit + 8u : 300u;
      for (u32 i = 0; i < indexes; ++i) {
        const u16 c = ChnCharOfIndex(ctx, static_cast<u16>(i));
        for (u8 n = 0; n < 9; ++n) {
          // One character may have several indexes; n counts through them until ChnNoChar, at most
          // nine.
          if (ChnCharIndex(ctx, c, n) == ChnNoChar) break;
          if (ctx->charCacheCount > ChnCharCacheSize) fuzz::Broken("more indexes cached than the cache holds");
        }
        ChnIndexByte(ctx, static_cast<u16>(i));
        ChnIndexByteB(ctx, static_cast<u16>(i));
        u16 values[8];
        if (ChnReadPhraseList(ctx, values, static_cast<u16>(i), 8, 0) > 8 ||
            ChnReadPhraseList(ctx, values, static_cast<u16>(i), 8, 1) > 8)
          fuzz::Broken("a code list read more values than asked for");
        ChnIsSpecialChar(ctx, c);
      }
      ChnAddSpecialChars(ctx);
      CandAddFrequentChars(ctx);
      // A context of one character with code 1 is set up so that CandAddFollowers has something to
      // follow; its length goes back to 0 afterwards.
      ctx->contextLengths[0] = 1;
      ctx->contextCodes[0] = 1;
      CandAddFollowers(ctx);
      CandAddFrequentChars(ctx);
      ctx->contextLengths[0] = 0;
      // Candidates are numbered from 1 here, so the loop includes count itself.
      for (u16 n = 1; n <= ctx->candidateList.count; ++n) {
        ChnPhrase phrase;
        CandListGet(&ctx->candidateList, &phrase, n);
        CandMapCodes(ctx, &phrase, ChnInCodeSpace(ctx) ? CandCodesStrokeIndexes : CandCodesCharIndexes);
      }
      ChnDbReader* r = &ctx->dbReader;
      // The reader is pointed at the phonetic sub-database for these direct reads. It has to go
      // back to 0 below, also when the header does not load, because ChnDbScanPairs uses the same
      // reader later.
      r->blocks[0].basePos = ctx->phoneticSubDbPos;
      if (ChnDbLoadSubHeader(r) == StatusOk) {
        for (int k = 0; k < 8; ++k) ChnDbSkipCodes(r);
        u32 limit = 100;
        ChnDbReadCodeRun(r, &limit, 7);
        for (int k = 0; k < 8; ++k) ChnDbReadCharCode(r);
        for (u8 level = 0; level < ChnMaxLevels; ++level) ChnDbReadOffset(r, level, 1);
        u8 value, kind, block;
        for (u16 code = 0; code < 300; code += 7) ChnDbFindPairEntry(r, code, &value, &kind, &block);
        for (u8 g = 0; g < 14; ++g) {
          u16 codes[8];
          u8 count = 0;
          if (ChnDbCodeRange(r, g, 1, 8, codes, &count) == StatusOk && count > 8)
            fuzz::Broken("a key group page longer than asked for");
        }
        ChnDbPairCode(r, 1, 1, 2, 1);
      }
      r->blocks[0].basePos = 0;
      // Syllables, match paths and the phrase walk over whatever the tables hold.
      if (mode <= ChnModeBopomofo) {
        bound->reads = 0;
        static const char* const spellings[] = {"ZhongLe", "Zh", "BuDe\x1b", "A", "LanZongChang"};
        static const u8 bopomofo[] = {0xCE, 0xA3, 0xA0, 0xC2, 0x9A};
        // Each spelling is looked up twice, with no option bit set and with the nine lowest bits
        // set.
        for (u16 mask : {0, 0x1FF}) {
          ctx->dbOptionMask = mask;
          for (int k = 0; k < 6; ++k) {
            SpellingEntry e{};
            if (k < 5) {
              for (const char* c = spellings[k]; *c; ++c) e.codes[e.length++] = static_cast<u8>(*c);
            } else {
              // The sixth entry comes from a byte array without a terminating zero, so it is
              // copied by its size.
              std::memcpy(e.codes, bopomofo, sizeof bopomofo);
              e.length = sizeof bopomofo;
            }
            u8 tones[ChnMaxSegments];
            ChnPhraseLookup(ctx, &e, tones, e.length);
            // matchCount is tested before it is used as an index, since a lookup without a match
            // leaves no last end to read.
            if (ctx->matchCount > ChnMaxSegments || (ctx->matchCount && ctx->matchEnds[ctx->matchCount - 1] > ChnMatchWords))
              fuzz::Broken("a match path beyond its arrays");
            CandListSetStale(&ctx->candidateList);
            u8 exists = 0, toneMask = 0;
            // The match path left by the lookup is searched five times: plainly, for existence,
            // for tones, and behind a prefix of one and of three codes.
            PhraseSearch(ctx, CandCodesCharIndexes, 1, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr,
                         &ctx->candidateList);
            PhraseSearch(ctx, CandCodesCharIndexes, 0, &exists, 0, nullptr, nullptr, nullptr, 0, 0, nullptr,
                         &ctx->candidateList);
            PhraseSearch(ctx, CandCodesCharIndexes, 0, nullptr, 1, &toneMask, nullptr, nullptr, 0, 0, nullptr,
                         &ctx->candidateList);
            const u16 prefix[3] = {1, 2, 3};
            PhraseSearch(ctx, CandCodesCharIndexes, 1, nullptr, 0, nullptr, nullptr, prefix, 1, 0, nullptr,
                         &ctx->candidateList);
            PhraseSearch(ctx, CandCodesCharIndexes, 0, &exists, 0, nullptr, nullptr, prefix, 3, 1, nullptr,
                         &ctx->candidateList);
          }
        }
        ctx->dbOptionMask = 0;
        for (u16 i = 0; i < 40; ++i) {
          u8 letters[8];
          u8 n = 0;
          CharSpelling(ctx, i, letters, &n, static_cast<u8>(i & 1));
          if (n > 6) fuzz::Broken("a character spelling of more than 6 letters");
        }
        ctx->inputCodeCount = 3;
        ctx->inputCodes[0] = 2;
        ctx->inputCodes[1] = 5;
        ctx->inputCodes[2] = 9;
        InitialsMatchPath(ctx);
        // The key index and the generation over keys taken from the file's first bytes.
        for (u16 mask : {0, 0x1FF}) {
          ctx->dbOptionMask = mask;
          // The key count runs from 0 to 8, so a size that is a multiple of 9 also tries
          // generation with no keys.
          ctx->inputCodeCount = static_cast<u8>(size % 9);
          for (u8 i = 0; i < ctx->inputCodeCount; ++i) ctx->inputCodes[i] = i < size ? data[i] : 2;
          SpellListInit(&ctx->spellingList);
          ctx->spellingList.candidates = &ctx->candidateList;
          PinyinGenerateSpellings(ctx, 0);
          u32 runs[ChnMaxKeys + 2];
          u8 count = 0, mark = 0;
          SpellingEntry e{};
          KeyIndexWalk(ctx, ctx->inputCodes, ctx->inputCodeCount, 2, &e, runs, 0, &count, &mark);
          if (count > 32) fuzz::Broken("a key index run of more than 32 codes");
        }
        // Options, keys and match path are cleared so that ComposeAndCommit does not start from
        // what the loops above left.
        ctx->dbOptionMask = 0;
        ctx->inputCodeCount = 0;
        ctx->matchCount = 0;
        ComposeAndCommit(ctx, symbols.get(), bound.get());
      }
      if (ChnInCodeSpace(ctx)) TypeInCodeMode(ctx, symbols.get(), bound.get(), data, size);
      u16 out[255];
      ChnDbScanPairs(r, 0, 0, 600, 0, out);
      u32 count = 0;
      ChnBuildCandidates(ctx, &count);
    }
  }
  // UTF-8 reads up to 4 bytes without a length: the input goes through a padded copy.
  for (std::size_t at = 0; at < size && at < 64; ++at) {
    // Near the end the missing bytes stay 0: with 5 bytes of input, at = 4 decodes data[4]
    // followed by three zeros.
    u8 padded[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 4 && at + k < size; ++k) padded[k] = data[at + k];
    u16 unit = 0;
    u8 length = 0;
    if (ChnUtf8Decode(ctx, padded, &unit, &length) == StatusOk && (length == 0 || length > 4))
      fuzz::Broken("a decoded unit of no length");
  }
  // The observer is taken off while the context and the symbols both still exist; they are freed
  // on return.
  SymbBufSetObserver(symbols.get(), 1, nullptr, nullptr);
  return 0;
}
