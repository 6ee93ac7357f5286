// Language database (LDB) writer: turns a word list in frequency order into a
// signed database that both engine releases read.
//
// Writing happens in two steps so tests can build damaged or unusual files
// without a second writer: PlanLdb turns words into an LdbLayout (header
// fields, alphabet, code tables, coded sections, pairs), BuildLdb lays a
// layout out as bytes and signs it. A layout may be edited in between.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ldbwrite {

// File positions and limits of the format.
inline constexpr std::uint32_t kOffDbType = 32;
inline constexpr std::uint32_t kOffLayoutVersion = 33;
inline constexpr std::uint32_t kOffBlockCount = 35;
inline constexpr std::uint32_t kOffFormat = 51;
inline constexpr std::uint32_t kOffContentVersion = 53;
inline constexpr std::uint32_t kOffLanguage = 57;  // low byte, then high byte
inline constexpr std::uint32_t kOffHash = 63;
inline constexpr std::uint32_t kOffTables = 65;
inline constexpr unsigned kMaxSections = 32;  // one per word length: also the longest word
inline constexpr unsigned kMaxAlphabet = 136;
inline constexpr unsigned kCodeCount = 255;
inline constexpr unsigned kMaxPairs = 256;     // the substitution store keeps one bit per pair
inline constexpr unsigned kMaxPairText = 64;   // units of a shortcut or a substitution
inline constexpr std::uint32_t kMaxFileSize = 0xFFFFFF;  // offsets are 24 bits

inline constexpr char16_t kEndOfWord = 0x0000;
inline constexpr char16_t kEndOfSection = 0x16FD;
inline constexpr char16_t kSkipRecord = 0x16FE;
inline constexpr char16_t kRunExtension = 0x16FF;

inline constexpr std::uint8_t kEscape = 0xFF;
inline constexpr std::uint8_t kPairBlockKind = 2;

struct LdbPair {
  std::u16string shortcut;
  std::u16string substitution;
};

// An extra block of the block list that readers skip by its length.
struct LdbBlock {
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> payload;  // bytes after the kind and the length
};

enum class AlphabetOrder { Frequency, CodePoint, Shuffled };
enum class SectionOrder { Ascending, Descending, Shuffled };

struct LdbWriterOptions {
  std::uint16_t language = 0;  // an id whose high byte is 0 is written with 0x100 added
  std::array<std::uint8_t, 4> contentVersion{1, 0, 0, 0};
  unsigned sectionCount = 0;   // 0: the length of the longest word
  unsigned codeCount = kCodeCount;  // code-table entries to use, 0..255
  bool pairedCodes = true;     // a run may be coded as two code bytes of one character
  unsigned skipStride = 64;    // coded bytes between skip records; 0: no skip records
  unsigned maxEntryRun = 65535;  // longest run one entry covers (1..65535)
  unsigned zeroRunEvery = 0;   // a zero-length entry after every n entries; 0: none
  AlphabetOrder alphabetOrder = AlphabetOrder::Frequency;
  SectionOrder sectionOrder = SectionOrder::Ascending;
  std::uint32_t seed = 1;      // for the shuffled orders
  std::vector<LdbBlock> extraBlocks;  // written before the pair block
  std::vector<LdbPair> pairs;
};

// What the coded sections contain, so tests can see which codings a variant used.
struct LdbStats {
  std::size_t codeRuns = 0;        // one code byte
  std::size_t pairedCodeRuns = 0;  // two code bytes of the same character
  std::size_t escapeRuns = 0;      // 0xFF, index, count
  std::size_t extendedRuns = 0;    // ... followed by 0xFF, extension index, high byte
  std::size_t zeroRuns = 0;
  std::size_t skipRecords = 0;
};

struct LdbLayout {
  std::uint8_t dbType = 3;
  std::uint8_t layoutVersion = 2;
  std::uint16_t format = 1;
  std::array<std::uint8_t, 4> contentVersion{1, 0, 0, 0};
  std::uint16_t language = 0;  // as stored (bytes 57, 58)
  std::vector<std::uint8_t> sectionOrder;  // one byte per section
  std::vector<std::uint16_t> alphabet;
  std::array<std::uint8_t, kCodeCount> codeChar{};
  std::array<std::uint8_t, kCodeCount> codeCount{};
  std::vector<std::vector<std::uint8_t>> sections;  // coded bytes of each section
  std::vector<LdbBlock> extraBlocks;
  std::vector<LdbPair> pairs;  // a pair block is written when not empty
  LdbStats stats;
};

// Plans the layout of `words` (frequency order, most frequent first).
// False with a message in `error` for input the format cannot hold.
bool PlanLdb(const std::vector<std::u16string>& words, const LdbWriterOptions& options,
             LdbLayout& layout, std::string& error);

// Lays the layout out and signs it. False when it does not fit the format's
// 24-bit offsets or its counts do not fit their fields.
bool BuildLdb(const LdbLayout& layout, std::vector<std::uint8_t>& out, std::string& error);

// PlanLdb followed by BuildLdb.
bool WriteLdb(const std::vector<std::u16string>& words, const LdbWriterOptions& options,
              std::vector<std::uint8_t>& out, std::string& error);

// h = h * 65599 + byte over every byte except the two that hold the hash.
std::uint32_t LdbHash(const std::vector<std::uint8_t>& bytes);
// Writes the low 16 bits of LdbHash into bytes 63-64 (after the file was edited).
void SignLdb(std::vector<std::uint8_t>& bytes);

// Input parsing. Each returns false with a message naming the line on bad input.

// One word per line, optionally followed by blanks and a count; counts, where
// given, must not increase. Blank lines and lines starting with '#' are skipped.
bool ParseWordList(const std::string& text, std::vector<std::u16string>& words,
                   std::string& error);
// The unigram section of an ARPA language model ("count word" lines after
// "\1-grams:"), sorted by count, most frequent first (equal counts keep file
// order), without the model's markers <unk>, <s>, </s> and <num>. With foldCapitals a
// capitalised word ("World") whose lower-case form is in the model adds its count to that
// form and is left out; one without a lower-case form (a name) stays.
bool ParseArpaUnigrams(const std::string& text, std::vector<std::u16string>& words,
                       std::string& error, bool foldCapitals = false);
// One pair per line: shortcut, a tab, substitution.
bool ParsePairList(const std::string& text, std::vector<LdbPair>& pairs, std::string& error);

// UTF-8 to UTF-16 for characters of the basic plane; false on anything else.
bool Utf8ToUtf16(const std::string& text, std::u16string& out);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace ldbwrite
