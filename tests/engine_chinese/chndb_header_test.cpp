// Attaching a database: the header checks in their order, the modes it offers, the
// version text and the integrity hash.
#include <gtest/gtest.h>

#include <functional>

#include "chn_host.h"

namespace qwo::test {
namespace {

// Widens each byte through u8, so a char with its top bit set would not be sign-extended. No
// terminator is added, which lets the result be compared with exactly the units written.
std::vector<u16> Text(const char* s) {
  std::vector<u16> t;
  for (; *s; ++s) t.push_back(static_cast<u8>(*s));
  return t;
}

// Byte offset of the group table as the writer laid it out; the damage cases find the group count
// 8 bytes into it.
u32 GroupTable(const chnwrite::ChnDbLayout& layout) { return layout.tables.at("groups"); }

TEST(ChnDbHeader, StatusesInTheOrderOfTheChecks) {
  struct Case {
    const char* what;
    std::function<void(std::vector<u8>&, u32 groups)> damage;
    u16 id;
    EngineStatus status;
  };
  // Where a case damages two fields, the status tells which check comes first: type byte 0
  // together with format version 9 gives StatusBadDbVersion, the answer for the type. Group counts
  // 0 and 5 are the nearest values outside the accepted 1 to 4.
  const Case cases[] = {
      {"intact", [](auto&, u32) {}, 225, StatusOk},
      {"type byte not 10", [](auto& b, u32) { b[33] = 11; }, 225, StatusBadDbVersion},
      {"format version 3", [](auto& b, u32) { b[34] = 3; }, 225, StatusBadDbFormat},
      {"format version 1", [](auto& b, u32) { b[34] = 1; }, 225, StatusBadDbFormat},
      {"attached as 224", [](auto&, u32) {}, 224, StatusLdbMismatch},
      {"id high byte", [](auto& b, u32) { b[41] = 1; }, 225, StatusLdbMismatch},
      {"structure byte", [](auto& b, u32) { b[46] = 3; }, 225, StatusWrongDbType},
      {"type checked before version", [](auto& b, u32) { b[33] = 0; b[34] = 9; }, 225, StatusBadDbVersion},
      {"no input table", [](auto& b, u32) { for (u32 i : {50u, 54u, 62u}) b[i] = b[i + 1] = b[i + 2] = b[i + 3] = 0; },
       225, StatusWrongDbType},
      {"group count 0", [](auto& b, u32 g) { b[g + 8] = 0; }, 225, StatusWrongDbType},
      {"group count 5", [](auto& b, u32 g) { b[g + 8] = 5; }, 225, StatusWrongDbType},
      {"file ends in the header", [](auto& b, u32) { b.resize(33); }, 225, StatusReadFailed},
      {"empty file", [](auto& b, u32) { b.clear(); }, 225, StatusReadFailed},
      {"character table beyond the end", [](auto& b, u32) { b[77] = 0x10; }, 225, StatusReadFailed},
  };
  for (const Case& c : cases) {
    chnwrite::ChnDbLayout layout;
    // Damage edits the bytes in place, so each case starts from a newly written file. The layout
    // is filled by this call and must be read after it.
    std::vector<u8> bytes = WrittenDb("pinyin", &layout);
    c.damage(bytes, GroupTable(layout));
    ChnHost host;
    EXPECT_EQ(host.Attach(bytes, c.id), c.status) << c.what;
    // A failed attach leaves nothing attached.
    if (c.status != StatusOk) {
      EXPECT_EQ(ChnSetInputMode(host.ctx(), 0), StatusNotInitialised) << c.what;
    }
  }
}

TEST(ChnDbHeader, IdAndCallbackAreCheckedFirst) {
  ChnHost host;
  // The file is set directly because Attach would not allow a call before ChnInit to be tested.
  host.file = WrittenDb("pinyin");
  EXPECT_EQ(ChnAttachDb(host.ctx(), 225, &ChnHost::Read), StatusNotInitialised);  // before ChnInit
  ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
  // An id other than 224 and 225 is refused for itself, with a different status from the
  // StatusLdbMismatch that a valid id gets on the wrong file.
  EXPECT_EQ(ChnAttachDb(host.ctx(), 226, &ChnHost::Read), StatusWrongDbType);
  EXPECT_EQ(ChnAttachDb(host.ctx(), 225, nullptr), StatusOutOfRange);
  EXPECT_EQ(ChnAttachDb(nullptr, 225, &ChnHost::Read), StatusNotInitialised);
}

TEST(ChnDbHeader, TheLastOfferedModeStaysActive) {
  const struct {
    const char* source;
    u16 id;
    u32 mode;
  } cases[] = {{"pinyin", 225, ChnModePinyin}, {"bopomofo", 224, ChnModeBopomofo},
               {"stroke", 224, ChnModeStroke}, {"combined", 225, ChnModeBopomofo}};
  for (const auto& c : cases) {
    ChnHost host;
    ASSERT_EQ(host.Attach(WrittenDb(c.source), c.id), StatusOk) << c.source;
    // No mode is set here, so this is what attaching left. The pinyin file accepts the stroke mode
    // too, yet Pinyin is active, and the combined file ends in Bopomofo: a later mode replaces an
    // earlier one.
    EXPECT_EQ(host.ctx()->inputMode, c.mode) << c.source;
  }
}

TEST(ChnDbHeader, AShortHeaderHasNoTrieAndNoCodeTable) {
  chnwrite::ChnDbSource src = SourceOf("pinyin");
  // The header now ends at byte 105, just where a longer one stores the position of the syllable
  // trie.
  src.headerSize = 105;
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error)) << error;
  // Were these bytes taken for table positions, both would come out nonzero; the zeros expected
  // below show that the header size is respected.
  for (u32 i = 105; i < 113; ++i) bytes[i] = 0x11;  // whatever follows the header
  ChnHost host;
  ASSERT_EQ(host.Attach(bytes, 225), StatusOk);
  EXPECT_EQ(host.ctx()->tablePos[ChnTableSyllableTrie], 0u);
  EXPECT_EQ(host.ctx()->tablePos[ChnTableCodes], 0u);
  EXPECT_EQ(ChnSetInputMode(host.ctx(), ChnModeCangjie), StatusIllegalMode);
}

