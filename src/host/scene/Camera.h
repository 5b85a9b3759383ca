#pragma once
// A camera: where the scene is seen from, and the conversions between world,
// viewport (0..1) and screen (pixels, origin bottom left) coordinates. The
// camera looks along its +Z axis with +Y up.
#include "host/core/Screen.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

#include <memory>

namespace host {

class RenderTexture;

// What a camera clears before it draws.
enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

struct Ray {
    Vector3 origin{0};
    Vector3 direction{0, 0, 1};
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera final : public Cloneable<Camera> {
public:
    float fieldOfView = 60;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the vertical view height
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    // Normalised viewport rectangle on the screen.
    Rect rect{0, 0, 1, 1};
    // When set, the camera draws into a target of this size instead of the screen.
    int targetWidth = 0, targetHeight = 0;
    int cullingMask = -1;
    // Cameras draw in increasing depth; a later one draws over an earlier one.
    float depth = 0;
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    // When set, the camera draws into this texture (its size overrides targetWidth/targetHeight).
    std::shared_ptr<RenderTexture> targetTexture;

    // The camera tagged "MainCamera" in the current scene.
    static Camera* main();

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Vector3 WorldToViewportPoint(Vector3 world) const;
    // z of the input is the distance in front of the camera.
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;

    // World to camera space (+Z forward), without scale.
    Matrix4x4 worldToCameraMatrix() const;
    // Camera space to OpenGL clip space, consistent with WorldToViewportPoint:
    // x and y map to the viewport, z from the near to the far plane onto -1..1.
    Matrix4x4 projectionMatrix() const;
};

} // namespace host
