// Libraries loaded by name, version resources, and starting programs.
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "sync_objects.h"

// Carries Win32-style calls for loading libraries, reading version data and starting programs over
// to dlopen, ELF sections and posix_spawn. Device paths are cut to their last component, and that
// name is matched ignoring case against host folders, so the folder part of a path has no
// influence. Loaded libraries are handle objects plus a table from host path to handle, and the
// table and the reference counts change under one recursive mutex. Each started program is
// followed by a detached thread that signals its process object and then lowers a shared count, on
// which PlatformWaitForStartedPrograms waits.
extern char** environ;

namespace platform {
namespace {

// The type that a "DllMain" symbol found by dlsym is cast to, so a library that exports this name
// must give it exactly this signature.
typedef BOOL (*DllEntryProc)(HINSTANCE instance, DWORD reason, LPVOID reserved);

// One loaded library, owned by the handle table. Dropping the object does not unload anything:
// whoever removes the handle also calls dlclose.
struct ModuleObject : Object {
  ModuleObject() : Object(Kind::Module) {}
  void* library = nullptr;
  // The object's key in Loaded(). It must stay as it was at insertion, since FreeLibrary erases
  // the table entry by it.
  std::string hostPath;
  std::u16string deviceName;  // "Foo.dll" as asked for
  // Starts at 1 for the load that creates the object. Each further LoadLibraryW of the same host
  // path adds one, and FreeLibrary unloads when it reaches 0.
  int references = 1;
};

// Recursive: a library's static destructors, run by dlclose, may free the libraries it loaded.
std::recursive_mutex g_moduleMutex;
// Call with g_moduleMutex held. The map is allocated once and not destroyed, so libraries freed by
// static destructors at exit still find it.
std::map<std::string, HMODULE>& Loaded() {
  static auto* loaded = new std::map<std::string, HMODULE>;
  return *loaded;
}

// The last component of a device path.
std::u16string FileNamePart(LPCWSTR path) {
  // The path must not be null, which the callers check first. "\Windows\Foo.dll" gives "Foo.dll",
  // and a path that ends in a separator gives an empty name.
  std::u16string name(path);
  size_t cut = name.find_last_of(u"\\/");
  return cut == std::u16string::npos ? name : name.substr(cut + 1);
}

bool EndsWithNoCase(const std::u16string& s, std::u16string_view suffix) {
  // The length test comes first because the subtraction would wrap around for a string shorter
  // than the suffix.
  return s.size() >= suffix.size() && EqualsNoCase(std::u16string_view(s).substr(s.size() - suffix.size()), suffix);
}

// The file of the folder named name ignoring case, when it is a regular file.
bool FindInFolder(const std::string& folder, const std::u16string& name, std::string* path) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (!EqualsNoCase(Utf8ToUtf16(e->d_name), name)) continue;
    std::string candidate = folder + "/" + e->d_name;
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts, while a folder of the same
    // name is passed over and the scan goes on.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      *path = candidate;
      found = true;
      // Without an exact spelling the scan runs to the end, and the last match in directory order
      // stays in *path.
      if (Utf8ToUtf16(e->d_name) == name) break;  // an exact spelling wins
    }
  }
  closedir(dir);
  return found;
}

bool FindInProgramFolder(const std::u16string& name, std::string* path) {
  return FindInFolder(PlatformProgramFolder(), name, path);
}

// A library is looked for in the program folder, then in the folders TYPHRA_LIBRARY_PATH
// lists (separated by ':'), the library search of the device.
bool FindLibrary(const std::u16string& name, std::string* path) {
  // The program folder comes first, so a listed folder cannot replace a library that is present
  // there.
  if (FindInProgramFolder(name, path)) return true;
  const char* extra = std::getenv("TYPHRA_LIBRARY_PATH");
  std::string folders = extra != nullptr ? extra : "";
  size_t start = 0;
  // The bound is inclusive so that the last entry is handled too. For "a:b" start takes 0 and 2,
  // then 4 ends the loop; an empty variable gives one pass with an empty entry, which is skipped.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && FindInFolder(folder, name, path)) return true;
    start = end + 1;
  }
  return false;
}

std::string ExeTitle() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "program";
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(exe.find_last_of('/') + 1);
}

