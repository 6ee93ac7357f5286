// Virtual memory: address space reserved in one piece and committed page by page.
//
// MEM_RESERVE takes address space without access; MEM_COMMIT makes pages of a reservation
// readable and writable (zero when first committed or committed again after a decommit;
// committing committed pages keeps them). MEM_COMMIT with a null address reserves and
// commits at once. MEM_DECOMMIT gives the pages' memory back and leaves them reserved;
// MEM_RELEASE, with size 0 and the reservation's base, gives back the whole reservation.
// Sizes round up to whole pages and addresses down. An address or range outside the
// reservations made here fails with ERROR_INVALID_ADDRESS, a wrong combination of flags or
// sizes with ERROR_INVALID_PARAMETER, a host refusal with ERROR_NOT_ENOUGH_MEMORY.
#pragma once

#include "platform/kernel.h"
#include "platform/types.h"

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define PAGE_NOACCESS 0x01u
#define ERROR_INVALID_ADDRESS 487L

// protect: PAGE_NOACCESS, PAGE_READONLY or PAGE_READWRITE (only PAGE_READWRITE commits
// usable pages; reservations are always without access).
PLATFORM_API LPVOID VirtualAlloc(LPVOID address, size_t size, DWORD allocationType, DWORD protect);
PLATFORM_API BOOL VirtualFree(LPVOID address, size_t size, DWORD freeType);
