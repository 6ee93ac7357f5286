// Shortcut pairs of the user's substitution store and the database's built-in
// pairs in the list, and the context ring's note of a committed expansion.
#include <gtest/gtest.h>

#include "list_engine.h"
#include "stores/asdb.h"
#include "stores/cdb.h"

namespace qwo::test {
namespace {

// Matches on the substitution alone, by length and content, and returns nullptr when no listed
// entry carries it. The result points into the engine's list, so read it before the next Build.
const SelectionEntry* WithSubstitution(ListEngine& e, std::u16string_view substitution) {
  for (u8 p = 0; p < e.count; ++p) {
    const SelectionEntry* x = e.At(p);
    if (std::u16string_view(reinterpret_cast<const char16_t*>(x->substitution), x->substitutionLength) ==
        substitution) {
      return x;
    }
  }
  return nullptr;
}

TEST(ListPairs, AUserShortcutOffersItsExpansion) {
  ListEngine e(SampleWords());
  // An image of zeros in the smallest size registers as a store with no pairs.
  std::vector<u8> asdb(AsdbMinImageSize, 0);
  ASSERT_EQ(AsdbRegister(e.ctx(), asdb.data(), AsdbMinImageSize, nullptr), StatusOk);
  ASSERT_EQ(AsdbEnableUserPairs(e.ctx()), StatusOk);
  const std::u16string shortcut = u"brb";
  const std::u16string expansion = u"be right back";
  // The lengths 3 and 13 count UTF-16 units, blanks included, and must change with the two texts.
  ASSERT_EQ(AsdbAddPair(e.ctx(), reinterpret_cast<const u16*>(shortcut.data()),
                        reinterpret_cast<const u16*>(expansion.data()), 3, 13),
            StatusOk);
  e.Letters("brb");
  ASSERT_EQ(e.Build(), StatusOk);
  const SelectionEntry* pair = WithSubstitution(e, expansion);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(Text(*pair), u"brb");
  EXPECT_EQ(pair->entryKind, 5);

  ASSERT_EQ(AsdbDisableUserPairs(e.ctx()), StatusOk);
  // Without the clear, the second typing would append and the input would read "brbbrb".
  SymbBufClear(e.symbols());
  e.Letters("brb");
  ASSERT_EQ(e.Build(), StatusOk);
  // The pair was never deleted, so only the switch can keep it out of the list.
  EXPECT_EQ(WithSubstitution(e, expansion), nullptr) << "user pairs switched off";
}

TEST(ListPairs, ABuiltInPairOffersItsExpansion) {
  ldbwrite::LdbWriterOptions options;
  // This pair comes with the word database itself, so nothing is added to the store below.
  options.pairs = {{u"omw", u"on my way"}};
  ListEngine e(SampleWords(), 16, 10240, options);
  std::vector<u8> asdb(AsdbMinImageSize, 0);  // holds the built-in pairs' switches
  ASSERT_EQ(AsdbRegister(e.ctx(), asdb.data(), AsdbMinImageSize, nullptr), StatusOk);
  ASSERT_EQ(AsdbEnableLdbPairs(e.ctx()), StatusOk);
  e.Letters("omw");
  ASSERT_EQ(e.Build(), StatusOk);
  const SelectionEntry* pair = WithSubstitution(e, u"on my way");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(Text(*pair), u"omw");
}

}  // namespace
}  // namespace qwo::test
