// The siphost program on its own copy of the sample device tree: arguments and scripts it
// refuses, keys it finds by label, pictures of the keyboard, and what reaches the
// application and the application-side input method when words are typed.
#include <gtest/gtest.h>

#include <set>

#include "siphost_run.h"

namespace {

using siphost_test::Result;
using siphost_test::SiphostRun;

TEST_F(SiphostRun, BadArgumentsAndScriptsAreRefusedBeforeAnythingRuns) {
  device_.Write("bad.txt", "# a script\ntap h\nwait later\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "siphost: unknown option --frobnicate (see --help)"},
      {{"bad.txt"}, "siphost: bad.txt:3: wait takes milliseconds from 0 to 3600000, not \"later\""},
      {{"--script", "missing.txt"}, "siphost: cannot read the script missing.txt"},
      {{"-e", "tap"}, "siphost: -e: tap takes one key label or X,Y"},
      {{"-e", "# nothing"}, "siphost: -e: no step in \"# nothing\""},
      {{"--snap", "keyboard.bmp"}, "siphost: --snap: snap writes PNG files"},
      {{"--layout", "full"}, "siphost: --layout: a layout id is four hexadecimal digits"},
      {{"--prediction", "maybe"}, "siphost: --prediction takes on or off, not \"maybe\""},
      {{"--type"}, "siphost: --type needs a value"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args[0] << " gave: " << r.err;
    EXPECT_EQ(r.out, "") << c.args[0];
  }
}

TEST_F(SiphostRun, HelpDocumentsOptionsAndScript) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* text : {"--registered", "--snap FILE.png", "tap TARGET", "wait MS", "up [TARGET]", "X,Y"}) {
    EXPECT_TRUE(r.Has(text)) << text;
  }
}