TEST(ChnDbHeader, GroupStartsEndAtTheSpecialCharacters) {
  chnwrite::ChnDbSource src = SourceOf("pinyin");
  src.phrases.clear();  // with phrases the banks follow from the phrase data
  // Three starts are written, and the attach adds the first special character, 13, as the end of
  // the last group. That makes the four entries 4, 9, 11, 13 and a group count of 4.
  src.groupStarts = {4, 9, 11};
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error)) << error;
  ChnHost host;
  ASSERT_EQ(host.Attach(bytes, 225), StatusOk);
  const ChineseContext* ctx = host.ctx();
  EXPECT_EQ(ctx->groupCount, 4);
  EXPECT_EQ(std::vector<u16>(ctx->groupStarts, ctx->groupStarts + 4), (std::vector<u16>{4, 9, 11, 13}));
  // The limits are ordered: ordinary characters take indexes 0 to 12, the special range starts at
  // 13, the extra one at 15, and 16 is the first index past the end.
  EXPECT_EQ(ctx->charIndexLimit, 16);
  EXPECT_EQ(ctx->extraCharStart, 15);
  EXPECT_EQ(ctx->specialCharStart, 13);
  // Four starts plus the added end would make five groups, a count the attach refuses, so the
  // writer must not produce it.
  src.groupStarts = {1, 2, 3, 4};
  EXPECT_FALSE(chnwrite::WriteChnDb(src, bytes, error));
}

