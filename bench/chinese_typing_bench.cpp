// Per-keystroke Chinese input over text the database was not weighted from: the
// essay phrases that tools/chnwrite held out of the Pinyin database (the most
// frequent first), each typed key by key as its Pinyin reading, on the Pinyin
// full keyboard (0D04, one letter a key) and on the 12-key pad (0A04, one digit a
// letter). After every key the module analyses the input and fills its first page
// of candidates, as a host shows them; the symbol that key adds to the buffer is
// timed with it. Keys are timed in the processor time of the benchmark's thread
// (bench/thread_clock.h); every operator new of the process is counted while they
// are (bench/bench_common.h).
//
// The same phrases' characters, one at a time, are typed by their codes in the
// stroke and Cangjie dictionaries the codes database (the Bopomofo one) is
// converted from, the first code a character has there: stroke classes on the
// stroke pad (0E04, keys 1-5) and Cangjie letters on the Cangjie keyboard (0F04).
// Characters without a code there, or whose code is too long for one analysis,
// are left out.
//
// Beside it, librime (Debian's librime with rime-data-luna-pinyin,
// rime-data-stroke and rime-data-cangjie5, a peer of a different design) types
// the same letters in the same run with its prebuilt luna_pinyin, stroke and
// cangjie5 data: each key is processed and its context read with the first nine
// candidates, the size of our page. luna_pinyin has no 12-key mode, so the pad
// is compared with librime on the letters. Without librime at build time those
// cases are skipped.
//
// CHINESE_BENCH_PHRASES=N types only the first N phrases (quick runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_common.h"
#include "chinese/chinese.h"
#include "core/kdb.h"
#include "sample_typing.h"
#include "thread_clock.h"
#include "utf8_text.h"

#ifdef BENCH_HAVE_RIME
#include <rime_api.h>
#endif

namespace {

using namespace qwo;
using bench::Percentile;
using bench::ThreadMicros;

constexpr std::size_t TextPhrases = 5000;
constexpr u16 PageCandidates = 9;  // the module's default page

// A held-out phrase: its text and its reading's letters.
struct Phrase {
  std::u16string text;
  std::string letters;
};

const std::vector<Phrase>& PinyinText() {
  static const std::vector<Phrase> text = [] {
    std::size_t limit = TextPhrases;
    if (const char* n = std::getenv("CHINESE_BENCH_PHRASES")) limit = std::max<std::size_t>(1, std::strtoul(n, nullptr, 10));
    std::vector<Phrase> phrases;
    std::ifstream in(BENCH_HELD_OUT);
    for (std::string line; phrases.size() < limit && std::getline(in, line);) {
      const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
      if (t1 == std::string::npos || t2 == std::string::npos) continue;
      Phrase p;
      if (!tooltext::Utf8ToUnits(line.substr(0, t1), p.text)) continue;
      for (char c : line.substr(t1 + 1, t2 - t1 - 1))
        if (c != ' ') p.letters += c;
      if (p.letters.size() < ChnMaxInputSymbols) phrases.push_back(p);
    }
    return phrases;
  }();
  return text;
}

// The characters of the held-out phrases in order, each spelled by the first code
// the rime dictionary at `dict` gives it (the lines after "...": the character, a
// tab, the code), codes of other letters than `alphabet` left out.
std::vector<Phrase> CharacterText(const char* dict, const char* alphabet) {
  std::ifstream in(dict);
  bool body = false;
  std::vector<std::string> codeOf(0x10000);
  for (std::string line; std::getline(in, line);) {
    if (!body) {
      body = line.rfind("...", 0) == 0;
      continue;
    }
    const std::size_t t1 = line.find('\t');
    if (t1 == std::string::npos || line[0] == '#') continue;
    std::u16string c;
    if (!tooltext::Utf8ToUnits(line.substr(0, t1), c) || c.size() != 1) continue;
    const std::size_t t2 = line.find('\t', t1 + 1);
    std::string code = line.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1);
    if (codeOf[c[0]].empty()) codeOf[c[0]] = code;
  }
  std::vector<Phrase> chars;
  for (const Phrase& p : PinyinText())
    for (char16_t c : p.text) {
      const std::string& code = codeOf[c];
      if (!code.empty() && code.size() < ChnMaxInputSymbols &&
          code.find_first_not_of(alphabet) == std::string::npos)
        chars.push_back({std::u16string(1, c), code});
    }
  return chars;
}
const std::vector<Phrase>& StrokeText() {
  static const std::vector<Phrase> text = CharacterText(BENCH_STROKE_DICT, "hspnz");
  return text;
}
const std::vector<Phrase>& CangjieText() {
  static const std::vector<Phrase> text = CharacterText(BENCH_CANGJIE_DICT, "abcdefghijklmnopqrstuvwxyz");
  return text;
}

