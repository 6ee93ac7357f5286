// Files and folders of the device, named by device paths (see platform/device.h).
//
// The read-only attribute is the host file's missing owner-write permission, and it is
// honoured by these functions whatever the host user may do: opening such a file for
// writing, or deleting it, fails with ERROR_ACCESS_DENIED. Sharing modes are accepted and
// not enforced.
#pragma once

#include "platform/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

struct OVERLAPPED;  // not supported: pass null

// Fails with INVALID_HANDLE_VALUE. OPEN_ALWAYS and CREATE_ALWAYS on an existing file set
// ERROR_ALREADY_EXISTS; a missing folder gives ERROR_PATH_NOT_FOUND.
PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES attributes, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                           OVERLAPPED* overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                            OVERLAPPED* overlapped);
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
PLATFORM_API BOOL SetEndOfFile(HANDLE file);
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);

PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName);
// Puts sourceFile in place of destFile in one step (a reader finds the old file or the new
// one, never a part); an existing destFile must be a writable file.
PLATFORM_API BOOL DeleteAndRenameFile(LPCWSTR destFile, LPCWSTR sourceFile);
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES attributes);
PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR pathName);
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY, or FILE_ATTRIBUTE_NORMAL when neither.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR fileName);
// Only the read-only bit changes anything (on files); FILE_ATTRIBUTE_NORMAL clears it.
PLATFORM_API BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

// Lists one folder: the pattern's last component may hold '*' and '?', matched without
// regard to case ("*.*" matches every name). Entries come sorted by name, ignoring case;
// "." and ".." are not listed. No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND.
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
PLATFORM_API BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);  // ERROR_NO_MORE_FILES at the end
PLATFORM_API BOOL FindClose(HANDLE findFile);
