// What a program that loads Kbdsentry by name sees of its contact search: the request and
// result records, the names and types of the four exports.
//
// An engine copies the names, phone numbers and e-mail addresses of every contact into a
// cache when it is made (and again on UpdateContactDatabase); a search (action 1) writes
// the phone numbers and/or e-mail addresses whose contact name or own text matches the
// query into the caller's results.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/types.h>

namespace kbdsentry {

inline constexpr std::int32_t SearchResultMax = 200;
inline constexpr size_t ContactTextUnits = 260;  // a text field with its terminating 0

enum ContactSearchKind : std::int32_t {
  SearchPhoneNumbers = 1,
  SearchEmailAddresses = 2,
  SearchBoth = 5,
};

enum ContactResultKind : std::int32_t {
  ResultPhoneNumber = 0,
  ResultEmailAddress = 1,
};

enum ContactSearchAction : std::int32_t {
  ActionSearch = 1,      // param: ContactSearchRequest*
  ActionResultMax = 2,   // param: std::int32_t*, set to SearchResultMax
};

// One result, in the caller's memory. Texts longer than 259 units are cut there.
struct ContactSearchResult {
  WCHAR name[ContactTextUnits];   // the contact's first name string
  WCHAR value[ContactTextUnits];  // the phone number or e-mail address
  std::int32_t kind;              // ContactResultKind
};
static_assert(sizeof(ContactSearchResult) == 1044);
static_assert(offsetof(ContactSearchResult, value) == 520);
static_assert(offsetof(ContactSearchResult, kind) == 1040);

// The request of a search, in the caller's memory. It never leaves the caller's process,
// so the results slot is a real pointer: 4 bytes at offset 4 in a 32-bit build, 8 bytes
// at offset 8 in a 64-bit one, which moves the query and the count along.
struct ContactSearchRequest {
  std::int32_t kind;              // ContactSearchKind
  ContactSearchResult* results;   // the caller's array
  WCHAR query[ContactTextUnits];  // ends at its first 0, else at the field's end
  std::int32_t count;             // in: the capacity of results (1..200); out: results written
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(ContactSearchRequest, results) == 4);
static_assert(offsetof(ContactSearchRequest, query) == 8);
static_assert(offsetof(ContactSearchRequest, count) == 528);
static_assert(sizeof(ContactSearchRequest) == 532);
#else
static_assert(offsetof(ContactSearchRequest, results) == 8);
static_assert(offsetof(ContactSearchRequest, query) == 16);
static_assert(offsetof(ContactSearchRequest, count) == 536);
static_assert(sizeof(ContactSearchRequest) == 544);
#endif

// The engine handle is opaque.
using SearchEngine = void*;
// *engine = a new engine and S_OK; E_FAIL (and *engine = null) when none can be made.
using CreateSearchEngineFn = HRESULT (*)(SearchEngine* engine);
using DestroySearchEngineFn = void (*)(SearchEngine engine);
// Action 1: search (S_OK when it ran); action 2: the largest capacity; E_FAIL otherwise.
using SearchEngineActionFn = HRESULT (*)(SearchEngine engine, std::int32_t action, void* param);
// Reads the contacts database into the engine's cache again.
using UpdateContactDatabaseFn = void (*)(SearchEngine engine);

inline constexpr WCHAR CreateSearchEngineExport[] = u"CreateVornicSearchEngineInstance";
inline constexpr WCHAR DestroySearchEngineExport[] = u"DestroyVornicSearchEngineInstance";
inline constexpr WCHAR SearchEngineActionExport[] = u"VornicSearchEngineAction";
inline constexpr WCHAR UpdateContactDatabaseExport[] = u"UpdateContactDatabase";

}  // namespace kbdsentry
