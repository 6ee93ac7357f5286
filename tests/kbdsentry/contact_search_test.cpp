// The contact search as other programs meet it: Kbdsentry loaded by name, an engine over
// the contacts volume of a device root, requests and results in the caller's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <kbdsentry/contact_search.h>
#include <platform/kernel.h>
#include <platform/text.h>

#include "support.h"

namespace {

using kbdsentry::ContactSearchRequest;
using kbdsentry::ContactSearchResult;
using testing_support::TempDevice;

// Loads the search library by name and drives its exported functions on an engine over a contacts
// volume written to a temporary device root. The fixture writes pim.vol before it creates the
// engine, because the engine reads the contacts when it is created and again only when the update
// function is called. Run fills a request whose results live in the fixture, makes the call and
// flattens the answer to "name|value|kind" lines that the tests compare. The engine handle is
// shared state: Run uses whichever engine the fixture holds at that moment.
const char kContacts[] =
    "database Contacts Database\n"
    "record\n"
    "10000066 0x80000001\n"
    "0080001F Anna Berg\n"
    "0096001F +44 20 7946 0101\n"
    "0098001F +44 7700 900101\n"
    "0090001F anna.berg@example.com\n"
    "end\n"
    "record\n"
    "10000066 0x80000002\n"
    "0080001F Jonas Lind\n"
    "0097001F +46 8 555 0102\n"
    "0090001F jonas@lind.example.org\n"
    "0091001F j.lind@work.example.com\n"
    "end\n"
    "record\n"
    "0080001F Maria Costa\n"
    "0096001F (555) 010-0103\n"
    "0092001F maria@example.net\n"
    "end\n";

class SearchLibrary {
 public:
  // When the module cannot be loaded the early return leaves the function pointers at their null
  // initializers, so Loaded() reports both a missing library and a missing export.
  SearchLibrary() {
    module_ = LoadLibraryW(u"\\windows\\Kbdsentry.dll");
    if (module_ == nullptr) return;
    create_ = Bind<kbdsentry::CreateSearchEngineFn>(kbdsentry::CreateSearchEngineExport);
    destroy_ = Bind<kbdsentry::DestroySearchEngineFn>(kbdsentry::DestroySearchEngineExport);
    action_ = Bind<kbdsentry::SearchEngineActionFn>(kbdsentry::SearchEngineActionExport);
    update_ = Bind<kbdsentry::UpdateContactDatabaseFn>(kbdsentry::UpdateContactDatabaseExport);
  }
  ~SearchLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool Loaded() const { return create_ && destroy_ && action_ && update_; }

  template <typename Fn>
  Fn Bind(LPCWSTR name) {
    // Each export has its own signature, so the untyped address is cast to the function type that
    // the caller names.
    return reinterpret_cast<Fn>(GetProcAddressW(module_, name));
  }

  HMODULE module_ = nullptr;
  kbdsentry::CreateSearchEngineFn create_ = nullptr;
  kbdsentry::DestroySearchEngineFn destroy_ = nullptr;
  kbdsentry::SearchEngineActionFn action_ = nullptr;
  kbdsentry::UpdateContactDatabaseFn update_ = nullptr;
};

// What one call left behind. The count is whatever the library left in the request, even after a
// failure, while the lines are filled only when the call returned S_OK.
struct Search {
  HRESULT hr = S_OK;
  std::int32_t count = 0;
  std::vector<std::string> lines;  // "name|value|kind"
};

class ContactSearch : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.Loaded());
    device_.Write("pim.vol", kContacts);
    ASSERT_EQ(lib_.create_(&engine_), S_OK);
    ASSERT_NE(engine_, nullptr);
  }
  // The engine goes here, before the fixture's members are destroyed, because destroying lib_
  // unloads the library whose code destroy_ runs.
  void TearDown() override { lib_.destroy_(engine_); }

  Search Run(std::int32_t kind, const std::u16string& query, std::int32_t capacity = 20) {
    auto request = std::make_unique<ContactSearchRequest>();
    // The zeroes also end the query: the copy below writes no terminator of its own.
    std::memset(request.get(), 0, sizeof *request);
    // A capacity of 0 or -1 still gets one slot, so the request carries a real results pointer and
    // is refused for its count alone.
    results_.assign(static_cast<size_t>(capacity > 0 ? capacity : 1), ContactSearchResult{});
    request->kind = kind;
    request->results = results_.data();
    query.copy(request->query, std::min(query.size(), kbdsentry::ContactTextUnits));
    // The count works both ways: the capacity goes in and the number of results comes out.
    request->count = capacity;
    Search s;
    s.hr = lib_.action_(engine_, kbdsentry::ActionSearch, request.get());
    s.count = request->count;
    // After a refusal the count can still be the capacity asked for, such as 201, so the results
    // are read only on S_OK.
    for (std::int32_t i = 0; s.hr == S_OK && i < s.count; ++i) {
      const ContactSearchResult& r = results_[static_cast<size_t>(i)];
      s.lines.push_back(Utf16ToUtf8(r.name) + "|" + Utf16ToUtf8(r.value) + "|" + std::to_string(r.kind));
    }
    return s;
  }

  TempDevice device_;
  SearchLibrary lib_;
  kbdsentry::SearchEngine engine_ = nullptr;
  std::vector<ContactSearchResult> results_;
};

