// The engine blocks every process of the input system shares: the word symbol buffer and the
// selection list, under their names, with the locks that guard them.
#pragma once

#include <memory>

#include <platform/types.h>

#include "common/records.h"
#include "store/mutex_holder.h"
#include "store/shared_mem_block.h"

inline constexpr WCHAR kSharedMemoryLockName[] = u"QorSharedMemoryLock";
inline constexpr WCHAR kLockApiName[] = u"QorLockApi";
inline constexpr const WCHAR* kWordSymbInfoName = rt::WordSymbInfoBlockName;
inline constexpr const WCHAR* kPrivWordInfoName = rt::SelectionListBlockName;

// Maps the block when it is not mapped yet (a mapped one is left as it is), making the holder
// first; true when it is mapped.
bool OpenSharedBlock(std::unique_ptr<SharedMemBlock>& block, MutexHolder* lock, DWORD size, LPCWSTR name);

// The two engine blocks, mapped together.
struct WordInfoBlocks {
  explicit WordInfoBlocks(MutexHolder* sharedMemoryLock) : lock(sharedMemoryLock) {}

  rt::WordSymbInfo* Symbols() const;
  rt::SelectionList* List() const;

  MutexHolder* lock;                        // "QorSharedMemoryLock", not owned
  std::unique_ptr<SharedMemBlock> symbols;  // "QORAWWordSymbInfo"
  std::unique_ptr<SharedMemBlock> list;     // "QORAWPrivWordInfo"
};

// Maps whichever of the two blocks is not mapped yet; true when both are.
bool OpenWordInfoBlocks(WordInfoBlocks* blocks);
// Closes and frees both blocks.
void CloseWordInfoBlocks(WordInfoBlocks* blocks);
