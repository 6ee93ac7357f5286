/*
 * Keeps a user phrase block and a second copy, file_, that after the start changes only through
 * the write callback, so a change the engine forgets to report shows up as a difference. Activate
 * must come before any write: it points gBlock at this object, and Write finds its block there.
 * That object must stay in place while the engine uses it. Check then compares both copies.
 */
#include "chn_userdb.h"

#include <cstring>

namespace qwo::test {
namespace {
UserBlock* gBlock = nullptr;  // the block the callback mirrors (tests run one at a time)
}  // namespace

UserBlock UserBlock::FromSource(const std::string& source) {
  std::vector<u8> image;
  std::string error;
  EXPECT_TRUE(cudbcheck::Build(source, &image, &error)) << error;
  // A failed build leaves the image empty; a zeroed block of 8192 bytes stands in, so the test
  // fails by its expectation and not by a crash.
  UserBlock b(static_cast<u16>(image.empty() ? 8192 : image.size()));
  if (!image.empty()) b.block_ = b.file_ = image;
  return b;
}

int UserBlock::Write(u32, u8* destination, const u8* source, u32 length) {
  UserBlock* b = gBlock;
  u8* base = b->block_.data();
  EXPECT_TRUE(destination >= base && destination + length <= base + b->block_.size()) << "a write outside the block";
  ++b->writes;
  const std::size_t at = static_cast<std::size_t>(destination - base);
  const bool inside = source >= base && source < base + b->block_.size();
  // A move inside the block is a move inside the file too; the copy behaves as one
  // from the last byte down.
  if (inside) {
    // Moved from the file's own bytes, so an earlier unreported change is not repaired unnoticed.
    std::memmove(b->file_.data() + at, b->file_.data() + (source - base), length);
  } else {
    std::memcpy(b->file_.data() + at, source, length);
  }
  std::memmove(destination, source, length);
  return 0;
}

EngineStatus UserBlock::Activate(ChineseContext* ctx) {
  gBlock = this;
  return CudbActivate(ctx, &UserBlock::Write, header(), size());
}

cudbcheck::Report UserBlock::Check(const char* when) const {
  cudbcheck::Report r = cudbcheck::Inspect(block_.data(), block_.size());
  EXPECT_TRUE(r.ok()) << when << "\n" << r.Describe();
  EXPECT_TRUE(file_ == block_) << when << ": the file mirrored from the writes differs from the block";
  EXPECT_TRUE(CudbWalkCheck(reinterpret_cast<const CudbHeader*>(block_.data()), static_cast<u16>(block_.size())))
      << when;
  return r;
}

ChnPhrase Codes(std::initializer_list<u16> codes) {
  ChnPhrase p{};
  for (u16 c : codes) p.chars[p.count++] = c;
  return p;
}

std::u16string Text(const ChnPhrase& p) { return std::u16string(reinterpret_cast<const char16_t*>(p.chars), p.count); }

}  // namespace qwo::test
