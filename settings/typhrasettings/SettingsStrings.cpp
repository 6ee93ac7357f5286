// The string table.
#include "SettingsStrings.h"

#include "platform/text.h"

namespace {

// Holds the program's texts in a constant table and copies them out by id. LoadSettingsString
// serves direct calls, such as the main list's titles, and is also installed as the scene
// library's string loader by SettingsInitInstance. The texts are literals that live as long as the
// program; callers get a copy in their own buffer.
struct SettingsString {
  UINT id;
  const char16_t* text;
};

// The order does not matter to the lookup, but each id should appear once because the first match
// wins. Texts 1 and 2 are also the window title and class by which a second start finds the
// running window, so changing either affects that search. Ids 1400 to 1408, with 1013 and 1014,
// are named by the main list's row tables.
const SettingsString kStrings[] = {
    {1, u"Text Input Settings"},
    {2, u"TYPHRASETTINGS"},
    {103, u"Done"},
    {104, u"Cancel"},
    {1000, u"Input"},
    {1001, u"Symbol lock"},
    {1002, u"Typing sound"},
    {1003, u"Vibrate"},
    {1004, u"QWO Settings"},
    {1005, u"Spell Correction"},
    {1006, u"Word Completion (Qwip)"},
    {1007, u"Word Completion (ABC)"},
    {1008, u"Auto-Substitution"},
    {1010, u"Phone Keypad and Compact QWERTY"},
    {1011, u"Phone Keypad"},
    {1012, u"Others"},
    {1013, u"Tutorial"},
    {1014, u"Learn how to enter text quickly"},
    {1015, u"Turn on symbol lock"},
    {1016, u"Turn off symbol lock"},
    {1017, u"Turn on typing sound"},
    {1018, u"Turn off typing sound"},
    {1019, u"Vibrate when keys are pressed"},
    {1020, u"Correct spelling as I type"},
    {1021, u"Complete words in Qwip mode"},
    {1022, u"Insert apostrophes for contractions"},
    {1023, u"SMS enhancement"},
    {1024, u"Support 160 characters in SMS"},
    {1037, u"Symbol lock is off"},
    {1038, u"Tap to stay on the symbol page"},
    {1039, u"Typing sound is off"},
    {1040, u"Tap to hear a click for every key"},
    {1041, u"Symbol lock is on"},
    {1042, u"Tap to leave the symbol page"},
    {1043, u"Typing sound is on"},
    {1044, u"Tap to type without a click"},
    {1100, u"Debug Mode"},
    {1101, u"Enable Regional Correct"},
    {1102, u"Enable Visual Feedback"},
    {1103, u"Adjustable Visual Feedback"},
    {1104, u"Enable Tap Point"},
    {1105, u"OFF"},
    {1106, u"ON"},
    {1203, u"English (United States)"},
    {1204, u"French (France)"},
    {1205, u"German (Germany)"},
    {1206, u"Spanish (Spain)"},
    {1207, u"Italian (Italy)"},
    {1208, u"Russian"},
    {1209, u"Danish"},
    {1210, u"Finnish"},
    {1211, u"Dutch (Netherlands)"},
    {1212, u"Norwegian (Bokmal)"},
    {1213, u"Polish"},
    {1214, u"Portuguese (Portugal)"},
    {1215, u"Swedish"},
    {1216, u"Czech"},
    {1217, u"Hungarian"},
    {1218, u"Romanian"},
    {1219, u"Slovak"},
    {1220, u"Turkish"},
    {1221, u"Greek"},
    {1223, u"Portuguese (Brazil)"},
    {1300, u"Phone Keypad"},
    {1301, u"Compact QWERTY"},
    {1302, u"Full QWERTY"},
    {1400, u"Keyboard Type"},
    {1401, u"Phone keypad or QWERTY"},
    {1402, u"Keyboard Languages"},
    {1403, u"The languages you type in"},
    {1404, u"Input Options"},
    {1405, u"Sound, vibration and word prediction"},
    {1406, u"User Dictionary"},
    {1407, u"Remove words you added"},
    {1408, u"Version"},
    {1500, u"Text Input"},
};

}  // namespace

// The instance is unused, as the table is compiled in; the parameter keeps the shape
// SxSetStringLoader is given.
int LoadSettingsString(HINSTANCE, UINT id, LPWSTR buffer, int capacity) {
  // With no room for even a terminator, the buffer is left alone.
  if (buffer == nullptr || capacity <= 0) return 0;
  for (const SettingsString& s : kStrings) {
    if (s.id != id) continue;
    // Cuts a text that is too long and still terminates it. With capacity 5, "Cancel" becomes
    // "Canc" and the length returned is 4, which is why it is measured from the buffer and not
    // from the table.
    StringCchCopyW(buffer, static_cast<size_t>(capacity), s.text);
    return lstrlenW(buffer);
  }
  // An unknown id clears the buffer, so a caller never shows text left from an earlier load.
  buffer[0] = 0;
  return 0;
}
