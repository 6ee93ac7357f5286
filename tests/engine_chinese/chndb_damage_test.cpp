// Truncated and byte-flipped databases swept through every reader entry point: each
// call ends with a status, never a crash, an overrun or a hang.
#include <gtest/gtest.h>

#include <string>

#include "chinese/chncodes.h"
#include "chinese/chnphonetic.h"
#include "chinese/chnsegments.h"
#include "chinese/chnstroke.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

// Typing in the code modes: strokes with wildcards, delimiters and a component, or
// code letters; every candidate of the first pages read and the first one chosen.
void TypeInCodeModes(ChineseContext* ctx, WordSymbInfo* symbols) {
  // The keys depend on the mode: the stroke mode types these strings, the other code modes the
  // letter strings below.
  static const std::u16string stroke[] = {u"\u0002\u0005\u0001\u0002\u001A\u0002\u0005", u"\u0006\u0005",
                                          u"\u2F01\u0005\u0001", u"\u0001\u0001\u0002\u0001\u0004\u0006"};
  static const std::u16string letters[] = {u"l", u"ab", u"hapi", u"abcde"};
  // A database offers only some of these modes. One that is refused is skipped, so its keys are
  // never typed under a mode left over from before.
  for (u32 mode = ChnModeStroke; mode <= ChnModeQuick; ++mode) {
    if (ChnSetInputMode(ctx, mode) != StatusOk) continue;
    for (const std::u16string& keys : mode == ChnModeStroke ? stroke : letters) {
      // Without this the keys of the previous string would still be in front, and only the first
      // input would be the one listed.
      SymbBufClear(symbols);
      for (char16_t k : keys) SymbBufAddExplicit(symbols, k, 0, 255);
      u32 count = 0;
      ChnBuildCandidates(ctx, &count);
      ChnPhrase phrase;
      // Twenty candidates are asked for whatever count says, so indexes past the end of a short or
      // empty list are requested too.
      for (u16 i = 0; i < 20; ++i) ChnGetCandidate(ctx, i, &phrase);
      ChnSelectCandidate(ctx, 0, nullptr, nullptr);
    }
    SymbBufClear(symbols);
    for (u16 i = 0; i < 24; ++i) {
      u8 codes[16];
      // Length starts at the size of codes, 16, and is handed over by pointer.
      u8 length = 16;
      ChnGetStrokeSpelling(ctx, ChnCharOfIndex(ctx, i), codes, &length, 0);
      ChnGetCodeOfChar(ctx, ChnCharOfIndex(ctx, i), codes, &length, 0);
    }
  }
}

