/*
 * Keeps the layout in step with the screen's shape, in two stages spread over two frames.
 * BeforeCanvas, a scene callback registered in Start, reads the screen size and on a mismatch
 * corrects the canvas scaling at once and sets _allowRender. The next Update sees that flag and
 * runs ApplyLayout, which records the new orientation and updates speeds, panels and world bounds.
 * The stored _width and _height feed both the shape test and the bounds, so they must be current
 * before either is used.
 */
#include "frame/OrientationController.h"

#include <cmath>

#include "frame/SettingController.h"
#include "input/BasicInputController.h"
#include "modes/PavilionManager.h"

namespace Common {

using host::ScreenOrientation;

// Orientations other than these two leave the speed as it was.
void UIContainer::UpdateGestureParameter(ScreenOrientation orientation) {
    if (!setMoveSpeed) return;
    if (orientation == ScreenOrientation::Portrait) setMoveSpeed(portraitMoveSpeed);
    else if (orientation == ScreenOrientation::LandscapeLeft) setMoveSpeed(landscapeMoveSpeed);
}

void UIContainer::UpdateCreationLayout(ScreenOrientation orientation) {
    if (orientation != ScreenOrientation::Portrait && orientation != ScreenOrientation::LandscapeLeft) return;
    if (updateGalleryLayout) updateGalleryLayout();
}

void OrientationController::Start() {
    _orientation = host::Screen::orientation;
    _width = static_cast<float>(host::Screen::width);
    _height = static_cast<float>(host::Screen::height);
    // The settings controller finds its canvas rectangle and camera in its Awake, so they can be
    // read here in Start. Whatever it lacks is looked up in the scene below.
    if (auto* settings = Config::SettingController::Instance) {
        _canvasTrans = settings->CanvasRectTransform();
        _mainCamera = settings->MainCamera();
        _canvasScaler = settings->defaultCanvas;
    }
    if (!_mainCamera) _mainCamera = host::Camera::main();
    if (!_canvasScaler) _canvasScaler = scene().FindObjectOfType<host::ui::Canvas>();
    if (!_canvasTrans && _canvasScaler) _canvasTrans = host::ui::RectOf(_canvasScaler->gameObject());
    CalculateScreenBounds();
    // An id of 0 means not registered, which keeps a second Start from adding the callback twice.
    // The callback captures this, so OnDestroy has to remove it.
    if (!beforeCanvas_) beforeCanvas_ = scene().AddBeforeCanvas([this] { BeforeCanvas(); });
    if (_orientation == ScreenOrientation::LandscapeLeft) RotateToLandscape();
}

void OrientationController::OnDestroy() {
    if (beforeCanvas_) scene().RemoveBeforeCanvas(beforeCanvas_);
    beforeCanvas_ = 0;
    if (Instance == this) Instance = nullptr;
}

// Equal sides match either layout, so a square screen keeps the one it has.
bool OrientationController::ShapeMismatch() const {
    return (_orientation == ScreenOrientation::LandscapeLeft && _width < _height) ||
           (_orientation == ScreenOrientation::Portrait && _width > _height);
}

void OrientationController::BeforeCanvas() {
    if (!enableOrientationDetection) return;
    // Reset in each frame, so that Update acts only on a mismatch found by the latest check. With
    // a portrait layout and a screen now 1920 by 1080, the width is the greater: the landscape
    // scaling is set here and Update then calls RotateToLandscape.
    _allowRender = false;
    _width = static_cast<float>(host::Screen::width);
    _height = static_cast<float>(host::Screen::height);
    if (!ShapeMismatch()) return;
    if (hideCreationList) hideCreationList();
    // This frame is already drawn with the new shape's scaling; the rest of
    // the layout follows in the next frame step.
    SetCanvasMatch(_width < _height);
    _allowRender = true;
}

void OrientationController::Update() {
    if (!enableOrientationDetection || !_allowRender) return;
    if (_orientation == ScreenOrientation::LandscapeLeft && _width < _height) RotateToPortrait();
    else if (_orientation == ScreenOrientation::Portrait && _width > _height) RotateToLandscape();
}

// Takes the shape as an argument because BeforeCanvas calls it while _orientation still names the
// old layout.
void OrientationController::SetCanvasMatch(bool portrait) {
    if (auto* c = _canvasScaler.Get()) {
        c->matchWidthOrHeight = portrait ? 0.0f : 1.0f;
        c->referenceResolution = portrait ? portraitReferenceResolution : landscapeReferenceResolution;
    }
}

void OrientationController::RotateToPortrait() { ApplyLayout(ScreenOrientation::Portrait); }
void OrientationController::RotateToLandscape() { ApplyLayout(ScreenOrientation::LandscapeLeft); }

void OrientationController::ApplyLayout(ScreenOrientation orientation) {
    // Stored first, so that callbacks asking for the orientation during the switch get the new
    // one. The bounds come after the scaling and before the tool bar and pavilion, which can then
    // read the new area.
    _orientation = orientation;
    SetCanvasMatch(orientation == ScreenOrientation::Portrait);
    if (auto* ui = uiContainer.Get()) {
        ui->UpdateGestureParameter(_orientation);
        ui->UpdateCreationLayout(_orientation);
    }
    CalculateScreenBounds();
    if (updateToolsLayout) updateToolsLayout(_orientation);
    if (auto* pavilion = Modes::PavilionManager::Instance) pavilion->UpdateLayout();
}

// Casts rays through two opposite screen corners onto a plane facing the camera and stores where
// they land. Each early return leaves the previous bounds in place.
void OrientationController::CalculateScreenBounds() {
    auto* input = Basic::BasicInputController::Instance;
    host::Camera* camera = _mainCamera.Get();
    host::ui::RectTransform* canvas = _canvasTrans.Get();
    if (!input || !camera || !canvas) return;
    canvas->SyncTransforms();
    // The canvas stands square to the camera, as a canvas drawn in camera
    // space does, at the depth where the view's centre meets the canvas's own
    // plane: on a plane tilted against the view the screen's corners span a
    // trapezoid, whose opposite corners give bounds too wide and off centre.
    const host::Vector3 normal = camera->transform().forward();
    host::Vector3 origin = canvas->transform().position();
    {
        const host::Vector3 canvasNormal = canvas->transform().forward();
        const host::Ray centre = camera->ScreenPointToRay(host::Vector3(_width * 0.5f, _height * 0.5f, 0));
        const float denom = glm::dot(canvasNormal, centre.direction);
        if (std::abs(denom) < 1e-6f) return;
        // Distance along the ray to the plane: with the camera at z -10 looking along +z and the
        // canvas plane at z 0, it is 10 / 1 = 10. A denominator near zero means the ray runs
        // parallel to the plane and never meets it.
        origin = centre.GetPoint(glm::dot(origin - centre.origin, canvasNormal) / denom);
    }
    // The point of the canvas plane seen through the camera at a screen point.
    auto onPlane = [&](host::Vector2 screen, host::Vector3& world) {
        const host::Ray ray = camera->ScreenPointToRay(host::Vector3(screen, 0));
        const float denom = glm::dot(normal, ray.direction);
        if (std::abs(denom) < 1e-6f) return false;
        world = ray.GetPoint(glm::dot(origin - ray.origin, normal) / denom);
        return true;
    };
    host::Vector3 b, t;
    if (!onPlane({0, 0}, b) || !onPlane({_width, _height}, t)) return;
    // The order is XMin, XMax, YMin, YMax. Corners landing at (-3, -1) and (3, 9) give {-3, 3, -1,
    // 9}.
    input->ScreenBound = {b.x, t.x, b.y, t.y};
}

} // namespace Common