// The programs this process started that have not ended yet.
struct StartedPrograms {
  std::mutex mutex;
  std::condition_variable ended;
  // Guarded by mutex. It is raised before the watching thread exists, so that thread cannot lower
  // it first.
  int running = 0;
};
StartedPrograms& Started() {
  // Not destroyed at exit, because detached threads may still be using the mutex and the condition
  // variable then.
  static auto* started = new StartedPrograms;
  return *started;
}

// The file that takes a started program's output: "\\Temp\\<name>.out" of the device root,
// appended to; /dev/null when it cannot be made.
int OpenProgramOutput(const std::u16string& name) {
  std::string path;
  int fd = -1;
  if (PlatformResolvePath((u"\\Temp\\" + name + u".out").c_str(), &path) &&
      MakeFolders(path.substr(0, path.find_last_of('/')))) {
    // The close-on-exec flag is not carried over to the copies made by dup2, so the child keeps
    // its standard streams but not this extra descriptor. Appending keeps the output of earlier
    // runs.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  return fd >= 0 ? fd : open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// Starts one of our programs named by a device path, without waiting.
BOOL StartProgram(LPCWSTR file, const std::u16string& commandLine, PROCESS_INFORMATION* info) {
  if (file == nullptr || file[0] == 0) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::u16string name = FileNamePart(file);
  if (EndsWithNoCase(name, u".exe")) name.resize(name.size() - 4);
  std::string program;
  // ".exe" alone leaves an empty name and is refused here. FindInProgramFolder must run before
  // access, as it fills in program.
  if (name.empty() || !FindInProgramFolder(name, &program) || access(program.c_str(), X_OK) != 0) {
    return Fail(ERROR_FILE_NOT_FOUND, FALSE);
  }
  std::string argument = Utf16ToUtf8(commandLine);
  // The whole command line becomes one argument and is not split at blanks: "a b" arrives as a
  // single argv[1]. The pointers refer into program and argument, so both strings must stay
  // unchanged until posix_spawn has returned.
  std::vector<char*> argv{program.data()};
  if (!argument.empty()) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The child runs on this process's device root. A script that drives this process is
  // not the child's: replayed there, its taps and soft keys would act on the child's own
  // data (ticking and deleting words, for one).
  std::string rootVariable = "TYPHRA_DEVICE_ROOT=" + PlatformDeviceRoot();
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    // 19 and 20 are the lengths of the two names including "=", so a longer variable name with the
    // same beginning is kept. The old root entry is left out because the new one is added below,
    // which leaves exactly one.
    if (std::strncmp(*e, "TYPHRA_DEVICE_ROOT=", 19) != 0 && std::strncmp(*e, "TYPHRA_SCENE_SCRIPT=", 20) != 0) {
      envp.push_back(*e);
    }
  }
  envp.push_back(rootVariable.data());
  envp.push_back(nullptr);

  // Its output goes to a file of its own rather than into this process's.
  int output = OpenProgramOutput(Utf8ToUtf16(program.substr(program.find_last_of('/') + 1)));
  // The child reads end of file at once instead of taking input meant for this process.
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  }
  pid_t pid = 0;
  // posix_spawn returns the error number itself and does not report through errno, hence
  // ErrorFromErrno(r) below.
  int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (output >= 0) close(output);
  if (input >= 0) close(input);
  if (r != 0) return Fail(ErrorFromErrno(r), FALSE);

  auto process = std::make_shared<SignalObject>(Kind::Process);
  {
    // Counted before the thread starts, so a wait that begins right after this function returns
    // already sees the program.
    std::lock_guard<std::mutex> lock(Started().mutex);
    ++Started().running;
  }
  // The thread holds its own reference to the process object, so the caller may close both handles
  // while the program still runs. waitpid also collects the ended child, which would otherwise
  // stay as a zombie.
  std::thread([pid, process] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A normal end gives the exit code, and an end by signal 9 gives 0xC0000009. The object is
    // signalled before the count drops, so once the count is seen at 0 the exit codes are in
    // place.
    process->Signal(WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 0xC0000000u | WTERMSIG(status));
    std::lock_guard<std::mutex> lock(Started().mutex);
    --Started().running;
    Started().ended.notify_all();
  }).detach();
  if (info != nullptr) {
    // Both handles refer to the same object, so waiting on the thread handle means waiting for the
    // program. Each has to be closed by itself.
    info->hProcess = InsertHandle(process);
    info->hThread = InsertHandle(process);
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The block of the version resource section, after the checks a reader relies on.
bool IsVersionBlock(const void* data, size_t size) {
  if (size < sizeof(PlatformVersionBlock)) return false;
  PlatformVersionBlock b;
  // Copied out because the bytes may come from a caller's buffer that is not aligned for the
  // struct.
  std::memcpy(&b, data, sizeof b);
  return b.wLength == sizeof(PlatformVersionBlock) && b.wValueLength == sizeof(VS_FIXEDFILEINFO) &&
         std::u16string_view(b.szKey) == u"VS_VERSION_INFO" && b.value.dwSignature == VS_FFI_SIGNATURE;
}

// The host file of one of our programs or libraries named by a device path.
bool FindModuleFile(LPCWSTR fileName, std::string* path) {
  if (fileName == nullptr || fileName[0] == 0) return false;
  std::u16string name = FileNamePart(fileName);
  // Turns "Foo.dll" into "libFoo.so" and, below, "Foo.exe" into "Foo". Only the program folder is
  // searched here, not the folders of TYPHRA_LIBRARY_PATH.
  if (EndsWithNoCase(name, u".dll")) return FindInProgramFolder(u"lib" + name.substr(0, name.size() - 4) + u".so", path);
  if (EndsWithNoCase(name, u".exe")) name.resize(name.size() - 4);
  return !name.empty() && FindInProgramFolder(name, path);
}

// Reads the version section of an ELF file (64-bit, little-endian, as we build them).
bool ReadVersionBlock(LPCWSTR fileName, std::vector<BYTE>* block) {
  std::string path;
  if (!FindModuleFile(fileName, &path)) return Fail(ERROR_FILE_NOT_FOUND, false);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrorFromErrno(errno), false);
  // Succeeds only for a full read, so a truncated file counts as having no version. Offsets come
  // from the file itself, and one above INT64_MAX would turn negative as off_t.
  auto readAt = [fd](void* to, size_t size, std::uint64_t at) {
    return at <= static_cast<std::uint64_t>(INT64_MAX) &&
           pread(fd, to, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
  };
  bool found = false;
  Elf64_Ehdr header{};
  // The entry size must equal sizeof(Elf64_Shdr) because the section offsets below are computed
  // with that size, and the name table's index must lie within the section count.
  if (readAt(&header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
      header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shstrndx < header.e_shnum) {
    Elf64_Shdr names{};
    if (readAt(&names, sizeof names, header.e_shoff + std::uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr))) {
      const std::string wanted = PLATFORM_VERSION_SECTION;
      for (unsigned i = 0; i < header.e_shnum && !found; ++i) {
        Elf64_Shdr section{};
        // Room for one character more than the wanted name plus a zero. That extra character makes
        // a longer section name with the same beginning compare unequal.
        char name[sizeof PLATFORM_VERSION_SECTION + 1] = {};
        if (!readAt(&section, sizeof section, header.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr)) ||
            section.sh_type != SHT_PROGBITS || section.sh_name >= names.sh_size ||
            section.sh_size < sizeof(PlatformVersionBlock)) {
          continue;
        }
        // Cannot wrap, since sections whose name offset lies at or beyond the table's end were
        // passed over above.
        std::uint64_t left = names.sh_size - section.sh_name;
        size_t take = static_cast<size_t>(std::min<std::uint64_t>(left, sizeof name - 1));
        if (!readAt(name, take, names.sh_offset + section.sh_name) || wanted != name) continue;
        block->resize(sizeof(PlatformVersionBlock));
        // A section with the right name but unfit contents leaves found false, and the loop goes
        // on to the next one. The block is meaningful only when the function returns true.
        found = readAt(block->data(), block->size(), section.sh_offset) && IsVersionBlock(block->data(), block->size());
      }
    }
  }
  close(fd);
  return found ? true : Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, false);
}

}  // namespace
}  // namespace platform

