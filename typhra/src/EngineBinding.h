// The panel's state (shift, prediction, the current input module, the text-input style
// flags and the settings the key procedures read) and the binding of the prediction engine:
// the sync procedure of the root layout's function key loads the two input-module
// libraries and Kbdsentry, creates the host objects the modules receive, makes a new input
// module at every layout change and publishes the keyboard window while the panel is
// selected. Everything here belongs to the host's window thread.
#pragma once

#include <vector>

#include "PaintProcs.h"  // g_uCharAreaPctg, g_uLongPressCharAreaPctg (start values 70, 40)
#include "inputmod/input_module.h"
#include "kbdsentry/exports.h"
#include "platform/types.h"
#include "platform/window.h"

class AbstractKey;
class CFloatingOSD;
class ImeSipDataHolder;
class KdbDataCallbackEx;
class MutexHolder;
class RequestCallback;
struct WordInfoBlocks;

// ---- panel state --------------------------------------------------------------------------
extern DWORD g_uImeShiftState;          // 0 none, 1 shift, 2 caps lock
extern DWORD g_uImeQwipState;           // prediction: 0 off, 1 on
extern DWORD g_uRememberedShiftState;   // shift state to restore after a layout change
extern DWORD g_bHasKeyboard;            // the device has a hardware keyboard
extern DWORD g_bPredictKeypad;          // prediction wanted on 12-key pads (0A00, 0B00)
extern DWORD g_bPredictFullPortrait;    // prediction wanted on 0D00
extern DWORD g_bPredictLandscape;       // prediction wanted on 1C00, 2200, 3200
extern DWORD g_bPredictFullLandscape;   // prediction wanted on 0C00
extern DWORD g_bEnginePathOff;          // style 4: character keys never go to the engine
extern DWORD g_bSymbolLock;             // SymbolLockEnabled == 1
extern DWORD g_bFeedbackEnabled;        // FeedbackEnabled == 1 (key bubbles)
extern std::vector<DWORD> g_vSelectedLanguages;  // primary language ids of the language key

// Heights and weights of the floating display's fonts 1-3 and of three alternative fonts,
// in this order; 0 until the index file's parameters were read.
enum FloatingFontValue : DWORD {
  FloatingFontHt,
  FloatingFontWt,
  FloatingFontHt2,
  FloatingFontWt2,
  FloatingFontHt3,
  FloatingFontWt3,
  FloatingFontHtAlt,
  FloatingFontWtAlt,
  FloatingFontHtAlt2,
  FloatingFontWtAlt2,
  FloatingFontHtAlt3,
  FloatingFontWtAlt3,
  FloatingFontValueCount,
};
extern DWORD g_uFloatingFontValues[FloatingFontValueCount];

// ---- engine binding -----------------------------------------------------------------------
extern rt::IInputKeyboard* g_pIInputKeyboard;  // the current input module, owned; may be null
// Kbdsentry's getKeyboardTargetImeStatus; null when unbound.
extern kbdsentry::GetKeyboardTargetImeStatusFn g_pfnGetKeyboardTargetImeStatus;
extern HMODULE g_hPredimod;
extern HMODULE g_hStrokemod;
extern HMODULE g_hKbdsentry;
extern MutexHolder* g_pSharedMemoryLock;  // "QorSharedMemoryLock"
extern MutexHolder* g_pLockApi;           // "QorLockApi", handed to every input module
extern RequestCallback* g_pRequestCallback;
extern WordInfoBlocks* g_pWordInfoBlocks;
extern KdbDataCallbackEx* g_pKdbDataCallback;
extern ImeSipDataHolder* g_pImeSipDataHolder;  // exists between SipSelected and SipDeselected
extern HREGNOTIFY g_hStyleNotify;              // watch of CurrentQORStyle
extern CFloatingOSD* g_pFloatingOSD;           // the bubble and chooser display; may be null

// The sync procedure of the root layout's function key: turns the panel's lifecycle codes
// (KeyEvtSip) into engine work.
void SyncSipStateProc(AbstractKey* key, DWORD kind, DWORD param);

// Shift state 0, 1 or 2, kept in step with the input module; other values change nothing.
void SetImeShiftState(DWORD state);
// Prediction state 0 or 1, kept in step with the input module; with bIssueImeCmd the target
// is told (119/120, or 125/126 for a user's action); other values change nothing.
void SetImeQwipState(DWORD state, DWORD bIssueImeCmd, DWORD bUserCmd);

// Closes and deletes the current input module, if any.
void ReleaseInputModule();
// Whether the keyboard target takes engine input: Kbdsentry's answer, no when unbound.
bool TargetTakesEngineInput();
// Layout types served by the 12-key input module (0A00, 0B00).
bool IsP12LayoutType(DWORD type);
// Back to the start values of library load, releasing what is bound (for a test that starts
// again in the same process).
void ResetImeState();
