// siphost: the soft-input-panel host, a focused application and its application-side
// input method, without the phone. It loads the input method typhra by name, shows its
// keyboard, drives it with pen events from a script on the manual platform clock and
// reports what reaches the application and which candidates Lexcore gives.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "host.h"
#include "ime.h"
#include "kbdsentry/exports.h"
#include "output.h"
#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window.h"
#include "read_file.h"
#include "runner.h"
#include "script.h"
#if SIPHOST_WINDOW
#include "window.h"
#endif

namespace {

using namespace siphost;

// The text is one literal joined from pieces, which lets the #if in its middle add a line for
// builds without the window.
const char kUsage[] =
    "usage: siphost [OPTION]... [SCRIPT]\n"
    "\n"
    "Plays the soft-input-panel host for the input method typhra on a device tree: loads\n"
    "\\windows\\typhra.dll, registers and selects it, shows its keyboard over a focused\n"
    "application window and runs the steps of SCRIPT and of the options below, in the\n"
    "order given, on the manual platform clock (no real time passes).\n"
    "\n"
    "  --device DIR       device root (default: $TYPHRA_DEVICE_ROOT, else the build's device tree)\n"
    "  --layout ID        the user's layout before the input method starts: 0D09 English full\n"
    "                     keyboard, 0A09 English 12-key pad, 0D07, 0A07 German (writes CurrentSIP\n"
    "                     and DefaultLanguage)\n"
    "  --prediction on|off  prediction for full keyboards (PredictionMode) and 12-key pads\n"
    "                     (ContextAwareGlobal)\n"
    "  --screen WxH       the screen size before anything starts (default 240x320; 320x240 is\n"
    "                     landscape, where the input method shows the landscape keyboards)\n"
    "  --app-class NAME   window class of the application (default SiphostApp)\n"
    "  --registered       put the application on Kbdsentry's list of windows that take engine\n"
    "                     input; without it every character goes to the application\n"
    "  --script FILE      run the steps of FILE (- reads the standard input)\n"
    "  -e STEP            run one step\n"
    "  --type WORD        type WORD key by key (the step type WORD)\n"
    "  --snap FILE.png    picture of the keyboard window (the step snap FILE.png)\n"
    "  --window           show the device screen in a window on the desktop (needs a display):\n"
    "                     without steps, the mouse is the pen on the real clock, the keys are\n"
    "                     the device's hardware keys (F1 the keyboard key 0x5C), Ctrl+R rotates\n"
    "                     the screen, Ctrl+Q or closing the window ends; with steps, they play\n"
    "                     in the window as mouse events on the manual clock, then it ends\n"
#if !SIPHOST_WINDOW
    "                     (not in this build: SDL2 was missing when it was built)\n"
#endif
    "  --scale N          each screen pixel as N x N window pixels, 1 to 8 (default 2)\n"
    "  --help             this text\n"
    "\n"
    "Before the steps the clock runs 1000 ms so the keyboard settles; after them 1000 ms\n"
    "more, then the panel hides and the input method is deselected and unloaded.\n"
    "\n"
    "Output, one line per event:\n"
    "  > STEP                           a step as it runs (keys with their centre)\n"
    "  host ...                         the panel host: input method, panel place, pictures\n"
    "  app char \"h\" U+0068 vk 0x48 [shift]   a character the host delivered (key-down)\n"
    "  app string \"...\"                a string (SendString)\n"
    "  app vkey 0x0D down|up [silent]   a virtual key (SendVirtualKey)\n"
    "  app command 112 ImeCmdInput      an input-method command (virtual key 0x18)\n"
    "  ime candidates (N symbols): a | b* | c   Lexcore's list after an input command,\n"
    "                                   the default entry marked *\n"
    "  ime accept \"word\"                the default candidate committed by a character\n"
    "  device LED1: vibrate 40 ms at 2900 mV   what a driver or service of the device was\n"
    "                                   asked (sound, vibration, key notification)\n"
    "  app text \"...\"                  at the end: the application's text\n"
    "\n";

// The start values mean "not given": prediction -1 and a screen width of 0 leave the device's
// settings alone, and scale 0 becomes 2 in Run. Steps from scripts and options share one vector,
// which is what keeps them in command-line order.
struct Options {
  std::string device;
  std::string layout;
  int prediction = -1;
  int screenWidth = 0;
  int screenHeight = 0;
  std::u16string appClass = u"SiphostApp";
  bool registered = false;
  bool window = false;
  int scale = 0;
  std::vector<Step> steps;
};

// Returns the code it is given so a caller can print and leave in one statement. Code 2 marks bad
// arguments or a missing device folder, 1 a run that failed.
int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "siphost: %s\n", message.c_str());
  return code;
}