// Drives everything the module reads; returns the attach status, and what the checksum
// check said of the database in *verified.
EngineStatus Exercise(ChnHost& host, const std::vector<u8>& bytes, u16 id, EngineStatus* verified = nullptr) {
  // A refused file is still used: the version text, the checksum check and the mode switches below
  // run on it as well, and only the table readers need a successful attach.
  const EngineStatus attached = host.Attach(bytes, id);
  ChineseContext* ctx = host.ctx();
  u16 text[70];
  u16 length = 0;
  ChnGetDbVersionText(ctx, text, 70, &length);
  const EngineStatus checked = ChnDbVerify(ctx, id, &ChnHost::Read);
  if (verified != nullptr) *verified = checked;
  // The status of the mode switch is ignored on purpose of coverage: with a database attached, the
  // readers also run after a refused mode.
  for (u32 mode = 0; mode <= 4; ++mode) {
    ChnSetInputMode(ctx, mode);
    if (attached != StatusOk) continue;
    // The header tests find an index limit of 16 for the pinyin source, so indexes 16 to 23 reach
    // beyond its characters.
    for (u16 i = 0; i < 24; ++i) {
      const u16 c = ChnCharOfIndex(ctx, i);
      ChnCharIndex(ctx, c, 0);
      // Steps of 97 spread the lookups from 0x4E00 to 0x56B7, whether or not the database has the
      // character; the last argument asks for a second index.
      ChnCharIndex(ctx, static_cast<u16>(0x4E00 + i * 97), 1);
      ChnIndexByte(ctx, i);
      ChnIndexByteB(ctx, i);
      u16 values[8];
      ChnReadPhraseList(ctx, values, i, 8, 0);
      ChnReadPhraseList(ctx, values, i, 8, 1);
      ChnIsSpecialChar(ctx, c);
      SyllCharWeight(ctx, CandCodesCharIndexes, i);
      SyllCharWeight(ctx, CandCodesStrokeIndexes, i);
    }
    const u8 zhong[] = {'Z', 'h', 'o', 'n', 'g'}, bopomofo[] = {0xCE, 0xA3, 0xA0};
    CharIndexBySpelling(ctx, u'中', zhong, 5);
    CharIndexBySpelling(ctx, u'中', bopomofo, 3);
    CandListReset(&ctx->candidateList);
    SyllAddAllChars(ctx, CandCodesCharIndexes);
    SyllAddAllChars(ctx, CandCodesStrokeIndexes);
    u32 count = 0;
    ChnBuildCandidates(ctx, &count);
    ChnPhrase phrase;
    ChnGetCandidate(ctx, 0, &phrase);
    ChnAddSpecialChars(ctx);
    CandAddFrequentChars(ctx);
    // One code of context is set by hand, so that the followers and the second round of frequent
    // characters have something to go on. The length returns to 0 below, or the next mode would
    // start with this context.
    ctx->contextLengths[0] = 1;
    ctx->contextCodes[0] = 11;
    CandAddFollowers(ctx);
    CandAddFrequentChars(ctx);
    ctx->contextLengths[0] = 0;
    // The calls from here to the code ranges read relative to the phonetic sub-database, so its
    // position becomes the base; it goes back to 0 before the pair scan.
    ctx->dbReader.blocks[0].basePos = ctx->phoneticSubDbPos;
    ChnDbLoadSubHeader(&ctx->dbReader);
    ChnDbSkipCodes(&ctx->dbReader);
    u32 limit = 200;
    ChnDbReadCodeRun(&ctx->dbReader, &limit, 3);
    ChnDbReadCharCode(&ctx->dbReader);
    for (u8 level = 0; level < 6; ++level) ChnDbReadOffset(&ctx->dbReader, level, 1);
    u8 v, k, b;
    ChnDbFindPairEntry(&ctx->dbReader, 5, &v, &k, &b);
    u16 codes[8];
    u8 n;
    // Group 0 is answered with StatusNotFound even on an intact database, and a sub-header
    // claiming 13 groups is refused, so the numbers overrun at both ends.
    for (u8 g = 0; g < 14; ++g) ChnDbCodeRange(&ctx->dbReader, g, 1, 8, codes, &n);
    ctx->dbReader.blocks[0].basePos = 0;
    u16 out[255];
    ChnDbScanPairs(&ctx->dbReader, 50, 0, 200, 0, out);
  }
  if (attached == StatusOk) TypeInCodeModes(ctx, host.symbols());
  return attached;
}

class ChnDamage : public ::testing::TestWithParam<std::pair<const char*, u16>> {};

TEST_P(ChnDamage, EveryTruncationEndsWithAStatus) {
  const auto [name, id] = GetParam();
  const std::vector<u8> good = WrittenDb(name);
  int refused = 0;
  for (std::size_t size = 0; size < good.size(); ++size) {
    ChnHost host;
    // Odd lengths are read with at most 5 bytes a delivery, even ones without such a cap, so reads
    // that need several deliveries meet the cut as well.
    host.maxDelivery = size % 2 ? 5 : 0xFFFFFFFF;
    const std::vector<u8> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    if (Exercise(host, cut, id) != StatusOk) ++refused;
    // A cut may attach or not; the status is only counted, while the host's budget must hold for
    // each length.
    ASSERT_FALSE(host.overBudget) << name << " cut at " << size;
  }
  // Up to the last table's header at least, a cut file does not attach.
  EXPECT_GT(refused, 113);
}

TEST_P(ChnDamage, EveryFlippedByteEndsWithAStatus) {
  const auto [name, id] = GetParam();
  std::vector<u8> bytes = WrittenDb(name);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // The masks turn a byte such as 10 into 245, 138 and 11: all bits changed, a large jump, and a
    // step of one.
    for (u8 mask : {u8{0xFF}, u8{0x80}, u8{0x01}}) {
      // The same XOR after the call restores the byte, so each round damages exactly one byte of
      // one shared copy.
      bytes[at] ^= mask;
      ChnHost host;
      host.successAtEnd = at % 2 == 0;
      EngineStatus verified = StatusOk;
      Exercise(host, bytes, id, &verified);
      bytes[at] ^= mask;
      ASSERT_FALSE(host.overBudget) << name << " byte " << at << " mask " << int(mask);
      // The stored checksum itself aside, the check finds every flip, the careless host's
      // success past the end notwithstanding.
      if (at != 38 && at != 39) {
        EXPECT_EQ(verified, StatusDbCorrupt) << name << " byte " << at;
      }
    }
  }
}

// The id must be the one the source is written for, or attaching would stop at StatusLdbMismatch
// and the readers would not run. The source name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(Sources, ChnDamage,
                         ::testing::Values(std::pair{"pinyin", u16{225}}, std::pair{"bopomofo", u16{224}},
                                           std::pair{"combined", u16{225}}, std::pair{"stroke", u16{224}},
                                           std::pair{"strokes", u16{224}}, std::pair{"cangjie", u16{224}}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
}  // namespace qwo::test
