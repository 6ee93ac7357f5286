// The keyboards the system ships, built from their sources: every key comes back
// through the reader as written, and taps and key numbers give the expected symbols.
#include "kdb_test_host.h"

namespace kdbtest {
namespace {

// Builds the four keyboards from their sources and compares what the engine gives for key numbers
// and taps with the parsed model. Set-up stores each model and its built file under the same id,
// and the read callback picks the file by the context's current keyboard. The engine tests call
// Init first, choose a page or multi-tap mode where needed, then press keys or tap and look at the
// shared symbol buffer, which has to be cleared wherever a check counts or spells symbols. The
// last test leaves the engine out and walks the file bytes.
struct Shipped {
  const char* source;
  u16 id;
};
const Shipped ShippedKeyboards[] = {
    {"en_qwerty_0d09.kdbsrc", 0x0D09},
    {"de_qwertz_0d07.kdbsrc", 0x0D07},
    {"en_pad12_0a09.kdbsrc", 0x0A09},
    {"de_pad12_0a07.kdbsrc", 0x0A07},
};

class KdbShippedTest : public KdbFixture {
 protected:
  void SetUp() override {
    KdbFixture::SetUp();
    for (const Shipped& s : ShippedKeyboards) {
      // Parse and build errors are reported with ADD_FAILURE, which does not return, so set-up
      // goes on with whatever was produced. The first message is the one to read.
      models_[s.id] = Model(ShippedSource(s.source));
      host_.files[s.id] = KdbFromModel(models_[s.id]);
    }
  }

  // All characters of a symbol's groups, in order.
  static std::u16string AllChars(const SymbolEntry& s) {
    std::u16string out;
    // Chars gives at most 16 characters of a group, so a longer key can match its source only when
    // its characters are spread over several groups.
    for (int g = 0; g < s.groupCount; ++g) out += Chars(s.groups[g]);
    return out;
  }

  std::u16string Typed(const std::vector<u16>& keys) {
    // Clearing first makes the result hold only these keys. Spelled takes the first character of
    // each symbol, so a letter key counts once and a string key gives its whole text.
    SymbBufClear(w());
    for (u16 k : keys) EXPECT_EQ(Key(k), StatusOk);
    return Spelled(*w());
  }

