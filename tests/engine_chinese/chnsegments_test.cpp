// Composing phrases: the segment stack's limits, selection of literal candidates,
// undo and reset, the composed phrase and its commit, and the context phrases.
#include <gtest/gtest.h>

#include <vector>

#include "chinese/chnsegments.h"
#include "chn_host.h"

namespace qwo::test {
namespace {

// The values run upwards from first, so the result serves equally as characters (from 0x4E00) or
// as database indexes (from 0). A count of 0 gives an empty vector, which the empty-segment case
// relies on.
std::vector<u16> Chars(u8 n, u16 first) {
  std::vector<u16> v(n);
  for (u8 k = 0; k < n; ++k) v[k] = static_cast<u16>(first + k);
  return v;
}

// The count doubles as the write position, so it ends equal to the number of codes. Nothing checks
// the room in chars; the list has to fit.
ChnPhrase PhraseOf(std::initializer_list<u16> codes) {
  ChnPhrase p{};
  for (u16 c : codes) p.chars[p.count++] = c;
  return p;
}

// Copies the codes of the newest n phrases, oldest of them first, into one flat list without the
// boundaries between them. If fewer than n phrases are held the total is 0 and the list comes back
// empty.
std::vector<u16> ContextCodes(ChineseContext* ctx, u8 n) {
  const u16* start = nullptr;
  const u8 total = ContextGetPhrases(ctx, &start, n);
  return std::vector<u16>(start, start + (start != nullptr ? total : 0));
}

TEST(ChnSegments, StackLimitsAtTheirEdges) {
  struct Case {
    const char* what;
    std::vector<u8> pushes;  // characters of each push
    EngineStatus last;       // status of the last push
  };
  // Two limits apply at once: 32 segments and 32 characters over all segments. 16 + 16 = 32 still
  // fits, while 16 + 17 = 33 is refused at the second push and the first segment stays. An empty
  // segment is refused with the same status as a full stack.
  const Case cases[] = {
      {"32 one-character segments fill the stack", std::vector<u8>(32, 1), StatusOk},
      {"a 33rd segment is refused", std::vector<u8>(33, 1), StatusSymbolBufferFull},
      {"32 characters on the first push", {32}, StatusOk},
      {"33 characters on the first push", {33}, StatusSymbolBufferFull},
      {"two segments reaching 32 characters", {16, 16}, StatusOk},
      {"two segments reaching 33 characters", {16, 17}, StatusSymbolBufferFull},
      {"an empty segment", {0}, StatusSymbolBufferFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SegmentStack s{};
    SegStackClear(&s);
    EngineStatus r = StatusOk;
    for (size_t k = 0; k < c.pushes.size(); ++k) {
      // Each push starts again at 0x4E00, so segments repeat each other's characters; the limits
      // depend on counts alone.
      const std::vector<u16> chars = Chars(c.pushes[k], 0x4E00);
      // Copied before every push, because which push is refused is only known afterwards.
      const SegmentStack before = s;
      r = SegStackPush(&s, chars.data(), nullptr, c.pushes[k], 1);
      // Every push but the last has to succeed, otherwise the final status would belong to a
      // different edge than the one the case names.
      if (k + 1 < c.pushes.size()) {
        ASSERT_EQ(r, StatusOk);
      }
      if (r != StatusOk) {
        EXPECT_EQ(s.segmentCount, before.segmentCount);  // a refused push leaves the stack as it was
        EXPECT_EQ(s.codeCount, before.codeCount);
      }
    }
    EXPECT_EQ(r, c.last);
  }
}

TEST(ChnSegments, ConsumedCountsPhraseAndPop) {
  SegmentStack s{};
  SegStackClear(&s);
  EXPECT_EQ(SegStackPop(&s), StatusSymbolBufferEmpty);
  ChnPhrase out;
  EXPECT_EQ(SegStackGetPhrase(&s, &out, nullptr), StatusSymbolBufferEmpty);
  const u16 a[] = {u'中', u'国'}, ai[] = {11, 20};
  const u16 b[] = {u'人'};
  const u16 c[] = {u'民', u'好'}, ci[] = {30, 31};
  // The last argument is the number of input symbols the segment covers, separate from its number
  // of characters: here two characters cover 2 symbols, then one covers 3, then two cover 1.
  ASSERT_EQ(SegStackPush(&s, a, ai, 2, 2), StatusOk);
  ASSERT_EQ(SegStackPush(&s, b, nullptr, 1, 3), StatusOk);
  ASSERT_EQ(SegStackPush(&s, c, ci, 2, 1), StatusOk);
  // 2 + 3 + 1 symbols, although the stack holds five characters.
  EXPECT_EQ(SegStackConsumed(&s), 6);
  ChnPhrase chars, indexes;
  ASSERT_EQ(SegStackGetPhrase(&s, &chars, &indexes), StatusOk);
  EXPECT_EQ(std::vector<u16>(chars.chars, chars.chars + chars.count), (std::vector<u16>{u'中', u'国', u'人', u'民', u'好'}));
  // The segment pushed without indexes still takes its place, filled with ChnNoChar, so that
  // position k means the same character in both phrases.
  EXPECT_EQ(std::vector<u16>(indexes.chars, indexes.chars + indexes.count),
            (std::vector<u16>{11, 20, ChnNoChar, 30, 31}));
  // One ChnNoChar among the five is enough to make the phrase incomplete.
  EXPECT_FALSE(PhraseIsComplete(&indexes));
  // Pop takes the newest segment, which has two characters but covers one symbol: consumed falls
  // from 6 to 5 and the characters from 5 to 3.
  ASSERT_EQ(SegStackPop(&s), StatusOk);
  EXPECT_EQ(SegStackConsumed(&s), 5);
  ASSERT_EQ(SegStackGetPhrase(&s, &chars, &indexes), StatusOk);
  EXPECT_EQ(chars.count, 3);
  ASSERT_EQ(SegStackPop(&s), StatusOk);
  ASSERT_EQ(SegStackPop(&s), StatusOk);
  EXPECT_EQ(s.codeCount, 0);
  EXPECT_EQ(SegStackConsumed(&s), 0);
  ASSERT_EQ(SegStackGetPhrase(&s, &chars, &indexes), StatusSymbolBufferEmpty);
  // After popping everything the stack takes a full first segment again.
  const std::vector<u16> full = Chars(32, 0x4E00);
  EXPECT_EQ(SegStackPush(&s, full.data(), nullptr, 32, 4), StatusOk);
}

TEST(ChnSegments, ContextPhrasesReplaceByLength) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  struct Case {
    const char* what;
    u8 first, second;
    std::vector<u8> lengths;  // context lengths afterwards
  };
  // The sum of both lengths decides. 10 + 20 = 30 keeps both phrases, while 10 + 22 = 32 and 15 +
  // 20 = 35 drop the older one. A phrase of 32 codes alone reaches the limit, so it is not stored
  // and the earlier phrase goes too.
  const Case cases[] = {
      {"20 codes after 15 keep only the new phrase", 15, 20, {20}},
      {"20 codes after 10 keep both", 10, 20, {10, 20}},
      {"22 codes after 10 reach the limit", 10, 22, {22}},
      {"a 32-code phrase empties the context", 3, 32, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContextClear(ctx);
    ChnPhrase p{};
    p.count = c.first;
    for (u8 k = 0; k < c.first; ++k) p.chars[k] = static_cast<u16>(100 + k);
    ContextAddPhrase(ctx, &p);
    // The same phrase object is used again. The second length is greater than the first in each
    // case, so no code from the 100 range survives in it.
    p.count = c.second;
    for (u8 k = 0; k < c.second; ++k) p.chars[k] = static_cast<u16>(200 + k);
    ContextAddPhrase(ctx, &p);
    std::vector<u8> lengths;
    // A length of 0 ends the list. Looking at up to three entries lets a phrase too many show up
    // as a mismatch.
    for (u8 k = 0; k < 3 && ctx->contextLengths[k] != 0; ++k) lengths.push_back(ctx->contextLengths[k]);
    EXPECT_EQ(lengths, c.lengths);
    if (!c.lengths.empty()) {
      const std::vector<u16> last = ContextCodes(ctx, 1);
      ASSERT_EQ(last.size(), c.second);
      // First phrases start at 100 and second ones at 200, so the first code tells which phrase
      // was kept.
      EXPECT_EQ(last.front(), 200);
    }
  }
  // The oldest phrase moves to the front when a third one comes.
  ContextClear(ctx);
  ChnPhrase a = PhraseOf({1, 2}), b = PhraseOf({3}), d = PhraseOf({4, 5, 6});
  ContextAddPhrase(ctx, &a);
  ContextAddPhrase(ctx, &b);
  ContextAddPhrase(ctx, &d);
  // {1, 2} is gone and {3} has taken its place. The two phrases left lie next to each other, which
  // is why one start pointer and a total are enough to return both.
  EXPECT_EQ(ContextCodes(ctx, 2), (std::vector<u16>{3, 4, 5, 6}));
  EXPECT_EQ(ContextCodes(ctx, 1), (std::vector<u16>{4, 5, 6}));
  // Two phrases are held, so a request for three yields 0 and not the two that exist.
  EXPECT_EQ(ContextGetPhrases(ctx, nullptr, 3), 0);
}

TEST(ChnSegments, HostContextCharacters) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  struct Case {
    const char* what;
    std::u16string text;
    std::vector<u16> codes;  // the context phrases, one code each
  };
  // The codes are the characters' indexes in the pinyin database: 不 4, 的 7, 了 8, 中 11. In the
  // first case 不 is dropped because only the last two characters are kept.
  const Case cases[] = {
      {"the last two characters", u"不中的", {11, 7}},
      {"one character", u"了", {8}},
      {"an unknown character drops what came before it", u"中x的", {7}},
      {"a special character at the end leaves nothing", u"中，", {}},
      {"the extra character is no context", u"的〇", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ChnSetContextChars(ctx, reinterpret_cast<const u16*>(c.text.data()), c.text.size()), StatusOk);
    // Both flags are set even in the cases that leave no context: the host has spoken, and
    // candidates built earlier no longer match.
    EXPECT_EQ(ctx->contextFromHost, 1);
    EXPECT_EQ(ctx->listsStale, 1);
    std::vector<u16> codes;
    for (u8 k = 0; k < 2 && ctx->contextLengths[k] != 0; ++k) {
      // Each host character is a phrase of its own, and only with lengths of 1 does
      // contextCodes[k] belong to phrase k.
      EXPECT_EQ(ctx->contextLengths[k], 1);
      codes.push_back(ctx->contextCodes[k]);
    }
    EXPECT_EQ(codes, c.codes);
  }
  // Null text is accepted only together with a length of 0, which means an empty context.
  EXPECT_EQ(ChnSetContextChars(ctx, nullptr, 2), StatusOutOfRange);
  ASSERT_EQ(ChnSetContextChars(ctx, nullptr, 0), StatusOk);
  EXPECT_EQ(ctx->contextLengths[0], 0);
  EXPECT_EQ(ChnSetContextChars(nullptr, nullptr, 0), StatusNotInitialised);
  // A committed phrase replaces the host's context instead of joining it.
  const std::u16string text = u"中的";
  ASSERT_EQ(ChnSetContextChars(ctx, reinterpret_cast<const u16*>(text.data()), text.size()), StatusOk);
  ChnPhrase p = PhraseOf({4});
  ContextAddPhrase(ctx, &p);
  EXPECT_EQ(ContextCodes(ctx, 1), (std::vector<u16>{4}));
  // 中 and 的 were two phrases; after the added one only a single phrase is left, so asking for two
  // gives 0.
  EXPECT_EQ(ContextGetPhrases(ctx, nullptr, 2), 0);
  EXPECT_EQ(ctx->contextFromHost, 0);
}

// The host's calling order over digit keys: each symbol offers a digit, so the
// digits entry is the interpretation and its one candidate the text.
class DigitInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
    ctx = host.ctx();
    ASSERT_EQ(ChnEnableFeature(ctx, 6), StatusOk);
    // Without the syllable matcher, which would read the keys' letters first.
    ASSERT_EQ(ChnClearOption(ctx, ChnOptionSyllableTrie), StatusOk);
  }
  // Adds one symbol with two equally weighted readings, the letter and the digit.
  void Key(u16 digit, u16 letter) {
    const u16 forms[] = {letter, digit};
    const u8 weights[] = {2, 2};
    ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), forms, weights, 2, 0, 255), StatusOk);
  }
  EngineStatus Build() {
    u32 count = 0;
    return ChnBuildCandidates(ctx, &count);
  }
  // Reading matters for the order of calls: a candidate has to be read through here after a build
  // before ChnSelectCandidate accepts its index.
  ChnPhrase Candidate(u16 i) {
    ChnPhrase p{};
    EXPECT_EQ(ChnGetCandidate(ctx, i, &p), StatusOk);
    return p;
  }
  ChnHost host;
  ChineseContext* ctx = nullptr;
};

