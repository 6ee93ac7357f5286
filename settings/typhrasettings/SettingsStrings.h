// The settings program's string table and the ids the code names. The scene files name
// further ids of the same table (string="id").
#pragma once

#include "platform/types.h"

namespace settings_strings {

constexpr UINT kTitle = 1;      // main window title
constexpr UINT kClassName = 2;  // main window class
constexpr UINT kDone = 103;
constexpr UINT kCancel = 104;
constexpr UINT kTutorial = 1013;
constexpr UINT kTutorialSubtitle = 1014;
// Landscape labels of the symbol lock and typing sound rows: the action a tap takes.
constexpr UINT kSymbolLockTurnOn = 1015;
constexpr UINT kSymbolLockTurnOff = 1016;
constexpr UINT kTypingSoundTurnOn = 1017;
constexpr UINT kTypingSoundTurnOff = 1018;
// Portrait labels and second lines of the same rows.
constexpr UINT kSymbolLockOffLabel = 1037;
constexpr UINT kSymbolLockOffLine = 1038;
constexpr UINT kTypingSoundOffLabel = 1039;
constexpr UINT kTypingSoundOffLine = 1040;
constexpr UINT kSymbolLockOnLabel = 1041;
constexpr UINT kSymbolLockOnLine = 1042;
constexpr UINT kTypingSoundOnLabel = 1043;
constexpr UINT kTypingSoundOnLine = 1044;
constexpr UINT kKeyboardTypeNames = 1300;  // 1300-1302
constexpr UINT kVersionBoxTitle = 1500;

}  // namespace settings_strings

// The program's strings as LoadString gives them: the length copied (cut to capacity - 1,
// terminated), 0 (and an empty buffer) for an id the table lacks.
int LoadSettingsString(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
