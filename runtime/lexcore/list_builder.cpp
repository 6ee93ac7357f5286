#include "lexcore/list_builder.h"

#include <cstring>

#include "lexcore/insert.h"

namespace rt {

void ListReset(LinguisticState* s, WordSymbInfo* w) {
  if (s->list != nullptr) std::memset(s->list->slots, 0, ListCapacityOf(*w) * sizeof(SelectionEntry));
  w->builtSymbolCount = 0;
  w->buildCount = 0;
  w->correctionCount = 0;
  w->entryCount = 0;
  w->listFlags = 0;
  w->allExplicit = 0;
  w->plainInserted = 0;
  // Address slots hold 0 in the shared block; the worst entries are found by
  // scanning the slots whenever they are needed.
  w->worstEntry = 0;
  w->worstCorrection = 0;
  std::memset(w->worstCompletion, 0, sizeof w->worstCompletion);
  std::memset(w->completionCount, 0, sizeof w->completionCount);
  w->self = 0;
  w->state = 0;
  w->entries = 0;
  w->defaultIndex = NoListPosition;
  s->symbols = w;
  for (u32 i = 0; i < ListSlots; ++i) w->order[i] = static_cast<u8>(i);
  std::memset(&w->stemEntry, 0, sizeof w->stemEntry);
}

EngineStatus ListGetEntry(LinguisticState* s, WordSymbInfo* w, SelectionEntryPublic** out, u8 position) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (out == nullptr || w == nullptr) return StatusBadParameter;
  if (w->initSignature != InitSignature) return StatusNotInitialised;
  *out = nullptr;
  if (w->changed != 0) return StatusSymbolBufferLocked;
  if (w->builtSymbolCount != w->symbolCount) return StatusNotDone;
  u32 slot = 0;
  if (position >= EntryCountOf(*w) || !ListSlotOf(*w, position, &slot) || s->list == nullptr) return StatusBadLength;
  *out = reinterpret_cast<SelectionEntryPublic*>(reinterpret_cast<u8*>(&s->list->slots[slot]) + PublicEntryOffset);
  return StatusOk;
}

EngineStatus ListBuild(LinguisticState* s, WordSymbInfo* w, u8* entryCount, u8* defaultIndex) {
  if (s == nullptr || w == nullptr || entryCount == nullptr || defaultIndex == nullptr) return StatusBadParameter;
  if (s->initSignature != InitSignature || w->initSignature != InitSignature) return StatusNotInitialised;
  *entryCount = 0;
  *defaultIndex = NoListPosition;
  return StatusNotDone;
}

EngineStatus ListAcceptEntry(LinguisticState* s, WordSymbInfo* w, u8 position) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (w == nullptr) return StatusBadParameter;
  if (w->initSignature != InitSignature) return StatusNotInitialised;
  if (position >= EntryCountOf(*w)) return StatusBadLength;
  return StatusNotDone;
}

EngineStatus ListNoteText(LinguisticState* s, const u16* text, u16 length) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (text == nullptr) return StatusBadParameter;
  if (length == 0) return StatusBadLength;
  return StatusNotDone;
}

}  // namespace rt
