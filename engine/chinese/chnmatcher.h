// The syllable trie matcher: the ambiguous symbols of the input, one at a time,
// against the database's trie of syllables. For every symbol it keeps the best
// spellings that end a syllable there (or, with none, those that end inside one),
// lists the syllables the remaining input can begin with, takes an explicit
// spelling for the first symbols and pushes a chosen phrase on the segment stack.
//
// Spans count symbols from the first one the chosen segments leave; a spelling's
// syllables found by separate walks are joined by the separator 25.
#pragma once

#include "chinese/context.h"

namespace qwo {

inline constexpr u8 SyllStateNone = 0, SyllStateComplete = 1, SyllStatePartial = 2;
inline constexpr u8 SyllResultComplete = 1, SyllResultPartial = 2;
inline constexpr int SyllAltLetters = 64;

struct SyllAlternative {
  u8 length;
  u32 score;
  u8 letters[SyllAltLetters];
};

enum SyllWalkMode : u32 { SyllWalkSpan = 0, SyllWalkExact = 1, SyllWalkAlternatives = 2 };

struct SyllWalkJob {
  u32 mode;
  // Span and alternatives walks: symbols [first, first + count) of the buffer.
  u8 first, count;
  SyllSpanEntry* entry;  // span walks: collects the spellings
  SyllSpelling* lists;   // the entry's storage
  u8 applyPrefix;
  // Exact walks: the letters, and the node that ends them.
  const u8* letters;
  u8 letterCount;
  u32 foundNode;
  u8 foundLetters;  // letters the found node covers
  u8 foundEndsSyllable;
  i32 foundScore;
};

u32 SyllMatcherUpdate(SyllableMatcher* m);
u32 SyllMatcherRestart(SyllableMatcher* m, u8 toEnd);
EngineStatus SyllMatcherBuild(SyllableMatcher* m, const u8* letters, u8 n);
u8 SyllMatcherResultCount(const SyllableMatcher* m);
u8 SyllMatcherGetResult(const SyllableMatcher* m, u8 i, SyllSpelling* out);
u8 SyllMatcherSync(ChineseContext* ctx);
void SyllMatcherListAlternatives(SyllableMatcher* m);
void SyllAltRebuild(ChineseContext* ctx, const u8* letters, u8 n);
u8 SyllAltCount(const SyllableMatcher* m);
EngineStatus SyllAltGet(const SyllableMatcher* m, u8 i, SyllAlternative* out);
EngineStatus SyllMatcherPushSegment(SyllableMatcher* m, const u16* indexes, u8 n, const u8* letters, u8 nLetters);

void SyllTrieWalk(SyllableMatcher* m, SyllWalkJob* job);
// 1 for a tail node; *size 0 when the node cannot be read (outside the node area).
u8 SyllTrieReadNode(SyllableMatcher* m, u32 offset, u8* bytes, u8* size);
u32 SyllNodeNextSibling(const u8* node, u8 isTail);

bool SyllSymbolsUsable(const ChineseContext* ctx);

}  // namespace qwo
