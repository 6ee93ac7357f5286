// typhra-list: types words on the sample English keyboard databases through the
// newer engine release (taps at the key centres of the full keyboard, or the
// 12-key pad's key numbers), builds the candidate list after every keystroke and
// prints it with the default entry marked, then accepts the word typed (or the
// default) so that the engine learns it. A user word database lives in memory
// for the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "candidates/languages.h"
#include "candidates/ldb.h"
#include "candidates/ldbindex.h"
#include "candidates/listbuild.h"
#include "core/kdb.h"
#include "core/memory.h"
#include "read_file.h"
#include "sample_typing.h"
#include "stores/linguistic.h"
#include "stores/rudb.h"
#include "utf8_text.h"

namespace {

using namespace qwo;

// Simulates typing against the engine and shows how the candidate list develops. main checks the
// arguments, loads both database files into memory, sets up the linguistic and keyboard contexts,
// then feeds each letter as a key or tap into one shared symbol buffer and rebuilds the list from
// it. The engine gets its database bytes through the ReadLdb and ReadKdb callbacks, which find the
// file contents from the context pointer. After a word's last letter one entry is accepted, and
// what was learned stays in the user word store for the words that follow.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: typhra-list [--pad] [--correction 0|1|2] [--entries N] [--device DIR] WORD...\n"
               "Types each WORD (lower-case letters a-z) on the English full keyboard (QorKdb0D09,\n"
               "a tap at each key's centre) or with --pad on the 12-key pad (QorKdb0A09, one key\n"
               "number per letter) and prints the candidate list after every keystroke, the\n"
               "default entry marked *, at most N entries (default 8). After each word the list\n"
               "entry that spells it is accepted (the default when none does), which the engine\n"
               "learns into its user word database; the next word starts a new input.\n"
               "The databases are read from DIR/Windows (default the build's device tree).\n");
}

struct Host {
  LinguisticContext ctx;  // first, so a callback finds the host from it
  std::string ldb;
};
// Same layout rule as Host: ReadKdb casts the context pointer back to this struct, so ctx has to
// remain the first member.
struct KdbHost {
  KdbContext ctx;
  std::string kdb;
};

// Copies what the file has of the requested range and reports the number of bytes in *got. A read
// that crosses the end is shortened, not refused: offset 90 and count 32 in a 100-byte file give
// 10 bytes and result 0. An offset equal to the size succeeds with 0 bytes; one beyond it returns
// 1.
int Serve(const std::string& file, u32 offset, u32 count, u8* buffer, u32* got) {
  *got = 0;
  // Also keeps the subtraction below from wrapping around to a huge unsigned length.
  if (offset > file.size()) return 1;
  const u32 n = std::min<u32>(count, static_cast<u32>(file.size()) - offset);
  std::memcpy(buffer, file.data() + offset, n);
  *got = n;
  return 0;
}
int ReadLdb(LinguisticContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
  return Serve(reinterpret_cast<Host*>(ctx)->ldb, offset, count, buffer, got);
}
int ReadKdb(KdbContext* ctx, u32 offset, u32 count, u8* buffer, u32* got) {
  return Serve(reinterpret_cast<KdbHost*>(ctx)->kdb, offset, count, buffer, got);
}

std::string Word(const SelectionEntry* e) { return tooltext::UnitsToUtf8(e->word, e->wordLength); }

}  // namespace

