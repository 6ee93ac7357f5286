// Learning from what the user accepts and commits: database words picked from
// the list gain a reorder record, typed words the database lacks become user
// words, and committed text feeds the context ring.
#include <algorithm>

#include "common/charprops.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/stores.h"

namespace rt {
namespace {

constexpr u8 SourceUserPairCode = 7;
constexpr u8 SourceLdbPairCode = 8;
constexpr u8 SourceLdbCode = 9;
constexpr u16 Blank = 0x0020;

bool InDatabase(LinguisticState* s, const SelectionEntry& w) { return LdbFindWord(s, w) == StatusWordFound; }

EngineStatus LearnPiece(LinguisticState* s, SelectionEntry& w, u8 code, u8 fromText) {
  const u32 j = w.wordLength;
  if (fromText == 0) {
    if (j <= 1) return StatusOk;
    const u8 base = code & 0x3F;
    if (base == SourceUserPairCode || base == SourceLdbPairCode || InDatabase(s, w)) {
      w.sourceCode = SourceLdbCode;
      return RudbAddReorderWord(s, w);
    }
    RudbFindRecord(s, w, 1, true);
    return StatusOk;
  }
  if (s->cdb != nullptr) {
    CdbLearnWord(s, &w);
    CdbSetContextWord(s, w);
  }
  EngineStatus status = StatusOk;
  if (j >= 2 && !InDatabase(s, w) && RudbFindRecord(s, w, 0, false) == 0) {
    const bool trimmed = LearnTrimPunctuation(&w);
    if (!trimmed || (!InDatabase(s, w) && RudbFindRecord(s, w, 0, false) == 0)) {
      status = RudbAddWord(s, w.word, w.wordLength);
      if (status == StatusOk) return StatusOk;
    }
  }
  // A one-character piece, a known word or a failed add still counts as use.
  RudbCountUpdates(s, 1);
  return status;
}

}  // namespace

bool LearnTrimPunctuation(SelectionEntry* record) {
  const u32 n = WordLengthOf(*record);
  u32 punct = 0, digits = 0;
  for (u32 i = 0; i < n; ++i) {
    if (CharIsPunct(record->word[i]))
      ++punct;
    else if (CharIsDigit(record->word[i]))
      ++digits;
  }
  if (punct == 0 || punct + digits >= n - punct - digits) return false;
  u32 lead = 0;
  while (lead < n && CharIsPunct(record->word[lead])) ++lead;
  u32 length = n;
  while (length > lead && CharIsPunct(record->word[length - 1])) {
    --length;
    if (record->completionLength > 0) --record->completionLength;
  }
  std::copy(record->word + lead, record->word + length, record->word);
  length -= lead;
  const bool changed = length != n;
  record->wordLength = static_cast<u16>(length);
  return changed;
}

EngineStatus LearnAcceptedWords(LinguisticState* s, const SelectionEntry& record, u8 fromText) {
  if (const EngineStatus st = LingCheck(s)) return st;
  const u32 n = WordLengthOf(record);
  EngineStatus status = StatusOk;
  u32 i = 0;
  while (i < n && record.word[i] != 0) {
    if (record.word[i] == Blank) {
      ++i;
      continue;
    }
    u32 end = i;
    while (end < n && record.word[end] != Blank && record.word[end] != 0) ++end;
    SelectionEntry piece{};
    piece.sourceCode = record.sourceCode;
    piece.wordLength = static_cast<u16>(end - i);
    std::copy(record.word + i, record.word + end, piece.word);
    // The completion is the tail of the whole word, so it belongs to its last piece.
    if (end == n) piece.completionLength = std::min<u16>(record.completionLength, piece.wordLength);
    status = LearnPiece(s, piece, record.sourceCode, fromText);
    i = end;
  }
  return status;
}

}  // namespace rt
