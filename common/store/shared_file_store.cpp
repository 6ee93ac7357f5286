#include "store/shared_file_store.h"

#include <cstdio>
#include <new>
#include <string>

#include <platform/device.h>
#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/text.h>

namespace {

constexpr DWORD kLargestCount = 0x7FFFFFFFu;  // counts are reported in a signed 32-bit result

bool IsUserStore(LPCWSTR path) {
  return lstrcmpiW(path, u"\\Windows\\ZURUDEVA\\QorRudb.Rdb") == 0 ||
         lstrcmpiW(path, u"\\Windows\\ZURUDEVA\\QorAsDb.Adb") == 0;
}

bool IsReadOnlyOrFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// A write-back killed halfway leaves its staging file (TempPath's name, with the process
// id in eight hexadecimal digits) behind; those of processes that no longer run go.
void RemoveStaleStaging(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
  const size_t baseLength = path.size() - folder.size();
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((path + u".*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string name = found.cFileName;
    if (name.size() != baseLength + 13 || name[baseLength] != u'.') continue;
    DWORD pid = 0;
    bool hex = true;
    for (size_t i = baseLength + 1; i < baseLength + 9; ++i) {
      const char16_t c = name[i];
      const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      hex = hex && digit >= 0;
      pid = pid * 16 + static_cast<DWORD>(digit < 0 ? 0 : digit);
    }
    if (hex && pid != GetCurrentProcessId() && !PlatformProcessExists(pid)) DeleteFileW((folder + name).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

HANDLE OpenBoundFile(LPCWSTR path, DWORD disposition) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// Copies the whole of an open file to path, replacing what was there.
bool CopyWholeFile(HANDLE from, LPCWSTR path) {
  if (SetFilePointer(from, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
  HANDLE to = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) return false;
  static constexpr DWORD kChunk = 65536;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kChunk]);
  bool ok = buffer != nullptr;
  for (DWORD read = kChunk; ok && read == kChunk;) {
    DWORD written = 0;
    ok = ReadFile(from, buffer.get(), kChunk, &read, nullptr) &&
         (read == 0 || (WriteFile(to, buffer.get(), read, &written, nullptr) && written == read));
  }
  ok = ok && FlushFileBuffers(to);
  CloseHandle(to);
  if (!ok) DeleteFileW(path);
  return ok;
}

}  // namespace

SharedFileStore::SharedFileStore(ReadOnlyFiles readOnly) : m_readOnly(readOnly) {}

SharedFileStore::~SharedFileStore() { Close(); }

std::u16string SharedFileStore::BackupPath(LPCWSTR path) { return std::u16string(path != nullptr ? path : u"") + u".bak"; }

std::u16string SharedFileStore::TempPath(LPCWSTR path) {
  WCHAR suffix[16];
  StringCchPrintfW(suffix, 16, u".%08lX.tmp", GetCurrentProcessId());
  return std::u16string(path != nullptr ? path : u"") + suffix;
}

BYTE* SharedFileStore::Open(DWORD size, LPCWSTR path) {
  if (m_block != nullptr || path == nullptr || path[0] == 0) return nullptr;
  std::unique_ptr<SharedMemBlock> block(new (std::nothrow) SharedMemBlock);
  if (block == nullptr || block->Open(size, path) == SharedMemBlock::StateNotOpen) return nullptr;

  RemoveStaleStaging(path);
  const DWORD attributes = GetFileAttributesW(path);
  const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
  if (m_readOnly == ReadOnlyFiles::MakeUserStoresWritable && existed && (attributes & FILE_ATTRIBUTE_READONLY) &&
      IsUserStore(path)) {
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);  // when this fails, the open below fails
  }
  HANDLE file = OpenBoundFile(path, OPEN_ALWAYS);
  if (file == nullptr) return nullptr;

  m_block = std::move(block);
  m_hFile = file;
  m_fileSize = SizeUnread;
  m_path = path;
  // A file of another size is never loaded and is replaced at the next write-back: its
  // bytes are kept beside it first. Without that copy the store does not open.
  if (existed && GetFileSize() != 0 && GetFileSize() != size) {
    const std::u16string backup = BackupPath(path);
    const bool kept = CopyWholeFile(m_hFile, backup.c_str());
    WCHAR line[600];
    StringCchPrintfW(line, 600, kept ? u"SharedFileStore: %s holds %lu bytes, not %lu; kept as %s\n"
                                     : u"SharedFileStore: %s holds %lu bytes, not %lu; %s cannot be written, not opened\n",
                     path, static_cast<unsigned long>(GetFileSize()), static_cast<unsigned long>(size), backup.c_str());
    OutputDebugStringW(line);
    if (!kept) {
      Release();
      return nullptr;
    }
  }
  // Only the creator loads; an existing block is another process's image, newer than the file.
  if (m_block->State() == SharedMemBlock::StateNew && existed && GetFileSize() == size) {
    // A short read would leave a part image that registration resets, losing the words
    // at the next write-back: fail instead.
    if (ReadAll(m_block->Data(), size) != static_cast<LONG>(size)) {
      Release();
      return nullptr;
    }
    m_block->SetHead(Checksum());
  }
  return m_block->Data();
}

void SharedFileStore::Close() {
  if (m_hFile == nullptr) return;
  if (m_block != nullptr) {
    const DWORD sum = Checksum();
    if (sum != m_block->Head() &&
        WriteAll(m_block->Data(), m_block->Size()) == static_cast<LONG>(m_block->Size())) {
      m_block->SetHead(sum);
    }
  }
  Release();
}

void SharedFileStore::Release() {
  m_block.reset();
  if (m_hFile != nullptr) CloseHandle(m_hFile);
  m_hFile = nullptr;
  m_fileSize = SizeUnread;
  m_path.clear();
}

DWORD SharedFileStore::Checksum() const {
  if (m_block == nullptr || m_block->Data() == nullptr) return 0;
  const BYTE* data = m_block->Data();
  const DWORD size = m_block->Size();
  DWORD sum = 0;
  DWORD i = 0;
  for (; size - i >= 4; i += 4) {
    sum += static_cast<DWORD>(data[i]) | static_cast<DWORD>(data[i + 1]) << 8 |
           static_cast<DWORD>(data[i + 2]) << 16 | static_cast<DWORD>(data[i + 3]) << 24;
  }
  for (; i < size; ++i) sum += data[i];
  return sum;
}

DWORD SharedFileStore::GetFileSize() {
  if (m_hFile == nullptr) return 0;
  if (m_fileSize == SizeUnread) {
    DWORD high = 0;
    const DWORD low = ::GetFileSize(m_hFile, &high);
    const bool failed = low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR;
    m_fileSize = failed || high != 0 ? 0 : low;
  }
  return m_fileSize;
}

LONG SharedFileStore::ReadAll(void* buffer, DWORD count) {
  if (m_hFile == nullptr || buffer == nullptr || count > kLargestCount) return -1;
  if (SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return -1;
  DWORD read = 0;
  if (!ReadFile(m_hFile, buffer, count, &read, nullptr)) return -1;
  return static_cast<LONG>(read);
}

LONG SharedFileStore::WriteAll(const void* buffer, DWORD count) {
  if (m_hFile == nullptr || buffer == nullptr || count > kLargestCount) return -1;
  // Renaming would replace a file that was made read-only meanwhile; writing would not.
  if (IsReadOnlyOrFolder(GetFileAttributesW(m_path.c_str()))) return -1;
  const std::u16string temp = TempPath(m_path.c_str());
  HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  DWORD written = 0;
  const bool complete = WriteFile(out, buffer, count, &written, nullptr) && written == count && FlushFileBuffers(out);
  CloseHandle(out);
  if (!complete || !DeleteAndRenameFile(m_path.c_str(), temp.c_str())) {
    DeleteFileW(temp.c_str());
    return -1;
  }
  // The handle still reads the file it was opened on; bind the one now at the path.
  if (HANDLE fresh = OpenBoundFile(m_path.c_str(), OPEN_EXISTING)) {
    CloseHandle(m_hFile);
    m_hFile = fresh;
  }
  m_fileSize = count;
  return static_cast<LONG>(count);
}
