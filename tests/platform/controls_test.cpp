// The owner-data list view, the edit and static controls, enabling windows and the keys
// that reach them.
#include <algorithm>
#include <set>

#include "controls_support.h"

using namespace controls_support;

namespace {

// Drives list views, edits, statics and the keyboard through window messages and simulated pen and
// key input, then checks control state, pixels and what the recording parent heard. The list holds
// no row contents of its own: the parent draws the rows or supplies their text on request, so
// which rows it is asked for matters as much as the result. Messages sent directly act at once,
// while pen and key events wait in a queue until the test pumps it. Fixtures clear the recorder
// after building their windows so that counts cover only the test's own actions.
constexpr DWORD kListStyle = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                             LVS_NOLABELWRAP | LVS_AUTOARRANGE | LVS_OWNERDRAWFIXED | LVS_OWNERDATA |
                             LVS_NOCOLUMNHEADER;

class ListViewTest : public ControlsTest {
 protected:
  // The base comes first: it registers the parent's window class and makes the recorder current.
  void SetUp() override {
    ControlsTest::SetUp();
    parent = Parent();
    list = Child(WC_LISTVIEWW, kListStyle, parent, 4005, 0, 0, 200, 200);
    ASSERT_NE(list, nullptr);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    ListView_InsertColumn(list, 0, &column);
    ListView_SetItemCountEx(list, 1000, 0);
    // Painting now uses up the first full draw, so that it does not appear among the rows a test
    // records.
    UpdateWindow(parent);
    recorder.drawn.clear();
    recorder.heard.clear();
  }
  // Sets the state and the mark separately, as a program does: changing a row's state by message
  // is not relied on to move the mark.
  void Select(int row) {
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list, row);
  }
  int Selected() { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }
  // Pen input takes screen coordinates, so the centre of the row is converted from the list's
  // client area.
  POINT RowCentre(int row) {
    RECT r{};
    EXPECT_TRUE(ListView_GetItemRect(list, row, &r, LVIR_BOUNDS));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    return p;
  }
  HWND parent = nullptr;
  HWND list = nullptr;
};

TEST_F(ListViewTest, OnlyTheRowsThatShowAreDrawn) {
  int page = ListView_GetCountPerPage(list);
  // A later step uses row top + 2, which has to be a whole row on the page.
  ASSERT_GT(page, 3);
  InvalidateRect(list, nullptr, FALSE);
  UpdateWindow(list);
  std::set<int> drawn(recorder.drawn.begin(), recorder.drawn.end());
  // The whole rows of the page and the one that shows in part below them.
  EXPECT_EQ(*drawn.begin(), 0);
  // Whole rows are 0 to page - 1, so row number page can only be the one cut off at the bottom.
  EXPECT_LE(*drawn.rbegin(), page);
  EXPECT_GE(*drawn.rbegin(), page - 1);
  // The set drops duplicates, so equal sizes mean that each row was drawn once.
  EXPECT_EQ(recorder.drawn.size(), drawn.size()) << "no row twice";

  // Scrolled to row 500: only the rows around it.
  recorder.drawn.clear();
  EXPECT_TRUE(ListView_EnsureVisible(list, 500, FALSE));
  int top = ListView_GetTopIndex(list);
  // With a page of 10, row 500 is last when the top is 491.
  EXPECT_EQ(top, 500 - page + 1) << "the row comes into view as the last whole row";
  UpdateWindow(list);
  ASSERT_FALSE(recorder.drawn.empty());
  for (int row : recorder.drawn) {
    EXPECT_GE(row, top);
    EXPECT_LE(row, top + page);
  }

  // Invalidating one row's rectangle asks for that row alone.
  recorder.drawn.clear();
  RECT r{};
  ListView_GetItemRect(list, top + 2, &r, LVIR_BOUNDS);
  InvalidateRect(list, &r, FALSE);
  UpdateWindow(list);
  EXPECT_EQ(recorder.drawn, std::vector<int>{top + 2});
}

