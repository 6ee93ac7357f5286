// Kernel services: handles, named mutexes and events, waits, named file mappings, critical
// sections, threads, the platform clock, library loading, process start, debugger output.
//
// Named mappings, mutexes and events are real cross-process objects (shared memory under
// /dev/shm) in the namespace of the device root, so programs on one device root meet and
// tests with their own roots never do. Each kind has its own names.
#pragma once

#include <pthread.h>

#include <cstdarg>
#include <cstddef>

#include "platform/types.h"

PLATFORM_API BOOL CloseHandle(HANDLE handle);

// ---- waits -------------------------------------------------------------------------------
// Mutexes, events, threads and processes can be waited on. Time-outs run on the platform
// clock (below): with the manual clock a timed wait ends only when the clock is advanced
// past its end. WaitForMultipleObjects waits for any one of the objects (waitAll is not
// supported: ERROR_NOT_SUPPORTED).
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---- mutexes -----------------------------------------------------------------------------
// Create-or-open: an existing name gives a handle to it with ERROR_ALREADY_EXISTS (the
// initial-owner flag is then ignored). Owned by a thread, recursively. A holder that dies
// (thread or process) releases it: the next waiter gets WAIT_ABANDONED and owns it.
// ReleaseMutex by a thread that does not own it fails with ERROR_NOT_OWNER; the handle
// stays open either way. Closing the last handle while the calling thread owns the mutex
// releases it.
PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

// ---- events ------------------------------------------------------------------------------
// Create-or-open like mutexes; OpenEventW opens an existing name only (ERROR_FILE_NOT_FOUND).
// Each event carries a 32-bit event data word, shared by every process that opens it.
#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x00000002u
#define EVENT_ALL_ACCESS 0x001F0003u
PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                 LPCWSTR name);
PLATFORM_API HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);
PLATFORM_API BOOL SetEventData(HANDLE event, DWORD data);
PLATFORM_API DWORD GetEventData(HANDLE event);  // 0 with ERROR_INVALID_HANDLE on a bad handle

// ---- file mappings -------------------------------------------------------------------------
// Only mappings backed by the paging store (file INVALID_HANDLE_VALUE), zero-filled when
// made. A name that exists gives a handle to it with ERROR_ALREADY_EXISTS when it is at
// least as large as asked for; a larger request than the size it was made with is refused
// (null, ERROR_INVALID_PARAMETER), so no view can run past its memory. The memory is freed
// when the last process closes its last handle and view. Views start at offset 0; bytes 0
// maps the whole mapping.
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
PLATFORM_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                       DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                                  size_t bytes);
PLATFORM_API BOOL UnmapViewOfFile(LPCVOID baseAddress);

// ---- critical sections ---------------------------------------------------------------------
// Recursive, within one process.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);

// ---- threads -------------------------------------------------------------------------------
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
#define STILL_ACTIVE 259u
// Flags must be 0 (no suspended start); the stack size is a hint.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stackSize,
                                 LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// For headless runs and tests: waits, at most milliseconds of real time, until every thread
// CreateThread started has ended or waits for another thread (a wait without time-out, or
// any timed wait while the clock is manual); FALSE when one still runs.
PLATFORM_API BOOL PlatformWaitThreadsQuiet(DWORD milliseconds);
PLATFORM_API DWORD GetCurrentThreadId();
PLATFORM_API DWORD GetCurrentProcessId();

// ---- clock -------------------------------------------------------------------------------
// GetTickCount: milliseconds of the platform clock. By default a real monotonic clock;
// tests switch the process to a manual clock and move it by hand. With the manual clock,
// Sleep moves the clock by its duration and returns at once (Sleep(0) yields), and waits
// with a time-out end when the clock passes their end.
PLATFORM_API DWORD GetTickCount();
PLATFORM_API void Sleep(DWORD milliseconds);
PLATFORM_API void PlatformClockManual(DWORD startTicks);
PLATFORM_API void PlatformClockAdvance(DWORD milliseconds);
PLATFORM_API void PlatformClockReal();
PLATFORM_API void GetLocalTime(LPSYSTEMTIME time);

