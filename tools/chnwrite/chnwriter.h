// Chinese language database writer: the inverse of the engine's reader, table by
// table, from a ChnDbSource (parsed from a readable source file or converted from
// the Debian word data).
//
// Character indexes are given in the order the database numbers them: ordinary
// characters (in reading order when a phonetic table is written), then the
// special characters, then the extra ones; the direct range follows the limit L.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace chnwrite {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

inline constexpr u32 kHeaderSize = 113;  // every header field, trie and code table included
inline constexpr unsigned kMaxGroups = 4;
inline constexpr unsigned kMaxIndexesPerChar = 8;  // the reader's character cache
inline constexpr unsigned kMaxSubGroups = 12;
inline constexpr unsigned kMaxCodeLetters = 5;
inline constexpr unsigned kMaxKeyLetters = 8;  // a key's letter choice is one 4-bit value, both cases
inline constexpr unsigned kMaxKeyIndexStates = 60000;

struct ChnChar {
  char16_t ch = 0;
  std::string reading;  // Pinyin letters, lower case; empty in a stroke-only database
  u8 tones = 0;         // bit t-1 for tone t
  u8 weight = 0;        // the character byte table
};

// The header of the phonetic sub-database as the reader takes it apart.
struct ChnSubHeader {
  u8 version = 3;
  u8 flags = 0x02;  // 0x02: one group count table; 0x10: codes carry a flag bit
  u8 kind = 0;      // byte 57
  u16 groupMask = 0;
  std::vector<u8> codeCounts;  // per code (at most 12)
  std::vector<std::vector<u16>> groupCodes;  // per group (at most 12): its codes
  // With key groups in a phonetic table the writer adds the key index: the groups
  // are the keys, their letters both cases. States beyond the limit end the index.
  unsigned keyIndexStates = kMaxKeyIndexStates;
  u16 charLevels[3] = {16, 0, 0};
  u16 charEscape = 0xFFFF;
  u16 codeLevels[3] = {16, 0, 0};
  u16 codeEscape = 0xFFFF;
};

// A phrase of the database: character indexes (the first an ordinary character)
// and the weight the candidate list ranks it by.
struct ChnPhraseSource {
  std::vector<u16> indexes;
  u8 weight = 0;
};

inline constexpr unsigned kMaxPhraseChars = 62;  // a long group holds at most 127 bytes

// An entry of the single-character table: a character index and the weight its
// character is offered with alone.
struct ChnSingleSource {
  u16 index = 0;
  u8 weight = 0;
};

// A stroke component's entry: the characters it stands for (the first is the base
// of its followers), related components and follower characters.
struct ChnComponentSource {
  std::vector<char16_t> chars;
  std::vector<char16_t> related;
  std::vector<char16_t> followers;
};

struct ChnDbSource {
  u16 id = 225;
  u8 versionByte = 1;  // header byte 32
  u8 editionByte = 0;  // header byte 47
  u8 content[4] = {1, 0, 0, 0};
  u32 headerSize = kHeaderSize;
  bool pinyin = false;
  bool bopomofo = false;
  bool stroke = false;
  bool codes = false;  // the Cangjie/Quick code table
  std::vector<ChnChar> chars;  // ordinary characters in index order
  std::vector<ChnChar> specials;
  std::vector<ChnChar> extras;
  char16_t directFirst = 0;  // 0: no direct range
  char16_t directLast = 0;
  std::map<char16_t, std::vector<std::string>> strokes;  // digits 1-5 per character
  std::map<char16_t, std::vector<std::string>> cangjie;  // letters a-z per character
  std::map<char16_t, ChnComponentSource> components;     // by component character (the direct range)
  std::vector<u16> groupStarts;  // starts of phrase banks 2.. (at most 3); with phrases they follow from the data
  std::vector<ChnPhraseSource> phrases;
  std::vector<u16> frequentAlone;  // most frequent first: offered when nothing was committed
  std::vector<u16> frequentAfter;  // offered after a committed phrase
  // The single-character table (any order; each index once). In a database with a
  // stroke-table index space it also gets a section of stroke-table indexes: each
  // entry's character's first one, with the same weight.
  std::vector<ChnSingleSource> singles;
  // Per key (a database code): up to four followers, each an offset from the first
  // special character (0-14) with its weight.
  std::map<u16, std::vector<std::pair<u8, u8>>> followers;
  bool subDatabase = false;
  ChnSubHeader sub;
};

