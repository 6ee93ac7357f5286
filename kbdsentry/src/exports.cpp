// The exports of Kbdsentry, found by name.
#include <new>
#include <type_traits>

#include <platform/sip.h>

#include "activated_list.h"
#include "contact_search.h"

// C linkage keeps the names unmangled, which lookup by name depends on, and default visibility
// exports them even in a build that hides symbols.
#define KBDSENTRY_EXPORT extern "C" __attribute__((visibility("default")))

using kbdsentry::ActivatedList;

namespace {

// Narrows the handle to the 32-bit form the shared list stores. Adding, removing and looking up
// must all go through it, or equal windows would not compare equal.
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
  // A null window becomes 0, a value addToActivatedList would store like another, so this test has
  // to come before the lookup.
  if (target == nullptr) return 0;
  ActivatedList* list = kbdsentry::SharedList();
  return list != nullptr && kbdsentry::IsListed(*list, HandleValue(target)) ? 1 : 0;
}

// ---- contact search ----------------------------------------------------------------------

KBDSENTRY_EXPORT HRESULT CreateVornicSearchEngineInstance(kbdsentry::SearchEngine* engine) {
  if (engine == nullptr) return E_FAIL;
  *engine = new (std::nothrow) kbdsentry::TAttendee;
  // S_OK means that the object exists. Contacts that could not be loaded or a missing matcher show
  // up later, when a search fails.
  return *engine != nullptr ? S_OK : E_FAIL;
}

KBDSENTRY_EXPORT void DestroyVornicSearchEngineInstance(kbdsentry::SearchEngine engine) {
  if (engine == nullptr) return;
  // The handle is the object's own address, cast back unchecked: it must come from
  // CreateVornicSearchEngineInstance and must not be used after this call.
  auto* attendee = static_cast<kbdsentry::TAttendee*>(engine);
  attendee->m_nResults = 0;
  delete attendee;
}

// The action decides what param points to: an integer to fill in for ActionResultMax, a
// ContactSearchRequest for ActionSearch.
KBDSENTRY_EXPORT HRESULT VornicSearchEngineAction(kbdsentry::SearchEngine engine, std::int32_t action, void* param) {
  if (engine == nullptr || param == nullptr) return E_FAIL;
  auto* attendee = static_cast<kbdsentry::TAttendee*>(engine);
  if (action == kbdsentry::ActionResultMax) {
    *static_cast<std::int32_t*>(param) = kbdsentry::SearchResultMax;
    return S_OK;
  }
  if (action != kbdsentry::ActionSearch) return E_FAIL;
  auto* request = static_cast<kbdsentry::ContactSearchRequest*>(param);
  // A count outside the range is refused and left as it was, whereas a search that cannot run sets
  // it to 0.
  if (request->count < 1 || request->count > kbdsentry::SearchResultMax) return E_FAIL;
  // A search that runs but finds nothing still gives S_OK, with a count of 0.
  return attendee->Search(request->kind, request->query, request->results, &request->count) ? S_OK : E_FAIL;
}

KBDSENTRY_EXPORT void UpdateContactDatabase(kbdsentry::SearchEngine engine) {
  // The cache is rewritten without a lock, so a reload must not overlap a search on the same
  // engine. Its result is not reported.
  if (engine != nullptr) static_cast<kbdsentry::TAttendee*>(engine)->LoadFromDB();
}

// The entry point has nothing to prepare: the list is mapped at its first use.
KBDSENTRY_EXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// Each export is compared with the pointer type its clients cast to. A signature changed on one
// side stops the build instead of leading to a call with the wrong arguments.
static_assert(std::is_same_v<decltype(&addToActivatedList), kbdsentry::AddToActivatedListFn>);
static_assert(std::is_same_v<decltype(&removeFromActivatedList), kbdsentry::RemoveFromActivatedListFn>);
static_assert(std::is_same_v<decltype(&getKeyboardTargetImeStatus), kbdsentry::GetKeyboardTargetImeStatusFn>);
static_assert(std::is_same_v<decltype(&CreateVornicSearchEngineInstance), kbdsentry::CreateSearchEngineFn>);
static_assert(std::is_same_v<decltype(&DestroyVornicSearchEngineInstance), kbdsentry::DestroySearchEngineFn>);
static_assert(std::is_same_v<decltype(&VornicSearchEngineAction), kbdsentry::SearchEngineActionFn>);
static_assert(std::is_same_v<decltype(&UpdateContactDatabase), kbdsentry::UpdateContactDatabaseFn>);
