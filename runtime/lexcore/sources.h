// The sources the list builder asks for candidates of one symbol range, in
// this order: context ring, user words and the host word source (mask 0x2);
// language-database words; user pairs and built-in pairs (mask 0x1).
#pragma once

#include "lexcore/state.h"

namespace rt {

inline constexpr u8 SourcesStores = 0x2;
inline constexpr u8 SourcesPairs = 0x1;

// *added: the insert attempts made during the call (at most 255). Always 0.
EngineStatus ListAddSupplementaryCandidates(LinguisticState* s, u16 start, u16 L, u8* added, u8 pass, u8 mask,
                                            u8 correction);
void ListGatherLdbCandidates(LinguisticState* s, u16 start, u16 L, u8* added, u8 pass, u8 correction);
void ListAddLdbCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction);
// StatusNoMoreEntries without built-in pairs.
EngineStatus LdbAddPairCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction);
EngineStatus WordSourceAddCandidates(LinguisticState* s, u16 start, u16 L, u8 pass, u8 correction);
EngineStatus WordSourceRegister(LinguisticState* s, WordSourceCallback callback);
EngineStatus WordSourceUnregister(LinguisticState* s);

// What offering a word the correction walk gathered would do, judged from
// its first `length` classes (as far as the decoder would write it) by the
// builder of the running search (LdbGatherJudge).
enum GatheredFate : u8 { GatheredOffered, GatheredLoses, GatheredRefused };
GatheredFate ListJudgeGathered(LinguisticState* s, u32 word, const u8* classes, u32 length);

// The frequency of database word number `word` found by a search of L symbols.
// For one-symbol searches a one-character word also stays below *bound.
u16 LdbWordFrequency(u32 word, u32 L, bool oneCharacter, u16* bound);

}  // namespace rt
