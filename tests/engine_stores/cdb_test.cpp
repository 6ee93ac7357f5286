// Context ring: registration, the ring's layout after noted words, wrapping,
// context breaks, shortcut noting and the context words.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cdbcheck.h"
#include "stores/cdb.h"
#include "stores_fixture.h"

namespace qwo::test {
namespace {

// A host writer that applies every write and checks its shape: one 2-byte
// unit or header word at an even offset inside the image, never the reserved
// header bytes.
class RingWriter {
 public:
  void Attach(LinguisticContext* ctx, std::vector<u8>* image) {
    image_ = image;
    shadow_ = *image;
    Writers()[ctx] = this;
  }
  // False when a byte changed behind the writer's back.
  bool InSync() const { return *image_ == shadow_; }
  ~RingWriter() {
    for (auto it = Writers().begin(); it != Writers().end();) it = it->second == this ? Writers().erase(it) : ++it;
  }
  static int Write(LinguisticContext* ctx, u8* lastDestination, const u8* lastSource, u32 count) {
    RingWriter* w = Writers().at(ctx);
    u8* base = w->image_->data();
    const size_t last = static_cast<size_t>(lastDestination - base);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(lastDestination >= base && last < w->image_->size()) << "write outside the image";
    EXPECT_EQ(last % 2, 1u) << "write not on a unit";
    EXPECT_FALSE(last >= 6 && last < CdbHeaderSize) << "write into the reserved header bytes";
    for (u32 i = 0; i < count; ++i) {
      base[last - i] = *(lastSource - i);
      w->shadow_[last - i] = *(lastSource - i);
    }
    return 0;
  }

