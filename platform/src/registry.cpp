// The registry, persisted as one text file under the device root.
#include "platform/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "internal.h"
#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {
namespace {

// Offers Win32-style registry calls on a key tree that is held in memory and mirrored in
// registry.txt under the device root. A call that touches keys opens a Store::Session, which takes
// the process mutex and then the file lock and reads the text again when the file has changed. Key
// handles hold a root and a path, not pointers, so each use looks the key up anew. Changes are
// written by Store::Save, which rebuilds the text from the remembered lines and replaces the file
// by a rename. Watched values are compared only after the changing session has ended, because the
// comparison opens a session of its own.
constexpr const char16_t* kRootNames[4] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                           u"HKEY_USERS"};
// Indexes into kRootNames: new keys of HKEY_LOCAL_MACHINE come first, then HKEY_CURRENT_USER.
// Lines already in the file keep their place whatever this order says.
constexpr int kWriteOrder[4] = {2, 1, 0, 3};
// The platform's bounds: a key name holds at most 255 characters and a key lies at most
// 512 levels below its root. Keeping to them keeps the recursive writer and the key tree's
// destruction shallow, and the file (every key line holds its full path) small.
constexpr size_t kMaxKeyName = 255;
// Both SplitPath and Parse enforce these bounds, so neither a caller nor a hand-edited file can
// build a deeper tree.
constexpr size_t kMaxDepth = 512;

// An empty name stands for the key's default value, which the file writes as "@".
struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  // The raw bytes; text is held as UTF-16, low byte first, normally with its terminating zero.
  std::vector<BYTE> data;
};

// Names are unique ignoring case, because MakePath and SetValue look for an entry before they add
// one. Children are held by pointer, so a RegKey* survives the addition of siblings, whereas a
// Value* is valid only until values changes.
struct RegKey {
  std::u16string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<RegKey>> children;

  RegKey* Child(std::u16string_view n) const {
    for (const auto& c : children) {
      if (EqualsNoCase(c->name, n)) return c.get();
    }
    return nullptr;
  }
  Value* FindValue(std::u16string_view n) {
    for (auto& v : values) {
      if (EqualsNoCase(v.name, n)) return &v;
    }
    return nullptr;
  }
  void SetValue(Value v) {
    if (Value* old = FindValue(v.name)) {
      // An existing value keeps its place and the spelling of its name; only type and data are
      // replaced.
      old->type = v.type;
      old->data = std::move(v.data);
    } else {
      values.push_back(std::move(v));
    }
  }
  void Clear() {
    values.clear();
    children.clear();
  }
};

using Path = std::vector<std::u16string>;

// One line of the registry file as read. A write keeps every line as it was except the key
// headers and values the store now holds otherwise, so comments and lines that could not be
// read (kept for a person to mend) survive.
struct Line {
  // Other covers blank lines and comments as well as lines that could not be read; Save writes
  // these back as they were.
  enum class Kind { Other, Header, Value };
  Kind kind = Kind::Other;
  std::string text;  // as read, without the line end
  int root = 0;
  Path path;    // the key of a header or value
  Value value;  // as read
};

// Names the key by path because a reload destroys the RegKey objects. A handle to a deleted key
// thus reports ERROR_KEY_DELETED, and it works again if a key of that path is created later.
struct KeyObject : Object {
  KeyObject() : Object(Kind::Key) {}
  int root = 0;
  Path path;
};

// One watched value and the message its change posts. The fields present and last are the state
// that RegistryCheckNotifications compares against and then moves forward.
struct NotifyObject : Object {
  NotifyObject() : Object(Kind::Notify) {}
  int root = 0;
  Path path;
  std::u16string valueName;
  HWND window = nullptr;
  UINT msg = 0;
  DWORD userData = 0;
  bool present = false;  // the value as last seen
  Value last;
};

std::vector<BYTE> StringData(std::u16string_view text) {
  // The zero-filled vector already holds the terminator: "A" becomes 41 00 00 00.
  std::vector<BYTE> data((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<BYTE>(text[i]);
    data[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
  }
  return data;
}

// The characters of string data up to the first zero.
std::u16string StringOf(const std::vector<BYTE>& data) {
  std::u16string s;
  // Takes whole characters only, so a single odd byte at the end is ignored.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    s += c;
  }
  return s;
}

void Log(const std::string& file, int line, const std::u16string& text) {
  OutputDebugStringW((u"[Registry] " + Utf8ToUtf16(file) + u" line " + Utf8ToUtf16(std::to_string(line)) +
                      u" skipped: " + text + u"\n")
                         .c_str());
}

// ---- the text form ----------------------------------------------------------------------

void AppendQuoted(std::u16string& out, std::u16string_view s) {
  out += u'"';
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
    bool paired = (high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) ||
                  (low && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] < 0xDC00);
    if (c == u'\\') {
      out += u"\\\\";
    } else if (c == u'"') {
      out += u"\\\"";
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\r') {
      out += u"\\r";
    } else if (c == u'\t') {
      out += u"\\t";
    } else if (c < 0x20 || c == 0x7F || ((high || low) && !paired)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += Utf8ToUtf16(buf);
    } else {
      out += c;
    }
  }
  out += u'"';
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[i] == '"'; i ends behind the closing quote.
bool ParseQuoted(std::u16string_view s, size_t& i, std::u16string* out) {
  // Text is appended to *out, and on failure *out may hold a part of it, so callers drop the
  // result when this returns false.
  if (i >= s.size() || s[i] != u'"') return false;
  for (++i; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'"') {
      ++i;
      return true;
    }
    if (c != u'\\') {
      *out += c;
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case u'\\':
        *out += u'\\';
        break;
      case u'"':
        *out += u'"';
        break;
      case u'n':
        *out += u'\n';
        break;
      case u'r':
        *out += u'\r';
        break;
      case u't':
        *out += u'\t';
        break;
      case u'u': {
        // Here i stands on the "u", and four more characters must follow. After them i is moved to
        // the last digit, and the loop's own step goes past it.
        if (i + 4 >= s.size()) return false;
        unsigned v = 0;
        for (int k = 1; k <= 4; ++k) {
          int d = HexDigit(s[i + k]);
          if (d < 0) return false;
          v = v * 16 + static_cast<unsigned>(d);
        }
        *out += static_cast<char16_t>(v);
        i += 4;
        break;
      }
      default:
        // An unknown escape makes the whole line unreadable instead of guessing its meaning, so
        // the line stays in the file unchanged.
        return false;
    }
  }
  return false;
}

