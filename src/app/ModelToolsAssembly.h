#pragma once
// The line cut, the keypad transform panel and the model-file import in the
// program scene: their controllers, panels and buttons, the cutter on every
// shape template, and the calls between them and touch editing.
#include "app/SceneAssembly.h"

namespace tuvo::app {

// Call after the editing screen and touch editing are built.
void BuildModelTools(Application& app);

} // namespace tuvo::app