TEST_F(DigitInput, SelectionCommitsThroughTheHostOrder) {
  Key(u'2', u'a');
  Key(u'3', u'd');
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(ChnGetSpellingType(ctx, 0), SpellTypeDigits);
  EXPECT_EQ(Candidate(0).count, 2);
  EXPECT_EQ(Candidate(0).chars[0], u'2');
  ChnSpelling spelling;
  u8 consumed = 0;
  // There is only candidate 0. The refused index changes nothing, so the valid selection right
  // after it still works.
  EXPECT_EQ(ChnSelectCandidate(ctx, 1, &spelling, &consumed), StatusBadLength);
  // The candidate covers both typed symbols, so no input is left and the status is
  // StatusSelectionComplete, not StatusOk.
  EXPECT_EQ(ChnSelectCandidate(ctx, 0, &spelling, &consumed), StatusSelectionComplete);
  EXPECT_EQ(consumed, 2);
  EXPECT_EQ(spelling.count, 0);
  // The lists are out of date after a selection: nothing can be chosen twice.
  EXPECT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSymbolBufferLocked);
  ChnPhrase phrase;
  ASSERT_EQ(ChnGetComposedPhrase(ctx, &phrase, &spelling, &consumed), StatusOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(phrase.chars), phrase.count), u"23");
  EXPECT_EQ(consumed, 2);
  // With every symbol covered by a segment there is nothing to match, and the build reports that
  // in place of StatusOk.
  EXPECT_EQ(Build(), StatusSelectionComplete);

  // A literal segment has no database index: the commit clears the context.
  ChnPhrase old = PhraseOf({7});
  // Puts something into the context first, so that the clearing by the commit can be seen.
  ContextAddPhrase(ctx, &old);
  ASSERT_EQ(ChnCommitPhrase(ctx), StatusOk);
  EXPECT_EQ(ctx->contextLengths[0], 0);
  // The first commit emptied the segment stack, so a second one has nothing to commit.
  EXPECT_EQ(ChnCommitPhrase(ctx), StatusSymbolBufferEmpty);
  EXPECT_EQ(ChnGetComposedPhrase(ctx, &phrase, nullptr, nullptr), StatusSymbolBufferEmpty);
  // The phrase still held "23" from the earlier call; a failed call sets its count to 0.
  EXPECT_EQ(phrase.count, 0);
  // State after the commit: the host clears its symbols and starts again.
  ASSERT_EQ(SymbBufClear(host.symbols()), StatusOk);
  Key(u'4', u'g');
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(Candidate(0).chars[0], u'4');
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
}

