// The contact search engine behind the four search exports.
#pragma once

#include <string>
#include <vector>

#include "kbdsentry/contact_search.h"

namespace kbdsentry {

struct ContactRecord {
  std::int32_t id = 0;
  std::u16string names[3];
  std::u16string phones[12];
  std::int32_t phoneCount = 0;  // present numbers, packed to the front in property order
  std::u16string emails[3];
  std::int32_t emailCount = 0;
};

// (query, candidate, mode, work area) -> non-zero for a match; "\windows\ossvcs.dll"
// ordinal 123.
using ContactMatcher = BOOL (*)(const WCHAR* query, const WCHAR* candidate, INT mode, void* work);

class TAttendee {
 public:
  static constexpr size_t kWorkAreaBytes = 1028;
  static constexpr WORD kMatcherOrdinal = 123;
  static constexpr INT kMatchMode = 2;

  // Loads the cache (whatever the result) and binds the matcher.
  TAttendee();
  virtual ~TAttendee();
  TAttendee(const TAttendee&) = delete;
  TAttendee& operator=(const TAttendee&) = delete;

  // Reads every contact of "Contacts Database" on "\pim.vol" into the cache. False when
  // the database cannot be read; the cache is then as far as the load came.
  bool LoadFromDB();
  // Writes matches into results, at most min(*count, 200); *count = the number written.
  // False (and *count = 0) when the search cannot run: empty cache, kind 0, no matcher,
  // an empty query after trimming, or no results array. The query is the field of a
  // request: ContactTextUnits units, ending at its first 0 or at the field's end, and
  // trimmed in place.
  bool Search(std::int32_t kind, WCHAR* query, ContactSearchResult* results, std::int32_t* count);
  // Removes blanks at both ends of a query field, writing only inside it.
  static void TrimQuery(WCHAR* query);

  std::vector<ContactRecord> m_cache;
  HMODULE m_hOssvcs = nullptr;
  ContactMatcher m_pfnMatch = nullptr;
  BYTE m_work[kWorkAreaBytes] = {};
  std::int32_t m_nResults = 0;

 private:
  bool Matches(const std::u16string& query, const std::u16string& text);
  // Adds a result; false once the results are full and the search must stop.
  bool AddResult(const std::u16string& name, const std::u16string& value, std::int32_t kind);

  ContactSearchResult* m_pResults = nullptr;
  std::int32_t m_nCapacity = 0;
};

}  // namespace kbdsentry
