// The registry: keys and values persisted in one text file under the device root, shared by
// every process on that root, with value-change notification to windows.
//
// The file "registry.txt" (UTF-8) holds one "[HKEY_LOCAL_MACHINE\Software\Vornic]" line per
// key followed by its values, one per line: "Name"=dword:0000001e, "Name"="text" (escapes
// \\ \" \r \n \t \uXXXX), "Name"=hex:01,02 (binary) or hex(N):... (other types); @ names a
// key's default value; lines starting with # or ; are comments. Lines that cannot be read
// are skipped (with a line on the debugger output) and the rest loads. Every change takes
// an exclusive lock on "registry.lock" beside it, reads the file afresh and replaces it
// whole, so two processes writing at once lose nothing.
//
// Key and value names match without regard to case (ASCII and Latin-1 letters) and keep
// the spelling they were made with. REG_SZ data is kept as text: a value reads back as its
// characters up to the first zero, plus one terminator.
#pragma once

#include "platform/types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

typedef DWORD REGSAM;
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Results are system error codes: ERROR_FILE_NOT_FOUND for a missing key or value,
// ERROR_MORE_DATA (with the size needed) when the buffer is too small, ERROR_KEY_DELETED
// when an open key was deleted meanwhile, ERROR_INVALID_HANDLE for a bad key.
PLATFORM_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
PLATFORM_API LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                  REGSAM desired, LPSECURITY_ATTRIBUTES attributes, PHKEY result,
                                  LPDWORD disposition);
PLATFORM_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                   LPDWORD dataSize);
// REG_DWORD data must be 4 bytes.
PLATFORM_API LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                 DWORD dataSize);
PLATFORM_API LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes the subkey with all its subkeys.
PLATFORM_API LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
PLATFORM_API LONG RegCloseKey(HKEY key);

// The shell's registry functions: one value under root\subKey, read or written in one call.
// A missing key or value gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), a value of
// another type E_INVALIDARG, a string that does not fit HRESULT_FROM_WIN32(ERROR_MORE_DATA).
PLATFORM_API HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data);
PLATFORM_API HRESULT RegistryGetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPWSTR data, UINT cchData);
PLATFORM_API HRESULT RegistrySetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD data);
PLATFORM_API HRESULT RegistrySetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR data);

// Value-change notification to a window. Every change of the value (written with other
// data, made, deleted, by any process on the device root) posts msg to the window with
// wParam = userData and lParam = the new value when it is a DWORD, else 0. Conditions are
// not supported: pass null (E_NOTIMPL otherwise).
struct NOTIFICATIONCONDITION;
PLATFORM_API HRESULT RegistryNotifyWindow(HKEY root, LPCWSTR subKey, LPCWSTR valueName, HWND window, UINT msg,
                                          DWORD userData, NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify);
PLATFORM_API HRESULT RegistryCloseNotification(HREGNOTIFY notify);

// Delivery of the notifications: the window system installs its PostMessage here and calls
// RegistryCheckNotifications from its message loop; this process's own registry writes
// check at once. The result is the number of messages posted.
typedef BOOL (*REGNOTIFYPOSTPROC)(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API void RegistrySetNotifyPoster(REGNOTIFYPOSTPROC post);
PLATFORM_API DWORD RegistryCheckNotifications();