TEST_F(DigitInput, UndoUncoversTheSymbolsAgain) {
  Key(u'2', u'a');
  Key(u'3', u'd');
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(ChnUndoSegment(ctx), StatusNothingToUndo);
  EXPECT_EQ(ChnResetMatch(ctx), StatusNothingToUndo);
  EXPECT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusBadLength);  // no candidate read yet
  EXPECT_EQ(Candidate(0).count, 2);
  ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSelectionComplete);
  // Undo removes the segment and marks both symbols it covered as changed, along with the input as
  // a whole, so the next build matches them again.
  ASSERT_EQ(ChnUndoSegment(ctx), StatusOk);
  EXPECT_EQ(ctx->symbolChanged[0], 1);
  EXPECT_EQ(ctx->symbolChanged[1], 1);
  EXPECT_EQ(ctx->inputChanged, 1);
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(Candidate(0).count, 2);
  // The second round checks that undo restores a state from which the whole cycle can be repeated.
  ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSelectionComplete);
  ASSERT_EQ(ChnUndoSegment(ctx), StatusOk);
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(Candidate(0).count, 2);

  // Backspace after a selection: the segment covered a symbol that is gone.
  ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSelectionComplete);
  // The segment covers 2 symbols but only 1 remains. The next build drops the segment by itself,
  // without an undo, and offers the one digit left.
  ASSERT_EQ(SymbBufDeleteLast(host.symbols()), StatusOk);
  ASSERT_EQ(Build(), StatusOk);
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
  EXPECT_EQ(Candidate(0).count, 1);
  ASSERT_EQ(ChnSelectCandidate(ctx, 0, nullptr, nullptr), StatusSelectionComplete);
  EXPECT_EQ(ChnResetMatch(ctx), StatusOk);
  EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
  // After the reset the old lists cannot be read until another build.
  EXPECT_EQ(ChnGetCandidate(ctx, 0, nullptr), StatusSymbolBufferLocked);
}

