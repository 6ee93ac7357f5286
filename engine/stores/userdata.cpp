// User-data stream: framing, UTF-8, the export's stages and the import's loop.
#include "stores/userdata.h"

#include <cstdint>

#include "core/memory.h"

namespace qwo {
namespace {

// Field tag, value length, then the value.
constexpr u32 FieldHeadSize = 3;

// Tag 1 plain word, 3 user word, 4 reorder word (Length8 in field 1).
constexpr FieldSchema kPlainWord = {{FieldKind::None, FieldKind::Length16, FieldKind::Number16, FieldKind::None,
                                     FieldKind::Text},
                                    {0, 0, 0, 0, 1}};
// The array index is the field tag: field 3 holds the text, and lengthOf[3] = 1 names field 1 as
// its unit count.
constexpr FieldSchema kUserWord = {{FieldKind::None, FieldKind::Length16, FieldKind::Number16, FieldKind::Text,
                                    FieldKind::None},
                                   {0, 0, 0, 1, 0}};
constexpr FieldSchema kReorderWord = {{FieldKind::None, FieldKind::Length8, FieldKind::Number16, FieldKind::Number16,
                                       FieldKind::Text},
                                      {0, 0, 0, 0, 1}};
// Tag 5 language entry, 6 pair.
constexpr FieldSchema kLanguageEntry = {{FieldKind::None, FieldKind::Number16, FieldKind::Number16,
                                         FieldKind::Number16, FieldKind::Bitmap},
                                        {0, 0, 0, 0, 0}};
// Two independent texts: field 1 counts the units of field 2, and field 3 those of field 4.
constexpr FieldSchema kPair = {{FieldKind::None, FieldKind::Length16, FieldKind::Text, FieldKind::Length16,
                                FieldKind::Text},
                               {0, 0, 1, 0, 3}};

// Valid only without a callback, when the handle is a real address; with one, the handle may mean
// anything to the host.
u8* At(void* stream, u32 offset) { return static_cast<u8*>(stream) + offset; }

// A stage's handle: the call's handle moved on as a byte address, also when a
// callback gives it its own meaning.
void* Advanced(void* stream, u32 n) { return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(stream) + n); }

// A nonzero callback result is passed on unchanged as a status, so a callback that returns
// StatusNotDone ends an import just as a full store does.
EngineStatus Passed(int result) { return result == 0 ? StatusOk : static_cast<EngineStatus>(result); }

// Bytes of a record's text field: unit by unit, each from at most four bytes and
// never from beyond the field.
EngineStatus ReadText(void* stream, UserDataStreamCallback callback, u32 offset, u16 n, u16 expected, u16* out) {
  // The caller has capped expected at EntryMaxLength, the size of the array behind out.
  u16 units = 0;
  for (u32 used = 0; used < n;) {
    u8 bytes[4];
    // Near the end of the field the read shrinks: with n = 5 and a first unit of three bytes, the
    // second read asks for two.
    const u32 take = n - used < 4 ? n - used : 4;
    const EngineStatus status = StreamReadBytes(stream, callback, offset + used, bytes, static_cast<u16>(take));
    if (status != StatusOk) return status;
    u16 unit;
    const u32 k = Utf8DecodeUnit(bytes, take, &unit);
    // Testing units before the store keeps out from being overrun by a text longer than its length
    // field says; k == 0 must stop here too, as used would not advance.
    if (k == 0 || units == expected) return StatusBadParameter;
    out[units++] = unit;
    used += k;
  }
  return units == expected ? StatusOk : StatusBadParameter;
}

}  // namespace

// --- UTF-8 -------------------------------------------------------------------

u32 Utf8UnitSize(u16 unit) { return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3; }

