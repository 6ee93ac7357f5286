/*
 * Carries out parsed steps in order and stops at the first that fails. Execute checks a step
 * against the pen's state and has Resolve turn a label or point into keyboard-window coordinates;
 * PenAt converts those to screen coordinates, sends the event and lets the threads settle.
 * penDown_ and last_ carry the pen from one step to the next, while keys_ and popupKeys_ cache the
 * key tables of the keyboard and the popup. Steps may end with the pen down, so Finish belongs
 * after Run.
 */
#include "runner.h"

#include <algorithm>
#include <filesystem>

#include "app.h"
#include "host.h"
#include "layout_files.h"
#include "output.h"
#include "platform/devices.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window.h"

namespace siphost {

namespace {

const WCHAR kTyphraKey[] = u"Software\\Vornic\\typhrasip";
const WCHAR kEngineKey[] = u"Software\\Quenda\\Qor";
const WCHAR kImeKey[] = u"Software\\Quenda\\Qor\\Ime";
// The keyboard window's command message and its layout-reload command.
constexpr UINT kSipCommandMessage = 1025;
constexpr WPARAM kSipCmdLayoutReload = 101;
// The window class of the input method's bubbles and choosers.
const WCHAR kFloatingDisplayClass[] = u"FLOATINGOSDCLS";
// How long the input method's own threads (click sound, key notification) may take to
// settle after a step, in real time.
constexpr DWORD kSettleMs = 5000;

DWORD ReadDword(LPCWSTR key, LPCWSTR value, DWORD fallback) {
  DWORD data = fallback;
  return SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, value, &data)) ? data : fallback;
}

// Reads hexadecimal digits up to the first other character, so both "0D09" and "0D09 0" give
// 0x0D09. Text that starts with no digit gives 0, and beyond four digits only the last four count,
// since a WORD holds 16 bits.
WORD LayoutIdOf(const std::u16string& text) {
  WORD id = 0;
  for (char16_t c : text) {
    int d = toollayout::HexDigit(c);
    if (d < 0) break;
    id = static_cast<WORD>(id * 16 + d);
  }
  return id;
}

