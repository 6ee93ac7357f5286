// Per-keystroke list build of the dictionary library: a ten-letter word typed
// symbol by symbol on the 12-key pad and on the full keyboard (taps at the key
// centres and with a Gaussian offset), over the English language database and
// over a 200,000-word one. After every symbol the list is built once; the
// benchmark reports the median and the slowest keystroke, the read callbacks
// per keystroke and the memory allocations made while lists are built (the
// engine makes none: every operator new of the process is counted).
// Each case runs twice: with the dictionary's search work area (read-ahead,
// the candidates kept between keystrokes, the list's worst entries kept while
// a search inserts and the words a one-character list passes over;
// ".../work") and without it (".../nowork"), which builds the same lists.
// Beside them the newer engine release (bench/engine_typing.h) types the same
// keys and after each symbol builds its whole list ("enginelist/...") or only
// searches its language database ("engine/..."), each with the database's word
// index and without it (".../noindex"), and the whole list with the index but
// offering every word that fits (".../nopassover": no word passed over as
// changing nothing); a table at the end shows both releases' median and slowest
// keystroke.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "inputmod/key_module.h"
#include "inputmod/tap_module.h"
#include "lexcore/dictionary.h"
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
using bench::ReadFile;

constexpr char16_t Word[] = u"understand";
constexpr int Keystrokes = 10;

using lxt::KeyCentre;
using lxt::PadKey;

enum class Input { Pad, TapCentre, TapGaussian };

struct Scenario {
  std::string name;
  const char* database;  // path
  Input input;
  int correction;
  bool work;  // the dictionary keeps its search work area
  bool engine = false;  // the newer release instead of the dictionary library
  bool list = false;    // the newer release's whole list build, not only its search
  bool indexed = true;  // the newer release with its language database's word index
  bool passOver = true;  // ... passing over the words that change nothing
};

struct Figures {
  std::vector<double> micros[Keystrokes];
  std::vector<long> reads[Keystrokes];
};

// The per-keystroke table of each scenario's last run, printed after all runs.
std::vector<std::pair<std::string, std::string>> g_tables;

void Keep(const std::string& name, const std::string& table) {
  for (auto& [n, t] : g_tables)
    if (n == name) {
      t = table;
      return;
    }
  g_tables.emplace_back(name, table);
}

// The taps: key centres, or centres moved by a Gaussian offset (a fixed seed,
// so every run types the same word).
std::vector<std::pair<u32, u32>> Taps(Input input) {
  std::vector<std::pair<u32, u32>> taps;
  std::mt19937 random(7);
  std::normal_distribution<double> offset(0.0, 4.0);
  for (int i = 0; i < Keystrokes; ++i) {
    auto [x, y] = KeyCentre(Word[i]);
    if (input == Input::TapGaussian) {
      x = std::clamp(x + offset(random), 0.0, 239.0);
      y = std::clamp(y + offset(random), 0.0, 59.0);
    }
    taps.emplace_back(static_cast<u32>(x), static_cast<u32>(y));
  }
  return taps;
}

