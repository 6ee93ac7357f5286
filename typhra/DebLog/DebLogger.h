// The input method's logging: numbered zones (0-127) and severities 0-4 ("R", "I", "W",
// "E", "F"); the registry under HKLM "SOFTWARE\Vornic\DebLogger" decides per program and
// per zone what is written, to the debugger output and/or the UTF-16LE file
// "\DebLogger\<program title>.log".
//
// Call pattern: if (DebLogIsEnabled(zone, severity)) { DebLogSetContext(zone, severity, 0,
// nullptr, 0); DebLogPrint(format, ...); } -- SetContext takes the logger's lock and Print
// writes the line and releases it.
#pragma once

#include <atomic>
#include <cstdarg>

#include "platform/kernel.h"

#define MAX_ZONE_ID 128

class DebLogger {
 public:
  DebLogger();
  ~DebLogger();
  DebLogger(const DebLogger&) = delete;
  DebLogger& operator=(const DebLogger&) = delete;

  // The process's one logger: made on the first call, initialised until that succeeds;
  // null while initialisation fails.
  static DebLogger* GetInstance();

  BOOL Init();
  BOOL RegisterZone(DWORD zoneId, LPCWSTR zoneName, LPCWSTR sourceFile, int line);
  BOOL IsEnabled(DWORD zone, DWORD severity) const;
  // Takes the lock, which stays held until Output has written the line.
  void SetContext(DWORD zone, DWORD severity, DWORD errorCode, LPCWSTR sourceFile, int line);
  // Builds the message from the format (or from the context's error code) and writes it.
  BOOL Print(LPCWSTR format, va_list args);
  BOOL Output(LPCWSTR message);

  // The program title rule: the module file name after its last backslash, cut at its last
  // dot; 9 characters or more become the first 6 and two hexadecimal digits of the low
  // byte of the sum of all its UTF-16 units.
  static void MakeTitle(LPCWSTR moduleFileName, WCHAR* title, DWORD capacity);
  // This process's title, computed once.
  static LPCWSTR GetExeFileTitle();

 private:
  struct Zone {
    DWORD flags;  // bit 0 write this zone, bit 1 add the thread id
    WORD threshold;
    WCHAR name[32];
    WCHAR shortName[9];
  };

  DWORD OpenLogFile(LPCWSTR path);
  BOOL WriteExeInfo();
  BOOL GetExeVersionInfo(DWORD* versionMS, DWORD* versionLS);
  void ReadSettings(LPCWSTR key);
  BOOL ReadZoneSettings(LPCWSTR zoneName, DWORD* flags, WORD* threshold);
  DWORD CreateSettings();
  DWORD CreateZoneSettings(LPCWSTR zoneName);
  void Trace(LPCWSTR format, ...);          // the logger's own messages, with the tick-count time
  void TraceRegistry(LPCWSTR format, ...);  // messages of the registry steps, with the local time
  void WriteFileText(LPCWSTR text, size_t length);

  HANDLE m_hLogFile = INVALID_HANDLE_VALUE;
  WORD m_wFileMode = 0;
  WORD m_wSeverity = 3;
  WORD m_wOutputType = 1;
  WORD m_wTimeFormat = 0;
  CRITICAL_SECTION m_lock;
  DWORD m_registered[MAX_ZONE_ID] = {};
  Zone m_zones[MAX_ZONE_ID];
  DWORD m_bInitialised = 0;
  DWORD m_dwTimeOffset = 0;
  DWORD m_ctxZone = 0;
  DWORD m_ctxSeverity = 0;
  DWORD m_ctxErrorCode = 0;
  LPCWSTR m_ctxSourceFile = nullptr;
  int m_ctxLine = 0;
  std::atomic<DWORD> m_ctxThread{0};  // the thread that holds the context (and the lock), 0 for none
};

// The global functions reach the logger set when the library is loaded (DebLogStartup).
BOOL DebLogRegisterZone(DWORD zoneId, LPCWSTR zoneName, LPCWSTR sourceFile, int line);
BOOL DebLogIsEnabled(DWORD zone, DWORD severity);
BOOL DebLogSetContext(DWORD zone, DWORD severity, DWORD errorCode, LPCWSTR sourceFile, int line);
BOOL DebLogPrint(LPCWSTR format, ...);

// Sets the global logger from DebLogger::GetInstance once; no later call retries. The
// object library DebLogStartup runs it when the library that links it is loaded.
void DebLogStartup();
// Makes the global functions use this logger (or none): for hosts and tests that make
// their own.
void DebLogUseLogger(DebLogger* logger);
