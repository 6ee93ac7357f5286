// Which keyboard layout is shown: the user's layout (a layout type and a language in the
// registry), the text-input style of the focused field and the screen orientation. The
// panel's sync procedure calls these at its lifecycle codes; the key procedures use them to
// go back to the user's layout.
#pragma once

#include <string_view>
#include <vector>

#include "platform/types.h"

class SipMgr;

// Layout types: the high byte of a layout id.
constexpr DWORD kLayoutTypeMask = 0xFF00;
constexpr DWORD kLayoutLanguageMask = 0x00FF;

// Full keyboards (0C00, 0D00) and the layouts of the engine (12-key or full).
bool IsFullLayoutType(DWORD type);
bool IsEngineLayoutType(DWORD type);
// The symbol layouts 0x1A00 to 0x1D00.
bool IsSymbolLayoutType(DWORD type);
// The screen is in portrait when it is narrower than high.
bool IsPortraitScreen();
// The symbol layout of a keyboard type: 1D00 for the portrait full keyboard, 1C00 for the
// landscape one, 1A00 for every other type.
DWORD SymbolLayoutForType(DWORD type);
// Hexadecimal numbers separated by white space, up to the first one that cannot be read.
std::vector<DWORD> ReadHexNumbers(std::u16string_view text);

// Applies the text-input style to the current layout. sync, applyRegLayout, switchByStyle
// and startTimer are flags (0 or 1): tell the keys the prediction state, go to the user's
// layout, switch layouts by style, and arm the layout-refresh timer.
void ApplyImeStyle(SipMgr* mgr, DWORD style, DWORD sync, DWORD applyRegLayout, DWORD switchByStyle, DWORD startTimer);
// Follows the screen orientation after a platform setting change.
void OnSystemSettingChange(SipMgr* mgr);
// Re-reads the input settings (symbol lock, bubbles, prediction, selected languages) and
// shows the user's layout in a selected language.
void ReloadSettings(SipMgr* mgr);

// write 0: *id := the user's layout id from the registry (logged when no layout file is
// mapped to it); write 1: stores *id as the user's layout type and language.
void UpdateRegLayoutID(SipMgr* mgr, BOOL write, DWORD* id);
// The user's layout type; a stored type that does not fit the orientation is replaced by
// the remembered type of the orientation, also in the registry.
void UpdateRegLayoutType(BOOL write, DWORD* type);
// The user's language (the low byte of a layout id).
void UpdateRegDefaultLanguage(BOOL write, DWORD* language);
// remember 1: keeps *type as the last type of the current orientation when it is one that
// orientation takes; remember 0: *type := the remembered type of the current orientation.
void RememberLayoutType(BOOL remember, DWORD* type);

// Invalidates the whole keyboard window without erasing and paints it at once.
void RefreshKeyboard(SipMgr* mgr);
