// The store of decoded layout images: one reserved range of virtual memory, committed in
// fixed-size slots that are reused once released, each slot holding a header that
// describes the pixel rows behind it.
#pragma once

#include <list>

#include "TempDC.h"
#include "platform/gdi.h"
#include "platform/types.h"

// What a slot starts with; the first word is the header's own size and marks a slot.
struct VMImageHeader {
  DWORD size;
  DibInfo dib;
  BITMAP bitmap;  // the decoded image's record, pixel address 0
  void* pixels;   // the rows, right behind the header
};
constexpr DWORD kVMImageHeaderSize = sizeof(VMImageHeader);

// A list of values with the operations the slot lists use.
template <typename T>
class AcList {
 public:
  virtual ~AcList() { RemoveAll(); }
  int AddTail(const T& value) {
    m_items.push_back(value);
    return 1;
  }
  typename std::list<T>::iterator Remove(typename std::list<T>::iterator node) { return m_items.erase(node); }
  void RemoveAll() { m_items.clear(); }
  size_t GetCount() const { return m_items.size(); }
  std::list<T>& Items() { return m_items; }

 private:
  std::list<T> m_items;
};

class AcShareVLoc {
 public:
  struct _vloc_ {
    void* address;
    DWORD size;
  };

  AcShareVLoc() = default;
  virtual ~AcShareVLoc();
  AcShareVLoc(const AcShareVLoc&) = delete;
  AcShareVLoc& operator=(const AcShareVLoc&) = delete;

  int Init(DWORD reservedSize, DWORD step, DWORD commitSize);
  void* Commit(DWORD wantedSize);
  void Release(void* address);
  void Helper_Decommit(void* address, DWORD size);
  void Deinit();
  bool IsInit() const { return m_pBase != nullptr; }
  BYTE* Base() const { return m_pBase; }

 private:
  BYTE* m_pBase = nullptr;
  BYTE* m_pNext = nullptr;
  DWORD m_nReserved = 0;
  DWORD m_nStep = 0;
  DWORD m_nCommit = 0;
  AcList<_vloc_> m_lFree;
  AcList<_vloc_> m_lUsed;
};

class CVMImageLoader {
 public:
  CVMImageLoader() = default;
  virtual ~CVMImageLoader() = default;
  CVMImageLoader(const CVMImageLoader&) = delete;
  CVMImageLoader& operator=(const CVMImageLoader&) = delete;

  int Init(DWORD reservedSize, DWORD slotSize);
  // path: a device path. The slot, or null.
  void* LoadImageFile(LPCWSTR path);
  void Unload(void* slot);
  // Draws part of the image unscaled; the scan lines drawn, or 0.
  int Draw(HDC dc, int x, int y, int width, int height, const void* slot, int srcX, int srcY, DWORD rop) const;
  void Deinit();

 private:
  AcShareVLoc m_vloc;
  DWORD m_nSlotSize = 0;
  int m_bInit = 0;
};
