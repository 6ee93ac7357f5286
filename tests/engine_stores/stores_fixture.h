// Engine set-up and user word database helpers shared by the store tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rudbcheck.h"
#include "shadow_writer.h"
#include "stores/linguistic.h"
#include "stores/rudb.h"

namespace qwo::test {

// One engine set-up: symbol buffer, linguistic records and a 32-entry list.
struct Engine {
  std::unique_ptr<WordSymbInfo> symbols = std::make_unique<WordSymbInfo>();
  std::unique_ptr<LinguisticInfo> info = std::make_unique<LinguisticInfo>();
  LinguisticContext ctx{};
  SelectionEntry list[32]{};

  Engine() {
    std::memset(symbols.get(), 0, sizeof(WordSymbInfo));
    std::memset(info.get(), 0, sizeof(LinguisticInfo));
    EXPECT_EQ(LingInit(&ctx, info.get(), symbols.get(), 1, 32, list, 0), StatusOk);
    info->primaryLanguage = 0x0109;
  }
  LinguisticContext* operator->() { return &ctx; }
};

inline std::u16string U(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline u16 Header(const std::vector<u8>& image, u32 offset) { return rudbcheck::ReadHeaderWord(image.data(), offset); }

// Recomputes the checksum of a hand-edited image.
inline void FixChecksum(std::vector<u8>& image) {
  rudbcheck::WriteHeaderWord(image.data(), RudbChecksumAt, rudbcheck::ComputeChecksum(image.data(), image.size()));
}

inline EngineStatus Add(LinguisticContext* ctx, std::u16string_view word, u16 frequency = RudbFreqUserWord) {
  return RudbInsertWord(ctx, reinterpret_cast<const u16*>(word.data()), static_cast<u16>(word.size()), frequency);
}
inline EngineStatus Find(LinguisticContext* ctx, std::u16string_view word) {
  return RudbFindWord(ctx, reinterpret_cast<const u16*>(word.data()), static_cast<u16>(word.size()));
}
inline EngineStatus Delete(LinguisticContext* ctx, std::u16string_view word) {
  return RudbDeleteWord(ctx, reinterpret_cast<const u16*>(word.data()), static_cast<u16>(word.size()));
}

inline SelectionEntry Entry(std::u16string_view word, u8 languageSlot = 1) {
  SelectionEntry e{};
  e.wordLength = static_cast<u16>(word.size());
  for (size_t i = 0; i < word.size() && i < 64; ++i) e.word[i] = word[i];
  e.languageSlot = languageSlot;
  return e;
}

inline EngineStatus AddReorder(LinguisticContext* ctx, std::u16string_view word, u8 language,
                               u16 frequency = RudbFreqReorderWord) {
  SelectionEntry e = Entry(word);
  return RudbAddReorderWord(ctx, &e, frequency, language, 1, 0);
}

// The words of an image in walk order, as the inspector reads them.
struct StoredWord {
  bool user;
  std::u16string text;
  u16 frequency;
  u8 language;
  bool operator==(const StoredWord&) const = default;
};
inline std::vector<StoredWord> Words(const std::vector<u8>& image) {
  std::vector<StoredWord> out;
  for (const rudbcheck::Record& r : rudbcheck::Inspect(image.data(), image.size()).records) {
    if (r.kind != rudbcheck::RecordKind::UserWord && r.kind != rudbcheck::RecordKind::ReorderWord) continue;
    out.push_back({r.kind == rudbcheck::RecordKind::UserWord, std::u16string(r.text.begin(), r.text.end()),
                   r.frequency, r.language});
  }
  return out;
}

// Frequency of a stored user word (reorder words when user is false); -1 when absent.
inline int FrequencyOf(const std::vector<u8>& image, std::u16string_view word, bool user = true) {
  for (const StoredWord& w : Words(image)) {
    if (w.user == user && w.text == word) return w.frequency;
  }
  return -1;
}

#define EXPECT_SOUND(image)                                                              \
  do {                                                                                   \
    const rudbcheck::Report report_ = rudbcheck::Inspect((image).data(), (image).size()); \
    EXPECT_TRUE(report_.ok()) << report_.Describe();                                     \
  } while (0)

// Distinct lower-case words of `length` units, numbered from `index`.
inline std::u16string Numbered(unsigned index, unsigned length) {
  std::u16string w(length, u'a');
  for (unsigned i = length; i-- > 0 && index != 0;) {
    w[i] = static_cast<char16_t>(u'a' + index % 26);
    index /= 26;
  }
  return w;
}

// Rotates the record area of a sound image by k bytes (markers and records move
// together), which gives another sound image with the seam elsewhere.
inline void RotateArea(std::vector<u8>& image, u32 k) {
  const u32 area = static_cast<u32>(image.size()) - RudbHeaderSize;
  std::vector<u8> rotated(area);
  for (u32 i = 0; i < area; ++i) rotated[(i + k) % area] = image[RudbHeaderSize + i];
  std::copy(rotated.begin(), rotated.end(), image.begin() + RudbHeaderSize);
  for (int b = 0; b < RudbBucketCount; ++b) {
    const u32 at = RudbBucketStartAt + 2 * b;
    rudbcheck::WriteHeaderWord(image.data(), at, static_cast<u16>((Header(image, at) + k) % area));
  }
  FixChecksum(image);
}

// Writes records by hand into a sound image, from image offset `at` on (no seam
// handling); SettleHeader then makes the header agree with them.
struct RecordWriter {
  std::vector<u8>& image;
  u32 at;
  void UserWord(std::u16string_view word, u16 frequency = RudbFreqUserWord) {
    image[at++] = static_cast<u8>(word.size());
    image[at++] = static_cast<u8>(frequency >> 8);
    image[at++] = static_cast<u8>(frequency & 0xFF);
    for (char16_t c : word) {
      image[at++] = static_cast<u8>(c >> 8);
      image[at++] = static_cast<u8>(c & 0xFF);
    }
  }
  void FreeByte() { image[at++] = 0xA0; }
  void FreeBlock(u32 size) {
    image[at] = static_cast<u8>(0x80 + (size >> 8));
    image[at + 1] = static_cast<u8>(size & 0xFF);
    at += size;
  }
};

// Word counts and free bytes from the records, then the checksum.
inline void SettleHeader(std::vector<u8>& image) {
  u16 users = 0, reorders = 0, freeBytes = 0;
  for (const rudbcheck::Record& r : rudbcheck::Inspect(image.data(), image.size()).records) {
    if (r.kind == rudbcheck::RecordKind::UserWord) ++users;
    if (r.kind == rudbcheck::RecordKind::ReorderWord) ++reorders;
    if ((r.kind == rudbcheck::RecordKind::FreeBlock || r.kind == rudbcheck::RecordKind::FreeByte) && !r.marker) {
      freeBytes = static_cast<u16>(freeBytes + r.size);
    }
  }
  rudbcheck::WriteHeaderWord(image.data(), RudbUserCountAt, users);
  rudbcheck::WriteHeaderWord(image.data(), RudbReorderCountAt, reorders);
  rudbcheck::WriteHeaderWord(image.data(), RudbFreeBytesAt, freeBytes);
  FixChecksum(image);
}

// Area offset of the head of a stored word; -1 when absent.
inline long AreaOffsetOf(const std::vector<u8>& image, std::u16string_view word) {
  for (const rudbcheck::Record& r : rudbcheck::Inspect(image.data(), image.size()).records) {
    if ((r.kind == rudbcheck::RecordKind::UserWord || r.kind == rudbcheck::RecordKind::ReorderWord) &&
        std::u16string(r.text.begin(), r.text.end()) == word) {
      return static_cast<long>(r.offset - RudbHeaderSize);
    }
  }
  return -1;
}

}  // namespace qwo::test
