// Choice of the primary and secondary language and of bilingual input.
#pragma once

#include "core/status.h"
#include "core/types.h"
#include "stores/linguistic.h"

namespace qwo {

// Selects the secondary database (if any) and then the primary one; the context
// is ready for list building only when both succeed.
EngineStatus LingSetLanguages(LinguisticContext* ctx, u16 primary, u16 secondary);
EngineStatus LingEnableBilingual(LinguisticContext* ctx);
// Also makes the primary database current again.
EngineStatus LingDisableBilingual(LinguisticContext* ctx);

}  // namespace qwo
