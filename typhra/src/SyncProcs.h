// Sync procedures: they see every event that reaches their key and keep it in step with the
// keyboard's state (shift, prediction, multi-tap commit, visibility by text-input style and
// language count, the Ext popup on a long press), and through the keys the panel state and
// the input module.
#pragma once

#include "platform/types.h"

class AbstractKey;

void SyncCharProc(AbstractKey* key, DWORD kind, DWORD param);
void SyncShiftProc(AbstractKey* key, DWORD kind, DWORD param);
void SyncQwipProc(AbstractKey* key, DWORD kind, DWORD param);
void SyncPropProc(AbstractKey* key, DWORD kind, DWORD param);
void SyncNavProc(AbstractKey* key, DWORD kind, DWORD param);
