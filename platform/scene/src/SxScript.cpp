// The script runner and the message source that feeds it.
#include "scenix/SxScript.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "internal.h"
#include "platform/controls.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenix/SxScene.h"

namespace {

// Borrowed, not owned: nothing here deletes it, so whoever installs a script keeps it alive until
// another script or null takes its place.
SxScript* g_installed = nullptr;
// A running dialog that does not close on WM_CLOSE must not keep a used-up script alive.
SxDialog* g_closing = nullptr;
// Counts the WM_CLOSE posts made to g_closing. It starts again at 0 when another dialog comes on
// top or a script is installed.
int g_closeTries = 0;
constexpr int kCloseTries = 3;

// Picks the window a step acts on: the top modal dialog if it has a window, else a visible
// foreground window, else the first top-level window, since FindWindowW with two nulls matches
// any. The result can still be null, and the callers check for that.
HWND TopWindow() {
  if (SxDialog* d = SxDialog::GetTopModal()) {
    if (d->GetSafeHwnd() != nullptr) return d->GetSafeHwnd();
  }
  HWND foreground = GetForegroundWindow();
  if (foreground != nullptr && IsWindowVisible(foreground)) return foreground;
  return FindWindowW(nullptr, nullptr);
}

// Searches depth first: a child is tested before its own children, and a match inside an earlier
// sibling wins over a later sibling with the same id.
HWND FindChildById(HWND parent, int id) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetWindowLongW(child, GWL_ID) == id) return child;
    if (HWND inner = FindChildById(child, id)) return inner;
  }
  return nullptr;
}

// Writes *error only when it fails, and error must not be null; RunNext passes a string of its
// own.
BOOL SendPen(UINT message, int x, int y, std::string* error) {
  if (PlatformPenInput(message, x, y)) return TRUE;
  *error = "no window takes the pen at " + std::to_string(x) + " " + std::to_string(y);
  return FALSE;
}

// The control is looked up when the step runs, not when it is added, so the pen follows a control
// that earlier steps moved. A rectangle from 10,20 to 50,40 puts the pen at 30,30.
BOOL PenAt(UINT message, int id, std::string* error) {
  RECT r{};
  if (!SxFindScreenRect(id, &r)) {
    *error = "no control " + std::to_string(id) + " shows";
    return FALSE;
  }
  return SendPen(message, (r.left + r.right) / 2, (r.top + r.bottom) / 2, error);
}

