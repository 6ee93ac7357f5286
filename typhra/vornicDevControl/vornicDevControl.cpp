// Vibration through the vibration service or the "LED1:" driver.
#include "vornicDevControl.h"

#include "DebLog/DebLogger.h"
#include "platform/devices.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

const WCHAR kKeyStateKey[] = u"Software\\OEM\\KeyState";
const WCHAR kServiceName[] = u"vornicDevService";
constexpr DWORD kIoctlVibrate = 0x80020020u;
// Both bounds are allowed: VibrateEx takes 2600 and 3400 but turns away 2599 and 3401.
constexpr WORD kLowestMillivolts = 2600;
constexpr WORD kHighestMillivolts = 3400;
constexpr DWORD kLevels = 6;
// The level the service route uses for a call that names its own duration and voltage.
constexpr DWORD kServiceLevel = 3;
// How long a service that had to be started is given before its event is opened again.
constexpr DWORD kServiceStartMs = 200;

// This code logs in its own zone, which the input method never registers: the lines are
// prepared but not written unless a program registers the zone.
constexpr DWORD kVibrationZone = 3;
constexpr DWORD kInfo = 1;
constexpr DWORD kError = 3;

// The source name and line number go along from kError up; lower severities pass null and 0. The
// do-while makes a call one statement, so it can stand unbraced in an if.
#define VIBRATION_LOG(severity, line, ...)                                                           \
  do {                                                                                               \
    if (DebLogIsEnabled(kVibrationZone, (severity))) {                                               \
      DebLogSetContext(kVibrationZone, (severity), 0, (severity) >= kError ? u"vornicDevControl" : nullptr, \
                       (severity) >= kError ? (line) : 0);                                           \
      DebLogPrint(__VA_ARGS__);                                                                      \
    }                                                                                                \
  } while (0)

// RegReadDword leaves use alone when it fails, so without a readable value the service route is
// taken. A stored 0 selects the driver.
DWORD UseService() {
  DWORD use = 1;
  RegReadDword(HKEY_LOCAL_MACHINE, kKeyStateKey, u"UseService", &use);
  return use;
}

}  // namespace

DWORD RegReadDword(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  DWORD type = 0, data = 0, size = sizeof data;
  // size goes in as the room in data and comes back as the bytes stored, so the test below can
  // insist on a full DWORD. Reading into a local keeps *value unchanged until type and size are
  // confirmed.
  LONG r = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return 1;
  *value = data;
  return 0;
}

DWORD ReadVibrationSetting(DWORD index, WORD* duration, WORD* millivolts) {
  if (index >= kLevels) return 1;
  WCHAR name[48];
  // Each output is also an input: its present value goes in as the default and is written back if
  // the read fails, so callers must set both first. Index 2 reads the values whose names end in 3.
  DWORD value = *duration;
  StringCchPrintfW(name, 48, u"APPLICATION_BTN_VIBRATE%d", static_cast<int>(index + 1));
  RegReadDword(HKEY_LOCAL_MACHINE, kKeyStateKey, name, &value);
  *duration = static_cast<WORD>(value);
  value = *millivolts;
  StringCchPrintfW(name, 48, u"APPLICATION_BTN_MILLIVOLT%d", static_cast<int>(index + 1));
  RegReadDword(HKEY_LOCAL_MACHINE, kKeyStateKey, name, &value);
  *millivolts = static_cast<WORD>(value);
  VIBRATION_LOG(kInfo, 0, u"ReadVibrationSetting(%d), Duration = %u, MilliVolt = %u \r\n", static_cast<int>(index),
                static_cast<unsigned>(*duration), static_cast<unsigned>(*millivolts));
  return 0;
}