// Two hexadecimal digits per byte, separated by commas.
bool ParseHexBytes(std::u16string_view s, std::vector<BYTE>* out) {
  // Each step covers two digits and a comma: "0a,ff" is read at 0 and at 3. "0a," is refused
  // because nothing follows the comma, while an empty text is valid and gives no bytes.
  for (size_t i = 0; i < s.size(); i += 3) {
    if (i + 1 >= s.size()) return false;
    int a = HexDigit(s[i]), b = HexDigit(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out->push_back(static_cast<BYTE>(a * 16 + b));
    if (i + 2 < s.size() && (s[i + 2] != u',' || i + 3 == s.size())) return false;
  }
  return true;
}

// One "name"=data line.
bool ParseValueLine(std::u16string_view line, Value* v) {
  size_t i = 0;
  // The line must not be empty; Parse has already passed over empty lines.
  if (line[0] == u'@') {
    i = 1;
  } else if (!ParseQuoted(line, i, &v->name)) {
    return false;
  }
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  if (i >= line.size() || line[i] != u'=') return false;
  ++i;
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  std::u16string_view rest = line.substr(i);
  if (!rest.empty() && rest[0] == u'"') {
    std::u16string text;
    size_t k = 0;
    // The closing quote must end the line, so anything after it makes the line unreadable.
    if (!ParseQuoted(rest, k, &text) || k != rest.size()) return false;
    v->type = REG_SZ;
    v->data = StringData(text);
    return true;
  }
  if (rest.substr(0, 6) == u"dword:") {
    std::u16string_view digits = rest.substr(6);
    // At most eight digits fit a DWORD. "dword:1f" becomes 31 and is stored as 1f 00 00 00.
    if (digits.empty() || digits.size() > 8) return false;
    DWORD d = 0;
    for (char16_t c : digits) {
      int h = HexDigit(c);
      if (h < 0) return false;
      d = d * 16 + static_cast<DWORD>(h);
    }
    v->type = REG_DWORD;
    v->data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16), static_cast<BYTE>(d >> 24)};
    return true;
  }
  if (rest.substr(0, 3) != u"hex") return false;
  rest.remove_prefix(3);
  v->type = REG_BINARY;
  if (!rest.empty() && rest[0] == u'(') {
    size_t close = rest.find(u')');
    // The closing parenthesis must stand at 2 to 9, which means one to eight digits, so the type
    // cannot overflow. "hex(7):" has it at 2 and gives type 7; plain "hex:" stays REG_BINARY.
    if (close == std::u16string_view::npos || close < 2 || close > 9) return false;
    DWORD t = 0;
    for (char16_t c : rest.substr(1, close - 1)) {
      int h = HexDigit(c);
      if (h < 0) return false;
      t = t * 16 + static_cast<DWORD>(h);
    }
    v->type = t;
    rest.remove_prefix(close + 1);
  }
  if (rest.empty() || rest[0] != u':') return false;
  return ParseHexBytes(rest.substr(1), &v->data);
}

// Carriage returns go too, so a file with CRLF line ends reads the same; the stored Line::text
// still has them.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t' || s.front() == u'\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r')) s.remove_suffix(1);
  return s;
}

// Creates whatever is missing along the path and returns its last key, or the given key itself for
// an empty path.
RegKey* MakePath(RegKey* key, const Path& path) {
  for (const auto& name : path) {
    RegKey* child = key->Child(name);
    if (child == nullptr) {
      key->children.push_back(std::make_unique<RegKey>());
      child = key->children.back().get();
      child->name = name;
    }
    key = child;
  }
  return key;
}

