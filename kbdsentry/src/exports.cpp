// The exports of Kbdsentry, found by name.
#include <type_traits>

#include <platform/sip.h>

#include "activated_list.h"

#define KBDSENTRY_EXPORT extern "C" __attribute__((visibility("default")))

using kbdsentry::ActivatedList;

namespace {

std::int32_t HandleValue(HWND window) { return static_cast<std::int32_t>(HandleToUlong(window)); }

}  // namespace

// Without the list (its mapping could not be made) nothing is listed: 0.
KBDSENTRY_EXPORT INT addToActivatedList(HWND window) {
  ActivatedList* list = kbdsentry::SharedList();
  return list != nullptr ? kbdsentry::AddWindow(*list, HandleValue(window)) : 0;
}

KBDSENTRY_EXPORT INT removeFromActivatedList(HWND window) {
  ActivatedList* list = kbdsentry::SharedList();
  return list != nullptr ? kbdsentry::RemoveWindow(*list, HandleValue(window)) : 0;
}

// No keyboard target at all never counts as a listed one.
KBDSENTRY_EXPORT INT getKeyboardTargetImeStatus() {
  const HWND target = GetForegroundKeyboardTarget();
  if (target == nullptr) return 0;
  ActivatedList* list = kbdsentry::SharedList();
  return list != nullptr && kbdsentry::IsListed(*list, HandleValue(target)) ? 1 : 0;
}

// The entry point has nothing to prepare: the list is mapped at its first use.
KBDSENTRY_EXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

static_assert(std::is_same_v<decltype(&addToActivatedList), kbdsentry::AddToActivatedListFn>);
static_assert(std::is_same_v<decltype(&removeFromActivatedList), kbdsentry::RemoveFromActivatedListFn>);
static_assert(std::is_same_v<decltype(&getKeyboardTargetImeStatus), kbdsentry::GetKeyboardTargetImeStatusFn>);
