// GUID text forms and the input panel's state functions.
#include <gtest/gtest.h>

#include <string>

#include "platform/com.h"
#include "platform/sip.h"

namespace {

// Checks the conversion of GUIDs to and from text, then the input panel's state and the choice of
// the window that receives its keys. The text form must have braces, hyphens and full groups.
// Panel state and the show handler belong to the process rather than to a test, so the tests set
// what they depend on and remove the handler when done.
TEST(Guids, TextFormRoundTripsAndBadTextIsRefused) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromString(u"{5e2a9c41-7D3B-4F08-b6e1-93C0A47D2F15}", &clsid), S_OK);
  EXPECT_EQ(clsid.Data1, 0x5E2A9C41u);
  EXPECT_EQ(clsid.Data2, 0x7D3B);
  EXPECT_EQ(clsid.Data4[0], 0xB6);
  EXPECT_EQ(clsid.Data4[7], 0x15);
  WCHAR text[GUID_TEXT_LENGTH + 1];
  // The returned length counts the terminator, so a buffer of exactly GUID_TEXT_LENGTH units is
  // one too small and gives 0 below.
  EXPECT_EQ(StringFromGUID2(clsid, text, GUID_TEXT_LENGTH + 1), GUID_TEXT_LENGTH + 1);
  EXPECT_EQ(std::u16string(text), u"{5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}");
  EXPECT_EQ(StringFromGUID2(clsid, text, GUID_TEXT_LENGTH), 0);

  // In turn: empty text, no braces, a last group one digit short, text after the closing brace, a
  // missing hyphen and a letter that is not hexadecimal.
  for (const char16_t* bad : {u"", u"5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15", u"{5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F1}",
                              u"{5E2A9C41-7D3B-4F08-B6E1-93C0A47D2F15}x", u"{5E2A9C41-7D3B-4F08-B6E193C0A47D2F15}",
                              u"{5E2A9C4G-7D3B-4F08-B6E1-93C0A47D2F15}"}) {
    // Starting from a good value shows that a refused text clears the output and does not leave
    // the old GUID in it.
    CLSID parsed = clsid;
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING);
    EXPECT_EQ(parsed, CLSID{});
  }
  EXPECT_TRUE(IsEqualIID(IID_IUnknown, IID_IUnknown));
  EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_IClassFactory));
}

// The starting -1 is neither of the flags that the test passes, so an uncalled handler would show.
BOOL g_showFlags = -1;
BOOL RecordShow(DWORD flags, void* context) {
  g_showFlags = static_cast<BOOL>(flags);
  // The answer depends on the context, so a TRUE from SipShowIM proves that the registered pointer
  // reached the handler.
  return context != nullptr;
}

TEST(InputPanel, StateComesFromTheHostOnceItGivesIt) {
  PlatformSetScreenSize(240, 320);
  SIPINFO info{};
  // cbSize is still zero here.
  EXPECT_FALSE(SipGetInfo(&info));  // the size must be given
  info.cbSize = sizeof info;
  ASSERT_TRUE(SipGetInfo(&info));
  EXPECT_EQ(info.rcVisibleDesktop.bottom, 320);
  EXPECT_TRUE(IsRectEmpty(&info.rcSipRect));

  EXPECT_TRUE(SipShowIM(SIPF_ON));
  SipGetInfo(&info);
  EXPECT_EQ(info.fdwFlags & SIPF_ON, SIPF_ON);
  int context = 0;
  PlatformSipSetShowHandler(RecordShow, &context);
  EXPECT_TRUE(SipShowIM(SIPF_OFF));
  EXPECT_EQ(g_showFlags, static_cast<BOOL>(SIPF_OFF));
  // The handler's context is a local variable, so it must not stay registered after this test.
  PlatformSipSetShowHandler(nullptr, nullptr);

  SIPINFO host{};
  host.cbSize = sizeof host;
  host.fdwFlags = SIPF_ON | SIPF_DOCKED;
  host.rcSipRect = RECT{0, 240, 240, 320};
  host.rcVisibleDesktop = RECT{0, 0, 240, 240};
  ASSERT_TRUE(SipSetInfo(&host));
  SipGetInfo(&info);
  // What the host sets replaces both the flags and the rectangles that the panel reported before.
  EXPECT_EQ(info.fdwFlags, SIPF_ON | SIPF_DOCKED);
  EXPECT_EQ(info.rcSipRect.top, 240);
  EXPECT_EQ(info.rcVisibleDesktop.bottom, 240);
}

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST(InputPanel, TheKeyboardTargetIsTheFocusElseTheForegroundWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = u"TargetWindow";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND app = CreateWindowExW(0, u"TargetWindow", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"TargetWindow", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, app, nullptr, nullptr,
                              nullptr);
  // Without this a focus window would take precedence and hide the foreground case.
  SetFocus(nullptr);
  SetForegroundWindow(edit);  // the foreground is a top-level window
  EXPECT_EQ(GetForegroundWindow(), app);
  EXPECT_EQ(GetForegroundKeyboardTarget(), app);
  SetFocus(edit);
  EXPECT_EQ(GetForegroundKeyboardTarget(), edit);
  // Destroying the parent takes the child with it, so both the focus and the foreground are gone.
  DestroyWindow(app);
  EXPECT_EQ(GetForegroundKeyboardTarget(), nullptr);
  UnregisterClassW(u"TargetWindow", nullptr);
}

}  // namespace
