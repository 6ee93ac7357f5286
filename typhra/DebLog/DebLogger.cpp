/*
 * Writes trace lines, filtered by zone and severity, to the debug output and a UTF-16 log file, as
 * registry settings direct. DebLogStartup obtains the static logger, whose Init creates missing
 * settings, reads them, opens the log file and registers three zones. To write a line, SetContext
 * takes the lock and keeps it, Print makes the message, and Output writes it, clears the context
 * and releases the lock. The thread id in the context tells which thread holds the lock between
 * those calls. The global functions forward to g_pDebLogger, which stays null when Init fails.
 */
#include "DebLogger.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

constexpr DWORD kLineChars = 1024;
constexpr DWORD kDayMs = 86400000;
// Indexed by severity, 0 to 4; Output shows "?" for a higher number.
constexpr const WCHAR* kSeverityLetters[5] = {u"R", u"I", u"W", u"E", u"F"};
constexpr const WCHAR* kVornicKey = u"SOFTWARE\\Vornic\\";
constexpr const WCHAR* kDebLoggerKey = u"SOFTWARE\\Vornic\\DebLogger";
constexpr const WCHAR* kZoneKey = u"SOFTWARE\\Vornic\\DebLogger\\Zone";
// Begins with a backslash, so the folder lies at the root and not beside the program.
constexpr const WCHAR* kLogFolder = u"\\DebLogger\\";
constexpr const WCHAR* kOwnSource = u"..\\DebLog\\DebLogger";

// Null until startup succeeds or DebLogUseLogger sets it. It does not own the logger.
DebLogger* g_pDebLogger = nullptr;

// Static storage starts as zeros, so the title is an empty string if the module name cannot be
// had.
WCHAR g_szTitle[MAX_PATH];
std::once_flag g_titleOnce;

void Debug(LPCWSTR format, ...) {
  // The extra 512 characters leave room for the time, program and thread that Trace and
  // TraceRegistry put before a text of up to 1024; longer output is cut.
  WCHAR text[kLineChars + 512];
  va_list args;
  va_start(args, format);
  StringCchVPrintfW(text, kLineChars + 512, format, args);
  va_end(args);
  OutputDebugStringW(text);
}

// Reads a DWORD value of exactly 4 bytes; anything else counts as missing.
bool ReadDword(LPCWSTR keyPath, LPCWSTR valueName, DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, data = 0, size = sizeof data;
  LONG r = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  // *value is written only past this test, so a caller's default survives a missing or mistyped
  // value.
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  *value = data;
  return true;
}

// Copies at most capacity - 1 characters and ends the string; capacity must be at least 1, as the
// closing zero is written regardless.
void CopyCut(WCHAR* destination, DWORD capacity, LPCWSTR source) {
  DWORD i = 0;
  for (; i + 1 < capacity && source[i] != 0; ++i) destination[i] = source[i];
  destination[i] = 0;
}

}  // namespace

DebLogger::DebLogger() {
  // Ids start out with empty names, which is how RegisterZone tells a free id from a taken one.
  for (Zone& z : m_zones) z = Zone{1, 0, {}, {}};
  InitializeCriticalSection(&m_lock);
}

DebLogger::~DebLogger() {
  if (g_pDebLogger == this) g_pDebLogger = nullptr;  // later lines are dropped, not written to a dead logger
  if (m_hLogFile != INVALID_HANDLE_VALUE) {
    FlushFileBuffers(m_hLogFile);
    CloseHandle(m_hLogFile);
  }
  DeleteCriticalSection(&m_lock);
}

// The static object is built on the first call, but Init is a separate step: when it fails the
// caller gets null, and a later call runs it again.
DebLogger* DebLogger::GetInstance() {
  static DebLogger logger;
  if (logger.m_bInitialised) return &logger;
  return logger.Init() ? &logger : nullptr;
}