// Reads the file's text into the roots and its lines; reports the lines it skips when
// report is set.
void Parse(const std::string& text, RegKey* roots, const std::string& file, std::vector<Line>* lines, bool report) {
  for (int r = 0; r < 4; ++r) roots[r].Clear();
  lines->clear();
  RegKey* current = nullptr;
  int currentRoot = 0;
  Path currentPath;
  int lineNo = 0;
  auto skipped = [&](const std::u16string& line) {
    if (report) Log(file, lineNo, line);
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Each line is first recorded as Other and gets its real kind only after it was read in full,
    // so a skipped line is kept by the next Save.
    lines->push_back(Line{Line::Kind::Other, text.substr(pos, end - pos), 0, {}, {}});
    std::u16string whole = Utf8ToUtf16(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    std::u16string_view line = Trim(whole);
    if (line.empty() || line[0] == u'#' || line[0] == u';') continue;
    if (line[0] == u'[') {
      // Reset before the header is checked: values below an unreadable header are skipped and do
      // not land in the key above it.
      current = nullptr;
      // A lone "[" fails this test, so the line has at least two characters when the brackets are
      // taken off below.
      if (line.back() != u']') {
        skipped(whole);
        continue;
      }
      std::u16string_view inner = line.substr(1, line.size() - 2);
      Path path;
      bool bounded = true;
      size_t start = 0;
      while (bounded && start <= inner.size()) {
        size_t cut = inner.find(u'\\', start);
        if (cut == std::u16string_view::npos) cut = inner.size();
        // Empty parts are dropped, so doubled or trailing backslashes do not matter.
        if (cut > start) path.emplace_back(inner.substr(start, cut - start));
        // The path still begins with the root's name here, hence one level more than kMaxDepth. A
        // header beyond the bounds leaves root at -1 and is skipped.
        bounded = cut - start <= kMaxKeyName && path.size() <= kMaxDepth + 1;
        start = cut + 1;
      }
      int root = -1;
      for (int r = 0; r < 4 && bounded && !path.empty(); ++r) {
        if (EqualsNoCase(path[0], kRootNames[r])) root = r;
      }
      if (root < 0) {
        skipped(whole);
        continue;
      }
      path.erase(path.begin());
      current = MakePath(&roots[root], path);
      currentRoot = root;
      currentPath = path;
      lines->back().kind = Line::Kind::Header;
      lines->back().root = root;
      lines->back().path = std::move(path);
      continue;
    }
    Value v;
    if (current == nullptr || !ParseValueLine(line, &v)) {
      skipped(whole);
      continue;
    }
    lines->back().kind = Line::Kind::Value;
    lines->back().root = currentRoot;
    lines->back().path = currentPath;
    // The line keeps its own copy, which Save compares with the tree to see whether the value has
    // changed since.
    lines->back().value = v;
    // When a name occurs twice under a key, the later line wins.
    current->SetValue(std::move(v));
  }
}

// One "name"=data line, without its end.
std::u16string ValueText(const Value& v) {
  std::u16string out;
  if (v.name.empty()) {
    out += u'@';
  } else {
    AppendQuoted(out, v.name);
  }
  out += u'=';
  char buf[16];
  // Quotes are used only if reading them back gives the same bytes. Data 41 00 without a
  // terminator would come back as 41 00 00 00, so it is written as hex(1):41,00 instead.
  if (v.type == REG_SZ && v.data.size() % 2 == 0 && StringData(StringOf(v.data)) == v.data) {
    AppendQuoted(out, StringOf(v.data));
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    // The top byte is shifted as unsigned, since a byte of 0x80 or more shifted by 24 does not fit
    // an int. The bytes 1f 00 00 00 give "dword:0000001f".
    std::snprintf(buf, sizeof buf, "dword:%08x",
                  static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16)) |
                      (static_cast<unsigned>(v.data[3]) << 24));
    out += Utf8ToUtf16(buf);
  } else {
    if (v.type == REG_BINARY) {
      out += u"hex:";
    } else {
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
      out += Utf8ToUtf16(buf);
    }
    for (size_t i = 0; i < v.data.size(); ++i) {
      std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : ",%02x", v.data[i]);
      out += Utf8ToUtf16(buf);
    }
  }
  return out;
}

// The keys the file does not hold yet, each with its values, below the given key.
void WriteNewKeys(std::u16string& out, const RegKey& key, const std::u16string& path, bool isRoot,
                  const std::set<const RegKey*>& inFile) {
  // A root gets a header only when it has values of its own; its children are written with full
  // paths anyway.
  if (inFile.count(&key) == 0 && (!isRoot || !key.values.empty())) {
    out += u"\n[" + path + u"]\n";
    for (const auto& v : key.values) out += ValueText(v) + u'\n';
  }
  // The recursion goes as deep as the tree does, which kMaxDepth limits.
  for (const auto& child : key.children) WriteNewKeys(out, *child, path + u"\\" + child->name, false, inFile);
}

// ---- the store --------------------------------------------------------------------------

class Store {
 public:
  // One operation on the registry: holds this process's lock and the file lock, with the
  // contents read afresh when another process changed them.
  class Session {
   public:
    // The mutex is taken before Begin touches the store. It is not recursive, so a thread that
    // opens a second session while it holds one would block on itself.
    Session(Store& store, bool exclusive) : store_(store), lock_(store.mutex_) { ok_ = store_.Begin(exclusive); }
    // End runs before the member lock_ is destroyed, so the file lock is given up while the mutex
    // is still held.
    ~Session() { store_.End(); }
    // False only for a writing session whose lock file could not be opened. A reading session then
    // works on an empty registry.
    bool ok() const { return ok_; }

