// The focused application: a top-level window that reports everything that reaches it,
// the characters, strings and virtual keys the panel host delivers and the input-method
// commands the keyboard posts (key-down of virtual key 0x18 with the command number in
// bits 16-23), and keeps the text typed into it. Its application-side input method turns
// the engine commands into candidate lists.
//
// It shows the text at its top and the candidate list in rows just above the panel (at the
// screen's bottom while the panel is hidden), the default entry highlighted. A tap on an
// entry commits it; a tap elsewhere while the panel is hidden asks for the panel, as
// tapping a text field does.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

namespace siphost {

class AppIme;

class Application {
 public:
  Application() = default;
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // A window of the class over the area, focused and in the foreground.
  bool Create(const std::u16string& className, const RECT& area);
  HWND Window() const { return window_; }
  void SetIme(AppIme* ime) { ime_ = ime; }

  // What the panel host hands on, queued behind the messages already posted to the
  // window so everything arrives in the order it was sent.
  void DeliverChar(UINT virtualKey, UINT keyState, char16_t c);
  void DeliverString(const std::u16string& text);
  void DeliverVirtualKey(BYTE virtualKey, DWORD flags);

  // Commits what the input method holds, then reports the text.
  void Finish();
  // Commits candidate n (from 1) of the input method's list. False with a reason.
  bool Pick(int n, std::string* error);
  const std::u16string& Text() const { return text_; }
  // A word is being typed: its symbols wait for a candidate to be committed.
  bool Typing() const;
  // The screen point at the middle of candidate n (from 1) in the list shown; false when
  // the list does not show it.
  bool CandidatePoint(int n, POINT* point);
  // Paints the window anew (the panel moved, the list changed).
  void Refresh();
  // Prediction as the keyboard last announced it (commands 119, 120, 125, 126): 1 on,
  // 0 off, -1 before any announcement.
  int Prediction() const { return prediction_; }

 private:
  struct Event {
    enum Kind { Char, String, VirtualKey } kind;
    UINT virtualKey;
    UINT flags;
    std::u16string text;
  };
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Where the shown candidates lie (client coordinates), one rectangle per entry of the
  // list that fits, in list order; *top is the top of the rows (the bottom of the visible
  // area when nothing is shown).
  std::vector<RECT> CandidateRects(HDC dc, LONG* top);
  void Paint();
  void OnPen(UINT message, POINT point);
  void Post(Event event);
  void OnEvent();
  void OnKey(UINT message, WPARAM wParam, LPARAM lParam);
  void Insert(char16_t c);
  // The text as the window's text, where the keyboard reads what comes before the caret.
  void ShowText();

  HWND window_ = nullptr;
  std::u16string className_;
  AppIme* ime_ = nullptr;
  std::deque<Event> pending_;
  std::u16string text_;
  long openCommand_ = -1;  // command of a key-down still waiting for its key-up
  int prediction_ = -1;
  HFONT textFont_ = nullptr;
  HFONT listFont_ = nullptr;
  int pressed_ = -1;  // the entry the pen went down on, or -1
};

}  // namespace siphost
