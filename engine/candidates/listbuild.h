// The selection list's host interface and its builder: the driver that brings the
// list up to date with the symbol buffer input length by input length, the build at
// one input length with its sources in a fixed order, the memory the builds keep
// across lengths (position words, stem records, the word ring), split candidates,
// the diagnostic list and the refinement of a finished list.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

// Kinds ListFindSplit reports.
inline constexpr u32 SplitNone = 0;
inline constexpr u32 SplitPunctClass = 1;  // a symbol of class 2
inline constexpr u32 SplitClass6 = 2;      // a punctuation-key symbol (class 6)
inline constexpr u32 SplitExact = 3;       // a single punctuation or digit character
inline constexpr u32 SplitLocked = 4;      // a locked symbol

// --- Host interface -------------------------------------------------------------
EngineStatus ListSetCompletionMode(LinguisticContext* ctx, u32 mode);
EngineStatus ListGetCompletionMode(LinguisticContext* ctx, u32* mode);
EngineStatus ListSetFlag80(LinguisticContext* ctx);
EngineStatus ListClearFlag80(LinguisticContext* ctx);
EngineStatus ListBuild(LinguisticContext* ctx, u8* entryCount, u8* defaultIndex);
EngineStatus ListGetEntry(LinguisticContext* ctx, SelectionEntry** out, u8 position);
EngineStatus ListAcceptEntry(LinguisticContext* ctx, u8 position);
EngineStatus ListNoteWordApi(LinguisticContext* ctx, const u16* text, u16 length);
EngineStatus ListNoteText(LinguisticContext* ctx, const u16* text, u16 length);

// --- Learning helpers -------------------------------------------------------------
// mode 0: an accepted list entry (slot as given); 1: committed text.
EngineStatus ListNoteWord(LinguisticContext* ctx, const u16* text, u16 length, u8 slot, int mode, u8 source);
void ListNoteShortcutWords(LinguisticContext* ctx, const u16* text, u16 length);
// StatusOk when the word changed, StatusNothingToUndo when it did not.
EngineStatus WordStripPunctuation(SelectionEntry* w);

// --- Per-position state -----------------------------------------------------------
void ListResetPositions(LinguisticContext* ctx);
void ListClearPositions(LinguisticContext* ctx, u16 first, u16 last);
u8 ListHasStemAt(LinguisticContext* ctx, u16 p);
u16 ListStemEndAt(LinguisticContext* ctx, u16 p);
void ListStorePositionWord(LinguisticContext* ctx, const SelectionEntry* w, u16 n, u16 previous);

// --- Order index --------------------------------------------------------------------
// Moves list position b + 1 up to position a.
void ListRaiseEntry(LinguisticContext* ctx, u8 a, u8 b);
void ListSortByRank(LinguisticInfo* info, int first, int last);
void ListInterleaveLanguages(LinguisticContext* ctx, u16 stemPosition, const SelectionEntry* stem);

// --- Build at one input length ------------------------------------------------------
EngineStatus ListBuildAtPosition(LinguisticContext* ctx, u8* entryCount);
void ListFindSplit(LinguisticContext* ctx, u16 a, u16* length, u32* kind);
u8 ListIsDirectMatch(LinguisticContext* ctx, const SelectionEntry* e);
// Over the list array: the kept typed word (the last one), the best direct match
// among the other entries, and whether some other entry is not a direct match.
void ListFindKeptAndBest(LinguisticContext* ctx, SelectionEntry** kept, SelectionEntry** best, bool* someNotDirect);
u8 ListSymbolsAllKind0(LinguisticContext* ctx);

// --- Builder sources, stems, position words, word ring ------------------------------
void ListAddDiagnostics(LinguisticContext* ctx);
void ListAddTextEntry(LinguisticContext* ctx, const u16* text, u16 length, u16* running);
void ListSyncStemPositions(LinguisticContext* ctx);
void ListDropStemsBeyond(LinguisticContext* ctx, u16 limit, u16 last);
void ListApplyLockedPrefix(LinguisticContext* ctx, SelectionEntry* e, u16 first);
u16 ListFindStem(LinguisticContext* ctx, u8 extra);
u16 ListStemPosition(LinguisticContext* ctx);
u16 ListStemLength(LinguisticContext* ctx, bool raw);
void ListLoadStem(LinguisticContext* ctx, SelectionEntry* e);
void ListApplySymbolCase(LinguisticContext* ctx, SelectionEntry* e);
void ListRecordStem(LinguisticContext* ctx, u16 p, const SelectionEntry* e);
void ListClipPositionWord(LinguisticContext* ctx, const SelectionEntry* e);
u16 ListPositionTypedLength(LinguisticContext* ctx, u16 m);
bool ListLoadPositionWord(LinguisticContext* ctx, SelectionEntry* e, u16 m);
bool ListCopyTypedPart(LinguisticContext* ctx, u8 m, SelectionEntry* e, const SelectionEntry* source);
void WordRingNote(LinguisticContext* ctx, const SelectionEntry* e, u16 a);
void WordRingRollBack(LinguisticContext* ctx);
bool WordRingContinuation(LinguisticContext* ctx, SelectionEntry* out, u16 a, u16 m, bool allowIncomplete);
void ListMatchStemKeys(LinguisticContext* ctx, SelectionEntry* e, u16 first, u16 count);
bool ListAddSplitCandidates(LinguisticContext* ctx, u16 a, u16 b, u32 kind, SelectionEntry* stem,
                            const SelectionEntry* prevWord, int type, u16 splitChar, u8 option);

// --- The list for one word and case steps over the list -----------------------------
// One pass over the whole input for `language`: StatusNoMoreEntries when the list is
// empty, StatusNotDone above 64 symbols.
EngineStatus ListBuildForWord(LinguisticContext* ctx, u16 language, u8* count, u8* defaultIndex);
EngineStatus ListBuildForWordCore(LinguisticContext* ctx, u16 language, u8* count);
// mode 0 all lower case, 1 first letter upper, 2 all upper, 3 as typed (rebuilt),
// 4 the next of these that changes the list. *index: the host's selected entry in,
// where that word stands afterwards out.
EngineStatus ListCycleShift(LinguisticContext* ctx, i32 mode, u8* count, u8* index);
EngineStatus ListApplyCaseMode(LinguisticContext* ctx, i32 mode, u8* count, u8* index);
int ListEntrySetCase(LinguisticContext* ctx, i32 mode, SelectionEntry* e);
void ListRemoveDuplicates(LinguisticContext* ctx);
// h = h * 65599 + unit over every word and substitution unit in list order.
u32 ListFingerprint(LinguisticContext* ctx);
EngineStatus LingGetCaseMode(LinguisticContext* ctx, i32* mode);

// --- Refinement ---------------------------------------------------------------------
void ListRefineOrder(LinguisticContext* ctx);
void ListMarkSubstitutionTwins(LinguisticContext* ctx);
void ListRemoveEntry(LinguisticContext* ctx, u8 i);
void ListMoveEntryToEnd(LinguisticContext* ctx, u8 a, u8 last);
void ListGroupByPrefix(LinguisticContext* ctx, WordSymbInfo* buffer);

// The entry shown at list position p.
inline SelectionEntry* ListEntryAt(LinguisticInfo* info, int p) { return &info->listEntries[info->listOrder[p]]; }

}  // namespace qwo
