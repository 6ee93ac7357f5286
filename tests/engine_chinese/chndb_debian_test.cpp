// The databases converted from the Debian word data: they verify, attach, offer
// their modes, and every index, character and code-list entry agrees both ways.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "chn_host.h"

namespace qwo::test {
namespace {

#if defined(TYPHRA_CHINESE_PINYIN_DB) && defined(TYPHRA_CHINESE_BOPOMOFO_DB)

std::vector<u8> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CheckDatabase(const char* path, u16 id, const std::vector<u32>& modes) {
  ChnHost host;
  host.file = FileBytes(path);
  ASSERT_FALSE(host.file.empty()) << path;
  ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
  EXPECT_EQ(ChnDbVerify(host.ctx(), id, &ChnHost::Read), StatusOk);
  ASSERT_EQ(ChnAttachDb(host.ctx(), id, &ChnHost::Read), StatusOk);
  ChineseContext* ctx = host.ctx();
  for (u32 mode = 0; mode <= ChnModeQuick; ++mode) {
    const bool offered = std::find(modes.begin(), modes.end(), mode) != modes.end();
    EXPECT_EQ(ChnSetInputMode(ctx, mode), offered ? StatusOk : StatusIllegalMode) << path << " mode " << mode;
  }
  ASSERT_EQ(ChnSetInputMode(ctx, modes.front()), StatusOk);
  ASSERT_GT(ctx->charIndexLimit, 1000);
  for (u16 i = 0; i < ctx->specialCharStart; ++i) {
    const u16 c = ChnCharOfIndex(ctx, i);
    bool found = false;
    for (u8 n = 0; n < 8 && !found; ++n) found = ChnCharIndex(ctx, c, n) == i;
    ASSERT_TRUE(found) << path << " index " << i;
    u16 rows[8], back[8];
    const u8 k = ChnReadPhraseList(ctx, rows, i, 8, 0);
    ASSERT_GE(k, 1) << path << " index " << i;
    for (u8 j = 0; j < k; ++j) {
      const u8 m = ChnReadPhraseList(ctx, back, rows[j], 8, 1);
      ASSERT_NE(std::find(back, back + m, i), back + m) << path << " index " << i << " row " << rows[j];
    }
  }
}

TEST(ChnDebianDbs, PinyinDatabase) { CheckDatabase(TYPHRA_CHINESE_PINYIN_DB, 225, {ChnModePinyin, ChnModeStroke}); }

TEST(ChnDebianDbs, BopomofoDatabase) {
  CheckDatabase(TYPHRA_CHINESE_BOPOMOFO_DB, 224,
                {ChnModeBopomofo, ChnModeStroke, ChnModeCangjie, ChnModeQuick});
}

#endif

}  // namespace
}  // namespace qwo::test
