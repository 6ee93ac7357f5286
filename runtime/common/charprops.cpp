/*
 * Classifies 16-bit characters and converts their case from property tables built at compile time,
 * one byte per character. CharLookupBlock finds the table for a character's block; the byte there
 * gives CharClassify its class and, for letters, a case index. That index selects an offset in the
 * block's case record, which CharToLower adds and CharToUpper subtracts. The string tests are
 * built on the classes, and a separate set of rows maps a language byte to its punctuation. The
 * tables are constant, so the functions share no changing state and need no order of calls.
 */
#include "common/charprops.h"

#include <array>
#include <cstring>

namespace rt {
namespace {

// Property byte values. The low four bits only tell unknown and space apart from
// punctuation; bits 4-6 of a letter are its case index.
constexpr u8 kUnknown = 0x80;
constexpr u8 kPunct = 0x81;
constexpr u8 kSpace = 0x8F;
constexpr u8 kDigit = 0xF0;
// The index must be 1 to 6: Upper(0) would equal kUnknown and Upper(7) would equal kDigit.
// Upper(2) is 0xA0.
constexpr u8 Upper(int index) { return static_cast<u8>(0x80 | (index << 4)); }
// A clear top bit marks a letter that is not upper case; index 0 means it has no case conversion.
// Letter(2) is 0x20.
constexpr u8 Letter(int index) { return static_cast<u8>(index << 4); }

// A block of N property bytes starting at character first. Every byte begins as unknown, so
// characters no Set call names stay unknown, and a later Set overrides an earlier one.
template <std::size_t N>
struct Table {
  std::array<u8, N> bytes{};
  u16 first = 0;

