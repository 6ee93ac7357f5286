/*
 * Builds language databases in memory, serves them to the engine through a read callback, and
 * drives the engine symbol by symbol for tests. Word lists become UTF-16, then a layout, then
 * bytes, which Engine::Load hands to the MemoryLdb that ReadFor reaches through the state's
 * userValue. Typing helpers append to one shared symbol buffer; Slots and Slot look at the list
 * after a build. Failed conversions and writes are reported as non-fatal test failures, so those
 * helpers still return what they have.
 */
#include "lexcore_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/charprops.h"
#include "common/symbuf.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/ling.h"

namespace lxt {

std::u16string U(const std::string& utf8) {
  std::u16string out;
  EXPECT_TRUE(ldbwrite::Utf8ToUtf16(utf8, out)) << utf8;
  return out;
}

std::string Utf8(const std::u16string& text) { return ldbwrite::Utf16ToUtf8(text); }

std::u16string WordOf(const rt::SelectionEntry& e) {
  // The length is capped at the array size, so a damaged entry gives a cut word and not a read
  // past the array.
  return std::u16string(reinterpret_cast<const char16_t*>(e.word), std::min<u32>(e.wordLength, rt::EntryChars));
}

std::u16string SubstitutionOf(const rt::SelectionEntry& e) {
  return std::u16string(reinterpret_cast<const char16_t*>(e.substitution),
                        std::min<u32>(e.substitutionLength, rt::EntryChars));
}

ldbwrite::LdbLayout PlanLdb(const std::vector<std::string>& words, ldbwrite::LdbWriterOptions options) {
  // Zero counts as no choice and becomes 9, the id Engine::Load also assumes by default.
  if (options.language == 0) options.language = 9;
  std::vector<std::u16string> list;
  for (const auto& w : words) list.push_back(U(w));
  ldbwrite::LdbLayout layout;
  std::string error;
  EXPECT_TRUE(ldbwrite::PlanLdb(list, options, layout, error)) << error;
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
  std::ifstream in(std::string(LEXCORE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int MemoryLdb::Read(u16 language, u32 offset, u32 count, u8* buffer, u32* got) {
  *got = 0;
  // Counted and logged before the checks below, so failed reads show up too.
  ++calls;
  if (logReads) {
    reads.emplace_back(offset, count);
    languages.push_back(language);
  }
  // With failAfter 2, calls 1 and 2 are served and the third fails; 0 fails from the first call
  // on.
  if (failAfter >= 0 && calls > static_cast<std::uint64_t>(failAfter)) return 1;
  auto it = files_.find(language);
  // An offset equal to the size passes and delivers 0 bytes with result 0. Larger ones must stop
  // here, or the unsigned subtraction below would wrap.
  if (it == files_.end() || offset > it->second.size()) return 1;
  const u32 n = std::min({count, static_cast<u32>(it->second.size()) - offset, maxDelivery});
  std::copy_n(it->second.data() + offset, n, buffer);
  *got = n;
  return 0;
}

int MemoryLdb::ReadFor(rt::LinguisticState* state, u32 offset, u32 count, u8* buffer, u32* got) {
  return static_cast<MemoryLdb*>(state->userValue)->Read(state->language, offset, count, buffer, got);
}

Engine::Engine()
    : state_(std::make_unique<rt::LinguisticState>()),
      symbols_(std::make_unique<rt::WordSymbInfo>()),
      list_(std::make_unique<rt::SelectionList>()) {
  EXPECT_EQ(rt::LingInit(s(), w(), rt::ListSlots, list(), &ldb_), rt::StatusOk);
}

EngineStatus Engine::Load(std::vector<u8> bytes, u16 language) {
  // An id without a high byte is stored as the engine asks for it: 9 becomes 0x109, while 0x107
  // stays. The bytes are in place before the callback is registered.
  ldb_.Set((language & 0xFF00) == 0 ? static_cast<u16>(language + 0x100) : language, std::move(bytes));
  return rt::LdbSetReadCallback(s(), language, &MemoryLdb::ReadFor);
}

void Engine::Type(const std::u16string& chars) {
  for (char16_t c : chars) EXPECT_EQ(rt::SymbBufAddExplicit(w(), c, 0, rt::NoListPosition, &s()->local), rt::StatusOk);
}

void Engine::Key(const std::u16string& chars, u8 caseFlag) {
  const u32 n = rt::SymbolCountOf(*w());
  ASSERT_LT(n, rt::MaxSymbols);
  rt::SymbolEntry& e = w()->symbols[n];
  // The reset also zeroes the group counts, which the loop below uses as write positions.
  e = rt::SymbolEntry{};
  e.kind = rt::KindAmbiguousKey;
  e.charClass = 1;
  e.caseFlag = caseFlag;
  e.changed = 1;
  // Every character of the key, 16 to a group.
  for (std::size_t i = 0; i < chars.size() && i < rt::MaxGroups * rt::GroupChars; ++i) {
    // With 16 to a group, 20 characters put 16 in group 0 and 4 in group 1, leaving groupCount at
    // 2.
    rt::SymbolGroup& g = e.groups[i / rt::GroupChars];
    g.weight = 1;
    g.lower[g.count] = chars[i];
    g.upper[g.count] = rt::CharToUpper(chars[i]);
    ++g.count;
    e.groupCount = static_cast<u8>(i / rt::GroupChars + 1);
  }
  w()->symbolCount = static_cast<u8>(n + 1);
  w()->changed = 1;
}

void Engine::Alternatives(const std::u16string& chars, const std::vector<u8>& weights) {
  // One count is passed for both arrays, so weights needs at least as many elements as chars.
  ASSERT_EQ(rt::SymbBufAddAlternatives(w(), reinterpret_cast<const u16*>(chars.data()), weights.data(),
                                       static_cast<u32>(chars.size()), 0, rt::NoListPosition, &s()->local),
            rt::StatusOk);
}

void Engine::Tap(const std::u16string& chars, const std::vector<u8>& weights) {
  Key(chars.substr(0, 1));
  rt::SymbolEntry& e = w()->symbols[w()->symbolCount - 1];
  e.kind = rt::KindTap;
  for (std::size_t g = 0; g < chars.size() && g < rt::MaxGroups; ++g) {
    // Group 0, made by Key with one character, is the template for the rest. For "lo" with weights
    // 255 and 20, group 0 holds l at 255 and group 1 holds o at 20; a missing weight becomes 1.
    e.groups[g] = e.groups[0];
    e.groups[g].lower[0] = chars[g];
    e.groups[g].upper[0] = rt::CharToUpper(chars[g]);
    e.groups[g].weight = g < weights.size() ? weights[g] : 1;
    e.groupCount = static_cast<u8>(g + 1);
  }
}

void Engine::Clear() { rt::SymbBufClear(w()); }

std::vector<std::u16string> Engine::Decode() {
  std::vector<std::u16string> out;
  u16 word[rt::EntryChars] = {};
  u16 length = 0;
  rt::LdbStartDecoder(s(), word, &length, rt::EntryChars);
  // The search must be prepared beforehand. The cap ends the loop even if the decoder never
  // reports its end.
  while (s()->decoder.ended == 0 && out.size() < 1'000'000) {
    out.emplace_back(reinterpret_cast<const char16_t*>(word), length);
    // Resumes just after the word last found; word and length were handed over at the start and
    // are refilled through those pointers.
    rt::LdbDecodeStream(s(), s()->decoder.word + 1);
  }
  return out;
}

std::vector<std::u16string> Engine::Enumerate() {
  rt::LdbPrepareSearch(s(), w(), 0, 0, 0);
  return Decode();
}

std::vector<std::u16string> Engine::Slots() {
  std::vector<std::u16string> out;
  // Storage order, not rank, which is kept in the buffer's order array.
  for (u32 i = 0; i < w()->buildCount && i < rt::ListSlots; ++i) out.push_back(WordOf(list()->slots[i]));
  return out;
}

const rt::SelectionEntry* Engine::Slot(const std::u16string& word) {
  for (u32 i = 0; i < w()->buildCount && i < rt::ListSlots; ++i)
    if (WordOf(list()->slots[i]) == word) return &list()->slots[i];
  return nullptr;
}

rt::SelectionEntry Entry(const std::u16string& word, u8 code, u32 score, u8 errors, u8 alt, bool exact) {
  rt::SelectionEntry e{};
  // Unchecked copy: the word must fit in EntryChars.
  std::copy(word.begin(), word.end(), e.word);
  e.wordLength = static_cast<u16>(word.size());
  e.sourceCode = code;
  e.score = score;
  // Keeps the low 16 bits, so a score above 65535 gives a different frequency.
  e.frequency = static_cast<u16>(score);
  e.keyProbability = 1;
  e.errorCount = errors;
  e.altKeyCount = alt;
  e.exactLength = exact ? 1 : 0;
  e.completionLength = exact ? 0 : 1;
  return e;
}

}  // namespace lxt