  std::map<u16, kdbwrite::Keyboard> models_;
};

// Every key of every page, by number and by a tap on its middle, gives what the
// source says.
TEST_F(KdbShippedTest, EveryKeyRoundTrips) {
  for (const Shipped& shipped : ShippedKeyboards) {
    const kdbwrite::Keyboard& model = models_[shipped.id];
    SCOPED_TRACE(shipped.source);
    ASSERT_EQ(KdbCheckIntegrity(ctx(), shipped.id, HostRead), StatusOk);
    ASSERT_EQ(Init(shipped.id), StatusOk);
    for (u16 page = 0; page < model.pages.size(); ++page) {
      ASSERT_EQ(KdbSetPages(ctx(), page, 0), StatusOk);
      // Key numbers run on through all regions and blocks of a page and start again at 0 only on
      // the next page.
      u16 number = 0;
      for (const kdbwrite::Region& region : model.pages[page].regions) {
        for (const kdbwrite::Block& block : region.blocks) {
          // The lambda captures by reference, so page, number and block are those of the key being
          // checked. A failed ASSERT leaves only the lambda, and the loop goes on to the next key.
          auto expect = [&](const char* how, EngineStatus st, u16 code, const std::u16string& chars, u8 kind) {
            SCOPED_TRACE(testing::Message() << how << " page " << page << " key " << number);
            ASSERT_EQ(st, StatusOk);
            if (kind == kdbwrite::KindFunction) {
              // The model keeps a function key's code as its first character. Such a key reports
              // the code and must add no symbol.
              EXPECT_EQ(code, chars[0]);
              EXPECT_EQ(w()->symbolCount, 0);
            } else if (kind == kdbwrite::KindString) {
              EXPECT_EQ(Spelled(*w()), chars);
            } else {
              ASSERT_EQ(w()->symbolCount, 1);
              // On a grid the later groups are neighbours, so only group 0 is compared. A key-list
              // key may split its own characters over groups, so there all of them are joined.
              if (block.grid) {
                EXPECT_EQ(Chars(Last().groups[0]), chars);
              } else {
                EXPECT_EQ(AllChars(Last()), chars);
              }
              EXPECT_EQ(Last().symbolClass, kind);
            }
            // The next check expects a count of exactly 0 or 1, which holds only if it starts from
            // an empty buffer.
            SymbBufClear(w());
          };
          size_t keys = block.grid ? block.lists.size() : block.keys.size();
          for (size_t i = 0; i < keys; ++i, ++number) {
            std::u16string chars;
            u8 kind;
            kdbwrite::Rect rect;
            if (block.grid) {
              chars.assign(block.lists[i].chars.begin(), block.lists[i].chars.end());
              kind = block.lists[i].kind;
              // The rectangle is dereferenced unchecked, so every list of a shipped grid needs an
              // "at" rectangle in its source.
              rect = *block.lists[i].at;
            } else {
              chars.assign(block.keys[i].chars.begin(), block.keys[i].chars.end());
              kind = block.keys[i].kind;
              rect = block.keys[i].rect;
            }
            u16 code = 0;
            EngineStatus st = Key(number, &code);
            expect("key", st, code, chars, kind);
            // Reset so that a code left by the key press cannot satisfy the check of the tap.
            code = 0;
            st = Tap((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, &code);
            expect("tap", st, code, chars, kind);
          }
        }
      }
      // After the loops number equals the count of keys on the page, one past the last valid key
      // number.
      EXPECT_EQ(Key(number), StatusBadLength);
    }
  }
}

TEST_F(KdbShippedTest, QwertyTapsOfferNeighbours) {
  ASSERT_EQ(Init(0x0D09), StatusOk);
  // Near the right edge of q the neighbour w is offered after q.
  ASSERT_EQ(Tap(22, 15), StatusOk);
  std::string groups = Groups(Last());
  // The six characters include the space after the weight, so this also proves that a second group
  // follows. The searches below begin with a space to match only groups after the first.
  EXPECT_EQ(groups.substr(0, 6), "q/255 ");
  EXPECT_NE(groups.find(" w/"), std::string::npos) << groups;
  EXPECT_NE(groups.find(" a/"), std::string::npos) << groups;
  EXPECT_EQ(groups.find(" e/"), std::string::npos) << groups;
  EXPECT_LE(Last().groupCount, 5);
  // At the far left only keys close by.
  ASSERT_EQ(Tap(1, 1), StatusOk);
  EXPECT_EQ(Groups(Last()).find(" w/"), std::string::npos) << Groups(Last());
  // The letters by number; function keys by their codes.
  EXPECT_EQ(Typed({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), u"qwertyuiop");
  EXPECT_EQ(Typed({12, 13, 14, 15, 16, 17, 18, 19, 20}), u"asdfghjkl");
  EXPECT_EQ(Typed({21, 22, 23, 24, 25, 26, 27, 29, 31}), u"zxcvbnm,.");
  // Function keys take numbers too: 0 and 1 come before q, and 28, 30 and 32 are the gaps in the
  // last letter row above.
  const std::pair<u16, u16> functions[] = {{0, 0x10}, {1, 0x08}, {28, 0x11}, {30, 0x20}, {32, 0x0D}};
  for (auto [key, expected] : functions) {
    u16 code = 0;
    ASSERT_EQ(Key(key, &code), StatusOk);
    EXPECT_EQ(code, expected) << key;
  }
  u16 code = 0;
  ASSERT_EQ(Tap(10, 50, &code), StatusOk);
  EXPECT_EQ(code, 0x10) << "shift lies before the letters' grid in its region";
  ASSERT_EQ(KdbSetPages(ctx(), 1, 0), StatusOk);
  // Keys 0 and 9 give one symbol each, and key 26 is a string key that adds the four symbols of
  // ".com".
  EXPECT_EQ(Typed({0, 9, 26}), u"10.com");
}

TEST_F(KdbShippedTest, PhonePadKeys) {
  ASSERT_EQ(Init(0x0A09), StatusOk);
  ASSERT_EQ(Key(1), StatusOk);
  EXPECT_EQ(Groups(Last()), "abc2/0");
  ASSERT_EQ(Key(6), StatusOk);
  EXPECT_EQ(Groups(Last()), "pqrs7/0");
  ASSERT_EQ(Key(0), StatusOk);
  EXPECT_EQ(Last().symbolClass, 6) << "the 1 key is a punctuation key";
  u16 code = 0;
  ASSERT_EQ(Key(10, &code), StatusOk);
  EXPECT_EQ(code, 0x2A);
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 0, 0), StatusOk);
  SymbBufClear(w());
  std::u16string shown;
  // The key holds four characters, so the fifth press wraps round to the first.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Key(1), StatusOk);
    shown += static_cast<char16_t>(Last().groups[0].chars[0]);
  }
  EXPECT_EQ(shown, u"abc2a");
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 1, 0), StatusOk);
  SymbBufClear(w());
  shown.clear();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Key(8), StatusOk);
    shown += static_cast<char16_t>(Last().groups[0].chars[0]);
  }
  EXPECT_EQ(shown, u"wxy") << "page 1 holds the letters for multi-tap";
  ASSERT_EQ(KdbSetMultitapMode(ctx(), 2, 0), StatusOk);
  EXPECT_EQ(Typed({0, 9, 11}), u"10#");
}

