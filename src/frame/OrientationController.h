#pragma once
// Portrait and landscape layouts: notices when the screen's shape no longer
// matches the layout, switches the canvas scaling, the touch speeds and the
// panels, and recomputes the visible world area on the canvas plane.
#include <functional>

#include "frame/ScreenBounds.h"
#include "host/core/Handle.h"
#include "host/core/Screen.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Common {

// The per-orientation touch speeds, and the creation list's re-layout.
class UIContainer final : public host::Cloneable<UIContainer> {
public:
    host::Vector2 portraitMoveSpeed{0.1f, 0.1f};
    host::Vector2 landscapeMoveSpeed{0.25f, 0.3f};

    // Connected by the scene: the touch editor's drag-to-move speed
    // (BasicInputController.moveSpeed) and the creation list's re-layout
    // (GalleryController.UpdateLayout). Empty while they are not in the scene.
    std::function<void(host::Vector2)> setMoveSpeed;
    std::function<void()> updateGalleryLayout;

    void UpdateGestureParameter(host::ScreenOrientation orientation);
    void UpdateCreationLayout(host::ScreenOrientation orientation);
};

class OrientationController final : public host::Component {
public:
    static inline OrientationController* Instance = nullptr;

    host::Handle<UIContainer> uiContainer;
    bool enableOrientationDetection = false;
    // The canvas reference size of each layout (width by height).
    host::Vector2 portraitReferenceResolution{1080, 1920};
    host::Vector2 landscapeReferenceResolution{1920, 1080};

    // Connected by the scene: hiding the creation list
    // (GalleryController.HideCreationList) and the tool bar's re-layout
    // (ToolsManager.UpdateLayout). Empty while they are not in the scene.
    std::function<void()> hideCreationList;
    std::function<void(host::ScreenOrientation)> updateToolsLayout;

    bool ScreenPortrait() const { return _orientation == host::ScreenOrientation::Portrait; }
    host::ScreenOrientation Orientation() const { return _orientation; }

    void RotateToPortrait();
    void RotateToLandscape();
    void CalculateScreenBounds();

    void RegisterInstance() override { Instance = this; }
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ApplyLayout(host::ScreenOrientation orientation);
    void SetCanvasMatch(bool portrait);
    void BeforeCanvas();
    bool ShapeMismatch() const;

    host::ScreenOrientation _orientation = host::ScreenOrientation::Portrait;
    host::Handle<host::ui::Canvas> _canvasScaler;
    bool _allowRender = false;
    float _width = 0, _height = 0;
    host::Handle<host::Camera> _mainCamera;
    host::Handle<host::ui::RectTransform> _canvasTrans;
    host::Scene::CallbackId beforeCanvas_ = 0;
};

} // namespace Common
