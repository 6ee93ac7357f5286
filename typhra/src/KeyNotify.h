// Hardware-key notification from the keyboard driver "KBD1:" while the keyboard is shown,
// and the click sound of a key press.
#pragma once

#include <cstddef>

#include "platform/types.h"

// The record handed to the keyboard driver (the driver's format, little-endian, handles
// as 32-bit values).
struct KeyNotifyRecord {
  DWORD dwClientId;        // 46
  BYTE byKeyCode;          // 0x5C
  BYTE reserved[3];
  DWORD dwRegister;        // 1 to register, 0 to unregister
  DWORD dwFlags;           // 0x4000
  DWORD hGetFromEvent;     // "GetFromKeyEvent_46": the driver's notification
  DWORD hSendBackEvent;    // "SendBackToKeyEvent_46": our answer
  BYTE unused[8];
  DWORD hStopEvent;        // "StopKeyNotifyThreadEvent": ours alone
};
static_assert(sizeof(KeyNotifyRecord) == 36);
static_assert(offsetof(KeyNotifyRecord, byKeyCode) == 4);
static_assert(offsetof(KeyNotifyRecord, dwRegister) == 8);
static_assert(offsetof(KeyNotifyRecord, dwFlags) == 12);
static_assert(offsetof(KeyNotifyRecord, hGetFromEvent) == 16);
static_assert(offsetof(KeyNotifyRecord, hSendBackEvent) == 20);
static_assert(offsetof(KeyNotifyRecord, hStopEvent) == 32);

extern KeyNotifyRecord g_KeyNotifyRecord;
extern BOOL g_bKeyNotifyOn;

// Registers with the keyboard driver (on) or unregisters (off): 1 when the state changed,
// 0 when it was already so. Off stops the worker and waits for it before the events close.
DWORD EnableKeyNotify(BOOL on);
// The worker: answers each notification and hides the panel when the back key (0x08) or
// the keyboard key (0x5C) goes down. Gives 1.
DWORD KeyNotifyCallBackThread(LPVOID parameter);

// Plays the sound file on a short-lived thread; a click while one is still starting is
// dropped.
void PlaySoundFile(LPCWSTR path);
DWORD ClickSoundThreadProc(LPVOID parameter);
