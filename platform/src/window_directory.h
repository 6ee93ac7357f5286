// The top-level windows of the processes on one device root, published in shared memory so
// that a window search (FindWindowW) finds another process's window and can ask that process
// to bring it forward. Only what a single-instance check needs: class, title and owner
// process; no messages cross.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform {

// Longest class name and title that can be published (longer ones stay process-local).
constexpr size_t kPublishedClassUnits = 63;
constexpr size_t kPublishedTitleUnits = 127;

// Publishes (or updates) a top-level window of this process; a window whose names do not
// fit, or that finds the directory full, is not (or no longer) published.
void PublishTopLevel(HWND window, std::u16string_view className, std::u16string_view title);
void UnpublishTopLevel(HWND window);
// A window a live process other than this one published whose class (without regard to
// case) and title (exactly) match; a null name matches any. Null when there is none.
HWND FindPublishedWindow(LPCWSTR className, LPCWSTR title);
// Asks the process that published the window (its lowest bit set: with its last popup) to
// make it the foreground window. False when no live process published it.
bool RequestForeground(HWND window);
// Carries out what other processes asked of this process's windows (from the message loop).
void ApplyForegroundRequests();

}  // namespace platform