TEST_F(ContactSearch, FindsNumbersAndAddressesByTheirTextOrTheContactsName) {
  struct Case {
    std::int32_t kind;
    const char16_t* query;
    std::vector<std::string> want;
  } cases[] = {
      {1, u"555", {"Jonas Lind|+46 8 555 0102|0", "Maria Costa|(555) 010-0103|0"}},
      {1, u"  555 010 0103 ", {"Maria Costa|(555) 010-0103|0"}},  // blanks and separators count in neither
      {2, u"EXAMPLE.com", {"Anna Berg|anna.berg@example.com|1", "Jonas Lind|j.lind@work.example.com|1"}},
      // A matching name brings every number and address of the contact.
      {5, u"anna", {"Anna Berg|+44 20 7946 0101|0", "Anna Berg|+44 7700 900101|0", "Anna Berg|anna.berg@example.com|1"}},
      {5, u"lind", {"Jonas Lind|+46 8 555 0102|0", "Jonas Lind|jonas@lind.example.org|1", "Jonas Lind|j.lind@work.example.com|1"}},
      {1, u"nobody", {}},
      {3, u"anna", {}},  // a kind that adds nothing still runs
  };
  for (const Case& c : cases) {
    Search s = Run(c.kind, c.query);
    EXPECT_EQ(s.hr, S_OK) << Utf16ToUtf8(c.query);
    EXPECT_EQ(s.lines, c.want) << Utf16ToUtf8(c.query);
  }
}

TEST_F(ContactSearch, RequestsOutsideTheLimitsAreRefused) {
  std::int32_t max = 0;
  EXPECT_EQ(lib_.action_(engine_, kbdsentry::ActionResultMax, &max), S_OK);
  EXPECT_EQ(max, 200);
  EXPECT_EQ(lib_.action_(engine_, 3, &max), E_FAIL);
  EXPECT_EQ(lib_.action_(engine_, kbdsentry::ActionSearch, nullptr), E_FAIL);
  EXPECT_EQ(lib_.action_(nullptr, kbdsentry::ActionResultMax, &max), E_FAIL);
  // The values just outside the range 1 to 200, and a negative one.
  for (std::int32_t capacity : {0, 201, -1}) {
    Search s = Run(5, u"anna", capacity);
    EXPECT_EQ(s.hr, E_FAIL);
    EXPECT_EQ(s.count, capacity) << "the request is left as it was";
  }
  Search blank = Run(5, u"   ");
  EXPECT_EQ(blank.hr, E_FAIL);
  // Unlike a bad capacity, a query of blanks sets the count to 0, so a caller must not expect its
  // capacity to survive every failure.
  EXPECT_EQ(blank.count, 0);
  Search none = Run(0, u"anna");
  // Kind 0 is an error, whereas kind 3 in the test above succeeds with no results.
  EXPECT_EQ(none.hr, E_FAIL);
  // The search stops when the results are full.
  Search one = Run(5, u"a", 1);
  EXPECT_EQ(one.hr, S_OK);
  // The name "Anna Berg" matches "a" and would bring three lines, but the single slot takes the
  // first number of the first record.
  EXPECT_EQ(one.lines, (std::vector<std::string>{"Anna Berg|+44 20 7946 0101|0"}));
  // Destroy and update report nothing, so the check is that a null engine passes through them
  // without a crash.
  lib_.destroy_(nullptr);
  lib_.update_(nullptr);
  EXPECT_EQ(lib_.create_(nullptr), E_FAIL);
}

