// Vibration: through the device service that owns the motor, or straight to the "LED1:"
// driver with a duration and a motor voltage per level from HKLM Software\OEM\KeyState.
// Every call reads the registry again; nothing is kept.
#pragma once

#include "platform/types.h"

// Results of the vibration calls.
constexpr DWORD kVibrateOk = 0;
constexpr DWORD kVibrateUnreachable = 1;  // the service or the device could not be reached
constexpr DWORD kVibrateInvalid = 2;      // a level or voltage out of range

constexpr DWORD kDefaultVibrateMs = 50;
constexpr DWORD kDefaultMillivolts = 3000;

// Vibrates at level 1-6.
DWORD Vibrate(DWORD level);
// Vibrates for duration ms at millivolts (2600-3400) through "LED1:"; with the service in
// use, at level 3 through the service instead.
DWORD VibrateEx(WORD duration, WORD millivolts);
// The duration and voltage of level index + 1 (index 0-5): 0; 1 for a higher index, with
// the outputs untouched. Values missing from the registry leave what the outputs held.
DWORD ReadVibrationSetting(DWORD index, WORD* duration, WORD* millivolts);
// A DWORD value: 0, or 1 when the key cannot be opened, the value cannot be read or is no
// DWORD (the output is then untouched).
DWORD RegReadDword(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* value);
