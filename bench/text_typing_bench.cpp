// Per-keystroke list build over running English text: the first 15,000 words
// of a fortune file (quotes and short prose, not the text any database was
// made from) typed letter by letter, the list built after every letter, on
// the 42,000-word English database and on 200,000- and 650,000-word ones;
// taps at the key centres, taps with a Gaussian offset and the 12-key pad;
// spelling correction off and 2 (keystrokes timed in the processor time of the
// benchmark's thread, bench/thread_clock.h); each with the dictionary's word index serving
// the searches (".../index") and without it, the column streams read as
// before it was made (".../streams"); with correction also the index whose
// correction searches scan its words instead of walking its order by
// characters (".../index_scan"). Each case prints the keystroke times'
// p50/p95/p99/max, the allocations per keystroke (every operator new of the
// process is counted while lists are built), the time NewDictionary and Init
// take (on the wall clock and in the thread's processor time), and the memory
// the dictionary holds while text is typed (its objects, engine state and
// work areas, without the database file, which the benchmark's reader holds).
//
// Beside it, presage (Debian's presage package and its stock English
// database) predicts on the same text in the same run: its text demo is fed
// one keystroke a line through a pipe and each prediction is timed from the
// line written to the prediction read, so its figures include the pipe's
// round trip. Without the program installed that case is skipped.
//
// The newer engine release ("engine/..."; bench/engine_typing.h) types the same
// text on the same keyboards and builds its whole list after every letter (every
// source, over an empty user word database); "open" is its set-up with the
// language selected, "memory" its records.
//
// TEXT_BENCH_WORDS=N types only the first N words (quick runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "inputmod/key_module.h"
#include "inputmod/tap_module.h"
#include "lexcore/dictionary.h"
#include "lexcore/ldb_work.h"
#include "lexcore/lexcore.h"
#include "bench_support.h"
#include "engine_typing.h"
#include "sample_typing.h"
#include "thread_clock.h"

namespace {

using namespace rt;
using bench::g_allocations;
using bench::g_counting;
using bench::MemoryReader;
using bench::NoRequests;
using bench::Percentile;
using bench::ReadFile;
using bench::ThreadMicros;

constexpr std::size_t TextWords = 15000;
constexpr std::size_t LongestWord = 20;  // longer tokens are left out

// The text's words in order, lower-cased, split at anything but a letter. The
// fortune separators ("%") and attribution lines ("-- Name") are left out.
std::vector<std::string> TextOf(const std::string& path, std::size_t limit) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string line; words.size() < limit && std::getline(in, line);) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 2, "--") == 0 || line[first] == '%') continue;
    std::string word;
    for (std::size_t i = 0; i <= line.size() && words.size() < limit; ++i) {
      const unsigned char c = i < line.size() ? static_cast<unsigned char>(line[i]) : ' ';
      if (c < 128 && std::isalpha(c)) {
        word += static_cast<char>(std::tolower(c));
      } else if (!word.empty()) {
        if (word.size() <= LongestWord) words.push_back(word);
        word.clear();
      }
    }
  }
  return words;
}

const std::vector<std::string>& Text() {
  static const std::vector<std::string> text = [] {
    std::size_t limit = TextWords;
    if (const char* n = std::getenv("TEXT_BENCH_WORDS")) limit = std::max<std::size_t>(1, std::strtoul(n, nullptr, 10));
    return TextOf(BENCH_TEXT, limit);
  }();
  return text;
}

// Bytes the process holds from malloc (operator new comes here too), large
// blocks that malloc maps on their own included.
std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

enum class Input { Pad, TapCentre, TapGaussian };

// What serves the searches: the word index, the column streams, or the index
// with correction searches scanning its words instead of walking them.
enum class Serve { Index, Streams, IndexScan };

struct Scenario {
  std::string name;
  std::string database;
  Input input;
  int correction;
  Serve serve;
};


std::vector<std::string> g_lines;  // one summary line per case, printed after all runs
double g_lexcoreP99 = 0;           // 42k, taps at the centres, no correction
double g_presageP99 = 0;

// The time a release's set-up took: on the wall clock, and in the processor
// time of the benchmark's thread (what a loaded machine does not stretch).
struct OpenTime {
  double wallMs = 0, cpuMs = 0;
};

template <typename F>
OpenTime TimeOpen(F open) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = ThreadMicros();
  open();
  const double cpu1 = ThreadMicros();
  const auto wall1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(wall1 - wall0).count(), (cpu1 - cpu0) / 1e3};
}

