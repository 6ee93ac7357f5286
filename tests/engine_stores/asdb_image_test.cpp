// The substitution store image: reset layout, registration and what it does
// with damaged or unusable images, and the pair record's bytes.
#include <functional>

#include "asdb_fixture.h"

namespace qwo::test {
namespace {

// Registers store images that are fresh, sound, damaged or of unusable size, and checks status,
// bytes and lookups afterwards. An image is a 432-byte header followed by an area of six regions,
// each starting with a filler byte, and the area is circular, so a record may run over its end to
// its beginning. The host's helpers drive the engine, while asdbcheck reads the same bytes on its
// own, and the shadow copy shows whether a write went past the writer. Most tests register first,
// since adding and deleting need an image.
TEST(AsdbImage, ResetLaysOutSixRegionsOfFillerAndOneFreeBlock) {
  AsdbHost h;
  ASSERT_EQ(h.Register(20480), StatusOk);
  EXPECT_ASDB_SOUND(h);
  EXPECT_EQ(h.Header(AsdbImageSizeAt), 20480);
  // The area is 20480 - 432 = 20048 bytes, and the six fillers leave 20042.
  EXPECT_EQ(h.Header(AsdbFreeBytesAt), 20042);
  EXPECT_EQ(h.Header(AsdbUserPairCountAt), 0);
  // Each region gets 20048 / 6 = 3341 bytes, and the last one also takes the remainder of 2.
  // Without its filler that is 3340 free bytes, and 3342 in region 5.
  const u16 starts[6] = {0, 3341, 6682, 10023, 13364, 16705};
  const asdbcheck::Report r = h.Report();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.regionStart[i], starts[i]) << i;
  // Each region gives two records, its filler at an even index and its free block at the odd one
  // after it.
  ASSERT_EQ(r.records.size(), 12u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(r.records[2 * i].regionStart);
    EXPECT_EQ(r.records[2 * i + 1].kind, asdbcheck::RecordKind::FreeBlock);
    EXPECT_EQ(r.records[2 * i + 1].size, i < 5 ? 3340u : 3342u) << i;
  }
  EXPECT_EQ(h.Header(AsdbChecksumAt), asdbcheck::ComputeChecksum(h.image.data(), h.image.size()));
  EXPECT_EQ(AsdbChecksum(h.ctx()), h.Header(AsdbChecksumAt));
  const u32 flags = FeatureUserPairs | FeatureLdbPairs | FeatureAsdbRegistered;
  // Other feature bits may be set as well; only these three are required.
  EXPECT_EQ(h.info()->featureFlags & flags, flags);
}

TEST(AsdbImage, ImIsStoredAsItsFourteenBytesAfterRegionZerosFiller) {
  AsdbHost h;
  ASSERT_EQ(h.Register(20480), StatusOk);
  ASSERT_EQ(h.Add(u"im", u"I'm"), StatusOk);
  EXPECT_ASDB_SOUND(h);
  // Two head bytes, the lengths 2 and 3, then five characters of two bytes each, high byte first:
  // 4 + 10 = 14.
  const u8 expected[14] = {0x80, 0x00, 0x02, 0x03, 0x00, 0x69, 0x00, 0x6D, 0x00, 0x49, 0x00, 0x27, 0x00, 0x6D};
  // The extra 1 steps over region 0's filler.
  EXPECT_EQ(std::vector<u8>(h.image.begin() + AsdbHeaderSize + 1, h.image.begin() + AsdbHeaderSize + 15),
            std::vector<u8>(expected, expected + 14));
  EXPECT_EQ(h.Header(AsdbUserPairCountAt), 1);
  EXPECT_EQ(h.Header(AsdbFreeBytesAt), 20028);
  const asdbcheck::Report r = h.Report();
  ASSERT_GE(r.records.size(), 3u);
  // The pair now sits between the filler and the free block, which shrinks from 3340 to 3326
  // bytes.
  EXPECT_EQ(r.records[2].kind, asdbcheck::RecordKind::FreeBlock);
  EXPECT_EQ(r.records[2].size, 3326u);
  EXPECT_EQ(h.Lookup(u"im"), u"I'm");
  EXPECT_EQ(h.Lookup(u"IM"), u"I'm") << "looked up in lower case";
}

TEST(AsdbImage, RegistrationKeepsASoundImageAndReplacesAnotherWithStatus28) {
  AsdbHost h;
  ASSERT_EQ(h.Register(20480), StatusOk);
  ASSERT_EQ(h.Add(u"brb", u"be right back"), StatusOk);
  // The copy shows that a repeated registration changes no byte, and later that the second image
  // left the first alone.
  const std::vector<u8> before = h.image;
  EXPECT_EQ(h.RegisterImage(), StatusOk) << "the same image again";
  EXPECT_EQ(h.image, before);
  EXPECT_EQ(h.Lookup(u"brb"), u"be right back");

  std::vector<u8> other(12000, 0);
  // This status does not mean a refusal: the new image is registered, laid out and used, as the
  // next checks show.
  EXPECT_EQ(AsdbRegister(h.ctx(), other.data(), 12000, nullptr), StatusStoreInUse);
  EXPECT_EQ(h.info()->asdbImage, other.data()) << "the new image replaces the first all the same";
  EXPECT_EQ(asdbcheck::HeaderWord(other.data(), 0), 12000);
  EXPECT_TRUE(asdbcheck::Inspect(other.data(), other.size()).ok());
  EXPECT_EQ(h.image, before) << "the first image is not touched again";
}

TEST(AsdbImage, RefusesUnusableSizesAndArguments) {
  struct Case {
    const char* name;
    bool withImage;
    u32 size;
    EngineStatus status;
  } cases[] = {
      {"image with size 0", true, 0, StatusBadParameter},
      {"no image with a size", false, 20480, StatusBadParameter},
      {"below 10240", true, 10239, StatusStoreTooSmall},
      {"above 49584: a reset could not lay it out", true, 49585, StatusStoreTooSmall},
      {"the largest", true, 65535, StatusStoreTooSmall},
  };
  for (const Case& c : cases) {
    AsdbHost h;
    // The buffer has the largest size and a non-zero fill, so every case stays inside it and a
    // stray write or reset would show.
    h.image.assign(65535, 0x5A);
    const std::vector<u8> before = h.image;
    EXPECT_EQ(AsdbRegister(h.ctx(), c.withImage ? h.image.data() : nullptr, static_cast<u16>(c.size), nullptr),
              c.status)
        << c.name;
    EXPECT_EQ(h.image, before) << c.name;
    EXPECT_EQ(h.info()->asdbImage, nullptr) << c.name;
  }
  AsdbHost h;
  // The largest size accepted: (49584 - 432) / 6 = 8192 bytes a region, 8191 of them free. One
  // byte more would go to the last region and make its free block 8192.
  h.image.assign(49584, 0);
  EXPECT_EQ(h.RegisterImage(), StatusOk);
  EXPECT_ASDB_SOUND(h);
  EXPECT_EQ(h.Add(u"x", u"y"), StatusOk);
}

TEST(AsdbImage, NullImageTurnsOnBuiltInPairsOnly) {
  AsdbHost h;
  h.AddDatabase(0x0109, {{"im", "I'm"}, {"ty", "thank you"}});
  // The language is selected as 0x0009, but its database is stored under 0x0109, the form it takes
  // once current.
  h.Select(0x0009);
  EXPECT_EQ(AsdbRegister(h.ctx(), nullptr, 0, nullptr), StatusOk);
  EXPECT_TRUE(h.info()->featureFlags & FeatureAsdbRegistered);
  EXPECT_EQ(h.Lookup(u"im"), u"I'm") << "a built-in pair, from the language database";
  u16 count = 0;
  EXPECT_EQ(AsdbCount(h.ctx(), &count), StatusOk);
  EXPECT_EQ(count, 2);
  // Built-in pairs can be looked up, counted and enumerated without an image, but adding and
  // deleting have nowhere to write, even for a shortcut that exists.
  EXPECT_EQ(h.Add(u"x", u"y"), StatusNoAsdb);
  EXPECT_EQ(h.Delete(u"im"), StatusNoAsdb);
  EXPECT_EQ(h.Enumerate(true), (std::vector<std::string>{"im=I'm", "ty=thank you"}));
}

// Damaged images whose checksum was made to agree: registration resets each.
TEST(AsdbImage, RegistrationResetsDamageEvenWithAMatchingChecksum) {
  // The damage relies on a fixed layout: region 0's filler is at 432, the pair im takes the 14
  // bytes from 433, and the free block begins at 432 + 15. Another starting pair would move these
  // offsets.
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>&)> damage;
  } cases[] = {
      {"region start at the area size",
       [](std::vector<u8>& im) { asdbcheck::SetHeaderWord(im.data(), AsdbRegionStartAt + 6, u16(im.size() - 432)); }},
      {"region 0 start far outside",
       [](std::vector<u8>& im) { asdbcheck::SetHeaderWord(im.data(), AsdbRegionStartAt, 0xFFF0); }},
      {"pair count one too high",
       [](std::vector<u8>& im) { asdbcheck::SetHeaderWord(im.data(), AsdbUserPairCountAt, 2); }},
      {"free bytes off", [](std::vector<u8>& im) { asdbcheck::SetHeaderWord(im.data(), AsdbFreeBytesAt, 100); }},
      {"shortcut length 0", [](std::vector<u8>& im) { im[432 + 1 + 2] = 0; }},
      {"a pair head other than 80 00", [](std::vector<u8>& im) { im[432 + 1] = 0x85, im[432 + 2] = 0x11; }},
      {"substitution length 65", [](std::vector<u8>& im) { im[432 + 1 + 3] = 65; }},
      {"a region's filler overwritten",
       [](std::vector<u8>& im) { im[432 + asdbcheck::HeaderWord(im.data(), AsdbRegionStartAt + 2)] = 0x60; }},
      {"a free block of length 0", [](std::vector<u8>& im) { im[432 + 15] = 0x60, im[432 + 16] = 0; }},
      {"an invalid record byte", [](std::vector<u8>& im) { im[432 + 15] = 0x00; }},
      {"a listed language without an entry",
       [](std::vector<u8>& im) { asdbcheck::SetHeaderWord(im.data(), AsdbLanguageRecencyAt, 9); }},
      {"an entry whose enabled count differs from its bits",
       [](std::vector<u8>& im) {
         // The language is listed and has a matching entry, so the case before this one does not
         // apply. What is left is a count of 3 against the bits 0x03, of which two are set.
         asdbcheck::SetHeaderWord(im.data(), AsdbLanguageRecencyAt, 9);
         asdbcheck::SetHeaderWord(im.data(), AsdbLanguageEntriesAt, 9);
         asdbcheck::SetHeaderWord(im.data(), AsdbLanguageEntriesAt + 2, 3);
         asdbcheck::SetHeaderWord(im.data(), AsdbLanguageEntriesAt + 4, 3);
         im[AsdbLanguageEntriesAt + 6] = 0x03;
       }},
  };
  for (const Case& c : cases) {
    AsdbHost h;
    ASSERT_EQ(h.RegisterSource("pair im\tI'm\n"), StatusOk);
    c.damage(h.image);
    // The checksum as it stands after the damage, so only the structure tells.
    bool valid = false;
    // Some damage leaves no checksum to compute. Then valid stays false and the old checksum word
    // is kept.
    const u16 sum = asdbcheck::ComputeChecksum(h.image.data(), h.image.size(), &valid);
    if (valid) asdbcheck::SetHeaderWord(h.image.data(), AsdbChecksumAt, sum);
    EXPECT_EQ(h.RegisterImage(), StatusOk) << c.name;
    EXPECT_EQ(h.Header(AsdbUserPairCountAt), 0) << c.name << ": reset to empty";
    EXPECT_ASDB_SOUND(h);
    // Adding the pair again shows that the reset store is usable and not just empty.
    EXPECT_EQ(h.Add(u"im", u"I'm"), StatusOk) << c.name;
  }
}