TEST(ChnSegments, CommitLearnsWholeOrBySegment) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  ChineseContext* ctx = host.ctx();
  struct Case {
    const char* what;
    std::vector<u8> segments;
    std::vector<u8> lengths;  // context phrases afterwards
  };
  // Several segments are joined into one phrase up to 8 characters: 4 + 4 = 8 is joined, 3 + 3 + 3
  // = 9 and 5 + 5 = 10 are not. A single segment of nine is kept whole. Of three separate phrases
  // the context keeps the last two, hence {3, 3}.
  const Case cases[] = {
      {"two segments of five characters: two phrases", {5, 5}, {5, 5}},
      {"two segments of four characters: one phrase of eight", {4, 4}, {8}},
      {"one segment of nine characters", {9}, {9}},
      {"three segments of three characters: each on its own", {3, 3, 3}, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContextClear(ctx);
    u16 next = 0;
    for (u8 n : c.segments) {
      // Indexes carry on from one segment to the next, for example 0-3 and then 4-7, so the last
      // code identifies the last character committed.
      std::vector<u16> indexes = Chars(n, next);
      next = static_cast<u16>(next + n);
      // The same array serves as characters and as indexes. The indexes must be given, since a
      // segment without them would make the commit clear the context.
      ASSERT_EQ(SegStackPush(&ctx->segmentStack, indexes.data(), indexes.data(), n, 1), StatusOk);
    }
    ASSERT_EQ(ChnCommitPhrase(ctx), StatusOk);
    std::vector<u8> lengths;
    for (u8 k = 0; k < 3 && ctx->contextLengths[k] != 0; ++k) lengths.push_back(ctx->contextLengths[k]);
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(ctx->segmentStack.segmentCount, 0);
    // The last context phrase holds the last characters committed.
    const std::vector<u16> last = ContextCodes(ctx, 1);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), next - 1);
  }
}

}  // namespace
}  // namespace qwo::test
