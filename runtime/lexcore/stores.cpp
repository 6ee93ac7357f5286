#include "lexcore/stores.h"

#include <cstring>

#include "common/charprops.h"
#include "lexcore/ldb.h"

namespace rt {
namespace {

EngineStatus SetPairFlag(LinguisticState* s, u32 flag, bool on) {
  if (const EngineStatus st = LingCheck(s)) return st;
  // Switching off works without an image too; the answer still says there is none.
  if (!on) s->flags &= ~flag;
  if (s->asdb == nullptr) return StatusNoAsdb;
  if (on) s->flags |= flag;
  return StatusOk;
}

// The registered image of a store, or the status of its absence.
EngineStatus NeedImage(const LinguisticState* s, const u8* image, EngineStatus absent) {
  if (const EngineStatus st = LingCheck(s)) return st;
  return image == nullptr ? absent : StatusNotDone;
}

// A user-word operation: its word, then the store's image.
EngineStatus NeedWordAndImage(const LinguisticState* s, const u16* word) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (word == nullptr) return StatusBadParameter;
  return NeedImage(s, s->rudb, StatusNoUserStore);
}

u16 NativeU16(const u8* p) {
  u16 v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// --- Auto-substitution pairs ---------------------------------------------------------

EngineStatus AsdbRegister(LinguisticState* s, u8*, u16, StoreWriteCallback) {
  if (const EngineStatus st = LingCheck(s)) return st;
  return StatusNotDone;
}

EngineStatus AsdbReset(LinguisticState* s) { return NeedImage(s, s != nullptr ? s->asdb : nullptr, StatusNoAsdb); }
EngineStatus AsdbEnableUserPairs(LinguisticState* s) { return SetPairFlag(s, FlagUserPairs, true); }
EngineStatus AsdbDisableUserPairs(LinguisticState* s) { return SetPairFlag(s, FlagUserPairs, false); }
EngineStatus AsdbEnableLdbPairs(LinguisticState* s) { return SetPairFlag(s, FlagLdbPairs, true); }
EngineStatus AsdbDisableLdbPairs(LinguisticState* s) { return SetPairFlag(s, FlagLdbPairs, false); }

EngineStatus AsdbAddPair(LinguisticState* s, const u16* shortcut, const u16* substitution, u16, u16) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr || substitution == nullptr) return StatusBadParameter;
  return NeedImage(s, s->asdb, StatusNoAsdb);
}

EngineStatus AsdbDeletePair(LinguisticState* s, const u16* shortcut, u16) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr) return StatusBadParameter;
  return NeedImage(s, s->asdb, StatusNoAsdb);
}

EngineStatus AsdbGetPair(LinguisticState* s, u16* shortcut, u16* shortcutLength, u16* substitution,
                         u16* substitutionLength, u8) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr || shortcutLength == nullptr || substitution == nullptr || substitutionLength == nullptr)
    return StatusBadParameter;
  return NeedImage(s, s->asdb, StatusNoAsdb);
}

EngineStatus AsdbGetSubstitution(LinguisticState* s, const u16* shortcut, u16, u16*, u16*) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (shortcut == nullptr) return StatusBadParameter;
  return NeedImage(s, s->asdb, StatusNoAsdb);
}

EngineStatus AsdbCount(LinguisticState* s, u16* count) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (count == nullptr) return StatusBadParameter;
  return NeedImage(s, s->asdb, StatusNoAsdb);
}

void AsdbSyncLdbPairs(LinguisticState* s, u8 /*force*/) {
  s->pairs = LdbPairBlock{};
  s->asdbRecordCursor = 0;
  s->asdbPairCursor = 0;
  if (s->asdb == nullptr || (s->language & 0xFF) == 0 || !LdbLoaded(s)) return;
  LdbFindPairBlock(s);
  // Bringing the image's language entry up to date comes with the store.
}

bool AsdbLdbPairEnabled(const LinguisticState* s, u16 language, u16 index) {
  if (s->asdb == nullptr || (language & 0xFF) == 0) return false;
  for (u32 i = 0; i < AsdbLanguageCount; ++i) {
    const u8* entry = s->asdb + AsdbLanguageEntries + i * AsdbLanguageEntrySize;
    const u16 id = NativeU16(entry);
    if (id == 0 || (id & 0xFF) != (language & 0xFF)) continue;
    const u16 pairs = NativeU16(entry + 2);
    if (index >= pairs || index >= 256) return false;
    const u8* bitmap = entry + 6;
    return ((bitmap[index / 8] >> (index % 8)) & 1) != 0;
  }
  return false;
}

EngineStatus AsdbAddCandidates(LinguisticState*, u16, u16, u8, u8) { return StatusOk; }

// --- Context ring ----------------------------------------------------------------------

EngineStatus CdbRegister(LinguisticState* s, u8*, u16, StoreWriteCallback) {
  if (const EngineStatus st = LingCheck(s)) return st;
  return StatusNotDone;
}

EngineStatus CdbReset(LinguisticState* s) { return NeedImage(s, s != nullptr ? s->cdb : nullptr, StatusNoCdb); }

EngineStatus CdbCloseWord(LinguisticState* s) {
  if (const EngineStatus st = LingCheck(s)) return st;
  // The separator goes into the ring, which needs an image; the word closes anyway.
  s->contextLength = 0;
  return StatusOk;
}

EngineStatus CdbSetContextWords(LinguisticState* s, const u16* text, u16 n) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (text == nullptr) return StatusBadParameter;
  if (n > EntryChars) return StatusOutOfRange;
  u32 length = 0;
  for (u32 i = 0; i < n; ++i) {
    if (CharIsSpace(text[i]) && i + 1 < n) {
      length = 0;
      continue;
    }
    s->contextWord[length++] = CharToLower(text[i]);
  }
  s->contextLength = static_cast<u8>(length);
  return StatusOk;
}

EngineStatus CdbAddCandidates(LinguisticState*, u16, u16, u8, u8) { return StatusOk; }

// --- User words --------------------------------------------------------------------------

EngineStatus RudbRegister(LinguisticState* s, u8*, u32, StoreWriteCallback) {
  if (const EngineStatus st = LingCheck(s)) return st;
  return StatusNotDone;
}

EngineStatus RudbDeleteAllWords(LinguisticState* s) {
  return NeedImage(s, s != nullptr ? s->rudb : nullptr, StatusNoUserStore);
}

EngineStatus RudbAddWord(LinguisticState* s, const u16* word, u16) { return NeedWordAndImage(s, word); }
EngineStatus RudbFindWord(LinguisticState* s, const u16* word, u16) { return NeedWordAndImage(s, word); }
EngineStatus RudbDeleteWord(LinguisticState* s, const u16* word, u16) { return NeedWordAndImage(s, word); }

EngineStatus RudbWordCount(LinguisticState* s, u16* count) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (count == nullptr) return StatusBadParameter;
  return NeedImage(s, s->rudb, StatusNoUserStore);
}

EngineStatus RudbNextWord(LinguisticState* s, u16* word, u8* n, u8) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (word == nullptr || n == nullptr) return StatusBadParameter;
  return NeedImage(s, s->rudb, StatusNoUserStore);
}

EngineStatus RudbAddCandidates(LinguisticState*, u8, u16, u16, u8, u8) { return StatusOk; }

}  // namespace rt
