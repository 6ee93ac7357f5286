/*
 * Keeps decoded images in equal slots cut from one reserved address range. CVMImageLoader decodes
 * a file, checks that its rows fit a slot, gets the slot from AcShareVLoc and copies header and
 * rows into it, after which the bitmap is deleted. The slot pointer is the caller's handle for
 * Draw and Unload. Init has to succeed before anything can be loaded, and slot pointers must not
 * be used after Deinit, which gives the range back.
 */
#include "VMImage.h"

#include <cstring>

#include "Log.h"
#include "platform/vm.h"

// Deinit walks both lists to decommit their slots, so they are emptied after it.
AcShareVLoc::~AcShareVLoc() {
  Deinit();
  m_lUsed.RemoveAll();
  m_lFree.RemoveAll();
}

int AcShareVLoc::Init(DWORD reservedSize, DWORD step, DWORD commitSize) {
  if (m_pBase != nullptr) {
    TYPHRA_LOG(2, u"[AcShareVLoc::Init] Already init \r\n");
    return 0;
  }
  m_nStep = step;
  m_nCommit = commitSize;
  void* base = VirtualAlloc(nullptr, reservedSize, MEM_RESERVE, PAGE_NOACCESS);
  if (base == nullptr) {
    TYPHRA_LOG(2, u"[AcShareVLoc::Init] Virtual Alloc fail \r\n");
    return 0;
  }
  m_pBase = m_pNext = static_cast<BYTE*>(base);
  m_nReserved = reservedSize;
  return 1;
}

void* AcShareVLoc::Commit(DWORD wantedSize) {
  if (m_pBase == nullptr) {
    TYPHRA_LOG(2, u"[AcShareVLoc::Commit] AcShareVLoc doesn't be inited. \r\n");
    return nullptr;
  }
  if (m_lFree.GetCount() != 0) {
    if (m_nCommit < wantedSize) {
      TYPHRA_LOG(2, u"[AcShareVLoc::Commit] desire size large than commit size. \r\n");
      return nullptr;
    }
    // A released slot is still committed, so it is reused without VirtualAlloc and holds its old
    // bytes. The record is copied first because Remove destroys the list node.
    auto head = m_lFree.Items().begin();
    _vloc_ slot = *head;
    m_lUsed.AddTail(slot);
    m_lFree.Remove(head);
    return slot.address;
  }
  // Compared as offsets so the end of the range cannot wrap.
  const size_t used = static_cast<size_t>(m_pNext - m_pBase);
  // With 0x30000 bytes reserved and step and commit size 0x10000, the fourth slot finds used at
  // 0x30000 and nothing left. The first test keeps the subtraction from wrapping when a step
  // larger than the commit size has carried m_pNext past the end.
  if (used > m_nReserved || m_nCommit > m_nReserved - used) {
    TYPHRA_LOG(2, u"[AcShareVLoc::Commit] out of reserved range \r\n");
    return nullptr;
  }
  void* address = VirtualAlloc(m_pNext, m_nCommit, MEM_COMMIT, PAGE_READWRITE);
  if (address == nullptr) {
    TYPHRA_LOG(2, u"[AcShareVLoc::Commit] Commit faild \r\n");
    return nullptr;
  }
  m_lUsed.AddTail(_vloc_{address, m_nCommit});
  m_pNext += m_nStep;
  return address;
}

// Moves the record from the used to the free list and leaves the memory committed. An address at
// which no used slot starts is ignored.
void AcShareVLoc::Release(void* address) {
  if (m_pBase == nullptr || address == nullptr) return;
  auto& used = m_lUsed.Items();
  for (auto it = used.begin(); it != used.end(); ++it) {
    if (it->address == address) {
      m_lFree.AddTail(*it);
      m_lUsed.Remove(it);
      return;
    }
  }
}

void AcShareVLoc::Helper_Decommit(void* address, DWORD size) {
  // Size 0 with the base address would make MEM_DECOMMIT take the whole region.
  if (address == nullptr || size == 0) return;
  if (!VirtualFree(address, size, MEM_DECOMMIT)) TYPHRA_LOG(2, u"[AcShareVLoc::Helper_Decommit] failed \r\n");
}

