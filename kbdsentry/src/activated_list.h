// The activated-window list's operations, and the one shared copy of it that every
// process of the device maps.
#pragma once

#include <cstdint>

#include <kbdsentry/exports.h>

namespace kbdsentry {

// Each operation reads the count once, clamped to 0..ActivatedListMax, and touches the
// fields one 32-bit word at a time: other processes write the list without a lock.
std::int32_t ListedCount(ActivatedList& list);
// Adds the handle unless it is listed; a full list drops its oldest handle. The count after.
std::int32_t AddWindow(ActivatedList& list, std::int32_t handle);
// Removes every occurrence, keeping the others in their order. The count after.
std::int32_t RemoveWindow(ActivatedList& list, std::int32_t handle);
bool IsListed(ActivatedList& list, std::int32_t handle);

// The list of the device this process runs on, mapped at the first call and kept while the
// library is loaded; null when the mapping cannot be made (for one thing, when a mapping of
// that name exists that is too small to hold the list).
ActivatedList* SharedList();

}  // namespace kbdsentry
