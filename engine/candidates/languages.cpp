/*
 * Selects the engine's primary and optional secondary language, and turns the bilingual feature on
 * or off. Setting languages drops the old indexes, selects and indexes the secondary database,
 * then does the same for the primary, which thus stays the selected one. Both bilingual switches
 * put the current word back to the primary language.
 */
#include "candidates/languages.h"

#include "candidates/ldb.h"
#include "candidates/ldbindex.h"

namespace qwo {
namespace {

void ResetWordLanguage(LinguisticInfo* info) {
  if (info->symbolBuffer != nullptr) info->symbolBuffer->secondaryActive = 0;
  info->wordLanguage = info->primaryLanguage;
}

}  // namespace

EngineStatus LingSetLanguages(LinguisticContext* ctx, u16 primary, u16 secondary) {
  if (const EngineStatus s = LingCheck(ctx)) return s;
  LinguisticInfo* info = ctx->info;
  ctx->ldbReadySignature = 0;
  // The databases attached before are indexed again below, as they are now.
  LdbReleaseIndex(ctx);
  if (primary == 0) return StatusNoPrimaryLanguage;
  if (secondary != 0 && secondary == primary && (primary & 0xFF) != 0) return StatusSameLanguage;

  // A low byte of 0 or 0xFF counts as no secondary language: 0x0400 and 0x04FF both store 0 below.
  const u8 secondaryLow = secondary & 0xFF;
  if (secondary != 0 && secondaryLow != 0 && secondaryLow != 0xFF) {
    if (const EngineStatus s = LdbSelectLanguage(ctx, secondary)) return s;
    info->secondaryLanguage = info->ldbLanguage;
    LdbBuildIndex(ctx);
    if (info->symbolBuffer != nullptr) info->symbolBuffer->secondaryActive = 0;
  } else {
    info->secondaryLanguage = 0;
  }
  if (const EngineStatus s = LdbSelectLanguage(ctx, primary)) return s;
  info->primaryLanguage = info->ldbLanguage;
  LdbBuildIndex(ctx);
  info->wordLanguage = info->primaryLanguage;
  // Set last, so a return on any failure after the clearing above leaves the signature at 0.
  ctx->ldbReadySignature = InitSignature;
  return StatusOk;
}

EngineStatus LingEnableBilingual(LinguisticContext* ctx) {
  if (const EngineStatus s = LingCheck(ctx)) return s;
  ctx->info->featureFlags |= FeatureBilingual;
  ResetWordLanguage(ctx->info);
  return StatusOk;
}

EngineStatus LingDisableBilingual(LinguisticContext* ctx) {
  if (const EngineStatus s = LingCheck(ctx)) return s;
  LinguisticInfo* info = ctx->info;
  info->featureFlags &= ~FeatureBilingual;
  LdbSelectLanguage(ctx, info->primaryLanguage);
  ResetWordLanguage(info);
  return StatusOk;
}

}  // namespace qwo