using namespace platform;

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) return Fail(ERROR_INVALID_PARAMETER, HMODULE(nullptr));
  std::u16string name = FileNamePart(fileName);
  // "Foo.dll" and "Foo" both lead to "libFoo.so".
  std::u16string stem = EndsWithNoCase(name, u".dll") ? name.substr(0, name.size() - 4) : name;
  std::string path;
  if (stem.empty() || !FindLibrary(u"lib" + stem + u".so", &path)) {
    return Fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
  }
  // Held from the table lookup through the entry point, so two threads cannot load the same
  // library twice. The entry point may itself load or free libraries, as the mutex is recursive.
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  if (auto it = Loaded().find(path); it != Loaded().end()) {
    // A repeated load returns the same handle and does not call DllMain again. When the handle no
    // longer resolves, the library is opened anew and the table entry is overwritten.
    if (auto m = Lookup<ModuleObject>(it->second, Kind::Module)) {
      ++m->references;
      SetLastError(ERROR_SUCCESS);
      return it->second;
    }
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of at its first call, and RTLD_LOCAL
  // keeps the library's symbols from serving libraries loaded later.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    OutputDebugStringW((u"LoadLibraryW: " + Utf8ToUtf16(why ? why : "?") + u"\n").c_str());
    return Fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
  }
  auto module = std::make_shared<ModuleObject>();
  module->library = library;
  module->hostPath = path;
  module->deviceName = name;
  auto h = static_cast<HMODULE>(InsertHandle(module));
  if (h == nullptr) {
    dlclose(library);
    return nullptr;
  }
  // Entered before DllMain runs, so the entry point can already find its own module through
  // GetModuleHandleW.
  Loaded()[path] = h;
  // A library's entry point hears of its loading with its module handle, as on the device;
  // one that refuses is unloaded again.
  if (auto entry = reinterpret_cast<DllEntryProc>(dlsym(library, "DllMain"))) {
    if (!entry(h, DLL_PROCESS_ATTACH, nullptr)) {
      Loaded().erase(path);
      RemoveHandle(h);
      dlclose(library);
      return Fail(ERROR_DLL_INIT_FAILED, HMODULE(nullptr));
    }
  }
  SetLastError(ERROR_SUCCESS);
  return h;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
  auto m = Lookup<ModuleObject>(module, Kind::Module);
  if (!m) return nullptr;
  // A small number is an ordinal: our libraries export ordinal n under the name "Ordinal<n>".
  const auto ordinal = reinterpret_cast<std::uintptr_t>(procName);
  // The value 5 is looked up as "Ordinal5". Anything below 0x10000, null included, is taken as a
  // number and not read as a pointer.
  const std::string name = ordinal < 0x10000 ? "Ordinal" + std::to_string(ordinal) : Utf16ToUtf8(procName);
  void* symbol = dlsym(m->library, name.c_str());
  if (symbol == nullptr) return Fail(ERROR_PROC_NOT_FOUND, FARPROC(nullptr));
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  auto m = Lookup<ModuleObject>(module, Kind::Module);
  if (!m) return FALSE;
  // Only the last release goes on to the entry point and the unloading; earlier ones just lower
  // the count.
  if (--m->references > 0) return TRUE;
  // The handle is still valid while the library hears of its unloading. dlclose has to come last,
  // as the entry point's code lies in the library, and the local m keeps the object readable after
  // RemoveHandle.
  if (auto entry = reinterpret_cast<DllEntryProc>(dlsym(m->library, "DllMain"))) {
    entry(module, DLL_PROCESS_DETACH, nullptr);
  }
  Loaded().erase(m->hostPath);
  RemoveHandle(module);
  dlclose(m->library);
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (fileName == nullptr || size == 0) return Fail(ERROR_INSUFFICIENT_BUFFER, DWORD(0));
  // The result is a device path built from the module's name and does not tell where the host file
  // lies.
  std::u16string path = u"\\Windows\\";
  if (module == nullptr) {
    path += Utf8ToUtf16(ExeTitle()) + u".exe";
  } else {
    auto m = Lookup<ModuleObject>(module, Kind::Module);
    if (!m) return 0;
    path += m->deviceName;
  }
  // A short buffer gets a cut but terminated text, and size is returned. "\Windows\Foo.dll" has 16
  // characters and needs 17; with size 10 the caller receives "\Windows\" and the result 10.
  if (path.size() + 1 > size) {
    path.copy(fileName, size - 1);
    fileName[size - 1] = 0;
    return Fail(ERROR_INSUFFICIENT_BUFFER, size);
  }
  path.copy(fileName, path.size());
  fileName[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  std::vector<BYTE> block;
  // The block is read and checked in full although its size is fixed, so a nonzero result means
  // that a usable version section is there.
  if (!ReadVersionBlock(fileName, &block)) return 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
  if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  std::vector<BYTE> block;
  if (!ReadVersionBlock(fileName, &block)) return FALSE;
  if (size < block.size()) return Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
  std::memcpy(data, block.data(), block.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  // The outputs are cleared before the checks, so a failed call leaves no old pointer or length
  // behind.
  if (buffer != nullptr) *buffer = nullptr;
  if (length != nullptr) *length = 0;
  if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  // Only the root query "\" is answered. No size is passed in, so block must hold at least
  // sizeof(PlatformVersionBlock) bytes.
  if (std::u16string_view(subBlock) != u"\\" || !IsVersionBlock(block, sizeof(PlatformVersionBlock))) {
    return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
  }
  // The result points into the caller's block and stays usable only as long as that buffer does.
  auto* b = static_cast<const BYTE*>(block);
  *buffer = const_cast<BYTE*>(b + offsetof(PlatformVersionBlock, value));
  *length = sizeof(VS_FIXEDFILEINFO);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CreateProcessW(LPCWSTR imageName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR, STARTUPINFOW*, LPPROCESS_INFORMATION processInformation) {
  // Only the image name, the command line and the process information have an effect. The program
  // is taken from imageName and not from the command line, so a null image name fails.
  return StartProgram(imageName, commandLine != nullptr ? commandLine : u"", processInformation);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = Lookup<SignalObject>(process, Kind::Process);
  if (!p || exitCode == nullptr) return p ? Fail(ERROR_INVALID_PARAMETER, FALSE) : FALSE;
  *exitCode = p->exitCode.load();
  return TRUE;
}

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  info->hProcess = nullptr;
  if (info->lpVerb != nullptr && info->lpVerb[0] != 0 && lstrcmpiW(info->lpVerb, u"open") != 0) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(std::uintptr_t{31});  // no association
    return Fail(ERROR_NOT_SUPPORTED, FALSE);
  }
  PROCESS_INFORMATION pi{};
  if (!StartProgram(info->lpFile, info->lpParameters != nullptr ? info->lpParameters : u"", &pi)) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(std::uintptr_t{2});  // file not found
    return FALSE;
  }
  // This second handle on the process object is not passed on to the caller, so it is closed here
  // in either case.
  CloseHandle(pi.hThread);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = pi.hProcess;
  } else {
    CloseHandle(pi.hProcess);
  }
  // By the Win32 convention a value above 32 means success.
  info->hInstApp = reinterpret_cast<HINSTANCE>(std::uintptr_t{33});
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL PlatformWaitForStartedPrograms(DWORD milliseconds) {
  StartedPrograms& started = Started();
  std::unique_lock<std::mutex> lock(started.mutex);
  auto none = [&] { return started.running == 0; };
  // INFINITE is a number like any other to wait_for, which would give up after about 49 days, so
  // it has its own branch.
  if (milliseconds == INFINITE) {
    started.ended.wait(lock, none);
    return TRUE;
  }
  // Zero milliseconds merely tests the count. A program started during the wait is counted as well
  // and prolongs it.
  return started.ended.wait_for(lock, std::chrono::milliseconds(milliseconds), none) ? TRUE : FALSE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  // The program is no library of the table: its handle only names it (classes, file name).
  static const HMODULE kProgram = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x00400000));
  if (moduleName == nullptr) return kProgram;
  std::u16string name = FileNamePart(moduleName);
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  // The table is keyed by host path, so the device name needs a scan. The name must include its
  // extension as at loading, and no reference is added for the caller.
  for (const auto& [path, handle] : Loaded()) {
    auto m = Lookup<ModuleObject>(handle, Kind::Module);
    if (m && EqualsNoCase(m->deviceName, name)) {
      SetLastError(ERROR_SUCCESS);
      return handle;
    }
  }
  return Fail(ERROR_MOD_NOT_FOUND, HMODULE(nullptr));
}
