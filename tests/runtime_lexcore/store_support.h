// Test support for the user stores: images, texts as engine words, and the
// independent inspectors' views of an image.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asdbcheck.h"
#include "common/records.h"
#include "lexcore/stores.h"
#include "lexcore_fixture.h"
#include "rudbcheck.h"

namespace lxt {

inline const u16* P(const std::u16string& s) { return reinterpret_cast<const u16*>(s.data()); }
inline u16 N(const std::u16string& s) { return static_cast<u16>(s.size()); }

inline u16 HeaderWord(const std::vector<u8>& image, std::size_t at) {
  return static_cast<u16>(image[at] | (image[at + 1] << 8));
}
inline void SetHeaderWord(std::vector<u8>& image, std::size_t at, u16 v) {
  image[at] = static_cast<u8>(v & 0xFF);
  image[at + 1] = static_cast<u8>(v >> 8);
}

// A record holding `word`, as the list hands one to the stores.
inline rt::SelectionEntry Record(const std::u16string& word, u8 code = 0) {
  rt::SelectionEntry e{};
  std::copy(word.begin(), word.begin() + std::min<std::size_t>(word.size(), rt::EntryChars), e.word);
  e.wordLength = static_cast<u16>(std::min<std::size_t>(word.size(), rt::EntryChars));
  e.sourceCode = code;
  return e;
}

inline rudbcheck::Report Rudb(const std::vector<u8>& image) { return rudbcheck::Inspect(image.data(), image.size()); }

#define EXPECT_RUDB_SOUND(image)                        \
  do {                                                  \
    const rudbcheck::Report report_ = lxt::Rudb(image); \
    EXPECT_TRUE(report_.ok()) << report_.Describe();    \
  } while (0)

#define EXPECT_ASDB_SOUND(image)                                                  \
  do {                                                                            \
    const asdbcheck::Report report_ = asdbcheck::Inspect((image).data(), (image).size()); \
    EXPECT_TRUE(report_.ok()) << report_.Describe();                              \
  } while (0)

// Words of one kind in area order, as the inspector reads them.
inline std::vector<std::u16string> RudbWords(const std::vector<u8>& image, bool user = true) {
  std::vector<std::u16string> out;
  for (const auto& r : Rudb(image).records) {
    if (r.kind == (user ? rudbcheck::RecordKind::UserWord : rudbcheck::RecordKind::ReorderWord))
      out.emplace_back(r.text.begin(), r.text.end());
  }
  return out;
}

// The frequency of a word record (user or reorder); -1 when absent.
inline int RudbFrequency(const std::vector<u8>& image, const std::u16string& word, bool user = true) {
  for (const auto& r : Rudb(image).records) {
    if (r.kind == (user ? rudbcheck::RecordKind::UserWord : rudbcheck::RecordKind::ReorderWord) &&
        std::u16string(r.text.begin(), r.text.end()) == word)
      return r.frequency;
  }
  return -1;
}

inline std::vector<std::u16string> AsdbShortcuts(const std::vector<u8>& image) {
  std::vector<std::u16string> out;
  for (const auto& p : asdbcheck::Inspect(image.data(), image.size()).pairs) out.push_back(p.shortcut);
  return out;
}

// Changes every byte at `positions` to a few values, each time as it is and
// sealed again (`seal` keeps the checksum current), and runs `exercise` on the copy.
template <typename Seal, typename Exercise>
void SweepBytes(const std::vector<u8>& good, const std::vector<std::size_t>& positions, Seal seal,
                Exercise exercise) {
  for (const std::size_t i : positions) {
    for (const u8 value : {u8{0x00}, u8{0xFF}, static_cast<u8>(good[i] ^ 0x55), static_cast<u8>(good[i] + 1)}) {
      for (const bool sealed : {false, true}) {
        SCOPED_TRACE(testing::Message() << "byte " << i << " = " << int(value) << (sealed ? " sealed" : ""));
        std::vector<u8> changed = good;
        changed[i] = value;
        if (sealed) seal(changed);
        exercise(changed);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace lxt
