// Seeded random add and delete sequences on small images, which keep the store
// compacting: after every step the inspector finds every invariant holding, the
// writer saw every byte, and the store holds exactly the pairs a model holds.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "asdb_fixture.h"

namespace qwo::test {
namespace {

struct Coverage {
  size_t full = 0;          // adds refused with 29
  size_t fillerMoves = 0;   // steps that moved a region's filler
  bool straddled = false;   // a pair record ran across the end of the area
};

std::vector<std::u16string> MakePool(std::mt19937& rng, size_t count) {
  std::uniform_int_distribution<int> length(1, 12), letter(0, 25);
  std::set<std::u16string> seen;
  std::vector<std::u16string> pool;
  while (pool.size() < count) {
    std::u16string w;
    for (int i = length(rng); i > 0; --i) w += char16_t(u'a' + letter(rng));
    if (seen.insert(w).second) pool.push_back(w);
  }
  return pool;
}

void RunSequence(unsigned seed, int steps, bool withWriter, Coverage& coverage) {
  std::mt19937 rng(seed);
  const std::vector<std::u16string> pool = MakePool(rng, 400);
  AsdbHost h;
  // Region 0 starts somewhere in the area, so the seam falls in any region.
  ASSERT_EQ(h.RegisterSource("size 10240\nrotate " + std::to_string(rng() % (10240 - 432)) + "\n"), StatusOk);
  if (!withWriter) {
    ASSERT_EQ(AsdbRegister(h.ctx(), h.image.data(), static_cast<u16>(h.image.size()), nullptr), StatusOk);
  }
  std::map<std::u16string, std::u16string> model;
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> textLength(1, 64), percent(0, 99);
  for (int step = 0; step < steps; ++step) {
    const std::u16string& shortcut = pool[pick(rng)];
    const bool add = percent(rng) < 65;
    const asdbcheck::Report before = h.Report();
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    if (add) {
      const std::u16string text(static_cast<size_t>(textLength(rng)), char16_t(u'A' + step % 26));
      const EngineStatus s = h.Add(shortcut, text);
      const u32 need = 2 * (shortcut.size() + text.size()) + 4;
      if (model.count(shortcut)) {
        ASSERT_EQ(s, StatusWordFound);
      } else if (s == StatusStoreFull) {
        ++coverage.full;
        ASSERT_LT(before.freeBytes, need) << "refused although the store had room";
      } else {
        ASSERT_EQ(s, StatusOk);
        model[shortcut] = text;
      }
    } else {
      ASSERT_EQ(h.Delete(shortcut), model.erase(shortcut) ? StatusOk : StatusNoMoreEntries);
    }
    const asdbcheck::Report r = h.Report();
    ASSERT_TRUE(r.ok()) << r.Describe();
    if (withWriter) {
      ASSERT_TRUE(h.writer.InSync()) << "a write bypassed the writer";
    }
    ASSERT_EQ(r.pairs.size(), model.size());
    for (int i = 1; i < 6; ++i) coverage.fillerMoves += r.regionStart[i] != before.regionStart[i] ? 1 : 0;
    for (const auto& p : r.pairs) {
      coverage.straddled = coverage.straddled || p.offset + 4 + 2 * (p.shortcut.size() + p.substitution.size()) >
                                                     h.image.size();
    }
    if (step % 50 == 0 || step == steps - 1) {
      std::map<std::u16string, std::u16string> stored;
      for (const auto& p : r.pairs) stored[p.shortcut] = p.substitution;
      ASSERT_EQ(stored, model);
      for (const auto& [k, v] : model) ASSERT_EQ(h.Lookup(k), v);
      ASSERT_EQ(h.Enumerate(true).size(), model.size());
    }
  }
}

TEST(AsdbRandom, AddAndDeleteSequencesKeepEveryInvariant) {
  Coverage coverage;
  for (unsigned seed = 1; seed <= 6; ++seed) RunSequence(seed, 700, seed % 3 != 0, coverage);
  // The sequences must have exercised what they are for.
  EXPECT_GT(coverage.full, 0u);
  EXPECT_GT(coverage.fillerMoves, 20u);
  EXPECT_TRUE(coverage.straddled);
}

}  // namespace
}  // namespace qwo::test