// ---- libraries -----------------------------------------------------------------------------
// LoadLibraryW("\windows\Foo.dll") opens our built libFoo.so from the program folder, or
// else from the folders the environment variable TYPHRA_LIBRARY_PATH lists, separated by
// ':' (the folder part is ignored; the name matches without regard to case). Loading a library
// again gives the same module and counts up; FreeLibrary counts down. GetProcAddressW finds
// exports by name, or by ordinal when the name is a number below 0x10000 (MAKEINTRESOURCEW):
// ordinal n is the export named "Ordinal<n>". GetModuleFileNameW gives device paths: "\Windows\<program>.exe"
// for null, "\Windows\Foo.dll" for a loaded library.
// A library that exports "DllMain" (BOOL DllMain(HINSTANCE, DWORD reason, LPVOID)) gets
// DLL_PROCESS_ATTACH with its module handle once it is loaded (FALSE unloads it again and
// LoadLibraryW fails with ERROR_DLL_INIT_FAILED) and DLL_PROCESS_DETACH from the FreeLibrary
// that unloads it, before its static objects are destroyed.
#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define ERROR_DLL_INIT_FAILED 1114L
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
PLATFORM_API FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
PLATFORM_API BOOL FreeLibrary(HMODULE module);
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// Null gives the program's own module (one fixed handle, never null); a name gives the
// loaded library of that file name (folder ignored, case too) without counting it up, or
// null with ERROR_MOD_NOT_FOUND.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Version resources. Our programs and libraries carry theirs in a section of their file
// (PLATFORM_VERSION_SECTION) holding one PlatformVersionBlock; a file is named by its
// device path as for loading ("\Windows\typhra.dll", "\Windows\Lexipad.exe"). A file
// without one gives the size 0 with ERROR_RESOURCE_TYPE_NOT_FOUND. VerQueryValueW knows
// the root block "\" (the fixed information).
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
#define PLATFORM_VERSION_SECTION "typhra_version"
// The version block as the platform lays it out: its length, the length of its value (the
// fixed information), its type (0, binary), the key "VS_VERSION_INFO", padding to a 32-bit
// boundary, then the value.
struct PlatformVersionBlock {
  WORD wLength;
  WORD wValueLength;
  WORD wType;
  WCHAR szKey[16];
  WORD wPadding;
  VS_FIXEDFILEINFO value;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(sizeof(PlatformVersionBlock) == 92);
PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
PLATFORM_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

// ---- processes -----------------------------------------------------------------------------
// A device program path ("\Windows\TyphraSettings.exe", or a bare "Lexipad.exe") starts
// our built program of that name (without ".exe", matched without regard to case) from the
// program folder, without waiting. Its command line arrives as its one argument (none when
// empty) and it runs on the same device root. The process handle can be waited on.
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;
struct STARTUPINFOW;
PLATFORM_API BOOL CreateProcessW(LPCWSTR imageName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                 LPVOID environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                                 LPPROCESS_INFORMATION processInformation);
PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Whether a process of that id (as GetCurrentProcessId gives) still runs on this host: how
// the files a killed process left half written are told from those still being written.
PLATFORM_API BOOL PlatformProcessExists(DWORD processId);
// For headless runs and tests: waits until every program this process started has ended,
// at most milliseconds of real time (whatever the platform clock); FALSE when one still runs.
PLATFORM_API BOOL PlatformWaitForStartedPrograms(DWORD milliseconds);

#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
struct SHELLEXECUTEINFO {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
typedef SHELLEXECUTEINFO* LPSHELLEXECUTEINFO;
// Starts lpFile with lpParameters as its command line; hProcess is set when fMask has
// SEE_MASK_NOCLOSEPROCESS. Only the open verb (null or "open") is known.
PLATFORM_API BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info);

// ---- debugger output and error texts -------------------------------------------------------
// OutputDebugStringW writes the text to the standard error stream as UTF-8, in one write.
PLATFORM_API void OutputDebugStringW(LPCWSTR text);

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
// Only FORMAT_MESSAGE_FROM_SYSTEM (with or without IGNORE_INSERTS): the text of a system
// error code, ending in "\r\n", cut to the buffer; 0 for a code without a text.
PLATFORM_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                  DWORD size, va_list* arguments);
