// The keyboard context: initialisation, the one or two keyboards, page selection.
#include "core/kdb_internal.h"
#include "core/memory.h"

namespace qwo {

namespace {

// Walks the regions and blocks of the current page, calling visit(blockOffset) for
// every block; leaves the region and block cursors on the last ones visited.
template <typename Visit>
EngineStatus ForEachBlock(KdbContext* ctx, Visit visit) {
  // Region and block offsets are absolute positions in the KDB, so they are used without adding
  // the page or region offset. Their tables have 4 bytes per entry: entry 2 lies 8 bytes behind
  // entry 0.
  for (u32 r = 0; r < ctx->regionCount; ++r) {
    // The region offset must be stored first, because the second read takes the block count from
    // the region it points to.
    if (KdbReadU32(ctx, ctx->pageOffset + KdbPageFirstOffset + 4 * r, &ctx->regionOffset) != StatusOk ||
        KdbReadU8(ctx, ctx->regionOffset + KdbPageRegionCount, &ctx->blockCount) != StatusOk) {
      return StatusReadFailed;
    }
    for (u32 b = 0; b < ctx->blockCount; ++b) {
      u32 block = 0;
      if (KdbReadU32(ctx, ctx->regionOffset + KdbPageFirstOffset + 4 * b, &block) != StatusOk) {
        return StatusReadFailed;
      }
      EngineStatus st = visit(block);
      if (st != StatusOk) return st;
    }
  }
  return StatusOk;
}

// Works on the keyboard whose header is loaded, since the page count and table offset come from
// there. The geometry fields are overwritten as the reads succeed, while currentPage and
// pageKeyCount change at the end, once the whole page has been walked.
EngineStatus SelectPageGeometry(KdbContext* ctx, u16 page, u16* keyCount) {
  if (page >= ctx->pageCount) return StatusPageOutOfRange;
  u16 tableEntry = static_cast<u16>(4 * page);
  u16 rect[4];
  if (KdbReadU32(ctx, static_cast<u32>(ctx->pageTableOffset) + tableEntry, &ctx->pageOffset) != StatusOk ||
      KdbReadRect(ctx, ctx->pageOffset, rect) != StatusOk ||
      KdbReadU8(ctx, ctx->pageOffset + KdbPageRegionCount, &ctx->regionCount) != StatusOk) {
    return StatusReadFailed;
  }
  ctx->pageLeft = rect[0];
  ctx->pageTop = rect[1];
  ctx->pageRight = rect[2];
  ctx->pageBottom = rect[3];

  u16 total = 0;
  EngineStatus st = ForEachBlock(ctx, [&](u32 block) {
    u8 keys = 0;
    if (KdbReadU8(ctx, block + KdbBlockKeyCount, &keys) != StatusOk) return StatusReadFailed;
    total = static_cast<u16>(total + keys);
    return StatusOk;
  });
  if (st != StatusOk) return st;
  // A page without keys is refused before currentPage names it.
  if (total == 0) return StatusNoKeys;
  ctx->currentPage = page;
  ctx->pageKeyCount = total;
  if (keyCount != nullptr) *keyCount = total;
  return StatusOk;
}

// Compatibility is only judged between two different keyboards of real languages.
bool NeedsCompatibility(const KdbContext* ctx) {
  // The low bytes decide: 0x0609 and 0x0709 are compared, whereas a pair containing 0x0600 is not.
  return ctx->primaryKeyboard != ctx->secondaryKeyboard && (ctx->primaryKeyboard & 0xFF) != 0 &&
         (ctx->secondaryKeyboard & 0xFF) != 0;
}

}  // namespace

EngineStatus KdbSelectPage(KdbContext* ctx, u16 keyboard, u16 page, u16* keyCount) {
  // The header comes first because a change of keyboard resets currentPage to KdbNoPage. Without
  // that, page 2 of the old keyboard would pass for page 2 of the new one.
  EngineStatus st = KdbReadHeader(ctx, keyboard);
  if (st != StatusOk) return st;
  // KdbNoPage marks missing geometry, so a request for that number must not count as a hit.
  if (ctx->currentPage == page && page != KdbNoPage) {
    if (keyCount != nullptr) *keyCount = ctx->pageKeyCount;
    return StatusOk;
  }
  st = SelectPageGeometry(ctx, page, keyCount);
  // A failure may have overwritten the page geometry: let the next selection read it again.
  if (st != StatusOk) ctx->currentPage = KdbNoPage;
  return st;
}

// Adds up the kinds of the keys in key-list blocks; grid blocks contribute nothing. Being a plain
// sum, it ignores order: kinds 1, 5, 2 and 2, 1, 5 both give 8. The page to measure must be
// selected beforehand, and its region and block cursors are moved.
EngineStatus KdbPageFingerprint(KdbContext* ctx, u32* sum) {
  u32 total = 0;
  EngineStatus st = ForEachBlock(ctx, [&](u32 block) {
    u8 kind = 0, keys = 0;
    if (KdbReadU8(ctx, block + KdbBlockKind, &kind) != StatusOk ||
        KdbReadU8(ctx, block + KdbBlockKeyCount, &keys) != StatusOk) {
      return StatusReadFailed;
    }
    if (kind != 0) return StatusOk;
    for (u32 k = 0; k < keys; ++k) {
      u16 keyOffset = 0;
      u8 keyKind = 0;
      // In a key-list block table B is itself the list of 2-byte key offsets, counted from the
      // start of the block.
      if (KdbReadU16(ctx, block + KdbBlockTableB + 2 * k, &keyOffset) != StatusOk ||
          KdbReadU8(ctx, block + keyOffset + KdbKeyKind, &keyKind) != StatusOk) {
        return StatusReadFailed;
      }
      total += keyKind;
    }
    return StatusOk;
  });
  if (st == StatusOk) *sum = total;
  return st;
}

// Stores the new choice, then loads the secondary page before the primary one, so the context ends
// on the primary keyboard. loadedSignature is cleared first and set last; after a failure in
// between, calls that need loaded keyboards return StatusNotLoaded until a later call succeeds.
EngineStatus KdbSetKeyboards(KdbContext* ctx, u16 primaryKeyboard, u16 primaryPage, u16 secondaryKeyboard,
                             u16 secondaryPage) {
  EngineStatus st = KdbCheckContext(ctx, false);
  if (st != StatusOk) return st;
  if (secondaryPage != 0 && (secondaryKeyboard & 0xFF) == 0) return StatusNoSecondaryKeyboard;
  ctx->flags &= ~KdbFlagCyclePending;
  KdbResetHash(ctx);
  ctx->loadedSignature = 0;
  ctx->primaryKeyboard = primaryKeyboard;
  ctx->primaryPage = primaryPage;
  ctx->secondaryKeyboard = secondaryKeyboard;
  ctx->secondaryPage = secondaryPage;

  bool withSecondary = secondaryKeyboard != 0 && (secondaryKeyboard & 0xFF) != 0;
  bool compare = withSecondary && NeedsCompatibility(ctx);
  u16 secondaryPages = 0, secondaryKeys = 0;
  u32 secondaryPrint = 0;
  if (withSecondary) {
    st = KdbSelectPage(ctx, secondaryKeyboard, secondaryPage, &secondaryKeys);
    if (st != StatusOk) return st;
    // Taken now because loading the primary header overwrites pageCount.
    secondaryPages = ctx->pageCount;
    if (compare && (st = KdbPageFingerprint(ctx, &secondaryPrint)) != StatusOk) return st;
  }
  u16 primaryKeys = 0;
  st = KdbSelectPage(ctx, primaryKeyboard, primaryPage, &primaryKeys);
  if (st != StatusOk) return st;
  if (compare) {
    u32 primaryPrint = 0;
    if ((st = KdbPageFingerprint(ctx, &primaryPrint)) != StatusOk) return st;
    if (secondaryPages != ctx->pageCount || secondaryKeys != primaryKeys || secondaryPrint != primaryPrint) {
      return StatusKeyboardsIncompatible;
    }
  }
  ctx->loadedSignature = InitSignature;
  return StatusOk;
}

// Wipes the context, so earlier modes, cycles and callbacks are lost, and starts in ambiguous
// mode. A failed load clears the flags but keeps initSignature: the context then counts as
// initialised but not loaded.
EngineStatus KdbInit(KdbContext* ctx, u16 primaryKeyboard, u16 primaryPage, u16 secondaryKeyboard,
                     u16 secondaryPage, KdbReadCallback read, KdbRequestCallback request, u32 userValue) {
  if (ctx == nullptr || read == nullptr) return StatusBadParameter;
  ZeroBytes(ctx, sizeof(KdbContext));
  ctx->request = request;
  ctx->primaryKeyboard = primaryKeyboard;
  ctx->primaryPage = primaryPage;
  ctx->secondaryKeyboard = secondaryKeyboard;
  ctx->secondaryPage = secondaryPage;
  ctx->read = read;
  ctx->userValue = userValue;
  // Zero would be a valid page number, so the empty state needs its own marker.
  ctx->currentPage = KdbNoPage;
  // KdbSetKeyboards checks this signature, so it has to be set before that call.
  ctx->initSignature = InitSignature;
  // KanaSupportEnabled() is 0 in this build, so the kana hooks stay null.
  ctx->loadedSignature = 0;
  ctx->flags = KdbFlagAmbiguous;
  EngineStatus st = KdbSetKeyboards(ctx, primaryKeyboard, primaryPage, secondaryKeyboard, secondaryPage);
  if (st != StatusOk) {
    ctx->flags = 0;
    return st;
  }
  ctx->loadedSignature = InitSignature;
  return StatusOk;
}

// Selects the primary page, then the secondary one if there is a second keyboard. In that case
// success leaves the secondary keyboard current, so later work must select the page it needs
// instead of assuming the primary.
EngineStatus KdbSetPages(KdbContext* ctx, u16 primaryPage, u16 secondaryPage) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (secondaryPage != 0 && ctx->secondaryKeyboard == 0) return StatusNoSecondaryKeyboard;
  ctx->flags &= ~KdbFlagCyclePending;
  KdbResetHash(ctx);