std::string Where(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

bool PlatformScreen::Pen(UINT message, POINT point) {
  // The message pump runs before the result is returned, so whatever the event posted is handled
  // by then, as Screen::Pen promises.
  const BOOL taken = PlatformPenInput(message, point.x, point.y);
  PlatformPumpMessages();
  return taken != FALSE;
}

bool PlatformScreen::Picture(const std::string& file, int* width, int* height, std::string* error) {
  // Pending messages are handled first, so that repaints still waiting in the queue are in the
  // picture.
  PlatformPumpMessages();
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
  const RECT all{0, 0, *width, *height};
  if (!PlatformWriteScreenAreaPng(&all, file.c_str())) {
    *error = "cannot write " + file;
    return false;
  }
  return true;
}

std::u16string RegistryLayoutId() {
  // The layout is split over two values: the high byte of CurrentSIP and the low byte of
  // DefaultLanguage. Stored values 0x0A00 and 0x0109 give 0x0A00 | 0x09, thus "0A09". When neither
  // can be read, the fallbacks give "0D09".
  DWORD type = ReadDword(kTyphraKey, u"CurrentSIP", 0x0D00) & 0xFF00;
  DWORD language = ReadDword(kEngineKey, u"DefaultLanguage", 9) & 0xFF;
  WCHAR text[8];
  StringCchPrintfW(text, 8, u"%04X", type | language);
  return text;
}

void WriteRegistryLayout(WORD id) {
  // The inverse of RegistryLayoutId: 0x0A09 is stored as 0x0A00 and 0x0109. The added 0x100 does
  // not come back, because the reader masks the language with 0xFF.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kTyphraKey, u"CurrentSIP", id & 0xFF00u);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kEngineKey, u"DefaultLanguage", 0x100u | (id & 0xFFu));
}

bool Runner::MultiTap() const {
  // keys_ must already hold the layout on screen, which is why Type calls Page before this. With
  // "0A09" loaded the type is 0x0A00, a pad.
  WORD type = LayoutIdOf(keys_.id) & 0xFF00;
  bool pad = type == 0x0A00 || type == 0x0B00;
  int prediction = app_->Prediction();
  // A negative state means that none is known, and the registry setting decides. If that cannot be
  // read either, the fallback 1 counts as prediction on, so the answer is false.
  if (prediction < 0) prediction = ReadDword(kImeKey, u"ContextAwareGlobal", 1) != 0 ? 1 : 0;
  return pad && registered_ && prediction == 0;
}

// The returned page points into keys->pages and stays valid only until the next call that reloads
// the same cache. An unknown page name is no error: the layout's first page stands in for it.
const PageInfo* Runner::Page(HWND window, LayoutKeys* keys, std::string* error) {
  WCHAR text[64] = {0};
  if (window != nullptr) GetWindowTextW(window, text, 64);
  // The text "0D09 0" splits at its first blank into id "0D09" and page "0". Without a blank, find
  // gives npos, the whole text is the id and the page name stays empty.
  std::u16string shown = text, id = shown.substr(0, shown.find(u' '));
  std::u16string page = id.size() < shown.size() ? shown.substr(id.size() + 1) : std::u16string();
  if (id.empty()) id = RegistryLayoutId();
  // The key table is read again only when the id differs or the last read left no pages. A failed
  // read below empties the cache, so the next call tries again and does not use half-filled data.
  if (keys->id != id || keys->pages.empty()) {
    std::string why;
    if (!ReadLayoutKeys(id, keys, &why)) {
      *error = "layout " + Utf16ToUtf8(id) + ": " + why;
      *keys = LayoutKeys{};
      return nullptr;
    }
    if (keys->pages.empty()) {
      *error = "layout " + Utf16ToUtf8(id) + " has no page";
      return nullptr;
    }
  }
  for (const PageInfo& p : keys->pages) {
    if (p.id == page) return &p;
  }
  return &keys->pages[0];
}

// Gives the point in the keyboard window's client coordinates whichever window the key is on,
// because PenAt converts from those. A popup whose layout can't be read, or that lacks the label,
// is passed over without an error, and the keyboard's own keys are searched.
bool Runner::Resolve(const Target& target, POINT* point, std::string* describe, std::string* error) {
  if (target.isPoint) {
    *point = POINT{target.x, target.y};
    *describe = Where(*point);
    return true;
  }
  const std::u16string label = Utf8ToUtf16(target.label);
  // The extension popup's keys come first while it is shown; their centres are given in
  // keyboard-window coordinates like every other point (the popup lies above: y < 0).
  if (HWND popup = host_->ExtPopup()) {
    std::string why;
    const PageInfo* page = Page(popup, &popupKeys_, &why);
    const KeyInfo* key = page != nullptr ? FindKey(*page, label) : nullptr;
    if (key != nullptr) {
      *point = key->Centre();
      // Goes through screen coordinates: with the popup's client area starting at (0,180) and the
      // keyboard's at (0,240), a centre of (20,30) becomes (20,210) on the screen and (20,-30) in
      // the keyboard window.
      ClientToScreen(popup, point);
      ScreenToClient(host_->Keyboard(), point);
      *describe = key->Label() + " at " + Where(*point) + " (popup " + Utf16ToUtf8(popupKeys_.id) + ")";
      return true;
    }
  }
  const PageInfo* page = Page(host_->Keyboard(), &keys_, error);
  if (page == nullptr) return false;
  const KeyInfo* key = FindKey(*page, label);
  if (key == nullptr) {
    *error = "no key \"" + target.label + "\" on layout " + Utf16ToUtf8(keys_.id) +
             (page != &keys_.pages[0] ? " page " + Utf16ToUtf8(page->id) : "");
    return false;
  }
  *point = key->Centre();
  *describe = key->Label() + " at " + Where(*point);
  return true;
}

void Runner::Settle() {
  // The wait comes before the pump, because threads that are still running could post more
  // messages after the queue had been emptied.
  PlatformWaitThreadsQuiet(kSettleMs);
  PlatformPumpMessages();
}

void Runner::ShowDevices() {
  Settle();
  ShowDeviceRecords();
}

void Runner::ShowDeviceRecords() {
  // Each device's lines in the order it was asked; the devices themselves by name, since the
  // click sound's thread and the window thread's vibration race.
  std::vector<std::string> lines = PlatformTakeDeviceRecords();
  // Compares only the text before the first colon, and the sort has to be stable to keep each
  // device's own order: "b:1", "a:1", "b:2" come out as "a:1", "b:1", "b:2".
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find(':')) < b.substr(0, b.find(':'));
  });
  for (const std::string& line : lines) Out("device %s", line.c_str());
}

