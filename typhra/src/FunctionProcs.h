// The taps of the keyboard's function keys: shift, prediction, language, symbols, back to
// text, the Ext popup, pages. Shift and prediction keys change no state themselves: they
// tell the keys of the layout, whose sync procedures apply it.
#pragma once

#include "platform/types.h"

class AbstractKey;
class Layout;
class SipMgr;

void ShiftProc(AbstractKey* key);
void QwipProc(AbstractKey* key);
void LangProc(AbstractKey* key);
void SymProc(AbstractKey* key);
void TxtProc(AbstractKey* key);
void NavProc(AbstractKey* key);
void PgProc(AbstractKey* key);
void CloseProc(AbstractKey* key);

// The layout and the manager a key belongs to (null for a key read outside them).
Layout* KeyLayout(const AbstractKey* key);
SipMgr* KeyManager(const AbstractKey* key);
// The layout type (high byte of the id) of the key's layout; 0 without one.
DWORD KeyLayoutType(const AbstractKey* key);
// The size of the key's per-state tables: 0 for keys without states.
DWORD KeyStateCount(const AbstractKey* key);

// Opens the Ext popup (telling the target first) when it is hidden, hides it when it is
// visible.
void ToggleExtPopup(SipMgr* mgr);
void HideExtPopup(SipMgr* mgr);
