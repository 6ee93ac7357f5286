/*
 * Exercises the emulated registry end to end: the Reg* calls, the shell-style Registry* wrappers,
 * and the text file registry.txt that holds the data. The tests start with a TempDevice, which
 * gives them a device root of their own, then write through the API or plant a file by hand, and
 * check return codes, the exact file text or the values read back. Reload drops what is held in
 * memory, so that a later read has to come from the file. Other tests use child processes to check
 * concurrent writes, the clearing of leftover staging files and change notifications across
 * processes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
#include "support.h"

using testing_support::Child;
using testing_support::RunInChild;
using testing_support::StderrCapture;
using testing_support::TempDevice;

namespace {

// Builds REG_SZ data as the API takes it: two bytes per UTF-16 unit, low byte first, then a
// two-byte terminator. "abc" gives 61 00 62 00 63 00 00 00, eight bytes.
std::vector<BYTE> Bytes(const std::u16string& s) {
  std::vector<BYTE> b;
  for (char16_t c : s) {
    b.push_back(static_cast<BYTE>(c));
    b.push_back(static_cast<BYTE>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// A failed read gives the fallback, whatever the failure was, so a test must pass a fallback that
// differs from the value it expects; otherwise a missing value would pass unnoticed.
DWORD GetDword(HKEY root, const char16_t* key, const char16_t* value, DWORD fallback) {
  DWORD v = fallback;
  return SUCCEEDED(RegistryGetDWORD(root, key, value, &v)) ? v : fallback;
}

// The marker stands for any failure: a missing value, one of another type, or text that does not
// fit in 300 units with its terminator.
std::u16string GetString(HKEY root, const char16_t* key, const char16_t* value) {
  WCHAR buf[300];
  return SUCCEEDED(RegistryGetString(root, key, value, buf, 300)) ? std::u16string(buf) : u"<missing>";
}

// Reads everything afresh from the file, as another process would.
void Reload(const TempDevice& device) {
  // A new TempDevice moves the device root to another directory, which makes setting the first
  // path again a real change of root. Setting the same path without this step might leave the
  // loaded registry in place.
  TempDevice elsewhere;
  PlatformSetDeviceRoot(device.path());
}

// Walks one key through its life: create, set, reopen under another spelling, query, delete while
// handles are open, close. The steps depend on each other, since the handles again and sub are
// kept open past the deletion on purpose.
TEST(Registry, KeysAndValuesWithoutRegardToCase) {
  TempDevice device;
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  DWORD style = 5;
  ASSERT_EQ(RegSetValueExW(key, u"CurrentQORStyle", 0, REG_DWORD, reinterpret_cast<BYTE*>(&style), 4), ERROR_SUCCESS);
  auto text = Bytes(u"Keyskin.dll");
  ASSERT_EQ(RegSetValueExW(key, u"KeyskinFile", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
  // A REG_DWORD must be given four bytes; two are refused.
  EXPECT_EQ(RegSetValueExW(key, u"Short", 0, REG_DWORD, text.data(), 2), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);

  HKEY again = nullptr;
  // The same path in other letter case and with a trailing backslash must reach the existing key,
  // which the disposition proves: a second key would report REG_CREATED_NEW_KEY.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\vornic\\TYPHRASIP\\", 0, nullptr, 0, 0, nullptr, &again,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  DWORD type = 0, value = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(again, u"currentqorstyle", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 5u);
  // With a null buffer the query succeeds and only reports type and size, even though the size
  // passed in is 0.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(again, u"KEYSKINFILE", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 24u);  // eleven characters and the terminator
  std::vector<BYTE> buf(10);
  size = 10;
  // A buffer that is too small fails, but size still comes back as the 24 bytes needed, so a
  // caller can allocate and ask again.
  EXPECT_EQ(RegQueryValueExW(again, u"KeyskinFile", nullptr, nullptr, buf.data(), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(RegQueryValueExW(again, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // key last held the handle closed above, so null here shows that a failed open clears the
  // caller's handle.
  EXPECT_EQ(key, nullptr);

  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"KeyskinFile"), u"Keyskin.dll");
  // The name is matched without regard to case when deleting too, so the second delete, spelled
  // differently, finds nothing.
  EXPECT_EQ(RegDeleteValueW(again, u"KEYSKINFILE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(again, u"KeyskinFile"), ERROR_FILE_NOT_FOUND);

  // Deleting a key takes its subkeys; an open handle to it then reports the deletion.
  HKEY sub = nullptr;
  // One call creates both missing levels, Deep and then Deeper.
  ASSERT_EQ(RegCreateKeyExW(again, u"Deep\\Deeper", 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vornic"), ERROR_SUCCESS);
  // again and sub both lie below the deleted Vornic key. Their handles stay open, but reading,
  // writing and creating below them report the deletion rather than a missing value or a bad
  // handle.
  EXPECT_EQ(RegQueryValueExW(again, u"CurrentQORStyle", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExW(sub, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&style), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(sub, u"y", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vornic"), ERROR_FILE_NOT_FOUND);
  // An empty subkey name would mean the root itself, which cannot be deleted this way.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_INVALID_PARAMETER);
  RegCloseKey(again);
  RegCloseKey(sub);
  // After closing, the handle itself is unknown, which is a different error from an open handle
  // whose key was deleted.
  EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(sub, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

// Pins the exact text format first, then reloads the file and reads the values back, so that
// writer and reader are checked against each other and against a fixed text.
TEST(Registry, TheFileIsReadableTextAndReloads) {
  TempDevice device;
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger", u"OutputType", 3), S_OK);
  ASSERT_EQ(RegistrySetString(HKEY_CURRENT_USER, u"Software\\Microsoft\\Shell", u"Name", u"a \"b\" \\ c"), S_OK);
  // A null value name addresses the key's default value, written as @ in the file. The read after
  // the reload uses an empty name for the same value.
  ASSERT_EQ(RegistrySetString(HKEY_CLASSES_ROOT, u"CLSID\\{5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}", nullptr,
                              u"typhra"),
            S_OK);
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger\\Zone", 0, nullptr, 0, 0, nullptr, &key, nullptr);
  BYTE blob[3] = {1, 0xAB, 0xFF};
  RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, 3);
  // Raw bytes are stored under whatever type is given. REG_MULTI_SZ is type 7, so these two bytes
  // appear as hex(7):01,ab, while REG_BINARY uses plain hex.
  RegSetValueExW(key, u"Multi", 0, REG_MULTI_SZ, blob, 2);
  RegCloseKey(key);
  // Keys that were created only as parents get a header of their own. Quotes and backslashes are
  // escaped inside quoted strings but not in key headers, and a DWORD is written as eight
  // lower-case hex digits.
  EXPECT_EQ(device.Read("registry.txt"),
            "# Device registry: a [key] line, then its values as \"name\"=data lines.\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vornic]\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vornic\\DebLogger]\n"
            "\"OutputType\"=dword:00000003\n"
            "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vornic\\DebLogger\\Zone]\n"
            "\"Blob\"=hex:01,ab,ff\n"
            "\"Multi\"=hex(7):01,ab\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Microsoft]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Shell]\n"
            "\"Name\"=\"a \\\"b\\\" \\\\ c\"\n"
            "\n[HKEY_CLASSES_ROOT\\CLSID]\n"
            "\n[HKEY_CLASSES_ROOT\\CLSID\\{5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}]\n"
            "@=\"typhra\"\n");
  Reload(device);
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"software\\vornic\\deblogger", u"OUTPUTTYPE", 0), 3u);
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, u"Software\\Microsoft\\Shell", u"Name"), u"a \"b\" \\ c");
  EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, u"CLSID\\{5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}", u""), u"typhra");
  DWORD type = 0, size = 8;
  BYTE back[8];
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger\\Zone", 0, 0, &key);
  // size goes in as the capacity, 8, and comes out as the stored length, so the comparison below
  // covers exactly the three bytes of blob.
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::vector<BYTE>(back, back + size), std::vector<BYTE>(blob, blob + 3));
  RegCloseKey(key);
}

// Checks that escaping in the file loses nothing: line breaks, tabs, quotes, characters outside
// ASCII, a control character and a surrogate without its partner, which has no valid UTF-8 form.
TEST(Registry, AnyTextSurvivesTheFile) {
  TempDevice device;
  std::u16string strange = u"line\nfeed\r\ttab \\ \"q\" \u00e9\u4e2d\U0001F600";
  strange += char16_t(0x01);
  strange += char16_t(0xD800);  // a lone surrogate
  strange += u"end";
  // The same text serves as value name and as data, so both places in the line are tested.
  ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Text", strange.c_str(), strange.c_str()), S_OK);
  Reload(device);
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"Software\\Text", strange.c_str()), strange);
  // REG_SZ data keeps its characters up to the first zero.
  std::vector<BYTE> data = Bytes(u"abc");
  // The data is now abc, a zero, d and another zero: 12 bytes in all, of which a read must give
  // only abc.
  data.insert(data.end(), {'d', 0, 0, 0});
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Text", 0, 0, &key);
  RegSetValueExW(key, u"cut", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  // Six bytes are exactly a, b and c with no terminator. The read must still give terminated text,
  // because GetString builds its result from a zero-terminated buffer.
  RegSetValueExW(key, u"unterminated", 0, REG_SZ, data.data(), 6);
  RegCloseKey(key);
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"Software\\Text", u"cut"), u"abc");
  EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, u"Software\\Text", u"unterminated"), u"abc");
}

// The caller's variable doubles as its default, so a failed read must leave it untouched. v stays
// 7 through both failures below.
TEST(Registry, TheShellFunctionsKeepTheCallersDefaultWhenAValueIsMissingOrOfAnotherType) {
  TempDevice device;
  DWORD v = 7;
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"ContextAwareGlobal", &v),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(v, 7u);
  // The text "1" is not converted to a number: a value of another type is reported as
  // E_INVALIDARG, distinct from a missing one.
  RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"ContextAwareGlobal", u"1");
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"ContextAwareGlobal", &v),
            E_INVALIDARG);
  EXPECT_EQ(v, 7u);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"Number", 9);
  WCHAR small[4];
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"Number", small, 4), E_INVALIDARG);
  RegistrySetString(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"InstallFolder", u"\\Windows\\");
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"InstallFolder", small, 4),
            HRESULT_FROM_WIN32(ERROR_MORE_DATA));
  // "\Windows\" has nine characters, so ten units is the smallest buffer that holds it with its
  // terminator; the four units above give ERROR_MORE_DATA.
  WCHAR fits[10];
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"InstallFolder", fits, 10), S_OK);
  EXPECT_EQ(std::u16string(fits), u"\\Windows\\");
}

TEST(Registry, UnreadableLinesOfAHandEditedFileAreSkippedAndTheRestLoads) {
  TempDevice device;
  device.Write("registry.txt",
               "\"Orphan\"=dword:1\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Vornic\\typhrasip]\n"
               "  \"Timestamp\" = dword:0000abcd  \r\n"
               "\"NoEquals\" dword:1\n"
               "\"BadDword\"=dword:123456789\n"
               "\"BadHex\"=hex:1,2\n"
               "\"Unclosed\"=\"abc\n"
               "\"BadEscape\"=\"a\\qb\"\n"
               "Bare=dword:1\n"
               "\"Type\"=hex(7):61,00,00,00\n"
               "; a comment\n"
               "# another\n"
               "[HKEY_NOWHERE\\Software]\n"
               "\"Lost\"=dword:1\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Vornic\\typhrasip\n"
               "[HKEY_CURRENT_USER\\Software\\Microsoft\\Shell]\n"
               "\"HasKeyboard\"=dword:1\n"
               "\"Empty\"=hex:\n");
  // The capture must begin before the first registry read, since that read loads the file and logs
  // the lines it skips.
  StderrCapture capture;
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Timestamp", 0), 0xABCDu);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Software\\Microsoft\\Shell", u"HasKeyboard", 0), 1u);
  std::string log = capture.Stop();
  for (int line : {1, 4, 5, 6, 7, 8, 9, 13, 14, 15}) {
    EXPECT_NE(log.find("registry.txt line " + std::to_string(line) + " skipped"), std::string::npos) << line;
  }
  // Comments, spaces around the equals sign, a carriage return at the line end and an empty hex
  // list are all accepted without a message.
  for (int line : {2, 3, 10, 11, 12, 16, 17, 18}) {
    EXPECT_EQ(log.find("registry.txt line " + std::to_string(line) + " skipped"), std::string::npos) << line;
  }
  // The fallback of 42 shows that the over-long number was dropped, not cut to its first or last
  // eight digits.
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"BadDword", 42), 42u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", 0, 0, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Type", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // The type in parentheses comes back as REG_MULTI_SZ, with the four listed bytes and nothing
  // added to them.
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
}

// A write changes only the lines of what it changed: comments, lines it could not read
// (a header without its "]" and the values under it, a stray line mid-key) and unchanged
// values stay as they were, where they were. New values follow their key's last line, a
// new key its parent's.
TEST(Registry, AWriteKeepsCommentsAndUnreadableLinesInPlace) {
  TempDevice device;
  // The seed mixes line endings, spacing and a repeated name, so that rewriting the whole file
  // from memory would show up as a difference in the final comparison.
  device.Write("registry.txt",
               "# Seed of the device registry\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Vornic\\typhrasip]\n"
               "; chosen at the factory\n"
               "\"CurrentSIP\"=dword:00000d00\n"
               "this line is not a value\n"
               "\"ClickSoundEnabled\" = dword:1\n"
               "\"Gone\"=dword:00000005\n"
               "\"Twice\"=dword:00000001\n"
               "\"Twice\"=dword:00000002\n"
               "\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Quenda\\Qor\n"
               "\"PredictionMode\"=dword:00000001\n"
               "\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Old]\n"
               "\"Stale\"=\"x\"\n"
               "# the end\n");
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"CurrentSIP", 0x0A00), S_OK);
  // The value is already 1, so its line must keep its own spelling; a rewrite would turn it into
  // dword:00000001 without the spaces.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"ClickSoundEnabled", 1), S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Timestamp", 0x99), S_OK);
  // Of two lines with the same name the later one counts. The write therefore changes the second
  // line to 3 and leaves the first, and the read after the reload gives 3.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Twice", 3), S_OK);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", 0, 0, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"Gone"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Removes the header and the value below it, but the comment that followed them and the blank
  // line before them remain.
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Old"), ERROR_SUCCESS);
  // The seed's header for this key lacks its closing bracket, so the key does not exist yet. The
  // write creates Quenda and Qor after the last line of the typhrasip key and leaves the
  // unreadable block below, whose value is still 1.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"PredictionMode", 0), S_OK);
  EXPECT_EQ(device.Read("registry.txt"),
            "# Seed of the device registry\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Vornic\\typhrasip]\n"
            "; chosen at the factory\n"
            "\"CurrentSIP\"=dword:00000a00\n"
            "this line is not a value\n"
            "\"ClickSoundEnabled\" = dword:1\n"
            "\"Twice\"=dword:00000001\n"
            "\"Twice\"=dword:00000003\n"
            "\"Timestamp\"=dword:00000099\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Quenda]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Quenda\\Qor]\n"
            "\"PredictionMode\"=dword:00000000\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Quenda\\Qor\n"
            "\"PredictionMode\"=dword:00000001\n"
            "\n"
            "# the end\n");
  Reload(device);
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Twice", 0), 3u);
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Gone", 42), 42u);
  // Neither the fallback 9 nor the 1 under the broken header may appear: the newly written key is
  // the one that counts.
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"PredictionMode", 9), 0u);
}

// "k\k\...\k" with levels names.
std::string Levels(size_t levels, const std::string& name = "k") {
  std::string path;
  // The separator goes before each name except the first, so 3 levels give k\k\k and 0 levels give
  // an empty path.
  for (size_t i = 0; i < levels; ++i) path += (i ? "\\" : "") + name;
  return path;
}

TEST(Registry, KeysLongerOrDeeperThanThePlatformAllowsAreBadLines) {
  TempDevice device;
  const std::string tooDeep = "[HKEY_CURRENT_USER\\" + Levels(2000) + "]\n\"Lost\"=dword:1\n";
  const std::string tooLong = "[HKEY_CURRENT_USER\\Software\\" + std::string(256, 'n') + "]\n\"Lost\"=dword:1\n";
  const std::string deepest = "[HKEY_CURRENT_USER\\" + Levels(512) + "]\n\"Kept\"=dword:2\n";
  const std::string longest = "[HKEY_CURRENT_USER\\Software\\" + std::string(255, 'n') + "]\n\"Kept\"=dword:3\n";
  device.Write("registry.txt", tooDeep + tooLong + deepest + longest + "[HKEY_LOCAL_MACHINE\\After]\n\"Kept\"=dword:4\n");
  StderrCapture capture;
  // This key comes last in the file, so reading it shows that loading went on past the refused
  // headers.
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"After", u"Kept", 0), 4u);
  std::string log = capture.Stop();
  EXPECT_NE(log.find("registry.txt line 1 skipped"), std::string::npos);
  EXPECT_NE(log.find("registry.txt line 3 skipped"), std::string::npos);
  EXPECT_EQ(log.find("registry.txt line 5 skipped"), std::string::npos);
  EXPECT_EQ(log.find("registry.txt line 7 skipped"), std::string::npos);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, Utf8ToUtf16(Levels(512)).c_str(), u"Kept", 0), 2u);
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, (u"Software\\" + std::u16string(255, u'n')).c_str(), u"Kept", 0), 3u);

  // A write keeps the refused lines as they were and makes no key of them: the file stays
  // small.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"After", u"Written", 5), S_OK);
  const std::string saved = device.Read("registry.txt");
  // The seeded text is about 6 KB. Had the 2000-level path been turned into keys with a header
  // each, the headers alone would take about 4 MB.
  EXPECT_LT(saved.size(), 64u * 1024u);
  EXPECT_NE(saved.find(tooDeep), std::string::npos);
  // The closing bracket matters in this search: the refused line itself continues with a backslash
  // after 513 levels, so only a header made for that depth could match.
  EXPECT_EQ(saved.find("[HKEY_CURRENT_USER\\" + Levels(513) + "]"), std::string::npos);
  EXPECT_NE(saved.find(tooLong), std::string::npos);
  EXPECT_NE(saved.find(deepest), std::string::npos);
}

TEST(Registry, KeyPathsBeyondThePlatformBoundsAreRefused) {
  TempDevice device;
  HKEY key = nullptr;
  const std::u16string deepest = Utf8ToUtf16(Levels(512));
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, deepest.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  HKEY deeper = nullptr;
  // One level more, named outright or below an open key, is refused.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (deepest + u"\\k").c_str(), 0, nullptr, 0, 0, nullptr, &deeper,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  // Depth is counted from the root, not from the handle: key is already at level 512, so a single
  // further name makes 513.
  EXPECT_EQ(RegCreateKeyExW(key, u"k", 0, nullptr, 0, 0, nullptr, &deeper, nullptr), ERROR_INVALID_PARAMETER);
  // Opening reports the broken limit, not ERROR_FILE_NOT_FOUND, although no such key exists.
  EXPECT_EQ(RegOpenKeyExW(key, u"k", 0, 0, &deeper), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (u"Software\\" + std::u16string(256, u'n')).c_str(), 0, nullptr, 0, 0,
                            nullptr, &deeper, nullptr),
            ERROR_INVALID_PARAMETER);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (u"Software\\" + std::u16string(255, u'n')).c_str(), 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(Registry, OpeningRemovesTheStagingFilesOfEndedProcessesOnly) {
  TempDevice device;
  device.Write("registry.txt", "[HKEY_LOCAL_MACHINE\\Software]\n\"Kept\"=dword:7\n");
  // Empties the stdio buffers so that the forked child does not start with a copy of pending
  // output.
  std::fflush(nullptr);
  // Gets a process id that is known to have ended: the child exits at once, and waitpid reaps it,
  // since an unreaped child would still count as an existing process.
  const pid_t endedPid = fork();
  if (endedPid == 0) _exit(0);
  waitpid(endedPid, nullptr, 0);
  testing_support::Pipe stop;
  // This child blocks on the pipe, so its process id stays in use until the test sends 's'.
  Child running([&stop] { return stop.Receive() == 's' ? 0 : 1; });
  // Locals are destroyed in reverse order, so release sends the 's' before running is destroyed,
  // and the pipe outlives both.
  struct Release {
    const testing_support::Pipe& stop;
    ~Release() { stop.Send('s'); }
  } release{stop};
  const std::string dead = "registry.txt." + std::to_string(endedPid) + ".tmp";
  const std::string live = "registry.txt." + std::to_string(running.Pid()) + ".tmp";
  // The last two names carry no valid process id, one having none and the other "12x", so they
  // must be left alone. The contents are cut off mid-line, like an interrupted write.
  for (const std::string& f : {dead, live, std::string("registry.txt.tmp"), std::string("registry.txt.12x.tmp")}) {
    device.Write(f, "[HKEY_LOCAL_MACHINE\\Software]\n\"Half");
  }
  Reload(device);
  // The value comes from registry.txt and not from a half-written staging file. By the end of this
  // read the registry has been opened again, so the existence checks follow it.
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software", u"Kept", 0), 7u);
  namespace fs = std::filesystem;
  EXPECT_FALSE(fs::exists(device.path() + "/" + dead)) << "left by a process that ended";
  EXPECT_TRUE(fs::exists(device.path() + "/" + live)) << "its writer still runs";
  EXPECT_TRUE(fs::exists(device.path() + "/registry.txt.tmp"));
  EXPECT_TRUE(fs::exists(device.path() + "/registry.txt.12x.tmp"));
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  TempDevice device;
  constexpr int kChildren = 4, kValues = 25;
  std::vector<std::unique_ptr<Child>> children;
  for (int c = 0; c < kChildren; ++c) {
    // All the children are started before any is joined, so that their writes can overlap. c is
    // captured by value because the loop goes on changing it.
    children.push_back(std::make_unique<Child>([c] {
      for (int v = 0; v < kValues; ++v) {
        std::u16string name = u"c" + Utf8ToUtf16(std::to_string(c)) + u"_" + Utf8ToUtf16(std::to_string(v));
        // Child 2 writes its value 7 as c2_7 = 207. With 25 values per child the numbers do not
        // collide, so a mixed-up write would be noticed as well as a lost one.
        if (FAILED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Shared", name.c_str(), c * 100 + v))) return 1;
      }
      return 0;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->Join(), 0);
  for (int c = 0; c < kChildren; ++c) {
    for (int v = 0; v < kValues; ++v) {
      std::u16string name = u"c" + Utf8ToUtf16(std::to_string(c)) + u"_" + Utf8ToUtf16(std::to_string(v));
      // The largest value written is 324, so 9999 can only mean that an entry was lost.
      EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Shared", name.c_str(), 9999), static_cast<DWORD>(c * 100 + v));
    }
  }
}

// The arguments of one posted message, kept in the order they were posted.
struct Posted {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Global because Record is a plain function and has no other place to put what it receives; the
// test clears it before use.
std::vector<Posted> g_posted;
BOOL Record(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_posted.push_back({window, msg, wParam, lParam});
  return TRUE;
}

TEST(Registry, AValueChangeIsPostedToTheWatchingWindowFromAnyProcess) {
  TempDevice device;
  g_posted.clear();
  // Record takes the place of real message posting, so the window handle below is just a number to
  // compare and need not name a window.
  RegistrySetNotifyPoster(Record);
  HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
  HREGNOTIFY notify = nullptr;
  ASSERT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"CurrentQORStyle", window, 27241,
                                 0, nullptr, &notify),
            S_OK);
  HREGNOTIFY other = nullptr;
  ASSERT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Timestamp", window, 27242, 9,
                                 nullptr, &other),
            S_OK);
  // Registering is not itself a change: the values as they stand at that moment are the starting
  // point.
  EXPECT_EQ(RegistryCheckNotifications(), 0u);

  // A write by this process is posted before the call returns, without a check. The message
  // carries the wParam given at registration and the new DWORD as lParam.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"CurrentQORStyle", 4);  // this process
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].window, window);
  EXPECT_EQ(g_posted[0].msg, 27241u);
  EXPECT_EQ(g_posted[0].wParam, 0u);
  EXPECT_EQ(g_posted[0].lParam, 4);
  // Writing the value it already has posts nothing, and neither does the next write, to another
  // value of the same key.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"CurrentQORStyle", 4);  // no change
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"Unwatched", 1);
  EXPECT_EQ(g_posted.size(), 1u);

  EXPECT_EQ(RunInChild([] {
              return SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vornic\\typhrasip", u"Timestamp", 777))
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(g_posted.size(), 1u);  // seen when the message loop looks
  // The check compares the watched values with what was last seen, posts the differences and
  // returns how many there were. The second check below gives 0, so a change is reported once.
  EXPECT_EQ(RegistryCheckNotifications(), 1u);
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(g_posted[1].msg, 27242u);
  EXPECT_EQ(g_posted[1].wParam, 9u);
  EXPECT_EQ(g_posted[1].lParam, 777);
  EXPECT_EQ(RegistryCheckNotifications(), 0u);

  // Deleting a parent key removes the watched value with it. That counts as a change and is posted
  // with lParam 0, as there is no value left to send.
  EXPECT_EQ(RunInChild([] {
              return RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Quenda") == ERROR_SUCCESS ? 0 : 1;
            }),
            0);
  EXPECT_EQ(RegistryCheckNotifications(), 1u);
  EXPECT_EQ(g_posted.back().msg, 27241u);
  EXPECT_EQ(g_posted.back().lParam, 0);

  EXPECT_EQ(RegistryCloseNotification(notify), S_OK);
  EXPECT_EQ(RegistryCloseNotification(notify), E_INVALIDARG);
  // This creates the deleted key again with a value, but its notification is closed, so the count
  // stays at three: one local write, one write by a child and one deletion.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"CurrentQORStyle", 1);
  EXPECT_EQ(g_posted.size(), 3u);
  RegistryCloseNotification(other);
  // Takes Record out again so that later tests in the same process do not post into this list.
  RegistrySetNotifyPoster(nullptr);
}

}  // namespace
