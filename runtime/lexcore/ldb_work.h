// Work areas of the word search that a dictionary allocates once, beside its
// engine state, so that list builds allocate nothing themselves:
// - a read-ahead per column, so that the streams come from the host in larger
//   pieces than the 20-byte chunks;
// - the candidates of the last exact search: the words it let through, with
//   the classes it read in their columns. Appending a symbol only narrows an
//   exact search, so a later search whose class tables allow nothing that the
//   last one refused only needs to visit these words, and needs not read
//   again what was read for them.
// - the word index, made when a database is loaded and found sound: every
//   word's classes decoded once, and the words of each pair of first two
//   classes in word order, so that the list builder's searches visit only
//   words that can still fit instead of decoding every column stream.
// None changes what a search finds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The decoded words of one database load. The dictionary owns the arrays
// (allocated when a database is loaded, freed at close); the engine only
// fills them. Word w: its key (LdbWordKey) holds its classes of columns 0
// and 1 and its length (the first column that holds the end of a word, else
// the column count) as c0 | c1 << 8 | length << 16, and its classes of
// columns 2 .. length-1 start at classes[rest[w]]. byPair lists the word
// numbers of each pair of classes (c0 * alphabet + c1) from pairStart[pair],
// in word order, and pairInfo beside it (LdbPairInfo) each one's classes of
// columns 2 and 3 and its length (c2 | c3 << 8 | length << 16; the
// end-of-word class past its end), so that a search along a pair list reads
// what it tests in order. Keys and pair infos take three bytes each
// (LdbPackedBytes).
struct LdbWordIndex {
  u32 loads;       // the database load it was made on; 0 while none is made
  u32 words;
  u32 alphabet;    // classes per column when it was made
  u32 classBytes;
  u8* key;
  u32* rest;
  u8* classes;
  u32* byPair;
  u8* pairInfo;
  u32* pairStart;  // alphabet * alphabet + 1 entries (room for pairCapacity)
  // The words the last exact search let through, in word order, with its
  // length and class tables: appending a symbol only narrows an exact search,
  // so a later one whose tables allow nothing these refused looks at these
  // words only. Room for foundCapacity words (LdbFoundRoom): a search that
  // lets through more stands for none.
  u32* found;
  u32 foundCount;
  u32 foundCapacity;
  // Each class's character stands for that class only: a text that equals a
  // word has the word's classes.
  u8 charsDistinct;
  u8 foundComplete;
  u16 foundLength;
  u8 foundAllowed[LdbMaxSections][LdbMaxAlphabet];
  // The words again, by length, and those of one length in the order of
  // their classes column by column (the words of length n from
  // lengthStart[n]), each word number in three bytes, low byte first
  // (LdbOrderedWord); shared[i] is the number of leading classes the i-th
  // word has in common with the one before it of its length (0 for the
  // first). A correction search walks them as a tree of common starts and
  // leaves a whole branch once its start is too far from the symbols. Null
  // when there was no room for them: correction searches scan then.
  u8* byChars;
  u8* shared;
  u32 lengthStart[LdbMaxSections + 2];
  // With the order made, the classes of each length's words lie in that
  // order, those of length n from classes[lengthClasses[n]].
  u32 lengthClasses[LdbMaxSections + 2];
  u8 charsOrdered;  // byChars and shared are made for this load
  // As the fill left them: the classes of each length's words lie together
  // (from lengthClasses), within a length by pairs of first classes, and the
  // words of a pair in word order.
  u8 classesByPairs;
  // The first two classes (c0 | c1 << 8) of each run of the order (the words
  // of one length and one pair, the first of which shares fewer than two
  // classes with the one before it), those of length n from
  // runPairs[lengthRuns[n]]: the walk reads a run's from here rather than
  // looking its first word up anywhere in the index. Null when not made.
  u16* runPairs;
  u32 lengthRuns[LdbMaxSections + 2];
  // Beside runPairs, the place of each run's first word: the walk from the
  // words' ends finds a word's first two classes by its place from here
  // rather than from the word's key. Null when not made.
  u32* runStarts;
  // The words again, each length's (entries lengthStart[n] .. lengthStart[n+1]-1,
  // the same ranges as byChars) in the order of their classes from the last
  // column back to the first (column W-1 first, then W-2, ..., 0; ties by
  // place), each entry the word's place in the order by characters (the i of
  // LdbOrderedWord(x, i)) in three bytes, low byte first (LdbEndsPlace);
  // sharedEnds[i] the number of trailing classes the i-th entry's word has in
  // common with the one before it of its length (0 for the first of a length),
  // and endsClass[i] the class of its first column from the end that it does
  // not share (column W-1-sharedEnds[i]; 0 when it shares them all): the walk
  // from the ends leaves most entries on that one class, so that it need not
  // look for the entry's own classes far away among the length's.
  // Null (endsOrdered 0) when there was no room: the walk then goes from the
  // words' starts only.
  u8* byEnds;
  u8* sharedEnds;
  u8* endsClass;
  u8 endsOrdered;  // byEnds, sharedEnds and endsClass are made for this load (only ever after charsOrdered)
  // The runs of that order (the entries of one length whose last two classes
  // are the same, the first of which shares fewer than two with the one
  // before it): the classes of each one's last column and the column before
  // (c[W-1] | c[W-2] << 8), and its first entry, those of length n from
  // endsRunPairs[lengthEndsRuns[n]]. Null when not made.
  u16* endsRunPairs;
  u32* endsRunStarts;
  u32 lengthEndsRuns[LdbMaxSections + 2];
  // What the arrays hold room for.
  u32 wordCapacity;
  u32 classCapacity;
  u32 pairCapacity;
};

