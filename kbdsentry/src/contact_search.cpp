// The contact search engine: a cache of every contact's names, phone numbers and e-mail
// addresses from the device's contacts database, searched with the OS-services matcher.
#include "contact_search.h"

#include <cstring>
#include <new>

#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/pimdb.h>

namespace kbdsentry {

namespace {

constexpr WCHAR kVolume[] = u"\\pim.vol";
constexpr WCHAR kDatabase[] = u"Contacts Database";

// The properties read of each contact, in this order: its id, three names, twelve phone
// numbers, three e-mail addresses.
constexpr CEPROPID kContactProperties[] = {
    0x10000066,                                                                         // id
    0x0080001F, 0x0082001F, 0x0084001F,                                                 // names
    0x0096001F, 0x0097001F, 0x0098001F, 0x0099001F, 0x009A001F, 0x009B001F,             // phones
    0x009C001F, 0x009D001F, 0x009E001F, 0x009F001F, 0x00A0001F, 0x00A1001F,             //
    0x0090001F, 0x0091001F, 0x0092001F,                                                 // e-mails
};
constexpr WORD kPropertyCount = sizeof kContactProperties / sizeof kContactProperties[0];
constexpr int kFirstName = 1, kFirstPhone = 4, kFirstEmail = 16;
// 1 id + 3 names + 12 phones + 3 e-mails = 19, so the groups start at 0, 1, 4 and 16. A property
// added or moved needs these indexes and the loops in RecordFrom changed with it.
static_assert(kPropertyCount == 19);

bool Present(const CEPROPVAL& v) { return (v.wFlags & CEDB_PROPNOTFOUND) == 0; }

// An absent property and a null string pointer both become empty text.
std::u16string Text(const CEPROPVAL& v) {
  return Present(v) && v.val.lpwstr != nullptr ? std::u16string(v.val.lpwstr) : std::u16string();
}

ContactRecord RecordFrom(const CEPROPVAL* values) {
  ContactRecord r;
  // Flips the top bit of the stored id: 0x80000005 becomes 5. An absent id stays 0.
  if (Present(values[0])) r.id = static_cast<std::int32_t>(values[0].val.ulVal ^ 0x80000000u);
  // Names keep their position even when absent, since Search relies on names[0]; phones and
  // e-mails are packed instead.
  for (int i = 0; i < 3; ++i) r.names[i] = Text(values[kFirstName + i]);
  for (int i = 0; i < 12; ++i) {
    // With only the first and fourth numbers present, they land in phones[0] and phones[1] and
    // phoneCount is 2.
    if (Present(values[kFirstPhone + i])) r.phones[r.phoneCount++] = Text(values[kFirstPhone + i]);
  }
  for (int i = 0; i < 3; ++i) {
    if (Present(values[kFirstEmail + i])) r.emails[r.emailCount++] = Text(values[kFirstEmail + i]);
  }
  return r;
}

// The text into a result field: at most 259 units and the terminating 0.
void CopyField(WCHAR* field, const std::u16string& text) {
  // One unit is kept for the terminator, so a text of 300 units is cut to 259 and the 0 goes to
  // index 259.
  const size_t n = text.size() < ContactTextUnits - 1 ? text.size() : ContactTextUnits - 1;
  std::memcpy(field, text.data(), n * sizeof(WCHAR));
  field[n] = 0;
}

// Stops at the end of the field, so a query that fills it without a terminating 0 is not read past
// its end.
size_t FieldLength(const WCHAR* field) {
  size_t n = 0;
  while (n < ContactTextUnits && field[n] != 0) ++n;
  return n;
}

}  // namespace

TAttendee::TAttendee() {
  LoadFromDB();
  m_hOssvcs = LoadLibraryW(u"ossvcs.dll");
  if (m_hOssvcs != nullptr) {
    // The export is asked for by ordinal, passed as a small integer in place of the name pointer.
    // When the library or the export is missing, m_pfnMatch stays null and Search refuses to run.
    m_pfnMatch = reinterpret_cast<ContactMatcher>(
        GetProcAddressW(m_hOssvcs, reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(kMatcherOrdinal))));
  }
}

TAttendee::~TAttendee() {
  m_cache.clear();
  // m_pfnMatch points into this library, so it must stay loaded as long as the object can search.
  if (m_hOssvcs != nullptr) FreeLibrary(m_hOssvcs);
}

