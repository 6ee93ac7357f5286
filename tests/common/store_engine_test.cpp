// The engine's user word store kept in the shared file store, as the editor keeps it,
// with a second process working on the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/shared_file_store.h"
#include "engine_host.h"
#include "store_fixture.h"
#include "stores/linguistic.h"
#include "stores/rudb.h"

using store_test::kPath;
using store_test::kSize;
using testing_support::RunInChild;

namespace {

using store_test::Engine;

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
                if (other.SortedWords().size() != 3) return 2;
                return other.Delete(u"hello") == qwo::StatusOk ? 0 : 3;
              }),
              0);
    EXPECT_EQ(FileBytes().size(), kSize) << "the second process wrote its deletion";
    EXPECT_EQ(engine.SortedWords(), (std::vector<std::u16string>{u"Plurk", u"world"}));
  }

  // Loaded afresh from the file, the store registers as it is.
  SharedFileStore store;
  BYTE* image = store.Open(kSize, kPath);
  ASSERT_NE(image, nullptr);
  const std::string before = store_test::Image(image);
  Engine engine;
  ASSERT_EQ(engine.Attach(image), qwo::StatusOk);
  EXPECT_TRUE(store_test::SameBytes(store_test::Image(image), before)) << "a loaded store is not reset";
  EXPECT_EQ(engine.SortedWords(), (std::vector<std::u16string>{u"Plurk", u"world"}));
}

}  // namespace
