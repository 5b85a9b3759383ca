#pragma once
// The world point under a screen point on the plane of the default canvas,
// seen through the main camera. Touch editing moves shapes on that plane,
// so a shape on it follows the finger exactly.
#include "host/math/Math.h"
#include "host/scene/Camera.h"

namespace Basic {

// A canvas drawn by a camera lies on its own rectangle's plane. An overlay
// canvas has no place in the world; its plane is then the world plane z = 0,
// the plane the model is built around and the camera faces.
bool CanvasPoint(const host::Camera* camera, host::Vector2 screen, host::Vector3& world);

// Convenience: the main camera and the default canvas of the scene's settings
// (the main camera of the scene when there are no settings). The zero vector
// when the plane is not seen.
host::Vector3 CanvasPoint(host::Vector2 screen);

} // namespace Basic