// Takes a point in keyboard-window coordinates and converts it at each call, so a keyboard that
// has moved since the last event is still hit in the right place. Without a keyboard window
// nothing is sent and the call fails.
bool Runner::PenAt(UINT message, POINT point, std::string* error) {
  POINT onScreen = point;
  HWND keyboard = host_->Keyboard();
  const bool taken = keyboard != nullptr && ClientToScreen(keyboard, &onScreen) && screen_->Pen(message, onScreen);
  // Each press's click has started before the next pen event comes.
  Settle();
  if (taken) return true;
  *error = "no window takes the pen at " + Where(point);
  return false;
}

// The driver's own line tells whether the input method answered.
void Runner::HardwareKey(BYTE code, bool down) {
  PlatformPressHardwareKey(code, down ? TRUE : FALSE);
  // Shown after each half of a key press, so the records made by going down are printed before the
  // key comes up.
  ShowDevices();
}

bool Runner::TapAt(POINT point, const std::string& what, std::string* error) {
  Out("> tap %s", what.c_str());
  if (!PenAt(WM_LBUTTONDOWN, point, error)) return false;
  // The press lasts kTapMs on the platform clock, not in real time, and timers that fall due
  // within it can fire before the pen lifts.
  PlatformAdvanceClock(kTapMs);
  if (!PenAt(WM_LBUTTONUP, point, error)) return false;
  last_ = point;
  return true;
}

bool Runner::Type(const std::string& word, std::string* error) {
  // The page is looked up once for the whole word. TapAt never calls Page, so the pointer stays
  // valid through the loop even when a tap changes what the keyboard shows.
  const PageInfo* page = Page(host_->Keyboard(), &keys_, error);
  if (page == nullptr) return false;
  const std::u16string text = Utf8ToUtf16(word);
  const bool multiTap = MultiTap();
  const KeyInfo* previous = nullptr;
  for (size_t i = 0; i < text.size(); ++i) {
    // Works on one UTF-16 unit at a time, so a character outside the basic plane would be looked
    // up as two separate halves. The check for an empty result also makes front() and back() below
    // valid.
    std::vector<KeyStroke> strokes = StrokesFor(*page, text[i], multiTap);
    if (strokes.empty()) {
      *error = "layout " + Utf16ToUtf8(keys_.id) + " has no key for " + Quote(text.substr(i, 1)) + " in \"" + word + "\"";
      return false;
    }
    // Another tap on the key of the letter before would cycle on; the cycle ends first.
    if (multiTap && strokes.front().key == previous) PlatformAdvanceClock(kMultitapCommitMs);
    for (const KeyStroke& stroke : strokes) {
      for (int t = 0; t < stroke.taps; ++t) {
        // Leaves a gap before every tap but the word's first. On a "ghi" key in multi-tap mode,
        // "hi" is two taps 150 ms apart, then 700 + 150 ms without a tap, then three taps for the
        // i.
        if (i > 0 || &stroke != &strokes.front() || t > 0) PlatformAdvanceClock(kKeyGapMs);
        if (!TapAt(stroke.key->Centre(), stroke.key->Label() + " at " + Where(stroke.key->Centre()), error)) return false;
      }
    }
    previous = strokes.back().key;
  }
  return true;
}

