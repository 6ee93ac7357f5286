// The user word store's part of the user-data stream: its export records and
// size, and the import of plain, user and reorder words with the merging of
// frequencies.
#include "stores/rudb.h"
#include "stores/rudb_ring.h"
#include "stores/userdata.h"

namespace qwo {
namespace {

constexpr u16 ImportedUserFrequency = 256;  // a user word record without a frequency
constexpr u16 ReorderMaxLength = 63;        // longest word a reorder record holds

u32 RudbRecordExportSize(const RudbRing& ring, u32 p) {
  u16 text[EntryMaxLength];
  ring.CopyText(p, text);
  return (ring.Kind(p) == RudbUserWord ? 16 : 20) + Utf8TextSize(text, ring.WordLength(p));
}

bool HoldsWords(const RudbRing& ring) {
  return ring.Header(RudbUserCountAt) + ring.Header(RudbReorderCountAt) != 0;
}

bool HasImage(LinguisticContext* ctx) {
  RudbRing ring;
  return ring.Open(ctx);
}

}  // namespace

u32 RudbExportSize(LinguisticContext* ctx, u32* records) {
  RudbRing ring;
  if (!ring.Open(ctx) || !HoldsWords(ring)) return 0;
  u32 size = 0;
  ring.WalkAll([&](u32 p, u32) {
    if (ring.IsWord(p)) {
      size += RudbRecordExportSize(ring, p);
      ++*records;
    }
    return true;
  });
  return size;
}

EngineStatus RudbExport(LinguisticContext* ctx, ExportSink* sink, UserDataExportState* state) {
  RudbRing ring;
  if (!ring.Open(ctx) || !HoldsWords(ring)) return StatusOk;
  const bool resuming = state->phase == 1;
  if (resuming && state->position >= ring.Area()) return StatusOutOfRange;
  // Running offsets count from the marker of bucket 0, whichever image offset it has.
  u32 offset = 0;
  EngineStatus status = StatusOk;
  ring.WalkAll([&](u32 p, u32 s) {
    const u32 at = offset;
    offset += s;
    if ((resuming && at < state->position) || !ring.IsWord(p)) return true;
    const bool user = ring.Kind(p) == RudbUserWord;
    const u16 n = ring.WordLength(p);
    u16 text[EntryMaxLength];
    ring.CopyText(p, text);
    RecordBuilder record(user ? StreamTagUserWord : StreamTagReorderWord);
    if (user) {
      record.U16Field(1, n);
    } else {
      record.U8Field(1, static_cast<u8>(n));
    }
    record.U16Field(2, ring.Frequency(p));
    if (!user) record.U16Field(3, ring.At(ring.Advance(p, 3)));
    record.TextField(user ? 3 : 4, text, n);
    if (!record.Put(sink, &status)) {
      state->phase = 1;
      state->position = static_cast<u16>(at);
      return false;
    }
    return status == StatusOk;
  });
  return status;
}

u16 RudbMergeFrequency(LinguisticContext* ctx, const u16* text, u16 n, u16 g) {
  RudbRing ring;
  if (!ring.Open(ctx)) return 0;
  const u32 p = RudbLocate(ring, text, n, RudbUserWord, 0, 0, false);
  if (p == 0) return 0;
  const u16 f = ring.Frequency(p);
  const bool storedCountdown = f > RudbFreqCeiling;
  const bool importedCountdown = g > RudbFreqCeiling;
  // An ordinary value replaces a countdown; otherwise the higher of the same kind wins.
  const bool take = storedCountdown ? (!importedCountdown || g >= f) : (!importedCountdown && g >= f);
  // Set directly: a bump with 0 would count a use instead of storing 0.
  if (take && g != f) ring.StoreFrequency(p, g);
  return n;
}

u16 RudbMergeReorderFrequency(LinguisticContext* ctx, const u16* text, u16 n, u8 language, u16 g) {
  RudbRing ring;
  if (!ring.Open(ctx)) return 0;
  // The record of this language only: the same spelling in another language is
  // a record of its own, which an import must recreate rather than merge away.
  const u32 p = RudbLocate(ring, text, n, RudbReorderWord, language, 0, false, true);
  if (p == 0) return 0;
  if (g > ring.Frequency(p)) ring.StoreFrequency(p, g);
  return n;
}

EngineStatus RudbImportWord(LinguisticContext* ctx, const RecordFields& fields) {
  if (!HasImage(ctx)) return StatusNoUserStore;
  if (!fields.present[1] || !fields.present[4]) return StatusBadParameter;
  const u16 frequency = fields.present[2] ? fields.number[2] : 0;
  return RudbInsertWord(ctx, fields.text[4], fields.number[1], frequency);
}

EngineStatus RudbImportUserWord(LinguisticContext* ctx, const RecordFields& fields) {
  if (!HasImage(ctx)) return StatusNoUserStore;
  if (!fields.present[1] || !fields.present[3]) return StatusBadParameter;
  const u16 n = fields.number[1];
  const u16 frequency = fields.present[2] ? fields.number[2] : ImportedUserFrequency;
  if (RudbMergeFrequency(ctx, fields.text[3], n, frequency) != 0) return StatusOk;
  return RudbInsertWord(ctx, fields.text[3], n, frequency);
}

EngineStatus RudbImportReorderWord(LinguisticContext* ctx, const RecordFields& fields) {
  if (!HasImage(ctx)) return StatusNoUserStore;
  if (!fields.present[1] || !fields.present[2] || !fields.present[3] || !fields.present[4]) {
    return StatusBadParameter;
  }
  const u16 language = fields.number[3];
  const u16 frequency = fields.number[2];
  if (language == 0 || frequency == 0) return StatusBadParameter;
  // Stored with at most 63 units; looked up the same way, so a second import finds it.
  const u16 n = fields.number[1] > ReorderMaxLength ? ReorderMaxLength : fields.number[1];
  const u8 languageByte = static_cast<u8>(language & 0xFF);
  if (RudbMergeReorderFrequency(ctx, fields.text[4], n, languageByte, frequency) != 0) return StatusOk;
  SelectionEntry entry;
  ZeroBytes(&entry, sizeof entry);
  entry.wordLength = n;
  CopyUnits16(entry.word, fields.text[4], n);
  return RudbAddReorderWord(ctx, &entry, frequency, languageByte, 1, 0);
}

}  // namespace qwo