 private:
  static std::map<const LinguisticContext*, RingWriter*>& Writers() {
    static std::map<const LinguisticContext*, RingWriter*> writers;
    return writers;
  }
  std::vector<u8>* image_ = nullptr;
  std::vector<u8> shadow_;
};

std::vector<u8> FromSource(const std::string& source) {
  std::vector<u8> image;
  std::string error;
  EXPECT_TRUE(cdbcheck::Build(source, &image, &error)) << error;
  return image;
}

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(TYPHRA_CDB_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::u16string Current(const Engine& e) {
  const ContextWords& c = e.info->context;
  return std::u16string(reinterpret_cast<const char16_t*>(c.contextText), c.contextWordCount);
}
std::u16string Previous(const Engine& e) {
  const ContextWords& c = e.info->context;
  return std::u16string(reinterpret_cast<const char16_t*>(c.contextText + ContextWordMax), c.contextPrevCount);
}

#define EXPECT_RING_SOUND(image)                                                        \
  do {                                                                                  \
    const cdbcheck::Report report_ = cdbcheck::Inspect((image).data(), (image).size()); \
    EXPECT_TRUE(report_.ok()) << report_.Describe();                                    \
  } while (0)

struct Ring {
  Engine e;
  std::vector<u8> image;
  RingWriter writer;

  explicit Ring(std::vector<u8> start = std::vector<u8>(3200, 0)) : image(std::move(start)) {
    writer.Attach(&e.ctx, &image);
    EXPECT_EQ(CdbRegister(&e.ctx, image.data(), static_cast<u16>(image.size()), &RingWriter::Write), StatusOk);
  }
  void Note(std::u16string_view word, u8 slot = 1) {
    SelectionEntry entry = Entry(word, slot);
    CdbNoteWordIfOn(&e.ctx, &entry);
  }
  std::string Dump() const { return cdbcheck::Dump(image.data(), image.size()); }
  u16 Unit(u32 i) const { return cdbcheck::ReadWord(image.data(), CdbHeaderSize + 2 * i); }
};

TEST(CdbRegister, ArgumentsAndSizes) {
  struct Case {
    bool withImage;
    u16 size;
    EngineStatus status;
  } cases[] = {
      {false, 3200, StatusBadParameter}, {true, 0, StatusBadParameter},    {true, 1598, StatusStoreTooSmall},
      {true, 3201, StatusStoreTooSmall}, {true, 1600, StatusOk},          {false, 0, StatusOk},
  };
  for (const Case& c : cases) {
    Engine e;
    e.info->featureFlags &= ~FeatureCdbRegistered;
    std::vector<u8> image(3202, 0);
    const EngineStatus status = CdbRegister(&e.ctx, c.withImage ? image.data() : nullptr, c.size, nullptr);
    EXPECT_EQ(status, c.status) << c.withImage << ' ' << c.size;
    // Every accepted registration sets the feature bit, a null image included.
    EXPECT_EQ((e.info->featureFlags & FeatureCdbRegistered) != 0, status == StatusOk) << c.size;
  }
  Engine e;
  EXPECT_EQ(CdbRegister(nullptr, nullptr, 0, nullptr), StatusBadParameter);
  EXPECT_EQ(CdbReset(&e.ctx), StatusNoCdb);
}

TEST(CdbRegister, WrongSizeWordResetsAndAddsNothing) {
  std::vector<u8> image(3200, 0x41);
  Ring ring(image);
  // All 1594 units blank; the reserved bytes are never written.
  EXPECT_EQ(ring.Dump(), "size 3200\nchangeCount 0\nwritePos 0\nreserved 414141414141\n# text: \n");
  EXPECT_EQ(CdbRingLength(ring.e.info.get()), 1594u);
}

TEST(CdbRegister, KeepsAFittingRingAndEndsItsContext) {
  // A kept ring gets its context break; a write position past the ring resets.
  Ring kept(FromSource("size 1600\nchangeCount 6\nwritePos 4\nword 0 \"abc\"\n"));
  EXPECT_EQ(kept.Dump(), "size 1600\nchangeCount 8\nwritePos 5\n# text: abc\nword 0 \"abc\"\n");
  EXPECT_EQ(kept.e.info->context.contextWordCount, 0);

  Ring reset(FromSource("size 1600\nchangeCount 6\nwritePos 794\nword 0 \"abc\"\n"));
  EXPECT_EQ(reset.Dump(), "size 1600\nchangeCount 0\nwritePos 0\n# text: \n");

  // A second image replaces the first, with status 28; the same one again is fine.
  std::vector<u8> other(1600, 0);
  EXPECT_EQ(CdbRegister(&kept.e.ctx, kept.image.data(), 1600, &RingWriter::Write), StatusOk);
  EXPECT_EQ(CdbRegister(&kept.e.ctx, other.data(), 1600, nullptr), StatusStoreInUse);
  EXPECT_EQ(kept.e.info->cdbImage, other.data());
  EXPECT_EQ(cdbcheck::ReadWord(other.data(), 0), 1600);
}

TEST(CdbNote, HelloWorldLayout) {
  Ring ring;
  ring.Note(u"hello");
  ring.Note(u"world");
  EXPECT_EQ(ring.Dump(),
            "size 3200\nchangeCount 8\nwritePos 12\n# text: hello world\nword 0 \"hello\"\nword 6 \"world\"\n");
  EXPECT_EQ(Current(ring.e), u"world");
  EXPECT_EQ(Previous(ring.e), u"hello");
  EXPECT_RING_SOUND(ring.image);
  EXPECT_TRUE(ring.writer.InSync());

  CdbEndContext(&ring.e.ctx);
  EXPECT_EQ(cdbcheck::ReadWord(ring.image.data(), CdbWritePosAt), 13);
  CdbEndContext(&ring.e.ctx);
  EXPECT_EQ(cdbcheck::ReadWord(ring.image.data(), CdbWritePosAt), 13);
  EXPECT_RING_SOUND(ring.image);
}

TEST(CdbNote, WordAcrossTheEndContinuesAtTheStart) {
  Ring ring(FromSource(ReadData("wrapped.txt")));
  // Registration ended the context with one more blank (writePos 791).
  ring.Note(u"wrapping");
  // "wra" fills the ring's last units, "pping" its first; what was left of
  // "remnant" after them is blanked up to its blank, "kept" stays.
  EXPECT_EQ(ring.Dump(),
            "size 1600\nchangeCount 46\nwritePos 6\n# text: kept | abc | wrapping\n"
            "word 0 \"pping\"\nword 8 \"kept\"\nword 786 \"abc\"\nword 791 \"wra\"\n");
  EXPECT_RING_SOUND(ring.image);
  SelectionEntry last{};
  CdbReadLastWord(&ring.e.ctx, &last);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(last.word), last.wordLength), u"wrapping");
}

TEST(CdbNote, NewUnitsSurviveARingWithoutBlanks) {
  // A ring damaged after registration: every unit a letter. Blanking the word
  // run into must stop where the write began instead of eating the new word.
  Ring ring(FromSource("size 1600\n"));
  for (u32 i = 0; i < 794; ++i) cdbcheck::WriteWord(ring.image.data(), CdbHeaderSize + 2 * i, 'x');
  cdbcheck::WriteWord(ring.image.data(), CdbWritePosAt, 792);
  const std::u16string word = u"abcd";
  CdbAppend(&ring.e.ctx, reinterpret_cast<const u16*>(word.data()), 4);
  EXPECT_EQ(std::u16string({char16_t(ring.Unit(792)), char16_t(ring.Unit(793)), char16_t(ring.Unit(0)),
                            char16_t(ring.Unit(1))}),
            u"abcd");
  EXPECT_EQ(ring.Unit(2), CdbBlank);
  EXPECT_EQ(ring.Unit(791), CdbBlank);
  EXPECT_EQ(cdbcheck::ReadWord(ring.image.data(), CdbWritePosAt), 2);
}

TEST(CdbNote, ContextWordIsWrittenAgainWhenTheRingDoesNotEndWithIt) {
  Ring ring;
  ring.Note(u"Hello");
  ring.Note(u"world");
  // The ring ends with "Hello": its lower case is the context word, so it is not repeated.
  EXPECT_EQ(ring.Dump(),
            "size 3200\nchangeCount 8\nwritePos 12\n# text: Hello world\nword 0 \"Hello\"\nword 6 \"world\"\n");
  EXPECT_EQ(Previous(ring.e), u"hello");

  const std::u16string text = u"foo bar";
  ASSERT_EQ(CdbSetContextWords(&ring.e.ctx, reinterpret_cast<const u16*>(text.data()), 7), StatusOk);
  ring.Note(u"baz");
  EXPECT_EQ(ring.Dump(),
            "size 3200\nchangeCount 16\nwritePos 20\n# text: Hello world bar baz\nword 0 \"Hello\"\n"
            "word 6 \"world\"\nword 12 \"bar\"\nword 16 \"baz\"\n");
  EXPECT_EQ(Current(ring.e), u"baz");
  EXPECT_EQ(Previous(ring.e), u"bar");
}

TEST(CdbNote, ShortcutThenLastWordAgain) {
  Ring ring;
  ring.Note(u"hello");
  SelectionEntry shortcut = Entry(u"brb");
  CdbNoteShortcutWord(&ring.e.ctx, &shortcut);
  EXPECT_EQ(ring.Dump(),
            "size 3200\nchangeCount 14\nwritePos 17\n# text: hello brb | hello\nword 0 \"hello\"\nword 6 "
            "\"brb\"\nword 11 \"hello\"\n");
  EXPECT_EQ(Current(ring.e), u"hello");
  EXPECT_EQ(ring.e.info->context.contextPrevCount, 0);
  EXPECT_RING_SOUND(ring.image);

  // Right after a context break there is no last word: nothing is noted.
  CdbClearContextWords(&ring.e.ctx);
  const std::string before = ring.Dump();
  CdbNoteShortcutWord(&ring.e.ctx, &shortcut);
  EXPECT_EQ(ring.Dump(), before);
}

TEST(CdbNote, NothingWithoutARingOrWithTheSourceOff) {
  Ring ring;
  ASSERT_EQ(LingDisableSources(&ring.e.ctx, FeatureCdbRegistered), StatusOk);
  ring.Note(u"hello");
  SelectionEntry shortcut = Entry(u"brb");
  CdbNoteShortcutWord(&ring.e.ctx, &shortcut);
  CdbEndContext(&ring.e.ctx);
  EXPECT_EQ(ring.Dump(), "size 3200\nchangeCount 0\nwritePos 0\n# text: \n");
  EXPECT_EQ(ring.e.info->context.contextWordCount, 0);

  Engine bare;
  ASSERT_EQ(CdbRegister(&bare.ctx, nullptr, 0, nullptr), StatusOk);
  SelectionEntry word = Entry(u"hello");
  CdbNoteWordIfOn(&bare.ctx, &word);
  EXPECT_EQ(bare.info->context.contextWordCount, 0);
  CdbNoteWord(&bare.ctx, &word);  // the context words follow even without a ring
  EXPECT_EQ(Current(bare), u"hello");
}

TEST(CdbReadLastWord, StopsAfter64Units) {
  Ring ring(FromSource("size 1600\n"));
  const std::u16string word(70, u'a');
  CdbAppend(&ring.e.ctx, reinterpret_cast<const u16*>(word.data()), 70);
  CdbAppend(&ring.e.ctx, &CdbBlank, 1);
  SelectionEntry last{};
  CdbReadLastWord(&ring.e.ctx, &last);
  EXPECT_EQ(last.wordLength, 64);
  // With a context break at the end there is no last word.
  CdbEndContext(&ring.e.ctx);
  CdbReadLastWord(&ring.e.ctx, &last);
  EXPECT_EQ(last.wordLength, 0);
}

TEST(CdbSetContextWords, SplitsTheText) {
  struct Case {
    std::u16string text;
    std::u16string current;
    std::u16string previous;
  } cases[] = {
      {u"foo bar", u"bar", u"foo"},
      {u"foo  bar", u"bar", u""},
      {u"foo bar ", u"bar", u"foo"},
      {u" Foo", u"foo", u""},
      {u"one two three", u"three", u"two"},
      {u"foo " + std::u16string(65, u'x') + u" bar", u"bar", u""},
      {u"foo bar  ", u"", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    Engine e;
    e.info->ldbLanguage = 0x0109;
    ASSERT_EQ(CdbSetContextWords(&e.ctx, reinterpret_cast<const u16*>(c.text.data()), static_cast<u32>(c.text.size())),
              StatusOk);
    EXPECT_EQ(Current(e), c.current) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(Previous(e), c.previous) << std::string(c.text.begin(), c.text.end());
  }
  Engine e;
  EXPECT_EQ(CdbSetContextWords(&e.ctx, nullptr, 3), StatusBadParameter);
}

}  // namespace
}  // namespace qwo::test
