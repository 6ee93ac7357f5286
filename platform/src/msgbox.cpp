// Message boxes answered from a queue, beeps, and the feedback log that records both.
#include "platform/msgbox.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/kernel.h"
#include "platform/text.h"

namespace {

// The one mutex guards both the answer queue and the log, so any access to either needs it held.
struct Feedback {
  std::mutex mutex;
  std::deque<int> answers;
  std::vector<std::string> log;
};
Feedback& TheFeedback() {
  // Allocated once and not deleted, so it stays usable by code that runs during static
  // destruction.
  static auto* feedback = new Feedback;
  return *feedback;
}

// Takes the mutex itself, and std::mutex is not recursive, so callers must have released it first.
// The debug output happens after the lock is dropped.
void Record(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(TheFeedback().mutex);
    TheFeedback().log.push_back(line);
  }
  OutputDebugStringW((Utf8ToUtf16(line) + u"\n").c_str());
}

std::string Hex(UINT value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Quoted(LPCWSTR text) { return "\"" + (text != nullptr ? Utf16ToUtf8(text) : std::string()) + "\""; }

}  // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Indexed by the MB_TYPEMASK bits, so the order must follow the MB_ values from MB_OK (0) to
  // MB_RETRYCANCEL (5).
  static const std::vector<int> kButtons[] = {
      {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  std::string line = "messagebox " + Hex(type) + " " + Quoted(caption) + " " + Quoted(text) + " -> ";
  UINT set = type & MB_TYPEMASK;
  // This return leaves the answer queue untouched.
  if (set >= sizeof kButtons / sizeof kButtons[0]) {
    Record(line + "0 (no such buttons)");
    return 0;
  }
  const std::vector<int>& buttons = kButtons[set];
  // MB_YESNO | MB_DEFBUTTON2 is 0x104: set 4, index 1, so IDNO. An index past the last button
  // falls back to the first.
  size_t preferred = (type & MB_DEFMASK) >> 8;
  int answer = buttons[preferred < buttons.size() ? preferred : 0];
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(TheFeedback().mutex);
    if (!TheFeedback().answers.empty()) {
      int next = TheFeedback().answers.front();
      // The answer is used up even when it matches no button; the default then stands.
      TheFeedback().answers.pop_front();
      for (int b : buttons) {
        if (b == next) {
          answer = next;
          queued = true;
        }
      }
    }
  }
  Record(line + std::to_string(answer) + (queued ? "" : " (default)"));
  return answer;
}

BOOL MessageBeep(UINT type) {
  Record("beep " + Hex(type));
  return TRUE;
}

void PlatformMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(TheFeedback().mutex);
  TheFeedback().answers.push_back(answer);
}

void PlatformClearMessageBoxAnswers() {
  std::lock_guard<std::mutex> lock(TheFeedback().mutex);
  TheFeedback().answers.clear();
}

// Returns a copy made under the lock, so later records don't alter it.
std::vector<std::string> PlatformFeedbackLog() {
  std::lock_guard<std::mutex> lock(TheFeedback().mutex);
  return TheFeedback().log;
}

void PlatformClearFeedbackLog() {
  std::lock_guard<std::mutex> lock(TheFeedback().mutex);
  TheFeedback().log.clear();
}