bool OptionStep(const std::string& option, const std::string& line, Options* options, std::string* error) {
  Step step;
  bool any = false;
  std::string why;
  // A line can parse and still hold no step, which any reports; an option must give one, so that
  // counts as an error here. The parser's own reason is used when there is one.
  if (!ParseStep(line, &step, &any, &why) || !any) {
    *error = option + ": " + (any || !why.empty() ? why : "no step in \"" + line + "\"");
    return false;
  }
  // The step carries the option's name as its origin, in the place where script steps have their
  // file.
  step.origin = option;
  options->steps.push_back(step);
  return true;
}

// v as one script word.
std::string QuotedWord(const std::string& v) {
  // Quotes and backslashes get a backslash in front, so a path with blanks or quotes stays one
  // word of the step line: a "b".png becomes "a \"b\".png".
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool ReadScript(const std::string& file, Options* options, std::string* error) {
  // A file named "-" reads the standard input. Either way the steps are appended to those already
  // collected.
  if (file == "-") return ParseScript(std::cin, "-", &options->steps, error);
  std::string text, why;
  if (!tooltext::ReadWholeFile(file, &text, &why)) {
    *error = "cannot read the script " + file + ": " + why;
    return false;
  }
  std::istringstream in(text);
  return ParseScript(in, file, &options->steps, error);
}

// 0 done, 1 --help, 2 bad arguments.
int ParseArguments(int argc, char** argv, Options* options, std::string* error) {
  // Limits just the bare SCRIPT argument; --script may be given several times.
  bool haveScript = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as it is, even one that starts with a dash, and moves i on so that
    // the loop does not read it again as an option.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") return 1;
    if (arg == "--device") {
      if (!value(&options->device)) return 2;
    } else if (arg == "--layout") {
      if (!value(&v)) return 2;
      // The step parser is borrowed to check the layout id. The step is then taken off the list
      // again and its text kept, because Run writes the layout to the registry before the input
      // method starts, not as a step.
      if (!OptionStep(arg, "layout " + v, options, error)) return 2;
      options->layout = options->steps.back().text;
      options->steps.pop_back();
    } else if (arg == "--prediction") {
      if (!value(&v)) return 2;
      if (v != "on" && v != "off") {
        *error = "--prediction takes on or off, not \"" + v + "\"";
        return 2;
      }
      options->prediction = v == "on" ? 1 : 0;
    } else if (arg == "--screen") {
      if (!value(&v)) return 2;
      Step step;
      bool any = false;
      std::string why;
      const size_t x = v.find('x');
      // "240x320" splits at index 3 into "screen 240 320", so the step parser's limits hold here
      // as well. The step is not queued; its two numbers are kept for Run.
      if (x == std::string::npos || !ParseStep("screen " + v.substr(0, x) + " " + v.substr(x + 1), &step, &any, &why)) {
        *error = "--screen takes WIDTHxHEIGHT of 16 to 4096 pixels each, not \"" + v + "\"";
        return 2;
      }
      options->screenWidth = step.number;
      options->screenHeight = step.height;
    } else if (arg == "--app-class") {
      if (!value(&v)) return 2;
      if (v.empty() || v.size() > 200) {
        *error = "--app-class takes a class name of 1 to 200 characters";
        return 2;
      }
      options->appClass = Utf8ToUtf16(v);
    } else if (arg == "--registered") {
      options->registered = true;
    } else if (arg == "--window") {
#if SIPHOST_WINDOW
      options->window = true;
#else
      *error = "--window is not in this build: SDL2 (Debian libsdl2-dev) was missing when siphost was built";
      return 2;
#endif
    } else if (arg == "--scale") {
      if (!value(&v)) return 2;
      // Exactly one digit from 1 to 8 is accepted, so the value is that digit minus '0'.
      if (v.size() != 1 || v[0] < '1' || v[0] > '8') {
        *error = "--scale takes a whole number from 1 to 8, not \"" + v + "\"";
        return 2;
      }
      options->scale = v[0] - '0';
    } else if (arg == "--script") {
      if (!value(&v) || !ReadScript(v, options, error)) return 2;
    } else if (arg == "-e") {
      if (!value(&v) || !OptionStep(arg, v, options, error)) return 2;
    } else if (arg == "--type") {
      if (!value(&v)) return 2;
      if (v.empty()) {
        *error = "--type takes a word that is not empty";
        return 2;
      }
      // The step is built directly instead of from a line, so blanks, quotes and backslashes in
      // the word stay as typed.
      Step step;
      step.kind = Step::Type;
      step.text = v;
      step.origin = arg;
      options->steps.push_back(step);
    } else if (arg == "--snap") {
      if (!value(&v) || !OptionStep(arg, "snap " + QuotedWord(v), options, error)) return 2;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      *error = "unknown option " + arg + " (see --help)";
      return 2;
    } else {
      // A lone "-" also ends up here and makes the standard input the script.
      if (haveScript) {
        *error = "one script only: " + arg;
        return 2;
      }
      haveScript = true;
      if (!ReadScript(arg, options, error)) return 2;
    }
  }
  // Checked after the loop, so --scale may stand before --window.
  if (options->scale != 0 && !options->window) {
    *error = "--scale is for --window";
    return 2;
  }
  return 0;
}

