// An engine set-up for the substitution store tests: the language database host
// (with databases that carry built-in pairs), a store image registered through a
// writer that keeps a shadow copy, and short helpers over the pair operations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "asdbcheck.h"
#include "candidates/languages.h"
#include "candidates/ldbpairs.h"
#include "ldb_host.h"
#include "shadow_writer.h"
#include "stores/asdb.h"

namespace qwo::test {

inline std::u16string U(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }
inline const u16* P(const std::u16string& s) { return reinterpret_cast<const u16*>(s.data()); }
inline u16 N(const std::u16string& s) { return static_cast<u16>(s.size()); }

inline constexpr StoreLayout AsdbLayout{AsdbHeaderSize, 8, 20};

struct BuiltIn {
  std::string shortcut, substitution;
};

class AsdbHost {
 public:
  LdbHost ldb;
  std::vector<u8> image;
  ShadowWriter writer{AsdbLayout};

  LinguisticContext* ctx() { return ldb.ctx(); }
  LinguisticInfo* info() { return ldb.info(); }

  // A database for `language` (as it becomes current, 0x01xx) with these built-in
  // pairs, also ones longer than the format allows (put into the planned layout).
  void AddDatabase(u16 language, const std::vector<BuiltIn>& pairs, std::vector<std::string> words = {"a"}) {
    ldbwrite::LdbWriterOptions o;
    o.language = language;
    ldbwrite::LdbLayout layout = PlanLdb(words, o);
    for (const BuiltIn& p : pairs) layout.pairs.push_back({Utf16(p.shortcut), Utf16(p.substitution)});
    ldb.SetFile(language, BuildLdb(layout));
  }
  // Installs the reader and selects `language` as the only one.
  void Select(u16 language) {
    if (!installed_) {
      ASSERT_EQ(ldb.Install(), StatusOk);
      installed_ = true;
    }
    ASSERT_EQ(LingSetLanguages(ctx(), language, 0), StatusOk);
  }
  // Registers a zeroed image of `size` bytes (a reset) through the shadow writer.
  EngineStatus Register(size_t size = 20480) {
    image.assign(size, 0);
    return RegisterImage();
  }
  EngineStatus RegisterImage() {
    writer.Attach(ctx(), &image);
    return AsdbRegister(ctx(), image.data(), static_cast<u16>(image.size()), &ShadowWriter::Write);
  }
  // Writes the image from a readable description and registers it.
  EngineStatus RegisterSource(const std::string& text) {
    asdbcheck::Source source;
    std::string error;
    EXPECT_TRUE(asdbcheck::ParseSource(text, source, error)) << error;
    EXPECT_TRUE(asdbcheck::Write(source, image, error)) << error;
    return RegisterImage();
  }

  asdbcheck::Report Report() const { return asdbcheck::Inspect(image.data(), image.size()); }
  u16 Header(u32 offset) const { return asdbcheck::HeaderWord(image.data(), offset); }

  EngineStatus Add(const std::u16string& shortcut, const std::u16string& substitution) {
    return AsdbAddPair(ctx(), P(shortcut), P(substitution), N(shortcut), N(substitution));
  }
  EngineStatus Delete(const std::u16string& shortcut) { return AsdbDeletePair(ctx(), P(shortcut), N(shortcut)); }
  // The substitution AsdbGetSubstitution gives, or "#<status>".
  std::u16string Lookup(const std::u16string& shortcut) {
    u16 out[64];
    u16 length = 0;
    const EngineStatus s = AsdbGetSubstitution(ctx(), P(shortcut), N(shortcut), out, 64, &length);
    if (s != StatusOk) return U("#" + std::to_string(s));
    return std::u16string(reinterpret_cast<char16_t*>(out), length);
  }
  // The whole enumeration in one direction, as "shortcut=substitution".
  std::vector<std::string> Enumerate(bool forward, EngineStatus* end = nullptr) {
    std::vector<std::string> out;
    u16 shortcut[64], substitution[64];
    u16 sl = 0, tl = 0;
    for (int guard = 0; guard < 2000; ++guard) {
      const EngineStatus s = AsdbGetPair(ctx(), shortcut, 64, &sl, substitution, 64, &tl, forward ? 1 : 0);
      if (s != StatusOk) {
        if (end) *end = s;
        return out;
      }
      out.push_back(ToUtf8(std::u16string(reinterpret_cast<char16_t*>(shortcut), sl)) + "=" +
                    ToUtf8(std::u16string(reinterpret_cast<char16_t*>(substitution), tl)));
    }
    ADD_FAILURE() << "the enumeration does not end";
    return out;
  }

  // An empty list and the word's characters typed as single-character keys.
  void Type(const std::string& word) {
    ListReset(ctx());
    info()->build.maxWordLength = 64;
    info()->build.offeredCount = 0;
    info()->build.insertsSinceSort = 0;
    WordSymbInfo* b = ldb.symbols();
    SymbBufClear(b);
    for (char ch : word) {
      const u16 c = static_cast<u8>(ch);
      const u8 w = 255;
      ASSERT_EQ(SymbBufAddAlternatives(b, &c, &w, 1, 0, NoListIndex), StatusOk);
    }
  }
  // The list's entries as "word=substitution/source", in list order.
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (int i = 0; i < info()->build.listCount; ++i) {
      const SelectionEntry& e = info()->listEntries[i];
      out.push_back(ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(e.word), e.wordLength)) + "=" +
                    ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(e.substitution), e.substitutionLength)) +
                    "/" + std::to_string(SourceCodeBase(e.sourceCode)));
    }
    return out;
  }

  static std::u16string Utf16(const std::string& utf8) {
    std::u16string u;
    EXPECT_TRUE(ldbwrite::Utf8ToUtf16(utf8, u)) << utf8;
    return u;
  }

 private:
  bool installed_ = false;
};

#define EXPECT_ASDB_SOUND(host)                                   \
  do {                                                            \
    const asdbcheck::Report report_ = (host).Report();            \
    EXPECT_TRUE(report_.ok()) << report_.Describe();              \
    EXPECT_TRUE((host).writer.InSync()) << "a write bypassed the writer"; \
  } while (0)

}  // namespace qwo::test
