/*
 * Turns a screen point into a world point by meeting a camera ray with the canvas plane; the short
 * form chooses the camera and calls the long one.
 */
#include "input/CanvasPoint.h"

#include <cmath>

#include "frame/SettingController.h"
#include "host/ui/Widgets.h"

namespace Basic {

bool CanvasPoint(const host::Camera* camera, host::Vector2 screen, host::Vector3& world) {
    if (!camera) return false;
    host::Vector3 origin(0), normal(0, 0, 1);
    auto* settings = Config::SettingController::Instance;
    if (auto* rect = settings ? settings->CanvasRectTransform() : nullptr) {
        rect->SyncTransforms();
        origin = rect->transform().position();
        normal = rect->transform().forward();
    }
    const host::Ray ray = camera->ScreenPointToRay(host::Vector3(screen, 0));
    const float denom = glm::dot(normal, ray.direction);
    // A ray almost parallel to the plane would divide by nearly zero. Otherwise a ray from z = -10
    // along +z reaches z = 0 at d = 10.
    if (std::abs(denom) < 1e-6f) return false;
    const float d = glm::dot(origin - ray.origin, normal) / denom;
    world = ray.GetPoint(d);
    return true;
}

host::Vector3 CanvasPoint(host::Vector2 screen) {
    auto* settings = Config::SettingController::Instance;
    const host::Camera* camera = settings ? settings->MainCamera() : nullptr;
    if (!camera) camera = host::Camera::main();
    host::Vector3 w(0);
    if (!CanvasPoint(camera, screen, w)) return host::Vector3(0);
    return w;
}

} // namespace Basic
