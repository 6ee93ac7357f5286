// User word database image: registration, reset, checksum and reads across the seam.
#include <functional>

#include "stores_fixture.h"

namespace qwo::test {
namespace {

// The header takes 40 bytes, so this size leaves an area of 20440 bytes, which divides evenly into
// ten buckets of 2044. The literal sums in the tests below rely on that even split.
constexpr u16 kEditorSize = 20480;

// A sound image with a few user and reorder words, written by a separate engine.
std::vector<u8> PopulatedImage(u16 size = kEditorSize) {
  Engine e;
  std::vector<u8> image(size, 0);
  EXPECT_EQ(RudbRegister(&e.ctx, image.data(), size, nullptr), StatusOk);
  // A user word takes 3 + 2 * length bytes, so "ok" needs 7 and "wonderful" 21. Tests that expect
  // a user count of 5 depend on this list.
  for (const char* w : {"hello", "world", "ok", "wonderful", "supercalifragilistic"}) EXPECT_EQ(Add(&e.ctx, U(w)), 0);
  EXPECT_EQ(AddReorder(&e.ctx, u"Paris", 0x09), StatusOk);
  EXPECT_SOUND(image);
  return image;
}

void ExpectFreshlyReset(const std::vector<u8>& image) {
  EXPECT_SOUND(image);
  const u16 size = static_cast<u16>(image.size());
  // The area is divided among ten buckets: (20480 - 40) / 10 = 2044. Integer division drops a
  // remainder, so marker i is expected at i * share from the start of the area.
  const u32 share = (size - 40u) / 10;
  EXPECT_EQ(Header(image, RudbImageSizeAt), size);
  EXPECT_EQ(Header(image, RudbUserCountAt), 0);
  EXPECT_EQ(Header(image, RudbReorderCountAt), 0);
  // The 40 header bytes and the ten one-byte bucket markers are not free, which gives size - 50.
  EXPECT_EQ(Header(image, RudbFreeBytesAt), size - 50);
  EXPECT_EQ(Header(image, RudbThresholdAt), 54);
  EXPECT_EQ(Header(image, RudbUpdateCountAt), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Header(image, RudbBucketStartAt + 2 * i), i * share) << i;
}

TEST(RudbRegister, ZeroedEditorImageIsReset) {
  Engine e;
  std::vector<u8> image(kEditorSize, 0);
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), kEditorSize, nullptr), StatusOk);
  ExpectFreshlyReset(image);
  EXPECT_EQ(Header(image, RudbFreeBytesAt), 20430);
  EXPECT_EQ(Header(image, RudbBucketStartAt + 2 * 9), 18396);
  // Header words, the ten markers and the ten block heads, summed by hand.
  u32 sum = 20480 + 20430 + 54;
  // Bucket starts add 45 * 2044 = 91980 and the marker bytes 10 * 0xA0 = 1600. The size, free-byte
  // and threshold words add 40964; the counts are zero in a fresh image.
  for (u32 i = 0; i < 10; ++i) sum += i * 2044 + 0xA0;
  // A free block starts with two bytes: 0x80 plus the high size bits, then the low size byte. A
  // size of 2043 is 0x7FB, so the bytes are 0x87 and 0xFB and add 386 per bucket.
  sum += 9 * (0x80 + (2043 >> 8) + (2043 & 0xFF)) + (0x80 + (2043 >> 8) + (2043 & 0xFF));
  // The full sum is 138404; the stored word keeps it modulo 65536, which is 7332.
  EXPECT_EQ(Header(image, RudbChecksumAt), static_cast<u16>(sum));
  EXPECT_TRUE(e.info->featureFlags & FeatureRudbRegistered);
  EXPECT_EQ(e.info->rudbImage, image.data());
}

