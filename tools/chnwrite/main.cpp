// chnwrite: writes a Chinese language database from a readable source or from the
// Debian word data.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "chnwriter.h"
#include "utf8_text.h"

namespace {

// Goes to standard output for --help, and to standard error behind the message about an unknown
// argument.
const char kHelp[] =
    "usage: chnwrite --source FILE --output FILE\n"
    "       chnwrite --tables LIST --rime-pinyin FILE --essay FILE [--rime-stroke FILE]\n"
    "                [--rime-cangjie FILE] [--rime-quick FILE] [--id 224|225] [--max-chars N]\n"
    "                [--content A.B.C.D] [--keys FILE] [--held-out FILE] --output FILE\n"
    "\n"
    "Writes a Chinese language database that the engine's reader attaches.\n"
    "\n"
    "A source file (tests/data/chinese/README.md) lists one item a line:\n"
    "  database 225                 database id (224 or 225)\n"
    "  version 1 3                  header bytes 32 and 47 of the version text\n"
    "  content 1.2.3.4              content version\n"
    "  tables pinyin stroke         tables to write: pinyin, bopomofo, stroke, codes\n"
    "  char 0 啊 a 200              index, character, reading (- for none), weight 0-255\n"
    "  special 5 ，                  the symbols of the 1 key, after the ordinary characters\n"
    "  extra 7 〇                    extra characters, after the special ones\n"
    "  direct U+2F00 U+2F05         the direct range (components in a stroke database)\n"
    "  stroke 中 2512               stroke classes 1-5 of a character (several: variants)\n"
    "  component ⼁ 中 related ⼀ follow 中 不\n"
    "                               a stroke component (a direct-range character): the\n"
    "                               characters it stands for, related components and\n"
    "                               the characters offered after it\n"
    "  cangjie 中 l                 Cangjie codes of a character, letters a-z\n"
    "  key 2 ㄅㄆㄇㄈ                 Bopomofo letters of a key (the phonetic sub-database)\n"
    "  groups 100 200               first indexes of phrase banks 2 to 4 (without phrases)\n"
    "  phrase 200 中国               a phrase and its weight: characters (their first index)\n"
    "  phrase 90 6 12               or indexes; the banks then follow from the phrase data\n"
    "  frequent 7 4 11              frequent characters (indexes) offered with nothing typed\n"
    "  frequent-after 8 2           the same after a committed phrase\n"
    "  single 11 240                the single-character table: an index (or a character,\n"
    "                               its first index) and the weight it is offered with\n"
    "  follow 11 0:90 1:40          after code 11: the special characters 0 and 1 places\n"
    "                               after the first one, with weights 90 and 40\n"
    "Ordinary characters are numbered in reading order (Bopomofo order when a\n"
    "Bopomofo table is written); the writer refuses any other order.\n"
    "\n"
    "From the Debian data (rime-data-luna-pinyin, rime-essay, rime-data-stroke,\n"
    "rime-data-cangjie5, rime-data-quick5) the readings come from luna_pinyin.dict.yaml,\n"
    "the weights from essay.txt (every ordinary character enters the single-character\n"
    "table with its weight), the strokes from stroke.dict.yaml (h s p n z = 1-5) and\n"
    "the code table that the Cangjie and the Quick mode share from cangjie5.dict.yaml and\n"
    "quick5.dict.yaml (whole Cangjie codes; Quick input takes their first and last\n"
    "letters). Characters without strokes keep a stroke-table entry without strokes, so\n"
    "their Cangjie codes still reach them.\n"
    "The phrases are the essay's, read as the Pinyin dictionary lists them (else by\n"
    "each character's most frequent reading), most frequent first while the phrase\n"
    "index has room. Every tenth essay phrase is held out of the database; --held-out\n"
    "writes those the database can spell, one a line: phrase, reading, count.\n";

// An empty file is a success with an empty string: the insertion then only sets the fail bit of s,
// which nobody looks at. When the file cannot be opened, out keeps its old value and the caller
// prints the message.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Written beside the target and renamed over it, so that a build stopped halfway
// leaves no damaged file behind.
bool WriteAtomically(const std::string& path, const std::string& bytes) {
  // The temporary file sits in the target's own folder, so the rename stays within one file system
  // and replaces the target in a single step.
  const std::string tmp = path + ".tmp";
  {
    // The inner block ends the stream's life: the data is flushed and the file closed before it is
    // renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "chnwrite: cannot write " << path << "\n";
      // A partly written temporary file is removed, while the target keeps its former content.
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::cerr << "chnwrite: cannot write " << path << "\n";
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Collects the options, fills one ChnDbSource by either of two routes, builds the database in
// memory and only then touches the disk. The exit status is 2 for a bad command line, 1 when
// reading, converting or writing fails and 0 when everything asked for has been written.
int main(int argc, char** argv) {
  std::string sourcePath, output, tables, pinyin, essay, stroke, cangjie, quick, keys, content, heldOutPath;
  unsigned long id = 225, maxChars = 8000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the current option. It moves the loop's own i, captured by
    // reference, so the loop does not meet the value again as an option; an option at the very end
    // has no value and ends the program with status 2.
    auto value = [&](std::string& to) {
      if (i + 1 >= argc) {
        std::cerr << "chnwrite: " << a << " needs a value\n";
        std::exit(2);
      }
      to = argv[++i];
    };
    // Holds the text of a numeric option until std::stoul converts it. Base 0 lets the prefix
    // choose the notation, so --id 225 and --id 0xE1 mean the same, and a leading 0 means octal.
    std::string v;
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    } else if (a == "--source") value(sourcePath);
    else if (a == "--output") value(output);
    else if (a == "--tables") value(tables);
    else if (a == "--rime-pinyin") value(pinyin);
    else if (a == "--essay") value(essay);
    else if (a == "--rime-stroke") value(stroke);
    else if (a == "--rime-cangjie") value(cangjie);
    else if (a == "--rime-quick") value(quick);
    else if (a == "--keys") value(keys);
    else if (a == "--content") value(content);
    else if (a == "--held-out") value(heldOutPath);
    else if (a == "--id") { value(v); id = std::stoul(v, nullptr, 0); }
    else if (a == "--max-chars") { value(v); maxChars = std::stoul(v, nullptr, 0); }
    else {
      std::cerr << "chnwrite: unknown argument " << a << "\n" << kHelp;
      return 2;
    }
  }
  // Checked before any input is read, so a forgotten --output costs no conversion.
  if (output.empty()) {
    std::cerr << "chnwrite: --output is required\n";
    return 2;
  }
  chnwrite::ChnDbSource src;
  // Filled by ConvertRime alone. With --source it stays empty, and --held-out then writes an empty
  // file.
  std::vector<chnwrite::EssayPhrase> heldOut;
  std::string error, text;
  // A source file wins over the word data: --tables, --id, --content, --keys and the dictionary
  // options have no effect beside it, since the source names its own tables and ids.
  if (!sourcePath.empty()) {
    if (!ReadFile(sourcePath, text)) {
      std::cerr << "chnwrite: cannot read " << sourcePath << "\n";
      return 1;
    }
    if (!chnwrite::ParseChnSource(text, src, error)) {
      std::cerr << "chnwrite: " << sourcePath << ": " << error << "\n";
      return 1;
    }
  } else {
    // The tables line, content and keys in source syntax, then the converted data.
    std::string head = "tables " + tables + "\ndatabase " + std::to_string(id) + "\n";
    if (!content.empty()) head += "content " + content + "\n";
    if (!keys.empty()) {
      std::string k;
      if (!ReadFile(keys, k)) {
        std::cerr << "chnwrite: cannot read " << keys << "\n";
        return 1;
      }
      // The keys file is appended as it stands, so it must itself consist of lines in source
      // syntax.
      head += k;
    }
    // Has to run before the dictionaries are checked, because it sets src.pinyin and src.bopomofo,
    // which decide whether a Pinyin dictionary is needed.
    if (!chnwrite::ParseChnSource(head, src, error)) {
      std::cerr << "chnwrite: " << error << "\n";
      return 1;
    }
    chnwrite::RimeData data;
    // The first test refuses a mismatch in both directions: a Pinyin or Bopomofo table without
    // --rime-pinyin, and --rime-pinyin without such a table. For --tables stroke with a Pinyin
    // dictionary both sides are false, hence equal, and the run stops. The essay is required, as
    // an empty path cannot be opened; the stroke, Cangjie and Quick files are read only when
    // named.
    if (pinyin.empty() == (src.pinyin || src.bopomofo) ||
        (!pinyin.empty() && !ReadFile(pinyin, data.pinyinDict)) || !ReadFile(essay, data.essay) ||
        (!stroke.empty() && !ReadFile(stroke, data.strokeDict)) ||
        (!cangjie.empty() && !ReadFile(cangjie, data.cangjieDict)) ||
        (!quick.empty() && !ReadFile(quick, data.quickDict))) {
      std::cerr << "chnwrite: the word data files cannot be read (or the tables do not match them)\n";
      return 1;
    }
    // Adds the converted characters and phrases to the src that the head has already set up, and
    // collects the held-out phrases on the way.
    if (!chnwrite::ConvertRime(data, src, error, static_cast<unsigned>(maxChars), &heldOut)) {
      std::cerr << "chnwrite: " << error << "\n";
      return 1;
    }
  }
  std::vector<chnwrite::u8> bytes;
  // Both routes meet here. A source the writer refuses ends the run before any output file is
  // created or replaced.
  if (!chnwrite::WriteChnDb(src, bytes, error)) {
    std::cerr << "chnwrite: " << error << "\n";
    return 1;
  }
  // Written ahead of the database, so a failure here leaves the old database in place.
  if (!heldOutPath.empty()) {
    std::string lines;
    for (const chnwrite::EssayPhrase& p : heldOut) {
      char count[32];
      // The count is a floating-point value and is printed without decimals: 1234.0 becomes
      // "1234".
      std::snprintf(count, sizeof count, "%.0f", p.count);
      lines += tooltext::UnitsToUtf8(p.text.data(), p.text.size()) + "\t" + p.reading + "\t" + count + "\n";
    }
    if (!WriteAtomically(heldOutPath, lines)) return 1;
  }
  // The byte vector is copied into a string only because WriteAtomically takes one; zero bytes
  // survive, as the length comes from the iterators.
  if (!WriteAtomically(output, std::string(bytes.begin(), bytes.end()))) return 1;
  return 0;
}
