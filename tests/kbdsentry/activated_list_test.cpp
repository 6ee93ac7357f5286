// The activated-window list as programs meet it: Kbdsentry loaded by name, its list shared
// by every process of the device, a count that another process wrote out of range, and the
// question whether the focused window is listed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <kbdsentry/exports.h>
#include <platform/kernel.h>
#include <platform/sip.h>
#include <platform/window.h>

#include "support.h"

namespace {

using kbdsentry::ActivatedList;
using kbdsentry::ActivatedListMax;
using testing_support::Child;
using testing_support::Pipe;
using testing_support::TempDevice;

// The list holds 32-bit handle values, so most tests use plain numbers and need no real windows.
HWND Window(DWORD value) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)); }

// The library's three exports.
class Kbdsentry {
 public:
  // A failed load or a missing export leaves a null pointer behind instead of failing here, so a
  // test must assert Bound() before its first call.
  Kbdsentry() {
    module_ = LoadLibraryW(u"\\windows\\Kbdsentry.dll");
    if (module_ == nullptr) return;
    add_ = reinterpret_cast<kbdsentry::AddToActivatedListFn>(
        GetProcAddressW(module_, kbdsentry::AddToActivatedListExport));
    remove_ = reinterpret_cast<kbdsentry::RemoveFromActivatedListFn>(
        GetProcAddressW(module_, kbdsentry::RemoveFromActivatedListExport));
    status_ = reinterpret_cast<kbdsentry::GetKeyboardTargetImeStatusFn>(
        GetProcAddressW(module_, kbdsentry::GetKeyboardTargetImeStatusExport));
  }
  ~Kbdsentry() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // A copy would free the same module twice.
  Kbdsentry(const Kbdsentry&) = delete;
  Kbdsentry& operator=(const Kbdsentry&) = delete;

  bool Bound() const { return add_ != nullptr && remove_ != nullptr && status_ != nullptr; }
  INT Add(HWND w) const { return add_(w); }
  // Literals such as 0x104 select this overload, while nullptr and real windows select the HWND
  // one.
  INT Add(DWORD w) const { return add_(Window(w)); }
  INT Remove(DWORD w) const { return remove_(Window(w)); }
  INT Remove(HWND w) const { return remove_(w); }
  INT Status() const { return status_(); }

 private:
  HMODULE module_ = nullptr;
  kbdsentry::AddToActivatedListFn add_ = nullptr;
  kbdsentry::RemoveFromActivatedListFn remove_ = nullptr;
  kbdsentry::GetKeyboardTargetImeStatusFn status_ = nullptr;
};