void Report(benchmark::State& state, const std::string& name, std::vector<double> micros, double allocationsPerKey,
            OpenTime open, double memoryMb) {
  std::sort(micros.begin(), micros.end());
  const double p50 = Percentile(micros, 50), p95 = Percentile(micros, 95), p99 = Percentile(micros, 99);
  const double max = micros.empty() ? 0 : micros.back();
  state.counters["p50_us"] = p50;
  state.counters["p95_us"] = p95;
  state.counters["p99_us"] = p99;
  state.counters["max_us"] = max;
  state.counters["keys"] = static_cast<double>(micros.size());
  // The keystrokes over 3 ms, the correction target at 650,000 words.
  const std::size_t slow =
      static_cast<std::size_t>(micros.end() - std::upper_bound(micros.begin(), micros.end(), 3000.0));
  state.counters["over_3ms"] = static_cast<double>(slow);
  char line[256];
  std::snprintf(line, sizeof line, "%-44s %7zu keys  p50 %8.1f  p95 %8.1f  p99 %8.1f  max %8.1f us  over 3 ms %zu",
                name.c_str(), micros.size(), p50, p95, p99, max, slow);
  std::string text = line;
  if (allocationsPerKey >= 0) {
    state.counters["allocs_per_key"] = allocationsPerKey;
    state.counters["open_ms"] = open.wallMs;
    state.counters["open_cpu_ms"] = open.cpuMs;
    state.counters["memory_mb"] = memoryMb;
    std::snprintf(line, sizeof line, "  allocs/key %.3f  open %.1f ms (cpu %.1f ms)  memory %.1f MB",
                  allocationsPerKey, open.wallMs, open.cpuMs, memoryMb);
    text += line;
  }
  g_lines.push_back(text);
}

// Report for a release typing the text: allocations per keystroke and the
// memory held since heapBefore.
void ReportTyping(benchmark::State& state, const std::string& name, const std::vector<double>& micros,
                  long allocations, OpenTime open, std::size_t heapBefore) {
  const double memoryMb = static_cast<double>(HeapInUse() - heapBefore) / (1024.0 * 1024.0);
  const double perKey = micros.empty() ? 0 : static_cast<double>(allocations) / static_cast<double>(micros.size());
  Report(state, name, micros, perKey, open, memoryMb);
}