TEST_F(KdbShippedTest, EnglishAndGermanTogether) {
  ASSERT_EQ(Init(0x0D09, 0, 0x0D07, 0), StatusOk);
  ASSERT_EQ(Tap(24, 30), StatusOk);  // the middle of a
  std::string groups = Groups(Last());
  EXPECT_EQ(groups.substr(0, 6), "a/255 ");
  // Groups writes characters from 0x80 up as hex, so this is one German group with two characters,
  // as heavy as the English a.
  EXPECT_NE(groups.find(" a<00E4>/255"), std::string::npos) << groups;
  ASSERT_EQ(Tap(131, 10), StatusOk);  // English y, German z
  groups = Groups(Last());
  EXPECT_EQ(groups.substr(0, 6), "y/255 ");
  EXPECT_NE(groups.find(" z/255"), std::string::npos) << groups;
  ASSERT_EQ(Key(13), StatusOk);  // s and s-sharp
  EXPECT_EQ(Chars(Last().groups[0]), u"s");
  ASSERT_LE(Last().groupCount, 16);
  ASSERT_EQ(KdbSetPages(ctx(), 1, 1), StatusOk);
  SymbBufClear(w());
  ASSERT_EQ(Key(26), StatusOk);
  EXPECT_EQ(Spelled(*w()), u".com") << "the first keyboard's string key";
  // The buffer is not cleared here, so the ".de" of the second keyboard's key lands behind the
  // ".com" already there.
  w()->secondaryActive = 1;
  ASSERT_EQ(Key(26), StatusOk);
  EXPECT_EQ(Spelled(*w()), u".com.de");

  ASSERT_EQ(Init(0x0A09, 0, 0x0A07, 0), StatusOk);
  ASSERT_EQ(Key(5), StatusOk);
  // secondaryActive is still 1 from above, because Init gets the context and not the symbol
  // buffer. Both keyboards' characters share one group, and the flag decides whose come first.
  EXPECT_EQ(Groups(Last()), "mno<00F6>6mno6/0") << "the secondary language's keyboard first";
  w()->secondaryActive = 0;
  ASSERT_EQ(Key(5), StatusOk);
  EXPECT_EQ(Groups(Last()), "mno6mno<00F6>6/0");
}

// What the older release's reader relies on (it reads the same files): the header
// values it checks, 12-key pads with every key in the first block of the first
// region and only key-list blocks, and key records of at most 16 characters unless
// they are punctuation keys.
TEST_F(KdbShippedTest, OlderReaderCanReadThem) {
  for (const Shipped& shipped : ShippedKeyboards) {
    SCOPED_TRACE(shipped.source);
    const Bytes& b = host_.files[shipped.id];
    EXPECT_GE(b[32], 2);
    EXPECT_EQ(b[33], 3);
    EXPECT_EQ(Be16(b, 34), 1);
    // The id is stored low byte first, unlike the big-endian fields read with Be16: 0x0D09 is 09
    // 0D.
    EXPECT_EQ(b[44], shipped.id & 0xFF);
    EXPECT_EQ(b[45], shipped.id >> 8);
    bool pad = (shipped.id >> 8) == 0x0A || (shipped.id >> 8) == 0x0B;
    for (u16 page = 0; page < Be16(b, 46); ++page) {
      // Page, region and block offsets count from the start of the file, while the key offsets
      // below count from their block.
      u32 p = Be32(b, Be16(b, 52) + 4 * page);
      u32 total = 0;
      for (u32 r = 0; r < b[p + 8]; ++r) {
        u32 region = Be32(b, p + 9 + 4 * r);
        for (u32 k = 0; k < b[region + 8]; ++k) {
          u32 block = Be32(b, region + 9 + 4 * k);
          total += b[block + 9];
          if (pad) {
            EXPECT_EQ(b[block], 0) << "page " << page;
          }
          // Only key-list blocks, type 0, have the key records that the next loop reads.
          if (b[block] != 0) continue;
          for (u32 s = 0; s < b[block + 9]; ++s) {
            u32 key = block + Be16(b, block + 18 + 2 * s);
            if (b[key + 8] != 6) {
              EXPECT_LE(b[key + 9], 16);
            }
          }
        }
      }
      if (pad) {
        u32 first = BlockOffset(b, page, 0, 0);
        // The first block can hold the page's total only if every other block has no keys.
        EXPECT_EQ(b[first + 9], total) << "page " << page;
      }
    }
  }
}

}  // namespace
}  // namespace kdbtest