  u16 oldPrimary = ctx->primaryPage;
  ctx->primaryPage = primaryPage;
  st = KdbSelectPage(ctx, ctx->primaryKeyboard, primaryPage, nullptr);
  if (st != StatusOk) {
    ctx->primaryPage = oldPrimary;
    (void)KdbSelectPage(ctx, ctx->primaryKeyboard, oldPrimary, nullptr);
    return st;
  }
  if (!KdbSecondaryPresent(ctx)) return StatusOk;
  bool compare = NeedsCompatibility(ctx);
  u16 primaryKeys = ctx->pageKeyCount;
  u32 primaryPrint = 0;
  // A failed read here skips the secondary selection and ends in the common restore at the bottom.
  if (compare) st = KdbPageFingerprint(ctx, &primaryPrint);

  u16 oldSecondary = ctx->secondaryPage;
  if (st == StatusOk) {
    ctx->secondaryPage = secondaryPage;
    st = KdbSelectPage(ctx, ctx->secondaryKeyboard, secondaryPage, nullptr);
    if (st != StatusOk) {
      ctx->secondaryPage = oldSecondary;
      (void)KdbSelectPage(ctx, ctx->secondaryKeyboard, oldSecondary, nullptr);
      return st;
    }
    if (!compare) return StatusOk;
    u32 secondaryPrint = 0;
    st = KdbPageFingerprint(ctx, &secondaryPrint);
    // Page counts are not compared again, since KdbSetKeyboards did that for the same pair.
    if (st == StatusOk && (ctx->pageKeyCount != primaryKeys || secondaryPrint != primaryPrint)) {
      st = StatusKeyboardsIncompatible;
    }
    if (st == StatusOk) return StatusOk;
  }
  // Incompatible (or unreadable) pages: both keyboards go back to their old pages.
  ctx->primaryPage = oldPrimary;
  ctx->secondaryPage = oldSecondary;
  (void)KdbSelectPage(ctx, ctx->primaryKeyboard, oldPrimary, nullptr);
  (void)KdbSelectPage(ctx, ctx->secondaryKeyboard, oldSecondary, nullptr);
  return st;
}

