// The engine's user word store kept in the shared file store, as the editor keeps it,
// with a second process working on the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/shared_file_store.h"
#include "store_fixture.h"
#include "stores/linguistic.h"
#include "stores/rudb.h"

using store_test::kPath;
using store_test::kSize;
using testing_support::RunInChild;

namespace {

// The engine records an editor holds, registered on a shared image.
struct Engine {
  std::unique_ptr<qwo::WordSymbInfo> symbols = std::make_unique<qwo::WordSymbInfo>();
  std::unique_ptr<qwo::LinguisticInfo> info = std::make_unique<qwo::LinguisticInfo>();
  qwo::LinguisticContext ctx{};
  qwo::SelectionEntry list[32]{};

  qwo::EngineStatus Attach(BYTE* image) {
    std::memset(symbols.get(), 0, sizeof(qwo::WordSymbInfo));
    std::memset(info.get(), 0, sizeof(qwo::LinguisticInfo));
    const qwo::EngineStatus status = qwo::LingInit(&ctx, info.get(), symbols.get(), 1, 32, list, 0);
    if (status != qwo::StatusOk) return status;
    info->primaryLanguage = 0x0109;
    return qwo::RudbRegister(&ctx, image, static_cast<qwo::u16>(kSize), nullptr);
  }
  qwo::EngineStatus Add(std::u16string_view word) {
    return qwo::RudbAddWord(&ctx, reinterpret_cast<const qwo::u16*>(word.data()), static_cast<qwo::u16>(word.size()));
  }
  qwo::EngineStatus Delete(std::u16string_view word) {
    return qwo::RudbDeleteWord(&ctx, reinterpret_cast<const qwo::u16*>(word.data()),
                               static_cast<qwo::u16>(word.size()));
  }
  // Every user word, as the editor lists them.
  std::vector<std::u16string> Words() {
    std::vector<std::u16string> words;
    qwo::u16 buffer[260] = {};
    qwo::u16 length = 0;
    while (qwo::RudbNextWord(&ctx, buffer, 518, &length, 1) == qwo::StatusOk && words.size() < 100) {
      words.emplace_back(buffer, buffer + length);
    }
    std::sort(words.begin(), words.end());  // storage order is the engine's business
    return words;
  }
};

class StoreWithEngine : public store_test::StoreTest {};

TEST_F(StoreWithEngine, WordsSurviveTwoProcessesAndReachTheFile) {
  {
    SharedFileStore store;
    BYTE* image = store.Open(kSize, kPath);
    ASSERT_NE(image, nullptr);
    Engine engine;
    ASSERT_EQ(engine.Attach(image), qwo::StatusOk);  // the zero image becomes an empty store
    EXPECT_NE(store.Checksum(), 0u);
    ASSERT_EQ(engine.Add(u"hello"), qwo::StatusOk);
    ASSERT_EQ(engine.Add(u"world"), qwo::StatusOk);
    ASSERT_EQ(engine.Add(u"Plurk"), qwo::StatusOk);

    // A second process registers the same image: valid, so nothing is reset.
    EXPECT_EQ(RunInChild([] {
                SharedFileStore mine;
                BYTE* data = mine.Open(kSize, kPath);
                Engine other;
                if (data == nullptr || other.Attach(data) != qwo::StatusOk) return 1;
                if (other.Words().size() != 3) return 2;
                return other.Delete(u"hello") == qwo::StatusOk ? 0 : 3;
              }),
              0);
    EXPECT_EQ(FileBytes().size(), kSize) << "the second process wrote its deletion";
    EXPECT_EQ(engine.Words(), (std::vector<std::u16string>{u"Plurk", u"world"}));
  }

  // Loaded afresh from the file, the store registers as it is.
  SharedFileStore store;
  BYTE* image = store.Open(kSize, kPath);
  ASSERT_NE(image, nullptr);
  const std::string before = store_test::Image(image);
  Engine engine;
  ASSERT_EQ(engine.Attach(image), qwo::StatusOk);
  EXPECT_TRUE(store_test::SameBytes(store_test::Image(image), before)) << "a loaded store is not reset";
  EXPECT_EQ(engine.Words(), (std::vector<std::u16string>{u"Plurk", u"world"}));
}

}  // namespace
