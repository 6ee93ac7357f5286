/*
 * These tests load libraries, read version resources and start programs by device path, then check
 * the handles, error codes and files that result. The library tests use the small probe module's
 * exports, and the process tests start the probe program, which writes its argument to a file on
 * the device root and exits with 7. Each process test keeps a temporary device alive while the
 * child runs and waits for the child before reading that file. Environment variables are set just
 * around the calls that need them, because they are shared by the whole test process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/text.h"
#include "support.h"
#include "typhra_version.h"

using testing_support::Narrow;
using testing_support::StderrCapture;
using testing_support::TempDevice;

namespace {

// A null handle asks for the program itself. The string is cut to the returned length, so a failed
// call that returns 0 gives an empty name.
std::u16string ModuleName(HMODULE module) {
  WCHAR name[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, name, MAX_PATH);
  return std::u16string(name, n);
}

TEST(Libraries, ADevicePathOpensOurBuiltLibraryByName) {
  HMODULE m = LoadLibraryW(u"\\windows\\ProbeModule.dll");
  ASSERT_NE(m, nullptr);
  auto answer = reinterpret_cast<int (*)()>(GetProcAddressW(m, u"ProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddressW(m, u"NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A small integer in place of the name pointer asks by ordinal; 7 finds the export Ordinal7.
  auto seventh = reinterpret_cast<int (*)()>(GetProcAddressW(m, reinterpret_cast<LPCWSTR>(std::uintptr_t{7})));
  ASSERT_NE(seventh, nullptr);  // by ordinal
  EXPECT_EQ(seventh(), 7);
  EXPECT_EQ(GetProcAddressW(m, reinterpret_cast<LPCWSTR>(std::uintptr_t{123})), nullptr);
  // The name comes back with the folder written as \Windows, although it was loaded through
  // \windows.
  EXPECT_EQ(ModuleName(m), u"\\Windows\\ProbeModule.dll");

  // Letter case is ignored, and loading again gives the same handle but adds a reference. It
  // therefore takes two FreeLibrary calls to unload the module, and a third one fails.
  HMODULE again = LoadLibraryW(u"\\Windows\\PROBEMODULE.DLL");
  EXPECT_EQ(again, m);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_NE(GetProcAddressW(m, u"ProbeAnswer"), nullptr);  // still loaded once
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(m));

  EXPECT_EQ(LoadLibraryW(u"\\windows\\Panelux.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(u""), nullptr);
}

TEST(Libraries, BareNamesAreAlsoLookedForOnTheLibraryPath) {
  // Our stand-in overlay library lies off the program folder.
  EXPECT_EQ(LoadLibraryW(u"Panelux.dll"), nullptr);
  // The variable is a colon-separated list of host folders; a folder that does not exist is passed
  // over.
  setenv("TYPHRA_LIBRARY_PATH", "/nonexistent:" TYPHRA_OVERLAY_DIR, 1);
  HMODULE m = LoadLibraryW(u"Panelux.dll");
  // Unset before the assertion, so that a failure cannot leave the path set for later tests.
  unsetenv("TYPHRA_LIBRARY_PATH");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddressW(m, u"VORNICDPOLInitialize"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"\\windows\\PANELUX.DLL"), m);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleW(u"Panelux.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The program's own handle is never null.
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(Libraries, TheProgramsOwnNameIsADevicePath) {
  EXPECT_EQ(ModuleName(nullptr), u"\\Windows\\platform_tests.exe");
  WCHAR small[12];
  // The buffer holds 11 characters and the terminator, so the name is cut after \Windows\pl. The
  // result is then the buffer size, 12, not the 11 characters copied.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 12), 12u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), u"\\Windows\\pl");
}

// Our programs and libraries carry the build's version as their version resource, found by
// the device path that starts or loads them.
TEST(VersionResources, OurProgramsAndLibrariesGiveTheBuildsVersion) {
  // The high word holds the major number and the low word the minor one: 2 and 3 would give
  // 0x00020003. The next line packs patch and tweak the same way.
  const DWORD ms = (DWORD{TYPHRA_VERSION_MAJOR} << 16) | TYPHRA_VERSION_MINOR;
  const DWORD ls = (DWORD{TYPHRA_VERSION_PATCH} << 16) | TYPHRA_VERSION_TWEAK;
  // The three names cover a library, a path in other letter case, and a bare program name without
  // folder or extension.
  for (const char16_t* file : {u"\\Windows\\ProbeModule.dll", u"\\windows\\PLATFORM_PROBE.EXE", u"platform_probe"}) {
    // Starts at 7 so that the zero checked below must have been written by the call.
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeW(file, &handle);
    ASSERT_EQ(size, sizeof(PlatformVersionBlock)) << Narrow(file);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(file, handle, size, block.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The query returns a pointer rather than a copy, so the block must stay alive while info is
    // read.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(info->dwFileVersionMS, ms);
    EXPECT_EQ(info->dwFileVersionLS, ls);
    EXPECT_EQ(info->dwProductVersionMS, ms);
    EXPECT_EQ(info->dwProductVersionLS, ls);
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo", reinterpret_cast<LPVOID*>(&info), &length));
    EXPECT_FALSE(GetFileVersionInfoW(file, 0, size - 1, block.data())) << "too small a buffer";
    // Changing one bit of the first byte is enough for the block to be refused. This comes last
    // because it spoils the block for further queries.
    block[0] ^= 1;
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &length)) << "not a block";
  }
  // The platform library carries none; a missing file has none either.
  const struct {
    const char16_t* file;
    DWORD error;
  } none[] = {{u"\\Windows\\platform.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
              {u"\\Windows\\NoSuchPlayer.exe", ERROR_FILE_NOT_FOUND}};
  // The two errors tell a file without a version resource from a file that does not exist; the
  // size and the handle are 0 in both cases.
  for (const auto& c : none) {
    DWORD handle = 7;
    EXPECT_EQ(GetFileVersionInfoSizeW(c.file, &handle), 0u) << Narrow(c.file);
    EXPECT_EQ(GetLastError(), c.error) << Narrow(c.file);
    EXPECT_EQ(handle, 0u);
    BYTE block[sizeof(PlatformVersionBlock)];
    EXPECT_FALSE(GetFileVersionInfoW(c.file, 0, sizeof block, block));
  }
}

TEST(Processes, ADeviceProgramPathStartsOurProgramOnTheSameRoot) {
  TempDevice device;
  // A writable array, because CreateProcessW takes a non-const command line.
  WCHAR commandLine[] = u"-i\\windows\\words.txt";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\platform_probe.exe", commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // The command line arrives as one argument; had it been split, the probe would have added
  // "|extra".
  EXPECT_EQ(device.Read("probe.txt"), "-i\\windows\\words.txt");
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  ASSERT_TRUE(CreateProcessW(u"\\windows\\PLATFORM_PROBE.EXE", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  // The thread handle can be waited on as well as the process handle. The probe recreates its file
  // on each run, so the empty text is from this second start.
  EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(device.Read("probe.txt"), "");  // no command line: no argument
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  EXPECT_FALSE(CreateProcessW(u"\\Windows\\NoSuchPlayer.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Processes, ShellExecuteStartsWithParametersAndGivesTheProcessWhenAsked) {
  TempDevice device;
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  // This flag makes the call hand over a process handle, which the caller must close.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"Platform_Probe.exe";
  info.lpParameters = u"\\windows\\Guidereel.swf";
  info.nShow = SW_SHOW;
  ASSERT_TRUE(ShellExecuteEx(&info));
  ASSERT_NE(info.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(device.Read("probe.txt"), "\\windows\\Guidereel.swf");
  CloseHandle(info.hProcess);

  info.fMask = 0;
  info.lpFile = u"\\windows\\NoSuchPlayer.exe";
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The field still held the handle from the first start, so null here shows that the failed call
  // reset it.
  EXPECT_EQ(info.hProcess, nullptr);
  info.lpVerb = u"print";
  EXPECT_FALSE(ShellExecuteEx(&info));
}

// A scripted run must not hand its script to the programs it starts (they would replay
// its taps on their own data), nor have their output mixed into its own.
TEST(Processes, AStartedProgramGetsNoSceneScriptAndWritesItsOutputToAFileOfItsOwn) {
  TempDevice device;
  // Set in this process, so a child that simply inherited the environment would report this path
  // instead of none.
  setenv("TYPHRA_SCENE_SCRIPT", (device.path() + "/parent.script").c_str(), 1);
  StderrCapture parentErrors;
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.lpFile = u"platform_probe.exe";
  info.lpParameters = u"--environment";
  // Two runs, so that the output file shows whether the second appends or overwrites.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(ShellExecuteEx(&info));
    // No process handle was asked for, so this call is the way to wait; the limit is 60000
    // milliseconds.
    ASSERT_TRUE(PlatformWaitForStartedPrograms(60000));
  }
  unsetenv("TYPHRA_SCENE_SCRIPT");
  EXPECT_EQ(device.Read("probe.txt"), "script:none");
  EXPECT_EQ(parentErrors.Stop().find("probe"), std::string::npos) << parentErrors.Stop();
  EXPECT_EQ(device.Read("Temp/platform_probe.out"), "probe output\nprobe errors\nprobe output\nprobe errors\n")
      << "appended by each run";
}

TEST(Processes, AHeadlessRunCanWaitForTheProgramsItStartedWithoutTheirHandles) {
  TempDevice device;
  // With nothing started, even a zero timeout succeeds at once.
  EXPECT_TRUE(PlatformWaitForStartedPrograms(0)) << "none started yet";
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.lpFile = u"platform_probe.exe";
  info.lpParameters = u"waited";
  ASSERT_TRUE(ShellExecuteEx(&info));
  EXPECT_EQ(info.hProcess, nullptr);
  ASSERT_TRUE(PlatformWaitForStartedPrograms(60000));
  EXPECT_EQ(device.Read("probe.txt"), "waited") << "the program has ended, so its file is complete";
}

TEST(Debugger, OutputGoesToStandardErrorAsUtf8) {
  StderrCapture capture;
  OutputDebugStringW(u"[A][I][typhra][Typhra]caf\u00e9\n");
  // A null string writes nothing, so the captured text holds just the first message, with é as the
  // two bytes C3 A9.
  OutputDebugStringW(nullptr);
  EXPECT_EQ(capture.Stop(), "[A][I][typhra][Typhra]caf\xc3\xa9\n");
}

TEST(Debugger, SystemErrorTexts) {
  WCHAR text[200];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                           0, text, 200, nullptr);
  ASSERT_GT(n, 2u);
  // The returned length leaves out the terminator, so the last two characters counted are the line
  // break. The assertion above keeps n - 2 from wrapping round.
  EXPECT_EQ(std::u16string(text).substr(n - 2), u"\r\n");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345, 0, text, 200, nullptr), 0u);
  // A buffer too small for the text gives 0 rather than a shortened text, unlike
  // GetModuleFileNameW above.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, text, 5, nullptr), 0u);
}

}  // namespace