// 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
u32 Utf8EncodeUnit(u16 u, u8* out) {
  if (u < 0x80) {
    out[0] = static_cast<u8>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<u8>(0xC0 | (u >> 6));
    out[1] = static_cast<u8>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<u8>(0xE0 | (u >> 12));
  out[1] = static_cast<u8>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<u8>(0x80 | (u & 0x3F));
  return 3;
}

u32 Utf8TextSize(const u16* units, u32 n) {
  u32 size = 0;
  for (u32 i = 0; i < n; ++i) size += Utf8UnitSize(units[i]);
  return size;
}

u32 Utf8DecodeUnit(const u8* in, u32 available, u16* unit) {
  // The loop below adds the bytes with their marker bits still set, and one subtraction per length
  // removes them together. For C3 A9 the sum is 0x30C0 + 0xA9 = 0x3169, and less 0x3080 that is
  // 0xE9.
  static constexpr u32 kOffsets[4] = {0, 0x3080, 0xE2080, 0x3C82080};
  const u8 b0 = in[0];
  const u32 k = b0 < 0xC0 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // Checked before the loop, so in[i] stays within the available bytes.
  if (k > available) return 0;
  u32 v = b0;
  for (u32 i = 1; i < k; ++i) v = (v << 6) + in[i];
  v -= kOffsets[k - 1];
  // Besides values too large for a unit, this catches a sum smaller than its offset: v is
  // unsigned, so the subtraction wraps to a huge number.
  if (v > 0xFFFF) return 0;
  *unit = static_cast<u16>(v);
  return k;
}

// --- Stream primitives ---------------------------------------------------------

EngineStatus StreamReadBytes(void* stream, UserDataStreamCallback callback, u32 offset, u8* out, u16 count) {
  if (callback) return Passed(callback(out, count, stream, offset));
  CopyBytes(out, At(stream, offset), count);
  return StatusOk;
}

EngineStatus StreamReadU16(void* stream, UserDataStreamCallback callback, u32 offset, u16* value) {
  u8 bytes[2];
  const EngineStatus status = StreamReadBytes(stream, callback, offset, bytes, 2);
  // Big-endian: 01 02 gives 258. On a failed read *value keeps what it held.
  if (status == StatusOk) *value = static_cast<u16>((bytes[0] << 8) | bytes[1]);
  return status;
}

EngineStatus StreamWriteBytes(void* stream, UserDataStreamCallback callback, u32 offset, const u8* bytes, u16 count) {
  // One callback type serves both directions, so its pointer is not const; when exporting, the
  // callback is meant to take the bytes from it.
  if (callback) return Passed(callback(const_cast<u8*>(bytes), count, stream, offset));
  CopyBytes(At(stream, offset), bytes, count);
  return StatusOk;
}

EngineStatus StreamWriteU16(void* stream, UserDataStreamCallback callback, u32 offset, u16 value) {
  const u8 bytes[2] = {static_cast<u8>(value >> 8), static_cast<u8>(value & 0xFF)};
  return StreamWriteBytes(stream, callback, offset, bytes, 2);
}

// --- Records -----------------------------------------------------------------

void RecordBuilder::Head(u8 tag, u16 n) {
  // The fields of a record must fit bytes_ together. The largest planned record is a pair: 3 for
  // the record head, twice 5 for a length field and twice 3 + 192 for a text, 403 in all.
  bytes_[size_] = tag;
  bytes_[size_ + 1] = static_cast<u8>(n >> 8);
  bytes_[size_ + 2] = static_cast<u8>(n & 0xFF);
  size_ += FieldHeadSize;
}

void RecordBuilder::U16Field(u8 tag, u16 value) {
  Head(tag, 2);
  bytes_[size_++] = static_cast<u8>(value >> 8);
  bytes_[size_++] = static_cast<u8>(value & 0xFF);
}

void RecordBuilder::U8Field(u8 tag, u8 value) {
  Head(tag, 1);
  bytes_[size_++] = value;
}

void RecordBuilder::BytesField(u8 tag, const u8* bytes, u16 n) {
  Head(tag, n);
  CopyBytes(bytes_ + size_, bytes, n);
  size_ += n;
}

void RecordBuilder::TextField(u8 tag, const u16* units, u16 n) {
  // The length goes out before the text, so Utf8TextSize must agree with what Utf8EncodeUnit
  // writes for each unit.
  Head(tag, static_cast<u16>(Utf8TextSize(units, n)));
  for (u16 i = 0; i < n; ++i) size_ += Utf8EncodeUnit(units[i], bytes_ + size_);
}

bool RecordBuilder::Put(ExportSink* sink, EngineStatus* status) {
  *status = StatusOk;
  // written grows only after this test has passed, so it stays within capacity and the difference
  // cannot wrap. A record that does not fit leaves the stream untouched.
  if (size_ > sink->capacity - sink->written) {
    sink->full = true;
    return false;
  }
  // The record's length is known only now that its fields are in place; size_ starts at 3 to leave
  // room for it. It excludes the head: 403 bytes are stored as 400, or 01 90.
  const u16 length = static_cast<u16>(size_ - FieldHeadSize);
  bytes_[1] = static_cast<u8>(length >> 8);
  bytes_[2] = static_cast<u8>(length & 0xFF);
  *status = StreamWriteBytes(sink->stream, sink->callback, sink->written, bytes_, static_cast<u16>(size_));
  sink->written += size_;
  if (*status == StatusOk) ++sink->records;
  // True says only that the record fitted, so a caller must look at *status as well to notice a
  // failed write.
  return true;
}

EngineStatus ReadRecordFields(void* stream, UserDataStreamCallback callback, u32 offset, u16 length,
                              const FieldSchema& schema, RecordFields* fields) {
  // Fields that do not occur stay zero and not present. Their absence is no error here, so a
  // handler has to check present for what it needs.
  ZeroBytes(fields, sizeof *fields);
  bool textRead[5] = {};
  u32 at = 0;
  // A field needs its head and at least one value byte, so one to three bytes left at the end are
  // ignored. at never passes length, because n is checked against the rest before it is added.
  while (length - at >= 4) {
    u8 head[FieldHeadSize];
    EngineStatus status = StreamReadBytes(stream, callback, offset + at, head, FieldHeadSize);
    if (status != StatusOk) return status;
    const u8 tag = head[0];
    const u16 n = static_cast<u16>((head[1] << 8) | head[2]);
    at += FieldHeadSize;
    if (tag == 0 || n > length - at) return StatusBadParameter;
    // Tags above 4 would index past the five-element arrays, so they are treated as unknown and
    // skipped by their length.
    const FieldKind kind = tag <= 4 ? schema.kind[tag] : FieldKind::None;
    const u32 valueAt = offset + at;
    at += n;
    switch (kind) {
      case FieldKind::None:
        continue;
      case FieldKind::Number16:
      case FieldKind::Length16:
      case FieldKind::Length8: {
        const u16 width = kind == FieldKind::Length8 ? 1 : 2;
        if (n != width) return StatusBadParameter;
        u8 value[2] = {};
        status = StreamReadBytes(stream, callback, valueAt, value, width);
        if (status != StatusOk) return status;
        const u16 number = width == 1 ? value[0] : static_cast<u16>((value[0] << 8) | value[1]);
        if (kind != FieldKind::Number16) {
          // This cap is what lets ReadText fill a text array without knowing its size.
          if (number > EntryMaxLength) return StatusBadParameter;
          // A text is checked against the length read before it; a later one would not hold for it.
          for (int t = 1; t <= 4; ++t) {
            // In a user word, a second field 1 after the text in field 3 is refused here; repeated
            // before the text, it simply replaces the first.
            if (schema.lengthOf[t] == tag && textRead[t]) return StatusBadParameter;
          }
        }
        fields->number[tag] = number;
        break;
      }
      case FieldKind::Text: {
        const u8 lengthTag = schema.lengthOf[tag];
        // A text whose length field has not come yet is refused, so field order matters in the
        // stream.
        if (!fields->present[lengthTag]) return StatusBadParameter;
        status = ReadText(stream, callback, valueAt, n, fields->number[lengthTag], fields->text[tag]);
        if (status != StatusOk) return status;
        textRead[tag] = true;
        break;
      }
      case FieldKind::Bitmap:
        // A shorter bitmap is accepted; its remaining bytes stay zero from the clearing above.
        if (n > sizeof fields->bitmap) return StatusBadParameter;
        status = StreamReadBytes(stream, callback, valueAt, fields->bitmap, n);
        if (status != StatusOk) return status;
        fields->bitmapLength = n;
        break;
    }
    fields->present[tag] = true;
  }
  return StatusOk;
}

// --- API ---------------------------------------------------------------------

EngineStatus UserDataExportSize(LinguisticContext* ctx, u32* bytes, u32* records) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!bytes || !records) return StatusBadParameter;
  *records = 0;
  u32 size = RudbExportSize(ctx, records) + AsdbExportSize(ctx, records);
  // Nothing to export gives size 0. Otherwise the size is raised to the least capacity
  // UserDataExport accepts: 40 bytes of records are reported as 256.
  if (*records == 0) size = 0;
  else if (size < StreamMinExportCapacity) size = StreamMinExportCapacity;
  *bytes = size;
  return StatusOk;
}

