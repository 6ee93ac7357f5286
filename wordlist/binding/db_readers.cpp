#include "binding/db_readers.h"

#include <cstring>
#include <new>

#include <platform/files.h>
#include <platform/kernel.h>

#include "binding/engine_reg_settings.h"
#include "store/mutex_holder.h"
#include "store/shared_mem_block.h"

namespace {

constexpr DWORD kKdbPathUnits = 200;
constexpr DWORD kLdbPathUnits = 260;
constexpr WORD kRussianKeyboard = 0x0719;

struct ExtraChars {
  DWORD keyType;
  WCHAR chars[2];
};
constexpr ExtraChars kRussianExtraChars[] = {
    {7, {0x0448, 0x0449}},
    {9, {0x0445, 0x044A}},
    {26, {0x0431, 0x044E}},
    {27, {0x0436, 0x044D}},
};

}  // namespace

KdbImage::KdbImage() = default;

KdbImage::~KdbImage() { Destroy(); }

bool KdbImage::Load(LPCWSTR path) {
  if (m_block == nullptr) {
    m_lock.reset(new (std::nothrow) MutexHolder);
    if (m_lock != nullptr) OpenNamedMutex(m_lock.get(), u"QorLockForDatabase");
    m_block.reset(new (std::nothrow) SharedMemBlock(m_lock.get()));
    if (m_block == nullptr) return false;
  }
  Unload();  // a block still open would keep the earlier file's mapping
  if (path == nullptr || path[0] == 0) return false;

  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE) size = 0;

  if (size != 0) {
    const DWORD state = m_block->Open(size, path);
    if (state != SharedMemBlock::StateNotOpen) {
      bool filled = true;
      if (state == SharedMemBlock::StateNew) {
        DWORD got = 0;
        filled = ReadFile(file, m_block->Data(), size, &got, nullptr) && got == size;
      }
      // A copy that could not be read whole is no database: it is not offered.
      if (filled) {
        m_data = m_block->Data();
        m_size = size;
      } else {
        m_block->Close();
      }
    }
  }
  CloseHandle(file);
  return m_data != nullptr && m_size != 0;
}

bool KdbImage::ReadRange(DWORD offset, DWORD count, void* destination, DWORD* got) const {
  if (got != nullptr) *got = 0;
  if (m_size == 0 || m_data == nullptr || offset > m_size) return false;
  // Cut to what lies inside the file; size - offset cannot wrap once offset <= size.
  if (count > m_size - offset) count = m_size - offset;
  if (count > 0) {
    if (destination == nullptr) return false;
    std::memcpy(destination, m_data + offset, count);
  }
  if (got != nullptr) *got = count;
  return true;
}

bool KdbImage::Unload() {
  if (m_block != nullptr) m_block->Close();
  m_data = nullptr;
  m_size = 0;
  return true;
}

void KdbImage::Destroy() {
  Unload();
  m_block.reset();
  if (m_lock != nullptr) m_lock->Close();
  m_lock.reset();
}

DatabaseFile::DatabaseFile(EngineRegSettings* settings, PathReader pathReader, DWORD pathUnits)
    : m_settings(settings), m_pathReader(pathReader), m_pathUnits(pathUnits) {}

DatabaseFile::~DatabaseFile() = default;

int DatabaseFile::Read(WORD id, DWORD offset, DWORD count, BYTE* buffer, DWORD* got) {
  if (got != nullptr) *got = 0;
  if (m_settings == nullptr) return 1;
  if (m_image == nullptr) {
    m_image.reset(new (std::nothrow) KdbImage);
    if (m_image == nullptr) return 1;
  }
  if (id != m_currentId) {
    m_currentId = id;
    WCHAR path[MAX_PATH];
    LPCWSTR found = (m_settings->*m_pathReader)(id, path, m_pathUnits < MAX_PATH ? m_pathUnits : MAX_PATH);
    m_image->Unload();
    if (found != nullptr) m_image->Load(found);
  }
  return m_image->ReadRange(offset, count, buffer, got) ? 0 : 1;
}

KdbFileReader::KdbFileReader(EngineRegSettings* settings)
    : m_file(settings, &EngineRegSettings::GetKdbFile, kKdbPathUnits) {}

int KdbFileReader::Read(rt::u16 keyboardId, rt::u32 offset, rt::u32 count, rt::u8* buffer, rt::u32* got) {
  return m_file.Read(keyboardId, offset, count, buffer, got);
}

DWORD KdbFileReader::GetExtraChars(DWORD keyType, LPWSTR buffer, DWORD capacity) {
  if (m_file.CurrentId() != kRussianKeyboard) return 0;
  for (const ExtraChars& extra : kRussianExtraChars) {
    if (extra.keyType != keyType) continue;
    if (buffer == nullptr) return 2;
    for (DWORD i = 0; i < 2 && i < capacity; ++i) buffer[i] = extra.chars[i];
    return 0;
  }
  return 0;
}

LdbFileReader::LdbFileReader(EngineRegSettings* settings)
    : m_file(settings, &EngineRegSettings::GetLdbFile, kLdbPathUnits) {}

int LdbFileReader::Read(rt::u16 language, rt::u32 offset, rt::u32 count, rt::u8* buffer, rt::u32* got) {
  return m_file.Read(language, offset, count, buffer, got);
}
