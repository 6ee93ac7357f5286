/*
 * Links the input modules to their host: it makes and deletes the symbol editor and passes
 * keyboard-database reads on to the host's reader.
 */
#include "inputmod/module_host.h"

#include <new>

#include "common/status.h"

namespace rt {

ISymbolEditor* ModuleHost::Editor() {
  if (editor == nullptr) editor = new (std::nothrow) SymbolEditor(symbols, hostLock, &local);
  return editor;
}

void ModuleHost::DeleteEditor() {
  delete editor;
  // Lets a later Editor() make a new one and a repeated delete do nothing.
  editor = nullptr;
}

int KdbReadForwarder(KdbReader* reader, u32 offset, u32 count, u8* buffer, u32* got) {
  const auto* host = static_cast<const ModuleHost*>(reader ? reader->userValue : nullptr);
  if (host == nullptr || host->kdb == nullptr) return StatusReadFailed;
  return host->kdb->Read(reader->keyboardId, offset, count, buffer, got);
}

int InputModuleBase::ShiftState(u32 kdbFlags) const {
  if (!loaded_) return 0;
  // Tested first, so one-shot shift wins over caps lock.
  if (kdbFlags & KdbShiftOnceFlag) return 1;
  if (kdbFlags & KdbCapsLockFlag) return 2;
  return 0;
}

}  // namespace rt
