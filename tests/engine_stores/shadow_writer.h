// A host's store writer that keeps a shadow copy of the image: every write goes
// to both, so any byte the engine changes behind the writer's back shows up as a
// difference. It also checks that each stretch stays inside the image and inside
// one of its two parts (header, record area), and leaves the header's reserved
// bytes alone.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <vector>

#include "stores/linguistic.h"
#include "stores/rudb.h"

namespace qwo::test {

// Where a store image's header ends and which of its bytes are reserved.
struct StoreLayout {
  size_t headerSize;
  size_t reservedFirst;
  size_t reservedEnd;  // one past the last reserved byte
};
inline constexpr StoreLayout RudbLayout{RudbHeaderSize, 14, 20};

class ShadowWriter {
 public:
  explicit ShadowWriter(StoreLayout layout = RudbLayout) : layout_(layout) {}
  ShadowWriter(const ShadowWriter&) = delete;
  ShadowWriter& operator=(const ShadowWriter&) = delete;
  ~ShadowWriter() {
    for (auto it = Writers().begin(); it != Writers().end();) it = it->second == this ? Writers().erase(it) : ++it;
  }

  void Attach(LinguisticContext* ctx, std::vector<u8>* image) {
    image_ = image;
    shadow_ = *image;
    Writers()[ctx] = this;
  }
  void Detach(LinguisticContext* ctx) { Writers().erase(ctx); }

  static int Write(LinguisticContext* ctx, u8* lastDestination, const u8* lastSource, u32 count) {
    auto it = Writers().find(ctx);
    if (it == Writers().end()) {
      ADD_FAILURE() << "write through an unknown context";
      return 1;
    }
    it->second->Apply(lastDestination, lastSource, count);
    return 0;
  }

  bool InSync() const { return image_ && *image_ == shadow_; }
  size_t writes() const { return writes_; }
  size_t seamMoves() const { return seamMoves_; }
  size_t moves() const { return moves_; }

 private:
  static std::map<const LinguisticContext*, ShadowWriter*>& Writers() {
    static std::map<const LinguisticContext*, ShadowWriter*> writers;
    return writers;
  }

  void Apply(u8* lastDestination, const u8* lastSource, u32 count) {
    ++writes_;
    u8* base = image_->data();
    const size_t size = image_->size();
    ASSERT_GE(count, 1u);
    ASSERT_TRUE(lastDestination >= base && lastDestination < base + size) << "write outside the image";
    const size_t last = static_cast<size_t>(lastDestination - base);
    ASSERT_GE(last + 1, count) << "write starts before the image";
    const size_t first = last + 1 - count;
    ASSERT_TRUE(first >= layout_.headerSize || last < layout_.headerSize) << "write spans header and record area";
    ASSERT_FALSE(first < layout_.reservedEnd && last >= layout_.reservedFirst)
        << "write touches the reserved header bytes";
    const bool fromImage = lastSource >= base && lastSource < base + size;
    if (fromImage) {
      ++moves_;
      // A forward move that wrapped: bytes near the end of the ring land at its start.
      if (lastSource > lastDestination) ++seamMoves_;
    }
    for (u32 i = 0; i < count; ++i) {
      const u8 b = *(lastSource - i);
      base[last - i] = b;
      shadow_[last - i] = b;
    }
  }

  StoreLayout layout_;
  std::vector<u8>* image_ = nullptr;
  std::vector<u8> shadow_;
  size_t writes_ = 0;
  size_t moves_ = 0;
  size_t seamMoves_ = 0;
};

}  // namespace qwo::test
