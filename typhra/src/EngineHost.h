// What the input method hands to an engine input module, and the named memory and locks
// it shares with the other processes of the device:
//
//   "QORAWWordSymbInfo"  the word symbol buffer (input modules write it, the dictionary
//                        library of the application-side input method reads it)
//   "QORAWPrivWordInfo"  the selection list
//   "QWOImeSipData"      which window is the keyboard, for other processes
//   a database's path    the keyboard database file, read once and shared read-only
//
// Each block is a SharedMemBlock: a 4-byte head that the input method never writes, then
// the data. Another process may already hold a block of that name; one too small for its
// data is refused, so no view runs past its memory.
#pragma once

#include <memory>

#include <platform/types.h>

#include "EngineSettings.h"
#include "common/records.h"
#include "engineblocks/engine_blocks.h"
#include "inputmod/input_module.h"
#include "store/kdb_image.h"
#include "store/mutex_holder.h"
#include "store/shared_mem_block.h"

// The engine binding creates the named mutexes of engine_blocks.h for the other processes
// that use the same names; the input method itself never waits on them.
inline constexpr WCHAR kImeSipDataName[] = u"QWOImeSipData";
inline constexpr WCHAR kSipWindowLockName[] = u"QWOLockForSipWnd";

// The module's request callback: the input method has nothing to do on a request.
class RequestCallback final : public rt::IRequestCallback {
 public:
  rt::i32 OnRequest(void* kdbContext, const rt::i32 request[3]) override;
};

// The module's keyboard-database reader: one database at a time, the one of the id last
// asked for, held in a KdbImage and reloaded whenever another id is asked for. The file
// comes from the "Sip\KDbFiles" table; a load that failed is not tried again until another
// id has been asked for. The current id starts at 0, so a first read of id 0 fails.
class KdbDataCallbackEx final : public rt::IKdbDataCallback {
 public:
  KdbDataCallbackEx();
  ~KdbDataCallbackEx() override;
  KdbDataCallbackEx(const KdbDataCallbackEx&) = delete;
  KdbDataCallbackEx& operator=(const KdbDataCallbackEx&) = delete;

  // 0 when the range was read (*got may be short at the end of the file), 1 otherwise.
  int Read(rt::u16 keyboardId, rt::u32 offset, rt::u32 count, rt::u8* destination, rt::u32* got) override;

  WORD CurrentId() const { return m_currentId; }
  const KdbImage* Image() const { return m_image.get(); }

 private:
  std::unique_ptr<KdbImage> m_image;
  WORD m_currentId = 0;
  typhra::EngineRegSettings m_settings{1};
};

// The two engine blocks (WordInfoBlocks) are kept until the panel is destroyed.

// The published record of "QWOImeSipData".
struct ImeSipData {
  DWORD size;      // 12 once the maker has written it
  DWORD window;    // the keyboard window, or 0
  DWORD reserved;  // 0
};
static_assert(sizeof(ImeSipData) == 12);

// Publishes the keyboard window to other processes through "QWOImeSipData".
class ImeSipDataHolder {
 public:
  ImeSipDataHolder() = default;
  ~ImeSipDataHolder() { Detach(); }
  ImeSipDataHolder(const ImeSipDataHolder&) = delete;
  ImeSipDataHolder& operator=(const ImeSipDataHolder&) = delete;

  // Maps the record (writing it afresh when this process made the block); true when it is
  // available.
  bool Attach();
  // Attaches, then writes the window into a record whose size field is 12 (a record of
  // another shape is left alone); the result of Attach.
  bool SetWindow(HWND window);
  // Unmaps the record and gives up the mutex holder.
  void Detach();

  ImeSipData* Record() const { return m_record; }

 private:
  std::unique_ptr<MutexHolder> m_lock;  // "QWOLockForSipWnd"
  std::unique_ptr<SharedMemBlock> m_block;
  ImeSipData* m_record = nullptr;
};
