#pragma once
// A small scene that shows the host at work before the editing scene is
// assembled: a camera, a light and a few lit shapes under a model root, and a
// label over them. Also the input systems every scene needs.
#include "host/scene/Scene.h"

namespace tuvo::app {

// The widget event system and the touch-gesture recogniser, on one object "EventSystem".
host::GameObject* AddHostSystems(host::Scene& scene);

// Main camera, a light, a model root "Player" with a cube (outlined, in a wire
// frame), a sphere and a see-through cylinder, and a canvas with a label.
// Returns the model root.
host::GameObject* AddDemoScene(host::Scene& scene);

} // namespace tuvo::app