inline constexpr u32 LdbOrderedWordsMax = 1u << 24;  // word numbers the order by characters holds

// The found array's room for an index of this many words. The searches of
// typed text let through or gather a few hundredths of the words at most:
// an eighth of them, and every word of a database of up to 8,192. A
// correction walk that would gather more leaves the search to a scan.
inline constexpr u32 LdbFoundRoomLeast = 8192;
inline constexpr u32 LdbFoundRoom(u32 words) {
  return words < LdbFoundRoomLeast ? words : words / 8 > LdbFoundRoomLeast ? words / 8 : LdbFoundRoomLeast;
}

// An array of n values below 1 << 24, three bytes each, low byte first, and
// a byte of room after the last: each value is read with one four-byte load.
inline constexpr std::size_t LdbPackedBytes(u32 n) { return 3 * static_cast<std::size_t>(n) + 1; }
inline u32 LdbPackedAt(const u8* a, u32 i) {
  const u8* const p = a + 3 * static_cast<std::size_t>(i);
  if constexpr (std::endian::native == std::endian::little) {
    u32 v;
    std::memcpy(&v, p, sizeof v);
    return v & 0xFFFFFFu;
  } else {
    return p[0] | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16;
  }
}
inline void LdbPackedSet(u8* a, u32 i, u32 v) {
  u8* const p = a + 3 * static_cast<std::size_t>(i);
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
  p[2] = static_cast<u8>(v >> 16);
}

// Word w's key, and the pair info of position p of the pair lists: two
// classes and a length, which always fit three bytes.
static_assert(LdbMaxAlphabet <= 256 && LdbMaxSections + 1 <= 256);
inline u32 LdbWordKey(const LdbWordIndex& x, u32 w) { return LdbPackedAt(x.key, w); }
inline u32 LdbPairInfo(const LdbWordIndex& x, u32 p) { return LdbPackedAt(x.pairInfo, p); }

// The i-th word of the order by characters.
inline u32 LdbOrderedWord(const LdbWordIndex& x, u32 i) {
  const u8* p = x.byChars + 3 * static_cast<std::size_t>(i);
  return p[0] | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16;
}

// The place in the order by characters of the i-th entry of the order by ends.
inline u32 LdbEndsPlace(const LdbWordIndex& x, u32 i) {
  const u8* p = x.byEnds + 3 * static_cast<std::size_t>(i);
  return p[0] | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16;
}

// The class of word w in column col (the end-of-word class nul from its length on).
inline u32 LdbIndexClass(const LdbWordIndex& x, u32 nul, u32 w, u32 col) {
  const u32 k = LdbWordKey(x, w);
  if (col >= (k >> 16)) return nul;
  if (col < 2) return col == 0 ? (k & 0xFF) : (k >> 8 & 0xFF);
  return x.classes[x.rest[w] + col - 2];
}

enum LdbPassOver : u8 { PassOverNone = 0, PassOverSilent = 1, PassOverCounted = 2 };

inline constexpr u32 LdbIndexPairs = LdbMaxAlphabet * LdbMaxAlphabet;
inline constexpr u32 LdbIndexMergeMax = 1024;  // pair lists a search merges; more are scanned in word order