  constexpr explicit Table(u16 start) : first(start) { bytes.fill(kUnknown); }
  constexpr Table& Set(u16 from, u16 to, u8 value) {
    // Both ends are included and must lie inside the block; when a table is built at compile time,
    // an index outside it does not compile. The u32 counter cannot wrap, even for a range ending
    // at 0xFFFF.
    for (u32 c = from; c <= to; ++c) bytes[c - first] = value;
    return *this;
  }
  // Case pairs of index 1 over [from, to]: upper-case on even or odd code points.
  constexpr Table& Pairs(u16 from, u16 to, bool upperEven) {
    // With upperEven true, 0x0100 is upper and 0x0101 lower case; with false, 0x0139 is upper and
    // 0x013A lower.
    for (u32 c = from; c <= to; ++c)
      bytes[c - first] = ((c % 2 == 0) == upperEven) ? Upper(1) : Letter(1);
    return *this;
  }
};

constexpr Table<256> MakeLatin() {
  Table<256> t(0x0000);
  t.Set(0x00, 0x0F, kSpace).Set(0x11, 0x11, kSpace).Set(0x1B, 0x20, kSpace);
  t.Set(0x7F, 0x7F, kSpace).Set(0x81, 0xA0, kSpace);
  t.Set(0x21, 0x2F, kPunct).Set(0x3A, 0x40, kPunct).Set(0x5B, 0x60, kPunct);
  t.Set(0x7B, 0x7E, kPunct).Set(0x80, 0x80, kPunct).Set(0xA1, 0xBF, kPunct);
  t.Set(0xD7, 0xD7, kPunct).Set(0xF7, 0xF7, kPunct);
  t.Set(0x30, 0x39, kDigit);
  // These codes get case index 1, whose offset in kLatinCase is 0: they classify as upper-case
  // letters, yet CharToLower returns them unchanged.
  t.Set(0x10, 0x10, Upper(1)).Set(0x12, 0x1A, Upper(1));
  t.Set(0x41, 0x5A, Upper(2)).Set(0xC0, 0xD6, Upper(2)).Set(0xD8, 0xDE, Upper(2));
  t.Set(0x61, 0x7A, Letter(2)).Set(0xE0, 0xF6, Letter(2)).Set(0xF8, 0xFE, Letter(2));
  // These two need indices of their own, since their upper-case forms are not 32 below them.
  t.Set(0xDF, 0xDF, Letter(3)).Set(0xFF, 0xFF, Letter(4));
  return t;
}

constexpr Table<128> MakeLatinExtended() {
  Table<128> t(0x0100);
  t.Pairs(0x0100, 0x0137, true).Pairs(0x014A, 0x0177, true);
  t.Pairs(0x0139, 0x0148, false).Pairs(0x0179, 0x017E, false);
  // These four lie between the runs of pairs and have no partner at distance 1, so they get index
  // 0. With them the whole block is covered.
  t.Set(0x0138, 0x0138, Letter(0)).Set(0x0149, 0x0149, Letter(0));
  t.Set(0x0178, 0x0178, Letter(0)).Set(0x017F, 0x017F, Letter(0));
  return t;
}

constexpr Table<128> MakeGreek() {
  Table<128> t(0x0380);
  t.Set(0x0386, 0x0386, Upper(1)).Set(0x0388, 0x038A, Upper(2)).Set(0x038C, 0x038C, Upper(3));
  t.Set(0x038E, 0x038F, Upper(4)).Set(0x0391, 0x03A1, Upper(6)).Set(0x03A3, 0x03AB, Upper(6));
  // Index 5 has the negative offset -26 in the first Greek record, so subtracting it moves 0x0390
  // up to 0x03AA.
  t.Set(0x0390, 0x0390, Letter(5)).Set(0x03AC, 0x03AC, Letter(1)).Set(0x03AD, 0x03AF, Letter(2));
  // 0x03C2 and 0x03C3 both become 0x03A3 in upper case, but 0x03A3 goes back to 0x03C3 only.
  t.Set(0x03B0, 0x03B0, Letter(1)).Set(0x03B1, 0x03C1, Letter(2)).Set(0x03C2, 0x03C2, Letter(3));
  t.Set(0x03C3, 0x03CB, Letter(2)).Set(0x03CC, 0x03CC, Letter(4)).Set(0x03CD, 0x03CE, Letter(5));
  return t;
}

constexpr Table<256> MakeCyrillic() {
  Table<256> t(0x0400);
  // 0x0400, 0x040D, 0x0450 and 0x045D are in no range here and so stay unknown.
  t.Set(0x0401, 0x040C, Upper(1)).Set(0x040E, 0x040F, Upper(1)).Set(0x0410, 0x042F, Upper(2));
  t.Set(0x0490, 0x0490, Upper(3));
  t.Set(0x0430, 0x044F, Letter(2)).Set(0x0451, 0x045C, Letter(1)).Set(0x045E, 0x045F, Letter(1));
  t.Set(0x0491, 0x0491, Letter(3));
  return t;
}

constexpr Table<128> MakeHebrew() {
  Table<128> t(0x0580);
  t.Set(0x05D0, 0x05EA, Letter(0));
  return t;
}

constexpr Table<256> MakeArabic() {
  Table<256> t(0x0600);
  t.Set(0x060C, 0x060D, kPunct).Set(0x061B, 0x061B, kPunct).Set(0x061F, 0x061F, kPunct);
  t.Set(0x066A, 0x066D, kPunct).Set(0x06D4, 0x06D4, kPunct);
  t.Set(0x0660, 0x0669, kDigit);
  t.Set(0x0621, 0x063A, Letter(0)).Set(0x0640, 0x0652, Letter(0));
  for (u16 c : {0x0679, 0x067E, 0x0686, 0x0688, 0x0691, 0x0698, 0x06A9, 0x06AF, 0x06BA, 0x06BE,
                0x06CC})
    t.Set(c, c, Letter(0));
  t.Set(0x06C1, 0x06C3, Letter(0)).Set(0x06D2, 0x06D3, Letter(0));
  return t;
}

constexpr Table<128> MakeDevanagari() {
  Table<128> t(0x0900);
  t.Set(0x0901, 0x0903, Letter(0)).Set(0x0905, 0x0939, Letter(0)).Set(0x093C, 0x094D, Letter(0));
  t.Set(0x0950, 0x0954, Letter(0)).Set(0x0958, 0x0963, Letter(0));
  t.Set(0x0964, 0x0965, kPunct).Set(0x0970, 0x0970, kPunct);
  t.Set(0x0966, 0x096F, kDigit);
  return t;
}

constexpr Table<128> MakeThai() {
  Table<128> t(0x0E00);
  t.Set(0x0E01, 0x0E39, Letter(0)).Set(0x0E3F, 0x0E44, Letter(0)).Set(0x0E46, 0x0E4C, Letter(0));
  t.Set(0x0E50, 0x0E59, kDigit);
  return t;
}

// General punctuation, currency, letterlike and mathematical signs, one table
// per 128 characters.
constexpr Table<128> MakeSigns(u16 first) {
  Table<128> t(first);
  struct Range {
    u16 from, to;
  };
  // One list serves all the sign tables; each call takes the ranges that lie wholly within its 128
  // characters. A range must therefore not cross a multiple of 128, or no table would take it.
  // MakeSigns(0x2080) takes only 0x20A1-0x20AF.
  constexpr Range ranges[] = {{0x200C, 0x200F}, {0x2013, 0x2014}, {0x2018, 0x201A},
                              {0x201C, 0x201E}, {0x2020, 0x2022}, {0x2026, 0x2026},
                              {0x2030, 0x2030}, {0x2033, 0x2033}, {0x2039, 0x203A},
                              {0x20A1, 0x20AF}, {0x2116, 0x2116}, {0x2160, 0x2160},
                              {0x2260, 0x2260}};
  for (const Range& r : ranges)
    if (r.from >= first && r.to < first + 128) t.Set(r.from, r.to, kPunct);
  return t;
}

constexpr Table<128> MakePresentationForms() {
  Table<128> t(0xFE80);
  for (u16 c : {0xFEE5, 0xFEF5, 0xFEF7, 0xFEF9, 0xFEFB}) t.Set(c, c, Letter(0));
  return t;
}

constexpr auto kLatin = MakeLatin();
constexpr auto kLatinExtended = MakeLatinExtended();
constexpr auto kGreek = MakeGreek();
constexpr auto kCyrillic = MakeCyrillic();
constexpr auto kHebrew = MakeHebrew();
constexpr auto kArabic = MakeArabic();
constexpr auto kDevanagari = MakeDevanagari();
constexpr auto kThai = MakeThai();
constexpr auto kSigns2000 = MakeSigns(0x2000);
constexpr auto kSigns2080 = MakeSigns(0x2080);
constexpr auto kSigns2100 = MakeSigns(0x2100);
constexpr auto kSigns2200 = MakeSigns(0x2200);
constexpr auto kPresentationForms = MakePresentationForms();

// The place in a record is the case index from the property byte: index 2 gives 32, the distance
// from 0x41 to 0x61.
constexpr CaseRecord kLatinCase[] = {{{1, 0, 32, 140, 166, 0, 0, 0}}};
constexpr CaseRecord kNoCase[] = {{{0, 0, 0, 0, 0, 0, 0, 0}}};  // U+00DF
constexpr CaseRecord kLatinExtendedCase[] = {{{0, 1, 0, 0, 0, 0, 0, 0}}};
// The second record applies from 944, which is 0x03B0, so one index can mean two offsets: 0x03AD
// has index 2 and loses 37 to give 0x0388, while 0x03B1 has index 2 and loses 32 to give 0x0391.
constexpr CaseRecord kGreekCase[] = {{{0, 38, 37, 64, 63, -26, 32, 944}},
                                     {{0, 5, 32, 31, 64, 63, 0, 0}}};
// 0x0401 + 80 is 0x0451, 0x0410 + 32 is 0x0430, and 0x0490 + 1 is 0x0491.
constexpr CaseRecord kCyrillicCase[] = {{{0, 80, 32, 1, 0, 0, 0, 0}}};

u8 PropertyOf(u16 c) {
  const u8* props = nullptr;
  const CaseRecord* records = nullptr;
  u16 start = 0;
  u16 mask = 0;
  if (!CharLookupBlock(c, &props, &records, &start, &mask)) return kUnknown;
  return props[(c - start) & mask];
}

// The range runs from Upper(1) to just below kDigit, which leaves out unknown, punctuation, space
// and digits.
bool IsUpperByte(u8 p) { return p >= 0x90 && p <= 0xEF; }

// Meaningful for letters only: a digit's byte would give 7, so callers test the kind of byte
// first.
int CaseIndexOf(u8 p) { return (p >> 4) & 7; }

// The offset of c's case index in its block's records, 0 without records.
i32 CaseOffset(u16 c, int index) {
  const u8* props = nullptr;
  const CaseRecord* rec = nullptr;
  u16 start = 0;
  u16 mask = 0;
  // Blocks without records, such as Hebrew, give 0. The loop below moves to the next record while
  // c has reached the character in v[7]; the 0 there in the last record is what ends it, so each
  // record list must finish with one.
  if (!CharLookupBlock(c, &props, &rec, &start, &mask) || rec == nullptr) return 0;
  while (rec->v[7] != 0 && c >= static_cast<u16>(rec->v[7])) ++rec;
  return rec->v[index];
}

}  // namespace

bool CharLookupBlock(u16 c, const u8** props, const CaseRecord** records, u16* blockStart,
                     u16* indexMask) {
  const u8* p = nullptr;
  const CaseRecord* r = nullptr;
  u16 start = 0;
  u16 mask = 0x7F;
  // The upper nine bits name a stretch of 128 characters. A 256-character table is reached from
  // two cases and widens the mask to 0xFF, so that its second half is indexed as well.
  switch (c & 0xFF80) {
    case 0x0000:
    case 0x0080:
      // 0x00DF gets a record of zeros so that CharToUpper keeps it; index 3 of kLatinCase would
      // turn it into 0x0053.
      p = kLatin.bytes.data(), r = (c == 0x00DF) ? kNoCase : kLatinCase, start = 0x0000, mask = 0xFF;
      break;
    case 0x0100: p = kLatinExtended.bytes.data(), r = kLatinExtendedCase, start = 0x0100; break;
    case 0x0380: p = kGreek.bytes.data(), r = kGreekCase, start = 0x0380; break;
    case 0x0400:
    case 0x0480: p = kCyrillic.bytes.data(), r = kCyrillicCase, start = 0x0400, mask = 0xFF; break;
    case 0x0580: p = kHebrew.bytes.data(), start = 0x0580; break;
    case 0x0600:
    case 0x0680: p = kArabic.bytes.data(), start = 0x0600, mask = 0xFF; break;
    case 0x0900: p = kDevanagari.bytes.data(), start = 0x0900; break;
    case 0x0E00: p = kThai.bytes.data(), start = 0x0E00; break;
    case 0x2000: p = kSigns2000.bytes.data(), start = 0x2000; break;
    case 0x2080: p = kSigns2080.bytes.data(), start = 0x2080; break;
    case 0x2100: p = kSigns2100.bytes.data(), start = 0x2100; break;
    case 0x2200: p = kSigns2200.bytes.data(), start = 0x2200; break;
    case 0xFE80: p = kPresentationForms.bytes.data(), start = 0xFE80; break;
    // Nothing has been written to the caller's pointers at this point, so they keep their values.
    default: return false;
  }
  // Each result is optional: a null pointer skips it.
  if (props) *props = p;
  if (records) *records = r;
  if (blockStart) *blockStart = start;
  if (indexMask) *indexMask = mask;
  return true;
}

CharClass CharClassify(u16 c) {
  const u8 p = PropertyOf(c);
  if (p == kUnknown) return ClassUnknown;
  if (p == kSpace) return ClassSpace;
  // Space, 0x8F, is already handled. After the digit test below, what remains is 0x00-0x7F and
  // 0x90-0xEF, the letters.
  if (p >= 0x81 && p <= 0x8E) return ClassPunct;
  if (p >= 0xF0) return ClassDigit;
  return ClassLetter;
}

bool CharIsSpace(u16 c) { return CharClassify(c) == ClassSpace; }
bool CharIsPunct(u16 c) { return CharClassify(c) == ClassPunct; }
bool CharIsDigit(u16 c) { return CharClassify(c) == ClassDigit; }

int CharClassIndex(u16 c) {
  switch (CharClassify(c)) {
    case ClassSpace: return 0;
    case ClassPunct: return 1;
    case ClassDigit: return 2;
    case ClassLetter: return 3;
    default: return 7;
  }
}

bool CharIsUpper(u16 c) {
  const u8 p = PropertyOf(c);
  return IsUpperByte(p) && CaseIndexOf(p) != 0;
}

u16 CharToLower(u16 c) {
  const u8 p = PropertyOf(c);
  if (!IsUpperByte(p) || CaseIndexOf(p) == 0) return c;
  // For 0x0041 the byte is 0xA0, the index 2 and the offset 32, giving 0x0061.
  return static_cast<u16>(c + CaseOffset(c, CaseIndexOf(p)));
}

u16 CharToUpper(u16 c) {
  const u8 p = PropertyOf(c);
  // A byte above 0x7F is upper case or no letter at all. 0x00FF has index 4 and gives 0x00FF - 166
  // = 0x0059, which CharToLower takes to 0x0079, so the conversions do not always reverse each
  // other.
  if (p > 0x7F || CaseIndexOf(p) == 0) return c;
  return static_cast<u16>(c - CaseOffset(c, CaseIndexOf(p)));
}

// An empty string gives true, and s is then not read.
bool StrIsAllDigits(const u16* s, u32 n) {
  for (u32 i = 0; i < n; ++i)
    if (!CharIsDigit(s[i])) return false;
  return true;
}

bool StrHasSpaceOrUnknown(const u16* s, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    const CharClass k = CharClassify(s[i]);
    if (k == ClassSpace || k == ClassUnknown) return true;
  }
  return false;
}

