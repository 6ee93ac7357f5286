// Exports of Predimod.
#include "inputmod/key_module.h"
#include "inputmod/module_exports.h"

RT_INPUT_MODULE_EXPORTS(rt::NewKeyInputModule);
