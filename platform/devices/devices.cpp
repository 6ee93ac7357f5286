// The device's drivers and services as stand-ins that record what they are asked: the
// keyboard driver "KBD1:" with its key notification, the vibration motor "LED1:", the
// vibration service and sound playback.
#include "platform/devices.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "../src/internal.h"
#include "../src/sync_objects.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr DWORD kIoctlKeyNotify = 0x000B2028u;
constexpr DWORD kIoctlVibrate = 0x80020020u;
constexpr DWORD kKeyNotifyRecordSize = 36;
// How long a key press waits for the client's answer, on the platform clock, looking at the
// registration every slice of real time.
constexpr DWORD kAnswerMs = 1000;
constexpr DWORD kAnswerSliceMs = 10;
constexpr int kVibrationLevels = 6;

// What a device or service handle refers to. The name is its only state, and DeviceIoControl picks
// the handler by it.
struct DeviceObject : Object {
  DeviceObject() : Object(Kind::Device) {}
  std::u16string name;  // as the device knows itself: "KBD1:", "LED1:", "vornicDevService"
};

// The one program registered for key notification. A key press signals get, then waits on sendBack
// for the client's answer.
struct KeyboardClient {
  DWORD clientId = 0;
  BYTE keyCode = 0;
  // Handles of our own to the client's events, so they live while we use them.
  HANDLE get = nullptr;
  HANDLE sendBack = nullptr;
};

// The mutex guards the records, the absent names, the client and the service events. Sounds have a
// lock of their own, so a PlaySoundW call that is being held does not block the rest.
struct DeviceState {
  std::mutex mutex;
  std::vector<std::string> records;
  std::set<std::u16string> absent;  // folded names
  bool registered = false;
  unsigned registration = 0;  // counts every change of the client
  KeyboardClient client;
  // The vibration service's events, for the namespace they were made in.
  unsigned serviceGeneration = 0;
  HANDLE serviceEvents[kVibrationLevels] = {};
  std::mutex soundMutex;
  std::condition_variable soundReleased;
  bool soundHeld = false;
};

DeviceState& State() {
  // Allocated once and never destroyed, so calls made late in process exit still find it.
  static DeviceState* state = new DeviceState;
  return *state;
}

// Device names are compared in this folded form, which makes case irrelevant; a null name gives an
// empty string.
std::u16string Folded(LPCWSTR name) {
  std::u16string s;
  for (; name != nullptr && *name != 0; ++name) s += FoldCase(*name);
  return s;
}

// Takes the state mutex, which is not recursive. Code that already holds it must append to records
// directly, as KeyNotifyControl does.
void Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().records.push_back(line);
}

std::string Hex(DWORD v, int digits) {
  char text[16];
  // The width comes from digits: Hex(10, 2) gives "0x0A".
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(v));
  return text;
}

bool Present(const std::u16string& folded) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().absent.count(folded) == 0;
}

