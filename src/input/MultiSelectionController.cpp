/*
 * Turns a drag into a change of selection, where being selected means being a child of the input
 * controller's pivot and being unselected means sitting under the model root. EnableMultiSelection
 * opens the mode and stores the hierarchy as it was. Touch start snapshots both sets of objects,
 * each later application of the rectangle works from that snapshot, and touch up compares the
 * hierarchy with the stored one to decide whether a command is recorded.
 */
#include "input/MultiSelectionController.h"

#include <cmath>

#include "frame/SettingController.h"
#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "host/core/Screen.h"
#include "host/physics/Physics.h"
#include "input/BasicInputController.h"
#include "input/CanvasPoint.h"
#include "scene/PlayerController.h"

namespace Basic {

using Common::ExtensionHelper;
using host::Vector2;
using host::Vector3;

// The screen point is converted to the parent's local space, then the widget's anchor reference is
// subtracted. With a parent rect from x = -500 to 500 and both anchors at 0, the reference is
// -500, so a local x of -200 gives an anchored x of 300. Without a parent, or when the conversion
// fails, the widget stays where it is.
void PlaceAtScreenPoint(host::ui::RectTransform& rt, Vector2 screen) {
    host::ui::RectTransform* parent = rt.parentRect();
    if (!parent) return;
    Vector2 local;
    if (!host::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*parent, screen, local)) return;
    const host::Rect pr = parent->rect();
    const Vector2 ps(pr.width, pr.height);
    const Vector2 reference = Vector2(pr.x, pr.y) + rt.anchorMin * ps + (rt.anchorMax - rt.anchorMin) * ps * rt.pivot;
    rt.anchoredPosition = local - reference;
}

namespace {
// Re-parenting keeps the world pose; an object already in place keeps its place among its siblings.
void MoveUnder(host::Transform& t, host::Transform* parent) {
    if (t.parent() != parent) t.SetParent(parent, true);
}
} // namespace

void MultiSelectionController::Awake() { _mainCamera = host::Camera::main(); }

void MultiSelectionController::OnEnable() {
    using E = host::Event<const host::Gesture&>;
    // The event and listener id are kept together so that OnDisable can remove exactly these
    // listeners; otherwise enabling again would handle each gesture twice.
    auto add = [this](E& e, void (MultiSelectionController::*handler)(const host::Gesture&)) {
        subscriptions_.emplace_back(&e, e.AddListener([this, handler](const host::Gesture& g) { (this->*handler)(g); }));
    };
    add(host::Gestures::onTouchStart, &MultiSelectionController::On_TouchStart);
    add(host::Gestures::onTouchDown, &MultiSelectionController::On_TouchDown);
    add(host::Gestures::onTouchUp, &MultiSelectionController::On_TouchUp);
}

void MultiSelectionController::OnDisable() {
    for (auto& [event, id] : subscriptions_) event->RemoveListener(id);
    subscriptions_.clear();
}

void MultiSelectionController::EnableMultiSelection() {
    _enableMultiSelection = true;
    // This is the state before the drag; On_TouchUp moves it into the command as the old
    // selection.
    _oldSelectData = ExtensionHelper::Hierarchy();
}

bool MultiSelectionController::Gate(const host::Gesture& g) const {
    auto* panel = multiSelectionPanel.Get();
    return _enableMultiSelection && panel && g.isOverGui && g.IsOverUIElement(&panel->gameObject());
}

void MultiSelectionController::On_TouchStart(const host::Gesture& g) {
    if (!Gate(g)) return;
    _firstPoint = g.position;
    _secondPoint = g.position;
    if (auto* area = targetArea.Get()) area->gameObject().SetActive(true);
    // The lists stay fixed for the whole drag. An object that the rectangle covers and then leaves
    // can therefore return to its starting state, which the live hierarchy no longer shows. With
    // enableReverseElection off the second list stays empty, and objects already selected are left
    // alone.
    _unselectedShape3Ds.clear();
    _selectedShape3Ds.clear();
    auto* player = PlayerController::Instance;
    if (auto* root = player ? player->ModelTransform() : nullptr)
        for (auto* c : root->Children()) _unselectedShape3Ds.emplace_back(c);
    auto* input = BasicInputController::Instance;
    if (enableReverseElection && input && input->auxiliaryObject)
        for (auto* c : input->auxiliaryObject->Children()) _selectedShape3Ds.emplace_back(c);
}

void MultiSelectionController::On_TouchDown(const host::Gesture& g) {
    if (!Gate(g)) return;
    _secondPoint = g.position;
    if (selectedInRealtime) MultiSelectHandle();
}

