// The user word database (RUDB): a host-held image with a circular record area
// split into ten length buckets, kept consistent by every write and guarded by
// an additive checksum.
//
// Image: a 40-byte header of native 16-bit words, then the record area from
// offset 40 to imageSize - 1, read as a ring. Records are big-endian:
//   user word     n (2..64), u16 frequency, n x u16
//   reorder word  0xC0 + n (1..63), u16 frequency, u8 language, n x u16
//   free byte     0xA0 (also each bucket's marker)
//   free block    0x80 + (size >> 8), size & 0xFF, size - 2 bytes of no meaning
// Positions handed between these operations are image offsets (40.. imageSize - 1);
// 0 means none.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"
#include "stores/selection.h"

namespace qwo {

inline constexpr u32 RudbHeaderSize = 40;
inline constexpr u16 RudbMinImageSize = 10240;
inline constexpr int RudbBucketCount = 10;

// Header word offsets.
inline constexpr u32 RudbImageSizeAt = 0;
inline constexpr u32 RudbChecksumAt = 2;
inline constexpr u32 RudbUpdateCountAt = 4;
inline constexpr u32 RudbUserCountAt = 6;
inline constexpr u32 RudbReorderCountAt = 8;
inline constexpr u32 RudbFreeBytesAt = 10;
inline constexpr u32 RudbThresholdAt = 12;
inline constexpr u32 RudbBucketStartAt = 20;

// Frequencies.
inline constexpr u16 RudbFreqCeiling = 64000;     // top of ordinary growth; above it a trial countdown
inline constexpr u16 RudbFreqStep = 64;           // one counted use
inline constexpr u16 RudbFreqUserWord = 160;      // start value of an added user word
inline constexpr u16 RudbFreqTrialWord = 64010;   // start value of a word learned on trial
inline constexpr u16 RudbFreqReorderWord = 54;    // start value of a learned reorder word
inline constexpr u16 RudbFreqTrialFound = 224;    // a trial word found by a counting lookup
inline constexpr u16 RudbThresholdReset = 54;
inline constexpr u16 RudbDecayPeriod = 1000;      // counted updates between decay passes

// RudbRecordKind results; also the kind argument of the lookups (0 = any).
inline constexpr u8 RudbAnyKind = 0;
inline constexpr u8 RudbUserWord = 1;
inline constexpr u8 RudbReorderWord = 2;
inline constexpr u8 RudbFreeRecord = 3;

// RudbEvict modes.
inline constexpr u8 RudbEvictUserWords = 1;
inline constexpr u8 RudbEvictReorderWords = 2;
inline constexpr u8 RudbLowestUserFrequency = 4;

// --- Image, registration and checksum ----------------------------------------
// API. image null with size 0 detaches the store. An image whose size word,
// structure or checksum does not hold is reset to empty (status 0).
EngineStatus RudbRegister(LinguisticContext* ctx, u8* image, u16 size, StoreWriteCallback write);
// API: the number of user words (reorder words are not counted).
EngineStatus RudbWordCount(LinguisticContext* ctx, u16* count);
EngineStatus RudbReset(LinguisticContext* ctx);
u16 RudbChecksum(LinguisticContext* ctx);
// The only way a byte of the image changes: through the context's writer, or copied
// here last byte first.
void RudbWrite(LinguisticContext* ctx, u8* destination, const u8* source, u32 n);
void RudbBucketOf(LinguisticContext* ctx, u16 length, u8 whole, u8* bucket, u32* start, u32* end);
u8 RudbBucketOfLength(u16 length);
u8 RudbRecordKind(const u8* image, u32 position);
// Size in bytes of the record at position; 0 for a byte that starts no valid record.
u32 RudbRecordSize(const u8* image, u32 position);

// --- Frequencies, eviction and compaction ------------------------------------
void RudbBumpFrequency(LinguisticContext* ctx, u32 position, u16 value);
void RudbCountUpdates(LinguisticContext* ctx, u8 n);
u16 RudbDecayValue(u16 frequency);
void RudbDecayAll(LinguisticContext* ctx);
EngineStatus RudbInsertWord(LinguisticContext* ctx, const u16* characters, u16 n, u16 frequency);
void RudbMakeRoom(LinguisticContext* ctx, u8* image, u16 need);
u16 RudbEvict(LinguisticContext* ctx, u16 limit, u16 target, u8 mode);
u32 RudbFindSpace(LinguisticContext* ctx, u16 n, u8 kind);
u16 RudbGatherSpace(LinguisticContext* ctx, u32 position, u16 need, u8 bucket);
u16 RudbCompactBucket(LinguisticContext* ctx, u32 position, u16 need, u8 bucket);

// --- Word operations ---------------------------------------------------------
// Length of the matching record's word, 0 = none. Counting (or a trial word) bumps it.
u16 RudbFindRecord(LinguisticContext* ctx, SelectionEntry* record, u8 kind, u8 counting);
EngineStatus RudbAddWord(LinguisticContext* ctx, const u16* characters, u16 n);
EngineStatus RudbAddReorderWord(LinguisticContext* ctx, SelectionEntry* record, u16 frequency, u8 language,
                                u8 keepCase, u8 lowerCase);
EngineStatus RudbFindWord(LinguisticContext* ctx, const u16* characters, u16 n);
EngineStatus RudbDeleteWord(LinguisticContext* ctx, const u16* characters, u16 n);
EngineStatus RudbDeleteReorderWord(LinguisticContext* ctx, const u16* characters, u16 n);
EngineStatus RudbDeleteAllWords(LinguisticContext* ctx);
// API: *length = 0 starts; afterwards pass back the word and length returned last.
EngineStatus RudbNextWord(LinguisticContext* ctx, u16* buffer, u16 capacity, u16* length, u8 forward);
void RudbCountDown(LinguisticContext* ctx, u8 acceptedPosition);
// Offers the words of `kindFilter` (0 both, 1 user words, 2 reorder words) that
// are long enough for n symbols to the list through ListAddCandidate.
EngineStatus RudbAddCandidates(LinguisticContext* ctx, u8 kindFilter, u16 first, u16 n, int pass, u8 correction);

}  // namespace qwo
