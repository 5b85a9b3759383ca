#pragma once
// A small scene that shows the host at work before the editing scene is
// assembled: a camera, a light and a few lit shapes under a model root, and a
// label over them. Also the input systems every scene needs.
#include "host/scene/Scene.h"

namespace tuvo::app {

// The widget event system and the touch-gesture recogniser, on one object "EventSystem".
host::GameObject* AddHostSystems(host::Scene& scene);

// A light and three shapes: a cube (outlined, in a corner wire frame), a
// sphere and a see-through cylinder, around (0, 1.2, 0), under parent (a new
// top-level object "Player" when none). Returns the object holding them.
host::GameObject* AddDemoShapes(host::Scene& scene, host::Transform* parent = nullptr);

// A main camera in front of the demo shapes and a canvas with a label over them.
// Returns the shapes' object.
host::GameObject* AddDemoScene(host::Scene& scene);

} // namespace tuvo::app