void MultiSelectionController::On_TouchUp(const host::Gesture& g) {
    if (!Gate(g)) return;
    _enableMultiSelection = false;
    // Applied before the points are cleared, from the rectangle as drawn.
    if (!selectedInRealtime) {
        _secondPoint = g.position;
        MultiSelectHandle();
    }
    _firstPoint = _secondPoint = Vector2(0);
    if (auto* area = targetArea.Get()) area->gameObject().SetActive(false);
    _unselectedShape3Ds.clear();
    _selectedShape3Ds.clear();
    auto after = ExtensionHelper::Hierarchy();
    // A drag that ends with the same selection as before adds nothing to the history.
    if (after->Equal(_oldSelectData.get())) return;
    auto c = std::make_unique<Cmd::SelectCommand>();
    c->OldSelectedData = std::move(_oldSelectData);
    c->NewSelectData = std::move(after);
    if (auto* h = SceneHistoryManager::Instance) h->AddCommand(std::move(c));
}

void MultiSelectionController::Update() {
    if (auto* panel = multiSelectionPanel.Get(); panel && panel->gameObject().activeSelf() != _enableMultiSelection)
        panel->gameObject().SetActive(_enableMultiSelection);
}

void MultiSelectionController::LateUpdate() {
    if (_enableMultiSelection) LayoutTargetArea();
}

void MultiSelectionController::LayoutTargetArea() {
    auto* area = targetArea.Get();
    if (!area || host::Screen::width <= 0 || host::Screen::height <= 0) return;
    // Touch points are in screen pixels but sizeDelta is in canvas units, so the distances are
    // scaled by canvas size over screen size. On a screen 1080 wide with a canvas 720 wide, points
    // 540 pixels apart give a width of 360.
    Vector2 canvasSize(host::Screen::width, host::Screen::height);
    auto* settings = Config::SettingController::Instance;
    if (auto* rect = settings ? settings->CanvasRectTransform() : nullptr) canvasSize = rect->size();
    else if (auto* canvas = area->rootCanvas()) canvasSize = canvas->size();
    const Vector2 c = (_firstPoint + _secondPoint) * 0.5f;
    area->sizeDelta = Vector2(canvasSize.x * std::abs(_firstPoint.x - _secondPoint.x) / host::Screen::width,
                              canvasSize.y * std::abs(_firstPoint.y - _secondPoint.y) / host::Screen::height);
    // Equal anchors make sizeDelta the full size of the rectangle, and the centred pivot makes it
    // land around the midpoint c.
    area->anchorMin = area->anchorMax = area->pivot = Vector2(0.5f);
    PlaceAtScreenPoint(*area, c);
}

void MultiSelectionController::MultiSelectHandle() {
    _hitsDict.clear();
    auto* input = BasicInputController::Instance;
    if (input) input->ReCalcRotateCenter();
    auto* player = PlayerController::Instance;
    host::Transform* root = player ? player->ModelTransform() : nullptr;
    host::Transform* pivot = input ? input->auxiliaryObject.Get() : nullptr;
    if (!root || !pivot) return;

    // The corners are read from the widget below, and LateUpdate has not yet laid it out for the
    // newest second point.
    LayoutTargetArea();
    // A rectangle without area covers nothing.
    const bool hasArea = _firstPoint.x != _secondPoint.x && _firstPoint.y != _secondPoint.y;
    host::Camera* cam = _mainCamera.Get();
    if (!cam) cam = input->MainCamera();
    if (auto* area = targetArea.Get(); area && cam && hasArea) {
        Vector2 corners[4];
        area->GetScreenCorners(corners);
        Vector3 w(0);
        CanvasPoint(cam, corners[0], w);
        host::Bounds b(w, Vector3(0));
        for (int i = 1; i < 4; ++i)
            if (CanvasPoint(cam, corners[i], w)) b.Encapsulate(w);
        const host::PhysicsWorld world(scene());
        // The box takes its width and height from the rectangle and reaches deep units to either
        // side of its center along z. Each hit is traced to its top-level object, so touching one
        // part of a group covers the whole group. Objects are matched by name, which requires
        // top-level names to be unique.
        for (auto* collider : world.OverlapBox(b.center, Vector3(b.extents.x, b.extents.y, deep)))
            if (auto* top = input->TopLevelOf(&collider->transform())) _hitsDict[top->name()] = true;
    }

    auto covered = [this](const host::Transform& t) { return _hitsDict.count(t.name()) > 0; };
    // Objects that started unselected join the pivot while covered and go back to the root
    // otherwise. The loop after this one does the reverse. If A was selected and B was not, a
    // rectangle over both leaves B selected; shrinking it to B alone selects A again.
    for (auto& h : _unselectedShape3Ds) {
        host::Transform* t = h.Get();
        if (!t) continue;
        if (covered(*t)) {
            ExtensionHelper::EnableHighlight(*t);
            MoveUnder(*t, pivot);
        } else {
            ExtensionHelper::DisableHighlight(*t);
            MoveUnder(*t, root);
        }
    }
    if (!enableReverseElection) return;
    for (auto& h : _selectedShape3Ds) {
        host::Transform* t = h.Get();
        if (!t) continue;
        if (covered(*t)) {
            ExtensionHelper::DisableHighlight(*t);
            MoveUnder(*t, root);
        } else {
            ExtensionHelper::EnableHighlight(*t);
            MoveUnder(*t, pivot);
        }
    }
}

} // namespace Basic
