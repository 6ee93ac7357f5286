// Named shared blocks: creation and zero fill, a second opener seeing the first one's
// memory, failures reported as state 2, and bounded names for long file paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/mutex_holder.h"
#include "store/shared_mem_block.h"
#include "support.h"

using testing_support::RunInChild;
using testing_support::TempDevice;

namespace {

// Opens SharedMemBlock objects by size and name and checks what each opener sees: the returned
// state tells whether it created the memory or joined it, and bytes written through one object are
// read back through another, in this process or in one started by RunInChild. Blocks are locals of
// the test bodies, so they close before the fixture's device goes away. Several tests depend on
// that order of closing, because a name counts as new again once its last opener has gone.
class Blocks : public ::testing::Test {
 protected:
  TempDevice device_;
};

// The string is built up to the first zero unit, so sizes compared in the tests leave out the
// terminator.
std::u16string MappingName(const std::u16string& name) {
  WCHAR out[SharedMemBlock::NameUnits];
  SharedMemBlock::MappingName(name.c_str(), out);
  return out;
}

// A path of exactly n units that ends in the user word file's name.
std::u16string PathOfLength(size_t n, char16_t filler = u'a') {
  // The fixed head has 9 units and the tail 12, so n must be at least 21; for n = 99 the filler is
  // 78 units.
  const std::u16string tail = u"\\QorRudb.Rdb";
  std::u16string path = u"\\Windows\\";
  path += std::u16string(n - path.size() - tail.size(), filler);
  return path + tail;
}

TEST_F(Blocks, ANewBlockIsZeroAndASecondOpenSeesItsMemory) {
  MutexHolder lock;
  SharedMemBlock first(&lock);
  EXPECT_EQ(first.State(), SharedMemBlock::StateNotOpen);
  EXPECT_EQ(first.Data(), nullptr);
  EXPECT_EQ(first.Lock(), &lock);
  ASSERT_EQ(first.Open(4864, u"QORAWPrivWordInfo"), SharedMemBlock::StateNew);
  ASSERT_NE(first.Data(), nullptr);
  EXPECT_EQ(first.Size(), 4864u);
  EXPECT_EQ(first.Head(), 0u);
  for (DWORD i = 0; i < first.Size(); ++i) ASSERT_EQ(first.Data()[i], 0) << i;
  // Seven letters and the terminator fill bytes 4856 to 4863, the very end of the block, so the
  // last byte asked for must be usable and the head must lie outside the data.
  std::memcpy(first.Data() + 4856, "shared!", 8);
  first.SetHead(0x11223344);

  SharedMemBlock second;
  ASSERT_EQ(second.Open(4864, u"QORAWPrivWordInfo"), SharedMemBlock::StateExisting);
  // Each opener maps its own view, so the addresses differ although the bytes are shared.
  EXPECT_NE(second.Data(), first.Data());
  EXPECT_STREQ(reinterpret_cast<char*>(second.Data()) + 4856, "shared!") << "nothing is zeroed for an existing block";
  EXPECT_EQ(second.Head(), 0x11223344u);
  second.Data()[0] = 7;
  EXPECT_EQ(first.Data()[0], 7);

  // An open block keeps its mapping whatever a second Open asks.
  BYTE* data = first.Data();
  // The result is the state remembered from the first Open, not an answer about the new name:
  // neither object gets a 12-byte block.
  EXPECT_EQ(first.Open(12, u"QWOImeSipData"), SharedMemBlock::StateNew);
  EXPECT_EQ(second.Open(12, u"QWOImeSipData"), SharedMemBlock::StateExisting);
  EXPECT_EQ(first.Data(), data);
  EXPECT_EQ(first.Size(), 4864u);

  first.Close();
  EXPECT_EQ(first.State(), SharedMemBlock::StateNotOpen);
  EXPECT_EQ(first.Data(), nullptr);
  EXPECT_EQ(first.Head(), 0u);
  first.SetHead(1);  // not open: nothing to write
  first.Close();
  EXPECT_EQ(second.Data()[0], 7) << "the memory lives while any opener has it";
}

TEST_F(Blocks, AnotherProcessSharesTheBlockAndTheLastCloseEndsIt) {
  {
    SharedMemBlock block;
    ASSERT_EQ(block.Open(36440, u"QORAWWordSymbInfo"), SharedMemBlock::StateNew);
    std::strcpy(reinterpret_cast<char*>(block.Data()) + 36000, "parent");
    // The child's exit code names the step that failed, 1 for the open and 2 for the parent's
    // text.
    EXPECT_EQ(RunInChild([] {
                SharedMemBlock mine;
                if (mine.Open(36440, u"QORAWWordSymbInfo") != SharedMemBlock::StateExisting) return 1;
                char* data = reinterpret_cast<char*>(mine.Data());
                if (std::strcmp(data + 36000, "parent") != 0) return 2;
                std::strcpy(data + 100, "child");
                return 0;
              }),
              0);
    EXPECT_STREQ(reinterpret_cast<char*>(block.Data()) + 100, "child");
  }
  // Both earlier openers are closed by now, so the name starts over; byte 100, where the child
  // wrote its text, must read zero again.
  SharedMemBlock again;
  ASSERT_EQ(again.Open(36440, u"QORAWWordSymbInfo"), SharedMemBlock::StateNew);
  EXPECT_EQ(again.Data()[100], 0);
}

TEST_F(Blocks, FailuresLeaveTheBlockClosed) {
  SharedMemBlock small;
  ASSERT_EQ(small.Open(100, u"\\Windows\\QorKdb0D09.Kdb"), SharedMemBlock::StateNew);
  // The first case needs small to stay open with its 100 bytes. In the last, 0xFFFFFFFD is 3 below
  // the 32-bit limit, so adding a four-byte head would wrap the sum to 1.
  struct Case {
    const char* what;
    DWORD size;
    const WCHAR* name;
  } cases[] = {
      {"larger than the mapping that exists", 101, u"\\Windows\\QorKdb0D09.Kdb"},
      {"no name", 10, nullptr},
      {"an empty name", 10, u""},
      {"a size that does not fit with the head", 0xFFFFFFFDu, u"Huge"},
  };
  for (const Case& c : cases) {
    SharedMemBlock block;
    EXPECT_EQ(block.Open(c.size, c.name), SharedMemBlock::StateNotOpen) << c.what;
    EXPECT_EQ(block.Data(), nullptr) << c.what;
    EXPECT_EQ(block.Size(), 0u) << c.what;
    block.Close();
  }
  // Asking for less than exists is allowed: 60 bytes of the 100 are joined.
  SharedMemBlock smaller;
  EXPECT_EQ(smaller.Open(60, u"\\Windows\\QorKdb0D09.Kdb"), SharedMemBlock::StateExisting);
  SharedMemBlock empty;
  EXPECT_EQ(empty.Open(0, u"NoData"), SharedMemBlock::StateNew) << "a head alone";
}

TEST_F(Blocks, LongNamesAreBoundedTheSameWayInEveryProcess) {
  // 99 units is the longest name passed through unchanged; 100 is the first that gets shortened,
  // again to 99.
  const std::u16string fits = PathOfLength(99);
  EXPECT_EQ(MappingName(fits), fits);
  EXPECT_EQ(MappingName(u"QorLockApi"), u"QorLockApi");

  const std::u16string longPath = PathOfLength(300);
  const std::u16string bounded = MappingName(longPath);
  EXPECT_EQ(bounded.size(), 99u);
  // Windows file names cannot contain the bar, so a shortened name cannot equal a real path that
  // fits.
  EXPECT_NE(bounded.find(u"QorRudb.Rdb|"), std::u16string::npos) << "the file name stays readable";
  EXPECT_EQ(MappingName(PathOfLength(100)).size(), 99u);

  // Paths that differ in one unit anywhere, or only in length, or in letter case, name
  // different blocks; none of them a path that fits.
  std::u16string differsEarly = longPath;
  // Index 10 is the second filler unit, far from the file name, so a name built from the path's
  // end alone would miss the change.
  differsEarly[10] = u'b';
  const std::u16string others[] = {differsEarly, PathOfLength(301), PathOfLength(300, u'A'), PathOfLength(100),
                                   fits};
  for (const std::u16string& other : others) EXPECT_NE(MappingName(other), bounded);

  SharedMemBlock block;
  ASSERT_EQ(block.Open(64, longPath.c_str()), SharedMemBlock::StateNew);
  EXPECT_EQ(std::u16string(block.Name()), bounded);
  std::strcpy(reinterpret_cast<char*>(block.Data()), "long path");
  SharedMemBlock neighbour;
  ASSERT_EQ(neighbour.Open(64, differsEarly.c_str()), SharedMemBlock::StateNew);

  // The child works out the name by itself and compares it with the parent's, so the shortening
  // may depend on nothing but the path.
  EXPECT_EQ(RunInChild([&] {
              SharedMemBlock mine;
              if (mine.Open(64, longPath.c_str()) != SharedMemBlock::StateExisting) return 1;
              if (std::u16string(mine.Name()) != bounded) return 2;
              return std::strcmp(reinterpret_cast<char*>(mine.Data()), "long path") == 0 ? 0 : 3;
            }),
            0);
}

}  // namespace