// Each case: an image (maybe hand-damaged), what registration returns, and
// whether the words survive. Damaged structure always ends in a sound, empty image.
TEST(RudbRegister, Table) {
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>&)> damage;
    // Recomputes the checksum after the damage, so that registration has to notice the structural
    // fault itself. Where it is false and a changed byte still lets the words survive, that byte
    // lies outside what the checksum covers.
    bool fixChecksum;
    bool survives;
  } cases[] = {
      {"intact", [](std::vector<u8>&) {}, false, true},
      {"wrong checksum", [](std::vector<u8>& im) { im[2] ^= 0x01; }, false, false},
      {"reserved bytes changed", [](std::vector<u8>& im) { im[15] = 0x55; }, false, true},
      {"updateCount changed", [](std::vector<u8>& im) { im[4] = 0x07; }, false, true},
      {"size word differs", [](std::vector<u8>& im) { rudbcheck::WriteHeaderWord(im.data(), 0, 10240); }, true,
       false},
      {"bucket start past the area",
       [](std::vector<u8>& im) { rudbcheck::WriteHeaderWord(im.data(), RudbBucketStartAt + 8, 60000); }, true, false},
      {"first bucket start past the area",
       [](std::vector<u8>& im) { rudbcheck::WriteHeaderWord(im.data(), RudbBucketStartAt, 65535); }, false, false},
      {"bucket start off its marker",
       [](std::vector<u8>& im) {
         rudbcheck::WriteHeaderWord(im.data(), RudbBucketStartAt + 6, Header(im, RudbBucketStartAt + 6) + 1);
       },
       true, false},
      {"bucket starts swapped",
       [](std::vector<u8>& im) {
         // Buckets 2 and 3 trade starts, 4088 and 6132. Both values still point at a marker, so
         // what is wrong is their order.
         const u16 a = Header(im, RudbBucketStartAt + 4), b = Header(im, RudbBucketStartAt + 6);
         rudbcheck::WriteHeaderWord(im.data(), RudbBucketStartAt + 4, b);
         rudbcheck::WriteHeaderWord(im.data(), RudbBucketStartAt + 6, a);
       },
       true, false},
      {"freeBytes too high", [](std::vector<u8>& im) { rudbcheck::WriteHeaderWord(im.data(), 10, 30000); }, true,
       false},
      {"userWordCount too high", [](std::vector<u8>& im) { rudbcheck::WriteHeaderWord(im.data(), 6, 9); }, true,
       false},
      {"record head undefined (0xB5)",
       [](std::vector<u8>& im) { im[RudbHeaderSize + Header(im, RudbBucketStartAt) + 1] = 0xB5; }, true, false},
      {"free block runs past the end of the area",
       [](std::vector<u8>& im) {
         const u32 at = RudbHeaderSize + Header(im, RudbBucketStartAt + 18) + 1;
         // The low five bits of the first byte are the high part of the size, so 0x9F 0xFF claims
         // 0x1FFF = 8191 bytes. Bucket 9 starts at 18396 of 20440, so the block would end far
         // outside.
         im[at] = 0x9F;
         im[at + 1] = 0xFF;
       },
       true, false},
      {"word in the wrong bucket",
       [](std::vector<u8>& im) {
         // A 4-unit word (bucket 1) carved out of the free block behind "world" (bucket 2).
         const u32 at = RudbHeaderSize + static_cast<u32>(AreaOffsetOf(im, u"world")) + 13;
         const u32 block = ((im[at] & 0x1Fu) << 8) + im[at + 1];
         // A user record is the length, the frequency with its high byte first, then the
         // characters, also high byte first: 3 + 2 * 4 = 11 bytes, here with a frequency of 160.
         const u8 record[11] = {4, 0, 160, 0, 't', 0, 'r', 0, 'e', 0, 'e'};
         std::copy(record, record + 11, im.begin() + at);
         im[at + 11] = static_cast<u8>(0x80 + ((block - 11) >> 8));
         im[at + 12] = static_cast<u8>((block - 11) & 0xFF);
         // The counters follow the new record, and the checksum is repaired after the damage, so
         // the wrong bucket is the one thing left to find.
         rudbcheck::WriteHeaderWord(im.data(), RudbUserCountAt, Header(im, RudbUserCountAt) + 1);
         rudbcheck::WriteHeaderWord(im.data(), RudbFreeBytesAt, Header(im, RudbFreeBytesAt) - 11);
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> image = PopulatedImage();
    c.damage(image);
    if (c.fixChecksum) FixChecksum(image);
    EXPECT_EQ(rudbcheck::Inspect(image.data(), image.size()).ok(), c.survives) << "the inspector sees the damage too";
    Engine e;
    // Registration reports success for a reset too, so the outcome has to be read from the word
    // count below.
    EXPECT_EQ(RudbRegister(&e.ctx, image.data(), kEditorSize, nullptr), StatusOk);
    EXPECT_SOUND(image);
    u16 count = 0;
    ASSERT_EQ(RudbWordCount(&e.ctx, &count), StatusOk);
    if (c.survives) {
      EXPECT_EQ(count, 5);
      EXPECT_EQ(Find(&e.ctx, u"wonderful"), StatusOk);
    } else {
      EXPECT_EQ(count, 0);
      ExpectFreshlyReset(image);
    }
  }
}

TEST(RudbRegister, ArgumentErrors) {
  Engine e;
  std::vector<u8> image(kEditorSize, 0);
  // A null pointer and a size of zero are refused separately; the two together mean detaching, as
  // NullImageDetachesButSetsTheFeature shows.
  EXPECT_EQ(RudbRegister(&e.ctx, image.data(), 0, nullptr), StatusBadParameter);
  EXPECT_EQ(RudbRegister(&e.ctx, nullptr, 100, nullptr), StatusBadParameter);
  EXPECT_EQ(RudbRegister(&e.ctx, image.data(), 10239, nullptr), StatusStoreTooSmall);
  EXPECT_EQ(e.info->rudbImage, nullptr);
  EXPECT_FALSE(e.info->featureFlags & FeatureRudbRegistered);
  EXPECT_EQ(image, std::vector<u8>(kEditorSize, 0)) << "refused images are not touched";
  LinguisticContext blank{};
  EXPECT_EQ(RudbRegister(&blank, image.data(), kEditorSize, nullptr), StatusNotInitialised);
  EXPECT_EQ(RudbRegister(nullptr, image.data(), kEditorSize, nullptr), StatusBadParameter);
}

TEST(RudbRegister, MinimumSizeIsAccepted) {
  Engine e;
  std::vector<u8> image(10240, 0xEE);
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), 10240, nullptr), StatusOk);
  ExpectFreshlyReset(image);
}

