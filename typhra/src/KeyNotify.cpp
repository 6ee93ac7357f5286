// Hardware-key notification and the click sound.
#include "KeyNotify.h"

#include <atomic>
#include <string>

#include "Log.h"
#include "SipMgr.h"
#include "platform/devices.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/sip.h"
#include "platform/text.h"

KeyNotifyRecord g_KeyNotifyRecord{};
BOOL g_bKeyNotifyOn = FALSE;

namespace {

constexpr DWORD kClientId = 46;
constexpr BYTE kKeyboardKey = 0x5C;
constexpr BYTE kBackKey = 0x08;
constexpr DWORD kNotifyFlags = 0x4000;
constexpr DWORD kIoctlKeyNotify = 0x000B2028u;
constexpr DWORD kAnswer = 1;

// The worker, kept so that turning notification off can wait for it before its events
// go away.
HANDLE g_hKeyNotifyThread = nullptr;
DWORD g_dwKeyNotifyThreadId = 0;

HANDLE EventHandle(DWORD value) { return UlongToHandle(value); }

HANDLE NamedEvent(LPCWSTR format) {
  WCHAR name[64];
  StringCchPrintfW(name, 64, format, static_cast<int>(kClientId));
  return CreateEventW(nullptr, FALSE, FALSE, name);
}

void CloseRecordEvent(DWORD* handle) {
  if (*handle != 0) CloseHandle(EventHandle(*handle));
  *handle = 0;
}

// The sound a click plays and whether a sound thread is still starting it.
std::u16string g_wsSoundPath;
std::atomic<bool> g_bSoundUnderWay{false};

}  // namespace

DWORD EnableKeyNotify(BOOL on) {
  on = on ? TRUE : FALSE;
  if (on == g_bKeyNotifyOn) return 0;
  KeyNotifyRecord& r = g_KeyNotifyRecord;
  r.dwClientId = kClientId;
  r.byKeyCode = kKeyboardKey;
  r.dwRegister = on ? 1 : 0;
  r.dwFlags = kNotifyFlags;
  if (on) {
    r.hGetFromEvent = HandleToUlong(NamedEvent(u"GetFromKeyEvent_%d"));
    r.hSendBackEvent = HandleToUlong(NamedEvent(u"SendBackToKeyEvent_%d"));
    r.hStopEvent = HandleToUlong(CreateEventW(nullptr, FALSE, FALSE, u"StopKeyNotifyThreadEvent"));
    g_hKeyNotifyThread = CreateThread(nullptr, 0, KeyNotifyCallBackThread, nullptr, 0, &g_dwKeyNotifyThreadId);
  } else {
    if (r.hStopEvent != 0) SetEvent(EventHandle(r.hStopEvent));
    if (g_hKeyNotifyThread != nullptr) {
      if (GetCurrentThreadId() != g_dwKeyNotifyThreadId) WaitForSingleObject(g_hKeyNotifyThread, INFINITE);
      CloseHandle(g_hKeyNotifyThread);
      g_hKeyNotifyThread = nullptr;
      g_dwKeyNotifyThreadId = 0;
    }
    CloseRecordEvent(&r.hGetFromEvent);
    CloseRecordEvent(&r.hSendBackEvent);
    CloseRecordEvent(&r.hStopEvent);
  }
  // The driver reads the whole record; whether it took it is not looked at.
  HANDLE device = CreateFileW(u"KBD1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device != INVALID_HANDLE_VALUE) {
    DeviceIoControl(device, kIoctlKeyNotify, &r, sizeof r, nullptr, 0, nullptr, nullptr);
    CloseHandle(device);
  }
  g_bKeyNotifyOn = on;
  return 1;
}

DWORD KeyNotifyCallBackThread(LPVOID) {
  const HANDLE get = EventHandle(g_KeyNotifyRecord.hGetFromEvent);
  const HANDLE sendBack = EventHandle(g_KeyNotifyRecord.hSendBackEvent);
  const HANDLE stop = EventHandle(g_KeyNotifyRecord.hStopEvent);
  if (get == nullptr || stop == nullptr) return 1;
  const HANDLE waits[2] = {get, stop};
  for (;;) {
    DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0) break;  // the stop event, or the wait failed
    DWORD data = GetEventData(get);
    BYTE key = static_cast<BYTE>(data >> 4);
    BOOL down = (data & 1) != 0;
    TYPHRA_LOG(1, u"[KeyNotifyCallBackThread][GetEventData] dwDataValue=%X, byKeyCode=%X, bIsKeyDown=%d", data,
               static_cast<unsigned>(key), down);
    SetEventData(sendBack, kAnswer);
    TYPHRA_LOG(1, u"[KeyNotifyCallBackThread][SetEventData] dwDataValue=%X, byKeyCode=%X", kAnswer,
               static_cast<unsigned>(key));
    SetEvent(sendBack);
    if (down && (key == kBackKey || key == kKeyboardKey)) {
      // The host hides the panel on its own thread; its Hiding turns notification off.
      SipShowIM(SIPF_OFF);
      break;
    }
  }
  return 1;
}

// ---- click sound ------------------------------------------------------------------------------

void PlaySoundFile(LPCWSTR path) {
  if (g_bSoundUnderWay.load()) return;
  g_wsSoundPath = path != nullptr ? path : u"";
  g_bSoundUnderWay.store(true);
  HANDLE thread = CreateThread(nullptr, 0, ClickSoundThreadProc, nullptr, 0, nullptr);
  if (thread == nullptr) {
    g_bSoundUnderWay.store(false);
    return;
  }
  CloseHandle(thread);
}

DWORD ClickSoundThreadProc(LPVOID) {
  PlaySoundW(g_wsSoundPath.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
  g_bSoundUnderWay.store(false);
  return 1;
}

void SipMgr::PlaySoundFile(LPCWSTR path) { ::PlaySoundFile(path); }

void SipMgr::PlayClickSound() {
  if (!m_bClickSound) return;
  PlaySoundFile((std::u16string(u"\\windows\\") + m_wsClickSound).c_str());
}
