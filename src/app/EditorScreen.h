#pragma once
// The editing screen over the 3D view: the top bar with undo and redo, the
// shape palette, the tip line, the confirm and alert windows, the spinners
// and the progress bar, with the controllers that drive them (tips,
// localisation, orientation, the pavilion layout).
#include <vector>

#include "app/SceneAssembly.h"
#include "scene/BasicShapeType.h"

namespace tuvo::app {

// The shape kinds the palette offers, in palette order.
const std::vector<Basic::BasicShapeType>& PaletteKinds();

// Builds the screen into the scene's "Canvas" and adds its controllers.
// Runs before the scene is loaded, after the scene's other controllers exist.
void BuildEditorScreen(Application& app);

} // namespace tuvo::app