// Assembles a little-endian value byte by byte, so p needs no alignment: 01 02 00 00 gives 513.
// The cast keeps a high top byte from being shifted into the sign bit of an int.
DWORD ReadDword(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

// The caller must hold the mutex. Raising the registration number tells a key press that is
// waiting that its client has gone.
void DropClientLocked(DeviceState& s) {
  if (s.client.get != nullptr) CloseHandle(s.client.get);
  if (s.client.sendBack != nullptr) CloseHandle(s.client.sendBack);
  s.client = KeyboardClient{};
  s.registered = false;
  ++s.registration;
}

// Another handle of ours to the event a client's handle names; null when it is none.
HANDLE KeepEvent(DWORD handleValue) {
  auto event = EventOf(UlongToHandle(handleValue));
  return event ? InsertHandle(event) : nullptr;
}

// Reads the client id at offset 0, the key code at 4, the on/off word at 8 and the two event
// handles at 16 and 20. A non-zero word registers the client, zero unregisters it.
BOOL KeyNotifyControl(const BYTE* input, DWORD inputSize) {
  if (input == nullptr || inputSize < kKeyNotifyRecordSize) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const DWORD clientId = ReadDword(input), on = ReadDword(input + 8);
  const BYTE keyCode = input[4];
  DeviceState& s = State();
  if (on == 0) {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Unregistering a client that is not the current one succeeds and changes nothing, so a
    // replaced client cannot remove its successor.
    if (!s.registered || s.client.clientId != clientId) return TRUE;
    DropClientLocked(s);
    s.records.push_back("KBD1: client " + std::to_string(clientId) + " unregistered");
    return TRUE;
  }
  // The handles are made before the mutex is taken, because the refusal path calls Record, which
  // locks it. If just one of them could be made, it is closed again.
  HANDLE get = KeepEvent(ReadDword(input + 16)), sendBack = KeepEvent(ReadDword(input + 20));
  if (get == nullptr || sendBack == nullptr) {
    if (get != nullptr) CloseHandle(get);
    if (sendBack != nullptr) CloseHandle(sendBack);
    Record("KBD1: client " + std::to_string(clientId) + " refused: its events are not events");
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  // There is room for one client, so a new registration replaces the old one and closes the
  // handles kept for it.
  DropClientLocked(s);
  s.client = KeyboardClient{clientId, keyCode, get, sendBack};
  s.registered = true;
  ++s.registration;
  s.records.push_back("KBD1: client " + std::to_string(clientId) + " registered for key " + Hex(keyCode, 2));
  return TRUE;
}

BOOL VibrateControl(const BYTE* input, DWORD inputSize) {
  if (input == nullptr || inputSize != 4) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  DWORD word = ReadDword(input);
  // The low half is the duration and the high half the voltage: 0x0BB80032 is recorded as 50 ms at
  // 3000 mV.
  Record("LED1: vibrate " + std::to_string(word & 0xFFFFu) + " ms at " + std::to_string(word >> 16) + " mV");
  return TRUE;
}

// The vibration service's events in the current namespace, made on first activation.
bool StartVibrationService() {
  DeviceState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Event names belong to a namespace, so events made under an earlier root generation are closed
  // and made again.
  if (s.serviceGeneration == RootGeneration() && s.serviceEvents[0] != nullptr) return true;
  for (HANDLE& event : s.serviceEvents) {
    if (event != nullptr) CloseHandle(event);
    event = nullptr;
  }
  for (int level = 1; level <= kVibrationLevels; ++level) {
    WCHAR name[40];
    StringCchPrintfW(name, 40, u"APPLICATION_BTN_VIBRATE%d", level);
    // An auto-reset event, initially unsignalled. Levels run from 1 to 6 and indexes from 0 to 5,
    // so APPLICATION_BTN_VIBRATE3 is kept at index 2.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name);
    if (event == nullptr) return false;
    s.serviceEvents[level - 1] = event;
    auto object = EventOf(event);
    // The observer holds the event weakly, so it does not keep it alive; once the event is gone,
    // lock() gives null and nothing is recorded.
    std::weak_ptr<Object> weak = object;
    ObserveEvent(object, [weak, level] {
      DWORD data = 0;
      // The service wakes, takes the request and runs the motor.
      auto event = weak.lock();
      if (event && TakeEvent(event, 0, &data)) Record("vornicDevService: vibrate level " + std::to_string(level));
    });
  }
  s.serviceGeneration = RootGeneration();
  return true;
}

// Looks at the first 12 bytes only: "RIFF", four bytes that are skipped, then "WAVE". A shorter or
// unreadable file is not a wave.
bool IsWave(const std::string& host) {
  FILE* f = std::fopen(host.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char head[12] = {0};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

}  // namespace

// The result says whether the name has the form of a device name, not whether the device opened.
// "COM1:" gives true with INVALID_HANDLE_VALUE, while a name without a final colon gives false and
// leaves *handle untouched.
bool OpenDevice(LPCWSTR name, HANDLE* handle) {
  if (name == nullptr) return false;
  size_t length = 0;
  while (name[length] != 0) ++length;
  if (length < 2 || name[length - 1] != u':') return false;
  std::u16string folded = Folded(name);
  if ((folded != u"kbd1:" && folded != u"led1:") || !Present(folded)) {
    *handle = Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    return true;
  }
  auto device = std::make_shared<DeviceObject>();
  // Stores one fixed spelling, because DeviceIoControl compares the name exactly.
  device->name = folded == u"kbd1:" ? u"KBD1:" : u"LED1:";
  HANDLE h = InsertHandle(device);
  *handle = h != nullptr ? h : INVALID_HANDLE_VALUE;
  return true;
}

}  // namespace platform

using namespace platform;

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputSize, LPVOID, DWORD,
                     LPDWORD bytesReturned, OVERLAPPED*) {
  auto d = Lookup<DeviceObject>(device, Kind::Device);
  if (!d) return FALSE;
  // Neither control code produces output, so the byte count is 0 on success and failure alike.
  if (bytesReturned != nullptr) *bytesReturned = 0;
  const auto* bytes = static_cast<const BYTE*>(input);
  if (d->name == u"KBD1:" && controlCode == kIoctlKeyNotify) return KeyNotifyControl(bytes, inputSize);
  if (d->name == u"LED1:" && controlCode == kIoctlVibrate) return VibrateControl(bytes, inputSize);
  return Fail(ERROR_INVALID_PARAMETER, FALSE);
}

HANDLE ActivateService(LPCWSTR name, DWORD) {
  std::u16string folded = Folded(name);
  if (folded != u"vornicdevservice" || !Present(folded)) return Fail(ERROR_FILE_NOT_FOUND, HANDLE(nullptr));
  // The events are reused while the namespace stays the same, but each activation records a start
  // and gives a new handle.
  if (!StartVibrationService()) return nullptr;
  auto service = std::make_shared<DeviceObject>();
  service->name = u"vornicDevService";
  Record("vornicDevService: started");
  return InsertHandle(service);
}

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  {
    std::unique_lock<std::mutex> lock(State().soundMutex);
    // The wait comes before the arguments are checked, so while sounds are held even a call that
    // will fail blocks here.
    State().soundReleased.wait(lock, [] { return !State().soundHeld; });
  }
  if (sound == nullptr || (flags & SND_FILENAME) == 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::string host;
  const std::string name = Utf16ToUtf8(sound);
  if (!PlatformResolvePath(sound, &host) || !IsWave(host)) {
    Record("sound: cannot play " + name);
    return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  }
  Record("sound: " + name);
  return TRUE;
}

std::vector<std::string> PlatformTakeDeviceRecords() {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::vector<std::string> taken;
  // Swapping under the lock empties the log in the same step, so each line is handed out once.
  taken.swap(State().records);
  return taken;
}

void PlatformSetDevicePresent(LPCWSTR name, BOOL present) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (present) {
    State().absent.erase(Folded(name));
  } else {
    // Absence is checked when a device is opened or a service activated; handles that are already
    // open keep working.
    State().absent.insert(Folded(name));
  }
}

