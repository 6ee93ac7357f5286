// Damaged databases and failing hosts: every operation ends with a status, no
// read runs away and (under the sanitizers) nothing is read out of bounds.
#include <gtest/gtest.h>

#include <set>

#include "candidates/languages.h"
#include "ldb_host.h"

namespace qwo::test {
namespace {

// Parse and write errors are only recorded, so this goes on and returns whatever the writer left;
// SoundFixtureWorks shows whether the result is usable.
std::vector<u8> Fixture() {
  std::vector<std::u16string> words;
  std::vector<ldbwrite::LdbPair> pairs;
  std::string error;
  EXPECT_TRUE(ldbwrite::ParseWordList(ReadDataFile("small.txt"), words, error)) << error;
  EXPECT_TRUE(ldbwrite::ParsePairList(ReadDataFile("pairs.txt"), pairs, error)) << error;
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  o.codeCount = 40;   // codes and escapes both
  o.skipStride = 12;  // and many skip records
  o.pairs = pairs;
  std::vector<u8> bytes;
  EXPECT_TRUE(ldbwrite::WriteLdb(words, o, bytes, error)) << error;
  return bytes;
}

template <typename T>
bool OneOf(T v, std::initializer_list<T> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// Counted per LdbHost, so over all the operations of one Exercise run together; call 400,001 sets
// overBudget and fails.
constexpr u64 kCallBudget = 400'000;

// Everything a host does with a database. Returns the number of read calls.
u64 Exercise(const std::vector<u8>& file, int failAfterCalls = -1, u32 maxDelivery = 0xFFFFFFFF) {
  LdbHost host;
  host.SetFile(0x0109, file);
  host.failAfterCalls = failAfterCalls;
  host.maxDelivery = maxDelivery;
  host.callBudget = kCallBudget;
  EXPECT_EQ(host.Install(), StatusOk);
  LinguisticContext* ctx = host.ctx();
  // A refused load does not end the run: the lookups below must end with a listed status even when
  // no database is in use.
  const EngineStatus set = LingSetLanguages(ctx, 0x0109, 0);
  EXPECT_TRUE(OneOf(set, {StatusOk, StatusReadFailed, StatusBadDbFormat, StatusWrongDbType, StatusLdbMismatch,
                          StatusDbCorrupt, StatusBadDbVersion}))
      << set;
  for (const std::u16string& w : {std::u16string(u"the"), std::u16string(u"caf\u00e9"), std::u16string(u"US"),
                                  std::u16string(u"internationalization"), std::u16string()}) {
    u8 exact = 0, lower = 0;
    const EngineStatus s = host.Find(0x0109, w, &exact, &lower);
    EXPECT_TRUE(OneOf(s, {StatusWordFound, StatusNoMoreEntries, StatusNotDone, StatusNotInitialised})) << s;
  }
  // The call budget bounds reads only; the word limit also catches a decoder that keeps producing
  // words without reading.
  if (set == StatusOk) host.Enumerate(2'000'000);
  u16 text[70];
  u16 count = 0;
  LdbFormatVersion(ctx, text, 70, &count);
  EXPECT_LE(count, 61);
  const EngineStatus v = LdbVerifyIntegrity(ctx, 0x0109, ctx->ldbRead);
  EXPECT_TRUE(OneOf(v, {StatusOk, StatusDbCorrupt, StatusReadFailed})) << v;
  // Only the return matters here. No file is set for 0x0107, so a read made with that language
  // current fails.
  LdbIsWordChar(ctx, 0x0109, 'e');
  LdbIsWordChar(ctx, 0x0107, 'e');
  // Checked last, so that it covers the reads of the steps above.
  EXPECT_FALSE(host.overBudget) << "more than " << kCallBudget << " reads";
  return host.readCalls;
}

// The damage tests accept refusals, so they would also pass on a fixture that never loads; this
// test rules that out.
TEST(LdbDamage, SoundFixtureWorks) {
  const std::vector<u8> file = Fixture();
  LdbHost host;
  host.SetFile(0x0109, file);
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  EXPECT_EQ(host.Enumerate().size(), 37u);
  EXPECT_EQ(LdbVerifyIntegrity(host.ctx(), 0x0109, host.ctx()->ldbRead), StatusOk);
}

TEST(LdbDamage, EveryByteChanged) {
  const std::vector<u8> good = Fixture();
  for (std::size_t i = 0; i < good.size(); ++i) {
    // The set drops values that coincide. For a byte 0x00 the five expressions give 0xFF, 0x00,
    // 0xFF, 0x01 and 0x01; without the original, 0x01 and 0xFF remain.
    std::set<u8> values = {static_cast<u8>(good[i] ^ 0xFF), 0x00, 0xFF, static_cast<u8>(good[i] ^ 0x01),
                           static_cast<u8>(good[i] + 1)};
    values.erase(good[i]);
    for (u8 v : values) {
      std::vector<u8> bad = good;
      bad[i] = v;
      SCOPED_TRACE(testing::Message() << "byte " << i << " = " << int(v));
      Exercise(bad);
      // Exercise records failures without throwing, so the first damaged byte that fails ends the
      // test here instead of flooding the log.
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(LdbDamage, EveryLength) {
  const std::vector<u8> good = Fixture();
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "cut to " << n << " bytes");
    Exercise(std::vector<u8>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(LdbDamage, HostFailsFromAnyRead) {
  const std::vector<u8> good = Fixture();
  const u64 calls = Exercise(good);
  // The sound run gives the bound: k = 0 fails the first read, k = calls - 1 only the last. Up to
  // 1500 each position is tried, then every 13th (1500, 1513, 1526) to limit the running time.
  for (u64 k = 0; k < calls; k += (k < 1500 ? 1 : 13)) {
    SCOPED_TRACE(testing::Message() << "reads fail after " << k);
    Exercise(good, static_cast<int>(k));
    if (testing::Test::HasFailure()) return;
  }
}

TEST(LdbDamage, HostDeliversLessThanAsked) {
  const std::vector<u8> good = Fixture();
  // A short delivery is still reported as success, and with 0 the callback succeeds without giving
  // a single byte.
  for (u32 most : {0u, 1u, 2u, 7u, 19u}) {
    SCOPED_TRACE(testing::Message() << "at most " << most << " bytes a call");
    Exercise(good, -1, most);
  }
}

}  // namespace
}  // namespace qwo::test
