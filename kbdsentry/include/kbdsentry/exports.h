// What a program that loads Kbdsentry by name sees of it: the names and types of its
// exports and the record of the activated-window list every process of the device shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/types.h>

namespace kbdsentry {

inline constexpr std::int32_t ActivatedListMax = 32;

// The list: one copy for every process of the device, zero when it is first made. Any
// process can write it, so a reader clamps the count to 0..ActivatedListMax.
struct ActivatedList {
  std::int32_t count;  // handles in use
  std::uint8_t reserved[4];
  std::int32_t handles[ActivatedListMax];  // window handles as 32-bit values, oldest first
};
static_assert(sizeof(ActivatedList) == 136);
static_assert(offsetof(ActivatedList, count) == 0);
static_assert(offsetof(ActivatedList, handles) == 8);

// The named mapping that holds the list (on the device it is the library's shared data
// section).
inline constexpr WCHAR ActivatedListSection[] = u"Kbdsentry.sect4";

// Adds the window (once) and gives the count afterwards; a full list drops its oldest.
using AddToActivatedListFn = INT (*)(HWND window);
// Removes every occurrence of the window and gives the count afterwards.
using RemoveFromActivatedListFn = INT (*)(HWND window);
// 1 when the platform's current keyboard target is on the list, else 0.
using GetKeyboardTargetImeStatusFn = INT (*)();

inline constexpr WCHAR AddToActivatedListExport[] = u"addToActivatedList";
inline constexpr WCHAR RemoveFromActivatedListExport[] = u"removeFromActivatedList";
inline constexpr WCHAR GetKeyboardTargetImeStatusExport[] = u"getKeyboardTargetImeStatus";

}  // namespace kbdsentry