TEST(AsdbImage, RegistrationResetsAWrongChecksumOrSizeWord) {
  for (int variant = 0; variant < 2; ++variant) {
    AsdbHost h;
    ASSERT_EQ(h.RegisterSource("pair im\tI'm\npair omw\ton my way\n"), StatusOk);
    ASSERT_EQ(h.Report().pairs.size(), 2u);
    if (variant == 0) {
      // Adding 1 gives a different word even at 0xFFFF, where the cast wraps it to 0.
      asdbcheck::SetHeaderWord(h.image.data(), AsdbChecksumAt, static_cast<u16>(h.Header(AsdbChecksumAt) + 1));
    } else {
      asdbcheck::SetHeaderWord(h.image.data(), AsdbImageSizeAt, 20000);
    }
    // The same image with another size word counts as another registration (28).
    EXPECT_EQ(h.RegisterImage(), variant == 0 ? StatusOk : StatusStoreInUse);
    EXPECT_ASDB_SOUND(h);
    EXPECT_TRUE(h.Report().pairs.empty()) << variant;
  }
}

// A store written elsewhere, with its regions rotated so records straddle the
// end of the area, reads and writes as well as a fresh one.
TEST(AsdbImage, RecordsAcrossTheEndOfTheAreaReadAndWrite) {
  AsdbHost h;
  // Region 5 holds both pairs (44 and 50 bytes); the others a filler and their
  // share of the free space. Region 5's first pair starts 20 bytes before the end.
  const u32 area = 10240 - 432;
  // The area is 9808 bytes. Without six fillers and 94 bytes of pairs, 9708 remain, 1618 for each
  // region.
  const u32 share = (area - 6 - 94) / 6;
  // Region 5 begins five fillers and shares after region 0, 5 * 1619 = 8095 bytes. A rotation of
  // 1692 puts it at 9787, so its first pair starts at 9788, 20 bytes before the end. Adding the
  // area twice keeps the unsigned subtraction above zero.
  const u32 rotate = (2 * area - 21 - 5 * (1 + share)) % area;
  ASSERT_EQ(h.RegisterSource("size 10240\nrotate " + std::to_string(rotate) +
                             "\npair goodbye\tsee you later\npair welcome\tnice to meet you\n"),
            StatusOk);
  ASSERT_EQ(h.Report().pairs.size(), 2u);
  EXPECT_EQ(h.Lookup(u"goodbye"), u"see you later");
  EXPECT_EQ(h.Lookup(u"welcome"), u"nice to meet you");
  bool straddles = false;
  // Offsets count from the start of the image: 432 + 9788 = 10220, and 44 bytes more pass 10240,
  // so 24 bytes lie at the beginning of the area.
  for (const auto& p : h.Report().pairs) straddles = straddles || p.offset + 44 > 10240;
  EXPECT_TRUE(straddles) << "the fixture must put a pair across the end of the area";
  // Deletes the pair that wraps, so the freed space crosses the end of the area too.
  ASSERT_EQ(h.Delete(u"goodbye"), StatusOk);
  EXPECT_ASDB_SOUND(h);
  // This pair takes 4 + 2 * 27 = 58 bytes, more than the 44 just freed.
  ASSERT_EQ(h.Add(u"farewell", u"until we meet again"), StatusOk);
  EXPECT_ASDB_SOUND(h);
  EXPECT_EQ(h.Lookup(u"farewell"), u"until we meet again");
  EXPECT_EQ(h.Lookup(u"welcome"), u"nice to meet you");
}

}  // namespace
}  // namespace qwo::test