std::size_t KeyCount(const std::vector<Phrase>& text) {
  std::size_t n = 0;
  for (const Phrase& p : text) n += p.letters.size();
  return n;
}

// One engine's keystroke times and allocations, reported as Google Benchmark
// counters and kept for the summary printed after all runs.
struct Figures {
  std::string name;
  std::string peer;  // the librime row ours is compared with
  std::size_t phrases = 0;
  std::vector<double> micros;  // sorted once reported
  long allocations = 0;
  long firstHits = 0;  // phrases whose first candidate was the phrase after the last key
  std::uint64_t fingerprint = 0;  // of the pages shown (ours)
};
std::vector<Figures> g_figures;

void Report(benchmark::State& state, Figures f) {
  std::sort(f.micros.begin(), f.micros.end());
  const double keys = static_cast<double>(f.micros.size());
  state.counters["p50_us"] = Percentile(f.micros, 50);
  state.counters["p99_us"] = Percentile(f.micros, 99);
  state.counters["max_us"] = f.micros.empty() ? 0 : f.micros.back();
  state.counters["keys"] = keys;
  state.counters["allocs_per_key"] = keys > 0 ? static_cast<double>(f.allocations) / keys : 0;
  g_figures.push_back(std::move(f));
}

// The keys a phrase is typed with, as the characters of the full keyboard (the pad
// presses the key that carries each).
std::string PinyinKeys(const Phrase& p) { return p.letters; }
// The stroke classes of rime's letters (horizontal, vertical, left-falling, dot,
// turning) as the pad's key numbers 0-4.
std::string StrokeKeys(const Phrase& p) {
  std::string keys;
  for (char c : p.letters) keys += static_cast<char>(std::string_view("hspnz").find(c));
  return keys;
}

// How a key is pressed: by the character it carries, by the pad key that carries
// a letter, or by its key number.
enum class Press : u8 { Char, PadLetter, KeyNumber };

// How a phrase is typed: the text, the input mode, the database, the keyboard and
// the keys; and the librime schema typing the same letters.
struct ChineseInput {
  const char* name;
  const std::vector<Phrase>& (*text)();
  u32 mode;
  const char* db;
  u16 dbId;
  const char* keyboard;  // keyboard database of the device tree
  u16 kdbId;
  Press press;
  std::string (*keys)(const Phrase&);
  const char* peer;
};
const ChineseInput Inputs[] = {
    {"pinyin/keyboard", PinyinText, ChnModePinyin, BENCH_CHINESE_DB, 225, "QorKdb0D04.Kdb", 0x0D04, Press::Char,
     PinyinKeys, "luna_pinyin"},
    {"pinyin/pad12", PinyinText, ChnModePinyin, BENCH_CHINESE_DB, 225, "QorKdb0A04.Kdb", 0x0A04, Press::PadLetter,
     PinyinKeys, "luna_pinyin"},
    {"stroke/pad12", StrokeText, ChnModeStroke, BENCH_CODES_DB, 224, "QorKdb0E04.Kdb", 0x0E04, Press::KeyNumber,
     StrokeKeys, "stroke"},
    {"cangjie/keyboard", CangjieText, ChnModeCangjie, BENCH_CODES_DB, 224, "QorKdb0F04.Kdb", 0x0F04, Press::Char,
     PinyinKeys, "cangjie5"},
};