void TypeText(benchmark::State& state, const Scenario& scenario) {
  const std::vector<std::string>& text = Text();
  MemoryReader ldb(ReadFile(scenario.database));
  MemoryReader kdb(ReadFile(std::string(BENCH_KDB_DIR) + (scenario.input == Input::Pad ? "/QorKdb0A09.Kdb"
                                                                                         : "/QorKdb0D09.Kdb")));
  if (ldb.Empty() || kdb.Empty() || text.empty()) {
    state.SkipWithError("database or text missing");
    return;
  }
  auto symbols = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionList>();
  NoRequests request;
  int lock = 0;
  std::unique_ptr<IInputKeyboard> module(
      scenario.input == Input::Pad ? NewKeyInputModule(symbols.get(), &request, &kdb, &lock)
                                   : NewTapInputModule(symbols.get(), &request, &kdb, &lock));
  if (!module || module->Init(scenario.input == Input::Pad ? 0x0A09 : 0x0D09, 0) != StatusOk) {
    state.SkipWithError("input module");
    return;
  }

  const std::size_t heapBefore = HeapInUse();
  std::unique_ptr<IDictionary> dictionary;
  bool opened = false;
  const OpenTime open = TimeOpen([&] {
    dictionary.reset(NewDictionaryObject(symbols.get(), list.get(), &ldb, &lock));
    opened = dictionary && dictionary->Init(9, nullptr, 0, nullptr, 0, nullptr, 0) == 1;
  });
  if (!opened || dictionary->SetCorrectionMode(scenario.correction) != StatusOk) {
    state.SkipWithError("dictionary");
    return;
  }
  static_cast<Dictionary*>(dictionary.get())->UseSearchIndex(scenario.serve != Serve::Streams);
  static_cast<Dictionary*>(dictionary.get())->UseCorrectionWalk(scenario.serve != Serve::IndexScan);
  IWordListInterface* words = dictionary->GetWordListInterface();

  std::mt19937 random(7);
  std::normal_distribution<double> offset(0.0, 4.0);
  std::vector<double> micros;
  long allocations = 0;
  u8 count = 0, defaultIndex = 0;
  for (auto _ : state) {
    double total = 0;
    for (const std::string& word : text) {
      module->GetSymbolEditor()->Clear();
      for (const char c : word) {
        if (scenario.input == Input::Pad) {
          module->ProcessKey(static_cast<u32>(lxt::PadKey(static_cast<char16_t>(c))), NoListPosition);
        } else {
          auto [x, y] = lxt::KeyCentre(static_cast<char16_t>(c));
          if (scenario.input == Input::TapGaussian) {
            x = std::clamp(x + offset(random), 0.0, 239.0);
            y = std::clamp(y + offset(random), 0.0, 59.0);
          }
          module->ProcessTap(static_cast<u32>(x), static_cast<u32>(y), NoListPosition);
        }
        const long before = g_allocations.load();
        g_counting = true;
        const double t0 = ThreadMicros();
        words->BuildList(&count, &defaultIndex);
        const double t1 = ThreadMicros();
        g_counting = false;
        allocations += g_allocations.load() - before;
        const double us = t1 - t0;
        total += us;
        micros.push_back(us);
      }
    }
    state.SetIterationTime(total / 1e6);
  }
  ReportTyping(state, scenario.name, micros, allocations, open, heapBefore);
  // The word index's arrays: the keys and pair infos (three bytes a word and
  // a byte of room), rest and byPair (four bytes a word), the found array
  // (four bytes for each word it has room for), its other classes, the pair
  // list starts (for the alphabet's pairs), the order by characters (three
  // bytes and a byte a word, and two bytes a run, four more with the runs'
  // places), and the order by ends (three bytes, a byte and a byte a word, and
  // six bytes a run).
  const LdbWordIndex& index = static_cast<Dictionary*>(dictionary.get())->SearchWork()->index;
  const double orderBytes = (index.byChars != nullptr ? 4.0 * index.wordCapacity : 0) +
                            (index.byEnds != nullptr ? 5.0 * index.wordCapacity : 0) +
                            (index.runPairs != nullptr ? 2.0 * index.lengthRuns[LdbMaxSections + 1] : 0) +
                            (index.runStarts != nullptr ? 4.0 * index.lengthRuns[LdbMaxSections + 1] : 0) +
                            (index.endsRunPairs != nullptr ? 6.0 * index.lengthEndsRuns[LdbMaxSections + 1] : 0);
  const double wordBytes =
      2.0 * LdbPackedBytes(index.wordCapacity) + 8.0 * index.wordCapacity + 4.0 * index.foundCapacity;
  const double indexBytesPerWord =
      index.words == 0 ? 0
                       : (wordBytes + orderBytes + index.classCapacity + 4.0 * index.pairCapacity) / index.words;
  state.counters["index_bytes_per_word"] = indexBytesPerWord;
  char line[64];
  std::snprintf(line, sizeof line, "  index %.1f B/word", indexBytesPerWord);
  g_lines.back() += line;
  if (scenario.name == "english42k/taps_centre/correction0/index") {
    std::vector<double> sorted = micros;
    std::sort(sorted.begin(), sorted.end());
    g_lexcoreP99 = Percentile(sorted, 99);
  }
}

void EngineText(benchmark::State& state, const Scenario& scenario) {
  const std::vector<std::string>& text = Text();
  const bool pad = scenario.input == Input::Pad;
  std::vector<u8> ldb = ReadFile(scenario.database);
  std::vector<u8> kdb = ReadFile(std::string(BENCH_KDB_DIR) + (pad ? "/QorKdb0A09.Kdb" : "/QorKdb0D09.Kdb"));
  const std::size_t heapBefore = HeapInUse();  // the files, which move into the reader, are counted here
  std::unique_ptr<bench::EngineTyping> typing;
  const OpenTime open =
      TimeOpen([&] { typing = std::make_unique<bench::EngineTyping>(std::move(ldb), std::move(kdb), pad); });
  bench::EngineTyping& engine = *typing;
  if (!engine.Ready() || text.empty()) {
    state.SkipWithError("engine set-up, database or text missing");
    return;
  }
  std::mt19937 random(7);
  std::normal_distribution<double> offset(0.0, 4.0);
  std::vector<double> micros;
  long allocations = 0;
  for (auto _ : state) {
    double total = 0;
    for (const std::string& word : text) {
      engine.Clear();
      for (const char c : word) {
        bool typed;
        if (pad) {
          typed = engine.Key(lxt::PadKey(static_cast<char16_t>(c)));
        } else {
          auto [x, y] = lxt::KeyCentre(static_cast<char16_t>(c));
          if (scenario.input == Input::TapGaussian) {
            x = std::clamp(x + offset(random), 0.0, 239.0);
            y = std::clamp(y + offset(random), 0.0, 59.0);
          }
          typed = engine.Tap(x, y);
        }
        if (!typed) {
          state.SkipWithError("the keyboard gave no symbol");
          return;
        }
        const double us =
            bench::Counted(&allocations, [&] { return engine.List(static_cast<u8>(scenario.correction)); });
        total += us;
        micros.push_back(us);
      }
    }
    state.SetIterationTime(total / 1e6);
  }
  ReportTyping(state, scenario.name, micros, allocations, open, heapBefore);
}

