// The map from a hardware key (virtual key and key byte) to the key number an input module
// expects, read from the keyboard's layout file, or built in for phone-keypad keyboards
// (ids 0x06xx) that have none.
//
// Layout file: UTF-16 little-endian text, with or without the mark FF FE, lines ending in
// CR, LF or both. One record per line: "{", up to nine values, "}", separated by blanks or
// tabs (a brace may touch a value). A value is "0x" and hexadecimal digits, or any other
// token, which stands for its first character's code. Lines starting with "//" (after
// blanks) are comments; malformed lines are ignored.
#pragma once

#include <platform/types.h>

class EngineRegSettings;

struct KeyMapRecord {
  static constexpr DWORD NoEngineKey = 255;

  DWORD value1 = 0;  // the virtual key the record matches
  DWORD value2 = 0;
  DWORD value3 = 0;
  DWORD value4 = 0;
  DWORD value5 = 0;
  DWORD engineKey = NoEngineKey;  // value 6: the key number for the input module
  BYTE keyByte = 0;               // value 7: matched instead of value 1 when both key bytes are set
  DWORD value9 = 0;
  DWORD value8 = 0;
};

struct KeyMapTable {
  static constexpr DWORD Capacity = 101;
  DWORD count = 0;
  KeyMapRecord records[Capacity];
};

// Every record back to its defaults, count 0.
void ResetKeyMapTable(KeyMapTable* table);

class KeyMap {
 public:
  static constexpr DWORD LineUnits = 255;
  static constexpr DWORD PathUnits = 255;
  static constexpr DWORD TokenUnits = 25;

  explicit KeyMap(EngineRegSettings* settings);
  KeyMap(const KeyMap&) = delete;
  KeyMap& operator=(const KeyMap&) = delete;

  // The record of the key on that keyboard. out is preset to values 1-3 = the virtual
  // key, engine key 255 and zeros, and keeps that when no record matches (false).
  bool Lookup(WORD keyboardId, DWORD virtualKey, BYTE keyByte, KeyMapRecord* out);
  // The table of the keyboard, read again only when another id is asked for.
  const KeyMapTable* Load(WORD keyboardId);

  // One line of a layout file into a record (defaults for the values it does not give);
  // false for a malformed line.
  static bool ParseLine(LPCWSTR line, KeyMapRecord* out);
  // The value of one token of a line.
  static DWORD ParseValue(LPCWSTR token, DWORD length);

 private:
  enum class Token { End, Open, Close, Value };
  // The next token from *cursor, which moves past it.
  static Token NextToken(LPCWSTR* cursor, LPCWSTR* start, DWORD* length);
  void Append(const KeyMapRecord& record);
  void AddBuiltIn();

  WORD m_loadedId = 0;
  EngineRegSettings* m_settings;
  KeyMapTable* m_table = nullptr;  // null until the first load
  // The map's own table, so that two maps never overwrite each other's records.
  KeyMapTable m_storage;
};
