// The word index of a language database: the shipped databases typed on the
// shipped keyboards give the same candidate lists with the index as through the
// section decoder, and databases whose sections do not decode into one word
// table are searched without an index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "candidates/languages.h"
#include "candidates/ldbindex.h"
#include "candidates/ldbsearch.h"
#include "candidates/listinsert.h"
#include "core/kdb.h"
#include "ldb_host.h"
#include "sample_typing.h"

namespace qwo::test {
namespace {

std::vector<u8> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#ifdef TYPHRA_DEVICE_DIR
const std::string kDevice = std::string(TYPHRA_DEVICE_DIR) + "/Windows";
#else
const std::string kDevice;
#endif

std::string LdbPath(u16 language) {
  char name[48];
  std::snprintf(name, sizeof name, "/programs/Quenda/Qor/QorLdb%04X.Ldb", language);
  return kDevice + name;
}

// A shipped keyboard database typed on into the host's symbol buffer.
class Keyboard {
 public:
  Keyboard(u16 keyboard, WordSymbInfo* symbols) : symbols_(symbols) {
    char name[32];
    std::snprintf(name, sizeof name, "/QorKdb%04X.Kdb", keyboard);
    bound_.file = ReadBytes(kDevice + name);
    ready_ = !bound_.file.empty() && KdbInit(&bound_.ctx, keyboard, 0, 0, 0, &Read, nullptr, 0) == StatusOk;
  }
  bool Ready() const { return ready_; }
  // The word as keys: a tap near each letter's key centre on the full keyboard,
  // or the letter's pad key; characters without a key are left out.
  void Type(std::mt19937& random, const std::u16string& word, bool pad) {
    SymbBufClear(symbols_);
    std::normal_distribution<double> offset(0.0, 5.0);
    for (char16_t c : word) {
      u16 code = 0;
      if (pad) {
        const int key = lxt::PadKey(c);
        if (key != 0) KdbProcessKey(&bound_.ctx, symbols_, static_cast<u16>(key), NoListIndex, &code);
        continue;
      }
      auto [x, y] = lxt::KeyCentre(c);
      if (x == 0 && y == 0) continue;
      x = std::clamp(x + offset(random), 0.0, 239.0);
      y = std::clamp(y + offset(random), 0.0, 59.0);
      KdbProcessTap(&bound_.ctx, symbols_, static_cast<u16>(x), static_cast<u16>(y), NoListIndex, &code);
    }
  }

