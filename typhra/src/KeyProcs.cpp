#include "KeyProcs.h"

#include "PaintProcs.h"
#include "platform/text.h"

// Procedures are bound to their names here; a name without one yet acts as "NULL" does.
PaintProcEntry g_PaintProcs[kPaintProcCount] = {
    {u"NULL", nullptr},
    {u"PaintCharProc", PaintCharProc},
    {u"PaintFuncProc", PaintFuncProc},
    {u"PaintCyclicProc", PaintCyclicProc},
    {u"PaintP12SpcProc", PaintP12SpcProc},
    {u"PaintLangProc", PaintLangProc},
    {u"PaintPageInfoProc", PaintPageInfoProc},
};

ActionProcEntry g_ActionProcs[kActionProcCount] = {
    {u"NULL", nullptr},          {u"SendPropProc", nullptr},    {u"SendCharProc", nullptr},
    {u"SendMultiCharProc", nullptr}, {u"SendRegCharProc", nullptr}, {u"SendP12CharProc", nullptr},
    {u"ShiftProc", nullptr},     {u"QwipProc", nullptr},        {u"LangProc", nullptr},
    {u"SymProc", nullptr},       {u"TxtProc", nullptr},         {u"NavProc", nullptr},
    {u"PgProc", nullptr},        {u"UrlLProc", nullptr},        {u"CloseProc", nullptr},
};

FeedbackProcEntry g_FeedbackProcs[kFeedbackProcCount] = {
    {u"NULL", nullptr},           {u"FloatingPropProc", nullptr},  {u"FloatingCharProc", nullptr},
    {u"FloatingShiftProc", nullptr}, {u"FloatingQwipProc", nullptr}, {u"FloatingP12SpcProc", nullptr},
    {u"FloatingLangProc", nullptr}, {u"FloatingPageKeyProc", nullptr}, {u"FloatingUrlLProc", nullptr},
};

SyncProcEntry g_SyncProcs[kSyncProcCount] = {
    {u"NULL", nullptr},         {u"SyncPropProc", nullptr},  {u"SyncSipStateProc", nullptr},
    {u"SyncCharProc", nullptr}, {u"SyncShiftProc", nullptr}, {u"SyncQwipProc", nullptr},
    {u"SyncNavProc", nullptr},
};

namespace {

template <typename Entry, int N>
const Entry* Find(Entry (&table)[N], LPCWSTR name) {
  if (name == nullptr) return &table[0];
  for (int i = 0; i < N; ++i) {
    if (lstrcmpW(table[i].name, name) == 0) return &table[i];
  }
  return &table[0];
}

}  // namespace

const PaintProcEntry* FindPaintProc(LPCWSTR name) { return Find(g_PaintProcs, name); }
const ActionProcEntry* FindActionProc(LPCWSTR name) { return Find(g_ActionProcs, name); }
const FeedbackProcEntry* FindFeedbackProc(LPCWSTR name) { return Find(g_FeedbackProcs, name); }
const SyncProcEntry* FindSyncProc(LPCWSTR name) { return Find(g_SyncProcs, name); }
