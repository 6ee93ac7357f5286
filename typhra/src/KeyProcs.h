// The four tables of named key procedures: a layout, page or key names its paint, action,
// feedback and sync procedures in its attributes, and the reader turns each name into an
// entry of the matching table.
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"

class AbstractKey;

// Events that reach keys (AbstractKey::OnEvent).
enum KeyEventKind : DWORD {
  KeyEvtSip = 0,           // a SipNotifyCode, or KeyLeave
  KeyEvtShift = 1,         // new shift state
  KeyEvtQwipSync = 2,      // prediction state of the layout type
  KeyEvtQwipToggle = 3,    // prediction state chosen by the user
  KeyEvtMultitap = 4,      // 1 commit, 0 another key acted
  KeyEvtTimer = 5,         // 0 auto-repeat tick, 2 lock
  KeyEvtQwipSet = 6,       // prediction state from another process
  KeyEvtQwipSetKeep = 7,   // the same, remembered
  KeyEvtStyle = 8,         // the text-input style
};

// The param of KeyEvtSip that tells the current key that its page stops being shown.
constexpr DWORD KeyLeave = 13;

enum FeedbackCode : DWORD {
  FbPress = 1,
  FbLock = 2,
  FbRelease = 3,
  FbLockRelease = 4,
  FbSlide = 5,
  FbLockMove = 6,
};

typedef void (*PaintProc)(AbstractKey* key, HDC dc, const RECT* paintRect, HBITMAP bitmap, int sourceX);
typedef void (*ActionProc)(AbstractKey* key);
typedef void (*FeedbackProc)(AbstractKey* key, DWORD feedbackCode);
typedef void (*SyncProc)(AbstractKey* key, DWORD kind, DWORD param);

template <typename Proc>
struct KeyProcEntry {
  LPCWSTR name;
  Proc proc;  // null: the name is known but does nothing
};

typedef KeyProcEntry<PaintProc> PaintProcEntry;
typedef KeyProcEntry<ActionProc> ActionProcEntry;
typedef KeyProcEntry<FeedbackProc> FeedbackProcEntry;
typedef KeyProcEntry<SyncProc> SyncProcEntry;

// Entry 0 of every table is "NULL", without a procedure.
constexpr int kPaintProcCount = 7;
constexpr int kActionProcCount = 15;
constexpr int kFeedbackProcCount = 9;
constexpr int kSyncProcCount = 7;
extern PaintProcEntry g_PaintProcs[kPaintProcCount];
extern ActionProcEntry g_ActionProcs[kActionProcCount];
extern FeedbackProcEntry g_FeedbackProcs[kFeedbackProcCount];
extern SyncProcEntry g_SyncProcs[kSyncProcCount];

// The first entry whose name equals the text exactly (case included); entry 0 when none does.
const PaintProcEntry* FindPaintProc(LPCWSTR name);
const ActionProcEntry* FindActionProc(LPCWSTR name);
const FeedbackProcEntry* FindFeedbackProc(LPCWSTR name);
const SyncProcEntry* FindSyncProc(LPCWSTR name);