TEST_F(ListViewTest, WithoutOwnerDrawingTheParentGivesTheTextOfTheVisibleRowsOnly) {
  // The same style without the owner-draw bit, so the list paints its rows itself and asks the
  // parent for their text.
  HWND plain = Child(WC_LISTVIEWW, (kListStyle & ~LVS_OWNERDRAWFIXED), parent, 4006, 0, 0, 200, 100);
  ListView_SetItemCountEx(plain, 5000, 0);
  recorder.asked.clear();
  UpdateWindow(parent);
  ASSERT_FALSE(recorder.asked.empty());
  int page = ListView_GetCountPerPage(plain);
  // The list is not scrolled, so its visible rows start at 0 and none of the 5000 lies beyond the
  // page.
  for (int row : recorder.asked) EXPECT_LE(row, page);
  EXPECT_EQ(recorder.Count(WM_DRAWITEM), 0);
}

TEST_F(ListViewTest, TheSelectionAndTheMarkOutliveCountChangesWhileTheirRowsExist) {
  Select(3);
  EXPECT_EQ(ListView_GetSelectionMark(list), 3);
  ListView_SetItemCountEx(list, 10, 0);
  EXPECT_EQ(Selected(), 3);
  EXPECT_EQ(ListView_GetItemState(list, 3, LVIS_FOCUSED), LVIS_FOCUSED);
  EXPECT_EQ(ListView_GetSelectionMark(list), 3);
  // Rows 0 to 2 remain. Selection, focus and mark were all on row 3 and go together.
  ListView_SetItemCountEx(list, 3, 0);
  EXPECT_EQ(Selected(), -1) << "row 3 is gone";
  EXPECT_EQ(ListView_GetSelectionMark(list), -1);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), -1);
  EXPECT_EQ(ListView_GetItemCount(list), 3);
  // A mark outside the rows is no mark.
  EXPECT_EQ(ListView_SetSelectionMark(list, 7), -1);
  EXPECT_EQ(ListView_GetSelectionMark(list), -1);
  EXPECT_FALSE(ListView_SetItemState(list, 3, LVIS_SELECTED, LVIS_SELECTED));
}

TEST_F(ListViewTest, DeletingARowMovesTheStatesAfterIt) {
  ListView_SetItemCountEx(list, 10, 0);
  Select(5);
  EXPECT_TRUE(ListView_DeleteItem(list, 2));
  EXPECT_EQ(ListView_GetItemCount(list), 9);
  // Row 5 moved up by one when row 2 went, and the selection follows the row rather than the
  // number.
  EXPECT_EQ(Selected(), 4);
  EXPECT_EQ(ListView_GetSelectionMark(list), 4);
  EXPECT_TRUE(ListView_DeleteItem(list, 8));
  EXPECT_EQ(Selected(), 4) << "a row after it changes nothing";
  EXPECT_TRUE(ListView_DeleteItem(list, 4));
  // Deleting the selected row leaves nothing selected: the row that moves into its place does not
  // inherit the state.
  EXPECT_EQ(Selected(), -1);
  EXPECT_EQ(ListView_GetSelectionMark(list), -1);
  // Three of ten rows were deleted, so the valid rows are 0 to 6.
  EXPECT_FALSE(ListView_DeleteItem(list, 7)) << "7 rows are left";
  EXPECT_FALSE(ListView_DeleteItem(list, -1));
}