// The pair lists of the running search, merged in word order: a heap of the
// lists by their next word.
struct LdbIndexMerge {
  u32 count;
  u32 next[LdbIndexMergeMax];  // position of each list's next word in byPair
  u32 end[LdbIndexMergeMax];
  // The lists by their next word, the lowest first: next word << 32 | list,
  // so that keeping the order compares the words themselves.
  std::uint64_t heap[LdbIndexMergeMax];
};

// An exact search along the pair lists its first two columns allow (the
// merge's lists and heap). Each list is read ahead to its next word that fits
// and is not passed over as a loser (LdbPassOverMarks), up to a horizon of
// word numbers; the words it passes over on the way are pending: they are
// added to the tried inserts once no word before them can still be offered,
// and a new generation of marks makes those after the word the search
// resumes from due again (they are looked at anew). A list that reaches the
// horizon without such a word waits there; once every list waits, each has
// passed over all its words below it, and the horizon moves on. Such a search
// does not note its words; one that notes them (`lazy` 0) stops at every word
// that fits and passes over as it goes.
// The horizon starts here and moves on by a step: the further it reaches,
// the more a new generation of marks makes the lists read again.
inline constexpr u32 LdbWalkFirstHorizon = 1024;
inline constexpr u32 LdbWalkHorizonStep = 16384;
struct LdbPairWalk {
  u32 lists;
  u8 lazy;
  u32 tested;                      // columns the search tests
  u32 horizon;                     // lists are read ahead up to word numbers below it
  u32 counted[LdbIndexMergeMax];   // first position of each list not yet counted or offered
  u32 pending[LdbIndexMergeMax];   // words passed over from there to its next
  u16 pair[LdbIndexMergeMax];      // each list's first two classes, c0 | c1 << 8
  u8 waiting[LdbIndexMergeMax];    // its next is at the horizon, not a word to offer
  u32 delivered;                   // the list whose word was offered last; none: LdbIndexMergeMax
  u8 marksOn;                      // the marks the lists were read ahead with
  u32 generation;
  u32 keys;
};

// The list builder's marks for an exact search of two to four symbols served
// by the index: the words longer than the search's length whose first
// classes (c0 | c1 << 8 | c2 << 16 | c3 << 24, those below the length) are
// marked with the current generation would each be tried and lose to the
// list as it is, unless one of the list's entries holds the same text (the
// builder starts a new generation once a change could let one of them in).
// Those whose key (their first four classes, c0 | c1 << 8 | c2 << 16 |
// c3 << 24 with the end-of-word class past their end, and their length) is
// not among the keys of the entries' texts (a bit set of their hashes) are
// passed over, noted and counted as tried. Generation 0 marks none; a slot of
// another generation is empty.
inline constexpr u32 LdbMarkSlots = 2048;
inline constexpr u32 LdbMarksPerGeneration = 1536;
struct LdbPassOverMarks {
  u8 on;  // the builder marks in the running search
  u32 generation;
  u32 count;  // marks of the current generation
  u32 keys;   // grows with every key added within a generation
  u32 prefix[LdbMarkSlots];
  u32 marked[LdbMarkSlots];
  std::uint64_t entryKeys[64];
  // The bits of the entries' first classes below the search's length: no
  // entry's text begins with classes whose bit is clear.
  std::uint64_t entryPrefixes[64];
};

// The bit of a key in LdbPassOverMarks::entryKeys, a prefix's first slot, and its bit in entryPrefixes.
inline u32 LdbKeyBit(u32 classes, u32 length) { return ((classes ^ length * 0x85EBCA77u) * 0x9E3779B1u) >> 20; }
inline u32 LdbMarkSlot(u32 prefix) { return (prefix * 0x9E3779B1u) >> 21; }
inline u32 LdbPrefixBit(u32 prefix) { return (prefix * 0x9E3779B1u) >> 20; }

// The pair lists of a one-character search, by its allowed first classes:
// each class's list of one-character words, and its lists of longer words,
// kept in a heap by their next word (merge heap items from .. to-1) while
// the class is searched.
struct LdbFirstClass {
  u8 cls;
  u32 one;        // the one-character list's next word in byPair and its end
  u32 oneEnd;
  u16 from, to;   // its longer lists: merge lists from .. to-1
  u8 heaped;      // the heap holds the lists as they are
  u16 heapCount;  // lists in the heap (those not at their end)
  u8 counting;    // its longer words are passed over and counted: the lists wait where that began
};

