#include "EngineHost.h"

#include <new>

namespace {

constexpr DWORD kKdbPathUnits = 200;

// The blocks' data starts 4 bytes into a mapping, so the records must not need more.
static_assert(alignof(rt::WordSymbInfo) <= SharedMemBlock::HeadSize);
static_assert(alignof(rt::SelectionList) <= SharedMemBlock::HeadSize);
static_assert(alignof(ImeSipData) <= SharedMemBlock::HeadSize);

// Maps a block of size bytes unless it is mapped; true when it holds data.
bool OpenBlock(std::unique_ptr<SharedMemBlock>& block, MutexHolder* lock, DWORD size, LPCWSTR name) {
  if (block == nullptr) block.reset(new (std::nothrow) SharedMemBlock(lock));
  if (block == nullptr) return false;
  if (block->Data() == nullptr) block->Open(size, name);
  return block->Data() != nullptr;
}

}  // namespace

rt::i32 RequestCallback::OnRequest(void*, const rt::i32*) { return 0; }

KdbDataCallbackEx::KdbDataCallbackEx() = default;

KdbDataCallbackEx::~KdbDataCallbackEx() {
  if (m_image != nullptr) m_image->Destroy();
}

int KdbDataCallbackEx::Read(rt::u16 keyboardId, rt::u32 offset, rt::u32 count, rt::u8* destination, rt::u32* got) {
  if (got != nullptr) *got = 0;
  if (m_image == nullptr) m_image.reset(new (std::nothrow) KdbImage);
  if (m_image == nullptr) return 1;
  if (keyboardId != m_currentId) {
    m_currentId = keyboardId;
    WCHAR path[kKdbPathUnits];
    LPCWSTR file = typhra::KdbFilePath(&m_settings, keyboardId, path, kKdbPathUnits);
    m_image->Unload();
    m_image->Load(file);  // a failed load shows in the read below
  }
  return m_image->ReadRange(offset, count, destination, got) ? 0 : 1;
}

rt::WordSymbInfo* WordInfoBlocks::Symbols() const {
  return symbols != nullptr ? reinterpret_cast<rt::WordSymbInfo*>(symbols->Data()) : nullptr;
}

rt::SelectionList* WordInfoBlocks::List() const {
  return list != nullptr ? reinterpret_cast<rt::SelectionList*>(list->Data()) : nullptr;
}

bool OpenWordInfoBlocks(WordInfoBlocks* blocks) {
  if (blocks == nullptr) return false;
  const bool symbols = OpenBlock(blocks->symbols, blocks->lock, sizeof(rt::WordSymbInfo), kWordSymbInfoName);
  const bool list = OpenBlock(blocks->list, blocks->lock, sizeof(rt::SelectionList), kPrivWordInfoName);
  return symbols && list;
}

void CloseWordInfoBlocks(WordInfoBlocks* blocks) {
  if (blocks == nullptr) return;
  blocks->symbols.reset();
  blocks->list.reset();
}

bool ImeSipDataHolder::Attach() {
  if (m_record != nullptr) return true;
  if (m_lock == nullptr) {
    m_lock.reset(new (std::nothrow) MutexHolder);
    if (m_lock != nullptr) OpenNamedMutex(m_lock.get(), kSipWindowLockName);
  }
  if (!OpenBlock(m_block, m_lock.get(), sizeof(ImeSipData), kImeSipDataName)) return false;
  m_record = reinterpret_cast<ImeSipData*>(m_block->Data());
  if (m_block->State() == SharedMemBlock::StateNew) *m_record = ImeSipData{sizeof(ImeSipData), 0, 0};
  return true;
}

bool ImeSipDataHolder::SetWindow(HWND window) {
  const bool attached = Attach();
  if (attached && m_record->size == sizeof(ImeSipData)) m_record->window = HandleToUlong(window);
  return attached;
}

void ImeSipDataHolder::Detach() {
  m_record = nullptr;
  m_block.reset();
  m_lock.reset();
}
