// The dictionary's search work area (a read-ahead per column, the candidates
// kept from one build to the next, the word index made when a database is
// loaded, and the list's worst slots remembered while a search inserts) must
// not change one byte of what a build leaves in the shared blocks. Scripts of
// keys on the 12-key pad and taps on the full keyboard (at the key centres
// and scattered around them), with corrections, deletions, edits in the
// middle of the word, accepted entries, explicit characters, shift and
// language switches, user words, context words, pairs and low limits on
// completions and corrections, and scripts of misspelt words typed while
// corrections are on (which the index's correction walk serves, from both
// ends of the words or from their starts only), are replayed without the
// work area, with it, and with it but without the index, and the word
// symbol buffer and the selection list are compared after every build.
// Below them, the walk's gathered words and the decoder's
// searches themselves are compared, over unusual layouts and over the damage
// that decides whether kept candidates may stand in for a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "inputmod/key_module.h"
#include "inputmod/tap_module.h"
#include "ldbwriter.h"
#include "lexcore/dictionary.h"
#include "lexcore/ldb.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/ldb_walk.h"
#include "lexcore/ldb_work.h"
#include "lexcore/lexcore.h"
#include "lexcore/ling.h"
#include "lexcore/list_builder.h"
#include "lexcore_fixture.h"
#include "sample_typing.h"

