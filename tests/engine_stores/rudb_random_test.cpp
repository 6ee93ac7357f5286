// Seeded random operation sequences on a small image: every invariant holds
// after every step, and every byte goes through the host's writer.
#include <algorithm>
#include <iterator>
#include <random>
#include <set>

#include "stores_fixture.h"

namespace qwo::test {
namespace {

// Totals over several RunSequence calls. They show that the random steps reached eviction,
// compaction and the seam, since a run that missed them would pass without testing them.
struct Coverage {
  size_t evictions = 0;     // steps in which words vanished that nobody deleted
  size_t compactions = 0;   // steps that moved a bucket marker
  bool markerZeroMoved = false;
  bool straddled = false;   // a record ran across the end of the image
  size_t seamMoves = 0;     // moves that carried bytes from the end of the ring to its start
};

std::vector<std::u16string> MakePool(std::mt19937& rng, size_t count) {
  static const char16_t extra[] = u"éèüößàç";
  std::uniform_int_distribution<int> length(2, 24), letter(0, 60);
  std::set<std::u16string> seen;
  std::vector<std::u16string> pool;
  while (pool.size() < count) {
    std::u16string w;
    for (int i = length(rng); i > 0; --i) {
      // The 61 values give 26 small letters, 26 capitals and nine slots for seven accented
      // letters; 59 and 60 wrap round to the first two.
      const int k = letter(rng);
      w += k < 26 ? char16_t(u'a' + k) : k < 52 ? char16_t(u'A' + k - 26) : extra[(k - 52) % 7];
    }
    if (seen.insert(w).second) pool.push_back(w);
  }
  return pool;
}

using Word = std::pair<std::u16string, int>;  // (text, -1 user word / language)
using Contents = std::vector<Word>;            // sorted

Contents ContentsOf(const rudbcheck::Report& report) {
  Contents out;
  for (const rudbcheck::Record& r : report.records) {
    if (r.kind == rudbcheck::RecordKind::UserWord) out.emplace_back(std::u16string(r.text.begin(), r.text.end()), -1);
    if (r.kind == rudbcheck::RecordKind::ReorderWord) {
      out.emplace_back(std::u16string(r.text.begin(), r.text.end()), r.language);
    }
  }
  // Sorted, because Holds uses a binary search and the step comparison uses set_difference and
  // adjacent_find, which need order.
  std::sort(out.begin(), out.end());
  return out;
}

bool Holds(const Contents& c, const Word& w) { return std::binary_search(c.begin(), c.end(), w); }

// With a writer every byte must pass through it; without one (as the editor
// registers) the engine's own copying does the moves.
void RunSequence(unsigned seed, int steps, bool withWriter, Coverage& coverage) {
  // One generator drives the pool and the steps, so a seed repeats a run. The distributions in
  // MakePool may yield other words with another standard library.
  std::mt19937 rng(seed);
  const std::vector<std::u16string> pool = MakePool(rng, 700);
  Engine e;
  e.info->secondaryLanguage = 0x0107;
  // The smallest accepted image has 10200 area bytes. The 700 pool words average about 13 letters,
  // or 29 bytes, and do not fit together, which forces eviction and compaction.
  std::vector<u8> image(10240, 0);
  ShadowWriter writer;
  if (withWriter) writer.Attach(&e.ctx, &image);
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), 10240, withWriter ? &ShadowWriter::Write : nullptr), StatusOk);
  LinguisticContext* ctx = &e.ctx;

  auto pick = [&]() -> const std::u16string& { return pool[rng() % pool.size()]; };
  auto chars = [](const std::u16string& w) { return reinterpret_cast<const u16*>(w.data()); };
  auto size16 = [](const std::u16string& w) { return static_cast<u16>(w.size()); };
  std::u16string cursorWord;
  Contents before = ContentsOf(rudbcheck::Inspect(image.data(), image.size()));

  for (int step = 0; step < steps; ++step) {
    u16 startsBefore[10];
    for (int b = 0; b < 10; ++b) startsBefore[b] = Header(image, RudbBucketStartAt + 2 * b);
    std::u16string op;
    // A word that vanishes without being listed here counts as an eviction, not as a failure. A
    // step that deletes must list its words, or the eviction count grows wrongly.
    std::set<Word> expectedGone;  // removed on purpose
    const int roll = static_cast<int>(rng() % 100);
    if (roll < 35) {
      const std::u16string& w = pick();
      // About one word in four is a trial word, with a frequency from 64001 to 64010; the others
      // get 0 to 2999.
      const u16 frequency = rng() % 4 == 0 ? static_cast<u16>(64001 + rng() % 10) : static_cast<u16>(rng() % 3000);
      op = u"add " + w;
      // The insertion must succeed even in a full image, since the engine makes room by evicting,
      // and the new word must still be there afterwards.
      ASSERT_EQ(RudbInsertWord(ctx, chars(w), size16(w), frequency), StatusOk) << step;
      ASSERT_EQ(RudbFindWord(ctx, chars(w), size16(w)), StatusOk) << step;
    } else if (roll < 50) {
      std::u16string w = pick();
      if (w.size() > 63) w.resize(63);
      const u8 language = rng() % 2 ? 0x09 : 0x07;
      op = u"reorder " + w;
      SelectionEntry entry = Entry(w, 0);
      ASSERT_EQ(RudbAddReorderWord(ctx, &entry, static_cast<u16>(1 + rng() % 500), language, 1, 0), StatusOk) << step;
      // The probe takes 1 for language 0x09 and 2 for 0x07, the low byte of secondaryLanguage set
      // above.
      SelectionEntry probe = Entry(w, language == 0x09 ? 1 : 2);
      ASSERT_EQ(RudbFindRecord(ctx, &probe, RudbReorderWord, 0), w.size()) << step;
    } else if (roll < 62) {
      const std::u16string& w = pick();
      op = u"delete " + w;
      const bool present = RudbFindWord(ctx, chars(w), size16(w)) == StatusOk;
      ASSERT_EQ(RudbDeleteWord(ctx, chars(w), size16(w)), present ? StatusOk : StatusNoMoreEntries) << step;
      ASSERT_EQ(RudbFindWord(ctx, chars(w), size16(w)), StatusNoMoreEntries) << step;
      if (present) expectedGone.insert({w, -1});
    } else if (roll < 67) {
      const std::u16string& w = pick();
      op = u"delete reorder " + w;
      const bool present = Holds(before, {w, 0x09}) || Holds(before, {w, 0x07});
      const EngineStatus status = RudbDeleteReorderWord(ctx, chars(w), size16(w));
      ASSERT_EQ(status, present ? StatusOk : StatusNoMoreEntries) << step;
      if (present) {
        // The deletion covers both languages. Listing one that was not stored does no harm,
        // because just the words that really vanished are looked up.
        expectedGone.insert({w, 0x09});
        expectedGone.insert({w, 0x07});
      }
    } else if (roll < 75) {
      SelectionEntry probe = Entry(pick(), static_cast<u8>(rng() % 4));
      op = u"find record";
      RudbFindRecord(ctx, &probe, static_cast<u8>(rng() % 3), static_cast<u8>(rng() % 2));
    } else if (roll < 78) {
      op = u"decay";
      RudbDecayAll(ctx);
    } else if (roll < 84) {
      op = u"count down";
      // Show every stored trial word as a countdown candidate; accept position 0.
      int n = 0;
      for (const rudbcheck::Record& r : rudbcheck::Inspect(image.data(), image.size()).records) {
        if (r.kind != rudbcheck::RecordKind::UserWord || r.frequency <= 64000 || n == 32) continue;
        const std::u16string text(r.text.begin(), r.text.end());
        e.list[n] = Entry(text);
        e.list[n].sourceCode = SourceCountdown;
        e.info->listOrder[n] = static_cast<u8>(n);
        // A trial word that is shown but not accepted counts down by one. At 64001 it has no step
        // left and is deleted, except at position 0, which is accepted.
        if (n != 0 && r.frequency == 64001) expectedGone.insert({text, -1});
        ++n;
      }
      e.info->build.listCount = static_cast<u8>(n);
      RudbCountDown(ctx, 0);
    } else if (roll < 94) {
      op = u"next word";
      u16 buffer[64] = {};
      std::copy(cursorWord.begin(), cursorWord.end(), buffer);
      u16 length = static_cast<u16>(cursorWord.size());
      const EngineStatus status = RudbNextWord(ctx, buffer, 64, &length, static_cast<u8>(rng() % 4 != 0));
      ASSERT_TRUE(status == StatusOk || status == StatusNoMoreEntries || status == StatusNotFound) << step;
      // Both results leave a stored word in the buffer, so both move the cursor word. On
      // StatusNoMoreEntries it is kept about half the time, and a later step may start from a word
      // deleted since.
      if (status == StatusOk || status == StatusNotFound) {
        cursorWord.assign(buffer, buffer + length);
        ASSERT_EQ(RudbFindWord(ctx, buffer, length), StatusOk) << step;
      } else if (rng() % 2) {
        cursorWord.clear();
      }
    } else if (roll < 95) {
      op = u"delete all";
      RudbDeleteAllWords(ctx);
      for (const auto& w : before) {
        if (w.second == -1) expectedGone.insert(w);
      }
    } else {
      op = u"count update";
      RudbCountUpdates(ctx, 1);
    }

    const rudbcheck::Report report = rudbcheck::Inspect(image.data(), image.size());
    ASSERT_TRUE(report.ok()) << "step " << step << " (" << std::string(op.begin(), op.end()) << ")\n"
                             << report.Describe();
    if (withWriter) {
      ASSERT_TRUE(writer.InSync()) << "step " << step << ": a byte changed without the writer";
    }
    const Contents after = ContentsOf(report);
    // Equal neighbours have the same text and the same second field. One text may be stored as a
    // user word and once per language.
    ASSERT_EQ(std::adjacent_find(after.begin(), after.end()), after.end()) << "step " << step << ": a word is stored twice";
    Contents added, removed;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
    for (const Word& w : added) {
      // The step label is searched for the word, so an operation that adds words must put them in
      // op.
      ASSERT_NE(op.find(w.first), std::u16string::npos) << "step " << step << ": a word nobody added";
    }
    bool evicted = false;
    for (const Word& w : removed) evicted |= !expectedGone.count(w);
    coverage.evictions += evicted;
    before = after;
    bool moved = false;
    for (int b = 0; b < 10; ++b) moved |= Header(image, RudbBucketStartAt + 2 * b) != startsBefore[b];
    coverage.compactions += moved;
    // A fresh image has this marker at 0; another value means that the ring contents shifted
    // across the seam.
    coverage.markerZeroMoved |= Header(image, RudbBucketStartAt) != 0;
    // Offsets count from the start of the image, header included, so a record ending past
    // image.size() continues at the first area byte.
    for (const rudbcheck::Record& r : report.records) coverage.straddled |= r.offset + r.size > image.size();

    if (step % 200 == 199) {
      // The editor's listing sees exactly the user words, in walk order.
      std::vector<std::u16string> listed, stored;
      u16 buffer[64];
      u16 length = 0;
      // Starts with length 0, from the beginning, and the word found is the starting point of the
      // next call. The size bound stops an enumeration that runs in circles.
      while (listed.size() <= report.records.size() && RudbNextWord(ctx, buffer, 64, &length, 1) == StatusOk) {
        listed.emplace_back(buffer, buffer + length);
      }
      for (const rudbcheck::Record& r : report.records) {
        if (r.kind == rudbcheck::RecordKind::UserWord) stored.emplace_back(r.text.begin(), r.text.end());
      }
      ASSERT_EQ(listed, stored) << "step " << step;
      cursorWord.clear();
    }
  }
  // Seam moves are counted by the writer, which is why the test without one does not expect any.
  coverage.seamMoves += writer.seamMoves();
  writer.Detach(ctx);
}

TEST(RudbRandom, SequencesKeepEveryInvariant) {
  Coverage coverage;
  for (unsigned seed : {11u, 42u}) {
    SCOPED_TRACE(seed);
    RunSequence(seed, 3000, true, coverage);
    // A fatal assertion leaves RunSequence but not its caller, so the test has to stop itself.
    if (HasFatalFailure()) return;
  }
  // The sequences reached the paths they are meant to exercise.
  EXPECT_GT(coverage.evictions, 0u);
  EXPECT_GT(coverage.compactions, 0u);
  EXPECT_TRUE(coverage.markerZeroMoved);
  EXPECT_TRUE(coverage.straddled);
  EXPECT_GT(coverage.seamMoves, 0u);
}

TEST(RudbRandom, SequencesWithoutWriterKeepEveryInvariant) {
  Coverage coverage;
  for (unsigned seed : {7u, 99u}) {
    SCOPED_TRACE(seed);
    RunSequence(seed, 2000, false, coverage);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(coverage.compactions, 0u);
  EXPECT_TRUE(coverage.straddled);
}

}  // namespace
}  // namespace qwo::test