TEST_F(ListViewTest, OneRowIsSelectedAndTheParentHearsEveryChange) {
  ListView_SetItemCountEx(list, 10, 0);
  Select(2);
  // Drops the notifications from selecting row 2, so only the move to row 6 is counted.
  recorder.heard.clear();
  Select(6);
  std::vector<Heard> changes = recorder.Of(WM_NOTIFY, LVN_ITEMCHANGED);
  // The old row loses its states before the new one gains them, each in one notification covering
  // both states. A parent therefore passes through a moment with nothing selected.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].item, 2);
  EXPECT_EQ(changes[0].oldState, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(changes[0].newState, 0u);
  EXPECT_EQ(changes[1].item, 6);
  EXPECT_EQ(changes[1].oldState, 0u);
  EXPECT_EQ(changes[1].newState, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(changes[1].wParam, 4005u);
  EXPECT_EQ(ListView_GetItemState(list, 2, LVIS_SELECTED), 0u);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);

  // Setting a state a row already has says nothing.
  recorder.heard.clear();
  Select(6);
  EXPECT_EQ(recorder.Count(WM_NOTIFY, LVN_ITEMCHANGED), 0);
  // Row -1 clears every row.
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(Selected(), -1);
  // Only row 6 had states to lose, so clearing all ten rows gives a single notification.
  EXPECT_EQ(recorder.Count(WM_NOTIFY, LVN_ITEMCHANGED), 1);
}

TEST_F(ListViewTest, ThePenAndTheKeysChooseRowsAndMoveTheMarkFirst) {
  ListView_SetItemCountEx(list, 50, 0);
  // Neither a row nor the "no mark" value of -1, so it shows if the handler never ran.
  int markSeen = -2;
  recorder.handler = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_ITEMCHANGED) {
      // Asks the list from inside its own notification. A parent that reads the mark there must
      // not get the row that was left.
      markSeen = ListView_GetSelectionMark(list);
    }
    // Returning false leaves the answer to the recording parent.
    return false;
  };
  POINT p = RowCentre(2);
  ASSERT_TRUE(PlatformPenInput(WM_LBUTTONDOWN, p.x, p.y));
  PlatformPenInput(WM_LBUTTONUP, p.x, p.y);
  // The pen events are only queued until this runs, and the selection changes when they are
  // dispatched.
  PlatformPumpMessages();
  EXPECT_EQ(Selected(), 2);
  EXPECT_EQ(ListView_GetSelectionMark(list), 2);
  EXPECT_EQ(markSeen, 2) << "the parent sees the new mark when it hears of the change";
  EXPECT_EQ(GetFocus(), list);

  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(Selected(), 3);
  SendMessageW(list, WM_KEYDOWN, VK_UP, 1);
  SendMessageW(list, WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(Selected(), 1);
  SendMessageW(list, WM_KEYDOWN, VK_END, 1);
  EXPECT_EQ(Selected(), 49);
  // With 50 rows and a page of 10 the top is row 40.
  EXPECT_EQ(ListView_GetTopIndex(list), 50 - ListView_GetCountPerPage(list)) << "the row is scrolled into view";
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(Selected(), 49) << "no row after the last";
  SendMessageW(list, WM_KEYDOWN, VK_HOME, 1);
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(ListView_GetTopIndex(list), 0);
  // The list claims the arrows, which a dialog would otherwise use to move between its controls.
  EXPECT_EQ(SendMessageW(list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);

  // A disabled list takes neither.
  EnableWindow(list, FALSE);
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 1);
  p = RowCentre(1);
  PlatformPenInput(WM_LBUTTONDOWN, p.x, p.y);
  PlatformPenInput(WM_LBUTTONUP, p.x, p.y);
  PlatformPumpMessages();
  // Row 0 was chosen before the list was disabled. Neither Down nor the tap on row 1 moved it.
  EXPECT_EQ(Selected(), 0);
}

