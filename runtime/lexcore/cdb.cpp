// The context ring: the words the user committed lately, separated by one
// blank, two blanks ending a context; and the words that followed the
// context word there, offered as next-word candidates.
#include <algorithm>
#include <cstring>

#include "common/charprops.h"
#include "lexcore/insert.h"
#include "lexcore/ldb_stream.h"
#include "lexcore/match.h"
#include "lexcore/stores.h"
#include "lexcore/stores_ring.h"

namespace rt {
namespace {

constexpr u16 Blank = 0x0020;

// The ring of the registered image; its length comes from the registered size.
class Ring {
 public:
  explicit Ring(LinguisticState* s) : s_(s), image_(s->cdb), length_((s->cdbSize - CdbHeaderSize) / 2) {}
  u32 Length() const { return length_; }
  u16 At(u32 i) const { return ReadNative16(image_ + CdbHeaderSize + 2 * i); }
  void Put(u32 i, u16 c) { Write(CdbHeaderSize + 2 * i, c); }
  // A position a sharing process put out of range is read within the ring.
  u32 Position() const { return ReadNative16(image_ + CdbPositionAt) % length_; }
  void SetPosition(u32 p) { Write(CdbPositionAt, static_cast<u16>(p)); }
  void Count() { Write(CdbCountAt, static_cast<u16>(ReadNative16(image_ + CdbCountAt) + 1)); }
  void SetHeader(u32 offset, u16 v) { Write(offset, v); }
  u32 Back(u32 i, u32 k) const { return (i + length_ - k % length_) % length_; }

