// Text scans. A scan word is a run of units that are neither blank nor
// unclassified; its punctuation and digits belong to it.
#include "stores/textscan.h"

#include "candidates/ldbpairs.h"
#include "candidates/listbuild.h"
#include "core/charprops.h"
#include "core/memory.h"
#include "stores/asdb.h"
#include "stores/rudb.h"
#include "stores/supplementary.h"

namespace qwo {
namespace {

// Neither space or control (class index 0) nor without a class (7).
bool IsWordUnit(u16 c) {
  const u8 k = CharClassIndex(c);
  return k != 0 && k != 7;
}

// The scan's word record. Its language slot covers both current languages, so a
// reorder word of either counts as known, as the list would offer it.
void MakeScanWord(SelectionEntry* w, const u16* units, u16 n) {
  ZeroBytes(w, sizeof(*w));
  w->wholeWord = EntryWholeFromWord;
  w->languageSlot = 3;
  w->wordLength = n;
  CopyUnits16(w->word, units, n);
}

// A new word takes the stored spelling of a shortcut or of a built-in pair word.
void TakeStoredSpelling(LinguisticContext* ctx, SelectionEntry* w) {
  const LinguisticInfo* info = ctx->info;
  if (AsdbFindShortcut(ctx, w->word, w->wordLength, 0, 1) != 0) return;
  if (LdbHasPairWord(ctx, info->primaryLanguage, w->word, w->wordLength, 0, 1) != 0) return;
  if (LingHasSecondary(info)) LdbHasPairWord(ctx, info->secondaryLanguage, w->word, w->wordLength, 0, 1);
}

// From text[*at], the next word of 2..64 units that no language database and no
// user store knows, also stripped of its outer punctuation, in w; *at moves past it.
bool NextNewWord(LinguisticContext* ctx, const u16* text, u32 n, u32* at, SelectionEntry* w) {
  u32 i = *at;
  while (i < n) {
    while (i < n && !IsWordUnit(text[i])) ++i;
    const u32 from = i;
    while (i < n && IsWordUnit(text[i])) ++i;
    const u32 length = i - from;
    if (length < 2 || length > EntryMaxLength) continue;
    MakeScanWord(w, text + from, static_cast<u16>(length));
    if (LearnIsKnownWord(ctx, w)) continue;
    if (WordStripPunctuation(w) != StatusNothingToUndo && LearnIsKnownWord(ctx, w)) continue;
    TakeStoredSpelling(ctx, w);
    *at = i;
    return true;
  }
  *at = n;
  return false;
}

bool HasUserStore(const LinguisticContext* ctx) { return ctx->info->rudbImage != nullptr; }

// The spell check's settings for the duration of one call.
class SpellCheckSettings {
 public:
  explicit SpellCheckSettings(LinguisticInfo* info)
      : info_(info),
        flags_(info->featureFlags),
        correctionMode_(info->correctionMode),
        maxCorrections_(info->maxCorrections),
        searchMode_(info->searchMode) {
    u32 flags = (flags_ | FeatureExactWord) &
                ~(FeatureExactWordLast | FeatureExactWordMode3 | FeatureCompletions | FeatureAutoAppend);
    if (LingHasSecondary(info)) flags |= FeatureCorrectionOption;
    info->featureFlags = flags;
    info->correctionMode = 1;
    info->maxCorrections = info->listCapacity > 0 ? static_cast<u16>(info->listCapacity - 1) : 0;
    info->searchMode = 0;
  }
  ~SpellCheckSettings() {
    info_->featureFlags = flags_;
    info_->correctionMode = correctionMode_;
    info_->maxCorrections = maxCorrections_;
    info_->searchMode = searchMode_;
  }
  SpellCheckSettings(const SpellCheckSettings&) = delete;
  SpellCheckSettings& operator=(const SpellCheckSettings&) = delete;

 private:
  LinguisticInfo* info_;
  u32 flags_;
  u32 correctionMode_;
  u16 maxCorrections_;
  u32 searchMode_;
};

// The word's units as explicit symbols in their own case, marked as fixed characters.
void PutWordInBuffer(LinguisticInfo* info, const u16* units, u16 n) {
  WordSymbInfo* buffer = info->symbolBuffer;
  for (u16 k = 0; k < n; ++k) {
    const u8 index = buffer->symbolCount;
    if (SymbBufAddExplicit(buffer, units[k], CharIsUpperInternal(units[k]) ? 1 : 0, NoListIndex) != StatusOk) return;
    buffer->symbols[index].kind = SymbKindMultiTap;
    info->positionStale[index] = 0;
  }
}

// Whether the list built for the word in the buffer shows it as a known word.
bool ListShowsKnownWord(LinguisticContext* ctx, u8 count) {
  LinguisticInfo* info = ctx->info;
  for (u8 p = 1; p < count; ++p) {
    const SelectionEntry* e = ListEntryAt(info, p);
    if (e->wholeWord != 0 && e->insertedWithErrors == 0 && SourceCodeBase(e->sourceCode) != SourceCountdown) {
      return true;
    }
  }
  return false;
}

}  // namespace

EngineStatus RudbLearnFromText(LinguisticContext* ctx, const u16* text, u16 n) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (text == nullptr) return StatusBadParameter;
  if (n == 0) return StatusOutOfRange;
  if (!HasUserStore(ctx)) return StatusNoUserStore;
  SelectionEntry w;
  u32 at = 0;
  while (NextNewWord(ctx, text, n, &at, &w)) {
    const EngineStatus added = RudbAddWord(ctx, w.word, w.wordLength);
    if (added != StatusOk) return added;
  }
  return StatusOk;
}