TEST_F(ListViewTest, TheScrollBarPagesAndTheRowsStayInRange) {
  ListView_SetItemCountEx(list, 100, 0);
  int page = ListView_GetCountPerPage(list);
  RECT window{};
  GetWindowRect(list, &window);
  // A tap low on the bar's track pages down.
  PlatformPenInput(WM_LBUTTONDOWN, window.right - 4, window.bottom - 4);
  PlatformPenInput(WM_LBUTTONUP, window.right - 4, window.bottom - 4);
  PlatformPumpMessages();
  // The top was 0, so one page down lands on exactly one page of rows.
  EXPECT_EQ(ListView_GetTopIndex(list), page);
  SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(ListView_GetTopIndex(list), 100 - page);
  SendMessageW(list, WM_VSCROLL, SB_LINEDOWN, 0);
  // Already at the last top that fills the page, so another line down changes nothing.
  EXPECT_EQ(ListView_GetTopIndex(list), 100 - page);
  // Fewer rows: the top comes back so that the page stays full.
  ListView_SetItemCountEx(list, page + 2, 0);
  // A page and two more rows leave two rows above the last full page.
  EXPECT_EQ(ListView_GetTopIndex(list), 2);
  ListView_SetItemCountEx(list, 1, 0);
  EXPECT_EQ(ListView_GetTopIndex(list), 0);
  // The only row left is 0, so asking for row 1 fails and does not scroll.
  EXPECT_FALSE(ListView_EnsureVisible(list, 1, FALSE));
}

TEST_F(ControlsTest, AControlPaintedUnderAHigherSiblingLeavesThatSiblingOnTop) {
  // The edit-mode layout of a list program: a framed box over the bottom of a list.
  HWND parent = Parent();
  HWND list = Child(WC_LISTVIEWW, WS_BORDER | LVS_REPORT | LVS_OWNERDATA, parent, 4005, 0, 0, 240, 294);
  ListView_SetItemCountEx(list, 100, 0);
  HWND box = Child(WC_STATICW, WS_BORDER, parent, -1, 0, 200, 240, 94);
  // The order of siblings is set explicitly at both ends, so the result does not rest on the order
  // of creation.
  SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(list, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  auto check = [&](const char* when) {
    HDC dc = GetDC(parent);
    // The box starts at y 200, so this pixel lies on its top frame line.
    EXPECT_EQ(GetPixel(dc, 120, 200), GetSysColor(COLOR_WINDOWFRAME)) << when << ": the box's frame";
    // Samples the inside of the box every third pixel on the left, where the list's row text would
    // show through. It asserts so that one fault does not report hundreds of pixels.
    for (int y = 205; y < 290; y += 3) {
      for (int x = 2; x < 100; x += 3) {
        ASSERT_EQ(GetPixel(dc, x, y), GetSysColor(COLOR_WINDOW)) << when << ": no row text inside the box";
      }
    }
    ReleaseDC(parent, dc);
  };
  InvalidateRect(parent, nullptr, TRUE);
  PlatformPumpMessages();
  check("both painted");
  // Only the list changes: it paints, and the box covers it again.
  ListView_SetItemCountEx(list, 50, 0);
  PlatformPumpMessages();
  check("the list painted alone");
}

// ---- edit ------------------------------------------------------------------------------------

class EditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    parent = Parent();
    edit = Child(WC_EDITW, WS_BORDER | ES_AUTOHSCROLL, parent, 4004, 4, 200, 200, 24);
    ASSERT_NE(edit, nullptr);
    // The limit that the tests start with: one of them types exactly 32 characters.
    SendMessageW(edit, EM_LIMITTEXT, 32, 0);
    recorder.heard.clear();
  }
  void Type(const std::u16string& text) {
    // Sent straight to the edit, so typing works without the focus and is finished on return.
    for (char16_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
  }
  int Notified(WORD code) {
    int n = 0;
    for (const Heard& h : recorder.Of(WM_COMMAND)) {
      // The id, the code and the control's handle must all agree, so notifications from other
      // windows are not counted.
      n += LOWORD(h.wParam) == 4004 && HIWORD(h.wParam) == code && reinterpret_cast<HWND>(h.lParam) == edit;
    }
    return n;
  }
  std::pair<DWORD, DWORD> Selection() {
    DWORD from = 0, to = 0;
    // Both ends are fetched through pointers as full 32-bit values. The packed return value has
    // only 16 bits for each.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
  }
  HWND parent = nullptr;
  HWND edit = nullptr;
};