// Takes the file name without folder and last extension. A name of 9 or more characters is
// shortened to 8: its first 6 and the low byte of the sum of its characters in hex. For
// "aaaaaaaaa" the sum is 9 * 0x61 = 0x369, which gives "aaaaaa69". The sum runs over the whole
// name, so long names with the same start usually still get different titles.
void DebLogger::MakeTitle(LPCWSTR moduleFileName, WCHAR* title, DWORD capacity) {
  if (capacity == 0) return;
  std::u16string name(moduleFileName != nullptr ? moduleFileName : u"");
  size_t slash = name.find_last_of(u'\\');
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  if (name.size() >= 9) {
    unsigned sum = 0;
    for (char16_t c : name) sum += c;
    StringCchPrintfW(title, capacity, u"%s%02X", name.substr(0, 6).c_str(), sum & 0xFF);
  } else {
    StringCchCopyW(title, capacity, name.c_str());
  }
}

// Worked out once and then shared as log file name, registry subkey and line prefix. A failure
// also uses up the once flag, so the title then stays empty for the rest of the run.
LPCWSTR DebLogger::GetExeFileTitle() {
  std::call_once(g_titleOnce, [] {
    WCHAR module[MAX_PATH];
    if (GetModuleFileNameW(nullptr, module, MAX_PATH) == 0) {
      SYSTEMTIME t{};
      GetLocalTime(&t);
      Debug(u"[%02d:%02d:%02d][DebLog]Failed to GetModuleFileName in GetExeFileTitle\n", t.wHour, t.wMinute,
            t.wSecond);
      return;
    }
    MakeTitle(module, g_szTitle, MAX_PATH);
  });
  return g_szTitle;
}

void DebLogger::Trace(LPCWSTR format, ...) {
  WCHAR text[kLineChars + 1];
  va_list args;
  va_start(args, format);
  StringCchVPrintfW(text, kLineChars + 1, format, args);
  va_end(args);
  // Ticks plus the offset from Init give the time of day without asking for the local time again.
  // The sum is made in 64 bits because a large tick count plus the offset can pass 32 bits.
  DWORD ms = static_cast<DWORD>((static_cast<ULONGLONG>(GetTickCount()) + m_dwTimeOffset) % kDayMs);
  Debug(u"[%02d:%02d:%02d:%03d][%s.exe][%u]%s\n", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
        GetExeFileTitle(), GetCurrentThreadId(), text);
}

// Asks for the local time and module name directly, since CreateSettings calls it before Init has
// worked out the time offset. The program name is shown in full here, not shortened as by
// MakeTitle.
void DebLogger::TraceRegistry(LPCWSTR format, ...) {
  WCHAR text[kLineChars + 1];
  va_list args;
  va_start(args, format);
  StringCchVPrintfW(text, kLineChars + 1, format, args);
  va_end(args);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  WCHAR module[MAX_PATH];
  if (GetModuleFileNameW(nullptr, module, MAX_PATH) == 0) {
    Debug(u"[%02d:%02d:%02d][%u]%s\n", t.wHour, t.wMinute, t.wSecond, GetCurrentThreadId(), text);
    return;
  }
  std::u16string name(module);
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so nothing is erased.
  name.erase(0, name.find_last_of(u'\\') + 1);
  if (size_t dot = name.find_last_of(u'.'); dot != std::u16string::npos) name.erase(dot);
  Debug(u"[%02d:%02d:%02d][%s.exe][%u]%s\n", t.wHour, t.wMinute, t.wSecond, name.c_str(), GetCurrentThreadId(), text);
}

