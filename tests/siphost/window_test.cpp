// siphost --window on a display: the one DISPLAY names, else an X server of the test's own
// (Xvfb, on a free display number, ended with the test). Steps reach the window as mouse
// events through SDL's queue; what the window shows is read back from the display and must
// be the headless run's screen, pixel for pixel at each scale.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "siphost_run.h"

namespace {

namespace fs = std::filesystem;
using siphost_test::Result;

// The program's full path when the folders of PATH hold it, else "".
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// An X server of the test's own. Xvfb picks a free display number itself and writes it to
// the pipe once it takes clients, so nothing is guessed and nothing waits by the clock.
class Xvfb {
 public:
  ~Xvfb() { Stop(); }

  bool Start(const std::string& program, std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
      *error = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x800x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      *error = std::string("fork: ") + std::strerror(errno);
      return false;
    }
    std::string number;
    bool ended = false;
    while (!ended && number.find('\n') == std::string::npos) {
      // A server that neither starts nor fails within a minute is stuck.
      pollfd ready{fds[0], POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) break;
      char chunk[16];
      const ssize_t got = read(fds[0], chunk, sizeof chunk);
      if (got <= 0) ended = true;
      if (got > 0) number.append(chunk, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      *error = "Xvfb did not start (" + program + ")";
      Stop();
      return false;
    }
    number.resize(number.find('\n'));
    display_ = ":" + number;
    socket_ = "/tmp/.X11-unix/X" + number;
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  const std::string& display() const { return display_; }
  // The socket the server listened on, which it removes when it ends.
  const std::string& socket() const { return socket_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string socket_;
};

class SiphostWindow : public siphost_test::SiphostRun {
 protected:
  // The display the window goes to; skips the test when there is none to be had.
  void SetUp() override {
#if !SIPHOST_WINDOW
    GTEST_SKIP() << "siphost is built without SDL2 (Debian libsdl2-dev): there is no --window to test";
#endif
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
      display_ = display;
      return;
    }
    const std::string program = FindProgram("Xvfb");
    if (program.empty()) GTEST_SKIP() << "no display is set and there is no Xvfb (Debian xvfb) to start one";
    std::string error;
    ASSERT_TRUE(server_.Start(program, &error)) << error;
    display_ = server_.display();
  }

  void TearDown() override {
    if (server_.socket().empty()) return;
    server_.Stop();
    EXPECT_FALSE(fs::exists(server_.socket())) << "Xvfb left " << server_.socket();
  }

  Result RunInWindow(std::vector<std::string> args) {
    return Run(args, {"DISPLAY=" + display_, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"});
  }

  Xvfb server_;
  std::string display_;
};

// The output with the lines only a window run prints (its size) and the pictures' sizes
// taken out.
std::string WithoutSizes(const std::string& out) {
  std::istringstream in(out);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("host window ", 0) == 0 || line.rfind("host screenshot ", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

TEST_F(SiphostWindow, TheMouseTypesAndPicksAndTheWindowShowsTheHeadlessScreen) {
  // "hello" key by key, its list on screen, the second candidate taken by a tap on the list,
  // then the screen turned to landscape and "hi" typed there.
  const std::vector<std::string> steps = {
      "--layout", "0D09",   "--prediction", "on",     "--registered", "--type", "hello", "-e", "screenshot typing.png",
      "-e",       "pick 2", "-e",           "rotate", "--type",       "hi",     "-e",    "screenshot turned.png"};
  const Result headless = Run(steps);
  ASSERT_EQ(headless.code, 0) << headless.err;
  std::vector<std::string> lists = headless.Lines("ime candidates (5 symbols): ");
  ASSERT_EQ(lists.size(), 1u) << headless.out;
  EXPECT_NE(lists[0].find("hello"), std::string::npos) << lists[0];
  ASSERT_EQ(headless.Lines("ime pick ").size(), 1u) << headless.out;
  int w = 0, h = 0, tw = 0, th = 0;
  const std::vector<DWORD> typing = Pixels("typing.png", &w, &h);
  const std::vector<DWORD> turned = Pixels("turned.png", &tw, &th);
  ASSERT_EQ(w, 240);
  ASSERT_EQ(h, 320);
  ASSERT_EQ(tw, 320);
  ASSERT_EQ(th, 240);

  for (int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    std::vector<std::string> args = {"--window", "--scale", std::to_string(scale)};
    args.insert(args.end(), steps.begin(), steps.end());
    const Result window = RunInWindow(args);
    ASSERT_EQ(window.code, 0) << window.err;
    const std::string s = std::to_string(scale);
    EXPECT_EQ(window.out.rfind("host window " + std::to_string(240 * scale) + "x" + std::to_string(320 * scale) +
                                   " (screen 240x320, scale " + s + ")\n",
                               0),
              0u)
        << window.out;
    EXPECT_TRUE(window.Has("host window " + std::to_string(320 * scale) + "x" + std::to_string(240 * scale) +
                           " (screen 320x240, scale " + s + ")\n"))
        << window.out;
    // Every key press, list, pick and device line as in the headless run.
    EXPECT_EQ(WithoutSizes(window.out), WithoutSizes(headless.out));

    // Each screen pixel is a square of the scale's size in the window.
    for (const auto& [name, expected, width, height] :
         {std::tuple{"typing.png", &typing, w, h}, std::tuple{"turned.png", &turned, tw, th}}) {
      int ww = 0, wh = 0;
      const std::vector<DWORD> shown = Pixels(name, &ww, &wh);
      ASSERT_EQ(ww, width * scale) << name;
      ASSERT_EQ(wh, height * scale) << name;
      int differ = 0;
      for (int y = 0; y < wh; ++y) {
        for (int x = 0; x < ww; ++x) {
          differ += (shown[static_cast<size_t>(y) * ww + x] & 0xFFFFFF) !=
                    ((*expected)[static_cast<size_t>(y / scale) * width + x / scale] & 0xFFFFFF);
        }
      }
      EXPECT_EQ(differ, 0) << name;
    }
  }
}

// Needs no display: none is what it is about.
class SiphostNoDisplay : public siphost_test::SiphostRun {};

TEST_F(SiphostNoDisplay, TheWindowSaysSoInOneLineAndEnds) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    const char* message;
  };
  const std::vector<std::string> none = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
#if SIPHOST_WINDOW
  const Case cases[] = {
      {{"--window"}, none, 1, "siphost: --window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      // A display that nothing serves.
      {{"--window", "--scale", "1"},
       {"DISPLAY=/nonexistent/typhra-display", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"},
       1,
       "siphost: --window cannot reach the display: "},
      {{"--window", "--scale", "9"}, none, 2, "siphost: --scale takes a whole number from 1 to 8, not \"9\"\n"},
      {{"--scale", "2"}, none, 2, "siphost: --scale is for --window\n"},
  };
#else
  const Case cases[] = {
      {{"--window"},
       none,
       2,
       "siphost: --window is not in this build: SDL2 (Debian libsdl2-dev) was missing when siphost was built\n"},
  };
#endif
  for (const Case& c : cases) {
    const Result r = Run(c.args, c.env);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << c.args.back();
  }
}

}  // namespace