EngineStatus RudbNextNewWord(LinguisticContext* ctx, const u16** cursor, u16* remaining, u16* out, u16 capacity,
                             u16* outLength) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (cursor == nullptr || remaining == nullptr || out == nullptr || outLength == nullptr) return StatusBadParameter;
  // Nothing left is the end of the text, the same answer as a remainder without a
  // new word, so that a host's loop ends on one status.
  if (*remaining == 0) return StatusNoMoreEntries;
  if (!HasUserStore(ctx)) return StatusNoUserStore;
  if (capacity < EntryMaxLength) return StatusOutputTooSmall;
  if (*cursor == nullptr) return StatusBadParameter;
  SelectionEntry w;
  u32 at = 0;
  if (!NextNewWord(ctx, *cursor, *remaining, &at, &w)) {
    *remaining = 0;
    return StatusNoMoreEntries;
  }
  CopyUnits16(out, w.word, w.wordLength);
  *outLength = w.wordLength;
  *cursor += at;
  *remaining = static_cast<u16>(*remaining - at);
  return StatusOk;
}

EngineStatus SpellCheckText(LinguisticContext* ctx, const u16* textStart, const u16* text, u16 n, u8* listCount,
                            const u16** word, const u16** tokenStart, u16* tokenLength) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  // A text start after the text would let the token walk read outside it.
  if (text == nullptr || textStart == nullptr || listCount == nullptr || word == nullptr || n == 0 ||
      textStart > text) {
    return StatusBadParameter;
  }
  LinguisticInfo* info = ctx->info;
  if (info->symbolBuffer == nullptr || info->symbolBuffer->initSignature != InitSignature) return StatusBadParameter;
  if (tokenStart != nullptr) *tokenStart = nullptr;
  if (tokenLength != nullptr) *tokenLength = 0;
  *listCount = 0;
  SymbBufClear(info->symbolBuffer);
  const SpellCheckSettings settings(info);

  EngineStatus lastBuild = StatusOk;
  bool split = false;
  u32 i = 0;
  while (i < n) {
    // Blanks separate words; in split mode punctuation does too and is passed over.
    auto closes = [&](u16 c) { return !IsWordUnit(c) || (split && CharIsPunct(c)); };
    while (i < n && closes(text[i])) ++i;
    if (i >= n) break;
    u32 first = i;
    while (i < n && !closes(text[i])) ++i;
    u32 last = i;  // one past the word
    const u32 length = last - first;

    bool skip = false;
    bool punctuated = false;
    u32 inner = 0;
    u32 digits = 0;
    u32 punct = 0;
    for (u32 k = first; k < last; ++k) {
      digits += CharIsDigit(text[k]);
      punct += CharIsPunct(text[k]);
    }
    if (!split) {
      const u32 letters = length - digits - punct;
      if (punct > 0 && digits + punct < letters) {
        punctuated = true;
        while (first < last && CharIsPunct(text[first])) ++first;
        while (last > first && CharIsPunct(text[last - 1])) --last;
        for (u32 k = first; k < last; ++k) inner += CharIsPunct(text[k]);
      } else if (digits == length || digits + punct == length) {
        skip = true;
      }
    } else if (digits == length) {
      skip = true;
    }
    const bool allDigitsInSplit = split && digits == length;

    if (!skip && tokenStart != nullptr && tokenLength != nullptr) {
      // Both walks stop where the length would no longer fit its 16 bits.
      const u16* to = text + first;
      while (to < text + n && IsWordUnit(*to)) ++to;
      const u16* from = text + first;
      while (from > textStart && IsWordUnit(from[-1]) && to - from < 0xFFFF) --from;
      *tokenStart = from;
      *tokenLength = static_cast<u16>(to - from);
    }
    const u32 wordLength = last - first;
    if (wordLength == 0 || wordLength > EntryMaxLength) skip = true;

    if (!skip) {
      PutWordInBuffer(info, text + first, static_cast<u16>(wordLength));
      u8 defaultIndex = 0;
      lastBuild = ListBuildForWord(ctx, info->ldbLanguage, listCount, &defaultIndex);
      const u8 top = *listCount > 0 ? SourceCodeBase(ListEntryAt(info, 0)->sourceCode) : u8{SourceEmpty};
      if (top < SourceContextRing || top == SourceCountdown) {
        if (*listCount <= 1 && punctuated && inner > 0) {
          // A run like "ab,cd" with no candidates is examined piece by piece.
          SymbBufClear(info->symbolBuffer);
          split = true;
          i = first;
          continue;
        }
        if (!ListShowsKnownWord(ctx, *listCount)) {
          *word = text + first;
          return StatusOk;
        }
      }
    }
    if (!allDigitsInSplit) split = false;
    SymbBufClear(info->symbolBuffer);
  }
  // Nothing found: no token is left pointing at the last word judged.
  SymbBufClear(info->symbolBuffer);
  *listCount = 0;
  if (tokenStart != nullptr) *tokenStart = nullptr;
  if (tokenLength != nullptr) *tokenLength = 0;
  return lastBuild != StatusOk ? lastBuild : StatusNoMoreEntries;
}

}  // namespace qwo