BOOL DebLogger::Init() {
  EnterCriticalSection(&m_lock);
  // The steps sit in a lambda so that an early return still reaches the LeaveCriticalSection
  // below.
  BOOL ok = [this]() -> BOOL {
    if (CreateSettings() != 0) {
      Trace(u"Create global setting in registry unsuccessfully");
      return FALSE;
    }
    // General values first, then the program's own key over them: a value missing there keeps the
    // general one. Both reads must come before the log file is opened and zones are registered,
    // which use m_wFileMode and m_wSeverity.
    ReadSettings(kDebLoggerKey);
    std::u16string programKey = std::u16string(kDebLoggerKey) + u"\\" + GetExeFileTitle();
    ReadSettings(programKey.c_str());
    // Bit 2 of the output type asks for the file, bit 1 for the debug output; 3 gives both.
    if (m_wOutputType & 2) {
      std::u16string path = std::u16string(kLogFolder) + GetExeFileTitle() + u".log";
      DWORD attributes = GetFileAttributesW(kLogFolder);
      if ((attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) &&
          !CreateDirectoryW(kLogFolder, nullptr)) {
        Trace(u"Create the log foder %s unsuccessfully\n", kLogFolder);
        return FALSE;
      }
      if (OpenLogFile(path.c_str()) != 0) {
        Trace(u"Create the log file %s unsuccessfully\n", path.c_str());
        return FALSE;
      }
      WriteExeInfo();
    }
    // Ids 1, 2 and 65 are taken from here on, and a later RegisterZone for one of them is refused.
    // The last argument is used just in failure messages.
    if (!RegisterZone(1, u"DebLog", kOwnSource, 663)) {
      Trace(u"Create zone setting for DebLog unsuccessfully\n");
      return FALSE;
    }
    if (!RegisterZone(2, u"Win32", kOwnSource, 671)) {
      Trace(u"Create zone setting for Win32 unsuccessfully\n");
      return FALSE;
    }
    if (!RegisterZone(65, u"DefaultZone", kOwnSource, 679)) {
      Trace(u"Create zone setting for DefaultZone unsuccessfully\n");
      return FALSE;
    }
    SYSTEMTIME t{};
    GetLocalTime(&t);
    long long timeOfDay = (t.wHour * 3600LL + t.wMinute * 60LL + t.wSecond) * 1000LL;
    // The offset turns ticks into time of day. At 01:00:00 (3600000 ms) with ticks at 7200000 the
    // difference is -3600000, so a day is added: 82800000. Trace then gets 7200000 + 82800000 =
    // 90000000, which modulo a day is 3600000, or 01:00:00 again.
    long long offset = timeOfDay - static_cast<long long>(GetTickCount() % kDayMs);
    if (offset < 0) offset += kDayMs;
    m_dwTimeOffset = static_cast<DWORD>(offset);
    m_bInitialised = 1;
    return TRUE;
  }();
  LeaveCriticalSection(&m_lock);
  return ok;
}

// Values that are missing leave their members alone, which lets Init lay one key over another. The
// casts keep the low 16 bits, and TimeFormat keeps just its low byte.
void DebLogger::ReadSettings(LPCWSTR key) {
  DWORD v = 0;
  if (ReadDword(key, u"OutputType", &v)) m_wOutputType = static_cast<WORD>(v);
  if (ReadDword(key, u"Severity", &v)) m_wSeverity = static_cast<WORD>(v);
  if (ReadDword(key, u"FileMode", &v)) m_wFileMode = static_cast<WORD>(v);
  if (ReadDword(key, u"TimeFormat", &v)) m_wTimeFormat = static_cast<WORD>(v & 0xFF);
}

