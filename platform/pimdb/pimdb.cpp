// The embedded databases as a stand-in: a volume is a text file under the device root,
// read whole when it is mounted (the format is in platform/pimdb.h); sessions and
// databases are handles onto that copy.
#include "platform/pimdb.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "../src/internal.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

// Serves record databases for reading from text volumes. Mounting parses a whole file into a
// Volume and puts it in one mutex-guarded table, under a number the caller gets back in the GUID.
// A session is made from that GUID and a database handle from the session; seeking resets the
// handle's position and reads may advance it. Handles share ownership of the parsed copy, so
// unmounting stops new sessions while open handles go on reading. The LocalAlloc family supplies
// the buffers that reads may grow.
struct Property {
  CEPROPID id = 0;
  DWORD number = 0;
  std::u16string text;
};

struct Record {
  CEOID oid = 0;
  std::vector<Property> properties;
};

struct Database {
  std::u16string name;
  std::vector<Record> records;
};

struct Volume {
  std::vector<Database> databases;
};

// Sessions and databases have the same Kind, so the calls must test database to tell which of the
// two a handle is.
struct DbObject : Object {
  DbObject() : Object(Kind::Database) {}
  // Keeps alive the Volume whose element database points to.
  std::shared_ptr<const Volume> volume;
  const Database* database = nullptr;  // null for a session
  // Index of the next record to read; equal to the record count once reading has passed the last
  // one.
  size_t position = 0;
  bool autoIncrement = false;
};

struct Mounts {
  std::mutex mutex;
  // Keyed by the Data1 field of the GUID that mounting gave out.
  std::map<DWORD, std::shared_ptr<const Volume>> volumes;
  DWORD next = 1;
};

Mounts& TheMounts() {
  // Never deleted, so it stays usable for code that runs during program exit.
  static Mounts* mounts = new Mounts;
  return *mounts;
}

// Takes decimal or 0x hexadecimal that fits 32 bits and writes value only on success. A leading
// zero does not mean octal: "010" gives 10, "0x10" gives 16.
bool ParseNumber(const std::string& text, DWORD* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoull reports overflow through errno but does not clear it on success, so an older error
  // has to be wiped first.
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10);
  if (errno != 0 || end == nullptr || *end != 0 || v > 0xFFFFFFFFull || text[0] == '-' || text[0] == '+') return false;
  *value = static_cast<DWORD>(v);
  return true;
}

bool IsHex8(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text) {
    // isxdigit is undefined for negative values, which a plain char above 0x7F may have, hence the
    // cast.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The volume file's databases; false when a line is not of the format.
bool ParseVolume(std::istream& in, Volume* volume) {
  std::string line;
  // Set between "record" and "end". The pointer into the vector stays valid because a new database
  // or record is refused while it is set.
  Record* record = nullptr;
  // Runs on across all databases of the volume, and starts at 1 because 0 is what the calls return
  // on failure.
  CEOID nextOid = 1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first);
    if (line.rfind("database ", 0) == 0) {
      // The prefix is 9 characters long, so a line of that size has no name.
      if (record != nullptr || line.size() <= 9) return false;
      volume->databases.push_back(Database{Utf8ToUtf16(line.substr(9)), {}});
    } else if (line == "record") {
      if (record != nullptr || volume->databases.empty()) return false;
      volume->databases.back().records.push_back(Record{nextOid++, {}});
      record = &volume->databases.back().records.back();
    } else if (line == "end") {
      if (record == nullptr) return false;
      record = nullptr;
    } else {
      // In "0001001F Anna" the id is characters 0 to 7, the blank is 8 and the value starts at 9.
      // A text value may be missing and is then empty; a missing number fails in ParseNumber.
      std::string id = line.substr(0, 8);
      if (record == nullptr || !IsHex8(id) || (line.size() > 8 && line[8] != ' ')) return false;
      Property p;
      p.id = static_cast<CEPROPID>(std::strtoul(id.c_str(), nullptr, 16));
      std::string value = line.size() > 9 ? line.substr(9) : std::string();
      if (TypeFromPropID(p.id) == CEVT_LPWSTR) {
        p.text = Utf8ToUtf16(value);
      } else if (!ParseNumber(value, &p.number)) {
        return false;
      }
      record->properties.push_back(std::move(p));
    }
  }
  // A last record without its "end" makes the whole file invalid.
  return record == nullptr;
}