// Signals the service's event for the level, or with UseService at 0 reads the level's settings
// and goes through VibrateEx. The two functions call each other, but on opposite values of
// UseService, so with a steady setting the calls end after one hop.
DWORD Vibrate(DWORD level) {
  if (UseService() != 0) {
    WCHAR name[48];
    StringCchPrintfW(name, 48, u"APPLICATION_BTN_VIBRATE%d", static_cast<int>(level));
    // OpenEventW does not create an event, so null is taken to mean that the service is not
    // running yet.
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    if (event == nullptr) {
      VIBRATION_LOG(kError, 175, u"Open %s Failed ! \r\n", name);
      HANDLE service = ActivateService(kServiceName, 0);
      if (service == nullptr || service == INVALID_HANDLE_VALUE) {
        VIBRATION_LOG(kError, 192, u"ActivateService(%s) - Failed ! ", kServiceName);
        return kVibrateUnreachable;
      }
      VIBRATION_LOG(kInfo, 0, u"ActivateService(%s) - OK ! ", kServiceName);
      // Gives the service time to create its event. The caller is blocked meanwhile, and the open
      // is retried once.
      Sleep(kServiceStartMs);
      event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
      if (event == nullptr) {
        VIBRATION_LOG(kError, 198, u"Open %s Failed again ! \r\n", name);
        return kVibrateUnreachable;
      }
      VIBRATION_LOG(kInfo, 0, u"Open %s again OK ! \r\n", name);
    } else {
      VIBRATION_LOG(kInfo, 0, u"Open %s OK ! \r\n", name);
    }
    SetEvent(event);
    CloseHandle(event);
    return kVibrateOk;
  }
  // Subtracting first lets one comparison cover both ends: level 0 becomes 65535 and fails, 6
  // becomes 5 and passes, 7 becomes 6 and fails.
  if (static_cast<WORD>(level - 1) >= kLevels) {
    VIBRATION_LOG(kError, 150, u"vornicDevVibrate(%d) - SMDERR_INVALID_PARAM \r\n", static_cast<int>(level));
    return kVibrateInvalid;
  }
  WORD duration = kDefaultVibrateMs, millivolts = kDefaultMillivolts;
  ReadVibrationSetting(level - 1, &duration, &millivolts);
  return VibrateEx(duration, millivolts);
}

DWORD VibrateEx(WORD duration, WORD millivolts) {
  DWORD use = UseService();
  if (use != 0) {
    VIBRATION_LOG(kInfo, 0, u"vornicDevVibrateEx() - Use service! Call vornicDevVibrate(). Flag: %u, Vibrate_Level: %d",
                  static_cast<unsigned>(use), static_cast<int>(kServiceLevel));
    // The caller's duration and voltage do not reach the service, which is told a level and
    // nothing else.
    return Vibrate(kServiceLevel);
  }
  VIBRATION_LOG(kInfo, 0, u"vornicDevVibrateEx() - wDuration = %u, wMillivolt = %u \r\n", static_cast<unsigned>(duration),
                static_cast<unsigned>(millivolts));
  if (millivolts < kLowestMillivolts || millivolts > kHighestMillivolts) {
    VIBRATION_LOG(kError, 103, u"vornicDevVibrateEx() - SMDERR_INVALID_PARAM \r\n");
    return kVibrateInvalid;
  }
  HANDLE device = CreateFileW(u"LED1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    VIBRATION_LOG(kError, 127, u"Open LED1 handle failed ! \r\n");
    return kVibrateUnreachable;
  }
  // Duration goes in the low half and voltage in the high half: 50 ms and 3000 mV give 0x0BB80032.
  DWORD word = static_cast<DWORD>(duration) | static_cast<DWORD>(millivolts) << 16, returned = 0;
  // The tick counts serve the log line alone.
  DWORD begin = GetTickCount();
  BOOL result = DeviceIoControl(device, kIoctlVibrate, &word, sizeof word, nullptr, 0, &returned, nullptr);
  DWORD end = GetTickCount();
  VIBRATION_LOG(kInfo, 0, u"DeviceIOControl return %d, dwReturnSize = %u, Begin Vibrate: %d, End Vibrate: %d \r\n",
                static_cast<int>(result), static_cast<unsigned>(returned), static_cast<int>(begin), static_cast<int>(end));
  CloseHandle(device);
  return kVibrateOk;
}
