// The script runner and the message source that feeds it.
#include "scenix/SxScript.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "internal.h"
#include "scenix/SxScene.h"

namespace {

SxScript* g_installed = nullptr;
// A running dialog that does not close on WM_CLOSE must not keep a used-up script alive.
SxDialog* g_closing = nullptr;
int g_closeTries = 0;
constexpr int kCloseTries = 3;

HWND TopWindow() {
  if (SxDialog* d = SxDialog::GetTopModal()) {
    if (d->GetSafeHwnd() != nullptr) return d->GetSafeHwnd();
  }
  return FindWindowW(nullptr, nullptr);
}

HWND FindChildById(HWND parent, int id) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetWindowLongW(child, GWL_ID) == id) return child;
    if (HWND inner = FindChildById(child, id)) return inner;
  }
  return nullptr;
}

BOOL SendPen(UINT message, int x, int y, std::string* error) {
  if (PlatformPenInput(message, x, y)) return TRUE;
  *error = "no window takes the pen at " + std::to_string(x) + " " + std::to_string(y);
  return FALSE;
}

BOOL PenAt(UINT message, int id, std::string* error) {
  RECT r{};
  if (!SxFindScreenRect(id, &r)) {
    *error = "no control " + std::to_string(id) + " shows";
    return FALSE;
  }
  return SendPen(message, (r.left + r.right) / 2, (r.top + r.bottom) / 2, error);
}

void SettingChange() {
  std::vector<HWND> windows;
  for (HWND h = FindWindowW(nullptr, nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) windows.push_back(h);
  for (HWND h : windows) {
    if (IsWindow(h)) SendMessageW(h, WM_SETTINGCHANGE, 0x3002, 0);
  }
}

bool Number(const std::string& token, long* out) {
  if (token.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(token.c_str(), &end, 0);
  if (end == nullptr || *end != 0) return false;
  *out = v;
  return true;
}

}  // namespace

BOOL SxFindScreenRect(int id, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (auto* scene = dynamic_cast<SxSceneDialog*>(SxDialog::GetTopModal())) {
    RECT r{};
    SxControl* control = scene->FindControl(id);
    if (scene->GetGlueWnd() != nullptr && scene->GetControlWindowRect(control, &r)) {
      // Only the part that shows can be touched: inside the scene's view and every container.
      RECT bound{};
      scene->GetViewRect(&bound);
      IntersectRect(&r, &r, &bound);
      for (const SxControl* p = control->GetParentCtrl(); p != nullptr; p = p->GetParentCtrl()) {
        scene->GetControlWindowRect(p, &bound);
        IntersectRect(&r, &r, &bound);
      }
      if (IsRectEmpty(&r)) return FALSE;
      POINT a{r.left, r.top}, b{r.right, r.bottom};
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
void SxScript::TapAt(int id) {
  PenDownAt(id);
  PenUpAt(id);
}

void SxScript::Key(UINT virtualKey) {
  Add("key " + std::to_string(virtualKey), [virtualKey](SxScript&, std::string* e) {
    HWND target = GetFocus();
    if (target == nullptr) target = TopWindow();
    if (target == nullptr) {
      *e = "no window for the key";
      return FALSE;
    }
    PostMessageW(target, WM_KEYDOWN, virtualKey, 1);
    PostMessageW(target, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    return TRUE;
  });
}

void SxScript::SoftKey(int n) {
  Add("softkey " + std::to_string(n), [n](SxScript&, std::string* e) -> BOOL {
    SxDialog* d = SxDialog::GetTopModal();
    RECT key{};
    if (d == nullptr || !d->GetSoftKeyRect(n - 1, &key)) {
      *e = "no soft key " + std::to_string(n);
      return FALSE;
    }
    POINT a{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
    ClientToScreen(d->GetSafeHwnd(), &a);
    return SendPen(WM_LBUTTONDOWN, a.x, a.y, e) && SendPen(WM_LBUTTONUP, a.x, a.y, e) ? TRUE : FALSE;
  });
}

void SxScript::Rotate() {
  Add("rotate", [](SxScript&, std::string*) {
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

void SxScript::Wait(DWORD milliseconds) {
  Add("wait", [milliseconds](SxScript&, std::string*) {
    PlatformAdvanceClock(milliseconds);
    return TRUE;
  });
}

void SxScript::Snap(const std::string& hostPath) {
  Add("snap " + hostPath, [hostPath](SxScript& self, std::string* e) {
    std::string path = hostPath;
    if (!path.empty() && path[0] != '/' && !self.m_folder.empty()) path = self.m_folder + "/" + path;
    HWND target = TopWindow();
    if (target == nullptr) {
      *e = "no window to snap";
      return FALSE;
    }
    UpdateWindow(target);
    if (!PlatformWriteWindowPng(target, path.c_str())) {
      *e = "cannot write " + path;
      return FALSE;
    }
    return TRUE;
  });
}

void SxScript::Call(std::function<void()> step) {
  Add("call", [step](SxScript&, std::string*) {
    step();
    return TRUE;
  });
}

BOOL SxScript::Parse(const std::string& text, std::string* error) {
  SxScript parsed;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    std::string command = w[0];
    for (char& c : command) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
      return FALSE;
    };
    long a = 0, b = 0;
    bool pen = command == "down" || command == "move" || command == "up" || command == "tap";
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
      if (w.size() != 2 || !Number(w[1], &a) || a < 0 || a > 255) return fail("key takes a virtual key 0-255");
      parsed.Key(static_cast<UINT>(a));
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
  std::string folder = slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash);
  if (!Parse(text.str(), error)) return FALSE;
  m_folder = folder;
  return TRUE;
}

BOOL SxScript::RunNext() {
  if (Done()) return FALSE;
  // A step may add steps or run a nested dialog that goes on with the script.
  auto run = m_steps[m_next].run;
  std::string text = m_steps[m_next].text;
  ++m_next;
  std::string error;
  if (!run(*this, &error)) {
    m_errors.push_back(text + ": " + error);
    scenix::Debug("script: " + text + ": " + error);
  }
  return TRUE;
}

SxScript* SxScriptInstall(SxScript* script) {
  SxScript* before = g_installed;
  g_installed = script;
  g_closing = nullptr;
  g_closeTries = 0;
  return before;
}

SxScript* SxScriptInstalled() { return g_installed; }

BOOL SxScriptInstallFromEnvironment() {
  const char* path = std::getenv("TYPHRA_SCENE_SCRIPT");
  if (path == nullptr || path[0] == 0) return TRUE;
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

BOOL SxGetMessage(MSG* msg) {
  for (;;) {
    if (PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE)) return msg->message != WM_QUIT;
    SxScript* script = g_installed;
    if (script == nullptr) return GetMessageW(msg, nullptr, 0, 0) > 0;
    if (script->RunNext()) continue;
    // The script is used up: close what is still open, then end.
    SxDialog* top = SxDialog::GetTopModal();
    if (top != nullptr && top->GetSafeHwnd() != nullptr) {
      if (top != g_closing) {
        g_closing = top;
        g_closeTries = 0;
      }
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