TEST(ChnDbHeader, VersionText) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("pinyin"), 225), StatusOk);
  u16 text[80];
  // The filler makes any unit written past the text visible.
  for (u16& t : text) t = 0xEEEE;
  u16 length = 0;
  // The room is checked against a fixed 70 units, not against the 32 this text needs, so 69 is
  // already too small.
  EXPECT_EQ(ChnGetDbVersionText(host.ctx(), text, 69, &length), StatusOutputTooSmall);
  EXPECT_EQ(ChnGetDbVersionText(host.ctx(), nullptr, 70, &length), StatusBadParameter);
  ASSERT_EQ(ChnGetDbVersionText(host.ctx(), text, 70, &length), StatusOk);
  EXPECT_EQ(length, 32);
  // Numbers are printed as two hex digits: type 10 gives 0A, and id 225 gives E1 followed by its
  // high byte 00.
  EXPECT_EQ(std::vector<u16>(text, text + 32), Text("DB T0A.01 LE1.00.03 V01.02.03.04"));
  EXPECT_EQ(text[32], 0xEEEE);  // no terminator
  // The reader's own form, for a header of type 10, id 224, bytes 32 = 1 and 47 = 3.
  chnwrite::ChnDbSource src = SourceOf("stroke");
  src.versionByte = 1;
  src.editionByte = 3;
  src.content[0] = 1, src.content[1] = 2, src.content[2] = 3, src.content[3] = 4;
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error));
  ChnHost h2;
  ASSERT_EQ(h2.Attach(bytes, 224), StatusOk);
  // The reader's form is bytes with a terminating zero, so 32 characters need 33, unlike the
  // unterminated units above.
  u8 raw[33];
  ASSERT_EQ(ChnDbFormatVersionText(&h2.ctx()->dbReader, raw), StatusOk);
  EXPECT_STREQ(reinterpret_cast<char*>(raw), "DB T0A.01 LE0.00.03 V01.02.03.04");
  EXPECT_EQ(ChnDbFormatVersionText(&h2.ctx()->dbReader, nullptr), StatusOutOfRange);
  h2.file.resize(40);  // the header can no longer be read
  // Without clearing the reader, it could answer from header bytes it had read before the file
  // shrank.
  ChnDbReaderClear(&h2.ctx()->dbReader);
  EXPECT_EQ(ChnGetDbVersionText(h2.ctx(), text, 70, &length), StatusNotInitialised);
}

// The expected checksum, worked out independently of the engine: h * 65599 + byte, wrapping at 32
// bits. Bytes 38 and 39 are left out altogether, not taken as zeros, since a zero would still
// multiply. Two bytes 1 and 2 give 65601, whose low 16 bits are 0x0041.
u32 ReferenceHash(const std::vector<u8>& b) {
  u32 h = 0;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (i != 38 && i != 39) h = h * 65599u + b[i];
  return h;
}

TEST(ChnDbChecksum, TheHashCoversEveryByteButTheStoredOne) {
  for (const char* name : {"pinyin", "bopomofo", "combined", "stroke"}) {
    std::vector<u8> bytes = WrittenDb(name);
    // Only the low 16 bits are stored, low byte first.
    EXPECT_EQ(bytes[38] | (bytes[39] << 8), static_cast<int>(ReferenceHash(bytes) & 0xFFFF)) << name;
    // The result must not depend on how the host splits the file into deliveries.
    for (u32 window : {1u, 7u, 0xFFFFFFFFu}) {
      ChnHost host;
      host.file = bytes;
      host.maxDelivery = window;
      ASSERT_EQ(ChnInit(host.ctx(), host.symbols(), 0), StatusOk);
      // Files written for id 224 pass with 225 here: the check takes either valid id and does not
      // compare it with the one in the file. Nor does it need an attached database, only ChnInit.
      EXPECT_EQ(ChnDbVerify(host.ctx(), 225, &ChnHost::Read), StatusOk) << name << " window " << window;
    }
  }
}

TEST(ChnDbChecksum, DamageIsFoundAndTheAttachedDatabaseIsKept) {
  const std::vector<u8> good = WrittenDb("pinyin");
  ChnHost host;
  ASSERT_EQ(host.Attach(good, 225), StatusOk);
  ChnHost other;
  other.file = good;
  other.file.back() ^= 0x01;
  EXPECT_EQ(ChnDbVerify(host.ctx(), 225, &ChnHost::Read), StatusOk);
  // Verify another file through the same context: its own callback, then back.
  EXPECT_EQ(ChnDbVerify(other.ctx(), 225, &ChnHost::Read), StatusNotInitialised);  // other is not initialised
  host.file[100] ^= 0x40;
  EXPECT_EQ(ChnDbVerify(host.ctx(), 225, &ChnHost::Read), StatusDbCorrupt);
  host.file = good;
  // Here the data is intact and the stored checksum is wrong, which counts as corrupt just the
  // same.
  host.file[38] ^= 1;
  EXPECT_EQ(ChnDbVerify(host.ctx(), 225, &ChnHost::Read), StatusDbCorrupt);
  host.file = good;
  // One byte short still reads as a file, only with another hash, hence corrupt. At 39 bytes the
  // second checksum byte is gone and there is nothing to compare with, hence a failed read.
  host.file.resize(good.size() - 1);
  EXPECT_EQ(ChnDbVerify(host.ctx(), 225, &ChnHost::Read), StatusDbCorrupt);
  host.file.resize(39);
  EXPECT_EQ(ChnDbVerify(host.ctx(), 225, &ChnHost::Read), StatusReadFailed);
  EXPECT_EQ(ChnDbVerify(host.ctx(), 226, &ChnHost::Read), StatusWrongDbType);
  host.file = good;
  host.successAtEnd = true;  // a host that reports success with nothing past the end
  EXPECT_EQ(ChnDbVerify(host.ctx(), 225, &ChnHost::Read), StatusOk);
  // After all these checks, failed ones included, the reader has its callback back and the mode
  // can still be switched: verifying does not detach the database.
  EXPECT_EQ(host.ctx()->dbReader.readCallback, &ChnHost::Read);
  EXPECT_EQ(ChnSetInputMode(host.ctx(), ChnModeStroke), StatusOk);
}

}  // namespace
}  // namespace qwo::test