// The list's mapping opened by name, as any other process of the device may open it.
class Section {
 public:
  // Makes the mapping if the name is free and otherwise opens the existing one; the size matters
  // only in the first case. A test can therefore take the name before the library does.
  explicit Section(DWORD size = sizeof(ActivatedList)) {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                  kbdsentry::ActivatedListSection);
    if (mapping_ != nullptr) list_ = static_cast<ActivatedList*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~Section() {
    if (list_ != nullptr) UnmapViewOfFile(list_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  ActivatedList* operator->() const { return list_; }
  bool Open() const { return list_ != nullptr; }
  // Returns a copy, so a test can compare it with the list after later calls. The count is not
  // checked here and must lie between 0 and ActivatedListMax.
  std::vector<std::int32_t> Handles(std::int32_t count) const {
    return std::vector<std::int32_t>(list_->handles, list_->handles + count);
  }

 private:
  HANDLE mapping_ = nullptr;
  ActivatedList* list_ = nullptr;
};

class ActivatedListTest : public ::testing::Test {
 protected:
  // As a fixture member the device outlives the library and mapping objects that a test body
  // creates.
  TempDevice device_;
};

// Add and Remove both return the number of windows listed after the call, which is what most
// expectations here read.
TEST_F(ActivatedListTest, AddKeepsOneEntryPerWindowAndAFullListDropsItsOldest) {
  Kbdsentry lib;
  ASSERT_TRUE(lib.Bound());
  Section section;
  ASSERT_TRUE(section.Open());

  EXPECT_EQ(lib.Remove(0x104), 0) << "removing from an empty list";
  EXPECT_EQ(lib.Add(0x104), 1);
  EXPECT_EQ(lib.Add(0x108), 2);
  EXPECT_EQ(lib.Add(0x104), 2) << "a window already listed";
  EXPECT_EQ(lib.Add(0x10C), 3);
  EXPECT_EQ(section->count, 3);
  EXPECT_EQ(section.Handles(3), (std::vector<std::int32_t>{0x104, 0x108, 0x10C}));

  EXPECT_EQ(lib.Remove(0x200), 3) << "a window that is not listed";
  EXPECT_EQ(lib.Remove(0x108), 2) << "the middle one";
  EXPECT_EQ(section.Handles(2), (std::vector<std::int32_t>{0x104, 0x10C})) << "the others keep their order";

  // Fill it: 32 windows in all, then a 33rd pushes out the oldest.
  for (DWORD w = 0x1000; lib.Add(w) < ActivatedListMax;) w += 4;
  // The loop began with two windows listed and stopped at the add that returned 32, so it added
  // 30, from 0x1000 to 0x1074, and has pushed nothing out yet.
  std::vector<std::int32_t> full = section.Handles(ActivatedListMax);
  EXPECT_EQ(full.front(), 0x104);
  EXPECT_EQ(lib.Add(0x2000), ActivatedListMax);
  EXPECT_EQ(section->count, ActivatedListMax);
  std::vector<std::int32_t> expected(full.begin() + 1, full.end());
  expected.push_back(0x2000);
  EXPECT_EQ(section.Handles(ActivatedListMax), expected);
  EXPECT_EQ(lib.Add(0x104), ActivatedListMax) << "the dropped window comes back at the end";
  // The add of 0x2000 dropped 0x104 and the add of 0x104 dropped 0x10C, which leaves 0x1000 as the
  // oldest.
  EXPECT_EQ(section->handles[0], 0x1000);
  EXPECT_EQ(section->handles[ActivatedListMax - 1], 0x104);
  EXPECT_EQ(lib.Add(0x2000), ActivatedListMax) << "listed: nothing moves";
  EXPECT_EQ(section->handles[0], 0x1000);
}

TEST_F(ActivatedListTest, RemoveTakesEveryOccurrence) {
  Kbdsentry lib;
  ASSERT_TRUE(lib.Bound());
  Section section;
  ASSERT_TRUE(section.Open());
  // Another process may have written the list with a window twice.
  const std::int32_t written[] = {0x104, 0x108, 0x104, 0x10C, 0x104};
  // Written straight into the shared memory, because Add never lists a window twice.
  std::memcpy(section->handles, written, sizeof written);
  section->count = 5;
  EXPECT_EQ(lib.Remove(0x104), 2);
  EXPECT_EQ(section->count, 2);
  EXPECT_EQ(section.Handles(2), (std::vector<std::int32_t>{0x108, 0x10C}));
}

TEST_F(ActivatedListTest, ACountOutOfRangeIsReadAsTheNearestLimit) {
  Kbdsentry lib;
  ASSERT_TRUE(lib.Bound());
  Section section;
  ASSERT_TRUE(section.Open());
  // Every slot gets a known handle, 0x4000 to 0x407C, none of which equals the windows 0x9990 and
  // 0x9994 used below.
  for (std::int32_t i = 0; i < ActivatedListMax; ++i) section->handles[i] = 0x4000 + 4 * i;

  // A count above the room acts as 32: removing an unlisted window reports 32, and an add drops
  // the oldest and stays at 32. A negative count acts as 0, so the same calls give 0 and 1.
  struct Case {
    const char* what;
    std::int32_t count;
    std::int32_t removeResult;  // of removing a window that is not listed
    std::int32_t addResult;     // of adding a new window
  } cases[] = {
      {"far above the room", 1000, ActivatedListMax, ActivatedListMax},
      {"one past the room", ActivatedListMax + 1, ActivatedListMax, ActivatedListMax},
      {"the largest negative", INT32_MIN, 0, 1},
      {"negative", -7, 0, 1},
  };
  for (const Case& c : cases) {
    section->count = c.count;
    EXPECT_EQ(lib.Remove(0x9990), c.removeResult) << c.what;
    // Set again so that Add meets the raw count too, whatever Remove left there.
    section->count = c.count;
    EXPECT_EQ(lib.Add(0x9994), c.addResult) << c.what;
    EXPECT_EQ(section->count, c.addResult) << c.what << ": the count is written back in range";
    // Finding the new window again shows that Add stored it within the counted part: 32 falls to
    // 31, or 1 to 0.
    EXPECT_EQ(lib.Remove(0x9994), c.addResult - 1) << c.what;
    for (std::int32_t i = 0; i < ActivatedListMax; ++i) section->handles[i] = 0x4000 + 4 * i;
  }

  // A listed window in the last slot is found under an oversized count, and nothing beyond
  // the list is read as a handle.
  section->count = 1 << 30;
  // This is 0x407C in slot 31, the last slot read once the count is limited to 32.
  EXPECT_EQ(lib.Add(0x4000 + 4 * (ActivatedListMax - 1)), ActivatedListMax);
  EXPECT_EQ(section->count, 1 << 30) << "a listed window changes nothing";
}

class Focus : public ActivatedListTest {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KbdsentryTarget";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  // The windows go first, since a class cannot be unregistered while windows of it exist.
  void TearDown() override {
    for (HWND w : made_) DestroyWindow(w);
    UnregisterClassW(u"KbdsentryTarget", nullptr);
  }
  HWND Make() {
    HWND w = CreateWindowExW(0, u"KbdsentryTarget", u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    made_.push_back(w);
    return w;
  }
  std::vector<HWND> made_;
};

// Real windows are needed here, because the status depends on which window has the focus at the
// time of the call.
TEST_F(Focus, TheFocusedWindowCountsOnlyWhileListed) {
  Kbdsentry lib;
  ASSERT_TRUE(lib.Bound());
  const HWND editor = Make();
  const HWND other = Make();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(other, nullptr);
  SetFocus(editor);
  ASSERT_EQ(GetForegroundKeyboardTarget(), editor);

  EXPECT_EQ(lib.Status(), 0) << "an empty list";
  lib.Add(other);
  EXPECT_EQ(lib.Status(), 0) << "another window is listed";
  lib.Add(editor);
  EXPECT_EQ(lib.Status(), 1);
  SetFocus(other);
  EXPECT_EQ(lib.Status(), 1);
  // The editor stays listed, so the 0 that follows shows that the focused window itself is looked
  // up and that a list with entries is not enough.
  lib.Remove(other);
  EXPECT_EQ(lib.Status(), 0) << "the focus moved to a window no longer listed";

  // Without any keyboard target, a null handle on the list does not make one.
  SetFocus(nullptr);
  SetForegroundWindow(nullptr);
  // Without this check the 0 below could just mean that some unlisted window is still the target.
  ASSERT_EQ(GetForegroundKeyboardTarget(), nullptr);
  // The null handle is stored as an entry of its own beside the editor. A plain search for the
  // null target would now find it and report 1.
  EXPECT_EQ(lib.Add(nullptr), 2);
  EXPECT_EQ(lib.Status(), 0);
}

TEST_F(ActivatedListTest, ProcessesShareOneListByName) {
  // The letters a to d pass the turn back and forth, so the two processes never change the list at
  // the same time and each count is predictable.
  Pipe toChild, toParent;
  // The child loads the library first; this process has not loaded it yet.
  Child child([&] {
    Kbdsentry lib;
    // The child reports through its exit code: 0 for success, 1 to 5 for the step that failed. The
    // parent checks it with Join.
    if (!lib.Bound() || lib.Add(0x104) != 1 || lib.Add(0x108) != 2) return 1;
    toParent.Send('a');
    if (toChild.Receive() != 'b') return 2;
    // The parent's change is seen here.
    if (lib.Add(0x10C) != 3) return 3;
    if (lib.Remove(0x104) != 2) return 4;
    toParent.Send('c');
    // Waiting for 'd' keeps the library loaded in the child until the parent has read the list.
    return toChild.Receive() == 'd' ? 0 : 5;
  });
  ASSERT_EQ(toParent.Receive(), 'a');
  {
    Kbdsentry lib;
    ASSERT_TRUE(lib.Bound());
    EXPECT_EQ(lib.Add(0x108), 2) << "the child's windows are listed here";
    EXPECT_EQ(lib.Add(0x10C), 3);
    toChild.Send('b');
    ASSERT_EQ(toParent.Receive(), 'c');
    // Declared inside this block so that the mapping closes before the last part of the test. Left
    // open, it would keep the two windows listed and the final Add would return 3.
    Section section;
    ASSERT_TRUE(section.Open());
    EXPECT_EQ(section.Handles(section->count), (std::vector<std::int32_t>{0x108, 0x10C}));
    toChild.Send('d');
    EXPECT_EQ(child.Join(), 0);
    // The child has ended by now, so the two windows are still there only because this process
    // holds the list.
    EXPECT_EQ(lib.Remove(0x200), 2) << "the list outlives the child";
  }
  Kbdsentry again;
  ASSERT_TRUE(again.Bound());
  EXPECT_EQ(again.Add(0x104), 1) << "once no process holds it, the list starts empty";
}

TEST_F(ActivatedListTest, AMappingTooSmallForTheListIsRefused) {
  // Takes the list's name with 8 bytes before the library is loaded. The pointer lets the test
  // give the name up later while the library stays loaded.
  auto squatter = std::make_unique<Section>(8);
  ASSERT_TRUE(squatter->Open());
  {
    Kbdsentry lib;
    // The exports resolve even though there is no usable list; the calls report 0 instead.
    ASSERT_TRUE(lib.Bound());
    EXPECT_EQ(lib.Add(0x104), 0) << "no list to add to";
    EXPECT_EQ(lib.Remove(0x104), 0);
    EXPECT_EQ(lib.Status(), 0);
    squatter.reset();
    // The same loaded library succeeds now, so an earlier refusal must not be remembered: a later
    // call has to try the mapping again.
    EXPECT_EQ(lib.Add(0x104), 1) << "the list is made once the name is free";
  }
}

}  // namespace