TEST(RudbRegister, SecondImageIsInUseAndReplacesTheFirst) {
  Engine e;
  std::vector<u8> first = PopulatedImage();
  std::vector<u8> second = PopulatedImage();
  ASSERT_EQ(RudbRegister(&e.ctx, first.data(), kEditorSize, nullptr), StatusOk);
  ASSERT_EQ(RudbRegister(&e.ctx, first.data(), kEditorSize, nullptr), StatusOk) << "same image again";
  EXPECT_EQ(Header(first, RudbUserCountAt), 5);
  // StatusStoreInUse is not a refusal: the new image is checked and takes over, so a caller must
  // not treat it as a failed registration.
  EXPECT_EQ(RudbRegister(&e.ctx, second.data(), kEditorSize, nullptr), StatusStoreInUse);
  EXPECT_EQ(e.info->rudbImage, second.data());
  EXPECT_EQ(Header(second, RudbUserCountAt), 5) << "the second image is checked like any other";
  ASSERT_EQ(Delete(&e.ctx, u"hello"), StatusOk);
  EXPECT_EQ(Header(second, RudbUserCountAt), 4);
  EXPECT_EQ(Header(first, RudbUserCountAt), 5);
  // The same address under another size also counts as a different image.
  std::vector<u8> big(30000, 0);
  ASSERT_EQ(RudbRegister(&e.ctx, big.data(), 30000, nullptr), StatusStoreInUse);
  // The size word still says 30000, so the image is reset for 20000 bytes and the last 10000 no
  // longer belong to it.
  EXPECT_EQ(RudbRegister(&e.ctx, big.data(), 20000, nullptr), StatusStoreInUse);
  EXPECT_EQ(Header(big, RudbImageSizeAt), 20000);
  EXPECT_SOUND(std::vector<u8>(big.begin(), big.begin() + 20000));
}

TEST(RudbRegister, NullImageDetachesButSetsTheFeature) {
  Engine e;
  std::vector<u8> image = PopulatedImage();
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), kEditorSize, nullptr), StatusOk);
  // Switched off first, so that the flag checked below must come from the detaching call.
  LingDisableSources(&e.ctx, FeatureRudbRegistered);
  ASSERT_EQ(RudbRegister(&e.ctx, nullptr, 0, nullptr), StatusOk);
  EXPECT_EQ(e.info->rudbImage, nullptr);
  EXPECT_TRUE(e.info->featureFlags & FeatureRudbRegistered);
  u16 count = 0;
  EXPECT_EQ(RudbWordCount(&e.ctx, &count), StatusNoUserStore);
  EXPECT_EQ(RudbReset(&e.ctx), StatusNoUserStore);
  EXPECT_EQ(Add(&e.ctx, u"again"), StatusNoUserStore);
  EXPECT_EQ(Find(&e.ctx, u"hello"), StatusNoUserStore);
}

