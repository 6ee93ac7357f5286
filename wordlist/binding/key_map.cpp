/*
 * Turns a key press into a record by a first-match scan over a table that Load fills when the
 * keyboard id changes. A layout file passes line by line from TextFile to ParseLine, which takes
 * tokens from NextToken and numbers from ParseValue; finished records go to Append. When no file
 * opens, ids 0x06xx get the built-in keypad through the same Append. The table Load returns is the
 * map's own storage, so loading another id rewrites what an earlier pointer shows.
 */
#include "binding/key_map.h"

#include "binding/engine_reg_settings.h"
#include "binding/hex_digit.h"
#include "binding/text_file.h"

namespace {

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// The index is the value's place between the braces, counted from 1. The seventh is cut to its low
// byte, so 0x11E is kept as 0x1E.
void SetValue(KeyMapRecord* record, int index, DWORD value) {
  switch (index) {
    case 1: record->value1 = value; break;
    case 2: record->value2 = value; break;
    case 3: record->value3 = value; break;
    case 4: record->value4 = value; break;
    case 5: record->value5 = value; break;
    case 6: record->engineKey = value; break;
    case 7: record->keyByte = static_cast<BYTE>(value); break;
    case 8: record->value8 = value; break;
    case 9: record->value9 = value; break;
    default: break;
  }
}

// The phone keypad: digits 1-9 are engine keys 0-8 and 0 is 9; the other keys carry no
// engine key.
struct BuiltInKey {
  DWORD values[5];
  DWORD engineKey;
};
// AddBuiltIn leaves the key byte at 0, so these rows match by their first column alone.
constexpr BuiltInKey kPhoneKeypad[] = {
    {{0x30, 0x30, 0x30, 0x30, 0x30}, 9},
    {{0x31, 0x31, 0x31, 0x31, 0x31}, 0},
    {{0x32, 0x32, 0x32, 0x32, 0x32}, 1},
    {{0x33, 0x33, 0x33, 0x33, 0x33}, 2},
    {{0x34, 0x34, 0x34, 0x34, 0x34}, 3},
    {{0x35, 0x35, 0x35, 0x35, 0x35}, 4},
    {{0x36, 0x36, 0x36, 0x36, 0x36}, 5},
    {{0x37, 0x37, 0x37, 0x37, 0x37}, 6},
    {{0x38, 0x38, 0x38, 0x38, 0x38}, 7},
    {{0x39, 0x39, 0x39, 0x39, 0x39}, 8},
    {{0x26, 0x26, 0x26, 0, 0}, 255},  // up
    {{0x28, 0x28, 0x28, 0, 0}, 255},  // down
    {{0x25, 0x25, 0x25, 0, 0}, 255},  // left
    {{0x27, 0x27, 0x27, 0, 0}, 255},  // right
    {{0x77, 0x77, 0x12, 0, 0}, 255},  // star
    {{0x78, 0x20, 0xE9, 0, 0}, 255},  // pound
    {{0x0D, 0x0D, 0x0D, 0, 0}, 255},  // enter
    {{0x1B, 0x08, 0x1B, 0, 0}, 255},  // escape
    {{0x08, 0x08, 0x08, 0, 0}, 255},  // back
    {{0x20, 0x20, 0x20, 0, 0}, 255},  // space
};

}  // namespace

void ResetKeyMapTable(KeyMapTable* table) {
  if (table == nullptr) return;
  // Assigning a default record puts engineKey back to 255; plain zero bytes would read as engine
  // key 0, which is digit 1 on the keypad.
  for (KeyMapRecord& record : table->records) record = KeyMapRecord();
  table->count = 0;
}

KeyMap::KeyMap(EngineRegSettings* settings) : m_settings(settings) { ResetKeyMapTable(&m_storage); }

KeyMap::Token KeyMap::NextToken(LPCWSTR* cursor, LPCWSTR* start, DWORD* length) {
  LPCWSTR c = *cursor;
  while (IsBlank(*c)) ++c;
  *start = c;
  *length = 0;
  if (*c == 0) {
    *cursor = c;
    return Token::End;
  }
  if (*c == u'{' || *c == u'}') {
    *length = 1;
    *cursor = c + 1;
    return *c == u'{' ? Token::Open : Token::Close;
  }
  // A closing brace ends a value but an opening one does not. After 25 units the token is cut and
  // the rest comes back as another value, so 30 characters count as two.
  DWORD n = 0;
  while (c[n] != 0 && !IsBlank(c[n]) && c[n] != u'}' && n < TokenUnits) ++n;
  *length = n;
  *cursor = c + n;
  return Token::Value;
}