   private:
    Store& store_;
    std::unique_lock<std::mutex> lock_;
    bool ok_ = false;
  };

  // The pointer may be followed only during a session, since a later one may reload the tree.
  RegKey* Root(int r) { return &roots_[r]; }
  // Grows on every reload, save and change of root, so an unchanged number means that no watched
  // value needs a comparison.
  unsigned long long Changes() const { return changes_; }
  bool Save();

 private:
  bool Begin(bool exclusive);
  void End();
  void Refresh();
  void RemoveStaleStaging();

  std::mutex mutex_;
  unsigned generation_ = 0;
  std::string folder_, file_, lockFile_;
  int lockFd_ = -1;
  pid_t lockPid_ = 0;
  RegKey roots_[4];
  std::vector<Line> lines_;  // of the file as last read or written
  bool haveFile_ = false;
  bool swept_ = false;
  // The file's state when it was last read or written; Refresh compares inode, size and both times
  // with it.
  struct stat identity_{};
  unsigned long long changes_ = 0;
};

bool Store::Begin(bool exclusive) {
  unsigned generation = RootGeneration();
  // The device root has changed, so the paths, the lock and the contents of the old one are all
  // dropped before anything is read.
  if (generation != generation_) {
    generation_ = generation;
    folder_ = PlatformDeviceRoot();
    file_ = folder_ + "/registry.txt";
    lockFile_ = folder_ + "/registry.lock";
    if (lockFd_ >= 0) close(lockFd_);
    lockFd_ = -1;
    for (auto& r : roots_) r.Clear();
    lines_.clear();
    haveFile_ = false;
    swept_ = false;
    ++changes_;
  }
  // A forked child must not share its parent's lock.
  if (lockFd_ >= 0 && lockPid_ != getpid()) {
    close(lockFd_);
    lockFd_ = -1;
  }
  if (lockFd_ < 0) {
    // Only a writer creates the device folder, so merely asking for a value leaves no folder
    // behind.
    if (exclusive) MakeFolders(folder_);
    lockFd_ = open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    lockPid_ = getpid();
  }
  if (lockFd_ < 0) {
    // No device folder yet: an empty registry that cannot be written.
    if (haveFile_) ++changes_;
    for (auto& r : roots_) r.Clear();
    lines_.clear();
    haveFile_ = false;
    return !exclusive;
  }
  while (flock(lockFd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
  }
  // Done once per device root and only after the lock is held, when no other process that follows
  // the lock can be in the middle of a save.
  if (!swept_) {
    swept_ = true;
    RemoveStaleStaging();
  }
  Refresh();
  return true;
}

// A process killed while it saved leaves its "registry.txt.<pid>.tmp" behind. Saving needs
// the exclusive lock, which no one holds while this process holds the lock, but the file
// of a process that still runs is left alone all the same.
void Store::RemoveStaleStaging() {
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "registry.txt.", suffix = ".tmp";
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The name must be longer than prefix and suffix together, so at least one character is left
    // between them: "registry.txt.1234.tmp" leaves "1234".
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Ten digits are enough for a 32-bit number and keep stoull from overflowing, which would
    // throw.
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const unsigned long long pid = std::stoull(digits);
    // A number beyond 32 bits is left alone, because the cast to DWORD would cut it down to the id
    // of some other process.
    if (pid == static_cast<unsigned long long>(getpid()) || pid > 0xFFFFFFFFull ||
        PlatformProcessExists(static_cast<DWORD>(pid))) {
      continue;
    }
    unlink((folder_ + "/" + name).c_str());
  }
  closedir(dir);
}

void Store::End() {
  // Only the lock is released. The descriptor stays open for the next session.
  if (lockFd_ >= 0) flock(lockFd_, LOCK_UN);
}

