// The input method's log lines: zone 95, each message starting with "[Class::Method]".
#pragma once

#include "DebLog/DebLogger.h"

#define TYPHRA_LOG_ZONE 95u

// The message arguments are evaluated only when the zone is enabled, so they must have no needed
// side effects. The do-while makes the macro one statement, usable in an unbraced if.
#define TYPHRA_LOG(severity, ...)                                          \
  do {                                                                     \
    if (DebLogIsEnabled(TYPHRA_LOG_ZONE, (severity))) {                    \
      DebLogSetContext(TYPHRA_LOG_ZONE, (severity), 0, nullptr, 0);        \
      DebLogPrint(__VA_ARGS__);                                            \
    }                                                                      \
  } while (0)
