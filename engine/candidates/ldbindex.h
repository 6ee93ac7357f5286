// Word index of a language database: every word's characters decoded once when
// the database is attached, the words of each pair of first two characters and
// of each length in word order, so a keystroke's search visits only the words
// that can still fit its symbols instead of decoding the sections.
//
// The index lives outside the linguistic records, in a work area allocated when
// LingSetLanguages attaches a database and freed by LdbReleaseIndex (or when the
// read callback changes). A database that cannot be indexed (its sections do not
// decode into one consistent word table, or memory runs out) is searched through
// the section decoder as before.
#pragma once

#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

struct LdbIndex;

// Indexes the database of the current language; a previous index of the same
// language is replaced. False when the database is searched without one.
bool LdbBuildIndex(LinguisticContext* ctx);
// Frees every index of the context's records.
void LdbReleaseIndex(LinguisticContext* ctx);
// The index of the current language when it still describes the tables in use.
const LdbIndex* LdbCurrentIndex(LinguisticContext* ctx);

// Whether searches over the context's indexes may pass over words whose
// offering provably changes nothing but the counts (on when an index is made);
// off, every word that fits is offered, as without an index.
void LdbSetIndexPassOver(LinguisticContext* ctx, bool on);
bool LdbIndexPassesOver(const LdbIndex* index);

// A keystroke's candidate search over the index: the words the section decoder
// would deliver for the prepared search state, in word order, each handed to
// `offer` with its word number after the entry's word, length and the matcher's
// row of alphabet indexes are set.
using LdbOfferWord = void (*)(LinguisticContext* ctx, SelectionEntry* entry, const u8* row, u32 number,
                              void* cookie);
// Asked first for each such word, before its characters are read out: true
// when the caller has dealt with the word (its `length` alphabet indexes
// `chars` and its number) without having it offered. May be null.
using LdbPassOverWord = bool (*)(LinguisticContext* ctx, const u8* chars, u16 length, u32 number, void* cookie);
void LdbIndexSearch(LinguisticContext* ctx, const LdbIndex* index, SelectionEntry* entry, LdbOfferWord offer,
                    LdbPassOverWord passOver, void* cookie);

}  // namespace qwo
