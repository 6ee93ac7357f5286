// The steps siphost runs: pen events on the keyboard, waits on the platform clock, words
// typed key by key, pictures of the keyboard and layout switches, read from script lines
// and from the command line.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace siphost {

// Where the pen goes: a key by its label, or a point in keyboard-window coordinates.
struct Target {
  bool isPoint = false;
  int x = 0;
  int y = 0;
  std::string label;  // UTF-8
  std::string Describe() const;
};

struct Step {
  enum Kind { Tap, Down, Move, Up, Wait, Type, Snap, Shot, Layout, Pick, Rotate, Screen, HwKey };
  Kind kind = Tap;
  Target target;         // tap, down, move; up when hasTarget
  bool hasTarget = false;
  unsigned long ms = 0;  // wait; hwkey: the key code
  int number = 0;        // pick: the candidate, from 1; screen: the width
  int height = 0;        // screen
  std::string text;      // type: the word; snap, screenshot: the PNG file; layout: the id; hwkey: "down", "up" or ""
  std::string origin;    // "FILE:LINE" or the option it came from, for messages
  std::string Describe() const;
};

// One script line. Blank lines and lines whose first non-blank character is '#' give no
// step (false in *any). Words are separated by blanks; a word in double quotes may hold
// blanks, \" and \\. False with a message when the line is not a step.
bool ParseStep(const std::string& line, Step* step, bool* any, std::string* error);

// Every line of a script; the origin of each step is name:line. False with a message
// naming the line at the first bad one.
bool ParseScript(std::istream& in, const std::string& name, std::vector<Step>* steps, std::string* error);

// A key code as siphost writes it: "0x5C".
std::string HexCode(unsigned long code);

// The script format, for --help.
extern const char kScriptHelp[];

}  // namespace siphost
