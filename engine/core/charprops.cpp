/*
 * Sorts 16-bit code points into classes and maps their case, using one property byte per
 * character. At compile time a list of ranges is painted into one flat byte array, divided into
 * tables of 128 or 256 entries, and a directory records which table, if any, covers each
 * 128-code-point block. At run time a lookup goes from directory to table to byte. The byte's
 * value gives the class, and for cased letters it also holds an index that selects a signed offset
 * in a case record. Classification tests some fixed ranges before the tables, and case mapping
 * handles ASCII by plain arithmetic. The data is constant, so calls may come in any order.
 */
#include "core/charprops.h"

#include <array>

namespace qwo {

namespace {

// Property bytes.
constexpr u8 kUnknown = 0x80;
// Space and punctuation lie between kUnknown and 0x90, where the upper-case bytes begin, so simple
// range tests can tell the groups apart.
constexpr u8 kSpace = 0x8F;
constexpr u8 kPunct = 0x81;
// Equal to what Up(7) would give. A case index therefore stops at 6, or an upper-case letter would
// be classed as a digit.
constexpr u8 kDigit = 0xF0;
constexpr u8 kLetter = 0x00;  // lower-case or uncased letter without partner
// Bit 7 marks upper case and bits 4 to 6 hold the offset index, so Up(2) is 0xA0. The index must
// be 1 to 6, since Up(0) would equal kUnknown.
constexpr u8 Up(int index) { return static_cast<u8>(0x80 | (index << 4)); }
// Bit 7 stays clear for lower case, so Lo(2) is 0x20. Lo(0) would be the same as kLetter and lose
// the partner.
constexpr u8 Lo(int index) { return static_cast<u8>(index << 4); }

// Case offset records, one list per cased block; a list ends with a record whose
// last element is 0.
constexpr CaseOffsetRecord kCaseRecords[] = {
    {{0, 0, 32, -121, 0, 0, 0, 0}},      // 0: U+0000-U+00FF
    {{0, 1, 232, -199, -121, 0, 0, 0}},  // 1: U+0100-U+017F
    {{0, 210, 205, 202, 1, 0, 0, 0}},    // 2: U+0180-U+01FF
    {{0, 210, 205, 202, 0, 0, 0, 0}},    // 3: U+0200-U+027F
    {{0, 38, 37, 64, 63, -26, 32, 0x03B0}},  // 4: U+0380-U+03AF
    {{0, 5, 32, 31, 64, 63, 0, 0}},          // 5: U+03B0-U+03FF
    {{0, 80, 32, 1, 0, 0, 0, 0}},        // 6: U+0400-U+04FF
    {{0, 48, 0, 0, 0, 0, 0, 0}},         // 7: U+0500-U+05FF
    {{0, 1, 0, 0, 0, 0, 0, 0}},          // 8: U+1E00-U+1EFF
    {{0, 32, 0, 0, 0, 0, 0, 0}},         // 9: U+FF00-U+FFFF
};

// Leads to a null caseRecord in CharLookupBlock, which makes ApplyOffset return the character
// unchanged.
constexpr i8 kNoRecords = -1;

// A stretch of code points that has property bytes. Its base must be a multiple of 128, because
// the directory files tables under base / 128.
struct TableDef {
  u16 base;
  // Must be a power of two as well, because size - 1 serves as the index mask at lookup.
  u16 size;  // 128 or 256 entries
  // Position in kCaseRecords where the search for a record starts. Tables may share one, as those
  // at U+0500 and U+0580 do.
  i8 firstRecord;
};

// The order here decides both a table's number in the directory and its place in the flat array.
// Tables must not overlap: a later one would take over the directory entries of an earlier one.
constexpr TableDef kTables[] = {
    {0x0000, 256, 0}, {0x0100, 128, 1}, {0x0180, 128, 2}, {0x0200, 128, 3},
    {0x0300, 128, kNoRecords}, {0x0380, 128, 4}, {0x0400, 256, 6}, {0x0500, 128, 7},
    {0x0580, 128, 7}, {0x0600, 256, kNoRecords},
    {0x0900, 128, kNoRecords}, {0x0980, 128, kNoRecords}, {0x0A00, 128, kNoRecords},
    {0x0A80, 128, kNoRecords}, {0x0B00, 128, kNoRecords}, {0x0B80, 128, kNoRecords},
    {0x0C00, 128, kNoRecords}, {0x0C80, 128, kNoRecords}, {0x0D00, 128, kNoRecords},
    {0x0D80, 128, kNoRecords}, {0x0E00, 128, kNoRecords}, {0x0E80, 128, kNoRecords},
    {0x1080, 128, kNoRecords}, {0x1200, 256, kNoRecords}, {0x1300, 256, kNoRecords},
    {0x1780, 128, kNoRecords}, {0x1E00, 256, 8},
    {0x2000, 128, kNoRecords}, {0x2080, 128, kNoRecords}, {0x2100, 128, kNoRecords},
    {0x2200, 128, kNoRecords}, {0xFE80, 128, kNoRecords}, {0xFF00, 256, 9},
};
constexpr int kTableCount = sizeof kTables / sizeof kTables[0];

// Evaluated at compile time, since the sum is the length of the property array's type.
constexpr int TotalEntries() {
  int n = 0;
  for (const TableDef& t : kTables) n += t.size;
  return n;
}

// Running sum of the sizes: the first table starts at 0, the second at 256 after its 256 entries,
// the third at 384. Nothing is stored for the gaps between tables.
constexpr std::array<int, kTableCount> TableOffsets() {
  std::array<int, kTableCount> offsets{};
  int n = 0;
  for (int i = 0; i < kTableCount; ++i) {
    offsets[i] = n;
    n += kTables[i].size;
  }
  return offsets;
}
constexpr auto kTableOffsets = TableOffsets();

// 128-code-point block -> table index, -1 for blocks without a table.
constexpr std::array<i8, 512> BlockDirectory() {
  // 512 blocks of 128 cover the 16-bit range exactly, so c / 128 is a valid index for every u16.
  std::array<i8, 512> dir{};
  // Value-initialised entries would be 0, which is a real table number, so the blocks without a
  // table have to be marked explicitly.
  for (auto& d : dir) d = -1;
  for (int i = 0; i < kTableCount; ++i) {
    // A 256-entry table fills two neighbouring entries: the one at U+0400 takes blocks 8 and 9.
    // Both then resolve to the same base.
    for (int b = 0; b < kTables[i].size / 128; ++b) dir[kTables[i].base / 128 + b] = static_cast<i8>(i);
  }
  return dir;
}
constexpr auto kBlockDirectory = BlockDirectory();

// Gives one property byte to every step-th code point from first to last, both ends included.
struct Range {
  u16 first;
  u16 last;
  u8 step;
  u8 byte;
};

constexpr Range R(u16 first, u16 last, u8 byte) { return {first, last, 1, byte}; }
constexpr Range R(u16 c, u8 byte) { return {c, c, 1, byte}; }
// For alphabets where upper and lower case alternate. Two interleaved calls cover such a run, one
// starting on the even and one on the odd code point, or the reverse.
constexpr Range Every2(u16 first, u16 last, u8 byte) { return {first, last, 2, byte}; }

// Later ranges override earlier ones; code points not named stay "no class".
constexpr Range kRanges[] = {
    // U+0000-U+00FF
    R(0x0000, 0x000F, kSpace), R(0x0011, kSpace), R(0x001B, 0x0020, kSpace), R(0x007F, kSpace),
    R(0x0081, 0x00A0, kSpace),
    R(0x0021, 0x002F, kPunct), R(0x003A, 0x0040, kPunct), R(0x005B, 0x0060, kPunct),
    R(0x007B, 0x007E, kPunct), R(0x0080, kPunct), R(0x00A1, 0x00BF, kPunct), R(0x00D7, kPunct),
    R(0x00F7, kPunct),
    R(0x0030, 0x0039, kDigit),
    R(0x0010, Up(1)), R(0x0012, 0x001A, Up(1)),  // upper-case bit, offset 0: no partner
    R(0x0041, 0x005A, Up(2)), R(0x0061, 0x007A, Lo(2)),
    R(0x00C0, 0x00D6, Up(2)), R(0x00D8, 0x00DE, Up(2)), R(0x00DF, kLetter),
    R(0x00E0, 0x00F6, Lo(2)), R(0x00F8, 0x00FE, Lo(2)), R(0x00FF, Lo(3)),
    // U+0100-U+017F: every code point a letter
    R(0x0100, 0x017F, kLetter),
    Every2(0x0100, 0x012E, Up(1)), Every2(0x0101, 0x012F, Lo(1)),
    R(0x0130, Up(3)), R(0x0131, Lo(2)),
    Every2(0x0132, 0x0136, Up(1)), Every2(0x0133, 0x0137, Lo(1)),
    Every2(0x0139, 0x0147, Up(1)), Every2(0x013A, 0x0148, Lo(1)),
    Every2(0x014A, 0x0176, Up(1)), Every2(0x014B, 0x0177, Lo(1)),
    R(0x0178, Up(4)),
    Every2(0x0179, 0x017D, Up(1)), Every2(0x017A, 0x017E, Lo(1)),
    // U+0180-U+027F
    R(0x0181, Up(1)), R(0x018A, Up(2)), R(0x018F, Up(3)),
    R(0x0198, Up(4)), R(0x0199, Lo(4)), R(0x01A0, Up(4)), R(0x01A1, Lo(4)),
    R(0x01AF, Up(4)), R(0x01B0, Lo(4)), R(0x01B3, Up(4)), R(0x01B4, Lo(4)),
    R(0x0253, Lo(1)), R(0x0257, Lo(2)), R(0x0259, Lo(3)),
    // U+0300-U+03FF
    R(0x0300, 0x034F, kLetter), R(0x037E, kPunct),
    R(0x0386, Up(1)), R(0x0388, 0x038A, Up(2)), R(0x038C, Up(3)), R(0x038E, 0x038F, Up(4)),
    R(0x0390, Lo(5)), R(0x0391, 0x03A1, Up(6)), R(0x03A3, 0x03AB, Up(6)),
    R(0x03AC, Lo(1)), R(0x03AD, 0x03AF, Lo(2)),
    R(0x03B0, Lo(1)), R(0x03B1, 0x03C1, Lo(2)), R(0x03C2, Lo(3)), R(0x03C3, 0x03CB, Lo(2)),
    R(0x03CC, Lo(4)), R(0x03CD, 0x03CE, Lo(5)),
    // U+0400-U+04FF
    R(0x0401, 0x040C, Up(1)), R(0x040E, 0x040F, Up(1)), R(0x0410, 0x042F, Up(2)),
    R(0x0430, 0x044F, Lo(2)), R(0x0451, 0x045C, Lo(1)), R(0x045E, 0x045F, Lo(1)),
    R(0x0490, Up(3)), R(0x0491, Lo(3)), R(0x0492, Up(3)), R(0x0493, Lo(3)),
    R(0x049A, Up(3)), R(0x049B, Lo(3)), R(0x04A2, Up(3)), R(0x04A3, Lo(3)),
    Every2(0x04AE, 0x04B2, Up(3)), Every2(0x04AF, 0x04B3, Lo(3)),
    R(0x04B6, Up(3)), R(0x04B7, Lo(3)), R(0x04BA, Up(3)), R(0x04BB, Lo(3)),
    R(0x04C3, Up(3)), R(0x04C4, Lo(3)), R(0x04D8, Up(3)), R(0x04D9, Lo(3)),
    R(0x04E2, Up(3)), R(0x04E3, Lo(3)), R(0x04E8, Up(3)), R(0x04E9, Lo(3)),
    R(0x04EE, Up(3)), R(0x04EF, Lo(3)),
    // U+0500-U+05FF
    R(0x0531, 0x0556, Up(1)), R(0x0559, 0x055A, kLetter), R(0x055B, 0x055F, kPunct),
    R(0x0561, 0x0586, Lo(1)), R(0x0587, kLetter), R(0x0589, 0x058A, kPunct),
    R(0x05D0, 0x05EA, kLetter),
    // U+0600-U+06FF
    R(0x0621, 0x063A, kLetter), R(0x0640, 0x0652, kLetter), R(0x0679, kLetter), R(0x067C, kLetter),
    R(0x067E, kLetter), R(0x0681, kLetter), R(0x0685, 0x0686, kLetter), R(0x0688, 0x0689, kLetter),
    R(0x0691, kLetter), R(0x0693, kLetter), R(0x0696, kLetter), R(0x0698, kLetter), R(0x069A, kLetter),
    R(0x06A9, kLetter), R(0x06AB, kLetter), R(0x06AF, kLetter), R(0x06BA, kLetter), R(0x06BC, kLetter),
    R(0x06BE, kLetter), R(0x06C1, 0x06C3, kLetter), R(0x06CC, 0x06CD, kLetter), R(0x06D0, kLetter),
    R(0x06D2, 0x06D3, kLetter),
    R(0x060C, 0x060D, kPunct), R(0x061B, kPunct), R(0x061F, kPunct), R(0x066A, 0x066D, kPunct),
    R(0x06D4, kPunct), R(0x0660, 0x0669, kDigit),
    // U+0900-U+097F
    R(0x0901, 0x0903, kLetter), R(0x0905, 0x0939, kLetter), R(0x093C, 0x094D, kLetter),
    R(0x0950, 0x0954, kLetter), R(0x0958, 0x0963, kLetter),
    R(0x0964, 0x0965, kPunct), R(0x0970, kPunct), R(0x0966, 0x096F, kDigit),
    // U+0980-U+09FF
    R(0x0981, 0x0983, kLetter), R(0x0985, 0x098C, kLetter), R(0x098F, 0x0990, kLetter),
    R(0x0993, 0x09A8, kLetter), R(0x09AA, 0x09B0, kLetter), R(0x09B2, kLetter),
    R(0x09B6, 0x09B9, kLetter), R(0x09BC, kLetter), R(0x09BE, 0x09C4, kLetter),
    R(0x09C7, 0x09C9, kLetter), R(0x09CB, 0x09CE, kLetter), R(0x09D7, kLetter),
    R(0x09DC, 0x09DD, kLetter), R(0x09DF, 0x09E3, kLetter), R(0x09F0, 0x09F1, kLetter),
    R(0x09FB, 0x09FD, kLetter),
    R(0x09BD, kPunct), R(0x09E4, 0x09E5, kPunct), R(0x09F2, 0x09F3, kPunct), R(0x09E6, 0x09EF, kDigit),
    // U+0A00-U+0A7F
    R(0x0A01, 0x0A03, kLetter), R(0x0A05, 0x0A0A, kLetter), R(0x0A0F, 0x0A10, kLetter),
    R(0x0A13, 0x0A28, kLetter), R(0x0A2A, 0x0A30, kLetter), R(0x0A32, 0x0A33, kLetter),
    R(0x0A35, 0x0A36, kLetter), R(0x0A38, 0x0A39, kLetter), R(0x0A3C, kLetter),
    R(0x0A3E, 0x0A42, kLetter), R(0x0A47, 0x0A48, kLetter), R(0x0A4B, 0x0A4D, kLetter),
    R(0x0A59, 0x0A5C, kLetter), R(0x0A5E, kLetter), R(0x0A70, 0x0A74, kLetter),
    R(0x0A66, 0x0A6F, kDigit),
    // U+0A80-U+0AFF
    R(0x0A81, 0x0A83, kLetter), R(0x0A85, 0x0A8D, kLetter), R(0x0A8F, 0x0A91, kLetter),
    R(0x0A93, 0x0AA8, kLetter), R(0x0AAA, 0x0AB0, kLetter), R(0x0AB2, 0x0AB3, kLetter),
    R(0x0AB5, 0x0AB9, kLetter), R(0x0ABC, 0x0AC5, kLetter), R(0x0AC7, 0x0AC9, kLetter),
    R(0x0ACB, 0x0ACD, kLetter), R(0x0AD0, kLetter), R(0x0AE0, 0x0AE3, kLetter),
    R(0x0AF1, kPunct), R(0x0AE6, 0x0AEF, kDigit),
    // U+0B00-U+0B7F
    R(0x0B01, 0x0B03, kLetter), R(0x0B05, 0x0B0C, kLetter), R(0x0B0F, 0x0B10, kLetter),
    R(0x0B13, 0x0B28, kLetter), R(0x0B2A, 0x0B30, kLetter), R(0x0B32, 0x0B33, kLetter),
    R(0x0B35, 0x0B39, kLetter), R(0x0B3C, 0x0B44, kLetter), R(0x0B47, 0x0B48, kLetter),
    R(0x0B4B, 0x0B4D, kLetter), R(0x0B56, 0x0B57, kLetter), R(0x0B5C, 0x0B5D, kLetter),
    R(0x0B5F, 0x0B63, kLetter), R(0x0B70, 0x0B71, kLetter), R(0x0B66, 0x0B6F, kDigit),
    // U+0B80-U+0BFF
    R(0x0B82, 0x0B83, kLetter), R(0x0B85, 0x0B8A, kLetter), R(0x0B8E, 0x0B90, kLetter),
    R(0x0B92, 0x0B95, kLetter), R(0x0B99, 0x0B9A, kLetter), R(0x0B9C, kLetter),
    R(0x0B9E, 0x0B9F, kLetter), R(0x0BA3, 0x0BA4, kLetter), R(0x0BA8, 0x0BAA, kLetter),
    R(0x0BAE, 0x0BB9, kLetter), R(0x0BBE, 0x0BC2, kLetter), R(0x0BC6, 0x0BC8, kLetter),
    R(0x0BCA, 0x0BCD, kLetter), R(0x0BD7, kLetter), R(0x0BF9, kPunct), R(0x0BE6, 0x0BEF, kDigit),
    // U+0C00-U+0C7F
    R(0x0C01, 0x0C03, kLetter), R(0x0C05, 0x0C0C, kLetter), R(0x0C0E, 0x0C10, kLetter),
    R(0x0C12, 0x0C28, kLetter), R(0x0C2A, 0x0C33, kLetter), R(0x0C35, 0x0C39, kLetter),
    R(0x0C3E, 0x0C44, kLetter), R(0x0C46, 0x0C48, kLetter), R(0x0C4A, 0x0C4D, kLetter),
    R(0x0C55, 0x0C56, kLetter), R(0x0C60, 0x0C61, kLetter), R(0x0C66, 0x0C6F, kDigit),
    // U+0C80-U+0CFF (its digit forms are classed as letters)
    R(0x0C82, 0x0C83, kLetter), R(0x0C85, 0x0C8B, kLetter), R(0x0C8E, 0x0C90, kLetter),
    R(0x0C92, 0x0CA8, kLetter), R(0x0CAA, 0x0CB0, kLetter), R(0x0CB2, 0x0CB3, kLetter),
    R(0x0CB5, 0x0CB9, kLetter), R(0x0CBC, kLetter), R(0x0CBE, 0x0CC3, kLetter),
    R(0x0CC6, 0x0CC8, kLetter), R(0x0CCA, 0x0CCD, kLetter), R(0x0CE6, 0x0CEF, kLetter),
    // U+0D00-U+0D7F
    R(0x0D02, 0x0D03, kLetter), R(0x0D05, 0x0D0C, kLetter), R(0x0D0E, 0x0D10, kLetter),
    R(0x0D12, 0x0D28, kLetter), R(0x0D2A, 0x0D39, kLetter), R(0x0D3E, 0x0D43, kLetter),
    R(0x0D46, 0x0D48, kLetter), R(0x0D4A, 0x0D4D, kLetter), R(0x0D57, kLetter),
    R(0x0D60, 0x0D61, kLetter), R(0x0D7A, 0x0D7F, kLetter),
    R(0x0D66, 0x0D75, kDigit), R(0x0D79, kDigit),
    // U+0D80-U+0DFF
    R(0x0D82, 0x0D83, kLetter), R(0x0D85, 0x0D96, kLetter), R(0x0D9A, 0x0DB1, kLetter),
    R(0x0DB3, 0x0DBB, kLetter), R(0x0DBD, kLetter), R(0x0DC0, 0x0DC6, kLetter), R(0x0DCA, kLetter),
    R(0x0DCF, 0x0DD4, kLetter), R(0x0DD6, kLetter), R(0x0DD8, 0x0DDF, kLetter),
    R(0x0DF2, 0x0DF3, kLetter), R(0x0DF4, kPunct),
    // U+0E00-U+0E7F
    R(0x0E01, 0x0E39, kLetter), R(0x0E3F, 0x0E44, kLetter), R(0x0E46, 0x0E4C, kLetter),
    R(0x0E5A, 0x0E5B, kPunct), R(0x0E50, 0x0E59, kDigit),
    // U+0E80-U+0EFF
    R(0x0E81, 0x0E82, kLetter), R(0x0E84, kLetter), R(0x0E87, 0x0E88, kLetter), R(0x0E8A, kLetter),
    R(0x0E8D, kLetter), R(0x0E94, 0x0E97, kLetter), R(0x0E99, 0x0E9F, kLetter),
    R(0x0EA1, 0x0EA3, kLetter), R(0x0EA5, kLetter), R(0x0EA7, kLetter), R(0x0EAA, 0x0EAB, kLetter),
    R(0x0EAD, 0x0EB9, kLetter), R(0x0EBB, 0x0EBD, kLetter), R(0x0EC0, 0x0EC4, kLetter),
    R(0x0EC6, kLetter), R(0x0EC8, 0x0ECD, kLetter), R(0x0EDC, 0x0EDD, kLetter),
    R(0x0ED0, 0x0ED9, kDigit),
    // U+1080-U+10FF: Georgian, no case
    R(0x10D0, 0x10F0, kLetter), R(0x10FB, kPunct),
    // U+1200-U+13FF
    {0x1200, 0x12F8, 8, kLetter}, {0x1300, 0x1350, 8, kLetter}, R(0x1358, 0x135A, kLetter),
    R(0x1362, 0x1368, kPunct), R(0x1361, kSpace),
    // U+1780-U+17FF
    R(0x1780, 0x17D3, kLetter), R(0x17DC, 0x17DD, kLetter), R(0x17F0, 0x17F9, kLetter),
    R(0x17D4, 0x17DB, kPunct), R(0x17E0, 0x17E9, kDigit),
    // U+1E00-U+1EFF
    R(0x1E62, Up(1)), R(0x1E63, Lo(1)),
    Every2(0x1E80, 0x1E84, Up(1)), Every2(0x1E81, 0x1E85, Lo(1)),
    Every2(0x1EA0, 0x1EF8, Up(1)), Every2(0x1EA1, 0x1EF9, Lo(1)),
    // U+2000-U+227F
    R(0x200C, 0x2010, kPunct), R(0x2012, 0x2027, kPunct), R(0x2030, 0x205F, kPunct), R(0x200B, kSpace),
    R(0x20A0, 0x20B5, kPunct),
    R(0x2103, kPunct), R(0x2109, kPunct), R(0x2116, kPunct), R(0x2160, kPunct),
    R(0x2200, 0x227F, kPunct),
    // U+FE80-U+FEFF
    R(0xFEE5, kLetter), R(0xFEF5, kLetter), R(0xFEF7, kLetter), R(0xFEF9, kLetter), R(0xFEFB, kLetter),
    // U+FF00-U+FFFF
    R(0xFF21, 0xFF3A, Up(1)), R(0xFF41, 0xFF5A, Lo(1)),
    R(0xFF5E, kLetter), R(0xFF65, 0xFF9F, kLetter), R(0xFFA1, 0xFFBE, kLetter),
    R(0xFFC2, 0xFFC7, kLetter), R(0xFFCA, 0xFFCF, kLetter), R(0xFFD2, 0xFFD7, kLetter),
    R(0xFFDA, 0xFFDC, kLetter),
    R(0xFF01, 0xFF0F, kPunct), R(0xFF1A, 0xFF20, kPunct), R(0xFF3B, 0xFF40, kPunct),
    R(0xFF5B, 0xFF5D, kPunct), R(0xFF5F, 0xFF64, kPunct), R(0xFFE0, 0xFFE6, kPunct),
    R(0xFFE8, 0xFFEE, kPunct), R(0xFFF9, 0xFFFD, kPunct),
    R(0xFF10, 0xFF19, kDigit), R(0xFFA0, kSpace),
};

// Compile-time counterpart of CharLookupBlock, used to place a range's byte. A range that strays
// outside the tables becomes a build error instead of a lost entry.
constexpr int FlatIndex(u32 c) {
  const int t = kBlockDirectory[c / 128];
  if (t < 0) throw "code point outside every table";  // stops the build
  return kTableOffsets[t] + static_cast<int>(c - kTables[t].base);
}

// Starts with every entry unclassified, then paints the ranges in list order. U+0100, for example,
// first receives kLetter from the range over its whole block and then Up(1) from the alternating
// range after it, so moving rows can change results.
constexpr std::array<u8, TotalEntries()> BuildProperties() {
  std::array<u8, TotalEntries()> props{};
  for (auto& p : props) p = kUnknown;
  for (const Range& r : kRanges) {
    // The counter is wider than the u16 bounds, so a range ending at U+FFFF would still terminate.
    for (u32 c = r.first; c <= r.last; c += r.step) props[FlatIndex(c)] = r.byte;
  }
  return props;
}
constexpr auto kProperties = BuildProperties();

// Property byte of c, or kUnknown with *found false when c has no table.
u8 PropertyByte(u16 c, bool* found) {
  // The block is filled in only on success, so it is read only when found is true. A character can
  // also be found and still carry kUnknown, when its table exists but no range names it.
  CharBlock block;
  *found = CharLookupBlock(c, &block);
  return *found ? block.table[(c - block.base) & block.mask] : kUnknown;
}

// The two exact values are tested first, then the bands. What remains is 0x00 to 0x7F, lower-case
// or uncased, and 0x90 to 0xEF, upper-case, and both are letters.
u8 ClassOfByte(u8 b) {
  if (b == kUnknown) return CharClassUnknown;
  if (b == kSpace) return CharClassSpace;
  if (b >= 0x81 && b <= 0x8E) return CharClassPunct;
  if (b >= 0xF0) return CharClassDigit;
  return CharClassLetter;
}

bool In(u16 c, u16 first, u16 last) { return c >= first && c <= last; }

// Applies the case offset of index to c: sign +1 for upper -> lower, -1 for lower -> upper.
u16 ApplyOffset(u16 c, const CharBlock& block, int index, int sign) {
  // Index 0 belongs to uncased letters, and element 7 of a record is a range end, not an offset.
  if (block.caseRecord == nullptr || index < 1 || index > 6) return c;
  // Offsets are stored in the upper-to-lower direction and may be negative. For U+00FF the index
  // is 3 and the offset -121, so going to upper case gives 255 + 121 = 376, which is U+0178.
  return static_cast<u16>(c + sign * block.caseRecord->values[index]);
}

}  // namespace

// Leaves *out untouched when it returns false. On success the pointers refer to constant data and
// stay valid, but caseRecord was chosen for this c and may be wrong for another character of the
// same table.
bool CharLookupBlock(u16 c, CharBlock* out) {
  const int t = kBlockDirectory[c / 128];
  if (t < 0) return false;
  const TableDef& def = kTables[t];
  out->table = kProperties.data() + kTableOffsets[t];
  out->base = def.base;
  out->mask = static_cast<u16>(def.size - 1);
  out->caseRecord = nullptr;
  if (def.firstRecord != kNoRecords) {
    // Takes the first record whose end lies beyond c, or the closing one. In the U+0380 table,
    // U+0391 is below 0x03B0 and uses the first record, while U+03B1 moves on to the next, whose
    // end is 0. The loop has no other bound, so a list without a closing 0 would run on.
    for (const CaseOffsetRecord* r = &kCaseRecords[def.firstRecord];; ++r) {
      const i16 end = r->values[7];
      if (end == 0 || end > static_cast<i16>(c)) {
        out->caseRecord = r;
        break;
      }
    }
  }
  return true;
}

// CharClassify consults these ranges only for characters that no table covers.
bool CharIsPrivateLetter(u16 c) {
  return In(c, 0xF2E8, 0xF2EC) || In(c, 0xF63A, 0xF63F) || In(c, 0xF872, 0xF876);
}

bool CharClassify(u16 c, u8* charClass) {
  u8 cls = CharClassUnknown;
  bool found = false;
  // These ranges have no tables and are settled before any lookup. A table added for them later
  // would not affect their class.
  if (In(c, 0x3105, 0x3129) || In(c, 0xEEB8, 0xF120) || In(c, 0x3040, 0x30FF)) {
    cls = CharClassLetter;
  } else if (In(c, 0x25A0, 0x26FF) || In(c, 0x3000, 0x303F)) {
    // The second range includes U+3000, so the ideographic space counts as punctuation and not as
    // a blank.
    cls = CharClassPunct;
  } else {
    // The table's answer is final once one exists, even if it is "no class"; the private letters
    // are tried only without a table. Characters that match nothing, such as U+4E00, stay unknown.
    const u8 b = PropertyByte(c, &found);
    if (found) {
      // These control characters serve as uncased letters.
      cls = (In(c, 0x0001, 0x0006) || In(c, 0x001B, 0x001F)) && b == kSpace ? u8{CharClassLetter} : ClassOfByte(b);
    } else if (CharIsPrivateLetter(c)) {
      cls = CharClassLetter;
    }
  }
  *charClass = cls;
  return cls != CharClassUnknown && cls != CharClassSpace;
}

namespace {
u8 ClassOf(u16 c) {
  u8 cls;
  CharClassify(c, &cls);
  return cls;
}
}  // namespace

// Turns the sparse class codes 1, 2, 4 and 8 into the dense numbers 0 to 3. The unknown class
// falls into the default.
u8 CharClassIndex(u16 c) {
  switch (ClassOf(c)) {
    case CharClassSpace: return 0;
    case CharClassPunct: return 1;
    case CharClassDigit: return 2;
    case CharClassLetter: return 3;
    default: return 7;
  }
}

bool CharIsUnknown(u16 c) { return ClassOf(c) == CharClassUnknown; }
bool CharIsSpace(u16 c) { return ClassOf(c) == CharClassSpace; }
bool CharIsPunct(u16 c) { return ClassOf(c) == CharClassPunct; }
bool CharIsDigit(u16 c) { return ClassOf(c) == CharClassDigit; }
bool CharIsPunctOrDigit(u16 c) {
  const u8 cls = ClassOf(c);
  return cls == CharClassPunct || cls == CharClassDigit;
}

bool CharIsUpperInternal(u16 c) {
  // ASCII is decided here because the table gives some control characters, such as U+0010, an
  // upper-case byte. They must not be reported as capitals.
  if (c < 128) return In(c, 'A', 'Z');
  bool found;
  // The found flag can be ignored, because the kUnknown returned without a table is below 0x90.
  const u8 b = PropertyByte(c, &found);
  return b >= 0x90 && b <= 0xEF && ((b >> 4) & 7) != 0;
}

u16 CharToLower(u16 c, u16 /*language*/) {
  // Keeps the control characters with an upper-case byte out of the table path too, and spares
  // plain letters the lookup.
  if (c < 128) return In(c, 'A', 'Z') ? static_cast<u16>(c + 32) : c;
  CharBlock block;
  if (!CharLookupBlock(c, &block)) return c;
  const u8 b = block.table[(c - block.base) & block.mask];
  // Lets through only upper-case bytes; spaces and punctuation lie below the band and digits above
  // it.
  if (b < 0x90 || b > 0xEF) return c;
  // U+0410 has the byte 0xA0, so its index is 2. The offset there is 32, and the result is U+0430.
  return ApplyOffset(c, block, (b >> 4) & 7, +1);
}

u16 CharToUpper(u16 c, u16 /*language*/) {
  if (c < 128) return In(c, 'a', 'z') ? static_cast<u16>(c - 32) : c;
  CharBlock block;
  if (!CharLookupBlock(c, &block)) return c;
  const u8 b = block.table[(c - block.base) & block.mask];
  // Upper-case letters, digits, punctuation, spaces and unclassified characters all have bit 7 set
  // and return unchanged.
  if (b >= 0x80) return c;
  // Uncased letters also arrive here, with index 0, and ApplyOffset hands them back as they are.
  return ApplyOffset(c, block, b >> 4, -1);
}

u16 CharToggleCase(u16 c, u16 language) {
  // Whatever is not upper case goes to CharToUpper, which leaves characters without a partner
  // alone. Toggling twice need not restore the input: U+03C2 becomes U+03A3, and that becomes
  // U+03C3.
  return CharIsUpperInternal(c) ? CharToLower(c, language) : CharToUpper(c, language);
}

// An empty text, or a negative n, gives true, so callers that need at least one digit must check
// the length themselves.
bool StrIsAllDigits(const u16* text, int n) {
  for (int i = 0; i < n; ++i) {
    if (!CharIsDigit(text[i])) return false;
  }
  return true;
}

// An empty text gives false. Ideographs such as U+4E00 have no class here, so a text containing
// one gives true.
bool StrHasSpaceOrUnknown(const u16* text, u16 n) {
  for (u16 i = 0; i < n; ++i) {
    const u8 cls = ClassOf(text[i]);
    if (cls == CharClassSpace || cls == CharClassUnknown) return true;
  }
  return false;
}

bool StrIsMostlyNonLetters(const u16* text, u32 n) {
  if (n == 0) return false;
  u32 k = 0;
  for (u32 i = 0; i < n; ++i) {
    const u8 cls = ClassOf(text[i]);
    if (cls == CharClassSpace || cls == CharClassUnknown) return false;
    if (cls == CharClassPunct || cls == CharClassDigit) ++k;
  }
  // A single digit still passes and gives true; only the lone punctuation mark is excluded.
  if (n == 1 && ClassOf(text[0]) == CharClassPunct) return false;
  // An even split counts: "a1" compares 1 with 1 and is true, while "ab1" compares 1 with 2 and is
  // false. Since k never exceeds n, the subtraction cannot wrap, whereas doubling k could
  // overflow.
  return k >= n - k;
}

u16 CharLower(u16 c) { return CharToLower(c, 0); }
u16 CharUpper(u16 c) { return CharToUpper(c, 0); }
u16 CharToggle(u16 c) { return CharToggleCase(c, 0); }
u8 CharIsUpper(u16 c) { return CharIsUpperInternal(c) ? 1 : 0; }

// Needs both a clear bit 7 and a nonzero index, so uncased letters such as U+00DF are not lower
// case. They are not upper case either.
u8 CharIsLower(u16 c) {
  bool found;
  const u8 b = PropertyByte(c, &found);
  return found && b < 0x80 && (b >> 4) != 0 ? 1 : 0;
}

}  // namespace qwo