// presage's text demo as a child process over two pipes.
class Presage {
 public:
  bool Start() {
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execlp(PresageProgram, PresageProgram, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (pid_ < 0) return false;
    // The banner ends with the first prompt; an empty line gives the first
    // prediction and shows that the program answers.
    return Predict("");
  }

  // Writes one line of text and reads up to the end of the prediction.
  bool Predict(const std::string& text) {
    const std::string line = text + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    for (;;) {
      const auto end = pending_.find("-- Context:");
      if (end != std::string::npos) {
        const auto eol = pending_.find('\n', end);
        if (eol != std::string::npos) {
          pending_.erase(0, eol + 1);
          return true;
        }
      }
      char buffer[4096];
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  ~Presage() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      // At the end of its input the demo keeps prompting: it is stopped.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  static constexpr const char* PresageProgram = "presage_demo_text";

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
};

void PresageText(benchmark::State& state) {
  const std::vector<std::string>& text = Text();
  Presage presage;
  if (!presage.Start()) {
    state.SkipWithError("presage_demo_text is not installed (Debian package presage)");
    return;
  }
  std::vector<double> micros;
  for (auto _ : state) {
    double total = 0;
    bool first = true;
    for (const std::string& word : text) {
      for (std::size_t i = 0; i < word.size(); ++i) {
        // The space before a word goes with its first letter: one prediction per letter.
        const std::string keys = (i == 0 && !first ? " " : "") + word.substr(i, 1);
        const auto t0 = std::chrono::steady_clock::now();
        if (!presage.Predict(keys)) {
          state.SkipWithError("presage stopped answering");
          return;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        total += us;
        micros.push_back(us);
      }
      first = false;
    }
    state.SetIterationTime(total / 1e6);
  }
  Report(state, "presage/stock_english", micros, -1, {}, 0);
  std::sort(micros.begin(), micros.end());
  g_presageP99 = Percentile(micros, 99);
}

void Register() {
  struct Db {
    const char* name;
    const char* path;
  };
  const Db dbs[] = {{"english42k", BENCH_ENGLISH_LDB}, {"words200k", BENCH_LARGE_LDB}, {"words650k", BENCH_HUGE_LDB}};
  const std::pair<const char*, Input> inputs[] = {
      {"taps_centre", Input::TapCentre}, {"taps_gaussian", Input::TapGaussian}, {"pad12", Input::Pad}};
  for (const Db& db : dbs) {
    for (const auto& [inputName, input] : inputs) {
      for (int correction : {0, 2}) {
        const std::string name =
            std::string(db.name) + "/" + inputName + "/correction" + std::to_string(correction);
        // With correction also the index without its correction walk, scanning its words.
        const Serve serves[] = {Serve::Index, Serve::Streams, Serve::IndexScan};
        for (const Serve serve : serves) {
          if (serve == Serve::IndexScan && correction == 0) continue;
          const std::string lexcoreName =
              name + (serve == Serve::Index ? "/index" : serve == Serve::Streams ? "/streams" : "/index_scan");
          const Scenario scenario{lexcoreName, db.path, input, correction, serve};
          bench::Typing(benchmark::RegisterBenchmark(lexcoreName.c_str(),
                                                     [scenario](benchmark::State& s) { TypeText(s, scenario); }))
              ->Iterations(1);
        }
        const std::string engineName = "engine/" + name;
        const Scenario engineScenario{engineName, db.path, input, correction, Serve::Streams};
        bench::Typing(benchmark::RegisterBenchmark(engineName.c_str(), [engineScenario](benchmark::State& s) {
          EngineText(s, engineScenario);
        }))->Iterations(1);
      }
    }
  }
  bench::Typing(benchmark::RegisterBenchmark("presage/stock_english", PresageText))->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  if (!bench::RunRegistered(argc, argv)) return 1;
  std::printf("\nText: %zu words of %s\n", Text().size(), BENCH_TEXT);
  for (const std::string& line : g_lines) std::printf("%s\n", line.c_str());
  if (g_lexcoreP99 > 0 && g_presageP99 > 0)
    std::printf("presage p99 / Lexcore p99 (42k, taps at the centres, no correction, index): %.1f\n",
                g_presageP99 / g_lexcoreP99);
  return 0;
}
