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
#include <memory>
#include <random>
#include <string>

#include "candidates/languages.h"
#include "candidates/ldbindex.h"
#include "candidates/ldbsearch.h"
#include "candidates/listbuild.h"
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
    for (char16_t c : word) Press(random, c, pad);
  }
  void Press(std::mt19937& random, char16_t c, bool pad) {
    u16 code = 0;
    if (pad) {
      const int key = lxt::PadKey(c);
      if (key != 0) KdbProcessKey(&bound_.ctx, symbols_, static_cast<u16>(key), NoListIndex, &code);
      return;
    }
    std::normal_distribution<double> offset(0.0, 5.0);
    auto [x, y] = lxt::KeyCentre(c);
    if (x == 0 && y == 0) return;
    x = std::clamp(x + offset(random), 0.0, 239.0);
    y = std::clamp(y + offset(random), 0.0, 59.0);
    KdbProcessTap(&bound_.ctx, symbols_, static_cast<u16>(x), static_cast<u16>(y), NoListIndex, &code);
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
  // Nonzero: the longest word taken is n + cutPast - 1 for an input of n, so
  // every longer word is cut to its first characters.
  u16 cutPast;
  // How the input was typed: the buffer's shift state, one symbol shifted
  // (1 + its position; 0 none), the lower-case hint.
  u8 shiftState;
  u8 shifted;
  u8 lowerCaseHint;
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
      Settings s{static_cast<u8>(std::vector<u8>{0, 0, 1, 2}[random() % 4]),
                 std::vector<u32>{0, 0, 1, 2, 3, 4, 5}[random() % 7],
                 random() % 3 != 0,
                 static_cast<u16>(random() % 8 == 0 ? 1 : 64),
                 static_cast<u16>(std::vector<u16>{0, 0, 0, 1, 1, 2, 3}[random() % 7]),
                 0,
                 0,
                 0};
      // A third of the words typed with some shift, and the lower-case hint on
      // for half of them, so the candidates' case follows the symbols.
      if (random() % 3 == 0) {
        s.shiftState = static_cast<u8>(random() % 3);
        s.shifted = static_cast<u8>(random() % 4);
      }
      s.lowerCaseHint = static_cast<u8>(random() % 2);
      settings.push_back(s);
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
          ResetForSearch(ctx, s.cutPast != 0 ? static_cast<u16>(n + s.cutPast - 1) : s.maxWordLength, s.searchMode,
                         s.completions, 2);
          WordSymbInfo* symbols = host.symbols();
          symbols->shiftState = s.shiftState;
          if (s.shifted != 0) symbols->symbols[std::min<u16>(n, s.shifted) - 1].shift = 1;
          symbols->lowerCaseHint = s.lowerCaseHint;
          u8 offered = 0;
          ListAddLdbCandidates(ctx, c.primary, 0, n, &offered, PassPrimary, s.mode);
          if (c.secondary != 0) {
            u8 more = 0;
            ListAddLdbCandidates(ctx, c.secondary, 0, n, &more, PassSecondary, s.mode);
            offered = static_cast<u8>(std::min(255, offered + more));
          }
          lists.push_back(SnapshotList(info, offered));
          // The symbols' case marks the candidates' case set.
          ListState& marks = lists.back();
          marks.order.push_back(symbols->lowerCaseHint);
          for (u16 j = 0; j < n; ++j) marks.order.push_back(symbols->symbols[j].caseLowered);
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

// The list builder over the search: the whole list after every key, built by two
// engines over the same databases, one of them without the word index.
TEST(LdbIndex, TheWholeListIsBuiltTheSameWithAndWithoutTheIndex) {
  struct Case {
    u16 primary, secondary;
    u16 keyboard;
    bool pad;
    u32 correction;
    bool completions;
  };
  // Without completions every list takes words only as long as the input, so
  // each longer word is cut to its first characters at every key.
  const Case cases[] = {{0x0109, 0, 0x0D09, false, 0, true},      {0x0109, 0, 0x0D09, false, 2, true},
                        {0x0109, 0, 0x0A09, true, 0, true},       {0x0109, 0, 0x0A09, true, 2, true},
                        {0x0109, 0x0107, 0x0D09, false, 2, true}, {0x0109, 0, 0x0D09, false, 0, false},
                        {0x0109, 0, 0x0A09, true, 0, false},      {0x0109, 0, 0x0A09, true, 2, false},
                        {0x0109, 0x0107, 0x0A09, true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "languages " << c.primary << "/" << c.secondary << " keyboard "
                                    << c.keyboard << " correction " << c.correction << " completions "
                                    << c.completions);
    LdbHost hosts[2];
    std::vector<std::unique_ptr<Keyboard>> keyboards;
    for (LdbHost& host : hosts) {
      host.callBudget = ~u64{0};
      for (u16 language : {c.primary, c.secondary})
        if (language != 0) host.SetFile(language, ReadBytes(LdbPath(language)));
      keyboards.push_back(std::make_unique<Keyboard>(c.keyboard, host.symbols()));
      ASSERT_TRUE(keyboards.back()->Ready());
      ASSERT_EQ(host.Install(), StatusOk);
      ASSERT_EQ(LingSetLanguages(host.ctx(), c.primary, c.secondary), StatusOk);
      ASSERT_EQ(LingSetCorrectionMode(host.ctx(), c.correction, 0), StatusOk);
      if (c.secondary != 0) {
        ASSERT_EQ(LingEnableBilingual(host.ctx()), StatusOk);
      }
      if (!c.completions) {
        ASSERT_EQ(LingDisableWordCompletion(host.ctx()), StatusOk);
      }
    }
    LdbReleaseIndex(hosts[1].ctx());
    ASSERT_NE(LdbCurrentIndex(hosts[0].ctx()), nullptr);
    ASSERT_EQ(LdbCurrentIndex(hosts[1].ctx()), nullptr);
    const std::vector<std::u16string> words = hosts[0].Enumerate();
    std::mt19937 random(c.keyboard + c.secondary + c.correction + (c.completions ? 0 : 7));
    std::size_t listed = 0;
    for (int i = 0; i < 16; ++i) {
      const std::u16string word = NearWord(random, words);
      const std::uint32_t seed = static_cast<std::uint32_t>(random());
      std::mt19937 taps[2] = {std::mt19937(seed), std::mt19937(seed)};
      for (LdbHost& host : hosts) SymbBufClear(host.symbols());
      for (std::size_t k = 0; k < word.size(); ++k) {
        // The built list as the host reads it: status, default and entries.
        ListState lists[2];
        EngineStatus built[2] = {};
        u8 defaults[2] = {};
        for (int h = 0; h < 2; ++h) {
          keyboards[h]->Press(taps[h], word[k], c.pad);
          u8 count = 0;
          built[h] = ListBuild(hosts[h].ctx(), &count, &defaults[h]);
          for (u8 p = 0; p < count; ++p) {
            SelectionEntry* e = nullptr;
            ASSERT_EQ(ListGetEntry(hosts[h].ctx(), &e, p), StatusOk);
            lists[h].entries.push_back(*e);
            lists[h].order.push_back(p);
          }
          ClearPastLengths(lists[h]);
        }
        ASSERT_EQ(built[0], built[1]) << "word " << i << " key " << k;
        ASSERT_EQ(defaults[0], defaults[1]) << "word " << i << " key " << k;
        ASSERT_EQ(lists[0], lists[1]) << "word " << i << " key " << k;
        listed += lists[0].entries.size();
      }
    }
    EXPECT_GT(listed, 0u);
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