// The module's host: the database and keyboard held in memory. The context comes
// first, so the read callbacks find the host from it.
class ChineseHost {
 public:
  ChineseHost(std::vector<u8> db, std::vector<u8> kdb, const ChineseInput& input)
      : db_(std::move(db)), kdbFile_(std::move(kdb)) {
    std::memset(static_cast<void*>(chn_.get()), 0, sizeof(Chn));
    std::memset(static_cast<void*>(kdb_.get()), 0, sizeof(Kdb));
    std::memset(static_cast<void*>(symbols_.get()), 0, sizeof(WordSymbInfo));
    chn_->host = this;
    kdb_->host = this;
    ready_ = !db_.empty() && !kdbFile_.empty() && ChnInit(&chn_->ctx, symbols_.get(), 0) == StatusOk &&
             ChnAttachDb(&chn_->ctx, input.dbId, &ReadDb) == StatusOk &&
             ChnSetInputMode(&chn_->ctx, input.mode) == StatusOk &&
             KdbInit(&kdb_->ctx, input.kdbId, 0, 0, 0, &ReadKdb, nullptr, 0) == StatusOk;
  }
  ~ChineseHost() { SymbBufSetObserver(symbols_.get(), 1, nullptr, nullptr); }
  ChineseHost(const ChineseHost&) = delete;
  ChineseHost& operator=(const ChineseHost&) = delete;

  bool Ready() const { return ready_; }
  void Clear() { SymbBufClear(symbols_.get()); }

  // The key of `key` (as `press` says), then the analysis and the first page of
  // candidates. False when the key added no symbol.
  bool Type(char key, Press press) {
    const u8 before = symbols_->symbolCount;
    u16 code = 0;
    if (press == Press::PadLetter) {
      KdbProcessKey(&kdb_->ctx, symbols_.get(), static_cast<u16>(lxt::PadKey(static_cast<char16_t>(key))),
                    NoListIndex, &code);
    } else if (press == Press::KeyNumber) {
      KdbProcessKey(&kdb_->ctx, symbols_.get(), static_cast<u16>(key), NoListIndex, &code);
    } else {
      KdbProcessChar(&kdb_->ctx, symbols_.get(), static_cast<u16>(key), NoListIndex, &code, 0);
    }
    if (symbols_->symbolCount != before + 1) return false;
    u32 count = 0;
    if (ChnBuildCandidates(&chn_->ctx, &count) != StatusOk) {
      first_.count = 0;
      return true;
    }
    for (u16 i = 0; i < PageCandidates; ++i) {
      ChnPhrase p;
      if (ChnGetCandidate(&chn_->ctx, i, &p) != StatusOk) break;
      if (i == 0) first_ = p;
      for (u8 k = 0; k < p.count; ++k) fingerprint = (fingerprint ^ p.chars[k]) * 1099511628211u;
      fingerprint = (fingerprint ^ 0xFFFF) * 1099511628211u;
    }
    fingerprint = (fingerprint ^ count) * 1099511628211u;
    return true;
  }
  // Over every page and spelling count shown: equal figures mean equal results.
  std::uint64_t fingerprint = 14695981039346656037u;
  std::u16string First() const { return std::u16string(reinterpret_cast<const char16_t*>(first_.chars), first_.count); }

 private:
  struct Chn {
    ChineseContext ctx;
    ChineseHost* host;
  };
  struct Kdb {
    KdbContext ctx;
    ChineseHost* host;
  };
  static int ReadDb(void* arg, u16, u32 offset, const u8** window, u32* windowStart, u32, u32* got, u8) {
    const std::vector<u8>& file = static_cast<Chn*>(arg)->host->db_;
    *got = 0;
    *window = file.data();
    *windowStart = 0;
    if (offset >= file.size()) return 1;
    *window = file.data() + offset;
    *windowStart = offset;
    *got = static_cast<u32>(file.size() - offset);
    return 0;
  }
  static int ReadKdb(KdbContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
    const std::vector<u8>& file = reinterpret_cast<Kdb*>(ctx)->host->kdbFile_;
    *got = 0;
    if (offset > file.size()) return 1;
    const u32 n = std::min<u32>(count, static_cast<u32>(file.size()) - offset);
    std::memcpy(buffer, file.data() + offset, n);
    *got = n;
    return n == count ? 0 : 1;
  }

