/*
 * Runs the language database code on files held in memory and turns its results into values that
 * tests can compare and print. The constructor prepares the records, Install must then set the
 * callback, and selecting a language makes its file the one served. From there the engine calls
 * Read, which finds its host through the context's address and applies the fault settings before
 * it copies bytes. The writer helpers report errors as test failures and still return, so a test
 * may go on with an incomplete result.
 */
#include "ldb_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>

#include "candidates/ldbindex.h"

namespace qwo::test {

LdbHost::LdbHost()
    : info_(std::make_unique<LinguisticInfo>()),
      symbols_(std::make_unique<WordSymbInfo>()),
      list_(std::make_unique<SelectionEntry[]>(32)) {
  // Clears padding too, which value initialisation need not do, and must come before LingInit
  // fills the records.
  std::memset(static_cast<void*>(info_.get()), 0, sizeof(LinguisticInfo));
  std::memset(static_cast<void*>(symbols_.get()), 0, sizeof(WordSymbInfo));
  // The 32 matches the size of the array allocated above. EXPECT is used because ASSERT cannot
  // return from a constructor.
  EXPECT_EQ(LingInit(ctx(), info(), symbols(), 1, 32, list_.get(), 0), StatusOk);
  bound_.host = this;
}

// Runs before the members are destroyed, so the records the context refers to still exist.
LdbHost::~LdbHost() { LdbReleaseIndex(ctx()); }

EngineStatus LdbHost::Install() { return LdbSetReadCallback(ctx(), &LdbHost::Read); }

int LdbHost::Read(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
  static_assert(offsetof(Bound, ctx) == 0);
  // Valid only while ctx is the first member of Bound and the engine passes on the very context it
  // was given, not a copy.
  LdbHost* host = reinterpret_cast<Bound*>(ctx)->host;
  *got = 0;
  // Refused calls count as well, so an engine that retries a failing read for ever still exceeds
  // the budget.
  ++host->readCalls;
  if (host->readCalls > host->callBudget) {
    host->overBudget = true;
    return 1;
  }
  if (host->logReads) host->log.push_back({offset, count});
  // With failAfterCalls = 3, calls 1 to 3 go through and the fourth fails; with 0 none succeeds.
  // Failed calls are already in the log.
  if (host->failAfterCalls >= 0 && host->readCalls > static_cast<u64>(host->failAfterCalls)) return 1;
  // Subtracting avoids the overflow that offset + count could have. For failReadsAt = 100 a read
  // of 4 bytes at 96 passes (4 < 4 is false), one of 5 bytes fails.
  if (host->failReadsAt >= offset && host->failReadsAt - offset < count) return 1;
  u16 language = 0;
  LingGetCurrentLanguage(ctx, &language);
  // Uses find, since operator[] would create an empty file, and reading that at offset 0 succeeds
  // with 0 bytes instead of failing.
  auto it = host->files_.find(language);
  if (it == host->files_.end()) return 1;
  const std::vector<u8>& file = it->second;
  // As a host over a file image does: a read that starts past the end fails, one
  // that runs past it delivers what there is.
  if (offset > file.size()) return 1;
  u32 n = static_cast<u32>(std::min<std::size_t>(count, file.size() - offset));
  n = std::min(n, host->maxDelivery);
  // An empty vector may have a null data pointer, which memcpy must not get.
  if (n != 0) std::memcpy(buffer, file.data() + offset, n);
  *got = n;
  return 0;
}

std::vector<std::u16string> LdbHost::Enumerate(std::size_t limit) {
  std::vector<std::u16string> words;
  SelectionEntry entry{};
  if (LdbPrepareSearch(ctx(), &entry) != StatusOk) return words;
  u16 output[64];
  u16 length = 0;
  // The decoder keeps these pointers: the first word is in output after this call, and each
  // LdbDecodeStream overwrites it, so the loop copies a word before it steps on.
  LdbStartDecoder(ctx(), output, &length, 64);
  u32 last = 0;
  while (!info()->ldb.decoder.decodeExhausted) {
    const u32 number = info()->ldb.decoder.decodeWordNumber;
    // The first word has no predecessor, and its number may be 0.
    if (!words.empty()) {
      EXPECT_GT(number, last) << "word numbers must increase";
    }
    last = number;
    words.emplace_back(reinterpret_cast<const char16_t*>(output), std::min<u16>(length, 64));
    // The check follows the append, so a run that is stopped returns limit + 1 words.
    if (words.size() > limit) {
      ADD_FAILURE() << "enumeration runs past " << limit << " words";
      break;
    }
    LdbDecodeStream(ctx());
  }
  return words;
}

EngineStatus LdbHost::Find(u16 language, const std::u16string& word, u8* exact, u8* lower, bool copyCase,
                           std::u16string* copied) {
  SelectionEntry entry{};
  // A longer word is cut to 64 units and looked up in that form.
  entry.wordLength = static_cast<u16>(std::min<std::size_t>(word.size(), 64));
  entry.wholeWord = EntryWholeFromWord;
  std::memcpy(entry.word, word.data(), entry.wordLength * sizeof(u16));
  const EngineStatus s = LdbFindWord(ctx(), language, &entry, exact, lower, copyCase ? 1 : 0);
  if (copied != nullptr) copied->assign(reinterpret_cast<const char16_t*>(entry.word), entry.wordLength);
  return s;
}

bool ListState::operator==(const ListState& other) const {
  if (offered != other.offered || offeredCount != other.offeredCount || order != other.order ||
      entries.size() != other.entries.size())
    return false;
  // Compares whole records byte by byte, so both lists need their unused units cleared first, as
  // SnapshotList does.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (std::memcmp(&entries[i], &other.entries[i], sizeof(SelectionEntry)) != 0) return false;
  return true;
}

ListState SnapshotList(const LinguisticInfo* info, u8 offered) {
  ListState list;
  list.offered = offered;
  list.offeredCount = info->build.offeredCount;
  for (int i = 0; i < info->build.listCount; ++i) {
    // Entries are taken slot by slot with listOrder beside them, so the same ranking held in other
    // slots compares as different.
    list.entries.push_back(info->listEntries[i]);
    list.order.push_back(info->listOrder[i]);
  }
  ClearPastLengths(list);
  return list;
}

void ClearPastLengths(ListState& list) {
  for (SelectionEntry& e : list.entries) {
    // With wordLength 5, units 5 up to EntryMaxLength - 1 become 0; a length at or above the
    // maximum clears nothing.
    for (int k = e.wordLength; k < EntryMaxLength; ++k) e.word[k] = 0;
    for (int k = e.substitutionLength; k < EntryMaxLength; ++k) e.substitution[k] = 0;
  }
}

void ResetForSearch(LinguisticContext* ctx, u16 maxWordLength, u32 searchMode, bool completions,
                    u16 completionMinInput) {
  LinguisticInfo* info = ctx->info;
  ListReset(ctx);
  info->build.maxWordLength = maxWordLength;
  info->build.offeredCount = 0;
  info->build.sawLdbWord = 0;
  info->build.insertsSinceSort = 0;
  info->searchMode = searchMode;
  // The bit is set or cleared explicitly, so a host can be used again after a search with the
  // other setting.
  if (completions) {
    info->featureFlags |= FeatureCompletions;
  } else {
    info->featureFlags &= ~FeatureCompletions;
  }
  info->completionMinInput = completionMinInput;
}

// Prints, for example, 1 offered (1): the/f10/i3/e0/s17/p3375/c99. The int casts keep byte fields
// from being printed as characters.
std::ostream& operator<<(std::ostream& out, const ListState& list) {
  out << int(list.offered) << " offered (" << list.offeredCount << "):";
  for (const SelectionEntry& e : list.entries) {
    const std::u16string w(reinterpret_cast<const char16_t*>(e.word), std::min<u16>(e.wordLength, EntryMaxLength));
    out << " " << ToUtf8(w) << "/f" << e.frequency << "/i" << e.wordIndex << "/e" << int(e.errorCount) << "/s"
        << int(e.sourceCode) << "/p" << e.keyProbability << "/c" << e.score;
  }
  return out;
}

std::vector<std::u16string> ToUtf16(const std::vector<std::string>& words) {
  std::vector<std::u16string> out;
  for (const auto& w : words) {
    std::u16string u;
    EXPECT_TRUE(ldbwrite::Utf8ToUtf16(w, u)) << w;
    // Added even when the conversion fails, so the result keeps one entry for each input word.
    out.push_back(u);
  }
  return out;
}

std::string ToUtf8(const std::u16string& word) { return ldbwrite::Utf16ToUtf8(word); }

std::vector<std::string> ToUtf8(const std::vector<std::u16string>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(ToUtf8(w));
  return out;
}

// Separate from BuildLdb so that a test can edit the layout between the two steps.
ldbwrite::LdbLayout PlanLdb(const std::vector<std::string>& words, ldbwrite::LdbWriterOptions options) {
  ldbwrite::LdbLayout layout;
  std::string error;
  EXPECT_TRUE(ldbwrite::PlanLdb(ToUtf16(words), options, layout, error)) << error;
  return layout;
}

std::vector<u8> BuildLdb(const ldbwrite::LdbLayout& layout) {
  std::vector<u8> bytes;
  std::string error;
  EXPECT_TRUE(ldbwrite::BuildLdb(layout, bytes, error)) << error;
  return bytes;
}

std::vector<u8> WriteLdb(const std::vector<std::string>& words, ldbwrite::LdbWriterOptions options) {
  return BuildLdb(PlanLdb(words, options));
}

std::string ReadDataFile(const std::string& name) {
  // Binary mode keeps line ends as stored. A missing file fails the test and gives an empty
  // string.
  std::ifstream in(std::string(TYPHRA_LDB_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qwo::test