// One space or unknown character anywhere makes the answer false, as does an empty string.
bool StrIsMostlyNonLetters(const u16* s, u32 n) {
  if (n == 0) return false;
  u32 k = 0;
  for (u32 i = 0; i < n; ++i) {
    const CharClass c = CharClassify(s[i]);
    if (c == ClassSpace || c == ClassUnknown) return false;
    if (c == ClassPunct || c == ClassDigit) ++k;
  }
  // A single punctuation mark is refused, while a single digit passes the test below.
  if (n == 1 && CharClassify(s[0]) == ClassPunct) return false;
  // A tie counts as mostly non-letters: one letter and one digit give 1 >= 1.
  return k >= n - k;
}

namespace {

struct PunctuationRow {
  u16 defaultChar;
  const u16* chars;
  int count;
};

constexpr u16 kPunctInverted[] = {0x002E, 0x00BF, 0x003F, 0x00A1, 0x0021, 0x002C,
                                     0x002D, 0x0027, 0x0040, 0x003A, 0x002F};
constexpr u16 kPunctInvertedMiddleDot[] = {0x002E, 0x00BF, 0x003F, 0x00A1, 0x0021, 0x002C,
                                 0x002D, 0x0027, 0x0040, 0x003A, 0x002F, 0x00B7};
constexpr u16 kPunctSemicolon[] = {0x002E, 0x003B, 0x0021, 0x002C, 0x002D,
                               0x0027, 0x0040, 0x003A, 0x002F};
constexpr u16 kPunctArabicScript[] = {0x002E, 0x061F, 0x0021, 0x060C, 0x061B,
                                0x0022, 0x0040, 0x003A, 0x002F};
constexpr u16 kPunctDoubleQuote[] = {0x002E, 0x003F, 0x0021, 0x002C, 0x002D,
                                0x0027, 0x0022, 0x0040, 0x003A, 0x002F};
constexpr u16 kPunctLeadingSpace[] = {0x0020, 0x002E, 0x003F, 0x0021, 0x002C,
                              0x002D, 0x0027, 0x0040, 0x003A, 0x002F};
constexpr u16 kPunctDefault[] = {0x002E, 0x003F, 0x0021, 0x002C, 0x002D,
                                 0x0027, 0x0040, 0x003A, 0x002F};

// The count comes from the array's own size, so a list can be lengthened without changing a number
// elsewhere.
template <std::size_t N>
constexpr PunctuationRow Row(u16 defaultChar, const u16 (&chars)[N]) {
  return {defaultChar, chars, static_cast<int>(N)};
}

// The default character is independent of the list: language 75 has 0x0964, which kPunctDefault
// does not contain.
PunctuationRow PunctuationOf(u8 language) {
  switch (language) {
    case 3: return Row(0x002D, kPunctInvertedMiddleDot);
    case 8: return Row(0x002D, kPunctSemicolon);
    case 1:
    case 32: return Row(0x002E, kPunctArabicScript);
    case 10:
    case 85: return Row(0x002D, kPunctInverted);
    case 13: return Row(0x002E, kPunctDoubleQuote);
    case 30: return Row(0x002E, kPunctLeadingSpace);
    case 12: case 21: case 22: case 24: case 33: case 39:
    case 45: case 52: case 53: case 62: case 137:
      return Row(0x002D, kPunctDefault);
    case 75: return Row(0x0964, kPunctDefault);
    default: return Row(0x002E, kPunctDefault);
  }
}

}  // namespace

u16 LanguageDefaultPunctuation(u8 language) { return PunctuationOf(language).defaultChar; }

u16 LanguagePunctuationAt(u8 language, u32 i) {
  const PunctuationRow row = PunctuationOf(language);
  // An index past the end gives the list's first entry, which is 0x0020 for language 30 and 0x002E
  // for the others.
  return i < static_cast<u32>(row.count) ? row.chars[i] : row.chars[0];
}

int LanguagePunctuationCount(u8 language) { return PunctuationOf(language).count; }

void ZeroBytes(void* p, u32 n) {
  // With n 0 memset is not called, so p may be null then.
  if (n != 0) std::memset(p, 0, n);
}

// Writes exactly two units and no terminator, so it can fill a gap inside a longer text: 0x2F
// gives 2 and F.
void ByteToHex(u8 v, u16 out[2]) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = static_cast<u16>(kDigits[v >> 4]);
  out[1] = static_cast<u16>(kDigits[v & 15]);
}

}  // namespace rt