namespace {

using namespace rt;

std::vector<u8> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture's reader, which also serves the keyboard databases by their ids.
class Files final : public lxt::MemoryLdb, public IKdbDataCallback {
 public:
  int Read(u16 id, u32 offset, u32 count, u8* buffer, u32* got) override {
    return MemoryLdb::Read(id, offset, count, buffer, got);
  }
};

class NoRequests final : public IRequestCallback {
 public:
  i32 OnRequest(void*, const i32*) override { return 0; }
};

// The frequent words of the English model, to type and to build variants from.
const std::vector<std::u16string>& ModelWords() {
  static const std::vector<std::u16string> words = [] {
    std::ifstream in(LEXCORE_ENGLISH_MODEL, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::u16string> all;
    std::string error;
    EXPECT_TRUE(ldbwrite::ParseArpaUnigrams(text, all, error)) << error;
    return all;
  }();
  return words;
}

// A database of the model's first `count` words in an unusual layout.
std::vector<u8> Variant(u16 language, u32 count, void (*edit)(ldbwrite::LdbWriterOptions&)) {
  const auto& all = ModelWords();
  std::vector<std::u16string> words;
  for (const auto& w : all) {
    if (words.size() == count) break;
    if (w.size() <= 24) words.push_back(w);
  }
  ldbwrite::LdbWriterOptions options;
  options.language = language;
  edit(options);
  std::vector<u8> bytes;
  std::string error;
  EXPECT_TRUE(ldbwrite::WriteLdb(words, options, bytes, error)) << error;
  return bytes;
}

enum class Op {
  Key, Tap, DeleteLast, Remove, Replace, Accept, Explicit, Shift, Clear, Language, Correction, SearchMode,
  UserWord, Context, Pair, Limits, Filter, Setting
};

struct Step {
  Step(Op o = Op::Clear, i32 x = 0, i32 y = 0, std::u16string t = {}) : op(o), a(x), b(y), text(std::move(t)) {}
  Op op;
  i32 a, b;
  std::u16string text;
};

using lxt::KeyCentre;
using lxt::PadKey;

// The key of letter c on the pad, or a tap scattered around its centre.
Step Press(bool pad, char16_t c, std::mt19937& random, std::normal_distribution<double>& offset) {
  if (pad) return {Op::Key, PadKey(c)};
  auto [x, y] = KeyCentre(c);
  x = std::clamp(x + offset(random), 0.0, 239.0);
  y = std::clamp(y + offset(random), 0.0, 59.0);
  return {Op::Tap, static_cast<i32>(x), static_cast<i32>(y)};
}

// A script: words of the model typed letter by letter, with the edits a user
// and a host make between the keys.
std::vector<Step> Script(bool pad, u32 seed, u32 steps, double spread) {
  std::mt19937 random(seed), stores(seed + 1000);
  std::normal_distribution<double> offset(0.0, spread);
  const auto& words = ModelWords();
  std::vector<Step> out;
  std::u16string word;
  u32 typed = 0;
  while (out.size() < steps) {
    if (typed == word.size()) {
      word = words[random() % 3000];
      typed = 0;
      out.push_back({Op::Clear});
    }
    const char16_t c = word[typed];
    // Now and then the stores and the list's limits change between the keys
    // (drawn apart, so that the keys and edits stay those of the seed).
    if (const u32 store = stores() % 100; store < 8) {
      if (store < 3) {
        // A word of the database, or one it lacks (a letter changed), as a user word.
        std::u16string user = words[stores() % 3000];
        if (stores() % 2 == 0) user[stores() % user.size()] = static_cast<char16_t>(u'a' + stores() % 26);
        out.push_back({Op::UserWord, 0, 0, user});
      } else if (store < 5) {
        out.push_back({Op::Context, 0, 0, words[stores() % 300]});
      } else if (store < 6) {
        out.push_back({Op::Pair, 0, 0, words[stores() % 3000]});
      } else {
        // Few completions and corrections: the list's limits are reached early.
        out.push_back({Op::Limits, static_cast<i32>(1 + stores() % 5), static_cast<i32>(1 + stores() % 5)});
      }
      continue;
    }
    const u32 roll = random() % 100;
    if (roll < 70 && c >= u'a' && c <= u'z') {
      out.push_back(Press(pad, c, random, offset));
      ++typed;
    } else if (roll < 76) {
      out.push_back({Op::DeleteLast});
      if (typed > 0) --typed;
    } else if (roll < 80) {
      out.push_back({Op::Remove, static_cast<i32>(random() % 8)});
    } else if (roll < 85) {
      out.push_back({Op::Replace, static_cast<i32>(random() % 8), static_cast<i32>(random() % 8)});
    } else if (roll < 87) {
      out.push_back({Op::Accept, static_cast<i32>(random() % 4)});
    } else if (roll < 90) {
      const char16_t explicitChars[] = u"'-.,7e";
      out.push_back({Op::Explicit, explicitChars[random() % 6]});
    } else if (roll < 92) {
      out.push_back({Op::Shift, static_cast<i32>(random() % 3)});
    } else if (roll < 94) {
      out.push_back({Op::Language, random() % 2 == 0 ? 9 : 7});
    } else if (roll < 97) {
      out.push_back({Op::Correction, static_cast<i32>(random() % 3)});
    } else if (roll < 98) {
      const i32 modes[] = {0, 2, 4};
      out.push_back({Op::SearchMode, modes[random() % 3]});
    } else {
      typed = static_cast<u32>(word.size());  // the next word
    }
  }
  out.resize(steps);
  return out;
}

// Up to three mistakes in the word: letters changed, left out, doubled and exchanged.
void Misspell(std::u16string& typed, std::mt19937& random) {
  for (u32 m = 0, mistakes = random() % 4; m < mistakes; ++m) {
    const u32 at = random() % typed.size();
    switch (random() % 4) {
      case 0: typed[at] = static_cast<char16_t>(u'a' + random() % 26); break;
      case 1: typed.erase(at, 1); break;
      case 2: typed.insert(at, 1, typed[at]); break;
      default:
        if (at + 1 < typed.size()) std::swap(typed[at], typed[at + 1]);
    }
  }
}

// Words typed with mistakes while corrections are on (mode 1 or 2 by the
// seed): letters changed, left out, doubled and exchanged, so that the
// corrected words the walk must not leave out are the ones that count. Now
// and then the search mode changes, an entry is accepted (its symbols locked
// while typing goes on) or the last key is deleted.
std::vector<Step> SpellingScript(bool pad, u32 seed, u32 steps, double spread) {
  std::mt19937 random(seed);
  std::normal_distribution<double> offset(0.0, spread);
  const auto& words = ModelWords();
  std::vector<Step> out{{Op::Correction, static_cast<i32>(1 + seed % 2)}};
  while (out.size() < steps) {
    std::u16string typed;
    do typed = words[random() % 5000];
    while (typed.size() < 5);
    Misspell(typed, random);
    out.push_back({Op::Clear});
    for (const char16_t c : typed) {
      if (c < u'a' || c > u'z') continue;
      out.push_back(Press(pad, c, random, offset));
      const u32 roll = random() % 100;
      if (roll < 3) {
        const i32 modes[] = {0, 2, 4, 1};
        out.push_back({Op::SearchMode, modes[random() % 4]});
      } else if (roll < 5) {
        out.push_back({Op::Accept, static_cast<i32>(random() % 3)});
      } else if (roll < 8) {
        out.push_back({Op::DeleteLast});
      }
    }
  }
  out.resize(steps);
  return out;
}

// One dictionary with an input module over its own buffer and list.
class Host {
 public:
  Host(Files& files, bool pad, bool work, bool stores = true)
      : symbols_(std::make_unique<WordSymbInfo>()), list_(std::make_unique<SelectionList>()), pad_(pad) {
    dictionary_.reset(NewDictionaryObject(symbols_.get(), list_.get(), &files, &lock_));
    EXPECT_EQ(stores ? dictionary_->Init(9, rudb_.data(), static_cast<u32>(rudb_.size()), cdb_.data(),
                                static_cast<u16>(cdb_.size()), asdb_.data(), static_cast<u16>(asdb_.size())) : dictionary_->Init(9, nullptr, 0, nullptr, 0, nullptr, 0),
              1);
    auto* d = static_cast<Dictionary*>(dictionary_.get());
    EXPECT_NE(d->SearchWork(), nullptr);
    d->UseSearchWork(work);
    module_.reset(pad ? NewKeyInputModule(symbols_.get(), &request_, &files, &lock_)
                      : NewTapInputModule(symbols_.get(), &request_, &files, &lock_));
    EXPECT_EQ(module_->Init(Keyboard(9), 0), StatusOk);
  }

  // Applies the step, builds the list and returns what the build left.
  std::vector<u8> Run(const Step& step) {
    WordSymbInfo& w = *symbols_;
    const u32 n = w.symbolCount;
    switch (step.op) {
      case Op::Key: module_->ProcessKey(static_cast<u32>(step.a), NoListPosition); break;
      case Op::Tap: module_->ProcessTap(static_cast<u32>(step.a), static_cast<u32>(step.b), NoListPosition); break;
      case Op::DeleteLast: module_->GetSymbolEditor()->DeleteLast(); break;
      case Op::Remove:
        // A symbol taken out of the middle, as a host's cursor edit does.
        if (static_cast<u32>(step.a) < n) {
          std::memmove(&w.symbols[step.a], &w.symbols[step.a + 1], (n - step.a - 1) * sizeof w.symbols[0]);
          w.symbolCount = static_cast<u8>(n - 1);
          for (u32 i = static_cast<u32>(step.a); i + 1 < n; ++i) w.symbols[i].changed = 1;
          w.changed = 1;
        }
        break;
      case Op::Replace:
        if (static_cast<u32>(step.a) < n && static_cast<u32>(step.b) < n) {
          w.symbols[step.a] = w.symbols[step.b];
          w.symbols[step.a].changed = 1;
          w.changed = 1;
        }
        break;
      case Op::Accept: module_->GetSymbolEditor()->SelectListEntry(static_cast<u8>(step.a)); break;
      case Op::Explicit: module_->GetSymbolEditor()->AddExplicit(static_cast<u16>(step.a), 0, NoListPosition); break;
      case Op::Shift: module_->SetShiftState(step.a); break;
      case Op::Clear: module_->GetSymbolEditor()->Clear(); break;
      case Op::Language:
        dictionary_->GetLanguageInterface()->SelectLanguage(static_cast<u16>(step.a));
        module_->SetKeyboard(Keyboard(static_cast<u16>(step.a)));
        break;
      case Op::Correction: dictionary_->SetCorrectionMode(step.a); break;
      case Op::SearchMode: dictionary_->SetSearchMode(step.a); break;
      case Op::UserWord: dictionary_->GetRudbInterface()->AddWord(Units(step.text), Length(step.text)); break;
      case Op::Context: dictionary_->GetCdbInterface()->SetContextWords(Units(step.text), Length(step.text)); break;
      case Op::Pair: {
        // The word's first two letters stand for it.
        const std::u16string shortcut = step.text.substr(0, 2);
        dictionary_->GetAsdbInterface()->AddPair(Units(shortcut), Units(step.text), Length(shortcut),
                                                 Length(step.text));
        break;
      }
      case Op::Limits:
        dictionary_->SetMaxCompletions(static_cast<u16>(step.a));
        dictionary_->SetMaxCorrections(static_cast<u16>(step.b));
        break;
      case Op::Filter: dictionary_->SetCharFilter(step.a != 0 ? &filter_ : nullptr); break;
      case Op::Setting:
        // Completions on or off, their least input length, the order of the list.
        if (step.a == 0) dictionary_->EnableCompletion(step.b != 0);
        if (step.a == 1) dictionary_->SetCompletionMinLength(static_cast<u16>(step.b));
        if (step.a == 2) dictionary_->SetListDefaultMode(step.b);
        break;
    }
    u8 count = 0xEE, defaultIndex = 0xEE;
    const bool built = dictionary_->GetWordListInterface()->BuildList(&count, &defaultIndex);
    std::vector<u8> out(sizeof(WordSymbInfo) + sizeof(SelectionList) + 3);
    std::memcpy(out.data(), symbols_.get(), sizeof(WordSymbInfo));
    std::memcpy(out.data() + sizeof(WordSymbInfo), list_.get(), sizeof(SelectionList));
    out[out.size() - 3] = built ? 1 : 0;
    out[out.size() - 2] = count;
    out[out.size() - 1] = defaultIndex;
    return out;
  }

  // The work area without its word index: the kept candidates serve the searches.
  Host& WithoutIndex() {
    static_cast<Dictionary*>(dictionary_.get())->UseSearchIndex(false);
    return *this;
  }
  // The found array replaced by one of exactly `room` words, so that a
  // search writing past its room shows in the sanitized build (the
  // dictionary's own is put back before it is freed; no database is loaded
  // meanwhile).
  Host& WithFoundRoom(u32 room) {
    LdbWordIndex& x = static_cast<Dictionary*>(dictionary_.get())->SearchWork()->index;
    EXPECT_LE(room, x.foundCapacity);
    tightFound_ = std::make_unique<u32[]>(room);
    ownFound_ = x.found;
    x.found = tightFound_.get();
    x.foundCapacity = room;
    x.foundComplete = 0;
    return *this;
  }
  ~Host() {
    if (ownFound_ != nullptr) static_cast<Dictionary*>(dictionary_.get())->SearchWork()->index.found = ownFound_;
  }
  // Every word a correction walk gathers offered one by one.
  Host& WithoutJudge() {
    static_cast<Dictionary*>(dictionary_.get())->JudgeGatheredWords(false);
    return *this;
  }
  // Correction walks from the words' starts only.
  Host& StartsOnly() {
    static_cast<Dictionary*>(dictionary_.get())->WalkFromBothEnds(false);
    return *this;
  }
  const LdbWorkArea& Work() const { return *static_cast<Dictionary*>(dictionary_.get())->SearchWork(); }
  LinguisticState* State() const { return static_cast<Dictionary*>(dictionary_.get())->State(); }
  const WordSymbInfo* Symbols() const { return symbols_.get(); }
  u32 Candidates() const { return Work().sets[Work().last].count; }

 private:
  u16 Keyboard(u16 language) const { return static_cast<u16>((pad_ ? 0x0A00 : 0x0D00) | language); }

  static const u16* Units(const std::u16string& t) { return reinterpret_cast<const u16*>(t.data()); }
  static u16 Length(const std::u16string& t) { return static_cast<u16>(t.size()); }

  std::unique_ptr<WordSymbInfo> symbols_;
  std::unique_ptr<SelectionList> list_;
  std::vector<u8> rudb_ = std::vector<u8>(20480), cdb_ = std::vector<u8>(3200), asdb_ = std::vector<u8>(20480);
  bool pad_;
  NoRequests request_;
  int lock_ = 0;
  // Refuses every word with a 'q' and turns 'z' into 'y'.
  struct Filter : ICharFilter {
    int FilterChar(LinguisticState*, u16* c) override {
      if (*c == u'q') return 1;
      if (*c == u'z') *c = u'y';
      return 0;
    }
  } filter_;
  std::unique_ptr<IDictionary> dictionary_;
  std::unique_ptr<IInputKeyboard> module_;
  std::unique_ptr<u32[]> tightFound_;
  u32* ownFound_ = nullptr;
};

std::string Describe(const Step& s) {
  const char* names[] = {"key",      "tap",   "delete last", "remove",   "replace",    "accept",
                         "explicit", "shift", "clear",       "language", "correction", "search mode",
                         "user word", "context", "pair",     "limits",     "filter",
                         "setting"};
  std::string text;
  for (char16_t c : s.text) text += static_cast<char>(c < 128 ? c : '?');
  return std::string(names[static_cast<int>(s.op)]) + " " + std::to_string(s.a) + " " + std::to_string(s.b) + " " + text;
}

struct Counts {
  u32 builds = 0;
  u32 withEntries = 0;       // builds that left a list
  u32 candidateSearches = 0;  // searches that visited kept candidates only
  u32 indexSearches = 0;      // searches that the word index served
  u32 walkSearches = 0;       // ... through the correction walk
};

// Where two builds' bytes first differ, or nothing when they do not.
std::string Differs(const std::vector<u8>& a, const std::vector<u8>& b) {
  if (a == b) return {};
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  return "first differing byte " + std::to_string(at) +
         (static_cast<std::size_t>(at) < sizeof(WordSymbInfo) ? " of the symbol buffer" : " of the list");
}

// Replays the script without the work area, with it (the word index serving
// the searches, correction searches walking it from both ends of the words),
// with it but walking from the words' starts only, and with it but without
// the index (the kept candidates serving them).
void Compare(Files& files, bool pad, const std::vector<Step>& script, Counts* counts) {
  Host indexed(files, pad, true), starts(files, pad, true), cached(files, pad, true), plain(files, pad, false);
  starts.StartsOnly();
  cached.WithoutIndex();
  for (std::size_t i = 0; i < script.size(); ++i) {
    const std::vector<u8> b = plain.Run(script[i]);
    for (Host* host : {&indexed, &starts, &cached}) {
      if (const std::string d = Differs(host->Run(script[i]), b); !d.empty()) {
        ADD_FAILURE() << (host == &indexed  ? "with the index, "
                          : host == &starts ? "walked from the starts only, "
                                            : "with the kept candidates, ")
                      << "step " << i << " (" << Describe(script[i]) << "): " << d;
        return;
      }
    }
    if (b[b.size() - 2] != 0 && b[b.size() - 2] != 0xEE) ++counts->withEntries;
    ++counts->builds;
  }
  counts->candidateSearches += cached.Work().candidateSearches;
  counts->indexSearches += indexed.Work().indexSearches;
  counts->walkSearches += indexed.Work().walkSearches;
}

// Where a database keeps its alphabet and its sections.
struct Layout {
  u32 jump = 0, end = 0, extend = 0;  // classes of the marker characters
  std::vector<u32> sections;          // offsets, one past the last
};

Layout LayoutOf(const std::vector<u8>& bytes) {
  auto at = [&](u32 offset) -> u32 { return offset < bytes.size() ? bytes[offset] : 0; };
  Layout out;
  u32 p = 65;
  const u32 n = at(p);
  p += 1 + 4 * n;
  const u32 k = at(p) << 8 | at(p + 1);
  for (u32 i = 0; i < k; ++i) {
    const u32 c = at(p + 2 + 2 * i) << 8 | at(p + 3 + 2 * i);
    if (c == 0x16FD) out.end = i;
    if (c == 0x16FE) out.jump = i;
    if (c == 0x16FF) out.extend = i;
  }
  p += 2 + 2 * k + 255 + 255;
  for (u32 i = 0; i <= n; ++i) out.sections.push_back(at(p + 3 * i) << 16 | at(p + 3 * i + 1) << 8 | at(p + 3 * i + 2));
  return out;
}

// The database with a stretch in the middle of one column's stream made
// unreadable: a search that reads it ends there.
std::vector<u8> DamageColumn(std::vector<u8> bytes, u32 column) {
  const Layout l = LayoutOf(bytes);
  const u32 middle = (l.sections[column] + l.sections[column + 1]) / 2;
  for (u32 i = 0; i < 30 && middle + i < bytes.size(); ++i) bytes[middle + i] = i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0xF0 : 1;
  return bytes;
}

// The database with an end code in place of two one-byte runs in the middle
// of one column's stream, not the first run of a block: a search that reads
// it ends there, one that jumps past its block does not.
std::vector<u8> EndColumnEarly(std::vector<u8> bytes, u32 column) {
  const Layout l = LayoutOf(bytes);
  const u32 middle = (l.sections[column] + l.sections[column + 1]) / 2;
  u32 p = l.sections[column];
  u32 plainBefore = 0;
  while (p + 1 < l.sections[column + 1]) {
    if (bytes[p] != 0xFF) {
      if (plainBefore >= 2 && p > middle) {
        bytes[p - 1] = 0xFF;
        bytes[p] = static_cast<u8>(l.end);
        break;
      }
      ++plainBefore;
      ++p;
      continue;
    }
    plainBefore = 0;
    const u32 x = bytes[p + 1];
    if (x == l.end) break;
    if (x == l.jump) {
      p += 6;
    } else {
      p += 3;
      if (p + 1 < bytes.size() && bytes[p] == 0xFF && bytes[p + 1] == l.extend) p += 3;
    }
  }
  return bytes;
}

struct Databases {
  const char* name;
  std::vector<u8> english, second;
};

std::vector<Databases> SoundDatabases() {
  std::vector<Databases> out;
  const std::vector<u8> english = ReadFile(LEXCORE_ENGLISH_LDB);
  EXPECT_FALSE(english.empty());
  out.push_back({"English, second language shuffled with zero-length runs", english,
                 Variant(7, 6000, [](auto& o) {
                   o.sectionOrder = ldbwrite::SectionOrder::Shuffled;
                   o.alphabetOrder = ldbwrite::AlphabetOrder::Shuffled;
                   o.zeroRunEvery = 3;
                   o.skipStride = 8;
                 })});
  out.push_back({"descending columns, escape runs, short runs; no jump records",
                 Variant(9, 8000, [](auto& o) {
                   o.sectionOrder = ldbwrite::SectionOrder::Descending;
                   o.sectionCount = 28;
                   o.codeCount = 0;
                   o.maxEntryRun = 3;
                 }),
                 Variant(7, 4000, [](auto& o) {
                   o.skipStride = 0;
                   o.alphabetOrder = ldbwrite::AlphabetOrder::CodePoint;
                 })});
  return out;
}

// Damaged streams end searches early, in a typed column or in a later one; a
// file cut short fails its reads past the end.
std::vector<Databases> DamagedDatabases() {
  std::vector<Databases> out;
  const std::vector<u8> english = ReadFile(LEXCORE_ENGLISH_LDB);
  std::vector<u8> cut(english.begin(), english.end() - 40);
  out.push_back({"English damaged in column 1, and cut short", DamageColumn(english, 1), std::move(cut)});
  out.push_back({"English damaged in column 5", DamageColumn(english, 5), DamageColumn(Variant(7, 3000, [](auto&) {}), 3)});
  out.push_back({"English with column 4 ending early; shuffled columns, column 0 ending early",
                 EndColumnEarly(english, 4),
                 EndColumnEarly(Variant(7, 20000, [](auto& o) { o.sectionOrder = ldbwrite::SectionOrder::Shuffled; }), 0)});
  return out;
}

// The set's databases and the keyboards of both languages.
void LoadDatabases(Files& files, const Databases& dbs) {
  files.Set(0x0109, dbs.english);
  files.Set(0x0107, dbs.second);
  for (const char* kdb : {"0A09", "0A07", "0D09", "0D07"})
    files.Set(static_cast<u16>(std::stoi(kdb, nullptr, 16)),
              ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb" + kdb + ".Kdb"));
}

// Every script over every set of databases, with and without the work area.
using ScriptMaker = std::vector<Step> (*)(bool pad, u32 seed, u32 steps, double spread);

Counts CompareScripts(const std::vector<Databases>& sets, u32 seeds, ScriptMaker script = Script, double near = 0.5,
                      double far = 5.0) {
  Counts counts;
  for (const Databases& dbs : sets) {
    Files files;
    LoadDatabases(files, dbs);
    SCOPED_TRACE(dbs.name);
    for (u32 seed = 1; seed <= seeds; ++seed) {
      Compare(files, true, script(true, seed, 200, 0), &counts);
      Compare(files, false, script(false, seed + 10, 200, near), &counts);
      Compare(files, false, script(false, seed + 20, 200, far), &counts);
    }
  }
  return counts;
}

TEST(LexcoreSearchWork, BuildsWithTheWorkAreaLeaveTheSameBytes) {
  const Counts counts = CompareScripts(SoundDatabases(), 3);
  // The scripts exercise the search, and the kept candidates and the index
  // often stand in for it.
  EXPECT_EQ(counts.builds, 2u * 3u * 3u * 200u);
  EXPECT_GT(counts.withEntries, counts.builds / 3);
  EXPECT_GT(counts.candidateSearches, counts.builds / 4);
  EXPECT_GT(counts.indexSearches, counts.builds / 2);
}

// The first letter of a word on every key, in each shift state: one-character
// lists over the largest pair lists, where the cut words of two letters of
// the same rank take a slot from each other again and again, while the
// longer words of the letters that lost are passed over and counted.
TEST(LexcoreSearchWork, EveryFirstLetterInEveryShiftStateLeavesTheSameBytes) {
  Files files;
  files.Set(0x0109, ReadFile(LEXCORE_ENGLISH_LDB));
  for (const char* kdb : {"0A09", "0D09"})
    files.Set(static_cast<u16>(std::stoi(kdb, nullptr, 16)), ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb" + kdb + ".Kdb"));
  for (const bool pad : {true, false}) {
    SCOPED_TRACE(pad ? "12-key pad" : "taps");
    std::mt19937 random(1);
    std::normal_distribution<double> offset(0.0, 0.0);
    std::vector<Step> script;
    for (i32 shift = 0; shift < 3; ++shift) {
      for (char16_t c = u'a'; c <= u'z'; ++c) {
        script.push_back({Op::Clear});
        script.push_back({Op::Shift, shift});
        script.push_back(Press(pad, c, random, offset));
      }
    }
    Counts counts;
    Compare(files, pad, script, &counts);
    EXPECT_EQ(counts.builds, script.size());
  }
}

// With corrections on, the index's walk over the words in the order of their
// characters leaves out whole branches that are too far from the symbols: it
// must never leave out a word that the search and the matcher would take.
TEST(LexcoreSearchWork, CorrectionSearchesLeaveTheSameBytes) {
  const Counts counts = CompareScripts(SoundDatabases(), 2, SpellingScript, 2.0, 6.0);
  EXPECT_GT(counts.walkSearches, counts.builds / 3);
}

// A correction search judges the words its walk gathered from their classes
// and passes over those the list as it is would take no differently, each
// counted as a tried insert (or not at all when the matcher refuses it).
// Whatever the setting, the buffer (its count of tried inserts with it) and
// the list are those of every word offered one by one, and of a build
// without the work area. Misspelt words are typed at the keys' centres;
// each case changes what the judgement has to follow: the correction mode,
// the shift state, symbols locked by an accepted entry, user words (a merge
// into their entries), tight limits, a character filter (no judgement then).
TEST(LexcoreSearchWork, JudgedGatheredWordsLeaveTheSameBytes) {
  Files files;
  files.Set(0x0109, ReadFile(LEXCORE_ENGLISH_LDB));
  for (const char* kdb : {"0A09", "0D09"})
    files.Set(static_cast<u16>(std::stoi(kdb, nullptr, 16)), ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb" + kdb + ".Kdb"));
  const std::vector<std::u16string> typed = {u"understnading", u"intresting", u"beleive", u"goverment",
                                             u"seperately", u"acommodate", u"definately"};
  // User words that the database words merge into, and the shift state last.
  auto users = [](std::vector<Step> steps) {
    const Step shift = steps.back();
    steps.pop_back();
    for (const char16_t* w : {u"understanding", u"understnading", u"interesting", u"believe", u"government"})
      steps.push_back({Op::UserWord, 0, 0, w});
    steps.push_back(shift);
    return steps;
  };
  const struct {
    const char* name;
    bool pad;
    std::vector<Step> setup;  // before the words
    i32 acceptAt;             // the symbols of an entry accepted after this many keys are locked (0: none)
    bool judged;              // the judgement passes over words
  } cases[] = {
      {"correction 2", false, {{Op::Correction, 2}}, 0, true},
      {"correction 1", false, {{Op::Correction, 1}}, 0, true},
      {"12-key pad", true, {{Op::Correction, 2}}, 0, true},
      {"shift once", false, {{Op::Correction, 2}, {Op::Shift, 1}}, 0, true},
      {"caps lock", false, {{Op::Correction, 2}, {Op::Shift, 2}}, 0, true},
      {"locked symbols", false, {{Op::Correction, 2}}, 4, true},
      {"user words", false, users({{Op::Correction, 2}, {Op::Shift, 0}}), 0, true},
      {"user words, one correction, caps lock", false,
       users({{Op::Correction, 2}, {Op::Limits, 2, 1}, {Op::Shift, 2}}), 0, true},
      {"one completion, one correction", false, {{Op::Correction, 2}, {Op::Limits, 1, 1}}, 0, true},
      {"character filter", false, {{Op::Correction, 2}, {Op::Filter, 1}}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Step> script = c.setup;
    std::mt19937 random(1);
    std::normal_distribution<double> centre(0.0, 0.0);
    for (const std::u16string& word : typed) {
      script.push_back({Op::Clear});
      if (c.setup.back().op == Op::Shift) script.push_back(c.setup.back());
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (c.acceptAt != 0 && i == static_cast<std::size_t>(c.acceptAt)) script.push_back({Op::Accept, 0});
        script.push_back(Press(c.pad, word[i], random, centre));
      }
    }
    Host judged(files, c.pad, true), offered(files, c.pad, true), plain(files, c.pad, false);
    offered.WithoutJudge();
    for (std::size_t i = 0; i < script.size(); ++i) {
      const std::vector<u8> b = plain.Run(script[i]);
      ASSERT_TRUE(offered.Run(script[i]) == b) << "every word offered, step " << i << " (" << Describe(script[i]) << ")";
      ASSERT_TRUE(judged.Run(script[i]) == b) << "judged, step " << i << " (" << Describe(script[i]) << ")";
    }
    EXPECT_EQ(offered.Work().judge.lost, 0u);
    if (c.judged)
      EXPECT_GT(judged.Work().judge.lost, 1000u);
    else
      EXPECT_EQ(judged.Work().judge.lost, 0u);
  }
}

// Misspelt and correctly spelt words typed with corrections on, with what a
// user and a host do between the words and the keys that changes what a
// correction search meets in the list: the shift state, entries accepted
// (their symbols locked), keys deleted, explicit characters, user words (the
// typed misspelling or its word), context words, low limits, completions on
// or off and their least input length, the order of the list, the
// correction and search modes.
std::vector<Step> MixedSpellingScript(bool pad, u32 seed, u32 steps, double spread) {
  std::mt19937 random(seed);
  std::normal_distribution<double> offset(0.0, spread);
  const auto& words = ModelWords();
  std::vector<Step> out{{Op::Correction, static_cast<i32>(1 + seed % 2)}};
  while (out.size() < steps) {
    std::u16string word;
    do word = words[random() % 8000];
    while (word.size() < 4);
    std::u16string typed = word;
    Misspell(typed, random);
    switch (random() % 10) {
      case 0: out.push_back({Op::UserWord, 0, 0, word}); break;
      case 1: out.push_back({Op::UserWord, 0, 0, typed}); break;
      case 2: out.push_back({Op::Limits, static_cast<i32>(1 + random() % 4), static_cast<i32>(1 + random() % 4)}); break;
      case 3: out.push_back({Op::Context, 0, 0, words[random() % 300]}); break;
      case 4: out.push_back({Op::Correction, static_cast<i32>(1 + random() % 2)}); break;
      case 5: {
        const i32 which = static_cast<i32>(random() % 3);
        const i32 value = which == 0 ? static_cast<i32>(random() % 2) : which == 1 ? static_cast<i32>(2 + random() % 6)
                                                                                  : static_cast<i32>(random() % 2);
        out.push_back({Op::Setting, which, value});
        break;
      }
      default: break;
    }
    out.push_back({Op::Clear});
    if (random() % 3 == 0) out.push_back({Op::Shift, static_cast<i32>(random() % 3)});
    for (const char16_t c : typed) {
      if (c < u'a' || c > u'z') continue;
      out.push_back(Press(pad, c, random, offset));
      const u32 roll = random() % 100;
      if (roll < 2) {
        const i32 modes[] = {0, 2, 4, 1};
        out.push_back({Op::SearchMode, modes[random() % 4]});
      } else if (roll < 6) {
        out.push_back({Op::Accept, static_cast<i32>(random() % 4)});
      } else if (roll < 9) {
        out.push_back({Op::DeleteLast});
      } else if (roll < 11) {
        out.push_back({Op::Shift, static_cast<i32>(random() % 3)});
      } else if (roll < 12) {
        const char16_t explicitChars[] = u"'-.";
        out.push_back({Op::Explicit, explicitChars[random() % 3]});
      }
    }
  }
  out.resize(steps);
  return out;
}

// Whatever the list holds when a correction search judges the words its
// walk gathered, the buffer (its count of tried inserts with it) and the
// list are those of every word offered one by one, of a build walking from
// the words' starts only, of one without the index and of one without the
// work area: entries of user and context words
// that database words merge into, symbols locked by an accepted entry, shift
// and caps lock, low limits, completions off or only from a longer input
// (words cut to the input's length, so that many make one text), the order
// by key matches, explicit characters that split the input; the taps
// scattered, so that corrections differ in their alternatives and products.
TEST(LexcoreSearchWork, JudgedWordsLeaveTheSameBytesWhateverTheListHolds) {
  u32 lost = 0;
  for (const Databases& dbs : SoundDatabases()) {
    Files files;
    LoadDatabases(files, dbs);
    SCOPED_TRACE(dbs.name);
    for (u32 seed = 1; seed <= 2; ++seed) {
      // Keys on the pad; taps near the key centres and far from them.
      for (u32 mode = 0; mode < 3; ++mode) {
        const bool pad = mode == 0;
        const double spread = mode == 0 ? 0.0 : mode == 1 ? 1.5 + seed : 6.0;
        const std::vector<Step> script = MixedSpellingScript(pad, seed * 7 + mode, 250, spread);
        Host judged(files, pad, true), starts(files, pad, true), offered(files, pad, true), cached(files, pad, true),
            plain(files, pad, false);
        starts.StartsOnly();
        offered.WithoutJudge();
        cached.WithoutIndex();
        for (std::size_t i = 0; i < script.size(); ++i) {
          const std::vector<u8> b = plain.Run(script[i]), o = offered.Run(script[i]);
          SCOPED_TRACE("seed " + std::to_string(seed) + ", mode " + std::to_string(mode) + ", step " +
                       std::to_string(i) + " (" + Describe(script[i]) + ")");
          ASSERT_EQ(Differs(o, b), "") << "every word offered, against no work area";
          ASSERT_EQ(Differs(judged.Run(script[i]), o), "") << "judged, against every word offered";
          ASSERT_EQ(Differs(starts.Run(script[i]), o), "") << "judged, walked from the starts only";
          ASSERT_EQ(Differs(cached.Run(script[i]), b), "") << "without the index, against no work area";
        }
        lost += judged.Work().judge.lost;
      }
    }
  }
  // The judgement passed over words.
  EXPECT_GT(lost, 10000u);
}

// The order the walk goes by: each length's words in the order of their
// classes, every word once, each with the classes it shares with the one
// before it and the first two classes of its run.
TEST(LexcoreSearchWork, TheOrderByCharactersSortsEachLength) {
  for (const Databases& dbs : SoundDatabases()) {
    SCOPED_TRACE(dbs.name);
    Files files;
    files.Set(0x0109, dbs.english);
    files.Set(0x0D09, ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb0D09.Kdb"));
    Host host(files, false, true);
    const LdbWordIndex& x = host.Work().index;
    ASSERT_EQ(x.charsOrdered, 1);
    auto classes = [&](u32 w) {
      std::vector<u32> out;
      for (u32 col = 0; col < (LdbWordKey(x, w) >> 16); ++col) out.push_back(LdbIndexClass(x, 0xFFFF, w, col));
      return out;
    };
    std::vector<bool> seen(x.words);
    // Each place's run (a word sharing fewer than two classes with the one
    // before it begins the next) lists the place's first two classes.
    ASSERT_NE(x.runPairs, nullptr);
    u32 run = 0;
    for (u32 length = 0; length <= LdbMaxSections; ++length) {
      EXPECT_EQ(x.lengthRuns[length], run);
      for (u32 i = x.lengthStart[length]; i < x.lengthStart[length + 1]; ++i) {
        const u32 w = LdbOrderedWord(x, i);
        ASSERT_LT(w, x.words);
        ASSERT_FALSE(seen[w]);
        seen[w] = true;
        ASSERT_EQ(LdbWordKey(x, w) >> 16, length);
        if (x.shared[i] < 2) ++run;
        ASSERT_GT(run, x.lengthRuns[length]) << "place " << i;
        ASSERT_EQ(x.runPairs[run - 1], LdbWordKey(x, w) & 0xFFFF) << "place " << i;
        if (i == x.lengthStart[length]) {
          EXPECT_EQ(x.shared[i], 0);
          continue;
        }
        const std::vector<u32> a = classes(LdbOrderedWord(x, i - 1)), b = classes(w);
        ASSERT_LE(a, b) << "place " << i;
        const u32 common = static_cast<u32>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
        ASSERT_EQ(x.shared[i], common) << "place " << i;
      }
    }
    EXPECT_EQ(static_cast<u32>(std::count(seen.begin(), seen.end(), true)), x.words);
    EXPECT_EQ(x.lengthRuns[LdbMaxSections + 1], run);
  }
}

// The order from the words' ends: each length's entries are its places,
// each once, by their classes from the last column back (ties by place),
// each with the trailing classes it shares with the entry before it and the
// class of the first column from the end it does not share.
void ExpectEndsOrder(const LdbWordIndex& x) {
  ASSERT_EQ(x.endsOrdered, 1);
  auto reversed = [&](u32 place) {
    const u32 w = LdbOrderedWord(x, place);
    std::vector<u32> out;
    for (u32 col = LdbWordKey(x, w) >> 16; col-- > 0;) out.push_back(LdbIndexClass(x, 0xFFFF, w, col));
    return out;
  };
  std::vector<bool> seen(x.words);
  for (u32 length = 0; length <= LdbMaxSections; ++length) {
    std::vector<u32> before;
    for (u32 i = x.lengthStart[length]; i < x.lengthStart[length + 1]; ++i) {
      const u32 p = LdbEndsPlace(x, i);
      ASSERT_GE(p, x.lengthStart[length]) << "entry " << i;
      ASSERT_LT(p, x.lengthStart[length + 1]) << "entry " << i;
      ASSERT_FALSE(seen[p]) << "entry " << i;
      seen[p] = true;
      const std::vector<u32> classes = reversed(p);
      ASSERT_EQ(classes.size(), length);
      u32 common = 0;
      if (i == x.lengthStart[length]) {
        EXPECT_EQ(x.sharedEnds[i], 0) << "entry " << i;
      } else {
        const u32 q = LdbEndsPlace(x, i - 1);
        ASSERT_TRUE(before < classes || (before == classes && q < p)) << "entry " << i;
        common = static_cast<u32>(std::mismatch(before.begin(), before.end(), classes.begin()).first - before.begin());
        ASSERT_EQ(x.sharedEnds[i], common) << "entry " << i;
      }
      ASSERT_EQ(x.endsClass[i], common < length ? classes[common] : 0) << "entry " << i;
      before = classes;
    }
  }
}

// Words of a few stems and many endings, some long and shared by many words,
// with capitals, most of one length.
std::vector<std::string> SharedEndings() {
  // "ab" and "ba" go in the other order from their ends than from their starts.
  const char* stems[] = {"re", "un", "de", "pre", "over", "inter", "counter", "a", "b", "zz", "ab", "ba"};
  const char* endings[] = {"nationalisation", "rationalisation", "ationalisation", "ionalisation", "nationalisations",
                           "ing", "ings", "s", "ness", "nesses", "ise", "ised", "ises", "ising", "e", "ed"};
  std::vector<std::string> out;
  for (const char* e : endings)
    for (const char* stem : stems) {
      out.push_back(std::string(stem) + e);
      std::string capital = out.back();
      capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
      out.push_back(capital);
    }
  // One length of five letters holding most words: its places are ordered
  // without the keys made for all of them at once.
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b)
      for (const char* e : {"ing", "ers"}) out.push_back(std::string{a, b} + e);
  std::set<std::string> seen;
  out.erase(std::remove_if(out.begin(), out.end(), [&](const std::string& w) { return !seen.insert(w).second; }),
            out.end());
  return out;
}

TEST(LexcoreSearchWork, TheOrderByEndsSortsEachLength) {
  std::vector<Databases> sets = SoundDatabases();
  sets.push_back({"shared endings; one word", lxt::WriteLdb(SharedEndings()),
                  lxt::WriteLdb({"word"}, lxt::Options([](auto& o) { o.language = 7; }))});
  // A database of fewer words and more classes after one of many words of
  // two letters: the index made for the first has too few pair starts for it.
  std::vector<std::string> twoLetters;
  for (u32 length = 1; length <= 11; ++length)
    for (u32 bits = 0; bits < (1u << length); ++bits) {
      std::string w;
      for (u32 k = 0; k < length; ++k) w += (bits >> k & 1) != 0 ? 'b' : 'a';
      twoLetters.push_back(w);
    }
  sets.push_back({"two letters; shared endings", lxt::WriteLdb(twoLetters),
                  lxt::WriteLdb(SharedEndings(), lxt::Options([](auto& o) { o.language = 7; }))});
  for (const Databases& dbs : sets) {
    SCOPED_TRACE(dbs.name);
    Files files;
    LoadDatabases(files, dbs);
    Host host(files, false, true);
    ASSERT_EQ(host.Work().index.charsOrdered, 1);
    ExpectEndsOrder(host.Work().index);
    host.Run({Op::Language, 7});
    ASSERT_EQ(host.Work().index.charsOrdered, 1);
    ExpectEndsOrder(host.Work().index);
  }
}

// A database whose streams are not sound gets no index and so no order from
// the ends; a sound one loaded after it gets both, and a damaged one loaded
// after a sound one leaves neither standing.
TEST(LexcoreSearchWork, ADamagedDatabaseHasNoOrderByEnds) {
  const std::vector<u8> english = ReadFile(LEXCORE_ENGLISH_LDB);
  Files files;
  LoadDatabases(files, {"", DamageColumn(english, 5), Variant(7, 3000, [](auto&) {})});
  Host host(files, false, true);
  EXPECT_EQ(host.Work().index.endsOrdered, 0);
  host.Run({Op::Language, 7});
  ExpectEndsOrder(host.Work().index);
  files.Set(0x0109, EndColumnEarly(english, 4));
  host.Run({Op::Language, 9});
  EXPECT_EQ(host.Work().index.charsOrdered, 0);
  EXPECT_EQ(host.Work().index.endsOrdered, 0);
}

// The walk gathers only words near the symbols: typing a long word with a
// mistake, each correction search gathers a small part of the database, and
// the word itself.
TEST(LexcoreSearchWork, TheCorrectionWalkGathersFewWords) {
  Files files;
  files.Set(0x0109, ReadFile(LEXCORE_ENGLISH_LDB));
  files.Set(0x0D09, ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb0D09.Kdb"));
  Host host(files, false, true);
  host.Run({Op::Correction, 2});
  const LdbWorkArea& work = host.Work();
  const u32 words = work.index.words;
  ASSERT_GT(words, 10000u);
  u32 searches = 0;
  for (char16_t c : std::u16string(u"understnading")) {
    const auto [x, y] = KeyCentre(c);
    const u32 before = work.walkSearches;
    const std::vector<u8> out = host.Run({Op::Tap, static_cast<i32>(x), static_cast<i32>(y)});
    if (work.walkSearches == before) continue;
    ++searches;
    EXPECT_LT(work.gathered, words / 20) << "after " << searches + 2 << " keys";
  }
  EXPECT_EQ(searches, 11u);
}

// The found array holds the last exact search's words and a correction
// walk's, with room for a part of the database only: an exact search that
// lets through more notes none and stands for no later one, and a walk that
// gathers more leaves its search to a scan. Typing with and without
// corrections on, with no room, a little and some, the lists are those of
// the builds without the work area; with the room the dictionary gives (an
// eighth of the words, at least 8,192) nothing is left out.
TEST(LexcoreSearchWork, WordsPastTheFoundArraysRoomLeaveTheSameBytes) {
  Files files;
  files.Set(0x0109, ReadFile(LEXCORE_ENGLISH_LDB));
  files.Set(0x0D09, ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb0D09.Kdb"));
  const std::vector<std::u16string> typed = {u"understnading", u"there", u"intresting", u"consider", u"beleive",
                                             u"stationery", u"goverment", u"re"};
  for (const i32 correction : {0, 2}) {
    std::vector<Step> script = {{Op::Correction, correction}};
    std::mt19937 random(1);
    std::normal_distribution<double> centre(0.0, 0.0);
    for (const std::u16string& word : typed) {
      script.push_back({Op::Clear});
      for (char16_t c : word) script.push_back(Press(false, c, random, centre));
    }
    for (const u32 room : {0u, 16u, 300u}) {
      SCOPED_TRACE(testing::Message() << "correction " << correction << ", room for " << room << " words");
      Host tight(files, false, true), roomy(files, false, true), plain(files, false, false);
      tight.WithFoundRoom(room);
      for (std::size_t i = 0; i < script.size(); ++i) {
        const std::vector<u8> b = plain.Run(script[i]);
        ASSERT_EQ(Differs(roomy.Run(script[i]), b), "") << "step " << i << " (" << Describe(script[i]) << ")";
        ASSERT_EQ(Differs(tight.Run(script[i]), b), "") << "step " << i << " (" << Describe(script[i]) << ")";
      }
      // Each kind of search met the room: the exact ones without
      // corrections, the walks with them.
      EXPECT_EQ(roomy.Work().foundFull, 0u);
      if (correction == 0) {
        EXPECT_GT(tight.Work().foundFull, 0u);
      } else {
        EXPECT_LT(tight.Work().walkSearches, roomy.Work().walkSearches);
        EXPECT_GT(roomy.Work().walkSearches, 40u);
      }
    }
  }
}

// Types `typed` (taps at the key centres, or the pad's keys) and walks the
// index for each prefix of three or more symbols from both ends of the
// words, from their starts only, and from both ends over the index without
// the tables of its runs (the walks then look up what those hold): all
// three gather the same words, in word order. The starts of the walks whose
// allowance is split between the two ends are added up.
void ExpectTheWalksAgree(Host& host, bool pad, i32 correction, const std::u16string& typed, std::uint64_t* bothStarts,
                         std::uint64_t* startsOnly, u32* searches) {
  const LdbWordIndex& x = host.Work().index;
  ASSERT_EQ(x.endsOrdered, 1);
  LdbWordIndex bare = x;
  bare.runPairs = nullptr;
  bare.runStarts = bare.endsRunStarts = nullptr;
  bare.endsRunPairs = nullptr;
  std::vector<u32> both(x.words), only(x.words), plain(x.words);
  std::mt19937 random(1);
  std::normal_distribution<double> centre(0.0, 0.0);
  host.Run({Op::Clear});
  for (const char16_t ch : typed) host.Run(Press(pad, ch, random, centre));
  LinguisticState* s = host.State();
  for (u16 L = 3; L <= typed.size(); ++L) {
    LdbPrepareSearch(s, host.Symbols(), 0, L, static_cast<u8>(correction));
    // Two or more edits allowed are walked from both ends.
    const bool split = Allowance(L) >= 2;
    std::uint64_t unused = 0;
    const u32 a = LdbCorrectionWalk(s, x, both.data(), x.words, true, split ? bothStarts : &unused);
    const u32 b = LdbCorrectionWalk(s, x, only.data(), x.words, false, split ? startsOnly : &unused);
    ASSERT_NE(b, NoWordNumber);
    ASSERT_EQ(a, b) << L << " symbols";
    ASSERT_TRUE(std::equal(only.begin(), only.begin() + b, both.begin())) << L << " symbols";
    ASSERT_TRUE(std::is_sorted(both.begin(), both.begin() + a));
    ASSERT_EQ(LdbCorrectionWalk(s, bare, plain.data(), x.words, true), b) << L << " symbols, no run tables";
    ASSERT_TRUE(std::equal(only.begin(), only.begin() + b, plain.begin())) << L << " symbols, no run tables";
    ++*searches;
  }
}

// Walked from both ends of the words, each walk bounding the edits on its
// half of the symbols, a correction search gathers the same words as walked
// from their starts only, and makes far fewer starts. The misspellings put
// their edits where a bound could wrongly leave an alignment out: letters
// exchanged across the split, left out or doubled at the split and at both
// ends, so that the words lie 0 to 3 edits away on either half and their
// lengths range over L - 3 .. L + 3 of the typed prefixes; typed as taps at
// the key centres and on the 12-key pad, with both correction modes. Every
// prefix of each is searched, so the split and the allowance move with it;
// and again over the index without the tables of its runs.
TEST(LexcoreSearchWork, TheWalkFromBothEndsGathersWhatTheWalkFromTheStartsDoes) {
  Files files;
  files.Set(0x0109, ReadFile(LEXCORE_ENGLISH_LDB));
  for (const char* kdb : {"0A09", "0D09"})
    files.Set(static_cast<u16>(std::stoi(kdb, nullptr, 16)), ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb" + kdb + ".Kdb"));
  // The word with edits, each at the middle (the split of the whole typed
  // word), at its start or at its end.
  const struct {
    std::u16string typed;
    const char* edits;
  } cases[] = {
      {u"undertsanding", "exchanged across the split"},
      {u"nderstnading", "first left out, exchanged across the split"},
      {u"unedrstandingg", "exchanged before the split, last doubled"},
      {u"uunderrstandin", "first doubled, a letter doubled before the split, last left out"},
      {u"governmment", "doubled at the split"},
      {u"goverent", "left out at the split and after it"},
      {u"ogvernmetn", "exchanged at both ends"},
      {u"pparticulalry", "first doubled, exchanged at the end"},
      {u"informaiton", "exchanged after the split"},
      {u"infromationn", "exchanged before the split, last doubled"},
      {u"developmnet", "exchanged at the end"},
      {u"dveelopment", "exchanged at the start twice"},
      {u"intresting", "left out before the split"},
      {u"interestingly", "three letters more than interesting"},
      {u"interest", "three letters fewer than interesting"},
      {u"xyzinteresting", "three letters before the word"},
      {u"responsibility", "as it is"},
  };
  std::uint64_t bothStarts = 0, startsOnly = 0;
  u32 searches = 0;
  for (const bool pad : {false, true}) {
    for (const i32 correction : {2, 1}) {
      SCOPED_TRACE(std::string(pad ? "12-key pad" : "taps") + ", correction " + std::to_string(correction));
      Host host(files, pad, true);
      host.Run({Op::Correction, correction});
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()) + ": " + c.edits);
        ASSERT_NO_FATAL_FAILURE(ExpectTheWalksAgree(host, pad, correction, c.typed, &bothStarts, &startsOnly, &searches));
      }
    }
  }
  EXPECT_GT(searches, 300u);
  EXPECT_LT(bothStarts, startsOnly / 4 * 3);
}

// A database of small letters in which a word may be listed more than
// once, which the writer refuses: the k-th repeat of a word is written with
// its k-th letter from the end in capitals, and in the coded columns (runs
// of one character each, written out in full) each capital is then made its
// small letter again.
std::vector<u8> WriteWithRepeats(const std::vector<std::u16string>& words) {
  std::map<std::u16string, u32> times;
  std::vector<std::u16string> written;
  for (const std::u16string& w : words) {
    std::u16string v = w;
    if (const u32 k = times[w]++; k > 0) {
      EXPECT_LE(k, w.size()) << "too many repeats of a word this short";
      v[w.size() - std::min<std::size_t>(k, w.size())] -= u'a' - u'A';
    }
    written.push_back(std::move(v));
  }
  ldbwrite::LdbWriterOptions options;
  options.language = 9;
  options.codeCount = 0;
  options.skipStride = 0;
  ldbwrite::LdbLayout layout;
  std::string error;
  EXPECT_TRUE(ldbwrite::PlanLdb(written, options, layout, error)) << error;
  const std::vector<u16>& alphabet = layout.alphabet;
  std::vector<u8> small(alphabet.size());
  u8 end = 0;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    small[i] = static_cast<u8>(i);
    if (alphabet[i] == ldbwrite::kEndOfSection) end = static_cast<u8>(i);
    if (alphabet[i] < u'A' || alphabet[i] > u'Z') continue;
    const auto at = std::find(alphabet.begin(), alphabet.end(), alphabet[i] + (u'a' - u'A'));
    EXPECT_NE(at, alphabet.end()) << "a repeated letter is used only in repeats";
    small[i] = static_cast<u8>(at - alphabet.begin());
  }
  // Each run is an escape, its character and its count; the end code ends the column.
  for (std::vector<u8>& column : layout.sections)
    for (std::size_t p = 0; p + 1 < column.size() && column[p] == ldbwrite::kEscape && column[p + 1] != end; p += 3)
      column[p + 1] = small[column[p + 1]];
  return lxt::BuildLdb(layout);
}

// Words listed more than once have every class in common with each other:
// the orders give them in place order with all their classes shared, and
// the walks from both ends and from the starts gather each of them, at
// every length from the shortest either walk reaches to the longest a
// database holds; the lists are those of the builds without the index.
TEST(LexcoreSearchWork, WordsWithEveryClassInCommonAreGatheredByEveryWalk) {
  std::vector<std::u16string> words;
  std::string error;
  ASSERT_TRUE(ldbwrite::ParseWordList(lxt::ReadDataFile("tied.txt"), words, error)) << error;
  Files files;
  files.Set(0x0109, WriteWithRepeats(words));
  for (const char* kdb : {"0A09", "0D09"})
    files.Set(static_cast<u16>(std::stoi(kdb, nullptr, 16)), ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb" + kdb + ".Kdb"));
  const std::u16string typed[] = {u"tyingg", u"tiedes", u"typnig", u"intresting", u"interestnig", u"interestingg",
                                  u"undrestanding", u"misundersatnding", u"standnig", u"responsiblity",
                                  u"nationalistaion", u"counterrevolutoinaries",
                                  u"abcdefghijklmnopqrstuvwxyzabcdef", u"abcdefghijklmonpqrstuvwxyzabdef"};
  std::uint64_t bothStarts = 0, startsOnly = 0;
  u32 searches = 0;
  for (const bool pad : {false, true}) {
    for (const i32 correction : {2, 1}) {
      SCOPED_TRACE(std::string(pad ? "12-key pad" : "taps") + ", correction " + std::to_string(correction));
      Host host(files, pad, true);
      const LdbWordIndex& x = host.Work().index;
      ASSERT_NO_FATAL_FAILURE(ExpectEndsOrder(x));
      // Tied in both orders, at each length the list repeats a word of.
      std::set<u32> tiedByChars, tiedByEnds;
      for (u32 length = 1; length <= LdbMaxSections; ++length) {
        for (u32 i = x.lengthStart[length] + 1; i < x.lengthStart[length + 1]; ++i) {
          if (x.shared[i] == length) tiedByChars.insert(length);
          if (x.sharedEnds[i] == length) tiedByEnds.insert(length);
        }
      }
      const std::set<u32> repeated = {1, 2, 3, 4, 5, 6, 8, 10, 11, 13, 14, 15, 16, 22, 32};
      EXPECT_EQ(tiedByChars, repeated);
      EXPECT_EQ(tiedByEnds, repeated);
      host.Run({Op::Correction, correction});
      std::vector<Step> script = {{Op::Correction, correction}};
      std::mt19937 random(1);
      std::normal_distribution<double> centre(0.0, 0.0);
      for (const std::u16string& word : typed) {
        SCOPED_TRACE(std::string(word.begin(), word.end()));
        ASSERT_NO_FATAL_FAILURE(ExpectTheWalksAgree(host, pad, correction, word, &bothStarts, &startsOnly, &searches));
        script.push_back({Op::Clear});
        for (const char16_t c : word) script.push_back(Press(pad, c, random, centre));
      }
      Counts counts;
      Compare(files, pad, script, &counts);
      EXPECT_GT(counts.walkSearches, 0u);
    }
  }
  EXPECT_GT(bothStarts, 0u);
}

// A walk writes no further than the room it is given: with too little for
// its words it reports that they do not fit (the search then goes without
// it), and with room for them but not for every word both walks gathered
// (those of both ends gathered twice) it still gives them once each.
TEST(LexcoreSearchWork, AWalkWritesNoFurtherThanItsRoom) {
  Files files;
  files.Set(0x0109, ReadFile(LEXCORE_ENGLISH_LDB));
  files.Set(0x0D09, ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb0D09.Kdb"));
  Host host(files, false, true);
  const LdbWordIndex& x = host.Work().index;
  ASSERT_EQ(x.endsOrdered, 1);
  host.Run({Op::Correction, 2});
  std::mt19937 random(1);
  std::normal_distribution<double> centre(0.0, 0.0);
  for (const char16_t ch : std::u16string(u"intrestingly")) host.Run(Press(false, ch, random, centre));
  LinguisticState* s = host.State();
  for (const u16 L : {6, 7, 9, 12}) {
    SCOPED_TRACE(std::to_string(L) + " symbols");
    LdbPrepareSearch(s, host.Symbols(), 0, L, 2);
    std::vector<u32> all(x.words);
    const u32 n = LdbCorrectionWalk(s, x, all.data(), x.words, false);
    ASSERT_GT(n, 4u);
    all.resize(n);
    constexpr u32 Fence = 0xFEEDF00D;
    for (const bool fromEnds : {false, true}) {
      for (const u32 room : {0u, 1u, n / 2, n - 1, n, n + n / 8, 2 * n}) {
        std::vector<u32> out(room + 64, Fence);
        const u32 got = LdbCorrectionWalk(s, x, out.data(), room, fromEnds);
        EXPECT_TRUE(std::all_of(out.begin() + room, out.end(), [](u32 v) { return v == Fence; }))
            << "written past a room of " << room << (fromEnds ? " from both ends" : "");
        if (room < n) {
          EXPECT_EQ(got, NoWordNumber) << "room " << room;
        } else if (room > n) {
          ASSERT_EQ(got, n) << "room " << room;
          EXPECT_EQ(std::vector<u32>(out.begin(), out.begin() + n), all) << "room " << room;
        }
      }
    }
  }
}

// The walk's words are sorted into word order by their bytes: numbers of
// one, two and three bytes (databases of up to 256, 65,536 and more words),
// with ties, few enough for comparisons, and without spare room.
TEST(LexcoreSearchWork, GatheredWordNumbersAreSortedIntoWordOrder) {
  struct Case {
    u32 count, words;
    bool spare;
  };
  const Case cases[] = {{0, 10, true},        {255, 1u << 24, true}, {256, 200, true},   {3000, 256, true},
                        {3000, 65536, true},  {3000, 65537, true},   {5000, 1u << 24, true}, {5000, 1u << 24, false}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::vector<u32> v(2 * c.count + 1);
    for (u32 i = 0; i < c.count; ++i) v[i] = random() % c.words;
    std::vector<u32> expected(v.begin(), v.begin() + c.count);
    std::sort(expected.begin(), expected.end());
    LdbSortWordNumbers(v.data(), c.count, c.words, c.spare ? v.data() + c.count : nullptr);
    EXPECT_EQ(std::vector<u32>(v.begin(), v.begin() + c.count), expected) << c.count << " below " << c.words;
  }
}

// The index's three-byte values: the largest and smallest, next to each
// other, each set without touching its neighbours, and the last read from an
// array of exactly the size allocated (a read past its byte of room shows
// in the sanitized build).
TEST(LexcoreSearchWork, ThreeByteValuesKeepTheirNeighbours) {
  const u32 values[] = {0xFFFFFFu, 0, 0x800000u, 0x0000FFu, 0xFF00FFu, 1, 0xFFFFFFu};
  for (u32 n = 1; n <= std::size(values); ++n) {
    auto bytes = std::make_unique<u8[]>(LdbPackedBytes(n));
    std::memset(bytes.get(), 0xA5, LdbPackedBytes(n));
    for (u32 i = n; i-- > 0;) LdbPackedSet(bytes.get(), i, values[i]);  // each write after its right neighbour's
    for (u32 i = 0; i < n; ++i) EXPECT_EQ(LdbPackedAt(bytes.get(), i), values[i]) << i << " of " << n;
    EXPECT_EQ(bytes[LdbPackedBytes(n) - 1], 0xA5) << "the byte of room is not written";
  }
}

struct OwnIndex {
  // Each of the exact size the dictionary allocates, so that a read past one shows.
  std::vector<u32> rest, byPair, found, pairStart;
  std::vector<u8> key, pairInfo;
  std::vector<u8> classes, spill, cells = std::vector<u8>(LdbIndexCellBytes);
  LdbWordIndex x{};

  // The measure's spill has room for spillPerWord bytes a word (0: none):
  // the fill takes the classes from there when they fit, else reads the columns.
  // The pair lists' starts have room for the alphabet's pairs, less pairsShort.
  bool Make(LinguisticState* s, u32 spillPerWord = 0, u32 pairsShort = 0) {
    x.words = LdbIndexCountWords(s);
    if (x.words == 0) return false;
    const u32 K = s->tables.alphabetCount;
    pairStart.assign(K * K + 1 - pairsShort, 0);
    x.pairCapacity = K * K + 1 - pairsShort;
    for (auto* v : {&rest, &byPair}) v->assign(x.words, 0);
    found.assign(LdbFoundRoom(x.words), 0);
    x.foundCapacity = LdbFoundRoom(x.words);
    for (auto* v : {&key, &pairInfo}) v->assign(LdbPackedBytes(x.words), 0);
    x.key = key.data();
    x.rest = rest.data();
    x.byPair = byPair.data();
    x.pairInfo = pairInfo.data();
    x.found = found.data();
    x.pairStart = pairStart.data();
    x.wordCapacity = x.words;
    const u32 spillBytes = x.words * spillPerWord;
    spill.assign(spillBytes, 0);
    if (!LdbIndexMeasure(s, &x, cells.data(), spill.data(), spillBytes)) return false;
    classes.assign(x.classBytes + 1, 0);
    x.classes = classes.data();
    x.classCapacity = x.classBytes;
    return LdbIndexFill(s, &x, cells.data(), spill.data(), spillBytes);
  }

  // Word w's characters as the index holds them.
  std::u16string Word(const LinguisticState* s, u32 w) const {
    std::u16string out;
    const u32 key = LdbWordKey(x, w), length = key >> 16;
    for (u32 col = 0; col < length; ++col) {
      const u32 cls = col == 0 ? (key & 0xFF) : col == 1 ? (key >> 8 & 0xFF) : x.classes[x.rest[w] + col - 2];
      out += static_cast<char16_t>(s->tables.alphabet[cls]);
    }
    return out;
  }
};

// A one-character list passes over the longer words of a first class once
// one of them has made its entry, as long as that entry's slot is unchanged;
// with the word index also those of a class whose last word lost (each
// counted as tried), as long as no slot changed. Built without the work
// area, with it and with its index, the buffer and the list are the same.
// First: the thousandth words tie on frequency: "vb" takes the one completion
// place from "u", so "uc" must be offered again and take it back ("t" is the
// typed sequence). Second: "ba" loses the one completion place to "ab", then
// "a" makes that entry exact, so "bd" must be offered again and take the place.
// The list for `keys` (one ambiguous key of these letters each) over a
// database of `words`, built without the work area, with it and with its
// index; each build's buffer and list as bytes, and its slots.
struct ThreeWays {
  std::vector<std::vector<u8>> bytes;
  std::vector<std::vector<std::u16string>> slots;
};
ThreeWays BuildThreeWays(const std::vector<std::string>& words, const std::vector<std::u16string>& keys,
                         u16 maxCompletions) {
  ThreeWays out;
  const std::vector<u8> ldb = lxt::WriteLdb(words);
  for (const int mode : {0, 1, 2}) {  // no work area, the work area, with its index
    auto work = std::make_unique<LdbWorkArea>();
    OwnIndex index;
    lxt::Engine e;
    e.s()->ldbWork = mode != 0 ? work.get() : nullptr;
    EXPECT_EQ(e.Load(ldb), StatusOk);
    if (mode == 2) {
      EXPECT_TRUE(index.Make(e.s()));
      work->index = index.x;
      work->useIndex = 1;
    }
    EXPECT_EQ(LingSetMaxCompletions(e.s(), maxCompletions), StatusOk);
    for (const auto& key : keys) e.Key(key);
    u8 count = 0, defaultIndex = 0;
    EXPECT_EQ(ListBuild(e.s(), e.w(), &count, &defaultIndex), StatusOk);
    EXPECT_EQ(work->indexSearches != 0, mode == 2);
    std::vector<u8> b(sizeof(WordSymbInfo) + sizeof(SelectionList));
    std::memcpy(b.data(), e.w(), sizeof(WordSymbInfo));
    std::memcpy(b.data() + sizeof(WordSymbInfo), e.list(), sizeof(SelectionList));
    out.bytes.push_back(b);
    out.slots.push_back(e.Slots());
  }
  return out;
}

// A one-character list passes over the longer words of a first class once
// one of them has made its entry, as long as that entry's slot is unchanged;
// with the word index also those of a class whose last word lost (each
// counted as tried), as long as no slot changed. Built without the work
// area, with it and with its index, the buffer and the list are the same.
// First: the thousandth words tie on frequency: "vb" takes the one completion
// place from "u", so "uc" must be offered again and take it back ("t" is the
// typed sequence). Second: "ba" loses the one completion place to "ab", then
// "a" makes that entry exact, so "bd" must be offered again and take the place.
TEST(LexcoreSearchWork, APassedOverClassIsOfferedAgainOnceTheListChanges) {
  std::vector<std::string> tied;
  for (u32 i = 0; i < 999; ++i)
    tied.push_back(std::string("a") + char('a' + i / 676) + char('a' + i / 26 % 26) + char('a' + i % 26));
  for (const char* w : {"ua", "vb", "uc", "ud"}) tied.push_back(w);
  const struct {
    std::vector<std::string> words;
    std::u16string key;
    std::vector<std::u16string> slots;
  } cases[] = {
      {tied, u"tuv", {u"t", u"u"}},
      {{"ab", "ba", "bc", "a", "bd"}, u"xab", {u"x", u"a", u"b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    const ThreeWays built = BuildThreeWays(c.words, {c.key}, 1);
    for (u32 mode = 0; mode < 3; ++mode) EXPECT_EQ(built.slots[mode], c.slots) << "mode " << mode;
    EXPECT_TRUE(built.bytes[1] == built.bytes[0]) << "with the work area";
    EXPECT_TRUE(built.bytes[2] == built.bytes[0]) << "with the index";
  }
}

// Searches of two to four keys walk the pair lists their first two keys
// allow, reading each list ahead past the words that can only lose and
// counting those as tried once the search has gone past them; a list change
// makes those after it due again, to be looked at and counted anew. Here the
// lists' words alternate over 3,000 words, each list's first completion
// takes the one completion place and the others lose, and a word that fits
// exactly enters the list late (a list change at word 2,000, where the lists
// have been read ahead past it). The counts of tried inserts (and all else)
// must be those of the builds without the index.
TEST(LexcoreSearchWork, ThePairWalkCountsEachPassedOverWordOnce) {
  auto letters = [](u32 i) {
    return std::string(1, char('a' + i / 676 % 26)) + char('a' + i / 26 % 26) + char('a' + i % 26);
  };
  const struct {
    std::vector<const char*> starts;  // of the alternating words
    const char* late;                 // the word that fits exactly, at 2,000
    std::vector<std::u16string> keys;
  } cases[] = {
      {{"pa", "pb", "qa"}, "pb", {u"pq", u"ab"}},
      {{"pac", "pbd", "pad", "qbc"}, "pbd", {u"pq", u"ab", u"cd"}},
      {{"pace", "pbdf", "padf", "qbce"}, "pbdf", {u"pq", u"ab", u"cd", u"ef"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.late);
    std::vector<std::string> words;
    for (u32 i = 0; words.size() < 3000; ++i) {
      if (words.size() == 2000) words.push_back(c.late);
      words.push_back(c.starts[i % c.starts.size()] + letters(i));
    }
    const ThreeWays built = BuildThreeWays(words, c.keys, 1);
    EXPECT_TRUE(built.bytes[1] == built.bytes[0]) << "with the work area";
    EXPECT_TRUE(built.bytes[2] == built.bytes[0]) << "with the index";
    // The late word made its entry; nearly every other word was tried and lost.
    EXPECT_NE(std::find(built.slots[0].begin(), built.slots[0].end(),
                        std::u16string(c.late, c.late + std::strlen(c.late))),
              built.slots[0].end());
    u16 attempts = 0;
    std::memcpy(&attempts, built.bytes[0].data() + offsetof(WordSymbInfo, insertCount), sizeof attempts);
    EXPECT_GT(attempts, 2900);
  }
}

// Where a damaged stream ends a search depends on the bytes the search reads,
// and a search over kept candidates reads fewer: once a search has ended on
// damage, the database is searched in full until it is loaded again. Over these
// scripts that leaves every build as it was.
TEST(LexcoreSearchWork, DamagedDatabasesAreSearchedInFullOnceTheDamageShows) {
  const Counts counts = CompareScripts(DamagedDatabases(), 2);
  EXPECT_EQ(counts.builds, 3u * 2u * 3u * 200u);
  // A database whose streams are not sound throughout gets no index.
  EXPECT_EQ(counts.indexSearches, 0u);
}

// The database with one jump record of a column leading a byte past the
// record it names: a search that takes it reads other runs than one that
// reads on.
std::vector<u8> MisdirectJump(std::vector<u8> bytes, u32 column) {
  const Layout l = LayoutOf(bytes);
  for (u32 p = l.sections[column]; p + 6 < l.sections[column + 1];) {
    if (bytes[p] != 0xFF) {
      ++p;
      continue;
    }
    const u32 x = bytes[p + 1];
    if (x == l.end) break;
    if (x == l.jump) {
      const u32 delta = (bytes[p + 4] << 8 | bytes[p + 5]) + 1u;
      if (delta < 0xFFFF && p + delta < l.sections[column + 1]) {
        bytes[p + 4] = static_cast<u8>(delta >> 8);
        bytes[p + 5] = static_cast<u8>(delta);
        break;
      }
      p += 6;
    } else {
      p += 3;
      if (p + 1 < bytes.size() && bytes[p] == 0xFF && bytes[p + 1] == l.extend) p += 3;
    }
  }
  return bytes;
}

// An index over arrays of its own, made the way the dictionary makes it.

// A sound database's index holds every word as the column streams decode it,
// and each word in the list of its first two classes; one whose streams are
// damaged anywhere, or whose jump records lead elsewhere than reading on,
// gets none.
// The fill takes the classes from the measure's spill, or reads the columns
// again when the spill is missing or too small (1 byte a word).
constexpr u32 SpillsPerWord[] = {0, 1, 32};

TEST(LexcoreSearchWork, TheIndexHoldsEveryWordOfASoundDatabaseOnly) {
  for (const Databases& dbs : SoundDatabases()) {
    for (const std::vector<u8>* bytes : {&dbs.english, &dbs.second}) {
      for (const u32 spill : SpillsPerWord) {
        SCOPED_TRACE(testing::Message() << dbs.name << ", spill " << spill);
        lxt::Engine e;
        ASSERT_EQ(e.Load(*bytes, (*bytes)[LdbOffLanguage]), StatusOk);  // the header's language
        OwnIndex index;
        ASSERT_TRUE(index.Make(e.s(), spill));
        const std::vector<std::u16string> words = e.Enumerate();
        ASSERT_EQ(index.x.words, words.size());
        for (u32 w = 0; w < words.size(); ++w) ASSERT_EQ(index.Word(e.s(), w), words[w]) << "word " << w;
        const u32 K = index.x.alphabet;
        for (u32 pair = 0; pair < K * K; ++pair)
          for (u32 i = index.x.pairStart[pair]; i < index.x.pairStart[pair + 1]; ++i) {
            const u32 w = index.x.byPair[i];
            const u32 key = LdbWordKey(index.x, w);
            ASSERT_EQ((key & 0xFF) * K + (key >> 8 & 0xFF), pair);
            // Beside it its classes of columns 2 and 3 (the end-of-word class past its end) and its length.
            const std::u16string word = index.Word(e.s(), w);
            const u32 info = LdbPairInfo(index.x, i);
            ASSERT_EQ(info >> 16, word.size());
            for (u32 col = 2; col < 4; ++col)
              ASSERT_EQ(e.s()->tables.alphabet[info >> (8 * (col - 2)) & 0xFF], col < word.size() ? word[col] : 0)
                  << "word " << w << " column " << col;
            if (i > index.x.pairStart[pair]) {
              ASSERT_LT(index.x.byPair[i - 1], w);
            }
          }
        EXPECT_EQ(index.x.pairStart[K * K], index.x.words);
      }
      // With a pair start too few the index is not made.
      lxt::Engine e;
      ASSERT_EQ(e.Load(*bytes, (*bytes)[LdbOffLanguage]), StatusOk);
      OwnIndex index;
      EXPECT_FALSE(index.Make(e.s(), 0, 1)) << dbs.name;
    }
  }
  const std::vector<u8> english = ReadFile(LEXCORE_ENGLISH_LDB);
  const std::pair<const char*, std::vector<u8>> unsound[] = {
      {"damaged in column 1", DamageColumn(english, 1)},
      {"damaged in column 5", DamageColumn(english, 5)},
      {"column 4 ending early", EndColumnEarly(english, 4)},
      {"cut short", std::vector<u8>(english.begin(), english.end() - 40)},
      {"a jump of column 0 misdirected", MisdirectJump(english, 0)},
      {"a jump of column 3 misdirected", MisdirectJump(english, 3)},
  };
  for (const auto& [name, bytes] : unsound) {
    SCOPED_TRACE(name);
    ASSERT_NE(bytes, english);
    lxt::Engine e;
    ASSERT_EQ(e.Load(bytes), StatusOk);
    for (const u32 spill : SpillsPerWord) {
      OwnIndex index;
      EXPECT_FALSE(index.Make(e.s(), spill)) << "spill " << spill;
    }
  }
}

// The order by characters made where the classes lie gives the same classes,
// places, counts and rests, byte for byte, as the one that copies them.
void ExpectOrderInPlaceAsCopied(LinguisticState* s, u32 spill) {
  OwnIndex copied, own;
  ASSERT_TRUE(copied.Make(s, spill));
  ASSERT_TRUE(own.Make(s, spill));
  const u32 n = copied.x.words;
  std::vector<u8> ordered(copied.x.classBytes + 1), shared(n), byChars(3 * n), ownShared(n), ownByChars(3 * n);
  std::vector<std::uint64_t> scratch(LdbOrderScratch);
  std::vector<u32> order(n);
  copied.x.byChars = byChars.data();
  copied.x.shared = shared.data();
  own.x.byChars = ownByChars.data();
  own.x.shared = ownShared.data();
  ASSERT_EQ(LdbIndexOrderByChars(s, &copied.x, ordered.data(), scratch.data(), order.data()), copied.classes.data());
  ASSERT_EQ(LdbIndexOrderByChars(s, &own.x, own.x.classes, scratch.data(), order.data()), own.classes.data());
  EXPECT_EQ(ownByChars, byChars);
  EXPECT_EQ(ownShared, shared);
  EXPECT_EQ(own.rest, copied.rest);
  EXPECT_TRUE(std::equal(ordered.begin(), ordered.begin() + copied.x.classBytes, own.classes.begin()));
  // Once ordered they no longer lie as the fill left them: no second order where they lie.
  EXPECT_EQ(LdbIndexOrderByChars(s, &own.x, own.x.classes, scratch.data(), order.data()), nullptr);
}

// A run of one length and first two classes longer than its keys' room is
// sorted through its words, and ordered where it lies as a copy would be:
// "aa" and four more letters in a shuffled word order.
TEST(LexcoreSearchWork, ALongRunIsOrderedWhereItLiesAsACopyWouldBe) {
  const std::string letters = "bcdefghijklmnopqr";
  std::vector<std::string> words = {"a", "ab", "ba", "abcd"};
  for (const char c : letters)
    for (const char d : letters)
      for (const char f : letters)
        for (const char g : letters) words.push_back(std::string("aa") + c + d + f + g);
  ASSERT_GT(words.size(), 1u << 16);
  std::shuffle(words.begin() + 4, words.end(), std::mt19937(11));
  lxt::Engine e;
  ASSERT_EQ(e.Load(lxt::WriteLdb(words)), StatusOk);
  ExpectOrderInPlaceAsCopied(e.s(), 12);
}

// The index reads the columns side by side a block of words at a time: runs
// reach across blocks, and the last block may be partial or full. Word
// counts around the block size give every word its characters, and the
// order by characters each length's words sorted.
TEST(LexcoreSearchWork, TheIndexHoldsEveryWordWhateverTheBlocks) {
  constexpr u32 B = LdbIndexBlockWords;
  using Edit = void (*)(ldbwrite::LdbWriterOptions&);
  const Edit asLong = [](ldbwrite::LdbWriterOptions&) {};
  const Edit columns28 = [](ldbwrite::LdbWriterOptions& o) { o.sectionCount = 28; };
  const Edit columns32 = [](ldbwrite::LdbWriterOptions& o) { o.sectionCount = 32; };
  const std::pair<u32, Edit> cases[] = {{1, asLong},        {B - 1, asLong},    {B, asLong},
                                        {B + 1, columns28}, {2 * B, columns32}, {2 * B + 7, asLong}};
  for (const auto& [count, edit] : cases) {
    SCOPED_TRACE(testing::Message() << count << " words");
    const std::vector<u8> bytes = Variant(9, count, edit);
    lxt::Engine e;
    ASSERT_EQ(e.Load(bytes, bytes[LdbOffLanguage]), StatusOk);
    const std::vector<std::u16string> words = e.Enumerate();
    ASSERT_EQ(words.size(), count);
    for (const u32 spill : SpillsPerWord) {
      SCOPED_TRACE(testing::Message() << "spill " << spill);
      OwnIndex index;
      ASSERT_TRUE(index.Make(e.s(), spill));
      ASSERT_EQ(index.x.words, count);
      for (u32 w = 0; w < count; ++w) ASSERT_EQ(index.Word(e.s(), w), words[w]) << "word " << w;
      // The order: each length's words by their classes, every word keeping its characters.
      auto classes = [&](u32 w) {
        std::vector<u32> out;
        for (u32 col = 0; col < (LdbWordKey(index.x, w) >> 16); ++col)
          out.push_back(LdbIndexClass(index.x, 0xFFFF, w, col));
        return out;
      };
      std::vector<std::vector<u32>> expected;
      for (u32 w = 0; w < count; ++w) expected.push_back(classes(w));
      std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
      });
      std::vector<u8> ordered(index.x.classBytes + 1), shared(count), byChars(3 * count);
      std::vector<std::uint64_t> scratch(LdbOrderScratch);
      std::vector<u32> order(count);
      index.x.byChars = byChars.data();
      index.x.shared = shared.data();
      ASSERT_NE(LdbIndexOrderByChars(e.s(), &index.x, ordered.data(), scratch.data(), order.data()), nullptr);
      for (u32 i = 0; i < count; ++i) ASSERT_EQ(classes(LdbOrderedWord(index.x, i)), expected[i]) << "place " << i;
      for (u32 w = 0; w < count; ++w) ASSERT_EQ(index.Word(e.s(), w), words[w]) << "word " << w << " once ordered";
      ExpectOrderInPlaceAsCopied(e.s(), spill);
    }
  }
}

// Without room for it, for an index not ordered by characters, one too large
// for three-byte places, or one holding a class outside its alphabet, there
// is no order from the ends, and the index keeps everything else as it was.
TEST(LexcoreSearchWork, TheOrderByEndsNeedsRoomAndASoundOrderedIndex) {
  lxt::Engine e;
  const std::vector<u8> bytes = lxt::WriteLdb(SharedEndings());
  ASSERT_EQ(e.Load(bytes), StatusOk);
  struct Case {
    const char* name;
    void (*edit)(LdbWordIndex& x, std::uint64_t*& scratch, u32*& work);
  };
  const Case cases[] = {
      {"made", [](LdbWordIndex&, std::uint64_t*&, u32*&) {}},
      {"no room for the places", [](LdbWordIndex& x, std::uint64_t*&, u32*&) { x.byEnds = nullptr; }},
      {"no room for the counts", [](LdbWordIndex& x, std::uint64_t*&, u32*&) { x.sharedEnds = nullptr; }},
      {"no room for the first classes", [](LdbWordIndex& x, std::uint64_t*&, u32*&) { x.endsClass = nullptr; }},
      {"no scratch", [](LdbWordIndex&, std::uint64_t*& scratch, u32*&) { scratch = nullptr; }},
      {"no work array", [](LdbWordIndex&, std::uint64_t*&, u32*& work) { work = nullptr; }},
      {"not ordered by characters", [](LdbWordIndex& x, std::uint64_t*&, u32*&) { x.charsOrdered = 0; }},
      {"not made", [](LdbWordIndex& x, std::uint64_t*&, u32*&) { x.loads = 0; }},
      {"too many words", [](LdbWordIndex& x, std::uint64_t*&, u32*&) { x.words = LdbOrderedWordsMax + 1; }},
      {"a last class outside the alphabet",
       [](LdbWordIndex& x, std::uint64_t*&, u32*&) {
         const u32 W = 7;  // "rerings" and the like
         ASSERT_LT(x.lengthStart[W], x.lengthStart[W + 1]);
         x.classes[x.lengthClasses[W] + W - 3] = static_cast<u8>(x.alphabet);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnIndex index;
    ASSERT_TRUE(index.Make(e.s()));
    LdbWordIndex& x = index.x;
    std::vector<u8> ordered(x.classBytes + 1), shared(x.words), byChars(3 * x.words), byEnds(3 * x.words, 0xAB),
        sharedEnds(x.words, 0xAB), endsClass(x.words, 0xAB);
    std::vector<std::uint64_t> scratchValues(LdbOrderScratch);
    std::vector<u32> work(x.words);
    x.byChars = byChars.data();
    x.shared = shared.data();
    ASSERT_NE(LdbIndexOrderByChars(e.s(), &x, ordered.data(), scratchValues.data(), work.data()), nullptr);
    x.byEnds = byEnds.data();
    x.sharedEnds = sharedEnds.data();
    x.endsClass = endsClass.data();
    x.endsOrdered = 1;
    std::uint64_t* scratch = scratchValues.data();
    u32* workArray = work.data();
    c.edit(x, scratch, workArray);
    const LdbWordIndex was = x;
    const std::vector<u8> classesWere = ordered, byCharsWere = byChars, sharedWere = shared;
    const std::vector<u8> keyWere = index.key;
    const bool made = LdbIndexOrderByEnds(e.s(), &x, scratch, workArray);
    EXPECT_EQ(made, &c == &cases[0]);
    EXPECT_EQ(x.endsOrdered, made ? 1 : 0);
    EXPECT_EQ(x.byEnds, was.byEnds);
    EXPECT_EQ(x.sharedEnds, was.sharedEnds);
    EXPECT_EQ(x.endsClass, was.endsClass);
    EXPECT_EQ(x.classes, was.classes);
    EXPECT_EQ(x.words, was.words);
    EXPECT_EQ(std::memcmp(x.lengthStart, was.lengthStart, sizeof x.lengthStart), 0);
    EXPECT_EQ(ordered, classesWere);
    EXPECT_EQ(byChars, byCharsWere);
    EXPECT_EQ(shared, sharedWere);
    EXPECT_EQ(index.key, keyWere);
    if (made) ExpectEndsOrder(x);
  }
}

// The candidates really are kept: after the first keys of a word the next
// build finds its words among them (what the comparison above relies on
// being exercised).
TEST(LexcoreSearchWork, TypingOnKeepsCandidates) {
  Files files;
  files.Set(0x0109, ReadFile(LEXCORE_ENGLISH_LDB));
  files.Set(0x0A09, ReadFile(std::string(RUNTIME_TEST_KDB_DIR) + "/QorKdb0A09.Kdb"));
  Host host(files, true, true);
  host.WithoutIndex();
  std::vector<u32> counts;
  for (char16_t c : std::u16string(u"understand")) {
    host.Run({Op::Key, PadKey(c)});
    counts.push_back(host.Candidates());
  }
  // Each key narrows the candidates; "understand" itself stays among them.
  for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_LE(counts[i], counts[i - 1]) << "key " << i + 1;
  EXPECT_GT(counts.front(), 1000u);
  EXPECT_GE(counts.back(), 1u);
  EXPECT_LT(counts.back(), 10u);
}

// --- The decoder on its own ------------------------------------------------------

// A word a search let through: its number, its length and the decoder's whole
// word buffer (what it holds beyond the length is copied into the list too).
struct Yield {
  u32 number;
  u16 length;
  std::array<u16, EntryChars> buffer;
  bool operator==(const Yield&) const = default;
};

void PrintTo(const Yield& y, std::ostream* out) {
  *out << y.number << ":" << y.length << ":";
  for (u16 c : y.buffer) *out << (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
}

// The words of the prepared search, as the list builder's source asks for them.
std::vector<Yield> Yields(lxt::Engine& e, u8 wordColumns) {
  std::vector<Yield> out;
  std::array<u16, EntryChars> word{};
  u16 length = 0;
  e.s()->wordColumns = wordColumns;
  e.s()->searchCache = 1;
  LdbStartDecoder(e.s(), word.data(), &length, EntryChars);
  while (e.s()->decoder.ended == 0 && out.size() < 100000) {
    out.push_back({e.s()->decoder.word, length, word});
    LdbDecodeStream(e.s(), e.s()->decoder.word + 1);
  }
  e.s()->searchCache = 0;
  e.s()->wordColumns = 0;
  return out;
}

std::vector<std::string> RandomWords(u32 n, u32 seed) {
  std::mt19937 random(seed);
  std::set<std::string> seen;
  std::vector<std::string> out;
  while (out.size() < n) {
    std::string w;
    for (u32 i = 0, length = 1 + (random() % 5 == 0 ? random() % 12 : random() % 5); i < length; ++i)
      w += static_cast<char>('a' + random() % 7);
    if (seen.insert(w).second) out.push_back(w);
  }
  return out;
}

// Two engines over the same database, one with a work area.
struct EnginePair {
  lxt::Engine cached, plain;
  std::unique_ptr<LdbWorkArea> work = std::make_unique<LdbWorkArea>();
  EnginePair() { cached.s()->ldbWork = work.get(); }
  template <typename F>
  void Both(F f) {
    f(cached);
    f(plain);
  }
};

TEST(LexcoreSearchWork, NarrowingSearchesYieldTheSameWordsOnEveryLayout) {
  const auto words = RandomWords(900, 3);
  const std::pair<const char*, void (*)(ldbwrite::LdbWriterOptions&)> layouts[] = {
      {"default", [](auto&) {}},
      {"jump records every 8 bytes", [](auto& o) { o.skipStride = 8; }},
      {"no jump records, runs of at most 2", [](auto& o) { o.skipStride = 0, o.maxEntryRun = 2; }},
      {"zero-length runs, escape runs only", [](auto& o) { o.zeroRunEvery = 2, o.codeCount = 0; }},
      {"shuffled columns and alphabet", [](auto& o) {
         o.sectionOrder = ldbwrite::SectionOrder::Shuffled;
         o.alphabetOrder = ldbwrite::AlphabetOrder::Shuffled;
       }},
      {"columns descending, spare columns", [](auto& o) {
         o.sectionOrder = ldbwrite::SectionOrder::Descending;
         o.sectionCount = 24;
       }},
  };
  const std::u16string letters = u"abcdefg";
  u32 searches = 0, candidateSearches = 0;
  for (const auto& [name, edit] : layouts) {
    SCOPED_TRACE(name);
    EnginePair e;
    const std::vector<u8> bytes = lxt::WriteLdb(words, lxt::Options(edit));
    e.Both([&](lxt::Engine& x) { ASSERT_EQ(x.Load(bytes), StatusOk); });
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
      e.Both([](lxt::Engine& x) { x.Clear(); });
      const u32 length = 1 + random() % 8;
      for (u32 L = 1; L <= length; ++L) {
        // The next symbol: a key of one to three letters, a tap, host alternatives or a character.
        const u32 kind = random() % 4;
        std::u16string chars;
        for (u32 i = 0, n = 1 + random() % 3; i < n; ++i) chars += letters[random() % letters.size()];
        const u8 weight = static_cast<u8>(1 + random() % 255);
        e.Both([&](lxt::Engine& x) {
          if (kind == 0) x.Key(chars);
          if (kind == 1) x.Tap(chars, {weight, 7, 3});
          if (kind == 2) x.Alternatives(chars.substr(0, 2), {weight, 1});
          if (kind == 3) x.Type(chars.substr(0, 1));
        });
        // Now and then an earlier symbol changes (the tables may widen), or is
        // locked by an accepted word; a one-letter search offers one-letter words.
        const u32 edit = random() % 10;
        const u32 at = random() % L;
        const u16 fixed = letters[random() % letters.size()];
        e.Both([&](lxt::Engine& x) {
          if (edit == 0) x.w()->symbols[at] = x.w()->symbols[L - 1];
          if (edit == 1) {
            x.w()->symbols[at].locked = 1;
            x.w()->symbols[at].exactChar = fixed;
          }
          x.w()->maxCandidateLength = L == 1 && edit < 5 ? 1 : 32;
        });
        const u8 correction = L >= 3 && random() % 6 == 0 ? 2 : 0;
        const u8 columns = static_cast<u8>(random() % 2 == 0 ? 0 : L + 2);
        std::vector<Yield> got[2];
        e.Both([&](lxt::Engine& x) {
          LdbPrepareSearch(x.s(), x.w(), 0, static_cast<u16>(L), correction);
          got[&x == &e.plain] = Yields(x, columns);
        });
        ASSERT_EQ(got[0], got[1]) << "round " << round << " L " << L;
        ++searches;
      }
    }
    candidateSearches += e.work->candidateSearches;
  }
  // The kept candidates stood in for the full search in many of them.
  EXPECT_GT(candidateSearches, searches / 3);
}

// Over one database, a search of the keys and then one with a key more, in
// both engines, which must agree on each. The second search is the test: it
// must find words beyond the last one the first found, which are therefore
// not among its candidates.
void SearchOnPastTheFirstEnd(const std::vector<u8>& bytes, const std::vector<std::u16string>& keys,
                             const std::u16string& next) {
  EnginePair e;
  std::vector<Yield> got[2];
  e.Both([&](lxt::Engine& x) {
    ASSERT_EQ(x.Load(bytes), StatusOk);
    x.w()->maxCandidateLength = 32;
    for (const auto& k : keys) x.Key(k);
    LdbPrepareSearch(x.s(), x.w(), 0, static_cast<u16>(keys.size()), 0);
    got[&x == &e.plain] = Yields(x, 0);
  });
  ASSERT_EQ(got[0], got[1]);
  ASSERT_FALSE(got[1].empty());
  const u32 reached = got[1].back().number;
  e.Both([&](lxt::Engine& x) {
    x.Key(next);
    LdbPrepareSearch(x.s(), x.w(), 0, static_cast<u16>(keys.size() + 1), 0);
    got[&x == &e.plain] = Yields(x, 0);
  });
  EXPECT_EQ(got[0], got[1]);
  ASSERT_FALSE(got[1].empty());
  EXPECT_GT(got[1].back().number, reached);
}

// An end code inside column 0, which a search that tests column 1 first and
// reads column 0 only here and there jumps past.
TEST(LexcoreSearchWork, AnEndCodeInsideAColumnIsNotTheEnd) {
  // Few words have a g second.
  std::vector<std::string> words;
  std::set<std::string> seen;
  for (std::string w : RandomWords(3000, 4)) {
    std::replace(w.begin(), w.end(), 'g', 'f');
    if (w.size() > 1 && words.size() % 60 == 0) w[1] = 'g';
    if (seen.insert(w).second) words.push_back(w);
  }
  const auto options = lxt::Options([](auto& o) {
    o.sectionOrder = ldbwrite::SectionOrder::Descending;
    o.skipStride = 8;
  });
  SearchOnPastTheFirstEnd(EndColumnEarly(lxt::WriteLdb(words, options), 0), {u"abcdefg"}, u"g");
}

// A column that holds fewer words than the others ends a search in the middle
// of a word's length; shorter words after it are still found by a search that
// tests more columns.
TEST(LexcoreSearchWork, AColumnThatEndsEarlyEndsOnlyLongerWords) {
  const auto words = RandomWords(2000, 6);
  const auto options = lxt::Options([](auto& o) {
    o.codeCount = 0;  // the sections code no table of their own
    o.alphabetOrder = ldbwrite::AlphabetOrder::CodePoint;
  });
  ldbwrite::LdbLayout layout = lxt::PlanLdb(words, options);
  const ldbwrite::LdbLayout half =
      lxt::PlanLdb(std::vector<std::string>(words.begin(), words.begin() + 1000), options);
  ASSERT_EQ(half.alphabet, layout.alphabet);
  layout.sections[5] = half.sections[5];  // column 5 knows the first 1000 words only
  SearchOnPastTheFirstEnd(lxt::BuildLdb(layout), {u"abcdefg", u"abcdefg"}, u"a");
}

// Candidates are only good for the database they were found in: after another
// database is selected the same search reads it in full.
TEST(LexcoreSearchWork, AnotherDatabaseIsSearchedInFull) {
  const auto words = RandomWords(400, 8);
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  auto options = lxt::Options([](auto& o) { o.alphabetOrder = ldbwrite::AlphabetOrder::CodePoint; });
  const std::vector<u8> first = lxt::WriteLdb(words, options), second = lxt::WriteLdb(reversed, options);
  EnginePair e;
  e.Both([&](lxt::Engine& x) {
    ASSERT_EQ(x.Load(first), StatusOk);
    x.Key(u"abc");
    x.w()->maxCandidateLength = 32;
  });
  std::vector<Yield> got[2];
  e.Both([&](lxt::Engine& x) {
    LdbPrepareSearch(x.s(), x.w(), 0, 1, 0);
    got[&x == &e.plain] = Yields(x, 0);
  });
  ASSERT_EQ(got[0], got[1]);
  // The same classes in both databases, other words: the same search on the second.
  e.Both([&](lxt::Engine& x) {
    ASSERT_EQ(x.Load(second), StatusOk);
    LdbPrepareSearch(x.s(), x.w(), 0, 1, 0);
    got[&x == &e.plain] = Yields(x, 0);
  });
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(e.work->candidateSearches, 0u);
}

}  // namespace
