// siphost's script lines: what each step reads, and clear refusals of lines that are not
// steps, naming the line.
#include <gtest/gtest.h>

#include <sstream>

#include "script.h"

namespace {

using siphost::ParseScript;
using siphost::ParseStep;
using siphost::Step;

// ParseStep also succeeds on a blank or comment line, so success alone does not prove that a step
// was read. The flag starts false and must be set by the call.
Step Parse(const std::string& line) {
  Step step;
  bool any = false;
  std::string error;
  EXPECT_TRUE(ParseStep(line, &step, &any, &error)) << line << ": " << error;
  EXPECT_TRUE(any) << line;
  return step;
}

TEST(SiphostScript, StepsAndTheirArguments) {
  Step s = Parse("tap h");
  EXPECT_EQ(s.kind, Step::Tap);
  EXPECT_FALSE(s.target.isPoint);
  EXPECT_EQ(s.target.label, "h");

  // Blanks around the step are dropped. A negative Y is a valid point: it lies above the keyboard,
  // where popups stand.
  s = Parse("  down 12,-3 ");
  EXPECT_EQ(s.kind, Step::Down);
  EXPECT_TRUE(s.target.isPoint);
  EXPECT_EQ(s.target.x, 12);
  EXPECT_EQ(s.target.y, -3);

  // A comma alone, or with text around it, is a label.
  EXPECT_EQ(Parse("tap ,").target.label, ",");
  // Both sides of the comma must be numbers to make a point. Otherwise the whole word stays a
  // label, and no error is given.
  EXPECT_EQ(Parse("tap 1,x").target.label, "1,x");
  EXPECT_EQ(Parse("tap \"#\"").target.label, "#");
  EXPECT_EQ(Parse("move \"a \\\"b\\\\\"").target.label, "a \"b\\");

  s = Parse("up");
  EXPECT_EQ(s.kind, Step::Up);
  // The target of up is optional, so hasTarget has to be checked before target is used.
  EXPECT_FALSE(s.hasTarget);
  EXPECT_TRUE(Parse("up space").hasTarget);

  s = Parse("wait 600");
  EXPECT_EQ(s.kind, Step::Wait);
  EXPECT_EQ(s.ms, 600u);
  s = Parse("type \"hello world\"");
  EXPECT_EQ(s.kind, Step::Type);
  EXPECT_EQ(s.text, "hello world");
  s = Parse("snap out/Full.PNG");
  // The .png ending is accepted in any case, while the file name itself is kept as written.
  EXPECT_EQ(s.kind, Step::Snap);
  EXPECT_EQ(s.text, "out/Full.PNG");
  s = Parse("screenshot \"all of it.png\"");
  EXPECT_EQ(s.kind, Step::Shot);
  // Describe gives the name without the quotes that the script line needed for its blanks.
  EXPECT_EQ(s.Describe(), "screenshot all of it.png");
  s = Parse("layout 0a09");
  EXPECT_EQ(s.kind, Step::Layout);
  // The id's letters are raised to capitals, so 0a09 and 0A09 name the same layout in later steps.
  EXPECT_EQ(s.text, "0A09");
  s = Parse("pick 3");
  EXPECT_EQ(s.kind, Step::Pick);
  EXPECT_EQ(s.number, 3);
  EXPECT_EQ(Parse("rotate").kind, Step::Rotate);
  s = Parse("screen 320 240");
  EXPECT_EQ(s.kind, Step::Screen);
  EXPECT_EQ(s.Describe(), "screen 320 240");
}

TEST(SiphostScript, BlankAndCommentLinesGiveNoStep) {
  // A lone carriage return is what a blank line of a CRLF file leaves once it is split at the
  // newline. Vertical tabs and form feeds count as blanks too, also before a comment.
  for (const char* line : {"", "   ", "# tap h", "   # comment", "\r", "\v", "\f", " \f\v\t", "\v# comment"}) {
    Step step;
    // Starts true, so the test fails unless ParseStep itself clears it.
    bool any = true;
    std::string error;
    EXPECT_TRUE(ParseStep(line, &step, &any, &error)) << line;
    EXPECT_FALSE(any) << line;
  }
}

TEST(SiphostScript, LinesThatAreNoStepsAreRefusedWithTheReason) {
  struct Case {
    const char* line;
    const char* reason;
  };
  // Several rows sit just outside a limit: 3600001 is one more than the longest wait, pick 0 one
  // less than the first candidate, 15C one digit too long for a key code. Others separate a wrong
  // count from a wrong value: "screen 320" lacks a height, "screen 320 x" has one that is no
  // number.
  const Case cases[] = {
      {"press h", "unknown step \"press\""},
      {"tap", "tap takes one key label or X,Y"},
      {"tap h e", "tap takes one key label or X,Y"},
      {"tap \"\"", "an empty key label"},
      {"up a b", "up takes at most one"},
      {"wait", "wait takes a number of milliseconds"},
      {"wait soon", "wait takes milliseconds from 0 to 3600000, not \"soon\""},
      {"wait -5", "not \"-5\""},
      {"wait 3600001", "not \"3600001\""},
      {"type", "type takes one word"},
      {"type \"\"", "type takes a word that is not empty"},
      {"snap picture.bmp", "does not end in .png"},
      {"snap", "snap takes one file name"},
      {"screenshot screen.jpg", "screenshot writes PNG files: \"screen.jpg\" does not end in .png"},
      {"layout 0D9", "four hexadecimal digits"},
      {"layout full", "four hexadecimal digits"},
      {"pick", "pick takes a candidate number"},
      {"pick 0", "from 1 to 255, not \"0\""},
      {"pick two", "not \"two\""},
      {"rotate 90", "rotate takes nothing"},
      {"screen 320", "screen takes a width and a height"},
      {"screen 320 x", "from 16 to 4096 pixels"},
      {"screen 0 240", "from 16 to 4096 pixels"},
      {"tap \"h", "a quoted word is not closed"},
      {"tap \"h\"x", "a quoted word must be followed by a blank"},
      {"hwkey", "hwkey takes a key code"},
      {"hwkey 5C down up", "hwkey takes a key code"},
      {"hwkey 15C", "one or two hexadecimal digits"},
      {"hwkey back", "one or two hexadecimal digits"},
      {"hwkey 5C sideways", "down or up after the key code"},
  };
  for (const Case& c : cases) {
    Step step;
    bool any = false;
    std::string error;
    EXPECT_FALSE(ParseStep(c.line, &step, &any, &error)) << c.line;
    // Each row holds only the telling part of the message, so it is searched for and not compared
    // whole.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " gave: " << error;
  }
}

TEST(SiphostScript, AScriptNamesItsBadLine) {
  std::istringstream good("# hello\ntap h\n\ntype ello\nsnap a.png\n");
  std::vector<Step> steps;
  std::string error;
  ASSERT_TRUE(ParseScript(good, "s.txt", &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].origin, "s.txt:2");
  EXPECT_EQ(steps[1].origin, "s.txt:4");
  EXPECT_EQ(steps[2].Describe(), "snap a.png");

  std::istringstream bad("tap h\nwait 10\ntap\n");
  steps.clear();
  EXPECT_FALSE(ParseScript(bad, "s.txt", &steps, &error));
  // The origin of the bad line is put before ParseStep's own reason. The two good lines ahead of
  // it do not make the script succeed.
  EXPECT_EQ(error, "s.txt:3: tap takes one key label or X,Y");
}

}  // namespace

// Stands outside the unnamed namespace, whose using declarations still reach it because its names
// are visible in the enclosing scope.
TEST(SiphostScript, AHardwareKeyTakesAHexadecimalCodeAndAHalf) {
  struct Case {
    const char* line;
    unsigned long code;
    const char* half;
    const char* described;
  } cases[] = {
      {"hwkey 5C", 0x5C, "", "hwkey 0x5C"},
      {"hwkey 0x08 down", 0x08, "down", "hwkey 0x08 down"},
      {"hwkey f up", 0x0F, "up", "hwkey 0x0F up"},
  };
  for (const Case& c : cases) {
    Step step;
    bool any = false;
    std::string error;
    ASSERT_TRUE(ParseStep(c.line, &step, &any, &error)) << c.line << ": " << error;
    EXPECT_EQ(step.kind, Step::HwKey);
    // The key code travels in ms, the field that holds a wait's milliseconds, so kind must be
    // checked before ms is read.
    EXPECT_EQ(step.ms, c.code);
    EXPECT_EQ(step.text, c.half);
    EXPECT_EQ(step.Describe(), c.described);
  }
}
