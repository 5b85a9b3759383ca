#pragma once
// The world point under a screen point on the plane of the default canvas,
// seen through the main camera. Touch editing moves shapes on that plane,
// so a shape on it follows the finger exactly.
#include "host/math/Math.h"
#include "host/scene/Camera.h"

namespace Basic {

// The plane of the canvas's rectangle: for a canvas drawn by a camera, where
// the camera shows it; an overlay canvas lies in the world plane z = 0, the
// plane the model is built around. Without settings the plane is z = 0 too.
bool CanvasPoint(const host::Camera* camera, host::Vector2 screen, host::Vector3& world);

// Convenience: the main camera and the default canvas of the scene's settings
// (the main camera of the scene when there are no settings). The zero vector
// when the plane is not seen.
host::Vector3 CanvasPoint(host::Vector2 screen);

} // namespace Basic
