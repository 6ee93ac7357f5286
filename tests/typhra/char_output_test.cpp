// Characters to the host: the virtual key of each character (US keys, base letters of
// accented Latin letters, the Greek and Russian keyboards) and the two key events a
// character becomes.
#include <gtest/gtest.h>

#include <string>

#include "CharOutput.h"
#include "binding_fixture.h"

using binding_test::CharEvent;
using binding_test::CharPair;

namespace {

TEST(VkKeyScan, MapsTheThreeKeyboardArrangements) {
  typhra_test::StartLogging();
  size_t mapped = 0;
  for (DWORD c = 0; c < CVkKeyScan::kTableSize; ++c) {
    testing_support::StderrCapture quiet;
    mapped += g_VkKeyScan.VkKeyScan(c) != 0;
  }
  EXPECT_EQ(mapped, 330u);

  struct Case {
    DWORD c;
    BYTE vk;
  } cases[] = {
      {u'a', 0x41},    {u'A', 0x41},    {u'!', 0x31},    {u'~', 0xC0},    {u')', 0x30},    {u'@', 0x32},
      {u'"', 0xDE},    {u'\'', 0xDE},   {0x08, 0x08},    {0x0D, 0x0D},    {u' ', 0x20},    {0x00A3, 0x34},
      {0x00E9, 0x45},  {0x00DF, 0x53},  {0x0178, 0x59},  {0x015F, 0x53},  {0x00C6, 0x41},  {0x00D7, 0},
      {0x00F7, 0},     {0x0140, 0},     {0x013F, 0x4C},  {0x0172, 0},     {0x017E, 0x5A},  {0x0439, 0x51},
      {0x0451, 0xC0},  {0x03C9, 0x56},  {0x0398, 0x55},  {0x039E, 0x4A},  {0x03A8, 0x43},  {0x03C2, 0x57},
      {0x0384, 0xBA},  {0x0416, 0xBA},  {0x0425, 0xDB},  {0x042A, 0xDD},  {0x042D, 0xDE},  {0x0411, 0xBC},
      {0x042E, 0xBE},  {0x2022, 0xBE},  {0x20AC, 0x35},  {0x2116, 0x33},  {0x0060, 0},     {0x0800, 0},
      {0x1F600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.c);
    testing_support::StderrCapture capture;
    EXPECT_EQ(g_VkKeyScan.VkKeyScan(c.c), c.vk);
    const std::string log = capture.Stop();
    char line[64];
    snprintf(line, sizeof line, "[CVkKeyScan::VkKeyScan] uChar=%04X", static_cast<unsigned>(c.c));
    EXPECT_EQ(log.find(line) != std::string::npos, c.vk == 0) << log;
  }
}

TEST(SendCharToHost, SendsAKeyDownWithTheCharacterAndAKeyUpWithout) {
  binding_test::HostRecorder host;
  EXPECT_EQ(SendCharToHost(&host, 0, u'q'), S_OK);
  EXPECT_EQ(host.events, CharPair(0x51, u'q'));

  // Any shifted state, caps lock included, carries the shift bit.
  host.events.clear();
  SendCharToHost(&host, 2, u'Q');
  EXPECT_EQ(host.events,
            (std::vector<CharEvent>{{0x51, 0x20000080, 1, 0x20000080, u'Q'}, {0x51, 0x20010040, 1, 0x20010040, u'Q'}}));

  // A character without a key still goes, with virtual key 0.
  host.events.clear();
  {
    testing_support::StderrCapture quiet;
    SendCharToHost(&host, 0, 0x4E00);
  }
  EXPECT_EQ(host.events, CharPair(0, 0x4E00));

  EXPECT_EQ(SendCharToHost(nullptr, 0, u'q'), S_FALSE);
}

}  // namespace
