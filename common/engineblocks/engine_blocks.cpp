/*
 * Maps the two engine blocks on demand and hands out typed views of their data. The first open
 * makes a block's holder, which stays when the mapping fails, so a later call tries again with the
 * same one. The accessors only cast what is mapped, so they give null before a successful open and
 * after a close.
 */
#include "engineblocks/engine_blocks.h"

#include <new>

// The blocks' data starts 4 bytes into a mapping, so the records must not need more.
static_assert(alignof(rt::WordSymbInfo) <= SharedMemBlock::HeadSize);
static_assert(alignof(rt::SelectionList) <= SharedMemBlock::HeadSize);

bool OpenSharedBlock(std::unique_ptr<SharedMemBlock>& block, MutexHolder* lock, DWORD size, LPCWSTR name) {
  if (block == nullptr) block.reset(new (std::nothrow) SharedMemBlock(lock));
  if (block == nullptr) return false;
  if (block->Data() == nullptr) block->Open(size, name);
  return block->Data() != nullptr;
}

rt::WordSymbInfo* WordInfoBlocks::Symbols() const {
  return symbols != nullptr ? reinterpret_cast<rt::WordSymbInfo*>(symbols->Data()) : nullptr;
}

rt::SelectionList* WordInfoBlocks::List() const {
  return list != nullptr ? reinterpret_cast<rt::SelectionList*>(list->Data()) : nullptr;
}

bool OpenWordInfoBlocks(WordInfoBlocks* blocks) {
  if (blocks == nullptr) return false;
  // Both opens run before the results are combined, so a failure of the first still leaves the
  // second mapped.
  const bool symbols = OpenSharedBlock(blocks->symbols, blocks->lock, sizeof(rt::WordSymbInfo), kWordSymbInfoName);
  const bool list = OpenSharedBlock(blocks->list, blocks->lock, sizeof(rt::SelectionList), kPrivWordInfoName);
  return symbols && list;
}

void CloseWordInfoBlocks(WordInfoBlocks* blocks) {
  if (blocks == nullptr) return;
  blocks->symbols.reset();
  blocks->list.reset();
}
