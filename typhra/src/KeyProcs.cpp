#include "KeyProcs.h"

#include "FunctionProcs.h"
#include "CharProcs.h"
#include "EngineBinding.h"
#include "FeedbackProcs.h"
#include "PaintProcs.h"
#include "SyncProcs.h"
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
    {u"NULL", nullptr},          {u"SendPropProc", SendPropProc},    {u"SendCharProc", SendCharProc},
    {u"SendMultiCharProc", SendMultiCharProc}, {u"SendRegCharProc", SendRegCharProc}, {u"SendP12CharProc", SendP12CharProc},
    {u"ShiftProc", ShiftProc},     {u"QwipProc", QwipProc},        {u"LangProc", LangProc},
    {u"SymProc", SymProc},       {u"TxtProc", TxtProc},         {u"NavProc", NavProc},
    {u"PgProc", PgProc},        {u"UrlLProc", UrlLProc},        {u"CloseProc", CloseProc},
};

FeedbackProcEntry g_FeedbackProcs[kFeedbackProcCount] = {
    {u"NULL", nullptr},
    {u"FloatingPropProc", FloatingPropProc},
    {u"FloatingCharProc", FloatingCharProc},
    {u"FloatingShiftProc", FloatingShiftProc},
    {u"FloatingQwipProc", FloatingQwipProc},
    {u"FloatingP12SpcProc", FloatingP12SpcProc},
    {u"FloatingLangProc", FloatingLangProc},
    {u"FloatingPageKeyProc", FloatingPageKeyProc},
    {u"FloatingUrlLProc", FloatingUrlLProc},
};

SyncProcEntry g_SyncProcs[kSyncProcCount] = {
    {u"NULL", nullptr},         {u"SyncPropProc", SyncPropProc},  {u"SyncSipStateProc", SyncSipStateProc},
    {u"SyncCharProc", SyncCharProc}, {u"SyncShiftProc", SyncShiftProc}, {u"SyncQwipProc", SyncQwipProc},
    {u"SyncNavProc", SyncNavProc},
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
