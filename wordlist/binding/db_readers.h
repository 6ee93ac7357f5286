// The database readers the word list program hands to the engine libraries: the keyboard
// database (KDB) reader for an input module and the language database (LDB) reader for
// Lexcore. Each holds the file of the id last asked for in a shared block named by the
// file's path, so a file the input method (or another program) holds already is used
// from its memory and not read again.
#pragma once

#include <memory>

#include <platform/types.h>

#include "inputmod/input_module.h"
#include "lexcore/lexcore.h"
#include "store/kdb_image.h"

class EngineRegSettings;

// The keyboard-database reader as this program declares it: the input modules call only
// Read, the slot after the destructor.
class IKdbDataCallback : public rt::IKdbDataCallback {
 public:
  virtual int ConstantOne() = 0;
  virtual DWORD GetExtraChars(DWORD keyType, LPWSTR buffer, DWORD capacity) = 0;
};

using ILdbDataCallback = rt::ILdbDataCallback;

// The file of the id an engine last asked for, found through the settings.
class DatabaseFile {
 public:
  using PathReader = LPCWSTR (EngineRegSettings::*)(WORD id, LPWSTR buffer, DWORD capacity);

  DatabaseFile(EngineRegSettings* settings, PathReader pathReader, DWORD pathUnits);
  ~DatabaseFile();
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  // 0 on success, 1 on failure. The file changes only when another id is asked for; a
  // load that failed is not tried again for the same id.
  int Read(WORD id, DWORD offset, DWORD count, BYTE* buffer, DWORD* got);

  WORD CurrentId() const { return m_currentId; }
  const KdbImage* Image() const { return m_image.get(); }

 private:
  std::unique_ptr<KdbImage> m_image;
  WORD m_currentId = 0;
  EngineRegSettings* m_settings;
  PathReader m_pathReader;
  DWORD m_pathUnits;
};

class KdbFileReader : public IKdbDataCallback {
 public:
  explicit KdbFileReader(EngineRegSettings* settings);

  int Read(rt::u16 keyboardId, rt::u32 offset, rt::u32 count, rt::u8* buffer, rt::u32* got) override;
  int ConstantOne() override { return 1; }
  // The two extra characters of a key type of the Russian keyboard 0x0719: with a null
  // buffer their number (2), else up to capacity of them are written and 0 is returned.
  // 0 for other keyboards and key types.
  DWORD GetExtraChars(DWORD keyType, LPWSTR buffer, DWORD capacity) override;

  WORD CurrentId() const { return m_file.CurrentId(); }

 private:
  DatabaseFile m_file;
};

class LdbFileReader : public ILdbDataCallback {
 public:
  explicit LdbFileReader(EngineRegSettings* settings);

  int Read(rt::u16 language, rt::u32 offset, rt::u32 count, rt::u8* buffer, rt::u32* got) override;

  WORD CurrentId() const { return m_file.CurrentId(); }

 private:
  DatabaseFile m_file;
};
