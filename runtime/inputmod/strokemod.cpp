// Exports of Strokemod.
#include "inputmod/module_exports.h"
#include "inputmod/tap_module.h"

RT_INPUT_MODULE_EXPORTS(rt::NewTapInputModule);
