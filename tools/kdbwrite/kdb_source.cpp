// Reader of the keyboard source text (the format is described in main.cpp's help).
#include <cstdlib>
#include <sstream>

#include "kdb_writer.h"

namespace kdbwrite {

// Turns the keyboard source text into a Keyboard, one line at a time. ParseSource clears the
// result and starts a SourceReader, whose Run splits a line into tokens and passes them to
// Directive, which picks the handler. Pages hold regions, regions hold blocks, and blocks hold
// keys, or lists and cells; the reader remembers the region and block opened last, so the order of
// lines decides where an item lands. The first error stops the reading and leaves a message with
// its line number. Quoted characters stay UTF-8 in the tokens and become UTF-16 only when stored
// as key or list characters.
bool Utf8ToUtf16(const std::string& text, std::vector<uint16_t>* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0;
    int extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its missing
    // bytes. For plain ASCII extra is 0 and the test cannot fail.
    if (i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E4 B8 AD starts as 4, becomes 0x138 and ends as 0x4E2D.
      cp = (cp << 6) | (cc & 0x3F);
    }
    i += 1 + extra;
    // Values beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D
    // and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<uint16_t>(cp));
    }
  }
  return true;
}

namespace {

// The quoted flag keeps "12" in quotes apart from the number 12: Number refuses the first and Text
// refuses the second. Escapes in text are already resolved.
struct Token {
  std::string text;
  bool quoted = false;
};

class SourceReader {
 public:
  SourceReader(Keyboard* kb, std::string* error) : kb_(kb), error_(error) {}

  bool Run(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      // Counts blank and comment lines too, so the number in a message matches the line in the
      // source.
      ++line_;
      std::vector<Token> tokens;
      if (!Split(line, &tokens)) return false;
      if (tokens.empty()) continue;
      if (!Directive(tokens)) return false;
    }
    // Id 0 doubles as "not given", so a line "keyboard 0" ends in this error as well.
    if (kb_->id == 0) return Fail("no keyboard line");
    return true;
  }