// Returns 0 on success and 1 on failure. The parent key is opened, not created, so without it the
// logger does not start; KEY_ALL_ACCESS means the program also needs the right to write there.
DWORD DebLogger::CreateSettings() {
  TraceRegistry(u"DEB_VORNIC_PATH = %s", kVornicKey);
  HKEY vornic = nullptr;
  LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVornicKey, 0, KEY_ALL_ACCESS, &vornic);
  if (r != ERROR_SUCCESS) {
    TraceRegistry(u"Open registry key %s unsuccessfully, Last Error = 0x%08X", kVornicKey, r);
    return 1;
  }
  HKEY debLogger = nullptr;
  DWORD disposition = 0;
  r = RegCreateKeyExW(vornic, u"DebLogger", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &debLogger,
                      &disposition);
  if (r != ERROR_SUCCESS) {
    TraceRegistry(u"Create registry key %s unsuccessfully, Last Error = 0x%08X", u"DebLogger", r);
    RegCloseKey(vornic);
    return 1;
  }
  DWORD result = 0;
  // Defaults go just into a key made by this call; an existing key keeps the values it has. One
  // failed value does not stop the others, but makes the result 1.
  if (disposition == REG_CREATED_NEW_KEY) {
    struct Default {
      LPCWSTR name;
      DWORD value;
    } defaults[] = {{u"OutputType", 1}, {u"Severity", 3}, {u"FileMode", 0}, {u"TimeFormat", 0}};
    for (const Default& d : defaults) {
      r = RegSetValueExW(debLogger, d.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d.value), sizeof(DWORD));
      if (r == ERROR_SUCCESS) {
        TraceRegistry(u"Succeed to set value of %s in registry key %s\r\n", d.name, u"DebLogger");
      } else {
        TraceRegistry(u"Set value of %s in registry key %s unsuccessfully, Last Error = 0x%08X", d.name, u"DebLogger",
                      r);
        result = 1;
      }
    }
    HKEY zone = nullptr;
    r = RegCreateKeyExW(debLogger, u"Zone", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &zone,
                        nullptr);
    if (r != ERROR_SUCCESS) {
      TraceRegistry(u"Failed to create subkey %s of %s, Last Error = 0x%08X\r\n", u"Zone", u"DebLogger", r);
      result = 1;
    } else {
      TraceRegistry(u"Succeed to create subkey %s of %s\r\n", u"Zone", u"DebLogger");
      RegCloseKey(zone);
    }
  }
  RegCloseKey(debLogger);
  RegCloseKey(vornic);
  return result;
}

// Needs the Zone key that CreateSettings makes. A new zone starts with OutputEnable 1; an existing
// one is left as set. Returns 0 on success.
DWORD DebLogger::CreateZoneSettings(LPCWSTR zoneName) {
  HKEY zones = nullptr;
  LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZoneKey, 0, KEY_ALL_ACCESS, &zones);
  if (r != ERROR_SUCCESS) {
    TraceRegistry(u"Failed to open registry key %s, Last Error = 0x%08X\r\n", kZoneKey, r);
    return 1;
  }
  HKEY zone = nullptr;
  DWORD disposition = 0;
  r = RegCreateKeyExW(zones, zoneName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &zone,
                      &disposition);
  if (r != ERROR_SUCCESS) {
    TraceRegistry(u"Failed to create subkey %s of %s, Last Error = 0x%08X\r\n", zoneName, kZoneKey, r);
    RegCloseKey(zones);
    return 1;
  }
  DWORD result = 0;
  if (disposition == REG_CREATED_NEW_KEY) {
    DWORD one = 1;
    r = RegSetValueExW(zone, u"OutputEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    if (r != ERROR_SUCCESS) {
      TraceRegistry(u"Failed to set value of %s in registry key %s\\%s, Last Error = 0x%08X\r\n", u"OutputEnable",
                    kZoneKey, zoneName, r);
      result = 1;
    }
  }
  RegCloseKey(zone);
  RegCloseKey(zones);
  return result;
}

// OutputEnable must be there, while Severity is optional: without it *threshold keeps what the
// caller put in, which RegisterZone sets to the general severity.
BOOL DebLogger::ReadZoneSettings(LPCWSTR zoneName, DWORD* flags, WORD* threshold) {
  std::u16string key = std::u16string(kZoneKey) + u"\\" + zoneName;
  if (!ReadDword(key.c_str(), u"OutputEnable", flags)) {
    TraceRegistry(u"Read value from registry key %s\\%s with zone name %s unsuccessfully", key.c_str(),
                  u"OutputEnable", zoneName);
    return FALSE;
  }
  DWORD severity = 0;
  if (ReadDword(key.c_str(), u"Severity", &severity)) *threshold = static_cast<WORD>(severity);
  return TRUE;
}