// Signals the registered client and waits for its answer. TRUE means that an answer came, whatever
// its value.
BOOL PlatformPressHardwareKey(BYTE keyCode, BOOL down) {
  DeviceState& s = State();
  HANDLE get = nullptr, sendBack = nullptr;
  unsigned registration = 0;
  std::string what = "KBD1: key " + Hex(keyCode, 2) + (down ? " down" : " up");
  {
    // The client's handles are copied out and the lock released before the wait; otherwise the
    // client could not unregister meanwhile.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.registered) {
      get = s.client.get;
      sendBack = s.client.sendBack;
      registration = s.registration;
    }
  }
  auto getEvent = EventOf(get), sendBackEvent = EventOf(sendBack);
  if (!getEvent || !sendBackEvent) {
    Record(what + ", no client");
    return FALSE;
  }
  DWORD answer = 0;
  // The key code sits above the low four bits and bit 0 tells down from up: key 0x72 gives 0x721
  // when pressed and 0x720 when released.
  SignalEvent(getEvent, static_cast<DWORD>(keyCode) << 4 | (down ? 1u : 0u));
  // A client that unregisters meanwhile will not answer. On the manual clock the wait also
  // ends after as much real time, so a program that does not move the clock meanwhile goes on.
  const ULONGLONG start = Ticks64();
  bool answered = false;
  // realMs goes from 10 to 1000 in steps of 10, so the loop makes at most 100 tries even if the
  // platform clock stands still.
  for (DWORD realMs = kAnswerSliceMs; !answered; realMs += kAnswerSliceMs) {
    answered = TakeEvent(sendBackEvent, kAnswerSliceMs, &answer);
    if (answered || Ticks64() - start >= kAnswerMs || realMs >= kAnswerMs) break;
    std::lock_guard<std::mutex> lock(s.mutex);
    // Comparing the registration number rather than the client id also ends the wait when the same
    // client has registered again.
    if (s.registration != registration) break;
  }
  if (!answered) {
    Record(what + ", not answered");
    return FALSE;
  }
  Record(what + ", answered " + std::to_string(answer));
  return TRUE;
}

void PlatformHoldSounds(BOOL hold) {
  {
    std::lock_guard<std::mutex> lock(State().soundMutex);
    State().soundHeld = hold != FALSE;
  }
  // Waiting PlaySoundW calls test soundHeld again when woken, so notifying them is harmless when
  // hold is set.
  State().soundReleased.notify_all();
}