void Store::Refresh() {
  struct stat st{};
  // Without a file the registry is empty, and the counter moves only if there was a file before.
  if (stat(file_.c_str(), &st) != 0) {
    if (haveFile_) {
      for (auto& r : roots_) r.Clear();
      lines_.clear();
      haveFile_ = false;
      ++changes_;
    }
    return;
  }
  // With an equal identity the tree and the lines in memory are still right, which spares a parse
  // in each session.
  if (haveFile_ && st.st_ino == identity_.st_ino && st.st_size == identity_.st_size &&
      st.st_mtim.tv_sec == identity_.st_mtim.tv_sec && st.st_mtim.tv_nsec == identity_.st_mtim.tv_nsec &&
      st.st_ctim.tv_sec == identity_.st_ctim.tv_sec && st.st_ctim.tv_nsec == identity_.st_ctim.tv_nsec) {
    return;
  }
  std::string text;
  if (FILE* f = std::fopen(file_.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  // This replaces the whole tree, so RegKey and Value pointers from before the call are no longer
  // valid.
  Parse(text, roots_, file_, &lines_, true);
  haveFile_ = true;
  // The state from before the reading is stored. If something changed the file during the read,
  // the next comparison sees a difference and reads it again.
  identity_ = st;
  ++changes_;
}

bool Store::Save() {
  // Where each key's lines and each value's last line stand in the file as read.
  auto keyOf = [this](const Line& line) -> RegKey* {
    RegKey* key = &roots_[line.root];
    for (const auto& name : line.path) {
      if ((key = key->Child(name)) == nullptr) break;
    }
    return key;
  };
  // Runs parallel to lines_. Null marks an Other line or a key that is no longer in the tree, and
  // the output loop tells the two apart by the line's kind.
  std::vector<RegKey*> keys(lines_.size(), nullptr);
  std::set<const RegKey*> inFile;
  std::map<const RegKey*, size_t> lastLineOfKey, lastLineOfTree;
  std::map<const Value*, size_t> lastLineOfValue;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Line::Kind::Other || (keys[i] = keyOf(lines_[i])) == nullptr) continue;
    // A header holds its key's parents as well: they need no header of their own.
    RegKey* parent = &roots_[lines_[i].root];
    inFile.insert(parent);
    lastLineOfTree[parent] = i;
    for (const auto& name : lines_[i].path) {
      // Every key on the way to a line's key counts as present in the file, so a key absent from
      // this set has no descendants in the file either.
      inFile.insert(parent = parent->Child(name));
      lastLineOfTree[parent] = i;
    }
    lastLineOfKey[keys[i]] = i;
    if (lines_[i].kind == Line::Kind::Value) {
      // Later lines overwrite earlier ones, so of two lines with the same name the last one, whose
      // data the tree took over, is recorded.
      if (const Value* v = keys[i]->FindValue(lines_[i].value.name)) lastLineOfValue[v] = i;
    }
  }

  // A new key follows the last line of its closest parent in the file, else the end.
  std::map<size_t, std::u16string> newKeysAfter;
  std::u16string newKeysAtEnd;
  std::function<void(const RegKey&, const std::u16string&, bool, std::u16string*)> place;
  // Walks down the tree with the insertion point of the closest ancestor that is in the file.
  // WriteNewKeys handles a whole new subtree, so the walk stops there.
  place = [&](const RegKey& key, const std::u16string& path, bool isRoot, std::u16string* anchor) {
    // The pointer into the map stays valid while further entries are added, because std::map does
    // not move its elements.
    if (auto it = lastLineOfTree.find(&key); it != lastLineOfTree.end()) anchor = &newKeysAfter[it->second];
    if (inFile.count(&key) == 0) {
      WriteNewKeys(anchor != nullptr ? *anchor : newKeysAtEnd, key, path, isRoot, inFile);
      return;
    }
    for (const auto& child : key.children) place(*child, path + u"\\" + child->name, false, anchor);
  };
  for (int r : kWriteOrder) place(roots_[r], kRootNames[r], true, nullptr);

  std::u16string out;
  if (lines_.empty()) out = u"# Device registry: a [key] line, then its values as \"name\"=data lines.\n";
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    RegKey* key = keys[i];
    if (line.kind == Line::Kind::Other) {
      out += Utf8ToUtf16(line.text) + u'\n';
      continue;
    }
    // Leaving out these lines is what removes a deleted key, with its subkeys, from the file.
    if (key == nullptr) continue;  // the key was deleted
    if (line.kind == Line::Kind::Header) {
      // A value that is gone from the tree matches nothing here, so its line is dropped.
      out += Utf8ToUtf16(line.text) + u'\n';
    } else if (const Value* v = key->FindValue(line.value.name)) {
      // An earlier line of the same name was overridden by the last one as read: left alone.
      bool same = v->type == line.value.type && v->data == line.value.data;
      // Only the last line of a changed value is written anew. With lines "x"=dword:1 and
      // "x"=dword:2, setting x to 3 keeps the first and turns the second into "x"=dword:00000003.
      out += (lastLineOfValue[v] != i || same ? Utf8ToUtf16(line.text) : ValueText(*v)) + u'\n';
    }
    // New values of the key follow its last line.
    if (lastLineOfKey[key] == i) {
      for (const auto& v : key->values) {
        if (lastLineOfValue.count(&v) == 0) out += ValueText(v) + u'\n';
      }
    }
    if (auto it = newKeysAfter.find(i); it != newKeysAfter.end()) out += it->second;
  }
  out += newKeysAtEnd;

  std::string bytes = Utf16ToUtf8(out);
  // Staged in the same folder, since rename cannot cross file systems. The process id keeps
  // writers apart, and the name has the form that RemoveStaleStaging looks for.
  std::string temp = file_ + "." + std::to_string(getpid()) + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out what is still buffered, so its result counts as well. It stands on the left
  // so that it also runs after a failed write.
  ok = std::fclose(f) == 0 && ok;
  // The rename replaces the old file in one step: readers see the old text or the new one, and a
  // failure before it leaves the old file as it was.
  if (!ok || std::rename(temp.c_str(), file_.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  RegKey written[4];
  // Parsed into scratch roots just to obtain the lines of the new text; the tree in memory already
  // holds the contents. Skipped lines are not reported a second time.
  Parse(bytes, written, file_, &lines_, false);
  struct stat st{};
  if (stat(file_.c_str(), &st) == 0) {
    // Taking over the new identity keeps the next session from reading back what was written here.
    identity_ = st;
    haveFile_ = true;
  }
  ++changes_;
  return true;
}

Store& TheStore() {
  // Created at first use and not destroyed, so registry calls from static destructors still find
  // it.
  static Store* store = new Store;
  return *store;
}

// ---- keys -------------------------------------------------------------------------------

bool SplitPath(LPCWSTR subKey, Path* path) {
  // A null subkey names the key itself and leaves the given path as it is.
  if (subKey == nullptr) return true;
  std::u16string part;
  for (const WCHAR* p = subKey;; ++p) {
    if (*p == 0 || *p == u'\\') {
      if (part.size() > kMaxKeyName) return false;
      // Empty parts vanish: "A\\B\" with a doubled and a trailing backslash gives A and B.
      if (!part.empty()) path->push_back(part);
      // Target puts the handle's own path in first, so the limit applies to the full depth and not
      // just to the part given here.
      if (path->size() > kMaxDepth) return false;
      part.clear();
      if (*p == 0) return true;
    } else if (*p < 0x20) {
      // Key names are written into headers without escapes, so a line break in one would split the
      // header and spoil the file.
      return false;
    } else {
      part += *p;
    }
  }
}

// The root and path that key\subKey names.
LONG Target(HKEY key, LPCWSTR subKey, int* root, Path* path) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  // The predefined roots are plain numbers and not entries of the handle table: 0x80000001 gives
  // index 1, HKEY_CURRENT_USER.
  if (value >= 0x80000000u && value <= 0x80000003u) {
    *root = static_cast<int>(value - 0x80000000u);
    path->clear();
  } else {
    auto k = Lookup<KeyObject>(key, Kind::Key);
    if (!k) return ERROR_INVALID_HANDLE;
    *root = k->root;
    *path = k->path;
  }
  return SplitPath(subKey, path) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

RegKey* Find(Store& store, int root, const Path& path) {
  RegKey* key = store.Root(root);
  for (const auto& name : path) {
    // The result may be followed only while the session is held.
    key = key->Child(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// The key an open handle names, with ERROR_KEY_DELETED when it went away.
LONG OpenKey(Store& store, HKEY key, RegKey** out) {
  int root = 0;
  Path path;
  LONG r = Target(key, nullptr, &root, &path);
  if (r != ERROR_SUCCESS) return r;
  *out = Find(store, root, path);
  // Roots are not deleted, so this error arises only for a handle with a path.
  return *out != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewKeyHandle(int root, Path path) {
  auto k = std::make_shared<KeyObject>();
  k->root = root;
  k->path = std::move(path);
  return static_cast<HKEY>(InsertHandle(k));
}

// ---- notifications ----------------------------------------------------------------------

std::atomic<REGNOTIFYPOSTPROC> g_poster{nullptr};
// Guards the list, g_checkedChanges and the compared state of each notification.
// RegistryCheckNotifications takes it before opening a session, so it must not be taken while a
// session is open.
std::mutex g_notifyMutex;
// The handle table owns the notifications; closing the handle in any way ends one.
std::vector<std::weak_ptr<NotifyObject>>& Notifications() {
  static auto* list = new std::vector<std::weak_ptr<NotifyObject>>;
  return *list;
}
// Starts at a number the change counter does not reach, so the first check with a live
// notification always compares.
unsigned long long g_checkedChanges = ~0ull;

// Reads the watched value into present/value (with the store's session held).
void ReadWatched(Store& store, const NotifyObject& n, bool* present, Value* value) {
  RegKey* key = Find(store, n.root, n.path);
  Value* v = key != nullptr ? key->FindValue(n.valueName) : nullptr;
  *present = v != nullptr;
  // When the value is absent *value is left alone, and present alone carries the answer.
  if (v != nullptr) *value = *v;
}

}  // namespace
}  // namespace platform

using namespace platform;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int root = 0;
  Path path;
  LONG r = Target(key, subKey, &root, &path);
  if (r != ERROR_SUCCESS) return r;
  {
    // Reading access is enough, and the inner block ends the session before the handle is created.
    Store::Session session(TheStore(), false);
    if (Find(TheStore(), root, path) == nullptr) return ERROR_FILE_NOT_FOUND;
  }
  *result = NewKeyHandle(root, std::move(path));
  return *result != nullptr ? ERROR_SUCCESS : ERROR_TOO_MANY_OPEN_FILES;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int root = 0;
  Path path;
  LONG r = Target(key, subKey, &root, &path);
  if (r != ERROR_SUCCESS) return r;
  bool created = false;
  {
    Store& store = TheStore();
    Store::Session session(store, true);
    if (!session.ok()) return ERROR_CANTWRITE;
    if (Find(store, root, path) == nullptr) {
      RegKey* base = nullptr;
      // The key behind the handle must still exist. Without this test MakePath would bring a
      // deleted parent back along with the new subkey.
      r = OpenKey(store, key, &base);
      if (r != ERROR_SUCCESS) return r;
      MakePath(store.Root(root), path);
      // The file is written only when something was created. A new key has no values, so no
      // watched value can have changed and no check follows.
      if (!store.Save()) return ERROR_CANTWRITE;
      created = true;
    }
  }
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewKeyHandle(root, std::move(path));
  return *result != nullptr ? ERROR_SUCCESS : ERROR_TOO_MANY_OPEN_FILES;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  Store::Session session(store, false);
  RegKey* k = nullptr;
  LONG r = OpenKey(store, key, &k);
  if (r != ERROR_SUCCESS) return r;
  Value* v = k->FindValue(valueName != nullptr ? valueName : u"");
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  // Set before the size is tested, so a caller that gets ERROR_MORE_DATA learns the type too.
  if (type != nullptr) *type = v->type;
  DWORD size = static_cast<DWORD>(v->data.size());
  // Without a buffer this is a size query. With one that is too small, nothing is copied and
  // *dataSize tells the size needed.
  if (data == nullptr) {
    if (dataSize != nullptr) *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size > 0) std::memcpy(data, v->data.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

namespace {

// Applies a change to the key an open handle names, saves the registry and tells the
// watchers of this process.
template <typename Change>
LONG ChangeKey(HKEY key, Change change) {
  {
    Store& store = TheStore();
    Store::Session session(store, true);
    if (!session.ok()) return ERROR_CANTWRITE;
    RegKey* k = nullptr;
    LONG r = OpenKey(store, key, &k);
    // If the change reports an error, such as a value that does not exist, the file is not
    // written.
    if (r == ERROR_SUCCESS) r = change(*k);
    if (r != ERROR_SUCCESS) return r;
    if (!store.Save()) return ERROR_CANTWRITE;
  }
  // Stands outside the block because it opens a session itself and would otherwise wait for the
  // mutex held by this one.
  RegistryCheckNotifications();
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (data == nullptr && dataSize > 0) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && dataSize != 4) return ERROR_INVALID_PARAMETER;
  Value v;
  v.name = valueName != nullptr ? valueName : u"";
  v.type = type;
  if (dataSize > 0) v.data.assign(data, data + dataSize);
  // Cuts the text at its first zero and adds one terminator: the bytes 41 00 are stored as 41 00
  // 00 00. The value can then be written in quotes.
  if (type == REG_SZ) v.data = StringData(StringOf(v.data));
  return ChangeKey(key, [&](RegKey& k) -> LONG {
    // Moves the captured value away, which is all right because ChangeKey calls the function at
    // most once.
    k.SetValue(std::move(v));
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  // A null name means the default value, as in RegSetValueExW.
  std::u16string_view name = valueName != nullptr ? valueName : u"";
  return ChangeKey(key, [&](RegKey& k) -> LONG {
    auto it = k.values.begin();
    while (it != k.values.end() && !EqualsNoCase(it->name, name)) ++it;
    if (it == k.values.end()) return ERROR_FILE_NOT_FOUND;
    k.values.erase(it);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  int root = 0;
  Path path;
  LONG r = Target(key, subKey, &root, &path);
  if (r != ERROR_SUCCESS) return r;
  if (path.empty()) return ERROR_INVALID_PARAMETER;  // roots stay
  {
    Store& store = TheStore();
    Store::Session session(store, true);
    if (!session.ok()) return ERROR_CANTWRITE;
    // The search goes to the parent, since its children vector owns the key. With a null subkey
    // the key behind the handle itself is deleted.
    Path parentPath(path.begin(), path.end() - 1);
    RegKey* parent = Find(store, root, parentPath);
    if (parent == nullptr || parent->Child(path.back()) == nullptr) return ERROR_FILE_NOT_FOUND;
    auto& c = parent->children;
    for (auto it = c.begin(); it != c.end(); ++it) {
      if (EqualsNoCase((*it)->name, path.back())) {
        // Destroys the key together with its values and its whole subtree. The iterator is invalid
        // afterwards, so the loop ends at once.
        c.erase(it);
        break;
      }
    }
    if (!store.Save()) return ERROR_CANTWRITE;
  }
  RegistryCheckNotifications();
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  if (value >= 0x80000000u && value <= 0x80000003u) return ERROR_SUCCESS;
  // Looked up by kind first, so a handle of another sort passed in by mistake is not closed.
  if (!Lookup<KeyObject>(key, Kind::Key)) return ERROR_INVALID_HANDLE;
  RemoveHandle(key);
  return ERROR_SUCCESS;
}

namespace {

// Reads one value of root\subKey.
LONG GetValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* type, std::vector<BYTE>* data) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyExW(root, subKey, 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) return r;
  DWORD size = 0;
  // Asks for the size, then reads. These are two sessions, so another process may change the value
  // in between: a longer one makes the second call fail with ERROR_MORE_DATA, and a shorter one is
  // cut to its real size below.
  r = RegQueryValueExW(key, valueName, nullptr, type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    data->resize(size);
    r = RegQueryValueExW(key, valueName, nullptr, type, data->data(), &size);
    data->resize(size);
  }
  RegCloseKey(key);
  return r;
}

HRESULT SetValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  // Creates the key and any missing parents, so callers can set a value under a path that does not
  // exist yet.
  LONG r = RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (r == ERROR_SUCCESS) {
    r = RegSetValueExW(key, valueName, 0, type, data, size);
    RegCloseKey(key);
  }
  return HRESULT_FROM_WIN32(r);
}

}  // namespace

HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data) {
  if (data == nullptr) return E_INVALIDARG;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  LONG r = GetValue(root, subKey, valueName, &type, &bytes);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  // No conversion takes place: a number stored as text is refused, not parsed.
  if (type != REG_DWORD || bytes.size() != 4) return E_INVALIDARG;
  std::memcpy(data, bytes.data(), 4);
  return S_OK;
}

HRESULT RegistryGetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPWSTR data, UINT cchData) {
  if (data == nullptr || cchData == 0) return E_INVALIDARG;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  LONG r = GetValue(root, subKey, valueName, &type, &bytes);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  if (type != REG_SZ && type != REG_EXPAND_SZ) return E_INVALIDARG;
  std::u16string text = StringOf(bytes);
  // The terminator needs room as well: "abc" takes a buffer of four. A smaller one is left
  // untouched.
  if (text.size() + 1 > cchData) return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
  text.copy(data, text.size());
  data[text.size()] = 0;
  return S_OK;
}

HRESULT RegistrySetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD data) {
  BYTE bytes[4];
  std::memcpy(bytes, &data, 4);
  return SetValue(root, subKey, valueName, REG_DWORD, bytes, 4);
}

HRESULT RegistrySetString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR data) {
  if (data == nullptr) return E_INVALIDARG;
  // The terminator is part of the stored data, so "abc" is passed on as 8 bytes.
  std::vector<BYTE> bytes = StringData(data);
  return SetValue(root, subKey, valueName, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
}

HRESULT RegistryNotifyWindow(HKEY root, LPCWSTR subKey, LPCWSTR valueName, HWND window, UINT msg, DWORD userData,
                             NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify) {
  if (notify == nullptr || window == nullptr) return E_INVALIDARG;
  *notify = nullptr;
  // Conditional notifications are refused, so a caller cannot take an ignored condition for one
  // that is honoured.
  if (condition != nullptr) return E_NOTIMPL;
  auto n = std::make_shared<NotifyObject>();
  LONG r = Target(root, subKey, &n->root, &n->path);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  n->valueName = valueName != nullptr ? valueName : u"";
  n->window = window;
  n->msg = msg;
  n->userData = userData;
  {
    Store::Session session(TheStore(), false);
    // Records the present state as the starting point, so only later changes are reported. A value
    // that is absent now is reported once it appears.
    ReadWatched(TheStore(), *n, &n->present, &n->last);
  }
  HANDLE h = InsertHandle(n);
  if (h == nullptr) return E_OUTOFMEMORY;
  {
    std::lock_guard<std::mutex> lock(g_notifyMutex);
    // The list holds only a weak reference, while the handle table keeps the object alive.
    Notifications().push_back(n);
  }
  *notify = static_cast<HREGNOTIFY>(h);
  return S_OK;
}

HRESULT RegistryCloseNotification(HREGNOTIFY notify) {
  auto n = Lookup<NotifyObject>(notify, Kind::Notify);
  if (!n) return E_INVALIDARG;
  // The entry in the list merely expires here; the next RegistryCheckNotifications removes it.
  RemoveHandle(notify);
  return S_OK;
}

void RegistrySetNotifyPoster(REGNOTIFYPOSTPROC post) { g_poster.store(post); }

DWORD RegistryCheckNotifications() {
  struct Post {
    HWND window;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  // Messages are collected first and posted after both locks are released, so the poster may call
  // the registry again.
  std::vector<Post> posts;
  {
    std::lock_guard<std::mutex> lock(g_notifyMutex);
    // Strong references keep the notifications alive during the comparison even if their handles
    // are closed meanwhile.
    std::vector<std::shared_ptr<NotifyObject>> live;
    auto& list = Notifications();
    for (auto it = list.begin(); it != list.end();) {
      if (auto n = it->lock()) {
        live.push_back(std::move(n));
        ++it;
      } else {
        it = list.erase(it);
      }
    }
    if (live.empty()) return 0;
    Store& store = TheStore();
    Store::Session session(store, false);
    // Opening the session above has already picked up changes made by other processes, so they are
    // seen here as well.
    if (store.Changes() == g_checkedChanges) return 0;
    g_checkedChanges = store.Changes();
    for (auto& n : live) {
      bool present = false;
      Value now;
      ReadWatched(store, *n, &present, &now);
      // A value that was absent and still is counts as unchanged, and its data is not looked at.
      if (present == n->present && (!present || (now.type == n->last.type && now.data == n->last.data))) continue;
      n->present = present;
      n->last = now;
      // Stays 0 for a deleted value or one that is not a four-byte DWORD, so a receiver cannot
      // tell those cases from a DWORD of 0 by this alone.
      LPARAM lParam = 0;
      if (present && now.type == REG_DWORD && now.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, now.data.data(), 4);
        lParam = static_cast<LPARAM>(d);
      }
      posts.push_back(Post{n->window, n->msg, static_cast<WPARAM>(n->userData), lParam});
    }
  }
  REGNOTIFYPOSTPROC post = g_poster.load();
  DWORD count = 0;
  for (const Post& p : posts) {
    // Counts only the posts that were accepted. The compared state has already moved on, so a
    // change found while no poster is set is not posted later.
    if (post != nullptr && post(p.window, p.msg, p.wParam, p.lParam)) ++count;
  }
  return count;
}
