/*
 * Answers the engine's requests for byte ranges of the keyboard and language databases. Both
 * readers forward to a DatabaseFile, which turns the id into a path through a settings method
 * chosen at construction, loads that file into one image and reads the range from it.
 * GetExtraChars depends on an earlier Read, since it looks at the id that Read last stored.
 */
#include "binding/db_readers.h"

#include <new>

#include "binding/engine_reg_settings.h"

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
    // The id is stored before the load is tried, so a failed load leaves it current and later
    // reads of that id go straight to the image.
    m_currentId = id;
    WCHAR path[MAX_PATH];
    LPCWSTR found = (m_settings->*m_pathReader)(id, path, m_pathUnits < MAX_PATH ? m_pathUnits : MAX_PATH);
    // Dropped even when no path is found; otherwise the new id would be answered from the old
    // file.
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
    // No terminator is added: a capacity of 1 yields one unit.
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