// One row of the stroke-table index space (the code space of stroke, Cangjie, Quick).
struct StrokeRow {
  char16_t ch;
  std::string strokes;
};

// One syllable of the syllable trie: its spelling codes ('A'-'Z' then 'a'-'z', or
// 0xC0 + n then 0x80 + n for Bopomofo letter n) and its 12-bit score.
struct TrieSyllable {
  std::vector<u8> codes;
  u16 score = 0;
};

// Positions (bytes) of the tables written, for tests and the host program.
struct ChnDbLayout {
  std::map<std::string, u32> tables;
  std::vector<StrokeRow> strokeRows;
  u32 limit = 0;  // L
  u32 keyIndexStates = 0;  // states of the key index written
  bool keyIndexComplete = false;  // every state reachable got its block
  std::map<u8, std::vector<TrieSyllable>> trieSyllables;  // by sub-trie kind: 0 Pinyin, 1 Bopomofo
};

// Lays the source out as a database. False with a message when the source asks for
// something the format cannot hold.
bool WriteChnDb(const ChnDbSource& source, std::vector<u8>& out, std::string& error, ChnDbLayout* layout = nullptr);

// --- The syllable trie ------------------------------------------------------------------
struct TrieParameters {
  u8 sorted = 0;    // 1: the matcher keeps its alternatives in letter order
  u8 lookBack = 6;  // the most symbols one syllable spans
  u32 joinPenalty = 4096;  // above any one syllable: fewer syllables first
};
inline constexpr u8 kTriePinyin = 0, kTrieBopomofo = 1;
// A sub-trie: its header, node area and string area.
bool EncodeSubTrie(const std::vector<TrieSyllable>& syllables, const TrieParameters& parameters,
                   std::vector<u8>& out, std::string& error);
// The table: the directory of {kind, offset} and the sub-tries after it.
void EncodeTrieTable(const std::vector<std::pair<u8, std::vector<u8>>>& subTries, std::vector<u8>& out);
// The syllables of the readings with scores from their characters' weights.
std::vector<TrieSyllable> TrieSyllablesOf(const ChnDbSource& source, bool bopomofo);

// The hash the reader checks (h = h * 65599 + byte over all bytes but 38 and 39).
u16 ChnDbHash(const std::vector<u8>& bytes);
void SignChnDb(std::vector<u8>& bytes);

// The readable source format (tests/data/chinese/README.md). False with "line N: ...".
bool ParseChnSource(const std::string& text, ChnDbSource& source, std::string& error);

// Pinyin syllable to Bopomofo letters (U+3105..U+3129); empty when not a syllable.
std::u16string PinyinToBopomofo(const std::string& pinyin);
// The 24-bit packed Pinyin syllable, 0xFFFFFF when it has no code.
u32 PackPinyin(const std::string& pinyin);

// Converters from the Debian word data (rime dictionaries and the essay frequencies).
struct RimeData {
  std::string pinyinDict;   // luna_pinyin.dict.yaml
  std::string essay;        // essay.txt
  std::string strokeDict;   // stroke.dict.yaml
  std::string cangjieDict;  // cangjie5.dict.yaml
  std::string quickDict;    // quick5.dict.yaml (whole Cangjie codes, as the Quick mode reads them)
};
// A phrase of the essay with its reading (syllables, space-separated) and its count.
struct EssayPhrase {
  std::u16string text;
  std::string reading;
  double count = 0;
};
// Every tenth phrase of the essay (by a hash of its text) is held out: it gives the
// database neither a phrase nor a weight, so that text typed from these phrases is
// new to it. Single characters are never held out.
bool EssayHeldOut(const std::u16string& phrase);
// Phrases take at most this many bytes of the phrase index (four banks of 64 KiB,
// less a margin for the lists that run past a bank's end).
inline constexpr unsigned kPhraseBudget = 4 * 65536 - 2048;
// heldOut, when given, receives the held-out phrases whose characters the database
// has with their reading, most frequent first.
bool ConvertRime(const RimeData& data, ChnDbSource& source, std::string& error, unsigned maxChars,
                 std::vector<EssayPhrase>* heldOut = nullptr);

}  // namespace chnwrite