EngineStatus KdbGetPages(KdbContext* ctx, u16* primaryPage, u16* secondaryPage) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  // secondaryPage may be null when there is no secondary keyboard to report.
  if (primaryPage == nullptr || (KdbSecondaryPresent(ctx) && secondaryPage == nullptr)) return StatusBadParameter;
  *primaryPage = 0;
  if (ctx->primaryPage >= ctx->pageCount || ctx->secondaryPage >= ctx->pageCount) return StatusPageOutOfRange;
  *primaryPage = ctx->primaryPage;
  if (secondaryPage != nullptr) *secondaryPage = ctx->secondaryPage;
  return StatusOk;
}

EngineStatus KdbGetKeyboards(KdbContext* ctx, u16* primaryKeyboard, u16* secondaryKeyboard) {
  EngineStatus st = KdbCheckContext(ctx, true);
  if (st != StatusOk) return st;
  if (primaryKeyboard == nullptr || (KdbSecondaryPresent(ctx) && secondaryKeyboard == nullptr)) {
    return StatusBadParameter;
  }
  *primaryKeyboard = ctx->primaryKeyboard;
  if (secondaryKeyboard != nullptr) *secondaryKeyboard = ctx->secondaryKeyboard;
  return StatusOk;
}

}  // namespace qwo