// Opens volume, session and database in that order, and each failure undoes the steps before it in
// reverse. These early returns come before the cache is touched, so a failed reload leaves the
// earlier contacts searchable.
bool TAttendee::LoadFromDB() {
  CEGUID volume{};
  if (!CeMountDBVolEx(&volume, kVolume, nullptr, OPEN_EXISTING)) {
    OutputDebugStringW(u"[TAttendee::LoadAttendeeByFilter] Mount database fail\n");
    return false;
  }
  HANDLE session = CeCreateSession(&volume);
  if (session == INVALID_HANDLE_VALUE || session == nullptr) {
    OutputDebugStringW(u"[TAttendee::LoadFromDB] Create session fail\n");
    CeUnmountDBVol(&volume);
    return false;
  }
  // With CEDB_AUTOINCREMENT each read moves on to the next record, so the loop below seeks just
  // once, to the beginning.
  HANDLE database = CeOpenDatabaseInSession(session, &volume, nullptr, kDatabase, nullptr, CEDB_AUTOINCREMENT, nullptr);
  if (database == INVALID_HANDLE_VALUE || database == nullptr) {
    OutputDebugStringW(u"[TAttendee::LoadFromDB] Open database fail\n");
    CloseHandle(session);
    CeUnmountDBVol(&volume);
    return false;
  }
  bool loaded = true;
  BYTE* buffer = nullptr;
  try {
    // A reload overwrites the old entries in place, appends past them and cuts what is left over.
    // With 5 cached contacts, reading 7 appends 2, while reading 3 shrinks the cache to 3.
    const size_t before = m_cache.size();
    size_t read = 0;
    CeSeekDatabaseEx(database, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
    for (;;) {
      // The count and the id array are passed as writable arguments, so both are set afresh for
      // each record.
      WORD count = kPropertyCount;
      CEPROPID ids[kPropertyCount];
      std::memcpy(ids, kContactProperties, sizeof ids);
      DWORD size = 0;
      buffer = nullptr;
      if (CeReadRecordPropsEx(database, CEDB_ALLOWREALLOC, &count, ids, &buffer, &size, nullptr) == 0) break;
      // A read that gives fewer values than asked has nothing we can place.
      ContactRecord record = count == kPropertyCount && buffer != nullptr
                                 ? RecordFrom(reinterpret_cast<const CEPROPVAL*>(buffer))
                                 : ContactRecord{};
      // The string pointers in the values lead into this buffer, so it can be freed only after
      // RecordFrom has copied the texts. Setting it to null afterwards keeps the handler below
      // from freeing it a second time.
      LocalFree(buffer);
      buffer = nullptr;
      if (read < before) {
        m_cache[read] = std::move(record);
      } else {
        m_cache.push_back(std::move(record));
      }
      ++read;
    }
    if (buffer != nullptr) LocalFree(buffer);
    buffer = nullptr;
    if (read < m_cache.size()) m_cache.resize(read);
  } catch (...) {
    OutputDebugStringW(u"TAttendee::LoadFromDB::exception caught and recovered\n");
    if (buffer != nullptr) LocalFree(buffer);
    loaded = false;
  }
  CloseHandle(database);
  CloseHandle(session);
  CeUnmountDBVol(&volume);
  return loaded;
}

// Trailing blanks go first, so a query of blanks alone is already empty when the leading ones are
// counted. For "  ab " the length becomes 4 and lead 2; "ab" moves to the front and units 2 and 3
// are zeroed.
void TAttendee::TrimQuery(WCHAR* query) {
  size_t n = FieldLength(query);
  while (n > 0 && query[n - 1] == u' ') query[--n] = 0;
  size_t lead = 0;
  while (lead < n && query[lead] == u' ') ++lead;
  if (lead == 0) return;
  std::memmove(query, query + lead, (n - lead) * sizeof(WCHAR));
  for (size_t i = n - lead; i < n; ++i) query[i] = 0;
}

bool TAttendee::Matches(const std::u16string& query, const std::u16string& text) {
  // Calls the matcher without a null check, so it may run only after Search has found m_pfnMatch
  // set. All calls of one search share m_work.
  return m_pfnMatch(query.c_str(), text.c_str(), kMatchMode, m_work) != FALSE;
}

bool TAttendee::AddResult(const std::u16string& name, const std::u16string& value, std::int32_t kind) {
  // The slot is written before the capacity is compared, so the caller must have room for one more
  // on entry. Search ensures this by requiring cap > 0 and stopping at the first false.
  ContactSearchResult& slot = m_pResults[m_nResults];
  CopyField(slot.name, name);
  CopyField(slot.value, value);
  slot.kind = kind;
  ++m_nResults;
  return m_nResults < m_nCapacity;
}

bool TAttendee::Search(std::int32_t kind, WCHAR* query, ContactSearchResult* results, std::int32_t* count) {
  // On entry *count is the capacity of results: 500 is lowered to 200, while 0 or less stops the
  // search from running.
  const std::int32_t cap = *count < SearchResultMax ? *count : SearchResultMax;
  bool runs = !m_cache.empty() && kind != 0 && m_pfnMatch != nullptr && results != nullptr && query != nullptr && cap > 0;
  std::u16string q;
  if (runs) {
    TrimQuery(query);
    q.assign(query, FieldLength(query));
    runs = !q.empty();
  }
  if (!runs) {
    *count = 0;
    return false;
  }
  m_nResults = 0;
  m_pResults = results;
  m_nCapacity = cap;
  std::memset(m_work, 0, sizeof m_work);
  // A non-zero kind that is none of the named ones selects neither group, and the search succeeds
  // with no results.
  const bool phones = kind == SearchPhoneNumbers || kind == SearchBoth;
  const bool emails = kind == SearchEmailAddresses || kind == SearchBoth;
  bool room = true;
  for (const ContactRecord& contact : m_cache) {
    // Only the first name is matched, and it is also the name copied into each result of this
    // contact.
    const std::u16string& name = contact.names[0];
    // A contact whose name matches gives all its numbers and addresses.
    const bool all = (phones || emails) && Matches(q, name);
    for (std::int32_t i = 0; room && phones && i < contact.phoneCount; ++i) {
      if (all || Matches(q, contact.phones[i])) room = AddResult(name, contact.phones[i], ResultPhoneNumber);
    }
    // Room is shared by both loops, so phone numbers that fill the results also keep out the
    // e-mail addresses.
    for (std::int32_t i = 0; room && emails && i < contact.emailCount; ++i) {
      if (all || Matches(q, contact.emails[i])) room = AddResult(name, contact.emails[i], ResultEmailAddress);
    }
    if (!room) break;
  }
  *count = m_nResults;
  // The results array belongs to the caller, so its pointer is not kept beyond the call.
  m_nResults = 0;
  m_pResults = nullptr;
  return true;
}

}  // namespace kbdsentry
