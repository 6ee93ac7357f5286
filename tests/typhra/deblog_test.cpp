/*
 * Checks a logger that keeps its settings in the registry and writes lines to the debugger, to a
 * UTF-16 file or to both. A typical test puts registry values on a temporary device, runs Init on
 * a local logger, makes it the target of the global DebLog functions, logs, and compares the
 * captured text or the file's bytes. The parent registry key and the settings must exist before
 * Init reads them. The global functions share one logger pointer, so a test's logger has to be
 * taken out again. A line takes two calls, context then print, with a lock held between them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "DebLog/DebLogger.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support.h"
#include "typhra_version.h"

using testing_support::Narrow;
using testing_support::RunInChild;
using testing_support::StderrCapture;
using testing_support::TempDevice;

namespace {

const char16_t* const kDebLoggerKey = u"SOFTWARE\\Vornic\\DebLogger";
// The build's version as a pattern: 1\.0\.3\.2.
const std::string kBuildVersion = std::to_string(TYPHRA_VERSION_MAJOR) + R"(\.)" + std::to_string(TYPHRA_VERSION_MINOR) +
                                  R"(\.)" + std::to_string(TYPHRA_VERSION_PATCH) + R"(\.)" +
                                  std::to_string(TYPHRA_VERSION_TWEAK);

std::string TitleOf(const char16_t* module) {
  WCHAR title[MAX_PATH];
  DebLogger::MakeTitle(module, title, MAX_PATH);
  return Narrow(title);
}

std::string Hex2(unsigned v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

unsigned SumOf(const std::string& s) {
  unsigned sum = 0;
  for (char c : s) sum += static_cast<unsigned char>(c);
  return sum;
}

TEST(DebLogTitle, EightCharactersStayNineOrMoreAreShortened) {
  EXPECT_EQ(TitleOf(u"\\Windows\\siphost.exe"), "siphost");
  EXPECT_EQ(TitleOf(u"\\Windows\\Wordkeep.exe"), "Wordkeep");
  EXPECT_EQ(TitleOf(u"\\Windows\\TyphraSettings.exe"), "Typhra" + Hex2(SumOf("TyphraSettings")));
  EXPECT_EQ(TitleOf(u"\\Windows\\Lexipad9.exe"), "Lexipad9");
  // Nine characters are one too many, so six stay and the low byte of the character sum follows:
  // 825 is 0x339, giving Lexipa39.
  EXPECT_EQ(TitleOf(u"\\Windows\\Lexipad99.exe"), "Lexipa" + Hex2(SumOf("Lexipad99")));
  EXPECT_EQ(TitleOf(u"a.b.exe"), "a.b");
  EXPECT_EQ(TitleOf(u"\\x.y\\noext"), "noext");
  EXPECT_EQ(Narrow(DebLogger::GetExeFileTitle()), "typhra" + Hex2(SumOf("typhra_deblog_tests")));
}

// Creates the logger's keys with the given values, as an earlier start would have left them.
void Configure(DWORD outputType, DWORD severity, DWORD fileMode) {
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kDebLoggerKey, u"OutputType", outputType);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kDebLoggerKey, u"Severity", severity);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kDebLoggerKey, u"FileMode", fileMode);
  HKEY zone = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger\\Zone", 0, nullptr, 0, 0, nullptr, &zone, nullptr);
  RegCloseKey(zone);
}

void SetZone(const char16_t* zone, const char16_t* value, DWORD data) {
  std::u16string key = std::u16string(u"SOFTWARE\\Vornic\\DebLogger\\Zone\\") + zone;
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, key.c_str(), value, data);
}

DWORD Get(const std::u16string& key, const char16_t* value) {
  // The odd start value survives a failed read, so a missing value cannot pass for an expected 0
  // or 1.
  DWORD v = 0xDEAD;
  RegistryGetDWORD(HKEY_LOCAL_MACHINE, key.c_str(), value, &v);
  return v;
}

std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string s;
  // Low byte first: 0x41 0x00 gives the letter A. The unsigned casts stop bytes from 0x80 up from
  // filling the high half with ones, and an odd last byte is left out.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    s += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return s;
}

// Gives a test a temporary device with the parent key that Init requires and none of the logger's
// own keys, so the first Init counts as a first start.
class DebLog : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    RegCloseKey(key);
  }
  // The loggers are locals of the tests and are gone by now; clearing the pointer keeps the next
  // test from logging through a destroyed one.
  void TearDown() override { DebLogUseLogger(nullptr); }

  // Logs one line through the global functions.
  static void Line(DWORD zone, DWORD severity, const char16_t* text, const char16_t* file = nullptr, int line = 0) {
    // The context call takes the logger's lock and the print releases it, so the two belong
    // together on one thread. The text goes in as an argument, which keeps percent signs in it
    // from being read as formats.
    DebLogSetContext(zone, severity, 0, file, line);
    DebLogPrint(u"%s", text);
  }
  std::string LogFileBytes() const { return device_.Read("DebLogger/" + title_ + ".log"); }

  TempDevice device_;
  std::string title_ = Narrow(DebLogger::GetExeFileTitle());
};

TEST_F(DebLog, TheFirstStartWritesTheDefaultSettingsAndZones) {
  StderrCapture capture;
  {
    DebLogger logger;
    ASSERT_TRUE(logger.Init());
  }
  std::string traces = capture.Stop();
  // The defaults send errors and worse to the debugger: type 1 leaves out the file, and threshold
  // 3 leaves out severities 1 and 2.
  EXPECT_EQ(Get(kDebLoggerKey, u"OutputType"), 1u);
  EXPECT_EQ(Get(kDebLoggerKey, u"Severity"), 3u);
  EXPECT_EQ(Get(kDebLoggerKey, u"FileMode"), 0u);
  EXPECT_EQ(Get(kDebLoggerKey, u"TimeFormat"), 0u);
  for (const char16_t* zone : {u"DebLog", u"Win32", u"DefaultZone"}) {
    EXPECT_EQ(Get(std::u16string(kDebLoggerKey) + u"\\Zone\\" + zone, u"OutputEnable"), 1u) << Narrow(zone);
  }
  std::string prefix = R"(\[\d\d:\d\d:\d\d\]\[typhra_deblog_tests\.exe\]\[\d+\])";
  EXPECT_TRUE(std::regex_search(traces, std::regex(prefix + R"(DEB_VORNIC_PATH = SOFTWARE\\Vornic\\\n)"))) << traces;
  EXPECT_TRUE(std::regex_search(
      traces, std::regex(prefix + R"(Succeed to set value of TimeFormat in registry key DebLogger\r\n\n)")));
  EXPECT_TRUE(std::regex_search(traces, std::regex(prefix + R"(Succeed to create subkey Zone of DebLogger\r\n\n)")));
  EXPECT_EQ(GetFileAttributesW(u"\\DebLogger"), INVALID_FILE_ATTRIBUTES);  // no file with output type 1

  // A later start finds the keys and writes nothing.
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kDebLoggerKey, u"Severity", 1);
  StderrCapture again;
  DebLogger logger;
  ASSERT_TRUE(logger.Init());
  EXPECT_EQ(again.Stop().find("Succeed"), std::string::npos);
  // Still 1, so the second Init kept the changed value instead of putting back the default 3.
  EXPECT_EQ(Get(kDebLoggerKey, u"Severity"), 1u);
}

// Does not use the DebLog fixture, because its SetUp would create the very key whose absence is
// checked. Error 2 in the trace is file not found.
TEST(DebLogStart, WithoutTheVornicKeyLoggingStaysOff) {
  TempDevice device;
  StderrCapture capture;
  DebLogger logger;
  EXPECT_FALSE(logger.Init());
  std::string traces = capture.Stop();
  EXPECT_TRUE(std::regex_search(traces, std::regex(R"(\]Open registry key SOFTWARE\\Vornic\\ unsuccessfully, )"
                                                   R"(Last Error = 0x00000002\n)")))
      << traces;
  EXPECT_TRUE(std::regex_search(
      traces, std::regex(R"(\[\d\d:\d\d:\d\d:\d\d\d\]\[typhra[0-9A-F]{2}\.exe\]\[\d+\]Create global setting in )"
                         R"(registry unsuccessfully\n)")))
      << traces;
  EXPECT_FALSE(logger.IsEnabled(1, 4));
}

TEST_F(DebLog, SeveritiesAgainstTheZoneThreshold) {
  StderrCapture quiet;
  DebLogger defaults;
  ASSERT_TRUE(defaults.Init());
  DebLogUseLogger(&defaults);
  // Zones are registered with the logger in use, so the second logger below has to register 95
  // again.
  ASSERT_TRUE(DebLogRegisterZone(95, u"Typhra", u"typhra.cpp", 10));
  EXPECT_FALSE(DebLogIsEnabled(95, 1));
  EXPECT_FALSE(DebLogIsEnabled(95, 2));
  EXPECT_TRUE(DebLogIsEnabled(95, 3));
  EXPECT_FALSE(DebLogIsEnabled(3, 4));    // never registered
  EXPECT_FALSE(DebLogIsEnabled(200, 4));  // no such zone

  SetZone(u"Typhra", u"Severity", 1);
  DebLogger lowered;
  ASSERT_TRUE(lowered.Init());
  DebLogUseLogger(&lowered);
  ASSERT_TRUE(DebLogRegisterZone(95, u"Typhra", u"typhra.cpp", 10));
  // The zone's own Severity of 1 wins over the general 3 written by the first Init: 1 and 2 now
  // pass, and 0 stays below.
  EXPECT_TRUE(DebLogIsEnabled(95, 1));
  EXPECT_TRUE(DebLogIsEnabled(95, 2));
  EXPECT_FALSE(DebLogIsEnabled(95, 0));
  quiet.Stop();

  StderrCapture capture;
  DebLogSetContext(95, 1, 0, nullptr, 0);
  DebLogPrint(u"[SipMgr::GotoLayout] wsLayoutID=%s", u"0D09");
  DebLogSetContext(95, 2, 0, nullptr, 0);
  DebLogPrint(u"[ResMgr::GetVMBmp] hBmp=%X", 0xBEEFu);
  EXPECT_EQ(capture.Stop(), "[A][I][" + title_ + "][Typhra][SipMgr::GotoLayout] wsLayoutID=0D09\n" + "[A][W][" +
                                title_ + "][Typhra][ResMgr::GetVMBmp] hBmp=BEEF\n");
  EXPECT_EQ(GetFileAttributesW(u"\\DebLogger"), INVALID_FILE_ATTRIBUTES);  // debugger only
}

TEST_F(DebLog, TheOutputTypeChoosesDebuggerFileOrBoth) {
  for (DWORD type : {0u, 1u, 2u, 3u}) {
    TempDevice device;
    // The new device takes the place of the fixture's, so its registry has no parent key until
    // SetUp is run again.
    SetUp();
    Configure(type, 3, 0);
    StderrCapture capture;
    {
      DebLogger logger;
      ASSERT_TRUE(logger.Init());
      DebLogUseLogger(&logger);
      EXPECT_EQ(DebLogIsEnabled(65, 4), type != 0);
      Line(65, 4, u"fatal line");
      DebLogUseLogger(nullptr);
    }
    std::string debugger = capture.Stop();
    std::string expected = "[A][F][" + title_ + "][DefaultZ]fatal line\n";
    // Bit 0 of the type selects the debugger and bit 1 the file: type 3 sets both, and type 0
    // neither, which also turns the zone off. The debugger text is searched and not compared
    // whole, since start-up lines can be in it too.
    EXPECT_EQ(debugger.find(expected) != std::string::npos, (type & 1) != 0) << type << debugger;
    std::u16string file = FromUtf16Le(device.Read("DebLogger/" + title_ + ".log"));
    EXPECT_EQ(file.find(Utf8ToUtf16(expected)) != std::u16string::npos, (type & 2) != 0) << type;
  }
}

TEST_F(DebLog, ZoneRegistrationRules) {
  StderrCapture quiet;
  DebLogger logger;
  ASSERT_TRUE(logger.Init());
  DebLogUseLogger(&logger);
  quiet.Stop();

  StderrCapture capture;
  EXPECT_FALSE(DebLogRegisterZone(128, u"Big", u"src.cpp", 5));
  EXPECT_TRUE(DebLogRegisterZone(95, u"Typhra", u"src.cpp", 6));
  // The first registration of an id stays. A later one fails, and its trace gives the refused name
  // in brackets and the stored name at the end.
  EXPECT_FALSE(DebLogRegisterZone(95, u"Other", u"src.cpp", 7));
  EXPECT_TRUE(DebLogRegisterZone(96, u"Typhra", u"src.cpp", 8));  // two ids may share a name
  std::u16string forty(40, u'z');
  // Of the 40 characters 31 are stored, as the trace for id 97 shows, and a log line prints the
  // first 8 of these.
  EXPECT_TRUE(DebLogRegisterZone(97, forty.c_str(), u"src.cpp", 9));
  EXPECT_FALSE(DebLogRegisterZone(97, u"again", u"src.cpp", 10));
  EXPECT_FALSE(DebLogRegisterZone(98, nullptr, u"src.cpp", 11));
  // OutputEnable is a string here where a number is expected, so the read fails at registration
  // and the zone stays off.
  RegistrySetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic\\DebLogger\\Zone\\Broken", u"OutputEnable", u"1");
  EXPECT_FALSE(DebLogRegisterZone(99, u"Broken", u"src.cpp", 12));
  EXPECT_FALSE(DebLogIsEnabled(99, 4));
  std::string text = capture.Stop();
  EXPECT_NE(text.find("[src.cpp#5][128][Big]DebLog ZONEID exceed MAX_ZONE_ID\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[src.cpp#7][95][Other]DebLog SourcID 95 already registered with name Typhra\n"),
            std::string::npos);
  EXPECT_NE(text.find("[src.cpp#10][97][again]DebLog SourcID 97 already registered with name " +
                      std::string(31, 'z') + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("[src.cpp#11][98][(null)]Zonename or Filename is NULL\n"), std::string::npos);
  EXPECT_NE(text.find("[src.cpp#12][99][Broken]Read zone setting unsuccessfully\n"), std::string::npos);
  EXPECT_NE(text.find("Read value from registry key SOFTWARE\\Vornic\\DebLogger\\Zone\\Broken\\OutputEnable with zone "
                      "name Broken unsuccessfully"),
            std::string::npos);

  StderrCapture lines;
  Line(97, 3, u"long name");
  EXPECT_EQ(lines.Stop(), "[A][E][" + title_ + "][zzzzzzzz]long name\n");
}

TEST_F(DebLog, WithoutALoggerNothingIsWritten) {
  DebLogUseLogger(nullptr);
  StderrCapture capture;
  EXPECT_FALSE(DebLogRegisterZone(95, u"Typhra", u"f.cpp", 3));
  EXPECT_FALSE(DebLogIsEnabled(95, 4));
  EXPECT_FALSE(DebLogSetContext(95, 4, 0, nullptr, 0));
  EXPECT_FALSE(DebLogPrint(u"x"));
  // Registration is the one call of the four that reports the missing logger; the others return
  // false silently.
  EXPECT_EQ(capture.Stop(), "[f.cpp#3][95][Typhra]Initialize DebLog Failed ! \r\n");
}

TEST_F(DebLog, LineForms) {
  // With 3 in place of the default 1, lines of this zone also carry the thread id, ahead of any
  // file name and line.
  SetZone(u"Threads", u"OutputEnable", 3);
  StderrCapture quiet;
  DebLogger logger;
  ASSERT_TRUE(logger.Init());
  DebLogUseLogger(&logger);
  ASSERT_TRUE(DebLogRegisterZone(90, u"Threads", u"t.cpp", 1));
  quiet.Stop();

  StderrCapture capture;
  Line(65, 3, u"with path", u"..\\typhra\\SipMgr.cpp", 42);
  Line(65, 3, u"bare name", u"plain.cpp", 7);
  Line(90, 3, u"thread id");
  Line(90, 3, u"both", u"a\\b.cpp", 3);
  // A non-zero error code makes the print write the system's message for it; the format and its
  // argument are ignored.
  DebLogSetContext(65, 3, ERROR_FILE_NOT_FOUND, nullptr, 0);
  DebLogPrint(u"not used %d", 5);
  // In debugger output the limit of 1024 counts the message alone, so the prefix and the newline
  // come on top of it.
  std::u16string big(2000, u'x');
  Line(65, 3, big.c_str());
  std::string tid = std::to_string(GetCurrentThreadId());
  WCHAR systemText[200];
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0,
                 systemText, 200, nullptr);
  std::string p = "[A][E][" + title_ + "]";
  EXPECT_EQ(capture.Stop(), p + "[DefaultZ]SipMgr.cpp#42;with path\n" + p + "[DefaultZ]plain.cpp#7;bare name\n" + p +
                                "[Threads][" + tid + "]thread id\n" + p + "[Threads][" + tid + "]b.cpp#3;both\n" + p +
                                "[DefaultZ]" + Narrow(systemText) + "\n" + p + "[DefaultZ]" + std::string(1024, 'x') +
                                "\n");
}

TEST_F(DebLog, TheLogFileIsUtf16WithOneMarkAndAppendsOrStartsAfresh) {
  // The program's line with its version resource's file version, the build's.
  const std::regex exeInfo(R"(\[\d\d:\d\d:\d\d\]\[typhra[0-9A-F]{2}\.exe\]\[Version : )" + kBuildVersion +
                           R"(\]\r\n)");
  // Mode 0 starts the file afresh with each logger, so just the second line is left; mode 1
  // appends to what the first logger wrote.
  for (DWORD fileMode : {0u, 1u}) {
    TempDevice device;
    SetUp();
    Configure(2, 3, fileMode);
    StderrCapture quiet;
    for (const char16_t* text : {u"first start", u"second start"}) {
      DebLogger logger;
      ASSERT_TRUE(logger.Init());
      DebLogUseLogger(&logger);
      Line(65, 3, text);
      DebLogUseLogger(nullptr);
    }
    std::string bytes = device.Read("DebLogger/" + title_ + ".log");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string text = Narrow(FromUtf16Le(bytes.substr(2)));
    EXPECT_EQ(text.find('\xFF'), std::string::npos);  // no second mark
    std::string p = "[A][E][" + title_ + "][DefaultZ]";
    // The version line holds a time, so a fixed word replaces it and the rest can be compared
    // exactly.
    std::string lines = std::regex_replace(text, exeInfo, "<exe>");
    if (fileMode == 0) {
      EXPECT_EQ(lines, "<exe>" + p + "second start\n");
    } else {
      EXPECT_EQ(lines, "<exe>" + p + "first start\n<exe>" + p + "second start\n");
    }
  }
}

TEST_F(DebLog, AFileLineIsCutAt1024Characters) {
  Configure(2, 3, 0);
  StderrCapture quiet;
  DebLogger logger;
  ASSERT_TRUE(logger.Init());
  DebLogUseLogger(&logger);
  std::u16string big(2000, u'y');
  Line(65, 3, big.c_str());
  Line(65, 3, u"next");
  DebLogUseLogger(nullptr);
  std::u16string text = FromUtf16Le(LogFileBytes().substr(2));
  std::u16string p = Utf8ToUtf16("[A][E][" + title_ + "][DefaultZ]");
  size_t start = text.find(p);
  ASSERT_NE(start, std::u16string::npos);
  // Here the limit covers the whole line: the prefix has 26 characters, so 998 of the 2000 are
  // kept. The newline is lost with the rest, and the next line follows directly.
  EXPECT_EQ(text.substr(start), p + std::u16string(1024 - p.size(), u'y') + p + u"next\n");
}

TEST_F(DebLog, ALineHoldsTheLockFromItsContextToItsPrint) {
  StderrCapture capture;
  DebLogger logger;
  ASSERT_TRUE(logger.Init());
  DebLogUseLogger(&logger);
  capture.Stop();

  StderrCapture lines;
  // From here this thread holds the lock, so the other thread's line has to wait in its own
  // context call.
  DebLogSetContext(65, 3, 0, nullptr, 0);
  std::atomic<bool> started{false};
  std::thread other([&] {
    started = true;
    Line(65, 3, u"second");
  });
  while (!started) Sleep(0);
  // The flag says just that the thread runs; the extra yields give it time to reach the lock
  // before the first line is printed.
  for (int i = 0; i < 100; ++i) Sleep(0);
  DebLogPrint(u"%s", u"first");
  other.join();
  std::string p = "[A][E][" + title_ + "][DefaultZ]";
  EXPECT_EQ(lines.Stop(), p + "first\n" + p + "second\n");
}

TEST(DebLogInstance, TheOneLoggerIsInitialisedUntilItSucceeds) {
  TempDevice device;
  // The one logger belongs to its whole process, so a child process keeps it out of the other
  // tests. The returned number tells which step failed.
  EXPECT_EQ(RunInChild([] {
              StderrCapture quiet;
              if (DebLogger::GetInstance() != nullptr) return 1;  // no Vornic key yet
              HKEY key = nullptr;
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vornic", 0, nullptr, 0, 0, nullptr, &key, nullptr);
              RegCloseKey(key);
              // The failed first call is not final: with the key present the same function now
              // succeeds, and the next call returns the same object.
              DebLogger* logger = DebLogger::GetInstance();
              if (logger == nullptr || DebLogger::GetInstance() != logger) return 2;
              DebLogStartup();
              // After the startup call the global functions use the one logger, whose default
              // threshold lets 3 through and holds back 2.
              if (!DebLogIsEnabled(65, 3) || DebLogIsEnabled(65, 2)) return 3;
              return 0;
            }),
            0);
}

}  // namespace
