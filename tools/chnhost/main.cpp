// typhra-chinese: a host of the Chinese module. It attaches each database given on
// the command line, checks its integrity, prints its version text, selects every
// input mode the database offers and shows how characters map to database indexes
// and to the code lists.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chinese/chinese.h"
#include "utf8_text.h"

namespace {

using namespace qwo;

const char kHelp[] =
    "usage: typhra-chinese [--chars TEXT] DATABASE[=ID]...\n"
    "\n"
    "Attaches each Chinese language database (id 225 unless =224 is given), verifies\n"
    "its checksum, prints its version text, selects every input mode it offers and,\n"
    "for each character of TEXT (default 中國的了), its database indexes and the\n"
    "entries of its code lists. Exits non-zero when a database cannot be attached.\n";

const char* const kModes[] = {"Pinyin", "Bopomofo", "stroke", "Cangjie", "Quick"};

// The context first: the read callback finds the host's file from the context's address.
struct Host {
  ChineseContext ctx;
  std::vector<u8> file;
};

int Read(void* arg, u16, u32 offset, const u8** window, u32* windowStart, u32, u32* got, u8) {
  const Host* host = static_cast<const Host*>(arg);
  *got = 0;
  *window = host->file.data();
  *windowStart = 0;
  if (offset >= host->file.size()) return 1;
  *window = host->file.data() + offset;
  *windowStart = offset;
  *got = static_cast<u32>(host->file.size() - offset);
  return 0;
}

std::string Utf8(const std::u16string& s) { return tooltext::UnitsToUtf8(s.data(), s.size()); }

std::string List(const u16* v, u8 n) {
  std::string s;
  for (u8 i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
  return s;
}

bool Show(const std::string& path, u16 id, const std::u16string& chars) {
  auto host = std::make_unique<Host>();
  std::memset(static_cast<void*>(&host->ctx), 0, sizeof host->ctx);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("%s: cannot be read\n", path.c_str());
    return false;
  }
  host->file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto symbols = std::make_unique<WordSymbInfo>();
  std::memset(static_cast<void*>(symbols.get()), 0, sizeof *symbols);
  ChineseContext* ctx = &host->ctx;
  ChnInit(ctx, symbols.get(), 0);
  std::printf("%s (id %u, %zu bytes)\n", path.c_str(), id, host->file.size());
  const EngineStatus verified = ChnDbVerify(ctx, id, &Read);
  std::printf("  checksum: %s (%d)\n", verified == StatusOk ? "ok" : "bad", verified);
  const EngineStatus attached = ChnAttachDb(ctx, id, &Read);
  std::printf("  attach: %d\n", attached);
  bool ok = attached == StatusOk && verified == StatusOk;
  if (attached == StatusOk) {
    u16 text[ChnVersionTextCapacity];
    u16 length = 0;
    if (ChnGetDbVersionText(ctx, text, ChnVersionTextCapacity, &length) == StatusOk)
      std::printf("  version: %s\n", Utf8(std::u16string(text, text + length)).c_str());
    std::printf("  active mode after attach: %s\n", kModes[ctx->inputMode]);
    std::printf("  indexes: %u (special from %u, extra from %u)\n", ctx->charIndexLimit, ctx->specialCharStart,
                ctx->extraCharStart);
    for (u32 mode = 0; mode <= ChnModeQuick; ++mode) {
      const EngineStatus s = ChnSetInputMode(ctx, mode);
      std::printf("  mode %s: %s (%d)\n", kModes[mode], s == StatusOk ? "selected" : "not offered", s);
    }
    const bool lists = ctx->tablePos[ChnTableListA] != 0;
    for (char16_t c : chars) {
      std::string line = "  " + Utf8(std::u16string(1, c)) + ":";
      bool any = false;
      for (u8 n = 0; n < ChnCharCacheSize; ++n) {
        const u16 index = ChnCharIndex(ctx, c, n);
        if (index == ChnNoChar) break;
        any = true;
        line += " index " + std::to_string(index) + " weight " + std::to_string(ChnIndexByte(ctx, index));
        if (lists) {
          u16 rows[8];
          const u8 k = ChnReadPhraseList(ctx, rows, index, 8, 0);
          line += " list A [" + List(rows, k) + "]";
          if (k > 0) {
            u16 back[8];
            line += " list B [" + List(back, ChnReadPhraseList(ctx, back, rows[0], 8, 1)) + "]";
          }
        }
        line += ";";
      }
      if (!any) line += " not in the database";
      std::printf("%s\n", line.c_str());
    }
  }
  SymbBufSetObserver(symbols.get(), 1, nullptr, nullptr);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::u16string chars = u"中國的了";
  std::vector<std::pair<std::string, u16>> dbs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--chars" && i + 1 < argc) {
      if (!tooltext::Utf8ToUnits(argv[++i], chars)) {
        std::fprintf(stderr, "typhra-chinese: --chars is not UTF-8 text\n");
        return 2;
      }
      continue;
    }
    const std::size_t eq = a.rfind('=');
    u16 id = 225;
    std::string path = a;
    if (eq != std::string::npos && (a.substr(eq + 1) == "224" || a.substr(eq + 1) == "225")) {
      id = static_cast<u16>(std::stoi(a.substr(eq + 1)));
      path = a.substr(0, eq);
    }
    dbs.push_back({path, id});
  }
  if (dbs.empty()) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  bool ok = true;
  for (const auto& [path, id] : dbs) ok = Show(path, id, chars) && ok;
  return ok ? 0 : 1;
}
