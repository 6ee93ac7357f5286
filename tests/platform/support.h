// Helpers for the platform tests: a temporary folder or device root, a forked child process,
// a driver of the manual clock, and a capture of the debugger output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/device.h"
#include "platform/kernel.h"

namespace testing_support {

// A fresh temporary folder for one test, removed with all it holds afterwards, also when
// an assertion ends the test early.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/typhra-test-XXXXXX";
    char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp/typhra-test-failed";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fresh device root for one test, removed afterwards.
class TempDevice : public TempFolder {
 public:
  TempDevice() { PlatformSetDeviceRoot(path()); }
  // Writes a host file under the root (folders are made).
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(path()) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(path()) / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Runs body in a forked child and gives its exit code (the body's result), or -1 when it
// did not end normally. The child ends through exit(), so its platform objects close.
inline int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) std::exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child that runs beside the test until Join: for cross-process handshakes.
class Child {
 public:
  explicit Child(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) std::exit(body());
  }
  int Join() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Child() {
    if (pid_ > 0) Join();
  }
  pid_t Pid() const { return pid_; }
  // Ends the child at once, as a crash would: it closes nothing.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Join();
  }

 private:
  pid_t pid_ = 0;
};

// A one-way byte pipe between a parent and its forked child.
class Pipe {
 public:
  Pipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Send(char c) const { (void)!write(fds_[1], &c, 1); }
  char Receive() const {
    char c = 0;
    return read(fds_[0], &c, 1) == 1 ? c : 0;
  }

 private:
  int fds_[2];
};

// Runs the manual clock forward in small steps while a wait on this thread is pending.
class ClockDriver {
 public:
  ClockDriver() {
    thread_ = std::thread([this] {
      while (!stop_) {
        PlatformClockAdvance(10);
        Sleep(0);
      }
    });
  }
  ~ClockDriver() {
    stop_ = true;
    thread_.join();
  }
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Collects what is written to the standard error stream (the debugger output).
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    char pattern[] = "/tmp/typhra-stderr-XXXXXX";
    fd_ = mkstemp(pattern);
    unlink(pattern);
    saved_ = dup(2);
    dup2(fd_, 2);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
      off_t size = lseek(fd_, 0, SEEK_END);
      text_.resize(static_cast<size_t>(size > 0 ? size : 0));
      if (size > 0) (void)!pread(fd_, text_.data(), text_.size(), 0);
      close(fd_);
    }
    return text_;
  }

 private:
  int fd_ = -1;
  int saved_ = -1;
  std::string text_;
};

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace testing_support
