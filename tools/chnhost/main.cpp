// typhra-chinese: a host of the Chinese module. It attaches each database given on
// the command line, checks its integrity, prints its version text, selects every
// input mode the database offers and shows how characters map to database indexes
// and to the code lists.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chinese/chinese.h"
#include "chinese/chnalternatives.h"
#include "chinese/chnpinyin.h"
#include "chinese/chnsegments.h"
#include "chinese/chnuserdb.h"
#include "core/kdb.h"
#include "platform/device.h"
#include "utf8_text.h"

namespace {

using namespace qwo;

// Goes to standard output for --help and to standard error when no database is given.
const char kHelp[] =
    "usage: typhra-chinese [--chars TEXT] [--commit | --segments] [--user-phrases] [--type MODE:KEYBOARD:KEYS]...\n"
    "                      DATABASE[=ID]...\n"
    "\n"
    "Attaches each Chinese language database (id 225 unless =224 is given), verifies\n"
    "its checksum, prints its version text, selects every input mode it offers and,\n"
    "for each character of TEXT (default 中國的了), its database indexes and the\n"
    "entries of its code lists. Exits non-zero when a database cannot be attached.\n"
    "\n"
    "--type pinyin|bopomofo|stroke|cangjie|quick:KDB:KEYS types KEYS on the keyboard\n"
    "database file KDB in that mode of each database that offers it, and prints the key\n"
    "codes and the spellings the module lists. On a 12-key pad (keyboard ids 0Axx, 0Bxx\n"
    "and the stroke pad 0Exx) KEYS are the digits of the keys pressed; on a full keyboard\n"
    "they are the characters whose keys are pressed.\n"
    "With --commit it then chooses the first candidate (with --segments the first\n"
    "one-character candidate, one syllable at a time) until the input is covered and\n"
    "commits the composed phrase; a typing that commits nothing fails the run.\n"
    "\n"
    "--user-phrases keeps the user phrases of each database in \\Windows\\QorChnID.Cudb under\n"
    "the device root ($TYPHRA_DEVICE_ROOT, else the build's device tree): the file is read,\n"
    "checked by the module and written back with every change the module makes. A file\n"
    "the module had to reset is kept as QorChnID.Cudb.damaged and a new one is started.\n";



// --commit and --segments: what is done with the typed input.
bool gCommit = false;
// main sets gCommit together with this, so it only narrows which candidate is chosen.
bool gSegments = false;

// One --type argument. The mode is the number given to ChnSetInputMode and an index into kModes,
// keyboard is the path of the database file, and keys are typed one unit at a time.
struct Typing {
  u32 mode;
  std::string keyboard;
  std::u16string keys;
};

// Indexed by mode number, so the order must match the names array in main that turns a --type word
// into that number.
const char* const kModes[] = {"Pinyin", "Bopomofo", "stroke", "Cangjie", "Quick"};

// The context first: the read callback finds the host's file from the context's address.
struct Host {
  ChineseContext ctx;
  std::vector<u8> file;
};

// Hands out a pointer into the file in memory instead of a copy, and offers all that is left from
// offset on: for 1000 bytes and offset 400 the window starts at 400 and holds 600. The vector must
// not change while the module may still use such a window.
int Read(void* arg, u16, u32 offset, const u8** window, u32* windowStart, u32, u32* got, u8) {
  const Host* host = static_cast<const Host*>(arg);
  *got = 0;
  *window = host->file.data();
  *windowStart = 0;
  // An offset at or past the end fails with a count of 0.
  if (offset >= host->file.size()) return 1;
  *window = host->file.data() + offset;
  *windowStart = offset;
  *got = static_cast<u32>(host->file.size() - offset);
  return 0;
}

std::string Utf8(const std::u16string& s) { return tooltext::UnitsToUtf8(s.data(), s.size()); }

// --user-phrases: the user phrase file of the attached database.
bool gUserPhrases = false;
// The size given to CudbActivate, and the only size at which an earlier file is taken over.
constexpr u16 kUserBlockSize = 8192;

// The block the module works on and the file it is mirrored into.
struct UserFile {
  std::string path;
  // Must not be resized once activated, since the module is given a pointer into it.
  std::vector<u8> block;
  std::fstream file;
  bool mirror = false;  // writes reach the file (not while the block is still being checked)
};
// WriteUserBlock gets no pointer to the host's data, so it finds the open file here. While this is
// null, it refuses every write.
UserFile* gUserFile = nullptr;

// Every change the module makes is written to the file at once: the block's bytes at the
// destination, after the copy (a move inside the block copies from the last byte down).
int WriteUserBlock(u32, u8* destination, const u8* source, u32 length) {
  UserFile* u = gUserFile;
  // Refusing a range that leaves the block also keeps the file position computed below inside the
  // file.
  if (u == nullptr || destination < u->block.data() || destination + length > u->block.data() + u->block.size())
    return 1;
  // The ranges may overlap within the block, so memcpy would not do. The copy is made even while
  // mirror is off; only the file is then left alone.
  std::memmove(destination, source, length);
  if (!u->mirror) return 0;
  // The file is a plain image of the block, so an offset in one is the same offset in the other.
  u->file.seekp(static_cast<std::streamoff>(destination - u->block.data()));
  u->file.write(reinterpret_cast<const char*>(destination), length);
  // Flushing here makes a failed write show in the status returned for this very change.
  u->file.flush();
  return u->file ? 0 : 1;
}

// Activates a copy of the file's bytes and writes the file only once the module has
// checked them: a change counter of 1 right after activation means the block was reset.
bool OpenUserPhrases(ChineseContext* ctx, u16 id, UserFile* u) {
  // Id 225 gives \Windows\QorChn225.Cudb.
  const std::string name = "\\Windows\\QorChn" + std::to_string(id) + ".Cudb";
  const std::u16string device(name.begin(), name.end());
  if (!PlatformResolvePath(reinterpret_cast<LPCWSTR>(device.c_str()), &u->path)) {
    std::printf("  user phrases: the device path cannot be used\n");
    return false;
  }
  std::ifstream in(u->path, std::ios::binary);
  // A missing file reads as empty, which counts as new further down.
  std::vector<u8> earlier((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  u->block.assign(kUserBlockSize, 0);
  // A file of any other size is not taken over, and the module gets a block of zeros. The old
  // bytes stay in earlier, so such a file is not mistaken for a missing one.
  if (earlier.size() == kUserBlockSize) u->block = earlier;
  // Set before the activation, because the module may write through the callback while it checks
  // the block. mirror is still false then, so those writes stay in memory.
  gUserFile = u;
  const EngineStatus s = CudbActivate(ctx, &WriteUserBlock, reinterpret_cast<CudbHeader*>(u->block.data()),
                                      kUserBlockSize);
  // Taken right after the activation, since the test for a reset below depends on the value at
  // this moment.
  const u32 counter = CudbChangeCounter(ctx);
  std::string state = "kept";
  // Leaves before the file is opened for writing, so its bytes on disk stay as they are.
  if (s != StatusOk) {
    std::printf("  user phrases: %s belongs to another database (%d), left alone\n", Utf8(device).c_str(), s);
    return false;
  }
  if (earlier.empty()) {
    state = "new";
  } else if (counter == 1) {
    // Has to come before the open below, which would empty the earlier file.
    std::rename(u->path.c_str(), (u->path + ".damaged").c_str());
    state = "reset, the earlier file kept as " + Utf8(device) + ".damaged";
  }
  // trunc also creates a missing file, which in and out alone would not do. The whole block is
  // written once, so that later changes need to write only their own bytes.
  u->file.open(u->path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  u->file.write(reinterpret_cast<const char*>(u->block.data()), kUserBlockSize);
  u->file.flush();
  if (!u->file) {
    std::printf("  user phrases: %s cannot be written\n", Utf8(device).c_str());
    return false;
  }
  // Switched on only after the full write has succeeded. If it failed, the block stays active and
  // changes are kept in memory alone.
  u->mirror = true;
  u16 added = 0;
  CudbCountPhrases(ctx, &added);
  std::printf("  user phrases: %s %s, change counter %u, %u added phrases\n", Utf8(device).c_str(), state.c_str(),
              counter, added);
  return true;
}

// The keyboard database being typed on (the keyboard reader has no argument of its own).
std::vector<u8> gKeyboard;

// Copies what there is but reports a short read as a failure: 16 bytes asked for at 10 bytes
// before the end give a count of 10 and status 1.
int ReadKeyboard(KdbContext*, u32 offset, u32 count, u8* buffer, u32* got) {
  *got = 0;
  // Keeps the subtraction below from wrapping around. An offset equal to the size passes and
  // leaves 0 bytes to copy.
  if (offset > gKeyboard.size()) return 1;
  const u32 n = static_cast<u32>(std::min<std::size_t>(count, gKeyboard.size() - offset));
  std::memcpy(buffer, gKeyboard.data() + offset, n);
  *got = n;
  return n == count ? 0 : 1;
}

// Turns codes into text. The ranges from 0xC0 and from 0x80 map to the same 37 Bopomofo letters
// from U+3105 on, so 0xC1 and 0x81 both print as U+3106. Codes 27 to 31 become the digits 1 to 5,
// 26 an apostrophe, and other codes are taken as characters.
std::string Spelling(const u8* codes, u8 n) {
  std::u16string s;
  for (u8 i = 0; i < n; ++i) {
    const u8 c = codes[i];
    if (c >= 0xC0 && c <= 0xE4) s += static_cast<char16_t>(0x3105 + (c - 0xC0));
    else if (c >= 0x80 && c <= 0xA4) s += static_cast<char16_t>(0x3105 + (c - 0x80));
    else if (c >= 27 && c <= 31) s += static_cast<char16_t>(u'0' + (c - 26));
    else if (c == 26) s += u'\'';
    else s += static_cast<char16_t>(c);
  }
  return Utf8(s);
}

// An entry of the keys taken as initials holds pad key numbers (10 for the 0 key):
// shown as the digits typed.
std::string KeysText(const u8* codes, u8 n) {
  std::string s;
  for (u8 i = 0; i < n; ++i) {
    const u8 c = codes[i];
    // Code 10 gives 10 % 10 = 0, while 1 to 9 stay as they are. Other codes go through Spelling,
    // so 26 still prints as an apostrophe.
    s += c >= 1 && c <= 10 ? std::string(1, static_cast<char>('0' + c % 10)) : Spelling(&c, 1);
  }
  return s;
}

// A stroke spelling: its component, then the strokes 1-5, * for any stroke and ' between
// characters.
std::string StrokeSpelling(const SpellingEntry& e) {
  // The first four codes are a header, so a shorter entry has nothing to show.
  if (e.length < 4) return "";
  std::u16string s;
  u8 from = 4;
  // codes[0] is the number of codes the component covers; the component is a 16-bit character, low
  // byte first, in the next two codes. It is printed in place of the codes it covers: with
  // codes[0] = 3 the strokes start at 4 + 3 = 7.
  if (e.codes[0] != 0) {
    s += static_cast<char16_t>(e.codes[1] | e.codes[2] << 8);
    from = static_cast<u8>(from + e.codes[0]);
  }
  for (u8 i = from; i < e.length; ++i) {
    const u8 c = e.codes[i];
    s += c == 26 ? u'\'' : c == 6 ? u'*' : static_cast<char16_t>(u'0' + c);
  }
  return Utf8(s);
}

std::string Phrase(const ChnPhrase& p) { return Utf8(std::u16string(p.chars, p.chars + p.count)); }

// A spelling as text: the private-use syllable-start forms of Bopomofo shown plain.
std::string SpellingText(const ChnSpelling& sp) {
  std::u16string t(sp.units, sp.units + sp.count);
  for (char16_t& c : t)
    if (c >= BopomofoPrivateBase && c < BopomofoPrivateBase + BopomofoLetters)
      c = static_cast<char16_t>(c - BopomofoPrivateBase + BopomofoBase);
  return Utf8(t);
}

// Chooses candidates of the built lists as an application-side input method would,
// until the input is covered, and commits the composed phrase.
bool ChooseAndCommit(ChineseContext* ctx) {
  for (int step = 0; step < ChnMaxSegments; ++step) {
    // The first step uses the candidates that Type has just built. Later steps build new ones for
    // the input that the last choice left uncovered.
    if (step > 0) {
      u32 count = 0;
      const EngineStatus built = ChnBuildCandidates(ctx, &count);
      if (built != StatusOk) {
        std::printf("    build: %d\n", built);
        return false;
      }
    }
    ChnPhrase c;
    std::string shown;
    // 0xFFFF means that nothing is chosen yet. The loop goes on after a choice, so that up to nine
    // candidates are printed.
    u16 chosen = 0xFFFF;
    for (u16 i = 0; i < 9 && ChnGetCandidate(ctx, i, &c) == StatusOk; ++i) {
      shown += (i ? " " : "") + Phrase(c);
      if (chosen == 0xFFFF && (!gSegments || c.count == 1)) chosen = i;
    }
    std::printf("    candidates: %s\n", shown.c_str());
    // There was no candidate, or with --segments no one-character candidate among the nine looked
    // at.
    if (chosen == 0xFFFF) return false;
    u8 consumed = 0;
    const EngineStatus r = ChnSelectCandidate(ctx, chosen, nullptr, &consumed);
    std::printf("    choose %u: %d, %u symbols\n", chosen, r, consumed);
    // This status means that the choices now cover the input. StatusOk means that some of it is
    // left, so another round follows.
    if (r == StatusSelectionComplete) break;
    if (r != StatusOk) return false;
  }
  ChnPhrase phrase;
  ChnSpelling spelling;
  // A composed phrase that cannot be read is not committed, and the typing counts as failed.
  if (ChnGetComposedPhrase(ctx, &phrase, &spelling, nullptr) != StatusOk) return false;
  const EngineStatus committed = ChnCommitPhrase(ctx);
  std::printf("    commit: %s (%s) %d\n", Phrase(phrase).c_str(), SpellingText(spelling).c_str(), committed);
  return committed == StatusOk;
}

// Types one --type argument and prints what the module makes of it. The keyboard file is read into
// gKeyboard, where ReadKeyboard finds it, so only one keyboard can be in use at a time. Fails when
// the keyboard cannot be read or opened and, with --commit, when nothing is committed.
bool Type(ChineseContext* ctx, WordSymbInfo* symbols, const Typing& t) {
  std::ifstream in(t.keyboard, std::ios::binary);
  gKeyboard.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves gKeyboard empty and ends up here too.
  if (gKeyboard.size() < 4) {
    std::printf("  %s: cannot be read\n", t.keyboard.c_str());
    return false;
  }
  // The keyboard id is the file name's QorKdbXXXX.
  const std::size_t at = t.keyboard.rfind("QorKdb");
  // Searches from the end, so that a match in the file name wins over one in a directory:
  // QorKdb0A09.kdb gives 0x0A09. Anything but four hex digits gives id 0, and that check also
  // keeps std::stoul from throwing.
  const std::string hex = at != std::string::npos ? t.keyboard.substr(at + 6, 4) : "";
  const u16 id = hex.size() == 4 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos
                     ? static_cast<u16>(std::stoul(hex, nullptr, 16))
                     : 0;
  auto kdb = std::make_unique<KdbContext>();
  std::memset(static_cast<void*>(kdb.get()), 0, sizeof *kdb);
  if (KdbInit(kdb.get(), id, 0, 0, 0, &ReadKeyboard, nullptr, 0) != StatusOk) {
    std::printf("  %s: not a keyboard database of id %04X\n", t.keyboard.c_str(), id);
    return false;
  }
  ChnSetInputMode(ctx, t.mode);
  // All typings for a database share this buffer, so symbols left from before must not mix with
  // these keys.
  SymbBufClear(symbols);
  // The high byte of the id tells the layout: 0x0A09 >> 8 is 0x0A, a pad.
  const bool pad = (id >> 8) == 0x0A || (id >> 8) == 0x0B || (id >> 8) == 0x0E;
  for (char16_t k : t.keys) {
    u16 code = 0;
    if (pad && k >= u'0' && k <= u'9') {
      // Key numbers start at 0 with the 1 key, so the digits 1 to 9 become 0 to 8 and the digit 0
      // becomes 9.
      KdbProcessKey(kdb.get(), symbols, k == u'0' ? 9 : static_cast<u16>(k - u'1'), NoListIndex, &code);
    } else {
      KdbProcessChar(kdb.get(), symbols, k, NoListIndex, &code, 0);
    }
  }
  u32 count = 0;
  const EngineStatus s = ChnBuildCandidates(ctx, &count);
  std::string codes;
  for (u8 i = 0; i < ctx->inputCodeCount; ++i) codes += (i ? " " : "") + std::to_string(ctx->inputCodes[i]);
  std::printf("  typed %s on %04X in %s mode: %u symbols, key codes [%s]%s, status %d\n", Utf8(t.keys).c_str(), id,
              kModes[t.mode], symbols->symbolCount, codes.c_str(),
              (ctx->flagByte & ChnFlagExplicitLetters) ? " (explicit letters)" : "", s);
  std::string line = "    spellings:";
  SpellingEntry e{};
  // Entries are copied by number until the status says that there is no further one.
  for (u8 n = 0; SpellListCopyEntry(&ctx->spellingList, &e, n) == StatusOk; ++n)
    line += " " + (e.type == SpellTypeInitials ? KeysText(e.codes, e.length)
                   : e.type == SpellTypeStroke ? StrokeSpelling(e)
                                               : Spelling(e.codes, e.length));
  std::printf("%s\n", line.c_str());
  // The syllables the input can begin with, the active one marked.
  line = "    alternatives:";
  // Stays 255 when no active alternative is reported. i remains below a u8 count and never reaches
  // 255, so nothing is marked then.
  u8 active = 255;
  ChnGetActiveAlternative(ctx, &active);
  for (u8 i = 0; i < ChnGetAlternativeCount(ctx); ++i) {
    u16 units[ChnSpellingMax];
    // Holds the capacity on the way in and the number of units on the way out, so it is set anew
    // for each alternative.
    u16 length = ChnSpellingMax;
    if (ChnGetAlternative(ctx, i, units, &length) != StatusOk) break;
    std::u16string text;
    for (u16 k = 0; k < length; ++k) {
      const u16 u = units[k];
      text.push_back(u >= BopomofoPrivateBase && u < BopomofoPrivateBase + BopomofoLetters
                         ? static_cast<char16_t>(u - BopomofoPrivateBase + BopomofoBase)
                         : static_cast<char16_t>(u));
    }
    line += std::string(i == active ? " *" : " ") + Utf8(text);
  }
  std::printf("%s\n", line.c_str());
  // Without --commit a failed build is only printed as a status. With it, a failed build skips the
  // choosing and fails the typing.
  const bool committed = !gCommit || (s == StatusOk && ChooseAndCommit(ctx));
  SymbBufClear(symbols);
  return committed;
}

std::string List(const u16* v, u8 n) {
  std::string s;
  for (u8 i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
  return s;
}

// Runs the whole report for one database. Characters that are not found and modes that are not
// offered are printed but do not make the result false.
bool Show(const std::string& path, u16 id, const std::u16string& chars, const std::vector<Typing>& typing) {
  auto host = std::make_unique<Host>();
  // Clears the context alone: the vector beside it in Host is already constructed, and its own
  // fields must not be overwritten.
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
  // Tried even after a bad checksum, so the output shows both results; ok needs both to succeed.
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
    // Each successful call changes the current mode, so the mode after this loop is not the one
    // printed above. Every typing selects its own again.
    for (u32 mode = 0; mode <= ChnModeQuick; ++mode) {
      const EngineStatus s = ChnSetInputMode(ctx, mode);
      std::printf("  mode %s: %s (%d)\n", kModes[mode], s == StatusOk ? "selected" : "not offered", s);
    }
    // A position of 0 is taken to mean that the database has no such table, and the lists are then
    // not read.
    const bool lists = ctx->tablePos[ChnTableListA] != 0;
    for (char16_t c : chars) {
      std::string line = "  " + Utf8(std::u16string(1, c)) + ":";
      bool any = false;
      // A character can have several indexes. They are asked for by number until ChnNoChar comes
      // back.
      for (u8 n = 0; n < ChnCharCacheSize; ++n) {
        const u16 index = ChnCharIndex(ctx, c, n);
        if (index == ChnNoChar) break;
        any = true;
        line += " index " + std::to_string(index) + " weight " + std::to_string(ChnIndexByte(ctx, index));
        if (lists) {
          u16 rows[8];
          const u8 k = ChnReadPhraseList(ctx, rows, index, 8, 0);
          line += " list A [" + List(rows, k) + "]";
          // List B is looked up with the first row of list A, so an empty list A leaves nothing to
          // ask for.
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
    // Declared outside the if because the module works on its block during all the typings below.
    UserFile user;
    // The call stands before the && so that it runs even after a bad checksum. The typings follow
    // even when it fails.
    if (gUserPhrases) ok = OpenUserPhrases(ctx, id, &user) && ok;
    for (const Typing& t : typing) {
      // A mode the database lacks is skipped without failing the run, so one --type can serve
      // several databases.
      if (ChnSetInputMode(ctx, t.mode) != StatusOk) continue;
      ok = Type(ctx, symbols.get(), t) && ok;
    }
    if (gUserPhrases) {
      std::printf("  user phrases: change counter %u\n", CudbChangeCounter(ctx));
      // user is destroyed at the end of this block, so the pointers that may lead to it are
      // cleared first.
      ctx->userDb = nullptr;
      gUserFile = nullptr;
    }
  }
  // Reached after a failed attach as well, since ChnInit was given the symbol buffer in either
  // case.
  SymbBufSetObserver(symbols.get(), 1, nullptr, nullptr);
  return ok;
}

}  // namespace

// Reads the whole command line before showing the first database, so an option also applies to
// databases named ahead of it. Returns 0 on success, 1 when a database or a typing failed, and 2
// for a command line it cannot use.
int main(int argc, char** argv) {
  std::u16string chars = u"中國的了";
  std::vector<std::pair<std::string, u16>> dbs;
  std::vector<Typing> typing;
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
    if (a == "--user-phrases") {
      gUserPhrases = true;
      continue;
    }
    if (a == "--commit" || a == "--segments") {
      gCommit = true;
      if (a == "--segments") gSegments = true;
      continue;
    }
    if (a == "--type" && i + 1 < argc) {
      const std::string v = argv[++i];
      // Splitting at the first and last colon lets the keyboard path contain colons, but not KEYS:
      // pinyin:a:b.kdb:64 gives the path a:b.kdb and the keys 64.
      const std::size_t c1 = v.find(':'), c2 = v.rfind(':');
      Typing t;
      const std::string mode = v.substr(0, c1);
      const char* const names[] = {"pinyin", "bopomofo", "stroke", "cangjie", "quick"};
      // One past the last name, so a word that matches none of them is refused by the range check
      // below.
      t.mode = 5;
      for (u32 m = 0; m < 5; ++m)
        if (mode == names[m]) t.mode = m;
      // Equal positions mean that there was only one colon, so one of the three parts is missing.
      if (c1 == std::string::npos || c2 == c1 || t.mode > ChnModeQuick ||
          !tooltext::Utf8ToUnits(v.substr(c2 + 1), t.keys)) {
        std::fprintf(stderr, "typhra-chinese: --type pinyin|bopomofo|stroke|cangjie|quick:KEYBOARD:KEYS\n");
        return 2;
      }
      t.keyboard = v.substr(c1 + 1, c2 - c1 - 1);
      typing.push_back(t);
      continue;
    }
    const std::size_t eq = a.rfind('=');
    u16 id = 225;
    std::string path = a;
    // Only =224 and =225 are cut off as an id. Any other equals sign stays in the path: a=b.ldb
    // keeps its whole name and gets id 225.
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
  // Show stands before the &&, so the remaining databases are still shown after one has failed.
  for (const auto& [path, id] : dbs) ok = Show(path, id, chars, typing) && ok;
  return ok ? 0 : 1;
}