BOOL DebLogger::RegisterZone(DWORD zoneId, LPCWSTR zoneName, LPCWSTR sourceFile, int line) {
  if (zoneName == nullptr || sourceFile == nullptr) {
    Debug(u"[%s#%d][%d][%s]Zonename or Filename is NULL\n", sourceFile, line, zoneId, zoneName);
    return FALSE;
  }
  if (zoneId >= MAX_ZONE_ID) {
    Debug(u"[%s#%d][%d][%s]DebLog ZONEID exceed MAX_ZONE_ID\n", sourceFile, line, zoneId, zoneName);
    return FALSE;
  }
  Zone& zone = m_zones[zoneId];
  // An id is registered once; a second try fails even with the same name.
  if (zone.name[0] != 0) {
    Debug(u"[%s#%d][%d][%s]DebLog SourcID %d already registered with name %s\n", sourceFile, line, zoneId, zoneName,
          zoneId, zone.name);
    return FALSE;
  }
  if (CreateZoneSettings(zoneName) != 0) {
    Debug(u"[%s#%d][%d][%s]Create zone setting unsuccessfully\n", sourceFile, line, zoneId, zoneName);
    return FALSE;
  }
  DWORD flags = 1;
  WORD threshold = m_wSeverity;
  if (!ReadZoneSettings(zoneName, &flags, &threshold)) {
    Debug(u"[%s#%d][%d][%s]Read zone setting unsuccessfully\n", sourceFile, line, zoneId, zoneName);
    return FALSE;
  }
  zone.flags = flags;
  zone.threshold = threshold;
  // The registry key uses the full name, but the copies are cut to 31 and 8 characters:
  // "DefaultZone" appears in lines as "DefaultZ".
  CopyCut(zone.name, 32, zoneName);
  CopyCut(zone.shortName, 9, zoneName);
  // Set last, after the fields IsEnabled reads are filled in.
  m_registered[zoneId] = 1;
  return TRUE;
}

// A line passes when its severity is at least the zone's threshold: with threshold 3, severities 3
// (E) and 4 (F) pass and 2 (W) does not. Bit 1 of the flags switches the zone on.
BOOL DebLogger::IsEnabled(DWORD zone, DWORD severity) const {
  return zone < MAX_ZONE_ID && m_registered[zone] && m_zones[zone].threshold <= severity && m_wOutputType != 0 &&
         (m_zones[zone].flags & 1);
}

// Returns with the lock held, so other threads wait until this thread prints. A call must
// therefore be followed by Print or Output on the same thread, as Output is what releases the
// lock.
void DebLogger::SetContext(DWORD zone, DWORD severity, DWORD errorCode, LPCWSTR sourceFile, int line) {
  EnterCriticalSection(&m_lock);
  DWORD me = GetCurrentThreadId();
  if (m_ctxThread == me) LeaveCriticalSection(&m_lock);  // a context set twice holds the lock once
  m_ctxThread = me;
  m_ctxZone = zone;
  m_ctxSeverity = severity;
  m_ctxErrorCode = errorCode;
  m_ctxLine = line;
  // Keeps a pointer into the caller's string, moved past the last backslash ("..\DebLog\DebLogger"
  // becomes "DebLogger"). The string must live until Output has run.
  m_ctxSourceFile = sourceFile;
  if (sourceFile != nullptr) {
    for (LPCWSTR p = sourceFile; *p != 0; ++p) {
      if (*p == u'\\') m_ctxSourceFile = p + 1;
    }
  }
}

BOOL DebLogger::Print(LPCWSTR format, va_list args) {
  // A line printed without its context still holds the lock while it is written.
  if (m_ctxThread != GetCurrentThreadId()) {
    EnterCriticalSection(&m_lock);
    m_ctxThread = GetCurrentThreadId();
  }
  WCHAR message[kLineChars + 1];
  message[0] = 0;
  // An error code in the context replaces the caller's text with the system's message for it;
  // format and args are then unused. If the system has no message, the line goes out with an empty
  // one.
  if (m_ctxErrorCode != 0) {
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, m_ctxErrorCode, 0, message,
                   kLineChars + 1, nullptr);
  } else if (format != nullptr) {
    StringCchVPrintfW(message, kLineChars + 1, format, args);
  }
  return Output(message);
}

