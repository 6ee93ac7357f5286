// The reader's streams: 4-bit addressing, both byte orders, windows of any size,
// reads that find no byte, the level-coded numbers and the packed character codes.
#include <gtest/gtest.h>

#include "chn_host.h"

namespace qwo::test {
namespace {

// A reader over raw bytes (no database header needed).
struct RawReader {
  ChnHost host;
  ChnDbReader* r;
  explicit RawReader(std::vector<u8> bytes, u32 maxDelivery = 0xFFFFFFFF) {
    host.file = std::move(bytes);
    host.maxDelivery = maxDelivery;
    ChnInit(host.ctx(), host.symbols(), 0);
    r = &host.ctx()->dbReader;
    r->readCallback = &ChnHost::Read;
    r->dbId = 225;
  }
};

TEST(ChnDbStream, NibblesComeHighFirstAndOddPositionsStartLow) {
  for (u32 window : {1u, 2u, 3u, 30u}) {
    RawReader raw({0x12, 0x34, 0x56}, window);
    ChnDbSeek(raw.r, 0, 1);
    std::vector<u8> got;
    for (int i = 0; i < 6; ++i) got.push_back(ChnDbReadNibble(raw.r));
    EXPECT_EQ(got, (std::vector<u8>{1, 2, 3, 4, 5, 6})) << "window " << window;
    ChnDbSeek(raw.r, 3, 1);
    EXPECT_EQ(ChnDbReadNibble(raw.r), 4);
    EXPECT_EQ(ChnDbReadByte(raw.r), 0x56);
    EXPECT_EQ(ChnDbTell(raw.r, 1), 6u);
    EXPECT_FALSE(ChnDbReadFailed(raw.r, 1));
  }
}

TEST(ChnDbStream, SequentialReadsTakeTheLowByteFirstAndRandomReadsChoose) {
  RawReader raw({0x34, 0x12, 0x78, 0x56}, 3);
  ChnDbSeek(raw.r, 0, 1);
  EXPECT_EQ(ChnDbReadU16(raw.r), 0x1234);
  ChnDbSeek(raw.r, 0, 1);
  EXPECT_EQ(ChnDbReadU32(raw.r), 0x56781234u);
  ChnDbSeek(raw.r, 1, 1);  // odd: every byte straddles two file bytes
  EXPECT_EQ(ChnDbReadU16(raw.r), 0x2741);
  EXPECT_EQ(ChnDbReadAt(raw.r, 2, 0, 0), 0x3412);
  EXPECT_EQ(ChnDbReadAt(raw.r, 2, 0, 1), 0x1234);
  EXPECT_EQ(ChnDbReadAt(raw.r, 1, 3, 0), 0x56);
  EXPECT_EQ(ChnDbReadAtU32(raw.r, 0), 0x56781234u);
  ChnDbSeek(raw.r, 2, 0);
  EXPECT_EQ(ChnDbReadU16Fast(raw.r, 0), 0x7812);
  EXPECT_EQ(ChnDbReadByteFast(raw.r, 0), 0x56);
}

TEST(ChnDbStream, TheTwoSlotsKeepTheirOwnWindows) {
  RawReader raw({0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, 2);
  ChnDbSeek(raw.r, 0, 1);
  EXPECT_EQ(ChnDbReadByte(raw.r), 0x10);
  const u64 before = raw.host.calls;
  EXPECT_EQ(ChnDbReadAt(raw.r, 1, 5, 1), 0x60);  // slot 0 moves far away
  EXPECT_EQ(ChnDbReadByte(raw.r), 0x20);          // slot 1 still reads from its window
  EXPECT_EQ(raw.host.calls, before + 1);
}

TEST(ChnDbStream, AReadPastTheEndGivesZeroAdvancesAndStaysFailedUntilASeekFindsData) {
  RawReader raw({0xAB, 0xCD}, 1);
  ChnDbSeek(raw.r, 2, 1);
  EXPECT_EQ(ChnDbReadU16(raw.r), 0x00CD);  // 0xCD, then one byte that is not there
  EXPECT_TRUE(ChnDbReadFailed(raw.r, 1));
  EXPECT_EQ(ChnDbTell(raw.r, 1), 6u);
  EXPECT_EQ(ChnDbReadNibble(raw.r), 0);
  EXPECT_EQ(ChnDbTell(raw.r, 1), 7u);
  ChnDbSeek(raw.r, 100, 1);
  EXPECT_TRUE(ChnDbReadFailed(raw.r, 1));
  ChnDbSeek(raw.r, 0, 1);
  EXPECT_FALSE(ChnDbReadFailed(raw.r, 1));
  EXPECT_EQ(ChnDbReadByte(raw.r), 0xAB);
  // Random reads report their own failure and leave slot 1 alone.
  EXPECT_EQ(ChnDbReadAt(raw.r, 2, 1, 1), 0x00CD);
  EXPECT_TRUE(ChnDbReadFailed(raw.r, 0));
  EXPECT_FALSE(ChnDbReadFailed(raw.r, 1));
  ChnDbReaderClear(raw.r);
  EXPECT_FALSE(ChnDbReadFailed(raw.r, 0));
}

TEST(ChnDbStream, AHostThatHandsOutNoWindowMakesEveryReadFail) {
  RawReader raw({0x11, 0x22});
  raw.host.nullWindow = true;
  ChnDbSeek(raw.r, 0, 1);
  EXPECT_EQ(ChnDbReadU32(raw.r), 0u);
  EXPECT_TRUE(ChnDbReadFailed(raw.r, 1));
  EXPECT_EQ(ChnDbReadAt(raw.r, 2, 0, 0), 0);
  u32 h = 5;
  ChnDbHashRange(raw.r, &h, 0, ChnDbToEnd);
  EXPECT_EQ(h, 5u);
}

TEST(ChnDbStream, LevelCodedNumbers) {
  struct Case {
    std::vector<u8> bytes;
    u16 expected;
    u32 nibbles;
  };
  // thresholds 10, 20, 30: 0-9 one nibble, 10-29 two, 30-59 three, beyond four
  const Case cases[] = {
      {{0x90}, 9, 1},         {{0xA5}, 15, 2},        {{0xB3}, 29, 2},
      {{0xB4, 0x70}, 37, 3},  {{0xB5, 0xD0}, 59, 3},  {{0xB5, 0xE7}, 67, 4},
  };
  const u16 t[3] = {10, 20, 30};
  for (const Case& c : cases) {
    RawReader raw(c.bytes);
    ChnDbSeek(raw.r, 0, 1);
    u16 v = ChnDbReadNibble(raw.r);
    ChnDbDecodeLevels(&v, t, raw.r);
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(ChnDbTell(raw.r, 1), c.nibbles);
  }
}

TEST(ChnDbStream, PackedCharacterCodesAndEscapes) {
  RawReader raw({0x12, 0x34, 0x56, 0x0F, 0x1F, 0xAB, 0xC0});
  ChnDbBlock& b = raw.r->blocks[0];
  b.charCodeTable = 0;
  b.charLevels[0] = 16;  // every value takes one nibble
  b.charEscape = 15;
  b.escapeNibbles = 3;
  ChnDbSeek(raw.r, 6, 1);  // nibble 0
  EXPECT_EQ(ChnDbReadCharCode(raw.r), 0x123);
  ChnDbSeek(raw.r, 8, 1);  // nibble 1
  EXPECT_EQ(ChnDbReadCharCode(raw.r), 0x456);
  ChnDbSeek(raw.r, 9, 1);  // F then the escaped 3 nibbles A B C
  EXPECT_EQ(ChnDbReadCharCode(raw.r), 0xABC);
}

TEST(ChnDbStream, CheckVersionAcceptsTheMaskedNewerVersions) {
  struct Case {
    u16 found, expected, mask;
    EngineStatus status;
  };
  const Case cases[] = {
      {2, 2, 0, StatusOk},       {3, 2, 0, StatusBadDbFormat}, {1, 2, 0xFFFF, StatusBadDbFormat},
      {3, 2, 1, StatusOk},       {4, 2, 1, StatusBadDbFormat}, {18, 2, 0x8000, StatusOk},
      {19, 2, 0xFFFF, StatusBadDbFormat},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChnDbCheckVersion(c.found, c.expected, c.mask), c.status) << c.found << " " << c.mask;
}

TEST(ChnDbStream, CodeRunsEndOnTheEndFlagOrOnAFailedRead) {
  // Codes with one-nibble values (levels 16): 0x1, 0x2, 0x9 (end flag 8 + value 1).
  RawReader raw({0x12, 0x90, 0x00, 0x00});
  ChnDbBlock& b = raw.r->blocks[0];
  b.codeLevels[0] = 16;
  b.codeEscape = 0xFFFF;
  b.codeTable = 2;  // entries read big-endian: 0x0000 for every entry here
  ChnDbSeek(raw.r, 0, 1);
  EXPECT_EQ(ChnDbSkipCodes(raw.r), 8);
  EXPECT_EQ(ChnDbTell(raw.r, 1), 3u);
  // Zero nibbles never carry the end flag: past the file's end the walk must still stop.
  RawReader open({0x00, 0x00});
  open.r->blocks[0].codeLevels[0] = 16;
  open.r->blocks[0].codeEscape = 0xFFFF;
  ChnDbSeek(open.r, 0, 1);
  EXPECT_EQ(ChnDbSkipCodes(open.r), 0);
  EXPECT_TRUE(ChnDbReadFailed(open.r, 1));
  u32 limit = 5;
  ChnDbSeek(open.r, 0, 1);
  EXPECT_EQ(ChnDbReadCodeRun(open.r, &limit, 1), 0);
  EXPECT_LE(open.host.calls, 20u);
}

TEST(ChnDbStream, ScanPairsJoinsEntriesSplitAcrossWindowsAndStopsOnAnEmptyCall) {
  // index 10..14 stored from byte 0: 7, 300, 7, 9, 7
  std::vector<u8> bytes = {7, 0, 0x2C, 1, 7, 0, 9, 0, 7, 0};
  for (u32 window : {1u, 3u, 100u}) {
    RawReader raw(bytes, window);
    u16 out[8] = {};
    EXPECT_EQ(ChnDbScanPairs(raw.r, 0, 10, 15, 7, out), 3) << window;
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 12);
    EXPECT_EQ(out[2], 14);
    EXPECT_FALSE(ChnDbHolds(raw.r, 1));
  }
  RawReader cut(std::vector<u8>(bytes.begin(), bytes.begin() + 5));
  cut.host.successAtEnd = true;  // status 0 with nothing: the scan must still end
  u16 out[8] = {};
  EXPECT_EQ(ChnDbScanPairs(cut.r, 0, 10, 15, 7, out), 1);
}

TEST(ChnDbStream, ByteMoveCopiesOverlapsFromTheEndWhenTheDestinationIsAhead) {
  u8 a[6] = {1, 2, 3, 4, 5, 6};
  ByteMove(a + 2, a, 4);
  EXPECT_EQ(std::vector<u8>(a, a + 6), (std::vector<u8>{1, 2, 1, 2, 3, 4}));
  u8 b[6] = {1, 2, 3, 4, 5, 6};
  ByteMove(b, b + 2, 4);
  EXPECT_EQ(std::vector<u8>(b, b + 6), (std::vector<u8>{3, 4, 5, 6, 5, 6}));
  const u8 x[2] = {1, 0x80}, y[2] = {1, 0x7F};
  EXPECT_EQ(ByteCompare(x, y, 2), 1);
  EXPECT_EQ(ByteCompare(y, x, 2), -1);
  EXPECT_EQ(ByteCompare(x, x, 2), 0);
}

TEST(ChnDbStream, OffsetsDirectAndThroughALevelEntry) {
  // bytes 0-7: direct offsets 100, 200; 8-13: level entry {step 10, base 1000};
  // from byte 14 the nibbles 1 2 3 4 0 3 4.
  RawReader raw({0x64, 0, 0, 0, 0xC8, 0, 0, 0, 0x0A, 0, 0xE8, 0x03, 0, 0, 0x12, 0x34, 0x03, 0x40});
  ChnDbBlock& b = raw.r->blocks[0];
  b.directCounts[0] = 2;
  b.directTables[0] = 0;
  b.levelTables[0] = 8;
  b.offsetLevelsA[0][0] = 16;
  b.offsetLevelsB[0][0] = 16;
  b.levelBases[0] = 5;
  ChnDbSeek(raw.r, 28, 1);
  EXPECT_EQ(ChnDbReadOffset(raw.r, 0, 1), 105u);
  EXPECT_EQ(ChnDbReadOffset(raw.r, 0, 1), 205u);
  EXPECT_EQ(ChnDbReadOffset(raw.r, 0, 1), 1045u);  // 1000 + 4 x 10, plus the level base
  EXPECT_EQ(ChnDbReadOffset(raw.r, 0, 1), 0u);
  EXPECT_EQ(ChnDbReadOffset(raw.r, 0, 0), 0u);  // not wanted: the nibbles are still consumed
  EXPECT_EQ(ChnDbTell(raw.r, 1), 35u);
  EXPECT_EQ(ChnDbReadOffset(raw.r, 5, 1), 0u);  // no such level
}

TEST(ChnDbStream, PairCodesAndPairEntries) {
  RawReader raw({255, 42, 255, 17, 0x27});
  ChnDbBlock& b = raw.r->blocks[0];
  b.groupMask = 0x0001;
  b.leadingGroups = 1;
  b.zeroGroups = 3;
  b.pairTable = 0;
  // byte 4 x 3 x (1 - 1) + 3 x 1 + (2 - 1) = 4 holds 0x27: value 2 is (0x27 >> 4) & 3
  EXPECT_EQ(ChnDbPairCode(raw.r, 2, 2, 1, 1), 2);
  EXPECT_EQ(ChnDbPairCode(raw.r, 2, 0, 1, 1), 3);
  EXPECT_EQ(ChnDbPairCode(raw.r, 0, 2, 1, 1), 2);    // bit a set: b itself
  EXPECT_EQ(ChnDbPairCode(raw.r, 2, 1, 255, 1), 1);  // c = 255
  EXPECT_EQ(ChnDbPairCode(raw.r, 2, 5, 1, 1), 5);    // b > 3
  b.pairEntryCount = 2;
  b.pairEntries[0] = {10, 2, 7};  // codes 10-12 at bytes 0-2
  b.pairEntries[1] = {20, 0, 9};  // code 20 at byte 3
  b.pairByteTable = 0;
  u8 value = 0, kind = 0, block = 9;
  EXPECT_EQ(ChnDbFindPairEntry(raw.r, 11, &value, &kind, &block), 1);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(block, 0);
  EXPECT_EQ(ChnDbFindPairEntry(raw.r, 20, &value, &kind, &block), 1);
  EXPECT_EQ(value, 17);
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(ChnDbFindPairEntry(raw.r, 10, &value, &kind, &block), 0);  // 255: no value
  EXPECT_EQ(ChnDbFindPairEntry(raw.r, 13, &value, &kind, &block), 0);
}

TEST(ChnDbStream, WriteThroughCopiesFromTheLastByteOrHandsTheCallOver) {
  ChnHost host;
  ChnInit(host.ctx(), host.symbols(), 77);
  u8 block[6] = {1, 2, 3, 4, 5, 6};
  ChnWriteThrough(host.ctx(), block + 1, block, 4);  // destination ahead, overlapping
  EXPECT_EQ(std::vector<u8>(block, block + 6), (std::vector<u8>{1, 1, 2, 3, 4, 6}));
  static u32 seenValue;
  static u32 seenLength;
  host.ctx()->userDbWrite = [](u32 value, u8*, const u8*, u32 length) {
    seenValue = value;
    seenLength = length;
    return 0;
  };
  ChnWriteThrough(host.ctx(), block, block + 1, 3);
  EXPECT_EQ(seenValue, 77u);
  EXPECT_EQ(seenLength, 3u);
  EXPECT_EQ(block[0], 1);  // the callback wrote nothing
}

}  // namespace
}  // namespace qwo::test