 private:
  struct Bound {
    KdbContext ctx;
    std::vector<u8> file;
  };
  static int Read(KdbContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
    const std::vector<u8>& file = reinterpret_cast<Bound*>(ctx)->file;
    *got = 0;
    if (offset > file.size()) return 1;
    const u32 n = std::min<u32>(count, static_cast<u32>(file.size() - offset));
    std::copy_n(file.data() + offset, n, buffer);
    *got = n;
    return 0;
  }
  Bound bound_{};
  WordSymbInfo* symbols_;
  bool ready_ = false;
};

// A word near one of the database's: most often a frequent one, typed with an
// edit or two, whole or cut short.
std::u16string NearWord(std::mt19937& random, const std::vector<std::u16string>& words) {
  const std::size_t range = random() % 4 == 0 ? words.size() : std::min<std::size_t>(words.size(), 2000);
  std::u16string w = words[random() % range];
  const char16_t letters[] = u"etaoinshrdlucmfwypvbgkqjxz";
  for (int edits = random() % 3; edits > 0 && w.size() > 1; --edits) {
    const std::size_t at = random() % w.size();
    switch (random() % 4) {
      case 0: w.erase(at, 1); break;
      case 1: w.insert(at, 1, letters[random() % 26]); break;
      case 2: w[at] = letters[random() % 26]; break;
      default:
        if (at + 1 < w.size()) std::swap(w[at], w[at + 1]);
        break;
    }
  }
  if (random() % 3 == 0 && w.size() > 2) w.resize(2 + random() % (w.size() - 1));
  return w;
}

struct Settings {
  u8 mode;
  u32 searchMode;
  bool completions;
  u16 maxWordLength;
};

TEST(LdbIndex, ShippedDatabasesOnTheShippedKeyboardsListTheSameWithAndWithoutTheIndex) {
  struct Case {
    u16 primary, secondary;
    u16 keyboard;
    bool pad;
  };
  const Case cases[] = {{0x0109, 0, 0x0D09, false}, {0x0109, 0, 0x0A09, true}, {0x0107, 0, 0x0D07, false},
                        {0x0107, 0, 0x0A07, true},  {0x0109, 0x0107, 0x0D09, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "languages " << c.primary << "/" << c.secondary << " keyboard "
                                    << c.keyboard);
    LdbHost host;
    host.callBudget = ~u64{0};  // the decoder reads the whole database many times over
    for (u16 language : {c.primary, c.secondary}) {
      if (language == 0) continue;
      std::vector<u8> file = ReadBytes(LdbPath(language));
      ASSERT_FALSE(file.empty()) << LdbPath(language);
      host.SetFile(language, std::move(file));
    }
    Keyboard keyboard(c.keyboard, host.symbols());
    ASSERT_TRUE(keyboard.Ready());
    ASSERT_EQ(host.Install(), StatusOk);
    ASSERT_EQ(LingSetLanguages(host.ctx(), c.primary, c.secondary), StatusOk);
    LinguisticContext* ctx = host.ctx();
    LinguisticInfo* info = host.info();
    ASSERT_NE(LdbCurrentIndex(ctx), nullptr);
    const std::vector<std::u16string> words = host.Enumerate();
    ASSERT_GT(words.size(), 1000u);

    // Each word typed key by key, every prefix searched under its own settings.
    std::mt19937 random(c.keyboard + c.secondary);
    std::vector<std::u16string> typed;
    std::vector<std::uint32_t> seeds;
    std::vector<Settings> settings;
    for (int i = 0; i < 24; ++i) {
      typed.push_back(NearWord(random, words));
      seeds.push_back(static_cast<std::uint32_t>(random()));
      settings.push_back({static_cast<u8>(std::vector<u8>{0, 0, 1, 2}[random() % 4]),
                          std::vector<u32>{0, 0, 1, 2, 3, 4, 5}[random() % 7], random() % 3 != 0,
                          static_cast<u16>(random() % 8 == 0 ? 1 : 64)});
    }
    auto runAll = [&]() {
      std::vector<ListState> lists;
      for (std::size_t i = 0; i < typed.size(); ++i) {
        const Settings& s = settings[i];
        for (std::size_t k = 1; k <= typed[i].size(); ++k) {
          std::mt19937 taps(seeds[i]);
          keyboard.Type(taps, typed[i].substr(0, k), c.pad);
          const u16 n = host.symbols()->symbolCount;
          if (n == 0) continue;
          ResetForSearch(ctx, s.maxWordLength, s.searchMode, s.completions, 2);
          u8 offered = 0;
          ListAddLdbCandidates(ctx, c.primary, 0, n, &offered, PassPrimary, s.mode);
          if (c.secondary != 0) {
            u8 more = 0;
            ListAddLdbCandidates(ctx, c.secondary, 0, n, &more, PassSecondary, s.mode);
            offered = static_cast<u8>(std::min(255, offered + more));
          }
          lists.push_back(SnapshotList(info, offered));
        }
      }
      return lists;
    };
    const std::vector<ListState> indexed = runAll();
    LdbReleaseIndex(ctx);
    ASSERT_EQ(LdbCurrentIndex(ctx), nullptr);
    const std::vector<ListState> decoded = runAll();
    ASSERT_EQ(indexed.size(), decoded.size());
    std::size_t listed = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      ASSERT_EQ(indexed[i], decoded[i]) << "search " << i;
      listed += decoded[i].entries.size();
    }
    EXPECT_GT(listed, decoded.size()) << "the searches found words";
  }
}

// A small database's coded sections, to damage one byte of them.
struct Damaged {
  const char* what;
  int section;
  std::function<void(std::vector<u8>&)> damage;
};

TEST(LdbIndex, SectionsThatDoNotDecodeIntoOneWordTableAreSearchedWithoutAnIndex) {
  const std::vector<std::string> words = {"the", "then", "they", "than", "tea", "ten", "tent", "a"};
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  o.skipStride = 4;
  const ldbwrite::LdbLayout sound = PlanLdb(words, o);
  // Section 1's first skip record (escape, skip code, words, offset) and its first run after it.
  const Damaged cases[] = {
      {"a skip record into the middle of a record", 1,
       [](std::vector<u8>& s) { s[5] = static_cast<u8>(s[5] + 1); }},
      {"a skip record to another word number", 1, [](std::vector<u8>& s) { s[3] = static_cast<u8>(s[3] + 1); }},
      {"no end code", 1, [](std::vector<u8>& s) { s.resize(s.size() - 2); }},
      {"a section with fewer words", 2, [](std::vector<u8>& s) { s.erase(s.begin() + 6, s.end() - 2); }},
  };
  {
    LdbHost host;
    host.SetFile(0x0109, BuildLdb(sound));
    ASSERT_EQ(host.Install(), StatusOk);
    ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
    EXPECT_NE(LdbCurrentIndex(host.ctx()), nullptr) << "the sound database is indexed";
  }
  for (const Damaged& d : cases) {
    SCOPED_TRACE(d.what);
    ldbwrite::LdbLayout layout = sound;
    ASSERT_GT(layout.sections.size(), static_cast<std::size_t>(d.section));
    ASSERT_GT(layout.sections[d.section].size(), 8u);
    d.damage(layout.sections[d.section]);
    LdbHost host;
    host.SetFile(0x0109, BuildLdb(layout));
    ASSERT_EQ(host.Install(), StatusOk);
    ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
    EXPECT_EQ(LdbCurrentIndex(host.ctx()), nullptr);
    // The search still runs, through the decoder.
    const u16 c = 't';
    const u8 w = 255;
    SymbBufClear(host.symbols());
    ASSERT_EQ(SymbBufAddAlternatives(host.symbols(), &c, &w, 1, 0, NoListIndex), StatusOk);
    ListReset(host.ctx());
    host.info()->build.maxWordLength = 64;
    u8 offered = 0;
    ListAddLdbCandidates(host.ctx(), 0x0109, 0, 1, &offered, PassPrimary, 0);
    EXPECT_LE(host.info()->build.listCount, 32);
  }
}

TEST(LdbIndex, AnIndexDescribesOnlyTheDatabaseItWasMadeFrom) {
  ldbwrite::LdbWriterOptions o;
  o.language = 0x0109;
  LdbHost host;
  host.SetFile(0x0109, WriteLdb({"the", "then", "tea"}, o));
  ASSERT_EQ(host.Install(), StatusOk);
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  ASSERT_NE(LdbCurrentIndex(host.ctx()), nullptr);
  // Another file under the same language, its tables loaded by a language switch:
  // the index no longer describes them.
  host.SetFile(0x0109, WriteLdb({"dog", "do", "doe", "dot", "dim", "den"}, o));
  ASSERT_EQ(LdbSelectLanguage(host.ctx(), 0x0109), StatusOk);
  EXPECT_EQ(LdbCurrentIndex(host.ctx()), nullptr);
  // Attached again, it is indexed again; a new read callback drops the index.
  ASSERT_EQ(LingSetLanguages(host.ctx(), 0x0109, 0), StatusOk);
  ASSERT_NE(LdbCurrentIndex(host.ctx()), nullptr);
  ASSERT_EQ(host.Install(), StatusOk);
  EXPECT_EQ(LdbCurrentIndex(host.ctx()), nullptr);
}

}  // namespace
}  // namespace qwo::test