DWORD KeyMap::ParseValue(LPCWSTR token, DWORD length) {
  if (token == nullptr || length == 0) return 0;
  // "0x1B" runs 0, 1, 0x1B, and the first character that is not a digit ends the number. The
  // prefix needs a small x: "0X1B" gives 0x30, the code of its first character, and so does a bare
  // "0".
  if (length >= 2 && token[0] == u'0' && token[1] == u'x') {
    DWORD value = 0;
    for (DWORD i = 2; i < length && HexDigitValue(token[i]) >= 0; ++i) {
      value = value << 4 | static_cast<DWORD>(HexDigitValue(token[i]));  // longer numbers keep their low 32 bits
    }
    return value;
  }
  return token[0];
}

bool KeyMap::ParseLine(LPCWSTR line, KeyMapRecord* out) {
  if (line == nullptr) return false;
  KeyMapRecord record;
  bool opened = false;
  int values = 0;
  LPCWSTR cursor = line;
  for (;;) {
    LPCWSTR start = nullptr;
    DWORD length = 0;
    switch (NextToken(&cursor, &start, &length)) {
      case Token::End:
        return false;
      case Token::Open:
        opened = true;
        break;
      case Token::Close:
        // The result is written only here, so a malformed line leaves out untouched. Text after
        // the brace is not looked at.
        if (out != nullptr) *out = record;
        return true;
      case Token::Value:
        if (!opened || values == 9) return false;
        SetValue(&record, ++values, ParseValue(start, length));
        break;
    }
  }
}

void KeyMap::Append(const KeyMapRecord& record) {
  if (m_table == nullptr || m_table->count >= KeyMapTable::Capacity) return;
  m_table->records[m_table->count++] = record;
}

void KeyMap::AddBuiltIn() {
  for (const BuiltInKey& key : kPhoneKeypad) {
    KeyMapRecord record;
    record.value1 = key.values[0];
    record.value2 = key.values[1];
    record.value3 = key.values[2];
    record.value4 = key.values[3];
    record.value5 = key.values[4];
    record.engineKey = key.engineKey;
    Append(record);
  }
}

const KeyMapTable* KeyMap::Load(WORD keyboardId) {
  // The null test matters for id 0, which equals the initial m_loadedId before anything has been
  // loaded.
  if (m_table != nullptr && keyboardId == m_loadedId) return m_table;
  m_table = &m_storage;
  m_table->count = 0;
  m_loadedId = keyboardId;

  WCHAR path[PathUnits];
  LPCWSTR found = m_settings != nullptr ? m_settings->GetKeyboardLayoutFile(keyboardId, path, PathUnits) : nullptr;
  TextFile file;
  if (found != nullptr && file.OpenText(found, TextFile::ModeRead)) {
    WCHAR line[LineUnits];
    while (file.ReadLine(line, LineUnits) > 0) {
      LPCWSTR text = line;
      while (IsBlank(*text)) ++text;
      if (*text == 0 || (text[0] == u'/' && text[1] == u'/')) continue;
      KeyMapRecord record;
      if (ParseLine(text, &record)) Append(record);
    }
  } else if ((keyboardId >> 8) == 0x06) {
    // 0x0609 >> 8 is 6, so that id gets the keypad. A file that opens but holds no usable line
    // leaves the table empty instead.
    AddBuiltIn();
  }
  return m_table;
}

bool KeyMap::Lookup(WORD keyboardId, DWORD virtualKey, BYTE keyByte, KeyMapRecord* out) {
  KeyMapRecord preset;
  preset.value1 = preset.value2 = preset.value3 = virtualKey;
  if (out != nullptr) *out = preset;
  const KeyMapTable* table = Load(keyboardId);
  for (DWORD i = 0; i < table->count; ++i) {
    const KeyMapRecord& record = table->records[i];
    // With both key bytes set, the virtual key is ignored, even if it is equal. If either is 0,
    // only value1 decides.
    const bool match = record.keyByte != 0 && keyByte != 0 ? record.keyByte == keyByte : record.value1 == virtualKey;
    if (match) {
      if (out != nullptr) *out = record;
      return true;
    }
  }
  return false;
}
