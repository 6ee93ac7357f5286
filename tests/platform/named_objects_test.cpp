// The files behind named objects: gone once the last process that held them has ended,
// however it left its objects, and never while another process still holds them; those of
// processes that were killed are swept by the next process on the same root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "support.h"

using testing_support::Child;
using testing_support::Pipe;
using testing_support::RunInChild;
using testing_support::TempDevice;

namespace {

// What a program leaves open when it just ends: a published top-level window, a named
// mutex, an event and a mapping, none of them closed.
int OpenEverythingAndLeave(const char16_t* mappingName) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"NamedObjectsTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"NamedObjectsTest", u"left open", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"QWO Wordkeep Cls");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"left open event");
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mappingName);
  void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
  if (window == nullptr || mutex == nullptr || event == nullptr || view == nullptr) return 1;
  std::memcpy(view, "held", 4);
  return PlatformNamedObjectFiles().empty() ? 2 : 0;
}

TEST(NamedObjects, NothingIsLeftOnceTheProcessesEndEvenWithTheirObjectsOpen) {
  TempDevice device;
  ASSERT_EQ(PlatformNamedObjectFiles(), std::vector<std::string>{}) << "a fresh root";
  EXPECT_EQ(RunInChild([] { return OpenEverythingAndLeave(u"shared words"); }), 0);
  EXPECT_EQ(PlatformNamedObjectFiles(), std::vector<std::string>{});

  // A holder keeps what it holds across another process's end, and its memory with it.
  Pipe ready, done;
  Child holder([&] {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"shared words");
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (view == nullptr) return 1;
    std::memcpy(view, "kept", 4);
    ready.Send('r');
    done.Receive();
    return 0;
  });
  ASSERT_EQ(ready.Receive(), 'r');
  const std::vector<std::string> held = PlatformNamedObjectFiles();
  EXPECT_FALSE(held.empty());
  EXPECT_EQ(RunInChild([] {
              HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                                  u"shared words");
              if (mapping == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
              auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
              return view != nullptr && std::memcmp(view, "kept", 4) == 0 ? 0 : 2;
            }),
            0);
  for (const std::string& file : held) {
    EXPECT_TRUE(std::ifstream(file).good()) << file << " is still held";
  }
  done.Send('d');
  EXPECT_EQ(holder.Join(), 0);
  EXPECT_EQ(PlatformNamedObjectFiles(), std::vector<std::string>{});
}

TEST(NamedObjects, TheNextProcessOnTheRootSweepsWhatKilledProcessesLeft) {
  TempDevice device;
  pid_t killed = 0;
  {
    Pipe ready, never;
    Child victim([&] {
      if (OpenEverythingAndLeave(u"lost words") != 0) return 1;
      ready.Send('r');
      never.Receive();
      return 0;
    });
    ASSERT_EQ(ready.Receive(), 'r');
    killed = victim.Pid();
    victim.Kill();
  }
  std::vector<std::string> left = PlatformNamedObjectFiles();
  ASSERT_FALSE(left.empty()) << "a killed process closes nothing";
  // A maker killed between staging an object and publishing it leaves its staging file.
  const std::string staging = left.front() + ".new." + std::to_string(killed) + ".0";
  std::ofstream(staging) << "half made";
  left.push_back(staging);

  EXPECT_EQ(RunInChild([] {
              HANDLE mutex = CreateMutexW(nullptr, FALSE, u"QWO Wordkeep Cls");
              // The killed owner's mutex is gone with it, so this one is new.
              return mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS ? 0 : 1;
            }),
            0);
  EXPECT_EQ(PlatformNamedObjectFiles(), std::vector<std::string>{});
}

}  // namespace