TEST_F(EditTest, TypedTextStopsAtTheLimitButSetTextDoesNot) {
  SendMessageW(edit, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 5);
  Type(u"abcdefg");
  EXPECT_EQ(TextOf(edit), u"abcde");
  EXPECT_EQ(Notified(EN_CHANGE), 5);
  // One for each refused character, "f" and "g". They changed nothing, so they are not among the
  // five changes.
  EXPECT_EQ(Notified(EN_MAXTEXT), 2);
  // Replacing a selection at the limit fits.
  SendMessageW(edit, EM_SETSEL, 1, 3);
  // The "X" replaces "bc", so the text shrinks to four characters and the limit is not reached.
  Type(u"X");
  EXPECT_EQ(TextOf(edit), u"aXde");
  SetWindowTextW(edit, u"much longer than five");
  EXPECT_EQ(TextOf(edit), u"much longer than five");
  Type(u"!");
  EXPECT_EQ(TextOf(edit), u"much longer than five") << "already beyond the limit";
  // A limit of 0 asks for the default, not for an edit that accepts nothing.
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), EDIT_DEFAULT_LIMIT);
}

TEST_F(EditTest, SetTextNotifiesAndTheCaretGoesWhereTheSelectionSaysIt) {
  SetWindowTextW(edit, u"hello");
  EXPECT_EQ(Notified(EN_CHANGE), 1) << "SetWindowTextW reaches the edit as WM_SETTEXT";
  // Setting the text puts the caret at the start, so a program that wants to append has to move
  // it, as the next lines do.
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{0}));
  int length = GetWindowTextLengthW(edit);
  SendMessageW(edit, EM_SETSEL, length, length);
  Type(u"!");
  EXPECT_EQ(TextOf(edit), u"hello!");
  // An end of -1 means the end of the text, which selects all six characters.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{6}));
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{6}, DWORD{6})) << "start -1 drops the selection";
  EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELONG(6, 6));

  // Backspace, Delete and the caret keys.
  Type(u"\b\b");
  EXPECT_EQ(TextOf(edit), u"hell");
  SendMessageW(edit, WM_KEYDOWN, VK_HOME, 1);
  SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(TextOf(edit), u"ell");
  // Home and Delete left the caret before "ell". Right passes the "e", so the hyphen goes in after
  // it.
  SendMessageW(edit, WM_KEYDOWN, VK_RIGHT, 1);
  Type(u"-");
  EXPECT_EQ(TextOf(edit), u"e-ll");
  SendMessageW(edit, WM_KEYDOWN, VK_END, 1);
  // From the end, one step back is before the last "l".
  SendMessageW(edit, WM_KEYDOWN, VK_LEFT, 1);
  Type(u"+");
  EXPECT_EQ(TextOf(edit), u"e-l+l");
  // Control characters are not text.
  int changes = Notified(EN_CHANGE);
  Type(u"\r\t\x1b");
  EXPECT_EQ(TextOf(edit), u"e-l+l");
  // Comparing with the earlier count shows that refused characters do not announce a change
  // either.
  EXPECT_EQ(Notified(EN_CHANGE), changes);

  // The text messages of the default procedure.
  WCHAR buffer[4] = {};
  // The size given includes the terminator, so four units hold three characters and the copy is
  // cut to "e-l".
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
  EXPECT_EQ(std::u16string(buffer), u"e-l");
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 5);
  EXPECT_EQ(SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"set")), TRUE);
  EXPECT_EQ(TextOf(edit), u"set");
}