namespace qwo::test {
namespace {

TEST(ChnDbSubHeader, CountsBeyondTheBlocksArraysAreRefused) {
  const struct {
    const char* what;
    u32 byte;
    u8 value;
  } cases[] = {{"13 codes", 37, 13}, {"13 groups", 38, 13}, {"9 pair entries", 40, 9}, {"6 levels", 39, 6}};
  for (const auto& c : cases) {
    chnwrite::ChnDbLayout layout;
    std::vector<u8> bytes = WrittenDb("bopomofo", &layout);
    // The checksum is not renewed after this change, and the attach below still succeeds, so it is
    // the sub-header's own limits that catch the count.
    bytes[layout.tables.at("subdb") + c.byte] = c.value;
    ChnHost host;
    ASSERT_EQ(host.Attach(bytes, 224), StatusOk) << c.what;  // the mode is still selected
    const ChnDbReader& r = host.ctx()->dbReader;
    EXPECT_EQ(r.blockEntries[0].codeCount, 0) << c.what;
    EXPECT_EQ(r.blockEntries[0].groupCount, 0) << c.what;
    EXPECT_EQ(r.blocks[0].pairEntryCount, 0) << c.what;
    EXPECT_EQ(host.ctx()->bopomofoKeyTable[0], 0) << c.what;  // no key groups were read
    u16 codes[8];
    // A nonzero start shows that the call itself sets the count to 0 when it finds nothing.
    u8 n = 9;
    EXPECT_EQ(ChnDbCodeRange(&host.ctx()->dbReader, 1, 1, 8, codes, &n), StatusNotFound) << c.what;
    EXPECT_EQ(n, 0) << c.what;
  }
}

TEST(ChnDbSubHeader, KeyGroupsPageByPage) {
  ChnHost host;
  ASSERT_EQ(host.Attach(WrittenDb("bopomofo"), 224), StatusOk);
  ChnDbReader* r = &host.ctx()->dbReader;
  // Key groups are looked up relative to the reader's base, so it has to point at the phonetic
  // sub-database; the test puts 0 back at the end.
  r->blocks[0].basePos = host.ctx()->phoneticSubDbPos;
  u16 codes[8];
  u8 n = 0;
  ASSERT_EQ(ChnDbCodeRange(r, 9, 1, 3, codes, &n), StatusOk);  // ㄢㄣㄤㄥㄦ, three a page
  EXPECT_EQ(std::vector<u16>(codes, codes + n), (std::vector<u16>{0xC0 + 0x1D, 0xC0 + 0x1E, 0xC0 + 0x1F}));
  ASSERT_EQ(ChnDbCodeRange(r, 9, 2, 3, codes, &n), StatusOk);
  EXPECT_EQ(std::vector<u16>(codes, codes + n), (std::vector<u16>{0xC0 + 0x20, 0xC0 + 0x21}));
  // Pages count from 1. Five codes at three a page fill pages 1 and 2, and page 3 is a success
  // with no codes, whereas page 0 or an unknown group is StatusNotFound.
  ASSERT_EQ(ChnDbCodeRange(r, 9, 3, 3, codes, &n), StatusOk);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ChnDbCodeRange(r, 11, 1, 3, codes, &n), StatusNotFound);
  EXPECT_EQ(ChnDbCodeRange(r, 0, 1, 3, codes, &n), StatusNotFound);
  EXPECT_EQ(ChnDbCodeRange(r, 1, 0, 3, codes, &n), StatusNotFound);
  EXPECT_EQ(ChnDbCodeRange(nullptr, 1, 1, 3, codes, &n), StatusBufferTooSmall);
  r->blocks[0].basePos = 0;
}

TEST(ChnCharCache, ACharacterListedNineTimesKeepsItsFirstEight) {
  chnwrite::ChnDbSource src;
  src.pinyin = true;
  const char16_t chars[] = u"阿啊吖锕腌嗄錒呵厑";
  for (int i = 0; i < 9; ++i) src.chars.push_back({chars[i], "a", 0, 0});
  std::vector<u8> bytes;
  std::string error;
  chnwrite::ChnDbLayout layout;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error, &layout)) << error;
  const u32 table = layout.tables.at("chars");
  // Entries start 6 bytes into the table, two bytes each, low byte first, so 2D 4E is U+4E2D. All
  // nine indexes now name one character.
  for (u32 i = 0; i < 9; ++i) bytes[table + 6 + 2 * i] = 0x2D, bytes[table + 7 + 2 * i] = 0x4E;  // all 中
  ChnHost host;
  ASSERT_EQ(host.Attach(bytes, 225), StatusOk);
  std::vector<u16> seen;
  for (u8 n = 0; n < 9; ++n) seen.push_back(ChnCharIndex(host.ctx(), u'中', n));
  EXPECT_EQ(host.ctx()->charCacheCount, 8);
  // The ninth request, n = 8, finds no place in the cache of eight and gets ChnNoChar instead of a
  // repeated or stray index.
  EXPECT_EQ(seen[8], ChnNoChar);
  for (u8 n = 0; n < 8; ++n) EXPECT_NE(seen[n], ChnNoChar);
}

