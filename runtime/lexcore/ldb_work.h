// Work areas of the word search that a dictionary allocates once, beside its
// engine state, so that list builds allocate nothing themselves:
// - a read-ahead per column, so that the streams come from the host in larger
//   pieces than the 20-byte chunks;
// - the candidates of the last exact search: the words it let through, with
//   the classes it read in their columns. Appending a symbol only narrows an
//   exact search, so a later search whose class tables allow nothing that the
//   last one refused only needs to visit these words, and needs not read
//   again what was read for them.
// Neither changes what a search finds.
#pragma once

#include "lexcore/state.h"

namespace rt {

inline constexpr u32 LdbReadAheadFirst = 64;   // a stream's first read-ahead after its start
inline constexpr u32 LdbReadAheadMax = 4096;   // each further one doubles, up to this
inline constexpr u32 LdbCandidateCapacity = 32768;
inline constexpr u32 LdbCandidateClassBytes = 128 * 1024;

// Words first .. end-1. classes is where their known columns are kept: a
// count k, then the classes of columns 0 .. k-1, which every word of the
// range holds.
struct LdbCandidate {
  u32 first;
  u32 end;
  u32 classes;
};

// The candidates of one exact search, in word order. A set that ran out of
// room ends with a range reaching to the last word, of no known column.
struct LdbCandidateSet {
  u8 complete;   // every word the search let through lies in a range
  u32 loads;     // the database load it was made on
  u16 length;    // the search's L ...
  u8 allowed[LdbMaxSections][LdbMaxAlphabet];  // ... and its class tables (positions below L)
  u32 count;
  u32 classBytes;
  LdbCandidate entries[LdbCandidateCapacity];
  u8 classes[LdbCandidateClassBytes];
};

struct LdbWorkArea {
  u8 readAhead[LdbMaxSections][LdbReadAheadMax];
  LdbCandidateSet sets[2];
  u8 last;          // the set of the last search that recorded its candidates
  u32 damagedLoad;  // the database load on which a search ended on damage (loads count from 1)
  // The running search.
  u8 reading;     // it visits only the candidates of set `last`
  u8 recording;   // it records its own into the other set
  u8 full;        // the other set ran out of room
  u32 next;       // first candidate of set `last` not yet left behind
  u8 wordKnown;   // columns of the word found whose classes its candidate gave
  const u8* wordClasses;
  u32 candidateSearches;  // searches so far that visited candidates only (a statistic)
};

}  // namespace rt