// Writes low byte first, to match the FF FE mark that OpenLogFile puts at the start: 'A' goes out
// as 41 00.
void DebLogger::WriteFileText(LPCWSTR text, size_t length) {
  std::string bytes(length * 2, '\0');
  for (size_t i = 0; i < length; ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  DWORD written = 0;
  WriteFile(m_hLogFile, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Ends what SetContext or Print began: it leaves with the lock released and the context empty.
// Called without either, it takes the lock itself.
BOOL DebLogger::Output(LPCWSTR message) {
  if (m_ctxThread != GetCurrentThreadId()) {
    EnterCriticalSection(&m_lock);
    m_ctxThread = GetCurrentThreadId();
  }
  LPCWSTR severity = m_ctxSeverity < 5 ? kSeverityLetters[m_ctxSeverity] : u"?";
  LPCWSTR zoneName = m_ctxZone < MAX_ZONE_ID ? m_zones[m_ctxZone].shortName : u"";
  bool withThread = m_ctxZone < MAX_ZONE_ID && (m_zones[m_ctxZone].flags & 2) != 0;
  LPCWSTR title = GetExeFileTitle();
  DWORD tid = GetCurrentThreadId();
  auto format = [&](WCHAR* out, DWORD capacity) {
    if (m_ctxSourceFile == nullptr) {
      if (withThread) {
        StringCchPrintfW(out, capacity, u"[A][%s][%s][%s][%u]%s\n", severity, title, zoneName, tid, message);
      } else {
        StringCchPrintfW(out, capacity, u"[A][%s][%s][%s]%s\n", severity, title, zoneName, message);
      }
    } else if (withThread) {
      StringCchPrintfW(out, capacity, u"[A][%s][%s][%s][%u]%s#%d;%s\n", severity, title, zoneName, tid,
                       m_ctxSourceFile, m_ctxLine, message);
    } else {
      StringCchPrintfW(out, capacity, u"[A][%s][%s][%s]%s#%d;%s\n", severity, title, zoneName, m_ctxSourceFile,
                       m_ctxLine, message);
    }
  };
  if (m_wOutputType & 1) {
    WCHAR line[kLineChars + 2 * MAX_PATH + 64];
    format(line, kLineChars + 2 * MAX_PATH + 64);
    OutputDebugStringW(line);
  }
  if (m_hLogFile != INVALID_HANDLE_VALUE && (m_wOutputType & 2)) {
    // A file line is held to 1024 characters with its prefix, so a long message is cut sooner here
    // than in the debug output.
    WCHAR line[kLineChars + 1];
    format(line, kLineChars + 1);
    // The file is opened shared for writing, so its end may have moved since the last line.
    SetFilePointer(m_hLogFile, 0, nullptr, FILE_END);
    WriteFileText(line, static_cast<size_t>(lstrlenW(line)));
  }
  // Cleared while the lock is still held. A leftover error code would replace the next text, and a
  // leftover thread id would make this thread skip taking the lock next time.
  m_ctxZone = m_ctxSeverity = m_ctxErrorCode = 0;
  m_ctxSourceFile = nullptr;
  m_ctxLine = 0;
  m_ctxThread = 0;
  LeaveCriticalSection(&m_lock);
  return TRUE;
}

DWORD DebLogger::OpenLogFile(LPCWSTR path) {
  if (m_hLogFile != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hLogFile);
    m_hLogFile = INVALID_HANDLE_VALUE;
  }
  // Mode 0 starts a fresh log; other modes append, since OPEN_ALWAYS keeps an existing file.
  if (m_wFileMode == 0) DeleteFileW(path);
  m_hLogFile = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hLogFile == INVALID_HANDLE_VALUE) {
    Trace(u"Failed to create log file %s\n", path);
    return 1;
  }
  // The byte-order mark belongs at the very start, so it is written just to an empty file.
  if (GetFileSize(m_hLogFile, nullptr) == 0) {
    DWORD written = 0;
    WriteFile(m_hLogFile, "\xFF\xFE", 2, &written, nullptr);
  }
  SetFilePointer(m_hLogFile, 0, nullptr, FILE_END);
  return 0;
}

// On FALSE the two outputs are left untouched.
BOOL DebLogger::GetExeVersionInfo(DWORD* versionMS, DWORD* versionLS) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  WCHAR module[MAX_PATH];
  if (GetModuleFileNameW(nullptr, module, MAX_PATH) == 0) {
    Debug(u"[%02d:%02d:%02d][DebLog]Failed to GetModuleFileName in GetExeVersionInfo\n", t.wHour, t.wMinute,
          t.wSecond);
    return FALSE;
  }
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(module, &handle);
  if (size == 0) return FALSE;  // no version information
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(module, handle, size, block.data())) {
    Debug(u"[%02d:%02d:%02d][DebLog]Failed to GetFileVersionInfo from %s\n", t.wHour, t.wMinute, t.wSecond, module);
    return FALSE;
  }
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", &fixed, &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    Debug(u"[%02d:%02d:%02d][DebLog]Failed to VerQueryValue from %s\n", t.wHour, t.wMinute, t.wSecond, module);
    return FALSE;
  }
  // VerQueryValueW points into block, so the structure is copied out before block goes away.
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, fixed, sizeof info);
  *versionMS = info.dwFileVersionMS;
  *versionLS = info.dwFileVersionLS;
  return TRUE;
}