TEST(ChnSyllableTrie, LoadReadsTheSubTrieOfTheMode) {
  chnwrite::ChnDbSource src = SourceOf("pinyin");
  std::vector<u8> bytes;
  std::string error;
  ASSERT_TRUE(chnwrite::WriteChnDb(src, bytes, error)) << error;
  // A trie table after the database: one Pinyin sub-trie at offset 6.
  const u32 at = static_cast<u32>(bytes.size());
  // Six bytes of table head, the offset 6 among them, then the 20-byte sub-trie header with the
  // values checked below. Its node area would start at byte 26 and, being 0x40 long, the strings
  // at byte 90.
  const std::vector<u8> table = {1, 0, 6, 0, 0, 0, 0x34, 0x12, 1, 3, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
  bytes.insert(bytes.end(), table.begin(), table.end());
  // The header stores twice the byte offset of the table, low byte first; the matcher's positions
  // below are plain byte offsets again.
  const u32 pos = 2 * at;
  for (int i = 0; i < 4; ++i) bytes[105 + i] = static_cast<u8>(pos >> (8 * i));
  // The bytes were changed after writing, so the stored checksum has to be worked out anew.
  chnwrite::SignChnDb(bytes);
  ChnHost host;
  ASSERT_EQ(host.Attach(bytes, 225), StatusOk);
  const SyllableMatcher& m = host.ctx()->syllableMatcher;
  EXPECT_EQ(m.signature, InitSignature);
  EXPECT_EQ(m.sortedFlag, 1u);
  EXPECT_EQ(m.lookBack, 3u);
  EXPECT_EQ(m.nodeAreaSize, 0x40u);
  EXPECT_EQ(m.joinPenalty, 9u);
  EXPECT_EQ(m.nodeAreaPos, at + 6 + 20);
  EXPECT_EQ(m.stringAreaPos, at + 6 + 20 + 0x40);
  EXPECT_EQ(ChnSetInputMode(host.ctx(), ChnModeStroke), StatusOk);
  EXPECT_EQ(SyllMatcherLoad(&host.ctx()->syllableMatcher), StatusIllegalMode);  // no sub-trie of kind 255
  // The failed load also clears the signature, so the Pinyin trie loaded earlier cannot pass for
  // one of the stroke mode.
  EXPECT_EQ(host.ctx()->syllableMatcher.signature, 0);
}

}  // namespace
}  // namespace qwo::test