struct LdbFirstClasses {
  u32 count;
  LdbFirstClass classes[LdbMaxAlphabet];
};

// The kinds of entry whose fate the judgement keeps: a correction of 1 to 3
// edits by its alternatives (0-7), a word without edits by whether it is
// exact, its completion's length (0-31) and its alternatives.
inline constexpr u32 LdbJudgeKinds = 3 * 8 + 2 * 32 * 8;

// What the list builder tells the running correction search about judging
// the words it gathered (ListJudgeGathered): each is matched from its
// classes without weighing its corrections, and one the list as it is would
// take no differently whatever its product is passed over, counted as tried
// (with the tried inserts the builder takes) or, when the matcher refuses
// it, not at all.
struct LdbGatherJudge {
  u8 wanted;  // the builder's search may judge them ...
  u8 on;      // ... and the running one does ...
  u16 start;  // ... for a build of symbols start .. start + length - 1 ...
  u16 length;
  u8 pass;    // ... in this pass, with this correction mode ...
  u8 correction;
  u8 code;    // ... with the database words' source code ...
  u8 cased;   // ... over symbols whose case or locks may change the words' texts
  u32 lost;     // words passed over as tried and lost (a statistic)
  u32 refused;  // ... as the matcher refuses them
  // What the list as it is after `changes` slot changes (in this search's
  // generation) would make of a word: a bit set of the entries' texts (by
  // their lengths, first and last characters), and for each kind of entry
  // (LdbJudgeKinds) the least score that would change a slot
  // (ListLeastChangingScore), where kindGeneration holds the generation.
  u32 generation;
  u32 changes;
  u8 open;  // every kind of entry has room: the list takes any word
  std::uint64_t texts[4];
  u32 kindGeneration[LdbJudgeKinds];
  std::uint64_t least[LdbJudgeKinds];
  // For a correction of 1 to 3 edits, the fewest alternatives (1-8, 8: none
  // up to 7) with which it would lose at the score it was last asked for in
  // the generation held: gathered words far down the word order share one
  // score, and most are corrections.
  struct Losing {
    u32 generation;
    u32 score;
    u8 fewest;
  } losing[3];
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
  LdbWordIndex index;
  u8 useIndex;   // searches may use the index (a switch for the comparisons)
  u8 scanCorrections;  // correction searches scan it rather than walk it (the same)
  u8 walkStartsOnly;   // ... walk it from the words' starts only, not from both ends (the same)
  u8 indexed;    // the running search uses it
  u8 walking;    // ... through its pair lists (LdbPairWalk)
  u8 narrowing;  // ... through the last exact search's words
  u8 noting;     // ... and it notes the words it lets through
  // ... through the pair lists of the first classes of a one-character
  // search, passing over the longer words of the classes marked in passOver.
  // The list builder marks a class whose longer words would change nothing
  // but the count of insert attempts, as long as the list stays as it is:
  // PassOverSilent when each would only merge again into the entry the class
  // made (or be refused before it is tried), PassOverCounted when each would
  // be tried and lose. The words passed over of the latter are counted.
  u8 firstClasses;
  u8 passOver[LdbMaxAlphabet];
  u32 passedAttempts;  // words passed over and counted as tried since the caller last took them
  // ... through the words the correction walk gathered, in word order (in
  // the index's found array, which then stands for no exact search).
  u8 gathering;
  // The list builder may judge each gathered word from its classes before
  // it is written (LdbGatherJudge), unless this is set (a switch for the
  // comparisons: the lists are the same either way).
  u8 offerEveryGathered;
  LdbGatherJudge judge;
  u32 gathered;  // the words gathered
  u32 scan;      // the next word (scanning) or found word (narrowing, gathering) it looks at
  u32 noted;     // words noted so far
  // Quick tests of the scanning search: what a word's first two classes
  // (c0 | c1 << 8) and its length allow. Bit 0: a word within the correction
  // window's lengths may fit; bit 1: a longer word may.
  u8 pairTest[1u << 16];
  u8 lengthTest[LdbMaxSections + 1];
  LdbIndexMerge merge;
  LdbPairWalk walk;
  LdbFirstClasses firsts;
  LdbPassOverMarks marks;
  u32 indexSearches;  // searches so far that used the index (a statistic)
  u32 walkSearches;   // ... and of them through the correction walk
  u32 foundFull;      // exact searches that let through more words than the found array holds (a statistic)
  std::uint64_t walkStarts;  // the starts those walks made
};

}  // namespace rt