// Both releases' median and slowest keystroke of each case, for the table at the end.
struct SideBySide {
  std::string caseName;
  // [Lexcore with its work area, engine search, engine list, both without the word
  // index, engine list offering every word][median, slowest]
  double figures[6][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  long engineAllocations = 0;
};
std::vector<SideBySide> g_sideBySide;

void Summarise(benchmark::State& state, const Scenario& scenario, const Figures& figures, const std::u16string& last,
               long allocations);

void TypeWord(benchmark::State& state, const Scenario& scenario) {
  MemoryReader ldb(ReadFile(scenario.database));
  MemoryReader kdb(ReadFile(std::string(BENCH_KDB_DIR) + (scenario.input == Input::Pad ? "/QorKdb0A09.Kdb"
                                                                                         : "/QorKdb0D09.Kdb")));
  if (ldb.Empty() || kdb.Empty()) {
    state.SkipWithError("database missing");
    return;
  }
  auto symbols = std::make_unique<WordSymbInfo>();
  auto list = std::make_unique<SelectionList>();
  NoRequests request;
  int lock = 0;
  std::unique_ptr<IDictionary> dictionary(NewDictionaryObject(symbols.get(), list.get(), &ldb, &lock));
  if (!dictionary || dictionary->Init(9, nullptr, 0, nullptr, 0, nullptr, 0) != 1 ||
      dictionary->SetCorrectionMode(scenario.correction) != StatusOk) {
    state.SkipWithError("dictionary");
    return;
  }
  static_cast<Dictionary*>(dictionary.get())->UseSearchWork(scenario.work);
  IWordListInterface* words = dictionary->GetWordListInterface();
  std::unique_ptr<IInputKeyboard> module(
      scenario.input == Input::Pad ? NewKeyInputModule(symbols.get(), &request, &kdb, &lock)
                                   : NewTapInputModule(symbols.get(), &request, &kdb, &lock));
  if (!module || module->Init(scenario.input == Input::Pad ? 0x0A09 : 0x0D09, 0) != StatusOk) {
    state.SkipWithError("input module");
    return;
  }

  const std::vector<std::pair<u32, u32>> taps = Taps(scenario.input);

  Figures figures;
  long allocations = 0;
  u8 count = 0, defaultIndex = 0;
  std::u16string last;
  for (auto _ : state) {
    double total = 0;
    module->GetSymbolEditor()->Clear();
    for (int i = 0; i < Keystrokes; ++i) {
      if (scenario.input == Input::Pad)
        module->ProcessKey(static_cast<u32>(PadKey(Word[i])), NoListPosition);
      else
        module->ProcessTap(taps[i].first, taps[i].second, NoListPosition);
      const long reads = ldb.calls;
      const long before = g_allocations.load();
      g_counting = true;
      const double t0 = bench::ThreadMicros();
      words->BuildList(&count, &defaultIndex);
      const double us = bench::ThreadMicros() - t0;
      g_counting = false;
      allocations += g_allocations.load() - before;
      total += us;
      figures.micros[i].push_back(us);
      figures.reads[i].push_back(ldb.calls - reads);
    }
    state.SetIterationTime(total / 1e6);
  }
  if (SelectionEntryPublic* e = words->GetEntry(defaultIndex == NoListPosition ? 0 : defaultIndex))
    last.assign(reinterpret_cast<const char16_t*>(e->word), e->wordLength);
  Summarise(state, scenario, figures, last, allocations);
}

void EngineWord(benchmark::State& state, const Scenario& scenario) {
  const bool pad = scenario.input == Input::Pad;
  bench::EngineTyping engine(ReadFile(scenario.database),
                             ReadFile(std::string(BENCH_KDB_DIR) + (pad ? "/QorKdb0A09.Kdb" : "/QorKdb0D09.Kdb")),
                             pad, scenario.indexed, scenario.passOver);
  if (!engine.Ready()) {
    state.SkipWithError("engine set-up or database missing");
    return;
  }
  const std::vector<std::pair<u32, u32>> taps = Taps(scenario.input);
  Figures figures;
  long allocations = 0;
  for (auto _ : state) {
    double total = 0;
    engine.Clear();
    for (int i = 0; i < Keystrokes; ++i) {
      if (!(pad ? engine.Key(PadKey(Word[i])) : engine.Tap(taps[i].first, taps[i].second))) {
        state.SkipWithError("the keyboard gave no symbol");
        return;
      }
      const long reads = engine.reads;
      const u8 correction = static_cast<u8>(scenario.correction);
      const double us = bench::Counted(
          &allocations, [&] { return scenario.list ? engine.List(correction) : engine.Search(correction); });
      total += us;
      figures.micros[i].push_back(us);
      figures.reads[i].push_back(engine.reads - reads);
    }
    state.SetIterationTime(total / 1e6);
  }
  Summarise(state, scenario, figures, scenario.list ? engine.Default() : engine.Top(), allocations);
}

void Summarise(benchmark::State& state, const Scenario& scenario, const Figures& figures, const std::u16string& last,
               long allocations) {
  std::vector<double> all;
  double slowest = 0;
  long readsTotal = 0, readsMax = 0, keystrokes = 0;
  std::string table = scenario.name + ", keystroke: median us / slowest us / read callbacks\n";
  char line[160];
  for (int i = 0; i < Keystrokes; ++i) {
    std::vector<double> v = figures.micros[i];
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    all.insert(all.end(), v.begin(), v.end());
    slowest = std::max(slowest, v.back());
    const long reads = figures.reads[i].front();
    readsMax = std::max(readsMax, reads);
    for (long r : figures.reads[i]) readsTotal += r;
    keystrokes += static_cast<long>(figures.reads[i].size());
    std::snprintf(line, sizeof line, "  %2d %c: %9.1f %9.1f %7ld\n", i + 1, static_cast<char>(Word[i]),
                  v[v.size() / 2], v.back(), reads);
    table += line;
  }
  std::sort(all.begin(), all.end());
  std::string shown;
  for (char16_t c : last) shown += static_cast<char>(c < 128 ? c : '?');
  std::snprintf(line, sizeof line, "  %s entry after the last key: \"%s\"; allocations while building: %ld\n",
                scenario.engine && !scenario.list ? "first" : "default", shown.c_str(), allocations);
  table += line;
  Keep(scenario.name, table);
  if (scenario.work || scenario.engine) {
    // The case without its release's parts: "english42k/pad12/correction0".
    std::string caseName = scenario.engine ? scenario.name.substr(scenario.name.find('/') + 1) : scenario.name;
    if (!scenario.engine || !scenario.indexed || !scenario.passOver)
      caseName = caseName.substr(0, caseName.rfind('/'));
    auto at = std::find_if(g_sideBySide.begin(), g_sideBySide.end(),
                           [&](const SideBySide& s) { return s.caseName == caseName; });
    if (at == g_sideBySide.end()) at = g_sideBySide.insert(g_sideBySide.end(), SideBySide{caseName});
    const int column =
        !scenario.passOver ? 5 : (scenario.list ? 2 : scenario.engine ? 1 : 0) + (scenario.indexed ? 0 : 2);
    at->figures[column][0] = all.empty() ? 0 : all[all.size() / 2];
    at->figures[column][1] = slowest;
    if (scenario.engine) at->engineAllocations += allocations;
  }
  state.counters["key_median_us"] = all.empty() ? 0 : all[all.size() / 2];
  state.counters["key_slowest_us"] = slowest;
  state.counters["reads_per_key"] = keystrokes == 0 ? 0 : static_cast<double>(readsTotal) / keystrokes;
  state.counters["reads_max"] = static_cast<double>(readsMax);
  state.counters["allocations"] = static_cast<double>(allocations);
}

void Register() {
  struct Db {
    const char* name;
    const char* path;
  };
  const Db dbs[] = {{"english42k", BENCH_ENGLISH_LDB}, {"words200k", BENCH_LARGE_LDB}};
  const std::pair<const char*, Input> inputs[] = {
      {"pad12", Input::Pad}, {"taps_centre", Input::TapCentre}, {"taps_gaussian", Input::TapGaussian}};
  for (const Db& db : dbs) {
    for (const auto& [inputName, input] : inputs) {
      for (int correction : {0, 2}) {
        for (bool work : {true, false}) {
          const std::string name = std::string(db.name) + "/" + inputName + "/correction" +
                                   std::to_string(correction) + (work ? "/work" : "/nowork");
          const Scenario scenario{name, db.path, input, correction, work};
          bench::Typing(benchmark::RegisterBenchmark(name.c_str(),
                                                     [scenario](benchmark::State& s) { TypeWord(s, scenario); }))
              ->MinTime(0.5);
        }
        for (bool list : {true, false}) {
          for (bool indexed : {true, false}) {
            const std::string name = std::string(list ? "enginelist/" : "engine/") + db.name + "/" + inputName +
                                     "/correction" + std::to_string(correction) + (indexed ? "" : "/noindex");
            const Scenario scenario{name, db.path, input, correction, false, true, list, indexed};
            bench::Typing(benchmark::RegisterBenchmark(name.c_str(),
                                                       [scenario](benchmark::State& s) { EngineWord(s, scenario); }))
                ->MinTime(0.5);
          }
        }
        // The whole list build with the index, offering every word that fits.
        const std::string name = std::string("enginelist/") + db.name + "/" + inputName + "/correction" +
                                 std::to_string(correction) + "/nopassover";
        Scenario scenario{name, db.path, input, correction, false, true, true, true};
        scenario.passOver = false;
        bench::Typing(benchmark::RegisterBenchmark(name.c_str(),
                                                   [scenario](benchmark::State& s) { EngineWord(s, scenario); }))
            ->MinTime(0.5);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  if (!bench::RunRegistered(argc, argv)) return 1;
  std::printf("\nPer keystroke (the last run of each benchmark):\n");
  for (const auto& [name, table] : g_tables) std::printf("%s", table.c_str());
  std::printf("\nBoth releases per keystroke, median / slowest us (Lexcore: the whole list build with its work\n"
              "area; engine list: the newer release's whole list build; engine search: its language database\n"
              "search alone; each also without the database's word index; engine list offering every word:\n"
              "with the index, not passing over the words that change nothing; allocations of the newer\n"
              "release while building and searching):\n");
  for (const SideBySide& s : g_sideBySide)
    std::printf("  %-38s Lexcore %8.1f %8.1f   engine list %8.1f %8.1f (offering every word %8.1f %8.1f; "
                "unindexed %8.1f %8.1f)   search %8.1f %8.1f (unindexed %8.1f %8.1f)  allocations %ld\n",
                s.caseName.c_str(), s.figures[0][0], s.figures[0][1], s.figures[2][0], s.figures[2][1],
                s.figures[5][0], s.figures[5][1], s.figures[4][0], s.figures[4][1], s.figures[1][0], s.figures[1][1],
                s.figures[3][0], s.figures[3][1], s.engineAllocations);
  return 0;
}
