// The device root: the host folder that holds the device's file system and registry, and
// whose path names the namespace of the named kernel objects.
//
// The root is the folder named by the environment variable TYPHRA_DEVICE_ROOT, else the
// build's device tree. Device paths ("\Windows\index.xml") resolve under it: '\' and '/'
// separate folders, names match without regard to case (ASCII and Latin-1 letters), and a
// path with a ".." component, a drive or device colon, or a leading '/' (a host path) is
// refused.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// The current device root as a host path.
PLATFORM_API std::string PlatformDeviceRoot();

// Makes hostFolder the device root of this process (created when missing) and of the
// processes it starts. Open handles keep their objects; the registry is read afresh from
// the new root and new named objects live in the new root's namespace. For tests and tools.
PLATFORM_API BOOL PlatformSetDeviceRoot(const std::string& hostFolder);

// The host files (under /dev/shm) that hold the named objects of the current root's
// namespace, with those being made. For tests and tools.
PLATFORM_API std::vector<std::string> PlatformNamedObjectFiles();

// Resolves a device path to a host path under the root. Existing folders and files are
// matched without regard to case; components that do not exist yet keep the spelling
// given. False (with ERROR_INVALID_NAME or ERROR_BAD_PATHNAME) when the path is refused.
PLATFORM_API BOOL PlatformResolvePath(LPCWSTR devicePath, std::string* hostPath);

// The folder of the running program: our built programs and libraries live there.
PLATFORM_API std::string PlatformProgramFolder();
