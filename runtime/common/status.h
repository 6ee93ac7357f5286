// Result codes of the runtime engine libraries. Several codes above 31 are two
// higher than in the newer engine, so this table is kept apart from it.
#pragma once

#include "common/types.h"

namespace rt {

enum Status : EngineStatus {
  StatusOk = 0,
  StatusNotDone = 1,
  StatusNotInitialised = 2,
  StatusKeyboardIdZero = 3,
  StatusNoMoreEntries = 4,
  StatusSymbolBufferFull = 5,
  StatusSymbolBufferEmpty = 6,
  StatusBadLength = 7,
  StatusBufferTooSmall = 8,
  StatusBadParameter = 9,
  StatusReadFailed = 10,
  StatusBadDbFormat = 12,
  StatusWrongDbType = 14,
  StatusKdbMismatch = 15,
  StatusLdbMismatch = 16,
  StatusPageOutOfRange = 17,
  StatusOutsideKeyboard = 18,
  StatusNoKeys = 19,
  StatusWordFound = 20,
  StatusNoFit = 21,
  StatusDbCorrupt = 22,
  StatusBadDbVersion = 23,
  StatusNoCdb = 25,
  StatusStoreTooSmall = 26,
  StatusOutOfRange = 27,
  StatusStoreInUse = 28,
  StatusStoreFull = 31,
  StatusFeatureOff = 32,
  StatusNoUserStore = 34,
  StatusNotFound = 35,
  StatusSymbolBufferLocked = 36,
  StatusCharNotAllowed = 43,
  StatusTooManyChars = 44,
  StatusNoAsdb = 45,
  StatusNotLoaded = 48,
};

}  // namespace rt