EngineStatus UserDataExport(LinguisticContext* ctx, void* stream, u32 capacity, u32* written,
                            UserDataStreamCallback callback, UserDataExportState* state, u16* records) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!stream || !written || !state || !records) return StatusBadParameter;
  *written = 0;
  *records = 0;
  if (capacity < StreamMinExportCapacity) return StatusOutputTooSmall;
  if (state->phase > 3) return StatusNotDone;
  using Stage = EngineStatus (*)(LinguisticContext*, ExportSink*, UserDataExportState*);
  struct {
    u8 lastPhase;  // the stage runs while the state's phase is at most this
    Stage run;
  } const stages[] = {{1, &RudbExport}, {2, &AsdbExportLanguageEntries}, {3, &AsdbExportPairs}};
  for (const auto& stage : stages) {
    // The phase is read afresh before each stage. A call resumed at phase 2 skips the user words,
    // then runs the language entries and the pairs.
    if (state->phase > stage.lastPhase) continue;
    // Each stage counts offsets from 0 on a handle moved past the earlier output. After 100 of 256
    // bytes the next stage gets the handle plus 100 and a capacity of 156, so a callback must use
    // handle and offset together.
    ExportSink sink{Advanced(stream, *written), callback, capacity - *written, 0, 0, false};
    const EngineStatus status = stage.run(ctx, &sink, state);
    *written += sink.written;
    *records = static_cast<u16>(*records + sink.records);
    // The totals are already updated, so they include this stage's output also when it stops the
    // call. A full sink returns the stage's status, which lets the host call again with the same
    // state.
    if (status != StatusOk || sink.full) return status;
  }
  return StatusOk;
}