 private:
  void Write(u32 offset, u16 v) {
    u8 bytes[2];
    std::memcpy(bytes, &v, sizeof v);
    StoreWrite(s_, s_->cdbWrite, image_ + offset, bytes, 2);
  }
  LinguisticState* s_;
  u8* image_;
  u32 length_;
};

void Reset(LinguisticState* s) {
  Ring r(s);
  r.SetHeader(CdbCountAt, 0);
  r.SetPosition(0);
  for (u32 i = 0; i < r.Length(); ++i) r.Put(i, Blank);
}

// The context word stands just before the blank before the write position.
bool RingEndsWithContext(const LinguisticState* s, const Ring& r) {
  const u32 n = s->contextLength;
  const u32 wp = r.Position();
  if (n + 1 > r.Length() || r.At(r.Back(wp, 1)) != Blank) return false;
  for (u32 k = 0; k < n; ++k)
    if (CharToLower(r.At(r.Back(wp, 2 + k))) != s->contextWord[n - 1 - k]) return false;
  return true;
}

void WriteWordAndBlank(LinguisticState* s, const u16* chars, u16 n) {
  CdbWriteChars(s, chars, n);
  if (CdbCountTrailingBlanks(s) == 0) CdbWriteChars(s, &Blank, 1);
}

}  // namespace

EngineStatus CdbRegister(LinguisticState* s, u8* image, u16 size, StoreWriteCallback write) {
  if (const EngineStatus st = LingCheck(s)) return st;
  const EngineStatus status =
      StoreTakeImage({&s->cdb, &s->cdbWrite, &s->cdbSize}, image, size, write, CdbMinSize, true);
  if (status != StatusOk && status != StatusStoreInUse) return status;
  if (image == nullptr) return status;
  const u32 length = (size - CdbHeaderSize) / 2u;
  if (ReadNative16(image) != size || ReadNative16(image + CdbPositionAt) >= length) {
    Ring(s).SetHeader(0, size);
    Reset(s);
  }
  return status;
}

EngineStatus CdbReset(LinguisticState* s) {
  if (const EngineStatus st = LingCheck(s)) return st;
  if (s->cdb == nullptr) return StatusNoCdb;
  Reset(s);
  return StatusOk;
}

void CdbWriteChars(LinguisticState* s, const u16* chars, u16 count) {
  if (s->cdb == nullptr) return;
  Ring r(s);
  const u32 R = r.Length();
  const u32 n = std::min<u32>(count, R);
  const u32 wp = r.Position();
  const u32 next = (wp + n) % R;
  for (u32 i = 0; i < n; ++i) r.Put((wp + i) % R, chars[i]);
  r.Count();
  // What is left of an older word the new characters cut in two goes.
  for (u32 q = next; q != wp && r.At(q) != Blank; q = (q + 1) % R) r.Put(q, Blank);
  r.SetPosition(next);
  r.Count();
}

u32 CdbCountTrailingBlanks(LinguisticState* s) {
  if (s->cdb == nullptr) return 0;
  const Ring r(s);
  const u32 wp = r.Position();
  if (r.At(r.Back(wp, 1)) != Blank) return 0;
  return r.At(r.Back(wp, 2)) == Blank ? 2 : 1;
}

void CdbEnsureSeparator(LinguisticState* s) {
  if (s->cdb == nullptr) return;
  for (u32 k = CdbCountTrailingBlanks(s); k < 2; ++k) CdbWriteChars(s, &Blank, 1);
}

EngineStatus CdbCloseWord(LinguisticState* s) {
  if (const EngineStatus st = LingCheck(s)) return st;
  CdbEnsureSeparator(s);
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

void CdbSetContextWord(LinguisticState* s, const SelectionEntry& record) {
  const u32 n = WordLengthOf(record);
  for (u32 i = 0; i < n; ++i) s->contextWord[i] = CharToLower(record.word[i]);
  s->contextLength = static_cast<u8>(n);
}

void CdbLearnWord(LinguisticState* s, SelectionEntry* record) {
  if (s->cdb == nullptr) return;
  const u16 n = static_cast<u16>(WordLengthOf(*record));
  if (s->contextLength != 0 && !RingEndsWithContext(s, Ring(s))) WriteWordAndBlank(s, s->contextWord, s->contextLength);
  // A shortcut or a built-in pair's word is kept as stored.
  if (AsdbFindShortcut(s, record->word, n, false, true) == 0 && s->asdb != nullptr && LdbLoaded(s))
    LdbHasPairWord(s, record->word, n, false, true);
  WriteWordAndBlank(s, record->word, n);
}

EngineStatus CdbAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction) {
  const u32 ctx = s->contextLength;
  if (s->cdb == nullptr || ctx == 0 || start != 0 || (L == 0 && (s->flags & FlagPrediction) == 0)) return StatusOk;
  if (s->symbols == nullptr) return StatusOk;
  if (CharIsPunct(s->contextWord[ctx - 1]) && !StrIsMostlyNonLetters(s->contextWord, ctx)) return StatusOk;
  const Ring r(s);
  const u32 R = r.Length(), wp = r.Position();
  EngineStatus status = StatusOk;

  // The word read last (the newer neighbour of the one being read) and the
  // word being read, as ring positions of their first characters and lengths.
  bool haveNewer = false, newerOpen = false;
  u32 newerStart = 0, newerLength = 0;
  bool inWord = false;
  u32 wordStart = 0, wordLength = 0, gap = 0, blanks = 0;
  bool stop = false;

  auto offer = [&]() {
    // The newer neighbour follows the matching word: copy it, count what of it
    // lies beyond the input, and keep it when it is mostly a word.
    if (newerOpen || newerLength < L) return;
    SelectionEntry e{};
    const u32 k0 = std::min<u32>(newerLength, EntryChars);
    u32 digits = 0, leading = 0, trailing = 0;
    bool inLeading = true;
    for (u32 i = 0; i < k0; ++i) {
      const u16 c = r.At((newerStart + i) % R);
      e.word[i] = c;
      const bool punct = CharIsPunct(c);
      if (!punct) inLeading = false;
      if (i < L) continue;
      if (CharIsDigit(c)) ++digits;
      if (punct && inLeading && L == 0) ++leading;
      trailing = punct ? trailing + 1 : 0;
    }
    u32 k = k0;
    const u32 T = digits + leading + trailing;
    bool keep;
    if (k > 2 * T) {
      keep = !(k == 1 && CharIsPunct(e.word[0]));
    } else if (k == L) {
      keep = true;
    } else if (leading != 0) {
      keep = false;
    } else {
      k -= trailing;
      keep = k >= L;
    }
    if (keep && (s->flags & FlagCompletion) == 0 && L != 0 && k != L) keep = false;
    if (!keep) return;
    e.wordLength = static_cast<u16>(k);
    e.sourceCode = SourceContext;
    e.frequency = static_cast<u16>(ListCapacityOf(*s->symbols) - BuildCountOf(*s->symbols));
    e.keyProbability = 1;
    if (L != 0) {
      status = ListAddCandidate(s, &e, start, L, pass, correction);
      if (status != StatusOk) stop = true;
    } else {
      status = CandidateScore(s, &e, 0, pass);
    }
  };
  auto finishWord = [&]() {
    if (haveNewer && gap == 1 && wordLength == ctx) {
      bool same = true;
      for (u32 i = 0; i < ctx && same; ++i) same = CharToLower(r.At((wordStart + i) % R)) == s->contextWord[i];
      if (same) offer();
    }
    newerOpen = !haveNewer && (wordStart + wordLength) % R == wp;
    haveNewer = true;
    newerStart = wordStart;
    newerLength = wordLength;
    inWord = false;
    blanks = 1;
  };
  // Backwards from the character before the write position, once round.
  for (u32 i = 1; i <= R && !stop; ++i) {
    const u32 p = r.Back(wp, i);
    if (r.At(p) == Blank) {
      if (inWord)
        finishWord();
      else
        ++blanks;
      continue;
    }
    if (!inWord) {
      inWord = true;
      wordLength = 0;
      gap = blanks;
    }
    wordStart = p;
    ++wordLength;
  }
  if (inWord && !stop) finishWord();
  return status;
}

}  // namespace rt
