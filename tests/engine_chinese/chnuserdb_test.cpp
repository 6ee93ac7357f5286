// The user phrase block: reset layout, activation and its checks, damaged blocks
// reset through the write callback, random learning and deletion against a model,
// reinforcement, ageing and eviction, records across the end of the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "chinese/chnchars.h"
#include "chinese/chnphonetic.h"
#include "chn_userdb.h"

namespace qwo::test {
namespace {

// gtest builds a new fixture for each test, so no test inherits a block or a context from another.
// ctx is borrowed from host and stays null until Attach succeeds, which is the state the first
// check of ActivationRefusesBadArguments relies on.
class UserDb : public ::testing::Test {
 protected:
  // Can be called again inside one test to change the database, as the reset test does. A failing
  // ASSERT here returns from Attach alone, not from the calling test.
  void Attach(const char* db = "pinyin", u16 id = 225) {
    ASSERT_EQ(host.Attach(WrittenDb(db), id), StatusOk);
    ctx = host.ctx();
  }
  u16 Tag() { return CudbTagOfDb(ctx); }
  // Opens the text from which FromSource builds a block. It needs an attached database, because
  // the tag must be that database's. The change counter of 5 is a witness: a kept block still
  // shows 5, while a reset one shows 1.
  std::string Head(u16 size = 8192) {
    return "size " + std::to_string(size) + "\ntag " + std::to_string(Tag()) + "\nchangeCounter 5\n";
  }
  ChnHost host;
  ChineseContext* ctx = nullptr;
};

// The area is 8192 - 192 = 8000 bytes and is dealt out completely. Pinyin leaves buckets 26 to 36
// empty, so 33 buckets share it: 32 * 242 + 256 = 8000. Bopomofo uses all 44: 43 * 181 + 217 =
// 8000. The last bucket takes what the division leaves over.
TEST_F(UserDb, ResetLaysOutTheBucketsByTheDatabaseKind) {
  struct Case {
    const char* db;
    u16 id;
    u16 share, last;
    bool bopomofo;
  };
  for (const Case& c : {Case{"pinyin", 225, 242, 256, false}, Case{"bopomofo", 224, 181, 217, true}}) {
    SCOPED_TRACE(c.db);
    Attach(c.db, c.id);
    UserBlock b;  // all zero: no record, so it is reset
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    const cudbcheck::Report r = b.Check();
    EXPECT_EQ(r.header.freeBytes, 8000);
    EXPECT_EQ(r.header.threshold, 64);
    EXPECT_EQ(r.header.changeCounter, 1u);
    EXPECT_EQ(r.header.tag, Tag());
    // Running sum of the lengths so far. An empty bucket adds 0, so it has the same start as the
    // bucket after it.
    u16 pos = 0;
    for (int i = 0; i < CudbBuckets; ++i) {
      const bool empty = !c.bopomofo && i >= 26 && i < 37;
      const u16 length = i == 43 ? c.last : empty ? 0 : c.share;
      EXPECT_EQ(r.header.bucketStart[i], pos) << "bucket " << i;
      pos = static_cast<u16>(pos + length);
    }
    // Every bucket that owns bytes begins with one free run of its length.
    std::size_t runs = 0;
    for (const cudbcheck::Record& rec : r.records) {
      EXPECT_EQ(rec.kind, cudbcheck::Kind::Free);
      EXPECT_EQ(rec.size, rec.bucket == 43 ? c.last : c.share);
      ++runs;
    }
    EXPECT_EQ(runs, c.bopomofo ? 44u : 33u);
    // A freshly reset block holds no record: activating it resets it again.
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    // The counter is set to 1 by a reset, not counted on from its old value; otherwise the second
    // activation would show 2.
    EXPECT_EQ(b.Check().header.changeCounter, 1u);
  }
}

// Each refused call differs from the accepted one at the end in one respect, and the checks go
// from missing context to missing database, missing memory and unsuitable size.
TEST_F(UserDb, ActivationRefusesBadArguments) {
  UserBlock b;
  EXPECT_EQ(b.Activate(ctx), StatusNotInitialised);  // no context yet
  ChineseContext bare{};
  EXPECT_EQ(CudbActivate(&bare, nullptr, b.header(), 8192), StatusNotInitialised);
  Attach();
  EXPECT_EQ(CudbActivate(ctx, nullptr, nullptr, 8192), StatusOutOfRange);
  // One byte below the 8192 that the last call of this test accepts.
  EXPECT_EQ(CudbActivate(ctx, nullptr, b.header(), 8191), StatusStoreTooSmall);
  // 0x2020 is larger than 8192 and still refused: its two bytes are equal, so the size word reads
  // the same in either byte order.
  UserBlock equalBytes(0x2020);
  EXPECT_EQ(CudbActivate(ctx, nullptr, equalBytes.header(), 0x2020), StatusStoreTooSmall);
  EXPECT_EQ(ctx->userDb, nullptr);
  // 8192 is 0x2000: its bytes differ.
  EXPECT_EQ(CudbActivate(ctx, nullptr, b.header(), 8192), StatusOk);
  // The context keeps a pointer into the caller's memory, not a copy, so a block must outlive
  // every use of the context that reaches it.
  EXPECT_EQ(ctx->userDb, b.header());
  // Without a callback the module writes the memory itself.
  EXPECT_TRUE(cudbcheck::Inspect(b.bytes().data(), 8192).ok());
}

TEST_F(UserDb, SoundBlockIsKeptDamagedOnesAreReset) {
  Attach();
  const std::string sound = Head() + "record 25 added 400 11 8\nrecord 25 learned 70 11 12\n";
  {
    UserBlock b = UserBlock::FromSource(sound);
    const std::vector<u8> before = b.bytes();
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    // Byte for byte: activating a sound block may not touch even a counter in it.
    EXPECT_EQ(b.bytes(), before);
    EXPECT_EQ(CudbChangeCounter(ctx), 5u);
    // The next build and read must see a change.
    EXPECT_EQ(ctx->userDbStamp, 4u);
    EXPECT_EQ(ctx->userDbReadStamp, 4u);
    EXPECT_EQ(ctx->listsStale, 1);
  }
  // The source text describes the faults that the block builder can write itself; damage then
  // changes bytes of the finished block for the others and is null where the text suffices.
  struct Case {
    const char* what;
    std::string source;
    void (*damage)(std::vector<u8>&);
  };
  // The offsets follow the header layout: free bytes at 10, low byte first, 44 bucket starts of
  // two bytes from 16, 44 record counts from 16 + 88 = 104, and the area from 104 + 88 = 192. So
  // 104 + 2 * 25 is the count of bucket 25, 0x1F40 at 10 is 8000 free bytes, and 0xF0 in the high
  // byte of a start puts it at 61440 or beyond.
  const Case cases[] = {
      {"a wrong sum", sound + "sum 1234\n", nullptr},
      {"no record at all", Head(), nullptr},
      {"a size word that is not the block's", sound,
       [](std::vector<u8>& b) { b[0] = 0x01; }},
      {"a count one too high", sound, [](std::vector<u8>& b) { b[104 + 2 * 25] += 1; }},
      {"free bytes one too low", sound, [](std::vector<u8>& b) { b[10] -= 1; }},
      {"a bucket start outside the area", sound, [](std::vector<u8>& b) { b[16 + 2 * 3 + 1] = 0xF0; }},
      {"free bytes covering the area", sound, [](std::vector<u8>& b) { b[10] = 0x40; b[11] = 0x1F; }},
      {"a zero marker where a free run began", sound,
       [](std::vector<u8>& b) { b[192] = 0; }},
      {"starts out of order", sound, [](std::vector<u8>& b) { std::swap(b[16 + 2 * 5], b[16 + 2 * 6]); }},
      {"a frequency of 0", Head() + "record 25 added 0 11 8\n", nullptr},
      {"a frequency above 64000", Head() + "record 25 added 64001 11 8\n", nullptr},
      {"records out of order", Head() + "record 25 learned 70 11 12\nrecord 25 added 400 11 8\n", nullptr},
      {"the same phrase twice", Head() + "record 25 added 400 11 8\nrecord 25 learned 70 11 8\n", nullptr},
      {"a phrase in another letter's bucket", Head() + "record 24 added 400 11 8\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserBlock b = UserBlock::FromSource(c.source);
    // Damage goes in before SyncFile, so that memory and file hold the same damaged bytes when
    // activation begins.
    if (c.damage) c.damage(b.bytes());
    b.SyncFile();  // the reset reaches the file through the write callback alone
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    const cudbcheck::Report r = b.Check(c.what);
    // A change counter of 1 right after activation: the host keeps its earlier file.
    EXPECT_EQ(r.header.changeCounter, 1u);
    EXPECT_EQ(r.header.freeBytes, 8000);
  }
}

TEST_F(UserDb, OtherDatabasesBlockIsRefusedUntouchedAndSwappedHeadersAreTurned) {
  Attach();
  {
    std::ostringstream s;
    // Flipping one bit of the real tag gives a tag that is sure to differ, whatever the database's
    // own is.
    s << "size 8192\ntag " << (Tag() ^ 8) << "\nchangeCounter 9\nrecord 25 added 400 11 8\n";
    UserBlock b = UserBlock::FromSource(s.str());
    const std::vector<u8> before = b.bytes();
    EXPECT_EQ(b.Activate(ctx), StatusNoUserStore);
    EXPECT_EQ(ctx->userDb, nullptr);
    // A foreign block is refused, not reset: its phrases still belong to the other database, so
    // not one byte may change.
    EXPECT_EQ(b.bytes(), before);
    u16 n = 0;
    EXPECT_EQ(CudbCountPhrases(ctx, &n), StatusNoUserStore);
  }
  {
    UserBlock b = UserBlock::FromSource(Head() + "swapped\nrecord 25 added 400 11 8\n");
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    const cudbcheck::Report r = b.Check();
    EXPECT_FALSE(r.header.swapped);
    // Still 5, so the header was turned in place; a reset would also have cleared the swapped
    // state, but with a counter of 1 and no phrase left.
    EXPECT_EQ(r.header.changeCounter, 5u);
    u16 n = 0;
    ASSERT_EQ(CudbCountPhrases(ctx, &n), StatusOk);
    EXPECT_EQ(n, 1);
  }
  {
    // Attaching a database of another kind detaches the block.
    UserBlock b = UserBlock::FromSource(Head() + "record 25 added 400 11 8\n");
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    // Serves as a holder for the Bopomofo file, which is then handed to host so that its read
    // callback delivers another database to the same context.
    ChnHost other;
    other.file = WrittenDb("bopomofo");
    EXPECT_EQ(ChnInit(ctx, host.symbols(), 7), StatusOk);
    host.file = other.file;
    // Set by hand after ChnInit, so that the attach that follows has a block of the wrong kind to
    // detach.
    ctx->userDb = b.header();
    EXPECT_EQ(ChnAttachDb(ctx, 224, &ChnHost::Read), StatusNoUserStore);
    EXPECT_EQ(ctx->userDb, nullptr);
  }
}

TEST_F(UserDb, EveryFlippedByteOfASoundBlockIsKeptSoundOrReset) {
  Attach();
  const int strokeBucket = CudbBucketOf(ctx, CudbSchemeStroke, 3);
  // The rotation puts the start of bucket 0 at 7990, ten bytes before the end of the area, so the
  // flips also meet data that wraps. The records cover three kinds and both indexes.
  const UserBlock original = UserBlock::FromSource(Head() + "record 25 added 400 11 8\nrecord 25 composed 60 11 12 8\n"
                                                   "record " + std::to_string(strokeBucket) +
                                                   " learned 64 3 4\nrotate 7990\n");
  const cudbcheck::Report r = cudbcheck::Inspect(original.file().data(), 8192);
  ASSERT_TRUE(r.ok()) << r.Describe();
  {
    UserBlock b = original;
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    // Without this the loop below would prove little: if the undamaged block were already reset,
    // every flip would merely repeat that reset.
    ASSERT_EQ(CudbChangeCounter(ctx), 5u);  // the sound block is kept
  }
  // All 192 header bytes and 48 bytes from the start of three buckets, wrapped at 8000: 192 + 3 *
  // 48 = 336 offsets. With three flips each that makes 1008 activations.
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < 192; ++i) offsets.push_back(i);
  for (int b : {0, 25, strokeBucket})
    for (std::size_t k = 0; k < 48; ++k) offsets.push_back(192 + (r.header.bucketStart[b] + k) % 8000);
  for (std::size_t at : offsets) {
    // The lowest bit, the highest bit and all eight. None of the masks is 0, so the byte changes
    // each time.
    for (u8 flip : {0x01, 0x80, 0xFF}) {
      UserBlock b = original;
      b.bytes()[at] ^= flip;
      b.SyncFile();
      const std::vector<u8> damaged = b.bytes();
      const EngineStatus s = b.Activate(ctx);
      if (s == StatusNoUserStore) {  // the flip hit the tag
        EXPECT_EQ(b.bytes(), damaged);
        continue;
      }
      ASSERT_EQ(s, StatusOk) << "byte " << at;
      const std::string when = "byte " + std::to_string(at) + " ^ " + std::to_string(flip);
      b.Check(when.c_str());
      // Whatever was kept or reset takes a new phrase soundly.
      const ChnPhrase p = Codes({11, 4});
      // A fault in the starts, counts or free bytes that activation let pass may show only when an
      // insertion moves records, hence the second check after this call.
      CudbAddPhrase(ctx, &p, CudbSchemePinyin, 0, CudbLearned);
      b.Check(when.c_str());
    }
  }
}

// --- Learning against a model ---------------------------------------------------------------------

struct Stored {
  u16 frequency;
  // 1 is learned, 3 composed and 5 added; a stroke-index record has one more, so 2, 4 and 6.
  int kind;
};
using Key = std::pair<bool, std::vector<u16>>;  // stroke-index record, codes

// Keeps a plain map beside the real block: Add and Delete change both, and Compare demands that
// they agree. The model knows neither ageing nor eviction, so a test built on it must stay below
// the 500th update and must not fill the block, or Compare fails.
class Learning : public UserDb {
 protected:
  void SetUp() override {
    Attach();
    block = UserBlock(20000);
    ASSERT_EQ(block.Activate(ctx), StatusOk);
    // Collects stroke codes that the database really has, since a stroke record made of arbitrary
    // numbers could not be turned back into characters for Delete. Mode 0 of ChnReadPhraseList
    // goes from character index to stroke codes, mode 1 back. Indexes that share a code put it in
    // the list more than once, which only makes it a likelier pick.
    for (u16 i = 0; i < 13; ++i) {
      u16 s[8];
      const u8 n = ChnReadPhraseList(ctx, s, i, 8, 0);
      for (u8 k = 0; k < n; ++k) strokeCodes.push_back(s[k]);
    }
    ASSERT_FALSE(strokeCodes.empty());
  }
  void Add(const Key& key, u16 frequency, u8 origin) {
    ChnPhrase p{};
    for (u16 c : key.second) p.chars[p.count++] = c;
    CudbAddPhrase(ctx, &p, key.first ? CudbSchemeStroke : CudbSchemePinyin, frequency, origin);
    // Starting frequencies by origin, used when the caller passes 0: learned 64, added 400,
    // composed 60.
    static constexpr u16 defaults[3] = {64, 400, 60};
    const int kind = (origin == 0 ? 1 : origin == 1 ? 5 : 3) + (key.first ? 1 : 0);
    auto it = model.find(key);
    if (it == model.end()) {
      model[key] = {static_cast<u16>(std::min<u32>(frequency ? frequency : defaults[origin], 64000)), kind};
      return;
    }
    Stored& s = it->second;
    // A given frequency can only raise the stored one, while 0 stands for one more use and adds
    // 88. For example 64 becomes 152, a given 100 leaves 240 alone, and 63990 + 88 = 64078 is cut
    // to 64000.
    const u32 g = frequency ? std::max<u32>(frequency, s.frequency) : s.frequency + 88u;
    s.frequency = static_cast<u16>(std::min<u32>(g, 64000));
    // Only composed turns into added, within the same index. Learned stays learned and added never
    // goes back.
    if ((s.kind == 3 && kind == 5) || (s.kind == 4 && kind == 6)) s.kind = kind;
  }
  // Deleting by characters removes what the model says the rule reaches.
  void Delete(const std::vector<u16>& chars) {
    ChnPhrase p{};
    for (u16 c : chars) p.chars[p.count++] = c;
    std::vector<u16> firsts;
    // One character can have several indexes, one for each reading, such as 8 and 9 for 了.
    // ChnNoChar ends the list.
    for (u8 n = 0; n < 8; ++n) {
      const u16 v = ChnCharIndex(ctx, chars[0], n);
      if (v == ChnNoChar) break;
      firsts.push_back(v);
    }
    u16 strokeFirsts[8];
    // The stroke codes are taken from the first index alone. The characters must be known to the
    // database, or firsts would be empty here; the random test ensures that by building them from
    // stored records.
    const u8 m = ChnReadPhraseList(ctx, strokeFirsts, firsts[0], 8, 0);
    bool any = false;
    for (auto it = model.begin(); it != model.end();) {
      const auto& [stroke, codes] = it->first;
      bool match = codes.size() == chars.size();
      if (match) {
        // The first code may be any reading of the first character. Later codes are turned into
        // characters and compared as such, so deleting 中了 reaches both 11 8 and 11 9.
        match = stroke ? std::count(strokeFirsts, strokeFirsts + m, codes[0]) > 0
                       : std::count(firsts.begin(), firsts.end(), codes[0]) > 0;
      }
      for (std::size_t j = 1; match && j < codes.size(); ++j) {
        u16 index = codes[j];
        if (stroke) ChnReadPhraseList(ctx, &index, codes[j], 1, 1);
        match = ChnCharOfIndex(ctx, index) == chars[j];
      }
      if (match) {
        any = true;
        it = model.erase(it);
      } else {
        ++it;
      }
    }
    EXPECT_EQ(CudbDeletePhrase(ctx, &p), any ? StatusOk : StatusNotFound);
  }
  // The block holds exactly the model, each record in its bucket, in bucket order.
  void Compare(const char* when) {
    const cudbcheck::Report r = block.Check(when);
    std::map<Key, Stored> seen;
    for (int b = 0; b < CudbBuckets; ++b) {
      const std::vector<const cudbcheck::Record*> records = r.Bucket(b);
      for (std::size_t i = 0; i < records.size(); ++i) {
        const cudbcheck::Record& rec = *records[i];
        const bool stroke = b >= CudbPhoneticBuckets;
        EXPECT_EQ(CudbBucketOf(ctx, stroke ? CudbSchemeStroke : CudbSchemePinyin, rec.codes[0]), b) << when;
        seen[{stroke, rec.codes}] = {rec.frequency, rec.KindNumber()};
        if (i > 0 && !stroke) {
          EXPECT_TRUE(PhoneticBefore(records[i - 1]->codes, rec.codes)) << when << ": bucket " << b << " out of order";
        }
      }
    }
    // Equal sizes, together with every model key being found below, make the two sets equal;
    // without the size check an extra record in the block would go unnoticed.
    ASSERT_EQ(seen.size(), model.size()) << when;
    for (const auto& [key, s] : model) {
      auto it = seen.find(key);
      ASSERT_NE(it, seen.end()) << when;
      EXPECT_EQ(it->second.frequency, s.frequency) << when;
      EXPECT_EQ(it->second.kind, s.kind) << when;
    }
  }
  // Syllable sequence first (a sequence before its extensions), then the codes.
  bool PhoneticBefore(const std::vector<u16>& a, const std::vector<u16>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      u16 alo, ahi, blo, bhi;
      EXPECT_EQ(CharSyllableRange(ctx, a[i], &alo, &ahi), 0);
      EXPECT_EQ(CharSyllableRange(ctx, b[i], &blo, &bhi), 0);
      // Indexes with one syllable share its lower bound, so 中 (11) and 重 (12) tie here. That is
      // why 12 alone comes before 11 8: the syllables agree as far as both go, and then the
      // shorter one wins. The codes themselves decide only between equal lengths.
      if (alo != blo) return alo < blo;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
  UserBlock block;
  std::vector<u16> strokeCodes;
  std::map<Key, Stored> model;
};

TEST_F(Learning, RandomAddsAndDeletesKeepTheBlockSoundAndTrue) {
  // The fixed seed makes a failing step repeatable. pick takes a remainder instead of using a
  // standard distribution, whose results may differ between libraries.
  std::mt19937 rng(34);
  auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
  // 400 calls stay below the 500th update, where ageing would change frequencies the model keeps.
  for (int step = 0; step < 400; ++step) {
    const u32 op = pick(10);
    // Seven in ten steps add. An empty model must add as well, since the other branch draws from
    // it and pick(0) would divide by zero.
    if (op < 7 || model.empty()) {
      Key key;
      key.first = pick(4) == 0;
      // Mostly one to three codes, so that phrases collide and share syllables; one in eight runs
      // up to 32, the longest that is stored.
      const u32 length = pick(8) == 0 ? 1 + pick(32) : 1 + pick(3);
      for (u32 k = 0; k < length; ++k)
        key.second.push_back(key.first ? strokeCodes[pick(static_cast<u32>(strokeCodes.size()))]
                                       : static_cast<u16>(pick(13)));
      // Often a phrase seen before, so that reinforcement and promotion happen.
      if (!model.empty() && pick(3) == 0) {
        auto it = model.begin();
        std::advance(it, pick(static_cast<u32>(model.size())));
        key = it->first;
      }
      // Zero asks for the default or the + 88 step. Given values run from 1 to 65535, so some
      // exceed 64000 and test the cap.
      const u16 frequency = pick(3) == 0 ? static_cast<u16>(pick(65535) + 1) : 0;
      Add(key, frequency, static_cast<u8>(pick(3)));
    } else {
      auto it = model.begin();
      std::advance(it, pick(static_cast<u32>(model.size())));
      std::vector<u16> chars;
      // Deletion takes characters, so the codes are translated first; a stroke code needs the
      // extra step back to a character index.
      for (u16 c : it->first.second) {
        u16 index = c;
        if (it->first.first) ChnReadPhraseList(ctx, &index, c, 1, 1);
        chars.push_back(ChnCharOfIndex(ctx, index));
      }
      Delete(chars);
    }
    Compare(("step " + std::to_string(step)).c_str());
    // A fatal failure inside Compare leaves Compare only. Stopping here keeps one divergence from
    // being reported again at all later steps.
    if (HasFatalFailure()) return;
  }
  // Guards against a run that passes because deletions kept the model nearly empty.
  EXPECT_GT(model.size(), 50u);
}

TEST_F(Learning, ReinforcementPromotionAndItsLimits) {
  const Key learned{false, {11, 8}}, composed{false, {4, 9}}, strokes{true, {strokeCodes[0], strokeCodes[1]}};
  struct Step {
    const char* what;
    Key key;
    u16 frequency;
    u8 origin;
    u16 expected;
    int kind;
  };
  // The steps share one block and build on each other, so their order matters: 64, + 88 = 152, +
  // 88 = 240 for the learned phrase, and 60, 148, 236 for the composed one.
  const Step steps[] = {
      {"a learned phrase starts at 64", learned, 0, CudbLearned, 64, 1},
      {"learned again: + 88", learned, 0, CudbLearned, 152, 1},
      {"added by the user stays learned, + 88", learned, 0, CudbAdded, 240, 1},
      {"a given lower frequency never lowers it", learned, 100, CudbLearned, 240, 1},
      {"a given higher frequency is taken", learned, 63990, CudbLearned, 63990, 1},
      {"64000 is never exceeded", learned, 0, CudbLearned, 64000, 1},
      {"a composed phrase starts at 60", composed, 0, CudbComposed, 60, 3},
      {"added by the user: becomes added", composed, 0, CudbAdded, 148, 5},
      {"composed again is not demoted", composed, 0, CudbComposed, 236, 5},
      {"a stroke-index composed phrase", strokes, 0, CudbComposed, 60, 4},
      {"added by the user: becomes added", strokes, 0, CudbAdded, 148, 6},
  };
  for (const Step& s : steps) {
    Add(s.key, s.frequency, s.origin);
    // The expected numbers are checked against the model, and Compare then ties the block to the
    // model. This also tests the model's own rules, on which the random test depends.
    EXPECT_EQ(model[s.key].frequency, s.expected) << s.what;
    EXPECT_EQ(model[s.key].kind, s.kind) << s.what;
    Compare(s.what);
  }
  // Reinforcing does not count as a change; a new phrase does.
  const u32 before = CudbChangeCounter(ctx);
  Add(learned, 0, CudbLearned);
  EXPECT_EQ(CudbChangeCounter(ctx), before);
  Add({false, {7}}, 0, CudbAdded);
  EXPECT_EQ(CudbChangeCounter(ctx), before + 1);
  // Too long, or (phonetic) in the extra range: not stored, not counted.
  const u16 updates = block.header()->updateCounter;
  ChnPhrase extra = Codes({11, 15});
  CudbAddPhrase(ctx, &extra, CudbSchemePinyin, 0, CudbLearned);
  ChnPhrase tooLong{};
  // One more than the 32 codes a record may hold.
  tooLong.count = 33;
  CudbAddPhrase(ctx, &tooLong, CudbSchemePinyin, 0, CudbLearned);
  EXPECT_EQ(block.header()->updateCounter, updates);
  // The model was not told of the two refused phrases, so a stored one would show as a size
  // mismatch.
  Compare("refused phrases");
}

TEST_F(UserDb, InsertionKeepsTheStartsOfEmptyBucketsAroundIt) {
  Attach();
  // Bucket 25 (z) holds 中 at 0; every other bucket starts behind it, bucket 43 owns the free space.
  UserBlock b = UserBlock::FromSource(Head() + "record 25 added 400 11\nfreeat 43\n");
  ASSERT_EQ(b.Activate(ctx), StatusOk);
  struct Step {
    const char* what;
    u16 code;
    std::vector<std::pair<int, u16>> starts;  // bucket, start afterwards
  };
  // Each step works on the result of the one before, and each one-code record takes 5 bytes. After
  // the third step bucket 25 starts at 10 with 中 and 重, so bucket 26 starts at 20; 长 then goes in
  // at 10 and pushes bucket 26 to 25.
  const Step steps[] = {
      {"重 after 中 in bucket 25: the empty buckets after it start behind it", 12, {{0, 0}, {25, 0}, {26, 10}, {43, 10}}},
      {"啊 first in bucket 0: at the old start; buckets 1-25 move behind it", 0, {{0, 0}, {1, 5}, {25, 5}, {26, 15}}},
      {"八 first in bucket 1: at its old start", 3, {{0, 0}, {1, 5}, {2, 10}, {25, 10}, {26, 20}}},
      {"长 first in bucket 25: the empty buckets just before it keep its old start", 10,
       {{1, 5}, {2, 10}, {24, 10}, {25, 10}, {26, 25}, {43, 25}}},
  };
  for (const Step& s : steps) {
    const ChnPhrase p = Codes({s.code});
    CudbAddPhrase(ctx, &p, CudbSchemePinyin, 0, CudbLearned);
    const cudbcheck::Report r = b.Check(s.what);
    for (const auto& [bucket, start] : s.starts) EXPECT_EQ(r.header.bucketStart[bucket], start) << s.what << ", bucket " << bucket;
  }
  const cudbcheck::Report r = b.Check();
  std::vector<std::pair<std::size_t, u16>> records;
  for (const cudbcheck::Record& rec : r.records)
    if (rec.kind != cudbcheck::Kind::Free) records.push_back({rec.offset, rec.codes[0]});
  // The records lie without gaps in bucket order, and inside bucket 25 长 (zhang) precedes 中 and 重
  // (zhong).
  EXPECT_EQ(records, (std::vector<std::pair<std::size_t, u16>>{{0, 0}, {5, 3}, {10, 10}, {15, 11}, {20, 12}}));
}

TEST_F(UserDb, AgeingComesWithTheFiveHundredthReinforcementOrTheThousandthCall) {
  Attach();
  struct Case {
    const char* what;
    u16 updateCounter;
    ChnPhrase phrase;  // learned once more
    std::vector<std::pair<std::vector<u16>, u16>> after;
    u16 counterAfter;
  };
  // The frequencies 2 and 1 show the lower limit of ageing, and the threshold of 10 shows its own.
  const std::string records =
      "threshold 10\nrecord 0 learned 2 0\nrecord 0 learned 1 1\nrecord 25 added 400 11\nrecord 25 learned 64 11 8\n";
  // The expected values fit f * 31 / 32 rounded down, but at least 1: 400 + 88 = 488 gives 472,
  // 400 gives 387 and 64 gives 62. Ageing returns the update counter to 0, while a new phrase at
  // 500 leaves it at 500. The lists are in walk order, where 重 (12) comes before 中了 (11 8).
  const Case cases[] = {
      {"a reinforcement at 500: 488 ages to 472, 64 to 62, 2 and 1 to 1", 499, Codes({11}),
       {{{0}, 1}, {{1}, 1}, {{11}, 472}, {{11, 8}, 62}}, 0},
      {"a new phrase at 500 does not age", 499, Codes({12}),
       {{{0}, 2}, {{1}, 1}, {{11}, 400}, {{12}, 64}, {{11, 8}, 64}}, 500},
      {"any call at 1000 ages, the new phrase too", 999, Codes({12}),
       {{{0}, 1}, {{1}, 1}, {{11}, 387}, {{12}, 62}, {{11, 8}, 62}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserBlock b = UserBlock::FromSource(Head() + "updateCounter " + std::to_string(c.updateCounter) + "\n" + records);
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    CudbAddPhrase(ctx, &c.phrase, CudbSchemePinyin, 0, CudbLearned);
    const cudbcheck::Report r = b.Check(c.what);
    std::vector<std::pair<std::vector<u16>, u16>> seen;
    for (const cudbcheck::Record& rec : r.records)
      if (rec.kind != cudbcheck::Kind::Free) seen.push_back({rec.codes, rec.frequency});
    EXPECT_EQ(seen, c.after);
    EXPECT_EQ(r.header.updateCounter, c.counterAfter);
    EXPECT_EQ(r.header.threshold, 10);  // 10 ages to 9, but never below 10
  }
}

TEST_F(UserDb, EvictionDropsTheLeastFrequentFirst) {
  Attach();
  // The codes 1000 to 2529 used below must all belong to this one bucket; the check for 350 free
  // bytes would fail if the block were reset because they did not.
  const u8 bucket = CudbBucketOf(ctx, CudbSchemeStroke, 1000);
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, u16>> cycle;  // kind and frequency, repeated
    std::vector<bool> kept;                          // per cycle position
    u16 threshold;
  };
  // The expected threshold equals the lowest learned frequency that survives: 65 in the first
  // case, 200 in the second. Where nothing survives it is 64000.
  const Case cases[] = {
      {"learned and composed at 64 or less, added at 31 or less go",
       {{"learned", 64}, {"learned", 65}, {"added", 31}, {"added", 32}, {"composed", 64}, {"composed", 65}},
       {false, true, false, true, false, true},
       65},
      {"when that is not enough the threshold rises in fifths", {{"learned", 100}, {"learned", 200}}, {false, true}, 200},
      {"an eviction that drops everything leaves 64000", {{"learned", 10}}, {false}, 64000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 1530 one-code records of 5 bytes: 350 bytes free, below a twentieth of 8000.
    std::string source = Head();
    for (int i = 0; i < 1530; ++i) {
      const auto& [kind, f] = c.cycle[i % c.cycle.size()];
      source += "record " + std::to_string(bucket) + " " + kind + " " + std::to_string(f) + " " +
                std::to_string(1000 + i) + "\n";
    }
    UserBlock b = UserBlock::FromSource(source);
    ASSERT_EQ(b.Activate(ctx), StatusOk);
    ASSERT_EQ(b.header()->freeBytes, 350);
    const ChnPhrase p = Codes({11, 8});
    CudbAddPhrase(ctx, &p, CudbSchemePinyin, 0, CudbLearned);
    const cudbcheck::Report r = b.Check(c.what);
    std::size_t kept = 0, expected = 0;
    for (const cudbcheck::Record* rec : r.Bucket(bucket)) {
      // The code gives back the record's number, and that its place in the cycle: code 1007 is
      // record 7, place 1 of six, learned at 65, and stays.
      const int i = rec->codes[0] - 1000;
      EXPECT_TRUE(c.kept[i % c.kept.size()]) << "record " << i << " should have gone";
      ++kept;
    }
    // 1530 is a multiple of each cycle length, so half of the records, 765, are expected in the
    // first two cases and none in the third.
    for (int i = 0; i < 1530; ++i) expected += c.kept[i % c.kept.size()];
    EXPECT_EQ(kept, expected);
    // It starts at 64, below each of the final thresholds, and is still there, so the eviction may
    // not take the phrase it makes room for.
    EXPECT_EQ(r.Bucket(25).size(), 1u);  // the new phrase
    EXPECT_EQ(r.header.threshold, c.threshold);
  }
}

TEST_F(UserDb, RecordsAcrossTheEndOfTheArea) {
  Attach();
  // Listing follows the input mode, and the records here are in the phonetic index.
  ASSERT_EQ(ChnSetInputMode(ctx, ChnModePinyin), StatusOk);
  // Bucket 0 begins 20 bytes before the end: its fourth record straddles it, and the
  // free space lies in bucket 10, after the wrap.
  UserBlock b = UserBlock::FromSource(Head() + "rotate 7980\nfreeat 10\nrecord 0 added 400 1\n"
                                      "record 0 added 400 2\nrecord 0 added 400 2 1\nrecord 0 added 400 2 2\n");
  ASSERT_EQ(b.Activate(ctx), StatusOk);
  cudbcheck::Report r = b.Check();
  ASSERT_EQ(r.Bucket(0).size(), 4u);
  EXPECT_EQ(r.Bucket(0)[3]->offset, 7997u);  // 7 bytes: 7997..7999 and 0..3
  ChnPhrase out;
  // The first listing after a change that does not begin at 0 reports the change but still
  // delivers the phrase, which the next line relies on.
  ASSERT_EQ(CudbGetPhrase(ctx, 3, &out, nullptr), StatusStoreChanged);
  EXPECT_EQ(Text(out), u"爱爱");
  // 啊 sorts first: every record of the bucket moves forward across the end.
  const ChnPhrase a = Codes({0});
  // The new record takes 5 bytes at 7980 and shifts the other four by 5. 爱阿 moves from 7990 to
  // 7995 and now straddles the end itself, and 爱爱 goes from 7997 to 2, wholly behind the wrap.
  CudbAddPhrase(ctx, &a, CudbSchemePinyin, 0, CudbAdded);
  r = b.Check();
  ASSERT_EQ(r.Bucket(0).size(), 5u);
  EXPECT_EQ(r.Bucket(0)[0]->offset, 7980u);
  EXPECT_EQ(r.Bucket(0)[0]->codes, (std::vector<u16>{0}));
  std::u16string all;
  for (u16 n = 0; n < 5; ++n) {
    // Listing from 0 restarts the walk, so the insertion is not reported here and all five calls
    // return StatusOk.
    ASSERT_EQ(CudbGetPhrase(ctx, n, &out, nullptr), StatusOk);
    all += Text(out) + u" ";
  }
  EXPECT_EQ(all, u"啊 阿 爱 爱阿 爱爱 ");
}

}  // namespace
}  // namespace qwo::test