EngineStatus UserDataImport(LinguisticContext* ctx, void* stream, u32 length, UserDataStreamCallback callback,
                            u16* imported, u16* rejected) {
  const EngineStatus check = LingCheck(ctx);
  if (check != StatusOk) return check;
  if (!stream || !imported || !rejected) return StatusBadParameter;
  *imported = 0;
  *rejected = 0;
  // Counts stop at their top rather than wrap on a stream of very many records.
  auto count = [](u16* n) {
    if (*n != 0xFFFF) ++*n;
  };
  for (u32 p = 0; length - p >= FieldHeadSize;) {
    u8 head[FieldHeadSize];
    const EngineStatus read = StreamReadBytes(stream, callback, p, head, FieldHeadSize);
    // A failed head read ends the import with its status, whereas a failure inside a record's
    // fields rejects just that record unless it is StatusNotDone.
    if (read != StatusOk) return read;
    const u16 n = static_cast<u16>((head[1] << 8) | head[2]);
    // A record claiming more bytes than remain leaves no way to find the next head, so it is
    // counted as rejected and the import ends normally.
    if (n > length - p - FieldHeadSize) {
      count(rejected);
      return StatusOk;
    }
    const FieldSchema* schema = nullptr;
    EngineStatus (*handler)(LinguisticContext*, const RecordFields&) = nullptr;
    switch (head[0]) {
      case StreamTagPlainWord: schema = &kPlainWord; handler = &RudbImportWord; break;
      case StreamTagUserWord: schema = &kUserWord; handler = &RudbImportUserWord; break;
      case StreamTagReorderWord: schema = &kReorderWord; handler = &RudbImportReorderWord; break;
      case StreamTagLanguageEntry: schema = &kLanguageEntry; handler = &AsdbImportLanguageEntry; break;
      case StreamTagPair: schema = &kPair; handler = &AsdbImportPair; break;
      default: break;
    }
    // An unknown record tag keeps this verdict: it counts as rejected and is stepped over.
    EngineStatus verdict = StatusNoMatch;
    if (handler) {
      RecordFields fields;
      verdict = ReadRecordFields(stream, callback, p + FieldHeadSize, n, *schema, &fields);
      if (verdict == StatusOk) verdict = handler(ctx, fields);
    }
    // The record that met the full store or the stopping reader is counted neither way; the counts
    // of the earlier ones stand.
    if (verdict == StatusNotDone) return StatusNotDone;
    count(verdict == StatusOk ? imported : rejected);
    // The step uses the record's own length, however far its fields were parsed, so a rejected
    // record does not misplace the next: n = 20 moves on by 23.
    p += FieldHeadSize + n;
  }
  return StatusOk;
}

}  // namespace qwo