bool Runner::Snap(const std::string& file, std::string* error) {
  HWND keyboard = host_->Keyboard();
  if (keyboard == nullptr) {
    *error = "there is no keyboard window to picture";
    return false;
  }
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  // A bare file name has no parent and needs no directory. A failure here is not reported by
  // itself: ec keeps it from throwing, and the write below then fails with its own message.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  PlatformPumpMessages();
  // A bubble or chooser of the input method's floating display stands above the keyboard:
  // the picture then grows to hold it, as the screen shows both.
  RECT r{};
  GetWindowRect(keyboard, &r);
  HWND floating = FindWindowW(kFloatingDisplayClass, nullptr);
  RECT shown{};
  const bool withFloating = floating != nullptr && IsWindowVisible(floating) && GetWindowRect(floating, &shown);
  // The union also covers the space between the two: a keyboard at (0,240)-(240,320) and a bubble
  // at (10,200)-(60,235) give (0,200)-(240,320), reported as 240x120. Such an area is taken from
  // the screen, while the keyboard alone is pictured from its window.
  if (withFloating) UnionRect(&r, &r, &shown);
  if (!(withFloating ? PlatformWriteScreenAreaPng(&r, file.c_str()) : PlatformWriteWindowPng(keyboard, file.c_str()))) {
    *error = "cannot write " + file;
    return false;
  }
  Out("host snap %s (%ldx%ld%s%s)", file.c_str(), static_cast<long>(r.right - r.left),
      static_cast<long>(r.bottom - r.top), penDown_ ? ", pen down" : "", withFloating ? ", with the floating display" : "");
  return true;
}

bool Runner::ScreenPicture(const std::string& file, std::string* error) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  int width = 0, height = 0;
  if (!screen_->Picture(file, &width, &height, error)) return false;
  Out("host screenshot %s (%dx%d%s)", file.c_str(), width, height, penDown_ ? ", pen down" : "");
  return true;
}

bool Runner::Pick(int n, std::string* error) {
  POINT point{};
  // Only an entry the list shows, and nothing above it, can be tapped.
  if (penDown_ || !app_->CandidatePoint(n, &point) || WindowFromPoint(point) != app_->Window()) {
    return app_->Pick(n, error);
  }
  // The candidate's point is in screen coordinates already, as WindowFromPoint needs them, so it
  // goes straight to the screen and not through PenAt.
  bool done = screen_->Pen(WM_LBUTTONDOWN, point);
  if (done) {
    PlatformAdvanceClock(kTapMs);
    done = screen_->Pen(WM_LBUTTONUP, point);
  }
  // Settling has to come before the check below, since the step succeeds only if the application
  // is no longer typing. A tap that some window took is not enough.
  Settle();
  if (done && !app_->Typing()) return true;
  *error = "the tap on candidate " + std::to_string(n) + " at " + Where(point) + " did not commit it";
  return false;
}

// The arguments are swapped on purpose: a 240x320 screen becomes 320x240.
void Runner::Rotate() { SetScreen(GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CXSCREEN)); }

void Runner::SetScreen(int width, int height) {
  Out("host screen %dx%d", width, height);
  // The size changes first and the application's window is fitted to it, so that both windows find
  // the new measures when the messages arrive. SendMessageW returns only after the window has
  // handled its message, and the clock then runs for timers started by it.
  PlatformSetScreenSize(width, height);
  MoveWindow(app_->Window(), 0, 0, width, height, TRUE);
  // What the shell sends every top-level window when the display changes.
  constexpr WPARAM kSettingChangeReset = 0x3002;
  if (HWND keyboard = host_->Keyboard()) SendMessageW(keyboard, WM_SETTINGCHANGE, kSettingChangeReset, 0);
  SendMessageW(app_->Window(), WM_SETTINGCHANGE, kSettingChangeReset, 0);
  PlatformAdvanceClock(500);
  screen_->Show();
}

