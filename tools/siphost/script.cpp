/*
 * Turns script text into Steps whose form and number ranges are already checked. ParseScript hands
 * each line to ParseStep, which has Tokenize split it into words, chooses a branch by the first
 * word, and checks the number of arguments before it reads them. The helpers report failure by
 * their result, and the reason travels up through the error string until ParseScript puts the
 * script's name and line number before it. Whether a key exists or the pen is down is left to the
 * run.
 */
#include "script.h"

#include <cctype>
#include <cstdlib>

namespace siphost {

// The times and names here are typed by hand and have to follow the code: 50 and 150 ms are
// Runner::kTapMs and kKeyGapMs, 500 ms is in Runner::SetScreen, and a new step needs its entry
// here, in ParseStep and in the list of its unknown-step message.
const char kScriptHelp[] =
    "Script: one step per line; blank lines and lines starting with # are skipped.\n"
    "Words are separated by blanks; \"double quotes\" keep blanks (with \\\" and \\\\).\n"
    "\n"
    "  tap TARGET      pen down on TARGET, 50 ms later pen up there\n"
    "  down TARGET     pen down (the key shows pressed until up)\n"
    "  move TARGET     pen move while down\n"
    "  up [TARGET]     pen up, where the pen last was when no TARGET is given\n"
    "  wait MS         advance the platform clock by MS milliseconds (timers fire)\n"
    "  type WORD       type WORD key by key on the current layout (shift for capitals;\n"
    "                  on a 12-key pad in multi-tap mode a letter takes as many taps as\n"
    "                  its place on the key); 150 ms between keys\n"
    "  snap FILE.png   write the keyboard window as shown now (a pressed key included)\n"
    "  screenshot FILE.png  write the whole screen as shown now (with --window: what\n"
    "                  the window shows, at its scale)\n"
    "  layout ID       make ID (e.g. 0D09, 0A09) the user's layout and have the input\n"
    "                  method reload it\n"
    "  pick N          commit candidate N (from 1, in the order of the last \"ime\n"
    "                  candidates\" line) instead of the default: a tap on it in the\n"
    "                  application's list, or, when the list does not show it, what\n"
    "                  the tap would do\n"
    "  rotate          swap the screen's width and height (portrait and landscape)\n"
    "  screen W H      make the screen W x H pixels\n"
    "  Either screen change tells the input method's windows (WM_SETTINGCHANGE) and\n"
    "  runs the clock 500 ms.\n"
    "  hwkey CODE [down|up]  the hardware key CODE (hexadecimal: 5C, 0x08) goes down\n"
    "                  and up, or only down or up, through the keyboard driver\n"
    "\n"
    "TARGET is X,Y in keyboard-window pixels, or a key label: the key's id (\"q\",\n"
    "\"space\", \"Del\", \"0003\"), a part of an id between '|' (\"Shift\", \"abc\"), a key's\n"
    "first character or all its characters (\"ghi\"), a character on a key (\"h\" is the\n"
    "ghi key of a 12-key pad), an id part in any case (\"del\"), or \"lang\" for the\n"
    "language key. Labels name keys of the layout and page on screen (after \"tap 123\"\n"
    "those of the symbols layout); while the extension popup (\"tap Nav\") is open, its\n"
    "keys (\"Home\", \"Right\", \"Close\") come first. Points of the popup lie above the\n"
    "keyboard window: their Y is negative.\n";

namespace {

// Appends the line's words to *words. Quotes count only at the start of a word, so ab"c is taken
// as it stands. Carriage returns are blanks too, and a line ending in CR LF leaves no stray
// character on its last word.
bool Tokenize(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Blanks at the end of the line must not produce an empty word. Only a pair of quotes with
    // nothing between them does that, and the steps refuse it where it makes no sense.
    if (i == line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash is dropped only before a quote or another backslash: "a\"b" gives a"b, while
        // the one in "dir\file" stays. The length check covers a backslash that ends the line.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
        word += c;
      }
      if (!closed) {
        *error = "a quoted word is not closed";
        return false;
      }
      // Without this check, "a"b would silently become two words.
      if (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
        *error = "a quoted word must be followed by a blank";
        return false;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    words->push_back(word);
  }
  return true;
}

// Accepts decimal digits with an optional minus sign; "+5", "-" and "1.5" are refused. *value may
// have been written even when the result is false, if the number was well formed but out of range.
bool Integer(const std::string& s, long min, long max, long* value) {
  // Nine characters keep the number below 1,000,000,000, so strtol can't overflow even where long
  // has 32 bits.
  if (s.empty() || s.size() > 9) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  }
  *value = std::strtol(s.c_str(), nullptr, 10);
  return *value >= min && *value <= max;
}

// "X,Y" with both numbers is a point; anything else is a label.
bool ParseTarget(const std::string& word, Target* target, std::string* error) {
  size_t comma = word.find(',');
  long x = 0, y = 0;
  // A word that fails any part of this is a label and no error: "1,2,3" because "2,3" is no
  // integer, "40000,5" because of the range, and "," because nothing stands before the comma. Such
  // a word fails only later, when no key matches it.
  if (comma != std::string::npos && comma > 0 && Integer(word.substr(0, comma), -32768, 32767, &x) &&
      Integer(word.substr(comma + 1), -32768, 32767, &y)) {
    target->isPoint = true;
    target->x = static_cast<int>(x);
    target->y = static_cast<int>(y);
    return true;
  }
  if (word.empty()) {
    *error = "an empty key label";
    return false;
  }
  target->label = word;
  return true;
}

bool EndsWithPng(const std::string& s) {
  // At least one character has to come before the extension, so ".png" alone is refused. Case does
  // not matter: "a.PNG" passes.
  if (s.size() < 5) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

bool IsLayoutId(const std::string& s) {
  if (s.size() != 4) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A key code of one or two hexadecimal digits, with or without 0x.
bool ParseKeyCode(std::string s, unsigned long* code) {
  // The prefix goes only if something follows it. "0x08" becomes "08" and gives 8, while "0x"
  // keeps its x and fails the digit test. With two digits at most, the code never exceeds 0xFF.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
  if (s.empty() || s.size() > 2) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  *code = std::strtoul(s.c_str(), nullptr, 16);
  return true;
}

}  // namespace

std::string HexCode(unsigned long code) {
  static const char digits[] = "0123456789ABCDEF";
  // Shows the low eight bits as two digits, 0x5C from its halves 5 and 12, which is enough for the
  // codes ParseKeyCode lets through.
  return std::string("0x") + digits[(code >> 4) & 15] + digits[code & 15];
}

std::string Target::Describe() const {
  if (isPoint) return std::to_string(x) + "," + std::to_string(y);
  return label;
}

// Gives the step in script form for messages and the report. Text is not escaped, so a typed word
// containing quotes would not parse back to the same step. A few fields serve several kinds:
// number is a candidate or a width, and ms is a time or a key code.
std::string Step::Describe() const {
  switch (kind) {
    case Tap:
      return "tap " + target.Describe();
    case Down:
      return "down " + target.Describe();
    case Move:
      return "move " + target.Describe();
    case Up:
      return hasTarget ? "up " + target.Describe() : "up";
    case Wait:
      return "wait " + std::to_string(ms);
    case Type:
      return "type \"" + text + "\"";
    case Snap:
      return "snap " + text;
    case Shot:
      return "screenshot " + text;
    case Layout:
      return "layout " + text;
    case Pick:
      return "pick " + std::to_string(number);
    case Rotate:
      return "rotate";
    case Screen:
      return "screen " + std::to_string(number) + " " + std::to_string(height);
    case HwKey:
      return "hwkey " + HexCode(ms) + (text.empty() ? "" : " " + text);
  }
  return "";
}

// There are three outcomes: false with a reason, true with *any false for a blank or comment line,
// and true with *any true and the step filled in. A # starts a comment only as the first character
// that is not blank, so "tap #" names a key.
bool ParseStep(const std::string& line, Step* step, bool* any, std::string* error) {
  *any = false;
  // Blank means what the tokenizer takes for a blank, vertical tab and form feed included.
  size_t first = 0;
  while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
  if (first == line.size() || line[first] == '#') return true;
  std::vector<std::string> words;
  if (!Tokenize(line, &words, error)) return false;
  // The line has a character that is not blank, so Tokenize has produced at least one word and
  // words[0] exists. The reference holds because words doesn't change from here on.
  const std::string& verb = words[0];
  const size_t args = words.size() - 1;
  // Filled apart and copied out only at the end, so a line with an error leaves the caller's *step
  // untouched.
  Step s;
  // Demands exactly n arguments. Each branch that uses it has to call it before reading words[1]
  // or words[2], as nothing else guards those indexes.
  auto want = [&](size_t n, const char* what) {
    if (args == n) return true;
    *error = verb + " takes " + what;
    return false;
  };
  if (verb == "tap" || verb == "down" || verb == "move") {
    s.kind = verb == "tap" ? Step::Tap : verb == "down" ? Step::Down : Step::Move;
    if (!want(1, "one key label or X,Y")) return false;
    if (!ParseTarget(words[1], &s.target, error)) return false;
    s.hasTarget = true;
  } else if (verb == "up") {
    s.kind = Step::Up;
    // The target is optional, so the count is checked here and not by want. hasTarget stays false
    // for a plain "up", which tells Execute to use the pen's last position.
    if (args > 1) {
      *error = "up takes at most one key label or X,Y";
      return false;
    }
    if (args == 1) {
      if (!ParseTarget(words[1], &s.target, error)) return false;
      s.hasTarget = true;
    }
  } else if (verb == "wait") {
    s.kind = Step::Wait;
    long ms = 0;
    if (!want(1, "a number of milliseconds")) return false;
    if (!Integer(words[1], 0, 3600000, &ms)) {
      *error = "wait takes milliseconds from 0 to 3600000, not \"" + words[1] + "\"";
      return false;
    }
    s.ms = static_cast<unsigned long>(ms);
  } else if (verb == "type") {
    s.kind = Step::Type;
    if (!want(1, "one word (in quotes when it holds blanks)")) return false;
    if (words[1].empty()) {
      *error = "type takes a word that is not empty";
      return false;
    }
    s.text = words[1];
  } else if (verb == "snap" || verb == "screenshot") {
    s.kind = verb == "snap" ? Step::Snap : Step::Shot;
    if (!want(1, "one file name ending in .png")) return false;
    if (!EndsWithPng(words[1])) {
      *error = verb + " writes PNG files: \"" + words[1] + "\" does not end in .png";
      return false;
    }
    s.text = words[1];
  } else if (verb == "layout") {
    s.kind = Step::Layout;
    if (!want(1, "a layout id of four hexadecimal digits")) return false;
    if (!IsLayoutId(words[1])) {
      *error = "a layout id is four hexadecimal digits (0D09, 0A09), not \"" + words[1] + "\"";
      return false;
    }
    s.text = words[1];
    // "0d09" is stored as "0D09", the form RegistryLayoutId produces, so the report shows ids in
    // one style.
    for (char& c : s.text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (verb == "pick") {
    s.kind = Step::Pick;
    long n = 0;
    if (!want(1, "a candidate number from 1")) return false;
    if (!Integer(words[1], 1, 255, &n)) {
      *error = "pick takes a candidate number from 1 to 255, not \"" + words[1] + "\"";
      return false;
    }
    s.number = static_cast<int>(n);
  } else if (verb == "rotate") {
    s.kind = Step::Rotate;
    if (!want(0, "nothing")) return false;
  } else if (verb == "screen") {
    s.kind = Step::Screen;
    long w = 0, h = 0;
    if (!want(2, "a width and a height")) return false;
    // Both numbers are checked before either is stored. The width then goes into number, the field
    // that holds the candidate for pick.
    if (!Integer(words[1], 16, 4096, &w) || !Integer(words[2], 16, 4096, &h)) {
      *error = "screen takes a width and a height from 16 to 4096 pixels";
      return false;
    }
    s.number = static_cast<int>(w);
    s.height = static_cast<int>(h);
  } else if (verb == "hwkey") {
    s.kind = Step::HwKey;
    if (args < 1 || args > 2) {
      *error = "hwkey takes a key code and, if only one half is wanted, down or up";
      return false;
    }
    // The code is stored in ms, from where Describe and Execute take it.
    if (!ParseKeyCode(words[1], &s.ms)) {
      *error = "a hardware key code is one or two hexadecimal digits (5C, 0x08), not \"" + words[1] + "\"";
      return false;
    }
    if (args == 2) {
      if (words[2] != "down" && words[2] != "up") {
        *error = "hwkey takes down or up after the key code, not \"" + words[2] + "\"";
        return false;
      }
      // Left empty when no half is named, which stands for down followed by up.
      s.text = words[2];
    }
  } else {
    *error = "unknown step \"" + verb +
             "\" (steps: tap, down, move, up, wait, type, snap, screenshot, layout, pick, rotate, screen, hwkey)";
    return false;
  }
  *step = s;
  *any = true;
  return true;
}

bool ParseScript(std::istream& in, const std::string& name, std::vector<Step>* steps, std::string* error) {
  std::string line;
  // Counts every line, blank ones and comments included, so the number matches what an editor
  // shows.
  for (int number = 1; std::getline(in, line); ++number) {
    Step step;
    bool any = false;
    std::string why;
    if (!ParseStep(line, &step, &any, &why)) {
      *error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    if (!any) continue;
    // Kept for failures during the run, which come long after the text was read: a step from the
    // third line of demo.txt is reported as "demo.txt:3".
    step.origin = name + ":" + std::to_string(number);
    steps->push_back(step);
  }
  return true;
}

}  // namespace siphost