  std::vector<u8> db_, kdbFile_;
  bool ready_ = false;
  ChnPhrase first_{};
  std::unique_ptr<Chn> chn_ = std::make_unique<Chn>();
  std::unique_ptr<Kdb> kdb_ = std::make_unique<Kdb>();
  std::unique_ptr<WordSymbInfo> symbols_ = std::make_unique<WordSymbInfo>();
};

void ChineseText(benchmark::State& state, const ChineseInput& input) {
  const std::vector<Phrase>& text = input.text();
  ChineseHost host(bench::ReadFile(input.db), bench::ReadFile(std::string(BENCH_KDB_DIR) + "/" + input.keyboard),
                   input);
  if (!host.Ready() || text.empty()) {
    state.SkipWithError("database, keyboard or held-out text missing");
    return;
  }
  Figures f;
  f.name = std::string("typhra/") + input.name;
  f.peer = std::string("librime/") + input.peer;
  f.phrases = text.size();
  for (auto _ : state) {
    double total = 0;
    for (const Phrase& p : text) {
      host.Clear();
      for (char c : input.keys(p)) {
        bool typed = false;
        const double us = bench::Counted(&f.allocations, [&] {
          const double t0 = ThreadMicros();
          typed = host.Type(c, input.press);
          return ThreadMicros() - t0;
        });
        if (!typed) {
          state.SkipWithError("the keyboard gave no symbol");
          return;
        }
        total += us;
        f.micros.push_back(us);
      }
      if (host.First() == p.text) ++f.firstHits;
    }
    state.SetIterationTime(total / 1e6);
  }
  f.fingerprint = host.fingerprint;
  Report(state, std::move(f));
}

#ifdef BENCH_HAVE_RIME
std::string Utf8Text(const std::u16string& s) { return tooltext::UnitsToUtf8(s.data(), s.size()); }

// librime over Debian's prebuilt data of `schema`, its user data in a fresh folder
// of the build tree (removed afterwards), nothing learnt: each phrase's composition
// is cleared, not committed.
// librime is set up once a process: every schema's run opens a session of its own.
bool g_rimeStarted = false;
void RimeStart() {
  if (g_rimeStarted) return;
  g_rimeStarted = true;
  static const std::filesystem::path user = std::filesystem::path(BENCH_RIME_USER_DIR);
  std::error_code ec;
  std::filesystem::remove_all(user, ec);
  std::filesystem::create_directories(user / "log", ec);
  static const std::string userDir = user.string(), logDir = (user / "log").string();
  RIME_STRUCT(RimeTraits, traits);
  traits.shared_data_dir = BENCH_RIME_SHARED_DIR;
  traits.user_data_dir = userDir.c_str();
  traits.app_name = "rime.typhra-bench";
  traits.min_log_level = 3;
  traits.log_dir = logDir.c_str();
  RimeSetup(&traits);
  RimeInitialize(&traits);
}
void RimeStop() {
  if (!g_rimeStarted) return;
  RimeFinalize();
  std::error_code ec;
  std::filesystem::remove_all(BENCH_RIME_USER_DIR, ec);
}

void RimeText(benchmark::State& state, const char* schema, const std::vector<Phrase>& text) {
  RimeStart();
  const RimeSessionId session = RimeCreateSession();
  if (session == 0 || !RimeSelectSchema(session, schema) || text.empty()) {
    if (session != 0) RimeDestroySession(session);
    state.SkipWithError("librime lacks the schema (Debian rime-data-luna-pinyin, rime-data-stroke, rime-data-cangjie5)");
    return;
  }
  Figures f;
  f.name = std::string("librime/") + schema;
  f.phrases = text.size();
  for (auto _ : state) {
    double total = 0;
    for (const Phrase& p : text) {
      RimeClearComposition(session);
      std::string first;
      for (char c : p.letters) {
        const double us = bench::Counted(&f.allocations, [&] {
          const double t0 = ThreadMicros();
          RimeProcessKey(session, c, 0);
          RIME_STRUCT(RimeContext, context);
          int shown = 0;
          if (RimeGetContext(session, &context)) {
            shown = context.menu.num_candidates;
            first = shown > 0 ? context.menu.candidates[0].text : "";
            RimeFreeContext(&context);
          }
          // Its page holds five: the rest of ours read through its candidate list.
          RimeCandidateListIterator it{};
          if (shown > 0 && RimeCandidateListFromIndex(session, &it, shown)) {
            for (int i = shown; i < PageCandidates && RimeCandidateListNext(&it); ++i) {
            }
            RimeCandidateListEnd(&it);
          }
          return ThreadMicros() - t0;
        });
        total += us;
        f.micros.push_back(us);
      }
      if (first == Utf8Text(p.text)) ++f.firstHits;
    }
    state.SetIterationTime(total / 1e6);
  }
  RimeDestroySession(session);
  Report(state, std::move(f));
}
#endif

