/*
 * Drives the platform layer's devices through the Windows calls a program would use: driver opens
 * and control codes, named events, sounds, threads and embedded database volumes. Where device
 * records matter, a test empties the list, acts, and then compares the list with the exact lines
 * it expects. Device presence and the platform clock are state outside the tests' own objects, so
 * a test that changes them also puts them back. The database tests write volume text to a
 * temporary device and take it through mount, session, database handle and record reads, then
 * release these in reverse order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/devices.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/pimdb.h"
#include "support.h"

using testing_support::ClockDriver;
using testing_support::TempDevice;

namespace {

constexpr DWORD kKeyNotify = 0x000B2028u;
constexpr DWORD kVibrate = 0x80020020u;

HANDLE OpenDevice(LPCWSTR name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Copying bytes avoids any demand on the alignment of p, which points into a plain byte array.
void Put32(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

// The keyboard driver's record for a client with the two events.
void KeyRecord(BYTE (&record)[36], DWORD on, HANDLE get, HANDLE sendBack) {
  // Bytes that are not set below, such as 24 to 35, must be zero rather than stack garbage.
  std::memset(record, 0, sizeof record);
  Put32(record, 46);
  record[4] = 0x5C;
  Put32(record + 8, on);
  Put32(record + 12, 0x4000);
  // The record has four bytes for each handle, so HandleToUlong cuts the handle to 32 bits; the
  // two events sit at offsets 16 and 20.
  Put32(record + 16, HandleToUlong(get));
  Put32(record + 20, HandleToUlong(sendBack));
}

// Opens, asks and closes in one go, so whatever the driver keeps from the call has to outlive the
// handle it came through. FALSE can mean a failed open or a refused request. Callers read
// GetLastError afterwards, which works only while a successful CloseHandle leaves the error alone.
BOOL Control(LPCWSTR device, DWORD code, void* input, DWORD size) {
  HANDLE h = OpenDevice(device);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  BOOL ok = DeviceIoControl(h, code, input, size, nullptr, 0, nullptr, nullptr);
  CloseHandle(h);
  return ok;
}

TEST(KeyboardDriver, NotifiesARegisteredClientAndWaitsForItsAnswer) {
  TempDevice device;
  // Drops lines left by earlier tests, because the comparison at the end is exact.
  PlatformTakeDeviceRecords();
  HANDLE get = CreateEventW(nullptr, FALSE, FALSE, u"GetFromKeyEvent_46");
  HANDLE sendBack = CreateEventW(nullptr, FALSE, FALSE, u"SendBackToKeyEvent_46");
  BYTE record[36];
  KeyRecord(record, 1, get, sendBack);
  EXPECT_FALSE(Control(u"KBD1:", kKeyNotify, record, 4));  // too short for the record
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The lower-case name reaches the same driver, and the records still say KBD1.
  ASSERT_TRUE(Control(u"kbd1:", kKeyNotify, record, sizeof record));

  std::atomic<DWORD> seen{0};
  // The press blocks until it is answered, so the client has to run on a thread of its own.
  std::thread client([&] {
    if (WaitForSingleObject(get, INFINITE) != WAIT_OBJECT_0) return;
    seen = GetEventData(get);
    // The answer is stored before the event is set; the other way round, the driver could wake and
    // read an old value.
    SetEventData(sendBack, 1);
    SetEvent(sendBack);
  });
  EXPECT_TRUE(PlatformPressHardwareKey(0x5C, TRUE));
  client.join();
  // The event data is the key shifted left by four bits, with the lowest bit set for down: 0x5C
  // down gives 0x5C1, and 0x08 up gives 0x080 further below.
  EXPECT_EQ(seen.load(), 0x5C1u);
  // Nobody answers now: the press gives up once the platform clock has run on.
  PlatformClockManual(1000);
  {
    // This thread is stuck in the press, so the manual clock has to be moved from elsewhere. The
    // block ends the driver before the real clock comes back.
    ClockDriver driver;
    EXPECT_FALSE(PlatformPressHardwareKey(0x08, FALSE));
  }
  PlatformClockReal();
  EXPECT_EQ(GetEventData(get), 0x080u);

  // The driver holds the events while the client is registered, also when the client's
  // own handles are gone.
  CloseHandle(get);
  CloseHandle(sendBack);
  // Unregistering sends the same client number and key with zero in the on field, and needs no
  // events.
  KeyRecord(record, 0, nullptr, nullptr);
  EXPECT_TRUE(Control(u"KBD1:", kKeyNotify, record, sizeof record));
  EXPECT_FALSE(PlatformPressHardwareKey(0x5C, TRUE));
  auto lines = PlatformTakeDeviceRecords();
  // The request that was too short leaves no line, so the list starts with the registration.
  std::vector<std::string> want = {"KBD1: client 46 registered for key 0x5C", "KBD1: key 0x5C down, answered 1",
                                   "KBD1: key 0x08 up, not answered", "KBD1: client 46 unregistered",
                                   "KBD1: key 0x5C down, no client"};
  EXPECT_EQ(lines, want);
}

TEST(KeyboardDriver, RefusesHandlesThatAreNoEventsAndIsGoneWhenAbsent) {
  TempDevice device;
  // A live handle of the wrong kind shows that the driver checks the type of the object and not
  // just that the handle exists.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  BYTE record[36];
  KeyRecord(record, 1, mutex, mutex);
  EXPECT_FALSE(Control(u"KBD1:", kKeyNotify, record, sizeof record));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(mutex);

  PlatformSetDevicePresent(u"KBD1:", FALSE);
  EXPECT_EQ(OpenDevice(u"KBD1:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Presence must be restored before the open below, which expects the driver to be there again.
  PlatformSetDevicePresent(u"KBD1:", TRUE);
  EXPECT_EQ(OpenDevice(u"COM9:"), INVALID_HANDLE_VALUE);
  HANDLE h = OpenDevice(u"KBD1:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeviceIoControl(h, kVibrate, record, 4, nullptr, 0, nullptr, nullptr));  // another driver's code
  CloseHandle(h);
  PlatformTakeDeviceRecords();
}

TEST(VibrationDevices, TheMotorAndTheServiceRecordWhatTheyAreAsked) {
  TempDevice device;
  PlatformTakeDeviceRecords();
  // The shift binds tighter than the or, so the low half holds 50 and the high half 3000, recorded
  // as 50 ms at 3000 mV.
  DWORD word = 50u | 3000u << 16;
  EXPECT_TRUE(Control(u"LED1:", kVibrate, &word, 4));
  EXPECT_FALSE(Control(u"LED1:", kVibrate, &word, 2));

  // The named event does not exist until the service has started, so opening it fails here and
  // succeeds after the activation.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"APPLICATION_BTN_VIBRATE4"), nullptr);
  HANDLE service = ActivateService(u"vornicDevService", 0);
  ASSERT_NE(service, nullptr);
  HANDLE level4 = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"APPLICATION_BTN_VIBRATE4");
  ASSERT_NE(level4, nullptr);
  EXPECT_TRUE(SetEvent(level4));
  // A zero timeout gives the service no extra time: the signal must already be used up when
  // SetEvent returns.
  EXPECT_EQ(WaitForSingleObject(level4, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // the service took it
  CloseHandle(level4);
  CloseHandle(service);
  EXPECT_EQ(ActivateService(u"NoService", 0), nullptr);
  PlatformSetDevicePresent(u"vornicDevService", FALSE);
  EXPECT_EQ(ActivateService(u"vornicDevService", 0), nullptr);
  PlatformSetDevicePresent(u"vornicDevService", TRUE);

  std::vector<std::string> want = {"LED1: vibrate 50 ms at 3000 mV", "vornicDevService: started",
                                   "vornicDevService: vibrate level 4"};
  EXPECT_EQ(PlatformTakeDeviceRecords(), want);
}

TEST(Sound, PlaysOnlyWaveFilesByName) {
  TempDevice device;
  PlatformTakeDeviceRecords();
  // The explicit length of 16 keeps the zero bytes inside the header; without it the string would
  // stop after five characters.
  device.Write("Windows/click.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  device.Write("Windows/text.wav", "not a sound at all");
  // The path is matched without regard to case, while the record keeps the caller's spelling.
  EXPECT_TRUE(PlaySoundW(u"\\windows\\CLICK.wav", nullptr, SND_ASYNC | SND_FILENAME));
  EXPECT_FALSE(PlaySoundW(u"\\windows\\text.wav", nullptr, SND_FILENAME));
  EXPECT_FALSE(PlaySoundW(u"\\windows\\none.wav", nullptr, SND_FILENAME));
  EXPECT_FALSE(PlaySoundW(u"\\windows\\click.wav", nullptr, SND_ASYNC));  // only file names
  // A file that is missing or not a wave still leaves a line, but the call without SND_FILENAME
  // leaves none.
  std::vector<std::string> want = {"sound: \\windows\\CLICK.wav", "sound: cannot play \\windows\\text.wav",
                                   "sound: cannot play \\windows\\none.wav"};
  EXPECT_EQ(PlatformTakeDeviceRecords(), want);
}

TEST(QuietThreads, AThreadWaitingForAnotherCountsAsQuiet) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> release{false};
  // A lambda without captures converts to a plain thread function, so the flag travels through the
  // parameter. It lives on this stack and must outlast the spinner.
  HANDLE spinner = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        while (!static_cast<std::atomic<bool>*>(p)->load()) std::this_thread::yield();
        return 0;
      },
      &release, 0, nullptr);
  HANDLE waiter = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE); }, go, 0,
      nullptr);
  EXPECT_FALSE(PlatformWaitThreadsQuiet(20));  // the spinner runs
  release = true;
  // The waiter is still alive and blocked on go, so quiet does not mean that the threads have
  // ended.
  EXPECT_TRUE(PlatformWaitThreadsQuiet(5000));  // the waiter waits for us
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
  // Waiting for the spinner's end is also what makes it fine for release to go out of scope.
  EXPECT_EQ(WaitForSingleObject(spinner, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(PlatformWaitThreadsQuiet(5000));
  for (HANDLE h : {go, spinner, waiter}) CloseHandle(h);
}

// ---- the embedded databases ---------------------------------------------------------------------

const char kVolume[] =
    "# two databases\n"
    "database Contacts Database\n"
    "record\n"
    "  10000066 0x80000007\n"
    "  0080001F Anna Berg\n"
    "  0090001F anna@example.com\n"
    "end\n"
    "record\n"
    "0080001F Ödön\n"
    "end\n"
    "database Other\n";

TEST(EmbeddedDatabase, ReadsTheAskedPropertiesRecordByRecord) {
  TempDevice device;
  device.Write("pim.vol", kVolume);
  // Mounting fills the guid, which then names the volume for the session, the open and the
  // unmount.
  CEGUID guid{};
  ASSERT_TRUE(CeMountDBVolEx(&guid, u"\\pim.vol", nullptr, OPEN_EXISTING));
  HANDLE session = CeCreateSession(&guid);
  ASSERT_NE(session, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CeOpenDatabaseInSession(session, &guid, nullptr, u"Missing", nullptr, 0, nullptr), INVALID_HANDLE_VALUE);
  // CEDB_AUTOINCREMENT moves on one record after each read; without it the loop below would read
  // the first record for ever.
  HANDLE db = CeOpenDatabaseInSession(session, &guid, nullptr, u"Contacts Database", nullptr, CEDB_AUTOINCREMENT, nullptr);
  ASSERT_NE(db, INVALID_HANDLE_VALUE);
  EXPECT_NE(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0, 0, nullptr), 0u);

  // Values come back in the order asked, so v[0] belongs to 0x10000066 and v[3] to 0x0090001F. The
  // volume has no 0x0096001F, which tests the not-found flag.
  CEPROPID ids[] = {0x10000066, 0x0080001F, 0x0096001F, 0x0090001F};
  std::vector<std::u16string> names;
  for (;;) {
    // The read writes to these three, so each round starts afresh with a null buffer for the call
    // to allocate.
    WORD count = 4;
    BYTE* buffer = nullptr;
    DWORD size = 0;
    if (CeReadRecordPropsEx(db, CEDB_ALLOWREALLOC, &count, ids, &buffer, &size, nullptr) == 0) break;
    ASSERT_NE(buffer, nullptr);
    auto* v = reinterpret_cast<CEPROPVAL*>(buffer);
    EXPECT_EQ(v[1].propid, 0x0080001Fu);
    // The string is copied here because its storage is released with the buffer at the end of the
    // round.
    names.push_back(v[1].val.lpwstr);
    EXPECT_NE(v[2].wFlags & CEDB_PROPNOTFOUND, 0u);  // no phone number
    if (names.size() == 1) {
      EXPECT_EQ(v[0].val.ulVal, 0x80000007u);
      EXPECT_EQ(std::u16string(v[3].val.lpwstr), u"anna@example.com");
    } else {
      EXPECT_NE(v[0].wFlags & CEDB_PROPNOTFOUND, 0u);
    }
    LocalFree(buffer);
  }
  // A return of zero alone does not tell the end from a failure; the error code does.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Anna Berg", u"Ödön"}));
  // Without leave to allocate, a read needs a buffer.
  CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0, 0, nullptr);
  WORD count = 4;
  BYTE* none = nullptr;
  DWORD size = 0;
  EXPECT_EQ(CeReadRecordPropsEx(db, 0, &count, ids, &none, &size, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(db);
  CloseHandle(session);
  EXPECT_TRUE(CeUnmountDBVol(&guid));
  EXPECT_EQ(CeCreateSession(&guid), INVALID_HANDLE_VALUE);
}

TEST(EmbeddedDatabase, AVolumeNotOfTheFormatIsNotMounted) {
  TempDevice device;
  // A null text means that no file is written.
  struct Case {
    const char* text;
    DWORD error;
  } cases[] = {
      {nullptr, ERROR_FILE_NOT_FOUND},
      {"database D\nrecord\n0080001F open\n", ERROR_BAD_FORMAT},     // record left open
      {"record\nend\n", ERROR_BAD_FORMAT},                           // no database
      {"database D\n0080001F outside\n", ERROR_BAD_FORMAT},          // property outside a record
      {"database D\nrecord\n10000066 12x\nend\n", ERROR_BAD_FORMAT}, // bad number
      {"database D\nrecord\n10000066 4294967296\nend\n", ERROR_BAD_FORMAT},
      {"database D\nrecord\n800G001F x\nend\n", ERROR_BAD_FORMAT},   // bad id
      {"database D\nrecords\n", ERROR_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    // All cases share one device and one file name, so the case without a file has to come first;
    // each later text replaces the one before. The value 4294967296 is one more than a DWORD can
    // hold.
    if (c.text != nullptr) device.Write("pim.vol", c.text);
    CEGUID guid{};
    EXPECT_FALSE(CeMountDBVolEx(&guid, u"\\pim.vol", nullptr, OPEN_EXISTING)) << (c.text ? c.text : "(none)");
    EXPECT_EQ(GetLastError(), c.error) << (c.text ? c.text : "(none)");
  }
}

}  // namespace