BOOL DebLogger::WriteExeInfo() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  LPCWSTR title = GetExeFileTitle();
  if (m_hLogFile == INVALID_HANDLE_VALUE) {
    Debug(u"[%02d:%02d:%02d][%s.exe][DebLog]File handle is invalid in WriteExeInfo\n", t.wHour, t.wMinute, t.wSecond,
          title);
    return FALSE;
  }
  WCHAR line[kLineChars + 1];
  DWORD ms = 0, ls = 0;
  if (GetExeVersionInfo(&ms, &ls)) {
    // Each half holds two 16-bit parts: 0x00010002 and 0x00030004 print as 1.2.3.4.
    StringCchPrintfW(line, kLineChars + 1, u"[%02d:%02d:%02d][%s.exe][Version : %d.%d.%d.%d]\r\n", t.wHour, t.wMinute,
                     t.wSecond, title, ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
  } else {
    StringCchPrintfW(line, kLineChars + 1, u"[%02d:%02d:%02d][%s.exe]\r\n", t.wHour, t.wMinute, t.wSecond, title);
  }
  WriteFileText(line, static_cast<size_t>(lstrlenW(line)));
  OutputDebugStringW(line);
  return TRUE;
}

// ---- the global functions -----------------------------------------------------------------

void DebLogStartup() {
  static std::once_flag once;
  // Runs once even when GetInstance gives null; the pointer then stays null and the calls below
  // return FALSE.
  std::call_once(once, [] { g_pDebLogger = DebLogger::GetInstance(); });
}

void DebLogUseLogger(DebLogger* logger) { g_pDebLogger = logger; }

BOOL DebLogRegisterZone(DWORD zoneId, LPCWSTR zoneName, LPCWSTR sourceFile, int line) {
  if (g_pDebLogger == nullptr) {
    Debug(u"[%s#%d][%d][%s]Initialize DebLog Failed ! \r\n", sourceFile, line, zoneId, zoneName);
    return FALSE;
  }
  return g_pDebLogger->RegisterZone(zoneId, zoneName, sourceFile, line);
}

BOOL DebLogIsEnabled(DWORD zone, DWORD severity) {
  return g_pDebLogger != nullptr && g_pDebLogger->IsEnabled(zone, severity) ? TRUE : FALSE;
}

// TRUE means the calling thread now holds the logger's lock and must go on to DebLogPrint.
BOOL DebLogSetContext(DWORD zone, DWORD severity, DWORD errorCode, LPCWSTR sourceFile, int line) {
  if (g_pDebLogger == nullptr) return FALSE;
  g_pDebLogger->SetContext(zone, severity, errorCode, sourceFile, line);
  return TRUE;
}

BOOL DebLogPrint(LPCWSTR format, ...) {
  if (g_pDebLogger == nullptr) return FALSE;
  va_list args;
  va_start(args, format);
  BOOL ok = g_pDebLogger->Print(format, args);
  va_end(args);
  return ok;
}