TEST_F(EditTest, FocusIsReportedAndADisabledEditTakesNoInput) {
  SetFocus(edit);
  EXPECT_EQ(Notified(EN_SETFOCUS), 1);
  SetFocus(parent);
  EXPECT_EQ(Notified(EN_KILLFOCUS), 1);
  EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);

  SetFocus(edit);
  // EnableWindow tells whether the window was disabled before the call, not whether the call
  // worked.
  EXPECT_FALSE(EnableWindow(edit, FALSE)) << "it was enabled";
  EXPECT_EQ(GetFocus(), nullptr) << "a disabled window loses the focus";
  EXPECT_FALSE(IsWindowEnabled(edit));
  Type(u"abc");
  // The characters were sent straight to the window, so the edit itself must refuse them, and
  // losing the focus is not what stops them.
  EXPECT_EQ(TextOf(edit), u"");
  EXPECT_TRUE(EnableWindow(edit, TRUE)) << "it was disabled";
  EXPECT_TRUE(IsWindowEnabled(edit));
  Type(u"abc");
  EXPECT_EQ(TextOf(edit), u"abc");

  // A tap puts the focus in the edit.
  SetFocus(parent);
  RECT r{};
  GetWindowRect(edit, &r);
  // Three pixels inside the right edge is still within the edit but well past the short text.
  PlatformPenInput(WM_LBUTTONDOWN, r.right - 3, (r.top + r.bottom) / 2);
  PlatformPenInput(WM_LBUTTONUP, r.right - 3, (r.top + r.bottom) / 2);
  PlatformPumpMessages();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{3}, DWORD{3})) << "a tap right of the text: the caret at its end";
}

