// The user-data stream: the user words, reorder words, shortcut pairs and
// built-in pair settings of the stores as a portable byte stream of tagged
// records (u8 tag, u16 big-endian length, value), whose values are fields of the
// same framing. Numbers are big-endian, texts UTF-8 (one to three bytes a unit).
//
// Stream positions are 32-bit, so a stream may be longer than 64 KiB; the resume
// position of an export counts from the first record a stage walks, so it fits
// the state's 16-bit field and survives a store whose seam has moved.
#pragma once

#include <cstddef>

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

// Record tags.
inline constexpr u8 StreamTagPlainWord = 1;   // import only
inline constexpr u8 StreamTagUserWord = 3;
inline constexpr u8 StreamTagReorderWord = 4;
inline constexpr u8 StreamTagLanguageEntry = 5;
inline constexpr u8 StreamTagPair = 6;

inline constexpr u32 StreamMinExportCapacity = 256;
inline constexpr u32 StreamMaxRecordSize = 403;  // a pair of two 64-unit texts in three-byte characters

// Held by the host and zeroed before the first call of an export.
struct UserDataExportState {
  u8 phase;      // 0 from the start; 1 user words, 2 language entries, 3 pairs from `position`
  u16 position;  // running offset of the record to resume with (entry index in phase 2)
};
static_assert(sizeof(UserDataExportState) == 4);
static_assert(offsetof(UserDataExportState, position) == 2);

// On export stores count bytes at offset of the stream; on import fetches them.
// 0 = success. Without a callback the handle is the stream's byte address.
using UserDataStreamCallback = int (*)(u8* bytes, u16 count, void* stream, u32 offset);

// --- API ---------------------------------------------------------------------
EngineStatus UserDataExportSize(LinguisticContext* ctx, u32* bytes, u32* records);
// Writes whole records only; a record that does not fit becomes the resume
// point in *state and the call returns 0. Complete when the records of the
// calls add up to those of UserDataExportSize.
EngineStatus UserDataExport(LinguisticContext* ctx, void* stream, u32 capacity, u32* written,
                            UserDataStreamCallback callback, UserDataExportState* state, u16* records);
EngineStatus UserDataImport(LinguisticContext* ctx, void* stream, u32 length, UserDataStreamCallback callback,
                            u16* imported, u16* rejected);

// --- UTF-8 -------------------------------------------------------------------
// Bytes written (1..3); each unit alone, so a surrogate pair is two sequences.
u32 Utf8EncodeUnit(u16 unit, u8* out);
u32 Utf8UnitSize(u16 unit);
// Decodes one unit from the `available` bytes at `in` (1..4); bytes used, 0 when
// the lead byte needs more bytes than there are or the value is beyond U+FFFF.
u32 Utf8DecodeUnit(const u8* in, u32 available, u16* unit);

// --- Stream primitives ---------------------------------------------------------
EngineStatus StreamReadBytes(void* stream, UserDataStreamCallback callback, u32 offset, u8* out, u16 count);
EngineStatus StreamReadU16(void* stream, UserDataStreamCallback callback, u32 offset, u16* value);
EngineStatus StreamWriteBytes(void* stream, UserDataStreamCallback callback, u32 offset, const u8* bytes, u16 count);
EngineStatus StreamWriteU16(void* stream, UserDataStreamCallback callback, u32 offset, u16 value);

// --- Export stages ---------------------------------------------------------------
// One stage's output: whole records from `stream` on, within `capacity`.
struct ExportSink {
  void* stream;
  UserDataStreamCallback callback;
  u32 capacity;
  u32 written;   // bytes of this stage, the record a callback failed on included
  u16 records;
  bool full;     // a record did not fit: the stage stored its resume point
};

// Builds export records field by field.
class RecordBuilder {
 public:
  explicit RecordBuilder(u8 tag) { bytes_[0] = tag; }
  void U16Field(u8 tag, u16 value);
  void U8Field(u8 tag, u8 value);
  void BytesField(u8 tag, const u8* bytes, u16 n);
  void TextField(u8 tag, const u16* units, u16 n);
  // Sets the record's length and hands it to the sink: false when it does not fit.
  // A write failure is returned in *status.
  bool Put(ExportSink* sink, EngineStatus* status);
  u32 Size() const { return size_; }

 private:
  void Head(u8 tag, u16 n);
  u8 bytes_[StreamMaxRecordSize + 64];
  u32 size_ = 3;
};

// UTF-8 bytes of a text.
u32 Utf8TextSize(const u16* units, u32 n);

// --- Import records ----------------------------------------------------------
// How a field of a record is read.
enum class FieldKind : u8 {
  None,      // unknown: skipped
  Number16,  // L 2
  Length8,   // L 1, a text's unit count (at most 64)
  Length16,  // L 2, a text's unit count (at most 64)
  Text,      // UTF-8, as many units as its length field
  Bitmap,    // L up to 32
};

struct FieldSchema {
  FieldKind kind[5];  // by field tag 1..4; [0] unused
  u8 lengthOf[5];     // for a text: the field tag of its length
};

// The fields of one record, parsed against its schema.
struct RecordFields {
  bool present[5];
  u16 number[5];  // numbers and lengths
  u16 text[5][EntryMaxLength];
  u16 bitmapLength;
  u8 bitmap[32];
};

// Reads the value of the record at `offset` (L bytes). Returns StatusOk with the
// fields, StatusNotDone when the stream's reader said so (the import ends), or
// another status that rejects the record.
EngineStatus ReadRecordFields(void* stream, UserDataStreamCallback callback, u32 offset, u16 length,
                              const FieldSchema& schema, RecordFields* fields);

// --- The user word store's part ------------------------------------------------
u32 RudbExportSize(LinguisticContext* ctx, u32* records);
EngineStatus RudbExport(LinguisticContext* ctx, ExportSink* sink, UserDataExportState* state);
// Import handlers: StatusOk accepted, StatusNotDone the store is full (the import
// ends), anything else rejects the record.
EngineStatus RudbImportWord(LinguisticContext* ctx, const RecordFields& fields);
EngineStatus RudbImportUserWord(LinguisticContext* ctx, const RecordFields& fields);
EngineStatus RudbImportReorderWord(LinguisticContext* ctx, const RecordFields& fields);
// Length of the stored word (0 = absent) after raising its frequency to g by the
// merge rules.
u16 RudbMergeFrequency(LinguisticContext* ctx, const u16* text, u16 n, u16 g);
u16 RudbMergeReorderFrequency(LinguisticContext* ctx, const u16* text, u16 n, u8 language, u16 g);

// --- The substitution store's part -------------------------------------------------
u32 AsdbExportSize(LinguisticContext* ctx, u32* records);
EngineStatus AsdbExportLanguageEntries(LinguisticContext* ctx, ExportSink* sink, UserDataExportState* state);
EngineStatus AsdbExportPairs(LinguisticContext* ctx, ExportSink* sink, UserDataExportState* state);
// Import handlers, as those of the user word store.
EngineStatus AsdbImportLanguageEntry(LinguisticContext* ctx, const RecordFields& fields);
EngineStatus AsdbImportPair(LinguisticContext* ctx, const RecordFields& fields);

}  // namespace qwo