void AcShareVLoc::Deinit() {
  if (m_pBase == nullptr) return;
  for (const _vloc_& slot : m_lUsed.Items()) Helper_Decommit(slot.address, slot.size);
  for (const _vloc_& slot : m_lFree.Items()) Helper_Decommit(slot.address, slot.size);
  if (!VirtualFree(m_pBase, 0, MEM_RELEASE)) TYPHRA_LOG(2, u"[AcShareVLoc::Deinit] VirtualFree fail \r\n");
  m_pBase = nullptr;
  m_nReserved = 0;
}

int CVMImageLoader::Init(DWORD reservedSize, DWORD slotSize) {
  m_nSlotSize = slotSize;
  m_bInit = m_vloc.Init(reservedSize, slotSize, slotSize);
  return m_bInit;
}

void* CVMImageLoader::LoadImageFile(LPCWSTR path) {
  HBITMAP image = SHLoadImageFile(path);
  if (image == nullptr) {
    TYPHRA_LOG(2, u"[CVMImageLoader::LoadImageFile] SHLoadImageFile fail error code = %x \r\n",
               static_cast<unsigned>(GetLastError()));
    return nullptr;
  }
  void* slot = nullptr;
  BITMAP bm{};
  if (GetObjectW(image, sizeof(BITMAP), &bm) != static_cast<int>(sizeof(BITMAP)) || bm.bmBits == nullptr) {
    TYPHRA_LOG(2, u"[CVMImageLoader::LoadImageFile] GetObject fail to retrieve BITMAP structure \r\n");
  } else {
    // Multiplied in 64 bits so that a large bitmap cannot wrap to a size that seems to fit. 640
    // bytes per row and 100 rows need 64000 bytes plus the header.
    const unsigned long long rows = static_cast<unsigned long long>(bm.bmWidthBytes) * static_cast<unsigned>(bm.bmHeight);
    if (rows + kVMImageHeaderSize > m_nSlotSize) {
      TYPHRA_LOG(2, u"[CVMImageLoader::LoadImageFile] Out of slot size \r\n");
    } else if ((slot = m_vloc.Commit(static_cast<DWORD>(rows + kVMImageHeaderSize))) == nullptr) {
      TYPHRA_LOG(2, u"[CVMImageLoader::LoadImageFile] Commit fail \r\n");
    } else {
      VMImageHeader header{};
      header.size = kVMImageHeaderSize;
      BuildDibInfo(&header.dib, bm.bmWidth, bm.bmHeight, bm.bmBitsPixel);
      header.bitmap = bm;
      // The decoder's pixel memory goes away with the bitmap below, so its address is not kept;
      // pixels points into the slot instead.
      header.bitmap.bmBits = nullptr;
      header.pixels = static_cast<BYTE*>(slot) + kVMImageHeaderSize;
      std::memcpy(slot, &header, sizeof(header));
      std::memcpy(header.pixels, bm.bmBits, static_cast<size_t>(rows));
    }
  }
  DeleteObject(image);
  return slot;
}

namespace {
// Null, or a first word other than the header size, gives null; Unload then does nothing and Draw
// returns 0.
const VMImageHeader* SlotHeader(const void* slot) {
  if (slot == nullptr) return nullptr;
  DWORD marker;
  std::memcpy(&marker, slot, sizeof(marker));
  return marker == kVMImageHeaderSize ? static_cast<const VMImageHeader*>(slot) : nullptr;
}
}  // namespace

void CVMImageLoader::Unload(void* slot) {
  if (const VMImageHeader* header = SlotHeader(slot)) {
    m_vloc.Release(static_cast<BYTE*>(header->pixels) - kVMImageHeaderSize);
  }
}

int CVMImageLoader::Draw(HDC dc, int x, int y, int width, int height, const void* slot, int srcX, int srcY,
                         DWORD rop) const {
  const VMImageHeader* header = SlotHeader(slot);
  if (dc == nullptr || header == nullptr) return 0;
  // The cast works because the masks follow the header directly, where BITMAPINFO has its colour
  // table.
  return StretchDIBits(dc, x, y, width, height, srcX, srcY, width, height, header->pixels,
                       reinterpret_cast<const BITMAPINFO*>(&header->dib), DIB_RGB_COLORS, rop);
}

void CVMImageLoader::Deinit() {
  if (!m_bInit) return;
  m_vloc.Deinit();
  m_bInit = 0;
  m_nSlotSize = 0;
}