 private:
  // The result is false in each case, so a caller can report and leave with a single return
  // Fail(...).
  bool Fail(const std::string& what) {
    *error_ = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  // Words separated by blanks; "..." is one token (with \\, \" and \uXXXX); # starts a comment.
  bool Split(const std::string& line, std::vector<Token>* tokens) {
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        Token t;
        t.quoted = true;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char d = line[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d != '\\') {
            t.text += d;
            continue;
          }
          if (i >= line.size()) return Fail("backslash at the end of a line");
          char e = line[i++];
          if (e == '\\' || e == '"') {
            // The four digits must lie on this line; with fewer characters left, the escape falls
            // through to the unknown escape error.
            t.text += e;
          } else if (e == 'u' && i + 4 <= line.size()) {
            char* end = nullptr;
            std::string hex = line.substr(i, 4);
            unsigned long v = std::strtoul(hex.c_str(), &end, 16);
            // The end pointer shows whether all four characters were used: 00G1 stops at G and is
            // refused.
            if (end != hex.c_str() + 4) return Fail("bad \\u escape");
            i += 4;
            AppendUtf8(&t.text, static_cast<uint32_t>(v));
          } else {
            return Fail("unknown escape in a string");
          }
        }
        if (!closed) return Fail("unterminated string");
        tokens->push_back(t);
      } else {
        Token t;
        // A quote inside a word is an ordinary character, but # ends the word even without a blank
        // before it: a#b gives the token a and a comment.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
          t.text += line[i++];
        }
        tokens->push_back(t);
      }
    }
    return true;
  }

  // The one-, two- and three-byte forms are enough, since four hex digits reach at most 0xFFFF.
  // 0x4E2D becomes E4 B8 AD.
  static void AppendUtf8(std::string* s, uint32_t v) {
    if (v < 0x80) {
      *s += static_cast<char>(v);
    } else if (v < 0x800) {
      *s += static_cast<char>(0xC0 | (v >> 6));
      *s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      *s += static_cast<char>(0xE0 | (v >> 12));
      *s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      *s += static_cast<char>(0x80 | (v & 0x3F));
    }
  }

  // Reads decimal, or hexadecimal after 0x, and accepts 0 to max. Base 10 is fixed, so 010 is ten,
  // not eight. Left-over characters are an error, and a value too large for long comes back from
  // strtol as the largest long, which the max test then refuses.
  bool Number(const Token& t, long max, long* out) {
    if (t.quoted || t.text.empty()) return Fail("number expected, got \"" + t.text + "\"");
    char* end = nullptr;
    const char* s = t.text.c_str();
    long v = (t.text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? std::strtol(s + 2, &end, 16)
                                                                                : std::strtol(s, &end, 10);
    if (*end != '\0' || v < 0 || v > max) return Fail("bad number " + t.text);
    *out = v;
    return true;
  }

  template <typename T>
  bool NumberAt(const std::vector<Token>& t, size_t i, long max, T* out) {
    // t[0] exists, because Run skips lines without tokens. The caller's max has to fit T, as the
    // cast below does no check.
    if (i >= t.size()) return Fail(t[0].text + ": missing value");
    long v = 0;
    if (!Number(t[i], max, &v)) return false;
    *out = static_cast<T>(v);
    return true;
  }

  // Takes four tokens from i on, in the order left, top, right, bottom; the chain stops at the
  // first bad one, so its message is kept.
  bool RectAt(const std::vector<Token>& t, size_t i, Rect* r) {
    return NumberAt(t, i, 0xFFFF, &r->left) && NumberAt(t, i + 1, 0xFFFF, &r->top) &&
           NumberAt(t, i + 2, 0xFFFF, &r->right) && NumberAt(t, i + 3, 0xFFFF, &r->bottom);
  }

  bool Text(const Token& t, std::vector<uint16_t>* out) {
    if (!t.quoted) return Fail("quoted characters expected");
    if (!Utf8ToUtf16(t.text, out)) return Fail("characters are not UTF-8");
    return true;
  }

  // Options "name value" from index i up to an optional final quoted string.
  bool Options(const std::vector<Token>& t, size_t i, std::map<std::string, long>* options,
               const std::string& allowed, const Token** text) {
    *text = nullptr;
    // A name given twice keeps its last value. Running out of tokens without a quoted string is a
    // success with *text null, and the callers decide whether characters were required.
    while (i < t.size()) {
      if (t[i].quoted) {
        if (i + 1 != t.size()) return Fail("the characters must come last");
        *text = &t[i];
        return true;
      }
      // The blanks on both sides make this a whole-word search: "row" does not match inside " rows
      // cols ".
      if (allowed.find(" " + t[i].text + " ") == std::string::npos) return Fail("unknown option " + t[i].text);
      long v = 0;
      if (i + 1 >= t.size() || !Number(t[i + 1], 0xFFFF, &v)) return Fail("option " + t[i].text + " needs a number");
      (*options)[t[i].text] = v;
      i += 2;
    }
    return true;
  }

  // Requires an open block of the right sort, so a key line in a grid or a cell line in a keys
  // block is refused.
  bool NeedBlock(bool grid) {
    if (block_ == nullptr || block_->grid != grid) return Fail(grid ? "not inside a grid block" : "not inside a keys block");
    return true;
  }

  bool BlockLine(const std::vector<Token>& t, bool grid) {
    if (region_ == nullptr) return Fail("block outside a region");
    Block b;
    b.grid = grid;
    if (!RectAt(t, 1, &b.rect)) return false;
    std::map<std::string, long> o;
    const Token* text = nullptr;
    if (!Options(t, 5, &o, grid ? " rows cols cellw cellh kind " : " rows cols cellw cellh ", &text)) return false;
    if (text != nullptr) return Fail("a block line takes no characters");
    if (!o.count("rows") || !o.count("cols") || !o.count("cellw") || !o.count("cellh")) {
      return Fail("a block needs rows, cols, cellw and cellh");
    }
    // Options lets numbers up to 0xFFFF through, while these two end up in a byte; without this
    // test 256 rows would be stored as 0.
    if (o["rows"] > 255 || o["cols"] > 255) return Fail("at most 255 rows and columns");
    b.rows = static_cast<uint8_t>(o["rows"]);
    b.columns = static_cast<uint8_t>(o["cols"]);
    b.cellWidth = static_cast<uint16_t>(o["cellw"]);
    b.cellHeight = static_cast<uint16_t>(o["cellh"]);
    if (grid) {
      // Without the option the kind is 1, and an explicit 0 is an error.
      long kind = o.count("kind") ? o["kind"] : 1;
      if (kind < 1 || kind > 255) return Fail("grid kind must be 1 to 255");
      b.gridKind = static_cast<uint8_t>(kind);
    }
    region_->blocks.push_back(b);
    // Must point at the stored element, not at the local b, because later key, list, cell and auto
    // lines write through it.
    block_ = &region_->blocks.back();
    return true;
  }

  // Serves three directives. With fixedKind 0 the line may choose its kind; for a string or
  // function key the kind is set, and giving the kind option is an unknown option error.
  bool KeyLine(const std::vector<Token>& t, uint8_t fixedKind) {
    if (!NeedBlock(false)) return false;
    Key k;
    if (!RectAt(t, 1, &k.rect)) return false;
    std::map<std::string, long> o;
    const Token* text = nullptr;
    std::string allowed = fixedKind == KindFunction ? " code " : (fixedKind == KindString ? " label " : " kind label ");
    if (!Options(t, 5, &o, allowed, &text)) return false;
    if (fixedKind == KindFunction) {
      if (text != nullptr || !o.count("code")) return Fail("a function key takes a code and no characters");
      k.kind = KindFunction;
      // A function key keeps its code as the single element of chars, where the other kinds keep
      // their characters.
      k.chars.push_back(static_cast<uint16_t>(o["code"]));
    } else {
      if (text == nullptr) return Fail("characters expected");
      if (!Text(*text, &k.chars)) return false;
      long kind = fixedKind != 0 ? fixedKind : (o.count("kind") ? o["kind"] : KindOrdinary);
      if (kind > 255) return Fail("kind above 255");
      k.kind = static_cast<uint8_t>(kind);
      if (o.count("label") && o["label"] > 255) return Fail("label above 255");
      k.label = static_cast<uint8_t>(o.count("label") ? o["label"] : 0);
    }
    block_->keys.push_back(k);
    return true;
  }

  bool ListLine(const std::vector<Token>& t) {
    if (!NeedBlock(true)) return false;
    if (t.size() < 2 || t[1].quoted) return Fail("list needs a name");
    CharList list;
    list.name = t[1].text;
    // Cells refer to lists by name, so a name must be unique within its block; another block may
    // use it again.
    for (const CharList& other : block_->lists) {
      if (other.name == list.name) return Fail("list " + list.name + " given twice");
    }
    size_t i = 2;
    while (i < t.size() && !t[i].quoted) {
      if (t[i].text == "kind") {
        if (!NumberAt(t, i + 1, 255, &list.kind)) return false;
        i += 2;
      } else if (t[i].text == "at") {
        Rect r;
        if (!RectAt(t, i + 1, &r)) return false;
        list.at = r;
        // The word "at" and its four numbers.
        i += 5;
      } else {
        return Fail("unknown option " + t[i].text);
      }
    }
    // Catches both a missing string, where i equals the size, and tokens after it.
    if (i + 1 != t.size()) return Fail("list needs its characters last");
    if (!Text(t[i], &list.chars)) return false;
    block_->lists.push_back(list);
    return true;
  }

  bool CellLine(const std::vector<Token>& t) {
    if (!NeedBlock(true)) return false;
    long c = 0, r = 0;
    if (t.size() < 4) return Fail("cell needs a column, a row and at least one key");
    // Column comes first, then row, both counted from 0: a grid of 10 columns takes 0 to 9. With 0
    // columns the limit is -1 and no number passes.
    if (!Number(t[1], block_->columns - 1L, &c) || !Number(t[2], block_->rows - 1L, &r)) return false;
    std::vector<CellPair> pairs;
    for (size_t i = 3; i < t.size(); ++i) {
      std::string name = t[i].text;
      // Minus one marks a key without a weight, since Number cannot deliver a negative value. Only
      // the first key may lack one and then gets 255; "a b:40" gives a 255 and b 40.
      long weight = -1;
      size_t colon = name.find(':');
      if (colon != std::string::npos) {
        Token w{name.substr(colon + 1), false};
        if (!Number(w, 255, &weight)) return false;
        name = name.substr(0, colon);
      }
      if (weight < 0) {
        if (i != 3) return Fail("a neighbour needs a weight (name:weight)");
        weight = 255;
      }
      int list = -1;
      // Looks only at lists read so far, so a list line must come before the cells that use it.
      for (size_t k = 0; k < block_->lists.size(); ++k) {
        if (block_->lists[k].name == name) list = static_cast<int>(k);
      }
      if (list < 0) return Fail("unknown list " + name);
      pairs.push_back({static_cast<uint8_t>(list), static_cast<uint8_t>(weight)});
    }
    // Cells are numbered row by row: column 3 in row 2 of a 10-column grid is 2 * 10 + 3 = 23.
    int index = static_cast<int>(r * block_->columns + c);
    if (block_->cells.count(index)) return Fail("cell given twice");
    block_->cells[index] = pairs;
    return true;
  }

  bool AutoLine(const std::vector<Token>& t) {
    if (!NeedBlock(true)) return false;
    std::map<std::string, long> o;
    const Token* text = nullptr;
    if (!Options(t, 1, &o, " reach max ", &text)) return false;
    if (text != nullptr) return Fail("auto takes no characters");
    // Only marks the block and records the limits; no cells are worked out here. An option left
    // out keeps the value the block already has.
    block_->autoCells = true;
    if (o.count("reach")) block_->reach = static_cast<int>(o["reach"]);
    if (o.count("max")) {
      if (o["max"] > 15) return Fail("at most 15 neighbours");
      block_->maxNeighbours = static_cast<int>(o["max"]);
    }
    return true;
  }

  bool Directive(const std::vector<Token>& t) {
    const std::string& d = t[0].text;
    if (t[0].quoted) return Fail("a line must start with a word");
    if (d == "keyboard") return NumberAt(t, 1, 0xFFFF, &kb_->id) && Done(t, 2);
    if (d == "name") {
      if (t.size() != 2 || !t[1].quoted) return Fail("name needs one quoted text");
      kb_->name = t[1].text;
      // The limit counts UTF-8 bytes, so accented or Chinese letters use it up faster. Fail
      // returns false, which makes the whole expression the result.
      return kb_->name.size() <= 32 || Fail("name longer than 32 bytes");
    }
    if (d == "type") return NumberAt(t, 1, 255, &kb_->type) && Done(t, 2);
    if (d == "layout") return NumberAt(t, 1, 255, &kb_->layoutVersion) && Done(t, 2);
    if (d == "format") return NumberAt(t, 1, 0xFFFF, &kb_->format) && Done(t, 2);
    if (d == "content") return NumberAt(t, 1, 255, &kb_->contentMajor) && NumberAt(t, 2, 255, &kb_->contentMinor) && Done(t, 3);
    if (d == "variant") return NumberAt(t, 1, 255, &kb_->variant) && Done(t, 2);
    if (d == "words") return NumberAt(t, 1, 0xFFFF, &kb_->wordA) && NumberAt(t, 2, 0xFFFF, &kb_->wordB) && Done(t, 3);
    if (d == "page") {
      Page p;
      if (!RectAt(t, 1, &p.rect) || !Done(t, 5)) return false;
      kb_->pages.push_back(p);
      // Drops the open region and block, so a block line after a page needs a region line first
      // and cannot land on the page before.
      region_ = nullptr;
      block_ = nullptr;
      return true;
    }
    if (d == "region") {
      if (kb_->pages.empty()) return Fail("region outside a page");
      Region r;
      if (!RectAt(t, 1, &r.rect) || !Done(t, 5)) return false;
      kb_->pages.back().regions.push_back(r);
      // Later block lines write through this pointer; it is renewed for each region and dropped at
      // each page.
      region_ = &kb_->pages.back().regions.back();
      block_ = nullptr;
      return true;
    }
    if (d == "keys") return BlockLine(t, false);
    if (d == "grid") return BlockLine(t, true);
    if (d == "key") return KeyLine(t, 0);
    if (d == "string") return KeyLine(t, KindString);
    if (d == "func") return KeyLine(t, KindFunction);
    if (d == "list") return ListLine(t);
    if (d == "cell") return CellLine(t);
    if (d == "auto") return AutoLine(t);
    return Fail("unknown line " + d);
  }

  // n includes the directive's own word, so a rectangle line with four numbers passes 5.
  bool Done(const std::vector<Token>& t, size_t n) { return t.size() == n || Fail("too many values"); }

  Keyboard* kb_;
  std::string* error_;
  int line_ = 0;
  Region* region_ = nullptr;
  Block* block_ = nullptr;
};

}  // namespace

// Replaces the old contents of *out before reading; after a failure it holds what was read up to
// the bad line. A null error is allowed: the message then goes to a local string, which lives as
// long as the reader that points to it.
bool ParseSource(const std::string& text, Keyboard* out, std::string* error) {
  *out = Keyboard{};
  std::string ignored;
  SourceReader reader(out, error != nullptr ? error : &ignored);
  return reader.Run(text);
}

}  // namespace kdbwrite
