#pragma once
// The touch-editing objects of the program scene: the group controller, the
// rectangle selection with its panel, and the selection frame with its
// handle and size labels.
#include "app/SceneAssembly.h"

namespace tuvo::app {

// Call after the controllers are made (the touch editor and the settings must exist).
void BuildEditing(Application& app);

} // namespace tuvo::app