// The id is hexadecimal: "0A09" gives 0x0A09. std::stoul throws on text without digits, so Run
// calls this just for a layout that was given.
WORD ParseLayout(const std::string& text) { return static_cast<WORD>(std::stoul(text, nullptr, 16)); }

// The application's window on the Kbdsentry list while the host runs.
class KbdsentryEntry {
 public:
  // The window comes off the list before the library is freed, because remove_ is code inside that
  // library. The null checks let this run after an Add that failed halfway.
  ~KbdsentryEntry() {
    if (remove_ != nullptr && window_ != nullptr) remove_(window_);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool Add(HWND window, std::string* error) {
    module_ = LoadLibraryW(u"\\windows\\Kbdsentry.dll");
    if (module_ == nullptr) {
      *error = "cannot load \\windows\\Kbdsentry.dll";
      return false;
    }
    auto add = reinterpret_cast<kbdsentry::AddToActivatedListFn>(
        reinterpret_cast<void (*)()>(GetProcAddressW(module_, kbdsentry::AddToActivatedListExport)));
    remove_ = reinterpret_cast<kbdsentry::RemoveFromActivatedListFn>(
        reinterpret_cast<void (*)()>(GetProcAddressW(module_, kbdsentry::RemoveFromActivatedListExport)));
    // Both exports are required before anything is added, so a window never gets on the list
    // without a way to take it off.
    if (add == nullptr || remove_ == nullptr) {
      *error = "Kbdsentry lacks its list exports";
      return false;
    }
    // Set only once the exports are known, which is what tells the destructor that there is an
    // entry to remove.
    window_ = window;
    Out("host Kbdsentry lists the application (%d on the list)", add(window));
    return true;
  }

 private:
  HMODULE module_ = nullptr;
  kbdsentry::RemoveFromActivatedListFn remove_ = nullptr;
  HWND window_ = nullptr;
};

// Plays one whole session and returns the process exit code. The order matters: device folder,
// registry settings, clock and screen size come first, then the application, its input method, the
// list entry and the host. An early return destroys the locals in reverse, so the host goes first
// and the application, which the others point to, goes after them.
int Run(const Options& options) {
  if (!options.device.empty()) {
    // Checked before the platform is pointed at the folder, so a mistyped path ends with a message
    // instead of running on an empty device.
    if (!std::filesystem::is_directory(options.device)) return Fail("no device folder " + options.device, 2);
    PlatformSetDeviceRoot(options.device);
  }
  // Layout and prediction are written before host.Load, so the input method finds them when it
  // starts.
  if (!options.layout.empty()) WriteRegistryLayout(ParseLayout(options.layout));
  // One option sets both values, the one for full keyboards and the one for 12-key pads; without
  // it neither is touched.
  if (options.prediction >= 0) {
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"PredictionMode", static_cast<DWORD>(options.prediction));
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"ContextAwareGlobal",
                     static_cast<DWORD>(options.prediction));
  }
  // A person at the window plays on the real clock; steps always run on the manual one.
  const bool interactive = options.window && options.steps.empty();
  // With --window and steps the run is not interactive, so it keeps the manual clock and its
  // timing does not depend on the machine.
  if (!interactive) PlatformClockManual(1000);
  if (options.screenWidth > 0) PlatformSetScreenSize(options.screenWidth, options.screenHeight);
  // The screen pointer leads to one of two locals, this one or the window. Both are declared
  // before the runner and so outlive it.
  PlatformScreen headless;
  Screen* screen = &headless;