int main(int argc, char** argv) {
  bool pad = false;
  int correction = 1;
  int shown = 8;
  std::string device = TYPHRA_LIST_DEVICE;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the option's value by advancing the loop's own i, so the main loop does not see the
    // value as a word or an option. A missing value ends the program with status 2 from in here.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "typhra-list: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--pad") {
      pad = true;
    } else if (a == "--correction") {
      const std::string v = value("--correction");
      if (v != "0" && v != "1" && v != "2") {
        std::fprintf(stderr, "typhra-list: --correction takes 0, 1 or 2\n");
        return 2;
      }
      correction = v[0] - '0';
    } else if (a == "--entries") {
      // atoi gives 0 for text that is not a number, which the range check below refuses.
      shown = std::atoi(value("--entries"));
      if (shown < 1 || shown > ListMaxCapacity) {
        std::fprintf(stderr, "typhra-list: --entries takes 1 to %d\n", ListMaxCapacity);
        return 2;
      }
    } else if (a == "--device") {
      device = value("--device");
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "typhra-list: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      bool letters = !a.empty() && a.size() <= 32;
      for (char c : a) letters = letters && c >= 'a' && c <= 'z';
      if (!letters) {
        std::fprintf(stderr, "typhra-list: %s: a word is 1 to 32 letters a-z\n", a.c_str());
        return 2;
      }
      words.push_back(a);
    }
  }
  if (words.empty()) {
    Usage(stderr);
    return 2;
  }

  auto host = std::make_unique<Host>();
  auto kdbHost = std::make_unique<KdbHost>();
  const std::string ldbPath = device + "/Windows/programs/Quenda/Qor/QorLdb0109.Ldb";
  const std::string kdbPath = device + (pad ? "/Windows/QorKdb0A09.Kdb" : "/Windows/QorKdb0D09.Kdb");
  std::string why;
  // The second file is read only when the first succeeded, so why describes the read that failed.
  if (!tooltext::ReadWholeFile(ldbPath, &host->ldb, &why) || !tooltext::ReadWholeFile(kdbPath, &kdbHost->kdb, &why)) {
    std::fprintf(stderr, "typhra-list: cannot read the databases under %s/Windows: %s\n", device.c_str(), why.c_str());
    return 1;
  }

  auto symbols = std::make_unique<WordSymbInfo>();
  auto info = std::make_unique<LinguisticInfo>();
  auto list = std::make_unique<SelectionEntry[]>(ListMaxCapacity);
  // This memory is the user word store itself: it has to outlive the engine calls below, and its
  // size has to fit the u16 passed to RudbRegister (16384 does).
  std::vector<u8> rudb(16384, 0);
  EngineStatus status = LingInit(&host->ctx, info.get(), symbols.get(), 1, ListMaxCapacity, list.get(), 0);
  // Each step runs only while status is still StatusOk, so the check after the chain reports the
  // first step that failed.
  if (status == StatusOk) status = LdbSetReadCallback(&host->ctx, &ReadLdb);
  if (status == StatusOk) status = LingSetLanguages(&host->ctx, 0x0109, 0);
  if (status == StatusOk) status = LingSetCorrectionMode(&host->ctx, static_cast<u32>(correction), 0);
  if (status == StatusOk) status = RudbRegister(&host->ctx, rudb.data(), static_cast<u16>(rudb.size()), nullptr);
  if (status == StatusOk) {
    status = KdbInit(&kdbHost->ctx, pad ? 0x0A09 : 0x0D09, 0, 0, 0, &ReadKdb, nullptr, 0);
  }
  if (status != StatusOk) {
    std::fprintf(stderr, "typhra-list: the engine refused its set-up (status %d)\n", static_cast<int>(status));
    return 1;
  }

  std::printf("English, %s, correction %d\n", pad ? "12-key pad 0A09" : "full keyboard 0D09 (taps at key centres)",
              correction);
  for (const std::string& word : words) {
    std::printf("word \"%s\"\n", word.c_str());
    // Starts a new input without touching the store, so words learned earlier in the run still
    // count.
    SymbBufClear(symbols.get());
    u8 count = 0;
    // Stands for "no default" until ListBuild sets it; the choice after the last letter tests for
    // it.
    u8 def = NoListPosition;
    for (char c : word) {
      u16 code = 0;
      char key[32];
      if (pad) {
        const int k = lxt::PadKey(static_cast<char16_t>(c));
        status = KdbProcessKey(&kdbHost->ctx, symbols.get(), static_cast<u16>(k), NoListIndex, &code);
        std::snprintf(key, sizeof key, "key %d (%c)", k, c);
      } else {
        const auto [x, y] = lxt::KeyCentre(static_cast<char16_t>(c));
        status = KdbProcessTap(&kdbHost->ctx, symbols.get(), static_cast<u16>(x), static_cast<u16>(y), NoListIndex,
                               &code);
        std::snprintf(key, sizeof key, "tap %c at %d,%d", c, static_cast<int>(x), static_cast<int>(y));
      }
      if (status != StatusOk) {
        std::fprintf(stderr, "typhra-list: the keyboard refused %s (status %d)\n", key, static_cast<int>(status));
        return 1;
      }
      status = ListBuild(&host->ctx, &count, &def);
      std::printf("  %-16s", key);
      // StatusNoMoreEntries is not treated as a failure: whatever count ListBuild left is printed.
      if (status != StatusOk && status != StatusNoMoreEntries) {
        std::printf(" list build failed (status %d)\n", static_cast<int>(status));
        return 1;
      }
      for (u8 p = 0; p < count && p < shown; ++p) {
        SelectionEntry* e = nullptr;
        if (ListGetEntry(&host->ctx, &e, p) != StatusOk || e == nullptr) break;
        std::printf(" %s%s", p == def ? "*" : "", Word(e).c_str());
      }
      // Shows the full count when the list was cut: 12 candidates with a limit of 8 print 8
      // entries and then "... (12)".
      if (count > shown) std::printf(" ... (%d)", count);
      std::printf("\n");
    }
    // Works on the list of the last keystroke. The default, or position 0 without one, is only the
    // fallback: if the typed word stands at position 3 and the default is 0, the loop below
    // changes take to 3. The search covers all count entries, including those not printed.
    u8 take = def == NoListPosition ? 0 : def;
    for (u8 p = 0; p < count; ++p) {
      SelectionEntry* e = nullptr;
      if (ListGetEntry(&host->ctx, &e, p) == StatusOk && Word(e) == word) {
        take = p;
        break;
      }
    }
    SelectionEntry* chosen = nullptr;
    // The empty list is tested first, so position 0 is not asked for when there is nothing in it.
    if (count == 0 || ListGetEntry(&host->ctx, &chosen, take) != StatusOk) {
      std::printf("  nothing to accept\n");
      continue;
    }
    // Copied before the accept call, so the message does not depend on what the entry holds
    // afterwards.
    const std::string accepted = Word(chosen);
    status = ListAcceptEntry(&host->ctx, take);
    u16 learned = 0;  // the store's count of database words ranked by use
    // Copies the bytes instead of casting the pointer, so the counter needs no alignment inside
    // the byte buffer.
    std::memcpy(&learned, rudb.data() + RudbReorderCountAt, sizeof learned);
    std::printf("  accepted \"%s\" (status %d); words learned by use: %d\n", accepted.c_str(),
                static_cast<int>(status), learned);
  }
  // Done once after the last word, because the list builds of all words share this context.
  LdbReleaseIndex(&host->ctx);
  return 0;
}
