// The device's drivers and services: device files ("KBD1:", "LED1:") with their I/O
// controls, the vibration service, sound playback.
//
// These are stand-ins: each records what it is asked, in this process, as lines that
// PlatformTakeDeviceRecords hands out, so tests and host programs can show them.
//
// "KBD1:", the keyboard driver. I/O control 0x000B2028 takes a 36-byte notification record
// (little-endian): client id at 0, key code at 4, 1 to register and 0 to unregister at 8,
// flags at 12, the handles of the client's "get" event at 16 and its "send back" event at 20
// (32-bit handle values). While a client is registered, every hardware key press
// (PlatformPressHardwareKey) sets the get event's data to the key code in bits 4-11 and 1
// in bit 0 for a key down, sets the event, and waits for the client to answer through its
// send-back event. A new registration replaces the old one.
//
// "LED1:", the vibration motor. I/O control 0x80020020 takes one 32-bit word: the duration
// in milliseconds in the low 16 bits, the motor voltage in millivolts in the high 16 bits.
//
// "vornicDevService", the vibration service, started by ActivateService: it owns the
// events "APPLICATION_BTN_VIBRATE1" to "...6"; setting one makes the device vibrate at
// that level.
//
// PlaySoundW plays a WAV file (SND_FILENAME): the file must exist and be a RIFF WAVE file.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

struct OVERLAPPED;

// A device is opened with CreateFileW by its name ("KBD1:"); CloseHandle closes it. A
// device that is not present fails with ERROR_FILE_NOT_FOUND. Unknown control codes and
// inputs of the wrong size fail with ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputSize, LPVOID output,
                                  DWORD outputSize, LPDWORD bytesReturned, OVERLAPPED* overlapped);

// Starts a device service by name; null (ERROR_FILE_NOT_FOUND) for a service this device
// does not have. The handle stays with the caller; starting a running service again gives
// another handle to it.
PLATFORM_API HANDLE ActivateService(LPCWSTR name, DWORD clientData);

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_FILENAME 0x00020000u
// Only file names (SND_FILENAME) are played; FALSE when the file is missing or no WAV file.
PLATFORM_API BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);

// ---- for tests and host programs -----------------------------------------------------------

// What the devices were asked since the last call, oldest first, in this process.
PLATFORM_API std::vector<std::string> PlatformTakeDeviceRecords();
// Takes a driver or service off the device ("KBD1:", "LED1:", "vornicDevService") or
// puts it back; all are present at start.
PLATFORM_API void PlatformSetDevicePresent(LPCWSTR name, BOOL present);
// A hardware key goes down or up. TRUE when a registered client answered within a second
// of the platform clock (on the manual clock, also within a second of real time, for a
// program that does not move the clock during the press); FALSE when no client is
// registered or none answered.
PLATFORM_API BOOL PlatformPressHardwareKey(BYTE keyCode, BOOL down);
// While held, PlaySoundW waits before it plays, until the hold is let go.
PLATFORM_API void PlatformHoldSounds(BOOL hold);