std::shared_ptr<const Volume> MountedVolume(const CEGUID* guid) {
  if (guid == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(TheMounts().mutex);
  auto it = TheMounts().volumes.find(guid->Data1);
  return it == TheMounts().volumes.end() ? nullptr : it->second;
}

const Property* FindProperty(const Record& record, CEPROPID id) {
  for (const Property& p : record.properties) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

}  // namespace
}  // namespace platform

using namespace platform;

BOOL CeMountDBVolEx(PCEGUID guid, LPCWSTR volume, void*, DWORD flags) {
  if (guid == nullptr || volume == nullptr || flags != OPEN_EXISTING) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::string host;
  if (!PlatformResolvePath(volume, &host)) return FALSE;
  std::ifstream in(host, std::ios::binary);
  if (!in) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  // Parsed into a private copy before the lock is taken, so a bad file leaves the table untouched
  // and a long read holds up no other call.
  auto parsed = std::make_shared<Volume>();
  if (!ParseVolume(in, parsed.get())) return Fail(ERROR_BAD_FORMAT, FALSE);
  std::lock_guard<std::mutex> lock(TheMounts().mutex);
  DWORD id = TheMounts().next++;
  TheMounts().volumes[id] = parsed;
  *guid = CEGUID{id, 0, 0, 0};
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CeUnmountDBVol(PCEGUID guid) {
  if (guid == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> lock(TheMounts().mutex);
  if (TheMounts().volumes.erase(guid->Data1) == 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  return TRUE;
}

HANDLE CeCreateSession(PCEGUID guid) {
  auto volume = MountedVolume(guid);
  if (!volume) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  auto session = std::make_shared<DbObject>();
  session->volume = volume;
  HANDLE h = InsertHandle(session);
  return h != nullptr ? h : INVALID_HANDLE_VALUE;
}

HANDLE CeOpenDatabaseInSession(HANDLE session, PCEGUID, CEOID*, LPCWSTR name, void*, DWORD flags, void*) {
  auto s = Lookup<DbObject>(session, Kind::Database);
  if (!s || s->database != nullptr) return Fail(ERROR_INVALID_HANDLE, INVALID_HANDLE_VALUE);
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  for (const Database& d : s->volume->databases) {
    // The comparison is exact, including case, and the first of several equal names wins.
    if (d.name != name) continue;
    auto db = std::make_shared<DbObject>();
    db->volume = s->volume;
    db->database = &d;
    db->autoIncrement = (flags & CEDB_AUTOINCREMENT) != 0;
    HANDLE h = InsertHandle(db);
    return h != nullptr ? h : INVALID_HANDLE_VALUE;
  }
  return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
}

CEOID CeSeekDatabaseEx(HANDLE database, DWORD seekType, DWORD, WORD, LPDWORD index) {
  auto db = Lookup<DbObject>(database, Kind::Database);
  if (!db || db->database == nullptr) return Fail(ERROR_INVALID_HANDLE, CEOID(0));
  if (seekType != CEDB_SEEK_BEGINNING) return Fail(ERROR_INVALID_PARAMETER, CEOID(0));
  // Position and index are reset even when the database turns out to be empty.
  db->position = 0;
  if (index != nullptr) *index = 0;
  if (db->database->records.empty()) return Fail(ERROR_NO_MORE_ITEMS, CEOID(0));
  return db->database->records[0].oid;
}

// Works in two passes: the first measures, the second fills. The buffer holds one CEPROPVAL per
// requested id, in the order asked, followed by the texts they point to, so those pointers last
// only as long as the buffer's contents.
CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, WORD* propCount, CEPROPID* propIds, BYTE** buffer,
                          DWORD* bufferSize, HANDLE) {
  auto db = Lookup<DbObject>(database, Kind::Database);
  if (!db || db->database == nullptr) return Fail(ERROR_INVALID_HANDLE, CEOID(0));
  if (propCount == nullptr || buffer == nullptr || bufferSize == nullptr || (*propCount > 0 && propIds == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER, CEOID(0));
  }
  if (db->position >= db->database->records.size()) return Fail(ERROR_NO_MORE_ITEMS, CEOID(0));
  const Record& record = db->database->records[db->position];
  const WORD count = *propCount;
  // Two properties, one of them the text "Anna", need 2 * sizeof(CEPROPVAL) + 10 bytes: four
  // characters and a terminator, two bytes each.
  size_t size = sizeof(CEPROPVAL) * count;
  for (WORD i = 0; i < count; ++i) {
    const Property* p = FindProperty(record, propIds[i]);
    if (p != nullptr && TypeFromPropID(p->id) == CEVT_LPWSTR) size += (p->text.size() + 1) * sizeof(WCHAR);
  }
  if (size > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY, CEOID(0));
  if (*buffer == nullptr || *bufferSize < size) {
    if ((flags & CEDB_ALLOWREALLOC) == 0) return Fail(ERROR_INSUFFICIENT_BUFFER, CEOID(0));
    // If growing fails, the old block and the caller's pointer and size stay as they were.
    HLOCAL grown = *buffer == nullptr ? LocalAlloc(LMEM_FIXED, size) : LocalReAlloc(*buffer, size, 0);
    if (grown == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, CEOID(0));
    *buffer = static_cast<BYTE*>(grown);
    *bufferSize = static_cast<DWORD>(size);
  }
  auto* values = reinterpret_cast<CEPROPVAL*>(*buffer);
  auto* text = reinterpret_cast<WCHAR*>(*buffer + sizeof(CEPROPVAL) * count);
  for (WORD i = 0; i < count; ++i) {
    CEPROPVAL& v = values[i];
    std::memset(&v, 0, sizeof v);
    v.propid = propIds[i];
    const Property* p = FindProperty(record, propIds[i]);
    // A missing property is no failure: its entry is flagged and the call still returns the
    // record's oid.
    if (p == nullptr) {
      v.wFlags = CEDB_PROPNOTFOUND;
    } else if (TypeFromPropID(p->id) == CEVT_LPWSTR) {
      std::memcpy(text, p->text.data(), p->text.size() * sizeof(WCHAR));
      text[p->text.size()] = 0;
      v.val.lpwstr = text;
      v.wLenData = static_cast<WORD>(std::min<size_t>((p->text.size() + 1) * sizeof(WCHAR), 0xFFFF));
      text += p->text.size() + 1;
    } else {
      v.val.ulVal = p->number;
    }
  }
  // Reached only on success, so a caller told that its buffer is too small can retry the same
  // record. Without the flag, repeated reads give the same record.
  if (db->autoIncrement) ++db->position;
  SetLastError(ERROR_SUCCESS);
  return record.oid;
}

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  // Zero bytes become one, since malloc(0) may return null and would look like a failure.
  void* p = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
  return p != nullptr ? p : Fail(ERROR_NOT_ENOUGH_MEMORY, HLOCAL(nullptr));
}

// Contents are kept but the block may move, and added bytes are not zeroed.
HLOCAL LocalReAlloc(HLOCAL memory, size_t bytes, UINT) {
  void* p = std::realloc(memory, bytes == 0 ? 1 : bytes);
  return p != nullptr ? p : Fail(ERROR_NOT_ENOUGH_MEMORY, HLOCAL(nullptr));
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
