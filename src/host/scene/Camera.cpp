/*
 * Converts points between world, viewport and screen space for one camera, and builds the matching
 * view and projection matrices. World points go through camera space, where z is the depth in
 * front of the camera, and that depth is carried unchanged into viewport and screen coordinates so
 * the trip can be reversed. Both directions read the same lens fields and pixel size, so a change
 * to one formula needs its inverse and the projection matrix changed too.
 */
#include "host/scene/Camera.h"

#include <cmath>

#include "host/render/RenderTexture.h"

namespace host {

// Searches the scene again on each call and returns the first match in root order, or null without
// a scene or a match.
Camera* Camera::main() {
    Scene* s = Scene::Current();
    if (!s) return nullptr;
    for (auto& r : s->roots()) {
        for (auto* c : r->GetComponentsInChildren<Camera>())
            if (c->gameObject().tag == "MainCamera" && c->isActiveAndEnabled()) return c;
    }
    return nullptr;
}

// The target texture's width wins, then a positive targetWidth, then the screen. The minimum of 1
// keeps aspect() and ScreenToViewportPoint from dividing by zero.
int Camera::pixelWidth() const {
    const int w = targetTexture ? targetTexture->width : targetWidth > 0 ? targetWidth : Screen::width;
    return std::max(1, static_cast<int>(std::lround(w * rect.width)));
}

int Camera::pixelHeight() const {
    const int h = targetTexture ? targetTexture->height : targetHeight > 0 ? targetHeight : Screen::height;
    return std::max(1, static_cast<int>(std::lround(h * rect.height)));
}

float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

// Scale is fixed at 1 so that a scaled camera object doesn't alter depths; ViewportToWorldPoint
// likewise uses only position and rotation.
Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    return glm::inverse(math::TRS(t.position(), t.rotation(), Vector3(1)));
}

Matrix4x4 Camera::projectionMatrix() const {
    Matrix4x4 p(0.0f);
    const float n = nearClipPlane, f = farClipPlane;
    if (orthographic) {
        p[0][0] = 1.0f / (orthographicSize * aspect());
        p[1][1] = 1.0f / orthographicSize;
        p[2][2] = 2.0f / (f - n);
        p[3][2] = -(f + n) / (f - n);
        p[3][3] = 1;
    } else {
        const float t = std::tan(fieldOfView * 0.5f * math::Deg2Rad);
        p[0][0] = 1.0f / (t * aspect());
        p[1][1] = 1.0f / t;
        p[2][2] = (f + n) / (f - n);
        // Indices are column, then row. At z = n the clip z is -n and w is n, giving -1; at z = f
        // the quotient is 1.
        p[3][2] = -2.0f * f * n / (f - n);
        p[2][3] = 1; // w = camera-space z: the camera looks along +Z
    }
    return p;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Vector3 l = math::MultiplyPoint(worldToCameraMatrix(), world);
    float nx, ny;
    if (orthographic) {
        nx = l.x / (orthographicSize * aspect());
        ny = l.y / orthographicSize;
    } else {
        const float t = std::tan(fieldOfView * 0.5f * math::Deg2Rad);
        // Behind the camera l.z is negative and mirrors x and y; the returned z tells such points
        // apart.
        nx = l.x / (l.z * t * aspect());
        ny = l.y / (l.z * t);
    }
    return {(nx + 1) * 0.5f, (ny + 1) * 0.5f, l.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    const float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
    Vector3 l;
    if (orthographic) {
        l = {nx * orthographicSize * aspect(), ny * orthographicSize, v.z};
    } else {
        // With a 60 degree field of view t is about 0.577, so at depth 10 viewport y = 1 lies 5.77
        // above the axis. At depth 0 every point collapses onto the camera position.
        const float t = std::tan(fieldOfView * 0.5f * math::Deg2Rad);
        l = {nx * v.z * t * aspect(), ny * v.z * t, v.z};
    }
    const Transform& tr = transform();
    return tr.position() + tr.rotation() * l;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    // With a width of 800 and rect.x and rect.width both 0.5, screen x 600 becomes (600 - 400) /
    // 400 = 0.5.
    const float ox = rect.x * (targetTexture ? targetTexture->width : targetWidth > 0 ? targetWidth : Screen::width);
    const float oy = rect.y * (targetTexture ? targetTexture->height : targetHeight > 0 ? targetHeight : Screen::height);
    return {(s.x - ox) / pixelWidth(), (s.y - oy) / pixelHeight(), s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    const float ox = rect.x * (targetTexture ? targetTexture->width : targetWidth > 0 ? targetWidth : Screen::width);
    const float oy = rect.y * (targetTexture ? targetTexture->height : targetHeight > 0 ? targetHeight : Screen::height);
    return {ox + v.x * pixelWidth(), oy + v.y * pixelHeight(), v.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

// The ray starts on the near plane, so distances along it are not measured from the camera
// position.
Ray Camera::ViewportPointToRay(Vector3 v) const {
    const Vector3 nearP = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
    if (orthographic) return {nearP, transform().forward()};
    // A second point one unit deeper gives the perspective direction, even when the near plane is
    // at 0.
    const Vector3 farP = ViewportToWorldPoint({v.x, v.y, nearClipPlane + 1});
    return {nearP, glm::normalize(farP - nearP)};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

} // namespace host
