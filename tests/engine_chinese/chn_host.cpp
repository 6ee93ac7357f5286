/*
 * Turns the readable Chinese sources into database images and serves them to the engine through a
 * read callback that can be told to misbehave. WrittenDb parses with SourceOf and writes the
 * bytes; once these are in `file`, Read hands out windows straight into that vector, so it must
 * not be resized while a window is in use. Read is static and finds its host by casting its
 * argument to Bound, which works only while ctx is the first member there.
 */
#include "chn_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace qwo::test {

chnwrite::ChnDbSource SourceOf(const std::string& name) {
  std::ifstream in(std::string(TYPHRA_CHINESE_DATA_DIR) + "/" + name + ".chnsrc");
  std::ostringstream text;
  text << in.rdbuf();
  chnwrite::ChnDbSource src;
  std::string error;
  EXPECT_TRUE(chnwrite::ParseChnSource(text.str(), src, error)) << name << ": " << error;
  return src;
}

std::vector<u8> WrittenDb(const std::string& name, chnwrite::ChnDbLayout* layout) {
  std::vector<u8> bytes;
  std::string error;
  EXPECT_TRUE(chnwrite::WriteChnDb(SourceOf(name), bytes, error, layout)) << name << ": " << error;
  return bytes;
}

ChnHost::ChnHost() : bound_(new Bound), symbols_(new WordSymbInfo) {
  std::memset(static_cast<void*>(&bound_->ctx), 0, sizeof bound_->ctx);
  std::memset(static_cast<void*>(symbols_.get()), 0, sizeof *symbols_);
  bound_->host = this;
}

ChnHost::~ChnHost() { SymbBufSetObserver(symbols_.get(), 1, nullptr, nullptr); }

int ChnHost::Read(void* arg, u16, u32 offset, const u8** window, u32* windowStart, u32, u32* got, u8) {
  ChnHost* h = reinterpret_cast<Bound*>(arg)->host;
  *got = 0;
  // Once over the budget the flag stays set, so every later read fails and a looping caller comes
  // to an end.
  if (++h->calls > h->callBudget) h->overBudget = true;
  if (h->overBudget || h->nullWindow) {
    *window = nullptr;
    return 1;
  }
  if (offset >= h->file.size()) {
    *window = h->file.data();
    *windowStart = 0;
    return h->successAtEnd ? 0 : 1;
  }
  // The size wanted is ignored: with 10 bytes left and maxDelivery 4, a call delivers 4.
  const u32 left = static_cast<u32>(h->file.size()) - offset;
  *window = h->file.data() + offset;
  *windowStart = offset;
  *got = left < h->maxDelivery ? left : h->maxDelivery;
  return 0;
}

EngineStatus ChnHost::Attach(std::vector<u8> bytes, u16 id) {
  file = std::move(bytes);
  EXPECT_EQ(ChnInit(ctx(), symbols(), 7), StatusOk);
  return ChnAttachDb(ctx(), id, &ChnHost::Read);
}

}  // namespace qwo::test