#if SIPHOST_WINDOW
  ScreenWindow window(options.scale != 0 ? options.scale : 2);
  // The window object exists in any build that has it, but it is opened and used only when
  // --window was given.
  if (options.window) {
    std::string why;
    if (!window.Open(&why)) return Fail(why, 1);
    screen = &window;
  }
#endif

  DWORD predictFull = 1, predictPad = 1;
  // Read back from the registry instead of from the options, so the line below reports the
  // device's own settings when --prediction was not given.
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"PredictionMode", &predictFull);
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor\\Ime", u"ContextAwareGlobal", &predictPad);
  Out("host device layout %s, prediction %s (full keyboards) and %s (12-key pads), application %s%s",
      Utf16ToUtf8(RegistryLayoutId()).c_str(), predictFull != 0 ? "on" : "off", predictPad != 0 ? "on" : "off",
      Quote(options.appClass).c_str(), options.registered ? " registered" : "");

  // Read after the screen size was set, so the application window covers the whole of the new
  // screen.
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  Application app;
  if (!app.Create(options.appClass, RECT{0, 0, width, height})) {
    return Fail("cannot create the application window of class " + Utf16ToUtf8(options.appClass), 1);
  }

  // The application's input method first: the engine blocks it sets up are the ones the
  // keyboard's input module then finds.
  DWORD language = 9;
  // The low byte alone goes to Start: 0x0109 & 0xFF gives 9 and 0x0107 gives 7.
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"Software\\Quenda\\Qor", u"DefaultLanguage", &language);
  AppIme ime;
  std::string error;
  // A failure here does not end the run. The application then gets no input method, and Stop
  // releases whatever Start had set up before it failed.
  if (ime.Start(static_cast<WORD>(language & 0xFF), &error)) {
    app.SetIme(&ime);
    Out("ime Lexcore %s", ime.Version().c_str());
  } else {
    Out("ime unavailable: %s", error.c_str());
    ime.Stop();
  }

  KbdsentryEntry entry;
  // The application must have its window by now, and it is listed before the keyboard is loaded.
  if (options.registered && !entry.Add(app.Window(), &error)) return Fail(error, 1);

  SipHost host(&app);
  // Start runs only if Load succeeded. Unlike the engine, the host is essential, so either failure
  // ends the run with code 1.
  if (!host.Load(&error) || !host.Start(&error)) return Fail(error, 1);
  Runner::ShowDevices();
  PlatformAdvanceClock(1000);
  RECT keyboard{};
  // Measured after the clock has run, so the size is that of the settled keyboard.
  GetWindowRect(host.Keyboard(), &keyboard);
  Out("host keyboard %ldx%ld", static_cast<long>(keyboard.right - keyboard.left),
      static_cast<long>(keyboard.bottom - keyboard.top));

  Runner runner(&host, &app, options.registered, screen);
  screen->Show();
  // Stays true for an interactive session, which has no steps that could fail.
  bool ok = true;
#if SIPHOST_WINDOW
  if (interactive) window.Interact(&runner);
#endif
  // A failed step does not return at once: its reason waits in error while the panel hides, the
  // host stops and the application's closing output is written, so the report is complete either
  // way.
  if (!interactive) ok = runner.Run(options.steps, &error);
  runner.Finish();
  PlatformAdvanceClock(1000);
  // The host stops before the application finishes, because its callback object may hand over
  // input until then.
  host.Stop();
  Runner::ShowDevices();
  app.Finish();
  // Reported last, once everything has been taken down in the normal order.
  if (!ok) return Fail(error, 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  // Asking for help is a success and exits with 0, with its text on the standard output; bad
  // arguments exit with 2 and a message on the standard error. In both cases no device setting has
  // been touched, since parsing only collects options.
  switch (ParseArguments(argc, argv, &options, &error)) {
    case 1:
      std::fputs(kUsage, stdout);
      std::fputs(kScriptHelp, stdout);
      return 0;
    case 2:
      return Fail(error, 2);
    default:
      return Run(options);
  }
}
