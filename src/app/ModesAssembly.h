#pragma once
// The three display modes in the program scene: their managers, joined to
// the device state (which clears them when a mode ends) and drawn over the
// editing screen's canvas.
#include "app/SceneAssembly.h"

namespace tuvo::app {

// Call after the device state (BuildDevice) and the editing screen.
void BuildModes(Application& app);

} // namespace tuvo::app