// The windows are collected before the first message goes out, because a handler may create,
// destroy or reorder windows and so upset a walk along GW_HWNDNEXT. IsWindow then skips those that
// an earlier handler destroyed.
void SettingChange() {
  std::vector<HWND> windows;
  for (HWND h = FindWindowW(nullptr, nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) windows.push_back(h);
  for (HWND h : windows) {
    if (IsWindow(h)) SendMessageW(h, WM_SETTINGCHANGE, 0x3002, 0);
  }
}

// Accepts a token only when strtol uses all of it, so "12x" is refused and *out stays as it was.
// Base 0 lets the prefix choose: "0x1B" is 27 and "010" is 8.
bool Number(const std::string& token, long* out) {
  if (token.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(token.c_str(), &end, 0);
  if (end == nullptr || *end != 0) return false;
  *out = v;
  return true;
}

}  // namespace

// Looks first for a scene control in the top modal dialog, then for a child window with that id.
// Both ways give screen coordinates, which is what the pen steps need.
BOOL SxFindScreenRect(int id, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (auto* scene = dynamic_cast<SxSceneDialog*>(SxDialog::GetTopModal())) {
    RECT r{};
    SxControl* control = scene->FindControl(id);
    if (scene->GetGlueWnd() != nullptr && scene->GetControlWindowRect(control, &r)) {
      // Only the part that shows can be touched: inside the scene's view and every container.
      RECT bound{};
      scene->GetViewRect(&bound);
      // A control from 0 to 100 across in a view that ends at 60 is cut to 0 to 60, so PenAt aims
      // at 30 and not at 50.
      IntersectRect(&r, &r, &bound);
      for (const SxControl* p = control->GetParentCtrl(); p != nullptr; p = p->GetParentCtrl()) {
        scene->GetControlWindowRect(p, &bound);
        IntersectRect(&r, &r, &bound);
      }
      // A scene control that is wholly clipped ends the search here; the child windows are not
      // tried for the same id.
      if (IsRectEmpty(&r)) return FALSE;
      POINT a{r.left, r.top}, b{r.right, r.bottom};
      // Up to here the rectangles are relative to the client area of the glue window, so both
      // corners are converted.
      ClientToScreen(scene->GetGlueWnd(), &a);
      ClientToScreen(scene->GetGlueWnd(), &b);
      *rect = RECT{a.x, a.y, b.x, b.y};
      return TRUE;
    }
  }
  HWND top = TopWindow();
  HWND child = top != nullptr ? FindChildById(top, id) : nullptr;
  return child != nullptr && GetWindowRect(child, rect);
}

// Nothing runs yet: RunNext calls run later, and text is the label it puts before an error.
void SxScript::Add(std::string text, std::function<BOOL(SxScript&, std::string*)> run) {
  m_steps.push_back(Step{std::move(text), std::move(run)});
}

void SxScript::PenDown(int x, int y) {
  Add("down", [x, y](SxScript&, std::string* e) { return SendPen(WM_LBUTTONDOWN, x, y, e); });
}
void SxScript::PenMove(int x, int y) {
  Add("move", [x, y](SxScript&, std::string* e) { return SendPen(WM_MOUSEMOVE, x, y, e); });
}
void SxScript::PenUp(int x, int y) {
  Add("up", [x, y](SxScript&, std::string* e) { return SendPen(WM_LBUTTONUP, x, y, e); });
}
// Two steps rather than one, so SxGetMessage can hand out the messages the press has queued before
// the pen goes up.
void SxScript::Tap(int x, int y) {
  PenDown(x, y);
  PenUp(x, y);
}
void SxScript::PenDownAt(int id) {
  Add("down @" + std::to_string(id), [id](SxScript&, std::string* e) { return PenAt(WM_LBUTTONDOWN, id, e); });
}
void SxScript::PenMoveAt(int id) {
  Add("move @" + std::to_string(id), [id](SxScript&, std::string* e) { return PenAt(WM_MOUSEMOVE, id, e); });
}
void SxScript::PenUpAt(int id) {
  Add("up @" + std::to_string(id), [id](SxScript&, std::string* e) { return PenAt(WM_LBUTTONUP, id, e); });
}
// The control is looked up again for the second step, so if the press hides it, the up is recorded
// as a failed step.
void SxScript::TapAt(int id) {
  PenDownAt(id);
  PenUpAt(id);
}

// Offers the key to the platform first, and sends the key up there only when the key down was
// taken. Otherwise both messages are posted to the focus window, or to TopWindow when nothing has
// the focus.
void SxScript::Key(UINT virtualKey, LPARAM keyData) {
  Add("key " + std::to_string(virtualKey), [virtualKey, keyData](SxScript&, std::string* e) {
    auto key = static_cast<BYTE>(virtualKey);
    if (PlatformKeyEvent(key, 0, keyData)) {
      PlatformKeyEvent(key, KEYEVENTF_KEYUP, 0);
      return TRUE;
    }
    HWND target = GetFocus();
    if (target == nullptr) target = TopWindow();
    if (target == nullptr) {
      *e = "no window for the key";
      return FALSE;
    }
    // Posted, not sent: the step ends first and the message loop then takes the two messages in
    // order. The lParam of 1 is a repeat count of one; the key up also sets the two top bits, for
    // a key that was down and is now released.
    PostMessageW(target, WM_KEYDOWN, virtualKey, 1);
    PostMessageW(target, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    return TRUE;
  });
}

void SxScript::Char(WCHAR character) {
  Text(std::u16string(1, character));
}

void SxScript::Text(const std::u16string& text) {
  Add("text", [text](SxScript&, std::string* e) -> BOOL {
    if (PlatformTypeText(text.c_str())) return TRUE;
    *e = "no window for the text";
    return FALSE;
  });
}

// Soft keys count from 1 in a script but from 0 in GetSoftKeyRect, hence n - 1. The dialog's
// rectangle is in client coordinates and is converted; the platform's own is used as screen
// coordinates as it stands.
void SxScript::SoftKey(int n) {
  Add("softkey " + std::to_string(n), [n](SxScript&, std::string* e) -> BOOL {
    SxDialog* d = SxDialog::GetTopModal();
    RECT key{};
    POINT a{};
    if (d != nullptr && d->GetSoftKeyRect(n - 1, &key)) {
      a = POINT{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
      ClientToScreen(d->GetSafeHwnd(), &a);
    } else if (PlatformSoftKeyRect(n, &key)) {
      a = POINT{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
    } else {
      *e = "no soft key " + std::to_string(n);
      return FALSE;
    }
    // The && leaves out the up when no window took the down, so *error keeps the reason of the
    // first failure.
    return SendPen(WM_LBUTTONDOWN, a.x, a.y, e) && SendPen(WM_LBUTTONUP, a.x, a.y, e) ? TRUE : FALSE;
  });
}

void SxScript::MenuItem(UINT id) {
  Add("menu " + std::to_string(id), [id](SxScript&, std::string* e) -> BOOL {
    if (PlatformChooseMenuItem(id)) return TRUE;
    *e = PlatformOpenPopupMenu() == nullptr ? "no popup menu is open" : "no enabled item " + std::to_string(id);
    return FALSE;
  });
}

void SxScript::Answer(int answer) {
  Add("answer " + std::to_string(answer), [answer](SxScript&, std::string*) {
    PlatformMessageBoxAnswer(answer);
    return TRUE;
  });
}

void SxScript::Rotate() {
  Add("rotate", [](SxScript&, std::string*) {
    // The sizes are read when the step runs and swapped in the call: 240 by 320 becomes 320 by
    // 240, and a second rotate turns it back.
    PlatformSetScreenSize(GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CXSCREEN));
    SettingChange();
    return TRUE;
  });
}

void SxScript::Screen(int width, int height) {
  Add("screen", [width, height](SxScript&, std::string*) {
    PlatformSetScreenSize(width, height);
    SettingChange();
    return TRUE;
  });
}

// The step does not sleep; it moves the platform clock, which SxScriptInstallFromEnvironment has
// switched to manual.
void SxScript::Wait(DWORD milliseconds) {
  Add("wait", [milliseconds](SxScript&, std::string*) {
    PlatformAdvanceClock(milliseconds);
    return TRUE;
  });
}

void SxScript::Snap(const std::string& hostPath) {
  // The running script comes in as self instead of a captured this, because Parse moves its steps
  // out of a temporary script whose address is soon gone.
  Add("snap " + hostPath, [hostPath](SxScript& self, std::string* e) {
    std::string path = hostPath;
    // A relative path goes under the folder of the script file, known only after LoadFile has
    // parsed the steps. For a script in /tmp/run, "a.png" becomes /tmp/run/a.png; with no folder
    // set, the path is used as given.
    if (!path.empty() && path[0] != '/' && !self.m_folder.empty()) path = self.m_folder + "/" + path;
    if (TopWindow() == nullptr) {
      *e = "no window to snap";
      return FALSE;
    }
    if (!PlatformWriteScreenPng(path.c_str())) {
      *e = "cannot write " + path;
      return FALSE;
    }
    return TRUE;
  });
}

// step must hold a function, since calling an empty std::function throws.
void SxScript::Call(std::function<void()> step) {
  Add("call", [step](SxScript&, std::string*) {
    step();
    return TRUE;
  });
}

// Appends the steps of text to this script, or none of them if a line is wrong. error may be null;
// otherwise it gets the line number, counted from 1 with blank and comment lines included.
BOOL SxScript::Parse(const std::string& text, std::string* error) {
  SxScript parsed;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // The cut comes before the command is known, so a '#' ends the text of a text command too:
    // "text a#b" types only a.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    std::string command = w[0];
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
      return FALSE;
    };
    long a = 0, b = 0;
    bool pen = command == "down" || command == "move" || command == "up" || command == "tap";
    // A bare "@" or an "@" without a number does not match here; it falls to the next branch,
    // which reports the wrong position.
    if (pen && w.size() == 2 && w[1].size() > 1 && w[1][0] == '@' && Number(w[1].substr(1), &a)) {
      int id = static_cast<int>(a);
      if (command == "down") parsed.PenDownAt(id);
      if (command == "move") parsed.PenMoveAt(id);
      if (command == "up") parsed.PenUpAt(id);
      if (command == "tap") parsed.TapAt(id);
    } else if (pen) {
      if (w.size() != 3 || !Number(w[1], &a) || !Number(w[2], &b)) return fail("a position is X Y or @ID");
      int x = static_cast<int>(a), y = static_cast<int>(b);
      if (command == "down") parsed.PenDown(x, y);
      if (command == "move") parsed.PenMove(x, y);
      if (command == "up") parsed.PenUp(x, y);
      if (command == "tap") parsed.Tap(x, y);
    } else if (command == "key") {
      // Key narrows the code to a BYTE, so anything above 255 has to be refused here.
      if (w.size() < 2 || w.size() > 3 || !Number(w[1], &a) || a < 0 || a > 255) {
        return fail("key takes a virtual key 0-255");
      }
      // 0 is what Key receives when no key data is given, so it cannot be written out as a value.
      if (w.size() == 3 && (!Number(w[2], &b) || b == 0)) return fail("key data is a number other than 0");
      parsed.Key(static_cast<UINT>(a), w.size() == 3 ? static_cast<LPARAM>(b) : 0);
    } else if (command == "char") {
      if (w.size() != 2 || !Number(w[1], &a) || a <= 0 || a > 0xFFFF) return fail("char takes a character code");
      parsed.Char(static_cast<WCHAR>(a));
    } else if (command == "text") {
      // The text is the rest of the line as written, blanks inside it kept.
      size_t start = line.find_first_not_of(" \t");
      start = line.find_first_of(" \t", start);
      start = start == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", start);
      // The '\r' is here because getline leaves it at the end of each line in a file with CR LF
      // endings.
      size_t end = line.find_last_not_of(" \t\r");
      // For "text \r" the start finds the '\r' at 5 while the end finds the last letter of the
      // command at 3. Without the end < start test the length below would wrap round.
      if (start == std::string::npos || end == std::string::npos || end < start) return fail("text takes a text");
      parsed.Text(Utf8ToUtf16(line.substr(start, end - start + 1)));
    } else if (command == "menu") {
      if (w.size() != 2 || !Number(w[1], &a) || a < 0 || a > 0xFFFF) return fail("menu takes an item id");
      parsed.MenuItem(static_cast<UINT>(a));
    } else if (command == "answer") {
      static const std::pair<const char*, int> kAnswers[] = {
          {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
          {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
      if (w.size() != 2) return fail("answer takes a button");
      std::string name = w[1];
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // 0 stands for no name matched, and then the word must be a number from 1 to 65535.
      int answer = 0;
      for (const auto& [text, id] : kAnswers) {
        if (name == text) answer = id;
      }
      if (answer == 0 && (!Number(w[1], &a) || a <= 0 || a > 0xFFFF)) return fail("answer takes a button");
      parsed.Answer(answer != 0 ? answer : static_cast<int>(a));
    } else if (command == "softkey") {
      if (w.size() != 2 || !Number(w[1], &a) || a < 1 || a > 2) return fail("softkey takes 1 or 2");
      parsed.SoftKey(static_cast<int>(a));
    } else if (command == "rotate") {
      if (w.size() != 1) return fail("rotate takes nothing");
      parsed.Rotate();
    } else if (command == "screen") {
      if (w.size() != 3 || !Number(w[1], &a) || !Number(w[2], &b) || a < 1 || b < 1 || a > 16384 || b > 16384) {
        return fail("screen takes a width and a height");
      }
      parsed.Screen(static_cast<int>(a), static_cast<int>(b));
    } else if (command == "wait") {
      if (w.size() != 2 || !Number(w[1], &a) || a < 0) return fail("wait takes milliseconds");
      parsed.Wait(static_cast<DWORD>(a));
    } else if (command == "snap") {
      if (w.size() != 2) return fail("snap takes a file name");
      parsed.Snap(w[1]);
    } else {
      return fail("unknown command " + w[0]);
    }
  }
  // Reached only when every line was good, so a script with an error in its last line leaves
  // m_steps untouched.
  for (Step& s : parsed.m_steps) m_steps.push_back(std::move(s));
  return TRUE;
}

BOOL SxScript::LoadFile(const std::string& hostPath, std::string* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read " + hostPath;
    return FALSE;
  }
  std::stringstream text;
  text << in.rdbuf();
  size_t slash = hostPath.find_last_of('/');
  // "a/b.txt" gives "a", and "b.txt" gives ".". The script holds one folder, so after a second
  // LoadFile the snap steps already waiting use the new one as well.
  std::string folder = slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash);
  if (!Parse(text.str(), error)) return FALSE;
  m_folder = folder;
  return TRUE;
}

// FALSE means only that no step was left. A step that fails still gives TRUE: its error is kept in
// m_errors and the script goes on with the next one.
BOOL SxScript::RunNext() {
  if (Done()) return FALSE;
  // A step may add steps or run a nested dialog that goes on with the script.
  auto run = m_steps[m_next].run;
  std::string text = m_steps[m_next].text;
  // Moved on before the call, so that a message loop started inside the step takes the following
  // step and not this one again. The copies above stay valid even if the step makes m_steps grow
  // and move.
  ++m_next;
  std::string error;
  if (!run(*this, &error)) {
    m_errors.push_back(text + ": " + error);
    scenix::Debug("script: " + text + ": " + error);
  }
  return TRUE;
}

// Returns the script that was installed before, so the caller can put it back. Null takes the
// script away and gives the platform's modal dialogs their own message source again.
SxScript* SxScriptInstall(SxScript* script) {
  SxScript* before = g_installed;
  g_installed = script;
  g_closing = nullptr;
  g_closeTries = 0;
  // The platform's own modal dialogs play the script too.
  PlatformSetModalMessageSource(script != nullptr ? &SxGetMessage : nullptr);
  return before;
}

SxScript* SxScriptInstalled() { return g_installed; }

// An unset or empty variable counts as success with nothing installed; FALSE means that a script
// was named but could not be loaded.
BOOL SxScriptInstallFromEnvironment() {
  const char* path = std::getenv("TYPHRA_SCENE_SCRIPT");
  if (path == nullptr || path[0] == 0) return TRUE;
  // Static because g_installed only borrows the pointer and the script has to outlast this call.
  static std::unique_ptr<SxScript> script;
  script = std::make_unique<SxScript>();
  std::string error;
  if (!script->LoadFile(path, &error)) {
    scenix::Debug("script: " + error);
    script.reset();
    return FALSE;
  }
  PlatformClockManual(GetTickCount());
  SxScriptInstall(script.get());
  return TRUE;
}

// Makes sure some script is installed. The empty one has no steps, so SxGetMessage goes straight
// to closing the open dialogs once the queue is empty, instead of waiting for input.
BOOL SxScriptInstallForProgram() {
  if (!SxScriptInstallFromEnvironment()) return FALSE;
  static SxScript none;
  if (g_installed == nullptr) {
    scenix::Debug(
        "scene: no script, so the program opens and closes; TYPHRA_SCENE_SCRIPT=<file> names one, a command a "
        "line: tap X Y | tap @ID | down/move/up POS | key VK | char CODE | text TEXT | softkey 1|2 | menu ID | "
        "answer yes|no|ok|cancel | rotate | screen W H | wait MS | snap FILE.png");
    SxScriptInstall(&none);
  }
  return TRUE;
}

// One failed step is enough to turn any program result into 1; without errors the program's own
// result passes through.
int SxScriptExitCode(int programResult) {
  if (g_installed == nullptr || g_installed->Errors().empty()) return programResult;
  scenix::Debug("script: " + std::to_string(g_installed->Errors().size()) + " step(s) failed");
  return 1;
}

// Serves, in this order, a queued message, the next script step, a WM_CLOSE for the top dialog,
// and at last WM_QUIT. A step runs only when the queue is empty, so the effects of one step are
// handled before the next begins.
BOOL SxGetMessage(MSG* msg) {
  for (;;) {
    if (PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE)) return msg->message != WM_QUIT;
    SxScript* script = g_installed;
    // With no script this waits like a plain message loop; the > 0 turns the -1 of a failed
    // GetMessageW into FALSE, so the caller's loop ends.
    if (script == nullptr) return GetMessageW(msg, nullptr, 0, 0) > 0;
    if (script->RunNext()) continue;
    // The script is used up: close what is still open, then end.
    SxDialog* top = SxDialog::GetTopModal();
    if (top != nullptr && top->GetSafeHwnd() != nullptr) {
      if (top != g_closing) {
        g_closing = top;
        g_closeTries = 0;
      }
      // Each dialog that comes on top gets three posts, and the continue lets PeekMessageW deliver
      // each one before the next. If the same dialog is still on top after the third, the loop
      // ends with WM_QUIT.
      if (++g_closeTries <= kCloseTries) {
        PostMessageW(top->GetSafeHwnd(), WM_CLOSE, 0, 0);
        continue;
      }
    }
    *msg = MSG{};
    msg->message = WM_QUIT;
    return FALSE;
  }
}
