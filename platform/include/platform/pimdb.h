// The device's embedded databases, read-only: a volume file holds databases of records, a
// record holds properties. The contacts live in the volume "\pim.vol", database
// "Contacts Database".
//
// A volume file is text of our own (UTF-8), one item a line; blank lines and lines that
// start with '#' are passed over:
//
//   database Contacts Database        starts a database with that name
//   record                            starts a record of the database
//   0080001F Anna                     a property: id in 8 hex digits, one blank, value
//   end                               ends the record
//
// A property whose type (the id's low 16 bits) is 0x001F holds the rest of the line as
// text; any other type holds a 32-bit number, decimal or 0x-hexadecimal. Anything else
// (an unknown line, a property outside a record, a record left open, a bad number) makes
// the volume unreadable: mounting it fails with ERROR_BAD_FORMAT.
#pragma once

#include "platform/types.h"

#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif

typedef DWORD CEOID;
typedef DWORD CEPROPID;

struct CEGUID {
  DWORD Data1;
  DWORD Data2;
  DWORD Data3;
  DWORD Data4;
};
typedef CEGUID* PCEGUID;

#define CEVT_LPWSTR 0x001Fu
#define CEVT_UI4 0x0013u
#define CEVT_RECID 0x0066u
#define TypeFromPropID(id) ((id) & 0xFFFFu)

// Flags of a property value a read gives: the record does not have it.
#define CEDB_PROPNOTFOUND 0x0400u

struct CEPROPVAL {
  CEPROPID propid;
  WORD wLenData;
  WORD wFlags;
  union {
    DWORD ulVal;
    LPWSTR lpwstr;  // points into the read's buffer
  } val;
};

// Mounts the volume file (a device path); only OPEN_EXISTING. The guid names the volume
// in the calls below. FALSE with ERROR_FILE_NOT_FOUND or ERROR_BAD_FORMAT.
PLATFORM_API BOOL CeMountDBVolEx(PCEGUID guid, LPCWSTR volume, void* options, DWORD flags);
PLATFORM_API BOOL CeUnmountDBVol(PCEGUID guid);
// A session on a mounted volume; INVALID_HANDLE_VALUE when the volume is not mounted.
PLATFORM_API HANDLE CeCreateSession(PCEGUID guid);

#define CEDB_AUTOINCREMENT 0x00000001u
// Opens a database of the session's volume by name (oid and the rest are not used); with
// CEDB_AUTOINCREMENT each read moves on to the next record. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when the volume has no such database.
PLATFORM_API HANDLE CeOpenDatabaseInSession(HANDLE session, PCEGUID guid, CEOID* oid, LPCWSTR name, void* sortOrder,
                                            DWORD flags, void* notify);

#define CEDB_SEEK_BEGINNING 0x00000004u
// Only CEDB_SEEK_BEGINNING: the first record's id, 0 (ERROR_NO_MORE_ITEMS) when empty.
PLATFORM_API CEOID CeSeekDatabaseEx(HANDLE database, DWORD seekType, DWORD value, WORD valueCount, LPDWORD index);

#define CEDB_ALLOWREALLOC 0x00000001u
// Reads the asked properties of the record at the read position into *buffer: the
// CEPROPVAL array in the order asked (a missing one flagged CEDB_PROPNOTFOUND), followed
// by the texts. With CEDB_ALLOWREALLOC a null or small buffer is (re)allocated with
// LocalAlloc / LocalReAlloc and the caller frees it with LocalFree. Gives the record's id,
// or 0 with ERROR_NO_MORE_ITEMS after the last record.
PLATFORM_API CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, WORD* propCount, CEPROPID* propIds,
                                       BYTE** buffer, DWORD* bufferSize, HANDLE heap);

// Process memory of the reads' buffers.
typedef void* HLOCAL;
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
PLATFORM_API HLOCAL LocalAlloc(UINT flags, size_t bytes);
PLATFORM_API HLOCAL LocalReAlloc(HLOCAL memory, size_t bytes, UINT flags);
PLATFORM_API HLOCAL LocalFree(HLOCAL memory);  // null on success