TEST_F(SiphostRun, TapsFindKeysByLabelOnTheCurrentLayout) {
  Result r = Run({"--layout", "0D09", "-e", "tap h", "-e", "tap 3,4", "-e", "tap space"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("host input method {5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15} \"Typhra\" in \\windows\\typhra.dll"))
      << r.out;
  EXPECT_TRUE(r.Has("> tap h at 144,30\n")) << r.out;
  EXPECT_TRUE(r.Has("> tap 3,4\n"));
  EXPECT_TRUE(r.Has("> tap space at 120,70\n"));
  EXPECT_TRUE(r.Has("app text "));

  // After a layout switch the labels are those of the new layout.
  r = Run({"--layout", "0D09", "-e", "layout 0A09", "-e", "tap h"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("> tap ghi at 30,30\n")) << r.out;

  r = Run({"--layout", "0A09", "-e", "tap h", "-e", "tap zz"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.Has("> tap ghi at 30,30\n")) << r.out;
  EXPECT_NE(r.err.find("siphost: -e: no key \"zz\" on layout 0A09\n"), std::string::npos) << r.err;
}

TEST_F(SiphostRun, LabelsNameKeysOfTheLayoutAndPopupOnScreen) {
  // The symbols layout after 123, the full keyboard again after abc, its extension popup
  // after Nav, and the German keyboard after the language key (z where QWERTY has y).
  Result r = Run({"--layout", "0D09", "-e", "tap 123", "-e", "tap 5", "-e", "tap abc", "-e", "tap Nav", "-e",
                  "tap Right", "-e", "tap Close", "-e", "tap LANG", "-e", "tap z"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("> tap 123 at 18,70\n")) << r.out;
  EXPECT_TRUE(r.Has("> tap s004 at 108,10\napp char \"5\"")) << r.out;
  EXPECT_TRUE(r.Has("> tap Right at 100,-10 (popup 4100)\napp vkey 0x27 down")) << r.out;
  EXPECT_TRUE(r.Has("> tap Close at 220,-30 (popup 4100)\n")) << r.out;
  EXPECT_TRUE(r.Has("> tap lang at 30,90\n")) << r.out;
  EXPECT_TRUE(r.Has("> tap z at 132,10\n")) << r.out;
  EXPECT_TRUE(r.Has("app text \"5z\"\n")) << r.out;

  // Once the popup is closed its keys are not found; the keyboard's are.
  r = Run({"--layout", "0D09", "-e", "tap Nav", "-e", "tap Close", "-e", "tap Home"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no key \"Home\" on layout 0D09\n"), std::string::npos) << r.err;
  // The help tells how to reach the popup.
  EXPECT_TRUE(Run({"--help"}).Has("Y is negative"));
}

TEST_F(SiphostRun, PickCommitsACandidateOtherThanTheDefault) {
  Result r = Run({"--layout", "0D09", "--prediction", "on", "--registered", "--type", "hel", "-e", "pick 3", "-e",
                  "tap space"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lists = r.Lines("ime candidates (3 symbols): ");
  ASSERT_EQ(lists.size(), 1u) << r.out;
  std::string third = lists[0].substr(lists[0].find(": ") + 2);
  for (int i = 0; i < 2; ++i) third = third.substr(third.find(" | ") + 3);
  third = third.substr(0, third.find(" | "));
  if (third.back() == '*') third.pop_back();
  EXPECT_TRUE(r.Has("ime pick \"" + third + "\"\n")) << r.out;
  EXPECT_TRUE(r.Has("app text \"" + third + " \"\n")) << r.out;
  EXPECT_EQ(r.Lines("ime accept ").size(), 0u) << "the space commits nothing more";

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case refused[] = {
      {{"--registered", "--type", "hel", "-e", "pick 200"}, "siphost: -e: pick 200: the list has "},
      {{"--registered", "-e", "pick 1"}, "siphost: -e: pick: no word is being typed"},
  };
  for (const Case& c : refused) {
    std::vector<std::string> args = {"--layout", "0D09", "--prediction", "on"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(SiphostRun, TheScreenShowsTheWordAndItsCandidatesWhichTheApplicationTakesByATap) {
  // A point just above the keyboard lies on the last row of the list, which stands on the
  // panel; a tap higher up, while the panel is hidden, asks for it again.
  Result r = Run({"--layout", "0D09", "--prediction", "on", "--registered", "--type", "help", "-e",
                  "screenshot shots/typing.png", "-e", "tap 2,-2", "-e", "screenshot shots/taken.png", "-e", "hwkey 5C",
                  "-e", "tap 100,-100"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("host screenshot shots/typing.png (240x320)\n")) << r.out;
  std::vector<std::string> picks = r.Lines("ime pick ");
  ASSERT_EQ(picks.size(), 1u) << r.out;
  EXPECT_TRUE(r.Has("> tap 2,-2\n" + picks[0] + "\n")) << r.out;
  EXPECT_TRUE(r.Has("app text " + picks[0].substr(9) + "\n")) << r.out;
  EXPECT_TRUE(r.Has("> tap 100,-100\napp asks for the panel\nhost panel shown\n")) << r.out;

  // The default entry is highlighted, in the rows right above the panel (its top at 220),
  // and the text area above them shows the word; once taken, the list is gone.
  auto highlighted = [](const std::vector<DWORD>& pixels, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 240; ++x) n += (pixels[static_cast<size_t>(y * 240 + x)] & 0xFFFFFF) == 0x285AAA;
    }
    return n;
  };
  auto inked = [](const std::vector<DWORD>& pixels) {
    int n = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 240; ++x) n += (pixels[static_cast<size_t>(y * 240 + x)] & 0xFFFFFF) != 0xFFFFFF;
    }
    return n;
  };
  int w = 0, h = 0;
  std::vector<DWORD> typing = Pixels("shots/typing.png", &w, &h);
  ASSERT_EQ(w, 240);
  ASSERT_EQ(h, 320);
  EXPECT_GT(highlighted(typing, 150, 220), 100);
  EXPECT_EQ(highlighted(typing, 0, 150) + highlighted(typing, 220, 320), 0);
  EXPECT_GT(inked(typing), 20);
  std::vector<DWORD> taken = Pixels("shots/taken.png", &w, &h);
  ASSERT_EQ(taken.size(), typing.size());
  EXPECT_EQ(highlighted(taken, 0, 320), 0);
  EXPECT_GT(inked(taken), 20);
}

TEST_F(SiphostRun, TheDotComKeyReadsTheApplicationsText) {
  // The keyboard reads the text before the caret from the application's window text: after
  // a dot it adds "com" only.
  Result r = Run({"--layout", "0D09", "--type", "www", "-e", "tap period", "-e", "tap .com", "-e", "tap space", "-e",
                  "tap .com"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("app text \"www.com .com\"\n")) << r.out;
}

TEST_F(SiphostRun, TheLayoutsIconReachesTheHost) {
  for (const char* layout : {"0D09", "0A07"}) {
    Result r = Run({"--layout", layout});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> icons = r.Lines("host icon ");
    ASSERT_EQ(icons.size(), 1u) << r.out;
    int pixels = 0;
    ASSERT_EQ(std::sscanf(icons[0].c_str(), "host icon 32x32, image 0 of 1, %d pixels drawn", &pixels), 1) << icons[0];
    // Black is the icon's transparent colour: a drawn icon covers part of its square.
    EXPECT_GT(pixels, 32 * 32 / 8) << icons[0];
    EXPECT_LT(pixels, 32 * 32) << icons[0];
  }
}

TEST_F(SiphostRun, ARotatedScreenShowsAndTypesOnTheLandscapeKeyboard) {
  Result r = Run({"--layout", "0D09", "--prediction", "on", "--registered", "--type", "hello", "-e", "tap space", "-e",
                  "rotate", "--snap", "land.png", "--type", "world", "-e", "tap space", "-e", "tap 123", "-e", "tap 5",
                  "-e", "rotate"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("> rotate\nhost screen 320x240\nhost panel 0,140 320x100\n")) << r.out;
  EXPECT_TRUE(r.Has("host snap land.png (320x100)")) << r.out;
  // The keys of the 320 pixel wide keyboard, its symbols, and the portrait one again.
  EXPECT_TRUE(r.Has("> tap w at 48,10\n")) << r.out;
  EXPECT_TRUE(r.Has("> tap s004 at 144,10\napp char \"5\"")) << r.out;
  EXPECT_TRUE(r.Has("host screen 240x320\nhost panel 0,220 240x100\n")) << r.out;
  EXPECT_TRUE(r.Has("app text \"hello world 5\"\n")) << r.out;
  // The whole width is drawn: keys at the right end show a face and a label.
  int w = 0, h = 0;
  std::vector<DWORD> pixels = Pixels("land.png", &w, &h);
  ASSERT_EQ(w, 320);
  std::set<DWORD> right;
  for (int y = 0; y < 20; ++y) {
    for (int x = 288; x < 320; ++x) right.insert(pixels[static_cast<size_t>(y * w + x)]);
  }
  EXPECT_GT(right.size(), 2u);

  // Started in landscape, the German keyboard predicts.
  r = Run({"--screen", "320x240", "--layout", "0D07", "--prediction", "on", "--registered", "--type", "welt", "-e",
           "tap space"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("host keyboard 320x100\n")) << r.out;
  EXPECT_TRUE(r.Has("> tap t at 144,10\n")) << r.out;
  EXPECT_TRUE(r.Has("app text \"Welt \"\n")) << r.out;
  EXPECT_EQ(Run({"--screen", "320"}).err, "siphost: --screen takes WIDTHxHEIGHT of 16 to 4096 pixels each, not \"320\"\n");
}

TEST_F(SiphostRun, TheSnapOfAPressedKeyDiffersWhereTheKeyIs) {
  Result r = Run({"--layout", "0D09", "--snap", "snaps/released.png", "-e", "down h", "--snap", "snaps/pressed.png",
                  "-e", "up"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The key's bubble stands above it, partly above the keyboard: the picture grows upwards.
  EXPECT_TRUE(r.Has("host snap snaps/pressed.png (240x129, pen down, with the floating display)")) << r.out;
  int w = 0, h = 0, pw = 0, ph = 0;
  std::vector<DWORD> released = Pixels("snaps/released.png", &w, &h);
  std::vector<DWORD> pressed = Pixels("snaps/pressed.png", &pw, &ph);
  ASSERT_EQ(w, 240);
  ASSERT_EQ(h, 100);
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h + 29);
  const int top = ph - h;
  // The h key (132,20 to 156,40) changes; a key far from it does not.
  auto differs = [&](int left, int top0, int right, int bottom) {
    int n = 0;
    for (int y = top0; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        n += released[static_cast<size_t>(y * w + x)] != pressed[static_cast<size_t>((y + top) * w + x)];
      }
    }
    return n;
  };
  // The bubble (36 x 44, centred over the key) covers what lies above the key.
  auto bubble = [&](int y) { return pressed[static_cast<size_t>(y * w + 144)]; };
  EXPECT_NE(bubble(10), pressed[static_cast<size_t>(10 * w + 10)]);
  EXPECT_GT(differs(132, 20, 156, 40), 24 * 20 / 4);
  EXPECT_EQ(differs(0, 0, 24, 20), 0);
  // The whole keyboard is drawn, not only what changed: keys in every corner show a face
  // and a label.
  auto colours = [&](int left, int top, int right, int bottom) {
    std::set<DWORD> seen;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) seen.insert(released[static_cast<size_t>(y * w + x)]);
    }
    return seen.size();
  };
  EXPECT_GT(colours(0, 0, 24, 20), 2u);
  EXPECT_GT(colours(216, 0, 240, 20), 2u);
  EXPECT_GT(colours(180, 80, 240, 100), 2u);
}

TEST_F(SiphostRun, ALongPressOnEThenASlideTypesAnAccentedE) {
  // e lies at 48-72 of the top row; its chooser "3 è é ê ë" starts over it, one 24-pixel cell
  // each: 100 is the third cell.
  Result r = Run({"--layout", "0D09", "--prediction", "on", "-e", "tap t", "-e", "down e", "-e", "wait 700", "-e",
                  "move 100,10", "--snap", "snaps/accents.png", "-e", "up"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> chars = r.Lines("app char ");
  ASSERT_EQ(chars.size(), 2u) << r.out;
  EXPECT_EQ(chars[1], "app char \"\u00e9\" U+00E9 vk 0x45");
  EXPECT_TRUE(r.Has("app text \"t\u00e9\"")) << r.out;
  // The row of five cells (132 x 40) stands 45 pixels above the top row.
  EXPECT_TRUE(r.Has("host snap snaps/accents.png (240x145, pen down, with the floating display)")) << r.out;
}

TEST_F(SiphostRun, APressClicksAndVibratesAndTheKeyboardKeyHidesThePanel) {
  Result r = Run({"--layout", "0D09", "-e", "tap h", "-e", "hwkey 41", "-e", "hwkey 5C"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The sample device: click on, vibration level 1 of 40 ms at 2900 mV through "LED1:".
  EXPECT_TRUE(r.Has("> tap h at 144,30\napp char \"h\" U+0068 vk 0x48\ndevice LED1: vibrate 40 ms at 2900 mV\n"
                    "device sound: \\windows\\click.wav\n"))
      << r.out;
  EXPECT_EQ(r.Count("device sound: "), 1) << r.out;
  EXPECT_TRUE(r.Has("device KBD1: client 46 registered for key 0x5C\n")) << r.out;
  EXPECT_TRUE(r.Has("> hwkey 0x41\ndevice KBD1: key 0x41 down, answered 1\ndevice KBD1: key 0x41 up, answered 1\n"))
      << r.out;
  // The key goes down: answered, the panel hides, and with it the notification ends.
  EXPECT_TRUE(r.Has("> hwkey 0x5C\nhost panel hidden\ndevice KBD1: key 0x5C down, answered 1\n"
                    "device KBD1: client 46 unregistered\ndevice KBD1: key 0x5C up, no client\n"))
      << r.out;
  EXPECT_EQ(r.Count("host panel hidden"), 1);
}

TEST_F(SiphostRun, FiveTapsReachAnUnregisteredApplicationAsCharacters) {
  Result r = Run({"--layout", "0D09", "--prediction", "on", "-e", "tap h", "-e", "tap e", "-e", "tap l", "-e", "tap l",
                  "-e", "tap o"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> chars = r.Lines("app char ");
  ASSERT_EQ(chars.size(), 5u) << r.out;
  EXPECT_EQ(chars[0], "app char \"h\" U+0068 vk 0x48");
  EXPECT_EQ(chars[4], "app char \"o\" U+006F vk 0x4F");
  EXPECT_EQ(r.Count("ImeCmdInput"), 0);
  EXPECT_TRUE(r.Has("app text \"hello\"\n"));
}

TEST_F(SiphostRun, PredictionOnARegisteredApplicationGivesCommandsAndCandidates) {
  Result r = Run({"--layout", "0D09", "--prediction", "on", "--registered", "--type", "hello", "-e", "tap space"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("host Kbdsentry lists the application (1 on the list)"));
  EXPECT_EQ(r.Count("app command 112 ImeCmdInput\n"), 5) << r.out;
  std::vector<std::string> lists = r.Lines("ime candidates (5 symbols): ");
  ASSERT_EQ(lists.size(), 1u) << r.out;
  EXPECT_NE(lists[0].find("hello"), std::string::npos) << lists[0];
  // No character of the word reached the application itself; the space commits it.
  EXPECT_EQ(r.Lines("app char ").size(), 1u);
  // Whichever spelling of the word the list puts first.
  std::vector<std::string> accepted = r.Lines("ime accept ");
  ASSERT_EQ(accepted.size(), 1u) << r.out;
  EXPECT_TRUE(accepted[0] == "ime accept \"hello\"" || accepted[0] == "ime accept \"Hello\"") << accepted[0];
  EXPECT_TRUE(r.Has("app text " + accepted[0].substr(11, 6) + " \"\n")) << r.out;

  // The keyboard posts no command at all to a window of the class "CameraTest".
  r = Run({"--layout", "0D09", "--prediction", "on", "--registered", "--app-class", "CameraTest", "--type", "hi"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("application \"CameraTest\" registered"));
  EXPECT_EQ(r.Count("app command"), 0) << r.out;
  EXPECT_EQ(r.Lines("> tap ").size(), 2u);
}

TEST_F(SiphostRun, TheShippedDatabasesPredictEachLanguageInItsCase) {
  struct Case {
    const char* layout;
    std::vector<std::string> words;
    const char* text;
  };
  // English takes a lower-case word as typed ("World" counts in the model's titles); German
  // keeps a noun's capital.
  const Case cases[] = {
      {"0D09", {"hello", "world"}, "app text \"hello world \"\n"},
      {"0D07", {"ich", "bin"}, "app text \"ich bin \"\n"},
      {"0D07", {"welt"}, "app text \"Welt \"\n"},
      {"0A07", {"haus"}, "app text \"Haus \"\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--layout", c.layout, "--prediction", "on", "--registered"};
    for (const std::string& w : c.words) args.insert(args.end(), {"--type", w, "-e", "tap space"});
    Result r = Run(args);
    ASSERT_EQ(r.code, 0) << c.layout << ": " << r.err;
    EXPECT_EQ(r.Count("ime candidates"), static_cast<int>(r.Lines("app command 112").size())) << r.out;
    EXPECT_TRUE(r.Has(c.text)) << c.layout << ":\n" << r.out;
    EXPECT_FALSE(r.Has("ime unavailable")) << r.out;
  }
}

TEST_F(SiphostRun, The12KeyPadGivesKeyNumbersToTheEngineOrDigitsToTheApplication) {
  Result r = Run({"--layout", "0A09", "--prediction", "on", "--registered", "--type", "good"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.Count("app command 112 ImeCmdInput\n"), 4) << r.out;
  std::vector<std::string> lists = r.Lines("ime candidates (4 symbols): ");
  ASSERT_EQ(lists.size(), 1u) << r.out;
  EXPECT_NE(lists[0].find("good"), std::string::npos) << lists[0];

  // Prediction off: the keys cycle through their letters; "hi" takes two taps and, after
  // the cycle ends, three on the same key.
  r = Run({"--layout", "0A09", "--prediction", "off", "--registered", "--type", "hi"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.Count("app command 116 ImeCmdMultitapInput\n"), 5) << r.out;
  EXPECT_TRUE(r.Has("ime candidates (2 symbols): hi*")) << r.out;
  EXPECT_TRUE(r.Has("app text \"hi\"\n"));

  // An application that takes no engine input gets each key's digit.
  r = Run({"--layout", "0A09", "--prediction", "on", "--type", "good"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.Count("ImeCmdInput"), 0);
  EXPECT_TRUE(r.Has("app text \"4663\"\n")) << r.out;
  // The keys whose one character is their own give it.
  r = Run({"--layout", "0A09", "--prediction", "on", "-e", "tap 0", "-e", "tap *", "-e", "tap #"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.Has("app text \"0*#\"\n")) << r.out;
}

}  // namespace
