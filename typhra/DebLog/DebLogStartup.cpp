// Starts the logger when the library that links this object is loaded.
#include "DebLogger.h"

namespace {
[[maybe_unused]] const bool g_started = (DebLogStartup(), true);
}