TEST_F(ContactSearch, LongTextsAreCutToTheFieldsAndTheQueryStaysInsideItsOwn) {
  // Both texts, 300 and 272 units, are longer than the 259 that a result field can hold before its
  // terminator.
  const std::string longName(300, 'n'), longMail = std::string(270, 'm') + "@x";
  device_.Write("pim.vol", "database Contacts Database\nrecord\n0080001F " + longName + "\n0090001F " + longMail +
                               "\nend\n");
  lib_.update_(engine_);
  // The address has no "n", so it can only be found through the contact's name.
  Search s = Run(2, u"nnn");
  ASSERT_EQ(s.hr, S_OK);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(std::u16string(results_[0].name), std::u16string(259, u'n'));
  EXPECT_EQ(std::u16string(results_[0].value), std::u16string(259, u'm'));

  // A query that fills its field has no terminator: it ends at the field's end, and
  // trimming its trailing blank does not reach the count behind it.
  auto request = std::make_unique<ContactSearchRequest>();
  std::memset(request.get(), 0, sizeof *request);
  for (auto& unit : request->query) unit = u'n';
  // The last unit of the field is the blank to be trimmed, with no terminator after it.
  request->query[kbdsentry::ContactTextUnits - 1] = u' ';
  request->kind = 2;
  request->results = results_.data();
  // That is 2097153, far above the limit of 200.
  request->count = 0x00200001;  // out of range: refused before anything is read
  EXPECT_EQ(lib_.action_(engine_, kbdsentry::ActionSearch, request.get()), E_FAIL);
  request->count = 1;
  EXPECT_EQ(lib_.action_(engine_, kbdsentry::ActionSearch, request.get()), S_OK);
  EXPECT_EQ(request->count, 1);  // the whole name is in the cache, longer than any field
  // Trimming writes into the caller's own request: the blank becomes the terminator and the unit
  // before it stays.
  EXPECT_EQ(request->query[kbdsentry::ContactTextUnits - 1], 0);
  EXPECT_EQ(request->query[kbdsentry::ContactTextUnits - 2], u'n');
}

TEST_F(ContactSearch, TheCacheFollowsTheDatabaseOnlyWhenAskedAndAMissingOneFindsNothing) {
  device_.Write("pim.vol", "database Contacts Database\nrecord\n0080001F Zed\n0096001F 123\nend\n");
  // The two are Anna's numbers, although the volume no longer holds her record.
  EXPECT_EQ(Run(1, u"anna").lines.size(), 2u);  // still the first load
  lib_.update_(engine_);
  EXPECT_EQ(Run(1, u"anna").lines.size(), 0u);
  EXPECT_EQ(Run(1, u"zed").lines, (std::vector<std::string>{"Zed|123|0"}));

  // An engine over a device without contacts is made, but cannot search.
  TempDevice empty;
  kbdsentry::SearchEngine other = nullptr;
  ASSERT_EQ(lib_.create_(&other), S_OK);
  kbdsentry::SearchEngine mine = engine_;
  // Run searches with engine_, so the second engine takes its place for one call. The first must
  // be put back before the other is destroyed, or TearDown would destroy the same engine twice and
  // leak the first.
  engine_ = other;
  Search s = Run(1, u"zed");
  EXPECT_EQ(s.hr, E_FAIL);
  EXPECT_EQ(s.count, 0);
  engine_ = mine;
  lib_.destroy_(other);
}

// The shipped device's own volume, as the input method meets it on the sample device.
TEST_F(ContactSearch, AnswersFromTheSampleDevicesContacts) {
  std::ifstream in(TYPHRA_SAMPLE_CONTACTS, std::ios::binary);
  ASSERT_TRUE(in) << TYPHRA_SAMPLE_CONTACTS;
  // SetUp has already loaded the small test volume, so replacing the file has no effect until the
  // update below.
  device_.Write("pim.vol", std::string(std::istreambuf_iterator<char>(in), {}));
  lib_.update_(engine_);
  EXPECT_EQ(Run(1, u"555").lines,
            (std::vector<std::string>{"Jonas Lind|+46 8 555 0102|0", "Maria Costa|(555) 010-0103|0",
                                      "Maria Costa|(555) 010-0203|0", "Peter Olsen|555 0104|0"}));
  EXPECT_EQ(Run(2, u"costa").lines, (std::vector<std::string>{"Maria Costa|maria.costa@example.net|1"}));
  // Kind 5 asks for addresses too, so the single line shows that this contact yields only a
  // number.
  EXPECT_EQ(Run(5, u"olsen").lines, (std::vector<std::string>{"Peter Olsen|555 0104|0"}));
}

}  // namespace