TEST(RudbRegister, WriterGetsEveryByteOfTheReset) {
  Engine e;
  std::vector<u8> image(kEditorSize, 0);
  ShadowWriter writer;
  writer.Attach(&e.ctx, &image);
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), kEditorSize, &ShadowWriter::Write), StatusOk);
  EXPECT_TRUE(writer.InSync());
  EXPECT_GT(writer.writes(), 20u);
  ExpectFreshlyReset(image);
  writer.Detach(&e.ctx);
}

TEST(RudbWordCount, CountsUserWordsOnly) {
  Engine e;
  std::vector<u8> image = PopulatedImage();
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), kEditorSize, nullptr), StatusOk);
  ASSERT_EQ(AddReorder(&e.ctx, u"London", 0x09), StatusOk);
  u16 count = 0;
  EXPECT_EQ(RudbWordCount(&e.ctx, nullptr), StatusBadParameter);
  ASSERT_EQ(RudbWordCount(&e.ctx, &count), StatusOk);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Header(image, RudbReorderCountAt), 2);
}

TEST(RudbChecksum, InvalidWalkCannotMatch) {
  Engine e;
  std::vector<u8> image = PopulatedImage();
  ASSERT_EQ(RudbRegister(&e.ctx, image.data(), kEditorSize, nullptr), StatusOk);
  EXPECT_EQ(RudbChecksum(&e.ctx), Header(image, RudbChecksumAt));
  // Corrupt behind the engine's back: a zero-size free block.
  const u32 at = RudbHeaderSize + Header(image, RudbBucketStartAt + 2 * 7) + 1;
  // A block of size zero gives a walk nothing to advance by, so the checksum walk has to stop and
  // report failure.
  image[at] = 0x80;
  image[at + 1] = 0x00;
  // A failed walk yields the stored checksum minus one, cast to 16 bits: a stored 0 gives 65535. A
  // comparison with the stored value therefore fails without a separate error result.
  EXPECT_EQ(RudbChecksum(&e.ctx), static_cast<u16>(Header(image, RudbChecksumAt) - 1));
}

// Records whose fields straddle the end of the image are read and written in
// both parts: the frequency, the language byte, the characters.
TEST(RudbSeam, StraddlingRecordsReadAndWrite) {
  struct Case {
    const char* name;
    u32 fieldOffset;  // offset inside the record that lands on the first area byte
  } cases[] = {{"frequency low byte", 2}, {"language byte", 3}, {"character low byte", 5}, {"frequency high byte", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> image = PopulatedImage();
    const u32 area = kEditorSize - RudbHeaderSize;
    const long paris = AreaOffsetOf(image, u"Paris");
    ASSERT_GE(paris, 0);
    // Turns the ring so that "Paris" starts fieldOffset bytes before the end of the area. For
    // offset 2 that is 20438: two bytes stay at the end and the rest continues at the first area
    // byte.
    RotateArea(image, static_cast<u32>(area - paris - c.fieldOffset) % area);
    ASSERT_EQ(AreaOffsetOf(image, u"Paris"), static_cast<long>((area - c.fieldOffset) % area));
    EXPECT_SOUND(image);

    Engine e;
    ShadowWriter writer;
    writer.Attach(&e.ctx, &image);
    ASSERT_EQ(RudbRegister(&e.ctx, image.data(), kEditorSize, &ShadowWriter::Write), StatusOk);
    ASSERT_EQ(Header(image, RudbReorderCountAt), 1) << "the rotated image is kept";
    SelectionEntry paris1 = Entry(u"Paris", 1);
    // A hit returns the word length, and the last argument counts a use, which raises the
    // frequency from 54 to 118.
    EXPECT_EQ(RudbFindRecord(&e.ctx, &paris1, RudbReorderWord, 1), 5) << "language byte read across the seam";
    EXPECT_EQ(FrequencyOf(image, u"Paris", false), 54 + 64);
    RudbDecayAll(&e.ctx);
    // Decay takes a 32nd, rounded down: 118 / 32 = 3 leaves 115. With offset 2 the two frequency
    // bytes lie at opposite ends of the area, so both parts must be read and written.
    EXPECT_EQ(FrequencyOf(image, u"Paris", false), 118 - 118 / 32);
    EXPECT_SOUND(image);
    EXPECT_EQ(RudbDeleteReorderWord(&e.ctx, reinterpret_cast<const u16*>(u"Paris"), 5), StatusOk);
    EXPECT_SOUND(image);
    EXPECT_TRUE(writer.InSync());
    writer.Detach(&e.ctx);
  }
}

}  // namespace
}  // namespace qwo::test