bool Runner::Execute(const Step& step, std::string* error) {
  POINT point{};
  std::string what;
  switch (step.kind) {
    case Step::Tap:
      if (penDown_) {
        *error = "tap while the pen is down";
        return false;
      }
      return Resolve(step.target, &point, &what, error) && TapAt(point, what, error);
    case Step::Down:
      if (penDown_) {
        *error = "the pen is down already";
        return false;
      }
      if (!Resolve(step.target, &point, &what, error)) return false;
      Out("> down %s", what.c_str());
      if (!PenAt(WM_LBUTTONDOWN, point, error)) return false;
      // Set only once a window has taken the press, so a failed down leaves nothing for Finish to
      // lift. Likewise a failed move leaves last_ where it was.
      penDown_ = true;
      last_ = point;
      return true;
    case Step::Move:
      if (!penDown_) {
        *error = "move while the pen is up";
        return false;
      }
      if (!Resolve(step.target, &point, &what, error)) return false;
      Out("> move %s", what.c_str());
      if (!PenAt(WM_MOUSEMOVE, point, error)) return false;
      last_ = point;
      return true;
    case Step::Up:
      if (!penDown_) {
        *error = "up while the pen is up";
        return false;
      }
      // Without a target the pen lifts where it last was. If a given target can't be resolved, the
      // pen stays down and Finish lifts it at last_.
      point = last_;
      what = Where(point);
      if (step.hasTarget && !Resolve(step.target, &point, &what, error)) return false;
      Out("> up %s", what.c_str());
      // Cleared before the event is sent, so that an up no window takes isn't sent a second time
      // by Finish.
      penDown_ = false;
      return PenAt(WM_LBUTTONUP, point, error);
    case Step::Wait:
      Out("> wait %lu", step.ms);
      PlatformAdvanceClock(static_cast<DWORD>(step.ms));
      return true;
    case Step::Type:
      if (penDown_) {
        *error = "type while the pen is down";
        return false;
      }
      Out("> type %s", Quote(Utf8ToUtf16(step.text)).c_str());
      return Type(step.text, error);
    case Step::Snap:
      Out("> snap %s", step.text.c_str());
      return Snap(step.text, error);
    case Step::Layout: {
      if (penDown_) {
        *error = "layout while the pen is down";
        return false;
      }
      Out("> layout %s", step.text.c_str());
      // The registry has to hold the new layout before the reload command is sent. With no
      // keyboard window the step changes the registry alone and still succeeds.
      WriteRegistryLayout(LayoutIdOf(Utf8ToUtf16(step.text)));
      HWND keyboard = host_->Keyboard();
      if (keyboard != nullptr) SendMessageW(keyboard, kSipCommandMessage, kSipCmdLayoutReload, 0);
      PlatformAdvanceClock(500);
      return true;
    }
    case Step::Pick:
      Out("> pick %d", step.number);
      return Pick(step.number, error);
    case Step::Shot:
      Out("> screenshot %s", step.text.c_str());
      return ScreenPicture(step.text, error);
    case Step::Rotate:
    case Step::Screen:
      if (penDown_) {
        *error = step.Describe() + " while the pen is down";
        return false;
      }
      Out("> %s", step.Describe().c_str());
      if (step.kind == Step::Rotate) {
        Rotate();
      } else {
        SetScreen(step.number, step.height);
      }
      return true;
    case Step::HwKey: {
      if (penDown_) {
        *error = "hwkey while the pen is down";
        return false;
      }
      Out("> %s", step.Describe().c_str());
      // For this step ms holds the key code, which the parser limits to two hexadecimal digits, so
      // the cast loses nothing.
      const BYTE code = static_cast<BYTE>(step.ms);
      // Each test rules out only the opposite half. An empty text passes both, so the key goes
      // down and then up.
      if (step.text != "up") HardwareKey(code, true);
      if (step.text != "down") HardwareKey(code, false);
      return true;
    }
  }
  return true;
}

bool Runner::Run(const std::vector<Step>& steps, std::string* error) {
  for (const Step& step : steps) {
    std::string why;
    const bool done = Execute(step, &why);
    // Runs for a failed step too, so the report still shows what the devices were asked before the
    // failure.
    ShowDevices();
    screen_->Show();
    if (!done) {
      *error = step.origin + ": " + why;
      return false;
    }
  }
  return true;
}

void Runner::Finish() {
  if (!penDown_) return;
  Out("> up %s (the steps left the pen down)", Where(last_).c_str());
  // With the flag cleared, a second call does nothing. A failure to lift the pen is dropped, as no
  // step is left to blame for it.
  penDown_ = false;
  std::string ignored;
  PenAt(WM_LBUTTONUP, last_, &ignored);
}

}  // namespace siphost