void Register() {
  for (const ChineseInput& input : Inputs) {
    const std::string name = std::string("typhra/") + input.name;
    bench::Typing(benchmark::RegisterBenchmark(name.c_str(), [&input](benchmark::State& s) { ChineseText(s, input); }))
        ->Iterations(1);
  }
#ifdef BENCH_HAVE_RIME
  struct Peer {
    const char* schema;
    const std::vector<Phrase>& (*text)();
  };
  for (const Peer& peer : {Peer{"luna_pinyin", PinyinText}, Peer{"stroke", StrokeText}, Peer{"cangjie5", CangjieText}}) {
    const std::string name = std::string("librime/") + peer.schema;
    bench::Typing(benchmark::RegisterBenchmark(name.c_str(),
                                               [peer](benchmark::State& s) { RimeText(s, peer.schema, peer.text()); }))
        ->Iterations(1);
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  const bool ran = bench::RunRegistered(argc, argv);
#ifdef BENCH_HAVE_RIME
  RimeStop();
#endif
  if (!ran) return 1;
  std::printf("\nText: %zu held-out phrases of %s, %zu Pinyin keys; their characters by code: %zu by stroke "
              "(%zu keys), %zu by Cangjie (%zu keys)\n",
              PinyinText().size(), BENCH_HELD_OUT, KeyCount(PinyinText()), StrokeText().size(),
              KeyCount(StrokeText()), CangjieText().size(), KeyCount(CangjieText()));
  for (const Figures& f : g_figures) {
    const double keys = static_cast<double>(f.micros.size());
    std::printf("%-24s %7zu keys  p50 %7.1f  p95 %7.1f  p99 %7.1f  max %8.1f us  allocs/key %.3f  phrase first %.1f%%",
                f.name.c_str(), f.micros.size(), Percentile(f.micros, 50), Percentile(f.micros, 95),
                Percentile(f.micros, 99), f.micros.empty() ? 0 : f.micros.back(),
                keys > 0 ? static_cast<double>(f.allocations) / keys : 0,
                f.phrases == 0 ? 0 : 100.0 * static_cast<double>(f.firstHits) / static_cast<double>(f.phrases));
    if (f.fingerprint != 0) std::printf("  pages %016llx", static_cast<unsigned long long>(f.fingerprint));
    std::printf("\n");
  }
#ifndef BENCH_HAVE_RIME
  std::printf("librime was not found at build time (Debian librime-dev, rime-data-luna-pinyin): no comparison\n");
#endif
  // The targets: p50 at most librime's, p99 at most half of it, no allocation.
  for (const Figures& f : g_figures) {
    const Figures* rime = nullptr;
    for (const Figures& r : g_figures)
      if (!f.peer.empty() && r.name == f.peer) rime = &r;
    if (rime == nullptr || f.micros.empty() || rime->micros.empty()) continue;
    const double p50 = Percentile(f.micros, 50) / Percentile(rime->micros, 50);
    const double p99 = Percentile(f.micros, 99) / Percentile(rime->micros, 99);
    const bool allocates = f.allocations != 0;
    std::printf("%-24s / %s: p50 %.2f (target <= 1), p99 %.2f (target <= 0.5), allocations %s -> %s\n",
                f.name.c_str(), rime->name.c_str(), p50, p99, allocates ? "yes" : "none",
                p50 <= 1 && p99 <= 0.5 && !allocates ? "met" : "not met");
  }
  return 0;
}
