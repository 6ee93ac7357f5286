// Scenix, our stand-in for the maker's scene UI framework: scene dialogs loaded from scene
// files with portrait and landscape scenes, controls by id, statics, buttons with check
// states, a list view of rows, images cut into frames, fonts and colours by index, the host
// and notify listener interfaces, modal dialogs with soft keys, and the script runner that
// drives them without a screen.
#pragma once

#include "scenix/SxControl.h"
#include "scenix/SxList.h"
#include "scenix/SxScene.h"
#include "scenix/SxScript.h"
