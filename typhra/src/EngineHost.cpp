/*
 * Answers an input module's database reads and publishes the keyboard window to other processes
 * through shared memory. A read turns its id into a path by way of the settings table, swaps the
 * one cached image when the id differs from the last one, and takes the range from that image. The
 * window record is mapped on first use.
 */
#include "EngineHost.h"

#include <new>

namespace {

constexpr DWORD kKdbPathUnits = 200;

// The record's data starts 4 bytes into a mapping, so it must not need more.
static_assert(alignof(ImeSipData) <= SharedMemBlock::HeadSize);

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

bool ImeSipDataHolder::Attach() {
  if (m_record != nullptr) return true;
  if (m_lock == nullptr) {
    m_lock.reset(new (std::nothrow) MutexHolder);
    if (m_lock != nullptr) OpenNamedMutex(m_lock.get(), kSipWindowLockName);
  }
  if (!OpenSharedBlock(m_block, m_lock.get(), sizeof(ImeSipData), kImeSipDataName)) return false;
  m_record = reinterpret_cast<ImeSipData*>(m_block->Data());
  // A block that another process made first keeps its contents; only a new one gets size 12 and
  // window 0.
  if (m_block->State() == SharedMemBlock::StateNew) *m_record = ImeSipData{sizeof(ImeSipData), 0, 0};
  return true;
}

bool ImeSipDataHolder::SetWindow(HWND window) {
  const bool attached = Attach();
  if (attached && m_record->size == sizeof(ImeSipData)) m_record->window = HandleToUlong(window);
  return attached;
}

void ImeSipDataHolder::Detach() {
  // The record points into the block, so the pointer is cleared before the block goes.
  m_record = nullptr;
  m_block.reset();
  m_lock.reset();
}