TEST_F(EditTest, TheCaretStaysInViewOfALongText) {
  SetFocus(edit);
  // As many characters as the limit allows, in a wide letter, so the text is wider than the edit.
  std::u16string text(32, u'W');
  Type(text);
  EXPECT_EQ(TextOf(edit), text);
  // For a single-line edit this message gives the first visible character, not a line.
  LRESULT first = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(first, 0) << "the start scrolled out so that the caret at the end shows";
  EXPECT_LT(first, 32);
  SendMessageW(edit, WM_KEYDOWN, VK_HOME, 1);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageW(edit, WM_KEYDOWN, VK_END, 1);
  // Coming back from the start scrolls to the same place as typing did.
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), first);
  SetWindowTextW(edit, u"short");
  // A new text resets the scroll, or a short one could lie wholly out of view.
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(ControlsTest, AStaticShowsItsTextInTheColoursItsParentGives) {
  HWND parent = Parent();
  HWND caption = Child(WC_STATICW, SS_CENTER, parent, 4006, 0, 0, 120, 20, u"Add/Edit Word:");
  recorder.handler = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_CTLCOLORSTATIC) return false;
    // The device context arrives in wParam, and the text colour has to be set on it. The brush for
    // the background goes back as the message's result.
    SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
    *result = reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
    return true;
  };
  UpdateWindow(parent);
  EXPECT_GE(recorder.Count(WM_CTLCOLORSTATIC), 1);
  HDC dc = GetDC(caption);
  // A pixel in the corner, away from the centred text, shows the background alone.
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0)) << "the parent's brush";
  ReleaseDC(caption, dc);
  SetWindowTextW(caption, u"Other");
  EXPECT_EQ(TextOf(caption), u"Other");
  EXPECT_EQ(SendMessageW(caption, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(ControlsTest, KeysGoToTheFocusElseTheForegroundAndDigitsBecomeCharacters) {
  HWND parent = Parent();
  // The child uses the recording class too, so what it receives is recorded under its own handle.
  HWND a = Child(u"RecordingParent", 0, parent, 1, 0, 0, 10, 10);
  SetFocus(nullptr);
  SetForegroundWindow(nullptr);
  // With neither a focus nor a foreground window the event has no target and reports failure.
  EXPECT_FALSE(PlatformKeyEvent('2', 0, 0)) << "nobody takes it";
  SetForegroundWindow(parent);
  recorder.heard.clear();
  EXPECT_TRUE(PlatformKeyEvent('2', 0, 0));
  SetFocus(a);
  // The last argument becomes the key data of the message. With 0, as above, the message gets a
  // plain repeat count of 1.
  EXPECT_TRUE(PlatformKeyEvent('3', 0, 0x2A0001));
  EXPECT_TRUE(PlatformKeyEvent('3', KEYEVENTF_KEYUP, 0));
  MSG msg{};
  std::vector<Heard> got;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Translation turns a key-down into a key-down and a character. The character is fetched
    // before the next key, which gives the order checked below.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::vector<Heard> keys;
  for (const Heard& h : recorder.heard) {
    if (h.message == WM_KEYDOWN || h.message == WM_KEYUP || h.message == WM_CHAR) keys.push_back(h);
  }
  // Two key-downs with a character each, and one key-up that gives none.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].window, parent);
  EXPECT_EQ(keys[0].message, WM_KEYDOWN);
  EXPECT_EQ(keys[0].lParam, 1) << "the usual key data";
  EXPECT_EQ(keys[1].message, WM_CHAR);
  EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('2'));
  EXPECT_EQ(keys[2].window, a);
  EXPECT_EQ(keys[2].lParam, 0x2A0001) << "the key data given";
  EXPECT_EQ(keys[3].message, WM_CHAR);
  EXPECT_EQ(keys[3].lParam, 0x2A0001);
  EXPECT_EQ(keys[4].message, WM_KEYUP);
  // The two highest bits mark a key that was down and is now released, and the low 1 is the repeat
  // count.
  EXPECT_EQ(static_cast<DWORD>(keys[4].lParam), 0xC0000001u);

  // Which key-downs give characters.
  const struct {
    WPARAM key;
    // Letters come out in lower case because no Shift is held, and function, arrow and modifier
    // keys give nothing.
    WPARAM character;  // 0: none
  } table[] = {{'0', '0'},         {'9', '9'},      {'A', 'a'},
               {'Z', 'z'},         {VK_SPACE, ' '}, {VK_BACK, 8},
               {VK_RETURN, 13},    {VK_TAB, 9},     {VK_NUMPAD0 + 7, '7'},
               {VK_MULTIPLY, '*'}, {VK_F8, 0},      {VK_F9, 0},
               {VK_UP, 0},         {VK_F1, 0},      {VK_SHIFT, 0}};
  for (const auto& t : table) {
    recorder.heard.clear();
    // A message built by hand tests the translation alone: the key-down is never dispatched, so
    // only the character can reach the window.
    MSG down{a, WM_KEYDOWN, t.key, 1, 0, {}};
    EXPECT_EQ(TranslateMessage(&down), t.character != 0 ? TRUE : FALSE) << t.key;
    // The character was queued by the translation and is recorded only once it is dispatched.
    PlatformPumpMessages();
    std::vector<Heard> chars = recorder.Of(WM_CHAR);
    ASSERT_EQ(chars.size(), t.character != 0 ? 1u : 0u) << t.key;
    if (!chars.empty()) {
      EXPECT_EQ(chars[0].wParam, t.character) << t.key;
    }
  }
  // Typed text goes to the focus.
  recorder.heard.clear();
  EXPECT_TRUE(PlatformTypeText(u"ab"));
  PlatformPumpMessages();
  // The text arrives as characters alone, one message for each letter.
  ASSERT_EQ(recorder.Of(WM_CHAR).size(), 2u);
  EXPECT_EQ(recorder.Of(WM_CHAR)[1].wParam, static_cast<WPARAM>('b'));
}

TEST_F(ControlsTest, TheInputMethodHasNoCompositionToComplete) {
  HWND parent = Parent();
  HIMC context = ImmGetContext(parent);
  ASSERT_NE(context, nullptr);
  // Completing succeeds although nothing is being composed, so a caller may do it without checking
  // first.
  EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
  EXPECT_TRUE(ImmReleaseContext(parent, context));
  // A context belongs to a window, so no window gives none.
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
}

}  // namespace
